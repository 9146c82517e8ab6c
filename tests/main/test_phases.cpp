// The job phases: the completion lines, and how far each combination of
// job switches takes a run in this build, never stopping earlier than the
// first step that has work to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/leading_cards_fixture.h"
#include "main/phases.h"
#include "main/zendrel.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"
#include "utility/files.h"

TEST(Phases, CompletionLines) {
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      print_phase_completion("Pre_processing", 3.0, 0.0);
      print_phase_completion("Solve_equation", 12.0, 0.0);
   });
   ASSERT_EQ(child.status, 0);
   EXPECT_EQ(read_whole_file(dir.file("check")),
             "*******  Pre_processing is completed ********\n"
             "          utime         3.0  stime         0.0\n"
             "*******  Solve_equation is completed ********\n"
             "          utime        12.0  stime         0.0\n");
}

// Runs the whole program on a control input with the given job switches.
static ChildResult run_job(const std::string &job1, const std::string &job2,
                           const std::string &geometry = "0 0 0 0 0",
                           const std::string &mesh_input = "2 0 0 0",
                           std::string *mesh_data = nullptr) {
   ScratchDirectory dir;
   LeadingCards cards;
   cards.job1 = job1;
   cards.job2 = job2;
   cards.geometry = geometry;
   cards.mesh_input = mesh_input;
   write_whole_file(dir.file("input"), cards.text());
   const std::string directory = dir.path();
   const ChildResult result = run_in_child([&] {
      run_zendrel_in(directory);
   });
   if (mesh_data != nullptr) *mesh_data = read_whole_file(dir.file("mesh_data"));
   return result;
}

// Without a mesh file the run stops at the file the first step reads: the
// mesh file when pre-processing runs, else the model file of an earlier job.
TEST(Phases, EverySwitchCombinationNeedsItsFirstFile) {
   for (int switches = 0; switches < 16; switches++) {
      const int pre = switches >> 3 & 1, make = switches >> 2 & 1, solve = switches >> 1 & 1,
                post = switches & 1;
      const std::string job1 = std::to_string(pre) + " " + std::to_string(make);
      const std::string job2 = std::to_string(solve) + " " + std::to_string(post);
      SCOPED_TRACE(job1 + " / " + job2);
      const ChildResult child = run_job(job1, job2);
      const char *file = pre ? "pre_geom" : "mesh_data";
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err, std::string("****  file ") + file +
                               " cannot be opened **** \nexception error occured!! no.= 1\n");
   }
}

// A meshless run has nothing to bind or to make element matrices of: its
// pre-processing writes the empty model and reads it back.
TEST(Phases, MeshlessPreProcessingRunsThrough) {
   std::string mesh_data;
   const ChildResult child = run_job("1 0", "0 0", "0 0 0 0 0", "2 0 0 1", &mesh_data);
   EXPECT_EQ(child.status, 0);
   EXPECT_EQ(child.err, "");
   EXPECT_EQ(mesh_data.size(), 32u + 80u + 4u);   // the headers and no far-boundary element
}

TEST(Phases, LayeredMeshIsReadForAPostProcessingJob) {
   const ChildResult child = run_job("0 0", "0 1", "4 0 0 0 0");
   // The layer count of the post output comes from the layer file.
   EXPECT_EQ(child.err, "****  file 2D_to_3D cannot be opened **** \n"
                        "exception error occured!! no.= 1\n");
}

// A later phase with work to do stops at the first file it reads when an
// earlier job left none.
TEST(Phases, LaterPhasesStopAtTheirFirstFile) {
   static const struct {
      _JOB_TASK switches;
      int ac;
      void (*phase)();
      const char *file;   // the missing file; null: the phase returns
   } cases[] = {
      {{0, 0, 0, 0}, 0, make_system_matrices, nullptr},
      {{0, 0, 0, 0}, 0, solve_equation, nullptr},
      {{0, 0, 1, 0}, 0, solve_equation, "potentials"},
      {{0, 1, 1, 0}, 0, solve_equation, "system_matrices"},
      {{0, 1, 1, 0}, 1, solve_equation, "system_matrices"},
      {{0, 0, 0, 0}, 0, post_processing, nullptr},
      {{0, 0, 0, 1}, 0, post_processing, "potentials"},
      {{0, 0, 1, 1}, 0, post_processing, "load_vector"},
   };
   for (const auto &c : cases) {
      ScratchDirectory dir;
      const ChildResult child = run_in_child([&] {
         run_directory = dir.path().c_str();
         ffile_set();
         job_task = c.switches;
         calculation.AC = c.ac;
         calculation.STATIC = c.ac ? 0 : 1;
         _CG_ITERATION cg = {};
         _NON_LINEAR_ITERATION nl = {};
         cg_iteration = &cg;
         non_linear_iteration = &nl;
         c.phase();
      });
      if (c.file == nullptr) {
         EXPECT_EQ(child.status, 0);
         EXPECT_EQ(child.err, "");
         continue;
      }
      EXPECT_EQ(child.status, 1);
      const std::string stop = std::string("****  file ") + c.file + " cannot be opened **** \n";
      EXPECT_EQ(child.err, stop + "exception error occured!! no.= 1\n");
   }
}
