// The field of an ELMCUR conductor through the coupling: a long square bar
// (side W, 4 x 4 elements across, each carrying I/16 from face 1 to face
// 2) spanning the block in z, whose z faces hold A_t = 0 so that the bar
// is infinitely long, in air to about 66 W. Its load vector drives the
// stored curl-curl matrix through the project's ICCG. The flux per length between r1 = 2W and r2 = 4W on y = 0,
// from the z-edge values, is held against the square bar's own flux by
// cubature here (and the line current's closed form); the error halves
// when the mesh is halved. B at the element centres between r1 and r2
// follows mu0 I / (2 pi r). With every node on a z face no gradient is
// free, so the ungauged system is regular and needs no tree.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "matrix/element_matrix_files.h"
#include "matrix/profile_fixture.h"
#include "mesh/flux_density.h"
#include "model/volume_domain.h"
#include "settings/boundary_conditions.h"
#include "solver/plain_solve.h"
#include "source/conductor_sources.h"
#include "source/coupling_fixture.h"
#include "source/field_sources.h"
#include "source/source_load_vectors.h"
#include "system/system_profile.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double W = 0.01, LENGTH = 0.05, I = 160.0;

// Gauss-Legendre nodes and weights on [-1, 1], 20 points.
void gauss_legendre(int n, std::vector<double> *x, std::vector<double> *w) {
   x->assign((size_t)n, 0.0);
   w->assign((size_t)n, 0.0);
   for (int i = 0; i < n; i++) {
      double z = std::cos(M_PI * (i + 0.75) / (n + 0.5)), dp = 0.0;
      for (int it = 0; it < 100; it++) {
         double p0 = 1.0, p1 = z;
         for (int k = 2; k <= n; k++) {
            const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
            p0 = p1, p1 = p2;
         }
         dp = n * (z * p1 - p0) / (z * z - 1);
         const double step = p1 / dp;
         z -= step;
         if (std::fabs(step) < 1e-16) break;
      }
      (*x)[(size_t)i] = z;
      (*w)[(size_t)i] = 2.0 / ((1 - z * z) * dp * dp);
   }
}

// Over the bar's section: sum of w f(s) dA, by a product rule on 4 x 4 panels.
template <typename F>
double over_section(F &&f) {
   std::vector<double> x, w;
   gauss_legendre(20, &x, &w);
   double sum = 0.0;
   const double panel = W / 4;
   for (int pi = 0; pi < 4; pi++)
      for (int pj = 0; pj < 4; pj++)
         for (size_t a = 0; a < x.size(); a++)
            for (size_t b = 0; b < x.size(); b++) {
               const double sx = -W / 2 + panel * (pi + 0.5 * (1 + x[a]));
               const double sy = -W / 2 + panel * (pj + 0.5 * (1 + x[b]));
               sum += w[a] * w[b] * 0.25 * panel * panel * f(sx, sy);
            }
   return sum;
}

// The square bar's flux per length between (r1, 0) and (r2, 0).
double square_bar_flux(double r1, double r2) {
   const double J = I / (W * W);
   return MU0 * J / (2 * M_PI) * over_section([&](double sx, double sy) {
             return 0.5 * std::log(((r2 - sx) * (r2 - sx) + sy * sy) /
                                   ((r1 - sx) * (r1 - sx) + sy * sy));
          });
}

class ConductorField : public CouplingRun {
 protected:
   // The bar in 4 x scale cells across; air cells of the listed relative
   // sizes (each split in `scale`) out to 0.66 m; one cell in z.
   void make_bar(int scale) {
      static std::vector<double> inner, lower, upper, one;
      inner.assign((size_t)(4 * scale), 1.0);
      const double sizes[] = {0.005, 0.005, 0.005, 0.01, 0.01, 0.02, 0.04, 0.08, 0.16, 0.32};
      upper.clear();
      for (double s : sizes)
         for (int k = 0; k < scale; k++) upper.push_back(s);
      lower.assign(upper.rbegin(), upper.rend());
      const int n = (int)upper.size();
      const mesh_of_block across = {-0.66, -W / 2, W / 2, 0.66, n, lower.data(),
                                    4 * scale, inner.data(), n, upper.data()};
      one.assign(1, 1.0);
      x_mesh = y_mesh = across;
      z_mesh = mesh_of_block{0.0, 0.0, LENGTH, LENGTH, 0, nullptr, 1, one.data(), 0, nullptr};
      element_type = 0;
      gauge_of_tree_edges = -1;
      if (restored) release_restored_model();   // the previous measurement's mesh
      restored = false;
      materials_.reset();   // its table goes before the new one is installed
      materials_ = std::make_unique<RealMaterials>(std::vector<MATERIAL_SPEC>{{}, {}});
      release_read_model();
      _MESHED_MODEL *m = set_meshed_model();
      generate_block_mesh(m);
      materials_->bind(m);
      ASSERT_EQ(make_files(m), 1);
      far_boundary_condition = 0;   // A_t = 0 on the walls and the z faces
      no_unknowns_made = define_unknowns();
   }

   // The ELMCUR bar driven at unit amplitude; the solution of H x = q.
   std::vector<double> solve_bar(int scale) {
      region_ = _INTERNAL_CURRENT_REGION{1, 2, I / (16.0 * scale * scale), 0.0, 0};
      domain_ = _VOLUME_DOMAIN{};
      domain_.material = &materials_->records[0];
      domain_.data = &region_;
      domains_ = _VOLUME_DOMAINS{1, &domain_};
      fill_source_operations();
      sources_.reserve(1);
      _FIELD_SOURCE s = {};
      s.series_no = 1, s.source_type = ELMCUR_SOURCE, s.amplitude = 1.0;
      s.operations = &ELMCUR_FUNC, s.field = &domains_;
      sources_.push_back(s);
      field_sources.no_field_sources = 1;
      field_sources.data = sources_.data();
      return solve_sources();
   }

   // The load vector of source 0 and H x = q.
   std::vector<double> solve_sources(bool *converged = nullptr, int limit = 0) {
      const int n = no_unknowns_made;
      _MATRIX_PROFILE *profile = create_matrix_profile(n);
      profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
      set_global_matrix_profile(profile);
      load_verctors_and_couplings_of_field_sources(n);
      double *h = assemble_h_matrix(profile, &field_sources, ffile_element_h_matrices);
      ProfileMatrix H;
      H.n = n;
      H.row_head_pointers.assign(profile->row_head_pointers, profile->row_head_pointers + n + 1);
      H.index.assign(profile->index, profile->index + profile->no_entries);
      H.values.assign(h, h + profile->no_entries);
      for (int i = 0; i < n; i++)
         H.no_elements_in_rows.push_back(H.row_head_pointers[i + 1] - H.row_head_pointers[i] - 1);
      FREE(&h, "h_matrix");
      free_matrix_profile(&profile);
      std::vector<double> q((size_t)n, 0.0);
      expand_sparse_vector(sources_[0].load_vector, n, q.data());
      return solve_allowing_rises(H, q, converged, limit);
   }

   // solve_by_iccg, but the residual of the graded, ungauged system may
   // rise above its start for a while before it falls.
   std::vector<double> solve_allowing_rises(const ProfileMatrix &a, std::vector<double> b,
                                            bool *converged = nullptr, int limit = 0) {
      _CG_ITERATION *const         saved_control = cg_iteration;
      _NON_LINEAR_ITERATION *const saved_non_linear = non_linear_iteration;
      _CG_ITERATION                control;
      _NON_LINEAR_ITERATION        non_linear;
      set_plain_solve(&control, &non_linear);
      control.iccg_conv = 1e-10;
      control.div_factor = 1e3;
      control.div_iterations = 100000;
      control.max_iterations = limit;
      write_system_files(dir, a);
      ffile_open(ffile_system_matrices, "rb");
      ffile_open(ffile_t_matrix, "rb");
      _SYSTEM_EQUATION   *equation = system_equation_create(a.n, a.no_entries());
      std::vector<double> x((size_t)a.n, 0.0);
      _ICCGstatus         outcome = {};
      sparse_matrix_solver(t_matrix_read(equation), b.data(), x.data(), equation, &control,
                           &outcome);
      if (converged != nullptr) *converged = outcome.converged;
      else EXPECT_TRUE(outcome.converged) << outcome.iterations << " " << outcome.error;
      system_equation_free(&equation);
      ffile_close(ffile_system_matrices);
      ffile_close(ffile_t_matrix);
      forget_matrix_refills();
      cg_iteration = saved_control;
      non_linear_iteration = saved_non_linear;
      total_no_unknowns = 0;
      return x;
   }

   // A_z on the z-edge through (r, 0).
   double A_z_at(double r, const std::vector<double> &x) {
      for (int g = 0; g < no_edges; g++) {
         const _NODE *a = edges[g].start, *b = edges[g].end;
         if (std::fabs(a->x - r) > 1e-9 || std::fabs(b->x - r) > 1e-9 || std::fabs(a->y) > 1e-9 ||
             std::fabs(b->y) > 1e-9)
            continue;
         double value = 0.0;
         const _POTENTIAL *map = edges[g].potential;
         for (int v = 0; map != nullptr && v < map->no_variables; v++)
            if (map->variables[v].type == A_EDGE)
               value += map->variables[v].coefficient * x[(size_t)map->variables[v].unknown - 1];
         return (b->z > a->z ? value : -value) / LENGTH;
      }
      ADD_FAILURE() << "no z-edge at " << r;
      return 0.0;
   }

   // Flux per length and the largest relative |B| error between r1 and r2.
   void measure(int scale, double *flux, double *B_error) {
      make_bar(scale);
      if (HasFatalFailure()) return;
      const std::vector<double> x = solve_bar(scale);
      *flux = A_z_at(2 * W, x) - A_z_at(4 * W, x);
      *B_error = 0.0;
      for (int k = 0; k < no_v_elements; k++) {
         const double *c = v_elements[k].center;
         const double r = std::hypot(c[0], c[1]);
         double       B[3];
         B_at_element_center_in_total_region(&v_elements[k], x.data(), B);
         if (r < 2 * W || r > 4 * W || std::fabs(c[1]) > W / 4) continue;
         const double truth = MU0 * I / (2 * M_PI * r);
         *B_error = std::max(*B_error, std::fabs(std::hypot(B[0], B[1], B[2]) - truth) / truth);
      }
      for (_FIELD_SOURCE &s : sources_) free_sparse_vector(s.load_vector);
      sources_.clear();
   }

   // The ELMCUR square frame of the regularization runs: 6 x 6 cells of A
   // across with a 2 x 2-cell hole, 2 cells thick, arms 1..4 and corners
   // 5..8 turning the current round (faces 3 y-, 4 x+, 5 y+, 6 x-), in
   // graded air (material 9) with A_t = 0 on the walls. In a corner every
   // strand of the arms turns in its own diagonal cell and runs straight
   // through the others, so the current joins up from cell to cell.
   void make_frame(int tree) {
      static std::vector<double> six, two, lower, upper;
      const double A = 0.01;
      six.assign(6, 1.0);
      two.assign(2, 1.0);
      upper = {1, 1.5, 2.25, 3.4, 5};
      lower.assign(upper.rbegin(), upper.rend());
      x_mesh = y_mesh = mesh_of_block{-0.3, -3 * A, 3 * A, 0.3, 5, lower.data(), 6, six.data(),
                                      5, upper.data()};
      z_mesh = mesh_of_block{-0.3, -A, A, 0.3, 5, lower.data(), 2, two.data(), 5, upper.data()};
      element_type = 0;
      gauge_of_tree_edges = tree;
      if (restored) release_restored_model();
      restored = false;
      materials_.reset();
      materials_ = std::make_unique<RealMaterials>(std::vector<MATERIAL_SPEC>(9));
      release_read_model();
      _MESHED_MODEL *m = set_meshed_model();
      generate_block_mesh(m);
      const int codes[3][3] = {{5, 1, 6}, {4, 9, 2}, {8, 3, 7}};   // [row][column]
      for (int k = 0; k < m->no_v_elements; k++) {
         _V_ELEMENT &e = m->v_elements[k];
         double      c[3] = {0, 0, 0};
         for (int i = 0; i < 8; i++)
            c[0] += e.nodes[i]->x / 8, c[1] += e.nodes[i]->y / 8, c[2] += e.nodes[i]->z / 8;
         const int X = (int)std::floor((c[0] + 3 * A) / A), Y = (int)std::floor((c[1] + 3 * A) / A);
         const bool in_frame = material_id_of(&e) == 1;
         set_material_id(&e, in_frame ? strand_material(codes[Y / 2][X / 2], X, Y) : 9);
      }
      materials_->bind(m);
      ASSERT_EQ(make_files(m), 1);
      far_boundary_condition = 0;
      no_unknowns_made = define_unknowns();
   }

   // A corner cell (a, b cells from the outer sides of the vertical and
   // the horizontal arm) turns strand a where b == a; the others go on
   // along their arm.
   static int strand_material(int code, int X, int Y) {
      if (code < 5 || code > 8) return code;
      const bool left = X < 2, bottom = Y < 2;
      const int  a = left ? X : 5 - X, b = bottom ? Y : 5 - Y;
      if (a == b) return code;
      if (b > a) return left ? 4 : 2;
      return bottom ? 1 : 3;
   }

   // B at every element centre of the frame run, driven at unit amplitude.
   std::vector<double> frame_B(int tree, int regularization, bool *converged, int limit = 0) {
      make_frame(tree);
      if (HasFatalFailure()) return {};
      control_.regularization = regularization;
      const int faces[8][2] = {{6, 4}, {3, 5}, {4, 6}, {5, 3}, {5, 4}, {6, 5}, {3, 6}, {4, 3}};
      for (int k = 0; k < 8; k++) {
         frame_regions_[k] = _INTERNAL_CURRENT_REGION{faces[k][0], faces[k][1], 0.5, 0.0, 0};
         frame_domains_[k] = _VOLUME_DOMAIN{};
         frame_domains_[k].material = &materials_->records[(size_t)k];
         frame_domains_[k].data = &frame_regions_[k];
      }
      domains_ = _VOLUME_DOMAINS{8, frame_domains_};
      fill_source_operations();
      sources_.reserve(1);
      _FIELD_SOURCE s = {};
      s.series_no = 1, s.source_type = ELMCUR_SOURCE, s.amplitude = 1.0;
      s.operations = &ELMCUR_FUNC, s.field = &domains_;
      sources_.push_back(s);
      field_sources.no_field_sources = 1;
      field_sources.data = sources_.data();
      if (regularization != 0) define_current_regularization_potential(&field_sources);
      const std::vector<double> x = solve_sources(converged, limit);
      std::vector<double> B;
      for (int k = 0; k < no_v_elements; k++) {
         double b[3];
         B_at_element_center_in_total_region(&v_elements[k], x.data(), b);
         B.insert(B.end(), b, b + 3);
      }
      for (_FIELD_SOURCE &source : sources_) free_sparse_vector(source.load_vector);
      sources_.clear();
      control_.regularization = 0;
      return B;
   }

   _INTERNAL_CURRENT_REGION frame_regions_[8] = {};
   _VOLUME_DOMAIN           frame_domains_[8] = {};
   _INTERNAL_CURRENT_REGION region_ = {};
   _VOLUME_DOMAIN           domain_ = {};
   _VOLUME_DOMAINS          domains_ = {};
};

TEST_F(ConductorField, TheLongBarsFluxConvergesToItsOwnAndTheLineCurrents) {
   const double line = MU0 * I * std::log(2.0) / (2 * M_PI);
   const double square = square_bar_flux(2 * W, 4 * W);
   EXPECT_NEAR(square, line, 0.01 * line);   // a square bar is nearly a line current there
   double flux_h = 0, flux_half = 0, B_h = 0, B_half = 0;
   measure(1, &flux_h, &B_h);
   ASSERT_FALSE(HasFatalFailure());
   EXPECT_NEAR(flux_h, line, 0.02 * line);
   EXPECT_LT(B_h, 0.03);
   measure(2, &flux_half, &B_half);
   EXPECT_LT(B_half, B_h);
   EXPECT_LT(std::fabs(flux_half - square), 0.5 * std::fabs(flux_h - square))
       << flux_h << " " << flux_half << " " << square;
}

// Without a tree the system is singular, but the frame's load is
// consistent: the raw load and the regularized one both converge (within
// 2000 iterations) to the B that the tree gauge gives.
TEST_F(ConductorField, TheRegularizedFrameLoadSolvesWithoutATree) {
   bool raw_converged = false, regularized_converged = false, gauged_converged = false;
   const std::vector<double> raw = frame_B(-1, 0, &raw_converged, 2000);
   ASSERT_FALSE(HasFatalFailure());
   EXPECT_TRUE(raw_converged);
   const std::vector<double> regularized = frame_B(-1, 1, &regularized_converged);
   EXPECT_TRUE(regularized_converged);
   const std::vector<double> gauged = frame_B(0, 1, &gauged_converged);
   EXPECT_TRUE(gauged_converged);
   for (const std::vector<double> *ungauged : {&raw, &regularized}) {
      ASSERT_EQ(gauged.size(), ungauged->size());
      double largest = 0, worst = 0;
      for (size_t k = 0; k + 2 < gauged.size(); k += 3) {
         const std::vector<double> &u = *ungauged;
         largest = std::max(largest, std::hypot(gauged[k], gauged[k + 1], gauged[k + 2]));
         worst = std::max(worst, std::hypot(gauged[k] - u[k], gauged[k + 1] - u[k + 1],
                                            gauged[k + 2] - u[k + 2]));
      }
      EXPECT_GT(largest, 0.0);
      EXPECT_LT(worst, 1e-6 * largest);
   }
}

}   // namespace
