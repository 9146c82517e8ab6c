// bench/source/bench_conductor_sources.cpp
// Conductor-source passes. The distances of the SDEFCOIL set-up: nodes of
// a part against one bounding surface of quadrilaterals (a gently curved
// sheet, normals up, the nodes above it as a part's nodes are). Argument
// 0: faces per side (141: about 2e4 faces), argument 1: nodes. The tree
// queries as the set-up makes them (one batch), one at a time, and against
// measuring every triangle, on a slice of the nodes for the latter (its
// time grows with faces x nodes); all report nanoseconds per node (the
// batch in wall-clock time). The loss pass over a grid of 50^3 hexahedra all in one ELMCUR
// volume driven by 1 or 10 sources, and the one-cycle AC average of one
// source against the per-step pass; nanoseconds per element. The current
// regularization of one source on that grid. The conduction set-up of a
// DCCURR block by step, against Eigen's CG on its matrix. A whole static
// job of an ELMCUR bar in air on a current supply, regularized, whose
// conductor preparation (the regularization, with the edge unknowns of the
// job) is timed against the field solve of the same model.
#include <benchmark/benchmark.h>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "element/element_types.h"
#include "element/gauss.h"
#include "input/read_control_input.h"
#include "main/phases.h"
#include "material/material.h"
#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/volume_domain.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "source/coil_regularization.h"
#include "source/conduction_solve.h"
#include "source/conductor_sources.h"
#include "source/field_sources.h"
#include "source/source_current_density.h"
#include "source/surface_distance.h"
#include "source/time_function.h"
#include "support/bench_child.h"
#include "support/block_mesh_deck.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

struct SHEET {
   std::vector<_NODE>                grid;
   std::vector<std::vector<_NODE *>> corners;
   std::vector<_S_ELEMENT>           elements;
   std::vector<_S_ELEMENT *>         pointers;
   std::vector<double>               points;   // 3 per node
};

SHEET make_sheet(int n, int no_points) {
   SHEET s;
   s.grid.resize((size_t)(n + 1) * (n + 1));
   for (int j = 0; j <= n; j++)
      for (int i = 0; i <= n; i++) {
         _NODE &g = s.grid[(size_t)(j * (n + 1) + i)];
         g.x = i * 1e-3, g.y = j * 1e-3, g.z = 0.01 * std::sin(i * 0.02) * std::cos(j * 0.03);
      }
   for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++)
         s.corners.push_back({&s.grid[(size_t)(j * (n + 1) + i)],
                              &s.grid[(size_t)(j * (n + 1) + i + 1)],
                              &s.grid[(size_t)((j + 1) * (n + 1) + i + 1)],
                              &s.grid[(size_t)((j + 1) * (n + 1) + i)]});
   s.elements.resize(s.corners.size());
   for (size_t k = 0; k < s.corners.size(); k++) {
      s.elements[k].type = QUAD_N4E4;
      s.elements[k].nodes = s.corners[k].data();
      s.pointers.push_back(&s.elements[k]);
   }
   std::mt19937                           random(3);
   std::uniform_real_distribution<double> across(0.0, n * 1e-3), height(0.011, 0.05);
   for (int k = 0; k < no_points; k++) {
      s.points.push_back(across(random));
      s.points.push_back(across(random));
      s.points.push_back(height(random));
   }
   return s;
}

// As the set-up takes a part's nodes: one batch, along a space-filling
// curve, on the threads OMP_NUM_THREADS gives.
void BM_SurfaceTree(benchmark::State &state) {
   SHEET               s = make_sheet((int)state.range(0), (int)state.range(1));
   std::vector<double> distances((size_t)state.range(1));
   for (auto _ : state) {
      _SURFACE_TREE *tree = build_surface_tree(s.pointers.data(), (int)s.pointers.size());
      distances_to_surface(tree, (int)state.range(1), s.points.data(), distances.data());
      free_surface_tree(&tree);
   }
   benchmark::DoNotOptimize(distances.data());
   state.counters["faces"] = (double)s.pointers.size();
   state.counters["ns_per_node"] = benchmark::Counter(
       (double)state.range(1) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}

// One query at a time in the points' random order, one thread.
void BM_SurfaceTreeLoneQueries(benchmark::State &state) {
   SHEET s = make_sheet((int)state.range(0), (int)state.range(1));
   double sum = 0.0;
   for (auto _ : state) {
      _SURFACE_TREE *tree = build_surface_tree(s.pointers.data(), (int)s.pointers.size());
      for (size_t k = 0; k < s.points.size(); k += 3)
         sum += distance_to_surface(tree, &s.points[k]);
      free_surface_tree(&tree);
   }
   benchmark::DoNotOptimize(sum);
   state.counters["faces"] = (double)s.pointers.size();
   state.counters["ns_per_node"] = benchmark::Counter(
       (double)state.range(1) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}

void BM_EveryTriangle(benchmark::State &state) {
   SHEET s = make_sheet((int)state.range(0), (int)state.range(1));
   double sum = 0.0;
   for (auto _ : state)
      for (size_t k = 0; k < s.points.size(); k += 3)
         sum += distance_to_surface_by_every_triangle(s.pointers.data(), (int)s.pointers.size(),
                                                      &s.points[k]);
   benchmark::DoNotOptimize(sum);
   state.counters["ns_per_node"] = benchmark::Counter(
       (double)state.range(1) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}

// ---- the loss passes

const int CELLS = 50;

struct CONDUCTOR_GRID {
   std::vector<_NODE>                     nodes;
   std::vector<_NODE *>                   node_pointers;
   std::vector<_V_ELEMENT>                elements;
   _MAT_PROPERTY                          material{};
   _INTERNAL_CURRENT_REGION               region{1, 2, 1.0, 5.8e7, 0};
   std::vector<_VOLUME_DOMAIN>            domains;
   std::vector<_VOLUME_DOMAINS>           sets;
   std::vector<_FIELD_SOURCE>             sources;
   std::vector<double>                    Q;
   _CG_ITERATION                          control{};
   OMEGA_CONTROL                          omega{};
   std::vector<double>                    x, x_parts;
};

int grid_node(int i, int j, int k) { return (k * (CELLS + 1) + j) * (CELLS + 1) + i; }

// The grid's nodes, elements and settings as the mesh's (the other
// benchmarks install their own).
void install_grid(CONDUCTOR_GRID *g) {
   nodes = g->nodes.data(), no_nodes = (int)g->nodes.size();
   v_elements = g->elements.data(), no_v_elements = (int)g->elements.size();
   cg_iteration = &g->control;
   far_boundary_condition = 0;
}

CONDUCTOR_GRID *conductor_grid() {
   static CONDUCTOR_GRID *g = nullptr;
   if (g != nullptr) {
      install_grid(g);
      return g;
   }
   if (global_gauss == nullptr) create_global_gauss(2, 3, 5);
   set_v_element_types();
   g = new CONDUCTOR_GRID;
   g->nodes.resize((size_t)(CELLS + 1) * (CELLS + 1) * (CELLS + 1));
   for (int k = 0; k <= CELLS; k++)
      for (int j = 0; j <= CELLS; j++)
         for (int i = 0; i <= CELLS; i++) {
            _NODE &n = g->nodes[(size_t)grid_node(i, j, k)];
            n.x = 1e-3 * i, n.y = 1e-3 * j, n.z = 1e-3 * k;
            n.bnd = k == CELLS;   // the regularization's potential is held there
         }
   const size_t no_elements = (size_t)CELLS * CELLS * CELLS;
   g->elements.resize(no_elements);
   g->node_pointers.resize(8 * no_elements);
   size_t e = 0;
   for (int k = 0; k < CELLS; k++)
      for (int j = 0; j < CELLS; j++)
         for (int i = 0; i < CELLS; i++, e++) {
            const int cell[8] = {grid_node(i, j, k),         grid_node(i + 1, j, k),
                                 grid_node(i + 1, j + 1, k), grid_node(i, j + 1, k),
                                 grid_node(i, j, k + 1),     grid_node(i + 1, j, k + 1),
                                 grid_node(i + 1, j + 1, k + 1), grid_node(i, j + 1, k + 1)};
            _V_ELEMENT &v = g->elements[e];
            v.number = (int)e + 1;
            v.type = HEXA_N8E12;
            v.material = &g->material;
            v.nodes = &g->node_pointers[8 * e];
            for (int c = 0; c < 8; c++) v.nodes[c] = &g->nodes[(size_t)cell[c]];
         }
   g->control.regularization = 0;
   g->control.iccg_conv = 1e-6;
   g->control.scaling = 1;
   install_grid(g);
   g->Q.assign(no_elements, 0.0);
   fill_source_operations();
   return g;
}

// m ELMCUR sources over the one volume, amplitude 1.
void install_sources(CONDUCTOR_GRID *g, int m) {
   g->domains.assign((size_t)m, _VOLUME_DOMAIN{});
   g->sets.assign((size_t)m, _VOLUME_DOMAINS{});
   g->sources.assign((size_t)m, _FIELD_SOURCE{});
   for (int k = 0; k < m; k++) {
      g->domains[(size_t)k].material = &g->material;
      g->domains[(size_t)k].data = &g->region;
      g->sets[(size_t)k] = _VOLUME_DOMAINS{1, &g->domains[(size_t)k]};
      _FIELD_SOURCE &s = g->sources[(size_t)k];
      s.series_no = k + 1, s.index = k, s.source_type = ELMCUR_SOURCE, s.amplitude = 1.0;
      s.operations = &ELMCUR_FUNC, s.field = &g->sets[(size_t)k];
   }
   field_sources.no_field_sources = m;
   field_sources.data = g->sources.data();
}

void per_element(benchmark::State &state) {
   state.counters["ns_per_element"] = benchmark::Counter(
       (double)CELLS * CELLS * CELLS * 1e-9,
       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LossPass(benchmark::State &state) {
   CONDUCTOR_GRID *g = conductor_grid();
   install_sources(g, (int)state.range(0));
   for (auto _ : state) cal_source_Q_in_elements(g->Q.data());
   benchmark::DoNotOptimize(g->Q.data());
   per_element(state);
}

// The AC average with its two amplitude sets from a solution of one
// unknown (the time variation stands in for the circuit).
void BM_ACAveragePass(benchmark::State &state) {
   CONDUCTOR_GRID *g = conductor_grid();
   install_sources(g, 1);
   static _WAVE_FORM      wave = {};
   static _TIME_EVOLUTION variation = {};
   wave.C[3] = -4.0, wave.C[4] = 3.0, wave.TCYCLE = 0.02;
   variation.id = 1, variation.option = OPTION_WAVE_FORM, variation.form = &wave;
   g->sources[0].time_evolution = &variation;
   g->omega.omega = 2.0 * M_PI / wave.TCYCLE;
   omega_control = &g->omega;
   static double one[1];
   solution = one, total_no_unknowns = 1;
   const double x[2] = {0.0, 0.0};
   for (auto _ : state) cal_source_Q_average_in_AC(g->Q.data(), x);
   benchmark::DoNotOptimize(g->Q.data());
   per_element(state);
}

// Frees the unknown maps and the installed mesh's pointers into them: a
// node that kept its pointer would hand the next numbering a freed map.
void forget_potentials() {
   free_potentials();
   for (int k = 0; k < no_nodes; k++) nodes[k].potential = nullptr;
}

// The current regularization of one ELMCUR source over the whole grid:
// its node unknowns, the node matrix, the right-hand side from the
// source's density, the ICCG solve and the load correction (the grid has
// no edge unknowns, so the correction itself is empty; the job rows below
// take it with the edge unknowns of a field model). Processor time.
void BM_Regularization(benchmark::State &state) {
   CONDUCTOR_GRID *g = conductor_grid();
   install_sources(g, 1);
   double load[1] = {0.0};
   for (auto _ : state) {
      forget_potentials();
      define_current_regularization_potential(&field_sources);
      current_regularize_load_vector(&g->sources[0], load);
   }
   forget_potentials();
   state.counters["unknowns"] = g->sources[0].no_regularization_unknowns;
   per_element(state);
}

// ---- the conduction set-up

// A block conductor of m^3 unit-conductivity hexahedra of 1 mm (a quarter
// of a bar: its planes x = 0 and y = 0 are left natural), its terminal the
// quadrilaterals on z = 0 made in memory, its far end z = m mm on the outer
// boundary, held at zero.
struct CONDUCTION_BLOCK {
   int                      m = 0;
   std::vector<_NODE>       nodes;
   std::vector<_NODE *>     node_pointers, corner_pointers;
   std::vector<_V_ELEMENT>  elements;
   std::vector<_V_ELEMENT *> element_pointers;
   std::vector<_S_ELEMENT>  terminal;
   _MAT_PROPERTY            material{};
   _DOMAIN_NODES            domain_nodes{};
   _DOMAIN_V_ELEMENTS       domain_elements{};
   _VOLUME_DOMAIN           domain{};
   _CG_ITERATION            control{};
};

void install_block(CONDUCTION_BLOCK *b) {
   nodes = b->nodes.data(), no_nodes = (int)b->nodes.size();
   v_elements = b->elements.data(), no_v_elements = (int)b->elements.size();
   input_s_elements = b->terminal.data(), no_input_s_elements = (int)b->terminal.size();
   far_boundary_condition = 0;
   cg_iteration = &b->control;
}

CONDUCTION_BLOCK *conduction_block(int m) {
   static CONDUCTION_BLOCK *b = nullptr;
   if (b != nullptr && b->m == m) {
      install_block(b);
      return b;
   }
   delete b;
   if (global_gauss == nullptr) create_global_gauss(2, 3, 5);
   set_v_element_types();
   b = new CONDUCTION_BLOCK;
   b->m = m;
   const int  side = m + 1;
   const auto node_at = [side](int i, int j, int k) { return (k * side + j) * side + i; };
   b->nodes.resize((size_t)side * side * side);
   for (int k = 0; k <= m; k++)
      for (int j = 0; j <= m; j++)
         for (int i = 0; i <= m; i++) {
            _NODE &n = b->nodes[(size_t)node_at(i, j, k)];
            n.x = 1e-3 * i, n.y = 1e-3 * j, n.z = 1e-3 * k;
            n.bnd = k == m;
         }
   const size_t no_elements = (size_t)m * m * m;
   b->elements.resize(no_elements);
   b->corner_pointers.resize(8 * no_elements);
   size_t e = 0;
   for (int k = 0; k < m; k++)
      for (int j = 0; j < m; j++)
         for (int i = 0; i < m; i++, e++) {
            const int cell[8] = {node_at(i, j, k),         node_at(i + 1, j, k),
                                 node_at(i + 1, j + 1, k), node_at(i, j + 1, k),
                                 node_at(i, j, k + 1),     node_at(i + 1, j, k + 1),
                                 node_at(i + 1, j + 1, k + 1), node_at(i, j + 1, k + 1)};
            _V_ELEMENT &v = b->elements[e];
            v.number = (int)e + 1, v.type = HEXA_N8E12, v.material = &b->material;
            v.nodes = &b->corner_pointers[8 * e];
            for (int c = 0; c < 8; c++) v.nodes[c] = &b->nodes[(size_t)cell[c]];
            b->element_pointers.push_back(&v);
         }
   b->terminal.resize((size_t)m * m);
   for (int j = 0; j < m; j++)
      for (int i = 0; i < m; i++) {
         _S_ELEMENT &t = b->terminal[(size_t)(j * m + i)];
         t.type = QUAD_N4E4, t.material_id = 7;
         t.nodes = b->elements[(size_t)(j * m + i)].nodes;   // the bottom face's four corners
      }
   for (_NODE &n : b->nodes) b->node_pointers.push_back(&n);
   b->domain_nodes = {(int)b->node_pointers.size(), b->node_pointers.data()};
   b->domain_elements = {(int)no_elements, b->element_pointers.data()};
   b->domain.nodes = &b->domain_nodes, b->domain.v_elements = &b->domain_elements;
   b->domain.series_no = 1;
   b->control.iccg_conv = 1e-6;
   b->control.scaling = 1;
   install_block(b);
   return b;
}

// Processor seconds of the process: the machine is shared, and a step
// that waits for a core is not slower for it. Run with OMP_NUM_THREADS=1.
double cpu_now() {
   timespec t;
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

typedef Eigen::SparseMatrix<double> _EIGEN_MATRIX;

// The lower profile (columns from 1, diagonal last) as a full Eigen matrix.
_EIGEN_MATRIX eigen_matrix(const _MATRIX_PROFILE *profile, const double *values) {
   std::vector<Eigen::Triplet<double>> t;
   t.reserve(2 * (size_t)profile->no_entries);
   for (int i = 0; i < profile->no_rows; i++)
      for (int k = profile->row_head_pointers[i]; k < profile->row_head_pointers[i + 1]; k++) {
         const int j = profile->index[k] - 1;
         t.emplace_back(i, j, values[k]);
         if (j != i) t.emplace_back(j, i, values[k]);
      }
   _EIGEN_MATRIX A(profile->no_rows, profile->no_rows);
   A.setFromTriplets(t.begin(), t.end());
   return A;
}

// One conduction set-up by step as the matrix phase runs it (numbering,
// profile, assembly, ICCG at a hundredth of ICCG_CONV 1e-6, the unit
// conductance), then Eigen's ConjugateGradient with IncompleteCholesky on
// the same matrix, load and tolerance. Processor seconds of each step as
// counters; iterations of both; the unit conductances' relative difference.
void BM_ConductionSetUp(benchmark::State &state) {
   CONDUCTION_BLOCK *b = conduction_block((int)state.range(0));
   const _CONDUCTION_DRIVE drive = {DC_CURRENT_NODE + 1, 7, 1.0, nullptr, "DCCURR", 1, 1};
   for (auto _ : state) {
      forget_potentials();
      double           start = cpu_now();
      const int        N = define_unknowns_of_conductor(&b->domain, drive);
      const double     numbering = cpu_now() - start;
      start = cpu_now();
      _MATRIX_PROFILE *profile = matrix_profile_for_conductor(N, &b->domain, drive.kind);
      const double     profiling = cpu_now() - start;
      std::vector<double> load((size_t)N + 1);
      double           E0 = 0.0;
      start = cpu_now();
      double          *values = assemble_conduction_matrix(&b->domain, profile, drive, load.data(), &E0);
      const double     assembly = cpu_now() - start;
      const _EIGEN_MATRIX A = eigen_matrix(profile, values);
      start = cpu_now();
      _SPARSE_MATRIX *matrix = create_sparse_matrix_for_regularization(N, profile->no_entries);
      set_numbers_elements_in_rows_without_diagonal(profile);
      matrix->profile = profile;
      matrix->matrix_lower = values;
      _SYSTEM_EQUATION *equation = create_system_equation_for_regularization(matrix);
      _CG_ITERATION     cg = {};
      cg.iccg_conv = 0.01 * b->control.iccg_conv, cg.accel_factor = 1.0, cg.div_factor = 10.0;
      cg.div_iterations = 10, cg.scaling = 1, cg.update_lhs_norm = 1;
      for (int k = 0; k < N; k++) equation->RHS[k] = load[(size_t)k], equation->solution[k] = 0.0;
      sparse_matrix_solver(matrix, equation->RHS, equation->solution, equation, &cg, nullptr);
      double G = E0;
      for (int k = 0; k < N; k++) G -= load[(size_t)k] * equation->solution[k];
      const double solve = cpu_now() - start;
      equation->t_matrix = nullptr;
      system_equation_free(&equation);
      free_sparse_matrix(&matrix);
      start = cpu_now();
      Eigen::ConjugateGradient<_EIGEN_MATRIX, Eigen::Lower | Eigen::Upper,
                               Eigen::IncompleteCholesky<double>>
          peer;
      peer.setTolerance(cg.iccg_conv);
      peer.compute(A);
      const Eigen::VectorXd y = peer.solve(Eigen::Map<const Eigen::VectorXd>(load.data(), N));
      const double          eigen = cpu_now() - start;
      double                G_peer = E0;
      for (int k = 0; k < N; k++) G_peer -= load[(size_t)k] * y[k];
      state.counters["unknowns"] = N;
      state.counters["numbering_s"] = numbering;
      state.counters["profile_s"] = profiling;
      state.counters["assembly_s"] = assembly;
      state.counters["iccg_s"] = solve;
      state.counters["iccg_iterations"] = cg.iterations;
      state.counters["eigen_s"] = eigen;
      state.counters["eigen_iterations"] = (double)peer.iterations();
      state.counters["G_rel_difference"] = std::fabs(G - G_peer) / G;
   }
}

// ---- conductor preparation against the field solve

// A bar of cells/2 x cells/2 hexahedra across, 50 mm wide, in air out to
// 100 mm across, spanning the model's height of cells/2 hexahedra (its
// ends on the outer boundary, where A_t = 0: an endless bar); ELMCUR
// through every bar element from face 1 to face 2 on a 1000 A current
// supply; REGULARIZATION 1, ICCG_CONV 1e-8, the given TREE_GAUGE.
std::string bar_job_input(int cells, int tree_gauge) {
   const int air = cells / 4, bar = cells - 2 * air;
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "1 0 0 0 0 0 0 0\n* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n"
        "0 0 0 0\n* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
     << tree_gauge << " 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
     << static_one_step_cards()
     << block_mesh_output_cards("0 0 0 0", 0)
     << "* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *\n-0.05 -0.025 0.025 0.05\n"
        "* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *\n-0.05 -0.025 0.025 0.05\n"
        "* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *\n0 0 0.05 0.05\n";
   for (const char *axis : {"X", "Y"})
      s << "*  " << axis << "DIV_AIR_LOWER * " << axis << "DIV_MAT  * " << axis
        << "DIV_AIR_UPPER *\n" << air << " " << bar << " " << air << "\n";
   s << "*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *\n0 " << bar << " 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nELMCUR 1 1 0 0\n1 1 2 1.0 5.8e7 0\n"
        "CIRCUIT\n1 1 0 2 2 1 0\n1\n1 0 1 0\nEND\nEND\n"
        "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        "1000 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

// The regularization once more on the job's model, as the matrix phase ran
// it: the job's regularization terms are freed first, so that the source's
// unknowns are numbered afresh.
double regularization_again(_FIELD_SOURCE *source, int n) {
   const int kind = SOURCE_REGULARIZATION_NODE + source->index;
   for (int k = 0; k < no_nodes; k++)
      if (nodes[k].potential != nullptr) remove_variable(nodes[k].potential, (_VARIABLE_TYPE)kind);
   std::vector<double> load((size_t)n, 0.0);
   const double        start = cpu_now();
   define_current_regularization_potential(&field_sources);
   current_regularize_load_vector(source, load.data());
   return cpu_now() - start;
}

// The job's phases in processor seconds: matrix making (its conductor
// preparation included), the conductor preparation once more alone on the
// same model, then the field solve. Run with OMP_NUM_THREADS=1.
void run_bar_job(const std::string &directory, Figures *out) {
   run_directory = directory.c_str();
   name_control_input = "input";
   open_files();
   initiallize_global_quantities();
   read_control_input();
   double start = cpu_now();
   pre_processing();
   (*out)["pre_s"] = cpu_now() - start;
   start = cpu_now();
   make_system_matrices();
   (*out)["make_s"] = cpu_now() - start;
   (*out)["unknowns"] = no_unknowns;
   (*out)["elements"] = no_v_elements;
   // The matrix phase has written what the solve phase reads.
   _FIELD_SOURCE *source = &field_sources.data[0];
   (*out)["preparation_s"] = regularization_again(source, no_unknowns);
   (*out)["regularization_unknowns"] = source->no_regularization_unknowns;
   start = cpu_now();
   solve_equation();
   (*out)["solve_s"] = cpu_now() - start;
   (*out)["solve_iterations"] = cg_iteration->total_iterations;
}

void BM_ConductorPreparationAgainstFieldSolve(benchmark::State &state) {
   char pattern[] = "/tmp/zendrel_bench_conductor_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::ofstream(directory + "input") << bar_job_input((int)state.range(0), (int)state.range(1));
   Figures f;
   for (auto _ : state) f = run_in_bench_child([&](Figures *out) { run_bar_job(directory, out); });
   std::filesystem::remove_all(directory);
   if (f.count("failed")) {
      state.SkipWithError("the job failed");
      return;
   }
   for (const auto &figure : f) state.counters[figure.first] = figure.second;
   state.counters["preparation_over_solve"] = f["preparation_s"] / f["solve_s"];
}

}   // namespace

BENCHMARK(BM_ConductorPreparationAgainstFieldSolve)
    ->Args({32, -1})
    ->Args({64, -1})
    ->Args({64, 0})
    ->Args({100, -1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Regularization)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ConductionSetUp)->Arg(46)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LossPass)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ACAveragePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfaceTree)->Args({141, 100000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SurfaceTreeLoneQueries)->Args({141, 100000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryTriangle)->Args({141, 200})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
