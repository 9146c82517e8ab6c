// source/program_run_support.h
// Runs of the real program for the physics tests: the program on a run
// directory the test has filled, and B at the centre of every element of
// the total region, read back from the run's "mesh_data", "potentials" and
// "solutions" in a child process (the readers set the program's globals).
// The air's B is not read back: it needs the coil's own field at the point.
#ifndef ZENDREL_TESTS_SOURCE_PROGRAM_RUN_SUPPORT_H
#define ZENDREL_TESTS_SOURCE_PROGRAM_RUN_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "element/element_types.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "mesh/mesh_dump.h"
#include "mesh/mesh_test_support.h"
#include "mesh/meshed_model.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/circuit.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/free_node_divergence.h"
#include "support/test_support.h"
#include "utility/blocked_read_write.h"
#include "utility/files.h"

// The cards of a one-step magnetostatic run up to the periodic conditions,
// and from the SOURCE block to the end, around the mesh and material cards
// of each test.
struct STATIC_RUN_CARDS {
   int potential = 0;        // POTENTIAL
   int tree_gauge = 0;       // TREE_GAUGE; REGULARIZATION follows it
   int regularization = 0;
   int parallel = 1;         // PARALLEL_NO
   int solver = 0;           // SOLVER
   int div_iterations = 100; // DIV_ITERATIONS
   int input_mesh_file = 0;  // 0 the block mesh, 2 "pre_geom"
   int quad_tri = 0;         // QUAD_TRI
   int post_processing = 0;  // POST_PROCESSING
   std::string iccg_conv = "1.e-10";   // ICCG_CONV
};

// The text with its first `from` replaced by `to`; a `from` the text does
// not hold fails the calling test (a card layout changed under it).
inline std::string replaced(std::string text, const std::string &from, const std::string &to) {
   const size_t at = text.find(from);
   EXPECT_NE(at, std::string::npos) << from;
   if (at != std::string::npos) text.replace(at, from.size(), to);
   return text;
}

inline std::string static_run_leading_cards(const STATIC_RUN_CARDS &c) {
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 "
     << c.post_processing << "\n"
     << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "1 0 0 0 0 0 0 0\n"
        "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n"
     << c.potential << " 0 0 0\n"
     << "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
     << c.tree_gauge << " " << c.regularization << " 1 0 0 0\n"
     << "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
     << "1 1 0 " << c.quad_tri << " 0 0 " << c.parallel << " 0\n"
     << "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
     << c.iccg_conv << " 1.1 10.0 " << c.div_iterations << " " << c.solver << " 0 0 0 0\n"
     << "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
        "1 0.0 1.0 0 0 0 0 0 0 0\n"
        "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
        "1 1 1 0 0 0 0\n"
        "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n"
     << c.input_mesh_file << " 0 0 0\n"
     << "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 1 1 0 0 0 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n";
   return s.str();
}

// The SOURCE block around the source cards, one constant time variation
// and no curves.
inline std::string static_run_closing_cards(const std::string &source_cards) {
   return "* SOURCE *\nSOURCE\n" + source_cards +
          "END\n* END *\nEND\n"
          "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n"
          "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
          "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
          "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
          "0 0 0 0 0\n";
}

// The CIRCUIT block of a conductor's run: series 1 on one current-driven
// supply.
const char *const ONE_CURRENT_SUPPLY = "CIRCUIT\n1 1 0 2 2 1 0\n1\n1 0 1 0\nEND\n";

// The card of a model without periodic conditions or sliding faces.
const char *const NO_PERIODIC_CARDS =
    "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
    "0 0 0 0 0 0 0 0\n";

// The material cards: the count, then the lines as the material card
// reads them.
inline std::string material_cards(int no_materials, const std::string &material_lines) {
   return "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n" + std::to_string(no_materials) +
          " 0 0\n"
          "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n" +
          material_lines;
}

// The cards of a generated block mesh of hexahedra whose three axes share
// the bounds ("air_lower mat_lower mat_upper air_upper"), with the
// divisions of each axis ("air_lower mat air_upper"); the division ratio
// cards of graded air follow them.
inline std::string block_mesh_cards(const std::string &bounds, const std::string (&divisions)[3]) {
   const char *const axes[3] = {"X", "Y", "Z"};
   std::string       s = std::string(NO_PERIODIC_CARDS) +
                   "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n";
   for (const char *axis : axes)
      s += std::string("* ") + axis + "_AIR_LOWER * " + axis + "_MAT_LOWER * " + axis +
           "_MAT_UPPER * " + axis + "_AIR_UPPER *\n" + bounds + "\n";
   for (int a = 0; a < 3; a++)
      s += std::string("*  ") + axes[a] + "DIV_AIR_LOWER * " + axes[a] + "DIV_MAT  * " + axes[a] +
           "DIV_AIR_UPPER *\n" + divisions[a] + "\n";
   return s;
}

// The cards after the leading ones of a run on a mesh file: its material
// cards and the closing cards around sources whose blocks (conductors,
// magnets, circuits) end with the SOURCE block's own END, not a COIL
// block's.
inline std::string materials_and_sources(int no_materials, const std::string &material_lines,
                                         const std::string &sources) {
   std::string closing = static_run_closing_cards(sources);
   closing.erase(closing.find("* END *\nEND\n"), 12);
   return NO_PERIODIC_CARDS + material_cards(no_materials, material_lines) + closing;
}

// A static run on "pre_geom" with the materials (their lines as the
// material card reads them) and the source cards.
inline std::string conductor_run_input(int no_materials, const std::string &material_lines,
                          const std::string &sources, int regularization = 0) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   cards.regularization = regularization;
   return static_run_leading_cards(cards) + materials_and_sources(no_materials, material_lines, sources);
}

// Post-processing on, with KORVA post files of element values in wide
// format and the files the switches of the MESH * CURRENT * MAGNETIC ...
// card (`files`, its twelve values) ask for.
inline std::string with_element_post_files(std::string s, const std::string &files) {
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n2 1 0 0 0 1 0 0 0 0\n");
   return replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n", "* COIL_FORCE *\n" + files + "\n");
}

// Element B of a run (a post file's records by element, block_records())
// is the reference run's, element by element, to 1e-6 of the largest |B|.
inline void expect_one_element_field(const std::map<int, std::vector<double>> &run,
                                     const std::map<int, std::vector<double>> &reference) {
   ASSERT_EQ(run.size(), reference.size());
   ASSERT_GT(reference.size(), 0u);
   double largest = 0.0, worst = 0.0;
   for (const auto &[element, b] : reference) {
      const auto other = run.find(element);
      ASSERT_NE(other, run.end()) << element;
      ASSERT_GE(b.size(), 3u);
      ASSERT_GE(other->second.size(), 3u);
      largest = std::max(largest, std::hypot(b[0], b[1], b[2]));
      worst = std::max(worst, std::hypot(b[0] - other->second[0], b[1] - other->second[1],
                                         b[2] - other->second[2]));
   }
   EXPECT_GT(largest, 0.0);
   EXPECT_LT(worst, 1e-6 * largest) << worst << " of " << largest;
}

// Runs the program on the directory's "input": "" when it exits 0 saying
// "job is finished", else the status and what it said.
// The values of one record of "output.json", one per output step:
// "TAG":{"NAME":{"ID":[v, ...]}} (energies: the first of each triple).
inline std::vector<double> json_values(const std::string &json, const std::string &tag,
                                const std::string &name, const std::string &id) {
   std::vector<double> values;
   const size_t t = json.find("\"" + tag + "\":{");
   if (t == std::string::npos) return values;
   const size_t n = json.find("\"" + name + "\":{", t);
   const size_t i = json.find("\"" + id + "\":[", n);
   if (n == std::string::npos || i == std::string::npos) return values;
   size_t p = i + id.size() + 4;
   int depth = 1;
   bool first_of_group = true;
   while (p < json.size() && depth > 0) {
      const char c = json[p];
      if (c == '[') {
         depth++, first_of_group = true, p++;
      } else if (c == ']') {
         depth--, p++;
      } else if (c == ',' || c == ' ') {
         p++;
      } else {
         char *end = nullptr;
         const double v = std::strtod(json.c_str() + p, &end);
         if (first_of_group) values.push_back(v);
         first_of_group = depth == 1;
         p = (size_t)(end - json.c_str());
      }
   }
   return values;
}

inline std::string run_program(const std::string &directory) {
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + directory + " input > " +
                               directory + "stdout 2>&1";
   const int status = std::system(command.c_str());
   const std::string said = read_whole_file(directory + "stdout");
   if (status == 0 && said == "job is finished\n") return "";
   return "status " + std::to_string(status) + ": " + said;
}

struct ELEMENT_B {
   std::array<double, 3> centre, B;
   std::array<double, 3> B_imaginary;   // AC runs: B of the imaginary part; else 0
};

// The materials and circuit-carrying sources of a run read back: sources
// of one kind, series 1, 2, ..., each on the power supply of its own id.
struct READ_BACK_SHAPE {
   int materials = 2;
   int source_type = COIL_SOURCE;
   int sources = 1;
   bool high_frequency = false;   // AC 4: the mesh dump holds the permittivity flags
};

// In a child process: the model of a run (by default two materials and one
// COIL source, series 1) from its "mesh_data", and the unknown maps its
// "potentials" names.
inline void read_back_model(const std::string &directory, const READ_BACK_SHAPE &shape = {}) {
   const int most = 8;
   if (shape.materials < 1 || shape.materials > most || shape.sources < 1 || shape.sources > most)
      std::exit(4);
   reset_mesh_settings();
   calculation.high_frequency = shape.high_frequency ? 1 : 0;
   run_directory = directory.c_str();
   ffile_set();
   prepare_element_kinds();
   static _MAT_PROPERTY table[most] = {};   // the dump checks the count
   mat_properties = table;
   no_mat_properties = shape.materials;
   static _CIRCUIT_PARM  parms[most] = {};
   static _POWER_SUPPLY supplies[most] = {};
   for (int k = 0; k < shape.sources; k++) {
      _FIELD_SOURCE *source = allocate_field_source();
      source->series_no = k + 1;
      source->source_type = shape.source_type;
      source->circuit_parm = &parms[k];
      // A run on current-driven supplies names them in its files.
      supplies[k].id = k + 1;
   }
   circuit.no_power_supplies = shape.sources;
   circuit.power_supplies = supplies;
   circuit.on = 1;
   global_model = set_meshed_model();
   input_mesh_file(global_model);
   ffile_open(ffile_potentials, "r");
   input_potentials(ffile_potentials);
   ffile_close(ffile_potentials);
}

// B comes from the record after `skip` others of "solutions" (a transient
// run's first is its initial state); `width` 2 reads the complex solution
// of an AC run.
inline std::vector<ELEMENT_B> total_region_B(const std::string &directory, std::string *failure,
                                             int skip = 0, int width = 1, int no_materials = 2) {
   const ChildResult child = run_in_child([&] {
      READ_BACK_SHAPE shape;
      shape.materials = no_materials;
      read_back_model(directory, shape);
      _FFILE *file = ffile_create("solutions", BINARY_FILE);
      ffile_open(file, "r");
      const _SOLUTIONS_HEADER header = pass_over_solutions_table(file);
      int moving = 0, count = 0;
      read_moving_source_words(file, &moving, &count);
      const size_t n = (size_t)header.total_no_unknowns;
      std::vector<double> x(n * (size_t)width), part(n);
      for (int record = 0; record <= skip; record++) {
         int32_t step = 0;
         double time = 0;
         blocked_read(&step, sizeof step, 1, file);
         blocked_read(&time, sizeof time, 1, file);
         blocked_read(x.data(), sizeof(double), x.size(), file);
      }
      solution = part.data();
      FILE *out = fopen((directory + "total_region_B").c_str(), "w");
      for (int k = 0; k < no_v_elements; k++) {
         const _V_ELEMENT *e = &v_elements[k];
         if (e->rgn != 0) continue;
         double B[2][3] = {};
         for (int w = 0; w < width; w++) {
            for (size_t i = 0; i < n; i++) part[i] = x[i * (size_t)width + (size_t)w];
            const double *c = e->type->center;
            B_in_a_v_element(e, c[0], c[1], c[2], B[w]);
         }
         fprintf(out, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", e->center[0],
                 e->center[1], e->center[2], B[0][0], B[0][1], B[0][2], B[1][0], B[1][1], B[1][2]);
      }
      fclose(out);
   });
   std::vector<ELEMENT_B> field;
   if (child.status != 0) {
      *failure = "read back: " + child.err;
      return field;
   }
   std::istringstream in(read_whole_file(directory + "total_region_B"));
   ELEMENT_B e;
   while (in >> e.centre[0] >> e.centre[1] >> e.centre[2] >> e.B[0] >> e.B[1] >> e.B[2] >>
          e.B_imaginary[0] >> e.B_imaginary[1] >> e.B_imaginary[2])
      field.push_back(e);
   return field;
}

// The complex A_y of a y-directed edge (its line integral over its length)
// and the z of its ends.
struct Y_EDGE_VALUE {
   double               z;
   std::complex<double> A_y;
};

// The complex solution of an AC run's one step from "solutions", its model
// read back already (re, im per unknown).
inline std::vector<double> read_back_AC_solution() {
   _FFILE *file = ffile_create("solutions", BINARY_FILE);
   ffile_open(file, "r");
   const _SOLUTIONS_HEADER header = pass_over_solutions_table(file);
   int moving = 0, count = 0;
   read_moving_source_words(file, &moving, &count);
   std::vector<double> X(2 * (size_t)header.total_no_unknowns);
   int32_t             step = 0;
   double              time = 0;
   blocked_read(&step, sizeof step, 1, file);
   blocked_read(&time, sizeof time, 1, file);
   blocked_read(X.data(), sizeof(double), X.size(), file);
   ffile_free(&file);
   return X;
}

// The AC solution of a run read back with its model (in a child process):
// every y-directed edge whose two ends lie on the plane at x.
inline std::vector<Y_EDGE_VALUE> y_edge_values(const std::string &directory,
                                               const READ_BACK_SHAPE &shape, double omega,
                                               double x, std::string *failure) {
   const ChildResult child = run_in_child([&] {
      read_back_model(directory, shape);
      const std::vector<double> X = read_back_AC_solution();
      FILE *out = fopen((directory + "y_edge_values").c_str(), "w");
      for (int k = 0; k < no_edges; k++) {
         const _NODE *p = edges[k].start, *q = edges[k].end;
         const double dy = q->y - p->y;
         if (std::fabs(p->x - x) > 1e-9 || std::fabs(q->x - x) > 1e-9 || dy == 0.0) continue;
         double re = 0, im = 0;
         A_on_an_edge_complex(omega, X.data(), &edges[k], &re, &im);
         fprintf(out, "%.17g %.17g %.17g\n", p->z, re / dy, im / dy);
      }
      fclose(out);
   });
   std::vector<Y_EDGE_VALUE> values;
   if (child.status != 0) {
      *failure = "read back: " + child.err;
      return values;
   }
   std::istringstream in(read_whole_file(directory + "y_edge_values"));
   double             z, re, im;
   while (in >> z >> re >> im) values.push_back({z, {re, im}});
   return values;
}

// The first source's load vector as "load_vector" stores it: the unknown
// count, the series number, the flag, the entry count, the positions (from
// 0) and the values.
inline std::vector<double> first_stored_load_vector(const std::string &directory) {
   FILE *file = fopen((directory + "load_vector").c_str(), "rb");
   int32_t n = 0, series = 0, flag = 0, count = 0;
   if (file == nullptr || fread(&n, 4, 1, file) != 1 || fread(&series, 4, 1, file) != 1 ||
       fread(&flag, 4, 1, file) != 1 || fread(&count, 4, 1, file) != 1 || flag != 1)
      std::exit(3);
   std::vector<int32_t> at((size_t)count);
   std::vector<double> values((size_t)count), q((size_t)n, 0.0);
   if (fread(at.data(), 4, at.size(), file) != at.size() ||
       fread(values.data(), 8, values.size(), file) != values.size())
      std::exit(3);
   fclose(file);
   for (size_t k = 0; k < at.size(); k++) q[(size_t)at[k]] = values[k];
   return q;
}

// The largest |G^T q| over |q| at the nodes whose edges all carry unknowns
// (free_node_divergence.h), q the run's stored COIL load vector; -1 with
// the failure when the run cannot be read back.
inline double stored_load_divergence(const std::string &directory, std::string *failure) {
   const ChildResult child = run_in_child([&] {
      read_back_model(directory);
      FILE *out = fopen((directory + "load_divergence").c_str(), "w");
      fprintf(out, "%.17g\n", largest_free_node_divergence(first_stored_load_vector(directory)));
      fclose(out);
   });
   if (child.status != 0) {
      *failure = "read back: " + child.err;
      return -1.0;
   }
   return std::stod(read_whole_file(directory + "load_divergence"));
}

#endif
