// High-frequency runs of the program on a rectangular wave guide (0.1 m by
// 0.05 m, perfectly conducting walls as Bn0 planes) with a TE10 port at
// each end, both matched; port 41 is driven through a 1 V supply in series,
// port 42 is closed by its own impedance alone. The truth is the guide's
// closed form: the TE10 wave impedance mu0 omega / beta, no reflection, the
// incident power |V|^2 / (8 Z) delivered to the far port, the phase beta L
// between the port currents, equal electric and magnetic energies whose sum
// is the power times the transit time L / v_g, and below cut-off the decay
// e^(-alpha L).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output/high_frequency_integrals.h"
#include "source/program_run_support.h"
#include "support/test_support.h"
#include "utility/processor_load.h"

namespace {

const double c0 = 299792458.0, mu0 = 1.2566370614359173e-6;
const double pi = 3.141592653589793, a = 0.1;

struct GUIDE_RUN {
   const char *mesh;   // fixture in tests/fixtures/gmsh, or "" for structured_mesh
   double      length;
   double      frequency;
   double      eps = 1.0;      // relative, of the filling
   bool        axis = false;   // read A_y along the axis back
   bool        nodes = false;  // A-phi: the filling's nodes carry a scalar potential
   int         tree_gauge = 0;
   int         cells = 10;     // across the width, of a structured mesh
   double      accel = 1.1;    // ACCEL_FACTOR
};

// The guide 0.1 x 0.05 x length in hexahedra, n across the width, n / 2
// across the height and a cube's worth along the length, its nodes numbered
// x fastest, then y, then z; the end faces z = 0 and z = length are surface
// properties 41 and 42 with their normals along +z. (The fixtures' own
// numbering happens to let a tree of the gauge miss the y edges that carry
// the TE10 field; this one does not.)
std::string structured_mesh(int n, double length) {
   const int  nx = n, ny = n / 2, nz = (int)std::lround(length / (a / n));
   const auto node = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
   std::ostringstream s;
   char               line[160];
   s << "$ guide mesh\n";
   for (int k = 0; k <= nz; k++)
      for (int j = 0; j <= ny; j++)
         for (int i = 0; i <= nx; i++) {
            snprintf(line, sizeof line, "GRID*   %-16d%-16d%-16.10g%-16.10g\n*       %-16.10g\n",
                     node(i, j, k), 0, a * i / nx, 0.05 * j / ny, length * k / nz);
            s << line;
         }
   int id = 1;
   for (int k : {0, nz})
      for (int j = 0; j < ny; j++)
         for (int i = 0; i < nx; i++) {
            snprintf(line, sizeof line, "CQUAD4  %-8d%-8d%-8d%-8d%-8d%-8d\n", id++, k == 0 ? 41 : 42,
                     node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k));
            s << line;
         }
   for (int k = 0; k < nz; k++)
      for (int j = 0; j < ny; j++)
         for (int i = 0; i < nx; i++) {
            snprintf(line, sizeof line,
                     "CHEXA   %-8d%-8d%-8d%-8d%-8d%-8d%-8d%-8d\n        %-8d%-8d\n", id++, 1,
                     node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k),
                     node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1),
                     node(i, j + 1, k + 1));
            s << line;
         }
   s << "ENDDATA\n";
   return s.str();
}

std::string guide_mesh(const GUIDE_RUN &r) {
   if (*r.mesh == '\0') return structured_mesh(r.cells, r.length);
   return read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/" + r.mesh);
}

std::string guide_input(const GUIDE_RUN &r) {
   std::ostringstream s;
   s.precision(17);
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 4 0 0 0 0 0\n"
        "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n"
     << (r.nodes ? 2 : 0) << " 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
     << r.tree_gauge << " 0 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-9 "
     << r.accel
     << " 10.0 100 0 0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* FREQUENCY *\n"
     << r.frequency << " 0 0 0\n"
     << "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n"
        "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n3 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 2\n"
        "*  COORD_ID  *   TYPE      *    X0    *    Y0     *   Z0    *\n1 1 0.05 0.025 0\n"
        "*                           *    EX_X  *    EX_Y   *   EX_Z  *\n1 0 0\n"
        "*                           *    EZ_X  *    EZ_Y   *   EZ_Z  *\n0 0 1\n"
        "2 1 0.05 0.025 "
     << r.length << "\n1 0 0\n0 0 1\n"
     << "* FAR_BOUNDARY_CONDITION *\n1\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n4\n*  CX  *  CY  *  CZ  *  C(m)  *\n"
        "1 0 0 0\n1 0 0 0.1\n0 1 0 0\n0 1 0 0.05\n"
        "* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n1 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 "
     << (r.nodes ? 1 : 0) << " 0 0 1 0 0 0 0 " << r.eps << "\n"
     << "* SOURCE *\nSOURCE\n"
        "WGMODE 1 41 1 1 1\n0 0.1 0.05 1 0\n"
        "WGMODE 2 42 2 1 1\n0 0.1 0.05 1 0\n"
        "CIRCUIT\n2 2 0 2 2 1 0\n1 2\n1 1 1 0\n2 1 2 0\nEND\nEND\n"
        "* NO_DATA *\n2 0\n* TIME_ID * OPTION *\n1 2\n"
        "*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1.0 "
     << 1.0 / r.frequency << " 0\n2 2\n0 " << 1.0 / r.frequency << " 0\n"
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

// A_y at one z: the mean over the y-directed edges of the plane x = a / 2.
struct AXIAL_VALUE {
   double               z;
   std::complex<double> A_y;
};

struct GUIDE_RESULT {
   std::string              failure, listing;
   std::complex<double>     I1, I2;   // the port currents, phasors of cos(omega t)
   double                   magnetic = 0, electric = 0, joule = 0;
   std::vector<AXIAL_VALUE> axis;     // by rising z
};

// The mean A_y of each plane z along the line x = a / 2.
std::vector<AXIAL_VALUE> axis_values(const std::vector<Y_EDGE_VALUE> &edges_at_axis) {
   std::map<long, std::pair<std::complex<double>, int>> planes;   // by z in micrometres
   for (const Y_EDGE_VALUE &e : edges_at_axis) {
      auto &plane = planes[std::lround(e.z * 1e6)];
      plane.first += e.A_y;
      plane.second++;
   }
   std::vector<AXIAL_VALUE> axis;
   for (const auto &plane : planes)
      axis.push_back({plane.first * 1e-6, plane.second.first / (double)plane.second.second});
   return axis;
}

// The phasor from the values at phases 0 and 90 degrees.
std::complex<double> phasor(const std::vector<double> &at_0_and_90) {
   if (at_0_and_90.size() != 2) return {NAN, NAN};
   return {at_0_and_90[0], -at_0_and_90[1]};
}

GUIDE_RESULT run_guide(const GUIDE_RUN &r) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), guide_input(r));
   write_whole_file(dir.file("pre_geom.nas"), guide_mesh(r));
   GUIDE_RESULT result;
   result.failure = run_program(dir.path());
   if (!result.failure.empty()) return result;
   const std::string json = read_whole_file(dir.file("output.json"));
   result.listing = read_whole_file(dir.file("output"));
   result.I1 = phasor(json_values(json, "POWER_SOURCES", "CURRENT", "1"));
   result.I2 = phasor(json_values(json, "POWER_SOURCES", "CURRENT", "2"));
   const auto first = [](const std::vector<double> &v) { return v.size() == 1 ? v[0] : NAN; };
   result.magnetic = first(json_values(json, "MAGNETIC_ENERGY", "ENERGY", "1"));
   result.electric = first(json_values(json, "ELECTRIC_ENERGY", "ENERGY", "1"));
   result.joule = first(json_values(json, "HEAT", "JOULE", "1"));
   if (r.axis) {
      const std::vector<Y_EDGE_VALUE> at_axis =
          y_edge_values(dir.path(), {1, WGMODE_SOURCE, 2, true}, 2 * pi * r.frequency, a / 2,
                        &result.failure);
      result.axis = axis_values(at_axis);
   }
   return result;
}

double omega_of(double f) { return 2 * pi * f; }
double beta_of(double f, double eps = 1.0) {
   return std::sqrt(eps * std::pow(omega_of(f) / c0, 2) - std::pow(pi / a, 2));
}
double wave_impedance(double f) { return mu0 * omega_of(f) / beta_of(f); }

// beta from the phase lag of the far port's current: -I2 / I1 = e^(-j beta L)
// (the far port's normal faces the other way), unwrapped next to the truth.
double measured_beta(const GUIDE_RESULT &r, double length, double truth) {
   const double lag = -std::arg(-r.I2 / r.I1);
   const double turns = std::round((truth * length - lag) / (2 * pi));
   return (lag + 2 * pi * turns) / length;
}

// A_y(z) = F e^(-j beta z) + G e^(j beta z): for a given beta, F and G by
// least squares, and the sum of the squared misfits left.
struct WAVE_FIT {
   double               beta = 0, misfit = 0;
   std::complex<double> F, G;
};

WAVE_FIT fit_waves_at(const std::vector<AXIAL_VALUE> &axis, double beta) {
   const std::complex<double> j(0, 1);
   std::complex<double>       uu = 0, uv = 0, vv = 0, uA = 0, vA = 0;
   for (const AXIAL_VALUE &p : axis) {
      const std::complex<double> u = std::exp(-j * beta * p.z), v = std::exp(j * beta * p.z);
      uu += std::conj(u) * u;
      uv += std::conj(u) * v;
      vv += std::conj(v) * v;
      uA += std::conj(u) * p.A_y;
      vA += std::conj(v) * p.A_y;
   }
   WAVE_FIT fit;
   fit.beta = beta;
   const std::complex<double> det = uu * vv - uv * std::conj(uv);
   fit.F = (vv * uA - uv * vA) / det;
   fit.G = (uu * vA - std::conj(uv) * uA) / det;
   for (const AXIAL_VALUE &p : axis)
      fit.misfit += std::norm(p.A_y - fit.F * std::exp(-j * beta * p.z) -
                              fit.G * std::exp(j * beta * p.z));
   return fit;
}

// The beta of least misfit within 20 % of the guess: a scan, then golden
// sections about its best point.
WAVE_FIT fit_waves(const std::vector<AXIAL_VALUE> &axis, double guess) {
   const int steps = 400;
   const double from = 0.8 * guess, step = 0.4 * guess / steps;
   WAVE_FIT best = fit_waves_at(axis, from);
   for (int k = 1; k <= steps; k++) {
      const WAVE_FIT f = fit_waves_at(axis, from + k * step);
      if (f.misfit < best.misfit) best = f;
   }
   double lo = best.beta - step, hi = best.beta + step;
   const double g = (std::sqrt(5.0) - 1) / 2;
   for (int k = 0; k < 60; k++) {
      const double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
      if (fit_waves_at(axis, x1).misfit < fit_waves_at(axis, x2).misfit) hi = x2;
      else lo = x1;
   }
   return fit_waves_at(axis, 0.5 * (lo + hi));
}

std::string impedance_line(int series, double z) {
   char line[96];
   snprintf(line, sizeof line, "**** Field impedance  of source series ID %d is %12.5e ******\n",
            series, z);
   return line;
}

TEST(WaveGuideRun, MatchedGuideCarriesTheTravellingWave) {
   const GUIDE_RUN    run = {"waveguide_10.nas", 0.3, 2.5e9, 1.0, true};
   const GUIDE_RESULT r = run_guide(run);
   ASSERT_EQ(r.failure, "");
   const double Z = wave_impedance(run.frequency), V = 1.0;
   EXPECT_NEAR(Z, 470.7, 0.05);
   for (int series : {1, 2})
      EXPECT_NE(r.listing.find(impedance_line(series, Z)), std::string::npos) << r.listing;
   // No reflection: the supply sees the port's impedance in series with
   // its own, I1 = V / (2 Z).
   const std::complex<double> gamma = 1.0 - 2.0 * Z * r.I1 / V;
   EXPECT_LE(std::abs(gamma), 0.03);
   // The far port takes the incident power.
   const double incident = V * V / (8 * Z), delivered = 0.5 * Z * std::norm(r.I2);
   EXPECT_GE(delivered / incident, 0.99);
   EXPECT_LE(delivered / incident, 1.0);
   // A lossless guide: the supply's power is the two ports' losses.
   const double supply = 0.5 * std::real(V * std::conj(r.I1));
   EXPECT_NEAR(supply, 0.5 * Z * (std::norm(r.I1) + std::norm(r.I2)), 1e-6 * supply);
   // A travelling wave stores equal electric and magnetic energies, the
   // power times the transit time L / v_g in all.
   EXPECT_NEAR(r.electric / r.magnetic, 1.0, 0.03);
   const double v_g = c0 * c0 * beta_of(run.frequency) / omega_of(run.frequency);
   EXPECT_NEAR((r.electric + r.magnetic) / (delivered * run.length / v_g), 1.0, 0.03);
   EXPECT_EQ(r.joule, 0.0);
   EXPECT_NE(r.listing.find("*** Integral average quantities in regions  ****"), std::string::npos);
   // Along the axis |A_y| stands still (no standing wave), and its phase
   // falls by beta per metre over the middle third.
   ASSERT_EQ(r.axis.size(), 31u);
   double most = 0, least = INFINITY;
   for (const AXIAL_VALUE &p : r.axis) {
      most = std::max(most, std::abs(p.A_y));
      least = std::min(least, std::abs(p.A_y));
   }
   EXPECT_LE(most / least, 1.06);
   std::vector<AXIAL_VALUE> middle;
   for (const AXIAL_VALUE &p : r.axis)
      if (p.z > 0.1 - 1e-9 && p.z < 0.2 + 1e-9) middle.push_back(p);
   ASSERT_EQ(middle.size(), 11u);
   double turned = 0;
   for (size_t k = 1; k < middle.size(); k++)
      turned += std::arg(middle[k].A_y / middle[k - 1].A_y);
   EXPECT_NEAR(-turned / 0.1 / beta_of(run.frequency), 1.0, 0.015);
}

// The number that follows `label` and its "=" in the listing.
double listed_number(const std::string &listing, const std::string &label) {
   const size_t at = listing.find(label);
   if (at == std::string::npos) return NAN;
   const size_t equals = listing.find_first_of("=:", at + label.size());
   return equals == std::string::npos ? NAN : std::strtod(listing.c_str() + equals + 1, nullptr);
}

// The filling's permittivity holds the potential's gradient as a
// conductivity does, so a tree of the gauge through it would hold E at zero
// along the tree (here, in this numbering, along y edges that carry the
// TE10 field: the guide then reflected all but 0.2 % of the wave). With the
// tree (TREE_GAUGE 0) every edge of the filling keeps its unknown, and the
// guide carries the matched wave as it does without a tree (TREE_GAUGE -1):
// the same unknowns, the same solve, the same port currents.
TEST(WaveGuideRun, TreeGaugeLeavesTheFillingItsField) {
   const double Z = wave_impedance(2.5e9), V = 1.0;
   GUIDE_RESULT r[2];
   const int    gauges[2] = {0, -1};
   for (int k = 0; k < 2; k++) {
      SCOPED_TRACE("TREE_GAUGE " + std::to_string(gauges[k]));
      GUIDE_RUN run = {"", 0.3, 2.5e9};
      run.tree_gauge = gauges[k];
      r[k] = run_guide(run);
      ASSERT_EQ(r[k].failure, "");
      EXPECT_LE(std::abs(1.0 - 2.0 * Z * r[k].I1 / V), 0.03);
      const double delivered = 0.5 * Z * std::norm(r[k].I2);
      EXPECT_GE(delivered / (V * V / (8 * Z)), 0.99);
   }
   EXPECT_LE(std::abs(r[0].I1 - r[1].I1), 1e-6 * std::abs(r[1].I1));
   EXPECT_LE(std::abs(r[0].I2 - r[1].I2), 1e-6 * std::abs(r[1].I2));
   const std::string unknowns = "Number of unknowns", iterations = "Total number of ICCG";
   EXPECT_GT(listed_number(r[1].listing, unknowns), 3000.0);
   EXPECT_EQ(listed_number(r[0].listing, unknowns), listed_number(r[1].listing, unknowns));
   EXPECT_EQ(listed_number(r[0].listing, iterations), listed_number(r[1].listing, iterations));
}

// K - omega^2 eps M is indefinite and its lossless rows have real
// diagonals, which the factor's shift search once left alone: from a shift
// of 1 (ACCEL_FACTOR 1, or 0) pivots stayed near zero and COCG stalled with
// an error near 1. Now the shift is raised until those pivots hold, the
// listing says to what, and the guide carries the matched wave.
TEST(WaveGuideRun, ShiftRaisedUntilTheIndefiniteFactorHolds) {
   const double Z = wave_impedance(2.5e9), V = 1.0;
   for (double accel : {0.0, 1.0}) {
      SCOPED_TRACE("ACCEL_FACTOR " + std::to_string(accel));
      GUIDE_RUN run = {"", 0.3, 2.5e9};
      run.accel = accel;
      const GUIDE_RESULT r = run_guide(run);
      ASSERT_EQ(r.failure, "");
      EXPECT_NE(r.listing.find("*** ICCG converges ***"), std::string::npos);
      const double shift = listed_number(r.listing, "*** Accelation facter");
      EXPECT_GT(shift, 1.0);
      EXPECT_LT(shift, 1.5);
      EXPECT_LE(std::abs(1.0 - 2.0 * Z * r.I1 / V), 0.03);
      EXPECT_GE(0.5 * Z * std::norm(r.I2) / (V * V / (8 * Z)), 0.99);
   }
}

// The propagation constant of TE10 on a mesh of cubes of side h = a / n: the
// y-edge functions make E_y the bilinear interpolant in x and z, whose
// sine across the width is exact at the nodes, and a wave e^(-j beta_h z)
// then satisfies r(beta_h h) = k0^2 - r(pi / n) with r(t) = (6 / h^2)
// (1 - cos t) / (2 + cos t). beta_h lies below beta by O(h^2).
double mesh_beta(double f, int n) {
   const double h = a / n;
   const auto   r = [h](double t) {
      return 6.0 / (h * h) * (1.0 - std::cos(t)) / (2.0 + std::cos(t));
   };
   const double q = (std::pow(omega_of(f) / c0, 2) - r(pi / n)) * h * h / 6.0;
   return std::acos((1.0 - 2.0 * q) / (1.0 + q)) / h;
}

// With time as e^(j omega t) the wave runs from the driven port to the far
// one, whose current lags: -I2 / I1 = e^(-j beta_h L), the mesh's own beta_h,
// short of the true lag beta L by the elements' dispersion, which halving h
// divides by four. A phasor read with the wrong sense of time turns the lag
// into a lead, which modulo whole turns looks like a constant phase error of
// 2 beta L - 4 turns (+1.56 degrees here) plus a dispersion of the wrong
// sign: a refinement study then seems not to converge.
TEST(WaveGuideRun, FarPortLagsByTheMeshsOwnPropagationConstant) {
   const double f = 2.5e9, length = 0.3, beta = beta_of(f), degree = pi / 180;
   const int    cells[2] = {10, 20};
   double       shortfall[2] = {0, 0};
   for (int k = 0; k < 2; k++) {
      SCOPED_TRACE("cells " + std::to_string(cells[k]));
      GUIDE_RUN run = {"", length, f};
      run.cells = cells[k];
      const GUIDE_RESULT r = run_guide(run);
      ASSERT_EQ(r.failure, "");
      const double lag = -std::arg(-r.I2 / r.I1);
      EXPECT_NEAR(std::remainder(lag - mesh_beta(f, cells[k]) * length, 2 * pi), 0.0,
                  0.1 * degree);
      shortfall[k] = std::remainder(beta * length - lag, 2 * pi);
      EXPECT_GT(shortfall[k], 0.0);
   }
   EXPECT_NEAR(shortfall[0], 6.8 * degree, 0.2 * degree);
   EXPECT_LE(shortfall[1], 0.3 * shortfall[0]);
}

// The phase error of the edge elements falls with the square of h: halving
// h takes it below 0.35 of what it was.
TEST(WaveGuideRun, PropagationConstantConvergesUnderRefinement) {
   const double f = 2.5e9, beta = beta_of(f);
   EXPECT_NEAR(beta, 41.93, 0.01);
   double errors[2] = {0, 0};
   const char *meshes[2] = {"waveguide_short_10.nas", "waveguide_short_20.nas"};
   for (int k = 0; k < 2; k++) {
      SCOPED_TRACE(meshes[k]);
      const GUIDE_RESULT r = run_guide({meshes[k], 0.1, f});
      ASSERT_EQ(r.failure, "");
      errors[k] = std::fabs(measured_beta(r, 0.1, beta) / beta - 1.0);
      if (k == 1) {
         EXPECT_LE(std::abs(1.0 - 2.0 * wave_impedance(f) * r.I1), 0.015);
      }
   }
   EXPECT_LE(errors[0], 0.015);
   EXPECT_LE(errors[1], 0.35 * errors[0]);
}

// Filled with eps_r = 2.25 the guide carries beta = sqrt(eps_r k0^2 -
// (pi / a)^2); its ports keep the vacuum impedance, so the far port
// reflects (Z_port - Z_guide) / (Z_port + Z_guide) of the wave. Forward and
// backward waves fitted to A_y along the axis give both; beta's error falls
// with the square of h.
TEST(WaveGuideRun, FilledGuideCarriesTheSlowerWave) {
   const double f = 2.5e9, eps = 2.25, beta = beta_of(f, eps);
   EXPECT_NEAR(beta, 72.04, 0.01);
   const double Z_port = wave_impedance(f), Z_guide = mu0 * omega_of(f) / beta;
   const double reflection = (Z_port - Z_guide) / (Z_port + Z_guide);
   double       errors[2] = {0, 0};
   const char  *meshes[2] = {"waveguide_short_10.nas", "waveguide_short_20.nas"};
   for (int k = 0; k < 2; k++) {
      SCOPED_TRACE(meshes[k]);
      const GUIDE_RESULT r = run_guide({meshes[k], 0.1, f, eps, true});
      ASSERT_EQ(r.failure, "");
      EXPECT_NE(r.listing.find(impedance_line(1, Z_port)), std::string::npos);
      const WAVE_FIT fit = fit_waves(r.axis, beta);
      errors[k] = std::fabs(fit.beta / beta - 1.0);
      const double F = std::abs(fit.F), G = std::abs(fit.G);
      EXPECT_NEAR(std::min(F, G) / std::max(F, G), reflection, 0.02);
   }
   EXPECT_LE(errors[1], 0.015);
   EXPECT_LE(errors[1], 0.35 * errors[0]);
}

// Below cut-off the port impedance goes to the inductance: the mode decays
// as e^(-alpha z) with alpha = sqrt((pi / a)^2 - k0^2), and nothing is lost.
TEST(WaveGuideRun, BelowCutOffTheModeDecays) {
   const GUIDE_RUN    run = {"waveguide_10.nas", 0.3, 1.2e9};
   const GUIDE_RESULT r = run_guide(run);
   ASSERT_EQ(r.failure, "");
   const double omega = omega_of(run.frequency);
   const double alpha = std::sqrt(std::pow(pi / a, 2) - std::pow(omega / c0, 2));
   EXPECT_NEAR(alpha, 18.8, 0.05);
   EXPECT_NE(r.listing.find(impedance_line(1, mu0 * omega / alpha)), std::string::npos);
   const double measured = -std::log(std::abs(r.I2 / r.I1)) / run.length;
   EXPECT_NEAR(measured / alpha, 1.0, 0.03);
   // A reactive termination: the supply delivers no real power.
   EXPECT_LE(std::fabs(std::real(r.I1)), 1e-3 * std::abs(r.I1));
}

// The table's passes over the h and e files: whole files in one block,
// then the smallest blocks (some tens of records, cut apart at their ends),
// on one thread and on three (each thread its own blocks, indexed from
// where their first record seems to begin), one line of sums each.
void write_table_passes(double omega, const double *x, FILE *out) {
   for (size_t block : {(size_t)1 << 17, (size_t)1000})
      for (int threads : {1, 3}) {
         set_integral_block_doubles(block);
         set_run_threads(threads);
         double q[2] = {0, 0};
         integral_quantity_in_AC(omega, ffile_element_h_matrices, x, &q[0], MAGNETIC_INTEGRAL);
         integral_quantity_in_AC(omega, ffile_element_e_matrices, x, &q[1], ELECTRIC_INTEGRAL);
         fprintf(out, "%a %a\n", q[0], q[1]);
      }
}

// The guide run of `run` in dir, through the program; its failure, if any.
std::string run_guide(const ScratchDirectory &dir, const GUIDE_RUN &run) {
   write_whole_file(dir.file("input"), guide_input(run));
   write_whole_file(dir.file("pre_geom.nas"), guide_mesh(run));
   return run_program(dir.path());
}

// The model and AC solution of a guide run in dir, read back (POTENTIAL 0,
// edge rows only, or with the node rows of the scalar potential); for a
// child.
std::vector<double> read_back_guide(const ScratchDirectory &dir, bool nodes = false) {
   READ_BACK_SHAPE shape;
   shape.materials = 1;
   shape.source_type = WGMODE_SOURCE;
   shape.sources = 2;
   shape.high_frequency = true;
   read_back_model(dir.path(), shape);
   Phi_gauge = nodes ? 0 : 1;
   Phi_option = 0;
   Potential_in_reduced_region = 0;
   return read_back_AC_solution();
}

// The table is summed on the run's team, element shares added in the order
// of the files, so the sums are the same to the last bit on one thread and
// on three, in whole files and in small blocks. Read back in a child from
// the files of a run, they are also the run's own printed energies: with edge rows only (POTENTIAL
// 0) and with the filling's node rows (A-phi), whose values the team makes
// beside the edges'.
void expect_table_the_same_on_one_and_three_threads(const GUIDE_RUN &run) {
   ScratchDirectory dir;
   ASSERT_EQ(run_guide(dir, run), "");
   const ChildResult child = run_in_child([&] {
      std::vector<double> x = read_back_guide(dir, run.nodes);
      follow_processor_load = false;
      FILE *out = fopen((dir.path() + "sums").c_str(), "w");
      write_table_passes(omega_of(run.frequency), x.data(), out);
      // The whole table, its files on the team (h and e) and alone (the c
      // file's end mark), printed to "output" once on each count.
      ffile_open(ffile_print_out, "w");
      for (int threads : {1, 3}) {
         set_integral_block_doubles(1000);
         set_run_threads(threads);
         integral_quantities_in_high_frequency(omega_of(run.frequency), x.data());
      }
      ffile_close(ffile_print_out);
      fclose(out);
   });
   ASSERT_EQ(child.status, 0) << child.err;
   std::istringstream sums(read_whole_file(dir.file("sums")));
   std::string        one[2], other[2];
   sums >> one[0] >> one[1];
   for (int pass = 1; pass < 4; pass++) {
      sums >> other[0] >> other[1];
      EXPECT_EQ(other[0], one[0]) << "pass " << pass;
      EXPECT_EQ(other[1], one[1]) << "pass " << pass;
   }
   const std::string printed = read_whole_file(dir.file("output"));
   const std::string heading = "*** Integral average quantities";
   const size_t      first = printed.find(heading);
   const size_t      second = printed.find(heading, first + 1);
   ASSERT_NE(second, std::string::npos) << printed;
   const auto table_at = [&](size_t at) {   // to the end of its Total line
      return printed.substr(at, printed.find('\n', printed.find("Total", at)) - at);
   };
   EXPECT_EQ(table_at(second), table_at(first));
   // The table prints a quarter of Re(a^H K a) for each energy.
   const std::string json = read_whole_file(dir.file("output.json"));
   const std::vector<double> magnetic = json_values(json, "MAGNETIC_ENERGY", "ENERGY", "1");
   const std::vector<double> electric = json_values(json, "ELECTRIC_ENERGY", "ENERGY", "1");
   ASSERT_EQ(magnetic.size(), 1u);
   ASSERT_EQ(electric.size(), 1u);
   EXPECT_GT(magnetic[0], 0.0);
   EXPECT_NEAR(0.5 * std::strtod(one[0].c_str(), nullptr) / magnetic[0], 1.0, 1e-10);
   EXPECT_NEAR(0.5 * std::strtod(one[1].c_str(), nullptr) / electric[0], 1.0, 1e-10);
}

TEST(WaveGuideRun, IntegralTableTheSameOnOneAndThreeThreads) {
   GUIDE_RUN run = {"waveguide_10.nas", 0.3, 2.5e9};
   for (bool nodes : {false, true}) {
      SCOPED_TRACE(nodes ? "with node rows" : "edge rows only");
      run.nodes = nodes;
      expect_table_the_same_on_one_and_three_threads(run);
   }
}

// Where each record of an element-matrix file begins, up to its end mark.
std::vector<size_t> record_heads(const std::string &file) {
   std::vector<size_t> heads;
   for (size_t at = 0; at + 8 <= file.size();) {
      int32_t number = 0, count = 0;
      file.copy(reinterpret_cast<char *>(&number), sizeof number, at);
      if (number == -1) break;
      file.copy(reinterpret_cast<char *>(&count), sizeof count, at + 4);
      heads.push_back(at);
      at += 8 + 8 * (size_t)count;
   }
   return heads;
}

// The electric sum of the guide run in dir with `bytes` for its e file, on
// `threads` in blocks of `block` doubles, printed in a child.
ChildResult e_file_sum(const ScratchDirectory &dir, const GUIDE_RUN &run,
                       const std::string &bytes, int threads, size_t block) {
   write_whole_file(dir.file("element_e_matrices"), bytes);
   return run_in_child([&] {
      std::vector<double> x = read_back_guide(dir);
      follow_processor_load = false;
      set_integral_block_doubles(block);
      set_run_threads(threads);
      double q = 0;
      integral_quantity_in_AC(omega_of(run.frequency), ffile_element_e_matrices, x.data(), &q,
                              ELECTRIC_INTEGRAL);
      printf("%a\n", q);
   });
}

// Cut short, the e file gives the same partial sums on one thread and on
// three, in whole and in small blocks; a record in its middle that does not
// fit its element, met by whichever thread of the team holds its block,
// stops the run with the damaged-file message on either.
TEST(WaveGuideRun, CutAndDamagedMatrixFileOnOneAndThreeThreads) {
   ScratchDirectory dir;
   const GUIDE_RUN  run = {"waveguide_10.nas", 0.3, 2.5e9};
   ASSERT_EQ(run_guide(dir, run), "");
   const std::string e_file = read_whole_file(dir.file("element_e_matrices"));
   // The record in the middle of the file, by its place.
   const std::vector<size_t> heads = record_heads(e_file);
   size_t                    middle = 0;
   for (size_t at : heads)
      if (at < e_file.size() / 2) middle = at;
   ASSERT_GT(middle, 0u);
   int32_t number = 0;
   e_file.copy(reinterpret_cast<char *>(&number), sizeof number, middle);
   auto sums_of_e = [&](const std::string &bytes, int threads, size_t block) {
      return e_file_sum(dir, run, bytes, threads, block);
   };
   const std::string json = read_whole_file(dir.file("output.json"));
   const double      whole = 2 * json_values(json, "ELECTRIC_ENERGY", "ENERGY", "1").at(0);
   std::string       first;
   for (size_t block : {(size_t)1 << 17, (size_t)1000})
      for (int threads : {1, 3}) {
         SCOPED_TRACE("block " + std::to_string(block) + ", threads " + std::to_string(threads));
         const ChildResult cut = sums_of_e(e_file.substr(0, e_file.size() / 2), threads, block);
         ASSERT_EQ(cut.status, 0) << cut.err;
         if (first.empty()) first = cut.out;
         EXPECT_EQ(cut.out, first);
         const double partial = std::strtod(cut.out.c_str(), nullptr);
         EXPECT_GT(partial, 0.0);
         EXPECT_LT(partial, 0.9 * whole);

         std::string misfit = e_file;
         int32_t     count = 0;
         misfit.copy(reinterpret_cast<char *>(&count), sizeof count, middle + 4);
         count += 1;
         misfit.replace(middle + 4, sizeof count, reinterpret_cast<const char *>(&count),
                        sizeof count);
         const ChildResult damaged = sums_of_e(misfit, threads, block);
         EXPECT_EQ(damaged.status, 1);
         const std::string message = "****  file element_e_matrices is damaged (element " +
                                     std::to_string(number) + "). Job stops. ****\n";
         EXPECT_NE((damaged.out + damaged.err).find(message), std::string::npos)
             << damaged.out << damaged.err;
      }
}

// A thread of a team guesses where the first record of its block begins
// and sums from there before the blocks before it are indexed. Heads that
// fit their elements planted in the values at the start of every block
// (four in a chain, as a real run of records has them) make each guess
// wrong: the block is indexed and summed again from where its first record
// truly begins, and the sums are those of one thread, which walks the
// records from the file's start.
TEST(WaveGuideRun, IntegralTableNotMisledByValuesThatLookLikeRecordHeads) {
   ScratchDirectory dir;
   const GUIDE_RUN  run = {"waveguide_10.nas", 0.3, 2.5e9};
   ASSERT_EQ(run_guide(dir, run), "");
   std::string               e_file = read_whole_file(dir.file("element_e_matrices"));
   const std::vector<size_t> heads = record_heads(e_file);
   const size_t block_doubles = 1000, block = 8 * block_doubles;
   int          planted = 0;
   for (size_t h = 1; h < heads.size(); h++) {
      const size_t start = heads[h] / block * block;   // of the block the head begins
      if (heads[h - 1] >= start || heads[h] - start < 8) continue;   // not its first record
      const std::string head = e_file.substr(heads[h], 8);
      int32_t           count = 0;
      head.copy(reinterpret_cast<char *>(&count), sizeof count, 4);
      const size_t length = 8 + 8 * (size_t)count;   // where the planted head says the next is
      bool              clear = true;
      for (int link = 0; link < 4; link++)
         for (size_t real : heads) {
            const size_t fake = start + link * length;
            clear = clear && (fake + 8 <= real || real + 8 <= fake);
         }
      if (!clear || start + 4 * length > e_file.size()) continue;
      for (int link = 0; link < 4; link++) e_file.replace(start + link * length, 8, head);
      planted++;
   }
   ASSERT_GT(planted, 3);
   const ChildResult one = e_file_sum(dir, run, e_file, 1, block_doubles);
   const ChildResult three = e_file_sum(dir, run, e_file, 3, block_doubles);
   ASSERT_EQ(one.status, 0) << one.err;
   ASSERT_EQ(three.status, 0) << three.err;
   EXPECT_EQ(three.out, one.out);
}

}   // namespace
