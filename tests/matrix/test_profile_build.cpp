// The pattern builders: the connection vector and the row sets under the
// three storage kinds against sets kept by the test.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "matrix/matrix_profile.h"
#include "matrix/profile_rows.h"
#include "mesh/potential.h"
#include "settings/run_settings.h"
#include "utility/processor_load.h"
#include "support/test_support.h"

namespace {

// Packs each number into a one-term A_EDGE map and passes it through add_connection, so the vector
// is filled by the routine under test rather than by hand. Order and repeats are kept: {3, 1, 3}
// gives three entries. The map and its term live on the stack for one call only. The caller frees
// the returned vector.
_CONNECTION_VECTOR *vector_of(const std::vector<int> &numbers) {
   _CONNECTION_VECTOR *v = create_connection_vector(2);
   for (int k : numbers) {
      _POTENTIAL map = {};
      _VARIABLE term = {1.0, k, A_EDGE};
      map.no_variables = 1, map.variables = &term;
      add_connection(&map, A_EDGE, v);
   }
   return v;
}

// The profile of n rows from symmetric groups under a storage kind.
_MATRIX_PROFILE *build(int n, int kind, const std::vector<std::vector<int>> &groups) {
   // The profile and the row sets are separate objects. Groups gather in the row sets, which know
   // nothing of the storage kind, and set_profile_index turns them into the index under the kind
   // set here, so the kind has to be in place before that call. The row sets can be freed
   // afterwards, and the profile goes to the caller to free.
   _MATRIX_PROFILE *p = create_matrix_profile(n);
   p->storage_kind = kind;
   _PROFILE_ROWS *rows = create_profile_rows(n);
   for (const auto &g : groups) {
      _CONNECTION_VECTOR *v = vector_of(g);
      symmetric_put_numbers_in_list(v, rows);
      free_connection_vector(&v);
   }
   set_profile_index(p, rows);
   free_profile_rows(&rows);
   return p;
}

// One group couples each pair of distinct unknowns in it, and the kind decides what of that is
// stored. The group {3, 1, 3, 2, 1} reduces to 1, 2, 3, so the lower kind with diagonal gives rows
// {1}, {1, 2}, {1, 2, 3}. A row that no group touches still gets its diagonal, except under the
// strict kind, where it stays empty.
TEST(ProfileBuild, SmallPatternsUnderTheThreeKinds) {
   static const struct {
      const char                   *name;
      int                           n, kind;
      std::vector<std::vector<int>> groups;
      Rows                          expected;
   } cases[] = {
       {"pairs (2,1) (3,1), full", 3, PROFILE_FULL_SYMMETRIC, {{2, 1}, {1, 3}}, {{1, 2, 3}, {1, 2}, {1, 3}}},
       {"pairs (2,1) (3,1), lower", 3, PROFILE_LOWER_WITH_DIAGONAL, {{2, 1}, {1, 3}}, {{1}, {1, 2}, {1, 3}}},
       {"pairs (2,1) (3,1), strict", 3, PROFILE_LOWER_WITHOUT_DIAGONAL, {{2, 1}, {1, 3}}, {{}, {1}, {1}}},
       {"untouched row keeps its diagonal", 4, PROFILE_LOWER_WITH_DIAGONAL, {{3, 1}}, {{1}, {2}, {1, 3}, {4}}},
       {"an unknown twice in one group", 3, PROFILE_LOWER_WITH_DIAGONAL, {{3, 1, 3, 2, 1}}, {{1}, {1, 2}, {1, 2, 3}}},
       {"a group of one couples nothing", 2, PROFILE_FULL_SYMMETRIC, {{2}, {2, 2}}, {{1}, {2}}},
       {"overlapping groups merge", 5, PROFILE_FULL_SYMMETRIC, {{5, 2}, {4, 5, 1}, {2, 4}},
        {{1, 4, 5}, {2, 4, 5}, {3}, {1, 2, 4, 5}, {1, 2, 4, 5}}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      _MATRIX_PROFILE *p = build(c.n, c.kind, c.groups);
      EXPECT_EQ(profile_rows(p), c.expected);
      free_matrix_profile(&p);
   }
}

TEST(ProfileBuild, DimensionZeroHasOneHeadPointerAndNoEntries) {
   for (int kind : {0, 1, 2}) {
      // The single group here is empty, so an empty connection vector also passes through the row
      // builder with no rows to write to.
      _MATRIX_PROFILE *p = build(0, kind, {{}});
      EXPECT_EQ(p->no_entries, 0);
      EXPECT_EQ(p->row_head_pointers[0], 0);
      free_matrix_profile(&p);
   }
}

// Random groups in random order: every row against the set of columns the
// test collects itself, for the three kinds, the rows gathered on 1, 3 and
// 8 threads; enough groups in the second pattern that a team also finds
// the groups of each row.
TEST(ProfileBuild, RandomGroupsGiveTheDistinctPairs) {
   static const struct {
      int n, no_groups;
   } patterns[] = {{60, 300}, {2000, 30000}};
   follow_processor_load = false;   // the teams asked for, whatever the load
   for (const auto &pattern : patterns) {
      SCOPED_TRACE(pattern.no_groups);
      // The fixed seed gives the same groups on each run, so a failure can be repeated. Numbers
      // are drawn with replacement from 1 to n, so a group may hold an unknown twice.
      std::mt19937 random(7);
      const int n = pattern.n;
      std::vector<std::vector<int>> groups((size_t)pattern.no_groups);
      for (auto &g : groups) {
         const int size = 1 + (int)(random() % 12);
         for (int k = 0; k < size; k++) g.push_back(1 + (int)(random() % n));
      }
      // The loops meet each pair in both orders, but only b < a records it: for 5 and 2, lower row
      // 5 and full row 5 get 2, and full row 2 gets 5. Equal numbers record nothing, so the
      // diagonal is left to the step that builds the expected rows.
      std::vector<std::set<int>> lower(n), full(n);
      for (const auto &g : groups)
         for (int a : g)
            for (int b : g)
               if (b < a) lower[a - 1].insert(b), full[a - 1].insert(b), full[b - 1].insert(a);
      for (int kind : {0, 1, 2}) {
         SCOPED_TRACE(kind);
         Rows expected(n);
         for (int i = 0; i < n; i++) {
            // Kind 2 stores both triangles, kind 1 the lower one with its diagonal, kind 0 the
            // lower one without. Columns go in as those below the diagonal, the diagonal, then
            // those above, which keeps the row ascending because a set iterates in order.
            const std::set<int> &row = kind == 2 ? full[i] : lower[i];
            for (int c : row)
               if (c < i + 1) expected[i].push_back(c);
            if (kind != 0) expected[i].push_back(i + 1);
            for (int c : row)
               if (c > i + 1) expected[i].push_back(c);
         }
         for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            numthreads = threads;
            _MATRIX_PROFILE *p = build(n, kind, groups);
            EXPECT_EQ(profile_rows(p), expected);
            free_matrix_profile(&p);
         }
      }
   }
   // Both settings are globals that outlive this test, so they are put back for the tests that
   // follow.
   numthreads = 1;
   follow_processor_load = true;
}

// The team's way: groups put into parts of their own, then appended in
// order, give the index of one pass; a rectangular group in a part keeps
// its rows after its columns.
TEST(ProfileBuild, GroupsPutInPartsAndAppendedGiveTheIndexOfOnePass) {
   std::mt19937 random(11);
   const int n = 40;
   std::vector<std::vector<int>> groups(120);
   for (auto &g : groups)
      for (int k = 0, size = 1 + (int)(random() % 9); k < size; k++) g.push_back(1 + (int)(random() % n));
   // A rectangular group writes one row only, that of its first number, with the whole group as
   // columns and no mirrored entries. {4, 9, 2} gives row 4 the columns 4, 9 and 2, while rows 9
   // and 2 get nothing.
   auto put = [](_PROFILE_ROWS *rows, const std::vector<int> &g, bool rectangular) {
      _CONNECTION_VECTOR *v = vector_of(g);
      if (rectangular) {
         _CONNECTION_VECTOR *r = vector_of({g.front()});
         put_numbers_in_list(r, v, rows);
         free_connection_vector(&r);
      } else {
         symmetric_put_numbers_in_list(v, rows);
      }
      free_connection_vector(&v);
   };
   auto index_of = [](_PROFILE_ROWS *rows, int kind) {
      _MATRIX_PROFILE *p = create_matrix_profile(n);
      p->storage_kind = kind;
      set_profile_index(p, rows);
      const Rows r = profile_rows(p);
      free_matrix_profile(&p);
      return r;
   };
   for (int kind : {0, 1}) {
      _PROFILE_ROWS *whole = create_profile_rows(n);
      // Each tenth group is rectangular, chosen by its index k. The parts below use the same test
      // on k, so both ways put identical groups.
      for (size_t k = 0; k < groups.size(); k++) put(whole, groups[k], k % 10 == 9);
      const Rows expected = index_of(whole, kind);
      free_profile_rows(&whole);
      for (int parts : {2, 3, 7}) {
         SCOPED_TRACE(parts);
         // Appended one by one, and all at once after a group put first.
         _PROFILE_ROWS *joined = create_profile_rows(n), *at_once = create_profile_rows(n);
         std::vector<_PROFILE_ROWS *> part_rows;
         put(at_once, groups[0], false);
         for (int p = 0; p < parts; p++) {
            _PROFILE_ROWS *part = create_profile_rows(n);
            // Neighbouring parts share the same bound formula, so no group is lost or put twice:
            // 120 groups in 7 parts split at 17, 34 and so on up to 120. Group 0 is skipped
            // because both targets receive it directly.
            for (size_t k = groups.size() * p / parts; k < groups.size() * (p + 1) / parts; k++)
               if (k > 0 || p > 0) put(part, groups[k], k % 10 == 9);
            part_rows.push_back(part);
         }
         put(joined, groups[0], false);
         // The same parts are appended again in the next statement, so appending must leave a
         // part's contents intact. The parts still belong to the test, which frees them below.
         for (_PROFILE_ROWS *part : part_rows) append_profile_rows(joined, part);
         append_profile_parts(at_once, part_rows.data(), parts);
         EXPECT_EQ(index_of(joined, kind), expected);
         EXPECT_EQ(index_of(at_once, kind), expected);
         for (_PROFILE_ROWS *&part : part_rows) free_profile_rows(&part);
         free_profile_rows(&joined);
         free_profile_rows(&at_once);
      }
   }
}

// Rectangular rows ignore the triangle: under the strict lower kind, row 1 still keeps columns 3,
// 5 and 8, and columns may exceed the number of rows. Row 2 merges {3, 5, 8} with {1, 4}.
TEST(ProfileBuild, RectangularRowsTakeEveryColumnOnce) {
   _MATRIX_PROFILE *p = create_matrix_profile(3);
   p->storage_kind = PROFILE_LOWER_WITHOUT_DIAGONAL;
   _PROFILE_ROWS      *rows = create_profile_rows(3);
   _CONNECTION_VECTOR *r = vector_of({2, 1}), *c = vector_of({5, 3, 3, 8});
   put_numbers_in_list(r, c, rows);
   _CONNECTION_VECTOR *r2 = vector_of({2}), *c2 = vector_of({4, 1});
   put_numbers_in_list(r2, c2, rows);
   set_profile_index(p, rows);
   EXPECT_EQ(profile_rows(p), (Rows{{3, 5, 8}, {1, 3, 4, 5, 8}, {}}));
   // Row 1 fills positions 0 to 2, so row 2 starts at 3 and its columns 1, 3, 4 sit at 3, 4, 5.
   EXPECT_EQ(location_in_general_matrix(2, 4, p->row_head_pointers, p->index), 5);
   for (auto *v : {&r, &c, &r2, &c2}) free_connection_vector(v);
   free_profile_rows(&rows);
   free_matrix_profile(&p);
}

TEST(ProfileBuild, AddConnectionTakesTheTermsOfOneKindInOrderAndGrows) {
   _VARIABLE terms[] = {{1.0, 7, A_EDGE}, {0.5, 3, PHI_NODE}, {-1.0, 9, A_EDGE}, {2.0, 7, A_EDGE}};
   _POTENTIAL map = {};
   map.no_variables = 4, map.variables = terms;
   _CONNECTION_VECTOR *v = create_connection_vector(1);
   add_connection(nullptr, A_EDGE, v);
   EXPECT_EQ(v->length, 0);
   // Each pass appends 7, 9, 7 and skips the PHI_NODE term, so 40 passes give 120 entries from a
   // starting size of 1. Repeats stay in the vector; they disappear only when rows are built.
   for (int k = 0; k < 40; k++) add_connection(&map, A_EDGE, v);
   ASSERT_EQ(v->length, 120);
   EXPECT_GE(v->capacity, 120);
   EXPECT_EQ(std::vector<int>(v->v, v->v + 3), (std::vector<int>{7, 9, 7}));
   add_connection(&map, PHI_NODE, v);
   EXPECT_EQ(v->v[120], 3);
   reset_connection(v);
   EXPECT_EQ(v->length, 0);
   free_connection_vector(&v);
   EXPECT_EQ(v, nullptr);
}

// Valid unknowns run from 1 to the number of rows, so 0 and 4 are the nearest values outside 3
// rows. The stop ends the process, hence the child.
TEST(ProfileBuild, AnUnknownOutsideTheRowsStops) {
   for (int bad : {0, 4}) {
      const ChildResult child = run_in_child([&] { build(3, 1, {{1, bad}}); });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("*** Unknown " + std::to_string(bad) + " outside the 3 rows"),
                std::string::npos)
          << child.err;
   }
}

}  // namespace
