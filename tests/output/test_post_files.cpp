// The native post files on a numbered fixture mesh of every first-order
// kind (hexahedron, prism, tetrahedron, pyramid, pyramid read as a prism,
// an insulating hexahedron) and one quadrilateral surface element: the
// geometry file under every selection and width and its trip back through
// the native mesh reader, the element listing, and the result blocks of
// the magnetic, current, electric, magnetization and force files against
// closed forms of linear potentials.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io/MERIX_post.h"
#include "io/file_type.h"
#include "io/foreign_post.h"
#include "material/material.h"
#include "mesh/field_test_support.h"
#include "output/heat_post.h"
#include "output/post_file.h"
#include "output/transient_output_fft_control.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "source/coil_block.h"
#include "source/coil_element.h"
#include "source/field_sources.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {

// Three components of unequal size and mixed sign, so that a swapped axis or a lost sign changes a
// printed record. The magnitude is sqrt(0.16 + 1.21 + 0.5625), about 1.39014, which a magnetic
// record prints as its fourth value.
const double B0[3] = {0.4, -1.1, 0.75};   // T
// Compared with whole lines, so the eight columns must match exactly; a line such as "      -1  "
// with trailing blanks would not end a block in blocks_of.
const char  *TERMINATOR = "      -1";

// The line breaks are dropped and a final newline adds no extra entry: "a\n\n" gives "a" and "". A
// last entry that is empty therefore stands for a blank line really written, which the tests of
// the table forms use to check the end of a step.
std::vector<std::string> lines_of(const std::string &text) {
   std::vector<std::string> lines;
   std::istringstream       in(text);
   for (std::string line; std::getline(in, line);) lines.push_back(line);
   return lines;
}

// skip is a count of columns, 8 past a number field, and the line must be at least that long or
// substr throws. The rest is split at blanks, which works for fields of 13 columns because
// "-1.10000e+00" takes 12 and leaves one blank. strtod also accepts "nan", and a word that is no
// number counts as 0.
std::vector<double> numbers_after(const std::string &line, size_t skip) {
   std::istringstream  in(line.substr(skip));
   std::vector<double> values;
   for (std::string word; in >> word;) values.push_back(std::strtod(word.c_str(), nullptr));
   return values;
}

// The blocks of a KORVA file: the card line and the lines up to its
// terminator (a STEP card has one data line and no terminator).
struct BLOCK {
   std::string              card;
   std::vector<std::string> lines;
};
// k is shared by both loops: the inner one stops on the terminator and the outer k++ then steps to
// the next card. A block whose terminator is absent runs to the end of the text, so a lost
// terminator shows up as a wrong number of blocks.
std::vector<BLOCK> blocks_of(const std::string &text) {
   std::vector<BLOCK>       blocks;
   std::vector<std::string> lines = lines_of(text);
   for (size_t k = 0; k < lines.size(); k++) {
      BLOCK b;
      b.card = lines[k];
      if (b.card.compare(0, 4, "STEP") == 0) {
         // The data line is taken without a search for a terminator; searching for one would
         // swallow the blocks that follow the STEP card. The card must be followed by its data
         // line.
         b.lines.push_back(lines[++k]);
      } else {
         while (++k < lines.size() && lines[k] != TERMINATOR) b.lines.push_back(lines[k]);
      }
      blocks.push_back(b);
   }
   return blocks;
}

// The records of a CONC block read as the free-format reader reads them;
// under the volume-form card ("CONC    (3I8,12X,20I8)" ...) the 12 columns
// of a volume record's volume are left out first.
struct RECORD {
   // The last two digits of code are the number of nodes: 308 has 8 and 204 has 4. property is the
   // material id of a volume element or the property number of a surface element.
   int              number, code, property;
   std::vector<int> nodes;
};
std::vector<RECORD> records_of(const BLOCK &conc) {
   // The card alone decides the form. A width of 12 or 8 is that of the integer fields in front of
   // the volume, and 0 means that the records hold no volume and are parsed as they stand.
   const size_t width = conc.card.find("(3I12,12X") != std::string::npos ? 12
                        : conc.card.find("(3I8,12X") != std::string::npos ? 8
                                                                            : 0;
   std::string all;
   for (std::string l : conc.lines) {
      // The code is right-justified in the second field, so its hundreds digit is at index 2 *
      // width - 3. With width 8, "     308" fills indices 8 to 15 and the 3 is at 13; the 12
      // volume columns then start at 24. A surface record has a 2 there (204) and keeps all its
      // columns. Left in place, a volume would stop the integer extraction.
      if (width != 0 && l.size() > 3 * width && l[2 * width - 3] == '3') l.erase(3 * width, 12);
      // Joined into one stream because extraction skips line breaks, so a record continued on a
      // second line reads like one on a single line.
      all += l + "\n";
   }
   std::istringstream  in(all);
   std::vector<RECORD> records;
   RECORD              r;
   while (in >> r.number >> r.code >> r.property) {
      // The size is set anew for each record because r is reused: after a 308 record with 8 nodes,
      // a 204 record must shrink the list to 4 or it would take in the start of the next record.
      r.nodes.assign((size_t)(r.code % 100), 0);
      for (int &n : r.nodes) in >> n;
      records.push_back(r);
   }
   return records;
}

// ZENDREL_GOLDEN_DIR is a macro the build must define as a string.
std::string golden_path(const std::string &name) { return std::string(ZENDREL_GOLDEN_DIR) + "/" + name; }

// Compares with the golden file; ZENDREL_WRITE_GOLDEN=1 writes it instead.
void expect_golden(const std::string &text, const std::string &name) {
   // Only the presence of the variable counts, so a value of 0 also writes. The comparison below
   // then reads back what was just written, and a run in this mode proves nothing about the text;
   // the changed golden files have to be inspected by hand.
   if (getenv("ZENDREL_WRITE_GOLDEN") != nullptr) write_whole_file(golden_path(name), text);
   EXPECT_EQ(text, read_whole_file(golden_path(name))) << name;
}

// Puts the global post options into a known state around each test and offers the steps the tests
// share: build_fixture for the model, select for the materials written, geometry_file and
// step_file to write a file and return its text. The options are globals that outlast a test, so a
// test may change them freely as long as whatever it points them to lives until TearDown.
class PostFiles : public FieldRun {
 protected:
   // The options are cleared before anything is set. set_file_type takes no argument and works
   // from post_data_file, so it comes after the assignment of format 2. With ELEM_OUT and NODE_OUT
   // both 1, a result step has an element block and a node block after its STEP card.
   void SetUp() override {
      FieldRun::SetUp();
      post_file_out = _POST_FILE_OUT{};
      post_file_out.ELEM_OUT = post_file_out.NODE_OUT = 1;
      post_data_file = 2;
      ffile_post_set(2);
      set_file_type();
      build_fixture();
   }
   // Clearing post_file_out also drops mat_nos, which points into output_list and would dangle
   // once the fixture object is gone.
   void TearDown() override {
      post_file_out = _POST_FILE_OUT{};
      post_data_file = 0;
      FieldRun::TearDown();
   }

   // The fixture with a quadrilateral (element 7, property 9) on the bottom
   // face of the first hexahedron, or with the surface records given.
   void build_fixture(const std::string &surfaces = "7 204 9 101 102 103 104\n") {
      // A surface record is number, code, property and nodes. The default takes number 7 because
      // the volume elements are 1 to 6, and nodes 101 to 104 belong to element 1, so it adds no
      // node of its own.
      fixture = first_order_elements();
      std::string text = korva_text(fixture);
      // The text must end with the terminator line of the element block. Inserting that many
      // characters before the end puts the surface records inside the block; appended after it
      // they would be read as something else.
      text.insert(text.size() - strlen("      -1\n"), surfaces);
      // The volumes are set after this call because it creates the elements. v_elements[k] is
      // matched with fixture[k], which relies on the reader keeping the order of the records.
      read_back(text);
      // The element-matrix step, which this fixture skips, sets the volumes.
      for (int k = 0; k < no_v_elements; k++) v_elements[k].volume = fixture[(size_t)k].volume();
      number();
   }

   // count follows the option's sign rule: 0 writes every material, a positive count writes the
   // listed ones and a negative count leaves the listed ones out. With {1}, count 1 gives elements
   // 1, 3 and 5, and -1 gives 2, 4 and 6. The list is kept in a member because post_file_out
   // stores a bare pointer to it, and set_file_output_mats comes last since it reads these
   // options.
   void select(int count, std::vector<int> list) {
      output_list = list;
      post_file_out.NUMBER_OUTPUT_MATS = count;
      post_file_out.mat_nos = output_list.data();
      set_file_output_mats();
   }

   // Writes in the form output_file_type holds at the moment, so a test that changes
   // post_data_file must call set_file_type first. WIDE, SUF_OPTION and the selection are likewise
   // taken from the globals.
   std::string geometry_file() {
      output_geom_file(global_model, output_file_type);
      return read_whole_file(dir.file("post_geom"));
   }

   // One step of a quantity file, opened and closed as the output pass does.
   template <typename WRITE>
   std::string step_file(_FFILE *&file, postfile_type kind, WRITE write) {
      // file is a reference to the global pointer because both the open and the close return the
      // pointer to keep.
      file = post_file_open(file, kind);
      write(file->stream);
      // The name is copied before the close, since the close hands back another pointer and the
      // old record is not to be relied on after it. The final ffile_post_set(2) puts the file set
      // back to format 2, so a test of another format has to choose its own set again before each
      // call.
      const std::string name = file->name;
      file = post_file_close(file);
      ffile_post_set(2);
      return read_whole_file(dir.file(name));
   }

   // Searches by the printed number, which differs from the position once a test renumbers an
   // element. The surface elements are not among v_elements, so 7 gives a null pointer here.
   const _V_ELEMENT *element_numbered(int number) {
      for (int k = 0; k < no_v_elements; k++)
         if (v_elements[k].number == number) return &v_elements[k];
      return nullptr;
   }
   const _NODE *node_numbered(int number) {
      for (int k = 0; k < no_nodes; k++)
         if (nodes[k].number == number) return &nodes[k];
      return nullptr;
   }

   std::vector<int> output_list;
};

// ---- geometry

struct SELECTION_CASE {
   // The pair (count, list) goes to select unchanged. suf_option 1 adds the surface elements to
   // the written ones, whatever the material selection says.
   int              count;
   std::vector<int> list;
   int              suf_option;
   std::set<int>    elements;   // written, in any order
};

// Each pass writes the geometry under one set of options, checks the text itself and then reads it
// back. Format 2 runs 3 widths with 6 selections and format 15 runs 3 widths with the one
// selection that writes all seven elements, 21 passes in all.
TEST_F(PostFiles, GeometrySelectionAndRoundTripAtEveryWidthAndForm) {
   const SELECTION_CASE cases[] = {
       {0, {}, 0, {1, 2, 3, 4, 5, 6}},
       {0, {}, 1, {1, 2, 3, 4, 5, 6, 7}},
       {1, {1}, 0, {1, 3, 5}},
       {1, {1}, 1, {1, 3, 5, 7}},
       {-1, {1}, 0, {2, 4, 6}},
       // The surface element brings its nodes though its hexahedron stays out.
       {-1, {1}, 1, {2, 4, 6, 7}},
   };
   for (int format : {2, 15})
   for (int wide : {0, 1, 2})
      for (const SELECTION_CASE &c : cases) {
         // The volume form at every width, on the selection of every kind.
         if (format == 15 && (c.count != 0 || c.suf_option != 1)) continue;
         SCOPED_TRACE("POST_DATA_FILE " + std::to_string(format) + ", WIDE " +
                      std::to_string(wide) + ", count " + std::to_string(c.count) +
                      ", SUF_OPTION " + std::to_string(c.suf_option));
         // The options are globals carried over from the pass before, so all of them are set
         // again, and set_file_type follows the format it reads.
         post_data_file = format;
         set_file_type();
         post_file_out.WIDE = wide;
         post_file_out.SUF_OPTION = c.suf_option;
         select(c.count, c.list);
         const std::string        text = geometry_file();
         const std::vector<BLOCK> blocks = blocks_of(text);
         // A nodal block and a CONC block. The check must stop the test, because the lines below
         // index both.
         ASSERT_EQ(blocks.size(), 2u);
         // Every node of a written element once, and no other.
         std::set<int>       expected_nodes;
         std::vector<RECORD> records = records_of(blocks[1]);
         std::set<int>       written;
         for (const RECORD &r : records) {
            written.insert(r.number);
            expected_nodes.insert(r.nodes.begin(), r.nodes.end());
         }
         EXPECT_EQ(written, c.elements);
         // The set comparison above would hide an element written twice; the count of records
         // shows it. The node lines are checked in the same two steps, as a set and by number.
         EXPECT_EQ(records.size(), c.elements.size());
         std::vector<int> node_lines;
         for (const std::string &l : blocks[0].lines) node_lines.push_back(std::atoi(l.c_str()));
         EXPECT_EQ(std::set<int>(node_lines.begin(), node_lines.end()), expected_nodes);
         EXPECT_EQ(node_lines.size(), expected_nodes.size());
         for (const RECORD &r : records) {
            // Element 7 is the quadrilateral. It has no _V_ELEMENT, so its code and property are
            // compared with the record that build_fixture inserted, and the lookup below is
            // skipped.
            if (r.number == 7) {
               EXPECT_EQ(r.code, 204);
               EXPECT_EQ(r.property, 9);
               continue;
            }
            const _V_ELEMENT *e = element_numbered(r.number);
            EXPECT_EQ(r.code, e->type->KORVA_type);
            EXPECT_EQ(r.property, e->material->id);
         }

         // Read back by the native reader in a child: same elements, kinds,
         // materials and nodes, coordinates to the printed precision.
         const double tolerance = wide == 0 ? 5e-6 : 5e-9;
         struct NODE_XYZ {
            int    number;
            double x, y, z;
         };
         // The coordinates are copied as plain values before the child runs, so the comparison
         // holds against the model that was written and not against nodes that the child's own
         // read may replace.
         std::vector<NODE_XYZ> truth;
         for (int k = 0; k < no_nodes; k++)
            truth.push_back({nodes[k].number, nodes[k].x, nodes[k].y, nodes[k].z});
         // The child prints a line for each difference and then the two element counts. The parent
         // compares the whole output, so a single extra line fails: for the selection {2, 4, 6, 7}
         // it must be exactly "3 1" and a newline.
         const ChildResult child = run_in_child([&] {
            _MESHED_MODEL *m = read(text);
            for (int k = 0; k < m->no_nodes; k++) {
               const _NODE *n = &m->nodes[k];
               bool found = false;
               for (const NODE_XYZ &t : truth) {
                  if (t.number != n->number) continue;
                  found = true;
                  // The printed digits are relative to the size of a number, so the allowance
                  // grows with the distance from the origin but does not fall below that of
                  // distance 1. A node at distance 3 may move by 1.5e-5 at width 0.
                  const double scale = std::max(1.0, std::hypot(t.x, t.y, t.z));
                  if (std::fabs(n->x - t.x) > tolerance * scale ||
                      std::fabs(n->y - t.y) > tolerance * scale ||
                      std::fabs(n->z - t.z) > tolerance * scale)
                     printf("node %d moved\n", n->number);
               }
               if (!found) printf("node %d is new\n", n->number);
            }
            for (int k = 0; k < m->no_v_elements; k++) {
               const _V_ELEMENT *e = &m->v_elements[k];
               // Looked up by number, not by position: with the selection {2, 4, 6} the first
               // element read back is number 2 and belongs to fixture[1].
               const FIXTURE_ELEMENT &f = fixture[(size_t)e->number - 1];
               if (e->type->KORVA_type != f.type->KORVA_type || material_id_of(e) != f.material)
                  printf("element %d changed\n", e->number);
               for (int j = 0; j < e->type->no_nodes; j++) {
                  // Element k's local node i is node 100 k + i + 1 in the fixture.
                  const int base = 100 * e->number;
                  if (e->nodes[j]->number <= base || e->nodes[j]->number > base + 20)
                     printf("element %d node %d\n", e->number, e->nodes[j]->number);
               }
            }
            printf("%d %d\n", m->no_v_elements, m->no_input_s_elements);
         });
         EXPECT_EQ(child.status, 0) << child.err;
         // The set holds volume and surface elements together, while the model counts them apart,
         // so the 7 is taken out of the first count and becomes the second.
         const int no_surface = c.elements.count(7) ? 1 : 0;
         EXPECT_EQ(child.out, std::to_string(c.elements.size() - no_surface) + " " +
                                  std::to_string(no_surface) + "\n");
      }
}

// Pins the exact text, columns and spacing included, which the number-based checks above do not
// see. The options build up through the test: the two files of width 0 must be written before WIDE
// and the format change.
TEST_F(PostFiles, GeometryGoldenFiles) {
   select(0, {});
   post_file_out.SUF_OPTION = 1;
   expect_golden(geometry_file(), "post_geom_wide0");
   post_file_out.ELEM = 2;
   output_v_element_file(global_model);
   expect_golden(read_whole_file(dir.file("elem")), "elem_wide0");
   post_file_out.WIDE = 2;
   post_data_file = 15;
   set_file_type();
   expect_golden(geometry_file(), "post_geom_volumes_wide2");
}

// SUF_OPTION stays 0 from the set-up, so the block holds volume elements only; a record of element
// 7 would index past the six entries of fixture.
TEST_F(PostFiles, VolumeFormListsTheElementVolumes) {
   post_data_file = 15;
   set_file_type();
   select(0, {});
   const std::vector<BLOCK> blocks = blocks_of(geometry_file());
   ASSERT_EQ(blocks.size(), 2u);
   EXPECT_EQ(blocks[1].card, "CONC    (3I8,12X,20I8)");
   for (const std::string &line : blocks[1].lines) {
      const int number = std::atoi(line.substr(0, 8).c_str());
      // Three integer fields of 8 columns come first, so the volume starts at column 24 and takes
      // 12. The tolerance is relative because a volume is printed with a fixed number of
      // significant digits.
      const double volume = std::strtod(line.substr(24, 12).c_str(), nullptr);
      EXPECT_NEAR(volume, fixture[(size_t)number - 1].volume(), 5e-6 * volume) << line;
   }
}

TEST_F(PostFiles, PostGeomThatCannotBeOpenedStops) {
   // A directory in the place of the file makes opening it for writing fail for any user, root
   // included, which a file without write permission would not. The writer ends the process with
   // status 1, hence the child.
   mkdir(dir.file("post_geom").c_str(), 0755);
   const ChildResult child = run_in_child([&] {
      select(0, {});
      output_geom_file(global_model, output_file_type);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("****  file post_geom cannot be opened **** \n"), std::string::npos)
       << child.err;
}

// Second-order kinds read from a KORVA file: the ring order of each
// record, and the listing of their volumes.
class QuadraticPostFiles : public MeshRun {
 protected:
   // The base is MeshRun and not PostFiles, so the post options have to be cleared here as well.
   void TearDown() override {
      post_file_out = _POST_FILE_OUT{};
      post_data_file = 0;
      MeshRun::TearDown();
   }
};

TEST_F(QuadraticPostFiles, GeometryGoldenFile) {
   // Each entry is a kind, a material, an origin and a 3 x 3 matrix by rows, whose columns are the
   // images of the reference axes. The matrices are skewed and the elements lie apart, so no two
   // nodes coincide and a wrong ring order changes the golden text.
   const std::vector<FIXTURE_ELEMENT> fixture = {
       {HEXA_N20E12, 1, {0.0, 0.0, 0.0}, {{0.13, 0.02, -0.04}, {0.01, 0.09, 0.03}, {-0.02, 0.025, 0.11}}},
       {PRISM_N15E9, 2, {1.0, 0.1, 0.0}, {{0.3, 0.05, 0.02}, {-0.04, 0.25, 0.01}, {0.03, -0.02, 0.12}}},
       {TETRA_N10E6, 1, {2.0, -0.2, 0.1}, {{0.4, 0.1, -0.05}, {0.02, 0.35, 0.1}, {0.05, -0.1, 0.3}}},
       {PYRAMID_N13E8, 2, {3.0, 0.3, -0.1}, {{0.2, -0.03, 0.02}, {0.04, 0.18, -0.01}, {0.0, 0.05, 0.25}}},
   };
   TestMaterials materials({false, false});
   order_of_node_shape_functions = order_of_edge_shape_functions = 2;
   _MESHED_MODEL *m = read(korva_text(fixture));
   materials.bind(m);
   ASSERT_EQ(m->no_v_elements, 4);
   // Holds the centres the elements point to, three doubles for each. It is sized once, because
   // growing it later would move the storage under those pointers.
   std::vector<double> centres(3 * fixture.size());
   for (int k = 0; k < m->no_v_elements; k++) {
      _V_ELEMENT            *e = &m->v_elements[k];
      const FIXTURE_ELEMENT &f = fixture[(size_t)k];
      ASSERT_EQ(e->type->KORVA_type, f.type->KORVA_type);
      // The volume and the centre are normally results of the element-matrix step, which is not
      // run here, and the listing prints both. The centre is the image of the kind's reference
      // centre under the same affine map that placed its nodes.
      e->volume = f.volume();
      e->center = &centres[3 * (size_t)k];
      for (int c = 0; c < 3; c++)
         e->center[c] = f.origin[c] + f.M[c][0] * f.type->center[0] + f.M[c][1] * f.type->center[1] +
                        f.M[c][2] * f.type->center[2];
   }
   post_data_file = 2;
   post_file_out.ELEM = 2;
   ffile_post_set(2);
   set_file_type();
   set_file_output_mats();
   output_geom_file(m, output_file_type);
   expect_golden(read_whole_file(dir.file("post_geom")), "post_geom_quadratic");
   output_v_element_file(m);
   expect_golden(read_whole_file(dir.file("elem")), "elem_quadratic");
   // The pointers lead into the local vector, so they are cleared before it is destroyed and the
   // tear-down of the model finds none of them.
   for (int k = 0; k < m->no_v_elements; k++) m->v_elements[k].center = nullptr;
}

// ---- coil display meshes

// One COIL source of the given elements, in the global frame.
struct COIL_SOURCE_FIXTURE {
   // kinds and slots are the storage behind external, and external itself is what the global
   // source list points to. The object must therefore stay where it was built: a copy or a move
   // would leave the list pointing at the old one. The coil elements are borrowed and must outlive
   // it.
   std::vector<int>              kinds;
   std::vector<_FIELD_PARAMETER> slots;
   _EXTERNAL_FIELD               external{};
   COIL_SOURCE_FIXTURE(const std::vector<std::pair<int, COIL_ELEMENT *>> &elements) {
      for (const auto &[kind, element] : elements) {
         kinds.push_back(kind);
         slots.push_back(_FIELD_PARAMETER{element, &GLOBAL_COORD, 0, 0, 0, 0});
      }
      // The pointers are taken only after the loop, since a push_back may move the storage of
      // either vector.
      external.no_elements = (int)kinds.size();
      external.field_ids = kinds.data();
      external.field = slots.data();
      // The list is emptied first so that this source is entry 0, which the amplitude test below
      // addresses directly as field_sources.data[0].
      clear_field_sources();
      _FIELD_SOURCE *source = allocate_field_source();
      source->source_type = COIL_SOURCE;
      source->field = &external;
      field_sources.coil_present = 1;
   }
   // Leaves the global list empty and coil_present at 0, so that a later geometry file has the
   // model's two blocks again. Tests that loop over cases build the object inside the loop for the
   // same reason.
   ~COIL_SOURCE_FIXTURE() {
      FREE(&field_sources.data, "data");
      clear_field_sources();
      field_sources.coil_present = 0;
   }
};

// All arcs share one section, radius and centre and start at angle 0; only the span in radians
// varies, so a difference in mesh size comes from the span alone.
ARC_ELEMENT arc_spanning(double span) {
   ARC_ELEMENT arc;
   const double centre[3] = {0.0, 0.0, 0.1};
   arc.Initialize(100.0, centre, 0.2, 0.02, 0.03, 0.0, span);
   return arc;
}

TEST_F(PostFiles, CoilDisplayMeshCounts) {
   // The expected counts follow nodes = 4 * (elements + 1), four corners on each section between
   // and at the ends of the bricks. The closed loop has 24 bricks and 4 * 25 = 100 nodes, so its
   // last section is not shared with its first; the arc over pi has 12 bricks and 4 * 13 = 52
   // nodes.
   Z_SYMMETRIC_LOOP loop;
   loop.current = 10.0, loop.radius = 0.3, loop.radial_width = 0.02, loop.axial_width = 0.04;
   ARC_ELEMENT quarter = arc_spanning(M_PI / 4), half = arc_spanning(M_PI);
   struct CASE {
      int           kind;
      COIL_ELEMENT *element;
      int           elements, nodes;
   } cases[] = {{LOOP_KIND, &loop, 24, 100}, {ARC_KIND, &quarter, 6, 28}, {ARC_KIND, &half, 12, 52}};
   for (const CASE &c : cases) {
      COIL_SOURCE_FIXTURE source({{c.kind, c.element}});
      // Starting at -1 makes an untouched counter fail, where 0 might pass for a result.
      int elements = -1, nodes_count = -1;
      count_coil_data(&elements, &nodes_count);
      EXPECT_EQ(elements, c.elements);
      EXPECT_EQ(nodes_count, c.nodes);
   }
}

TEST_F(PostFiles, CoilDisplayMeshNumbering) {
   Z_SYMMETRIC_LOOP loop;
   loop.current = 10.0, loop.radius = 0.3, loop.radial_width = 0.02, loop.axial_width = 0.04;
   COIL_SOURCE_FIXTURE source({{LOOP_KIND, &loop}});
   select(0, {});
   // Raises the largest node and element numbers so that the start of the coil's numbering can be
   // told from them: it goes on after the next full thousand, 1234 giving 2001 for the first coil
   // node and 999 giving 1001 for the first brick.
   nodes[no_nodes - 1].number = 1234;
   v_elements[no_v_elements - 1].number = 999;
   std::vector<BLOCK> blocks = blocks_of(geometry_file());
   // The model's nodes and elements come first, then the coil's nodes in blocks[2] and its bricks
   // in blocks[3].
   ASSERT_EQ(blocks.size(), 4u);
   ASSERT_EQ(blocks[2].lines.size(), 100u);
   EXPECT_EQ(std::atoi(blocks[2].lines[0].c_str()), 2001);
   EXPECT_EQ(std::atoi(blocks[2].lines[99].c_str()), 2100);
   std::vector<RECORD> bricks = records_of(blocks[3]);
   ASSERT_EQ(bricks.size(), 24u);
   EXPECT_EQ(bricks[0].number, 1001);
   EXPECT_EQ(bricks[0].code, 308);
   // Above the largest material id (3), once per pass of the source.
   EXPECT_EQ(bricks[0].property, 5);
   for (const RECORD &r : bricks)
      for (int n : r.nodes) EXPECT_TRUE(n >= 2001 && n <= 2100) << n;
   // The display points lie on the loop's section.
   for (const std::string &line : blocks[2].lines) {
      const std::vector<double> xyz = numbers_after(line, 8);
      // The section is centred on radius 0.3 with a radial width of 0.02 and an axial width of
      // 0.04, so its corners are at radius 0.3 -+ 0.01 and height -+ 0.02.
      const double rho = std::hypot(xyz[0], xyz[1]);
      EXPECT_TRUE(std::fabs(rho - 0.29) < 1e-5 || std::fabs(rho - 0.31) < 1e-5) << line;
      EXPECT_NEAR(std::fabs(xyz[2]), 0.02, 1e-6) << line;
   }

   // A model without nodes or elements numbers the coil from 1.
   _MESHED_MODEL empty{};
   // The model's own two blocks are still written, empty, so the coil's blocks keep their
   // positions 2 and 3.
   output_geom_file(&empty, output_file_type);
   blocks = blocks_of(read_whole_file(dir.file("post_geom")));
   ASSERT_EQ(blocks.size(), 4u);
   EXPECT_EQ(std::atoi(blocks[2].lines[0].c_str()), 1);
   EXPECT_EQ(records_of(blocks[3])[0].number, 1);

   // With the option set the source is still registered but its blocks are left out of the file.
   post_file_out.COIL_OPTION = 1;
   EXPECT_EQ(blocks_of(geometry_file()).size(), 2u);
}

// The summed source field is cached per output time; once the harmonic
// pass counts new amplitudes in reset_time they are taken at the same time.
TEST_F(PostFiles, SourceFieldCachesFollowTheAmplitudeUnderResetTime) {
   Z_SYMMETRIC_LOOP loop;
   loop.current = 10.0, loop.radius = 0.3, loop.radial_width = 0.02, loop.axial_width = 0.04;
   COIL_SOURCE_FIXTURE source({{LOOP_KIND, &loop}});
   const double time = 0.125;
   const _NODE *node = &nodes[no_nodes - 1];
   double first[3], again[3], renewed[3];
   // The amplitude is then changed three times at one fixed output time. The value 3 is ignored
   // until reset_time is raised, so again equals first; after that the result is 3 times the
   // first, as the field is linear in the amplitude. The value 5 comes without a new count and
   // must have no effect.
   field_sources.data[0].amplitude = 1.0;
   calculate_external_source_B_at_node(time, node, first, 0, 2);
   // With a zero field all the comparisons below would hold trivially, and the tolerance, which
   // scales with this component, would be zero.
   ASSERT_GT(std::fabs(first[2]), 0.0);
   field_sources.data[0].amplitude = 3.0;
   calculate_external_source_B_at_node(time, node, again, 0, 2);
   reset_time++;
   calculate_external_source_B_at_node(time, node, renewed, 0, 2);
   // Once per count: the renewed cache serves the calls that follow.
   field_sources.data[0].amplitude = 5.0;
   double kept[3];
   calculate_external_source_B_at_node(time, node, kept, 0, 2);
   // The cache was allocated during the calls and hangs on the local external field, whose
   // destructor does not release it.
   FREE(&source.external.B_source_at_nodes, "external->B_source_at_nodes");
   for (int k = 0; k < 3; k++) {
      EXPECT_EQ(again[k], first[k]);
      EXPECT_NEAR(renewed[k], 3.0 * first[k], 1e-12 * std::fabs(first[2]));
      EXPECT_EQ(kept[k], renewed[k]);
   }
}

// ---- element listing

TEST_F(PostFiles, ElementListingByTheElemSwitch) {
   select(1, {1});
   post_file_out.ELEM = 1;
   output_v_element_file(global_model);
   std::vector<std::string> lines = lines_of(read_whole_file(dir.file("elem")));
   // One header line and the three elements of material 1, which are numbers 1, 3 and 5; hence the
   // check for odd numbers below.
   ASSERT_EQ(lines.size(), 4u);
   EXPECT_EQ(lines[0], "      No  Volume(m**3)    X(m)         Y(m)        Z(m)");
   for (size_t k = 1; k < lines.size(); k++) {
      const int number = std::atoi(lines[k].substr(0, 8).c_str());
      EXPECT_EQ(number % 2, 1);
      const std::vector<double> v = numbers_after(lines[k], 8);
      ASSERT_EQ(v.size(), 4u);
      EXPECT_NEAR(v[0], fixture[(size_t)number - 1].volume(), 5e-6 * v[0]);
      // Eight columns for the number and four fields of 13, 60 in all. A value too large for its
      // field would push the line beyond that and shift what a fixed-column reader sees.
      EXPECT_EQ(lines[k].size(), 8u + 4 * 13);
   }
   post_file_out.ELEM = 2;
   output_v_element_file(global_model);
   lines = lines_of(read_whole_file(dir.file("elem")));
   ASSERT_EQ(lines.size(), 4u);
   EXPECT_EQ(lines[0], "      No   Prop.No  Volume(m**3)    X(m)         Y(m)        Z(m)");
   EXPECT_EQ(lines[1].substr(0, 17), "       1        1");
}

// ---- magnetic file

TEST_F(PostFiles, MagneticRecordsOfAUniformField) {
   select(0, {});
   post_file_out.MAGNETIC = 1;
   // Sets the edge unknowns to the line integrals of the linear potential whose curl is B0.
   // First-order edge elements reproduce a uniform field, so every element and node must give the
   // same four values and the records can be compared as text.
   set_edge_integrals(x, B0);
   const std::string text = step_file(ffile_post_magnetic, 101, [](FILE *f) {
      output_magnetic_file(f, 3, 0.25);
   });
   expect_golden(text, "magnetic_uniform");
   const std::vector<BLOCK> blocks = blocks_of(text);
   ASSERT_EQ(blocks.size(), 3u);
   EXPECT_EQ(blocks[0].card, "STEP    (2I5,E11.0)");
   EXPECT_EQ(blocks[0].lines[0], "    3    1  2.500e-01");
   EXPECT_EQ(blocks[1].card, "EVAL   3(I8,6E13.0)");
   EXPECT_EQ(blocks[2].card, "STRE   4(I8,6E13.0)");
   // Built with the record's own format, %13.5e for each value, 52 characters in all. The
   // comparison starts at column 8, behind the element or node number.
   char expected[64];
   snprintf(expected, sizeof expected, "%13.5e%13.5e%13.5e%13.5e", B0[0], B0[1], B0[2],
            std::sqrt(dot(B0, B0)));
   EXPECT_EQ(blocks[1].lines.size(), fixture.size());
   EXPECT_EQ(blocks[2].lines.size(), (size_t)no_nodes);
   for (int b : {1, 2})
      for (const std::string &line : blocks[b].lines) EXPECT_EQ(line.substr(8), expected) << line;
}

// ---- the formats of outside programs

// Losses of the fixture's elements (W): the second element has none and
// gets no heat record.
std::vector<double> fixture_losses(size_t n) {
   // The losses rise by 0.5 W per element, 0.5, 0, 1.5 and so on, so no two elements have the same
   // value and a shifted index shows. n must be at least 2 because entry 1 is cleared.
   std::vector<double> losses(n);
   for (size_t k = 0; k < n; k++) losses[k] = 0.5 * (double)(k + 1);
   losses[1] = 0.0;
   return losses;
}

// One output step of the uniform field and of given losses, written as the
// output pass writes them: the combined formats in their frame, pro-STAR
// with element values only.
TEST_F(PostFiles, ResultStepInEveryForeignFormat) {
   select(0, {});
   post_file_out.MAGNETIC = 1;
   post_file_out.HEAT = 1;
   set_edge_integrals(x, B0);
   std::vector<double> losses = fixture_losses(fixture.size());
   // The order matters little to the writers, but code 11 stands in the middle and clears
   // NODE_OUT, which is why the loop sets it to 1 again at the top of each pass.
   const struct {
      int         code;
      const char *golden;
   } cases[] = {{1, "results_IDEAS"},     {7, "results_ABAQUS"}, {8, "results_HYPERVIEW"},
                {6, "results_MERIX"},     {11, "results_PROSTAR"}, {5, "results_FEMAP"},
                {4, "results_PLOVE"}};
   frelease = 12.0;   // PLOVE's header prints it
   for (const auto &c : cases) {
      SCOPED_TRACE(c.golden);
      post_data_file = c.code;
      post_file_out.NODE_OUT = 1;
      set_file_type();
      if (c.code == 11) {
         // Applied after set_file_type, because it works on the table of writers which that call
         // has just filled.
         set_PROSTAR_type(&output_file_type);
         post_file_out.NODE_OUT = 0;
      }
      FILE *f = fopen(dir.file("results").c_str(), "w");
      // Three kinds of frame: HYPERVIEW has a header function of its own, MERIX has no file header
      // but a header and an end around the step, and the others write theirs through the function
      // pointer of the format table. The magnetic and heat records then go into the same stream,
      // between the MERIX step lines.
      if (c.code == 8) HYPERVIEW_write_post_file_header(f);
      else if (c.code != 6) output_file_type.write_file_header(f, 101);
      if (c.code == 6) MERIX_write_step_header(f, 3, 0.25);
      output_magnetic_file(f, 3, 0.25);
      output_heat_file(f, 3, 0.25, losses.data());
      if (c.code == 6) MERIX_write_step_end(f);
      fclose(f);
      expect_golden(read_whole_file(dir.file("results")), c.golden);
   }
   post_data_file = 2;
   set_file_type();
}

// The heat file: densities and losses of the heated output elements, the
// element block whatever ELEM_OUT says; HEAT 2 gives the element-centre form.
TEST_F(PostFiles, HeatRecordsAndTheirElementCentreForm) {
   select(0, {});
   std::vector<double> losses = fixture_losses(fixture.size());
   std::vector<double>  centres(3 * (size_t)no_v_elements);
   std::vector<double *> kept(no_v_elements);
   for (int k = 0; k < no_v_elements; k++) {
      // The elements' own centre pointers are kept and replaced by pointers into a local vector,
      // since the element-centre form prints them. They go back at the end of the test, before the
      // vector is destroyed.
      kept[k] = v_elements[k].center;
      v_elements[k].center = &centres[3 * (size_t)k];
      for (int c = 0; c < 3; c++) v_elements[k].center[c] = 0.1 * k + c;
   }
   post_file_out.HEAT = 1;
   post_file_out.ELEM_OUT = 0;
   std::string text = step_file(ffile_post_heat, 109, [&](FILE *f) {
      output_heat_file(f, 2, 0.5, losses.data());
   });
   std::vector<BLOCK> blocks = blocks_of(text);
   ASSERT_EQ(blocks.size(), 2u);
   EXPECT_EQ(blocks[1].card, "EVAL  13(I8,6E13.0)");
   // Six elements less the second, whose loss is zero, leave five records.
   ASSERT_EQ(blocks[1].lines.size(), fixture.size() - 1);
   for (const std::string &line : blocks[1].lines) {
      const int                 number = std::atoi(line.substr(0, 8).c_str());
      const std::vector<double> values = numbers_after(line, 8);
      const double              loss = losses[(size_t)number - 1];
      ASSERT_EQ(values.size(), 2u) << line;
      // The first value is the density in W/m3, the loss divided by the element's volume, and the
      // second is the loss itself. Both tolerances follow the six printed digits.
      EXPECT_NEAR(values[0], loss / fixture[(size_t)number - 1].volume(), 5e-6 * values[0]);
      EXPECT_NEAR(values[1], loss, 5e-6 * loss);
   }

   post_file_out.HEAT = 2;
   text = step_file(ffile_post_heat, 109, [&](FILE *f) {
      output_heat_file(f, 2, 0.5, losses.data());
   });
   const std::vector<std::string> lines = lines_of(text);
   // Two header lines, five elements and the empty line that ends the step.
   ASSERT_EQ(lines.size(), 2 + fixture.size() - 1 + 1);
   EXPECT_EQ(lines[0], "Time= 5.00000e-01");
   EXPECT_EQ(lines[1], "   No   Prop.No    X(m)         Y(m)        Z(m)        Q(W/m3)");
   EXPECT_EQ(lines[2].substr(0, 17), "       1        1");
   EXPECT_EQ(lines.back(), "");
   for (int k = 0; k < no_v_elements; k++) v_elements[k].center = kept[k];
}

// Surface elements with the heat of their own: the bottom quadrilaterals of
// the first and the last hexahedron as thin-conductor sheets (SMAT 11,
// THICK 2 mm) and the prism's bottom triangle as an impedance element
// (SMAT 12) between them, so that no element's position among the input
// surface elements is its position among its kind.
class SurfaceHeat : public PostFiles {
 protected:
   void SetUp() override {
      PostFiles::SetUp();
      // Replaces the model that the base set-up built. Element 8 is second among the input surface
      // elements but first among the impedance elements, and element 9 is third among them but
      // second among the thin conductors, so a writer that mixes the two ways of counting picks a
      // wrong entry.
      build_fixture("7 204 11 101 102 103 104\n8 203 12 201 202 203\n9 204 11 601 602 603 604\n");
      ASSERT_EQ(no_input_s_elements, 3);
      thin.prop.thin_conductor = &sheet;
      for (int k = 0; k < 3; k++) {
         _S_ELEMENT *s = &input_s_elements[k];
         // The reader knows nothing of the local material records, so kind and material are
         // assigned by hand. The two counts set after the loop must agree with it: two thin
         // conductors and one impedance element.
         s->property = k == 1 ? S_IMPEDANCE : S_THIN_CONDUCTOR;
         s->material = k == 1 ? &impedance : &thin;
      }
      no_thin_conductor_elements = 2;
      no_impedance_elements = 1;
      select(0, {});
      // The element centres of the element-centre form, which the skipped
      // element-matrix step would set.
      centres.assign(3 * (size_t)no_v_elements, 0.5);
      // The vector has its final size before the first pointer into it is taken. The former
      // pointers are collected in element order for TearDown.
      for (int k = 0; k < no_v_elements; k++) {
         kept_centres.push_back(v_elements[k].center);
         v_elements[k].center = &centres[3 * (size_t)k];
      }
   }
   // The loop runs over the saved pointers and not over the elements, so it does nothing if the
   // set-up stopped at its assertion before saving any. The counts are globals and go back to 0
   // before the base clears the rest.
   void TearDown() override {
      for (size_t k = 0; k < kept_centres.size(); k++) v_elements[k].center = kept_centres[k];
      no_thin_conductor_elements = no_impedance_elements = 0;
      PostFiles::TearDown();
   }

   // Corner k of a surface element; the area of a planar quadrilateral is
   // half its diagonals' cross product.
   const double *corner(int element, int k) { return &input_s_elements[element].nodes[k]->x; }
   double area(int element) {
      const bool triangle = input_s_elements[element].type->no_nodes == 3;
      double     a[3], b[3], n[3];
      for (int c = 0; c < 3; c++) {
         // A triangle uses two edges from corner 0 and a quadrilateral its two diagonals; half the
         // length of the cross product is the area in both cases. For a unit square the diagonals
         // (1, 1, 0) and (-1, 1, 0) give (0, 0, 2) and so an area of 1.
         a[c] = corner(element, triangle ? 1 : 2)[c] - corner(element, 0)[c];
         b[c] = corner(element, triangle ? 2 : 3)[c] - corner(element, triangle ? 0 : 1)[c];
      }
      for (int c = 0; c < 3; c++) n[c] = a[(c + 1) % 3] * b[(c + 2) % 3] - a[(c + 2) % 3] * b[(c + 1) % 3];
      return 0.5 * std::sqrt(dot(n, n));
   }
   // The corners' mean: the centre of a parallelogram and of a triangle.
   std::vector<double> centre(int element) {
      const int           n = input_s_elements[element].type->no_nodes;
      std::vector<double> mean(3, 0.0);
      for (int k = 0; k < n; k++)
         for (int c = 0; c < 3; c++) mean[c] += corner(element, k)[c] / n;
      return mean;
   }

   std::vector<double>   centres;
   std::vector<double *> kept_centres;
   ThinConductorProperty sheet = {4e-7 * M_PI, nullptr, 2e-3};   // mu0, THICK 2 mm
   // Elements 7 and 9 share this one record, so clearing its flags takes away the records of both.
   // prop stays null here and is set to the sheet data in SetUp.
   _SMAT_PROPERTY        thin = {11, 4, {nullptr}, SMAT_POST_OUTPUT};
   _SMAT_PROPERTY        impedance = {12, 1, {nullptr}, SMAT_POST_OUTPUT};
};

// The element lines of a file's EVAL block by element number.
std::map<int, std::vector<double>> eval_records(const std::string &text) {
   // Keyed by element number, so a number met twice keeps its last line and the size counts
   // distinct elements. Looking up an absent number yields an empty vector, which compares unequal
   // to {0, 0}; a missing record is thus told from a zero one.
   std::map<int, std::vector<double>> records;
   for (const BLOCK &b : blocks_of(text))
      if (b.card.compare(0, 4, "EVAL") == 0)
         for (const std::string &line : b.lines)
            records[std::atoi(line.substr(0, 8).c_str())] = numbers_after(line, 8);
   return records;
}

// A thin conductor's record comes even at zero loss, its density per sheet
// volume (area x THICK); its loss follows the volume losses in the order of
// the thin conductors alone. A sheet of a material without the output flag
// has no record. NASTRAN gives each sheet its QVOL* card.
TEST_F(SurfaceHeat, ThinConductorsFollowTheVolumeElements) {
   std::vector<double> losses = fixture_losses(fixture.size());
   // The vector is the six volume losses followed by one entry per thin conductor: index 6 is
   // element 7 and index 7 is element 9. Element 8 is an impedance element and has no entry;
   // reserving one for it would shift the 3 W.
   losses.push_back(0.0);   // element 7
   losses.push_back(3.0);   // element 9
   post_file_out.HEAT = 1;
   // The sheet is modelled as a surface, so its volume is the area times the thickness of 2 mm.
   const double density9 = 3.0 / (area(2) * sheet.thickness);
   std::map<int, std::vector<double>> records = eval_records(step_file(
       ffile_post_heat, 109, [&](FILE *f) { output_heat_file(f, 2, 0.5, losses.data()); }));
   // Five volume elements and two sheets. The zero rule differs between them: volume element 2 is
   // left out at zero loss, while sheet 7 is written with zeros.
   EXPECT_EQ(records.size(), fixture.size() - 1 + 2);
   EXPECT_EQ(records[7], (std::vector<double>{0.0, 0.0}));
   ASSERT_EQ(records[9].size(), 2u);
   EXPECT_NEAR(records[9][0], density9, 5e-6 * density9);
   EXPECT_NEAR(records[9][1], 3.0, 5e-6 * 3.0);
   EXPECT_EQ(records.count(8), 0u);

   post_file_out.HEAT = 2;
   const std::vector<std::string> lines = lines_of(step_file(
       ffile_post_heat, 109, [&](FILE *f) { output_heat_file(f, 2, 0.5, losses.data()); }));
   ASSERT_GE(lines.size(), 2u);
   const std::string line9 = lines[lines.size() - 2];   // the empty line ends the step
   EXPECT_EQ(line9.substr(0, 17), "       9       11");
   const std::vector<double> values = numbers_after(line9, 17);
   ASSERT_EQ(values.size(), 4u);
   for (int c = 0; c < 3; c++) EXPECT_NEAR(values[c], centre(2)[c], 1e-5);
   EXPECT_NEAR(values[3], density9, 5e-6 * density9);
   // Element 7 at zero loss: its centre and a zero density.
   EXPECT_EQ(lines[lines.size() - 3].substr(0, 17), "       7       11");
   EXPECT_EQ(numbers_after(lines[lines.size() - 3], 17).back(), 0.0);

   char  *text = nullptr;
   size_t size = 0;
   // The buffer and its size are valid only after the stream is flushed or closed, so fclose comes
   // before the text is read. The buffer belongs to the caller and is released with free.
   FILE  *f = open_memstream(&text, &size);
   output_QVOL_data(f, 4, losses.data());
   fclose(f);
   const std::vector<std::string> cards = lines_of(text);
   free(text);
   ASSERT_EQ(cards.size(), fixture.size() - 1 + 2);
   // In NASTRAN's large-field form a name of 8 columns is followed by fields of 16, so column 24
   // starts the second field, the density, and column 56 the fourth, the element number. These
   // fields carry more digits than an EVAL record, hence the tighter tolerance.
   EXPECT_EQ(std::atoi(cards.back().substr(56, 16).c_str()), 9);
   EXPECT_NEAR(std::strtod(cards.back().substr(24, 16).c_str(), nullptr), density9, 1e-7 * density9);

   thin.flags = 0;
   post_file_out.HEAT = 1;
   records = eval_records(step_file(
       ffile_post_heat, 109, [&](FILE *f) { output_heat_file(f, 2, 0.5, losses.data()); }));
   EXPECT_EQ(records.size(), fixture.size() - 1);
}

// The impedance element's density and loss come from the place of its
// input surface element, zeros included; the element-centre form gives its
// centre and density; MERIX names the blocks by the tag "SHET".
TEST_F(SurfaceHeat, ImpedanceElementsWriteTheSurfaceHeatFile) {
   // One entry for each input surface element. The 99 at places 0 and 2 belongs to the thin
   // conductors and must not appear; the impedance element is read at place 1, though it is the
   // first of its kind.
   std::vector<double> loss = {99.0, 2.0, 99.0}, density = {99.0, 5.0, 99.0};
   post_file_out.HEAT = 1;
   post_file_out.ELEM_OUT = 0;
   std::string text = step_file(ffile_post_s_heat, 111, [&](FILE *f) {
      output_surface_heat_file(f, 2, 0.5, loss.data(), density.data());
   });
   std::vector<BLOCK> blocks = blocks_of(text);
   ASSERT_EQ(blocks.size(), 2u);
   EXPECT_EQ(blocks[1].card, "EVAL  14(I8,6E13.0)");
   std::map<int, std::vector<double>> records = eval_records(text);
   ASSERT_EQ(records.size(), 1u);
   EXPECT_EQ(records[8], (std::vector<double>{5.0, 2.0}));
   // The writer's lambda captures the vectors by reference, so the new zeros take effect in the
   // next call. The record must still be there with two zeros.
   loss[1] = density[1] = 0.0;
   EXPECT_EQ(eval_records(step_file(ffile_post_s_heat, 111, [&](FILE *f) {
                output_surface_heat_file(f, 2, 0.5, loss.data(), density.data());
             }))[8],
             (std::vector<double>{0.0, 0.0}));

   loss[1] = 2.0, density[1] = 5.0;
   post_file_out.HEAT = 2;
   const std::vector<std::string> lines = lines_of(step_file(ffile_post_s_heat, 111, [&](FILE *f) {
      output_surface_heat_file(f, 2, 0.5, loss.data(), density.data());
   }));
   // Two header lines, the single impedance element and the empty line.
   ASSERT_EQ(lines.size(), 4u);
   EXPECT_EQ(lines[0], "Time= 5.00000e-01");
   EXPECT_EQ(lines[1], "   No   Prop.No    X(m)         Y(m)        Z(m)        Q(W/m3)");
   EXPECT_EQ(lines[2].substr(0, 17), "       8       12");
   const std::vector<double> values = numbers_after(lines[2], 17);
   ASSERT_EQ(values.size(), 4u);
   for (int c = 0; c < 3; c++) EXPECT_NEAR(values[c], centre(1)[c], 1e-5);
   EXPECT_NEAR(values[3], 5.0, 1e-5);
   EXPECT_EQ(lines[3], "");

   post_file_out.HEAT = 1;
   post_data_file = 6;
   set_file_type();
   char  *merix = nullptr;
   size_t size = 0;
   FILE  *f = open_memstream(&merix, &size);
   output_surface_heat_file(f, 2, 0.5, loss.data(), density.data());
   fclose(f);
   // The density block comes first and the loss block second, each ended by an empty line.
   EXPECT_EQ(std::string(merix), "SHET-DEN        11  0.00000e+00\n       8  5.00000e+00\n\n"
                                 "SHET-SUF        11  0.00000e+00\n       8  2.00000e+00\n\n");
   free(merix);
   post_data_file = 2;
   set_file_type();

   // Without the output flag the element has no record, and the map of EVAL lines is empty.
   impedance.flags = 0;
   EXPECT_TRUE(eval_records(step_file(ffile_post_s_heat, 111, [&](FILE *g) {
                  output_surface_heat_file(g, 2, 0.5, loss.data(), density.data());
               })).empty());
}

// NASTRAN writes no field results; a heat run appends one QVOL* card per
// heated element and step to the model, and the output close ends it.
TEST_F(PostFiles, NastranHeatCardsFollowTheModel) {
   select(0, {});
   post_data_file = 3;
   post_file_out.HEAT = 1;
   ffile_post_set(3);
   set_file_type();
   std::vector<double> losses = fixture_losses(fixture.size());
   // The model is written and closed first, then the same file is opened for appending, because
   // opening it for writing would erase the model. The heat cards and the closing ENDDATA line
   // follow in that order.
   output_geom_file(global_model, output_file_type);
   ffile_open(ffile_post_geom, "a+");
   // No stream is passed: in this format the cards go to the open ffile_post_geom, so that file
   // has to be open across both steps.
   for (int step : {1, 2}) output_heat_file(nullptr, step, 0.1 * step, losses.data());
   fputs("ENDDATA\n", ffile_post_geom->stream);
   ffile_close(ffile_post_geom);
   const std::string text = read_whole_file(dir.file("post_geom"));
   expect_golden(text, "results_NASTRAN");
   std::vector<std::string> cards;
   for (const std::string &line : lines_of(text))
      if (line.compare(0, 5, "QVOL*") == 0) cards.push_back(line);
   // Two steps of five heated elements, ten cards; element 2 has no loss and no card in either
   // step.
   ASSERT_EQ(cards.size(), 2 * (fixture.size() - 1));
   for (const std::string &card : cards) {
      const int    element = std::atoi(card.substr(56, 16).c_str());
      const double density = std::strtod(card.substr(24, 16).c_str(), nullptr);
      const double expected = losses[(size_t)element - 1] / fixture[(size_t)element - 1].volume();
      EXPECT_NEAR(density, expected, 5e-9 * expected) << card;
   }
   post_data_file = 2;
   set_file_type();
}

TEST_F(PostFiles, MagneticTableAndEmptyBlocks) {
   select(0, {});
   set_edge_integrals(x, B0);
   // Option 3 selects the comma-separated table, one line per element with its centre, field and
   // magnitude. Two header lines, six elements and the closing empty line make nine.
   post_file_out.MAGNETIC = 3;
   ffile_open(ffile_post_magnetic, "w");
   output_magnetic_file(ffile_post_magnetic->stream, 1, 0.5);
   ffile_close(ffile_post_magnetic);
   std::vector<std::string> lines = lines_of(read_whole_file(dir.file("magnetic")));
   ASSERT_EQ(lines.size(), 2 + fixture.size() + 1);
   EXPECT_EQ(lines[0], "Time,  5.00000e-01");
   EXPECT_EQ(lines[1], "No,Prop.No,X(m),Y(m),Z(m),Bx(T),By(T),Bz(T),|B|(T),");
   EXPECT_EQ(lines[2].substr(0, 19), "       1,        1,");
   EXPECT_EQ(lines.back(), "");

   post_file_out.MAGNETIC = 1;
   // With both switches off nothing but the STEP card and its data line is written, without the
   // cards of empty blocks.
   post_file_out.ELEM_OUT = post_file_out.NODE_OUT = 0;
   const std::string text = step_file(ffile_post_magnetic, 101, [](FILE *f) {
      output_magnetic_file(f, 2, 1.0);
   });
   EXPECT_EQ(text, "STEP    (2I5,E11.0)\n    2    1  1.000e+00\n");
}

TEST_F(PostFiles, MagneticOptionWithoutFluxDensityWritesZerosAndWarns) {
   select(0, {});
   // The solution holds a real field, so the zeros in the file can come from the option alone.
   set_edge_integrals(x, B0);
   post_file_out.MAGNETIC = -2;
   const std::string text = step_file(ffile_post_magnetic, 101, [](FILE *f) {
      output_magnetic_file(f, 1, 0.0);
   });
   const std::vector<BLOCK> blocks = blocks_of(text);
   ASSERT_EQ(blocks.size(), 3u);
   for (size_t b = 1; b < blocks.size(); b++) {
      // Checked first because the loop over the lines would pass on an empty block.
      EXPECT_FALSE(blocks[b].lines.empty());
      for (const std::string &line : blocks[b].lines)
         for (double v : numbers_after(line, 8)) EXPECT_EQ(v, 0.0) << line;
   }
   EXPECT_NE(check().find("*** warning: MAGNETIC option -2 writes no flux density ***\n"),
             std::string::npos);
}

// ---- current file

TEST_F(PostFiles, CurrentIsMinusSigmaTimesTheRateOfA) {
   select(0, {});
   post_file_out.CURRENT = 1;
   // The rate of the potential is C x r / 2, so the expected current density varies linearly with
   // the position and has a closed form at the centres and at the nodes.
   const double C[3] = {3.0, -1.0, 2.0};   // dA/dt = C x r / 2
   set_edge_integrals(x_dot, C);
   const std::string text = step_file(ffile_post_current, 102, [](FILE *f) {
      output_current_file(f, 1, 0.0);
   });
   const std::vector<BLOCK> blocks = blocks_of(text);
   ASSERT_EQ(blocks.size(), 3u);
   EXPECT_EQ(blocks[1].card, "EVAL   1(I8,6E13.0)");
   EXPECT_EQ(blocks[2].card, "STRE   2(I8,6E13.0)");
   auto expect_J = [&](const double r[3], double sigma, const std::vector<double> &v,
                       const std::string &line) {
      ASSERT_EQ(v.size(), 5u) << line;
      // The three components of -sigma (C x r) / 2 written out. The record then adds the magnitude
      // and the loss density J^2 / sigma as its fourth and fifth values.
      const double J[3] = {-sigma * (C[1] * r[2] - C[2] * r[1]) / 2,
                           -sigma * (C[2] * r[0] - C[0] * r[2]) / 2,
                           -sigma * (C[0] * r[1] - C[1] * r[0]) / 2};
      // Relative to the printed digits, and to roundoff where J vanishes.
      const double size = std::sqrt(dot(J, J));
      // J vanishes where r is parallel to C, and there a purely relative tolerance would demand
      // exact zeros; the floor is scaled by sigma and |C| so that it stays far below the usual
      // values.
      const double floor = 1e-9 * sigma * std::sqrt(dot(C, C));
      for (int c = 0; c < 3; c++) EXPECT_NEAR(v[c], J[c], 1e-5 * size + floor) << line;
      EXPECT_NEAR(v[3], size, 1e-5 * size + floor) << line;
      EXPECT_NEAR(v[4], size * size / sigma, 1e-5 * size * size / sigma + floor * floor / sigma)
          << line;
   };
   // Elements of the insulating material have no record.
   EXPECT_EQ(blocks[1].lines.size(), fixture.size() - 1);
   for (const std::string &line : blocks[1].lines) {
      const _V_ELEMENT *e = element_numbered(std::atoi(line.substr(0, 8).c_str()));
      ASSERT_NE(e, nullptr);
      expect_J(e->center, e->material->sigma->value.real, numbers_after(line, 8), line);
   }
   for (const std::string &line : blocks[2].lines) {
      const int    number = std::atoi(line.substr(0, 8).c_str());
      const _NODE *n = node_numbered(number);
      ASSERT_NE(n, nullptr);
      // Node numbers are 100 times the element number plus the local number, so integer division
      // gives the owner: node 304 belongs to element 3, fixture[2]. The elements share no nodes,
      // which makes the conductivity at a node unambiguous; nodes of the insulator must not occur.
      const FIXTURE_ELEMENT &owner = fixture[(size_t)number / 100 - 1];
      ASSERT_NE(owner.material, 3) << line;
      expect_J(&n->x, owner.material == 1 ? SIGMA_1 : SIGMA_2, numbers_after(line, 8), line);
   }
}

// ---- force files

TEST_F(PostFiles, ForceRecordsPerVolumeAndInNewtons) {
   select(0, {});
   post_file_out.FORCE_J_B = 2;
   // Three components per element or node, at 3 * index. What stays zero gets no record, so the
   // few entries filled below decide which lines appear.
   std::vector<double> element_forces(3 * (size_t)no_v_elements, 0.0);
   std::vector<double> nodal_forces(3 * (size_t)no_nodes, 0.0);
   element_forces[0] = 2.0;                                  // the first hexahedron
   // A NaN is not zero and must not be dropped: the record is written so that a failed force
   // calculation is seen in the file.
   element_forces[3 * 2] = NAN;                              // the tetrahedron
   for (int c = 0; c < 3; c++) element_forces[3 * 5 + c] = 1.0;   // the insulator
   nodal_forces[3 * 0 + 1] = 3.0, nodal_forces[3 * 0 + 2] = 4.0;
   // Gives a round quotient: 2 N over 1e-3 m3 is the 2.00000e+03 of the J x B record, where option
   // 2 asks for force per volume. The nodal file below has option 1 and prints the same force as 2
   // N.
   v_elements[0].volume = 1e-3;
   const std::string j_b = step_file(ffile_post_forceJB, 114, [&](FILE *f) {
      output_force_J_B(f, 1, 0.0, element_forces.data(), nullptr, nodal_forces.data());
   });
   std::vector<BLOCK> blocks = blocks_of(j_b);
   ASSERT_EQ(blocks.size(), 3u);
   EXPECT_EQ(blocks[1].card, "EVAL   6(I8,6E13.0)");
   // Elements 1 and 3. The insulator has a force entry of its own but carries no current, and this
   // file leaves it out.
   ASSERT_EQ(blocks[1].lines.size(), 2u);
   EXPECT_EQ(blocks[1].lines[0], "       1  2.00000e+03  0.00000e+00  0.00000e+00  2.00000e+03");
   EXPECT_EQ(blocks[1].lines[1].substr(0, 8), "       3");
   EXPECT_NE(blocks[1].lines[1].find("nan"), std::string::npos);
   ASSERT_EQ(blocks[2].lines.size(), 1u);
   char node_line[80];
   // The nodal force (0, 3, 4) N has the magnitude 5 and is not divided by anything.
   snprintf(node_line, sizeof node_line, "%8d  0.00000e+00  3.00000e+00  4.00000e+00  5.00000e+00",
            nodes[0].number);
   EXPECT_EQ(blocks[2].lines[0], node_line);

   // The nodal-force file writes the insulator too, in newtons.
   post_file_out.FORCE_NODAL = 1;
   const std::string nodal = step_file(ffile_post_force, 113, [&](FILE *f) {
      output_force_nodal(f, 1, 0.0, nodal_forces.data(), element_forces.data(), nullptr);
   });
   blocks = blocks_of(nodal);
   ASSERT_EQ(blocks.size(), 3u);
   EXPECT_EQ(blocks[1].card, "EVAL   8(I8,6E13.0)");
   EXPECT_EQ(blocks[2].card, "STRE   9(I8,6E13.0)");
   ASSERT_EQ(blocks[1].lines.size(), 3u);
   EXPECT_EQ(blocks[1].lines[0], "       1  2.00000e+00  0.00000e+00  0.00000e+00  2.00000e+00");
   EXPECT_EQ(blocks[1].lines[2].substr(0, 8), "       6");
}

// ---- spectra of a harmonic order

// The complex harmonics of an order whose real part is re and imaginary
// part im, one (re, im) pair per unknown.
std::vector<double> harmonics_of(const std::vector<double> &re, const std::vector<double> &im) {
   // Interleaves the two parts, so re = {a, b} and im = {c, d} give {a, c, b, d}. Both vectors
   // must have the same length.
   std::vector<double> c(2 * re.size());
   for (size_t u = 0; u < re.size(); u++) c[2 * u] = re[u], c[2 * u + 1] = im[u];
   return c;
}

// out is written while a and b are still being read, so it must be an array apart from both.
void cross(const double a[3], const double b[3], double out[3]) {
   out[0] = a[1] * b[2] - a[2] * b[1];
   out[1] = a[2] * b[0] - a[0] * b[2];
   out[2] = a[0] * b[1] - a[1] * b[0];
}

class Spectra : public PostFiles {
 protected:
   void SetUp() override {
      PostFiles::SetUp();
      select(0, {});
      // The harmonic writers work with the global count total_no_unknowns, which is therefore set
      // to the fixture's own count once the base set-up has built the model. The former value
      // returns in TearDown.
      saved_unknowns = total_no_unknowns;
      total_no_unknowns = no_total;
   }
   void TearDown() override {
      total_no_unknowns = saved_unknowns;
      PostFiles::TearDown();
   }
   int saved_unknowns = 0;
};

// Real and imaginary parts of uniform fields B1 and B2: every element and
// node record is sqrt(|B1|^2 + |B2|^2), and the imaginary part stays in the
// solution.
TEST_F(Spectra, MagneticSpectrumOfTwoUniformParts) {
   const double B1[3] = {0.4, -1.1, 0.75}, B2[3] = {-0.3, 0.2, 0.9};
   std::vector<double> re(x.size(), 0.0), im(x.size(), 0.0);
   set_edge_integrals(re, B1);
   set_edge_integrals(im, B2);
   const std::vector<double> c = harmonics_of(re, im);
   post_file_out.MAGNETIC = 1;
   const std::string text = step_file(ffile_post_magnetic, 101, [&](FILE *f) {
      output_magnetic_power_spectrum(f, 4, c.data(), 50.0);
   });
   expect_golden(text, "magnetic_spectrum");
   const std::vector<BLOCK> blocks = blocks_of(text);
   ASSERT_EQ(blocks.size(), 3u);
   EXPECT_EQ(blocks[0].lines[0], "    4    1  5.000e+01");
   EXPECT_EQ(blocks[1].card, "EVAL   3(I8,6E13.0)");
   EXPECT_EQ(blocks[2].card, "STRE   4(I8,6E13.0)");
   char expected[16];
   // The squares of both parts are summed before the root: 1.9325 + 0.94 = 2.8725, so about 1.6948
   // T. Adding the magnitudes or taking one part alone would give another number. A spectrum
   // record has this single value, without components.
   snprintf(expected, sizeof expected, "%13.5e", std::sqrt(dot(B1, B1) + dot(B2, B2)));
   EXPECT_EQ(blocks[1].lines.size(), fixture.size());
   EXPECT_EQ(blocks[2].lines.size(), (size_t)no_nodes);
   for (int b : {1, 2})
      for (const std::string &line : blocks[b].lines) EXPECT_EQ(line.substr(8), expected) << line;
   // The writer evaluates the parts one after the other through the global solution x and leaves
   // the second there, so whatever x held before the call is lost.
   EXPECT_EQ(x, im);
}

// Every A_EDGE unknown of the vector raised by the integral of the
// uniform potential A0 along its edge.
void add_uniform_potential(std::vector<double> &vector, const double A0[3]) {
   for (int k = 0; k < no_edges; k++) {
      // Edges without such an unknown are skipped. Unknowns are numbered from 1, hence the shift
      // by one in the index.
      const _VARIABLE *v = find_variable(edges[k].potential, A_EDGE);
      if (v == nullptr) continue;
      const double d[3] = {edges[k].end->x - edges[k].start->x, edges[k].end->y - edges[k].start->y,
                           edges[k].end->z - edges[k].start->z};
      // For a constant potential the integral along a straight edge is its product with end minus
      // start, so the sign follows the edge's direction. With A0 = (0.2, 0.1, -0.3) an edge (1, 0,
      // 0) gains 0.2 and its reverse would lose it.
      vector[v->unknown - 1] += dot(A0, d);
   }
}

// Rates -omega Re c and -omega Im c of A = C x r / 2 + A0: J = sigma omega
// (C x r / 2 + A0) of each part, and the record sqrt(|J1|^2 + |J2|^2) at the
// element centre and at the node; the insulator has none.
TEST_F(Spectra, CurrentSpectrumIsSigmaOmegaTimesBothParts) {
   const double C1[3] = {3.0, -1.0, 2.0}, C2[3] = {-0.5, 2.5, 1.0};
   const double A1[3] = {0.2, 0.1, -0.3}, A2[3] = {-0.1, 0.3, 0.2};
   const double f = 50.0, omega = 2.0 * M_PI * f;
   std::vector<double> re(x.size(), 0.0), im(x.size(), 0.0);
   set_edge_integrals(re, C1);
   set_edge_integrals(im, C2);
   // A uniform potential has no curl and leaves B as it is, but it adds to the current density.
   // With it the expected values depend on the potential itself and not just on its curl.
   add_uniform_potential(re, A1);
   add_uniform_potential(im, A2);
   const std::vector<double> c = harmonics_of(re, im);
   post_file_out.CURRENT = 1;
   const std::string text = step_file(ffile_post_current, 102, [&](FILE *file) {
      output_current_power_spectrum(file, 2, c.data(), f);
   });
   expect_golden(text, "current_spectrum");
   const std::vector<BLOCK> blocks = blocks_of(text);
   ASSERT_EQ(blocks.size(), 3u);
   EXPECT_EQ(blocks[0].lines[0], "    2    1  5.000e+01");
   EXPECT_EQ(blocks[1].card, "EVAL   1(I8,6E13.0)");
   EXPECT_EQ(blocks[2].card, "STRE   2(I8,6E13.0)");
   auto expect_value = [&](const double r[3], double sigma, const std::string &line) {
      double a[3], b[3];
      cross(C1, r, a);
      cross(C2, r, b);
      // a and b become the potentials of the real and the imaginary part at r. The factor sigma
      // omega is common to both, and the signs of the rates vanish in the squares.
      for (int k = 0; k < 3; k++) a[k] = a[k] / 2 + A1[k], b[k] = b[k] / 2 + A2[k];
      const double truth = sigma * omega * std::sqrt(dot(a, a) + dot(b, b));
      const std::vector<double> v = numbers_after(line, 8);
      ASSERT_EQ(v.size(), 1u) << line;
      EXPECT_NEAR(v[0], truth, 1e-5 * truth) << line;
   };
   EXPECT_EQ(blocks[1].lines.size(), fixture.size() - 1);
   for (const std::string &line : blocks[1].lines) {
      const _V_ELEMENT *e = element_numbered(std::atoi(line.substr(0, 8).c_str()));
      ASSERT_NE(e, nullptr);
      expect_value(e->center, e->material->sigma->value.real, line);
   }
   for (const std::string &line : blocks[2].lines) {
      const int    number = std::atoi(line.substr(0, 8).c_str());
      const _NODE *n = node_numbered(number);
      ASSERT_NE(n, nullptr);
      const FIXTURE_ELEMENT &owner = fixture[(size_t)number / 100 - 1];
      ASSERT_NE(owner.material, 3) << line;
      expect_value(&n->x, owner.material == 1 ? SIGMA_1 : SIGMA_2, line);
   }
   // The rate vector is used like x in the magnetic spectrum and is left holding the imaginary
   // part's rates, -omega times im.
   for (size_t u = 0; u < x_dot.size(); u++) EXPECT_EQ(x_dot[u], -omega * im[u]);
}

// The harmonic force writers on forces filled here: the J x B phase file
// as the step file; the nodal phase file with every node and, in a
// cylindrical POST_COORDINATE system, radial, circumferential and axial
// components (|F| and the division by the volume unchanged); the spectra
// of the first double of each entry.
TEST_F(Spectra, ForceFilesOfAHarmonicOrder) {
   select(1, {1});   // elements 1, 3 and 5
   post_file_out.FORCE_J_B = post_file_out.FORCE_NODAL = 2;
   std::vector<double> element_forces(3 * (size_t)no_v_elements, 0.0);
   std::vector<double> nodal_forces(3 * (size_t)no_nodes, 0.0);
   const double F1[3] = {2.0, -1.0, 0.5};
   for (int k = 0; k < 3; k++) element_forces[3 * 2 + k] = F1[k];   // element 3
   // The phase file writes this element because one of its components is not zero, while the
   // spectrum looks at the first double of the entry, finds zero and leaves it out: three records
   // there against two here.
   element_forces[3 * 4 + 1] = 7.0;   // element 5: no first double
   element_forces[0] = NAN;           // element 1
   element_forces[3 * 1] = 9.0;       // element 2: not an output
   v_elements[2].volume = 1e-3;
   // A node of element 1 and one of element 2, which only the phase and
   // spectrum files of the nodal force hold.
   const int n1 = (int)(v_elements[0].nodes[0] - nodes), n2 = (int)(v_elements[1].nodes[0] - nodes);
   nodal_forces[3 * n1] = 3.0, nodal_forces[3 * n1 + 1] = 4.0;
   nodal_forces[3 * n2 + 2] = -6.0, nodal_forces[3 * n2] = 1.5;

   std::string all;
   std::vector<BLOCK> blocks;
   all += step_file(ffile_post_forceJB, 114, [&](FILE *f) {
      output_force_J_B_fft(f, 3, 0.002, element_forces.data(), nullptr, nodal_forces.data());
   });
   blocks = blocks_of(all);
   ASSERT_EQ(blocks.size(), 3u);
   EXPECT_EQ(blocks[1].card, "EVAL   6(I8,6E13.0)");
   ASSERT_EQ(blocks[1].lines.size(), 3u);
   // F1 divided by 1e-3 m3; the magnitude is sqrt(4 + 1 + 0.25) = 2.29129 N before the division.
   EXPECT_EQ(blocks[1].lines[1], "       3  2.00000e+03 -1.00000e+03  5.00000e+02  2.29129e+03");
   EXPECT_EQ(blocks[2].lines.size(), 2u);

   // The nodal phase file in a cylindrical system about the z axis.
   _COORDINATE cylinder = {};
   // The remaining members are zero, so the system has its origin at the global one and its axes
   // along the global axes.
   cylinder.COORD_ID = 1, cylinder.TYPE = COORDINATE_CYLINDRICAL;
   cylinder.EX[0] = cylinder.EY[1] = cylinder.EZ[2] = 1.0;
   post_file_out.POST_COORDINATE = &cylinder;
   const std::string nodal_fft = step_file(ffile_post_force, 113, [&](FILE *f) {
      output_force_nodal_fft(f, 3, 0.002, nodal_forces.data(), element_forces.data(), nullptr);
   });
   // The option points to the local coordinate system and is cleared as soon as the file is
   // written, so the spectra that follow are in global components.
   post_file_out.POST_COORDINATE = nullptr;
   all += nodal_fft;
   blocks = blocks_of(nodal_fft);
   ASSERT_EQ(blocks.size(), 3u);
   EXPECT_EQ(blocks[1].card, "EVAL   8(I8,6E13.0)");
   ASSERT_EQ(blocks[1].lines.size(), 3u);
   const double *c = v_elements[2].center;
   const double  rho = std::hypot(c[0], c[1]);
   // The force at the element centre resolved along the radial direction (x, y) / rho and the
   // circumferential direction (-y, x) / rho. On the x axis, with y = 0 and x positive, these are
   // just the x and y components. The axial component is unchanged.
   const double  radial = (F1[0] * c[0] + F1[1] * c[1]) / rho;
   const double  around = (-F1[0] * c[1] + F1[1] * c[0]) / rho;
   const std::vector<double> v = numbers_after(blocks[1].lines[1], 8);
   ASSERT_EQ(v.size(), 4u);
   // The allowance, 0.023, is taken from the magnitude of about 2.3e3 and not from the component,
   // which may be small by cancellation.
   EXPECT_NEAR(v[0], radial / 1e-3, 1e-5 * 2.3e3);
   EXPECT_NEAR(v[1], around / 1e-3, 1e-5 * 2.3e3);
   EXPECT_NEAR(v[2], F1[2] / 1e-3, 1e-5 * 2.3e3);
   EXPECT_NEAR(v[3], std::sqrt(dot(F1, F1)) / 1e-3, 1e-5 * 2.3e3);
   std::set<int> written_nodes;
   for (const std::string &line : blocks[2].lines) written_nodes.insert(std::atoi(line.c_str()));
   EXPECT_EQ(written_nodes, (std::set<int>{nodes[n1].number, nodes[n2].number}));

   const std::string J_B_spectrum = step_file(ffile_post_forceJB, 114, [&](FILE *f) {
      output_force_J_B_power_spectrum(f, 5, 150.0, element_forces.data(), nullptr,
                                      nodal_forces.data());
   });
   all += J_B_spectrum;
   blocks = blocks_of(J_B_spectrum);
   ASSERT_EQ(blocks.size(), 3u);
   ASSERT_EQ(blocks[1].lines.size(), 2u);
   EXPECT_NE(blocks[1].lines[0].find("nan"), std::string::npos);
   EXPECT_EQ(blocks[1].lines[1], "       3  2.00000e+03");
   ASSERT_EQ(blocks[2].lines.size(), 2u);
   char line[80];
   snprintf(line, sizeof line, "%8d  3.00000e+00", nodes[n1].number);
   EXPECT_EQ(blocks[2].lines[0], line);

   all += step_file(ffile_post_force, 113, [&](FILE *f) {
      output_force_nodal_power_spectrum(f, 5, 150.0, nodal_forces.data(), element_forces.data(),
                                        nullptr);
   });
   // The texts were joined in the order written: J x B phase, nodal phase, J x B spectrum, nodal
   // spectrum. One golden file holds all four, so a change of that order needs a new file.
   expect_golden(all, "force_harmonics");
}

// ---- electric and magnetization files

// The PLOVE end of each quantity's step: the record type, code and name of
// every result block in order, and the file's end.
TEST_F(PostFiles, PloveStepEndsOfTheQuantityWriters) {
   select(0, {});
   post_data_file = 4;
   set_file_type();
   post_file_out.ELEM_OUT = post_file_out.NODE_OUT = 1;
   post_file_out.CURRENT = post_file_out.FORCE_J_B = post_file_out.FORCE_NODAL = 1;
   const double C[3] = {3.0, -1.0, 2.0};
   set_edge_integrals(x_dot, C);
   // The materials point to this local record while the writers run; the pointers are cleared
   // before the test ends, since the materials outlive it.
   _LinearProperty eps{};
   eps.kind = 1;
   eps.value.real = 3.0e-11;
   for (_MAT_PROPERTY &m : materials.records) m.eps = &eps;
   std::vector<double> element_forces(3 * (size_t)no_v_elements, 1.0);
   std::vector<double> nodal_forces(3 * (size_t)no_nodes, 1.0);
   const struct {
      // The address of the global pointer, because step_file assigns to it. The kind beside it is
      // the code that post_file_open receives.
      _FFILE                       **file;
      postfile_type                  kind;
      std::function<void(FILE *)>    write;
      std::vector<std::string>       headers;
   } cases[] = {
       {&ffile_post_current, 102, [](FILE *f) { output_current_file(f, 1, 0.5); },
        {"95       1 J -E-", "94     102 Q -E-", "93       2 J -N-", "92     103 Q -N-"}},
       {&ffile_post_electric, 103, [](FILE *f) { output_electric_file(f, 1, 0.5); },
        {"95      17 E -E-", "93      18 E -N-", "92     107 QSurfacevol-E-"}},
       {&ffile_post_forceJB, 114,
        [&](FILE *f) {
           output_force_J_B(f, 1, 0.5, element_forces.data(), nullptr, nodal_forces.data());
        },
        {"95       6 JxB -E-", "93       7 JxB -N-"}},
       {&ffile_post_force, 113,
        [&](FILE *f) {
           output_force_nodal(f, 1, 0.5, nodal_forces.data(), element_forces.data(), nullptr);
        },
        {"95       8 ForceNodal -E-", "93       9 ForceNodal -N-"}},
       {&ffile_post_magnetization, 110, [](FILE *f) { output_magnetization_file(f, 1, 0.5); },
        {"95       5 M -E-"}},
       {&ffile_post_disp, 111, [](FILE *f) { output_displacement_file(f, 1, 0.5); },
        {"93      10 Dispacement -N-"}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.headers[0]);
      // Repeated for each quantity, as step_file ends by choosing the file set of format 2.
      ffile_post_set(4);
      const std::vector<std::string> lines = lines_of(step_file(*c.file, c.kind, c.write));
      std::vector<std::string>       headers;
      // A block is recognised by the fixed line that follows its title, so the title is the line
      // before. Starting at 1 keeps that index valid.
      for (size_t k = 1; k < lines.size(); k++)
         if (lines[k] == "         1     4") headers.push_back(lines[k - 1]);
      EXPECT_EQ(headers, c.headers);
      EXPECT_EQ(lines.back(), "99");
   }
   for (_MAT_PROPERTY &m : materials.records) m.eps = nullptr;
   post_data_file = 2;
   set_file_type();
}

TEST_F(PostFiles, ElectricElementLinesCarryFiveValues) {
   select(0, {});
   _LinearProperty eps{};
   eps.kind = 1;
   eps.value.real = 3.0e-11;
   for (_MAT_PROPERTY &m : materials.records) m.eps = &eps;
   post_file_out.E = 1;
   const std::string text = step_file(ffile_post_electric, 103, [](FILE *f) {
      output_electric_file(f, 1, 0.0);
   });
   const std::vector<BLOCK> blocks = blocks_of(text);
   ASSERT_EQ(blocks.size(), 3u);
   EXPECT_EQ(blocks[1].card, "EVAL  17(I8,6E13.0)");
   EXPECT_EQ(blocks[2].card, "STRE  18(I8,6E13.0)");
   // Eight columns for the number and five fields of 13 make 73; the length alone is checked, not
   // the values.
   for (const std::string &line : blocks[1].lines) EXPECT_EQ(line.size(), 8u + 5 * 13) << line;
   for (const std::string &line : blocks[2].lines) EXPECT_EQ(line.size(), 8u + 5 * 13) << line;
   for (_MAT_PROPERTY &m : materials.records) m.eps = nullptr;
}

TEST_F(PostFiles, MagnetizationSkipsZeroMxUnderOptionTwo) {
   select(0, {});
   materials.records[0].source_type = 2;   // material 1: elements 1, 3 and 5
   // element_magnetization is a global function pointer. The replacement captures nothing, as a
   // lambda must to convert to such a pointer, and returns known values by element number.
   auto saved = element_magnetization;
   element_magnetization = [](const _V_ELEMENT *e, double M[3]) {
      // Element 1 has a zero x component but non-zero y and z components. It is still left out of
      // the file, so the decision rests on Mx alone, and elements 3 and 5 remain.
      M[0] = e->number == 1 ? 0.0 : 1.0e5;
      M[1] = 2.0e5, M[2] = -3.0e5;
   };
   post_file_out.MAGNETIZATION = 2;
   const std::string text = step_file(ffile_post_magnetization, 110, [](FILE *f) {
      output_magnetization_file(f, 1, 0.0);
   });
   // Both globals go back before the checks, because a failing ASSERT returns from the test at
   // once and would leave the replacement in force for the tests that follow.
   element_magnetization = saved;
   materials.records[0].source_type = 0;
   const std::vector<BLOCK> blocks = blocks_of(text);
   ASSERT_EQ(blocks.size(), 2u);
   EXPECT_EQ(blocks[1].card, "EVAL   5(I8,6E13.0)");
   ASSERT_EQ(blocks[1].lines.size(), 2u);
   EXPECT_EQ(blocks[1].lines[0], "       3  1.00000e+05  2.00000e+05 -3.00000e+05");
   EXPECT_EQ(blocks[1].lines[1].substr(0, 8), "       5");
}

}  // namespace
