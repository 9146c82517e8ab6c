// The command line: options known by their first two characters, -d and -f
// taking the next argument as given, and a trailing option stopping the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/zendrel.h"
#include "support/test_support.h"
#include "utility/files.h"

static void read_arguments(std::vector<std::string> arguments) {
   static std::vector<std::string> kept;   // run_directory points into these
   kept = std::move(arguments);
   kept.insert(kept.begin(), "zendrel");
   static std::vector<char *> argv;
   argv.clear();
   for (std::string &a : kept) argv.push_back(a.data());
   run_directory = "";
   name_control_input = "input";
   read_command_line((int)argv.size(), argv.data());
}

TEST(CommandLine, OptionsAndTheirValues) {
   static const struct {
      std::vector<std::string> arguments;
      const char *directory, *input;
   } cases[] = {
      {{}, "", "input"},
      {{"-d", "run/"}, "run/", "input"},
      {{"-d", "run", "-f", "my.inp"}, "run", "my.inp"},
      {{"-fx", "a.inp", "-a", "5", "-m", "-b", "-z", "-q"}, "", "a.inp"},
      {{"-a", "-f", "b.inp"}, "", "input"},          // -a consumes "-f"
      {{"-dir", "x/", "-d", "y/"}, "y/", "input"},   // the last one wins
      {{"-f", "-d", "-d", "z/"}, "z/", "-d"},        // values are taken as given
      {{"d", "run/", "--f", "x"}, "", "input"},      // not options
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.arguments));
      read_arguments(c.arguments);
      EXPECT_STREQ(run_directory, c.directory);
      EXPECT_STREQ(name_control_input, c.input);
   }
   run_directory = "";
   name_control_input = "input";
}

TEST(CommandLine, TrailingOptionNeedsAValue) {
   for (const char *option : {"-d", "-f", "-a", "-fx"}) {
      SCOPED_TRACE(option);
      const ChildResult child = run_in_child([option] { read_arguments({"-m", option}); });
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err, std::string("****  option ") + option +
                               " needs a value **** \nexception error occured!! no.= 1\n");
      EXPECT_EQ(child.out, "job is finished\n");
   }
}
