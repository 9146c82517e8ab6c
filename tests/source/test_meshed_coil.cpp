// Meshed coils: the face integral of 1/r against its known value and a
// cubature, the kinds of bricks, the current of a box and of the six
// tetrahedra of a distorted brick (flux through the end and side faces,
// continuity inside), the field of one brick against the straight bar of
// the same section and against a cubature of Biot-Savart, the sums of the
// threads, and a loop converted into 24 bricks against a regular polygon.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "io/block_reader_run.h"
#include "io/file_type.h"
#include "mesh/mesh_test_support.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "source/coil_block.h"
#include "source/coil_field_truth.h"
#include "source/coil_integrals.h"
#include "source/meshed_coil.h"
#include "source/source_block.h"
#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {

// A brick's nodes and element, held by the test.
struct BRICK {
   _NODE       nodes[8] = {};
   _NODE      *pointers[8] = {};
   _V_ELEMENT  element = {};

   explicit BRICK(const double p[8][3]) {
      prepare_element_kinds();
      for (int k = 0; k < 8; k++) {
         nodes[k].x = p[k][0], nodes[k].y = p[k][1], nodes[k].z = p[k][2];
         nodes[k].number = k + 1;
         pointers[k] = &nodes[k];
      }
      element.number = 7;
      element.type = HEXA_N8E12;
      element.nodes = pointers;
   }
   void position(int k, double out[3]) const {
      out[0] = nodes[k].x, out[1] = nodes[k].y, out[2] = nodes[k].z;
   }
};

// The box [x0, x0 + a] x [0, b] x [0, c] with the current along z.
void box_corners(double a, double b, double c, double p[8][3]) {
   const double face[4][2] = {{0, 0}, {a, 0}, {a, b}, {0, b}};
   for (int k = 0; k < 8; k++) {
      p[k][0] = face[k % 4][0], p[k][1] = face[k % 4][1], p[k][2] = k < 4 ? 0.0 : c;
   }
}

// A brick whose edges k -> k + 4 are not parallel and whose faces are
// warped: every kind of distortion at once.
void distorted_corners(double p[8][3]) {
   const double q[8][3] = {{0, 0, 0},         {1.0, 0.1, 0.05}, {1.1, 0.9, -0.05}, {-0.1, 1.2, 0},
                           {0.2, 0.1, 1.5},   {1.3, 0.3, 1.4},  {1.0, 1.3, 1.6},   {0.1, 0.9, 1.3}};
   for (int k = 0; k < 8; k++)
      for (int c = 0; c < 3; c++) p[k][c] = q[k][c] * 0.1;
}

TEST(MeshedCoil, FaceIntegralOfInverseDistance) {
   const double square[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
   const double above[3] = {0.5, 0.5, 0.3};
   double normal[3], h;
   EXPECT_NEAR(inverse_r_integral_quadrilateral(square, above, normal, &h), 2.1164235148, 1e-10);
   EXPECT_NEAR(h, 0.3, 1e-15);
   EXPECT_NEAR(normal[2], 1.0, 1e-15);

   // A triangle turned out of the coordinate planes, the point off its
   // foot: a cubature on the triangle (collapsed square, 40 x 40 points).
   const double T[3][3] = {{0.1, 0.2, -0.1}, {0.9, 0.0, 0.3}, {0.3, 0.8, 0.4}};
   const double x[3] = {0.7, 0.6, 0.9};
   const truth::Rule rule = truth::gauss_legendre(40);
   double e1[3], e2[3], n[3];
   for (int k = 0; k < 3; k++) e1[k] = T[1][k] - T[0][k], e2[k] = T[2][k] - T[0][k];
   truth::cross(e1, e2, n);
   const double twice_area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
   double sum = 0;
   for (size_t i = 0; i < rule.x.size(); i++)
      for (size_t j = 0; j < rule.x.size(); j++) {
         const double s = (1 + rule.x[i]) / 2, t = (1 - s) * (1 + rule.x[j]) / 2;
         double y[3];
         for (int k = 0; k < 3; k++) y[k] = T[0][k] + s * e1[k] + t * e2[k] - x[k];
         sum += rule.w[i] * rule.w[j] / 4 * (1 - s) * twice_area /
                std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
      }
   EXPECT_NEAR(inverse_r_integral_triangle(T, x, normal, &h), sum, 1e-12);
   double to_x[3];
   for (int k = 0; k < 3; k++) to_x[k] = x[k] - T[0][k];
   EXPECT_NEAR(h, (n[0] * to_x[0] + n[1] * to_x[1] + n[2] * to_x[2]) / twice_area, 1e-14);
}

TEST(MeshedCoil, KindsOfBricks) {
   double box[8][3], twisted[8][3], slightly[8][3], distorted[8][3];
   box_corners(0.02, 0.03, 0.1, box);
   // Corners 2 and 6 raised along the current: the edge 2 -> 6 stays
   // parallel, both end faces bend by more than the limit.
   box_corners(0.02, 0.03, 0.1, slightly);
   slightly[2][2] += 0.0003, slightly[6][2] += 0.0003;
   // Corner 6 moved sideways: the edge 2 -> 6 tilts by 0.003.
   box_corners(0.02, 0.03, 0.1, twisted);
   twisted[6][0] += 0.0003;
   distorted_corners(distorted);
   const struct {
      const char *name;
      double (*corners)[3];
      int         kind;
   } cases[] = {{"box", box, 0}, {"end faces bent", slightly, 1}, {"edge 2-6 tilted", twisted, 2},
                {"distorted", distorted, 2}};
   for (const auto &c : cases) {
      BRICK b(c.corners);
      EXPECT_EQ(check_hexahedral_distortion(&b.element), c.kind) << c.name;
   }
}

// Not an eight-node hexahedron: the run stops with status 999 (231 as
// the system reports it), the message on standard error and in check.
TEST(MeshedCoil, OnlyLinearHexahedra) {
   const ChildResult child = run_in_child([] {
      ScratchDirectory dir;
      run_directory = dir.path().c_str();
      open_files();
      double p[8][3];
      box_corners(1, 1, 1, p);
      BRICK b(p);
      b.element.type = TETRA_N4E6;
      check_hexahedral_distortion(&b.element);
   });
   EXPECT_EQ(child.status, 231);
   EXPECT_NE(child.err.find("Error: Element in COIL mesh is not linear hexahedral. Job is stopped "),
             std::string::npos);
}

TEST(MeshedCoil, TetrahedronOfALocalPoint) {
   const struct {
      double xi, eta, zeta;
      int    tetra;
   } cases[] = {{0.5, -0.5, 0.0, 0}, {0.5, 0.2, -0.9, 1}, {0.5, -0.5, 0.8, 2},
                {-0.5, 0.5, 0.0, 3}, {0.2, 0.5, -0.3, 4}, {-0.5, 0.2, 0.6, 5},
                {0.3, 0.3, 0.3, 3},  {0.6, 0.2, 0.6, 0}};
   for (const auto &c : cases)
      EXPECT_EQ(tetra_in_hexahedral_no(c.xi, c.eta, c.zeta), c.tetra)
          << c.xi << " " << c.eta << " " << c.zeta;
}

TEST(MeshedCoil, CurrentDensityOfABox) {
   double p[8][3];
   box_corners(0.02, 0.03, 0.1, p);
   BRICK b(p);
   double J[3];
   prism_current_density(&b.element, 12.0, J);
   EXPECT_NEAR(J[2], 12.0 / (0.02 * 0.03), 1e-9);
   EXPECT_EQ(J[0], 0.0);
   EXPECT_EQ(J[1], 0.0);
   // Split into tetrahedra, the box has equal diagonal halves (d = 0) and
   // every tetrahedron the same uniform density.
   double Jt[6][3];
   divide_hexahedral_to_tetras(&b.element, 12.0, Jt);
   for (int t = 0; t < 6; t++)
      for (int k = 0; k < 3; k++) EXPECT_NEAR(Jt[t][k], J[k], 1e-9 * J[2]) << t << " " << k;
}

// The flux of each tetrahedron's J through its faces on the brick's faces:
// -I in through the face 0-1-2-3, I out through 4-5-6-7, nothing through
// the four sides; inside, every face shared by two tetrahedra passes the
// same flux from both.
TEST(MeshedCoil, DistortedBrickCarriesItsCurrent) {
   double p[8][3];
   distorted_corners(p);
   BRICK b(p);
   const double I = 7.0;
   double J[6][3];
   divide_hexahedral_to_tetras(&b.element, I, J);
   const int tetra[6][4] = {{0, 6, 5, 1}, {0, 6, 1, 2}, {0, 6, 4, 5},
                            {0, 6, 3, 7}, {0, 6, 2, 3}, {0, 6, 7, 4}};
   const std::vector<std::set<int>> brick_faces = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                   {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
   std::vector<double> flux(6, 0.0);
   std::vector<std::pair<std::set<int>, double>> inner;
   for (int t = 0; t < 6; t++)
      for (int skip = 0; skip < 4; skip++) {
         std::vector<int> f;
         for (int k = 0; k < 4; k++)
            if (k != skip) f.push_back(tetra[t][k]);
         double a[3], c[3], d[3], n[3], away[3];
         b.position(f[0], a);
         double q1[3], q2[3], opposite[3];
         b.position(f[1], q1);
         b.position(f[2], q2);
         b.position(tetra[t][skip], opposite);
         for (int k = 0; k < 3; k++) c[k] = q1[k] - a[k], d[k] = q2[k] - a[k], away[k] = a[k] - opposite[k];
         truth::cross(c, d, n);
         double sign = n[0] * away[0] + n[1] * away[1] + n[2] * away[2] > 0 ? 0.5 : -0.5;
         const double outward = sign * (J[t][0] * n[0] + J[t][1] * n[1] + J[t][2] * n[2]);
         const std::set<int> nodes(f.begin(), f.end());
         bool on_brick = false;
         for (size_t s = 0; s < brick_faces.size(); s++) {
            bool inside = true;
            for (int v : nodes) inside = inside && brick_faces[s].count(v) != 0;
            if (inside) flux[s] += outward, on_brick = true;
         }
         if (!on_brick) inner.push_back({nodes, outward});
      }
   EXPECT_NEAR(flux[0], -I, 1e-12 * I);
   EXPECT_NEAR(flux[1], I, 1e-12 * I);
   for (int s = 2; s < 6; s++) EXPECT_NEAR(flux[(size_t)s], 0.0, 1e-12 * I) << s;
   ASSERT_EQ(inner.size(), 12u);
   for (size_t i = 0; i < inner.size(); i++)
      for (size_t j = i + 1; j < inner.size(); j++)
         if (inner[i].first == inner[j].first) {
            EXPECT_NEAR(inner[i].second + inner[j].second, 0.0, 1e-12 * I);
         }
}

// Biot-Savart over a tetrahedron of uniform J by a collapsed Gauss rule.
void add_tetra_cubature(const double x[4][3], const double *J, const double *P, double A[3],
                        double B[3]) {
   const truth::Rule rule = truth::gauss_legendre(16);
   double e[3][3], c[3];
   for (int i = 0; i < 3; i++)
      for (int k = 0; k < 3; k++) e[i][k] = x[i + 1][k] - x[0][k];
   truth::cross(e[1], e[2], c);
   const double det = std::fabs(e[0][0] * c[0] + e[0][1] * c[1] + e[0][2] * c[2]);
   for (size_t i = 0; i < rule.x.size(); i++)
      for (size_t j = 0; j < rule.x.size(); j++)
         for (size_t l = 0; l < rule.x.size(); l++) {
            const double s = (1 + rule.x[i]) / 2, t = (1 + rule.x[j]) / 2, u = (1 + rule.x[l]) / 2;
            const double l1 = s, l2 = (1 - s) * t, l3 = (1 - s) * (1 - t) * u;
            double y[3];
            for (int k = 0; k < 3; k++) y[k] = x[0][k] + l1 * e[0][k] + l2 * e[1][k] + l3 * e[2][k];
            const double w = rule.w[i] * rule.w[j] * rule.w[l] / 8 * (1 - s) * (1 - s) * (1 - t) * det;
            truth::add_element(P, y, J, w, A, B);
         }
}

// The truth of a brick: its two prisms (kind 1) or six tetrahedra (kind
// 2) cut into tetrahedra, each integrated with its density.
void cubature_field(const BRICK &b, const _MESHED_COIL_ELEMENT &brick, const double *P,
                    double A[3], double B[3]) {
   for (int k = 0; k < 3; k++) A[k] = B[k] = 0;
   std::vector<std::vector<int>> tetras;
   std::vector<const double *>   densities;
   if (brick.kind == 2) {
      const int split[6][4] = {{0, 6, 5, 1}, {0, 6, 1, 2}, {0, 6, 4, 5},
                               {0, 6, 3, 7}, {0, 6, 2, 3}, {0, 6, 7, 4}};
      for (int t = 0; t < 6; t++) {
         tetras.push_back({split[t][0], split[t][1], split[t][2], split[t][3]});
         densities.push_back(brick.J[t]);
      }
   } else {
      const int prisms[2][6] = {{0, 1, 2, 4, 5, 6}, {0, 2, 3, 4, 6, 7}};
      for (const auto &q : prisms) {
         tetras.push_back({q[0], q[1], q[2], q[3]});
         tetras.push_back({q[1], q[2], q[3], q[4]});
         tetras.push_back({q[2], q[3], q[4], q[5]});
         for (int k = 0; k < 3; k++) densities.push_back(brick.J[0]);
      }
   }
   for (size_t t = 0; t < tetras.size(); t++) {
      double x[4][3];
      for (int c = 0; c < 4; c++) b.position(tetras[t][(size_t)c], x[c]);
      add_tetra_cubature(x, densities[t], P, A, B);
   }
}

void one_brick_coil(BRICK &b, double current, MESHED_COIL *coil) {
   coil->current = current;
   _V_ELEMENT *list[1] = {&b.element};
   set_meshed_coil_elements(coil, list, 1);
}

// A box brick has the field of the straight bar of the same section.
TEST(MeshedCoil, BoxBrickIsTheBar) {
   double p[8][3];
   box_corners(0.02, 0.03, 0.1, p);
   BRICK b(p);
   MESHED_COIL coil;
   one_brick_coil(b, 12.0, &coil);
   EXPECT_EQ(coil.elems[0].kind, 0);
   GENERAL_CURRENT_ELEMENT bar;
   const double S[3] = {0.01, 0.015, 0.0}, E[3] = {0.01, 0.015, 0.1};
   bar.Initialize(12.0, S, E, 0.02, 0.03);
   bar.W1[0] = 0.01, bar.W1[1] = 0, bar.W1[2] = 0, bar.W2[0] = 0, bar.W2[1] = 0.015, bar.W2[2] = 0;
   bar.SetGCE();
   const double points[][3] = {{0.05, 0.02, 0.03}, {-0.2, 0.1, 0.3}, {0.011, 0.013, 0.05}};
   for (const auto &x : points) {
      double A[3], B[3], Ab[3], Bb[3];
      coil.A_Field(x, A, nullptr);
      coil.B_Field(x, B, nullptr);
      bar.A_Field(x, Ab, nullptr);
      bar.B_Field(x, Bb, nullptr);
      const double sA = std::hypot(Ab[0], Ab[1], Ab[2]), sB = std::hypot(Bb[0], Bb[1], Bb[2]);
      for (int k = 0; k < 3; k++) {
         EXPECT_NEAR(A[k], Ab[k], 1e-10 * sA) << k;
         EXPECT_NEAR(B[k], Bb[k], 1e-10 * sB) << k;
      }
   }
}

// Warped and distorted bricks against the cubature, and the same bits for
// one thread or many, repeated.
TEST(MeshedCoil, WarpedAndDistortedBricksByCubature) {
   double warped[8][3], distorted[8][3];
   box_corners(0.02, 0.03, 0.1, warped);
   warped[2][2] += 0.0004, warped[6][2] += 0.0004;
   distorted_corners(distorted);
   for (auto *corners : {warped, distorted}) {
      BRICK b(corners);
      MESHED_COIL coil;
      one_brick_coil(b, 5.0, &coil);
      const double x[3] = {0.25, -0.1, 0.2};
      double A[3], B[3], At[3], Bt[3];
      no_parallel_calculation = 1;
      coil.A_Field(x, A, nullptr);
      coil.B_Field(x, B, nullptr);
      cubature_field(b, coil.elems[0], x, At, Bt);
      const double sA = std::hypot(At[0], At[1], At[2]), sB = std::hypot(Bt[0], Bt[1], Bt[2]);
      for (int k = 0; k < 3; k++) {
         EXPECT_NEAR(A[k], At[k], 1e-9 * sA) << coil.elems[0].kind << " " << k;
         EXPECT_NEAR(B[k], Bt[k], 1e-9 * sB) << coil.elems[0].kind << " " << k;
      }
   }
}

// Many bricks (a ring of 24 from a converted loop), 1 and 16 threads:
// each thread count repeats its bits; 16 threads are more blocks than the
// partial sums once held.
TEST(MeshedCoil, ThreadSumsAreReproducible) {
   prepare_element_kinds();
   Z_SYMMETRIC_LOOP *loop = new Z_SYMMETRIC_LOOP;
   loop->current = 100.0, loop->radius = 0.1, loop->radial_width = 0.002, loop->axial_width = 0.002;
   _FIELD_PARAMETER slot = {loop, &GLOBAL_COORD, 0, 0, 0, 0};
   int kind = LOOP_KIND;
   _EXTERNAL_FIELD external = {};
   external.no_elements = 1, external.field_ids = &kind, external.field = &slot;
   external.into_meshed_coil = 1;
   _FIELD_SOURCE source = {};
   source.source_type = COIL_SOURCE;
   source.field = &external;
   _FIELD_SOURCES sources = {};
   sources.no_field_sources = 1, sources.data = &source;
   convert_COILs_into_Meshed_COILs(&sources);
   ASSERT_EQ(kind, MESH_KIND);
   const MESHED_COIL *coil = static_cast<const MESHED_COIL *>(slot.type);
   ASSERT_EQ(coil->no_elems, 24);
   // The centre field of a regular 24-gon inscribed in the ring.
   const double centre[3] = {0, 0, 0};
   double B[3];
   no_parallel_calculation = 1;
   coil->B_Field(centre, B, nullptr);
   const double ring = 4e-7 * M_PI * 100.0 / (2 * 0.1);
   EXPECT_NEAR(B[2] / ring, 24 / M_PI * std::tan(M_PI / 24), 1e-3);
   EXPECT_NEAR(24 / M_PI * std::tan(M_PI / 24), 1.00575, 1e-5);
   const double x[3] = {0.05, 0.07, 0.02};
   for (const int threads : {1, 3, 16}) {
      no_parallel_calculation = threads;
      double first[3], again[3], A1[3], A2[3];
      coil->B_Field(x, first, nullptr);
      coil->B_Field(x, again, nullptr);
      coil->A_Field(x, A1, nullptr);
      coil->A_Field(x, A2, nullptr);
      for (int k = 0; k < 3; k++) {
         EXPECT_EQ(first[k], again[k]) << threads;
         EXPECT_EQ(A1[k], A2[k]) << threads;
      }
   }
   no_parallel_calculation = 1;
   delete slot.type;
}

// A coil mesh of one 10 mm cube of material 1 read for the MESH cards of a
// SOURCE block: a field element and its integrated twin. The brick is a
// box with 5 A / 1 cm^2 along z; it has one force row, and in a uniform
// field its force is I L x B.
std::function<void()> mesh_coil_body(bool with_file) {
   return [with_file] {
      pre_mesh_file = 2;
      prepare_element_kinds();
      if (with_file) write_whole_file(std::string(run_directory) + "COIL_geom", hexahedron_only());
      read_source_data();
      const _EXTERNAL_FIELD *external = static_cast<const _EXTERNAL_FIELD *>(field_sources.data[0].field);
      const MESHED_COIL *field = static_cast<const MESHED_COIL *>(external->field[0].type);
      MESHED_COIL *integrated = static_cast<MESHED_COIL *>(external->field[1].type);
      printf("bricks = %d %d\nkind = %d\n", field->no_elems, integrated->no_elems,
             field->elems[0].kind);
      printf("J = %.17g %.17g %.17g\n", field->elems[0].J[0][0], field->elems[0].J[0][1],
             field->elems[0].J[0][2]);
      printf("rows = %d\n", count_COIL_integral_elements());
      static const double B0[3] = {0.2, -0.5, 0.0};
      setBfunc([](const double *, double *B) { B[0] = B0[0], B[1] = B0[1], B[2] = B0[2]; });
      VECTOR F = {0, 0, 0};
      integrated->CalcForce(&external->field[1], 2.0, &F);
      printf("F = %.17g %.17g %.17g\n", F.x, F.y, F.z);
   };
}

// The coil mesh as above, its forces posted in the PLOVE format: the
// element vector block of the J x B code, the meshed coil's records with
// their node count as the type code.
void mesh_coil_PLOVE_force_body() {
   pre_mesh_file = 2;
   prepare_element_kinds();
   write_whole_file(std::string(run_directory) + "COIL_geom", hexahedron_only());
   read_source_data();
   post_data_file = 4;
   set_file_type();
   post_file_out.ELEM_OUT = 1;
   post_file_out.NODE_OUT = 0;
   std::vector<double> rows = {3.0, 4.0, 0.0, 3.0, 4.0, 0.0};
   ASSERT_EQ(count_COIL_integral_elements(), 2);
   output_MESHED_COIL_force(rows.data(), stdout, 2, 0.25);
}

double printed(const std::string &out, const std::string &name, int index = 0) {
   size_t at = out.find(name + " = ");
   if (at == std::string::npos) return NAN;
   const char *p = out.c_str() + at + name.size() + 3;
   double value = NAN;
   for (int k = 0; k <= index; k++) value = std::strtod(p, const_cast<char **>(&p));
   return value;
}

TEST(MeshedCoil, MeshCardsReadTheCoilMesh) {
   const std::string input = "SOURCE\nCOIL 1 0 2 0 0 1 0\nMESH 5.0 1\nMESH- 5.0 1\n2 2 2 2\nEND\nEND\n";
   const CardRun run = run_block_reader(input, mesh_coil_body(true));
   ASSERT_EQ(run.child.status, 0) << run.child.err << run.check;
   const std::string &out = run.child.out;
   EXPECT_NE(out.find("bricks = 1 1\nkind = 0\n"), std::string::npos) << out;
   EXPECT_NEAR(printed(out, "J", 2), 5.0 / 1e-4, 1e-6);
   // Rows are counted for the field element's brick too; only the
   // integrated one's is used.
   EXPECT_EQ(printed(out, "rows"), 2.0);
   // 2 x 5 A along 0.01 m of z, crossed with B0.
   const double IL = 2.0 * 5.0 * 0.01;
   EXPECT_NEAR(printed(out, "F", 0), IL * 0.5, 1e-12);
   EXPECT_NEAR(printed(out, "F", 1), IL * 0.2, 1e-12);
   EXPECT_NEAR(printed(out, "F", 2), 0.0, 1e-15);

   const CardRun posted = run_block_reader(input, mesh_coil_PLOVE_force_body);
   ASSERT_EQ(posted.child.status, 0) << posted.child.err;
   const std::string block = "95       6 JxB -E-\n         1     4\n    2.50000e-01\n";
   const size_t      at = posted.child.out.find(block);
   ASSERT_NE(at, std::string::npos) << posted.child.out;
   const std::string record =
       "         1     8              3.00000e+00  4.00000e+00  0.00000e+00\n-1\n";
   EXPECT_EQ(posted.child.out.substr(at + block.size(), record.size()), record);

   const CardRun missing = run_block_reader(input, mesh_coil_body(false));
   EXPECT_EQ(missing.child.status, 1);
   EXPECT_NE(missing.child.err.find("file COIL_geom cannot be opened"), std::string::npos)
       << missing.child.err;
}

}  // namespace
