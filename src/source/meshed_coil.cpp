// source/meshed_coil.cpp
// The bricks of meshed coils and their field. A brick carries its current
// from the face of nodes 0-3 to the face of nodes 4-7. A prism-shaped brick
// (edges k -> k + 4 parallel) has one uniform density; a distorted one is
// cut into six tetrahedra about the diagonal 0-6, each with the uniform
// curl of a current potential T that is linear in it, so the current is
// divergence-free and crosses no side face.
//
// For uniform J in a piece V with outward faces f:
//    A = mu0/4pi J int_V 1/r = -mu0/8pi J sum_f h_f int_f 1/r
//    B = mu0/4pi sum_f (J x n_f) int_f 1/r
// with h_f the height of the field point above the plane of f; the face
// integrals are closed forms per edge. The bricks are shared among the
// threads in blocks, each summed on its own and the sums added in block
// order, so a result does not depend on the timing of the threads.
#include "source/meshed_coil.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "element/element_types.h"
#include "io/file_type.h"
#include "io/mesh_convert.h"
#include "mesh/KORVA_mesh.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "source/coil_block.h"
#include "source/coil_kernels.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/processor_load.h"

namespace {

void node_position(const _V_ELEMENT *element, int k, double p[3]) {
   const _NODE *n = element->nodes[k];
   p[0] = n->x, p[1] = n->y, p[2] = n->z;
}

// Every edge vector in this code comes from here, with the tail passed second: difference(p[4],
// p[0], e) points from node 0 to node 4. Swapping the two arguments flips the current direction or
// a face normal.
void difference(const double a[3], const double b[3], double out[3]) {   // a - b
   for (int k = 0; k < 3; k++) out[k] = a[k] - b[k];
}

// |unit(a) x unit(b)| above the limit, a NaN counting as above.
bool not_parallel(const double a[3], const double b[3], double limit) {
   // Copies are normalized, so the caller's vectors keep their lengths. The length of the cross
   // product of two unit vectors is the sine of their angle, so opposite vectors count as parallel
   // too.
   double ua[3] = {a[0], a[1], a[2]}, ub[3] = {b[0], b[1], b[2]}, c[3];
   normalize_vector(ua), normalize_vector(ub);
   vector_product(ua, ub, c);
   return !(vector_length(c) <= limit);
}

// A sine, not a length: 0.001 is about 0.06 degrees, whatever the size of the brick.
const double distortion_limit = 0.001;

// The two triangles (p0, p1, p2) and (p0, p2, p3) of an end face are not in
// one plane.
bool face_twisted(const double p[8][3], int first) {
   // Both normals use the diagonal b from the first corner to the third, as a x b and b x c, so
   // they point the same way on a flat convex face. The value of first is 0 for the face where the
   // current enters and 4 for the one where it leaves.
   double a[3], b[3], c[3], n1[3], n2[3];
   difference(p[first + 1], p[first], a);
   difference(p[first + 2], p[first], b);
   difference(p[first + 3], p[first], c);
   vector_product(a, b, n1);
   vector_product(b, c, n2);
   return not_parallel(n1, n2, distortion_limit);
}

void corner_positions(const _V_ELEMENT *element, double p[8][3]) {
   for (int k = 0; k < 8; k++) node_position(element, k, p[k]);
}

double triangle_area(const double a[3], const double b[3], const double c[3]) {
   // Half the length of the cross product of two sides, so the corner order does not matter.
   double u[3], v[3], n[3];
   difference(b, a, u);
   difference(c, a, v);
   vector_product(u, v, n);
   return vector_length(n) / 2.0;
}

// The six tetrahedra about the diagonal 0-6, as hexahedron nodes.
const int tetra_nodes[6][4] = {{0, 6, 5, 1}, {0, 6, 1, 2}, {0, 6, 4, 5},
                               {0, 6, 3, 7}, {0, 6, 2, 3}, {0, 6, 7, 4}};

// Gradients of the barycentric coordinates of the tetrahedron x[0..3].
void barycentric_gradients(const double x[4][3], double g[4][3]) {
   // Each gradient is the cross product of two edges over six times the signed volume. Keeping the
   // sign makes the result right for either handedness. For edges along x, y and z of length 1,
   // six_v is 1, g[1] is (1, 0, 0) and g[0] is (-1, -1, -1). The four corners must not lie in one
   // plane, as six_v is the divisor.
   double e1[3], e2[3], e3[3];
   difference(x[1], x[0], e1);
   difference(x[2], x[0], e2);
   difference(x[3], x[0], e3);
   double c23[3], c31[3], c12[3];
   vector_product(e2, e3, c23);
   vector_product(e3, e1, c31);
   vector_product(e1, e2, c12);
   const double six_v = scalar_product(e1, c23);
   for (int k = 0; k < 3; k++) {
      g[1][k] = c23[k] / six_v;
      g[2][k] = c31[k] / six_v;
      g[3][k] = c12[k] / six_v;
      // The four coordinates add up to 1 everywhere, so their gradients add up to zero.
      g[0][k] = -(g[1][k] + g[2][k] + g[3][k]);
   }
}

// The line integral of T along the hexahedron edge a -> b.
struct _T_EDGE {
   // Hexahedron node numbers from 0. The order gives the direction: going from b to a yields the
   // negative of value.
   int    a, b;
   double value;
};

}  // namespace

int check_hexahedral_distortion(const _V_ELEMENT *element) {
   // Types are compared by pointer, so an element must refer to the shared HEXA_N8E12 description
   // itself. The face and edge logic below relies on its eight-node numbering.
   if (element->type != HEXA_N8E12) {
      const char *message = "Error: Element in COIL mesh is not linear hexahedral. Job is stopped ";
      error_message("%s", message);
      EXIT_WITH_DETAILED_MESSAGE(999, message);
   }
   double p[8][3], e[4][3];
   corner_positions(element, p);
   for (int k = 0; k < 4; k++) difference(p[k + 4], p[k], e[k]);
   // Comparing the other three edges with the first is enough. Once all four are parallel the side
   // faces are flat, since two parallel edges lie in one plane, and only the end faces are left to
   // test.
   if (not_parallel(e[0], e[2], distortion_limit) || not_parallel(e[0], e[3], distortion_limit) ||
       not_parallel(e[0], e[1], distortion_limit))
      return 2;
   // Reached with parallel edges only. A twisted end face still allows one uniform density, but
   // add_brick_field must then cut the brick into two prisms to get flat faces.
   return face_twisted(p, 4) || face_twisted(p, 0) ? 1 : 0;
}

void prism_current_density(const _V_ELEMENT *element, double current, double J[3]) {
   // The density is the current over the cross-section perpendicular to the edges, not over the
   // end face itself. An end face cut obliquely therefore still gives the right density, which
   // points along the edge from node 0 to node 4.
   double p[8][3], e1[3], a[3], e2[3], e3[3];
   corner_positions(element, p);
   difference(p[4], p[0], e1);
   normalize_vector(e1);
   difference(p[1], p[0], a);
   const double along = scalar_product(e1, a);
   // Removing the part of edge 0-1 that runs along the current leaves a vector in the
   // cross-section. Its length D is then the in-plane position of node 1, while node 0 is the
   // origin.
   for (int k = 0; k < 3; k++) a[k] -= e1[k] * along;
   const double D = vector_length(a);
   for (int k = 0; k < 3; k++) e2[k] = a[k] / D;
   vector_product(e1, e2, e3);
   // The end face in the plane (e2, e3), its area by the shoelace formula.
   double u[4] = {0.0, D, 0.0, 0.0}, v[4] = {0.0, 0.0, 0.0, 0.0};
   for (int c = 2; c < 4; c++) {
      double d[3];
      difference(p[c], p[0], d);
      u[c] = scalar_product(e2, d);
      v[c] = scalar_product(e3, d);
   }
   double twice = 0.0;
   // For a 2 by 3 rectangle u is {0, 2, 2, 0} and v is {0, 0, 3, 3}; the terms are 0, 6, 6 and 0,
   // twice is 12 and S is 6. A current of 12 then gives a density of 2.
   for (int c = 0; c < 4; c++) twice += u[c] * v[(c + 1) % 4] - u[(c + 1) % 4] * v[c];
   // The sign of the sum depends on which way the nodes run round the face, so only its magnitude
   // is used.
   const double S = std::fabs(twice) / 2.0;
   for (int k = 0; k < 3; k++) J[k] = e1[k] * current / S;
}

void divide_hexahedral_to_tetras(const _V_ELEMENT *element, double I, double J[6][3]) {
   double p[8][3];
   corner_positions(element, p);
   // The end faces are cut along 0-2 and 4-6, the same diagonals as in tetra_nodes, so each end
   // triangle is a face of one tetrahedron.
   const double A1 = triangle_area(p[0], p[1], p[2]), A2 = triangle_area(p[0], p[2], p[3]);
   const double A3 = triangle_area(p[4], p[5], p[6]), A4 = triangle_area(p[4], p[6], p[7]);
   // Each end face shares the current between its two triangles by area, and the second share is
   // the remainder, so both add up to I. With I = 10, areas 1 and 1 at the entry and 3 and 1 at
   // the exit, Ib1 is 5 and It1 is 7.5.
   const double Ib1 = I * A1 / (A1 + A2), Ib2 = I - Ib1;
   const double It1 = I * A3 / (A3 + A4), It2 = I - It1;
   // The current that must change sides between entry and exit, 2.5 in the example above. The
   // circulation of T round a triangle is the current through it. Round the side triangle 0, 1, 5
   // it is Ib1 + d - It1 = 5 + 2.5 - 7.5 = 0, so nothing leaves there. The diagonal 0-6 touches
   // the outside only at its ends, so its value alters no outer face's current.
   const double d = It1 - Ib1;
   // Every other edge of the split carries no T.
   const _T_EDGE T[] = {{0, 6, d / 2}, {0, 1, Ib1}, {2, 3, Ib2}, {4, 5, It1}, {6, 7, It2},
                        {0, 5, It1},   {1, 5, d},   {1, 6, d},   {2, 6, d},   {6, 3, It2}};
   // Looks an edge up in both directions, because tetrahedra that share an edge may list its ends
   // in opposite order. An edge not in the table has zero T.
   const auto T_along = [&](int a, int b) {
      for (const _T_EDGE &t : T) {
         if (t.a == a && t.b == b) return t.value;
         if (t.a == b && t.b == a) return -t.value;
      }
      return 0.0;
   };
   // The index t is the row of tetra_nodes. The numbers from tetra_in_hexahedral_no and the loop
   // in add_brick_field use the same order, so the three must be changed together.
   for (int t = 0; t < 6; t++) {
      double x[4][3], g[4][3];
      for (int k = 0; k < 4; k++)
         for (int c = 0; c < 3; c++) x[k][c] = p[tetra_nodes[t][k]][c];
      barycentric_gradients(x, g);
      // curl of the Whitney function of edge i -> j: 2 grad l_i x grad l_j.
      clear_vector(J[t]);
      // Runs over the six edges of the tetrahedron, taking T in the direction i to j to match the
      // order of the cross product. The gradients are constant within the tetrahedron, so the sum
      // is one uniform density.
      for (int i = 0; i < 4; i++)
         for (int j = i + 1; j < 4; j++) {
            const double value = T_along(tetra_nodes[t][i], tetra_nodes[t][j]);
            if (value == 0.0) continue;
            double c[3];
            vector_product(g[i], g[j], c);
            for (int k = 0; k < 3; k++) J[t][k] += 2.0 * value * c[k];
         }
   }
}

int tetra_in_hexahedral_no(double xi, double eta, double zeta) {
   // Only the order of the three coordinates matters, so ranges 0 to 1 and -1 to 1 serve alike.
   // With nodes 1, 3 and 4 lying from node 0 along xi, eta and zeta, each tetrahedron is one
   // ordering. For example (0.2, 0.9, 0.5) has eta > zeta > xi and returns 3, the tetrahedron 0,
   // 6, 3, 7. Points on a shared face go to one side by the strict comparisons.
   if (xi > eta) {
      if (zeta > xi) return 2;
      if (zeta < eta) return 1;
      return 0;
   }
   if (xi > zeta) return 4;
   if (eta < zeta) return 5;
   return 3;
}

const double *current_density_at(const _MESHED_COIL_ELEMENT *brick, double xi, double eta,
                                 double zeta) {
   // Kinds 0 and 1 both keep their single density in J[0]. The pointer leads into the brick's own
   // record and is valid as long as that record is.
   return brick->kind == 2 ? brick->J[tetra_in_hexahedral_no(xi, eta, zeta)] : brick->J[0];
}

// ---------------------------------------------------------------- face integrals

namespace {

double inverse_r_integral_polygon(int n, const double (*N)[3], const double x[3],
                                  double normal[3], double *height) {
   // Builds a frame in the face: e1 along the first edge, the normal from the first edge and the
   // last corner, e2 completing it. The face is taken to be flat, since the height is measured
   // from corner 0 alone.
   double e1[3], w[3], e2[3];
   difference(N[1], N[0], e1);
   const double g = vector_length(e1);
   for (int k = 0; k < 3; k++) e1[k] /= g;
   difference(N[n - 1], N[0], w);
   vector_product(e1, w, normal);
   normalize_vector(normal);
   vector_product(normal, e1, e2);
   double r[3];
   difference(x, N[0], r);
   // The in-plane position of the field point. Subtracting it from the corners puts the foot of
   // the perpendicular at the origin, which leaves the edge integrals with corners and height
   // only.
   const double u = scalar_product(e1, r), v = scalar_product(e2, r);
   *height = scalar_product(normal, r);
   // Room for four corners, so n may be 3 or 4.
   double corner[4][2];
   for (int c = 0; c < n; c++) {
      double d[3];
      difference(N[c], N[0], d);
      corner[c][0] = scalar_product(e1, d) - u;
      corner[c][1] = scalar_product(e2, d) - v;
   }
   double sum = 0.0;
   for (int c = 0; c < n; c++) {
      double term[2];
      // The modulo closes the outline from the last corner back to the first. The height is
      // signed, positive on the side the normal points to, and only the first of the two results
      // is used here.
      inverse_r_integral_line(corner[c], corner[(c + 1) % n], *height, term);
      sum += term[0];
   }
   return sum;
}

}  // namespace

double inverse_r_integral_quadrilateral(const double nodes[4][3], const double x[3],
                                        double normal[3], double *height) {
   return inverse_r_integral_polygon(4, nodes, x, normal, height);
}

double inverse_r_integral_triangle(const double nodes[3][3], const double x[3], double normal[3],
                                   double *height) {
   return inverse_r_integral_polygon(3, nodes, x, normal, height);
}

// ---------------------------------------------------------------- the field

namespace {

// One piece of uniform current: its corners and the outward faces of its
// kind (1-based corner numbers).
struct _PIECE {
   // 8, 6 or 4, for a whole brick, half a brick cut along its end diagonals, or a tetrahedron. It
   // must agree with type, whose face tables index x.
   int                    no_corners;
   double                 x[8][3];
   const _V_ELEMENT_TYPE *type;
   // Borrowed from the brick's record and not freed with the piece.
   const double          *J;
};

struct _FIELD_WANTED {
   bool A, B;
};

// The faces of a piece run counter-clockwise seen from outside when its
// corners are right-handed; a left-handed piece takes them reversed.
bool right_handed(const _PIECE &piece) {
   // Sums, over the faces, the area vector times the offset of the face from the centre. Outward
   // faces give a positive sum: 6 x 1 x 0.5 = 3 for a unit cube and -3 for its mirror image. The
   // sum over all faces decides, so no single face has to be reliable.
   double centre[3] = {0, 0, 0};
   for (int c = 0; c < piece.no_corners; c++)
      for (int k = 0; k < 3; k++) centre[k] += piece.x[c][k] / piece.no_corners;
   double outward = 0.0;
   for (int f = 0; f < piece.type->no_faces; f++) {
      const short *face = piece.type->outward_surface_nodes[f];
      const int    n = piece.type->s_element_types[f]->no_corners;
      double area[3] = {0, 0, 0}, middle[3] = {0, 0, 0};
      for (int c = 0; c < n; c++) {
         // The face tables count corners from 1, hence the minus one. Half the sum of a x b round
         // a closed outline is its area vector, wherever the origin lies.
         const double *a = piece.x[face[c] - 1], *b = piece.x[face[(c + 1) % n] - 1];
         double ab[3];
         vector_product(a, b, ab);
         for (int k = 0; k < 3; k++) area[k] += ab[k] / 2.0, middle[k] += a[k] / n;
      }
      double d[3];
      difference(middle, centre, d);
      outward += scalar_product(area, d);
   }
   return outward >= 0.0;
}

void add_piece_field(const _PIECE &piece, const double x[3], _FIELD_WANTED wanted, double A[3],
                     double B[3]) {
   const bool reversed = !right_handed(piece);
   double     A_sum = 0.0, B_sum[3] = {0, 0, 0};
   for (int f = 0; f < piece.type->no_faces; f++) {
      const short *face = piece.type->outward_surface_nodes[f];
      const int    n = piece.type->s_element_types[f]->no_corners;
      double       corners[4][3];
      for (int c = 0; c < n; c++) {
         // Reversal keeps the first corner and runs the others backwards: for four corners c = 0,
         // 1, 2, 3 picks 0, 3, 2, 1. The modulo is needed for c = 0, where n - c would be past the
         // end. Without the reversal the normals of a left-handed piece would point inwards and
         // its field would change sign.
         const int corner = reversed ? face[(n - c) % n] - 1 : face[c] - 1;
         for (int k = 0; k < 3; k++) corners[c][k] = piece.x[corner][k];
      }
      double normal[3], h;
      const double I = n == 4 ? inverse_r_integral_quadrilateral(corners, x, normal, &h)
                              : inverse_r_integral_triangle(corners, x, normal, &h);
      A_sum += I * h;
      for (int k = 0; k < 3; k++) B_sum[k] += I * normal[k];
   }
   // The factor is half of mu0/4pi = 1e-7. Inside a convex piece every height is negative, so the
   // minus sign makes A point along J. The result is added, as a brick may consist of several
   // pieces.
   if (wanted.A)
      for (int k = 0; k < 3; k++) A[k] += -5e-8 * piece.J[k] * A_sum;
   if (wanted.B) {
      double c[3];
      vector_product(piece.J, B_sum, c);
      for (int k = 0; k < 3; k++) B[k] += 1e-7 * c[k];
   }
}

// The two halves of a brick cut through the diagonals 0-2 and 4-6. With parallel edges the cut
// face 0, 2, 6, 4 is flat, and the halves have triangular ends that cannot be twisted.
const int prism_corners[2][6] = {{0, 1, 2, 4, 5, 6}, {0, 2, 3, 4, 6, 7}};

void add_brick_field(const _MESHED_COIL_ELEMENT &brick, const double x[3], _FIELD_WANTED wanted,
                     double A[3], double B[3]) {
   double p[8][3];
   corner_positions(brick.element, p);
   _PIECE piece = {};
   // The kind decides how the brick is cut so that each piece has flat faces and one density:
   // whole, two prisms sharing J[0], or six tetrahedra with a density each.
   if (brick.kind == 0) {
      piece.no_corners = 8, piece.type = HEXA_N8E12, piece.J = brick.J[0];
      for (int c = 0; c < 8; c++)
         for (int k = 0; k < 3; k++) piece.x[c][k] = p[c][k];
      add_piece_field(piece, x, wanted, A, B);
      return;
   }
   if (brick.kind == 1) {
      piece.no_corners = 6, piece.type = PRISM_N6E9, piece.J = brick.J[0];
      for (const auto &corners : prism_corners) {
         for (int c = 0; c < 6; c++)
            for (int k = 0; k < 3; k++) piece.x[c][k] = p[corners[c]][k];
         add_piece_field(piece, x, wanted, A, B);
      }
      return;
   }
   piece.no_corners = 4, piece.type = TETRA_N4E6;
   for (int t = 0; t < 6; t++) {
      // The densities were written in the order of tetra_nodes, so one index serves both.
      piece.J = brick.J[t];
      for (int c = 0; c < 4; c++)
         for (int k = 0; k < 3; k++) piece.x[c][k] = p[tetra_nodes[t][c]][k];
      add_piece_field(piece, x, wanted, A, B);
   }
}

// Blocks of floor(count / T) + 1 bricks, one partial sum per block, the
// sums added in block order.
void meshed_coil_field(const MESHED_COIL &coil, const double x[3], _FIELD_WANTED wanted,
                       double out[3]) {
   // The output is overwritten, not added to, and a coil without bricks gives a zero field.
   clear_vector(out);
   const int count = coil.no_elems;
   if (count == 0) return;
   const int T = no_parallel_calculation > 0 ? no_parallel_calculation : 1;
   // Adding one makes T blocks cover every brick. With 10 bricks and T = 4 the chunk is 3, giving
   // blocks of 3, 3, 3 and 1. With 8 bricks it is also 3, and the last block starts at 9, beyond
   // its end of 8, so it stays empty.
   const int chunk = count / T + 1;
   std::vector<double> partial((size_t)T * 3, 0.0);
#pragma omp parallel for schedule(static) num_threads(working_team(T))
   // The loop runs over blocks rather than bricks, and each block writes only its own three
   // entries of partial, so no lock is needed. The rounding depends on T but not on which thread
   // takes a block.
   for (int b = 0; b < T; b++) {
      double *sum = &partial[(size_t)b * 3];
      double  A[3] = {0, 0, 0}, B[3] = {0, 0, 0};
      const int last = std::min(count, b * chunk + chunk);
      for (int e = b * chunk; e < last; e++) add_brick_field(coil.elems[e], x, wanted, A, B);
      // One of the two fields is returned per call, so exactly one flag is expected to be set.
      for (int k = 0; k < 3; k++) sum[k] = wanted.A ? A[k] : B[k];
   }
   for (int b = 0; b < T; b++)
      for (int k = 0; k < 3; k++) out[k] += partial[(size_t)b * 3 + k];
}

}  // namespace

void MESHED_COIL::A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const {
   meshed_coil_field(*this, x, {true, false}, A);
}

void MESHED_COIL::B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const {
   meshed_coil_field(*this, x, {false, true}, B);
}

MESHED_COIL::~MESHED_COIL() {
   // A null own_elements marks a coil whose bricks belong to the shared coil mesh, which must
   // outlive it. For a converted coil, no_elems is also the length of own_elements; the node lists
   // go first because they are reached through the elements.
   if (own_elements != nullptr)
      for (int e = 0; e < no_elems; e++) FREE(&own_elements[e].nodes, "nodes");
   FREE(&own_elements, "v_elements");
   FREE(&own_nodes, "nodes");
   FREE(&elems, "meshed_coil->elems");
}

void set_meshed_coil_elements(MESHED_COIL *coil, _V_ELEMENT **elements, int count) {
   coil->no_elems = count;
   // At least one record is requested, so an empty coil does not ask for zero bytes. An earlier
   // array would not be released here, so this is meant to run once per coil.
   coil->elems = static_cast<_MESHED_COIL_ELEMENT *>(
       CALLOC(count > 0 ? count : 1, sizeof(_MESHED_COIL_ELEMENT), "meshed_coil->elems"));
   for (int e = 0; e < count; e++) {
      _MESHED_COIL_ELEMENT &brick = coil->elems[e];
      brick.element = elements[e];
      // The kind must be known first, as it selects how J is filled. coil->current must be set
      // before the call, because it is built into the densities and later changes would not reach
      // them. The element pointers are kept, not copied.
      brick.kind = check_hexahedral_distortion(elements[e]);
      if (brick.kind == 2) divide_hexahedral_to_tetras(elements[e], coil->current, brick.J);
      else prism_current_density(elements[e], coil->current, brick.J[0]);
   }
}

// ---------------------------------------------------------------- the coil mesh

namespace {

const int NATIVE_MESH = 2;
// Lets several calls share one mesh, so the file is converted and read once.
bool coil_mesh_read = false;

_MESHED_MODEL *coil_mesh() {
   if (coil_mesh_read) return field_sources.coil_mesh;
   // Conversion comes before the file is opened, since the reader below expects the native form
   // under the same name.
   if (pre_mesh_file != NATIVE_MESH) mesh_file_convertor("COIL_geom");
   _FFILE *file = ffile_create("COIL_geom", TEXT_FILE);
   _MESHED_MODEL *mesh =
       static_cast<_MESHED_MODEL *>(CALLOC(1, sizeof(_MESHED_MODEL), "mesh for B_integration"));
   field_sources.coil_mesh_pool = create_blocked_array_list(sizeof(void *));
   read_KORVA_geom_data(mesh, file, 0, 0, field_sources.coil_mesh_pool);
   ffile_free(&file);
   field_sources.coil_mesh = mesh;
   coil_mesh_read = true;
   return mesh;
}

void gather_mesh_coil(MESHED_COIL *coil, _MESHED_MODEL *mesh) {
   std::vector<_V_ELEMENT *> mine;
   // Bricks belong to a coil when their material_id equals its mesh_id. The coil keeps pointers
   // into v_elements, so that array must not move afterwards. If nothing matches, the coil is
   // empty and gives no field.
   for (int e = 0; e < mesh->no_v_elements; e++)
      if (mesh->v_elements[e].material_id == coil->mesh_id) mine.push_back(&mesh->v_elements[e]);
   set_meshed_coil_elements(coil, mine.data(), (int)mine.size());
}

// Hands the visitor the container and the index rather than the slot alone, so that it can change
// field_ids[i] together with field[i].
template <typename VISIT>
void for_each_COIL_slot(_FIELD_SOURCES *sources, VISIT visit) {
   for (int s = 0; s < sources->no_field_sources; s++) {
      _FIELD_SOURCE &source = sources->data[s];
      if (source.source_type != COIL_SOURCE) continue;
      _EXTERNAL_FIELD *external = static_cast<_EXTERNAL_FIELD *>(source.field);
      for (int i = 0; i < external->no_elements; i++) visit(*external, i);
   }
}

}  // namespace

void set_Meshed_COILs(_FIELD_SOURCES *sources) {
   // Avoids looking for the mesh file when no coil needs it.
   if (!sources->meshed_coil_present) return;
   _MESHED_MODEL *mesh = coil_mesh();
   for_each_COIL_slot(sources, [&](_EXTERNAL_FIELD &external, int i) {
      if (external.field_ids[i] == MESH_KIND)
         gather_mesh_coil(static_cast<MESHED_COIL *>(external.field[i].type), mesh);
   });
}

// ---------------------------------------------------------------- conversion

namespace {

// The display bricks of an element that a conversion turns into
// hexahedra, with its current; false for the kinds it leaves alone.
bool conversion_bricks(const _FIELD_PARAMETER &slot, int kind, std::vector<MY_POINT> *points,
                       std::vector<int> *bricks, double *current) {
   // Eight points are enough for a single brick; arcs and rings get a larger estimate below.
   int capacity = 8;
   // Declared here and not inside the branch, because source may point to it until GetMeshData has
   // run.
   ARC_ELEMENT ring;
   const COIL_ELEMENT *source = slot.type;
   if (kind == LOOP_KIND) {
      const Z_SYMMETRIC_LOOP *loop = static_cast<const Z_SYMMETRIC_LOOP *>(slot.type);
      const double c[3] = {0.0, 0.0, loop->center_z};
      // A loop is treated as an arc over the whole turn, centred on the z axis at center_z.
      ring.Initialize(loop->current, c, loop->radius, loop->radial_width, loop->axial_width,
                      -M_PI, M_PI);
      source = &ring;
      *current = loop->current;
   } else if (kind == ARC_KIND) {
      *current = static_cast<const ARC_ELEMENT *>(slot.type)->current;
   } else if (kind == GCE_KIND) {
      *current = static_cast<const GENERAL_CURRENT_ELEMENT *>(slot.type)->current;
   } else if (kind == BRICK_KIND) {
      *current = static_cast<const BRICK_ELEMENT *>(slot.type)->current;
   } else {
      return false;
   }
   if (const ARC_ELEMENT *arc = dynamic_cast<const ARC_ELEMENT *>(source)) {
      // n sections have n + 1 cross-sections of four corners each: 12 sections need 52 points. The
      // same number serves as a generous limit for the bricks.
      const int n = arc_display_sections(arc->phi2 - arc->phi1);
      capacity = 4 * (n + 1);
   }
   points->assign((size_t)capacity, MY_POINT{0, 0, 0});
   bricks->assign((size_t)capacity * 8, 0);
   int no_points = 0, no_bricks = 0;
   // The integers are viewed as brick records, which relies on a _DISPLAY_BRICK being eight
   // consecutive ints. Both arrays are then cut to the counts reported.
   source->GetMeshData(points->data(), reinterpret_cast<_DISPLAY_BRICK *>(bricks->data()),
                       &no_points, &no_bricks);
   points->resize((size_t)no_points);
   bricks->resize((size_t)no_bricks * 8);
   return true;
}

MESHED_COIL *meshed_coil_of_bricks(const _FIELD_PARAMETER &slot, double current,
                                   const std::vector<MY_POINT> &points,
                                   const std::vector<int> &bricks) {
   const _COORDINATE *frame = slot.coordinate != nullptr ? slot.coordinate : &GLOBAL_COORD;
   const int no_points = (int)points.size(), no_bricks = (int)bricks.size() / 8;
   _NODE *nodes = static_cast<_NODE *>(CALLOC(no_points > 0 ? no_points : 1, sizeof(_NODE), "nodes"));
   for (int p = 0; p < no_points; p++) {
      const double local[3] = {points[(size_t)p].x, points[(size_t)p].y, points[(size_t)p].z};
      double global[3];
      // Nodes are stored in global coordinates, which is why the converted slot can be given
      // GLOBAL_COORD.
      global_position(frame, local, global);
      nodes[p].x = global[0], nodes[p].y = global[1], nodes[p].z = global[2];
      nodes[p].number = p + 1;
   }
   _V_ELEMENT *elements = static_cast<_V_ELEMENT *>(
       CALLOC(no_bricks > 0 ? no_bricks : 1, sizeof(_V_ELEMENT), "v_elements"));
   std::vector<_V_ELEMENT *> list((size_t)no_bricks);
   for (int b = 0; b < no_bricks; b++) {
      _V_ELEMENT &e = elements[b];
      e.number = b + 1;
      e.type = HEXA_N8E12;
      e.nodes = static_cast<_NODE **>(CALLOC(8, sizeof(_NODE *), "nodes"));
      // The brick lists hold point indices from 0, while the node and element numbers start at 1.
      // Neighbouring bricks share nodes by pointing to the same entry.
      for (int k = 0; k < 8; k++) e.nodes[k] = &nodes[bricks[(size_t)b * 8 + (size_t)k]];
      list[(size_t)b] = &e;
   }
   MESHED_COIL *coil = new MESHED_COIL;
   // Set before set_meshed_coil_elements, which computes the densities from it. Storing elements
   // and nodes in the coil hands their ownership to its destructor; list only carries pointers and
   // may go.
   coil->current = current;
   coil->own_elements = elements;
   coil->own_nodes = nodes;
   set_meshed_coil_elements(coil, list.data(), no_bricks);
   return coil;
}

}  // namespace

void convert_COILs_into_Meshed_COILs(_FIELD_SOURCES *sources) {
   for_each_COIL_slot(sources, [&](_EXTERNAL_FIELD &external, int i) {
      if (external.into_meshed_coil == 0) return;
      _FIELD_PARAMETER &slot = external.field[i];
      std::vector<MY_POINT> points;
      std::vector<int>      bricks;
      double                current = 0.0;
      // A kind that cannot be converted leaves the slot untouched.
      if (!conversion_bricks(slot, external.field_ids[i], &points, &bricks, &current)) return;
      MESHED_COIL *coil = meshed_coil_of_bricks(slot, current, points, bricks);
      // The old source is deleted only after its bricks and current have been read and the new
      // coil built. Type, frame and field_ids then change together: the old frame would transform
      // the nodes a second time, and the old id would lead to a wrong cast.
      delete slot.type;   // "field_parameter->type"
      slot.type = coil;
      slot.coordinate = &GLOBAL_COORD;
      external.field_ids[i] = MESH_KIND;
   });
}

// ---------------------------------------------------------------- post file

void output_meshed_COILs_current() {
   if (!field_sources.meshed_coil_present) return;
   enum { MERIX_FORMAT = 6, COIL_CURRENT_KIND = 106 };
   const _FILE_TYPE &t = output_file_type;
   _FFILE *file = ffile_post_coil_current;
   ffile_open(file, "w");
   FILE *out = file->stream;
   if (post_data_file != MERIX_FORMAT) t.write_file_header(out, COIL_CURRENT_KIND);
   // May be null when no coil mesh has been read; the stored size is then zero.
   const _MESHED_MODEL *mesh = field_sources.coil_mesh;
   t.set_stored_area(mesh != nullptr ? mesh->no_v_elements : 0, 4, 0, 0, 1, 0);
   t.write_step(out, 1, 1, 0.0);
   t.write_eval_header(out, 1, 1, 0.0, "ELEMENT - JX, JY, JZ, |J|, Q", 4);
   for_each_COIL_slot(&field_sources, [&](_EXTERNAL_FIELD &external, int i) {
      const _FIELD_PARAMETER &slot = external.field[i];
      // The id is tested before the cast below, which is valid for MESH_KIND slots only.
      if (external.field_ids[i] != MESH_KIND || slot.NDIV != 0) return;
      const MESHED_COIL *coil = static_cast<const MESHED_COIL *>(slot.type);
      if (coil->mesh_id == 0) return;   // made by a conversion, not of the coil mesh
      for (int e = 0; e < coil->no_elems; e++) {
         const double *J = coil->elems[e].J[0];
         // The three components followed by the magnitude, matching the count of 4 given in the
         // header and in each data call.
         double values[4] = {J[0], J[1], J[2], std::sqrt(J[0] * J[0] + J[1] * J[1] + J[2] * J[2])};
         t.write_eval_data(out, coil->elems[e].element->number, 4, values,
                           coil->elems[e].element->type->no_nodes);
      }
   });
   t.write_terminator2(out);
   t.post_data_output(out, 1, "CURR", 10, 2, 0.0);
   ffile_close(file);
}
