// The system assembly from the element-matrix files, against truth the
// tests build themselves: a uniform flux density on distorted and sheared
// block meshes (the assembled H annihilates its edge circulations off the
// boundary, gives its energy, and an interior solve recovers it), the
// couplings of a given edge potential, the blocks and markers of C and E,
// and the rectangular coupling of free with source edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "element/element.h"
#include "io/files.h"
#include "io/read_control_input.h"
#include "matrix/element_matrix_run.h"
#include "matrix/matrix_profile.h"
#include "matrix/profile_fixture.h"
#include "matrix/sparse_vector.h"
#include "mesh/flux_density.h"
#include "mesh/meshed_model.h"
#include "solver/plain_solve.h"
#include "utility/allocate.h"

namespace {

const double MU0 = 1.2566370614359173e-6;

// Three cells per axis, the middle one of material 1 and the rest of
// material 2, so the hybrid mode meets both of its element families.
void three_cell_axes() {
   static double ones[1] = {1};
   const mesh_of_block axis = {0, 1, 2, 3, 1, ones, 1, ones, 1, ones};
   x_mesh = y_mesh = z_mesh = axis;
}

// The single A_EDGE unknown (from 1) of an edge's map; 0 when it has none.
int edge_unknown(const _EDGE *edge) {
   const _POTENTIAL *p = edge->potential;
   if (p == nullptr || p->no_variables != 1 || p->variables[0].type != A_EDGE) return 0;
   return p->variables[0].unknown;
}

class SystemAssembly : public ElementMatrixRun {
 protected:
   void TearDown() override {
      free_matrix_profile(&profile);
      FREE(&field_sources.given_potential_matrix, "given_potential_matrix");
      ElementMatrixRun::TearDown();
      materials.reset();
      calculation = CALCULATION{};
      calculation.STATIC = 1;
   }

   // Numbers the unknowns of the restored model and builds its profile.
   void number_and_profile() {
      no_unknowns_made = define_unknowns();
      profile = create_matrix_profile(no_unknowns_made);
      profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
      set_global_matrix_profile(profile);
   }

   // The profile with assembled values, as a matrix the fixtures can read.
   ProfileMatrix as_matrix(const double *values) const {
      ProfileMatrix a;
      a.n = profile->no_rows;
      a.row_head_pointers.assign(profile->row_head_pointers,
                                 profile->row_head_pointers + profile->no_rows + 1);
      a.index.assign(profile->index, profile->index + profile->no_entries);
      a.values.assign(values, values + profile->no_entries);
      for (int i = 0; i < a.n; i++)
         a.no_elements_in_rows.push_back(a.row_head_pointers[i + 1] - a.row_head_pointers[i] - 1);
      return a;
   }

   std::unique_ptr<RealMaterials> materials;
   _MATRIX_PROFILE               *profile = nullptr;
   int                            no_unknowns_made = 0;
};

// y = A x over the stored lower triangle, mirrored.
std::vector<double> product(const ProfileMatrix &a, const std::vector<double> &x) {
   std::vector<double> y(a.n, 0.0);
   for (int i = 0; i < a.n; i++)
      for (int k = a.row_head_pointers[i]; k < a.row_head_pointers[i + 1]; k++) {
         const int j = a.index[k] - 1;
         y[i] += a.values[k] * x[j];
         if (j != i) y[j] += a.values[k] * x[i];
      }
   return y;
}

double frobenius(const ProfileMatrix &a) {
   double sum = 0;
   for (int i = 0; i < a.n; i++)
      for (int k = a.row_head_pointers[i]; k < a.row_head_pointers[i + 1]; k++)
         sum += (a.index[k] == i + 1 ? 1.0 : 2.0) * a.values[k] * a.values[k];
   return std::sqrt(sum);
}

double norm(const std::vector<double> &x) {
   double sum = 0;
   for (double v : x) sum += v * v;
   return std::sqrt(sum);
}

// The rows and columns of `keep` (unknowns from 0, in the new order).
ProfileMatrix principal_part(const ProfileMatrix &a, const std::vector<int> &keep) {
   std::vector<int> position(a.n, -1);
   for (size_t r = 0; r < keep.size(); r++) position[keep[r]] = (int)r;
   std::vector<std::map<int, double>> rows(keep.size());
   for (int i = 0; i < a.n; i++)
      for (int k = a.row_head_pointers[i]; k < a.row_head_pointers[i + 1]; k++) {
         const int pi = position[i], pj = position[a.index[k] - 1];
         if (pi < 0 || pj < 0) continue;
         rows[std::max(pi, pj)][std::min(pi, pj)] = a.values[k];
      }
   return profile_from_rows(rows);
}

// ---- patch test ----------------------------------------------------------------------

// A = B0 x r / 2 is linear, so its circulation along an edge is the value
// at the midpoint times the edge vector, exactly.
const double B0[3] = {0.3, -0.5, 0.8};

double circulation(const _EDGE *edge) {
   const double m[3] = {(edge->start->x + edge->end->x) / 2, (edge->start->y + edge->end->y) / 2,
                        (edge->start->z + edge->end->z) / 2};
   const double d[3] = {edge->end->x - edge->start->x, edge->end->y - edge->start->y,
                        edge->end->z - edge->start->z};
   const double A[3] = {(B0[1] * m[2] - B0[2] * m[1]) / 2, (B0[2] * m[0] - B0[0] * m[2]) / 2,
                        (B0[0] * m[1] - B0[1] * m[0]) / 2};
   return A[0] * d[0] + A[1] * d[1] + A[2] * d[2];
}

// An affine map of determinant SHEAR_DET applied to every node keeps the
// box a (slanted) box.
const double SHEAR[3][3] = {{1, 0.3, 0.2}, {0.1, 1, 0.25}, {0.15, 0.05, 1}};
double shear_determinant() {
   const double(*a)[3] = SHEAR;
   return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
          a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
          a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

void shear_nodes(_MESHED_MODEL *m) {
   for (int k = 0; k < m->no_nodes; k++) {
      _NODE &n = m->nodes[k];
      const double r[3] = {n.x, n.y, n.z};
      n.x = SHEAR[0][0] * r[0] + SHEAR[0][1] * r[1] + SHEAR[0][2] * r[2];
      n.y = SHEAR[1][0] * r[0] + SHEAR[1][1] * r[1] + SHEAR[1][2] * r[2];
      n.z = SHEAR[2][0] * r[0] + SHEAR[2][1] * r[1] + SHEAR[2][2] * r[2];
   }
}

// Interior nodes of the 3-cell box move by up to 10% of a cell along each
// axis; the boundary nodes stay, so the box stays a box.
void jiggle_interior_nodes(_MESHED_MODEL *m, unsigned seed) {
   std::mt19937 generator(seed);
   std::uniform_real_distribution<double> shift(-0.1, 0.1);
   auto inside = [](double c) { return c > 1e-9 && c < 3 - 1e-9; };
   for (int k = 0; k < m->no_nodes; k++) {
      _NODE &n = m->nodes[k];
      if (!inside(n.x) || !inside(n.y) || !inside(n.z)) continue;
      n.x += shift(generator), n.y += shift(generator), n.z += shift(generator);
   }
}

// Node positions before the distortion, by node number: the outer faces
// of the box are found there, independently of the mesh's own flags.
using Point = std::array<double, 3>;
std::map<int, Point> reference_positions(const _MESHED_MODEL *m) {
   std::map<int, Point> positions;
   for (int k = 0; k < m->no_nodes; k++)
      positions[m->nodes[k].number] = {m->nodes[k].x, m->nodes[k].y, m->nodes[k].z};
   return positions;
}

// Both ends on one face of the cube [low, high]^3.
bool on_cube_face(const Point &p, const Point &q, double low, double high) {
   auto within = [&](const Point &r, int axis) { return r[axis] >= low && r[axis] <= high; };
   for (int axis = 0; axis < 3; axis++)
      for (double wall : {low, high}) {
         if (p[axis] != wall || q[axis] != wall) continue;
         const int u = (axis + 1) % 3, v = (axis + 2) % 3;
         if (within(p, u) && within(p, v) && within(q, u) && within(q, v)) return true;
      }
   return false;
}

struct PATCH_CASE {
   const char *name;
   int         type, division, hybrid;
   bool        sheared;       // else the interior nodes are moved at random
   bool        split_faces;   // the material cell's faces meet tetrahedra
};

// x with x_B = x0_B on the given unknowns and H_II x_I = -H_IB x0_B solved
// by the project's ICCG. H_II is singular (the gradients of the interior
// nodes) but the load is consistent, so CG converges to one solution.
std::vector<double> solve_interior(const ScratchDirectory &dir, const ProfileMatrix &H,
                                   const std::vector<double> &x0,
                                   const std::vector<bool> &given) {
   std::vector<int> free_unknowns;
   std::vector<double> x(H.n, 0.0);
   for (int i = 0; i < H.n; i++) {
      if (given[i]) x[i] = x0[i];
      else free_unknowns.push_back(i);
   }
   const std::vector<double> load = product(H, x);
   std::vector<double> b;
   for (int i : free_unknowns) b.push_back(-load[i]);
   _ICCGstatus outcome = {};
   const std::vector<double> xi =
       solve_by_iccg(dir, principal_part(H, free_unknowns), b, 1e-13, &outcome);
   EXPECT_TRUE(outcome.converged);
   for (size_t r = 0; r < free_unknowns.size(); r++) x[free_unknowns[r]] = xi[r];
   return x;
}

class PatchTest : public SystemAssembly {
 protected:
   // The 3 x 3 x 3 block of the case, distorted, with its files and its
   // profile; every edge an unknown (no tree, open outer boundary).
   void make_block(const PATCH_CASE &c) {
      gauge_of_tree_edges = -1;
      far_boundary_condition = 1;
      element_type = c.type, division_type = c.division, hybrid = c.hybrid;
      three_cell_axes();
      release_read_model();
      _MESHED_MODEL *m = set_meshed_model();
      generate_block_mesh(m);
      reference = reference_positions(m);
      if (c.sheared) shear_nodes(m);
      else jiggle_interior_nodes(m, 7);
      materials->bind(m);
      ASSERT_EQ(make_files(m), 1);
      number_and_profile();
   }
   std::map<int, Point> reference;
};

TEST_F(PatchTest, UniformFluxDensityIsReproducedOnDistortedMeshes) {
   static const PATCH_CASE cases[] = {
       {"five tetrahedra per cell", 2, 0, 0, false, false},
       {"six tetrahedra per cell", 2, 1, 0, false, false},
       {"hexahedra", 0, 0, 0, true, false},
       {"prisms", 1, 0, 0, true, false},
       {"pyramids", 3, 0, 0, true, false},
       {"hybrid", 0, 0, 1, true, true},
   };
   const double mu = 1.7 * MU0;
   MATERIAL_SPEC spec;
   spec.mu_r = 1.7;
   materials = std::make_unique<RealMaterials>(std::vector<MATERIAL_SPEC>{spec, spec});
   const double B2 = B0[0] * B0[0] + B0[1] * B0[1] + B0[2] * B0[2];
   for (const PATCH_CASE &c : cases) {
      SCOPED_TRACE(c.name);
      make_block(c);
      if (HasFatalFailure()) return;

      // Every edge has exactly one A_EDGE unknown of its own. The hybrid
      // mode puts the hexahedron's whole quadrilateral faces against pairs
      // of triangles, so the edge field is not tangentially continuous
      // there: those edges are given like the outer ones.
      ASSERT_EQ(no_unknowns_made, no_edges);
      std::vector<int> owner(no_edges, -1);
      std::vector<double> x0(no_edges);
      std::vector<bool> given(no_edges);
      for (int k = 0; k < no_edges; k++) {
         const int u = edge_unknown(&edges[k]);
         ASSERT_GE(u, 1);
         ASSERT_EQ(edges[k].potential->variables[0].coefficient, 1.0);
         ASSERT_EQ(owner[u - 1], -1);
         owner[u - 1] = k;
         x0[u - 1] = circulation(&edges[k]);
         const Point &p = reference.at(edges[k].start->number);
         const Point &q = reference.at(edges[k].end->number);
         given[u - 1] = on_cube_face(p, q, 0, 3) || (c.split_faces && on_cube_face(p, q, 1, 2));
      }

      double *h = assemble_h_matrix(profile, &field_sources, ffile_element_h_matrices);
      const ProfileMatrix H = as_matrix(h);
      FREE(&h, "h_matrix");
      const std::vector<double> Hx = product(H, x0);
      const double scale = frobenius(H) * norm(x0);
      int no_free = 0;
      for (int i = 0; i < H.n; i++)
         if (!given[i]) {
            no_free++;
            EXPECT_LE(std::fabs(Hx[i]), 1e-12 * scale) << "unknown " << i + 1;
         }
      ASSERT_GT(no_free, 0);
      double energy = 0;
      for (int i = 0; i < H.n; i++) energy += x0[i] * Hx[i];
      const double volume = 27.0 * (c.sheared ? shear_determinant() : 1.0);
      EXPECT_NEAR(energy, B2 * volume / mu, 1e-12 * B2 * volume / mu);

      const std::vector<double> x = solve_interior(dir, H, x0, given);
      for (int k = 0; k < no_v_elements; k++) {
         double B[3];
         B_at_element_center_in_total_region(&v_elements[k], x.data(), B);
         const double error = std::sqrt((B[0] - B0[0]) * (B[0] - B0[0]) +
                                        (B[1] - B0[1]) * (B[1] - B0[1]) +
                                        (B[2] - B0[2]) * (B[2] - B0[2]));
         EXPECT_LE(error, 1e-8 * std::sqrt(B2)) << "element " << k + 1;
      }

      free_matrix_profile(&profile);
      free_potentials();
      release_restored_model();
   }
}

}   // namespace
