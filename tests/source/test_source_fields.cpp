// A and B of a COIL source at points (which slots enter the sums, local
// frames) and its line integrals along edges: straight and parabolic
// edges against Stokes' theorem, the interface pass once per edge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "element/element_geometry.h"
#include "source/coupling_fixture.h"
#include "source/source_fields.h"

namespace {

const double B0[3] = {0.3, -0.2, 1.0};

double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(const double *a, const double *b, double *c) {
   c[0] = a[1] * b[2] - a[2] * b[1];
   c[1] = a[2] * b[0] - a[0] * b[2];
   c[2] = a[0] * b[1] - a[1] * b[0];
}

// Slots with integration divisions stay out of the sums unless they are
// rectangular or racetrack coils.
TEST(SourceFields, IntegrationSlotsStayOutOfTheSumsExceptCoilAssemblies) {
   const double x[3] = {0.1, 0.2, -0.3};
   const struct {
      int kind, NDIV;
      bool counted;
   } cases[] = {{LOOP_KIND, 0, true}, {LOOP_KIND, 1, false}, {GCE_KIND, 3, false},
                {RECT_KIND, 1, true}, {RACE_KIND, 2, true}};
   for (const auto &c : cases) {
      TestCoil coil;
      coil.add(uniform_field(B0[0], B0[1], B0[2]), c.kind, c.NDIV);
      coil.add(uniform_field(1.0, 0.0, 0.0), UNIF_KIND);
      double B[3], A[3];
      B_source_field_at_a_point(&coil.external, x, B);
      A_source_field_at_a_point(&coil.external, x, A);
      const double f = c.counted ? 1.0 : 0.0;
      EXPECT_DOUBLE_EQ(B[0], 1.0 + f * B0[0]);
      EXPECT_DOUBLE_EQ(B[1], f * B0[1]);
      EXPECT_DOUBLE_EQ(B[2], f * B0[2]);
      double turned[3];
      cross(B0, x, turned);
      const double unit_part[3] = {0.0, -x[2], x[1]};   // (1, 0, 0) x r
      for (int k = 0; k < 3; k++)
         EXPECT_NEAR(A[k], 0.5 * (f * turned[k] + unit_part[k]), 1e-15) << k;
   }
}

// An element written in a turned, shifted frame gets its point in that
// frame and returns its vector through the frame's axes.
TEST(SourceFields, LocalFrameTurnsPointAndVector) {
   _COORDINATE frame = {};
   frame.COORD_ID = 3;
   frame.TYPE = COORDINATE_CYLINDRICAL;   // taken as cartesian axes all the same
   frame.X0 = 1.0, frame.Y0 = 2.0, frame.Z0 = 3.0;
   const double c = std::cos(0.7), s = std::sin(0.7);
   frame.EX[0] = c, frame.EX[1] = s;
   frame.EY[0] = -s, frame.EY[1] = c;
   frame.EZ[2] = 1.0;
   TestCoil coil;
   // A line current along the frame's z axis through its origin: B circles
   // the global line x = 1, y = 2.
   INFINITE_LINE *line = new INFINITE_LINE;
   line->current = 1000.0;
   coil.add(line, LINE_KIND, 0, &frame);
   const double x[3] = {1.5, 2.0, 7.0};
   double B[3];
   B_source_field_at_a_point(&coil.external, x, B);
   const double mu0 = 1.2566370614359173e-6;
   EXPECT_NEAR(B[0], 0.0, 1e-12);
   EXPECT_NEAR(B[1], mu0 * 1000.0 / (2 * M_PI * 0.5), 1e-12);
   EXPECT_NEAR(B[2], 0.0, 1e-12);
}

GAUSSN *line_rule(int n) { return create_1d_gauss(n); }

// Straight: for the uniform field, A = B x r / 2 is linear, so the
// integral is A at the midpoint dotted with the chord, and reversing the
// edge reverses it. Parabolic: the difference from the chord is the flux
// of B through the segment between them, 2/3 B . ((Pm - Ps) x (Pe - Ps)).
TEST(SourceFields, EdgeIntegralsFollowChordOrParabola) {
   TestCoil coil;
   coil.add(uniform_field(B0[0], B0[1], B0[2]), UNIF_KIND);
   GAUSSN *rule = line_rule(3);
   const double Ps[3] = {0.1, -0.2, 0.3}, Pe[3] = {0.4, 0.5, -0.1}, Pm[3] = {0.35, 0.1, 0.4};
   double forward[9], backward[9];
   for (int c = 0; c < 3; c++) {
      forward[c] = Ps[c], forward[3 + c] = Pe[c], forward[6 + c] = Pm[c];
      backward[c] = Pe[c], backward[3 + c] = Ps[c], backward[6 + c] = Pm[c];
   }
   double mid[3], chord[3], A_mid[3];
   for (int c = 0; c < 3; c++) mid[c] = 0.5 * (Ps[c] + Pe[c]), chord[c] = Pe[c] - Ps[c];
   cross(B0, mid, A_mid);
   const double straight = 0.5 * dot(A_mid, chord);
   EXPECT_NEAR(integral_source_A_on_edge(&coil.external, forward, 1, rule), straight, 1e-15);
   EXPECT_NEAR(integral_source_A_on_edge(&coil.external, backward, 1, rule), -straight, 1e-15);
   double a[3], b[3], area[3];
   for (int c = 0; c < 3; c++) a[c] = Pm[c] - Ps[c], b[c] = Pe[c] - Ps[c];
   cross(a, b, area);
   EXPECT_NEAR(integral_source_A_on_edge(&coil.external, forward, 2, rule),
               straight + 2.0 / 3.0 * dot(B0, area), 1e-14);
   free_gaussN(rule);
}

class SourceFieldsOnMesh : public CouplingRun {};

// Every interface edge of the reduced region gets the integral from its
// start to its end node at its source variable; a second source variable
// on one edge gets the same value; the total region's interior edges and
// a source of another region get nothing.
TEST_F(SourceFieldsOnMesh, InterfaceEdgesGetTheirIntegralsOnce) {
   MATERIAL_SPEC air;
   air.potential_region = 1;
   make_block(3, 0.1, 1, 1, {MATERIAL_SPEC{}, air});
   ASSERT_FALSE(HasFatalFailure());
   make_external_field_source_matrices(no_unknowns_made);
   ASSERT_EQ(no_source_variables, 12);
   // A second source variable, 13, on the first interface edge.
   _EDGE *twice = nullptr;
   for (int k = 0; k < no_edges && twice == nullptr; k++)
      if (edges[k].int_code != 0) twice = &edges[k];
   twice->potential = set_variable(twice->potential, A_EDGE_SOURCE, 13, -1.0);

   TestCoil coil;
   coil.add(uniform_field(B0[0], B0[1], B0[2], 1), UNIF_KIND);
   coil.external.potential_region = 1;
   std::vector<double> a_s(13, 7.0);
   std::vector<int> flags(no_edges, 5);
   external_field_source_A_on_edges(&coil.external, a_s.data(), flags.data());
   for (int k = 0; k < no_edges; k++) {
      const _EDGE &e = edges[k];
      const _POTENTIAL *map = e.potential;
      for (int v = 0; map != nullptr && v < map->no_variables; v++) {
         if (map->variables[v].type != A_EDGE_SOURCE) continue;
         // A_FORM 1: A = (BY z, BZ x, BX y).
         const double s[3] = {e.start->x, e.start->y, e.start->z};
         const double t[3] = {e.end->x, e.end->y, e.end->z};
         double expected = 0;
         const int other[3][2] = {{1, 2}, {2, 0}, {0, 1}};   // component c is B[j] r[i]
         for (int c = 0; c < 3; c++) {
            const double r_mid = 0.5 * (s[other[c][1]] + t[other[c][1]]);
            expected += B0[other[c][0]] * r_mid * (t[c] - s[c]);
         }
         EXPECT_NEAR(a_s[map->variables[v].unknown - 1], expected, 1e-15) << "edge " << k;
      }
   }
   for (int k = 0; k < no_edges; k++) EXPECT_EQ(flags[k], edges[k].int_code != 0 ? 0 : 1);

   std::vector<double> untouched(13, 7.0);
   coil.external.potential_region = 2;
   external_field_source_A_on_edges(&coil.external, untouched.data(), flags.data());
   for (double v : untouched) EXPECT_EQ(v, 7.0);
}

// The edge centre is the midpoint of a straight edge; the form with the
// caller's scratch gives the same bits.
TEST_F(SourceFieldsOnMesh, EdgeCentreOfAStraightEdgeIsItsMidpoint) {
   make_block(2, 0.1, 0, 1, {MATERIAL_SPEC{}});
   ASSERT_FALSE(HasFatalFailure());
   const _V_ELEMENT &e = v_elements[3];
   for (int j = 0; j < e.type->no_edges; j++) {
      double x[3], same[3];
      V_ELEMENT_SHAPE_FUNCTION scratch;
      edge_center_location(&e, j, x);
      edge_center_location_struct(&e, j, same, &scratch);
      EXPECT_EQ(std::memcmp(x, same, sizeof x), 0) << "edge " << j;
      const _NODE *a = e.nodes[e.type->edge_nodes[j][0] - 1], *b = e.nodes[e.type->edge_nodes[j][1] - 1];
      EXPECT_NEAR(x[0], 0.5 * (a->x + b->x), 1e-15);
      EXPECT_NEAR(x[1], 0.5 * (a->y + b->y), 1e-15);
      EXPECT_NEAR(x[2], 0.5 * (a->z + b->z), 1e-15);
   }
}

// The total over COIL sources weights each by its amplitude.
TEST_F(SourceFieldsOnMesh, TotalEdgeValueWeightsTheAmplitudes) {
   make_block(2, 0.1, 0, 1, {MATERIAL_SPEC{}});
   ASSERT_FALSE(HasFatalFailure());
   sources_.reserve(2);
   TestCoil first, second;
   first.add(uniform_field(0, 0, 1.0), UNIF_KIND);
   second.add(uniform_field(0, 2.0, 0), UNIF_KIND);
   sources_[add_coil(&first)].amplitude = 3.0;
   sources_[add_coil(&second)].amplitude = -0.5;
   GAUSSN *rule = line_rule(2);
   for (int k = 0; k < no_edges; k += 7) {
      const _EDGE &e = edges[k];
      const double p[6] = {e.start->x, e.start->y, e.start->z, e.end->x, e.end->y, e.end->z};
      const double expected = 3.0 * integral_source_A_on_edge(&first.external, p, 1, rule) -
                              0.5 * integral_source_A_on_edge(&second.external, p, 1, rule);
      EXPECT_NEAR(source_A_on_an_edge(&e), expected, 1e-16);
   }
   free_gaussN(rule);
}

}   // namespace
