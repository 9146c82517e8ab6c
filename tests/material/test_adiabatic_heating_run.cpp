// Adiabatic heating through the real program. A quarter of a conducting
// cylinder (R = 10 mm, 100 mm long, "gmsh/cylinder_quarter.nas") stands in
// an axial uniform field ramping at dB/dt = 1e4 T/s for 1 s, in 10 steps
// and in 20. Its
// resistivity follows rho(T) = rho0 (1 + alpha (T - 20)), given as a
// conductivity table every 5 K, and DENSITY c = 3.5e6 J/(m^3 K).
// Truth: the induced field is E = (dB/dt) r / 2 (the conductor's own field
// is negligible: mu0 sigma R^2 is about 1e-5 s), which the prisms' edge
// functions hold exactly; so each element heats by c dT/dt = <E^2>/rho(T)
// with <E^2> its own mean of (dB/dt)^2 r^2 / 4, whence
//    T - 20 = (sqrt(1 + 2 alpha <E^2> t / (c rho0)) - 1) / alpha.
// Each step heats with the temperature it was solved with, so the error is
// first order in the step. With a constant c the heat the elements store
// is the sum over the steps of the printed Joule loss times the step.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/run_directory_support.h"

namespace {

const double RADIUS = 0.01, LENGTH = 0.1, B_RATE = 1.0e4, RHO0 = 1.0e-5, ALPHA = 4.0e-3;
const double DENSITY = 1000.0, HEAT_CAPACITY = 3500.0, T0 = 20.0;
const double VOLUMETRIC_HEAT = DENSITY * HEAT_CAPACITY;

// The conductivity table, TYPE 1: every 2.5 K from 20 to 120.
std::string conductivity_table() {
   std::ostringstream s;
   s.precision(17);
   s << "* NO_SIGMA_DEPENDENT_CURVES *\n1\n* CURVE_ID * NO_DATA * TYPE *\n1 41 1\n"
        "* DENSITY[kg/m3] *\n"
     << DENSITY << "\n* TEMPERATURE * SIGMA *\n";
   for (int k = 0; k <= 40; k++) {
      const double t = T0 + 2.5 * k;
      s << t << " " << 1.0 / (RHO0 * (1.0 + ALPHA * (t - T0))) << " " << HEAT_CAPACITY << "\n";
   }
   return s.str();
}

// A transient job of `steps` steps of dt over the ramp B_z = 1e4 t; the
// planes x = 0 and y = 0 keep B tangential, the far faces are natural.
std::string heating_input(int steps, double dt, int pre_processing, int solve, int non_linear) {
   std::ostringstream s;
   s.precision(17);
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n"
     << pre_processing << " " << pre_processing << "\n* SOLVE_EQUATION * POST_PROCESSING *\n"
     << solve << " 1\n"
     << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 0 1 0 "
     << non_linear << " 1 0\n"
     << "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-10 1.1 10.0 100 0 1 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
     << (non_linear ? "1.e-9" : "1.e-4") << " 1.0 30 0 0 0 0 0\n"
     << "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
     << steps << " 0 " << dt << " 0 0 0 0 0 0 0\n"
     << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
        "1 "
     << steps << " 1 1 0 0 0\n"
     << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n3 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "2 1 0 0 0 0 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 1 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 1 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n1\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n1 0 0 0\n0 1 0 0\n"
        "* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 0 " << 1.0 / RHO0 << " 1 0 0 0 1 0\n2 1 0 0 1 0 0 0 0 0\n"
     << "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nUNIF 0 0 " << B_RATE << " 0\nEND\n* END *\nEND\n"
     << "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n0 1 0 0 0 0 0\n"
        "*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n"
     << conductivity_table();
   return s.str();
}

// Every conducting element starts at 20 and stays there in time.
const char *const START_TEMPERATURE =
    "* NO_STEPS * TYPE * NO_DATA * INPUT_TYPE * FORMAT * REDIRECT *\n1 1 1 0 0 0\n1\n0 20\n";

// The prisms of the fixture: their bottom triangles and heights.
struct PRISM {
   int                              material = 0;
   std::array<std::array<double, 3>, 6> corner{};
};

std::map<int, PRISM> read_prisms(const std::string &mesh) {
   std::map<int, std::array<double, 3>> grid;
   std::map<int, PRISM>                 prisms;
   std::istringstream                   in(mesh);
   std::string                          line, next;
   std::vector<std::pair<int, std::array<int, 7>>> connectivity;
   while (std::getline(in, line)) {
      if (line.rfind("GRID*", 0) == 0 && std::getline(in, next)) {
         grid[std::stoi(line.substr(8, 16))] = {std::stod(line.substr(40, 16)),
                                                std::stod(line.substr(56, 16)),
                                                std::stod(next.substr(8, 16))};
      } else if (line.rfind("CPENTA", 0) == 0) {
         std::istringstream f(line.substr(6));
         int                id = 0;
         std::array<int, 7> v{};
         f >> id;
         for (int &n : v) f >> n;
         connectivity.push_back({id, v});
      }
   }
   for (const auto &[id, v] : connectivity) {
      PRISM &p = prisms[id];
      p.material = v[0];
      for (int k = 0; k < 6; k++) p.corner[k] = grid.at(v[k + 1]);
   }
   return prisms;
}

double volume(const PRISM &p) {
   const auto &a = p.corner[0], &b = p.corner[1], &c = p.corner[2];
   const double area = std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
   return area * std::fabs(p.corner[3][2] - a[2]);
}

// The exact mean of x^2 + y^2 over the prism's triangle.
double mean_r_squared(const PRISM &p) {
   double sum = 0.0;
   for (int c = 0; c < 2; c++) {
      double s = 0.0, s2 = 0.0;
      for (int k = 0; k < 3; k++) s += p.corner[k][c], s2 += p.corner[k][c] * p.corner[k][c];
      sum += (s2 + s * s) / 12.0;
   }
   return sum;
}

double closed_form_rise(double r2, double t) {
   const double e2 = B_RATE * B_RATE * r2 / 4.0;
   return (std::sqrt(1.0 + 2.0 * ALPHA * e2 * t / (VOLUMETRIC_HEAT * RHO0)) - 1.0) / ALPHA;
}

// The "temperature" file, its layout checked on the way: line 1
// "%d %d 0", line 2 the element numbers in 16 columns each after 16
// blanks, then the records, each of 16-column "%16.8e" numbers.
struct TEMPERATURE_FILE {
   std::vector<int>                 ids;
   std::vector<double>              times;
   std::vector<std::vector<double>> records;
};

TEMPERATURE_FILE read_temperature_layout(const std::string &text) {
   TEMPERATURE_FILE   f;
   std::istringstream in(text);
   std::string        line;
   int                records = -1, count = -1, zero = -1;
   EXPECT_TRUE(std::getline(in, line) && sscanf(line.c_str(), "%d %d %d", &records, &count, &zero) == 3);
   EXPECT_EQ(line, std::to_string(records) + " " + std::to_string(count) + " 0");
   EXPECT_TRUE(std::getline(in, line));
   EXPECT_EQ(line.size(), 16u * (size_t)(count + 1));
   EXPECT_EQ(line.substr(0, 16), std::string(16, ' '));
   for (int k = 0; k < count && line.size() >= 16u * (size_t)(k + 2); k++) {
      const std::string field = line.substr(16 * (size_t)(k + 1), 16);
      char              text_of[32];
      f.ids.push_back(std::stoi(field));
      snprintf(text_of, sizeof text_of, "%16d", f.ids.back());
      EXPECT_EQ(field, text_of);
   }
   while (std::getline(in, line)) {
      EXPECT_EQ(line.size(), 16u * (size_t)(count + 1)) << line;
      std::vector<double> values;
      for (size_t at = 0; at + 16 <= line.size(); at += 16) {
         const std::string field = line.substr(at, 16);
         const double      v = std::stod(field);
         char              text_of[32];
         snprintf(text_of, sizeof text_of, "%16.8e", v);
         EXPECT_EQ(field, text_of);
         values.push_back(v);
      }
      if (values.empty()) continue;
      f.times.push_back(values[0]);
      f.records.emplace_back(values.begin() + 1, values.end());
   }
   EXPECT_EQ((int)f.records.size(), records);
   return f;
}

struct HEATING_RUN {
   TEMPERATURE_FILE    file;
   std::vector<double> joule;         // printed per step
   std::vector<double> joule_later;   // printed by a later post-processing job
   std::map<int, std::vector<double>> last_heat;   // the heat post file's last step
   bool                finished = false;
};

HEATING_RUN run_heating(int steps, double dt, bool later_job, int non_linear = 0) {
   HEATING_RUN      r;
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), heating_input(steps, dt, 1, 1, non_linear));
   write_whole_file(dir.file("temperature.dat"), START_TEMPERATURE);
   write_whole_file(dir.file("pre_geom.nas"),
                    read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/cylinder_quarter.nas"));
   const std::string failure = run_program(dir.path());
   EXPECT_EQ(failure, "") << read_whole_file(dir.file("check")).substr(0, 3000);
   if (!failure.empty()) return r;
   r.file = read_temperature_layout(read_whole_file(dir.file("temperature")));
   r.joule = json_values(read_whole_file(dir.file("output.json")), "HEAT", "JOULE", "TOTAL");
   const std::string heat = read_whole_file(dir.file("heat"));
   const size_t      last_step = heat.rfind("STEP");
   if (last_step != std::string::npos) r.last_heat = block_records(heat.substr(last_step), "EVAL  13");
   if (later_job) {
      write_whole_file(dir.file("input"), heating_input(steps, dt, 0, 0, non_linear));
      const std::string again = run_program(dir.path());
      EXPECT_EQ(again, "") << read_whole_file(dir.file("check")).substr(0, 3000);
      r.joule_later = json_values(read_whole_file(dir.file("output.json")), "HEAT", "JOULE", "TOTAL");
   }
   r.finished = true;
   return r;
}

// The largest relative error of the last record's rise against the closed
// form, over the middle third of the length at r >= R/2. Record k holds
// the temperatures step k was solved with: heated through step k - 1.
double worst_rise_error(const HEATING_RUN &r, const std::map<int, PRISM> &prisms, double dt) {
   const size_t last = r.file.records.size() - 1;
   const double t = r.file.times[last] - dt;
   double       worst = 0.0;
   int          checked = 0;
   for (size_t k = 0; k < r.file.ids.size(); k++) {
      const PRISM &p = prisms.at(r.file.ids[k]);
      double       z = 0.0, x = 0.0, y = 0.0;
      for (const auto &c : p.corner) x += c[0] / 6, y += c[1] / 6, z += c[2] / 6;
      if (std::fabs(z) > LENGTH / 6 || std::hypot(x, y) < RADIUS / 2) continue;
      const double truth = closed_form_rise(mean_r_squared(p), t);
      worst = std::max(worst, std::fabs((r.file.records[last][k] - T0) / truth - 1.0));
      checked++;
   }
   EXPECT_GT(checked, 5);
   return worst;
}

// The heat stored: sum of rho c V (T_last - T_0) against the loss of
// steps 1 .. S-1, each printed with the temperatures it was solved with.
void expect_heat_balance(const HEATING_RUN &r, const std::map<int, PRISM> &prisms) {
   const size_t S = r.file.records.size() - 1;
   const double dt = r.file.times[1] - r.file.times[0];
   ASSERT_EQ(r.joule.size(), S);
   double stored = 0.0, lost = 0.0;
   for (size_t k = 0; k < r.file.ids.size(); k++) {
      const PRISM &p = prisms.at(r.file.ids[k]);
      ASSERT_EQ(p.material, 1);
      stored += VOLUMETRIC_HEAT * volume(p) * (r.file.records[S][k] - r.file.records[0][k]);
   }
   for (size_t s = 0; s + 1 < S; s++) lost += r.joule[s] * dt;
   EXPECT_NEAR(stored, lost, 1e-6 * lost);
   // The loss falls as the resistivity rises.
   EXPECT_LT(r.joule.back(), 0.95 * r.joule.front());
}

// The heat post file's last step: each element's temperature as solved
// with, and its loss density sigma(T) <E^2> with the table's sigma.
void expect_loss_densities_of_the_table(const HEATING_RUN &r, const std::map<int, PRISM> &prisms,
                                        double tolerance) {
   ASSERT_EQ(r.last_heat.size(), r.file.ids.size());
   const size_t S = r.file.records.size() - 1;
   double       worst = 0.0;
   for (size_t k = 0; k < r.file.ids.size(); k++) {
      const std::vector<double> &record = r.last_heat.at(r.file.ids[k]);
      ASSERT_EQ(record.size(), 3u);
      const double t = r.file.records[S][k];
      EXPECT_NEAR(record[2], t, 1e-5 * t);
      const double t_low = T0 + 2.5 * std::floor((t - T0) / 2.5);
      const double s_low = 1.0 / (RHO0 * (1.0 + ALPHA * (t_low - T0)));
      const double s_high = 1.0 / (RHO0 * (1.0 + ALPHA * (t_low + 2.5 - T0)));
      const double sigma = s_low + (s_high - s_low) * (t - t_low) / 2.5;
      const double density = sigma * B_RATE * B_RATE * mean_r_squared(prisms.at(r.file.ids[k])) / 4;
      EXPECT_NEAR(record[0], density, tolerance * density) << r.file.ids[k];
      worst = std::max(worst, std::fabs(record[0] / density - 1));
   }
   std::printf("loss densities against sigma(T) <E^2>: largest deviation %.2e\n", worst);
}

}  // namespace

TEST(AdiabaticHeatingRun, ConductorHeatsByTheClosedFormAndKeepsItsJouleHeat) {
   const std::map<int, PRISM> prisms =
       read_prisms(read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/cylinder_quarter.nas"));
   const HEATING_RUN coarse = run_heating(10, 0.1, true);
   const HEATING_RUN fine = run_heating(20, 0.05, false);
   ASSERT_TRUE(coarse.finished && fine.finished);
   ASSERT_EQ(coarse.file.records.size(), 11u);
   ASSERT_EQ(fine.file.records.size(), 21u);
   for (size_t k = 0; k < coarse.file.times.size(); k++)
      EXPECT_NEAR(coarse.file.times[k], 0.1 * (double)k, 1e-12) << k;

   const double coarse_error = worst_rise_error(coarse, prisms, 0.1);
   const double fine_error = worst_rise_error(fine, prisms, 0.05);
   std::printf("adiabatic rise against the closed form: dt 0.1 s %.3e, dt 0.05 s %.3e\n",
               coarse_error, fine_error);
   EXPECT_LT(coarse_error, 0.03);
   EXPECT_LE(fine_error, 0.6 * coarse_error);

   for (const HEATING_RUN *r : {&coarse, &fine}) expect_heat_balance(*r, prisms);
   expect_loss_densities_of_the_table(coarse, prisms, 1e-3);
   // Post-processing in a later job replays the same temperatures.
   ASSERT_EQ(coarse.joule_later.size(), coarse.joule.size());
   for (size_t s = 0; s < coarse.joule.size(); s++) EXPECT_EQ(coarse.joule_later[s], coarse.joule[s]) << s;
}

// The same heating solved by the non-linear iteration: its matrix must hold
// the conductors at their temperatures, and every step leaves its record.
// Each element's loss is solved to a few 1e-4 only (a tighter solver moves
// it by as much), so the loss densities are held to 2e-3.
TEST(AdiabaticHeatingRun, NonLinearIterationHeatsTheSame) {
   const std::map<int, PRISM> prisms =
       read_prisms(read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/cylinder_quarter.nas"));
   const HEATING_RUN r = run_heating(10, 0.1, false, 1);
   ASSERT_TRUE(r.finished);
   ASSERT_EQ(r.file.records.size(), 11u);
   const double error = worst_rise_error(r, prisms, 0.1);
   std::printf("non-linear iteration: adiabatic rise error %.3e\n", error);
   EXPECT_LT(error, 0.03);
   expect_heat_balance(r, prisms);
   expect_loss_densities_of_the_table(r, prisms, 2e-3);
}

namespace {

// The same cylinder with its temperatures given in time, rising linearly
// from 20 at t = 0 to 120 at t = 1 s (steps of 0.1 s land on the table's
// points), the table without DENSITY (no adiabatic rise), and the Joule
// heat averaged over one period of the ten steps (AVERAGE 1).
std::string averaged_input(int pre_processing, int solve) {
   std::string s = heating_input(10, 0.1, pre_processing, solve, 0);
   s = replaced(s, "2 1 0 0 0 0 0 0 0 0\n", "2 1 0 0 1 0 0 0 0 0\n");
   s = replaced(s, "\n1 10 1 1 0 0 0\n", "\n1 10 10 1 0 0 0\n");
   std::ostringstream table;
   table.precision(17);
   table << "* CURVE_ID * NO_DATA * TYPE *\n1 41 0\n* TEMPERATURE * SIGMA *\n";
   for (int k = 0; k <= 40; k++) {
      const double t = T0 + 2.5 * k;
      table << t << " " << 1.0 / (RHO0 * (1.0 + ALPHA * (t - T0))) << "\n";
   }
   const size_t at = s.find("* CURVE_ID * NO_DATA * TYPE *");
   EXPECT_NE(at, std::string::npos);
   if (at != std::string::npos) s = s.substr(0, at) + table.str();
   return s;
}

const char *const RISING_TEMPERATURE =
    "* NO_STEPS * TYPE * NO_DATA * INPUT_TYPE * FORMAT * REDIRECT *\n2 1 1 0 0 0\n1\n0 20\n1 120\n";

}  // namespace

// The period average of the Joule heat takes each step at the temperatures
// it was solved with. Truth: with E = (dB/dt) r / 2 held exactly by the
// prisms, step k (t_k = 0.1 k, T_k = 20 + 100 t_k) loses
// sigma(T_k) (dB/dt)^2 / 4 sum(<r^2> V), and the period's average is the
// mean of the ten. Both the solving job and a later job that only
// post-processes must give it (the pass took the temperatures the solve
// ended on, 13.6 % low, or in the later job none, 30 % high).
TEST(TemperatureHeatAverageRun, PeriodAverageTakesEachStepAtItsTemperatures) {
   const std::map<int, PRISM> prisms =
       read_prisms(read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/cylinder_quarter.nas"));
   double r2_volume = 0.0;
   for (const auto &[id, p] : prisms)
      if (p.material == 1) r2_volume += mean_r_squared(p) * volume(p);
   double truth = 0.0;
   for (int k = 1; k <= 10; k++) {
      const double sigma = 1.0 / (RHO0 * (1.0 + ALPHA * (100.0 * 0.1 * k)));
      truth += 0.1 * sigma * B_RATE * B_RATE / 4.0 * r2_volume;
   }
   ScratchDirectory dir;
   write_whole_file(dir.file("temperature.dat"), RISING_TEMPERATURE);
   write_whole_file(dir.file("pre_geom.nas"),
                    read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/cylinder_quarter.nas"));
   for (const int later_job : {0, 1}) {
      SCOPED_TRACE(later_job != 0 ? "a later post-processing job" : "the solving job");
      write_whole_file(dir.file("input"), averaged_input(1 - later_job, 1 - later_job));
      const std::string failure = run_program(dir.path());
      ASSERT_EQ(failure, "") << read_whole_file(dir.file("check")).substr(0, 3000);
      const std::vector<double> average =
          json_values(read_whole_file(dir.file("output.json")), "HEAT", "JOULE", "TOTAL");
      ASSERT_EQ(average.size(), 1u);
      // The conductor's own field, left out of the truth, moves a step by 4e-5 at most.
      EXPECT_NEAR(average[0] / truth, 1.0, 1e-4) << average[0] << " W against " << truth;
      std::printf("period-average Joule heat %.9e W, truth %.9e W\n", average[0], truth);
   }
}
