// The static and transient time stepping through whole jobs on a small
// generated block: the files a static job leaves, the steps and times of a
// two-segment plan, which steps are stored, the time-periodic starting
// files, the restart from stored steps, the continuity of a restart and of
// a split job, the compaction switch, and the stops on damaged work files.
// A source-free run only moves when it starts from a non-zero state, so the
// transient jobs start from an "old_solutions" the project's own writer
// makes, on a conducting block that decays through its far boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "element/element_types.h"
#include "input/read_control_input.h"
#include "json/libZDLOJson.h"
#include "main/compaction.h"
#include "main/phases.h"
#include "main/zendrel.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"
#include "utility/files.h"

namespace {

// The control input of a block of two materials in air; the fields are
// the cards the tests change.
struct BlockJob {
   std::string job1 = "1 1", job2 = "1 0";
   std::string analysis = "1 0 0 0 0 0 0 0";   // static
   std::string non_linear = "1.e-4 1.0 30 0 0 0 0 0";
   std::string restart = "-1 0 0 0";
   std::string time = "2 0.0 1.0 0 0 0 0 0 0 0";
   std::vector<std::string> further_times;   // NO_STEPS DELTA_TIME per later segment
   std::string output_steps = "1 1 1 0 0 0 0";
   std::string far_boundary = "0";
   std::string sigma = "0";
   std::string x_divisions = "1 2 1";

   // The conducting block decaying through its far boundary.
   static BlockJob transient(int no_steps) {
      BlockJob job;
      job.analysis = "0 0 0 1 0 0 0 0";
      job.restart = "0 0 0 0";   // from step 0 of "old_solutions"
      job.time = std::to_string(no_steps) + " 0.0 1.e-4 0 0 0 0 0 0 0";
      job.far_boundary = "1";
      job.sigma = "1.e7";
      return job;
   }

   std::string text() const {
      std::ostringstream s;
      s << "* RLS_NO *\nr12.0\n"
        << "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n" << job1 << "\n"
        << "* SOLVE_EQUATION * POST_PROCESSING *\n" << job2 << "\n"
        << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP * STEADY *\n"
        << analysis << "\n"
        << "* POTENTIAL *\n0 0 0 0\n* TREE_GAUGE *\n0 0 1 0 0 0\n"
        << "* NODE_ORDER *\n1 1 0 1 0 0 1 0\n"
        << "* ICCG_CONV *\n1.e-8 1.1 10.0 100 0 0 0 0 0\n"
        << "* NON_LINEAR_CONV *\n" << non_linear << "\n"
        << "* POINTS_IN_1D *\n2 3 0\n"
        << "* INITIAL_STEP * DATA_TYPE *\n" << restart << "\n"
        << "* NO_STEPS *\n" << time << "\n";
      for (const std::string &segment : further_times) s << "* NO_STEPS *\n" << segment << "\n";
      s << "* INITIAL_STEP * LAST_STEP *\n" << output_steps << "\n"
        << "* INPUT_MESH_FILE *\n0 0 0 0\n"
        << "* POST_DATA_FILE *\n0 1 1 0 0 0 0 0 0 0\n"
        << "* MESH * CURRENT *\n0 0 0 0 0 0 0 0 0 0 0 0\n"
        << "* MESH * A *\n0 0 0 0 0 0\n* Q_AVERAGE *\n0 0 0 0\n* FORCE_J_B *\n0 0 1 0\n"
        << "* GEOMETRY *\n0 0 0 0 0\n* COORDINATE *\nCOORDINATE 0\n"
        << "* FAR_BOUNDARY_CONDITION *\n" << far_boundary << "\n"
        << "* DISTANCE_JUDGE(m) *\n1.e-6\n* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n"
        << "* NO_A0_LINES *\n0\n* CYCLIC *\n0 0 0 0 0 0 0 0\n"
        << "* ELEMENT_TYPE *\n2 0 0 1\n"
        << "* X *\n-0.02 -0.01 0.01 0.02\n* Y *\n-0.02 -0.01 0.01 0.02\n"
        << "* Z *\n0 0 0.01 0.03\n"
        << "* XDIV *\n" << x_divisions << "\n* YDIV *\n1 2 1\n* ZDIV *\n0 2 -2\n"
        << "* DIVISION_RATIO *\n1 2\n* NO_MAT_IDS *\n2 0 0\n"
        << "* MAT_ID *\n1 0 0 " << sigma << " 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n"
        << "* SOURCE *\nSOURCE\n* END *\nEND\n"
        << "* NO_DATA *\n1 0\n* TIME_ID *\n1 2\n* AMPLITUDE *\n1.0 0.02 0\n"
        << "* NO_CURVES *\n0 0 0 0 0\n";
      return s.str();
   }
};

// A whole job in a child. `before` runs ahead of it (test switches),
// `after` behind it, still in the child (the in-memory summary).
ChildResult run_job(const ScratchDirectory &dir, const BlockJob &job,
                    const std::function<void()> &before = {},
                    const std::function<void()> &after = {}) {
   write_whole_file(dir.file("input"), job.text());
   const std::string directory = dir.path();
   return run_in_child([&] {
      if (before) before();
      run_zendrel_in(directory);
      if (after) after();
   });
}

// A whole job whose phases the test runs itself, so that `adjust` can
// change what the control input gave before the phases start.
ChildResult run_phases(const ScratchDirectory &dir, const BlockJob &job,
                       const std::function<void()> &adjust) {
   write_whole_file(dir.file("input"), job.text());
   const std::string directory = dir.path();
   return run_in_child([&] {
      setenv("ZENDREL_TEST_RUN_LOG_DIR", directory.c_str(), 1);
      std::vector<std::string> arguments = {"zendrel", "-d", directory};
      std::vector<char *> argv = argument_vector(arguments);
      read_command_line((int)argv.size(), argv.data());
      open_files();
      initiallize_global_quantities();
      read_control_input();
      adjust();
      pre_processing();
      make_system_matrices();
      solve_equation();
      close_files();
   });
}

// Reads the model of the directory back (the job switches of `job` are
// ignored: nothing is made) with its numbering, then runs body.
ChildResult with_model_read_back(const ScratchDirectory &dir, BlockJob job,
                                 const std::function<void()> &body) {
   job.job1 = "0 0";
   job.job2 = "0 0";
   job.restart = "-1 0 0 0";
   write_whole_file(dir.file("reader_input"), job.text());
   const std::string directory = dir.path();
   return run_in_child([&] {
      setenv("ZENDREL_TEST_RUN_LOG_DIR", directory.c_str(), 1);
      std::vector<std::string> arguments = {"zendrel", "-d", directory, "-f", "reader_input"};
      std::vector<char *> argv = argument_vector(arguments);
      read_command_line((int)argv.size(), argv.data());
      open_files();
      initiallize_global_quantities();
      read_control_input();
      pre_processing();
      ffile_open(ffile_potentials, "r");
      input_potentials(ffile_potentials);
      ffile_close(ffile_potentials);
      body();
   });
}

// A run's "solutions" becomes the next run's "old_solutions".
void keep_as_old_solutions(const ScratchDirectory &dir) {
   ASSERT_EQ(std::rename(dir.file("solutions").c_str(), dir.file("old_solutions").c_str()), 0);
}

// "old_solutions" holding the table and a non-zero step 0, through the
// project's writer.
void write_initial_state(const ScratchDirectory &dir, const BlockJob &job) {
   const ChildResult child = with_model_read_back(dir, job, [] {
      total_no_unknowns = no_unknowns;
      std::vector<double> x((size_t)no_unknowns);
      double time = 0.0;
      set_initial_solution2(no_unknowns, &time, x.data());   // clears x, starts the file
      for (int i = 0; i < no_unknowns; i++) x[i] = 1.0e-4 * (1 + i % 5) * (i % 2 ? 1 : -1);
      file_solutions_write_1(0, 0.0, no_unknowns, x.data(), ffile_solutions);
      ffile_close(ffile_solutions);
   });
   ASSERT_EQ(child.status, 0) << child.err;
   keep_as_old_solutions(dir);
}

// The model and its matrices made, and a non-zero initial state stored.
void prepare_transient(const ScratchDirectory &dir, const BlockJob &job) {
   BlockJob make = job;
   make.job1 = "1 1";
   make.job2 = "0 0";
   make.restart = "-1 0 0 0";
   const ChildResult child = run_job(dir, make);
   ASSERT_EQ(child.status, 0) << child.err;
   write_initial_state(dir, job);
}

// The job as a solve-only job on the matrices and initial state prepared
// in the directory.
BlockJob solve_only(const ScratchDirectory &dir, BlockJob job) {
   prepare_transient(dir, job);
   job.job1 = "0 0";
   return job;
}

struct StoredStep {
   int                 step;
   double              time;
   std::vector<double> values;
};

// The records behind the table of a solutions file; its table is passed
// over by the project's reader, in a child, which leaves the offset.
std::vector<StoredStep> stored_steps(const ScratchDirectory &dir, const std::string &name) {
   const std::string directory = dir.path();
   const ChildResult child = run_in_child([&] {
      run_directory = directory.c_str();
      ffile_set();
      _FFILE *file = ffile_create(name.c_str(), BINARY_FILE);
      ffile_open(file, "r");
      const _SOLUTIONS_HEADER header = pass_over_solutions_table(file);
      int moving = 0, count = 0;
      read_moving_source_words(file, &moving, &count);
      write_whole_file(directory + "records_at", std::to_string(ftell(file->stream)) + " " +
                                                     std::to_string(header.total_no_unknowns));
   });
   EXPECT_EQ(child.status, 0) << child.err;
   std::istringstream at(read_whole_file(dir.file("records_at")));
   size_t offset = 0;
   int n = 0;
   at >> offset >> n;
   const std::string bytes = read_whole_file(dir.file(name));
   const size_t record = 4 + 8 + 8 * (size_t)n;
   EXPECT_EQ((bytes.size() - offset) % record, 0u);
   std::vector<StoredStep> steps;
   for (size_t p = offset; p + record <= bytes.size(); p += record) {
      StoredStep s;
      int32_t step;
      std::memcpy(&step, bytes.data() + p, 4);
      std::memcpy(&s.time, bytes.data() + p + 4, 8);
      s.step = step;
      s.values.resize((size_t)n);
      std::memcpy(s.values.data(), bytes.data() + p + 12, 8 * (size_t)n);
      steps.push_back(s);
   }
   return steps;
}

// A job that must run through, and the steps it stored.
std::vector<StoredStep> solved_steps(const ScratchDirectory &dir, const BlockJob &job,
                                     const std::function<void()> &before = {},
                                     const std::function<void()> &after = {}) {
   const ChildResult child = run_job(dir, job, before, after);
   EXPECT_EQ(child.status, 0) << child.err;
   if (child.status != 0) return {};
   return stored_steps(dir, "solutions");
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
   return a.size() == b.size() && std::memcmp(a.data(), b.data(), 8 * a.size()) == 0;
}

// Steps from `first` of `got` hold, bit for bit, those from `first_wanted`
// of `wanted`, for `count` steps.
void expect_same_values(const std::vector<StoredStep> &got, size_t first,
                        const std::vector<StoredStep> &wanted, size_t first_wanted, size_t count) {
   ASSERT_GE(got.size(), first + count);
   ASSERT_GE(wanted.size(), first_wanted + count);
   for (size_t k = 0; k < count; k++) {
      EXPECT_TRUE(same_bits(got[first + k].values, wanted[first_wanted + k].values))
          << "step " << got[first + k].step;
   }
}

std::vector<int> step_numbers(const std::vector<StoredStep> &steps) {
   std::vector<int> numbers;
   for (const StoredStep &s : steps) numbers.push_back(s.step);
   return numbers;
}

double largest_magnitude(const std::vector<double> &values) {
   double largest = 0.0;
   for (double v : values) largest = std::max(largest, std::fabs(v));
   return largest;
}

// Writes the in-memory summary to "summary" in the run directory.
std::function<void()> keep_summary(const ScratchDirectory &dir) {
   const std::string path = dir.file("summary");
   return [path] { write_whole_file(path, toJSONZDLOJson("%18.11e")); };
}

// The ICCG iteration counts of the summary, one row per filing.
std::vector<std::vector<int>> iteration_rows(const std::string &summary) {
   const std::string key = "\"ICCG\":{";
   const size_t iccg = summary.find(key);
   std::vector<std::vector<int>> rows;
   if (iccg == std::string::npos) return rows;
   const size_t start = summary.find("\"ITERATION\":[", iccg) + 13;
   const size_t end = summary.find("]]", start);
   std::vector<int> row;
   for (size_t p = start; p <= end; p++) {
      const char c = summary[p];
      if (c == '[') row.clear();
      else if (c >= '0' && c <= '9') {
         size_t used = 0;
         row.push_back(std::stoi(summary.substr(p), &used));
         p += used - 1;
      } else if (c == ']') rows.push_back(row);
   }
   return rows;
}

int count_of(const std::string &text, const std::string &piece) {
   int count = 0;
   for (size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) count++;
   return count;
}

std::string listed_value(const std::string &listing, const std::string &label) {
   const size_t at = listing.find(label);
   if (at == std::string::npos) return "";
   const size_t equals = listing.find('=', at);
   std::istringstream value(listing.substr(equals + 1, 20));
   std::string word;
   value >> word;
   return word;
}

int32_t int_at(const std::string &bytes, size_t offset) {
   int32_t value = 0;
   std::memcpy(&value, bytes.data() + offset, 4);
   return value;
}

}   // namespace

// ---- the files of a static job ----------------------------------------------------------

TEST(TimeStepping, StaticJobFiles) {
   ScratchDirectory dir;
   BlockJob job;
   const ChildResult child = run_job(dir, job, {}, keep_summary(dir));
   ASSERT_EQ(child.status, 0) << child.err;

   const std::string matrices = read_whole_file(dir.file("system_matrices"));
   const int no_rows = int_at(matrices, 0), no_entries = int_at(matrices, 4);
   ASSERT_GT(no_rows, 0);
   ASSERT_EQ(matrices.size(), 8 + 4 * ((size_t)no_rows + 1) + 12 * (size_t)no_entries);
   const std::string h_block = matrices.substr(matrices.size() - 8 * (size_t)no_entries);
   EXPECT_EQ(read_whole_file(dir.file("system_t_matrix")), h_block);
   const std::string load_vector = read_whole_file(dir.file("load_vector"));
   ASSERT_EQ(load_vector.size(), 4u);
   EXPECT_EQ(int_at(load_vector, 0), no_rows);

   const std::vector<StoredStep> steps = stored_steps(dir, "solutions");
   EXPECT_EQ(step_numbers(steps), (std::vector<int>{1, 2}));
   for (const StoredStep &s : steps) {
      EXPECT_EQ(s.time, (double)s.step);
      EXPECT_EQ(largest_magnitude(s.values), 0.0);
   }

   const std::string listing = read_whole_file(dir.file("output"));
   EXPECT_NE(listing.find("----- Time step     1  Time   1.00000e+00 ------- \n"), std::string::npos);
   EXPECT_NE(listing.find("----- Time step     2  Time   2.00000e+00 ------- \n"), std::string::npos);
   EXPECT_EQ(count_of(read_whole_file(dir.file("check")), " *** warning *** RHS of equation=0. "),
             2);
   EXPECT_EQ(iteration_rows(read_whole_file(dir.file("summary"))).size(), 2u);

   // The listed sizes against the test's own count over the element maps.
   const ChildResult count = with_model_read_back(dir, job, [&] {
      std::set<int> unknowns;
      std::set<std::pair<int, int>> pairs;
      auto add_map = [](const _POTENTIAL *p, std::vector<int> *into) {
         if (p == nullptr) return;
         for (int k = 0; k < p->no_variables; k++) into->push_back(p->variables[k].unknown);
      };
      for (int k = 0; k < no_edges; k++) {
         std::vector<int> u;
         add_map(edges[k].potential, &u);
         unknowns.insert(u.begin(), u.end());
      }
      for (int k = 0; k < no_nodes; k++) {
         std::vector<int> u;
         add_map(nodes[k].potential, &u);
         unknowns.insert(u.begin(), u.end());
      }
      for (int e = 0; e < no_v_elements; e++) {
         const _V_ELEMENT &element = v_elements[e];
         std::vector<int> u;
         if (element.edges != nullptr)
            for (int k = 0; k < element.type->no_edges; k++) add_map(element.edges[k]->potential, &u);
         for (int k = 0; k < element.type->no_nodes; k++) add_map(element.nodes[k]->potential, &u);
         for (int a : u)
            for (int b : u)
               if (a > b) pairs.insert({a, b});
      }
      write_whole_file(dir.file("counted"), std::to_string(unknowns.size()) + " " +
                                                std::to_string(pairs.size() + unknowns.size()));
   });
   ASSERT_EQ(count.status, 0) << count.err;
   std::istringstream counted(read_whole_file(dir.file("counted")));
   std::string counted_unknowns, counted_entries;
   counted >> counted_unknowns >> counted_entries;
   EXPECT_EQ(listed_value(listing, "Number of unknowns"), counted_unknowns);
   EXPECT_EQ(listed_value(listing, "Number of non_zero elements"), counted_entries);
   EXPECT_EQ(std::to_string(no_rows), counted_unknowns);
   EXPECT_EQ(std::to_string(no_entries), counted_entries);

   // A transient job's file holds the profile (row starts and columns), H,
   // then C; it leaves the theta-method file empty until its first step.
   ScratchDirectory transient_dir;
   job.sigma = "1.e7";
   job.job2 = "0 0";
   job.analysis = "0 0 0 1 0 0 0 0";
   ASSERT_EQ(run_job(transient_dir, job).status, 0);
   const std::string transient = read_whole_file(transient_dir.file("system_matrices"));
   const size_t rows = (size_t)int_at(transient, 0), entries = (size_t)int_at(transient, 4);
   const size_t profile_end = 8 + 4 * (rows + 1) + 4 * entries;
   ASSERT_EQ(transient.size(), profile_end + 16 * entries);
   std::vector<double> h((size_t)entries), c((size_t)entries);
   std::memcpy(h.data(), transient.data() + profile_end, 8 * entries);
   std::memcpy(c.data(), transient.data() + profile_end + 8 * entries, 8 * entries);
   EXPECT_GT(largest_magnitude(h), 0.0);
   EXPECT_GT(largest_magnitude(c), 0.0);
   EXPECT_EQ(read_whole_file(transient_dir.file("system_t_matrix")), "");
}

// ---- the time-step plan ----------------------------------------------------------------

// Two segments: the step numbers run on, the times add each segment's
// step, and the theta-method matrices are made anew for the second step
// length: its steps equal those of a run that restarts at the segment
// start with the second step length alone.
TEST(TimeStepping, TwoSegmentsRunOnWithNewMatrices) {
   ScratchDirectory dir;
   BlockJob job = BlockJob::transient(10);
   job.time = "10 0.0 1.e-3 2 0 0 0 0 0 0";
   job.further_times = {"5 2.e-3"};
   prepare_transient(dir, job);
   ASSERT_EQ(run_job(dir, job).status, 0);
   const std::string listing = read_whole_file(dir.file("output"));
   double time = 0.0;
   for (int step = 1; step <= 15; step++) {
      time += step <= 10 ? 1.e-3 : 2.e-3;
      char heading[80];
      std::snprintf(heading, sizeof heading, "----- Time step %5d  Time %13.5e ------- \n", step,
                    time);
      EXPECT_NE(listing.find(heading), std::string::npos) << heading;
   }
   EXPECT_EQ(count_of(listing, "----- Time step"), 15);
   const std::vector<StoredStep> two_segments = stored_steps(dir, "solutions");
   ASSERT_EQ(two_segments.size(), 16u);
   double expected_time = 0.0;
   for (int step = 0; step <= 15; step++) {
      EXPECT_EQ(two_segments[step].step, step);
      EXPECT_EQ(two_segments[step].time, expected_time) << step;
      expected_time += step < 10 ? 1.e-3 : 2.e-3;
   }

   keep_as_old_solutions(dir);
   BlockJob second = job;
   second.job1 = "0 0";
   second.restart = "10 0 0 0";
   second.time = "5 0.01 2.e-3 0 0 0 0 0 0 0";
   second.further_times.clear();
   const std::vector<StoredStep> restarted = solved_steps(dir, second);
   ASSERT_EQ(restarted.size(), 6u);
   expect_same_values(restarted, 1, two_segments, 11, 5);
   EXPECT_NE(largest_magnitude(two_segments[15].values), 0.0);
}

// A segment without steps (which the cards refuse, but a plan may hold)
// is passed over: the next segment starts at the same time and step.
TEST(TimeStepping, SegmentWithoutStepsIsPassedOver) {
   ScratchDirectory dir;
   BlockJob job = BlockJob::transient(3);
   job.time = "3 0.0 1.e-4 2 0 0 0 0 0 0";
   job.further_times = {"2 2.e-4"};
   job = solve_only(dir, job);
   const std::vector<StoredStep> two_segments = solved_steps(dir, job);

   const ChildResult child = run_phases(dir, job, [] {
      static TIME_CONTROL plan[3] = {{3, 1.e-4}, {0, 5.e-4}, {2, 2.e-4}};
      time_controls.time_control = plan;
      time_controls.NO_DATA = 3;
   });
   ASSERT_EQ(child.status, 0) << child.err;
   const std::vector<StoredStep> with_empty = stored_steps(dir, "solutions");
   EXPECT_EQ(step_numbers(with_empty), (std::vector<int>{0, 1, 2, 3, 4, 5}));
   ASSERT_EQ(with_empty.size(), two_segments.size());
   for (size_t k = 0; k < with_empty.size(); k++)
      EXPECT_EQ(with_empty[k].time, two_segments[k].time) << k;
   expect_same_values(with_empty, 0, two_segments, 0, two_segments.size());
   EXPECT_EQ(count_of(read_whole_file(dir.file("output")), "----- Time step"), 5);
}

// With RESTART_FILE_OPTION 1 only the steps output needs are stored: in a
// transient run those within TIME_DIFF / 2 of an output step (and step 0),
// in a static run the output steps themselves.
TEST(TimeStepping, StoredStepsFollowTheOutputWindow) {
   static const struct {
      bool             transient;
      int              time_diff;
      std::vector<int> stored;
   } cases[] = {
       {true, 2, {0, 9, 10, 11, 19, 20, 21}},
       {true, 1, {0, 10, 20}},
       {true, 0, {0, 9, 10, 11, 19, 20, 21}},   // any other value acts as 3
       {false, 2, {10, 20}},
   };
   ScratchDirectory dir;
   prepare_transient(dir, BlockJob::transient(22));
   for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(c.transient) + " " + std::to_string(c.time_diff));
      BlockJob job = BlockJob::transient(22);
      if (!c.transient) {
         job = BlockJob();
         job.time = "22 0.0 1.0 0 0 0 0 0 0 0";
      }
      job.job1 = c.transient ? "0 1" : "1 1";   // the static card set makes its own model
      job.output_steps = "10 20 10 " + std::to_string(c.time_diff) + " 1 0 0";
      EXPECT_EQ(step_numbers(solved_steps(dir, job)), c.stored);
   }
}

// TP_STEP 4: every step goes to the write file and the files swap before
// steps 1, 5 and 9, so at the end one holds steps 5-8, the other 9 and
// 10; from step 5 on each step is offered the record four steps back.
TEST(TimeStepping, TimePeriodicStartingFilesSwapEveryPeriod) {
   ScratchDirectory dir;
   BlockJob job = BlockJob::transient(10);
   job.time = "10 0.0 1.e-4 0 0 0 0 0 4 0";
   prepare_transient(dir, job);
   const std::vector<StoredStep> run = solved_steps(dir, job);
   ASSERT_EQ(run.size(), 11u);
   const std::string table = read_whole_file(dir.file("solutions"));
   // The period files carry no table: lay the table of "solutions" in
   // front so that the same reader passes over it.
   for (const char *name : {"tp_initial_solution1", "tp_initial_solution2"})
      write_whole_file(dir.file(std::string("with_table_") + name),
                       table.substr(0, table.size() - (run.size() * (12 + 8 * run[0].values.size()))) +
                           read_whole_file(dir.file(name)));
   const std::vector<StoredStep> first = stored_steps(dir, "with_table_tp_initial_solution1");
   const std::vector<StoredStep> second = stored_steps(dir, "with_table_tp_initial_solution2");
   EXPECT_EQ(step_numbers(first), (std::vector<int>{5, 6, 7, 8}));
   EXPECT_EQ(step_numbers(second), (std::vector<int>{9, 10}));
   expect_same_values(first, 0, run, 5, 4);
   expect_same_values(second, 0, run, 9, 2);
   // The candidate's residual is weighed from step 5 on, once a step; a
   // candidate never read would be the zero vector, of relative residual 1.
   const std::string check = read_whole_file(dir.file("check"));
   EXPECT_EQ(count_of(check, "   r_x = "), 6);
   for (size_t at = check.find("r_x0 = "); at != std::string::npos;
        at = check.find("r_x0 = ", at + 1)) {
      const double r_x0 = std::strtod(check.c_str() + at + 7, nullptr);
      EXPECT_GT(r_x0, 0.0);
      EXPECT_NE(r_x0, 1.0);
   }
}

// ---- restarts ------------------------------------------------------------------------------

// Steps 11-20 of a 20-step run are, bit for bit, steps 1-10 of a run that
// restarts from step 10 of a 10-step run.
TEST(TimeStepping, RestartContinuesBitForBit) {
   ScratchDirectory dir;
   BlockJob job = BlockJob::transient(20);
   job = solve_only(dir, job);
   const std::vector<StoredStep> whole = solved_steps(dir, job);
   ASSERT_EQ(whole.size(), 21u);

   job.time = "10 0.0 1.e-4 0 0 0 0 0 0 0";
   ASSERT_EQ(run_job(dir, job).status, 0);
   keep_as_old_solutions(dir);
   char restart_time[64];
   std::snprintf(restart_time, sizeof restart_time, "10 %.17g 1.e-4 0 0 0 0 0 0 0",
                 whole[10].time);
   job.restart = "10 0 0 0";
   job.time = restart_time;
   const std::vector<StoredStep> restarted = solved_steps(dir, job);
   ASSERT_EQ(restarted.size(), 11u);
   for (int k = 0; k <= 10; k++) EXPECT_EQ(restarted[k].step, k);
   expect_same_values(restarted, 0, whole, 10, 11);
   // The state moves from step to step.
   EXPECT_FALSE(same_bits(whole[20].values, whole[10].values));
   EXPECT_GT(largest_magnitude(whole[20].values), 0.0);
}

// A job that makes the matrices and one that only solves (reading the
// numbering back from "potentials") give the solutions of one whole job;
// so does a run with the compaction switched off.
TEST(TimeStepping, SplitJobAndUncompactedRunEqualOneJob) {
   ScratchDirectory dir;
   BlockJob job = BlockJob::transient(5);
   job = solve_only(dir, job);
   const std::vector<StoredStep> split = solved_steps(dir, job);
   job.job1 = "1 1";
   const std::vector<StoredStep> one = solved_steps(dir, job);
   const std::vector<StoredStep> uncompacted =
       solved_steps(dir, job, [] { compaction_enabled = 0; });
   ASSERT_EQ(one.size(), 6u);
   ASSERT_EQ(split.size(), one.size());
   ASSERT_EQ(uncompacted.size(), one.size());
   expect_same_values(split, 0, one, 0, one.size());
   expect_same_values(uncompacted, 0, one, 0, one.size());
   EXPECT_NE(largest_magnitude(one[5].values), 0.0);
}

// DATA_TYPE 3 reads step INITIAL_STEP + k of "old_solutions" into the
// starting vector of step k: replaying a run from its own steps, each
// solve starts at its answer. INIT_OPTION 1 clears whatever start is
// offered: with or without the replay, the solves are the same.
TEST(TimeStepping, StoredStepsAsStartsAndStartsFromZero) {
   ScratchDirectory dir;
   BlockJob job = BlockJob::transient(6);
   job = solve_only(dir, job);
   const std::vector<StoredStep> plain_steps = solved_steps(dir, job, {}, keep_summary(dir));
   const std::vector<std::vector<int>> plain = iteration_rows(read_whole_file(dir.file("summary")));
   keep_as_old_solutions(dir);

   static const struct {
      const char *restart;
      int         init_option;
   } runs[] = {{"0 3 0 0", 0}, {"1 3 0 0", 0}, {"0 0 0 0", 1}, {"0 3 0 0", 1}};
   std::vector<std::vector<std::vector<int>>> iterations;
   std::vector<std::vector<StoredStep>> solutions;
   for (const auto &run : runs) {
      SCOPED_TRACE(std::string(run.restart) + " / " + std::to_string(run.init_option));
      job.restart = run.restart;
      job.non_linear = "1.e-4 1.0 30 " + std::to_string(run.init_option) + " 0 0 0 0";
      if (run.restart[0] == '1') job.time = "5 1.e-4 1.e-4 0 0 0 0 0 0 0";
      else job.time = "6 0.0 1.e-4 0 0 0 0 0 0 0";
      solutions.push_back(solved_steps(dir, job, {}, keep_summary(dir)));
      iterations.push_back(iteration_rows(read_whole_file(dir.file("summary"))));
   }
   ASSERT_EQ(plain.size(), 6u);
   for (size_t k = 0; k < plain.size(); k++) {
      ASSERT_EQ(plain[k].size(), 1u);
      EXPECT_GT(plain[k][0], 1) << k;
   }
   // Replays from step 0 and from step 1: every start is the answer.
   for (int replay = 0; replay < 2; replay++) {
      ASSERT_EQ(iterations[replay].size(), replay == 0 ? 6u : 5u);
      for (size_t k = 0; k < iterations[replay].size(); k++)
         EXPECT_LE(iterations[replay][k][0], 1) << replay << " step " << k + 1;
   }
   // From zero each step, with the replay offered or not.
   EXPECT_EQ(iterations[2], iterations[3]);
   ASSERT_EQ(solutions[2].size(), solutions[3].size());
   expect_same_values(solutions[2], 0, solutions[3], 0, solutions[3].size());
   for (size_t k = 0; k < plain.size(); k++) EXPECT_GT(iterations[3][k][0], 1) << k;
   EXPECT_EQ(step_numbers(solutions[0]), step_numbers(plain_steps));
}

// ---- damaged and missing work files ------------------------------------------------------------

TEST(TimeStepping, NaNInTheStoredMatrixStopsTheSolve) {
   ScratchDirectory dir;
   BlockJob job = BlockJob::transient(3);
   prepare_transient(dir, job);
   std::string matrices = read_whole_file(dir.file("system_matrices"));
   const int no_entries = int_at(matrices, 4);
   const double nan = std::numeric_limits<double>::quiet_NaN();
   // the H block stands before the C block at the end of the file
   std::memcpy(&matrices[matrices.size() - 16 * (size_t)no_entries], &nan, 8);
   write_whole_file(dir.file("system_matrices"), matrices);
   job.job1 = "0 0";
   const ChildResult child = run_job(dir, job);
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("Residual have NaN"), std::string::npos) << child.err;
   EXPECT_NE(read_whole_file(dir.file("check")).find("Residual have NaN"), std::string::npos);
}

TEST(TimeStepping, SolveOnlyJobNeedsItsOwnPotentials) {
   ScratchDirectory dir, bigger;
   BlockJob job;
   job.job1 = "1 0";
   job.job2 = "0 0";
   ASSERT_EQ(run_job(dir, job).status, 0);
   job.job1 = "0 0";
   job.job2 = "1 0";
   ChildResult child = run_job(dir, job);
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("****  file potentials cannot be opened **** "), std::string::npos)
       << child.err;
   EXPECT_NE(read_whole_file(dir.file("check")).find("****  file potentials cannot be opened **** "),
             std::string::npos);

   BlockJob larger;
   larger.x_divisions = "1 4 1";
   larger.job2 = "0 0";
   ASSERT_EQ(run_job(bigger, larger).status, 0);
   write_whole_file(dir.file("potentials"), read_whole_file(bigger.file("potentials")));
   child = run_job(dir, job);
   EXPECT_EQ(child.status, 1);
   const std::string message = " in file potentials is greater than no_edges ";
   EXPECT_EQ(child.err.rfind("Edge number ", 0), 0u) << child.err;
   EXPECT_NE(child.err.find(message), std::string::npos) << child.err;
   EXPECT_NE(read_whole_file(dir.file("check")).find(message), std::string::npos);
}
