// The HDF5 file access and the mesh file: path splitting, groups shared by
// paths with a common head, whole datasets and their shapes, files named
// below the run directory, and the meshes as the geometry writers pass them
// through the writer table, read back with the HDF5 C API.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "element/element_types.h"
#include "io/ZDLHDF5.h"
#include "io/file_type.h"
#include "io/hdf5_read_back.h"
#include "support/test_support.h"

namespace H = ZDL::ZDLHDF5;

namespace {

// A failed getcwd gives an empty string, which can't be confused with a real directory.
std::string current_directory() {
   char buffer[4096];
   return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

// The test framework builds a new fixture for each test, so each one has its own scratch directory
// and may reuse file names freely.
class HDF5Files : public ::testing::Test {
 protected:
   void SetUp() override { H::start(); }
   // Mode 2 creates the file and empties an existing one; mode 0, used further down, opens an
   // existing file and fails if there is none.
   hid_t create(const char *name) { return H::open(dir.path(), name, 2); }
   ScratchDirectory dir;
};

}   // namespace

// The last name is returned in both modes, and keep_last decides whether it also stays in the
// parts. For "/a//b/" the outer slashes go and the double one counts as one, leaving a and b. A
// path with no name in it gives one empty part when the last is kept, not an empty list.
TEST(HDF5Access, SplitTrimsAndCollapsesSlashes) {
   static const struct {
      const char *path;
      bool keep_last;
      std::vector<std::string> parts;
      const char *last;
   } cases[] = {
      {"/a//b/", false, {"a"}, "b"},
      {"/a//b/", true, {"a", "b"}, "b"},
      {"vector//current", true, {"vector", "current"}, "current"},
      {"id", false, {}, "id"},
      {"", true, {""}, ""},
      {"///", true, {""}, ""},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.path);
      // The vector starts with an entry to show that the call replaces its contents instead of
      // adding to them.
      std::vector<std::string> parts = {"left over"};
      EXPECT_EQ(H::_split(c.path, parts, c.keep_last), c.last);
      EXPECT_EQ(parts, c.parts);
   }
}

// The number of rows is the count divided by the columns, rounded down: 12 values in 3 columns
// give 4 rows, while 10 values give 3 rows and the tenth is left out. One column or none gives a
// dataset with a single dimension.
TEST_F(HDF5Files, WholeDatasetsTakeTheirShapeFromTheColumns) {
   const hid_t file = create("shapes.h5");
   ASSERT_GT(file, 0);
   std::vector<double> values(12);
   for (int k = 0; k < 12; k++) values[k] = 0.1 * k - 0.35;
   // The extremes of a 32-bit int are included to show that storage keeps the full range. The
   // lowest is written as a difference because 2147483648 doesn't fit an int.
   std::vector<int> numbers = {4, -5, 6, 2147483647, -2147483647 - 1, 0, 1, 2, 3, 9};
   static const struct {
      const char *path;
      int count, columns;
      bool integer;
      std::vector<hsize_t> dims;
   } cases[] = {
      {"a/four_by_three", 12, 3, false, {4, 3}},
      {"a/three_by_three", 10, 3, false, {3, 3}},
      {"b/one_column", 12, 1, false, {12}},
      {"b/no_column", 12, 0, false, {12}},
      {"/c//ints/", 10, 2, true, {5, 2}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.path);
      // The pointer type picks the overload and with it the stored type, so the two calls can't be
      // merged by a cast.
      const hid_t set =
          c.integer ? H::writeDataSet(file, c.path, c.count, numbers.data(), c.columns)
                    : H::writeDataSet(file, c.path, c.count, values.data(), c.columns);
      EXPECT_GE(set, 0);
   }
   // The file is closed before it is opened again for reading, so that the checks see what reached
   // the disk and not what the library still holds.
   ASSERT_GE(H::close(file), 0);

   Hdf5File back(dir.file("shapes.h5"));
   ASSERT_TRUE(back.is_open());
   for (const auto &c : cases) {
      SCOPED_TRACE(c.path);
      std::string path = c.path;
      // The file knows the dataset by its plain path, after the outer and doubled slashes are
      // dropped.
      if (path == "/c//ints/") path = "c/ints";
      EXPECT_EQ(back.dims(path), c.dims);
      // The stored types are fixed as little-endian, so the file is the same whatever machine
      // wrote it.
      EXPECT_TRUE(back.stored_as(path, c.integer ? H5T_STD_I32LE : H5T_IEEE_F64LE));
   }
   EXPECT_EQ(back.doubles("a/four_by_three"), values);
   // Three full rows of three hold the first nine of the ten values passed.
   EXPECT_EQ(back.doubles("a/three_by_three"),
             std::vector<double>(values.begin(), values.begin() + 9));
   EXPECT_EQ(back.ints("c/ints"), numbers);
}

TEST_F(HDF5Files, GroupsWithACommonHeadAreMadeOnce) {
   const hid_t file = create("groups.h5");
   ASSERT_GT(file, 0);
   // One call makes the missing groups along the path and returns the innermost one open. The
   // caller owns that handle and closes it with H5Gclose.
   const hid_t first = H::createGroup(file, "mesh/post_geom/node");
   ASSERT_GT(first, 0);
   H5Gclose(first);
   // This path shares "mesh" with the first one and has extra slashes; it must enter the existing
   // group and add to it.
   const hid_t second = H::createGroup(file, "/mesh//boundary_surface/node/");
   ASSERT_GT(second, 0);
   H5Gclose(second);
   // Asking for a path that already exists opens it again instead of failing, so writers needn't
   // track which groups they have made.
   const hid_t again = H::createGroup(file, "mesh/post_geom/node");
   ASSERT_GT(again, 0);
   H5Gclose(again);
   std::string name = "?";
   // A path without a group in front gives back the file handle itself, so the result mustn't be
   // closed as if it were a new group.
   EXPECT_EQ(H::createDataSetGroup(file, "id", name), file);
   EXPECT_EQ(name, "id");
   ASSERT_GE(H::close(file), 0);

   Hdf5File back(dir.file("groups.h5"));
   EXPECT_EQ(back.members("/"), std::vector<std::string>{"mesh"});
   // The names come back in alphabetical order, although post_geom was made first.
   EXPECT_EQ(back.members("mesh"), (std::vector<std::string>{"boundary_surface", "post_geom"}));
   EXPECT_EQ(back.members("mesh/post_geom"), std::vector<std::string>{"node"});
   EXPECT_EQ(back.members("mesh/post_geom/node"), std::vector<std::string>{});
}

TEST_F(HDF5Files, FailuresShowOnlyAsNegativeResults) {
   // The child's output is captured because HDF5 by default prints an error stack to stderr when a
   // call fails; the checks on err and out show that none gets through. Each step that goes wrong
   // leaves with its own exit code, so the status tells which one it was.
   const ChildResult r = run_in_child([&] {
      H::start();
      const hid_t file = create("fail.h5");
      // The two arrays differ in each value, so the read-back at the end can tell whether the
      // refused second write touched the first dataset.
      double v[3] = {1.0, 2.0, 3.0};
      double w[3] = {7.0, 8.0, 9.0};
      if (H::writeDataSet(file, "g/set", 3, v, 1) < 0) _exit(2);
      // An existing dataset stays as it was.
      if (H::writeDataSet(file, "g/set", 3, w, 1) != -1) _exit(3);
      // A dataset where a group is asked for, an empty name, a lost file.
      if (H::createGroup(file, "g/set/deeper") >= 0) _exit(4);
      // An empty path names no group at all, so it counts as a failure and doesn't return the
      // file.
      if (H::createGroup(file, "") >= 0) _exit(5);
      if (H::writeDataSet(-1, "x", 3, v, 1) != -1) _exit(6);
      if (H::open(dir.path(), "missing.h5", 0) >= 0) _exit(7);
      // The path ends in a slash, so this names a directory inside the scratch directory. Creating
      // a file doesn't create the directories leading to it.
      if (H::open(dir.path() + "no_such_directory", "x.h5", 2) >= 0) _exit(8);
      // The file is closed in the child so that its data is on disk when the parent opens it.
      H::close(file);
   });
   EXPECT_EQ(r.status, 0);
   EXPECT_EQ(r.err, "");
   EXPECT_EQ(r.out, "");
   Hdf5File back(dir.file("fail.h5"));
   EXPECT_EQ(back.doubles("g/set"), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST_F(HDF5Files, OpenNamesTheFileBelowTheDirectoryWithoutChangingInto) {
   const std::string here = current_directory();
   std::string bare = dir.path();
   // Both spellings of the directory must lead to the same file, so open has to add the slash when
   // it is missing.
   bare.pop_back();   // no trailing "/"
   for (const std::string &directory : {dir.path(), bare}) {
      SCOPED_TRACE(directory);
      const hid_t file = H::open(directory, "named.h5", 2);
      ASSERT_GT(file, 0);
      int one = 1;
      // In the second round this write also proves the truncation: a dataset that already exists
      // is refused with a negative result, so success means the old one is gone.
      EXPECT_GE(H::writeDataSet(file, "one", 1, &one, 1), 0);
      EXPECT_GE(H::close(file), 0);
      // A changed working directory would misplace files that the run opens later by relative
      // names.
      EXPECT_EQ(current_directory(), here);
      // Creating again truncates: the earlier dataset is gone.
      Hdf5File back(dir.file("named.h5"));
      EXPECT_EQ(back.members("/"), std::vector<std::string>{"one"});
   }
   const hid_t read_only = H::open(dir.path(), "named.h5", 0);
   ASSERT_GT(read_only, 0);
   H5Fclose(read_only);
}

// The mesh writer on its own and through the writer table.

namespace {

struct Hexahedra {
   // A 2 x 2 x 2 block of unit bricks: 27 nodes, 8 elements.
   std::vector<std::array<double, 3>> xyz;
   // Node numbers count from 1, so node n has its coordinates in xyz[n - 1].
   std::vector<std::array<int, 8>> elements;
   // The spacing differs along the three axes (0.5, 0.25 and 0.001), and y starts at -1, so
   // swapped coordinates would show in the comparison.
   Hexahedra() {
      for (int k = 0; k < 3; k++)
         for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++) xyz.push_back({0.5 * i, 0.25 * j - 1.0, 1e-3 * k});
      // The x index runs fastest, in step with the order in which the coordinates were filled:
      // n(1, 2, 0) = 1 + 1 + 6 = 8.
      const auto n = [](int i, int j, int k) { return 1 + i + 3 * j + 9 * k; };
      // Each brick lists its lower face going round, then the upper face in the same order. The
      // first is 1, 2, 5, 4, 10, 11, 14, 13.
      for (int k = 0; k < 2; k++)
         for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++)
               elements.push_back({n(i, j, k), n(i + 1, j, k), n(i + 1, j + 1, k), n(i, j + 1, k),
                                   n(i, j, k + 1), n(i + 1, j, k + 1), n(i + 1, j + 1, k + 1),
                                   n(i, j + 1, k + 1)});
   }
};

// The tests go through the same table of function pointers as the text writers, with a null stream
// because the data goes to the HDF5 file. The order is fixed: announce a mesh with its counts,
// pass nodes or elements, then send a terminator, which writes the buffers that are full.
class HDF5MeshFile : public ::testing::Test {
 protected:
   void SetUp() override {
      set_v_element_types();
      set_HDF5_type(dir.path().c_str(), "input", 3, &table);
   }
   // The tests close the file themselves before they read it, so this second call must be
   // harmless; it still closes the file when a failed assertion ended the test early.
   void TearDown() override { quit_HDF5(); }
   // Nodes are numbered from 100, so stored ids differ from row positions. At most 27 nodes are
   // available, and a count of 0 sends the terminator alone.
   void write_nodes(int count) {
      for (int k = 0; k < count; k++) table.write_node(nullptr, 100 + k, hexa.xyz[k].data());
      table.write_terminator(nullptr);
   }
   std::string mesh_file() { return dir.file("input_msh.h5"); }
   ScratchDirectory dir;
   _FILE_TYPE table{};
   Hexahedra hexa;
};

}   // namespace

TEST_F(HDF5MeshFile, HexahedralMeshGivesItsThreeDatasets) {
   set_HDF5Mesh("post_geom", 27, 8);
   table.write_node_header(nullptr);
   write_nodes(27);
   table.write_v_element_header(nullptr);
   // Properties alternate between 3 and 4 to show that each row has its own. The volume 9.9 has no
   // column in the file.
   for (int e = 0; e < 8; e++)
      table.write_v_element(nullptr, 11 + e, HEXA_N8E12, hexa.elements[e].data(), 3 + e % 2, 9.9);
   table.write_terminator(nullptr);
   table.write_terminator(nullptr);   // later terminators write nothing more
   table.file_terminator(nullptr);
   // The file has to be closed before it is read back.
   quit_HDF5();

   Hdf5File back(mesh_file());
   EXPECT_EQ(back.dims("mesh/post_geom/node/id"), std::vector<hsize_t>{27});
   EXPECT_EQ(back.dims("mesh/post_geom/node/xyz"), (std::vector<hsize_t>{27, 3}));
   // The eleven columns are the element number, the property, a code for the kind and eight nodes.
   EXPECT_EQ(back.dims("mesh/post_geom/element/node"), (std::vector<hsize_t>{8, 11}));
   EXPECT_TRUE(back.stored_as("mesh/post_geom/node/id", H5T_STD_I32LE));
   EXPECT_TRUE(back.stored_as("mesh/post_geom/node/xyz", H5T_IEEE_F64LE));
   EXPECT_TRUE(back.stored_as("mesh/post_geom/element/node", H5T_STD_I32LE));
   const std::vector<int> id = back.ints("mesh/post_geom/node/id");
   const std::vector<double> xyz = back.doubles("mesh/post_geom/node/xyz");
   for (int k = 0; k < 27; k++) {
      EXPECT_EQ(id[k], 100 + k);
      // Exact comparison is right here: the doubles are stored in binary and never pass through
      // decimal text.
      for (int c = 0; c < 3; c++) EXPECT_EQ(xyz[3 * k + c], hexa.xyz[k][c]);
   }
   const std::vector<int> rows = back.ints("mesh/post_geom/element/node");
   for (int e = 0; e < 8; e++) {
      SCOPED_TRACE(e);
      EXPECT_EQ(rows[11 * e], 11 + e);
      EXPECT_EQ(rows[11 * e + 1], 3 + e % 2);
      // This 8 is the code of the kind and not a node count; the test below gets 6 for a
      // tetrahedron and 7 for a pyramid in this column.
      EXPECT_EQ(rows[11 * e + 2], 8);
      for (int k = 0; k < 8; k++) EXPECT_EQ(rows[11 * e + 3 + k], hexa.elements[e][k]);
   }
}

// The row width is fixed by the brick, so smaller kinds leave columns over, and those must be zero
// whatever the caller's array holds behind its last node.
TEST_F(HDF5MeshFile, RowsHoldOnlyTheirKindsNodes) {
   set_HDF5Mesh("boundary_surface", 8, 6);
   write_nodes(8);
   int hexa_nodes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
   // The 99s stand behind the nodes that belong to the kind. One of them in a row would mean the
   // writer had copied eight entries without regard to the kind.
   int tetra_nodes[8] = {11, 12, 13, 14, 99, 99, 99, 99};
   int pyramid_nodes[8] = {21, 22, 23, 24, 25, 99, 99, 99};
   int triangle_nodes[8] = {31, 32, 33, 99, 99, 99, 99, 99};
   int quad_nodes[8] = {41, 42, 43, 44, 99, 99, 99, 99};
   // This array has just two entries, so copying more than two would read past its end.
   int line_nodes[2] = {51, 52};
   table.write_v_element(nullptr, 1, HEXA_N8E12, hexa_nodes, 1, 0.0);
   table.write_v_element(nullptr, 2, TETRA_N4E6, tetra_nodes, 1, 0.0);
   table.write_v_element(nullptr, 3, PYRAMID_N5E8_PH, pyramid_nodes, 1, 0.0);
   table.write_s_element(nullptr, 4, TRIANGLE_N3E3, triangle_nodes, 2);
   table.write_s_element(nullptr, 5, QUAD_N4E4, quad_nodes, 2);
   table.write_l_element(nullptr, 6, line_nodes, 7);
   table.write_terminator(nullptr);
   quit_HDF5();

   Hdf5File back(mesh_file());
   const std::vector<int> rows = back.ints("mesh/boundary_surface/element/node");
   const std::vector<std::vector<int>> expected = {
      {1, 1, 8, 1, 2, 3, 4, 5, 6, 7, 8},
      {2, 1, 6, 11, 12, 13, 14, 0, 0, 0, 0},
      {3, 1, 7, 21, 22, 23, 24, 25, 0, 0, 0},
      {4, 2, 2, 31, 32, 33, 0, 0, 0, 0, 0},
      {5, 2, 4, 41, 42, 43, 44, 0, 0, 0, 0},
      {6, 7, 0, 51, 52, 0, 0, 0, 0, 0, 0},
   };
   // The rows are cut out by position below, so the size of 6 * 11 = 66 must hold first.
   ASSERT_EQ(rows.size(), 66u);
   for (int e = 0; e < 6; e++)
      EXPECT_EQ(std::vector<int>(rows.begin() + 11 * e, rows.begin() + 11 * (e + 1)), expected[e])
          << "row " << e;
}

// A buffer is written only when it holds as many entries as were announced, so a partly filled
// mesh leaves nothing in the file, not even an empty group.
TEST_F(HDF5MeshFile, IncompleteBuffersAreNeverWritten) {
   int tetra10[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
   // Second-order elements have no rows: only the nodes are written.
   set_HDF5Mesh("post_geom", 10, 1);
   // A terminator that comes too early must also leave both buffers waiting, or the nodes that
   // follow would be lost.
   table.write_terminator(nullptr);   // nothing passed yet: nothing written
   EXPECT_TRUE(hdf5mesh.node_on());
   EXPECT_TRUE(hdf5mesh.elem_on());
   write_nodes(10);
   table.write_v_element(nullptr, 1, TETRA_N10E6, tetra10, 1, 0.0);
   table.write_terminator(nullptr);
   // The ten-node tetrahedron was passed but not counted, so the announced single element is still
   // missing and the element dataset isn't written.
   EXPECT_EQ(hdf5mesh.no_elements(), 0);
   // Fewer nodes than announced, and nothing announced.
   set_HDF5Mesh("boundary_surface", 5, 0);
   // Four of five announced nodes are passed, so this mesh stays out of the file although it got
   // its terminator.
   write_nodes(4);
   set_HDF5Mesh("t_r_interface", 0, 0);
   write_nodes(0);
   quit_HDF5();

   Hdf5File back(mesh_file());
   EXPECT_TRUE(back.has("mesh/post_geom/node/xyz"));
   EXPECT_FALSE(back.has("mesh/post_geom/element"));
   // Neither boundary_surface nor t_r_interface may appear here, because groups are made only when
   // there is something to write.
   EXPECT_EQ(back.members("mesh"), std::vector<std::string>{"post_geom"});
}

TEST_F(HDF5MeshFile, MoreThanAnnouncedIsDroppedNotWrittenPastTheBuffers) {
   set_HDF5Mesh("post_geom", 2, 1);
   // The result is 1 for an entry that was stored and 0 for one that found the buffer full, as the
   // third node and the second element do.
   EXPECT_EQ(hdf5mesh.nadd(1, hexa.xyz[0].data()), 1);
   EXPECT_EQ(hdf5mesh.nadd(2, hexa.xyz[1].data()), 1);
   EXPECT_EQ(hdf5mesh.nadd(3, hexa.xyz[2].data()), 0);
   int nodes[8] = {1, 2, 1, 2, 1, 2, 1, 2};
   EXPECT_EQ(hdf5mesh.eadd(1, 1, 8, nodes), 1);
   EXPECT_EQ(hdf5mesh.eadd(2, 1, 8, nodes), 0);
   // The dropped entries don't spoil the mesh: the buffers hold exactly what was announced, so
   // both are written.
   table.write_terminator(nullptr);
   quit_HDF5();
   Hdf5File back(mesh_file());
   EXPECT_EQ(back.ints("mesh/post_geom/node/id"), (std::vector<int>{1, 2}));
   EXPECT_EQ(back.dims("mesh/post_geom/element/node"), (std::vector<hsize_t>{1, 11}));
}

// The boundary surfaces come mesh by mesh under one name: the second mesh's
// nodes and rows follow the first's, which stay as they were.
TEST_F(HDF5MeshFile, NameAnnouncedAgainAddsItsRowsAfterTheFirst) {
   const int first[2] = {4, 1}, second[2] = {6, 2};   // nodes, bricks
   // The numbers run on across the two meshes, nodes from 100 to 109 and elements from 1 to 3, so
   // a row that was overwritten or repeated shows in its number.
   int element = 0, node_number = 100;
   for (const int *counts : {first, second}) {
      set_HDF5Mesh("boundary_surface", counts[0], counts[1]);
      for (int k = 0; k < counts[0]; k++)
         table.write_node(nullptr, node_number++, hexa.xyz[(size_t)k].data());
      // This terminator writes the nodes of the mesh and the one after the bricks writes its
      // elements, so each dataset is extended once for each mesh.
      table.write_terminator(nullptr);
      // The node count doubles as the property, 4 for the first mesh and 6 for the second, which
      // marks each stored row with the mesh it came from.
      for (int e = 0; e < counts[1]; e++)
         table.write_v_element(nullptr, ++element, HEXA_N8E12, hexa.elements[(size_t)e].data(),
                               counts[0], 0.0);
      table.write_terminator(nullptr);
   }
   quit_HDF5();

   Hdf5File back(mesh_file());
   EXPECT_EQ(back.ints("mesh/boundary_surface/node/id"),
             (std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}));
   const std::vector<double> xyz = back.doubles("mesh/boundary_surface/node/xyz");
   ASSERT_EQ(xyz.size(), 30u);
   // The second mesh takes its coordinates from the start of the block again, so row 4 equals row
   // 0 and row 9 holds node 5 of the block.
   for (int k = 0; k < 10; k++)
      for (int c = 0; c < 3; c++)
         EXPECT_EQ(xyz[3 * (size_t)k + c], hexa.xyz[(size_t)(k < 4 ? k : k - 4)][(size_t)c]);
   const std::vector<int> rows = back.ints("mesh/boundary_surface/element/node");
   ASSERT_EQ(back.dims("mesh/boundary_surface/element/node"), (std::vector<hsize_t>{3, 11}));
   // Row 0 comes from the first mesh and rows 1 and 2 from the second, which begins again at brick
   // 0. The node numbers in the rows are stored as passed, without an offset for the nodes already
   // in the file.
   const int properties[3] = {4, 6, 6}, bricks[3] = {0, 0, 1};
   for (int e = 0; e < 3; e++) {
      EXPECT_EQ(rows[11 * (size_t)e], e + 1);
      EXPECT_EQ(rows[11 * (size_t)e + 1], properties[e]);
      for (int k = 0; k < 8; k++)
         EXPECT_EQ(rows[11 * (size_t)e + 3 + k], hexa.elements[(size_t)bricks[e]][(size_t)k]);
   }
}
