// B integrated at the nodes of "B_integ_mesh" for every harmonic order of
// a transient run, through the real program: a ring in air carries
// I1 sin wt + I3 sin 3wt (two COIL series on one ring), 32 samples a
// period, swept at the phases 0 and 90 degrees. The file of order k holds
// Ik times the ring's closed-form unit-current field at each node, in the
// phase of the sampled period; order 2 holds nothing; an ORDERS list makes
// the files of its orders only.
#include <gtest/gtest.h>
#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/ellint_2.hpp>

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output/korva_box_support.h"
#include "output/timed_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double RADIUS = 0.1, I1 = 1000.0, I3 = 300.0, PERIOD = 0.4;
const int    SAMPLES = 32;

std::array<double, 3> ring_field(double I, const std::array<double, 3> &x) {
   const double a = RADIUS, rho = std::hypot(x[0], x[1]), z = x[2];
   const double q = (a + rho) * (a + rho) + z * z, d = (a - rho) * (a - rho) + z * z;
   const double k = std::sqrt(4 * a * rho / q);
   const double K = boost::math::ellint_1(k), E = boost::math::ellint_2(k);
   const double c = MU0 * I / (2 * M_PI * std::sqrt(q));
   const double Bz = c * (K + (a * a - rho * rho - z * z) / d * E);
   const double Brho = rho > 0 ? c * z / rho * (-K + (a * a + rho * rho + z * z) / d * E) : 0.0;
   return {rho > 0 ? Brho * x[0] / rho : 0.0, rho > 0 ? Brho * x[1] / rho : 0.0, Bz};
}

KORVA_BOX points_box() {
   KORVA_BOX box;
   box.xs = {0.05, 0.15}, box.ys = {0.0, 0.05}, box.zs = {0.02, 0.06};
   return box;
}

std::string sine(int id, double amplitude, double period) {
   std::ostringstream s;
   s.precision(17);   // a rounded period would not repeat in the sampled one
   s << "* TIME_ID * OPTION *\n" << id << " 0\n"
     << "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
     << "0 0 0 " << amplitude << " 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 " << period << " 0\n";
   return s.str();
}

std::string control_input(const std::vector<int> &orders) {
   std::string s = static_run_leading_cards(STATIC_RUN_CARDS());
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n", "STEADY_CURRENT *\n0 0 0 1 0 0 0 0\n");
   std::ostringstream steps;
   steps << "CYCLE_OPTION *\n" << SAMPLES << " 0 " << PERIOD / SAMPLES << " 0 0 0 0 0 0 0\n";
   s = replaced(s, "CYCLE_OPTION *\n1 0.0 1.0 0 0 0 0 0 0 0\n", steps.str());
   s = replaced(s, "* CONT *\n1 1 1 0 0 0 0\n",
                "* CONT *\n1 " + std::to_string(SAMPLES) + " " + std::to_string(SAMPLES) + " 1 0 0 0\n");
   std::ostringstream fft;
   fft << "COIL_OPTION * POST_FFT *\n2 1 1 0 0 0 0 0 0 1\n* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n"
       << 1.0 / PERIOD << " " << orders.size() << "\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n";
   if (!orders.empty()) {
      fft << "* ORDERS *\n";
      for (size_t k = 0; k < orders.size(); k++) fft << orders[k] << (k + 1 < orders.size() ? " " : "\n");
   }
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n", fft.str());
   s = replaced(s, "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n",
                "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 3 0\n");
   const std::string energy = "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n";
   s = replaced(s, energy,
                "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
                "* XSYMMETRY * YSYMMETRY * ZSYMMETRY * ROTATION *\n0 0 0 1\n"
                "* NO_POINTS * NO_MAT_IDS * NO_COIL_SERIES * INTEG_OPT * MESH_INPUT *\n0 0 2 0 1\n"
                "* COIL_SERIES *\n1 2\n");
   std::ostringstream m;
   m << block_mesh_cards("-1.0 -0.3 0.3 1.0", {"1 2 1", "1 2 1", "1 2 1"})
     << material_cards(2, "1 1 0 0 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n")
     << "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nLOOP 1 0.1 0 0 0\nEND\nCOIL 2 2 1 0 0 1 0\n"
        "LOOP 1 0.1 0 0 0\nEND\n* END *\nEND\n"
     << "* NO_DATA *\n2 0\n" << sine(1, I1, PERIOD) << sine(2, I3, PERIOD / 3)
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s + m.str();
}

std::string run(const std::vector<int> &orders, ScratchDirectory &dir) {
   write_whole_file(dir.file("input"), control_input(orders));
   write_whole_file(dir.file("B_integ_mesh"),
                    korva_box_text(points_box(), [](double, double, double) { return 1; }, {}, {}));
   return run_program(dir.path());
}

// The node values of each phase step of the order's file:
// step -> node number -> Bx, By, Bz, |B|.
std::vector<std::map<int, std::vector<double>>> order_values(const ScratchDirectory &dir, int order) {
   const std::string text = read_whole_file(dir.file("B_integ" + std::to_string(order)));
   std::vector<std::map<int, std::vector<double>>> steps;
   for (size_t at = text.find("STEP"); at != std::string::npos;) {
      const size_t next = text.find("STEP", at + 1);
      steps.push_back(block_records(text.substr(at, next == std::string::npos ? next : next - at), "STRE   4"));
      at = next;
   }
   return steps;
}

std::map<int, std::array<double, 3>> mesh_points() {
   const KORVA_BOX box = points_box();
   std::map<int, std::array<double, 3>> points;
   for (int k = 0; k < 2; k++)
      for (int j = 0; j < 2; j++)
         for (int i = 0; i < 2; i++) points[box.node(i, j, k)] = {box.xs[i], box.ys[j], box.zs[k]};
   return points;
}

}  // namespace

// The first sample of the period lies one step after the time origin of
// the currents, but the harmonics have their phase 0 at t = 0: at phase
// theta order k shows Ik sin(theta) times the ring's unit field.
TEST(HarmonicBIntegRun, EachOrderHoldsItsCurrentTimesTheRingField) {
   ScratchDirectory dir;
   ASSERT_EQ(run({}, dir), "");
   const auto points = mesh_points();
   double largest_B1 = 0.0;
   for (const auto &[order, current] : std::vector<std::pair<int, double>>{{1, I1}, {3, I3}}) {
      const auto steps = order_values(dir, order);
      ASSERT_EQ(steps.size(), 2u);   // the phases 0 and 90 degrees
      for (int s = 0; s < 2; s++) {
         SCOPED_TRACE("order " + std::to_string(order) + " phase " + std::to_string(90 * s));
         const double factor = std::sin(M_PI / 2 * s);
         ASSERT_EQ(steps[s].size(), points.size());
         for (const auto &[number, x] : points) {
            const auto found = steps[s].find(number);
            ASSERT_NE(found, steps[s].end()) << number;
            ASSERT_EQ(found->second.size(), 4u);
            const auto truth = ring_field(current, x);
            const double size = std::sqrt(truth[0] * truth[0] + truth[1] * truth[1] + truth[2] * truth[2]);
            for (int c = 0; c < 3; c++)
               EXPECT_NEAR(found->second[c], factor * truth[c], 2e-5 * size) << number;
            if (order == 1) largest_B1 = std::max(largest_B1, size);
         }
      }
   }
   for (const auto &step : order_values(dir, 2)) {
      ASSERT_EQ(step.size(), points.size());
      for (const auto &[number, B] : step)
         for (int c = 0; c < 3; c++) EXPECT_LE(std::fabs(B[c]), 1e-9 * largest_B1) << number;
   }
}

TEST(HarmonicBIntegRun, AnOrdersListMakesOnlyItsFiles) {
   ScratchDirectory dir;
   ASSERT_EQ(run({3}, dir), "");
   EXPECT_TRUE(file_exists(dir.file("B_integ3")));
   for (int order : {0, 1, 2, 4}) EXPECT_FALSE(file_exists(dir.file("B_integ" + std::to_string(order)))) << order;
   const auto steps = order_values(dir, 3);
   ASSERT_EQ(steps.size(), 2u);
   EXPECT_EQ(steps[0].size(), mesh_points().size());
}
