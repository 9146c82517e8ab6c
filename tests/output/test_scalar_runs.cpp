// Electrostatic, current-conduction and static heat runs of the real program
// against closed forms: plate capacitors (one and two dielectrics, a
// floating electrode), a quarter coaxial capacitor whose error shrinks under
// refinement, conducting bars (uniform and in two halves, a floating end
// driven by a current) and heat slabs (fixed faces, a heat source, a
// convective face) and a heated quarter annulus. The bricks run along x, y
// and z with natural (insulating) conditions on every face no surface holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "output/scalar_run_support.h"

namespace {

struct RUN_RESULT {
   std::string json, listing, failure;
   std::vector<NODE_POTENTIAL> nodes;
};

RUN_RESULT run(const SCALAR_RUN &r, const KORVA_BRICKS &mesh, const ScratchDirectory &dir) {
   write_whole_file(dir.file("input"), scalar_run_input(r));
   write_whole_file(dir.file("pre_geom"), mesh.text());
   RUN_RESULT result;
   result.failure = run_scalar_program(dir.path());
   if (!result.failure.empty()) {
      result.failure += read_whole_file(dir.file("check")).substr(0, 4000);
      return result;
   }
   result.json = read_whole_file(dir.file("output.json"));
   result.listing = read_whole_file(dir.file("output"));
   result.nodes = node_values(dir.path(), &result.failure);
   return result;
}

double charge(const RUN_RESULT &r, int id) { return json_value(r.json, "SOURCES", "CHARGE", std::to_string(id)); }
double current(const RUN_RESULT &r, int id) { return json_value(r.json, "SOURCES", "CURRENT", std::to_string(id)); }
double potential(const RUN_RESULT &r, int id) { return json_value(r.json, "SOURCES", "POTENTIAL", std::to_string(id)); }

// ---- plate capacitors ------------------------------------------------------------

const double SIDE = 0.1, GAP = 0.01, AREA = SIDE * SIDE;

// Electrode 7 on z = 0, electrode 8 on z = GAP; material 1 below the
// middle, 2 above.
KORVA_BRICKS plate(int n) {
   KORVA_BRICKS m;
   m.x = m.y = grid_lines(0, SIDE, n);
   m.z = grid_lines(0, GAP, n);
   m.material = [n](int, int, int k) { return 2 * k < n ? 1 : 2; };
   add_face(&m, 7, 'z', 0);
   add_face(&m, 8, 'z', n);
   return m;
}

SCALAR_RUN plate_run(double eps1, double eps2) {
   SCALAR_RUN r;
   r.no_materials = 2;
   r.materials = "* MAT_ID * EPS * SIGMA * SIGMA_DEPEND * IOP *\n1 " + std::to_string(eps1) +
                 " 0 0 0\n2 " + std::to_string(eps2) + " 0 0 0\n";
   r.sources = "EPOTSUF 1 7 1 1 0\nEPOTSUF 2 8 1 0 0\n";   // 1 V below, 0 V above
   return r;
}

TEST(ScalarRuns, PlateCapacitorChargesAreEpsAVOverD) {
   ScratchDirectory dir;
   const RUN_RESULT r = run(plate_run(4, 4), plate(4), dir);
   ASSERT_EQ(r.failure, "");
   const double Q = EPS0 * 4 * AREA * 1.0 / GAP;   // 3.5417e-11 C
   EXPECT_NEAR(charge(r, 1), Q, 1e-8 * Q) << r.json;
   EXPECT_NEAR(charge(r, 2), -charge(r, 1), 1e-8 * Q) << r.json;
   EXPECT_NEAR(potential(r, 1), 1.0, 1e-12);
   EXPECT_NE(r.listing.find("       ID No.      Potential(V)         Charge(C) \n"), std::string::npos);
}

TEST(ScalarRuns, TwoDielectricsInSeries) {
   ScratchDirectory dir;
   const double eps1 = 2, eps2 = 8, d1 = GAP / 2, d2 = GAP / 2;
   const RUN_RESULT r = run(plate_run(eps1, eps2), plate(4), dir);
   ASSERT_EQ(r.failure, "");
   const double C = EPS0 * AREA / (d1 / eps1 + d2 / eps2);
   EXPECT_NEAR(charge(r, 1), C, 1e-8 * C) << r.json;
   // From 1 V at z = 0 the first layer takes its share of the voltage.
   const double interface = 1.0 - (d1 / eps1) / (d1 / eps1 + d2 / eps2);
   int on_interface = 0;
   for (const NODE_POTENTIAL &v : r.nodes)
      if (std::fabs(v.z - d1) < 1e-9) {
         EXPECT_NEAR(v.V, interface, 1e-8) << v.x << " " << v.y;
         on_interface++;
      }
   EXPECT_EQ(on_interface, 25);
}

// The upper electrode floats with charge Q0 above a grounded one: V = Q0 d / (eps A).
TEST(ScalarRuns, FloatingElectrodeTakesQOverC) {
   const double Q0 = 1e-10, eps = 4;
   const double V = Q0 * GAP / (eps * EPS0 * AREA);
   for (bool plane : {true, false}) {
      SCOPED_TRACE(plane ? "on a Bn0 plane" : "on the outer boundary");
      ScratchDirectory dir;
      SCALAR_RUN r = plate_run(eps, eps);
      r.sources = "EPOTSUF 1 7 1 0 0\nEPOTSUF 2 8 0 1 0\n";
      r.time_values = {Q0};
      if (plane) r.bn0_planes = "0 0 1 " + std::to_string(GAP) + "\n";
      const RUN_RESULT result = run(r, plate(4), dir);
      ASSERT_EQ(result.failure, "");
      EXPECT_NEAR(potential(result, 2), V, 1e-8 * V) << result.json;
      EXPECT_NEAR(charge(result, 2), Q0, 1e-12 * Q0);
      EXPECT_NEAR(charge(result, 1), -Q0, 1e-8 * Q0);
   }
}

// ---- quarter coaxial capacitor ---------------------------------------------------

const double A_IN = 5e-3, B_OUT = 10e-3, LENGTH = 5e-3;

// Cells in r (x) and the angle (y); one layer in z, bent into a quarter
// annulus. Faces: 7 inner, 8 outer.
KORVA_BRICKS quarter_annulus(double a, double b, int n) {
   KORVA_BRICKS m;
   m.x = grid_lines(a, b, n);
   m.y = grid_lines(0, M_PI / 2, n);
   m.z = grid_lines(0, LENGTH, 1);
   m.material = [](int, int, int) { return 1; };
   m.place = [](double *x, double *y, double *) {
      const double r = *x, theta = *y;
      *x = r * std::cos(theta);
      *y = r * std::sin(theta);
   };
   add_face(&m, 7, 'x', 0);
   add_face(&m, 8, 'x', n);
   return m;
}

double coax_error(int n) {
   ScratchDirectory dir;
   SCALAR_RUN r;
   r.materials = "* MAT_ID * EPS * SIGMA * SIGMA_DEPEND * IOP *\n1 1 0 0 0\n";
   r.sources = "EPOTSUF 1 7 1 1 0\nEPOTSUF 2 8 1 0 0\n";
   const RUN_RESULT result = run(r, quarter_annulus(A_IN, B_OUT, n), dir);
   EXPECT_EQ(result.failure, "");
   const double C = M_PI / 2 * EPS0 * LENGTH / std::log(B_OUT / A_IN);
   return (charge(result, 1) - C) / C;
}

TEST(ScalarRuns, QuarterCoaxCapacitanceConverges) {
   const double coarse = coax_error(8), fine = coax_error(16);
   printf("[ quarter coax ] capacitance error 8x8 %.4f %%, 16x16 %.4f %%\n", 100 * coarse, 100 * fine);
   EXPECT_GT(coarse, 0.0);   // the energy of a conforming solution is too high
   EXPECT_LE(coarse, 0.008);
   EXPECT_GT(fine, 0.0);
   EXPECT_LE(fine, 0.35 * coarse);
}

// ---- current conduction ------------------------------------------------------------

const double BAR = 0.1, SECTION = 0.01, SIGMA = 5.8e7;

// A bar along x, 4 x 2 x 2 cells; material 1 in the first half, 2 in the
// second; end faces 7 (x = 0) and 8 (x = BAR).
KORVA_BRICKS bar() {
   KORVA_BRICKS m;
   m.x = grid_lines(0, BAR, 4);
   m.y = m.z = grid_lines(0, SECTION, 2);
   m.material = [](int i, int, int) { return i < 2 ? 1 : 2; };
   add_face(&m, 7, 'x', 0);
   add_face(&m, 8, 'x', 4);
   return m;
}

SCALAR_RUN bar_run(double sigma1, double sigma2) {
   SCALAR_RUN r;
   r.static_kind = 3;
   r.no_materials = 2;
   char lines[200];
   snprintf(lines, sizeof lines, "* MAT_ID * EPS * SIGMA * SIGMA_DEPEND * IOP *\n1 0 %.17g 0 0\n2 0 %.17g 0 0\n",
            sigma1, sigma2);
   r.materials = lines;
   r.sources = "EPOTSUF 1 7 1 1 0\nEPOTSUF 2 8 1 0 0\n";
   r.time_values = {1e-3};
   return r;
}

TEST(ScalarRuns, ConductingBarCarriesSigmaAVOverL) {
   ScratchDirectory dir;
   const RUN_RESULT r = run(bar_run(SIGMA, SIGMA), bar(), dir);
   ASSERT_EQ(r.failure, "");
   const double V = 1e-3, A = SECTION * SECTION, I = SIGMA * A * V / BAR;   // 58 A
   EXPECT_NEAR(current(r, 1), I, 1e-8 * I) << r.json;
   EXPECT_NEAR(current(r, 2), -I, 1e-8 * I);
   EXPECT_NEAR(json_value(r.json, "HEAT", "JOULE", "TOTAL"), V * I, 1e-8 * V * I);
   // J = I / A along x in every element of the "electric" post file.
   const std::string post = read_whole_file(dir.file("electric"));
   size_t at = post.find("ELEMENT - EX, EY, EZ, |E|");
   ASSERT_NE(at, std::string::npos);
   int elements = 0;
   for (size_t k = post.find("\n         1         6\n", at); k != std::string::npos && elements < 16;
        k = post.find("         6\n", k + 1)) {
      double Jx = 0, Jy = 0, Jz = 0;
      ASSERT_EQ(sscanf(post.c_str() + post.find('\n', k + 1) + 1, "%lf %lf %lf", &Jx, &Jy, &Jz), 3);
      EXPECT_NEAR(Jx, I / A, 1e-5 * I / A);   // the file's five digits
      EXPECT_NEAR(Jy, 0.0, 1e-8 * I / A);
      EXPECT_NEAR(Jz, 0.0, 1e-8 * I / A);
      elements++;
   }
   EXPECT_EQ(elements, 16);
}

TEST(ScalarRuns, BarOfTwoConductivitiesAndAFloatingEnd) {
   const double A = SECTION * SECTION, R = (BAR / 2) / (SIGMA * A) + (BAR / 2) / (SIGMA / 4 * A);
   {
      ScratchDirectory dir;
      const RUN_RESULT r = run(bar_run(SIGMA, SIGMA / 4), bar(), dir);
      ASSERT_EQ(r.failure, "");
      EXPECT_NEAR(current(r, 1), 1e-3 / R, 1e-8 * 1e-3 / R) << r.json;
   }
   ScratchDirectory dir;
   SCALAR_RUN run_10A = bar_run(SIGMA, SIGMA / 4);
   run_10A.sources = "EPOTSUF 1 7 0 1 0\nEPOTSUF 2 8 1 0 0\n";
   run_10A.time_values = {10.0};
   const RUN_RESULT r = run(run_10A, bar(), dir);
   ASSERT_EQ(r.failure, "");
   EXPECT_NEAR(potential(r, 1), 10.0 * R, 1e-8 * 10.0 * R) << r.json;
   EXPECT_NEAR(current(r, 2), -10.0, 1e-8 * 10.0);
}

// ---- static heat -------------------------------------------------------------------

const double SLAB = 0.1, K_SLAB = 50;

KORVA_BRICKS slab(int n) {
   KORVA_BRICKS m;
   m.x = grid_lines(0, SLAB, n);
   m.y = m.z = grid_lines(0, 0.01, 1);
   m.material = [](int, int, int) { return 1; };
   add_face(&m, 7, 'x', 0);
   add_face(&m, 8, 'x', n);
   return m;
}

SCALAR_RUN heat_run(const std::string &sources, std::vector<double> time_values) {
   SCALAR_RUN r;
   r.static_kind = 4;
   r.materials = "* MAT_ID * THERMAL_CONDUCTIVITY * DENSITY * SPECIFIC_HEAT *\n1 50 0 0\n";
   r.sources = sources;
   r.time_values = time_values;
   return r;
}

std::string every_element(int count, double value) {
   std::string lines;
   for (int e = 1; e <= count; e++) lines += std::to_string(e) + " " + std::to_string(value) + "\n";
   return lines;
}

TEST(ScalarRuns, SlabBetweenTwoTemperatures) {
   ScratchDirectory dir;
   const RUN_RESULT r = run(heat_run("TEMPSUF 1 7 0 1\nTEMPSUF 2 8 0 0\n", {100.0}), slab(4), dir);
   ASSERT_EQ(r.failure, "");
   ASSERT_EQ(r.nodes.size(), 20u);
   for (const NODE_POTENTIAL &v : r.nodes) EXPECT_NEAR(v.V, 100.0 * (1 - v.x / SLAB), 1e-8 * 100) << v.x;
   // QX = k dT/L from hot to cold in the heat post file, every element.
   const std::string post = read_whole_file(dir.file("heat"));
   ASSERT_NE(post.find("ELEMENT - QX, QY, QZ, |Q|"), std::string::npos);
   size_t count = 0;
   for (size_t k = post.find("  5.00000e+04"); k != std::string::npos; k = post.find("  5.00000e+04", k + 1))
      count++;
   EXPECT_EQ(count, 4u * 2 + 20u * 2) << post;   // QX and |Q| of 4 elements and 20 nodes
}

TEST(ScalarRuns, SlabWithAHeatSource) {
   ScratchDirectory dir;
   const double q = 1e6;
   const RUN_RESULT r = run(heat_run("TEMPSUF 1 7 0 0\nTEMPSUF 2 8 0 0\nHEATVOL 3 8 0 1\n" +
                                         every_element(8, q),
                                     {1.0}),
                            slab(8), dir);
   ASSERT_EQ(r.failure, "");
   const double scale = q * SLAB * SLAB / (8 * K_SLAB);
   for (const NODE_POTENTIAL &v : r.nodes)
      EXPECT_NEAR(v.V, q * v.x * (SLAB - v.x) / (2 * K_SLAB), 1e-8 * scale) << v.x;
}

TEST(ScalarRuns, SlabWithAConvectiveFace) {
   ScratchDirectory dir;
   const double T1 = 100, h = 200, Tout = 20;
   const RUN_RESULT r =
       run(heat_run("TEMPSUF 1 7 0 1\nTEMPSUF 2 8 1 2\n200 20\n", {T1, 1.0}), slab(4), dir);
   ASSERT_EQ(r.failure, "");
   const double flux = (T1 - Tout) / (SLAB / K_SLAB + 1 / h);
   for (const NODE_POTENTIAL &v : r.nodes) EXPECT_NEAR(v.V, T1 - flux * v.x / K_SLAB, 1e-8 * T1) << v.x;
}

double annulus_error(int n) {
   const double a = 1e-3, b = 10e-3, q = 1e6, k = K_SLAB;
   ScratchDirectory dir;
   const RUN_RESULT r = run(heat_run("TEMPSUF 1 8 0 0\nHEATVOL 2 " + std::to_string(n * n) + " 0 1\n" +
                                         every_element(n * n, q),
                                     {1.0}),
                            quarter_annulus(a, b, n), dir);
   EXPECT_EQ(r.failure, "");
   double worst = 0;
   for (const NODE_POTENTIAL &v : r.nodes) {
      const double rr = std::hypot(v.x, v.y);
      const double T = q * (b * b - rr * rr) / (4 * k) - q * a * a * std::log(b / rr) / (2 * k);
      worst = std::max(worst, std::fabs(v.V - T));
   }
   return worst / (q * b * b / (4 * k));
}

TEST(ScalarRuns, HeatedQuarterAnnulusConverges) {
   const double coarse = annulus_error(8), fine = annulus_error(16);
   printf("[ heated annulus ] max node error 8x8 %.4f %%, 16x16 %.4f %%\n", 100 * coarse, 100 * fine);
   EXPECT_LE(coarse, 0.012);
   EXPECT_LE(fine, 0.35 * coarse);
}

}  // namespace

namespace {

// ---- charges ------------------------------------------------------------------------

// A uniform space charge between two grounded plates (EPOTVOL, per unit
// volume in every element): V = rho z (d - z) / (2 eps), exact at the nodes.
TEST(ScalarRuns, SpaceChargeBetweenGroundedPlates) {
   ScratchDirectory dir;
   const double rho = 1e-6, eps = 2;
   SCALAR_RUN r = plate_run(eps, eps);
   r.sources = "EPOTSUF 1 7 1 0 0\nEPOTSUF 2 8 1 0 0\nEPOTVOL 3 64 1 1\n" + every_element(64, rho);
   const RUN_RESULT result = run(r, plate(4), dir);
   ASSERT_EQ(result.failure, "");
   const double scale = rho * GAP * GAP / (8 * eps * EPS0);
   for (const NODE_POTENTIAL &v : result.nodes)
      EXPECT_NEAR(v.V, rho * v.z * (GAP - v.z) / (2 * eps * EPS0), 1e-8 * scale) << v.z;
   // Each plate carries half the space charge, with the opposite sign: the
   // share of the charge load its own nodes hold is not its charge.
   const double half = rho * AREA * GAP / 2;
   EXPECT_NEAR(charge(result, 1), -half, 1e-8 * half) << result.json;
   EXPECT_NEAR(charge(result, 2), -half, 1e-8 * half);
}

// A charge sheet inside the gap (a charge electrode off every fixed or
// outer face carries a surface load on its nodes' own unknowns): the two
// halves act as capacitors in parallel, V = sigma d / (4 eps) on the sheet.
TEST(ScalarRuns, ChargeSheetInsideTheGap) {
   ScratchDirectory dir;
   const double sigma = 1e-8, eps = 3;
   KORVA_BRICKS m = plate(4);
   add_face(&m, 9, 'z', 2);
   SCALAR_RUN r = plate_run(eps, eps);
   r.sources = "EPOTSUF 1 7 1 0 0\nEPOTSUF 2 8 1 0 0\nEPOTSUF 3 9 0 1 1\n";
   r.time_values = {sigma};
   const RUN_RESULT result = run(r, m, dir);
   ASSERT_EQ(result.failure, "");
   const double V = sigma * GAP / (4 * eps * EPS0);
   for (const NODE_POTENTIAL &v : result.nodes)
      EXPECT_NEAR(v.V, v.z <= GAP / 2 ? V * v.z / (GAP / 2) : V * (GAP - v.z) / (GAP / 2), 1e-8 * V)
          << v.z;
   EXPECT_EQ(result.listing.find("           3  "), std::string::npos);   // not in the table
   // The sheet's charge divides evenly between the grounded plates.
   const double half = sigma * AREA / 2;
   EXPECT_NEAR(charge(result, 1), -half, 1e-8 * half) << result.json;
   EXPECT_NEAR(charge(result, 2), -half, 1e-8 * half);
}

}  // namespace

namespace {

// A floating electrode given a charge per unit area, in a job of its own
// after the matrices were made: it carries the density times its area.
TEST(ScalarRuns, FloatingChargeDensityInASolveAndPostJob) {
   ScratchDirectory dir;
   const double density = 2e-8, eps = 4;
   SCALAR_RUN r = plate_run(eps, eps);
   r.sources = "EPOTSUF 1 7 1 0 0\nEPOTSUF 2 8 0 1 1\n";
   r.time_values = {density};
   r.jobs[2] = r.jobs[3] = 0;
   write_whole_file(dir.file("pre_geom"), plate(4).text());
   write_whole_file(dir.file("input"), scalar_run_input(r));
   ASSERT_EQ(run_scalar_program(dir.path()), "");
   r.jobs[0] = r.jobs[1] = 0;
   r.jobs[2] = r.jobs[3] = 1;
   write_whole_file(dir.file("input"), scalar_run_input(r));
   ASSERT_EQ(run_scalar_program(dir.path()), "") << read_whole_file(dir.file("check"));
   const std::string json = read_whole_file(dir.file("output.json"));
   const double Q = density * AREA, V = density * GAP / (eps * EPS0);
   EXPECT_NEAR(json_value(json, "SOURCES", "CHARGE", "2"), Q, 1e-12 * Q) << json;
   EXPECT_NEAR(json_value(json, "SOURCES", "POTENTIAL", "2"), V, 1e-8 * V) << json;
}

}  // namespace
