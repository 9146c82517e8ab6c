// io/leading_cards_fixture.h
// A control input holding only the leading cards, from the release card to
// the output steps, each data line under its comment line of titles. Tests
// change one line at a time and read the settings back as "name = value".
#ifndef ZENDREL_TESTS_IO_LEADING_CARDS_FIXTURE_H
#define ZENDREL_TESTS_IO_LEADING_CARDS_FIXTURE_H

#include <sstream>
#include <string>
#include <vector>

#include "io/files.h"
#include "io/read_control_input.h"
#include "support/test_support.h"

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
      for (const std::string &line : after_restart) s << "* card *\n" << line << "\n";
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
// processor count given, and writes the settings to standard output.
inline LeadingRun read_leading_cards(const std::string &text, int processors = 8) {
   ScratchDirectory dir;
   static int given_processors;
   given_processors = processors;
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      setenv("ZENDREL_TEST_RUN_LOG_DIR", dir.path().c_str(), 1);
      write_whole_file(dir.file("input"), text);
      set_processor_count_provider([] { return given_processors; });
      open_files();
      read_control_input();
      dump_control_settings(stdout);
   });
   return {child, read_whole_file(dir.file("check"))};
}

#endif
