// The start and end of a run's files: the banner, the CPU-time table and
// times in "output", "output.json" written once, and the table released.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "json/libZDLOJson.h"
#include "support/test_support.h"
#include "utility/files.h"
#include "utility/release.h"

// Checks the files and console text of a run by comparing them, mostly character by character,
// with fixed expected strings. Code that changes global state or may stop the process runs inside
// run_in_child, and the test then judges the exit status, the captured streams and the files left
// in a scratch directory. Inside a child the order matters: the run directory is set first, files
// are opened, values are added, and closing writes the closing parts.
static std::vector<std::string> lines_of(const std::string &text) {
   std::vector<std::string> lines;
   std::istringstream in(text);
   // getline drops the line feed, so "a\n\n" gives "a" and "", and a missing final line feed can't
   // be seen in the result.
   for (std::string line; std::getline(in, line);) lines.push_back(line);
   return lines;
}

TEST(Banner, FramedLinesAre91WideAndTheDateEndsIt) {
   ScratchDirectory dir;
   FILE *stream = fopen(dir.file("banner").c_str(), "w");
   print_title(stream, "Mon Mar  4 09:15:02 2024\n");
   fclose(stream);
   const std::string text = read_whole_file(dir.file("banner"));
   // rfind with position 0 can only match at the start, which makes it a prefix test.
   ASSERT_EQ(text.rfind("\n\n    *Zendrel", 0), 0u);
   // The date brings its own line feed, so the space and two more line feeds follow on the next
   // line.
   const std::string ending = "  ZNDRL has started at Mon Mar  4 09:15:02 2024\n \n\n";
   ASSERT_GE(text.size(), ending.size());
   EXPECT_EQ(text.substr(text.size() - ending.size()), ending);

   const std::vector<std::string> lines = lines_of(text);
   int framed = 0;
   for (const std::string &line : lines) {
      // Unframed lines, such as the release line, are skipped here and looked up separately below.
      if (line.rfind("    *", 0) != 0) continue;
      framed++;
      // The width counts four leading spaces and one trailing space, so the frame spans 86 columns
      // from star to star.
      EXPECT_EQ(line.size(), 91u) << line;
      EXPECT_EQ(line.substr(line.size() - 2), "* ") << line;
   }
   EXPECT_EQ(framed, 17);   // two borders, three empty, ten of letters, the motto, the close
   // Built from exec_release so that a new release or build number needs no edit here. The padding
   // is fixed, so the line grows with the numbers.
   const std::string release_line = std::string("                        ZNDRL r") +
                                    exec_release.release_no + "." +
                                    std::to_string(exec_release.build_no) + "  64bit  " +
                                    exec_release.build_date +
                                    "                                           ";
   EXPECT_NE(std::find(lines.begin(), lines.end(), release_line), lines.end());
   EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(91, ' ')), lines.end());
}

// Points the run at a fresh scratch directory. TearDown resets the globals before dir is
// destroyed, so a later test does not inherit a removed directory.
class RunFiles : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      setenv("ZENDREL_TEST_RUN_LOG_DIR", dir.path().c_str(), 1);
   }
   void TearDown() override {
      run_directory = "";
      unsetenv("ZENDREL_TEST_RUN_LOG_DIR");
   }
   ScratchDirectory dir;
};

TEST_F(RunFiles, CpuTableAndTimesCloseTheListing) {
   const ChildResult child = run_in_child([] {
      open_files();
      utime_pre_processing = 3.0;
      utime_solve_equation = 2.0;
      close_files();
      // A child can report only through its exit status, so 3 marks a file handle that close_files
      // left set.
      if (ffile_check || ffile_print_out || ffile::print_json || ffile_control_input) _exit(3);
   });
   ASSERT_EQ(child.status, 0) << child.err;
   const std::string output = read_whole_file(dir.file("output"));
   char expected[4096];
   // The total of 5.0 is the 3.0 and 2.0 set in the child; the other rows stay at 0.0.
   snprintf(expected, sizeof expected, "%s%s%s%s%s%s%s%s%s%s%s%s",
            "*************************************************************************************************\n",
            "*                                                                                               *\n",
            "*                     CPU Times                               second                            *\n",
            "*                      TOTAL                                   5.0 :        0.0                 *\n",
            "*                      Input, Pre-processing                   3.0 :        0.0                 *\n",
            "*                      Matrix making                           0.0 :        0.0                 *\n",
            "*                      Pre-conditioning                        0.0 :        0.0                 *\n",
            "*                      Equation solving                        2.0 :        0.0                 *\n",
            "*                      Post-processing                         0.0 :        0.0                 *\n",
            "*                                                                                               *\n",
            "*************************************************************************************************\n\n",
            "                               **********  Start Time  **********\n\n");
   // Searching for the border together with the start of the next row allows other text to come
   // before the table.
   const size_t table = output.find("*****************************************************************"
                                    "********************************\n*     ");
   ASSERT_NE(table, std::string::npos);
   const std::string tail = output.substr(table);
   ASSERT_EQ(tail.rfind(expected, 0), 0u) << tail;
   const std::vector<std::string> lines = lines_of(tail.substr(strlen(expected)));
   // Stops the test here if lines are missing, since the checks below index up to 4.
   ASSERT_EQ(lines.size(), 5u);
   // The clock varies, so only the length is checked: 35 columns of indent and 24 of date text
   // without its line feed.
   EXPECT_EQ(lines[0].size(), 35u + 24u);   // the start time, indented
   EXPECT_EQ(lines[1], "");
   EXPECT_EQ(lines[2], "                               **********  End  Time  **********");
   EXPECT_EQ(lines[4].size(), 35u + 24u);
   // Checked on the raw text because lines_of hides whether the last line was ended.
   EXPECT_EQ(output.back(), '\n');
   EXPECT_EQ(read_whole_file(dir.file("output.json")), "");
   EXPECT_EQ(read_whole_file(dir.file("check")), "");
}

TEST_F(RunFiles, SummaryIsWrittenOnceWithoutALineFeed) {
   const ChildResult child = run_in_child([] {
      open_files();
      std::vector<double> energy = {1.5, 2.25, 1.75};
      // Added first, yet STEP comes after MAGNETIC_ENERGY in the expected text, so output order is
      // not insertion order.
      _addZDLOJson_TagTag2("STEP", "TIME", 0.0);
      _addZDLOJson_TagTag2IDVec("MAGNETIC_ENERGY", "ENERGY", 0, energy);
      ffile::close(0);
      // Added after the first close, so 1.0 must not appear: TIME holds just the 0.0 from before
      // it.
      _addZDLOJson_TagTag2("STEP", "TIME", 1.0);
      ffile::close(0);   // writes nothing more
      close_files();
   });
   ASSERT_EQ(child.status, 0) << child.err;
   EXPECT_EQ(read_whole_file(dir.file("output.json")),
             "{\"MAGNETIC_ENERGY\":{\"ENERGY\":{\"TOTAL\":[[ 1.50000000000e+00, 2.25000000000e+00,"
             " 1.75000000000e+00]]}},\"STEP\":{\"TIME\":[ 0.00000000000e+00]}}");
}

TEST_F(RunFiles, UnopenableListingStopsOnStandardErrorOnly) {
   // This subdirectory is never created, so opening a file for writing in it fails.
   const std::string missing = dir.path() + "no/";
   const ChildResult child = run_in_child([&] {
      run_directory = missing.c_str();
      open_files();
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err, "****  file output cannot be opened **** \nexception error occured!! no.= 1\n");
}

TEST(Release, InputTagGivesItsNumber) {
   const ChildResult child = run_in_child([] {
      // A null tag asks for the stored number, which is 0 until a tag has been given. The child
      // keeps these changes out of the test process.
      printf("%g|", get_release(nullptr));
      for (const char *tag : {"r12.0", "R9", "r2.15", "r123456789.25"})
         printf("%.14g|", get_release(tag));
      // Fourteen digits are needed because plain %g would shorten 123456789.25 to 1.23457e+08. The
      // stored text keeps its letter, unlike exec_release.release_no.
      printf("%.14g|%s", get_release(nullptr), job_release.release_no);
   });
   ASSERT_EQ(child.status, 0) << child.err;
   EXPECT_EQ(child.out, "0|12|9|2.15|123456789.25|123456789.25|r123456789.25");
   EXPECT_DOUBLE_EQ(get_program_release_no(), strtod(exec_release.release_no, nullptr));
}

TEST(Release, TagWithoutLetterStops) {
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      ffile_set();
      // Opening just the check file is enough to show that the message goes both there and to
      // standard error.
      ffile_open(ffile_check, "w");
      get_release("10.3");
   });
   const std::string expected = "**** Please add release Number r?.? at initial of input file\n"
                                "exception error occured!! no.= 1\n";
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err, expected);
   EXPECT_EQ(read_whole_file(dir.file("check")), expected);
}

TEST(Release, InformationLines) {
   const ChildResult child = run_in_child([] { print_release_infomation(); });
   EXPECT_EQ(child.out, std::string("Zendrel r") + exec_release.release_no + "." +
                            std::to_string(exec_release.build_no) + "\n   Release Date:" +
                            exec_release.build_date + "\n");
}
