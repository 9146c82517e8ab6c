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
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "element/element.h"
#include "matrix/element_matrix_run.h"
#include "matrix/matrix_profile.h"
#include "matrix/profile_fixture.h"
#include "matrix/sparse_vector.h"
#include "mesh/flux_density.h"
#include "mesh/meshed_model.h"
#include "mesh/topology.h"
#include "settings/run_settings.h"
#include "solver/plain_solve.h"
#include "system/system_profile.h"
#include "utility/allocate.h"
#include "utility/files.h"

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
      apply_nonconformal_mesh = 0;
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

   // The 3 x 3 x 3 block of the block switches, its middle cell of the
   // first material and the rest of the second, its nodes moved by
   // `distort` before the topology is made; with its files, unknowns and
   // profile, every edge an unknown (no tree).
   template <typename DISTORT>
   void make_three_cell_block(DISTORT &&distort) {
      gauge_of_tree_edges = -1;
      three_cell_axes();
      release_read_model();
      _MESHED_MODEL *m = set_meshed_model();
      generate_block_mesh(m);
      distort(m);
      materials->bind(m);
      ASSERT_EQ(make_files(m), 1);
      if (ffile_nonconformal_edges != nullptr) ffile_free(&ffile_nonconformal_edges);
      number_and_profile();
   }
   void make_two_material_block(const std::vector<MATERIAL_SPEC> &specs) {
      materials = std::make_unique<RealMaterials>(specs);
      element_type = hybrid = 0;
      make_three_cell_block([](_MESHED_MODEL *) {});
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

// An affine map applied to every node keeps the box a (slanted) box, of
// volume 27 times its determinant.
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
   bool        tied;          // the material cell's faces meet tetrahedra, whose
                              // diagonal edges are tied to the faces' edges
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
   // The block of the case, distorted, with its files and its profile.
   void make_block(const PATCH_CASE &c) {
      far_boundary_condition = 1;
      element_type = c.type, division_type = c.division, hybrid = c.hybrid;
      apply_nonconformal_mesh = c.tied ? 1 : 0;
      make_three_cell_block([&](_MESHED_MODEL *m) {
         reference = reference_positions(m);
         if (c.sheared) shear_nodes(m);
         else jiggle_interior_nodes(m, 7);
      });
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

      // Every edge has exactly one A_EDGE unknown of its own, but for the
      // diagonals of the hexahedron's faces where the hybrid mode puts them
      // against pairs of triangles: tied to the faces' edges, they need no
      // given values there.
      int no_tied = 0;
      for (int k = 0; k < no_edges; k++) no_tied += edges[k].nonconformal_edge;
      EXPECT_EQ(no_tied, c.tied ? 6 : 0);
      ASSERT_EQ(no_unknowns_made, no_edges - no_tied);
      std::vector<int> owner(no_unknowns_made, -1);
      std::vector<double> x0(no_unknowns_made);
      std::vector<bool> given(no_unknowns_made);
      for (int k = 0; k < no_edges; k++) {
         if (edges[k].nonconformal_edge != 0) continue;
         const int u = edge_unknown(&edges[k]);
         ASSERT_GE(u, 1);
         ASSERT_EQ(edges[k].potential->variables[0].coefficient, 1.0);
         ASSERT_EQ(owner[u - 1], -1);
         owner[u - 1] = k;
         x0[u - 1] = circulation(&edges[k]);
         const Point &p = reference.at(edges[k].start->number);
         const Point &q = reference.at(edges[k].end->number);
         given[u - 1] = on_cube_face(p, q, 0, 3);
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

// ---- the assemblers against P^T K P ------------------------------------------------

using Dense = std::vector<std::vector<double>>;

double signed_edge(uint64_t directions, int j) { return (directions >> j & 1u) ? 1.0 : -1.0; }

// The unknown (from 1; 0 for none) of a node's PHI_NODE term.
int phi_unknown(const _NODE *node) {
   const _POTENTIAL *p = node->potential;
   for (int i = 0; p != nullptr && i < p->no_variables; i++)
      if (p->variables[i].type == PHI_NODE) return p->variables[i].unknown;
   return 0;
}

// Local row a of an element (edges in the kind's order with their signs,
// then nodes when `with_nodes`) as a global unknown from 1, 0 for none.
struct LOCAL_UNKNOWN {
   int    unknown;
   double sign;
   bool   node;
};
std::vector<LOCAL_UNKNOWN> local_unknowns(const _V_ELEMENT &e, bool with_nodes) {
   std::vector<LOCAL_UNKNOWN> local;
   for (int j = 0; j < e.type->no_edges; j++)
      local.push_back({edge_unknown(e.edges[j]), signed_edge(e.directions, j), false});
   for (int r = 0; with_nodes && r < e.type->no_nodes; r++)
      local.push_back({phi_unknown(e.nodes[r]), 1.0, true});
   return local;
}

// P^T K P over n unknowns, summed over the records of a volume section, the
// maps read as they stand; `keep` says which local pairs enter.
template <typename KEEP>
Dense full_matrix(const std::vector<MATRIX_RECORD> &records, int n, bool with_nodes, KEEP keep) {
   Dense D(n, std::vector<double>(n, 0.0));
   for (const MATRIX_RECORD &r : records) {
      const std::vector<LOCAL_UNKNOWN> local = local_unknowns(v_elements[r.number - 1], with_nodes);
      EXPECT_EQ(r.values.size(), local.size() * (local.size() + 1) / 2);
      size_t at = 0;
      for (size_t a = 0; a < local.size(); a++)
         for (size_t b = 0; b <= a; b++, at++) {
            const LOCAL_UNKNOWN &p = local[a], &q = local[b];
            if (p.unknown == 0 || q.unknown == 0 || !keep(p, q)) continue;
            const double v = r.values[at] * p.sign * q.sign;
            D[p.unknown - 1][q.unknown - 1] += v;
            if (a != b) D[q.unknown - 1][p.unknown - 1] += v;
         }
   }
   return D;
}
Dense full_matrix(const std::vector<MATRIX_RECORD> &records, int n, bool with_nodes) {
   return full_matrix(records, n, with_nodes,
                      [](const LOCAL_UNKNOWN &, const LOCAL_UNKNOWN &) { return true; });
}

double largest(const Dense &D) {
   double m = 0;
   for (const auto &row : D)
      for (double v : row) m = std::max(m, std::fabs(v));
   return m;
}

// Every entry of the assembled symmetric matrix against D (entries outside
// the profile must be 0 in D), to a rounding tolerance.
void expect_matrix(const ProfileMatrix &A, const Dense &D) {
   const double tolerance = 1e-13 * largest(D);
   ASSERT_EQ(A.n, (int)D.size());
   for (int i = 0; i < A.n; i++)
      for (int j = 0; j <= i; j++)
         ASSERT_NEAR(A.at(i, j), D[i][j], tolerance) << "entry " << i + 1 << ", " << j + 1;
}

// D without the rows and columns of the unknowns (from 1) in `gone`.
Dense without(Dense D, const std::vector<int> &gone) {
   for (int u : gone)
      for (size_t k = 0; k < D.size(); k++) D[u - 1][k] = D[k][u - 1] = 0.0;
   return D;
}

// A one-term map from the potentials pool (freed with the maps).
_POTENTIAL *one_term_map(double coefficient, int unknown, _VARIABLE_TYPE type) {
   _POTENTIAL *p = potential_allocate(1);
   p->variables[0] = {coefficient, unknown, type};
   return p;
}

// An element whose first edge has no unknown still adds the rest of its
// record, and the reader stays aligned for the records after it.
TEST_F(SystemAssembly, AnEmptyFirstEdgeMapLeavesTheRestOfTheElement) {
   gauge_of_tree_edges = -1;
   materials = std::make_unique<RealMaterials>(std::vector<MATERIAL_SPEC>(1));
   ASSERT_EQ(make_files(generate_block(2, materials.get())), 1);
   number_and_profile();
   const Dense D = full_matrix(sections("element_h_matrices")[0], no_unknowns_made, false);
   _EDGE *first = v_elements[0].edges[0];
   const int gone = edge_unknown(first);
   first->potential = potential_allocate(0);
   double *h = assemble_h_matrix(profile, &field_sources, ffile_element_h_matrices);
   expect_matrix(as_matrix(h), without(D, {gone}));
   FREE(&h, "h_matrix");
}

// Two given edge potentials (coefficients 0.5 and 1) on edges of one
// element, among free edges. Each MPOTSUF source with a given surface
// potential gets the negated column of the full matrix as its load; their
// own entries go to the table's given-potential matrix and none to H. In
// AC runs of kind 2 the Hi pass leaves the couplings of the H pass.
TEST_F(SystemAssembly, GivenEdgePotentialsCoupleThroughTheSources) {
   for (const int ac : {0, 2}) {
      SCOPED_TRACE(ac);
      calculation.AC = ac;
      calculation.STATIC = ac == 0;
      gauge_of_tree_edges = -1;
      materials = std::make_unique<RealMaterials>(std::vector<MATERIAL_SPEC>(1));
      ASSERT_EQ(make_files(generate_block(2, materials.get())), 1);
      number_and_profile();
      const int n = no_unknowns_made;
      const Dense D = full_matrix(sections("element_h_matrices")[0], n, false);
      // An interior edge (it meets four hexahedra) and another edge of one
      // of its elements.
      _EDGE *given_edge[2] = {nullptr, nullptr};
      for (int k = 0; k < no_edges && given_edge[0] == nullptr; k++)
         if (edges[k].bnd == 0) given_edge[0] = &edges[k];
      ASSERT_NE(given_edge[0], nullptr);
      for (int k = 0; k < no_v_elements && given_edge[1] == nullptr; k++) {
         const _V_ELEMENT &e = v_elements[k];
         if (std::find(e.edges, e.edges + 12, given_edge[0]) == e.edges + 12) continue;
         given_edge[1] = e.edges[0] != given_edge[0] ? e.edges[0] : e.edges[1];
      }
      const double c[2] = {0.5, 1.0};
      int u[2];
      for (int g = 0; g < 2; g++) {
         u[g] = edge_unknown(given_edge[g]);
         given_edge[g]->potential = one_term_map(c[g], g + 1, A_EDGE_GIVEN);
      }
      ASSERT_NE(D[u[0] - 1][u[1] - 1], 0.0);
      no_given_potentials = 2;
      // Sources 0 and 2 carry given potentials 1 and 2; source 1 is not fixed.
      _SURFACE_SOURCE surfaces[3] = {{1, one_term_map(1.0, 1, A_EDGE_GIVEN), 0.0, 1},
                                     {2, one_term_map(1.0, 2, A_EDGE_GIVEN), 0.0, 0},
                                     {3, one_term_map(1.0, 2, A_EDGE_GIVEN), 0.0, 1}};
      std::vector<_FIELD_SOURCE> data(3);
      for (int s = 0; s < 3; s++) {
         data[s].series_no = s + 1, data[s].index = s;
         data[s].source_type = MPOTSUF_SOURCE;
         data[s].field = &surfaces[s];
      }
      field_sources = {3, data.data(), nullptr};

      double *h = assemble_h_matrix(profile, &field_sources, ffile_element_h_matrices);
      expect_matrix(as_matrix(h), without(D, {u[0], u[1]}));
      FREE(&h, "h_matrix");
      auto expect_couplings = [&] {
         EXPECT_EQ(data[1].load_vector, nullptr);
         for (int g = 0; g < 2; g++) {
            const SPARSE_VECTOR *load = data[2 * g].load_vector;
            ASSERT_NE(load, nullptr);
            std::vector<double> dense(n, 0.0);
            for (int k = 0; k < load->count; k++) dense[load->index[k]] = load->values[k];
            for (int i = 0; i < n; i++) {
               const bool given = i + 1 == u[0] || i + 1 == u[1];
               const double expected = given ? 0.0 : -c[g] * D[i][u[g] - 1];
               EXPECT_NEAR(dense[i], expected, 1e-13 * largest(D)) << "row " << i + 1;
            }
         }
         const double *mutual = field_sources.given_potential_matrix;
         ASSERT_NE(mutual, nullptr);
         for (int a = 0; a < 2; a++)
            for (int b = 0; b < 2; b++)
               EXPECT_NEAR(mutual[2 * a + b], c[a] * c[b] * D[u[a] - 1][u[b] - 1],
                           1e-13 * largest(D));
      };
      expect_couplings();
      if (ac == 2) {
         double *hi = assemble_h_matrix(profile, &field_sources, ffile_element_hi_matrices);
         for (int k = 0; k < profile->no_entries; k++) EXPECT_EQ(hi[k], 0.0);   // real mu
         FREE(&hi, "h_matrix");
         expect_couplings();
      }

      for (_FIELD_SOURCE &source : data) free_sparse_vector(source.load_vector);
      FREE(&field_sources.given_potential_matrix, "given_potential_matrix");
      field_sources = {0, nullptr, nullptr};
      free_matrix_profile(&profile);
      free_potentials();
      release_restored_model();
      materials.reset();
   }
}

// ---- C and E ----------------------------------------------------------------------

// The marker each slot of the profile should carry after a pass over the
// records: `edge_node` on edge-node pairs (0: not marked), `node_node` on
// node-node pairs, nothing on edge-edge pairs or pairs no record holds.
std::map<std::pair<int, int>, int> expected_markers(const std::vector<MATRIX_RECORD> &records,
                                                     int edge_node, int node_node) {
   std::map<std::pair<int, int>, int> marks;
   for (const MATRIX_RECORD &r : records) {
      const std::vector<LOCAL_UNKNOWN> local = local_unknowns(v_elements[r.number - 1], true);
      for (const LOCAL_UNKNOWN &p : local)
         for (const LOCAL_UNKNOWN &q : local) {
            if (p.unknown == 0 || q.unknown == 0 || (!p.node && !q.node)) continue;
            const int mark = p.node && q.node ? node_node : edge_node;
            const std::pair<int, int> slot = {std::max(p.unknown, q.unknown),
                                              std::min(p.unknown, q.unknown)};
            if (mark != 0) marks[slot] = mark;
         }
   }
   return marks;
}

void expect_markers(const _MATRIX_PROFILE *profile, const int *markers,
                    const std::map<std::pair<int, int>, int> &expected) {
   for (int i = 1; i <= profile->no_rows; i++)
      for (int k = profile->row_head_pointers[i - 1]; k < profile->row_head_pointers[i]; k++) {
         const auto found = expected.find({i, profile->index[k]});
         EXPECT_EQ(markers[k], found == expected.end() ? 0 : found->second)
             << "slot " << i << ", " << profile->index[k];
      }
}

int count_phi_unknowns() {
   int count = 0;
   for (int k = 0; k < no_nodes; k++) count += phi_unknown(&nodes[k]) != 0;
   return count;
}

// C from a conducting hexahedron amid insulators, with the electric
// potential on its nodes: P^T c P over the edges (with their signs) and
// the PHI_NODE nodes, edge-node slots marked 1 and node-node slots 2; the
// direct-current variant keeps only the node-node block. Insulators alone
// give a C of zeros and no marks.
TEST_F(SystemAssembly, ConductivityMatrixIsTheConductorsPotentialForm) {
   static const struct {
      const char *name;
      double      sigma;
      int         direct_current;
   } cases[] = {{"insulators", 0.0, 0}, {"conductor", 2e6, 0}, {"direct current", 2e6, 1}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      calculation.STATIC = 0, calculation.TRANSIENT = 1;
      Phi_gauge = Phi_gauge0 = 0;
      MATERIAL_SPEC conductor, air;
      conductor.sigma = c.sigma;
      make_two_material_block({conductor, air});
      if (HasFatalFailure()) return;
      const std::vector<MATRIX_RECORD> records = sections("element_c_matrices")[0];
      EXPECT_EQ(records.size(), c.sigma > 0 ? 1u : 0u);
      EXPECT_EQ(count_phi_unknowns(), c.sigma > 0 ? 8 : 0);
      const bool dc = c.direct_current != 0;
      const Dense D = full_matrix(records, no_unknowns_made, true,
                                  [&](const LOCAL_UNKNOWN &p, const LOCAL_UNKNOWN &q) {
                                     return !dc || (p.node && q.node);
                                  });
      // The direct-current numbering gives the edges no unknowns, which
      // would hide the edge blocks: the model is numbered with them and
      // only the assembly runs as direct current.
      Direct_Current = c.direct_current;
      std::vector<int> markers(profile->no_entries, 9);
      double *values = assemble_c_matrix(profile, markers.data());
      Direct_Current = 0;
      expect_matrix(as_matrix(values), D);
      if (c.sigma > 0) {
         EXPECT_GT(largest(D), 0.0);
      }
      expect_markers(profile, markers.data(), expected_markers(records, dc ? 0 : 1, 2));
      FREE(&values, "c_matrix");

      free_matrix_profile(&profile);
      free_potentials();
      release_restored_model();
      materials.reset();
   }
}

// E of a dielectric hexahedron amid air in a displacement-current run:
// P^T e P with edge-node slots marked 2 and node-node slots 1; its
// edge-edge block enters only in high-frequency runs. The array is
// cleared first.
TEST_F(SystemAssembly, PermittivityMatrixIsTheDielectricsPotentialForm) {
   for (const int high_frequency : {0, 1}) {
      SCOPED_TRACE(high_frequency);
      calculation.STATIC = 0, calculation.TRANSIENT = 1;
      calculation.displacement_current = 1;
      calculation.high_frequency = high_frequency;
      Phi_gauge = Phi_gauge0 = 0;
      MATERIAL_SPEC dielectric, air;
      dielectric.eps = 3 * 8.854187817e-12;
      make_two_material_block({dielectric, air});
      if (HasFatalFailure()) return;
      const std::vector<MATRIX_RECORD> records = sections("element_e_matrices")[0];
      EXPECT_EQ(records.size(), 1u);
      EXPECT_EQ(count_phi_unknowns(), 8);
      const Dense D = full_matrix(records, no_unknowns_made, true,
                                  [&](const LOCAL_UNKNOWN &p, const LOCAL_UNKNOWN &q) {
                                     return high_frequency != 0 || p.node || q.node;
                                  });
      EXPECT_GT(largest(D), 0.0);
      std::vector<double> values(profile->no_entries, 5.0);
      std::vector<int> markers(profile->no_entries, 9);
      EXPECT_EQ(assemble_e_matrix(profile, values.data(), markers.data()), values.data());
      expect_matrix(as_matrix(values.data()), D);
      expect_markers(profile, markers.data(), expected_markers(records, 2, 1));

      free_matrix_profile(&profile);
      free_potentials();
      release_restored_model();
      materials.reset();
   }
}

// A permittivity run takes H and E in one pass over both files; each
// array is the one its own assembler makes, bit for bit, with node rows in
// E or without, on one thread and on three (row ranges). Only the
// dielectric has an E record, so the pass also meets elements with an H
// record alone.
TEST_F(SystemAssembly, HAndEInOnePassAreTheirOwnAssemblers) {
   for (const int gauge : {0, 1}) {
      SCOPED_TRACE(gauge);
      calculation.STATIC = 0, calculation.TRANSIENT = 1;
      calculation.displacement_current = 1;
      calculation.high_frequency = 1;
      Phi_gauge = Phi_gauge0 = gauge;
      MATERIAL_SPEC dielectric, air;
      dielectric.eps = 3 * 8.854187817e-12;
      make_two_material_block({dielectric, air});
      if (HasFatalFailure()) return;
      const unsigned long n = (unsigned long)profile->no_entries;
      for (const int threads : {1, 3}) {
         SCOPED_TRACE(threads);
         numthreads = threads;
         double *h = assemble_h_matrix(profile, &field_sources, ffile_element_h_matrices);
         std::vector<double> e(n, 5.0), joint_e(n, 0.0);
         assemble_e_matrix(profile, e.data(), nullptr);
         double *joint_h = assemble_h_and_e_matrices(profile, &field_sources, joint_e.data());
         numthreads = 1;
         EXPECT_GT(*std::max_element(e.begin(), e.end()), 0.0);
         EXPECT_EQ(memcmp(joint_h, h, n * sizeof(double)), 0);
         EXPECT_EQ(memcmp(joint_e.data(), e.data(), n * sizeof(double)), 0);
         FREE(&h, "h_matrix");
         FREE(&joint_h, "h_matrix");
      }
      free_matrix_profile(&profile);
      free_potentials();
      release_restored_model();
      materials.reset();
   }
}

// ---- the source coupling -------------------------------------------------------------

// The rectangular pattern of free (rows) against source (columns) edge
// unknowns met in one element, over every element of the model.
_MATRIX_PROFILE *source_coupling_profile(int no_rows) {
   _MATRIX_PROFILE *profile = create_matrix_profile(no_rows);
   profile->storage_kind = PROFILE_LOWER_WITHOUT_DIAGONAL;
   _PROFILE_ROWS *rows = create_profile_rows(no_rows);
   _CONNECTION_VECTOR *free_edges = create_connection_vector(8);
   _CONNECTION_VECTOR *source_edges = create_connection_vector(8);
   for (int k = 0; k < no_v_elements; k++) {
      reset_connection(free_edges);
      reset_connection(source_edges);
      for (int j = 0; j < v_elements[k].type->no_edges; j++) {
         add_connection(v_elements[k].edges[j]->potential, A_EDGE, free_edges);
         add_connection(v_elements[k].edges[j]->potential, A_EDGE_SOURCE, source_edges);
      }
      put_numbers_in_list(free_edges, source_edges, rows);
   }
   set_profile_index(profile, rows);
   free_connection_vector(&free_edges);
   free_connection_vector(&source_edges);
   free_profile_rows(&rows);
   return profile;
}

// Interface elements couple every A_EDGE term of one edge with every
// A_EDGE_SOURCE term of another, K_ab s_a s_b c_p c_q, in both orders;
// elements without the bit add nothing though the pattern holds their
// slots; an empty pattern gives no array.
TEST_F(SystemAssembly, SourceCouplingComesFromInterfaceElementsOnly) {
   materials = std::make_unique<RealMaterials>(std::vector<MATERIAL_SPEC>(1));
   ASSERT_EQ(make_files(generate_block(2, materials.get())), 1);
   // Edge k: free unknown k + 1 and, on three edges in four, source
   // unknown k + 1, each with its own coefficient.
   for (int k = 0; k < no_edges; k++) {
      const bool source = k % 4 != 3;
      _POTENTIAL *map = potential_allocate(source ? 2 : 1);
      map->variables[0] = {1.0 + 0.1 * (k % 5), k + 1, A_EDGE};
      if (source) map->variables[1] = {0.5 + 0.25 * (k % 3), k + 1, A_EDGE_SOURCE};
      edges[k].potential = map;
   }
   const int interface_elements[] = {0, 5};
   for (int k : interface_elements) v_elements[k].interface = 1;

   Dense T(no_edges, std::vector<double>(no_edges, 0.0));
   const std::vector<MATRIX_RECORD> records = sections("element_h_matrices")[0];
   for (const MATRIX_RECORD &r : records) {
      const _V_ELEMENT &e = v_elements[r.number - 1];
      if (!e.interface) continue;
      auto K = [&](int a, int b) {
         return r.values[a >= b ? a * (a + 1) / 2 + b : b * (b + 1) / 2 + a];
      };
      for (int a = 0; a < 12; a++)
         for (int b = 0; b < 12; b++) {
            const _POTENTIAL *pa = e.edges[a]->potential, *pb = e.edges[b]->potential;
            if (pb->no_variables < 2) continue;
            const _VARIABLE &p = pa->variables[0], &q = pb->variables[1];
            T[p.unknown - 1][q.unknown - 1] += K(a, b) * signed_edge(e.directions, a) *
                                               signed_edge(e.directions, b) * p.coefficient *
                                               q.coefficient;
         }
   }

   _MATRIX_PROFILE *coupling = source_coupling_profile(no_edges);
   double *values = assemble_source_h_matrix(coupling);
   ASSERT_NE(values, nullptr);
   std::vector<std::vector<bool>> held(no_edges, std::vector<bool>(no_edges, false));
   for (int i = 0; i < no_edges; i++)
      for (int k = coupling->row_head_pointers[i]; k < coupling->row_head_pointers[i + 1]; k++) {
         const int j = coupling->index[k] - 1;
         held[i][j] = true;
         EXPECT_NEAR(values[k], T[i][j], 1e-13 * largest(T)) << "entry " << i + 1 << ", " << j + 1;
      }
   int non_zero = 0;
   for (int i = 0; i < no_edges; i++)
      for (int j = 0; j < no_edges; j++)
         if (T[i][j] != 0.0) {
            non_zero++;
            EXPECT_TRUE(held[i][j]);
         }
   EXPECT_GT(non_zero, 0);
   EXPECT_LT(non_zero, coupling->no_entries);   // the other elements' slots stay empty
   FREE(&values, "source_h_matrix");
   free_matrix_profile(&coupling);

   _MATRIX_PROFILE empty = {};
   EXPECT_EQ(assemble_source_h_matrix(&empty), nullptr);
   EXPECT_EQ(assemble_source_h_matrix(nullptr), nullptr);
}

}   // namespace
