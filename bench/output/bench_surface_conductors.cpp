// bench/output/bench_surface_conductors.cpp
// Conducting sheets and impedance surfaces on meshes of n x n bricks in
// plane.
//
// The sheet: n x n x 6 bricks, each cut into six tetrahedra, of a poor
// conductor (sigma 1e3, total potential) about a sheet of 2 n^2 triangles
// in the middle plane (n = 100: 20k triangles in 360k tetrahedra). The
// job is made up to its AC system in a child; then, timed: the volume C
// matrix assembly, the sheet matrix, the sheet set a post-processing pass
// builds once (sides, kept conductances and point functions, sheet_set_s), and on a
// made-up field the sheet losses with the J x B forces of every sheet
// element, and one pass of B over every volume element at its centre.
// Figures: sheet_over_c (aim <= 0.1), results_over_B (aim <= 0.2),
// set_over_B (once per pass, for scale).
//
// The impedance surface: n x n x 7 hexahedra of air over n x n impedance
// quadrilaterals (n = 141: 20k) of a saturating surface (NON_LINEAR 2, a straight curve)
// under a uniform tangential field. Timed: one linear AC solve with the
// impedance terms at a zero field, the impedance assembly, and one
// iteration of the surface-impedance loop from zero. Figures:
// impedance_over_solve (aim <= 0.05), iteration_over_solve (aim <= 1.2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "element/element_types.h"
#include "main/ac_calculation.h"
#include "main/compaction.h"
#include "main/non_linear_ac_iteration.h"
#include "material/material.h"
#include "matrix/element_matrix_files.h"
#include "matrix/impedance_matrix.h"
#include "matrix/sparse_matrix.h"
#include "matrix/thin_conductor_matrix.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "output/thin_conductor.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "support/bench_child.h"
#include "support/bench_job.h"
#include "utility/allocate.h"

namespace {

// ---- the meshes -----------------------------------------------------------------------

// KORVA cells over [0, 0.1]^2 with the given z lines: hexahedra, or each
// brick cut into six tetrahedra along its main diagonal (the cuts of
// neighbours meet); quadrilaterals of SMAT 31 on the plane
// z = z[sheet_layer], or their two triangles; the cells below
// `total_layers` are material 1, the rest 2.
struct BRICKS {
   int                 n;
   std::vector<double> z;
   int                 sheet_layer, total_layers;
   bool                tetrahedra;

   int node(int i, int j, int k) const { return 1 + i + (n + 1) * (j + (n + 1) * k); }
   double coordinate(int i, int j, int k, int c) const {
      return c == 0 ? 0.1 * i / n : c == 1 ? 0.1 * j / n : z[(size_t)k];
   }
   // The four corners of a path from corner 000 to 111 of brick (i, j, k),
   // by its axis order, turned to a positive volume.
   std::vector<int> kuhn(int i, int j, int k, const int *axes) const {
      int p[3] = {i, j, k};
      std::vector<int> corners = {node(p[0], p[1], p[2])};
      std::vector<std::vector<double>> x = {{coordinate(p[0], p[1], p[2], 0), coordinate(p[0], p[1], p[2], 1),
                                             coordinate(p[0], p[1], p[2], 2)}};
      for (int step = 0; step < 3; step++) {
         p[axes[step]]++;
         corners.push_back(node(p[0], p[1], p[2]));
         x.push_back({coordinate(p[0], p[1], p[2], 0), coordinate(p[0], p[1], p[2], 1),
                      coordinate(p[0], p[1], p[2], 2)});
      }
      double a[3], b[3], c[3];
      for (int d = 0; d < 3; d++) a[d] = x[1][d] - x[0][d], b[d] = x[2][d] - x[0][d], c[d] = x[3][d] - x[0][d];
      const double volume = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                            a[2] * (b[0] * c[1] - b[1] * c[0]);
      if (volume < 0) std::swap(corners[1], corners[2]);
      return corners;
   }

   std::string text() const {
      std::ostringstream s;
      const int          nz = (int)z.size();
      s << "UNIT MM\nGRID    (I8,3E16.8)\n";
      char line[128];
      for (int k = 0; k < nz; k++)
         for (int j = 0; j <= n; j++)
            for (int i = 0; i <= n; i++) {
               snprintf(line, sizeof line, "%8d%16.8E%16.8E%16.8E\n", node(i, j, k),
                        1e3 * coordinate(i, j, k, 0), 1e3 * coordinate(i, j, k, 1),
                        1e3 * coordinate(i, j, k, 2));
               s << line;
            }
      s << "      -1\nCONC    (8I8)\n";
      int       number = 0;
      const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
      for (int k = 0; k + 1 < nz; k++)
         for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
               const int m = k < total_layers ? 1 : 2;
               if (tetrahedra) {
                  for (const auto &axes : orders) {
                     const std::vector<int> t = kuhn(i, j, k, axes);
                     snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d\n", ++number, 304, m, t[0],
                              t[1], t[2], t[3]);
                     s << line;
                  }
                  continue;
               }
               snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d\n%8d%8d%8d\n", ++number, 308, m,
                        node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k),
                        node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1),
                        node(i, j + 1, k + 1));
               s << line;
            }
      const int k = sheet_layer;
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++) {
            const int a = node(i, j, k), b = node(i + 1, j, k), c = node(i + 1, j + 1, k),
                      d = node(i, j + 1, k);
            if (tetrahedra) {
               const int first = ++number, second = ++number;
               snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d\n%8d%8d%8d%8d%8d%8d\n", first, 203,
                        31, a, b, c, second, 203, 31, a, c, d);
            } else {
               snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d\n", ++number, 204, 31, a, b, c, d);
            }
            s << line;
         }
      s << "      -1\n";
      return s.str();
   }
};

std::string control_input(const std::string &analysis, double frequency,
                          const std::string &planes, const std::string &materials,
                          const std::string &source, const std::string &curves) {
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
     << analysis
     << "\n* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-8 1.1 10.0 100 0 0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-6 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* FREQUENCY *\n"
     << frequency
     << " 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n"
        "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n2 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 1 0 0 1 0 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n* FAR_BOUNDARY_CONDITION *\n0\n"
        "* DISTANCE_JUDGE(m) *\n1.e-6\n"
     << planes << "* NO_A0_LINES *\n0\n"
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
     << materials << "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\n" << source
     << "\nEND\n* END *\nEND\n* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 2\n"
        "*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1.0 0.02 0\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
     << curves;
   return s.str();
}

const char MATERIAL_CARD[] =
    "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * "
    "SIGMA_DEPEND_ID * EPS *\n";

std::string sheet_job(int n) {
   std::vector<double> z;
   for (int k = -3; k <= 3; k++) z.push_back(0.005 * k);
   std::ofstream("pre_geom") << BRICKS{n, z, 3, 6, true}.text();
   return control_input(
       "0 0 1 0 0 0 0 0", 50.0, "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n",
       std::string("* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 1\n") + MATERIAL_CARD +
           "1 0 0 1.e3 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
           "* SMAT_ID*TYPE*  SIGMA  *  MU   *  THICK * SIGMA_DEPEND *\n31 3 1.e6 1 0.0005 0\n",
       "UNIF 0 0 0.01 0", "0 0 0 0 0\n");
}

std::string impedance_job(int n) {
   std::ofstream("pre_geom") << BRICKS{n, {0, 0.005, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06}, 0, 3, false}.text();
   return control_input(
       "0 0 1 0 0 2 0 0", 1e4,
       "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n0 1 0 0\n0 1 0 0.1\n"
       "* NO_HT0_PLANES *\n3\n*  CX  *  CY  *  CZ  *  C(m)  *\n1 0 0 0\n1 0 0 0.1\n0 0 1 0.06\n",
       std::string("* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 1\n") + MATERIAL_CARD +
           "1 0 0 0 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
           "* SMAT_ID*TYPE*  SIGMA  *  MU   *IMP_TYPE or THICK *\n31 1 5.8e7 1 1\n"
           "*B_H_CURVE * AGARWAL *   K  *    HK  *\n1 1 0 0\n",
       "UNIF 1.2566370614359173e-3 0 0 0",
       "1 0 0 0 0\n* BH_CURVE_ID * NO_DATA *\n1 3\n*   H_AT/M     *      B_T    *\n0 0\n"
       "1000 1.2566370614359173e-3\n100000 1.2566370614359173e-1\n");
}

// ---- the timed parts ------------------------------------------------------------------

// The run directory: the job's own, made current; run_directory keeps
// pointing into this string.
const std::string HERE = "./";

template <typename BODY>
double timed(BODY body) {
   const auto start = std::chrono::steady_clock::now();
   body();
   return seconds_since(start);
}

// The field of one instant of the complex solution X: its real part and
// the time derivative -omega Im.
void instant_of(const double *X, int n, double omega, std::vector<double> &x,
                std::vector<double> &x_dot) {
   x.resize((size_t)n);
   x_dot.resize((size_t)n);
   for (int i = 0; i < n; i++) x[(size_t)i] = X[2 * i], x_dot[(size_t)i] = -omega * X[2 * i + 1];
   solution = x.data();
   t_dot_of_solution = x_dot.data();
}

void sheet_figures(Figures *out) {
   run_job_to_matrices(HERE, out);
   compaction_enabled = 0;   // the results below walk the whole mesh
   _SYSTEM_EQUATION      *equation = make_AC_equation();
   const _MATRIX_PROFILE *profile = equation->t_matrix->profile;
   double                *c = nullptr;
   (*out)["c_matrix_s"] = timed([&] { c = assemble_c_matrix(profile, nullptr); });
   (*out)["sheet_matrix_s"] = timed([&] { assemble_thin_conductor_matrix(c, profile, false); });
   FREE(&c, "c_matrix");
   // The whole box is total potential, so the source drives nothing: the
   // routines time the same on any field, here a made-up one.
   std::vector<double> X(2 * (size_t)total_no_unknowns), x, x_dot;
   for (size_t k = 0; k < X.size(); k++) X[k] = 1e-6 * (double)((k * 7919) % 101);
   instant_of(X.data(), total_no_unknowns, omega_control->omega, x, x_dot);
   // The set of a post-processing pass, built once per pass as the output
   // builds it: the sides of every sheet and its kept conductances and point functions.
   _THIN_CONDUCTOR_ELEMENT_SET *set = nullptr;
   (*out)["sheet_set_s"] = timed([&] {
      set = set_thin_conductor_set(global_model);
      keep_thin_conductor_geometry(set);
   });
   thin_conductor_set = set;
   std::vector<double> q_elements((size_t)set->no_elements + 1), q_regions((size_t)no_smat_properties + 1);
   std::vector<double> values(3 * 9 + 1);
   (*out)["sheet_losses_s"] =
       timed([&] { Q_in_thin_conductor_elements(q_elements.data(), q_regions.data()); });
   (*out)["sheet_forces_s"] = timed([&] {
      for (int k = 0; k < set->no_elements; k++)
         force_J_B_on_thin_conductor_element(&set->elements[k], values.data());
   });
   (*out)["sheet_results_s"] = (*out)["sheet_losses_s"] + (*out)["sheet_forces_s"];
   double B_sum = 0.0;
   (*out)["B_pass_s"] = timed([&] {
      for (int k = 0; k < no_v_elements; k++) {
         const _V_ELEMENT *e = &v_elements[k];
         double            B[3];
         B_in_a_v_element(e, e->type->center[0], e->type->center[1], e->type->center[2], B);
         B_sum += B[2];
      }
   });
   (*out)["B_sum"] = B_sum;
   (*out)["sheet_elements"] = set->no_elements;
   (*out)["volume_elements"] = no_v_elements;
   thin_conductor_set = nullptr;
   free_thin_conductor_set(set);
   system_equation_free(&equation);
}

void impedance_figures(Figures *out) {
   run_job_to_matrices(HERE, out);
   _SYSTEM_EQUATION      *equation = make_AC_equation();
   _SPARSE_MATRIX        *matrix = equation->t_matrix;
   const _MATRIX_PROFILE *profile = matrix->profile;
   const double           omega = omega_control->omega;
   const unsigned long    doubles = 2ul * (unsigned long)total_no_unknowns;
   std::vector<double>    zero(doubles, 0.0), rhs(equation->RHS, equation->RHS + doubles);
   (*out)["impedance_matrix_s"] = timed([&] {
      assemble_impedance_matrix(omega, matrix->matrix_lower, profile->row_head_pointers,
                                profile->index, NONLINEAR_IMPEDANCE_TERMS, zero.data());
   });
   _ICCGstatus status = {0, 0.0, false};
   (*out)["ac_solve_s"] = timed([&] {
      sparse_matrix_solver(matrix, equation->RHS, equation->solution, equation, cg_iteration, &status);
   });
   for (unsigned long k = 0; k < doubles; k++) equation->solution[k] = 0.0, equation->RHS[k] = rhs[k];
   non_linear_iteration->NO_ITERATIONS = 1;
   (*out)["iteration_s"] = timed([&] {
      loop_of_non_linear_AC_iteration(omega, equation->RHS, equation->solution, equation);
   });
   free_non_linear_AC_iteration();
   (*out)["impedance_elements"] = no_impedance_elements;
   (*out)["unknowns"] = no_unknowns;
   system_equation_free(&equation);
}

// The job written by write_job (its mesh, and the control input it
// returns) into a fresh directory, run there in a child.
void run_in_directory(benchmark::State &state, const std::function<std::string()> &write_job,
                      void (*figures)(Figures *)) {
   char pattern[] = "/tmp/zendrel_bench_surface_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::filesystem::path directory(pattern), here = std::filesystem::current_path();
   std::filesystem::current_path(directory);
   const std::string input = write_job();
   std::ofstream("input") << input;
   Figures f;
   for (auto _ : state) f = run_in_bench_child(figures);
   std::filesystem::current_path(here);
   std::filesystem::remove_all(directory);
   if (f.count("failed")) {
      state.SkipWithError("the job failed");
      return;
   }
   for (const auto &figure : f) state.counters[figure.first] = figure.second;
   if (f.count("c_matrix_s") != 0) {
      state.counters["sheet_over_c"] = f["sheet_matrix_s"] / f["c_matrix_s"];
      state.counters["results_over_B"] = f["sheet_results_s"] / f["B_pass_s"];
      state.counters["set_over_B"] = f["sheet_set_s"] / f["B_pass_s"];
   } else {
      state.counters["impedance_over_solve"] = f["impedance_matrix_s"] / f["ac_solve_s"];
      state.counters["iteration_over_solve"] = f["iteration_s"] / f["ac_solve_s"];
   }
}

void BM_sheet(benchmark::State &state) {
   const int n = (int)state.range(0);
   run_in_directory(state, [n] { return sheet_job(n); }, sheet_figures);
}

void BM_impedance_surface(benchmark::State &state) {
   const int n = (int)state.range(0);
   run_in_directory(state, [n] { return impedance_job(n); }, impedance_figures);
}

}  // namespace

BENCHMARK(BM_sheet)->Arg(32)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_impedance_surface)->Arg(48)->Arg(141)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
