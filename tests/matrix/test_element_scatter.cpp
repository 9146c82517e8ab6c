// The scatter of packed element matrices through unknown maps, held against
// the test's own dense assembly P K P^T (P the signed, weighted incidence of
// the local unknowns); the complex scatter as the factor times the real one;
// the general-matrix scatter; the quadratic forms against dense z^T K z; and
// the marker of the electric-potential unknowns.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <map>
#include <random>
#include <vector>

#include "matrix/element_scatter.h"
#include "matrix/matrix_profile.h"
#include "matrix/profile_fixture.h"
#include "mesh/potential.h"
#include "model/mesh.h"
#include "support/test_support.h"
#include "utility/allocate.h"

namespace {

// Rows and columns count from 0 here, while the unknown numbers in the maps count from 1, so
// unknown k lives in row and column k - 1.
typedef std::vector<std::vector<double>> Dense;

// The local maps of one element: n edges, then m nodes; an empty term list
// is a null map unless `empty_not_null`.
struct LocalMaps {
   // The three levels point into one another: records[a].variables into terms[a], and the map
   // lists into records. Moving a LocalMaps keeps the vectors' heap buffers and so the pointers,
   // which is why a growing std::vector<LocalMaps> is fine; a copy would still point into the
   // object it was copied from.
   std::vector<std::vector<_VARIABLE>> terms;
   std::vector<_POTENTIAL>             records;
   std::vector<_POTENTIAL *>           edge_maps, node_maps;
   // t holds the edges' term lists first and the nodes' after them; n is where the split falls.
   // The terms are copied, so the maps do not depend on the caller's list staying alive.
   LocalMaps(const std::vector<std::vector<_VARIABLE>> &t, int n, bool empty_not_null = false)
       : terms(t), records(t.size()) {
      // records has its full size before the loop starts, so the addresses taken below stay valid;
      // growing it inside the loop would leave dangling maps.
      for (size_t a = 0; a < t.size(); a++) {
         records[a] = _POTENTIAL{};
         records[a].no_variables = (int)terms[a].size();
         records[a].variables = terms[a].data();
         _POTENTIAL *map = terms[a].empty() && !empty_not_null ? nullptr : &records[a];
         ((int)a < n ? edge_maps : node_maps).push_back(map);
      }
      edge_maps.push_back(nullptr);   // never read: keeps data() valid for n = 0
      node_maps.push_back(nullptr);
   }
};

// Entry (a, b) of a symmetric matrix packed by rows of its lower triangle. For a = 1, b = 2 the
// indices are swapped and the position is 2 * 3 / 2 + 1 = 4, which is 22 in labelled_matrix(3).
double packed_at(const std::vector<double> &K, int a, int b) {
   if (b > a) std::swap(a, b);
   return K[a * (a + 1) / 2 + b];
}

// Bit a of directions set means +1 and clear means -1 for edge a. Locals from n on are nodes and
// get +1 whatever their bit holds, so random high bits in directions do no harm.
double sign_of(uint64_t directions, int a, int n) {
   return a < n ? ((directions >> a & 1u) ? 1.0 : -1.0) : 1.0;
}

// P K P^T over no_unknowns, P[k][a] = sum of s_a c over the terms of the
// requested kind of local a on unknown k.
Dense dense_assembly(const std::vector<double> &K, const LocalMaps &maps, uint64_t directions,
                     int n, int no_unknowns, int edge_kind, int node_kind) {
   const int size = (int)maps.terms.size();
   // One row per unknown and one column per local. Several terms of one local on the same unknown
   // add up in one entry, and terms of other kinds leave no trace.
   Dense P(no_unknowns, std::vector<double>(size, 0.0));
   for (int a = 0; a < size; a++)
      for (const _VARIABLE &v : maps.terms[a])
         if (v.type == (a < n ? edge_kind : node_kind))
            P[v.unknown - 1][a] += sign_of(directions, a, n) * v.coefficient;
   // The sum runs over ordered pairs (a, b), so two different locals on one unknown bring their
   // cross entry to the diagonal twice, once as (a, b) and once as (b, a). The packed scatter has
   // to reproduce this although it holds the entry once.
   Dense G(no_unknowns, std::vector<double>(no_unknowns, 0.0));
   for (int i = 0; i < no_unknowns; i++)
      for (int j = 0; j < no_unknowns; j++)
         for (int a = 0; a < size; a++)
            for (int b = 0; b < size; b++) G[i][j] += P[i][a] * packed_at(K, a, b) * P[j][b];
   return G;
}

// Every entry of the lower triangle stored, all zero.
ProfileMatrix full_lower(int no_unknowns, int doubles_per_slot = 1) {
   // The row maps are keyed by column from 0. With the whole triangle present no scatter can miss
   // a slot, so the tests built on this check values alone; missing slots have tests of their own.
   std::vector<std::map<int, double>> rows(no_unknowns);
   for (int i = 0; i < no_unknowns; i++)
      for (int j = 0; j <= i; j++) rows[i][j] = 0.0;
   ProfileMatrix a = profile_from_rows(rows);
   // Two doubles per slot make room for a complex matrix, real part first: 7 unknowns have 28
   // slots and so 56 doubles.
   a.values.assign(a.index.size() * doubles_per_slot, 0.0);
   return a;
}

// Starts from a zero matrix, so the result is the contribution of this one element. The default
// kinds are the pair most tests use; passing others selects other terms of the same maps.
ProfileMatrix scatter(const std::vector<double> &K, const LocalMaps &maps, uint64_t directions,
                      int n, int m, int no_unknowns, int edge_kind = A_EDGE,
                      int node_kind = PHI_NODE) {
   ProfileMatrix a = full_lower(no_unknowns);
   add_element_matrix_to_system_matrix(K.data(), a.values.data(), a.row_head_pointers.data(),
                                       a.index.data(), maps.edge_maps.data(),
                                       maps.node_maps.data(), directions, n, m, edge_kind, node_kind);
   return a;
}

// The lower triangle is enough, since K is symmetric and P K P^T with it. Failures are labelled
// with unknown numbers from 1, as the maps count them.
void expect_lower_equal(const ProfileMatrix &a, const Dense &G, double tolerance) {
   for (int i = 0; i < a.n; i++)
      for (int j = 0; j <= i; j++) EXPECT_NEAR(a.at(i, j), G[i][j], tolerance) << i + 1 << "," << j + 1;
}

// K_ab = 10 a + b + 1 on the lower triangle: every entry tells where it came from.
std::vector<double> labelled_matrix(int size) {
   // The push order is the packing that packed_at reads: size 3 gives 1, 11, 12, 21, 22, 23.
   std::vector<double> K;
   for (int a = 0; a < size; a++)
      for (int b = 0; b <= a; b++) K.push_back(10.0 * a + b + 1.0);
   return K;
}

// Short names for the term tables below. A scatter for A_EDGE and PHI_NODE must pick up E and N
// terms and pass over S, G and W.
const _VARIABLE_TYPE E = A_EDGE, N = PHI_NODE, S = A_EDGE_SOURCE, G = A_EDGE_GIVEN, W = OMEGA_NODE;

TEST(ElementScatter, EdgeCasesOfTheRule) {
   // With these numbers the two terms of one map add to (0.5 - 1.5)^2 * 1 = 1. The two edges on
   // one unknown, the second against its direction, give 1 * 4 + 12 * 0.0625 - 2 * 11 * 2 * 0.25 =
   // -6.25.
   static const double c1 = 0.5, c2 = -1.5, cp = 2.0, cq = 0.25;
   static const struct {
      const char                          *name;
      int                                  n, m;
      uint64_t                             directions;
      std::vector<std::vector<_VARIABLE>>  terms;
      bool                                 empty_not_null;
      std::vector<std::vector<double>>     expected;   // lower triangle of 3 unknowns
   } cases[] = {
       // K = [[1], [11 12], [21 22 23]] over three edges; edge 1 has no unknown.
       {"null map skips its row", 3, 0, 0x7, {{{1.0, 1, E}}, {}, {{1.0, 2, E}}}, false,
        {{1.0}, {21.0, 23.0}, {0, 0, 0}}},
       {"empty map skips its row", 3, 0, 0x7, {{{1.0, 1, E}}, {}, {{1.0, 2, E}}}, true,
        {{1.0}, {21.0, 23.0}, {0, 0, 0}}},
       {"two terms of one map on one unknown", 1, 0, 0x1, {{{c1, 3, E}, {c2, 3, E}}}, false,
        {{0}, {0, 0}, {0, 0, 2 * c1 * c2 + c1 * c1 + c2 * c2}}},
       {"two edges on one unknown", 2, 0, 0x1, {{{cp, 2, E}}, {{cq, 2, E}}}, false,
        {{0}, {0, 1 * cp * cp + 12 * cq * cq + 2 * 11 * (1.0) * (-1.0) * cp * cq}, {0, 0, 0}}},
       {"source and given terms ignored", 2, 0, 0x3, {{{1.0, 1, E}, {1.0, 2, S}}, {{1.0, 3, G}, {2.0, 3, E}}},
        false, {{1.0}, {0, 0}, {22.0, 0, 48.0}}},
       {"node-only matrix carries no sign", 0, 2, 0x0, {{{1.0, 1, N}}, {{1.0, 2, N}}}, false,
        {{1.0}, {11.0, 12.0}, {0, 0, 0}}},
       // Edge 0 against its direction: the edge-node entry 11 changes sign, the diagonals keep theirs.
       {"edge-node entry takes the edge sign", 1, 1, 0x0, {{{1.0, 1, E}}, {{1.0, 2, N}, {1.0, 3, W}}},
        false, {{1.0}, {-11.0, 12.0}, {0, 0, 0}}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const LocalMaps     maps(c.terms, c.n, c.empty_not_null);
      // The label matrix is sized to the case's own n + m, while the system has 3 unknowns
      // throughout, so rows that the maps do not reach must stay zero.
      const ProfileMatrix a = scatter(labelled_matrix(c.n + c.m), maps, c.directions, c.n, c.m, 3);
      for (int i = 0; i < 3; i++)
         for (int j = 0; j <= i; j++) EXPECT_DOUBLE_EQ(a.at(i, j), c.expected[i][j]) << i + 1 << "," << j + 1;
   }
}

// Each local sits alone on its own unknown with coefficient 1, so the system matrix is the element
// matrix itself apart from the signs.
TEST(ElementScatter, ReversingAnEdgeFlipsItsCouplingsButNotItsDiagonal) {
   const std::vector<std::vector<_VARIABLE>> terms = {
       {{1.0, 1, E}}, {{1.0, 2, E}}, {{1.0, 3, E}}, {{1.0, 4, N}}, {{1.0, 5, N}}};
   const LocalMaps           maps(terms, 3);
   const std::vector<double> K = labelled_matrix(5);
   const ProfileMatrix along = scatter(K, maps, 0x7, 3, 2, 5);
   // 0x5 is binary 101: bit 1 is clear and edges 0 and 2 keep their direction.
   const ProfileMatrix against = scatter(K, maps, 0x5, 3, 2, 5);   // edge 1 reversed
   for (int i = 0; i < 5; i++)
      for (int j = 0; j <= i; j++) {
         // Exactly one of the two indices is the reversed edge. On its diagonal the sign enters
         // twice and cancels; its couplings to the nodes in rows 3 and 4 flip like those to the
         // other edges.
         const bool flips = (i == 1) != (j == 1);
         EXPECT_EQ(against.at(i, j), (flips ? -1.0 : 1.0) * along.at(i, j)) << i + 1 << "," << j + 1;
      }
   // Pins one actual value, because two matrices left at zero would also pass the comparison
   // above.
   EXPECT_EQ(along.at(1, 1), 12.0);
}

// Two edges that hold one and the same map record (a tied edge pair) are
// still two local unknowns: the cross entry lands on the diagonal twice.
TEST(ElementScatter, TwoEdgesSharingOneMapRecordDoubleTheirCrossEntry) {
   _VARIABLE           term = {0.5, 1, A_EDGE};
   _POTENTIAL          shared = {};
   shared.no_variables = 1, shared.variables = &term;
   // Both entries are the same address, so a scatter that recognised maps by pointer and took a
   // repeated one once would fail here.
   _POTENTIAL *const   edge_maps[2] = {&shared, &shared};
   const std::vector<double> K = labelled_matrix(2);
   ProfileMatrix       a = full_lower(1);
   add_element_matrix_to_system_matrix(K.data(), a.values.data(), a.row_head_pointers.data(),
                                       a.index.data(), edge_maps, nullptr, 0x3, 2, 0, A_EDGE,
                                       PHI_NODE);
   // 0.25 is the coefficient squared, and 1 + 22 + 12 = 35 gives 8.75. Adding the cross entry once
   // would give 6.
   EXPECT_DOUBLE_EQ(a.values[0], 0.25 * (1.0 + 2 * 11.0 + 12.0));
}

// Random maps with shared unknowns, repeated terms, foreign kinds, null and
// empty maps, and random directions.
struct RandomElement {
   // n edges and m nodes, with K packed over all n + m locals and terms in the same order, edges
   // first.
   int                                 n, m, no_unknowns;
   uint64_t                            directions;
   std::vector<double>                 K;
   std::vector<std::vector<_VARIABLE>> terms;
   explicit RandomElement(std::mt19937 &random) {
      std::uniform_real_distribution<double> value(-1.0, 1.0);
      // 0 to 12 edges and 0 to 8 nodes, so elements of edges alone and of nodes alone both occur;
      // the next line rules out the empty element.
      n = (int)(random() % 13), m = (int)(random() % 9), no_unknowns = 7;
      if (n + m == 0) n = 1;
      // The generator yields 32 bits a call, so two calls fill the 64-bit mask.
      directions = ((uint64_t)random() << 32) | random();
      for (int k = 0; k < (n + m) * (n + m + 1) / 2; k++) K.push_back(value(random));
      // Repeated names weight the draw: three edge terms in five are A_EDGE and half the node
      // terms PHI_NODE. A_EDGE among the node kinds checks that a node's term is matched against
      // the node kind, even while A_EDGE is being scattered for the edges.
      static const _VARIABLE_TYPE edge_kinds[] = {A_EDGE, A_EDGE, A_EDGE, A_EDGE_SOURCE, A_EDGE_GIVEN};
      static const _VARIABLE_TYPE node_kinds[] = {PHI_NODE, PHI_NODE, OMEGA_NODE, A_EDGE};
      for (int a = 0; a < n + m; a++) {
         std::vector<_VARIABLE> t;
         // 0 to 3 terms; a list of 0 becomes the null or empty map in LocalMaps.
         const int no_terms = (int)(random() % 4);
         for (int k = 0; k < no_terms; k++) {
            const _VARIABLE_TYPE kind = a < n ? edge_kinds[random() % 5] : node_kinds[random() % 4];
            // Up to 21 locals draw from 7 unknowns, so locals sharing an unknown and one local
            // naming it twice are common.
            t.push_back({value(random), 1 + (int)(random() % no_unknowns), kind});
         }
         terms.push_back(t);
      }
   }
};

TEST(ElementScatter, RandomElementsMatchTheDenseAssembly) {
   std::mt19937 random(2024);
   for (int trial = 0; trial < 200; trial++) {
      SCOPED_TRACE(trial);
      const RandomElement e(random);
      // Even trials hand over lists without terms as empty records, odd trials as null pointers;
      // both must contribute nothing.
      const LocalMaps     maps(e.terms, e.n, trial % 2 == 0);
      // A tolerance is needed because the dense triple product adds the same terms in another
      // order and rounds differently.
      expect_lower_equal(scatter(e.K, maps, e.directions, e.n, e.m, e.no_unknowns),
                         dense_assembly(e.K, maps, e.directions, e.n, e.no_unknowns, A_EDGE, PHI_NODE),
                         1e-12);
      // The same maps scattered for other kinds pick other terms.
      expect_lower_equal(scatter(e.K, maps, e.directions, e.n, e.m, e.no_unknowns, A_EDGE_SOURCE, OMEGA_NODE),
                         dense_assembly(e.K, maps, e.directions, e.n, e.no_unknowns, A_EDGE_SOURCE, OMEGA_NODE),
                         1e-12);
   }
}

// Every element's whole scatter (edges A_EDGE, nodes PHI_NODE) into a, in order.
template <typename ELEMENT>
void scatter_whole(const std::vector<ELEMENT> &elements, const std::vector<LocalMaps> &maps,
                   ProfileMatrix *a) {
   // Floating-point sums depend on their order, so this element order is part of the reference: a
   // range scatter can match it bit for bit only if it adds to each slot in the same order.
   for (size_t k = 0; k < elements.size(); k++)
      add_element_matrix_to_system_matrix(elements[k].K.data(), a->values.data(),
                                          a->row_head_pointers.data(), a->index.data(),
                                          maps[k].edge_maps.data(), maps[k].node_maps.data(),
                                          elements[k].directions, elements[k].n, elements[k].m,
                                          A_EDGE, PHI_NODE);
}

// Many random elements into one matrix, whole and by row ranges in turn:
// the ranges give every slot bit for bit, and unknown_span bounds the rows
// an element reaches (ranges_reached).
TEST(ElementScatter, RowRangesTogetherAreTheWholeScatterBitForBit) {
   std::mt19937 random(7);
   std::vector<RandomElement> elements;
   for (int k = 0; k < 60; k++) elements.emplace_back(random);
   std::vector<LocalMaps> maps;
   for (const RandomElement &e : elements) maps.emplace_back(e.terms, e.n);
   ProfileMatrix whole = full_lower(7);
   scatter_whole(elements, maps, &whole);
   for (int T : {1, 2, 3, 7}) {
      SCOPED_TRACE(T);
      // Range t covers rows bounds[t] up to but not including bounds[t + 1], counted from 1. For 7
      // rows the first bound is therefore 1 and the last 8.
      std::vector<int> bounds((size_t)T + 1);
      rows_by_entries(7, whole.row_head_pointers.data(), T, bounds.data());
      EXPECT_EQ(bounds.front(), 1);
      EXPECT_EQ(bounds.back(), 8);
      // Equal neighbours are accepted: they make an empty range, which has no rows to scatter.
      for (int t = 0; t < T; t++) EXPECT_LE(bounds[(size_t)t], bounds[(size_t)t + 1]);
      ProfileMatrix ranges = full_lower(7);
      // A row belongs to one range, so running the ranges backwards changes no sum. The element
      // loop must stay inside and ascending, because it sets the order of additions within a slot.
      for (int t = T - 1; t >= 0; t--)   // any order of the ranges
         for (size_t k = 0; k < elements.size(); k++) {
            const RandomElement &e = elements[k];
            // Only the ranges the element reaches get its scatter.
            const uint64_t reached = ranges_reached(maps[k].edge_maps.data(),
                                                    maps[k].node_maps.data(), e.n, e.m,
                                                    bounds.data(), T);
            // Bit t stands for range t. A bit wrongly clear would drop a contribution and break
            // the comparison below; a bit set without need would merely cost a call, which this
            // test does not notice.
            if (!(reached >> t & 1u)) continue;
            add_element_matrix_rows_to_system_matrix(
                e.K.data(), ranges.values.data(), ranges.row_head_pointers.data(),
                ranges.index.data(), maps[k].edge_maps.data(), maps[k].node_maps.data(),
                e.directions, e.n, e.m, A_EDGE, PHI_NODE, bounds[(size_t)t], bounds[(size_t)t + 1]);
         }
      EXPECT_EQ(ranges.values, whole.values);
   }
}

// Elements whose locals carry one term each of the kind scattered, on
// distinct unknowns (the common element, which the row scatter walks along
// each profile row), beside locals with no map, no term of the kind, or
// two terms, and elements sharing an unknown between two locals: on a
// sparse profile the row scatter gives the general walk's values bit for
// bit, and an element's pair missing from the profile stops the run with
// the general walk's message.
struct SingleTermElement {
   int                                 n, m;
   uint64_t                            directions;
   std::vector<double>                 K;
   std::vector<std::vector<_VARIABLE>> terms;
   // Needs at least n + m unknowns, at most 19, since unknowns[a] is read for each local; the test
   // passes 40.
   SingleTermElement(std::mt19937 &random, int no_unknowns) {
      std::uniform_real_distribution<double> value(-2.0, 2.0);
      n = 1 + (int)(random() % 12), m = (int)(random() % 8);
      directions = ((uint64_t)random() << 32) | random();
      for (int k = 0; k < (n + m) * (n + m + 1) / 2; k++) K.push_back(value(random));
      std::vector<int> unknowns(no_unknowns);
      for (int k = 0; k < no_unknowns; k++) unknowns[k] = k + 1;
      // Shuffling 1 to no_unknowns and taking entry a for local a gives distinct unknowns in no
      // sorted order, so a local's position says nothing about which profile row it lands in.
      std::shuffle(unknowns.begin(), unknowns.end(), random);
      // In about one element in five the last local takes the unknown of local 0, which breaks the
      // one-local-per-unknown pattern. With a single local there is nothing to share.
      const bool shares = random() % 5 == 0;
      for (int a = 0; a < n + m; a++) {
         const _VARIABLE_TYPE kind = a < n ? A_EDGE : PHI_NODE;
         const _VARIABLE_TYPE other = a < n ? A_EDGE_GIVEN : OMEGA_NODE;
         const int            unknown = shares && a == n + m - 1 ? unknowns[0] : unknowns[a];
         std::vector<_VARIABLE> t;
         switch (random() % 8) {
            case 0: break;                                            // no map
            case 1: t.push_back({value(random), unknown, other}); break;   // none of the kind
            case 2:
               if (random() % 4 == 0) {   // two of the kind: the general walk
                  t.push_back({value(random), unknown, kind});
                  // The second term takes the unknown at the next position of the shuffled list,
                  // usually the next local's own, so two locals often meet on it as well.
                  t.push_back({value(random), unknowns[(a + 1) % no_unknowns], kind});
                  break;
               }
               [[fallthrough]];
            default:
               // A term of another kind on the same unknown comes first, so taking a map's first
               // term without looking at its type would use the wrong coefficient.
               t.push_back({value(random), unknown, other});
               // Half of the coefficients are exactly 1, the rest random, so a dropped factor
               // shows up as well as a misplaced one.
               t.push_back({random() % 2 ? 1.0 : value(random), unknown, kind});
         }
         terms.push_back(t);
      }
   }
};

TEST(ElementScatter, OneTermPerUnknownGivesTheGeneralWalkBitForBit) {
   std::mt19937 random(31);
   const int    no_unknowns = 40;
   std::vector<SingleTermElement> elements;
   for (int k = 0; k < 300; k++) elements.emplace_back(random, no_unknowns);
   std::vector<LocalMaps> maps;
   for (const SingleTermElement &e : elements) maps.emplace_back(e.terms, e.n);
   // The pairs the elements reach, and a few more, as the only stored slots.
   std::vector<std::map<int, double>> rows(no_unknowns);
   // Pairs are taken over terms of both kinds, which covers at least what the scatter for A_EDGE
   // and PHI_NODE needs. Keeping u.unknown >= v.unknown stores the lower triangle.
   for (const SingleTermElement &e : elements)
      for (const auto &p : e.terms)
         for (const auto &q : e.terms)
            for (const _VARIABLE &u : p)
               for (const _VARIABLE &v : q)
                  if (u.unknown >= v.unknown) rows[u.unknown - 1][v.unknown - 1] = 0.0;
   // Extra slots, drawn with j <= i, can put columns into a row that an element does not use, so a
   // walk along the row has to step over them.
   for (int k = 0; k < 30; k++) {
      const int i = (int)(random() % no_unknowns), j = (int)(random() % (i + 1));
      rows[i][j] = 0.0;
   }
   ProfileMatrix whole = profile_from_rows(rows);
   // The whole scatter, through the general walk, is the reference for the range scatters and for
   // the second matrix of the pair scatter below.
   scatter_whole(elements, maps, &whole);
   for (int T : {1, 3, 8}) {
      SCOPED_TRACE(T);
      std::vector<int> bounds((size_t)T + 1);
      rows_by_entries(no_unknowns, whole.row_head_pointers.data(), T, bounds.data());
      ProfileMatrix ranges = profile_from_rows(rows);
      // Unlike the test above, elements are passed to ranges they may not reach; such calls must
      // add nothing.
      for (int t = 0; t < T; t++)
         for (size_t k = 0; k < elements.size(); k++)
            add_element_matrix_rows_to_system_matrix(
                elements[k].K.data(), ranges.values.data(), ranges.row_head_pointers.data(),
                ranges.index.data(), maps[k].edge_maps.data(), maps[k].node_maps.data(),
                elements[k].directions, elements[k].n, elements[k].m, A_EDGE, PHI_NODE,
                bounds[(size_t)t], bounds[(size_t)t + 1]);
      EXPECT_EQ(ranges.values, whole.values);
   }
   // Two records walked together: each array as its own scatter, the second
   // record over the edges alone.
   ProfileMatrix edges_alone = profile_from_rows(rows), pair_edges = profile_from_rows(rows),
                 pair_whole = profile_from_rows(rows);
   for (size_t k = 0; k < elements.size(); k++) {
      const SingleTermElement &e = elements[k];
      // The edge record is read from the end of e.K backwards: for n = 2, m = 1 it is entries 5,
      // 4, 3 of the six. It fits, since n(n+1)/2 never exceeds the packed size, and its values
      // generally differ from the leading edge block of e.K, so swapping the two records would
      // show.
      std::vector<double>      K_edges(e.K.rbegin(), e.K.rbegin() + e.n * (e.n + 1) / 2);
      // The reference for the edge record: no nodes, hence the null node maps, and rows 1 to
      // no_unknowns in one range.
      add_element_matrix_rows_to_system_matrix(
          K_edges.data(), edges_alone.values.data(), edges_alone.row_head_pointers.data(),
          edges_alone.index.data(), maps[k].edge_maps.data(), nullptr, e.directions, e.n, 0,
          A_EDGE, PHI_NODE, 1, no_unknowns + 1);
      // Both value arrays are addressed through pair_whole's row heads and index. That works
      // because pair_edges was built from the same rows, so a slot has the same position in both.
      add_element_matrix_pair_rows_to_system_matrices(
          K_edges.data(), pair_edges.values.data(), e.K.data(), pair_whole.values.data(),
          pair_whole.row_head_pointers.data(), pair_whole.index.data(), maps[k].edge_maps.data(),
          maps[k].node_maps.data(), e.directions, e.n, e.m, A_EDGE, PHI_NODE, 1, no_unknowns + 1);
   }
   EXPECT_EQ(pair_whole.values, whole.values);
   EXPECT_EQ(pair_edges.values, edges_alone.values);
   // Unknowns 1 and 3 on a profile without their pair.
   const LocalMaps           apart({{{1.0, 3, E}}, {{0.5, 1, E}}}, 2);
   ProfileMatrix             diagonal = profile_from_rows({{{0, 0.0}}, {{1, 0.0}}, {{2, 0.0}}});
   const std::vector<double> K = labelled_matrix(2);
   // The expected stop ends the process, so it runs in a child whose exit status and error text
   // can be examined.
   const ChildResult child = run_in_child([&] {
      add_element_matrix_rows_to_system_matrix(K.data(), diagonal.values.data(),
                                               diagonal.row_head_pointers.data(),
                                               diagonal.index.data(), apart.edge_maps.data(),
                                               apart.node_maps.data(), 0x3, 2, 0, A_EDGE, PHI_NODE,
                                               1, 4);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** Location error in matrix i=3, j=1\n"), std::string::npos)
       << child.err;
}

TEST(ElementScatter, ComplexIsTheFactorTimesTheReal) {
   std::mt19937 random(99);
   const COMPLEX factor = {0.75, -2.5};
   for (int trial = 0; trial < 50; trial++) {
      const RandomElement e(random);
      const LocalMaps     maps(e.terms, e.n);
      const ProfileMatrix real = scatter(e.K, maps, e.directions, e.n, e.m, e.no_unknowns);
      // The same 28 slots as the real matrix, two doubles each, so slot s of the real result
      // matches positions 2s and 2s + 1 here.
      ProfileMatrix       complex = full_lower(e.no_unknowns, 2);
      complex.values.assign(complex.values.size(), 1.0);   // adds, never overwrites
      add_element_matrix_to_system_matrix_complex(
          e.K.data(), factor, complex.values.data(), complex.row_head_pointers.data(),
          complex.index.data(), maps.edge_maps.data(), maps.node_maps.data(), e.directions, e.n,
          e.m, A_EDGE, PHI_NODE);
      // A real entry of 2 must give 1 + 0.75 * 2 = 2.5 and 1 - 2.5 * 2 = -4.
      for (int s = 0; s < real.no_entries(); s++) {
         EXPECT_NEAR(complex.values[2 * s], 1.0 + factor.re * real.values[s], 1e-13) << trial;
         EXPECT_NEAR(complex.values[2 * s + 1], 1.0 + factor.im * real.values[s], 1e-13) << trial;
      }
   }
}

TEST(ElementScatter, AMissingSlotStopsTheRun) {
   const LocalMaps     maps({{{1.0, 1, E}}, {{1.0, 3, E}}}, 2);
   // The two diagonal entries find their slots; the cross entry 11 of unknowns 3 and 1 has none.
   // The message names row and column counted from 1.
   ProfileMatrix       a = profile_from_rows({{{0, 0.0}}, {{1, 0.0}}, {{2, 0.0}}});   // diagonal only
   const std::vector<double> K = labelled_matrix(2);
   const ChildResult child = run_in_child([&] {
      add_element_matrix_to_system_matrix(K.data(), a.values.data(), a.row_head_pointers.data(),
                                          a.index.data(), maps.edge_maps.data(),
                                          maps.node_maps.data(), 0x3, 2, 0, A_EDGE, PHI_NODE);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** Location error in matrix i=3, j=1\n"), std::string::npos) << child.err;
}

TEST(ElementScatter, GeneralScatterHasNoSignAndNoDoubling) {
   // A 2 x 3 pattern: row 1 columns 1, 2; row 2 columns 2, 3.
   const std::vector<int> row_head_pointers = {0, 2, 4}, index = {1, 2, 2, 3};
   std::vector<double>    values(4, 0.0);
   // Two PHI_NODE terms fall on row 1 and must add up, the OMEGA_NODE term waits for the second
   // call, and the A_EDGE_SOURCE column must be left out of both.
   _VARIABLE rows[] = {{2.0, 1, N}, {3.0, 1, N}, {7.0, 2, W}}, columns[] = {{5.0, 2, E}, {1.0, 1, S}};
   _POTENTIAL row_map = {}, column_map = {};
   row_map.no_variables = 3, row_map.variables = rows;
   column_map.no_variables = 2, column_map.variables = columns;
   add_element_to_system_matrix(0.5, values.data(), row_head_pointers.data(), index.data(), &row_map,
                                &column_map, PHI_NODE, A_EDGE);
   // 0.5 * (2 + 3) * 5 = 12.5 at row 1, column 2. The symmetric scatter's sign and mirrored entry
   // have no place here, as rows and columns come from different maps.
   EXPECT_EQ(values, (std::vector<double>{0.0, 0.5 * (2 + 3) * 5, 0.0, 0.0}));
   add_element_to_system_matrix(1.0, values.data(), row_head_pointers.data(), index.data(), &row_map,
                                &column_map, OMEGA_NODE, A_EDGE);
   // 7 * 5 = 35 joins at row 2, column 2, and the 12.5 of the first call stays: the scatter adds
   // to what is there.
   EXPECT_EQ(values, (std::vector<double>{0.0, 12.5, 35.0, 0.0}));
   // A null row map leaves the matrix as it was.
   add_element_to_system_matrix(1.0, values.data(), row_head_pointers.data(), index.data(), nullptr,
                                &column_map, PHI_NODE, A_EDGE);
   EXPECT_EQ(values[1], 12.5);
}

// ---- quadratic forms ---------------------------------------------------------------

std::complex<double> as_std(COMPLEX z) { return {z.re, z.im}; }

TEST(ElementQuadraticForm, MatchesTheDenseFormWithSigns) {
   std::mt19937                           random(5);
   std::uniform_real_distribution<double> value(-1.0, 1.0);
   for (int trial = 0; trial < 100; trial++) {
      SCOPED_TRACE(trial);
      const RandomElement  e(random);
      // One spare element keeps data() on real storage when the element has no edges or no nodes.
      std::vector<COMPLEX> zx(e.n + 1), zy(e.m + 1);
      std::vector<double>  x(e.n + 1), y(e.m + 1);
      for (int a = 0; a < e.n + e.m; a++) {
         COMPLEX &z = a < e.n ? zx[a] : zy[a - e.n];
         // About a third of the values are exactly zero, so any shortcut for zero values is
         // exercised among nonzero neighbours.
         z = random() % 3 == 0 ? COMPLEX{0.0, 0.0} : COMPLEX{value(random), value(random)};
         (a < e.n ? x[a] : y[a - e.n]) = z.re;
      }
      double                real = 0.0;
      std::complex<double>  complex = 0.0;
      // Summing over ordered pairs counts each off-diagonal entry twice, as a quadratic form
      // requires of a packed triangle.
      for (int a = 0; a < e.n + e.m; a++)
         for (int b = 0; b < e.n + e.m; b++) {
            const double s = sign_of(e.directions, a, e.n) * sign_of(e.directions, b, e.n);
            const double K = packed_at(e.K, a, b);
            const double xa = a < e.n ? x[a] : y[a - e.n], xb = b < e.n ? x[b] : y[b - e.n];
            const std::complex<double> za = as_std(a < e.n ? zx[a] : zy[a - e.n]);
            const std::complex<double> zb = as_std(b < e.n ? zx[b] : zy[b - e.n]);
            real += K * s * xa * xb;
            complex += K * s * za * std::conj(zb);
         }
      EXPECT_NEAR(element_integral_quantity(e.K.data(), x.data(), y.data(), e.directions, e.n, e.m),
                  real, 1e-12);
      // Only the real part is compared: K is symmetric, so the pairs (a, b) and (b, a) add
      // conjugate terms and the imaginary parts cancel.
      EXPECT_NEAR(element_integral_quantity_complex(e.K.data(), zx.data(), zy.data(), e.directions,
                                                    e.n, e.m),
                  complex.real(), 1e-12);
   }
}

TEST(ElementQuadraticForm, ZeroValuesGiveZeroAndOneEdgeGivesItsDiagonal) {
   const std::vector<double> K = labelled_matrix(5);   // 3 edges, 2 nodes
   const double zeros[3] = {0, 0, 0}, node_zeros[2] = {0, 0};
   EXPECT_EQ(element_integral_quantity(K.data(), zeros, node_zeros, 0x0, 3, 2), 0.0);
   // All edges against and all along their directions: for a single nonzero edge the sign is
   // squared, so both must give the same number.
   for (const uint64_t directions : {0x0ull, 0x7ull}) {
      const double x[3] = {0, -3.0, 0};
      // Entry (1, 1) of the label matrix is 12. The real value -3 gives 12 * 9 = 108, and 1 - 2i
      // below gives 12 * (1 + 4) = 60.
      EXPECT_EQ(element_integral_quantity(K.data(), x, node_zeros, directions, 3, 2), 12.0 * 9.0);
      const COMPLEX zx[3] = {{0, 0}, {1.0, -2.0}, {0, 0}}, zy[2] = {{0, 0}, {0, 0}};
      EXPECT_EQ(element_integral_quantity_complex(K.data(), zx, zy, directions, 3, 2), 12.0 * 5.0);
   }
}

// ---- the electric-potential marker ------------------------------------------------------

TEST(PhiIndex, ZeroExactlyAtTheElectricPotentialUnknowns) {
   _VARIABLE  a[] = {{1.0, 2, PHI_NODE}, {1.0, 5, OMEGA_NODE}}, b[] = {{0.5, 4, PHI_NODE}};
   _VARIABLE  c[] = {{1.0, 1, A_EDGE}};
   _POTENTIAL maps[3] = {};
   maps[0].no_variables = 2, maps[0].variables = a;
   maps[1].no_variables = 1, maps[1].variables = b;
   maps[2].no_variables = 1, maps[2].variables = c;
   _NODE node[4] = {};
   // node[3] keeps the null potential from its initialisation, so a node without a map is covered
   // too.
   node[0].potential = &maps[0], node[1].potential = &maps[1], node[2].potential = &maps[2];
   unsigned char *index = set_phi_index(6, 4, node);
   // Entry k - 1 belongs to unknown k: the PHI_NODE unknowns 2 and 4 become 0. Unknown 5, an
   // OMEGA_NODE in the same map as 2, stays 1, as do unknowns that no map names.
   EXPECT_EQ(std::vector<int>(index, index + 6), (std::vector<int>{1, 0, 1, 0, 1, 1}));
   // The array belongs to the caller, which releases it before asking for the next one.
   FREE(&index, "potential_index");
   index = set_phi_index(3, 1, &node[2]);   // no electric potential at all
   EXPECT_EQ(std::vector<int>(index, index + 3), (std::vector<int>{1, 1, 1}));
   FREE(&index, "potential_index");
}

}  // namespace
