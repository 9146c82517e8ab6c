// output/scalar_run_support.h
// Runs of the real program for electrostatic, current-conduction and heat
// tests: the control input around a test's materials and sources, brick
// meshes with electrode faces, the JSON totals of the listing, and the node
// potentials (temperatures) read back from the run's work files in a child.
#ifndef ZENDREL_TESTS_OUTPUT_SCALAR_RUN_SUPPORT_H
#define ZENDREL_TESTS_OUTPUT_SCALAR_RUN_SUPPORT_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "input/read_control_input.h"
#include "main/phases.h"
#include "mesh/field_values.h"
#include "mesh/meshed_model.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "source/field_sources.h"
#include "support/korva_bricks.h"
#include "support/test_support.h"
#include "utility/blocked_read_write.h"
#include "utility/files.h"

const double EPS0 = 8.854187817e-12;

struct SCALAR_RUN {
   int static_kind = 2;   // 2 electrostatic, 3 current conduction, 4 heat
   int far_boundary = 1;
   std::string bn0_planes;   // plane cards "CX CY CZ C\n", one a line
   std::string materials;    // the material cards after the count card
   int no_materials = 1;
   std::string sources;      // the SOURCE block's cards
   std::vector<double> time_values = {1.0};   // constant value of TIME_ID 1, 2 ...
   int jobs[4] = {1, 1, 1, 1};   // PRE_PROCESSING, MAKE, SOLVE, POST
   int post_switch = 2;          // the CURRENT column (E of electrostatic runs)
   int no_steps = 1;             // static steps at t = 1, 2 ...
   int temp_depend = 0;          // TEMP_DEPEND
   std::string sigma_tables = "0\n";   // the tables after "* NO_SIGMA_DEPENDENT_CURVES *"
};

inline std::string scalar_run_input(const SCALAR_RUN &r) {
   const int no_planes = (int)std::count(r.bn0_planes.begin(), r.bn0_planes.end(), '\n');
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n"
     << r.jobs[0] << " " << r.jobs[1] << "\n* SOLVE_EQUATION * POST_PROCESSING *\n"
     << r.jobs[2] << " " << r.jobs[3] << "\n"
     << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
     << r.static_kind << " 0 0 0 0 0 " << r.temp_depend << " 0\n"
     << "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n0 0 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-14 1.1 10.0 100 0 0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
     << r.no_steps << " 0.0 1.0 0 0 0 0 0 0 0\n"
     << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
     << "1 " << r.no_steps << " 1 0 0 0 0\n* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n2 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "1 1 1 0 0 1 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
     << "0 " << (r.static_kind == 4 ? 0 : r.post_switch) << " 0 0 0 0 0 "
     << (r.static_kind == 4 ? 1 : 0) << " 0 0 0 0\n"
     << "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 "
     << (r.static_kind == 3 ? 1 : 0) << " 0 0\n"
     << "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
     << "* FAR_BOUNDARY_CONDITION *\n" << r.far_boundary << "\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
     << "* NO_BN0_PLANES *\n" << no_planes << "\n"
     << (no_planes > 0 ? "*  CX  *  CY  *  CZ  *  C(m)  *\n" + r.bn0_planes : std::string())
     << "* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
     << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n" << r.no_materials << " 0 0\n"
     << r.materials << "* SOURCE *\nSOURCE\n" << r.sources << "END\n* NO_DATA *\n"
     << r.time_values.size() << " 0\n";
   for (size_t k = 0; k < r.time_values.size(); k++)
      s << "* TIME_ID * OPTION *\n" << k + 1 << " 0\n"
        << "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        << r.time_values[k] << " 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
   s << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   if (r.temp_depend != 0) s << "* NO_SIGMA_DEPENDENT_CURVES *\n" << r.sigma_tables;
   return s.str();
}

// The grid lines a..b in n equal steps.
inline std::vector<double> grid_lines(double a, double b, int n) {
   std::vector<double> v;
   for (int i = 0; i <= n; i++) v.push_back(a + (b - a) * i / n);
   return v;
}

// Quadrilaterals of `id` on the grid face i = const (normal along x),
// j = const or k = const, over all cells of the face.
inline void add_face(KORVA_BRICKS *m, int id, char axis, int at) {
   const int nx = (int)m->x.size() - 1, ny = (int)m->y.size() - 1, nz = (int)m->z.size() - 1;
   if (axis == 'x')
      for (int k = 0; k < nz; k++)
         for (int j = 0; j < ny; j++)
            m->quads.push_back({id, m->node(at, j, k), m->node(at, j, k + 1), m->node(at, j + 1, k + 1),
                                m->node(at, j + 1, k)});
   if (axis == 'y')
      for (int k = 0; k < nz; k++)
         for (int i = 0; i < nx; i++)
            m->quads.push_back({id, m->node(i, at, k), m->node(i + 1, at, k), m->node(i + 1, at, k + 1),
                                m->node(i, at, k + 1)});
   if (axis == 'z')
      for (int j = 0; j < ny; j++)
         for (int i = 0; i < nx; i++)
            m->quads.push_back({id, m->node(i, j, at), m->node(i + 1, j, at), m->node(i + 1, j + 1, at),
                                m->node(i, j + 1, at)});
}

// The value after "KEY":{"id":[ of the JSON summary; NaN when missing.
inline double json_value(const std::string &json, const std::string &tag, const std::string &key,
                         const std::string &id) {
   size_t at = json.find("\"" + tag + "\":");
   if (at == std::string::npos) return NAN;
   at = json.find("\"" + key + "\":", at);
   if (at == std::string::npos) return NAN;
   at = json.find("\"" + id + "\":[", at);
   if (at == std::string::npos) return NAN;
   return std::strtod(json.c_str() + at + id.size() + 4, nullptr);
}

struct NODE_POTENTIAL {
   double x, y, z, V;
};

// In a child: a finished run's settings, model and unknown numbering
// through the program's own pre-processing, as a later job reads them.
inline void pre_process_finished_run(const std::string &directory) {
   run_directory = directory.c_str();
   open_files();
   initiallize_global_quantities();
   read_control_input();
   job_task.PRE_PROCESSING = 0;
   pre_processing();
   ffile_open(ffile_potentials, "r");
   input_potentials(ffile_potentials);
   ffile_close(ffile_potentials);
}

// In a child: the run's model, numbering and first solution, then every
// node's potential (temperature) at t = 1 with the given potentials of the
// sources.
inline std::vector<NODE_POTENTIAL> node_values(const std::string &directory, std::string *failure) {
   const std::string out = directory + "node_values";
   const ChildResult child = run_in_child([&] {
      pre_process_finished_run(directory);
      set_amplitude_of_field_sources(1.0);
      _FFILE *file = ffile_create("solutions", BINARY_FILE);
      ffile_open(file, "r");
      const _SOLUTIONS_HEADER header = pass_over_solutions_table(file);
      int moving = 0, count = 0;
      read_moving_source_words(file, &moving, &count);
      std::vector<double> x((size_t)header.total_no_unknowns + 1);
      int32_t step = 0;
      double  time = 0;
      blocked_read(&step, sizeof step, 1, file);
      blocked_read(&time, sizeof time, 1, file);
      blocked_read(x.data(), sizeof(double), (size_t)header.total_no_unknowns, file);
      solution = x.data();
      FILE *f = fopen(out.c_str(), "w");
      for (int k = 0; k < no_nodes; k++)
         fprintf(f, "%.17g %.17g %.17g %.17g\n", nodes[k].x, nodes[k].y, nodes[k].z,
                 V_at_a_node_electro_static(&nodes[k]));
      fclose(f);
   });
   std::vector<NODE_POTENTIAL> values;
   if (child.status != 0) {
      *failure = child.err;
      return values;
   }
   std::istringstream in(read_whole_file(out));
   for (NODE_POTENTIAL v; in >> v.x >> v.y >> v.z >> v.V;) values.push_back(v);
   return values;
}

// Runs the program: "" when it exits 0 saying "job is finished".
inline std::string run_scalar_program(const std::string &directory) {
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + directory + " input > " +
                               directory + "stdout 2>&1";
   const int status = std::system(command.c_str());
   const std::string said = read_whole_file(directory + "stdout");
   if (status == 0 && said == "job is finished\n") return "";
   return "status " + std::to_string(status) + ": " + said;
}

#endif
