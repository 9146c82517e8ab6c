// A magnetostatic run of an iron block in a COIL loop's field, with the B
// post file, at PARALLEL_NO 1, 2, 4 and 8 (the machine may grant fewer:
// each run is judged by the count its "check" reports). Matrices, load
// vector and mesh files are the same bit for bit at any count; the block
// count of the solver changes the preconditioner, so the solution and B
// agree to the solver's tolerance; and two runs at the same count agree bit
// for bit in every file. The same for the matrices of an AC run of a
// conducting block, whose complex solve repeats at a given count. And the
// post-processing of one stored solution of a Gmsh mesh prints the same
// energies and writes the same B at any count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/run_directory_support.h"
#include "support/test_support.h"

namespace {

std::string replaced(std::string text, const std::string &from, const std::string &to) {
   const size_t at = text.find(from);
   EXPECT_NE(at, std::string::npos) << from;
   if (at != std::string::npos) text.replace(at, from.size(), to);
   return text;
}

// The iron-block case with post-processing on: KORVA "magnetic" with the
// element and node blocks of B.
std::string control_input(int parallel_no) {
   std::string s = read_whole_file(std::string(ZENDREL_FIXTURE_DIR) +
                                   "/../cases/coil_loop_iron_block/work/run/input");
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "PARALLEL_OPTION *\n1 1 0 0 0 0 1 0\n",
                "PARALLEL_OPTION *\n1 1 0 0 0 0 " + std::to_string(parallel_no) + " 0\n");
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n2 1 1 0 0 1 0 0 0 0\n");
   s = replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                "* COIL_FORCE *\n0 0 1 0 0 0 0 0 0 0 0 0\n");
   return s;
}

const char *const same_at_any_count[] = {
   "mesh_data", "potentials", "element_h_matrices", "element_c_matrices", "system_matrices",
   "system_t_matrix", "source_matrix", "load_vector",
};
const char *const same_at_one_count[] = {"solutions", "magnetic"};

struct THREAD_RUN {
   int                                threads = 0;   // as "check" reports them
   std::map<std::string, std::string> files;
   std::map<int, std::vector<double>> element_B, node_B;
};

// The AC run of a conducting block in a uniform field: the threaded
// scatter of H and C and the complex solve on threads.
std::string ac_control_input(int parallel_no) {
   const std::string s = read_whole_file(std::string(ZENDREL_FIXTURE_DIR) +
                                         "/../cases/ac_unif_conducting_block/work/run/input");
   return replaced(s, "PARALLEL_OPTION *\n1 1 0 0 0 0 1 0\n",
                   "PARALLEL_OPTION *\n1 1 0 0 0 0 " + std::to_string(parallel_no) + " 0\n");
}

const char *const ac_same_at_any_count[] = {
   "mesh_data", "potentials", "element_h_matrices", "element_c_matrices", "system_matrices",
   "source_matrix", "load_vector",
};

// The run's files of the names, its thread count and its listing.
THREAD_RUN run_input(const std::string &input, const std::vector<const char *> &names) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), input);
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " > " +
                               dir.file("stdout") + " 2>&1";
   THREAD_RUN run;
   EXPECT_EQ(std::system(command.c_str()), 0) << read_whole_file(dir.file("stdout"));
   const std::vector<double> threads =
       row_after(read_whole_file(dir.file("check")), "Number of parallel threads:", 1);
   if (!threads.empty()) run.threads = (int)threads[0];
   for (const char *name : names) run.files[name] = read_whole_file(dir.file(name));
   run.files["output"] = read_whole_file(dir.file("output"));
   return run;
}

THREAD_RUN run_with(int parallel_no) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(parallel_no));
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " > " +
                               dir.file("stdout") + " 2>&1";
   THREAD_RUN run;
   EXPECT_EQ(std::system(command.c_str()), 0) << read_whole_file(dir.file("stdout"));
   const std::vector<double> threads =
       row_after(read_whole_file(dir.file("check")), "Number of parallel threads:", 1);
   if (!threads.empty()) run.threads = (int)threads[0];
   for (const char *name : same_at_any_count) run.files[name] = read_whole_file(dir.file(name));
   for (const char *name : same_at_one_count) run.files[name] = read_whole_file(dir.file(name));
   run.element_B = block_records(run.files["magnetic"], "EVAL   3");
   run.node_B = block_records(run.files["magnetic"], "STRE   4");
   return run;
}

double largest_size(const std::map<int, std::vector<double>> &records) {
   double largest = 0;
   for (const auto &[number, values] : records) largest = std::max(largest, values[3]);
   return largest;
}

void expect_close(const std::map<int, std::vector<double>> &got,
                  const std::map<int, std::vector<double>> &reference) {
   ASSERT_EQ(got.size(), reference.size());
   ASSERT_FALSE(reference.empty());
   const double largest = largest_size(reference);
   double       worst = 0;
   for (const auto &[number, values] : reference) {
      const std::vector<double> &other = got.at(number);
      worst = std::max(worst, std::hypot(other[0] - values[0], other[1] - values[1],
                                         other[2] - values[2]));
   }
   EXPECT_LT(worst, 1e-6 * largest);
}

}   // namespace

TEST(ThreadCounts, SameResultsAtOneTwoFourAndEightThreads) {
   std::vector<THREAD_RUN> runs;
   for (int parallel_no : {1, 2, 4, 8, 8}) runs.push_back(run_with(parallel_no));
   const THREAD_RUN &one = runs[0];
   ASSERT_EQ(one.threads, 1);
   for (size_t k = 1; k < runs.size(); k++) {
      const THREAD_RUN &run = runs[k];
      SCOPED_TRACE("run " + std::to_string(k) + " on " + std::to_string(run.threads) + " threads");
      ASSERT_GE(run.threads, 1);
      for (const char *name : same_at_any_count) {
         EXPECT_FALSE(run.files.at(name).empty()) << name;
         EXPECT_TRUE(run.files.at(name) == one.files.at(name)) << name;
      }
      expect_close(run.element_B, one.element_B);
      expect_close(run.node_B, one.node_B);
      for (size_t j = 0; j < k; j++) {
         if (runs[j].threads != run.threads) continue;
         for (const char *name : same_at_one_count)
            EXPECT_TRUE(runs[j].files.at(name) == run.files.at(name)) << name << " against run " << j;
      }
   }
}

TEST(ThreadCounts, AcMatricesTheSameAtAnyCountAndSolvesRepeat) {
   std::vector<const char *> names(std::begin(ac_same_at_any_count), std::end(ac_same_at_any_count));
   names.push_back("solutions");
   std::vector<THREAD_RUN> runs;
   for (int parallel_no : {1, 2, 4, 8, 8})
      runs.push_back(run_input(ac_control_input(parallel_no), names));
   const THREAD_RUN &one = runs[0];
   ASSERT_EQ(one.threads, 1);
   for (size_t k = 0; k < runs.size(); k++) {
      const THREAD_RUN &run = runs[k];
      SCOPED_TRACE("run " + std::to_string(k) + " on " + std::to_string(run.threads) + " threads");
      EXPECT_NE(run.files.at("output").find("*** ICCG converges ***"), std::string::npos);
      for (const char *name : ac_same_at_any_count) {
         EXPECT_FALSE(run.files.at(name).empty()) << name;
         EXPECT_TRUE(run.files.at(name) == one.files.at(name)) << name;
      }
      for (size_t j = 0; j < k; j++) {
         if (runs[j].threads != run.threads) continue;
         EXPECT_TRUE(runs[j].files.at("solutions") == run.files.at("solutions"))
             << "against run " << j;
      }
   }
}

namespace {

// The table of magnetic energies a listing prints, up to its total line.
std::string energy_table(const std::string &listing) {
   const size_t at = listing.find("*** Total magnetic energy in regions");
   const size_t total = listing.find("Total  ", at == std::string::npos ? 0 : at);
   const size_t end = listing.find('\n', total == std::string::npos ? 0 : total);
   EXPECT_NE(at, std::string::npos);
   EXPECT_NE(end, std::string::npos);
   if (at == std::string::npos || end == std::string::npos) return "";
   return listing.substr(at, end - at);
}

int run_in(const ScratchDirectory &dir, const std::string &input_name) {
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " -f " +
                               input_name + " > " + dir.file("stdout") + " 2>&1";
   return std::system(command.c_str());
}

}   // namespace

// Post-processing jobs at other counts read the solution a one-thread job
// stored for the magnetostatic example, a ball on Gmsh tetrahedra of every
// shape: the element energies, found on the threads and summed in element
// order, give the energy table the solving job printed, and B its post
// file, digit for digit. (Elements sharing scratch space on the threads
// would mix their geometry: on this mesh the sums then miss by far.)
TEST(ThreadCounts, PostProcessingOfOneSolutionTheSameAtAnyCount) {
   const std::string example = std::string(ZENDREL_FIXTURE_DIR) + "/../../examples/magnetostatic/";
   ScratchDirectory dir;
   const std::string input = read_whole_file(example + "input");
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("pre_geom.nas"), read_whole_file(example + "pre_geom.nas"));
   ASSERT_NE(input.find("PARALLEL_OPTION *\n1 1 0 0 0 0 1 0\n"), std::string::npos);
   ASSERT_EQ(run_in(dir, "input"), 0) << read_whole_file(dir.file("stdout"));
   const std::string solved_table = energy_table(read_whole_file(dir.file("output")));
   const std::string solved_B = read_whole_file(dir.file("magnetic"));
   ASSERT_NE(solved_table.find("e-0"), std::string::npos) << solved_table;
   ASSERT_FALSE(solved_B.empty());
   for (int parallel_no : {1, 2, 4, 8}) {
      SCOPED_TRACE("PARALLEL_NO " + std::to_string(parallel_no));
      std::string post = replaced(input, "PARALLEL_OPTION *\n1 1 0 0 0 0 1 0\n",
                                  "PARALLEL_OPTION *\n1 1 0 0 0 0 " +
                                      std::to_string(parallel_no) + " 0\n");
      post = replaced(post, "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n",
                      "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n0 0\n");
      post = replaced(post, "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n",
                      "* SOLVE_EQUATION * POST_PROCESSING *\n0 1\n");
      write_whole_file(dir.file("input_post"), post);
      std::remove(dir.file("magnetic").c_str());   // each job writes its own
      ASSERT_EQ(run_in(dir, "input_post"), 0) << read_whole_file(dir.file("stdout"));
      EXPECT_EQ(energy_table(read_whole_file(dir.file("output"))), solved_table);
      EXPECT_TRUE(read_whole_file(dir.file("magnetic")) == solved_B);
   }
}
