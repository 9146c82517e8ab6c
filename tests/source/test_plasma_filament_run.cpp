// Plasma filaments read from a file, through the real program: a static run
// over five times in air prints B at points by integration, which must be
// the sum of the filaments' closed-form loop fields weighted by their
// currents (tables interpolated linearly between the file's time points),
// and the same deck written as four LOOP coils with their own time tables
// must print the same numbers. Bad plasma files stop with their message.
#include <gtest/gtest.h>
#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/ellint_2.hpp>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;

// A circular loop about the z axis, with radius R and lying in the plane z = Z.
struct FILAMENT {
   double R, Z;
};
// The order matters: index i is written to the plasma file as the pair (i / 2 + 1, i % 2 + 1),
// picks the column of file_currents and sets series 1001 + i in the loop deck. The bad-data test
// also searches the file text for these values, so changing them means changing its search
// strings.
const FILAMENT filaments[] = {{0.5, 0.1}, {0.5, -0.1}, {0.7, 0.1}, {0.7, -0.1}};
// The steps at 0.5, 1.5 and 2.5 s fall on these times and those at 1.0 and 2.0 s midway between
// them, so a run checks both tabulated and interpolated currents and never leaves the table.
const double   file_times[] = {0.5, 1.5, 2.5};
// Current of filament i at file time k (A).
const double file_currents[3][4] = {
    {1000.0, -400.0, 250.0, 800.0}, {-600.0, 900.0, 1200.0, 100.0}, {300.0, 500.0, -700.0, 1500.0}};
// The first point lies on the axis, where the radial terms of the loop field need their special
// case. All of them stay well inside the smallest filament radius, away from the singularity at
// the wire.
const std::vector<std::array<double, 3>> points = {
    {0.0, 0.0, 0.0}, {0.1, 0.05, 0.03}, {0.2, -0.1, 0.15}};
const int    NO_STEPS = 5;
const double DT = 0.5;   // steps at 0.5, 1.0, ..., 2.5 s

// B of a filament loop of current I, radius a in the plane z = zl, about z.
std::array<double, 3> loop_field(double I, double a, double zl, const std::array<double, 3> &x) {
   const double rho = std::hypot(x[0], x[1]), z = x[2] - zl;
   // q and d are the squared distances, in the half plane through x, to the far and near crossings
   // of the loop. d is zero only on the filament itself, where the field is infinite, so x must
   // not lie there.
   const double q = (a + rho) * (a + rho) + z * z, d = (a - rho) * (a - rho) + z * z;
   const double k = std::sqrt(4 * a * rho / q);
   const double K = boost::math::ellint_1(k), E = boost::math::ellint_2(k);
   const double c = MU0 * I / (2 * M_PI * std::sqrt(q));
   const double Bz = c * (K + (a * a - rho * rho - z * z) / d * E);
   // On the axis z / rho cannot be evaluated, while the radial field there is zero by symmetry,
   // hence the explicit zero here and in the returned x and y components.
   const double Brho = rho > 0 ? c * z / rho * (-K + (a * a + rho * rho + z * z) / d * E) : 0.0;
   return {rho > 0 ? Brho * x[0] / rho : 0.0, rho > 0 ? Brho * x[1] / rho : 0.0, Bz};
}

// Reference for the program's own table lookup. Filament 0 at t = 1.0 lies halfway between 1000 A
// and -600 A: s = 0.5 gives 1000 + 0.5 * (-1600) = 200 A. Past the last time the last current is
// held; before the first, the first segment would be extended backwards.
double current_at(int filament, double t) {
   for (int k = 0; k + 1 < 3; k++)
      if (t <= file_times[k + 1]) {
         const double s = (t - file_times[k]) / (file_times[k + 1] - file_times[k]);
         return file_currents[k][filament] + s * (file_currents[k + 1][filament] - file_currents[k][filament]);
      }
   return file_currents[2][filament];
}

// Writes the counts, one position row per filament, then one block of currents per time point. n1
// * n2 may be at most 4 and no_times at most 3, the sizes of the tables above, and the i / 2, i %
// 2 numbering fits n2 = 2. A zero count leaves out the rows but keeps the TIME and end lines.
std::string plasma_file(int n1, int n2, int no_times) {
   std::ostringstream s;
   s << n1 << " " << n2 << "\n";
   for (int i = 0; i < n1 * n2; i++)
      s << i / 2 + 1 << " " << i % 2 + 1 << " " << filaments[i].R << " " << filaments[i].Z << "\n";
   for (int k = 0; k < no_times; k++) {
      s << "TIME " << file_times[k] << "\n";
      for (int i = 0; i < n1 * n2; i++)
         s << i / 2 + 1 << " " << i % 2 + 1 << " " << file_currents[k][i] << "\n";
      s << "end of point\n";
   }
   return s.str();
}

// Only the first occurrence is changed, and a missing one leaves the text as it was, so the cards
// passed as `from` must match the leading cards character for character.
std::string replaced(std::string s, const std::string &from, const std::string &to) {
   const size_t at = s.find(from);
   if (at != std::string::npos) s.replace(at, from.size(), to);
   return s;
}

// TIME_ID 1 as a polynomial with only C0 set, so its value is 1 at any time.
std::string constant_time_variation() {
   return "* TIME_ID * OPTION *\n1 0\n"
          "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
          "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
}

// sources: the cards inside the SOURCE block; time_block: from NO_DATA on,
// without the curves card; series: the COIL series whose B is integrated.
std::string control_input(const std::string &sources, const std::string &time_block,
                          const std::vector<int> &series) {
   std::string s = static_run_leading_cards(STATIC_RUN_CARDS());
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   // The step count and DT go in here, so the deck's times are the DT * (s + 1) at which the test
   // evaluates the closed form.
   std::ostringstream steps;
   steps << "CYCLE_OPTION *\n" << NO_STEPS << " 0 " << DT << " 0 0 0 0 0 0 0\n";
   s = replaced(s, "CYCLE_OPTION *\n1 0.0 1.0 0 0 0 0 0 0 0\n", steps.str());
   s = replaced(s, "* CONT *\n1 1 1 0 0 0 0\n", "* CONT *\n1 " + std::to_string(NO_STEPS) + " 1 0 0 0 0\n");
   s = replaced(s, "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n",
                "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 3 0\n");
   std::ostringstream block;
   // NO_MAT_IDS and NO_COIL_SERIES must agree with the lists written below: either one material
   // and no series, or no material and series.size() series.
   block << "* XSYMMETRY * YSYMMETRY * ZSYMMETRY * ROTATION *\n0 0 0 1\n"
         << "* NO_POINTS * NO_MAT_IDS * NO_COIL_SERIES * INTEG_OPT * MESH_INPUT *\n"
         << points.size() << (series.empty() ? " 1 " : " 0 ") << series.size() << " 0 0\n";
   for (const auto &p : points) block << p[0] << " " << p[1] << " " << p[2] << "\n";
   // Without coil series the air's own magnetization, none, is integrated.
   if (series.empty()) block << "* MAT_IDS *\n1\n";
   if (!series.empty()) block << "* COIL_SERIES *\n";
   for (size_t k = 0; k < series.size(); k++) block << series[k] << (k + 1 < series.size() ? " " : "\n");
   const std::string energy = "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n";
   // The integration cards have to follow the energy card directly, so they are spliced in by
   // replacing that card with itself plus the block.
   s = replaced(s, energy, energy + block.str());
   std::ostringstream m;
   m << s << block_mesh_cards("-1.0 -0.3 0.3 1.0", {"1 2 1", "1 2 1", "1 2 1"})
     << material_cards(2, "1 1 0 0 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n")
     << "* SOURCE *\nSOURCE\n" << sources << "* END *\nEND\n" << time_block
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return m.str();
}

// The defaults integrate the four filament series 1001 to 1004. more_sources goes after the ITER
// card, and more_times may hold one table at most, because NO_DATA is raised by just one for it.
std::string plasma_deck(int no_times, const std::vector<int> &series = {1001, 1002, 1003, 1004},
                        const std::string &more_sources = "", const std::string &more_times = "") {
   const int no_data = 1 + (more_times.empty() ? 0 : 1);
   return control_input("ITER plasma\n" + more_sources,
                        "* NO_DATA *\n" + std::to_string(no_data) + " " + std::to_string(no_times) +
                            "\n" + constant_time_variation() + more_times,
                        series);
}

// The same filaments as LOOP coils of 1 A with their own tables.
std::string loop_deck() {
   // Five tables are announced: the constant one and one per filament.
   std::ostringstream sources, times;
   times << "* NO_DATA *\n5 0\n" << constant_time_variation();
   for (int i = 0; i < 4; i++) {
      // Series and TIME_ID are both 1001 + i, the numbers the plasma deck integrates, so both
      // decks ask for the same series list.
      sources << "COIL " << 1001 + i << " " << 1001 + i << " 1 0 0 1 0\nLOOP 1 " << filaments[i].R
              << " " << filaments[i].Z << " 0 0\nEND\n";
      times << "* TIME_ID * OPTION *\n" << 1001 + i << " 1\n* NO_TIME_POINTS * CYCLE *\n3 0\n";
      for (int k = 0; k < 3; k++) times << file_times[k] << " " << file_currents[k][i] << "\n";
   }
   return control_input(sources.str(), times.str(), {1001, 1002, 1003, 1004});
}

// The printed B by integration of every step: 3 values per point.
std::vector<std::vector<double>> printed_B(const std::string &out) {
   // Each printed table becomes one entry, in step order, with component c of point p at index 3 *
   // p + c.
   std::vector<std::vector<double>> steps;
   for (size_t at = out.find("B by v_element integration (T)"); at != std::string::npos;
        at = out.find("B by v_element integration (T)", at + 1)) {
      // The rows start right after the heading's last column; "|B| \n" is five characters long,
      // hence the + 5 below. A table without that heading ends the reading, and the callers' check
      // on the number of steps then fails.
      const size_t rows = out.find("|B| \n", at);
      if (rows == std::string::npos) break;
      std::istringstream in(out.substr(rows + 5));
      std::vector<double> B;
      for (size_t p = 0; p < points.size(); p++) {
         int    n;
         double x, y, z, bx, by, bz, magnitude;
         in >> n >> x >> y >> z >> bx >> by >> bz >> magnitude;
         B.insert(B.end(), {bx, by, bz});
      }
      steps.push_back(B);
   }
   return steps;
}

struct RUN {
   std::string failure, output, check;
};

// An empty plasma text writes no file at all, which serves both the loop deck and the missing-file
// case. Output and check are read even after a failure, since the bad-data test looks for its
// message in check.
RUN run_deck(const std::string &input, const std::string &plasma) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), input);
   if (!plasma.empty()) write_whole_file(dir.file("plasma"), plasma);
   RUN r;
   r.failure = run_program(dir.path());
   r.output = read_whole_file(dir.file("output"));
   r.check = read_whole_file(dir.file("check"));
   return r;
}

}  // namespace

TEST(PlasmaFilamentRun, BAtPointsIsTheSumOfTheFilamentLoops) {
   const RUN plasma = run_deck(plasma_deck(3), plasma_file(2, 2, 3));
   // On failure only the last 3000 characters of check are shown.
   ASSERT_EQ(plasma.failure, "") << plasma.check.substr(plasma.check.size() > 3000 ? plasma.check.size() - 3000 : 0);
   const auto steps = printed_B(plasma.output);
   ASSERT_EQ(steps.size(), (size_t)NO_STEPS) << plasma.output;
   for (int s = 0; s < NO_STEPS; s++) {
      const double t = DT * (s + 1);
      SCOPED_TRACE("t = " + std::to_string(t));
      for (size_t p = 0; p < points.size(); p++) {
         std::array<double, 3> truth = {0, 0, 0};
         for (int i = 0; i < 4; i++) {
            const auto b = loop_field(current_at(i, t), filaments[i].R, filaments[i].Z, points[p]);
            for (int c = 0; c < 3; c++) truth[c] += b[c];
         }
         // The tolerance scales with the length of the whole vector, so a component that is zero
         // or nearly so, such as Bx on the axis, is not held to a relative error of its own.
         const double size = std::sqrt(truth[0] * truth[0] + truth[1] * truth[1] + truth[2] * truth[2]);
         for (int c = 0; c < 3; c++)
            EXPECT_NEAR(steps[s][3 * p + c], truth[c], 2e-5 * size) << "point " << p << " component " << c;
      }
   }
   const RUN loops = run_deck(loop_deck(), "");
   ASSERT_EQ(loops.failure, "");
   // Compared exactly, without tolerance: both decks must print identical values at every step.
   EXPECT_EQ(printed_B(loops.output), steps);
}

// Counts 0 and 3: no filament, and each time point is only its words and
// time; with no other source the field is zero everywhere.
TEST(PlasmaFilamentRun, NoFilamentsReadOnlyTheTimes) {
   // The empty series list makes the deck integrate material 1 instead, as there is no filament
   // series to name.
   const RUN run = run_deck(plasma_deck(3, {}), plasma_file(0, 3, 3));
   ASSERT_EQ(run.failure, "") << run.check;
   const auto steps = printed_B(run.output);
   ASSERT_EQ(steps.size(), (size_t)NO_STEPS);
   for (const auto &step : steps)
      for (double b : step) EXPECT_EQ(b, 0.0);
}

TEST(PlasmaFilamentRun, BadPlasmaDataStopsWithItsMessage) {
   const std::string good = plasma_file(2, 2, 3);
   std::string no_radius = good;
   // The first match is the position row of filament 1, and only the three characters of its
   // radius are overwritten.
   no_radius.replace(no_radius.find("0.5 0.1"), 3, "0.0");
   std::string word_for_current = good;
   // Matches the first current row of the first time block, so the error must name time point 1.
   word_for_current.replace(word_for_current.find("1 1 1000"), 8, "1 1 kA");
   const std::string user_coil = "COIL 1002 1 1 0 0 1 0\nLOOP 1 0.3 0 0 0\nEND\n";
   const std::string user_table = "* TIME_ID * OPTION *\n1003 1\n* NO_TIME_POINTS * CYCLE *\n2 0\n0 1\n1 1\n";
   // Cases that cut or re-head the good file rely on its layout: substr(4) drops the counts line
   // "2 2\n", and cutting at "2 2 0.7" leaves three complete filaments, so reading fails at the
   // fourth. 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would pass for an empty set if
   // only the product were tested.
   const struct {
      const char *what;
      std::string input, plasma, message;
   } cases[] = {
      {"file missing", plasma_deck(3), "", "****  file plasma cannot be opened **** \n"},
      {"no time points", plasma_deck(0), good, "**** Time Evolution ID 1001 is not found. *******\n"},
      {"positions end early", plasma_deck(3), good.substr(0, good.find("2 2 0.7")),
       "*** ITER plasma file plasma cannot be read at filament 4. Job stops.\n"},
      {"a current is a word", plasma_deck(3), word_for_current,
       "*** ITER plasma file plasma cannot be read at time point 1. Job stops.\n"},
      {"time points beyond the file", plasma_deck(4), good,
       "*** ITER plasma file plasma cannot be read at time point 4. Job stops.\n"},
      {"negative counts", plasma_deck(3), "-2 -2\n" + good.substr(4),
       "*** ITER plasma file plasma: wrong filament counts -2 -2. Job stops.\n"},
      {"count product overflows", plasma_deck(3), "65536 65536\n" + good.substr(4),
       "*** ITER plasma file plasma: wrong filament counts 65536 65536. Job stops.\n"},
      {"zero radius", plasma_deck(3), no_radius,
       "*** ITER plasma filament 1 has radius 0.000000e+00 <= 0. Job stops.\n"},
      {"a coil takes a filament series", plasma_deck(3, {1001}, user_coil), good,
       "*** Series or time ID 1002 is reserved for ITER filaments. Job stops.\n"},
      {"a table takes a filament TIME_ID", plasma_deck(3, {1001}, "", user_table), good,
       "*** Series or time ID 1003 is reserved for ITER filaments. Job stops.\n"},
      {"two ITER cards", plasma_deck(3, {1001}, "ITER plasma\n"), good,
       "*** Only one ITER card is allowed. Job stops.\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      const RUN run = run_deck(c.input, c.plasma);
      // rfind from position 0 can match only at the start, so the failure text must begin with
      // this status.
      EXPECT_EQ(run.failure.rfind("status 256: ", 0), 0u) << run.failure;
      EXPECT_NE(run.failure.find(c.message), std::string::npos) << run.failure;
      EXPECT_NE(run.check.find(c.message), std::string::npos);
   }
}
