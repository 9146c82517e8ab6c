// A saturating iron bar in the rotor mesh of rotor_run_support.h, in an AC
// run at a slip, solved by the non-linear AC iteration through the real
// program. The truth is the same model meshed as one (rotor rings and
// stator rings in one mesh file, no sliding face, no motion), whose run
// shares no code of the sliding face: with the bar turned there by three
// pitches of the face and the rotor's motion standing at that angle, and
// the one mesh run at the rotor's frequency s f (its stator has no
// conductors), both solve the same equations. Each iteration reads the
// matrix proper again; the block of the face unknowns must come back with
// it, or the rotor stands apart from the stator's field (the run then
// converged with no field in a non-conducting bar, without a word).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/rotor_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

using namespace rotor_run;

namespace {

const int    DIVISIONS = 48;
const int    PITCHES = 3;   // the bar's angle: 22.5 degrees on the 48-division face
const double FIELD = 0.3;   // T of each UNIF source: the bar's iron reaches the curve's bend

struct AC_ROTOR_CASE {
   const char *id;            // the test's name
   const char *name;
   double      sigma;         // S/m of the bar
   double      slip;
   int         line_search;   // LINE_SEARCH of the solver card
};

void PrintTo(const AC_ROTOR_CASE &c, std::ostream *out) { *out << c.name; }

std::string number(double v) {
   std::ostringstream s;
   s.precision(17);
   s << v;
   return s.str();
}

// The rotor's deck: the bar of the curve, the motion standing at the bar's
// angle, the iteration taken far below the differences looked for.
std::string rotor_input(const AC_ROTOR_CASE &c) {
   RUN run;
   run.divisions = DIVISIONS;
   run.start_deg = 360.0 * PITCHES / DIVISIONS;
   run.sigma = c.sigma;
   std::string s = ac_control_input(run, 50.0, c.slip);
   replace_once(s, "0 0 1 0 2 0 0 0\n", "0 0 1 0 2 1 0 0\n");
   replace_once(s, "\n-1 1 -1 0 0 0\n", "\n-1 1 -1 0 " + std::to_string(c.line_search) + " 0\n");
   replace_once(s, "\n1.e-10 1.1 10.0 100 0 1.0 0 0 0\n", "\n1.e-12 1.1 10.0 100 0 1.0 0 0 0\n");
   replace_once(s, "\n1.e-4 1.0 30 0 0 0 0 0\n", "\n1.e-10 1.0 80 0 0 0 0 0\n");
   replace_once(s, "LAST_PHSE * PHASE_INTERVAL \n0 150 30\n", "LAST_PHSE * PHASE_INTERVAL \n0 360 30\n");
   replace_once(s, "\n1 0 0 " + number(c.sigma), "\n1 0 1 " + number(c.sigma));
   replace_once(s, "UNIF 0.1 0 0 1", "UNIF " + number(FIELD) + " 0 0 1");
   replace_once(s, "UNIF 0 0.1 0 2", "UNIF 0 " + number(FIELD) + " 0 2");
   replace_once(s, "NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 0 0 0 0\n", soft_iron_curve_card());
   return s;
}

// The same deck for the one mesh: at the rotor's frequency, without the
// sliding face, the rotor mesh and the motion.
std::string one_mesh_input(const AC_ROTOR_CASE &c) {
   std::string s = rotor_input(c);
   replace_once(s, "0 0 1 0 2 1 0 0\n", "0 0 1 0 0 1 0 0\n");
   replace_once(s, "* FREQUENCY *\n50.000000 0 0 0\n",
                "* FREQUENCY *\n" + number(50.0 * c.slip) + " 0 0 0\n");
   for (const char *from : {"AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1.0 0.02 0\n",
                            "AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1.0 0.02 -90\n"}) {
      std::string to = from;
      to.replace(to.find("0.02"), 4, number(0.02 / c.slip));
      replace_once(s, from, to);
   }
   replace_once(s, "\n2 0 48 9 0.1 0 1 0\n*   ANGLE(deg) *\n360\n", "\n0 0 0 0 0 0 0 0\n");
   replace_once(s, "NO_MESH * MESHLESS *\n2 0 2 0\n", "NO_MESH * MESHLESS *\n2 0 0 0\n");
   replace_once(s, "* NO_DATA *\n3 0\n", "* NO_DATA *\n2 0\n");
   for (const auto &[from, to] : {std::make_pair(std::string("* TIME_ID * OPTION *\n2 0\n"),
                                                 std::string("* TIME_ID * OPTION *\n3 2\n")),
                                  std::make_pair(std::string("* MOTION * NO_MOTIONS *"),
                                                 std::string("* NO_CURVES *"))}) {
      const size_t a = s.find(from), b = s.find(to, a);
      EXPECT_NE(a, std::string::npos) << from;
      EXPECT_NE(b, std::string::npos) << to;
      if (a != std::string::npos && b != std::string::npos) s.erase(a, b - a);
   }
   return s;
}

// The rotor's rings then the stator's, the bar turned by PITCHES.
std::string one_mesh() {
   const std::vector<double> r = {0.0,    0.00625, 0.0125, 0.01875, 0.025, 0.03125,
                                  0.0375, 0.04375, RADIUS, GAP,     0.06,  0.08,
                                  0.1,    0.14,    0.2,    0.3};
   return polar_mesh(r, DIVISIONS,
                     [&](int i, int j) {
                        const double rm = 0.5 * (r[(size_t)i] + r[(size_t)i + 1]);
                        if (rm > 0.1) return 2;
                        if (rm > RADIUS) return 3;
                        const double phi = 2.0 * M_PI * (j - PITCHES + 0.5) / DIVISIONS;
                        return std::fabs(rm * std::sin(phi)) < RADIUS / 2 ? 1 : 3;
                     },
                     false);
}

struct AC_RESULTS {
   std::vector<std::vector<double>> nodal, jxb;   // MAT 1 rows of every phase
   std::vector<double>              energy, loss;
   int                              iterations = 0;
   bool                             converged = false;
   std::string                      failure;
};

// The rows after `label` of every block that starts with `heading`.
std::vector<std::vector<double>> rows_after(const std::string &listing, const std::string &heading,
                                            const std::string &label, int count) {
   std::vector<std::vector<double>> rows;
   for (size_t at = listing.find(heading); at != std::string::npos;
        at = listing.find(heading, at + 1)) {
      const size_t row = listing.find(label, at), end = listing.find("\n\n", at);
      if (row == std::string::npos || row > end) continue;
      rows.push_back(row_after(listing.substr(row), label, count));
   }
   return rows;
}

AC_RESULTS run_ac(const std::string &input, const std::string &stator, const std::string &rotor) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("pre_geom"), stator);
   if (!rotor.empty()) write_whole_file(dir.file("rotor_mesh"), rotor);
   AC_RESULTS out;
   out.failure = run_program(dir.path());
   if (!out.failure.empty()) {
      out.failure += read_whole_file(dir.file("check"));
      return out;
   }
   const std::string listing = read_whole_file(dir.file("output"));
   out.nodal = rows_after(listing, "Total NODAL Forces", "   MAT       1", 6);
   out.jxb = rows_after(listing, "Total J*B Forces", "   MAT       1", 6);
   for (const auto &row : rows_after(listing, "Total magnetic energy", "        Total", 1))
      out.energy.push_back(row.empty() ? NAN : row[0]);
   for (const auto &row : rows_after(listing, "Total Joule heatin loss", "        Total", 1))
      out.loss.push_back(row.empty() ? NAN : row[0]);
   for (size_t at = listing.find("Non_linear iteration No."); at != std::string::npos;
        at = listing.find("Non_linear iteration No.", at + 1))
      out.iterations++;
   out.converged = listing.find("Max non_linear iteration.") == std::string::npos;
   return out;
}

double largest_magnitude(const std::vector<std::vector<double>> &rows) {
   double m = 0.0;
   for (const auto &row : rows)
      for (double v : row) m = std::max(m, std::fabs(v));
   return m;
}

void expect_same_rows(const std::vector<std::vector<double>> &got,
                      const std::vector<std::vector<double>> &truth, double tolerance,
                      const char *what) {
   ASSERT_EQ(got.size(), truth.size()) << what;
   const double scale = largest_magnitude(truth);
   for (size_t k = 0; k < truth.size(); k++) {
      ASSERT_EQ(got[k].size(), truth[k].size()) << what;
      for (size_t c = 0; c < truth[k].size(); c++)
         EXPECT_NEAR(got[k][c], truth[k][c], tolerance * scale) << what << " phase " << k << " column " << c;
   }
}

void expect_same_values(const std::vector<double> &got, const std::vector<double> &truth,
                        double tolerance, const char *what) {
   ASSERT_EQ(got.size(), truth.size()) << what;
   for (size_t k = 0; k < truth.size(); k++)
      EXPECT_NEAR(got[k], truth[k], tolerance * std::fabs(truth[k])) << what << " phase " << k;
}

}  // namespace

// The bar without conductivity (each phase's field set by the sources and
// the iron alone), a conducting bar at a slip (its eddy currents at s f),
// and the same with the line search, which reads the matrix once more for
// its trials. Forces, torques, energies and losses of every output phase
// equal the one mesh's to the iteration's tolerance, the torque being
// tens of N m. Each case is a test of its own: a case runs two whole
// non-linear jobs.
class NonLinearACRotorRun : public ::testing::TestWithParam<AC_ROTOR_CASE> {};

TEST_P(NonLinearACRotorRun, RotorAtItsAngleEqualsTheOneMesh) {
   const AC_ROTOR_CASE &c = GetParam();
   const AC_RESULTS rotor = run_ac(rotor_input(c), stator_mesh(DIVISIONS),
                                   rotor_mesh(DIVISIONS, 0.0, true));
   const AC_RESULTS truth = run_ac(one_mesh_input(c), one_mesh(), "");
   ASSERT_EQ(rotor.failure, "");
   ASSERT_EQ(truth.failure, "");
   EXPECT_TRUE(truth.converged);
   EXPECT_TRUE(rotor.converged);
   ASSERT_FALSE(truth.nodal.empty());
   ASSERT_GT(std::fabs(truth.nodal[0][5]), 1.0) << "the bar feels a torque";
   expect_same_rows(rotor.nodal, truth.nodal, 1e-7, "nodal forces");
   expect_same_values(rotor.energy, truth.energy, 1e-8, "energy");
   if (c.sigma > 0.0) {
      expect_same_rows(rotor.jxb, truth.jxb, 1e-7, "J x B forces");
      expect_same_values(rotor.loss, truth.loss, 1e-7, "Joule loss");
   }
   EXPECT_LE(std::abs(rotor.iterations - truth.iterations), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Bars, NonLinearACRotorRun,
    ::testing::Values(
        AC_ROTOR_CASE{"WithoutConductivity", "saturating bar without conductivity, slip 1", 0.0, 1.0, 0},
        AC_ROTOR_CASE{"ConductingAtHalfSlip", "saturating conducting bar at slip 0.5", 1e5, 0.5, 0},
        AC_ROTOR_CASE{"ConductingWithLineSearch", "the same with the line search", 1e5, 0.5, 1}),
    [](const ::testing::TestParamInfo<AC_ROTOR_CASE> &info) { return std::string(info.param.id); });
