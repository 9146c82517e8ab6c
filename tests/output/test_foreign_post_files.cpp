// The post formats of outside programs on two numbered fixture meshes: one
// of every first-order kind with a quadrilateral and a triangle on their
// faces, one of the quadratic kinds with an eight-node quadrilateral and a
// six-node triangle. The geometry files against golden files, their trip
// back through the mesh converters and the native reader, and the cards and
// records each format fixes, slot by slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io/MERIX_post.h"
#include "io/PLOVE_post.h"
#include "io/file_type.h"
#include "io/foreign_post.h"
#include "io/mesh_convert.h"
#include "material/material.h"
#include "mesh/field_test_support.h"
#include "output/post_file.h"
#include "settings/run_settings.h"
#include "utility/files.h"

namespace {

// The directory is a string macro set at compile time, so golden files are looked up apart from
// the run directory that holds the tests' own output.
std::string golden_path(const std::string &name) {
   return std::string(ZENDREL_GOLDEN_DIR) + "/" + name;
}

// Compares with the golden file; ZENDREL_WRITE_GOLDEN=1 writes it instead.
void expect_golden(const std::string &text, const std::string &name) {
   // The check is only for presence, so even an empty value or 0 switches to writing. The
   // comparison after it then reads back the text just written, so a run in this mode confirms
   // nothing about the format.
   if (getenv("ZENDREL_WRITE_GOLDEN") != nullptr) write_whole_file(golden_path(name), text);
   EXPECT_EQ(text, read_whole_file(golden_path(name))) << name;
}

// getline drops the line feed, and a final one adds no empty string: "a\nb\n" and "a\nb" both give
// two lines. An extra blank line does show up as an empty entry. Tests that must fix the last line
// feed compare the whole text instead.
std::vector<std::string> lines_of(const std::string &text) {
   std::vector<std::string> lines;
   std::istringstream       in(text);
   for (std::string line; std::getline(in, line);) lines.push_back(line);
   return lines;
}

// What one slot call writes, through a memory stream.
template <typename WRITE>
std::string written(WRITE write) {
   // open_memstream fills in the pointer and the size, and both are only dependable after a flush
   // or close. That is why the string is built after fclose. The buffer comes from malloc and
   // belongs to the caller, hence the free.
   char  *text = nullptr;
   size_t size = 0;
   FILE  *stream = open_memstream(&text, &size);
   write(stream);
   fclose(stream);
   std::string result(text, size);
   free(text);
   return result;
}

// The surface records added before the CONC terminator of a fixture text.
std::string with_surfaces(std::string text, const std::string &records) {
   // The text must end in exactly this nine-character terminator line, because the insertion point
   // is counted back from the end and not searched for. The records land just before it and must
   // carry their own line feeds.
   text.insert(text.size() - strlen("      -1\n"), records);
   return text;
}

// A quadrilateral on the hexahedron's bottom face and a triangle on the
// prism's, property 9.
std::string linear_fixture_text() {
   // A record reads number, kind code, property, nodes. The last two digits of the code give the
   // node count: 204 is followed by four nodes and 203 by three.
   return with_surfaces(korva_text(first_order_elements()),
                        "7 204 9 101 102 103 104\n8 203 9 201 202 203\n");
}

std::vector<FIXTURE_ELEMENT> quadratic_elements() {
   // None of the three vectors of an element lies along an axis and their lengths differ, so a
   // format that swapped coordinates or nodes would not give the same mesh back by chance.
   return {
       {HEXA_N20E12, 1, {0.0, 0.0, 0.0}, {{0.13, 0.02, -0.04}, {0.01, 0.09, 0.03}, {-0.02, 0.025, 0.11}}},
       {PRISM_N15E9, 2, {1.0, 0.1, 0.0}, {{0.3, 0.05, 0.02}, {-0.04, 0.25, 0.01}, {0.03, -0.02, 0.12}}},
       {TETRA_N10E6, 1, {2.0, -0.2, 0.1}, {{0.4, 0.1, -0.05}, {0.02, 0.35, 0.1}, {0.05, -0.1, 0.3}}},
       {PYRAMID_N13E8, 2, {3.0, 0.3, -0.1}, {{0.2, -0.03, 0.02}, {0.04, 0.18, -0.01}, {0.0, 0.05, 0.25}}},
   };
}

// The bottom rings of the 20-node hexahedron and the 15-node prism, in
// KORVA ring order.
std::string quadratic_fixture_text() {
   // Corner and midside nodes alternate around the face: 101, 102, 103 and 104 are corners of the
   // hexahedron, with 109, 116, 110 and 113 between them. The numbers 5 and 6 continue after the
   // four volume elements.
   return with_surfaces(korva_text(quadratic_elements()),
                        "5 208 9 101 109 102 116 103 110 104 113\n"
                        "6 206 9 201 207 202 208 203 209\n");
}

// A model as text: every element with its kind, property and node numbers
// in the system's order, but for the kinds a format has no record for.
// Coordinates are compared apart.
std::string describe(const _MESHED_MODEL *m, bool bound, const std::set<int> &left_out) {
   // Pass bound as true only for a model whose materials have been bound, since e->material is
   // then followed. A model fresh from the reader gets its property through material_id_of.
   // Surface elements carry material_id in both cases.
   std::ostringstream out;
   for (int k = 0; k < m->no_v_elements; k++) {
      const _V_ELEMENT *e = &m->v_elements[k];
      // The same set is applied to the model before and after the trip, so a kind without a record
      // drops out of both texts. Its nodes are still compared through coordinates_of.
      if (left_out.count(e->type->KORVA_type)) continue;
      out << "v " << e->number << " " << e->type->KORVA_type << " "
          << (bound ? e->material->id : material_id_of(e)) << " [";
      for (int j = 0; j < e->type->no_nodes; j++) out << " " << e->nodes[j]->number;
      out << " ]\n";
   }
   for (int k = 0; k < m->no_input_s_elements; k++) {
      const _S_ELEMENT *e = &m->input_s_elements[k];
      if (left_out.count(e->type->KORVA_type)) continue;
      out << "s " << e->number << " " << e->type->KORVA_type << " " << e->material_id << " [";
      for (int j = 0; j < e->type->no_nodes; j++) out << " " << e->nodes[j]->number;
      out << " ]\n";
   }
   return out.str();
}

struct XYZ {
   double x, y, z;
};
// Keyed by node number and not by position, so a converter may store the nodes in another order.
// Should two nodes share a number, the later one replaces the earlier and the map comes out
// smaller than no_nodes.
std::map<int, XYZ> coordinates_of(const _MESHED_MODEL *m) {
   std::map<int, XYZ> xyz;
   for (int k = 0; k < m->no_nodes; k++)
      xyz[m->nodes[k].number] = {m->nodes[k].x, m->nodes[k].y, m->nodes[k].z};
   return xyz;
}

// Fixture for the format tests. A test first calls select_format, which fills the global
// output_file_type with the writers of one format, and then either calls single writers through
// written() or takes a mesh from fixture() and writes it with geometry_file().
class ForeignPost : public MeshRun {
 protected:
   // The switches and format tables are globals that outlive a test, so they go back to their
   // defaults here. post_data_file is cleared before set_file_type, which takes no argument and
   // has to find the code there.
   void TearDown() override {
      post_file_out = _POST_FILE_OUT{};
      post_data_file = 0;
      set_file_type();
      max_no_nodes_in_v_element = 8;
      MeshRun::TearDown();
   }

   // Clears all post switches before setting its own, so nothing carries over between the cases of
   // a loop. A test that needs another switch, such as HEAT, or needs NODE_OUT off, must set it
   // after this call.
   void select_format(int code, int wide) {
      post_file_out = _POST_FILE_OUT{};
      post_file_out.ELEM_OUT = post_file_out.NODE_OUT = 1;
      post_file_out.SUF_OPTION = 1;
      post_file_out.WIDE = wide;
      post_data_file = code;
      frelease = 12.0;   // PLOVE's header prints it
      ffile_post_set(code);
      set_file_type();
   }

   // The fixture read and bound; quadratic kinds need the second order.
   _MESHED_MODEL *fixture(bool quadratic) {
      // Both orders and the node limit are set before the text is read. The limit of 27 leaves
      // room beyond the largest kind in the quadratic fixture, which has 20 nodes.
      order_of_node_shape_functions = order_of_edge_shape_functions = quadratic ? 2 : 1;
      max_no_nodes_in_v_element = quadratic ? 27 : 8;   // as the element-order card sets it
      _MESHED_MODEL *m = read(quadratic ? quadratic_fixture_text() : linear_fixture_text());
      // Gives the volume elements their material pointer, which describe() with bound true and
      // truth_of() both follow.
      materials.bind(m);
      set_file_output_mats();
      return m;
   }

   // The file has the fixed name post_geom in the run directory whatever the format, so the text
   // must be taken before another geometry is written. The format is the one select_format chose
   // last.
   std::string geometry_file(_MESHED_MODEL *m) {
      output_geom_file(m, output_file_type);
      return read_whole_file(dir.file("post_geom"));
   }

   // The written geometry converted and read back, against the model.
   void expect_round_trip(int code, int wide, mesh_converter converter, bool quadratic,
                          double tolerance, const std::set<int> &left_out = {}) {
      // Many combinations run from one test body, so the trace names the format, width and mesh
      // order of the one that failed.
      SCOPED_TRACE("POST_DATA_FILE " + std::to_string(code) + ", WIDE " +
                   std::to_string(wide) + (quadratic ? ", quadratic" : ", linear"));
      select_format(code, wide);
      _MESHED_MODEL           *m = fixture(quadratic);
      // The description and the coordinates are copied out before the second read, so the
      // comparison below does not lean on the first model still being intact by then.
      const std::string        expected = describe(m, true, left_out);
      const std::map<int, XYZ> truth = coordinates_of(m);
      write("written", geometry_file(m));
      int  status = 0;
      char card[CONVERTER_CARD_SIZE] = "";
      // PLOVE's converter is given its names with the run directory.
      const bool full_names = converter == PLOVE_to_KORVA;
      // The temporary strings behind c_str() live until the end of the full expression, so the
      // pointers hold for the duration of the call but must not be kept after it.
      converter(full_names ? dir.file("written").c_str() : "written",
                full_names ? dir.file("converted").c_str() : "converted", &status, card);
      // Stops here on a failed conversion, as there is no sense in reading its result, and shows
      // the card the converter handed back. The assertion leaves only this helper, so the calling
      // test goes on with its next format.
      ASSERT_EQ(status, 0) << card;
      _MESHED_MODEL *back = read(read_whole_file(dir.file("converted")));
      // The model read back has not been bound, hence false: its properties are taken from the
      // element records.
      EXPECT_EQ(describe(back, false, left_out), expected);
      const std::map<int, XYZ> got = coordinates_of(back);
      // Equal counts together with a successful lookup of each expected number mean that the two
      // sets of node numbers are the same, with no extra node slipping through.
      EXPECT_EQ(got.size(), truth.size());
      for (const auto &[number, t] : truth) {
         const auto found = got.find(number);
         ASSERT_NE(found, got.end()) << "node " << number;
         const XYZ &g = found->second;
         // The allowance grows with the distance from the origin but does not fall below the plain
         // tolerance. A node at (3, 0.3, -0.1) has scale 3.02, so 1e-5 becomes about 3e-5; a node
         // within unit distance keeps 1e-5. This follows formats that print a fixed number of
         // significant digits.
         const double scale = std::max(1.0, std::hypot(t.x, t.y, t.z));
         EXPECT_NEAR(g.x, t.x, tolerance * scale) << "node " << number;
         EXPECT_NEAR(g.y, t.y, tolerance * scale) << "node " << number;
         EXPECT_NEAR(g.z, t.z, tolerance * scale) << "node " << number;
      }
   }

   TestMaterials materials{{false, false, false}};
};

// ---- geometry files

// The fixture's nodes and elements for the outside readers' checks: every
// node at full precision, every element with its property, kind and nodes
// in NASTRAN order.
std::string truth_of(const _MESHED_MODEL *m) {
   // Seventeen significant digits are enough to restore a double exactly, so this text carries no
   // rounding of its own into a comparison.
   std::string text;
   char        line[256];
   for (int k = 0; k < m->no_nodes; k++) {
      const _NODE &n = m->nodes[k];
      snprintf(line, sizeof line, "node %d %.17g %.17g %.17g\n", n.number, n.x, n.y, n.z);
      text += line;
   }
   for (int k = 0; k < m->no_v_elements; k++) {
      const _V_ELEMENT *e = &m->v_elements[k];
      const int         code = e->type->KORVA_type;
      text += "element " + std::to_string(e->number) + " " + std::to_string(e->material->id) +
              " " + std::to_string(code);
      // code % 100 is the node count, 8 for 308. NASTRAN_nodes lists positions counted from one,
      // hence the subtraction before indexing e->nodes.
      for (int p = 0; p < code % 100; p++)
         text += " " + std::to_string(e->nodes[e->type->NASTRAN_nodes[p] - 1]->number);
      text += "\n";
   }
   for (int k = 0; k < m->no_input_s_elements; k++) {
      const _S_ELEMENT *e = &m->input_s_elements[k];
      text += "surface " + std::to_string(e->number) + " " + std::to_string(e->material_id) +
              " " + std::to_string(e->type->KORVA_type);
      // Surface nodes are written as stored, with no permutation, unlike those of the volume
      // elements above.
      for (int p = 0; p < e->type->no_nodes; p++) text += " " + std::to_string(e->nodes[p]->number);
      text += "\n";
   }
   return text;
}

// Nine format and width pairs are written for both meshes, so each golden name exists with the
// suffix .linear and with .quadratic. Adding a case needs both files.
TEST_F(ForeignPost, GeometryGoldenFiles) {
   const struct {
      int         code, wide;
      const char *golden;
   } cases[] = {
       {1, 0, "post_geom_IDEAS"},         {3, 0, "post_geom_NASTRAN_small"},
       {3, 1, "post_geom_NASTRAN_large"}, {7, 0, "post_geom_ABAQUS"},
       {7, 1, "post_geom_ABAQUS_wide"},   {8, 0, "post_geom_HYPERVIEW"},
       {6, 0, "post_geom_MERIX"},         {5, 0, "post_geom_FEMAP"},
       {4, 0, "post_geom_PLOVE"},
   };
   for (bool quadratic : {false, true}) {
      const std::string mesh = quadratic ? ".quadratic" : ".linear";
      for (const auto &c : cases) {
         SCOPED_TRACE(c.golden + mesh);
         select_format(c.code, c.wide);
         // The format has to be selected before this line, since geometry_file writes through
         // whatever writers are set. The mesh is read anew for each case.
         expect_golden(geometry_file(fixture(quadratic)), c.golden + mesh);
      }
      // pro-STAR results come with the I-DEAS model.
      select_format(11, 0);
      // Compared directly and not through expect_golden, so a run that writes golden files does
      // not store this output over the I-DEAS file. That file was already refreshed by the first
      // case of the loop.
      EXPECT_EQ(geometry_file(fixture(quadratic)),
                read_whole_file(golden_path("post_geom_IDEAS" + mesh)));
      // The truth text depends on the mesh alone and not on the selected format, so one file per
      // mesh serves all outside readers.
      expect_golden(truth_of(fixture(quadratic)), "post_geom_truth" + mesh);
   }
}

TEST_F(ForeignPost, GeometryReadBackThroughTheConverters) {
   // The printed digits, and the nine of the converted KORVA file.
   const double digits_5 = 5e-5, digits_6 = 1e-5, digits_8 = 1e-7, digits_9 = 2e-8;
   // Six-node triangles are NULL cards; I-DEAS has no descriptor for the
   // 15-node prism, the 13-node pyramid and the six-node triangle.
   // ABAQUS names no quadratic kind but the 20-node hexahedron.
   const std::set<int> no_NASTRAN_card = {206}, no_IDEAS_descriptor = {206, 313, 315},
                       no_ABAQUS_type = {206, 310, 313, 315};
   // The PLOVE converter knows no pyramid, ten-node tetrahedron, 15-node
   // prism or six-node triangle.
   const std::set<int> no_PLOVE_code = {305, 313, 310, 315, 206};
   for (bool quadratic : {false, true}) {
      expect_round_trip(3, 0, NASTRAN_to_KORVA, quadratic, digits_5, no_NASTRAN_card);
      expect_round_trip(3, 1, NASTRAN_to_KORVA, quadratic, digits_8, no_NASTRAN_card);
      expect_round_trip(1, 0, IDEAS_to_KORVA, quadratic, digits_9, no_IDEAS_descriptor);
      expect_round_trip(7, 0, ABAQUS_to_KORVA, quadratic, digits_6, no_ABAQUS_type);
      expect_round_trip(7, 1, ABAQUS_to_KORVA, quadratic, digits_9, no_ABAQUS_type);
      // MERIX and FEMAP are called without a set of left-out kinds, so all kinds of both fixtures,
      // the six-node triangle included, must come back from them.
      expect_round_trip(6, 0, MERIX_to_KORVA, quadratic, digits_6);
      expect_round_trip(5, 0, FEMAP_to_KORVA, quadratic, digits_6);
      expect_round_trip(4, 0, PLOVE_to_KORVA, quadratic, digits_6, no_PLOVE_code);
   }
}

// ---- NASTRAN

TEST_F(ForeignPost, NastranGridCards) {
   // Small cards have eight-column fields and the numbers fill them completely, so neighbours
   // touch: 123.456 and -123.5 become 1.2346+2 and -1.235+2, the minus sign costing one digit. The
   // value 0.05 would fit as 0.05000 but takes the exponent form to keep its digits, and -0.0
   // loses its sign.
   const struct {
      int         wide, node;
      XYZ         xyz;
      const char *expected;
   } cases[] = {
       {0, 12, {0.5, 0.0, 0.0}, "GRID          12       0 0.50000 0.00000 0.00000       0       0\n"},
       // Too wide or too few digits for "%8.5f": the short exponent form.
       {0, 1, {123.456, -123.5, 0.00012346}, "GRID           1       01.2346+2-1.235+21.2346-4       0       0\n"},
       {0, 2, {-9.5, 99.5, -10.0}, "GRID           2       0-9.50000"
                                   "99.50000-1.000+1       0       0\n"},
       {0, 3, {0.05, -0.0, 1e-7}, "GRID           3       05.0000-2 0.000001.0000-7       0       0\n"},
       {1, 37, {0.5, -2.0, 300.0},
        "GRID*                 37               0   5.0000000e-01  -2.0000000e+00*G    11\n"
        "*G    11   3.0000000e+02               0\n"},
   };
   for (const auto &c : cases) {
      select_format(3, c.wide);
      double xyz[3] = {c.xyz.x, c.xyz.y, c.xyz.z};
      EXPECT_EQ(written([&](FILE *f) { output_file_type.write_node(f, c.node, xyz); }),
                c.expected);
   }
}

// The first small line holds the element number, property and six nodes, a following one eight
// nodes: 8 splits as 6 and 2, 20 as 6, 8 and 6. Wide fields are twice as broad, so the first line
// has room for two nodes only. The continuation mark is the element number in base 36: 40 gives
// 14, 36 gives 10 and 1295 gives ZZ.
TEST_F(ForeignPost, NastranElementCardsBreakAtTheirContinuations) {
   int nodes[20];
   // Node k + 1 sits at position k, so the numbers on a card show directly which position was
   // taken. The run 9, 16, 10, 13 in the 20-node hexahedron is the reordering of its midside
   // nodes, not an input order.
   for (int k = 0; k < 20; k++) nodes[k] = k + 1;
   const struct {
      int                      wide;
      _V_ELEMENT_TYPE         *kind;
      int                      number;
      std::vector<std::string> lines;
   } cases[] = {
       {0, HEXA_N8E12, 7, {"CHEXA          7       3       1       2       3       4       5       6+E     7",
                           "+E     7       7       8"}},
       {0, HEXA_N20E12, 40, {"CHEXA         40       3       1       2       3       4       5       6+E    14",
                             "+E    14       7       8       9      16      10      13      17      18+E    14",
                             "+E    14      19      20      12      15      11      14"}},
       // A card that ends at a break closes with its mark alone.
       {0, PRISM_N6E9, 36, {"CPENTA        36       3       1       2       3       4       5       6+E    10",
                            "+E    10"}},
       {1, TETRA_N4E6, 1295,
        {"CTETRA*             1295               3               1               2*E    ZZ",
         "*E    ZZ               3               4"}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.kind->name);
      select_format(3, c.wide);
      const std::string text = written([&](FILE *f) {
         output_file_type.write_v_element(f, c.number, c.kind, nodes, 3, 0.0);
      });
      EXPECT_EQ(lines_of(text), c.lines);
   }
   // Back to small fields, because the last case of the loop left the wide format selected.
   select_format(3, 0);
   EXPECT_EQ(written([&](FILE *f) { output_file_type.write_s_element(f, 2, TRIANGLE_N6E6, nodes, 9); })
                 .substr(0, 8),
             "NULL    ");
   // A line element uses the first two entries of the array only, whatever follows them.
   EXPECT_EQ(written([&](FILE *f) { output_file_type.write_l_element(f, 3, nodes, 4); }),
             "CBAR           3       4       1       2\n");
}

TEST_F(ForeignPost, NastranHeatRunsEndAfterTheirLoadCards) {
   select_format(3, 0);
   // Set after select_format, which clears it. With HEAT on, the file stays open-ended so that
   // load cards can still be added; ENDDATA would close the deck before them.
   post_file_out.HEAT = 1;
   _MESHED_MODEL *m = fixture(false);
   const std::string model = geometry_file(m);
   EXPECT_EQ(model.find("ENDDATA"), std::string::npos);
   EXPECT_EQ(written([](FILE *f) { NASTRAN_QVAL_data_output(f, 2, 7, 1.5e6); }),
             "QVOL*                  2  1.50000000e+06               0               7\n");
   // The same model is written a second time with only the switch changed, so the closing card can
   // depend on nothing but HEAT.
   post_file_out.HEAT = 0;
   EXPECT_EQ(lines_of(geometry_file(m)).back(), "ENDDATA");
}

// ---- I-DEAS and pro-STAR

TEST_F(ForeignPost, IdeasRecords) {
   select_format(1, 0);
   int nodes[20];
   for (int k = 0; k < 20; k++) nodes[k] = k + 1;
   // Only the first line of the record is compared. It starts with the element number and the
   // descriptor 115 and ends with the node count 8.
   EXPECT_EQ(lines_of(written([&](FILE *f) {
                output_file_type.write_v_element(f, 7, HEXA_N8E12, nodes, 3, 0.0);
             }))[0],
             "         7       115         3         3        15         8");
   // One header line, then the nodes in ten-column fields, eight to a line: 20 nodes give 8, 8 and
   // 4, that is 80, 80 and 40 columns.
   std::vector<std::string> lines = lines_of(written([&](FILE *f) {
      output_file_type.write_v_element(f, 8, HEXA_N20E12, nodes, 3, 0.0);
   }));
   ASSERT_EQ(lines.size(), 4u);
   EXPECT_EQ(lines[1].size(), 80u);
   EXPECT_EQ(lines[2].size(), 80u);
   EXPECT_EQ(lines[3].size(), 40u);
   // Columns 11 to 20 hold the descriptor. The 15-node prism gets 0 there, which is why the round
   // trip through I-DEAS leaves out kind 315.
   EXPECT_EQ(lines_of(written([&](FILE *f) {
                output_file_type.write_v_element(f, 9, PRISM_N15E9, nodes, 3, 0.0);
             }))[0].substr(10, 10),
             "         0");
   // Three values go in and six come out: zeros fill the record, and the count on its first line
   // is 6 and not 3.
   double values[3] = {1.0, -2.0, 0.5};
   EXPECT_EQ(written([&](FILE *f) { output_file_type.write_eval_data(f, 5, 3, values, 8); }),
             "         5         6\n  1.00000e+00 -2.00000e+00  5.00000e-01  0.00000e+00"
             "  0.00000e+00  0.00000e+00\n");
   lines = lines_of(written([&](FILE *f) {
      output_file_type.write_eval_header(f, 5, 3, 0.01, "ELEMENT - BX, BY, BZ, |B|", 4);
   }));
   // Four values are announced in the call, yet the first number line ends in 6, in keeping with
   // the padded data records. The last entry of the second number line is the step number 5.
   const std::vector<std::string> header = {
       "    -1", "    56", "ELEMENT - BX, BY, BZ, |B|", "Element Data ", "", "", "",
       "         1         4         3         8         2         6",
       "         2         1         3         5", "  1.00000e-02"};
   EXPECT_EQ(lines, header);
   // The node header differs from the element one in its second line, 55 in place of 56, and in
   // its label.
   lines = lines_of(written([&](FILE *f) {
      output_file_type.write_nval_header(f, 5, 4, 0.01, "NODE - BX", 4);
   }));
   EXPECT_EQ(lines[1], "    55");
   EXPECT_EQ(lines[3], "Node Data");
}

TEST_F(ForeignPost, ProstarBlocksOverTheIdeasModel) {
   select_format(11, 0);
   // Must follow select_format, which sets up the I-DEAS writers: this call replaces the result
   // writers on top of them and leaves the model writers alone, as the last check of the test
   // shows.
   set_PROSTAR_type(&output_file_type);
   double values[2] = {1.0, 0.5};
   const std::string block = written([&](FILE *f) {
      // write_step leaves no text of its own here, since the block opens directly with the START
      // line of the header.
      output_file_type.write_step(f, 1, 3, 0.25);
      output_file_type.write_eval_header(f, 1, 3, 0.25, "ELEMENT - BX, BY", 2);
      output_file_type.write_eval_data(f, 5, 2, values, 8);
      output_file_type.write_terminator2(f);
   });
   // The expected lines are built with printf fields of the same width and precision, so padding
   // and the choice between fixed and exponent form need not be typed by hand. The number after
   // the time is the count of values, 2.
   char start[128];
   snprintf(start, sizeof start, "START %16.9G    2 ELEMENT - BX, BY\n", 0.25);
   char record[128];
   snprintf(record, sizeof record, "        5 %16.9G %16.9G \n", 1.0, 0.5);
   EXPECT_EQ(block, std::string(start) + record + "END\n");
   // The model slots stay those of I-DEAS.
   EXPECT_EQ(written([](FILE *f) { output_file_type.write_node_header(f); }), "    -1\n  2411\n");
}

// ---- ABAQUS

TEST_F(ForeignPost, AbaqusKeywordsAndLines) {
   select_format(7, 0);
   int nodes[20];
   for (int k = 0; k < 20; k++) nodes[k] = k + 1;
   // The writer remembers the last kind and property between calls and puts out a keyword line
   // only when one of them changes. Elements 1 and 2 share the first keyword, element 3 changes
   // the property and element 4 the kind. With the file header and the two lines of element 4 this
   // makes nine lines.
   const std::vector<std::string> lines = lines_of(written([&](FILE *f) {
      output_file_type.write_file_header(f, 1);
      output_file_type.write_v_element(f, 1, HEXA_N8E12, nodes, 1, 0.0);
      output_file_type.write_v_element(f, 2, HEXA_N8E12, nodes, 1, 0.0);
      output_file_type.write_v_element(f, 3, HEXA_N8E12, nodes, 2, 0.0);
      output_file_type.write_v_element(f, 4, HEXA_N20E12, nodes, 2, 0.0);
   }));
   ASSERT_EQ(lines.size(), 9u);
   EXPECT_EQ(lines[1], "*ELEMENT, TYPE=C3D8, ELSET=P1");
   EXPECT_EQ(lines[4], "*ELEMENT, TYPE=C3D8, ELSET=P2");
   EXPECT_EQ(lines[6], "*ELEMENT, TYPE=C3D20, ELSET=P2");
   // The number and 15 nodes, then 5.
   EXPECT_EQ(lines[7].size(), 16 * 9u);
   // A field is eight columns and a comma. The first line has 16 such fields with the comma kept
   // at its end, 144 columns; the last has five and drops the final comma, 44 columns.
   EXPECT_EQ(lines[8].size(), 5 * 9u - 1);
}

TEST_F(ForeignPost, AbaqusResultBlocksNumberTheirLines) {
   select_format(7, 0);
   double values[2] = {1.5, -2.0};
   const std::string text = written([&](FILE *f) {
      // The element block takes ten lines, eight of header and two of data, and the node header
      // seven more, 17 in all.
      output_file_type.set_stored_area(1, 2, 0, 0, 1, 0);
      output_file_type.write_step(f, 1, 20, 0.5);
      output_file_type.write_eval_header(f, 1, 20, 0.5, "IRON", 2);
      output_file_type.write_eval_data(f, 12, 2, values, 8);
      output_file_type.set_stored_area(1, 2, 0, 0, 1, 0);
      output_file_type.write_nval_header(f, 1, 4, 0.5, "NODE", 2);
   });
   const std::vector<std::string> lines = lines_of(text);
   ASSERT_EQ(lines.size(), 17u);
   for (size_t k = 0; k < lines.size(); k++) {
      ASSERT_EQ(lines[k].size(), 80u) << k;
      const int expected = k < 10 ? (int)k + 1 : (int)k - 9;
      EXPECT_EQ(std::atoi(lines[k].substr(72).c_str()), expected) << k;
   }
   // The fourth header line depends on the quantity code: blank after the dollar sign for the code
   // 20 of the element block, $MAGNETIC for the code 4 of the node block.
   EXPECT_EQ(lines[3].substr(0, 72), std::string("$") + std::string(71, ' '));
   EXPECT_EQ(lines[6].substr(0, 17), "$ELEMENT TYPE = 0");
   EXPECT_EQ(lines[7].substr(0, 26), "$TIME STEP =   5.00000e-01");
   EXPECT_EQ(lines[8].substr(0, 72),
             "          12           G     1.50000e+00    -2.00000e+00     0.00000e+00");
   // Two values are padded with zeros to six, three on the element's line and three on this
   // continuation.
   EXPECT_EQ(lines[9].substr(0, 72),
             "-CONT-                       0.00000e+00     0.00000e+00     0.00000e+00");
   EXPECT_EQ(lines[13].substr(0, 9), "$MAGNETIC");
}

// ---- HyperView

TEST_F(ForeignPost, HyperviewBlocks) {
   // The fourth value is the magnitude of the first three, 5 for (3, 4, 0), matching the vector
   // and scalar pair named in the $RESULT_TYPE line. Code 15 gets no such line. WIDE raises the
   // values from five decimals to eight and the time from three to nine.
   double values[4] = {3.0, 4.0, 0.0, 5.0};
   const struct {
      int                      wide, code;
      std::vector<std::string> lines;
   } cases[] = {
       {0, 3, {"$BINDING = ELEMENT", "$COLUMN_INFO = ENTITY_ID",
               "$RESULT_TYPE = B-elem(v), B-elem-abs(s)", "$TIME =    5.000e-01",
               "      12    3.00000e+00   4.00000e+00   0.00000e+00   5.00000e+00"}},
       {1, 3, {"$BINDING = ELEMENT", "$COLUMN_INFO = ENTITY_ID",
               "$RESULT_TYPE = B-elem(v), B-elem-abs(s)", "$TIME =    5.000000000e-01",
               "      12    3.00000000e+00   4.00000000e+00   0.00000000e+00   5.00000000e+00"}},
       {0, 15, {"$BINDING = ELEMENT", "$COLUMN_INFO = ENTITY_ID", "$TIME =    5.000e-01",
                "      12    3.00000e+00   4.00000e+00   0.00000e+00   5.00000e+00"}},
   };
   for (const auto &c : cases) {
      select_format(8, c.wide);
      EXPECT_EQ(lines_of(written([&](FILE *f) {
                   output_file_type.write_step(f, 1, c.code, 0.5);
                   output_file_type.write_eval_header(f, 1, c.code, 0.5, "B", 4);
                   output_file_type.write_eval_data(f, 12, 4, values, 8);
                })),
                c.lines);
   }
   EXPECT_EQ(written(HYPERVIEW_write_post_file_header),
             "ALTAIR ASCII FILE\n$TITLE   = $TITLE = ELECTROMAGNETIC ANALYSIS BY ZENDREL\n"
             "$SUBCASE = 1\tSubcase 1\n");
}

// ---- value records of any length

// A record longer than one write's worth of values, and one shorter than
// the six I-DEAS pads to, against the printf fields they stand in for.
TEST_F(ForeignPost, ValueRecordsOfAnyLengthAsPrintfWritesThem) {
   std::vector<double> values;
   // Signs alternate and the sizes run from about 5.7e-9 to 2.0e7, so both exponent signs and a
   // range of leading digits are covered.
   for (int k = 0; k < 19; k++) values.push_back((k % 2 ? -1 : 1) * std::pow(7.3, k - 9) / 3.0);
   // Two values that are easily printed wrongly by hand-made formatting: a negative zero, whose
   // sign printf keeps, and a number at the edge of rounding to five decimals, where a carry would
   // change the exponent. Only the run of 19 values reaches them.
   values[4] = -0.0, values[11] = 9.999995e-01;
   const struct {
      int         format, wide;
      const char *head, *field;
      bool        six_at_least;
   } cases[] = {{1, 0, "%10d%10d\n", "%13.5e", true},
                {8, 0, "%8d ", "%14.5e", false},
                {8, 1, "%8d ", "%17.8e", false}};
   for (const auto &c : cases)
      for (const int n : {2, 19}) {
         select_format(c.format, c.wide);
         char field[64];
         // Both arguments are passed for all heads; a format with a single field ignores the
         // second. For I-DEAS the expected count is 6 with 2 values as well as with 19.
         snprintf(field, sizeof field, c.head, 4321, 6);
         std::string expected = field;
         const int padded = c.six_at_least ? std::max(n, 6) : n;
         for (int k = 0; k < padded; k++) {
            snprintf(field, sizeof field, c.field, k < n ? values[(size_t)k] : 0.0);
            expected += field;
         }
         expected += "\n";
         EXPECT_EQ(written([&](FILE *f) {
                      output_file_type.write_eval_data(f, 4321, n, values.data(), 8);
                   }),
                   expected)
             << c.format << " " << c.wide << " " << n;
      }
}

// ---- MERIX

TEST_F(ForeignPost, MerixCollectsAStepAndWritesABlockPerComponent) {
   select_format(6, 0);
   const _FILE_TYPE &t = output_file_type;
   // Seven displacement records: four blocks of 3, 3 and 1 pairs, the
   // fourth of the magnitudes.
   std::vector<std::string> lines = lines_of(written([&](FILE *f) {
      // Room is asked for nine nodes with three values, but seven records follow; only the stored
      // ones are printed. Nothing is written until post_data_output, because a block per component
      // needs the values of all nodes first.
      t.set_stored_area(0, 0, 9, 3, 0, 1);
      for (int node = 1; node <= 7; node++) {
         double d[3] = {3.0 * node, 4.0 * node, 0.0};
         t.write_disp_data(f, node, d);
      }
      t.post_data_output(f, 1, "DISP", 100, 1, 0.0);
   }));
   // A block is a header, the pairs three to a line and an empty line: seven pairs take three
   // lines, so five lines per block and 20 in all. Node 7 holds (21, 28, 0), whose magnitude 35
   // closes the fourth block.
   ASSERT_EQ(lines.size(), 4u * 5u);
   EXPECT_EQ(lines[0], "disp-x          10  0.00000e+00");
   EXPECT_EQ(lines[3], "       7  2.10000e+01");
   EXPECT_EQ(lines[4], "");
   EXPECT_EQ(lines[15], "disp-sqr        10  0.00000e+00");
   EXPECT_EQ(lines[18], "       7  3.50000e+01");
   // Element records: the current's first block, then the node block; a
   // component past the tag's names and a tag outside the table are named
   // by the tag and the component number.
   lines = lines_of(written([&](FILE *f) {
      t.set_stored_area(2, 5, 0, 0, 1, 0);
      double j[5] = {1, 2, 3, 4, 5};
      t.write_eval_data(f, 11, 5, j, 8);
      t.write_eval_data(f, 12, 5, j, 8);
      t.post_data_output(f, 1, "CURR", 10, 2, 0.0);
      t.set_stored_area(1, 6, 0, 0, 1, 0);
      double h[6] = {1, 2, 3, 4, 5, 6};
      t.write_eval_data(f, 5, 6, h, 8);
      t.post_data_output(f, 1, "HEATING", 130, 0, 0.0);
   }));
   EXPECT_EQ(lines[0], "J-X             11  0.00000e+00");
   EXPECT_EQ(lines[1], "      11  1.00000e+00      12  1.00000e+00");
   EXPECT_EQ(lines[12], "Q               11  0.00000e+00");
   EXPECT_EQ(lines[15], "HEATI-1         11  0.00000e+00");
   EXPECT_EQ(lines[30], "HEATI-6         11  0.00000e+00");
   EXPECT_EQ(written([](FILE *f) { MERIX_write_step_header(f, 2, 0.5); }),
             "       2  5.00000e-01       0       2  0.00000e+00\n");
   EXPECT_EQ(written(MERIX_write_step_end), "!\n");
}

// The component blocks of one step's six quantities: four per vector
// quantity and side, five for the current's side and for the magnetic node
// side of a two-dimensional run; the displacement counts once; the surface
// current only with impedance elements.
TEST_F(ForeignPost, MerixBlocksPerStep) {
   // In the first row the sum is magnetic elements 4 and nodes 4, current 5 on both sides,
   // displacement 4, then 8 for each of the two forces, 38 in all. Geometry 4 with one layer
   // counts as two-dimensional and gives 5 on the node side; with two layers it gives 4. Impedance
   // elements add 4 per side to the current.
   const struct {
      const char *what;
      int         magnetic, current, disp, J_B, nodal, elem_out, node_out, geometry, layers;
      int         impedance, blocks;
   } cases[] = {
       {"every switch, both sides, 3-D", 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 4 + 4 + 10 + 4 + 8 + 8},
       {"planar extrusion", 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 4 + 5},
       {"layers: one", 1, 0, 0, 0, 0, 0, 1, 4, 1, 0, 5},
       {"layers: two", 1, 0, 0, 0, 0, 0, 1, 4, 2, 0, 4},
       {"elements only", 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 4 + 5 + 4 + 4},
       {"surface current", 0, 1, 0, 0, 0, 1, 1, 0, 0, 3, 10 + 8},
       {"displacement without sides", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4},
   };
   // The fixture's own TearDown does not reset the geometry, so it is saved here and put back at
   // the end. The checks in the loop are EXPECT and not ASSERT, so a failing row still reaches the
   // restoring lines.
   const _GEOMETRY_2D kept = geometry_2D;
   for (const auto &c : cases) {
      post_file_out = _POST_FILE_OUT{};
      post_file_out.MAGNETIC = c.magnetic, post_file_out.CURRENT = c.current;
      post_file_out.DISP = c.disp, post_file_out.FORCE_J_B = c.J_B;
      post_file_out.FORCE_NODAL = c.nodal;
      post_file_out.ELEM_OUT = c.elem_out, post_file_out.NODE_OUT = c.node_out;
      geometry_2D.GEOMETRY = c.geometry, geometry_2D.NO_LAYERS = c.layers;
      no_layers_2D_to_3D = c.layers;
      no_impedance_elements = c.impedance;
      EXPECT_EQ(get_MERIX_output_data_no(), c.blocks) << c.what;
      // The count is also left in a global, which has to agree with the value just returned.
      EXPECT_EQ(no_of_output_data, c.blocks) << c.what;
   }
   geometry_2D = kept;
   no_layers_2D_to_3D = 0;
   no_impedance_elements = 0;
}

TEST_F(ForeignPost, MerixGeometryRecords) {
   select_format(6, 0);
   int nodes[20];
   for (int k = 0; k < 20; k++) nodes[k] = k + 1;
   const std::vector<std::string> lines = lines_of(written([&](FILE *f) {
      output_file_type.write_file_header(f, 1);
      output_file_type.write_v_element(f, 4, HEXA_N20E12, nodes, 2, 0.0);
   }));
   ASSERT_EQ(lines.size(), 5u);
   // The mark EXPA ends in column 80: 15 characters of title, 61 blanks and 4.
   EXPECT_EQ(lines[0], "VLT3D-PQ OUTPUT" + std::string(61, ' ') + "EXPA");
   EXPECT_EQ(lines[1], "       4    3200       2");
   // Nodes go nine to a line in eight-column fields: 20 nodes split as 9, 9 and 2, giving 72, 72
   // and 16 columns.
   EXPECT_EQ(lines[2].size(), 72u);
   EXPECT_EQ(lines[3].size(), 72u);
   EXPECT_EQ(lines[4].size(), 16u);
}

// ---- PLOVE

std::string plove_nodes(const std::vector<int> &numbers) {
   // Right-aligns numbers in eight columns, as "%8d" would. A number must have at most eight
   // digits, or the unsigned subtraction wraps around and the string constructor throws.
   std::string text;
   for (int n : numbers) text += std::string(8 - std::to_string(n).size(), ' ') + std::to_string(n);
   return text;
}

TEST_F(ForeignPost, PloveModelLines) {
   select_format(4, 0);
   const _FILE_TYPE &t = output_file_type;
   // The test build's clock stands at 2001-02-03 04:05:06.
   EXPECT_EQ(written([&](FILE *f) { t.write_file_header(f, 1); }),
             " 1\nVERSION  12.0 DATE 2001/02/03 TIME  4:05:06\n 2\n"
             " ***** Zendrel Results *****\n 3\n \n");
   double xyz[3] = {0.5, -2.0, 300.0};
   EXPECT_EQ(written([&](FILE *f) { t.write_node(f, 12, xyz); }),
             "        12       0       0  000000         5.00000e-01 -2.00000e+00  3.00000e+02\n");
   int nodes[20];
   for (int k = 0; k < 20; k++) nodes[k] = k + 1;
   const std::string blanks(8, ' ');
   // As nodes[k] is k + 1, the lists show the order PLOVE takes the nodes in. For the 15-node
   // prism that is one triangle with corners and midsides alternating, then 13 to 15, then the
   // other triangle in the same way.
   const struct {
      _V_ELEMENT_TYPE         *kind;
      std::vector<std::string> lines;
   } cases[] = {
       // Six nodes fill the first line; the seventh starts a line of eight
       // blanks; fifteen end with one line feed; twenty take 6, 9 and 5.
       {PRISM_N6E9, {"         7   306       3       3" + plove_nodes({1, 2, 3, 4, 5, 6})}},
       {HEXA_N8E12,
        {"         7   308       3       3" + plove_nodes({1, 2, 3, 4, 5, 6}),
         blanks + plove_nodes({7, 8})}},
       {PRISM_N15E9,
        {"         7   315       3       3" + plove_nodes({1, 7, 2, 8, 3, 9}),
         blanks + plove_nodes({13, 14, 15, 4, 10, 5, 11, 6, 12})}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.kind->name);
      EXPECT_EQ(lines_of(written([&](FILE *f) { t.write_v_element(f, 7, c.kind, nodes, 3, 0.0); })),
                c.lines);
   }
   std::vector<std::string> lines = lines_of(
       written([&](FILE *f) { t.write_v_element(f, 8, HEXA_N20E12, nodes, 3, 0.0); }));
   ASSERT_EQ(lines.size(), 3u);
   EXPECT_EQ(lines[1].size(), 8u + 9 * 8);
   EXPECT_EQ(lines[2].size(), 8u + 5 * 8);
   EXPECT_EQ(written([&](FILE *f) { t.write_s_element(f, 9, QUAD_N4E4, nodes, 4); }),
             "         9   204       4       4" + plove_nodes({1, 2, 3, 4}) + "\n");
   EXPECT_EQ(written([&](FILE *f) { t.write_l_element(f, 10, nodes, 5); }),
             "        10   102       5       5       1       2\n");
   // The four calls give three lines: 12 opens the nodes, -1 closes them and 13 opens the
   // elements, while write_terminator2 adds nothing.
   EXPECT_EQ(written([&](FILE *f) {
                t.write_node_header(f);
                t.write_terminator(f);
                t.write_v_element_header(f);
                t.write_terminator2(f);
             }),
             "12\n-1\n13\n");
}

// The blocks of a quantity's step from what the table collected: element
// lines carry the type code given with the values; a step without records
// still writes its header and end.
TEST_F(ForeignPost, PloveResultBlocks) {
   select_format(4, 0);
   const _FILE_TYPE &t = output_file_type;
   double B[4] = {3.0, 4.0, 0.0, 5.0};
   std::vector<std::string> lines = lines_of(written([&](FILE *f) {
      t.set_stored_area(1, 4, 1, 4, 1, 1);
      t.write_eval_data(f, 12, 4, B, 308);
      t.write_nval_data(f, 5, 4, B);
      // The last number of a triple is the first component to print: a vector at 0 takes the first
      // three stored values, a scalar at 3 takes the fourth, here the 5. Element blocks come
      // before node blocks, and the leading numbers 95 to 92 tell element vector, element scalar,
      // node vector and node scalar apart.
      PLOVE_write_step_end(f, 0.5, {{3, PLOVE_ELEMENT_VECTOR, 0}, {3, PLOVE_ELEMENT_SCALAR, 3}},
                           {{4, PLOVE_NODE_VECTOR, 0}, {101, PLOVE_NODE_SCALAR, 3}});
   }));
   const std::vector<std::string> expected = {
       "95       3 B -E-", "         1     4", "    5.00000e-01",
       "        12   308              3.00000e+00  4.00000e+00  0.00000e+00", "-1",
       "94       3 B -E-", "         1     4", "    5.00000e-01",
       "        12   308              5.00000e+00", "-1",
       "93       4 B -N-", "         1     4", "    5.00000e-01",
       "         5       3.00000e+00  4.00000e+00  0.00000e+00", "-1",
       "92     101 Phi -N-", "         1     4", "    5.00000e-01",
       "         5       5.00000e+00", "-1"};
   EXPECT_EQ(lines, expected);

   // Without NODE_OUT only the element blocks; an empty step's block is its
   // header and end.
   post_file_out.NODE_OUT = 0;
   // Switched off by hand because select_format turns it on, and turned on again below for the
   // displacement.
   lines = lines_of(written([&](FILE *f) {
      t.set_stored_area(0, 4, 0, 4, 1, 0);
      PLOVE_force_J_B(f, 0.25);
   }));
   EXPECT_EQ(lines, (std::vector<std::string>{"95       6 JxB -E-", "         1     4",
                                              "    2.50000e-01", "-1"}));

   // A displacement kept with four values: x, y, z and 0.
   post_file_out.NODE_OUT = 1;
   double d[3] = {1.0, -2.0, 3.0};
   lines = lines_of(written([&](FILE *f) {
      t.set_stored_area(0, 0, 1, 4, 0, 1);
      t.write_disp_data(f, 7, d);
      PLOVE_write_step_end(f, 0.0, {}, {{10, PLOVE_NODE_VECTOR, 1}, {10, PLOVE_NODE_SCALAR, 3}});
   }));
   EXPECT_EQ(lines[0], "93      10 Dispacement -N-");
   EXPECT_EQ(lines[3], "         7      -2.00000e+00  3.00000e+00  0.00000e+00");
   EXPECT_EQ(lines[8], "         7       0.00000e+00");
}

// The file ends with "99" once, however often it is closed.
TEST_F(ForeignPost, PloveFileEndsOnce) {
   select_format(4, 0);
   _FFILE *file = ffile_create("plove_post", TEXT_FILE);
   // The node header gives the file some content first, so the check also shows that ending the
   // file adds to what is there.
   output_file_type.write_node_header(ffile_open(file, "w"));
   output_file_type.file_terminator(file);
   output_file_type.file_terminator(file);
   ffile_free(&file);
   EXPECT_EQ(read_whole_file(dir.file("plove_post")), "12\n99\n");
}

// ---- FEMAP

// The stored values of one quantity as block 1051, its lines after the
// block number.
std::vector<std::string> femap_block(const std::vector<int> &numbers, int no_data, int kind,
                                     bool nodes) {
   // Stores one record per number on the chosen side only and gives the other side no room. The
   // first three values of a record have magnitude 5 times its number, which makes the derived
   // magnitudes easy to predict. The fourth value is not used by callers asking for one or three.
   std::string text = written([&](FILE *f) {
      const _FILE_TYPE &t = output_file_type;
      const int         n = (int)numbers.size();
      t.set_stored_area(nodes ? 0 : n, nodes ? 0 : no_data, nodes ? n : 0, nodes ? no_data : 0,
                        1, 1);
      for (int number : numbers) {
         double values[4] = {3.0 * number, 4.0 * number, 0.0, 1.0};
         if (nodes) t.write_nval_data(f, number, no_data, values);
         else t.write_eval_data(f, number, no_data, values, 8);
      }
      t.post_data_output(f, 7, "BMAG", 30, kind, 0.0);
   });
   return lines_of(text);
}

TEST_F(ForeignPost, FemapValueRuns) {
   select_format(5, 0);
   std::vector<int> numbers;
   for (int k = 1; k <= 1500; k++) numbers.push_back(k);
   std::vector<std::string> lines = femap_block(numbers, 1, 0, false);
   // "   -1", "  1051", the vector's seven lines, then the runs.
   EXPECT_EQ(lines[2], "7, 60031,1,");
   EXPECT_EQ(lines[3], "BMAG-elem-1");
   EXPECT_EQ(lines[9], "1,1000,3.00000e+00,6.00000e+00,9.00000e+00,1.20000e+01,1.50000e+01,"
                       "1.80000e+01,2.10000e+01,2.40000e+01,");
   // 1000 values: eight, then 99 lines of ten and one of two.
   EXPECT_EQ(lines[9 + 1 + 99], "2.99700e+03,3.00000e+03,");
   // A run ends after 1000 values even when the numbers continue, so 1500 consecutive elements
   // need a second run from 1001.
   EXPECT_EQ(lines[9 + 1 + 99 + 1].substr(0, 10), "1001,1500,");
   EXPECT_EQ(lines[lines.size() - 2], "-1,0.,");
   EXPECT_EQ(lines.back(), "   -1");

   // A gap in the numbers also ends a run: 5 to 7 are consecutive and share one, while 10 opens
   // its own with equal first and last number.
   lines = femap_block({5, 6, 7, 10}, 1, 0, false);
   EXPECT_EQ(lines[9], "5,7,1.50000e+01,1.80000e+01,2.10000e+01,");
   EXPECT_EQ(lines[10], "10,10,3.00000e+01,");
   EXPECT_EQ(lines[11], "-1,0.,");

   // Three node values: a fourth vector of magnitudes pointing to the three.
   lines = femap_block({1, 2}, 3, 2, true);
   ASSERT_EQ(lines.size(), 2u + 4u * 9u + 1u);
   EXPECT_EQ(lines[2 + 27], "7, 34,1,");
   EXPECT_EQ(lines[2 + 27 + 3], "31,32,33,0,0,0,0,0,0,0,");
   EXPECT_EQ(lines[2 + 27 + 6], "0,1,1,");
   EXPECT_EQ(lines[2 + 27 + 7], "1,2,5.00000e+00,1.00000e+01,");
}

TEST_F(ForeignPost, FemapElementsAndProperties) {
   select_format(5, 0);
   int nodes[20];
   for (int k = 0; k < 20; k++) nodes[k] = k + 1;
   std::vector<std::string> lines = lines_of(written([&](FILE *f) {
      output_file_type.write_s_element(f, 3, TRIANGLE_N6E6, nodes, 9);
   }));
   ASSERT_EQ(lines.size(), 7u);
   char first[64];
   // The topology number is read from the element table, and the check after it pins that entry to
   // 3, so a change in the table cannot pass by altering both sides of the comparison.
   snprintf(first, sizeof first, "3,124,9,0,%d,1,0,0,", TRIANGLE_N6E6->FEMAP_topology);
   EXPECT_EQ(TRIANGLE_N6E6->FEMAP_topology, 3);
   EXPECT_EQ(lines[0], first);
   // The second number of a pair selects the kind of property: 3 gives Solid, 2 Plate and 1 Rod,
   // written in the order given.
   lines = lines_of(written([](FILE *f) {
      FEMAP_write_Properties(f, {{1, 3}, {2, 2}, {4, 1}, {9, 2}});
   }));
   std::vector<std::string> names;
   // Only the lines naming a kind are picked out, so the rest of the property record can change
   // without touching this check.
   for (const std::string &l : lines)
      if (l == "Solid" || l == "Plate" || l == "Rod") names.push_back(l);
   EXPECT_EQ(names, (std::vector<std::string>{"Solid", "Plate", "Plate", "Rod"}));
}

}  // namespace
