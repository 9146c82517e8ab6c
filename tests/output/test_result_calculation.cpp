// output/test_result_calculation.cpp
// The files and arrays of a post-processing pass: what output_prepare opens
// and allocates for each post format and set of switches, and that
// output_close leaves every array and per-quantity file null behind it.
// Each case runs in a child process with the post-file services replaced by
// recorders; the combined HyperView header is written as a plain line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "material/material.h"
#include "model/meshed_model.h"
#include "output/pass_test_support.h"
#include "output/result_calculation.h"
#include "output/result_services.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/files.h"

namespace {

struct FILES_CASE {
   const char *name;
   int         format;
   int         transient;
   int         post_magnetic, post_heat, print_heat, print_force_J_B;
   int         thin_conductors;
   const char *expected_calls;   // the recorded service calls of prepare and close
   bool        heat_arrays;
   bool        thin_force_array;
};

void install_recorders() {
   _RESULT_SERVICES &s = result_services;
   record_post_file_opening();
   s.HYPERVIEW_write_post_file_header = [](FILE *stream) {
      fputs("HYPERVIEW HEADER\n", stream);
      say("hyperview header");
   };
   s.set_thin_conductor_set = [](_MESHED_MODEL *) { say("thin set"); };
   s.free_thin_conductor_set = [] { say("free thin set"); };
}

std::string recorded_calls(const std::string &said) {
   std::string calls;
   for (char c : said) calls += c == '\n' ? ';' : c;
   return calls;
}

// Runs prepare, then the checks of the open pass, then close, in a child;
// the child says "arrays ..." between the two.
struct FILES_RESULT {
   int         status;
   std::string said, err;
};

FILES_RESULT run_prepare_and_close(const FILES_CASE &c, const ScratchDirectory &dir) {
   write_control_input(dir, "* no HISTORY line *\n");
   const ChildResult child = run_in_child([&] {
      open_run_files(dir, c.format);
      post_data_file = c.format;
      calculation = CALCULATION{};
      calculation.TRANSIENT = c.transient;
      calculation.STATIC = c.transient == 0 ? 1 : 0;
      post_file_out = _POST_FILE_OUT{};
      post_file_out.MAGNETIC = c.post_magnetic, post_file_out.HEAT = c.post_heat;
      print_out = _PRINT_OUT{};
      print_out.HEAT = c.print_heat, print_out.FORCE_J_B = c.print_force_J_B;
      no_v_elements = 4, no_nodes = 8, no_thin_conductor_elements = c.thin_conductors;
      no_mat_properties = 2, no_smat_properties = 1;
      install_recorders();
      output_prepare();
      say(std::string("arrays") + (Q_average_in_v_elements != nullptr ? " heat" : "") +
          (J_B__forces_in_thin_conductor_elements != nullptr ? " thin" : ""));
      output_close();
      const bool all_null = Q_average_in_v_elements == nullptr && Q_in_mat_regions == nullptr &&
                            forces_in_v_elements == nullptr && nodal_forces_J_B == nullptr &&
                            J_B_forces_in_v_elements == nullptr &&
                            J_B__forces_in_thin_conductor_elements == nullptr &&
                            ffile_MERIX_post == nullptr &&
                            (c.post_magnetic == 0 || ffile_post_magnetic == nullptr) &&
                            (c.post_heat == 0 || c.format == 0 || ffile_post_heat == nullptr);
      say(all_null ? "all null" : "left over");
   });
   return {child.status, child.out, child.err};
}

const FILES_CASE cases[] = {
    // The heat arrays serve the printed table without any post format.
    {"no format, post heat", 0, 1, 0, 1, 0, 0, 0, "arrays heat;all null;", true, false},
    {"per-quantity files", 2, 1, 1, 1, 0, 0, 0, "open 101;open 109;arrays heat;close;close;all null;",
     true, false},
    // MAGNETIC 3 and HEAT 2 are plain text files without a format header.
    {"plain text files", 2, 1, 3, 2, 0, 0, 0, "arrays heat;all null;", true, false},
    {"HyperView with plain files", 8, 1, 3, 2, 0, 0, 0,
     "hyperview header;arrays heat;all null;", true, false},
    {"thin conductors, transient", 0, 1, 0, 0, 0, 1, 2,
     "thin set;arrays thin;free thin set;all null;", false, true},
    // Every pass of a model with sheets ties them, whatever it asks for.
    {"thin conductors, static", 0, 0, 0, 0, 0, 1, 2, "thin set;arrays;free thin set;all null;", false,
     false},
    {"thin conductors, losses only", 0, 1, 0, 0, 1, 0, 2,
     "thin set;arrays heat;free thin set;all null;", true, false},
};

TEST(ResultFiles, PrepareOpensAndAllocatesWhatTheSwitchesAskAndCloseLeavesNothing) {
   for (const FILES_CASE &c : cases) {
      ScratchDirectory   dir;
      const FILES_RESULT r = run_prepare_and_close(c, dir);
      ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
      EXPECT_EQ(recorded_calls(r.said), c.expected_calls) << c.name;
   }
}

TEST(ResultFiles, PlainTextFilesAreMadeAndTheCombinedFileKeepsItsHeader) {
   ScratchDirectory plain;
   ASSERT_EQ(run_prepare_and_close(cases[2], plain).status, 0);
   EXPECT_TRUE(file_exists(plain.file("magnetic")));
   EXPECT_TRUE(file_exists(plain.file("heat")));

   // The plain files of a combined format are the combined file itself:
   // opening them anew would cut off the header already written.
   ScratchDirectory combined;
   ASSERT_EQ(run_prepare_and_close(cases[3], combined).status, 0);
   EXPECT_EQ(read_whole_file(combined.file("post.hwascii")), "HYPERVIEW HEADER\n");
   EXPECT_FALSE(file_exists(combined.file("magnetic")));
}

TEST(ResultFiles, NastranHeatIsAppendedToTheGeometryFileAndEnded) {
   ScratchDirectory dir;
   write_whole_file(dir.file("post_geom"), "GRID geometry\n");
   const FILES_CASE nastran = {"NASTRAN heat", 3, 1, 0, 1, 0, 0, 0, "", true, false};
   const FILES_RESULT r = run_prepare_and_close(nastran, dir);
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(recorded_calls(r.said), "open 109;arrays heat;close;all null;");
   EXPECT_EQ(read_whole_file(dir.file("post_geom")), "GRID geometry\nENDDATA\n");
}

}  // namespace
