// Single changes to the run directories of the end-to-end cases, run through
// the real program: every absurd count, time, angle or table value ends in
// the program's own message naming its card or file and status 1 (never a
// huge request, an overflow, a hang or a run that accepts the value), and a
// print switch that asks a scalar-potential run for a field it does not have
// is dropped with a word in "check" while the run goes on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string INT_MAX_TEXT = "2147483647", INT_MIN_TEXT = "-2147483648";

bool is_comment(const std::string &line) {
   const size_t first = line.find_first_not_of(" \t");
   return first != std::string::npos && line[first] == '*';
}

std::vector<std::string> lines_of(const std::string &text) {
   std::vector<std::string> lines;
   std::istringstream       in(text);
   for (std::string line; std::getline(in, line);) lines.push_back(line);
   return lines;
}

// One change: in `file` of the case's run directory, field `field` (from 0)
// of a card becomes `value`. The card is the first one after the title line
// that holds `title`, or, with no title, line `line` (from 1).
struct MUTATION {
   const char *seed;    // folder under tests/cases
   const char *file;    // in the case's "run/"
   const char *title;
   int         line;
   int         field;
   std::string value;
   std::string message; // empty: the card error of the changed line
};

// The run directory of a case after the change, and the changed line's
// number (every line of a card file counts as a card, comments included).
struct MUTATED_RUN {
   int         status = -1;
   int         card_no = 0;
   std::string out, err, check;
};

std::string set_field(const std::string &card, int field, const std::string &value) {
   std::istringstream       in(card);
   std::vector<std::string> fields;
   for (std::string f; in >> f;) fields.push_back(f);
   while ((int)fields.size() <= field) fields.push_back("0");
   fields[(size_t)field] = value;
   std::string joined;
   for (const std::string &f : fields) joined += (joined.empty() ? "" : " ") + f;
   return joined;
}

int changed_line(const std::vector<std::string> &lines, const MUTATION &m) {
   if (m.title == nullptr) return m.line - 1;
   for (size_t i = 0; i < lines.size(); i++) {
      if (!is_comment(lines[i]) || lines[i].find(m.title) == std::string::npos) continue;
      for (size_t j = i + 1; j < lines.size(); j++)
         if (!is_comment(lines[j])) return (int)j;
   }
   return -1;
}

// The changed line's number, or 0 when the seed has no such card.
int apply(const ScratchDirectory &dir, const MUTATION &m) {
   const std::string path = dir.file(std::string("run/") + m.file);
   std::vector<std::string> lines = lines_of(read_whole_file(path));
   const int k = changed_line(lines, m);
   if (k < 0 || k >= (int)lines.size()) return 0;
   lines[(size_t)k] = set_field(lines[(size_t)k], m.field, m.value);
   std::string text;
   for (const std::string &line : lines) text += line + "\n";
   write_whole_file(path, text);
   return k + 1;
}

// The seed of m with m and, before it, the further changes made.
MUTATED_RUN run_mutated(const MUTATION &m, const std::vector<MUTATION> &before = {}) {
   MUTATED_RUN      run;
   ScratchDirectory dir;
   fs::copy(std::string(ZENDREL_CASES_DIR) + "/" + m.seed + "/work", dir.path(),
            fs::copy_options::recursive);
   for (const MUTATION &b : before)
      if (apply(dir, b) == 0) return run;
   run.card_no = apply(dir, m);
   if (run.card_no == 0) return run;
   // The kill is no measure of speed: it only turns a hang into a failure
   // long before ctest's own limit would.
   const std::string command = "cd " + dir.path() + " && timeout -s KILL 600 " +
                               std::string(ZENDREL_PROGRAM) +
                               " -d run/ > stdout 2> stderr < /dev/null";
   const int status = std::system(command.c_str());
   run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
   run.out = read_whole_file(dir.file("stdout"));
   run.err = read_whole_file(dir.file("stderr"));
   if (file_exists(dir.file("run/check"))) run.check = read_whole_file(dir.file("run/check"));
   return run;
}

void expect_stop(const MUTATION &m) {
   SCOPED_TRACE(std::string(m.seed) + "/" + m.file + " field " + std::to_string(m.field) + " = " +
                m.value);
   const MUTATED_RUN run = run_mutated(m);
   ASSERT_GT(run.card_no, 0) << "the card to change is not in the seed";
   const std::string message =
       !m.message.empty() ? m.message
                          : "Error in card No." + std::to_string(run.card_no) + " in file " + m.file +
                                "\n Job stops.";
   EXPECT_EQ(run.status, 1) << run.err;
   EXPECT_NE(run.err.find(message), std::string::npos) << "wanted: " << message << "\n" << run.err;
   EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
   EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
   EXPECT_EQ(run.err.find("Calloc error"), std::string::npos) << run.err;
}

const char *const TIME_CARD = "* NO_STEPS * INITIAL_TIME * DELTA_TIME";
const char *const ROTOR = "induction_rotor_sliding_gap";

// A field of the card after the title line holding `title` in the case's
// control input.
MUTATION card_field(const char *seed, const char *title, int field, const std::string &value,
                    const std::string &message = "") {
   return {seed, "input", title, 0, field, value, message};
}

// A field of line `line` (from 1) of a file of the case.
MUTATION line_field(const char *seed, const char *file, int line, int field,
                    const std::string &value, const std::string &message = "") {
   return {seed, file, nullptr, line, field, value, message};
}

// A field of the rotor case's time card.
MUTATION rotor_time(int field, const std::string &value, const std::string &message = "") {
   return card_field(ROTOR, TIME_CARD, field, value, message);
}

}  // namespace

// Times a double cannot step through, or that turn every motion into
// nonsense, and the signed fields of the time card whose magnitude is kept.
TEST(MutatedInputs, AbsurdTimesAreCardErrors) {
   const MUTATION cases[] = {
       rotor_time(2, "inf"),
       rotor_time(2, "1e308"),
       rotor_time(2, "1e12"),
       rotor_time(2, "nan"),
       rotor_time(1, "nan"),
       rotor_time(1, "inf"),
       rotor_time(1, "1e12"),
       rotor_time(0, INT_MAX_TEXT),
       rotor_time(5, INT_MIN_TEXT),
       rotor_time(8, INT_MIN_TEXT),
       card_field(ROTOR, "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE", 2, "nan"),
       card_field("ac_unif_conducting_block", "* INITIAL_PHASE * LAST_PHSE", 2, "1e-300"),
       card_field("ac_unif_conducting_block", "* INITIAL_PHASE * LAST_PHSE", 1, "inf"),
   };
   for (const MUTATION &m : cases) expect_stop(m);
}

// A rotor driven so far that a double no longer tells its pitches apart
// stops naming the sliding face instead of reducing the angle for ever.
TEST(MutatedInputs, RotorTurnedBeyondReasonStops) {
   const std::string displaced = "sliding face 1: its moving side is displaced by";
   const MUTATION cases[] = {
       // 360 deg/s for three steps of 1e9 s.
       rotor_time(2, "1e9", displaced),
       // The angle's time function: C1 deg/s.
       line_field(ROTOR, "input", 84, 1, "1e300", displaced),
       card_field(ROTOR, "* CYCLIC * SYMMETRICITY * DIVISION", 2, INT_MAX_TEXT, "DIVISION"),
   };
   for (const MUTATION &m : cases) expect_stop(m);
}

// Counts that would size arrays of many gigabytes, or overflow on the way,
// are held against the cards the file still has.
TEST(MutatedInputs, CountsBeyondTheirFileAreCardErrors) {
   const MUTATION cases[] = {
       rotor_time(3, INT_MAX_TEXT),
       card_field(ROTOR, "* INITIAL_STEP * LAST_STEP", 6, INT_MAX_TEXT),
       card_field(ROTOR, "* COORDINATE * NO_COORDINATES", 1, INT_MAX_TEXT),
       card_field(ROTOR, "* POST_DATA_FILE", 3, INT_MIN_TEXT),
       card_field(ROTOR, "* POST_DATA_FILE", 3, INT_MAX_TEXT),
       card_field("laminated_ball_static", "* NO_CURVES * NO_T_DEPEND", 2, INT_MAX_TEXT),
       card_field("laminated_ball_static", "* NO_CURVES * NO_T_DEPEND", 3, INT_MAX_TEXT),
       card_field("temperature_bh_set", "* NO_CURVES * NO_T_DEPEND", 1, INT_MAX_TEXT),
       card_field("temperature_bh_set", "* BH_CURVE_ID * NO_DATA * NO_CURVES", 2, INT_MAX_TEXT),
       card_field("temperature_input_per_element", "* NO_SIGMA_DEPENDENT_CURVES", 0, INT_MAX_TEXT),
       {"temperature_input_per_element", "temperature.dat", "NO_STEPS", 0, 0, INT_MAX_TEXT, ""},
       line_field("network_rlc_transient", "input", 81, 2, INT_MAX_TEXT),
       card_field("mechanical_plunger_closing", "* NO_FORCE_REGIONS", 0, INT_MAX_TEXT),
       card_field("mechanical_plunger_closing", "* NO_MAT_IDS *", 0, INT_MAX_TEXT),
       card_field("mechanical_plunger_closing", "* NO_SPRINGS * NO_DAMPERS", 0, INT_MAX_TEXT),
       card_field("mechanical_plunger_closing", "* NO_SPRINGS * NO_DAMPERS", 1, INT_MAX_TEXT),
       card_field("mechanical_plunger_closing", "* MOTION_TYPE", 2, INT_MAX_TEXT),
       card_field("deforming_plunger_generated", "* POSITION0", 2, INT_MAX_TEXT),
       card_field("steady_moving_sheet", "* NO_REGULAR_MESH", 0, INT_MAX_TEXT),
       card_field("steady_moving_sheet", "* VELOCITY * REGULAR_NDIV", 2, INT_MAX_TEXT),
       card_field("steady_moving_sheet", "* VELOCITY * REGULAR_NDIV", 1, INT_MAX_TEXT,
                  "REGULAR_NDIV 2147483647 is more layers than its region has"),
       card_field("iter_plasma_filaments", "* XSYMMETRY", 3, INT_MIN_TEXT),
       card_field("iter_plasma_filaments", "* XSYMMETRY", 3, INT_MAX_TEXT),
       card_field("iter_plasma_filaments", "* NO_POINTS * NO_MAT_IDS", 0, INT_MAX_TEXT),
       card_field("iter_plasma_filaments", "* NO_POINTS * NO_MAT_IDS", 1, INT_MAX_TEXT),
       card_field("iter_plasma_filaments", "* NO_POINTS * NO_MAT_IDS", 2, INT_MAX_TEXT),
   };
   for (const MUTATION &m : cases) expect_stop(m);
}

// The play-model shape file: every point must lie on its grid, in order,
// and be a number within a thousand times the model's saturation output,
// and the major loop's rising branch may not fall. The
// model-ID lines are not cards, so card k is line k + 2 of this file.
TEST(MutatedInputs, AbsurdShapePointsNameTheirLine) {
   const char *const seed = "play_model_ball_transient";
   const std::string falls = "play model of card No.2: its rising major branch falls";
   const MUTATION cases[] = {
       line_field(seed, "shape", 6, 0, INT_MIN_TEXT, "Error in card No.4 in file shape"),
       line_field(seed, "shape", 6, 1, "nan", "Error in card No.4 in file shape"),
       line_field(seed, "shape", 7, 0, "1e308", "Error in card No.5 in file shape"),
       line_field(seed, "shape", 5, 0, "2", "Error in card No.3 in file shape"),
       line_field(seed, "shape", 8, 1, "inf", "Error in card No.6 in file shape"),
       line_field(seed, "shape", 9, 1, INT_MAX_TEXT, "Error in card No.7 in file shape"),
       line_field(seed, "shape", 6, 1, INT_MIN_TEXT, "Error in card No.4 in file shape"),
       line_field(seed, "shape", 6, 1, "-700", "file shape, " + falls),
       line_field(seed, "shape", 9, 1, "-2000", "file shape, " + falls),
   };
   for (const MUTATION &m : cases) expect_stop(m);
}

// Electrostatic, conduction and heat runs have no magnetic energy, and a
// heat run no nodal force: the switch is dropped, "check" says so, and the
// run ends as it would without it.
TEST(MutatedInputs, PrintSwitchWithoutItsFieldIsDroppedWithAWord) {
   const char *const print_card = "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY";
   const MUTATION    post_format = card_field("static_heat_slab", "* POST_DATA_FILE", 0, "1");
   const struct {
      MUTATION              change;
      std::string           warning;
      std::vector<MUTATION> before;
   } cases[] = {
       {card_field("electrostatic_plate_capacitor", print_card, 2, "1"),
        "** Warning ** MAGNETIC_ENERGY 1 is ignored: a STATIC 2 run has no magnetic field.",
        {}},
       {card_field("current_conduction_bar", print_card, 2, "1"),
        "** Warning ** MAGNETIC_ENERGY 1 is ignored: a STATIC 3 run has no magnetic field.",
        {}},
       {card_field("static_heat_slab", print_card, 2, "1"),
        "** Warning ** MAGNETIC_ENERGY 1 is ignored: a STATIC 4 run has no magnetic field.",
        {}},
       {card_field("static_heat_slab", print_card, 1, "1"),
        "** Warning ** FORCE_NODAL 1 is ignored: a STATIC 4 run has no field that exerts a force.",
        {}},
       {card_field("static_heat_slab", "* MESH * CURRENT * MAGNETIC * FORCE_J_B", 4, "1"),
        "** Warning ** post FORCE_NODAL 1 is ignored: a STATIC 4 run has no field that exerts a "
        "force.",
        {post_format}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.change.seed) + " field " + std::to_string(c.change.field));
      const MUTATED_RUN run = run_mutated(c.change, c.before);
      ASSERT_GT(run.card_no, 0);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, "job is finished\n");
      EXPECT_NE(run.check.find(c.warning), std::string::npos) << run.check;
      EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
   }
}

// A wave-guide mode of numbers far beyond any the mesh resolves is still a
// mode (far below cut-off): its normalisation is worked out without
// overflowing an int.
TEST(MutatedInputs, LargeModeNumbersDoNotOverflow) {
   const MUTATION cases[] = {
       line_field("ac_wave_guide_ports", "input", 76, 4, INT_MAX_TEXT),
       line_field("ac_wave_guide_ports", "input", 78, 4, "65536"),
   };
   for (const MUTATION &m : cases) {
      SCOPED_TRACE(std::to_string(m.line) + ": " + m.value);
      const MUTATED_RUN run = run_mutated(m);
      ASSERT_GT(run.card_no, 0);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
   }
}
