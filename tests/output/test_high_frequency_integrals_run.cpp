// Dielectric AC runs (AC 3) of the program: a dielectric cube (total
// potential) in air (reduced potential) under a uniform field, and the
// table of per-material energies and losses they print. The system is
// H - omega^2 E, so a permittivity four times larger at half the frequency
// gives the same solution. At low frequency the induced electric
// field is proportional to omega and does not depend on the permittivity of
// the cube, whose electric energy thus grows as eps omega^2.
// The element-matrix files are read back by a post-processing run of their
// own: one cut short gives partial sums and a warning, a record that does
// not fit its element is the damaged-file stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

struct DIELECTRIC_RUN {
   int         ac = 3;
   double      eps = 4.0;           // relative, of the cube
   double      frequency = 1e8;     // Hz
   const char *phases = "1 1 1 1";  // PRE_PROCESSING MAKE_SYSTEM_MATRICES SOLVE_EQUATION POST_PROCESSING
   int         step_energies = 0;   // the energy tables of each output phase, at Gauss points
};

std::string dielectric_input(const DIELECTRIC_RUN &r) {
   std::istringstream phases(r.phases);
   int                p[4] = {1, 1, 1, 1};
   for (int &x : p) phases >> x;
   std::ostringstream s;
   s.precision(17);
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n"
     << p[0] << " " << p[1] << "\n* SOLVE_EQUATION * POST_PROCESSING *\n"
     << p[2] << " " << p[3] << "\n"
     << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 "
     << r.ac << " 0 0 0 0 0\n"
     << "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-12 1.1 10.0 100 0 0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 "
     << r.step_energies << "\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* FREQUENCY *\n"
     << r.frequency << " 0 0 0\n"
     << "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n"
        "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 "
     << r.step_energies << " 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
        "* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *\n-0.3 -0.04 0.04 0.3\n"
        "* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *\n-0.3 -0.04 0.04 0.3\n"
        "* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *\n-0.3 -0.04 0.04 0.3\n"
        "*  XDIV_AIR_LOWER * XDIV_MAT  * XDIV_AIR_UPPER *\n-2 2 -2\n"
        "*  YDIV_AIR_LOWER * YDIV_MAT  * YDIV_AIR_UPPER *\n-2 2 -2\n"
        "*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *\n-2 2 -2\n"
        "* DIVISION_RATIO *\n2 1\n* DIVISION_RATIO *\n1 2\n* DIVISION_RATIO *\n2 1\n"
        "* DIVISION_RATIO *\n1 2\n* DIVISION_RATIO *\n2 1\n* DIVISION_RATIO *\n1 2\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1 0 0 0 0 "
     << r.eps << "\n2 1 0 0 1 0 0 0 0 0\n"
     << "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nUNIF 1.e-3 0 0 0\nEND\n* END *\nEND\n"
        "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 2\n"
        "*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1.0 "
     << 1.0 / r.frequency << " 0\n"
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

struct RUN_OUTPUT {
   int         status = -1;
   std::string said, listing, json, check, solutions;
};

RUN_OUTPUT run_in(const ScratchDirectory &dir, const DIELECTRIC_RUN &r) {
   write_whole_file(dir.file("input"), dielectric_input(r));
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " input > " +
                               dir.file("stdout") + " 2>&1";
   RUN_OUTPUT out;
   out.status = std::system(command.c_str());
   out.said = read_whole_file(dir.file("stdout"));
   out.listing = read_whole_file(dir.file("output"));
   out.json = read_whole_file(dir.file("output.json"));
   out.check = read_whole_file(dir.file("check"));
   if (file_exists(dir.file("solutions"))) out.solutions = read_whole_file(dir.file("solutions"));
   return out;
}

// "TAG":{"KEY":{"ID":[[v]]}} or [v]: the first number after the id.
double json_number(const std::string &json, const std::string &tag, const std::string &key,
                   const std::string &id) {
   const size_t t = json.find("\"" + tag + "\":{");
   const size_t k = t == std::string::npos ? t : json.find("\"" + key + "\":{", t);
   const size_t i = k == std::string::npos ? k : json.find("\"" + id + "\":[", k);
   if (i == std::string::npos) return NAN;
   size_t p = i + id.size() + 3;
   while (p < json.size() && (json[p] == '[' || json[p] == ' ')) p++;
   return std::strtod(json.c_str() + p, nullptr);
}

// "TAG":{"KEY":{"ID":[[v, ...], [w, ...], ...]}}: the first number of each
// group.
std::vector<double> json_groups(const std::string &json, const std::string &tag,
                                const std::string &key, const std::string &id) {
   std::vector<double> firsts;
   const size_t t = json.find("\"" + tag + "\":{");
   const size_t k = t == std::string::npos ? t : json.find("\"" + key + "\":{", t);
   const size_t i = k == std::string::npos ? k : json.find("\"" + id + "\":[", k);
   if (i == std::string::npos) return firsts;
   const size_t end = json.find("]]", i);
   for (size_t p = json.find('[', i + id.size() + 4); p < end; p = json.find('[', p + 1))
      firsts.push_back(std::strtod(json.c_str() + p + 1, nullptr));
   return firsts;
}

struct ENERGIES {
   double magnetic, electric, joule;
};
ENERGIES cube_energies(const RUN_OUTPUT &r) {
   return {json_number(r.json, "MAGNETIC_ENERGY", "ENERGY", "1"),
           json_number(r.json, "ELECTRIC_ENERGY", "ENERGY", "1"),
           json_number(r.json, "HEAT", "JOULE", "1")};
}

void expect_finished(const RUN_OUTPUT &r) {
   EXPECT_EQ(r.status, 0) << r.said;
   EXPECT_EQ(r.said, "job is finished\n");
}

// omega^2 eps is what the system sees; at low frequency the cube's field is
// that of the magnetic source alone.
TEST(HighFrequencyIntegralsRun, ElectricEnergyScalesAsPermittivityTimesOmegaSquared) {
   struct CASE {
      double eps, frequency;
   };
   const CASE cases[] = {{1.0, 1e8}, {4.0, 5e7}, {4.0, 1e8}, {1.0, 2e8}};
   ENERGIES   e[4];
   for (int k = 0; k < 4; k++) {
      ScratchDirectory dir;
      DIELECTRIC_RUN   run;
      run.eps = cases[k].eps;
      run.frequency = cases[k].frequency;
      const RUN_OUTPUT out = run_in(dir, run);
      expect_finished(out);
      // Without PHI_OPTION there are no member codes to read.
      EXPECT_FALSE(file_exists(dir.file("ce_matrix_members")));
      EXPECT_NE(out.listing.find("*** Integral average quantities in regions  ****"),
                std::string::npos);
      e[k] = cube_energies(out);
      EXPECT_GT(e[k].electric, 0.0);
      EXPECT_EQ(e[k].joule, 0.0);
   }
   // eps 4 at f / 2 against eps 1 at f: the same matrix and solution.
   EXPECT_NEAR(e[1].magnetic / e[0].magnetic, 1.0, 1e-8);
   EXPECT_NEAR(e[1].electric / e[0].electric, 1.0, 1e-8);
   // Four times the permittivity, or twice the frequency: four times the
   // electric energy, the magnetic energy unchanged, to the order (k L)^2
   // of the displacement currents of the whole cube, edges and nodes
   // (0.4 % here).
   EXPECT_NEAR(e[2].electric / e[0].electric, 4.0, 2e-2);
   EXPECT_NEAR(e[3].electric / e[0].electric, 4.0, 2e-2);
   EXPECT_NEAR(e[3].magnetic / e[0].magnetic, 1.0, 5e-3);
}

// The table's cycle averages against the instantaneous energies that the
// output phases at 0 and 90 degrees integrate from E and B at the Gauss
// points: for a sinusoid W(0) + W(90) is twice the mean.
TEST(HighFrequencyIntegralsRun, TableIsTheCycleMeanOfTheInstantaneousEnergies) {
   ScratchDirectory dir;
   DIELECTRIC_RUN   run;
   run.step_energies = 1;
   const RUN_OUTPUT out = run_in(dir, run);
   expect_finished(out);
   for (const char *tag : {"MAGNETIC_ENERGY", "ELECTRIC_ENERGY"}) {
      SCOPED_TRACE(tag);
      const std::vector<double> w = json_groups(out.json, tag, "ENERGY", "1");
      ASSERT_EQ(w.size(), 3u);
      EXPECT_GT(w[0], 0.0);
      EXPECT_NEAR(w[0], (w[1] + w[2]) / 2, 1e-10 * w[0]);
   }
}

// The table read again by a post-processing run of its own, from the files
// the first run left: cut short, then with a record that does not fit.
TEST(HighFrequencyIntegralsRun, DamagedElementMatrixFilesInPostProcessing) {
   ScratchDirectory dir;
   DIELECTRIC_RUN   run;
   const RUN_OUTPUT whole = run_in(dir, run);
   expect_finished(whole);
   const std::string e_file = read_whole_file(dir.file("element_e_matrices"));
   ASSERT_GT(e_file.size(), 100u);
   run.phases = "0 0 0 1";

   write_whole_file(dir.file("element_e_matrices"), e_file.substr(0, e_file.size() / 2));
   const RUN_OUTPUT cut = run_in(dir, run);
   expect_finished(cut);
   EXPECT_NE(cut.check.find("*** warning *** file element_e_matrices ends early; the sums are "
                            "partial.\n"),
             std::string::npos)
       << cut.check;
   const double partial = cube_energies(cut).electric, all = cube_energies(whole).electric;
   EXPECT_GT(partial, 0.0);
   EXPECT_LT(partial, all);
   EXPECT_EQ(cube_energies(cut).magnetic, cube_energies(whole).magnetic);

   // The first record's count, one more than its element holds.
   std::string misfit = e_file;
   int32_t     count = 0;
   misfit.copy(reinterpret_cast<char *>(&count), sizeof count, 4);
   count += 1;
   misfit.replace(4, sizeof count, reinterpret_cast<const char *>(&count), sizeof count);
   int32_t number = 0;
   misfit.copy(reinterpret_cast<char *>(&number), sizeof number, 0);
   write_whole_file(dir.file("element_e_matrices"), misfit);
   const RUN_OUTPUT damaged = run_in(dir, run);
   EXPECT_NE(damaged.status, 0);
   const std::string message = "****  file element_e_matrices is damaged (element " +
                               std::to_string(number) + "). Job stops. ****\n";
   EXPECT_NE(damaged.said.find(message), std::string::npos) << damaged.said;
}

}   // namespace
