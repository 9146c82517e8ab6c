// Edge and node values from hand-made unknown maps: which kinds each
// evaluator reads, the complex pairs, the up-wind form of moving
// conductors and the sliding-face difference quotients.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "support/test_support.h"

namespace {

// One entry of a hand-made map. An evaluator takes the value its kind selects for the unknown and
// scales it by the coefficient, though given potentials are added unscaled.
struct Term {
   _VARIABLE_TYPE kind;
   // Counted from 1, so unknown 1 reads x[0]; in a vector of complex pairs unknown n sits at 2(n -
   // 1) and 2(n - 1) + 1.
   int            unknown;
   double         coefficient;
};

// Builds the map term by term, in the order listed. The pointer set_variable returns replaces the
// one passed in, so the result must be carried through the loop.
_POTENTIAL *map_of(const std::vector<Term> &terms) {
   _POTENTIAL *p = potential_allocate(0);
   for (const Term &t : terms) p = set_variable(p, t.kind, t.unknown, t.coefficient);
   return p;
}

// Points the program's global vectors at the fixture's own arrays, so a test can write to x or
// x_dot and the evaluators see it at once.
class FieldValues : public ::testing::Test {
 protected:
   void SetUp() override {
      saved = calculation;
      // Value-initialised, so flags such as STEADY_CURRENT start at zero whatever the test before
      // left behind; a test sets just those it needs.
      calculation = CALCULATION{};
      calculation.TRANSIENT = 1;
      solution = x;
      t_dot_of_solution = x_dot;
      t_dot2_of_solution = x_dot2;
      A_source = source;
      given_potentials = given;
   }
   // The globals outlive the fixture object, so pointers into its arrays, or into locals of a test
   // body, must be cleared here. The edges pointer is not among them: a test that sets it has to
   // reset it itself.
   void TearDown() override {
      free_potentials();
      calculation = saved;
      Phi_option = Direct_Current = 0;
      solution = t_dot_of_solution = t_dot2_of_solution = A_source = given_potentials = nullptr;
      A_source_time_derivative = nullptr;
      t_dot_solutions_for_slide = nullptr;
   }
   _EDGE edge_with(const std::vector<Term> &terms) {
      _EDGE e{};
      e.potential = map_of(terms);
      return e;
   }
   _NODE node_with(const std::vector<Term> &terms) {
      _NODE n{};
      n.potential = map_of(terms);
      return n;
   }
   CALCULATION saved;
   // Values differ within and between the arrays, so reading a wrong index or a wrong vector
   // changes the expected result.
   double x[4] = {1.5, -2.0, 0.25, 3.0};
   double x_dot[4] = {10.0, 20.0, -30.0, 40.0};
   double x_dot2[4] = {-7.0, 8.0, 9.0, 11.0};
   double source[2] = {5.0, 6.0};
   double given[2] = {0.5, 0.75};
};

TEST_F(FieldValues, EmptyMapsGiveZeroInEveryForm) {
   // The two kinds of emptiness: a null potential pointer, and an allocated map without terms.
   _EDGE none{}, empty{};
   empty.potential = potential_allocate(0);
   _NODE no_node{}, empty_node{};
   empty_node.potential = potential_allocate(0);
   // A marker value. These edges belong to no edges array, so with Direct_Current set the
   // evaluator has to return zero for the empty map before it looks up a derivative; 99 in a
   // result would show that it did not.
   double derivative[1] = {99.0};
   for (int dc : {0, 1}) {
      Direct_Current = dc;
      A_source_time_derivative = derivative;
      for (const _EDGE *e : {&none, &empty}) {
         // Started at 1 so that a zero afterwards proves the evaluator wrote its outputs.
         double re = 1, im = 1;
         EXPECT_EQ(A_on_an_edge(1, e), 0.0);
         EXPECT_EQ(A_dot_on_an_edge(e, 0.0), 0.0);
         EXPECT_EQ(A_dot2_on_an_edge(e), 0.0);
         EXPECT_EQ(A_on_an_edge_in_total_region(e, x), 0.0);
         A_on_an_edge_complex(1.0, nullptr, e, &re, &im);
         EXPECT_EQ(re, 0.0);
         EXPECT_EQ(im, 0.0);
      }
   }
   Direct_Current = 0;
   for (const _NODE *n : {&no_node, &empty_node}) {
      double re = 1, im = 1;
      EXPECT_EQ(Omega_at_a_node(n), 0.0);
      EXPECT_EQ(V_at_a_node(n, 0.0), 0.0);
      EXPECT_EQ(V_dot_at_a_node(n), 0.0);
      EXPECT_EQ(V_at_a_node_electro_static(n), 0.0);
      EXPECT_EQ(Gauge_variable_at_a_node(n), 0.0);
      V_at_a_node_complex(1.0, nullptr, n, &re, &im);
      EXPECT_EQ(re, 0.0);
      EXPECT_EQ(im, 0.0);
      complex_Omega_at_a_node(1.0, x, n, &re, &im);
      EXPECT_EQ(re + im, 0.0);
   }
}

// Each evaluator reads its own kinds from a map that mixes them.
TEST_F(FieldValues, EachEvaluatorPicksItsKinds) {
   // The PHI_NODE and UPWIND terms carry large coefficients: if either leaked into an edge value,
   // the sum would be off by 300 or 1.75.
   const _EDGE e = edge_with({{A_EDGE, 1, 2.0},
                              {A_EDGE_SOURCE, 2, 3.0},
                              {A_EDGE_GIVEN, 2, 2.0},
                              {PHI_NODE, 4, 100.0},
                              {UPWIND, 3, 7.0}});
   EXPECT_DOUBLE_EQ(A_on_an_edge(0, &e), 2.0 * 1.5 + 0.75);   // given once, not twice
   // A first argument of 1 adds the source terms: 3 + 18 + 0.75 = 21.75, against 3.75 with 0.
   EXPECT_DOUBLE_EQ(A_on_an_edge(1, &e), 2.0 * 1.5 + 3.0 * 6.0 + 0.75);
   // Reads the vector it is handed, here x_dot, and of the map takes the A_EDGE term alone,
   // leaving out source and given parts.
   EXPECT_DOUBLE_EQ(A_on_an_edge_in_total_region(&e, x_dot), 2.0 * 10.0);
   EXPECT_DOUBLE_EQ(A_dot_on_an_edge(&e, 0.0), 2.0 * 10.0);
   EXPECT_DOUBLE_EQ(A_dot2_on_an_edge(&e), 2.0 * -7.0);
   const _EDGE source_only = edge_with({{A_EDGE_SOURCE, 1, 1.0}});
   EXPECT_EQ(A_on_an_edge(0, &source_only), 0.0);
   EXPECT_EQ(A_on_an_edge(1, &source_only), 5.0);
   EXPECT_EQ(A_dot_on_an_edge(&source_only, 0.0), 0.0);

   const _NODE n = node_with({{OMEGA_NODE, 1, 2.0},
                              {PHI_NODE, 2, -1.0},
                              {OMEGA_NODE, 3, 4.0},
                              {PHI_NODE_GIVEN, 1, 9.0},
                              {GAUGE_NODE, 4, 0.5}});
   EXPECT_DOUBLE_EQ(Omega_at_a_node(&n), 2.0 * 1.5);   // the first OMEGA_NODE term only
   double re, im;
   // Real and imaginary parts alternate, so unknown 3 is the pair (5, 6), and the sums are 2 + 20
   // = 22 and 4 + 24 = 28.
   const double X[8] = {1, 2, 3, 4, 5, 6, 7, 8};
   complex_Omega_at_a_node(1.0, X, &n, &re, &im);
   EXPECT_DOUBLE_EQ(re, 2.0 * 1 + 4.0 * 5);   // both
   EXPECT_DOUBLE_EQ(im, 2.0 * 2 + 4.0 * 6);
   EXPECT_DOUBLE_EQ(V_at_a_node(&n, 0.0), -20.0);   // V from the derivative
   EXPECT_DOUBLE_EQ(V_dot_at_a_node(&n), -8.0);
   // Here the potential comes from the solution itself, -1 * x[1] = 2, not from its derivative as
   // in V_at_a_node.
   EXPECT_DOUBLE_EQ(V_at_a_node_electro_static(&n), 2.0 + 0.5);   // given without coefficient
   EXPECT_DOUBLE_EQ(V_at_a_node_in_solution(&n, x_dot2), -8.0);
   EXPECT_DOUBLE_EQ(Gauge_variable_at_a_node(&n), 1.5);
}

TEST_F(FieldValues, DirectCurrentTakesTheSourceDerivativeOfTheEdge) {
   _EDGE array[3] = {};
   array[2].potential = map_of({{A_EDGE, 1, 1.0}});
   // The derivative is found by the edge's place in this array: the third edge takes derivative[2]
   // = 4.5, and its A_EDGE term, which would give 10, is not used.
   edges = array;
   double derivative[3] = {0.0, 0.0, 4.5};
   A_source_time_derivative = derivative;
   Direct_Current = 1;
   EXPECT_EQ(A_dot_on_an_edge(&array[2], 0.0), 4.5);
   // a read before the direct-current solve made the array is a fault of
   // the program, never a silent zero
   A_source_time_derivative = nullptr;
   // The fault ends the process, so it is provoked in a child whose status and error text can be
   // checked while the test program carries on.
   const ChildResult child = run_in_child([&] { A_dot_on_an_edge(&array[2], 0.0); });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err.rfind("*** internal error: the source derivative of a direct-current run "
                             "is asked for before it is made. Job stops.\n",
                             0),
             0u)
       << child.err;
   // The array is local to this test, and TearDown leaves this pointer alone.
   edges = nullptr;
}

// (solution, t_dot / -omega) is the complex amplitude of a sinusoid.
TEST_F(FieldValues, ComplexPairsWithAndWithoutAVector) {
   const double omega = 2 * M_PI * 50;
   const _EDGE e = edge_with({{A_EDGE, 1, 1.0}});
   const _NODE n = node_with({{PHI_NODE, 1, 1.0}});
   static const struct {
      double value, derivative, re, im;
   } cases[] = {{1.0, 0.0, 1.0, 0.0}, {0.0, -2 * M_PI * 50, 0.0, 1.0}};
   for (const auto &c : cases) {
      x[0] = c.value, x_dot[0] = c.derivative;
      double re, im;
      A_on_an_edge_complex(omega, nullptr, &e, &re, &im);
      EXPECT_DOUBLE_EQ(re, c.re);
      EXPECT_NEAR(im, c.im, 1e-15);
      V_at_a_node_complex(omega, nullptr, &n, &re, &im);
      EXPECT_DOUBLE_EQ(re, c.re);
      EXPECT_NEAR(im, c.im, 1e-15);
   }
   // With a vector given, the solution and its derivative are ignored: the last case above left
   // them at the amplitude (0, 1), yet (1, 0) is expected.
   const double X[2] = {1.0, 0.0};
   double re, im;
   V_at_a_node_complex(omega, X, &n, &re, &im);
   EXPECT_EQ(re, 1.0);
   EXPECT_EQ(im, 0.0);
   Phi_option = 1;   // the vector times -j
   V_at_a_node_complex(omega, X, &n, &re, &im);
   EXPECT_EQ(re, 0.0);
   EXPECT_EQ(im, -1.0);
}

// The forms over a run of edges or nodes give each one's own pair: runs
// longer and shorter than the look-ahead, maps of one and of several terms,
// empty and missing maps, terms of other kinds; from a vector and from the
// solution and its derivative, with and without the scalar-potential
// option.
TEST_F(FieldValues, RunsOfEdgesAndNodesGiveEachOnesPair) {
   // Unknowns stay within 1 to 4, the range of both the fixture's arrays and the four pairs in X.
   const std::vector<std::vector<Term>> maps = {
       {{A_EDGE, 1, 1.0}},
       {},
       {{A_EDGE, 3, -2.0}, {A_EDGE_SOURCE, 1, 4.0}, {A_EDGE, 4, 0.5}},
       {{PHI_NODE, 2, 3.0}, {UPWIND, 4, 7.0}},
       {{PHI_NODE, 4, -1.5}, {A_EDGE, 2, 1.25}, {PHI_NODE, 1, 2.0}},
   };
   for (int count : {3, 40}) {
      std::vector<_EDGE> run_edges((size_t)count);
      std::vector<_NODE> run_nodes((size_t)count);
      for (int i = 0; i < count; i++) {
         if (i % 7 == 6) continue;   // no map at all
         run_edges[(size_t)i].potential = map_of(maps[(size_t)i % maps.size()]);
         // Shifted by two so that the short run also meets PHI_NODE terms: its three nodes take
         // maps 2, 3 and 4, while its edges take maps 0, 1 and 2.
         run_nodes[(size_t)i].potential = map_of(maps[(size_t)(i + 2) % maps.size()]);
      }
      const double X[8] = {1.5, -0.5, 2.0, 0.25, -3.0, 1.0, 0.75, -2.5};
      // The cast gives both list entries the type const double *; a bare nullptr would stop the
      // loop's list type from being deduced.
      for (const double *vector : {X, (const double *)nullptr})
         for (int option : {0, 1}) {
            SCOPED_TRACE(std::to_string(count) + (vector ? " X" : " solution") +
                         ", Phi_option " + std::to_string(option));
            Phi_option = option;
            std::vector<double> edge_pairs(2 * (size_t)count), node_pairs(2 * (size_t)count);
            A_on_edges_complex(3.0, vector, run_edges.data(), count, edge_pairs.data());
            V_at_nodes_complex(3.0, vector, run_nodes.data(), count, node_pairs.data());
            for (int i = 0; i < count; i++) {
               double re, im;
               A_on_an_edge_complex(3.0, vector, &run_edges[(size_t)i], &re, &im);
               // Compared exactly, not within a tolerance: the run form must round as the single
               // form does, so a changed order of summation can fail here.
               EXPECT_EQ(edge_pairs[2 * (size_t)i], re) << "edge " << i;
               EXPECT_EQ(edge_pairs[2 * (size_t)i + 1], im) << "edge " << i;
               V_at_a_node_complex(3.0, vector, &run_nodes[(size_t)i], &re, &im);
               EXPECT_EQ(node_pairs[2 * (size_t)i], re) << "node " << i;
               EXPECT_EQ(node_pairs[2 * (size_t)i + 1], im) << "node " << i;
            }
         }
   }
   // One pair worked by hand: the third map's A_EDGE terms from X.
   Phi_option = 0;
   // Guards against an error shared by both forms, which the comparison above cannot see. The
   // source term drops out, leaving 6 + 0.375 = 6.375 and -2 - 1.25 = -3.25.
   _EDGE one = edge_with(maps[2]);
   const double X[8] = {1.5, -0.5, 2.0, 0.25, -3.0, 1.0, 0.75, -2.5};
   double       pair[2];
   A_on_edges_complex(3.0, X, &one, 1, pair);
   EXPECT_DOUBLE_EQ(pair[0], -2.0 * -3.0 + 0.5 * 0.75);
   EXPECT_DOUBLE_EQ(pair[1], -2.0 * 1.0 + 0.5 * -2.5);
}

// Steady moving conductors: own terms times |s| (nodes: 1 with
// Phi_option), the up-wind neighbour subtracted in the direction of s.
TEST_F(FieldValues, UpwindFormOfSteadyCurrents) {
   calculation.STEADY_CURRENT = 1;
   calculation.TRANSIENT = 0;
   // Own term 2 * 1.5 = 3, up-wind neighbour -2, down-wind neighbour 0.25. A speed of 4 gives 4 *
   // (3 + 2) = 20, and -4 gives 4 * (3 - 0.25) = 11.
   const _EDGE e = edge_with({{A_EDGE, 1, 2.0}, {UPWIND, 2, 1.0}, {DOWNWIND, 3, 1.0}});
   const _NODE n = node_with({{PHI_NODE, 1, 2.0}, {UPWIND, 2, 1.0}, {DOWNWIND, 3, 1.0}});
   static const struct {
      double s;
      int    transient, phi_option;
      double edge, node;
   } cases[] = {
       {0.0, 0, 0, 0.0, 0.0},                                      // nothing left
       {0.0, 1, 0, 20.0, 20.0},                                    // the time derivative only
       {4.0, 0, 0, 4 * (2 * 1.5 - -2.0), 4 * (2 * 1.5 - -2.0)},    // up-wind
       {-4.0, 0, 0, 4 * (2 * 1.5 - 0.25), 4 * (2 * 1.5 - 0.25)},   // down-wind
       {-4.0, 1, 1, 4 * (2 * 1.5 - 0.25) + 20.0, 2 * 1.5 - 0.25 + 20.0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.s << " " << c.transient << " " << c.phi_option);
      calculation.TRANSIENT = c.transient;
      Phi_option = c.phi_option;
      EXPECT_DOUBLE_EQ(A_dot_on_an_edge(&e, c.s), c.edge);
      // No sliding solutions are stored here, and under STEADY_CURRENT the sliding forms must
      // still agree with the plain ones.
      EXPECT_DOUBLE_EQ(A_dot_on_an_edge_on_slide(&e, c.s), c.edge);
      EXPECT_DOUBLE_EQ(V_at_a_node(&n, c.s), c.node);
      EXPECT_DOUBLE_EQ(V_at_a_node_on_slide(&n, c.s), c.node);
   }
   // The last case left TRANSIENT at 1, so it is STEADY_CURRENT that suppresses the second
   // derivatives; the A_EDGE term would otherwise give -14.
   EXPECT_EQ(A_dot2_on_an_edge(&e), 0.0);
   EXPECT_EQ(V_dot_at_a_node(&n), 0.0);
}

// Each stored vector is read through the map of its own time.
TEST_F(FieldValues, SlidingFormsPairVectorsWithTheirMaps) {
   _EDGE e = edge_with({{A_EDGE, 1, 1.0}});
   // The fields run coefficient, unknown, type, a different order from Term.
   _VARIABLE earlier[1] = {{1.0, 2, A_EDGE}}, later[1] = {{2.0, 3, A_EDGE}};
   e.potential->earlier_variables = earlier, e.potential->no_earlier_variables = 1;
   e.potential->later_variables = later, e.potential->no_later_variables = 1;
   _NODE n{};
   n.potential = e.potential;   // the same lists read as PHI_NODE terms below
   // Each vector is nonzero only where its own map reads: x0 gives 1, x1 gives 5 and x2 gives 2 *
   // 4 = 8. Pairing a vector with another's map would yield zero.
   double x0[3] = {0.0, 1.0, 0.0}, x1[3] = {5.0, 0.0, 0.0}, x2[3] = {0.0, 0.0, 4.0};
   double *vectors[3] = {x0, x1, x2};
   double times[3] = {0.0, 0.5, 0.75};
   _SOLUTIONS_FOR_SLIDE slide = {2, times, vectors};
   t_dot_solutions_for_slide = &slide;
   EXPECT_DOUBLE_EQ(A_dot_on_an_edge_on_slide(&e, 0.0), (5.0 - 1.0) / 0.5);
   // Two equal times would divide by zero, so the plain difference is expected.
   times[1] = 0.0;
   EXPECT_DOUBLE_EQ(A_dot_on_an_edge_on_slide(&e, 0.0), 5.0 - 1.0);   // undivided
   times[1] = 0.5;
   slide.count = 3;
   // With three vectors the result is the mean of the two difference quotients, 0.5 * (12 + 8) =
   // 10.
   EXPECT_DOUBLE_EQ(A_dot_on_an_edge_on_slide(&e, 0.0),
                    0.5 * ((8.0 - 5.0) / 0.25 + (5.0 - 1.0) / 0.5));
   // Index 1 picks the interval from times[1] to times[2]: the mean of its end values over its
   // length, 6.5 / 0.25 = 26. Index 2 has no following vector.
   EXPECT_DOUBLE_EQ(A_dt_on_an_edge_on_slide(&e, 0.0, 1), 0.5 * (8.0 + 5.0) / 0.25);
   for (int r : {-1, 2}) EXPECT_EQ(A_dt_on_an_edge_on_slide(&e, 0.0, r), 0.0) << r;   // no such vector
   // A count above three yields zero; the arrays hold just three entries, so a fourth must not be
   // read.
   slide.count = 4;
   EXPECT_EQ(A_dot_on_an_edge_on_slide(&e, 0.0), 0.0);
   // The node shares the edge's map, so all three lists must be retyped before the node evaluators
   // find any terms.
   e.potential->variables[0].type = PHI_NODE;
   earlier[0].type = later[0].type = PHI_NODE;
   slide.count = 2;
   EXPECT_DOUBLE_EQ(V_at_a_node_on_slide(&n, 0.0), 5.0);
   slide.count = 3;
   // For nodes the stored vectors already act as the potential, so no time step divides them: the
   // newest of two, 5, or the mean of the last two of three, 6.5.
   EXPECT_DOUBLE_EQ(V_at_a_node_on_slide(&n, 0.0), 0.5 * (8.0 + 5.0));
   t_dot_solutions_for_slide = nullptr;
   EXPECT_EQ(V_at_a_node_on_slide(&n, 0.0), 0.0);
}

}  // namespace
