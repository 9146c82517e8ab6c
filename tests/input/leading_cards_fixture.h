// input/leading_cards_fixture.h
// A whole control input with empty model blocks, each data line under its
// comment line of titles; the layouts follow the release tag. Tests change
// one line at a time and read the settings back as "name = value".
#ifndef ZENDREL_TESTS_IO_LEADING_CARDS_FIXTURE_H
#define ZENDREL_TESTS_IO_LEADING_CARDS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "input/read_control_input.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/files.h"

struct LeadingCards {
   std::string release = "r12.0";
   std::string job1 = "1 1";
   std::string job2 = "1 1";
   std::string analysis = "0 0 0 1 0 0 0 0";   // a linear transient run
   std::string potential = "0 0 0 0";
   std::string gauge = "0 0 0 0 0 0";
   std::string element = "1 1 0 0 0 0 0 0";
   std::string higher_order_edge;               // written when not empty
   std::string solver = "1.e-6 1.0 1.0 100 0 0 0 0 0";
   std::string non_linear = "1.e-3 1.0 20 0 0 0 0 0";
   std::string raw_solver_line;                 // written instead of the two cards when set
   std::string integration = "2 3 0";
   std::string restart = "-1 0 0 0";
   std::vector<std::string> after_restart = {"10 0 1.e-3 0 0 0 0 0 0 0", "1 10 1 0 0 0 0"};
   std::string mesh_input = "2 0 0 0";
   std::string post_file;                        // by the release's layout when empty
   std::vector<std::string> post_lists;          // output materials and FFT cards
   std::string output_switches;                  // by the release's layout when empty
   std::string print1 = "0 0 0 0 0 0", print2 = "0 0 0 0", print3 = "0 0 0 0";
   std::vector<std::string> result_blocks;
   std::string geometry = "0 0 0 0 0";
   std::vector<std::string> coordinate_block = {"COORDINATE 0"};   // releases above 2.15
   std::vector<std::string> boundary = {"0", "1.e-4", "0", "0", "0", "0 0 0 0 0 0 0 0"};
   std::vector<std::string> blocks_before_materials;
   std::vector<std::string> materials = {"0 0 0"};
   std::vector<std::string> source = {"SOURCE", "END"};
   std::vector<std::string> time_variations = {"1 0", "1 2", "1 0.02 0"};   // one sinusoid
   std::vector<std::string> after_source;        // B-H curves onward

   double release_number() const { return std::strtod(release.c_str() + 1, nullptr); }

   static std::vector<int> numbers(const std::string &line) {
      std::istringstream in(line);
      std::vector<int> values;
      for (double v; in >> v;) values.push_back((int)v);
      values.resize(10, 0);
      return values;
   }

   // The regular-mesh block stands after the boundary conditions in steady
   // moving-conductor runs and when the restart takes regular-mesh potentials.
   bool has_regular_mesh_block() const {
      const std::vector<int> a = numbers(analysis), r = numbers(restart);
      const bool transient_or_static = a[2] == 0 || a[0] != 0;
      return a[7] != 0 || (transient_or_static && r[1] == 2 && r[3] != 0);
   }

   static void lines(std::ostringstream &s, const std::vector<std::string> &cards) {
      for (const std::string &line : cards) s << "* card *\n" << line << "\n";
   }

   std::string text() const {
      std::ostringstream s;
      s << "* RLS_NO *\n" << release << "\n";
      s << "* PRE * MAKE *\n" << job1 << "\n* SOLVE * POST *\n" << job2 << "\n";
      s << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP * STEADY *\n"
        << analysis << "\n";
      s << "* POTENTIAL *\n" << potential << "\n* TREE_GAUGE *\n" << gauge << "\n";
      s << "* NODE_ORDER *\n" << element << "\n";
      if (!higher_order_edge.empty()) s << "* EDGE_TYPE *\n" << higher_order_edge << "\n";
      if (!raw_solver_line.empty()) s << raw_solver_line << "\n";
      else s << "* ICCG_CONV *\n" << solver << "\n* NON_LINEAR_CONV *\n" << non_linear << "\n";
      s << "* POINTS_IN_1D *\n" << integration << "\n* INITIAL_STEP *\n" << restart << "\n";
      lines(s, after_restart);
      const bool new_layout = release_number() >= 6.0;
      s << "* INPUT_MESH_FILE *\n" << mesh_input << "\n";
      s << "* POST_DATA_FILE *\n"
        << (!post_file.empty() ? post_file : new_layout ? "0 0 0 0 0 0 0 0 0 0" : "0") << "\n";
      lines(s, post_lists);
      s << "* MESH * CURRENT *\n"
        << (!output_switches.empty() ? output_switches
            : new_layout             ? "0 0 0 0 0 0 0 0 0 0 0 0"
                                     : "0 0 0 0 0")
        << "\n";
      s << "* MESH * A *\n" << print1 << "\n* Q_AVERAGE *\n" << print2 << "\n";
      s << "* FORCE_J_B *\n" << print3 << "\n";
      lines(s, result_blocks);
      s << "* GEOMETRY *\n" << geometry << "\n";
      if (release_number() > 2.15) lines(s, coordinate_block);
      lines(s, boundary);
      if (has_regular_mesh_block()) lines(s, {"0"});
      lines(s, blocks_before_materials);
      lines(s, materials);
      lines(s, source);
      lines(s, time_variations);
      lines(s, after_source);
      return s.str();
   }
};

struct LeadingRun {
   ChildResult child;
   std::string check;
   // The value of a "name = value" line of the settings, "" when absent.
   std::string operator[](const std::string &name) const {
      std::istringstream lines(child.out);
      for (std::string line; std::getline(lines, line);)
         if (line.rfind(name + " = ", 0) == 0) return line.substr(name.size() + 3);
      return "";
   }
};

// Reads the control input in a child with the run's files open and the
// processor count given, makes the post-file records, writes the settings to
// standard output and closes the run's files.
inline LeadingRun read_leading_cards(const std::string &text, int processors = 8) {
   ScratchDirectory dir;
   static int given_processors;
   given_processors = processors;
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      setenv("ZENDREL_TEST_RUN_LOG_DIR", dir.path().c_str(), 1);
      write_whole_file(dir.file("input"), text);
      set_processor_count_provider([] { return given_processors; });
      // A stop ends the child through exit: the settings read so far follow
      // "job is finished" on standard output.
      std::atexit([] { dump_control_settings(stdout); });
      open_files();
      read_control_input();
      ffile_post_set(post_data_file);
      dump_control_settings(stdout);
      close_files();
   });
   return {child, read_whole_file(dir.file("check"))};
}

inline std::string exception_stop_line() { return "exception error occured!! no.= 1\n"; }

// Stops as a run of the whole control input shows them: the message in
// check (and on standard error unless only check gets it), then the
// exception line.

inline void expect_stop(const LeadingRun &run, const std::string &message, bool on_stderr) {
   EXPECT_EQ(run.child.status, 1) << run.check;
   EXPECT_EQ(run.child.err, (on_stderr ? message : std::string()) + exception_stop_line());
   const std::string tail = message + exception_stop_line();
   ASSERT_GE(run.check.size(), tail.size()) << run.check;
   EXPECT_EQ(run.check.substr(run.check.size() - tail.size()), tail);
}

inline void expect_card_error(const LeadingRun &run, int card_no) {
   expect_stop(run,
               "Error in card No." + std::to_string(card_no) + " in file input\n Job stops.\n",
               true);
}

// Two inputs that cannot be combined, named as the user wrote them.
inline void expect_combination_refused(const LeadingRun &run, const char *first,
                                       const char *second) {
   expect_stop(run,
               std::string("*** ") + first + " cannot be combined with " + second + ". Job stops.\n",
               true);
}

struct Case {
   const char *what;
   std::function<void(LeadingCards &)> change;
   std::vector<std::pair<const char *, const char *>> settings;   // empty: a stop
   int card_no = 0;                                             // card error at this card
   std::pair<const char *, const char *> refused = {nullptr, nullptr};   // or this combination
};

inline void run_cases(const std::vector<Case> &cases) {
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      LeadingCards cards;
      c.change(cards);
      const LeadingRun run = read_leading_cards(cards.text());
      if (c.card_no != 0) {
         expect_card_error(run, c.card_no);
         continue;
      }
      if (c.refused.first != nullptr) {
         expect_combination_refused(run, c.refused.first, c.refused.second);
         continue;
      }
      ASSERT_EQ(run.child.status, 0) << run.check;
      for (const auto &[name, value] : c.settings) EXPECT_EQ(run[name], value) << name;
   }
}

#endif
