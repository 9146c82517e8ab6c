// Orderings: the hand cases of reverse Cuthill-McKee, AMD against a direct
// amd_order call and its failure path, the unknown-map rule, the pattern
// transforms, a reordered system that solves the original one, and the
// solve-time ordering of a matrix with an added block and its recovery.
#include <gtest/gtest.h>

#include <amd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "matrix/matrix_profile.h"
#include "matrix/ordering.h"
#include "matrix/profile_fixture.h"
#include "matrix/sparse_matrix.h"
#include "mesh/unknown_renumbering.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "support/test_support.h"
#include "utility/files.h"
#include "utility/processor_load.h"

class Ordering : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
   }
   void TearDown() override {
      ffile_close(ffile_check);
      run_directory = "";
   }
   std::string check() {
      fflush(ffile_check->stream);
      return read_whole_file(dir.file("check"));
   }
   std::vector<int> rcm(const ProfileMatrix &a, int *components) {
      FullPattern full(a);
      _MATRIX_PROFILE p = full.profile();
      std::vector<int> permutation(a.n), work(3 * a.n);
      RenumberRCM(a.n, &p, full.row_head_pointers.data(), permutation.data(), components,
                  work.data());
      return permutation;
   }
   ScratchDirectory dir;
};

static ProfileMatrix from_edges(int n, const std::vector<std::pair<int, int>> &edges) {
   std::vector<std::map<int, double>> rows(n);
   for (int i = 0; i < n; i++) rows[i][i] = 4.0;
   for (auto [i, j] : edges) rows[std::max(i, j)][std::min(i, j)] = -1.0;
   return profile_from_rows(rows);
}

TEST_F(Ordering, ReverseCuthillMcKeeHandCases) {
   static const struct {
      const char                      *name;
      int                              n;
      std::vector<std::pair<int, int>> edges;
      int                              components;
      std::vector<int>                 permutation;
      const char                      *check;
   } cases[] = {
       {"diagonal of order 3", 3, {}, 3, {3, 2, 1},
        "scaling connect=3\nno_independent variables = 2\n"},
       {"components of 3 and 2", 5, {{0, 1}, {1, 2}, {3, 4}}, 2, {5, 4, 3, 2, 1},
        "scaling connect=2\n"},
       {"one unknown", 1, {}, 1, {1}, "scaling connect=1\n"},
       // Star around node 2 with a tail 0-1: the start is node 0 (degree 1,
       // lowest); levels 0: {0}, 1: {1}, 2: {2}, 3: {3, 4}.
       {"levels in node order", 5, {{0, 1}, {1, 2}, {2, 3}, {2, 4}}, 1, {5, 4, 3, 2, 1},
        "scaling connect=1\n"},
       // Path 3-0-4 and 1-2: the first start is 1 (degree 1, lowest node),
       // numbering 1, 2; the second 3 (node 0 has degree 2), numbering 3, 0,
       // 4; reversed.
       {"start by degree then index", 5, {{3, 0}, {0, 4}, {1, 2}}, 2, {2, 5, 4, 3, 1},
        "scaling connect=2\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const long before = (long)check().size();
      int components = 0;
      EXPECT_EQ(rcm(from_edges(c.n, c.edges), &components), c.permutation);
      EXPECT_EQ(components, c.components);
      EXPECT_EQ(check().substr(before), c.check);
   }
}

// The ordering as its rules read: level sweeps over all nodes, the start
// node by a scan, numbering by a scan per level.
static std::vector<int> sweeping_reference(const FullPattern &full, int *components) {
   const int n = (int)full.row_head_pointers.size() - 1;
   std::vector<int> degree(n), level(n, -1), number(n, -1);
   int isolated = 0;
   for (int i = 0; i < n; i++) {
      degree[i] = full.row_head_pointers[i + 1] - full.row_head_pointers[i] - 1;
      if (degree[i] == 0) isolated++;
   }
   int visited = 0, counter = 0;
   *components = 0;
   do {
      int start = -1;
      for (int i = 0; i < n; i++)
         if (level[i] == -1 && degree[i] > 0 && degree[i] < 10000 &&
             (start < 0 || degree[i] < degree[start]))
            start = i;
      if (start < 0) start = 0;
      level[start] = counter;
      visited++;
      for (bool found = true; found; counter++) {
         found = false;
         for (int i = 0; i < n; i++) {
            if (degree[i] == 0 || level[i] != counter) continue;
            for (int k = full.row_head_pointers[i]; k < full.row_head_pointers[i + 1]; k++) {
               const int j = full.index[k] - 1;
               if (j != i && level[j] == -1) {
                  level[j] = counter + 1;
                  visited++;
                  found = true;
               }
            }
         }
      }
      ++*components;
      counter++;
   } while (visited + isolated != n && visited < n);
   int next = 0;
   for (int l = 0; l < counter; l++)
      for (int i = 0; i < n; i++)
         if (level[i] == l) number[i] = ++next;
   for (int i = 0; i < n; i++)
      if (number[i] == -1) number[i] = ++next;
   for (int &m : number) m = n + 1 - m;
   return number;
}

TEST_F(Ordering, ReverseCuthillMcKeeMatchesTheSweepingRules) {
   std::mt19937 generator(2024);
   for (int trial = 0; trial < 40; trial++) {
      const int n = 1 + (int)(generator() % 60);
      std::vector<std::pair<int, int>> edges;
      const int no_edges = (int)(generator() % (2 * n + 1));
      for (int e = 0; e < no_edges; e++)
         edges.push_back({(int)(generator() % n), (int)(generator() % n)});
      edges.erase(std::remove_if(edges.begin(), edges.end(),
                                 [](auto e) { return e.first == e.second; }),
                  edges.end());
      const ProfileMatrix a = from_edges(n, edges);
      int expected_components = 0, components = 0;
      const std::vector<int> expected = sweeping_reference(FullPattern(a), &expected_components);
      ASSERT_EQ(rcm(a, &components), expected) << "trial " << trial;
      ASSERT_EQ(components, expected_components) << "trial " << trial;
   }
   // A node of 10000 neighbours is never a start: the search starts at a leaf.
   std::vector<std::pair<int, int>> star;
   for (int leaf = 1; leaf <= 10000; leaf++) star.push_back({0, leaf});
   star.push_back({10000, 10001});
   const ProfileMatrix a = from_edges(10002, star);
   int expected_components = 0, components = 0;
   const std::vector<int> expected = sweeping_reference(FullPattern(a), &expected_components);
   EXPECT_EQ(rcm(a, &components), expected);
   EXPECT_EQ(components, expected_components);
}

TEST_F(Ordering, ReverseCuthillMcKeeShrinksTheProfileOfAShuffledGrid) {
   const int m = 6, n = m * m * m;
   ProfileMatrix shuffled = laplacian_3d(m, false, shuffled_order(n, 11));
   int components = 0;
   const std::vector<int> permutation = rcm(shuffled, &components);
   EXPECT_EQ(components, 1);
   std::vector<int> sorted = permutation;
   std::sort(sorted.begin(), sorted.end());
   std::vector<int> numbers(n);
   std::iota(numbers.begin(), numbers.end(), 1);
   ASSERT_EQ(sorted, numbers);
   // The grid relabelled by the ordering: grid point g becomes p(order[g]) - 1.
   const std::vector<int> order = shuffled_order(n, 11);
   std::vector<int> composed(n);
   for (int g = 0; g < n; g++) composed[g] = permutation[order[g]] - 1;
   const ProfileMatrix ordered = laplacian_3d(m, false, composed);
   EXPECT_LT(profile_size(ordered), profile_size(shuffled) / 3);
   EXPECT_LE(profile_size(ordered), profile_size(laplacian_3d(m, false)));
}

// A star of `arms` leaves around node 0 (a row AMD takes as dense when
// arms exceed ten times the square root of n), a chain, and rows alone.
static ProfileMatrix star_chain_and_loners(int n, int arms) {
   std::vector<std::pair<int, int>> edges;
   for (int k = 1; k <= arms; k++) edges.push_back({0, k});
   for (int k = arms + 1; k + 1 < n - 5; k++) edges.push_back({k, k + 1});
   return from_edges(n, edges);
}

// The ordering is amd_order's own on every pattern: the small and large
// grid (the large one's rows checked and copied on a team), a dense row,
// separate components and rows without neighbours.
TEST_F(Ordering, AmdGivesTheDirectAmdPermutationOrTheIdentityOnFailure) {
   static const struct {
      const char *name;
      int         threads;
      ProfileMatrix (*pattern)();
   } cases[] = {
       {"shuffled grid of 64", 1, [] { return laplacian_3d(4, false, shuffled_order(64, 3)); }},
       {"shuffled grid of 68921 on a team", 3,
        [] { return laplacian_3d(41, false, shuffled_order(41 * 41 * 41, 5)); }},
       {"dense star, chain and loners", 1, [] { return star_chain_and_loners(900, 400); }},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const ProfileMatrix a = c.pattern();
      const int n = a.n;
      FullPattern full(a);
      std::vector<int> direct(n), rows = full.row_head_pointers, columns = full.index;
      for (int &column : columns) column--;
      ASSERT_EQ(amd_order(n, rows.data(), columns.data(), direct.data(), nullptr, nullptr), AMD_OK);
      _MATRIX_PROFILE p = full.profile();
      const std::vector<int> kept = full.index;
      std::vector<int> permutation(n), work(n);
      int status = 0;
      numthreads = c.threads;
      follow_processor_load = false;
      RenumberAMD(n, &p, full.row_head_pointers.data(), permutation.data(), &status, work.data());
      numthreads = 1;
      follow_processor_load = true;
      EXPECT_EQ(status, 1);
      EXPECT_EQ(full.index, kept);
      int differing = 0;
      for (int k = 0; k < n; k++) differing += permutation[direct[k]] != k + 1;
      EXPECT_EQ(differing, 0);
   }
   EXPECT_EQ(check(), "finish AMD ordering=0 :AMD_OK=0\nfinish AMD ordering=0 :AMD_OK=0\n"
                      "finish AMD ordering=0 :AMD_OK=0\n");

   // A duplicated column makes the pattern jumbled for AMD, a column past
   // the rows invalid: the identity, and the library's code in check.
   static const struct {
      std::vector<int> index;
      const char      *line;
   } failures[] = {{{1, 1, 1, 2}, "finish AMD ordering=1 :AMD_OK=0\nAMD failed!\n"},
                   {{1, 2, 1, 3}, "finish AMD ordering=-2 :AMD_OK=0\nAMD failed!\n"}};
   for (const auto &f : failures) {
      FullPattern bad(from_edges(2, {{0, 1}}));
      bad.index = f.index;
      bad.row_head_pointers = {0, 2, 4};
      _MATRIX_PROFILE q = bad.profile();
      std::vector<int> permutation(2), work(2);
      int status = 0;
      RenumberAMD(2, &q, bad.row_head_pointers.data(), permutation.data(), &status, work.data());
      EXPECT_EQ(status, -1);
      EXPECT_EQ(permutation, (std::vector<int>{1, 2}));
      EXPECT_EQ(bad.index, f.index);
      EXPECT_NE(check().find(f.line), std::string::npos) << f.line;
   }
}

// The rule every unknown map follows after an ordering (the maps of a
// mesh are renumbered in tests/mesh/test_unknown_renumbering.cpp).
TEST(OrderingRule, GivenAndSourceUnknownsKeepTheirNumber) {
   const int permutation[] = {3, 1, 2};
   static const struct { int type, unknown, renumbered; } variables[] = {
       {0, 1, 3}, {1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {12, 3, 3}, {7, 3, 2}};
   for (const auto &v : variables)
      EXPECT_EQ(renumber_unknown(v.unknown, v.type, permutation), v.renumbered) << v.type;
}

TEST_F(Ordering, FullPatternRoundTripAndReorderedPatternAreRightByConstruction) {
   ProfileMatrix a = laplacian_3d(3, true, shuffled_order(27, 5));
   const int n = a.n, nnz = a.no_entries();
   std::vector<int> index(2 * nnz), full_rows(n + 1), lengths(n);
   std::copy(a.index.begin(), a.index.end(), index.begin());
   expand_lower_matrix_profile(n, index.data(), a.row_head_pointers.data(), full_rows.data(),
                               lengths.data());
   FullPattern truth(a);
   EXPECT_EQ(full_rows, truth.row_head_pointers);
   EXPECT_EQ(std::vector<int>(index.begin(), index.begin() + full_rows[n]), truth.index);
   shrink_full_matrix_profile(n, index.data(), a.row_head_pointers.data(), full_rows.data());
   EXPECT_EQ(std::vector<int>(index.begin(), index.begin() + nnz), a.index);

   // Reorder by a fixed permutation and compare with the matrix built
   // directly in the new numbering.
   const std::vector<int> p0 = shuffled_order(n, 9);
   std::vector<int> permutation(n);
   for (int i = 0; i < n; i++) permutation[i] = p0[i] + 1;
   std::vector<int> new_index(nnz), new_rows(n + 1);
   renumber_matrix_profile(n, permutation.data(), a.index.data(), a.row_head_pointers.data(),
                           new_index.data(), new_rows.data(), lengths.data());
   std::vector<double> new_values(nnz, 0.0);
   renumber_matrix(n, permutation.data(), a.row_head_pointers.data(), a.index.data(),
                   new_rows.data(), new_index.data(), a.values.data(), new_values.data(), 1);
   std::vector<std::map<int, double>> rows(n);
   for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
         const int I = permutation[i] - 1, J = permutation[j] - 1;
         if (J <= I && (a.at(i, j) != 0.0 || i == j)) rows[I][J] = a.at(i, j);
      }
   const ProfileMatrix direct = profile_from_rows(rows);
   EXPECT_EQ(new_rows, direct.row_head_pointers);
   EXPECT_EQ(new_index, direct.index);
   EXPECT_EQ(new_values, direct.values);
   for (int i = 0; i < n; i++) EXPECT_EQ(lengths[i], new_rows[i + 1] - new_rows[i]);
   std::vector<double> back(nnz, 0.0);
   inv_renumber_matrix(n, permutation.data(), a.row_head_pointers.data(), a.index.data(),
                       new_rows.data(), new_index.data(), new_values.data(), back.data(), 1);
   EXPECT_EQ(back, a.values);
}

TEST_F(Ordering, AsymmetricValuesCrossTheDiagonalAndComeBack) {
   // Two unknowns swapped: the stored entry (2, 1) becomes (1, 2), so its
   // lower and upper values change places.
   const int rows[] = {0, 1, 3}, index[] = {1, 1, 2}, permutation[] = {2, 1};
   const double lower[] = {1, 5, 7}, upper[] = {1, 3, 7};
   double new_lower[3], new_upper[3], old_lower[3], old_upper[3];
   renumber_asymmetric_matrix(2, permutation, rows, index, rows, index, lower, upper, new_lower,
                              new_upper, 1);
   EXPECT_EQ(std::vector<double>(new_lower, new_lower + 3), (std::vector<double>{7, 3, 1}));
   EXPECT_EQ(std::vector<double>(new_upper, new_upper + 3), (std::vector<double>{7, 5, 1}));
   inv_renumber_asymmetric_matrix(2, permutation, rows, index, rows, index, new_lower, new_upper,
                                  old_lower, old_upper, 1);
   EXPECT_EQ(std::vector<double>(old_lower, old_lower + 3), (std::vector<double>{1, 5, 7}));
   EXPECT_EQ(std::vector<double>(old_upper, old_upper + 3), (std::vector<double>{1, 3, 7}));
}

TEST_F(Ordering, VectorPermutationsAreInverseAndCarryPairs) {
   const int permutation[] = {3, 1, 2};
   const double v[] = {10, 20, 30}, pairs[] = {1, 2, 3, 4, 5, 6};
   double w[3], back[3], wp[6], backp[6];
   renumber_vector(3, permutation, v, w, 1);
   EXPECT_EQ(std::vector<double>(w, w + 3), (std::vector<double>{20, 30, 10}));
   inv_renumber_vector(3, permutation, w, back);
   EXPECT_EQ(std::vector<double>(back, back + 3), (std::vector<double>{10, 20, 30}));
   renumber_double_vector(3, permutation, pairs, wp, 2);
   EXPECT_EQ(std::vector<double>(wp, wp + 6), (std::vector<double>{3, 4, 5, 6, 1, 2}));
   inv_renumber_double_vector(3, permutation, wp, backp, 2);
   EXPECT_EQ(std::vector<double>(backp, backp + 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

// A matrix proper of 30 unknowns with an added block of 4 rows after it,
// in arrays of the C library (the solve-time ordering exchanges them). With
// a long row: 40 unknowns, the last tied to all others (as a circuit's
// current is to its conductor's edges), which the minimum degree orders
// among the last, so its row in the found order holds nearly every unknown.
struct BlockedSystem {
   int                 n = 0, n_main = 30, k = 1;
   std::vector<int>    rows, index;
   std::vector<double> lower, upper;
   _MATRIX_PROFILE     profile = {};
   _SPARSE_MATRIX      block = {}, m = {};

   BlockedSystem(int mode, bool asymmetric, int k_, unsigned seed, int block_seed,
                 bool long_row = false)
       : n_main(long_row ? 40 : 30), k(k_) {
      std::mt19937 random(seed);
      std::vector<std::map<int, double>> pattern(n_main + 4);
      for (int i = 0; i < n_main; i++) {
         pattern[i][i] = 1.0;
         for (int e = 0; e < 3; e++) pattern[i][(int)(random() % (i + 1))] = 1.0;
      }
      if (long_row)
         for (int j = 0; j < n_main; j++) pattern[n_main - 1][j] = 1.0;
      std::mt19937 block_random(block_seed);
      for (int i = n_main; i < n_main + 4; i++) {
         pattern[i][i] = 1.0;
         for (int e = 0; e < 5; e++) pattern[i][(int)(block_random() % (i + 1))] = 1.0;
      }
      n = (int)pattern.size();
      rows.assign(1, 0);
      for (const auto &row : pattern) {
         for (const auto &entry : row) index.push_back(entry.first + 1);
         rows.push_back((int)index.size());
      }
      std::uniform_real_distribution<double> value(-1.0, 1.0);
      for (size_t e = 0; e < k * index.size(); e++) lower.push_back(value(random));
      if (asymmetric)
         for (size_t e = 0; e < k * index.size(); e++) upper.push_back(value(random));
      profile.no_rows = n;
      profile.no_entries = (int)index.size();
      profile.row_head_pointers = copied(rows);
      profile.index = copied(index);
      profile.no_elements_in_rows = static_cast<int *>(std::calloc(n, sizeof(int)));
      m.no_unknowns = n;
      m.no_nonzeros = (int)index.size();
      m.profile = &profile;
      m.renumbering_mode = mode;
      m.matrix_lower = copied(lower);
      m.matrix_upper = asymmetric ? copied(upper) : nullptr;
      m.renumbering_index = static_cast<int *>(std::calloc(n, sizeof(int)));
      block.no_unknowns = 4;
      m.next = &block;
   }
   ~BlockedSystem() {
      for (void *array : {(void *)profile.row_head_pointers, (void *)profile.index,
                          (void *)profile.no_elements_in_rows, (void *)m.matrix_lower,
                          (void *)m.matrix_upper, (void *)m.renumbering_index})
         std::free(array);
   }
   template <typename T>
   static T *copied(const std::vector<T> &v) {
      T *a = static_cast<T *>(std::malloc(v.size() * sizeof(T)));
      std::copy(v.begin(), v.end(), a);
      return a;
   }
};

// The rotor runs' solve-time ordering holds the matrix as P A P^T (an entry
// that crosses the diagonal trades its lower and upper values), the added
// block's rows last in their place, rows ascending with the diagonal last;
// the recovery gives back the very arrays with the natural pattern and the
// values the ordering was given, bit for bit, whatever the solve did to
// the ordered ones (it scales them), marked unscaled and unfactored. A new
// block under the same matrix proper (the next rotor position) is laid out
// anew.
TEST_F(Ordering, SolveTimeOrderingHoldsTheReorderedMatrixAndGivesItBack) {
   static const struct {
      int  mode;
      bool asymmetric;
      int  k;
      bool long_row;
   } cases[] = {{AMD_ORDERING, true, 1, false},
                {RCM_ORDERING, true, 1, false},
                {AMD_ORDERING, false, 2, false},
                {AMD_ORDERING, true, 1, true}};
   const int saved_ac = calculation.AC;
   for (const auto &c : cases) {
      for (int block_seed : {11, 12, 11}) {
         SCOPED_TRACE(::testing::Message() << c.mode << " " << c.k << " block " << block_seed
                                            << (c.long_row ? " long row" : ""));
         calculation.AC = c.k == 2 ? 1 : 0;
         BlockedSystem s(c.mode, c.asymmetric, c.k, 5, block_seed, c.long_row);
         _SPARSE_MATRIX &m = s.m;
         double *const lower_array = m.matrix_lower, *const upper_array = m.matrix_upper;
         int *const    index_array = s.profile.index;
         std::vector<double> rhs(c.k * s.n), x(c.k * s.n);
         for (int i = 0; i < c.k * s.n; i++) rhs[i] = i, x[i] = -i;
         const std::vector<double> rhs0 = rhs, x0 = x;
         const _ORDERED_VECTORS ordered = renumbering(s.n, &m, rhs.data(), x.data());
         const int *p = m.renumbering_index, *rows = s.profile.row_head_pointers;
         std::vector<int> seen(s.n, 0);
         for (int i = 0; i < s.n; i++) seen[p[i] - 1]++;
         EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), s.n);
         for (int i = s.n_main; i < s.n; i++) EXPECT_EQ(p[i], i + 1);
         for (int r = 0; r < s.n; r++) {
            EXPECT_EQ(s.profile.index[rows[r + 1] - 1], r + 1);
            EXPECT_TRUE(std::is_sorted(s.profile.index + rows[r], s.profile.index + rows[r + 1]));
            EXPECT_EQ(s.profile.no_elements_in_rows[r], rows[r + 1] - rows[r] - 1);
         }
         if (c.long_row) {
            int longest = 0;
            for (int r = 0; r < s.n_main; r++) longest = std::max(longest, rows[r + 1] - rows[r]);
            EXPECT_GE(longest, s.n_main - 2);
         }
         for (int i = 0; i < s.n; i++) {
            for (int e = s.rows[i]; e < s.rows[i + 1]; e++) {
               const int a = p[i], b = p[s.index[e] - 1];
               const int slot = location_in_symmetric_matrix(a, b, rows, s.profile.index);
               const bool crosses = a < b;
               for (int part = 0; part < c.k; part++) {
                  const double l = s.lower[c.k * e + part];
                  const double u = c.asymmetric ? s.upper[c.k * e + part] : l;
                  ASSERT_EQ(m.matrix_lower[c.k * slot + part], crosses ? u : l);
                  if (c.asymmetric) {
                     ASSERT_EQ(m.matrix_upper[c.k * slot + part], crosses ? l : u);
                  }
               }
            }
            for (int part = 0; part < c.k; part++)
               {
                  EXPECT_EQ(ordered.rhs[c.k * (p[i] - 1) + part], rhs0[c.k * i + part]);
                  EXPECT_EQ(ordered.solution[c.k * (p[i] - 1) + part], x0[c.k * i + part]);
               }
         }
         const size_t values = c.k * s.index.size();
         for (size_t e = 0; e < values; e++) m.matrix_lower[e] *= 2.0;
         m.scaled = m.preconditioned = s.block.scaled = s.block.preconditioned = 1;
         std::fill(x.begin(), x.end(), 0.0);
         recover_renumbering(s.n, &m, x.data(), ordered.solution);
         EXPECT_EQ(x, x0);
         EXPECT_EQ(rhs, rhs0);
         EXPECT_EQ(m.scaled + m.preconditioned + s.block.scaled + s.block.preconditioned, 0);
         EXPECT_EQ(m.matrix_lower, lower_array);
         EXPECT_EQ(m.matrix_upper, upper_array);
         EXPECT_EQ(s.profile.index, index_array);
         EXPECT_EQ(std::vector<int>(rows, rows + s.n + 1), s.rows);
         EXPECT_EQ(std::vector<int>(s.profile.index, s.profile.index + s.index.size()), s.index);
         EXPECT_EQ(std::vector<double>(m.matrix_lower, m.matrix_lower + s.lower.size()), s.lower);
         if (c.asymmetric) {
            EXPECT_EQ(std::vector<double>(m.matrix_upper, m.matrix_upper + s.upper.size()), s.upper);
         }
         EXPECT_EQ(m.renumbered, 0);
      }
   }
   calculation.AC = saved_ac;
}
