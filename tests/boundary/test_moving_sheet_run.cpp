// A thin sheet moving under a stationary periodic field, solved in one
// steady non-symmetric solve, against the thin-sheet closed form: with B_a
// the normal field at the sheet with the sheet at rest, and
// S = mu0 sigma d v / 2 (the same for every harmonic), the drag per unit
// area is f = sigma d v <B_a^2> / (1 + S^2) and the loss P = f v. B_a comes
// from the same mesh at rest, so the comparison measures the moving
// conductor's terms alone.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/moving_sheet_support.h"
#include "output/timed_run_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

namespace {

using namespace moving_sheet;

struct SHEET_RESULT {
   bool                ran = false;
   double              loss = 0.0;   // W in the modelled depth
   std::vector<double> By;           // T, sheet cells in x order
   std::string         check;
   int                 newton_iterations = -1;
   bool                newton_converged = false;
};

// The Newton iteration count of "output.json"; -1 when it has none.
int newton_iterations(const std::string &json) {
   const size_t tag = json.find("\"NEWTON\":{");
   if (tag == std::string::npos) return -1;
   const size_t at = json.find("\"ITERATION\":[", tag);
   return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + 13);
}

SHEET_RESULT run_sheet(const SHEET_CASE &c) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), sheet_mesh(c).text());
   write_whole_file(dir.file("input"), sheet_input(c));
   SHEET_RESULT r;
   double seconds = 0.0;
   r.ran = timed_run(dir, &seconds);
   if (!r.ran) return r;
   r.check = read_whole_file(dir.file("check"));
   const std::string json = read_whole_file(dir.file("output.json"));
   r.newton_iterations = newton_iterations(json);
   r.newton_converged = json.find("\"NEWTON\":{\"CONVERGE\":[true]") != std::string::npos;
   const std::vector<double> loss = json_values(json, "HEAT", "JOULE", "2");
   r.loss = loss.empty() ? 0.0 : loss[0];
   const auto B = block_records(read_whole_file(dir.file("magnetic")), "EVAL   3");
   for (int i = 0; i < c.layers; i++) {
      const auto found = B.find(sheet_element(c, i));
      r.By.push_back(found == B.end() ? NAN : found->second[1]);
   }
   return r;
}

double mean_square(const std::vector<double> &v) {
   double sum = 0.0;
   for (double x : v) sum += x * x;
   return sum / (double)v.size();
}

double sigma_for(double S, double v) { return 2.0 * S / (MU0 * THICKNESS * v); }

// The closed-form loss in the modelled period and depth.
double sheet_loss(double sigma, double v, const std::vector<double> &rest_By) {
   const double S = MU0 * sigma * THICKNESS * v / 2.0;
   const double drag = sigma * THICKNESS * v * mean_square(rest_By) / (1.0 + S * S);
   return drag * v * LAMBDA * DEPTH;
}

double largest_difference(const std::vector<double> &a, const std::vector<double> &b) {
   double worst = 0.0;
   for (size_t k = 0; k < a.size() && k < b.size(); k++) worst = std::fmax(worst, std::fabs(a[k] - b[k]));
   return worst;
}

double largest_magnitude(const std::vector<double> &a) {
   double worst = 0.0;
   for (double x : a) worst = std::fmax(worst, std::fabs(x));
   return worst;
}

SHEET_CASE at_rest(int layers) {
   SHEET_CASE c;
   c.layers = layers;
   c.steady = false;
   return c;
}

SHEET_CASE moving(double S, int layers, double v = 100.0) {
   SHEET_CASE c;
   c.layers = layers;
   c.velocity = v;
   c.sigma = sigma_for(S, std::fabs(v));
   return c;
}

TEST(MovingSheetRun, LossMeetsTheThinSheetFormulaAndConvergesUnderRefinement) {
   const SHEET_RESULT rest80 = run_sheet(at_rest(80)), rest160 = run_sheet(at_rest(160));
   ASSERT_TRUE(rest80.ran && rest160.ran);
   ASSERT_GT(mean_square(rest80.By), 0.0);

   const SHEET_CASE low = moving(0.1, 80), high = moving(1.0, 80), fine = moving(1.0, 160);
   const SHEET_RESULT low_run = run_sheet(low), high_run = run_sheet(high);
   const SHEET_RESULT fine_run = run_sheet(fine);
   ASSERT_TRUE(low_run.ran && high_run.ran && fine_run.ran);
   EXPECT_NE(high_run.check.find("*********** Regular mesh ****"), std::string::npos);

   const double low_error = std::fabs(low_run.loss / sheet_loss(low.sigma, 100.0, rest80.By) - 1);
   const double high_error =
       std::fabs(high_run.loss / sheet_loss(high.sigma, 100.0, rest80.By) - 1);
   const double fine_error =
       std::fabs(fine_run.loss / sheet_loss(fine.sigma, 100.0, rest160.By) - 1);
   RecordProperty("loss_error_S_0_1", std::to_string(low_error));
   RecordProperty("loss_error_S_1", std::to_string(high_error));
   RecordProperty("loss_error_S_1_fine", std::to_string(fine_error));
   EXPECT_LE(low_error, 0.02) << low_run.loss;
   EXPECT_LE(high_error, 0.05) << high_run.loss;
   EXPECT_LE(fine_error, 0.6 * high_error) << fine_run.loss;
}

// The source is symmetric about the centre of a magnet (x = 0.05 m), so
// reversing the motion mirrors the field about that line and keeps the loss.
TEST(MovingSheetRun, ReversedMotionMirrorsTheFieldAndKeepsTheLoss) {
   const SHEET_RESULT forward = run_sheet(moving(1.0, 80, 100.0));
   const SHEET_RESULT backward = run_sheet(moving(1.0, 80, -100.0));
   ASSERT_TRUE(forward.ran && backward.ran);
   EXPECT_NEAR(backward.loss, forward.loss, 1e-8 * forward.loss);
   const int n = 80;
   std::vector<double> mirrored((size_t)n);
   for (int i = 0; i < n; i++) mirrored[(size_t)i] = backward.By[(size_t)(((39 - i) % n + n) % n)];
   EXPECT_LE(largest_difference(forward.By, mirrored), 1e-6 * largest_magnitude(forward.By));
   // A moving sheet drags the field: the two directions differ.
   EXPECT_GT(largest_difference(forward.By, backward.By), 0.05 * largest_magnitude(forward.By));
}

TEST(MovingSheetRun, SheetAtRestGivesTheMagnetostaticField) {
   const SHEET_RESULT rest = run_sheet(at_rest(80));
   SHEET_CASE still = moving(1.0, 80);
   still.velocity = 0.0;
   const SHEET_RESULT steady = run_sheet(still);
   ASSERT_TRUE(rest.ran && steady.ran);
   EXPECT_LE(largest_difference(rest.By, steady.By), 1e-8 * largest_magnitude(rest.By));
   EXPECT_EQ(steady.loss, 0.0);
}

// Potentials in the conductor's own frame: the same drag within 3 %.
TEST(MovingSheetRun, FixedCoordinatesGiveTheSameLoss) {
   SHEET_CASE fixed = moving(0.1, 80);
   fixed.fixed_coordinate = 1;
   const SHEET_RESULT plain = run_sheet(moving(0.1, 80)), in_frame = run_sheet(fixed);
   ASSERT_TRUE(plain.ran && in_frame.ran);
   EXPECT_NEAR(in_frame.loss, plain.loss, 0.03 * plain.loss);
}

}   // namespace

namespace {

struct BAD_INPUT {
   const char *name;
   std::string from, to;   // the edit of the good input
   std::string said;       // what the program says on standard error
};

std::string program_output(const SHEET_CASE &c, const BAD_INPUT &edit, int *status) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), sheet_mesh(c).text());
   write_whole_file(dir.file("input"), replaced(sheet_input(c), edit.from, edit.to));
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " input > " +
                               dir.path() + "said 2>&1";
   *status = std::system(command.c_str());
   return read_whole_file(dir.file("said"));
}

TEST(MovingSheetRun, BadRegularMeshInputStopsWithItsMessage) {
   SHEET_CASE c;
   c.layers = 10;
   const std::string count_card = "100 10 1\n* MAT_ID_NOS *\n2\n";
   const std::vector<BAD_INPUT> table = {
       {"no layers", count_card, "100 0 1\n* MAT_ID_NOS *\n2\n", "Error in card No."},
       {"no materials", count_card, "100 10 0\n* MAT_ID_NOS *\n2\n", "Error in card No."},
       {"material id 0", count_card, "100 10 1\n* MAT_ID_NOS *\n0\n", "Error in card No."},
       {"eleven ids on a line", count_card,
        "100 10 12\n* MAT_ID_NOS *\n2 2 2 2 2 2 2 2 2 2 2\n2\n", "Error in card No."},
       {"material without record", count_card, "100 10 1\n* MAT_ID_NOS *\n9\n",
        "***** mat_property 9 is not found. \n"},
       {"no periodic condition", "SLIDE_OPTION *\n1 0 0 0 0 0 0 0\n* DX(m) * DY(m) * DZ(m) *\n0.2 0 0\n",
        "SLIDE_OPTION *\n0 0 0 0 0 0 0 0\n",
        "*** a regular mesh needs a first periodic condition of type 1 or 2. Job stops.\n"},
   };
   for (const BAD_INPUT &edit : table) {
      int status = 0;
      const std::string said = program_output(c, edit, &status);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << edit.name << ": " << said;
      EXPECT_NE(said.find(edit.said), std::string::npos) << edit.name << ": " << said;
   }
}

// A region cell off the layered sheet: its far nodes lie on no base line.
TEST(MovingSheetRun, RegionThatIsNotLayeredStops) {
   SHEET_CASE c;
   c.layers = 10;
   ScratchDirectory dir;
   KORVA_BRICKS mesh = sheet_mesh(c);
   const auto sheet = mesh.material;
   mesh.material = [sheet](int i, int j, int k) { return i == 5 && j == 9 ? 2 : sheet(i, j, k); };
   write_whole_file(dir.file("pre_geom"), mesh.text());
   write_whole_file(dir.file("input"), sheet_input(c));
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " input > " +
                               dir.path() + "said 2>&1";
   const int status = std::system(command.c_str());
   const std::string said = read_whole_file(dir.file("said"));
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
   EXPECT_NE(said.find("*** the region of regular mesh 1 is not layered along its period (node "),
             std::string::npos)
       << said;
}

}   // namespace

namespace {

SHEET_CASE with_iron(SHEET_CASE c) {
   c.iron_id = 5;
   return c;
}

TEST(MovingSheetRun, IronBackPlateConvergesAndAtRestMatchesTheSymmetricRun) {
   const SHEET_CASE still_case = [] {
      SHEET_CASE c = with_iron(moving(0.1, 40));
      c.velocity = 0.0;
      return c;
   }();
   const SHEET_RESULT symmetric = run_sheet(with_iron(at_rest(40)));
   const SHEET_RESULT still = run_sheet(still_case);
   const SHEET_RESULT moving_run = run_sheet(with_iron(moving(0.1, 40)));
   ASSERT_TRUE(symmetric.ran && still.ran && moving_run.ran);
   EXPECT_LE(largest_difference(symmetric.By, still.By), 1e-8 * largest_magnitude(symmetric.By));
   EXPECT_GT(moving_run.loss, 0.0);
   EXPECT_GT(moving_run.newton_iterations, 1);
   EXPECT_TRUE(moving_run.newton_converged);
}

// Iron evaluated once per element (MAT_POINTS 0): both storages solve the
// same per-element residual.
TEST(MovingSheetRun, AsymmetricStorageOfANonLinearStaticRunGivesTheSameField) {
   const SHEET_CASE plain = with_iron(at_rest(40));
   SHEET_CASE asymmetric = plain;
   asymmetric.asymmetry = 1;
   const SHEET_RESULT a = run_sheet(plain), b = run_sheet(asymmetric);
   ASSERT_TRUE(a.ran && b.ran);
   EXPECT_LE(largest_difference(a.By, b.By), 1e-8 * largest_magnitude(a.By));
   EXPECT_GT(a.newton_iterations, 2);
   EXPECT_NEAR(b.newton_iterations, a.newton_iterations, 1);
}

}   // namespace

namespace {

std::vector<std::string> lines_of(const std::string &text) {
   std::vector<std::string> lines;
   std::istringstream in(text);
   for (std::string line; std::getline(in, line);) lines.push_back(line);
   return lines;
}

// The stored values of one mesh: transverse rows, then parallel rows.
std::vector<double> stored_values(const std::vector<std::string> &lines) {
   std::vector<double> values;
   for (size_t k = 4; k < lines.size(); k++) values.push_back(std::strtod(lines[k].c_str(), nullptr));
   return values;
}

std::string run_in(const ScratchDirectory &dir, const SHEET_CASE &c, int *status) {
   write_whole_file(dir.file("pre_geom"), sheet_mesh(c).text());
   write_whole_file(dir.file("input"), sheet_input(c));
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " input > " +
                               dir.path() + "said 2>&1";
   *status = std::system(command.c_str());
   return read_whole_file(dir.file("said"));
}

// One period of ten layers, then two periods of twenty started from it
// (MULTI 2): the file of the shorter model fits the longer one, and the
// solved longer model repeats the shorter one layer for layer.
TEST(MovingSheetRun, PotentialFileSeedsAModelOfTwiceTheLayers) {
   const int L = 10;
   SHEET_CASE one = moving(0.1, L);
   ScratchDirectory first;
   int status = 0;
   ASSERT_EQ(run_in(first, one, &status), "job is finished\n");
   const std::string stored = read_whole_file(first.file("regular_mesh_pot"));
   const std::vector<std::string> lines = lines_of(stored);
   ASSERT_EQ(lines.size(), (size_t)(1 + 3 + L * 4 + L * 4));
   EXPECT_EQ(lines[0], "1");
   EXPECT_EQ(lines[1], "10");
   EXPECT_EQ(lines[2], "4");
   EXPECT_EQ(lines[3], "4");
   EXPECT_EQ(lines[4].size(), 30u);

   SHEET_CASE two = moving(0.1, 2 * L);
   two.periods = 2;
   ScratchDirectory seeded;
   two.multi = 2;
   write_whole_file(seeded.file("regular_mesh_pot"), stored);
   ASSERT_EQ(run_in(seeded, two, &status), "job is finished\n");

   const std::vector<double> short_values = stored_values(lines);
   const std::vector<double> long_values =
       stored_values(lines_of(read_whole_file(seeded.file("regular_mesh_pot"))));
   ASSERT_EQ(long_values.size(), 2 * short_values.size());
   const double scale = largest_magnitude(short_values);
   double worst = 0.0;
   for (int table = 0; table < 2; table++)
      for (int k = 0; k < 2; k++)
         for (int i = 0; i < L; i++)
            for (int j = 0; j < 4; j++) {
               const double s = short_values[(size_t)(table * L * 4 + i * 4 + j)];
               const double l = long_values[(size_t)(table * 2 * L * 4 + (i + k * L) * 4 + j)];
               worst = std::fmax(worst, std::fabs(s - l));
            }
   EXPECT_LE(worst, 1e-6 * scale);
}

TEST(MovingSheetRun, PotentialFileOfAnotherModelStops) {
   const int L = 10;
   ScratchDirectory first;
   int status = 0;
   ASSERT_EQ(run_in(first, moving(0.1, L), &status), "job is finished\n");
   const std::string stored = read_whole_file(first.file("regular_mesh_pot"));
   const std::string value = lines_of(stored)[4];
   struct MISFIT {
      const char *name;
      std::string file;
      int         multi;
   };
   const std::vector<MISFIT> table = {
       {"too many layers", stored, 3},
       {"other base nodes", replaced(stored, "10\n4\n4\n", "10\n5\n4\n"), 2},
       {"more meshes", "2" + stored.substr(1), 2},
       {"value not a number", replaced(stored, value, "   x"), 2},
       {"cut short", stored.substr(0, stored.size() / 2), 2},
   };
   for (const MISFIT &m : table) {
      SHEET_CASE two = moving(0.1, 2 * L);
      two.periods = 2;
      two.multi = m.multi;
      ScratchDirectory dir;
      write_whole_file(dir.file("regular_mesh_pot"), m.file);
      const std::string said = run_in(dir, two, &status);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << m.name << ": " << said;
      EXPECT_NE(said.find("**** File regular_mesh_pot does not fit the regular meshes of this model ("),
                std::string::npos)
          << m.name << ": " << said;
   }
}

}   // namespace

namespace {

// The sheet between Bn0 planes at both faces in z, as a time-stepped run
// of the moving conductor (one step from rest): with TRANSIENT 3 and the
// sheet's permittivity that of free space, the displacement currents are
// some 1e-19 of the conduction currents, so the step must give the run
// without permittivity (TRANSIENT 1). Compared through the stored edge
// values of "regular_mesh_pot".
// The good input edited where `from` stands, which must be there.
void edit(std::string *input, const std::string &from, const std::string &to) {
   const size_t at = input->find(from);
   ASSERT_NE(at, std::string::npos) << from;
   input->replace(at, from.size(), to);
}

struct STEPPED {
   int    transient = 1;
   int    eps = 0;            // the sheet's relative permittivity; 0 for none
   double dt = 1.0;
   int    phi_option = 0;     // PHI_OPTION
   bool   bn0_planes = true;  // Bn0 planes at both faces in z
   bool   narrow = false;     // the sheet's currents close inside it
   double velocity = 100.0;
   bool   steady = true;      // STEADY_CURRENT
};

// The text of one file the stepped run leaves, and of "output.json" when
// asked; post-processing the step (TIME_DIFF 1) when that file is the
// element field.
std::string stepped_run(const STEPPED &run, const std::string &file, std::string *json = nullptr) {
   SHEET_CASE c = moving(0.1, 20);
   c.narrow = run.narrow;
   c.velocity = run.velocity;
   c.steady = run.steady;
   std::string input = sheet_input(c);
   if (run.transient != 0)
      edit(&input, "STEADY_CURRENT *\n1 0 0 0 0 0 0 1\n",
           "STEADY_CURRENT *\n0 0 0 " + std::to_string(run.transient) + " 0 0 0 1\n");
   edit(&input, "CYCLE_OPTION *\n1 0.0 1.0 ",
        "CYCLE_OPTION *\n1 0.0 " + std::to_string(run.dt) + " ");
   edit(&input, "FIXED_COORDINATE *\n2 0 0 ",
        "FIXED_COORDINATE *\n2 0 " + std::to_string(run.phi_option) + " ");
   if (run.bn0_planes) {
      const double low = run.narrow ? -2 * DEPTH : 0.0, high = run.narrow ? 3 * DEPTH : DEPTH;
      edit(&input, "* NO_BN0_PLANES *\n0\n",
           "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n0 0 1 " +
               std::to_string(low) + "\n0 0 1 " + std::to_string(high) + "\n");
   }
   std::ostringstream sheet;
   sheet << "\n2 0 0 " << c.sigma << " 1 0 0 0 0 ";
   edit(&input, sheet.str() + "0\n", sheet.str() + std::to_string(run.eps) + "\n");
   if (file == "magnetic")
      edit(&input, "ALL_STEP_OUTPUT * CONT *\n1 1 1 0 ", "ALL_STEP_OUTPUT * CONT *\n1 1 1 1 ");
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), sheet_mesh(c).text());
   write_whole_file(dir.file("input"), input);
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " input > " +
                               dir.path() + "said 2>&1";
   const int status = std::system(command.c_str());
   EXPECT_EQ(read_whole_file(dir.file("said")), "job is finished\n");
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
   if (json != nullptr) *json = read_whole_file(dir.file("output.json"));
   return read_whole_file(dir.file(file));
}

std::vector<double> stepped_potentials(const STEPPED &run) {
   return stored_values(lines_of(stepped_run(run, "regular_mesh_pot")));
}

// B of every element, component by component: the field does not depend on
// how the conductors' potentials split between A and the node unknowns.
std::vector<double> stepped_field(const STEPPED &run, std::string *json = nullptr) {
   std::vector<double> B;
   for (const auto &element : block_records(stepped_run(run, "magnetic", json), "EVAL   3"))
      B.insert(B.end(), element.second.begin(), element.second.begin() + 3);
   return B;
}

TEST(MovingSheetRun, FreeSpacePermittivityLeavesASteppedRunUnchanged) {
   for (double dt : {1.0, 0.01}) {
      STEPPED plain_run, dielectric_run;
      plain_run.dt = dielectric_run.dt = dt;
      dielectric_run.transient = 3;
      dielectric_run.eps = 1;
      const std::vector<double> plain = stepped_potentials(plain_run);
      const std::vector<double> dielectric = stepped_potentials(dielectric_run);
      ASSERT_FALSE(plain.empty());
      ASSERT_EQ(plain.size(), dielectric.size());
      EXPECT_LE(largest_difference(plain, dielectric), 1e-6 * largest_magnitude(plain)) << dt;
   }
}

}   // namespace

namespace {

// The sheet one brick wide in z, between air bricks: its eddy currents
// close inside it, through the node unknowns. Those unknowns stand for the
// potential itself (PHI_OPTION 1, and so in every dielectric run, here with
// the permittivity of free space) or for its time integral (PHI_OPTION 0);
// the two forms must give one field in a step. (A steady solve refuses
// PHI_OPTION 0 on such a sheet: SingularNodeEquationIsRefused.)
TEST(MovingSheetRun, NodeUnknownsAsPotentialsGiveTheSameField) {
   for (int transient : {1}) {
      STEPPED integral;
      integral.narrow = true;
      integral.bn0_planes = false;
      integral.dt = 1e-4;   // the step's rate terms as large as the motion's
      integral.transient = transient;
      STEPPED potential = integral, dielectric = integral;
      potential.phi_option = 1;
      dielectric.transient = 3;
      dielectric.eps = 1;
      const std::vector<double> reference = stepped_field(integral);
      ASSERT_EQ(reference.size(), 3u * 1020u) << transient;
      const double scale = largest_magnitude(reference);
      EXPECT_LE(largest_difference(stepped_field(potential), reference), 1e-8 * scale) << transient;
      if (transient == 1) {
         EXPECT_LE(largest_difference(stepped_field(dielectric), reference), 1e-6 * scale);
      }
   }
}

// A conductor at rest in a steady run carries no current whatever its node
// unknowns stand for: the field is the magnetostatic one.
TEST(MovingSheetRun, SheetAtRestWithPotentialUnknownsCarriesNoCurrent) {
   STEPPED rest;
   rest.narrow = true;
   rest.bn0_planes = false;
   rest.transient = 0;
   rest.steady = false;
   STEPPED still = rest;
   still.steady = true;
   still.velocity = 0.0;
   still.phi_option = 1;
   const std::vector<double> magnetostatic = stepped_field(rest);
   ASSERT_FALSE(magnetostatic.empty());
   std::string json;
   EXPECT_LE(largest_difference(stepped_field(still, &json), magnetostatic),
             1e-8 * largest_magnitude(magnetostatic));
   const std::vector<double> loss = json_values(json, "HEAT", "JOULE", "2");
   ASSERT_EQ(loss.size(), 1u);
   EXPECT_LE(std::fabs(loss[0]), 1e-12);
}

}   // namespace

namespace {

// With PHI_OPTION 0 the node unknowns of the steady sheet stand for the
// potential's time integral and enter every row only through the
// difference along the motion: on a periodic (not anti-periodic) stack a
// constant added along a line of motion changes no row, so the equation is
// singular and a steady run stops before the solve, naming the cards.
// Node unknowns that stand for the potential (PHI_OPTION 1), a sheet whose
// nodes lie on Bn0 planes and carry no node unknowns, or a transient step
// (whose node rows also hold the difference from the previous step) leave
// a regular equation and run.
TEST(MovingSheetRun, SingularNodeEquationIsRefused) {
   struct CASE {
      const char *name;
      bool        narrow;
      int         phi_option;
      int         transient;
      bool        refused;
   };
   const CASE table[] = {
       {"steady, node unknowns as time integrals", true, 0, 0, true},
       {"steady, node unknowns as potentials", true, 1, 0, false},
       {"steady, no node unknowns", false, 0, 0, false},
       {"a step, node unknowns as time integrals", true, 0, 1, false},
   };
   const std::string message =
       "*** PHI_OPTION 0 cannot be combined with STEADY_CURRENT 1 on regular mesh 1, whose node "
       "unknowns along a closed line of motion are fixed only up to a constant (PHI_OPTION 1 "
       "solves it). Job stops.\n";
   for (const CASE &c : table) {
      SCOPED_TRACE(c.name);
      SHEET_CASE sheet = moving(0.1, 20);
      sheet.narrow = c.narrow;
      std::string input = sheet_input(sheet);
      if (c.transient != 0)
         edit(&input, "STEADY_CURRENT *\n1 0 0 0 0 0 0 1\n", "STEADY_CURRENT *\n0 0 0 1 0 0 0 1\n");
      edit(&input, "FIXED_COORDINATE *\n2 0 0 ",
           "FIXED_COORDINATE *\n2 0 " + std::to_string(c.phi_option) + " ");
      if (!c.narrow)
         edit(&input, "* NO_BN0_PLANES *\n0\n",
              "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n0 0 1 0\n0 0 1 " +
                  std::to_string(DEPTH) + "\n");
      ScratchDirectory dir;
      write_whole_file(dir.file("pre_geom"), sheet_mesh(sheet).text());
      write_whole_file(dir.file("input"), input);
      const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " input > " +
                                  dir.path() + "said 2>&1";
      const int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status));
      const std::string said = read_whole_file(dir.file("said"));
      const std::string check = read_whole_file(dir.file("check"));
      if (c.refused) {
         EXPECT_EQ(WEXITSTATUS(status), 1);
         EXPECT_NE(said.find(message), std::string::npos) << said;
         EXPECT_NE(check.find(message), std::string::npos);
         // Stopped on a trial numbering, before any work file.
         for (const char *file : {"solutions", "potentials", "mesh_data", "element_h_matrices"})
            EXPECT_FALSE(file_exists(dir.file(file))) << file;
      } else {
         EXPECT_EQ(WEXITSTATUS(status), 0) << said;
         EXPECT_EQ(said, "job is finished\n");
         EXPECT_EQ(check.find("PHI_OPTION 0 cannot"), std::string::npos);
      }
   }
}

}   // namespace
