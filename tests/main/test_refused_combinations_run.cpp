// Inputs that each run alone but have no sound meaning together, run
// through the real program from the run directories of the end-to-end
// cases with one or two cards changed: each stops with status 1, names both
// inputs as the user wrote them on standard error and in "check", and
// leaves no work file behind (the refusal comes while the control input is
// read, for what the mesh decides as soon as it is read, or for what the
// numbering decides on a trial numbering of the mesh in hand, before any
// phase writes a work file).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using CHANGES = std::vector<std::pair<std::string, std::string>>;

// One refused input: a case's run directory with its control input (and
// its mesh "pre_geom") changed by replacing each `from` (which must occur)
// by its `to`. A refusal that needs the mesh's surfaces comes once the
// mesh is read, when the boundary post file of a run with a post format
// has been written: `mesh_post` names it.
struct REFUSAL {
   const char *what;
   const char *seed;   // folder under tests/cases
   CHANGES     changes;
   const char *first, *second;   // the two inputs the message names
   CHANGES     mesh_changes = {};
   const char *mesh_post = nullptr;
};

struct REFUSED_RUN {
   int                   status = -1;
   std::string           err, check;
   std::set<std::string> before, after;   // the run directory's files
};

std::set<std::string> files_in(const std::string &directory) {
   std::set<std::string> names;
   for (const fs::directory_entry &entry : fs::directory_iterator(directory))
      names.insert(entry.path().filename().string());
   return names;
}

bool change_file(const std::string &path, const CHANGES &changes) {
   if (changes.empty()) return true;
   std::string text = read_whole_file(path);
   for (const auto &[from, to] : changes) {
      const size_t at = text.find(from);
      if (at == std::string::npos) return false;
      text.replace(at, from.size(), to);
   }
   write_whole_file(path, text);
   return true;
}

// The program on the run directory "run" of `dir`: its status, with its
// standard output and error.
int run_program(const ScratchDirectory &dir, std::string *out, std::string *err) {
   // The kill is no measure of speed: it only turns a hang into a failure
   // long before ctest's own limit would.
   const std::string command = "cd " + dir.path() + " && timeout -s KILL 600 " +
                               std::string(ZENDREL_PROGRAM) +
                               " -d run/ > stdout 2> stderr < /dev/null";
   const int status = std::system(command.c_str());
   *out = read_whole_file(dir.file("stdout"));
   *err = read_whole_file(dir.file("stderr"));
   return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool copy_seed(const ScratchDirectory &dir, const char *seed, const CHANGES &changes,
               const CHANGES &mesh_changes = {}) {
   fs::copy(std::string(ZENDREL_CASES_DIR) + "/" + seed + "/work", dir.path(),
            fs::copy_options::recursive);
   return change_file(dir.file("run") + "/input", changes) &&
          change_file(dir.file("run") + "/pre_geom", mesh_changes);
}

REFUSED_RUN run_refused(const REFUSAL &r) {
   REFUSED_RUN      run;
   ScratchDirectory dir;
   if (!copy_seed(dir, r.seed, r.changes, r.mesh_changes)) return run;
   const std::string run_directory = dir.file("run");
   run.before = files_in(run_directory);
   std::string out;
   run.status = run_program(dir, &out, &run.err);
   run.after = files_in(run_directory);
   if (file_exists(run_directory + "/check")) run.check = read_whole_file(run_directory + "/check");
   return run;
}

// The changes of the refusals the numbering decides: the iron block's
// static run made a few time steps with the source form on the coil's
// series, and the moving sheet's outer boundary made free (condition 1),
// so that its boundary nodes carry node unknowns too.
const char *const STATIC_ANALYSIS =
    "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
    "1 0 0 0 0 0 0 0\n";
const char *const TRANSIENT_ANALYSIS =
    "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
    "0 0 0 1 0 0 0 0\n";
const char *const ONE_STEP = "\n1 0.0 1.0 0 0 0 0 0 0 0\n";
const char *const SOURCE_FORM_ON_COIL_SERIES =
    "\n4 0.0 0.01 0 0 -2 0 -1 0 0\n"
    "* NO_MAT_IDS_IN_PHASE * SOURCE_CORRECTION * FUNDAMENTAL_FREQUENCY *\n1 1 0\n"
    "* MAT_ID_NOS *\n1\n";
const char *const SINGULAR_NODE_LINE =
    "STEADY_CURRENT 1 on regular mesh 1, whose node unknowns along a closed line of motion are "
    "fixed only up to a constant (PHI_OPTION 1 solves it)";

// What a run that stops while its control input is read may leave beside
// the input: the check file, the printed listing and the result summary,
// never a work file.
const std::set<std::string> TEXT_FILES_OF_ANY_RUN = {"check", "output", "output.json"};

}  // namespace

TEST(RefusedCombinations, StopNamingBothInputsBeforeAnyWorkFile) {
   const std::string MAT_CARD = "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * "
                                "ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n";
   const REFUSAL cases[] = {
       {"the periodic correction of a turning rotor over an odd window stepped with theta 0.5",
        "induction_rotor_sliding_gap",
        {{"\n1.e-10 1.1 10.0 100 0 1.0 0 0 0\n", "\n1.e-10 1.1 10.0 100 0 0.5 0 0 0\n"},
         {"\n3 0.0 0.0416667 0 0 0 0 0 0 0\n", "\n3 0.0 0.0416667 0 0 3 0 0 0 0\n"}},
        "THETA 0.5 with rotor meshes (MOTION 2)",
        "N_CORRECT 3"},
       {"the anti-periodic correction of a turning rotor over an even window stepped with theta "
        "0.5",
        "induction_rotor_sliding_gap",
        {{"\n1.e-10 1.1 10.0 100 0 1.0 0 0 0\n", "\n1.e-10 1.1 10.0 100 0 0.5 0 0 0\n"},
         {"\n3 0.0 0.0416667 0 0 0 0 0 0 0\n", "\n3 0.0 0.0416667 0 0 -4 0 0 0 0\n"}},
        "THETA 0.5 with rotor meshes (MOTION 2)",
        "N_CORRECT -4"},
       {"a simplified correction of a turning rotor stepped with the default theta",
        "induction_rotor_sliding_gap",
        {{"\n1.e-10 1.1 10.0 100 0 1.0 0 0 0\n", "\n1.e-10 1.1 10.0 100 0 0 0 0 0\n"},
         {"\n3 0.0 0.0416667 0 0 0 0 0 0 0\n", "\n3 0.0 0.0416667 0 0 -3 0 1 0 0\n"}},
        "THETA 0.666667 with rotor meshes (MOTION 2)",
        "TP_EEC_OPTION 1"},
       {"moving coils in an AC run",
        "ac_unif_conducting_block",
        {{"STEADY_CURRENT *\n0 0 1 0 0 0 0 0\n", "STEADY_CURRENT *\n0 0 1 0 1 0 0 0\n"}},
        "MOTION 1",
        "AC 1"},
       {"deforming regions in an AC run",
        "ac_unif_conducting_block",
        {{"STEADY_CURRENT *\n0 0 1 0 0 0 0 0\n", "STEADY_CURRENT *\n0 0 1 0 3 0 0 0\n"}},
        "MOTION 3",
        "AC 1"},
       {"a rigid material of a reduced-potential region",
        "deforming_plunger_generated",
        {{MAT_CARD + "1 0 0 0 1000", MAT_CARD + "1 1 0 0 1000"}},
        "MAT_ID 1 POTENTIAL 1",
        "RIGID_MAT_IDS 1"},
       {"a deforming material of a reduced-potential region",
        "deforming_plunger_generated",
        {{"\n2 0 0 0 1 0 0 0 0 0\n", "\n2 2 0 0 1 0 0 0 0 0\n"}},
        "MAT_ID 2 POTENTIAL 2",
        "DEFORM_MAT_IDS 2"},
       {"temperature-dependent conductivity in steady-current steps",
        "steady_moving_sheet",
        {{"STEADY_CURRENT *\n1 0 0 0 0 0 0 1\n", "STEADY_CURRENT *\n1 0 0 0 0 0 1 1\n"}},
        "TEMP_DEPEND 1",
        "STEADY_CURRENT 1"},
       {"temperature-dependent conductivity in direct-current steps",
        "coil_loop_iron_block",
        {{"STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n", "STEADY_CURRENT *\n1 0 0 0 0 0 1 0\n"},
         {"FIXED_COORDINATE *\n0 0 0 0\n", "FIXED_COORDINATE *\n4 0 0 0\n"}},
        "TEMP_DEPEND 1",
        "POTENTIAL 4"},
       {"the time-periodic correction of a dielectric run",
        "gap_column_transient",
        {{"STEADY_CURRENT *\n0 0 0 1 0 0 0 0\n", "STEADY_CURRENT *\n0 0 0 3 0 0 0 0\n"},
         {"CYCLE_OPTION *\n3 0.0 0.001 0 0 0 0", "CYCLE_OPTION *\n3 0.0 0.001 0 0 -2 0"}},
        "N_CORRECT -2",
        "TRANSIENT 3"},
       {"volume charges in a temperature-dependent electrostatic run",
        "electrostatic_temperature_plate",
        {{"EPOTSUF 2 8 1 0 0\n", "EPOTSUF 2 8 1 0 0\nEPOTVOL 3 1 1 1\n1 1.0e-9\n"}},
        "EPOTVOL 3",
        "TEMP_DEPEND 1"},
       {"a steady conductor of a closed regular mesh without node unknowns",
        "steady_moving_sheet",
        {{"FIXED_COORDINATE *\n2 0 0 0\n", "FIXED_COORDINATE *\n0 0 0 0\n"}},
        "POTENTIAL 0",
        "STEADY_CURRENT 1 on regular mesh 1, whose conductor's potential along a closed line of "
        "motion is fixed by nothing (POTENTIAL 2 with PHI_OPTION 1 solves it)"},
       {"the polyphase source form on a COIL whose source potential reaches the interface",
        "coil_loop_iron_block",
        {{STATIC_ANALYSIS, TRANSIENT_ANALYSIS}, {ONE_STEP, SOURCE_FORM_ON_COIL_SERIES}},
        "SOURCE_CORRECTION 1 of a negative TP_EEC_OPTION",
        "a COIL whose source potential reaches the interface of the reduced region"},
       {"node unknowns of a steady conductor along a closed line of motion",
        "steady_moving_sheet",
        {{"* FAR_BOUNDARY_CONDITION *\n0\n", "* FAR_BOUNDARY_CONDITION *\n1\n"}},
        "PHI_OPTION 0",
        SINGULAR_NODE_LINE,
        {},
        "boundary_surface"},
       {"a charge electrode inside the mesh of a temperature-dependent electrostatic run",
        "electrostatic_temperature_plate",
        {{"EPOTSUF 2 8 1 0 0\n", "EPOTSUF 2 8 1 0 0\nEPOTSUF 3 9 0 1 0\n"}},
        "EPOTSUF 3 (a charge electrode inside the mesh)",
        "TEMP_DEPEND 1",
        {{"     124\n      -1", "     124\n      97     204       9      57      62      63      58\n      -1"}},
        "boundary_surface"},
       // A scalar pass has no term that ties a rotor mesh's nodes to the
       // stator's: each of the three stopped only when the element matrices
       // were read back, blaming the file, after the work files were written.
       {"rotor meshes in a current-conduction run",
        "current_conduction_bar",
        {{"STEADY_CURRENT *\n3 0 0 0 0 0 0 0\n", "STEADY_CURRENT *\n3 0 0 0 2 0 0 0\n"}},
        "STATIC 3",
        "MOTION 2"},
       {"rotor meshes in an electrostatic run",
        "electrostatic_plate_capacitor",
        {{"STEADY_CURRENT *\n2 0 0 0 0 0 0 0\n", "STEADY_CURRENT *\n2 0 0 0 2 0 0 0\n"}},
        "STATIC 2",
        "MOTION 2"},
       {"rotor meshes in a heat-conduction run",
        "static_heat_slab",
        {{"STEADY_CURRENT *\n4 0 0 0 0 0 0 0\n", "STEADY_CURRENT *\n4 0 0 0 2 0 0 0\n"}},
        "STATIC 4",
        "MOTION 2"},
       // The harmonic pass of the nodal forces crashed summing the regions
       // from the element forces of no field.
       {"forces of regions in the harmonic pass of the nodal forces",
        "iron_loss_time_domain",
        {{"MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 2\n",
          "MAGNETIC_ENERGY * IRON_LOSS *\n0 2 0 2\n* NO_FORCE_REGIONS *\n1\n* NO_MAT_IDS *\n1\n"
          "* MAT_IDS *\n1\n"},
         {"COIL_OPTION * POST_FFT *\n2 1 0 0 1 1 0 0 0 0\n",
          "COIL_OPTION * POST_FFT *\n2 1 0 0 0 1 0 0 0 -1\n"
          "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n8 0\n"
          "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 360 90\n"}},
        "FORCE_NODAL 2",
        "POST_FFT -1"},
       // The field's harmonic pass summed the regions over its harmonics'
       // phases, a rotor mesh's terms turned by no phase's angle.
       {"forces of regions in the field's harmonic pass of a rotor run",
        "induction_rotor_sliding_gap",
        {{"MAGNETIC_ENERGY * IRON_LOSS *\n1 1 1 0\n",
          "MAGNETIC_ENERGY * IRON_LOSS *\n1 2 1 0\n* NO_FORCE_REGIONS *\n1\n* NO_MAT_IDS *\n1\n"
          "* MAT_IDS *\n1\n"},
         {"1 3 1 1 0 0 0\n", "1 3 3 1 0 0 0\n"},
         {"COIL_OPTION * POST_FFT *\n0 1 1 0 0 1 0 0 0 0\n",
          "COIL_OPTION * POST_FFT *\n0 1 1 0 0 1 0 0 0 1\n"
          "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n1 1\n"
          "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n* ORDERS *\n1\n"}},
        "FORCE_NODAL 2 with POST_FFT 1",
        "MOTION 2"},
       // The harmonic pass found the face partners of the rotor's iron at the
       // mesh file's angle while the rotor turned: its MAT row was off.
       {"harmonic nodal forces of iron touching the sliding face of a turning rotor",
        "induction_rotor_sliding_gap",
        {{"1 3 1 1 0 0 0\n", "1 3 3 1 0 0 0\n"},
         {"COIL_OPTION * POST_FFT *\n0 1 1 0 0 1 0 0 0 0\n",
          "COIL_OPTION * POST_FFT *\n0 1 1 0 0 1 0 0 0 -1\n"
          "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n8 0\n"
          "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 360 90\n"},
         {"\n3 0 0 0 1 0 0 0 0 0\n", "\n3 0 0 0 1000 0 0 0 0 0\n"}},
        "POST_FFT -1 with FORCE_NODAL",
        "a rotor mesh that MOTION 2 moves, MAT_ID 3 touching its sliding face"},
   };
   for (const REFUSAL &r : cases) {
      SCOPED_TRACE(r.what);
      const REFUSED_RUN run = run_refused(r);
      ASSERT_FALSE(run.before.empty()) << "a change does not fit the seed's control input";
      const std::string message = std::string("*** ") + r.first + " cannot be combined with " +
                                  r.second + ". Job stops.\n";
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
      EXPECT_NE(run.check.find(message), std::string::npos) << run.check;
      EXPECT_EQ(run.err.find("internal error"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
      for (const std::string &name : run.after) {
         if (run.before.count(name) != 0 || (r.mesh_post != nullptr && name == r.mesh_post))
            continue;
         EXPECT_EQ(TEXT_FILES_OF_ANY_RUN.count(name), 1u) << "work file written: " << name;
      }
   }
}

namespace {

// The line after `header` in the input set to `value`; its old value is
// returned in *old when asked.
bool set_line_after(const std::string &path, const char *header, const std::string &value,
                    std::string *old = nullptr) {
   std::string  text = read_whole_file(path);
   const size_t at = text.find(header);
   if (at == std::string::npos) return false;
   const size_t from = at + strlen(header), to = text.find('\n', from);
   if (to == std::string::npos) return false;
   if (old != nullptr) *old = text.substr(from, to - from);
   text.replace(from, to - from, value);
   write_whole_file(path, text);
   return true;
}

const char *const PHASES = "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n";
const char *const SOLVE_PHASES = "* SOLVE_EQUATION * POST_PROCESSING *\n";

struct ENDING {
   int                   status = -1;
   std::string           out, err;
   std::set<std::string> before, after;   // the run directory's files around the last job
   std::string           solutions;       // the last job's "solutions", when it wrote one
};

// How the input runs: as one job; as two, the first of which stores the
// model and makes no matrices, so that nothing is numbered on the model in
// hand, while the second numbers the stored model and runs on; or as two,
// the first of which stores and numbers the model of an earlier input and
// makes its matrices, while the second takes that numbering and solves.
enum JOBS { ONE_JOB, MESH_TAKEN, NUMBERING_TAKEN };

// The last job on the run directory, whose files before it are kept.
void run_last_job(const ScratchDirectory &dir, ENDING *end) {
   end->before = files_in(dir.file("run"));
   end->status = run_program(dir, &end->out, &end->err);
   end->after = files_in(dir.file("run"));
   if (end->after.count("solutions") != 0)
      end->solutions = read_whole_file(dir.file("run") + "/solutions");
}

// `earlier`: the input of the job that numbers, with NUMBERING_TAKEN.
ENDING run_jobs(const char *seed, const CHANGES &changes, JOBS jobs,
                const CHANGES &earlier = {}) {
   ENDING           end;
   ScratchDirectory dir;
   if (!copy_seed(dir, seed, jobs == NUMBERING_TAKEN ? earlier : changes)) return end;
   const std::string input = dir.file("run") + "/input";
   if (jobs != ONE_JOB) {
      std::string solve;
      if (!set_line_after(input, PHASES, jobs == MESH_TAKEN ? "1 0" : "1 1") ||
          !set_line_after(input, SOLVE_PHASES, "0 0", &solve))
         return end;
      end.status = run_program(dir, &end.out, &end.err);
      if (end.status != 0) return end;
      if (jobs == NUMBERING_TAKEN) {
         write_whole_file(input, read_whole_file(std::string(ZENDREL_CASES_DIR) + "/" + seed +
                                                 "/work/run/input"));
         if (!change_file(input, changes)) return end;
      }
      set_line_after(input, PHASES, jobs == MESH_TAKEN ? "0 1" : "0 0");
      set_line_after(input, SOLVE_PHASES, solve);
   }
   run_last_job(dir, &end);
   return end;
}

}  // namespace

// The refusals decided on a trial numbering of the mesh in hand decide as
// the numbering of the stored model does: every input ends the same as one
// job and as two jobs, the second of which numbers the model the first
// stored (no trial) -- refused with the same message, or run to its end.
// A refused job writes no work file: the first job leaves the boundary
// post file of a run with a post format, the others nothing but the text
// files. The source form on the coil is refused too in a job that takes
// the numbering of an earlier job (one without the correction) before the
// solve writes its first file.
// The neighbours of the refused inputs, one card put back, pass the trial
// and run: the coil's series with the air in the total potential (no
// interface), in the iron block's run (with thin groups in its air or
// without) and in the moving sheet's, the sheet whose boundary nodes carry no node unknowns (the
// case as it stands), and the free boundary with node unknowns that stand
// for the potential (PHI_OPTION 1).
TEST(RefusedCombinations, TheTrialNumberingDecidesAsTheNumbering) {
   const std::string COIL_MESSAGE =
       "*** SOURCE_CORRECTION 1 of a negative TP_EEC_OPTION cannot be combined with a COIL whose "
       "source potential reaches the interface of the reduced region. Job stops.\n";
   const std::string LINE_MESSAGE = std::string("*** PHI_OPTION 0 cannot be combined with ") +
                                    SINGULAR_NODE_LINE + ". Job stops.\n";
   const CHANGES SOURCE_FORM = {{STATIC_ANALYSIS, TRANSIENT_ANALYSIS},
                                {ONE_STEP, SOURCE_FORM_ON_COIL_SERIES}};
   CHANGES total_air = SOURCE_FORM;
   total_air.push_back({"\n2 1 0 0 1 0 0 0 0 0\n", "\n2 0 0 0 1 0 0 0 0 0\n"});
   const std::pair<std::string, std::string> FREE_BOUNDARY = {"* FAR_BOUNDARY_CONDITION *\n0\n",
                                                              "* FAR_BOUNDARY_CONDITION *\n1\n"};
   const CHANGES UNCORRECTED_STEPS = {{STATIC_ANALYSIS, TRANSIENT_ANALYSIS},
                                      {ONE_STEP, "\n4 0.0 0.01 0 0 0 0 0 0 0\n"}};
   // Thin groups in the air around the iron block: they give unknowns to
   // no edge without one of its own, so the trial passes them.
   const CHANGES THIN_AIR = {
       {"\n1 1 0 0 0 0 1 0\n", "\n1 1 0 0 0 1 1 0\n"},
       {"* SOURCE *\nSOURCE\nCOIL",
        "* THIN_CRITERION * NO_MAT_IDS *\n2 1\n* MAT_IDS *\n2\n* SOURCE *\nSOURCE\nCOIL"}};
   const auto with_thin_air = [&](CHANGES changes) {
      changes.insert(changes.end(), THIN_AIR.begin(), THIN_AIR.end());
      return changes;
   };
   // The moving sheet stepped in time with a loop coil of series 2 in its
   // air, the source form on that series: its one regular mesh marks no
   // edge, so the trial decides for a steady run too.
   const std::pair<std::string, std::string> STEADY_STEPS = {
       "STEADY_CURRENT *\n1 0 0 0 0 0 0 1\n", "STEADY_CURRENT *\n0 0 0 1 0 0 0 1\n"};
   const std::pair<std::string, std::string> SHEET_COIL = {
       "MAGNET 1 1 2 0\n", "COIL 2 1 1 0 0 1 0\nLOOP 1000 0.1 0 0 0\nEND\nMAGNET 1 1 2 0\n"};
   const CHANGES STEADY_SOURCE_FORM = {
       STEADY_STEPS,
       SHEET_COIL,
       {ONE_STEP,
        "\n4 0.0 0.01 0 0 -2 0 -1 0 0\n"
        "* NO_MAT_IDS_IN_PHASE * SOURCE_CORRECTION * FUNDAMENTAL_FREQUENCY *\n1 1 0\n"
        "* MAT_ID_NOS *\n2\n"}};
   CHANGES steady_reduced_air = STEADY_SOURCE_FORM;
   const std::pair<std::string, std::string> REDUCED_AIR = {"\n1 0 0 0 1 0 0 0 0 0\n",
                                                            "\n1 1 0 0 1 0 0 0 0 0\n"};
   steady_reduced_air.push_back(REDUCED_AIR);
   const CHANGES STEADY_UNCORRECTED = {STEADY_STEPS, SHEET_COIL, REDUCED_AIR,
                                       {ONE_STEP, "\n4 0.0 0.01 0 0 0 0 0 0 0\n"}};
   const struct {
      const char *what, *seed;
      CHANGES     changes;
      std::string refusal;                // empty: runs
      const char *mesh_post = nullptr;    // the post file a refused first job leaves
      CHANGES     numbered_first = {};    // the input of an earlier numbering job
   } cases[] = {
       {"the source form on a coil reaching the interface", "coil_loop_iron_block", SOURCE_FORM,
        COIL_MESSAGE, nullptr, UNCORRECTED_STEPS},
       {"the source form on a coil in air of the total potential", "coil_loop_iron_block",
        total_air, ""},
       {"the source form on a coil reaching the interface of thin air", "coil_loop_iron_block",
        with_thin_air(SOURCE_FORM), COIL_MESSAGE, nullptr, with_thin_air(UNCORRECTED_STEPS)},
       {"the source form on a coil in thin air of the total potential", "coil_loop_iron_block",
        with_thin_air(total_air), ""},
       {"the source form on a coil reaching the interface in a steady run",
        "steady_moving_sheet", steady_reduced_air, COIL_MESSAGE, "boundary_surface",
        STEADY_UNCORRECTED},
       {"the source form on a coil in air of the total potential in a steady run",
        "steady_moving_sheet", STEADY_SOURCE_FORM, ""},
       {"a closed line of node unknowns", "steady_moving_sheet", {FREE_BOUNDARY}, LINE_MESSAGE,
        "boundary_surface"},
       {"closed lines without node unknowns", "steady_moving_sheet", {}, ""},
       {"a closed line of node unknowns that stand for the potential",
        "steady_moving_sheet",
        {FREE_BOUNDARY, {"FIXED_COORDINATE *\n2 0 0 0\n", "FIXED_COORDINATE *\n2 0 1 0\n"}},
        ""},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      for (const JOBS jobs : {ONE_JOB, MESH_TAKEN, NUMBERING_TAKEN}) {
         if (jobs == NUMBERING_TAKEN && c.numbered_first.empty()) continue;
         SCOPED_TRACE(jobs == ONE_JOB      ? "one job"
                      : jobs == MESH_TAKEN ? "a job on the stored model"
                                           : "a job on the stored numbering");
         const ENDING end = run_jobs(c.seed, c.changes, jobs, c.numbered_first);
         if (c.refusal.empty()) {
            EXPECT_EQ(end.status, 0) << end.err;
            EXPECT_EQ(end.out, "job is finished\n");
            continue;
         }
         EXPECT_EQ(end.status, 1) << end.err;
         EXPECT_NE(end.err.find(c.refusal), std::string::npos) << end.err;
         ASSERT_FALSE(end.before.empty()) << end.err;
         const bool first_job = jobs == ONE_JOB;
         for (const std::string &name : end.after) {
            if (end.before.count(name) != 0 ||
                (first_job && c.mesh_post != nullptr && name == c.mesh_post))
               continue;
            EXPECT_EQ(TEXT_FILES_OF_ANY_RUN.count(name), 1u) << "work file written: " << name;
         }
      }
   }
}

// A job that takes an earlier job's numbering and matrices runs on what the
// earlier job's cards made of them; a material whose POTENTIAL decides
// which entities carry unknowns must read as it did then, or the job stops
// before any result file. A card the numbering does not read (the solver's
// convergence) may change; the same cards give the one job's solution.
TEST(RefusedCombinations, AJobOnAStoredNumberingReadsTheCardsThatMadeIt) {
   const std::pair<std::string, std::string> STEADY_STEPS = {
       "STEADY_CURRENT *\n1 0 0 0 0 0 0 1\n", "STEADY_CURRENT *\n0 0 0 1 0 0 0 1\n"};
   const std::pair<std::string, std::string> SHEET_COIL = {
       "MAGNET 1 1 2 0\n", "COIL 2 1 1 0 0 1 0\nLOOP 1000 0.1 0 0 0\nEND\nMAGNET 1 1 2 0\n"};
   const std::pair<std::string, std::string> REDUCED_AIR = {"\n1 0 0 0 1 0 0 0 0 0\n",
                                                            "\n1 1 0 0 1 0 0 0 0 0\n"};
   const std::pair<std::string, std::string> UNCORRECTED = {ONE_STEP,
                                                            "\n4 0.0 0.01 0 0 0 0 0 0 0\n"};
   const CHANGES TOTAL_AIR = {STEADY_STEPS, SHEET_COIL, UNCORRECTED};
   const CHANGES REDUCED = {STEADY_STEPS, SHEET_COIL, REDUCED_AIR, UNCORRECTED};
   const CHANGES REDUCED_SOURCE_FORM = {
       STEADY_STEPS, SHEET_COIL, REDUCED_AIR,
       {ONE_STEP,
        "\n4 0.0 0.01 0 0 -2 0 -1 0 0\n"
        "* NO_MAT_IDS_IN_PHASE * SOURCE_CORRECTION * FUNDAMENTAL_FREQUENCY *\n1 1 0\n"
        "* MAT_ID_NOS *\n2\n"}};
   CHANGES finer_solver = REDUCED;
   finer_solver.push_back({"\n1.e-10 1.1 10.0 100 ", "\n1.e-11 1.1 10.0 100 "});
   const std::string REFUSAL =
       "*** Error: MAT_ID 1 POTENTIAL 1 differs from the job that numbered the unknowns (file "
       "potentials: 0). Job stops.\n";
   {
      SCOPED_TRACE("the air made reduced after the numbering");
      const ENDING end = run_jobs("steady_moving_sheet", REDUCED_SOURCE_FORM, NUMBERING_TAKEN,
                                  TOTAL_AIR);
      EXPECT_EQ(end.status, 1) << end.err;
      EXPECT_NE(end.err.find(REFUSAL), std::string::npos) << end.err;
      ASSERT_FALSE(end.before.empty()) << end.err;
      for (const std::string &name : end.after) {
         if (end.before.count(name) != 0) continue;
         EXPECT_EQ(TEXT_FILES_OF_ANY_RUN.count(name), 1u) << "file written: " << name;
      }
   }
   {
      SCOPED_TRACE("the same cards");
      const ENDING one = run_jobs("steady_moving_sheet", REDUCED, ONE_JOB);
      const ENDING two = run_jobs("steady_moving_sheet", REDUCED, NUMBERING_TAKEN, REDUCED);
      ASSERT_EQ(one.status, 0) << one.err;
      ASSERT_EQ(two.status, 0) << two.err;
      ASSERT_FALSE(one.solutions.empty());
      EXPECT_EQ(two.solutions, one.solutions);
   }
   {
      SCOPED_TRACE("a finer solver convergence after the numbering");
      const ENDING end = run_jobs("steady_moving_sheet", finer_solver, NUMBERING_TAKEN, REDUCED);
      EXPECT_EQ(end.status, 0) << end.err;
      EXPECT_EQ(end.out, "job is finished\n");
   }
}
