// The mesh-file conversion step: the converter record of every code, the
// names a converter receives with a run directory, the file left behind by
// a good and by a failed conversion, the report of a failure, the codes
// without a converter, and the check-file line of passed-over kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io/KORVA_post.h"
#include "io/converted_mesh.h"

using MeshConvert = ConverterRun;

TEST(MeshConvertRecord, EveryCodeOfTheTable) {
   static const struct {
      int            code;
      mesh_converter convertor;
      const char    *suffix;
      int            with_run_directory;
   } cases[] = {
       {1, IDEAS_to_KORVA, ".unv", 0},   {2, nullptr, "", 0},
       {3, NASTRAN_to_KORVA, ".nas", 0}, {8, NASTRAN_to_KORVA, ".nas", 0},
       {4, PLOVE_to_KORVA, ".plv", 1},   {5, FEMAP_to_KORVA, ".neu", 0},
       {6, MERIX_to_KORVA, ".mrx", 0},   {7, ABAQUS_to_KORVA, ".inp", 0},
       {12, Adventture_TetMesh_to_KORVA, ".msh", 0},
       {16, Adventture_TetMesh_to_KORVA, ".msh", 0},
       {0, nullptr, "", 0},              {13, nullptr, "", 0},
       {14, nullptr, "", 0},             {9, nullptr, "", 0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.code);
      set_input_mesh_file_type(c.code, 1);
      const _INPUT_MESH_FILE_TYPE &t = input_mesh_file_type;
      EXPECT_EQ(t.code, c.code);
      EXPECT_EQ(t.unit, 1);
      EXPECT_EQ(t.convertor, c.convertor);
      EXPECT_STREQ(t.suffix, c.suffix);
      for (size_t k = strlen(c.suffix); k < sizeof t.suffix; k++) EXPECT_EQ(t.suffix[k], '\0');
      if (c.convertor) {
         EXPECT_EQ(t.with_run_directory, c.with_run_directory);
      }
   }
   set_input_mesh_file_type(2, 0);
}

namespace {
std::string given_input, given_output;

// Writes one tetrahedron under the name it is given, as the file table would.
void recording_converter(const char *input_name, const char *output_name, int *, char *) {
   given_input = input_name;
   given_output = output_name;
   const std::string path = input_mesh_file_type.with_run_directory
                                ? std::string(output_name)
                                : std::string(run_directory) + output_name;
   FILE *f = fopen(path.c_str(), "w");
   KORVA_write_GRID_header(f);
   const double corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
   for (int k = 0; k < 4; k++) KORVA_write_GRID(f, k + 1, corners[k]);
   KORVA_write_terminator(f);
   KORVA_write_CONC_header(f);
   const int nodes[4] = {1, 2, 3, 4};
   KORVA_write_CONC(f, 1, 304, nodes, 1);
   KORVA_write_terminator(f);
   fclose(f);
}
}  // namespace

// Only the PLOVE converter opens its files by the names it is given; the
// others get bare names and open them through the file table. Either way
// the file appears under the mesh's name only when the conversion is done.
TEST_F(MeshConvert, NamesWithARunDirectory) {
   for (int code : {4, 3}) {
      SCOPED_TRACE(code);
      set_input_mesh_file_type(code, 0);
      input_mesh_file_type.convertor = recording_converter;
      mesh_file_convertor("pre_geom");
      const std::string prefix = code == 4 ? dir.path() : "";
      EXPECT_EQ(given_input, prefix + (code == 4 ? "pre_geom.plv" : "pre_geom.nas"));
      EXPECT_EQ(given_output, prefix + "pre_geom" + CONVERSION_TEMPORARY_SUFFIX);
      EXPECT_NE(read_whole_file(dir.file("pre_geom")).find("      -1"), std::string::npos);
      EXPECT_FALSE(file_exists(dir.file(std::string("pre_geom") + CONVERSION_TEMPORARY_SUFFIX)));
      remove(dir.file("pre_geom").c_str());
   }
   set_input_mesh_file_type(2, 0);
}

TEST_F(MeshConvert, CodesWithoutConverterLeaveTheFile) {
   write("rotor_mesh", "GRID    (I8,3E16.8)\n      -1\n");
   for (int code : {0, 2, 13, 14}) {
      set_input_mesh_file_type(code, 0);
      mesh_file_convertor("rotor_mesh");
      EXPECT_EQ(read_whole_file(dir.file("rotor_mesh")), "GRID    (I8,3E16.8)\n      -1\n");
   }
   EXPECT_EQ(check(), "");
   set_input_mesh_file_type(2, 0);
}

// The report names the mesh and shows the line the converter stopped at;
// neither the partial file nor a file under the mesh's name is left.
TEST_F(MeshConvert, FailureStopsWithTheLine) {
   write("COIL_geom.nas", "GRID    1       0       0.      0.      0.\n"
                          "CPENTA  1       3       1       2       3       4       5       1\n"
                          "PSOLID  3       1\n");
   const ChildResult child = run_in_child([&] {
      set_input_mesh_file_type(3, 0);
      mesh_file_convertor("COIL_geom");
   });
   EXPECT_EQ(child.status, 1);
   const std::string report = "**** Error in File COIL_geom near data ****\n"
                              "** CARD ** PSOLID  3       1\n"
                              "** LINE ** 3 of COIL_geom.nas\n";
   EXPECT_EQ(child.err, report + "exception error occured!! no.= 1\n");
   EXPECT_NE(check().find(report), std::string::npos);
   EXPECT_FALSE(file_exists(dir.file("COIL_geom")));
   EXPECT_FALSE(file_exists(dir.file(std::string("COIL_geom") + CONVERSION_TEMPORARY_SUFFIX)));
}

// A NASTRAN file given under the codes of I-DEAS and FEMAP converts without
// a fault into no element at all: the run stops, naming the file and the
// code, and the mesh already under the name stays as it was.
TEST_F(MeshConvert, FileOfAnotherFormatKeepsTheMesh) {
   const std::string nastran = "GRID    1       0       0.      0.      0.\n"
                               "CTETRA  1       3       1       1       1       1\n";
   for (int code : {1, 5}) {
      SCOPED_TRACE(code);
      set_input_mesh_file_type(code, 0);
      const std::string foreign = std::string("pre_geom") + input_mesh_file_type.suffix;
      write(foreign, nastran);
      write("pre_geom", "the mesh of an earlier job\n");
      const ChildResult child = run_in_child([] { mesh_file_convertor("pre_geom"); });
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err, "**** no volume element found in " + foreign + ": is INPUT_MESH_FILE " +
                               std::to_string(code) + " the format of this file? ****\n" +
                               "exception error occured!! no.= 1\n");
      EXPECT_EQ(read_whole_file(dir.file("pre_geom")), "the mesh of an earlier job\n");
      EXPECT_FALSE(file_exists(dir.file(std::string("pre_geom") + CONVERSION_TEMPORARY_SUFFIX)));
   }
   set_input_mesh_file_type(2, 0);
}

TEST_F(MeshConvert, PassedOverKindsTakeOneCheckLine) {
   report_unknown_kinds_passed_over(0);
   EXPECT_EQ(check(), "");
   report_unknown_kinds_passed_over(12);
   EXPECT_EQ(check(), "*** 12 elements of unknown kinds were passed over ***\n");
}
