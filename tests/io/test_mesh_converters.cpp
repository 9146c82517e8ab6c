// The converters of foreign mesh files, each fed hand-written files in its
// own format: exact KORVA text where a case fixes it, the stops with the
// line they report, and the quadratic kinds read back by the native reader
// with every mid-node on its edge and every volume positive, which proves
// each converter's node orders against the foreign convention.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "element/element_geometry.h"
#include "io/mesh_convert.h"
#include "mesh/mesh_test_support.h"

namespace {

// A unit cube with its twenty nodes numbered the common way (corners 1-8,
// bottom mid-nodes 9-12, top 13-16, vertical 17-20), and a tetrahedron
// with corners 21-24 and mid-nodes 25 (21-22), 26 (22-23), 27 (23-21),
// 28 (21-24), 29 (22-24), 30 (23-24).
struct test_node {
   int number;
   double x, y, z;
};

// The nodes go in by rising number from 1 without a gap, so node k sits at index k - 1. The
// helpers below that select nodes by number, and add_mid, depend on this. All coordinates are
// multiples of one half, so they pass unchanged through text with five decimals.
std::vector<test_node> test_nodes()
{
   std::vector<test_node> n = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}, {4, 0, 1, 0},
                               {5, 0, 0, 1}, {6, 1, 0, 1}, {7, 1, 1, 1}, {8, 0, 1, 1}};
   // Pair k gives node 9 + k: pairs 0 to 3 are the bottom edges (9-12), 4 to 7 the top edges
   // (13-16) and 8 to 11 the vertical ones (17-20). Pair 8, corners 1 and 5, thus gives node 17 at
   // (0, 0, 0.5).
   const int pairs[][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7},
                           {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};
   // p and q refer into the vector that push_back may reallocate. The new node is computed in full
   // before the call, and neither reference may be used after it.
   auto add_mid = [&n](int number, int a, int b) {
      const test_node &p = n[a - 1], &q = n[b - 1];
      n.push_back({number, (p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2});
   };
   for (int k = 0; k < 12; k++) add_mid(9 + k, pairs[k][0], pairs[k][1]);
   // The tetrahedron's corners can be added only now: node 21 must land at index 20, because
   // add_mid looks it up there.
   n.push_back({21, 2, 0, 0});
   n.push_back({22, 3, 0, 0});
   n.push_back({23, 2, 1, 0});
   n.push_back({24, 2, 0, 1});
   const int tet_pairs[][2] = {{21, 22}, {22, 23}, {23, 21}, {21, 24}, {22, 24}, {23, 24}};
   // The first pair, 21 and 22, gives node 25 at (2.5, 0, 0).
   for (int k = 0; k < 6; k++) add_mid(25 + k, tet_pairs[k][0], tet_pairs[k][1]);
   return n;
}

// The attribute lets the compiler check the arguments against the layout. It stands on a
// declaration of its own because GCC does not accept it in this place on a definition.
std::string format(const char *layout, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *layout, ...)
{
   // A result longer than 511 characters is cut without notice, so long records are joined from
   // several calls instead of being formatted in one.
   char text[512];
   va_list args;
   va_start(args, layout);
   vsnprintf(text, sizeof text, layout, args);
   va_end(args);
   return text;
}

// The KORVA text the writer gives for one node and one element.
std::string korva_node(int number, double x, double y, double z)
{
   // The number takes twelve columns, and each real sixteen: one blank and a field of fifteen.
   return format("%12d %15.8e %15.8e %15.8e\n", number, x, y, z);
}

// The three leading numbers count towards the eight values of a line, so the first line has room
// for five nodes and the second for eight. Twenty nodes break as 5, 8 and 7. The breaks are joined
// by "or", so a list that ends exactly at a break gets one newline, not two. There are breaks for
// three lines, which is enough for 21 nodes.
std::string korva_element(int number, int code, int property, const std::vector<int> &nodes)
{
   std::string text = format("%12d%12d%12d", number, code, property);
   for (size_t p = 0; p < nodes.size(); p++) {
      text += format("%12d", nodes[p]);
      if (p == 4 || p == 12 || p + 1 == nodes.size()) text += "\n";
   }
   return text;
}

const char *const GRID_HEADER = "GRID    (I12,3E16.8)\n";
const char *const CONC_HEADER = "CONC    (8I12)\n";
// The same line closes the node block and the element block. It is eight columns wide although the
// number fields of both blocks take twelve.
const char *const TERMINATOR = "      -1\n";

// Sums weight times Jacobian determinant over the integration points of the element's kind. The
// sign is kept, so a node order that turns the element inside out shows up as a volume that is not
// positive. The call also fills the shared gradients array, which is not used here.
double volume_by_gauss(const _V_ELEMENT *e)
{
   const GAUSSN *g = *e->type->gauss;
   double volume = 0.0;
   for (int k = 0; k < g->no_points; k++)
      volume += g->w[k] * Jacobian_and_gradients(e, g->p[0][k], g->p[1][k], g->p[2][k], gradients);
   return volume;
}

// Every mid-node of a quadratic kind lies halfway along its edge.
template <class KIND>
void expect_mid_nodes_on_edges(_NODE *const *nodes, const KIND *kind, int number)
{
   // The edge table and the mid-node table are read from the linear kind: edge_nodes[k] holds the
   // two corners of edge k, and mid_node[k] the position of its mid-node in the quadratic
   // element's list. These positions count from 1, hence the - 1 below.
   const KIND *linear = kind->linear_type;
   // A failed ASSERT returns from this function alone; the calling loop goes on with the next
   // element. The tables of this kind would be unusable without mid_node.
   ASSERT_NE(linear->mid_node, nullptr) << "element " << number;
   for (int k = 0; k < linear->no_edges; k++) {
      const _NODE *a = nodes[linear->edge_nodes[k][0] - 1],
                  *b = nodes[linear->edge_nodes[k][1] - 1];
      const _NODE *m = nodes[linear->mid_node[k] - 1];
      // The tolerance can be this tight because the expected midpoints, such as 0.5 or 2.5, are
      // exact both in the text and in binary.
      EXPECT_NEAR(m->x, (a->x + b->x) / 2, 1e-12) << "element " << number << " edge " << k;
      EXPECT_NEAR(m->y, (a->y + b->y) / 2, 1e-12) << "element " << number << " edge " << k;
      EXPECT_NEAR(m->z, (a->z + b->z) / 2, 1e-12) << "element " << number << " edge " << k;
   }
}

// What one converter run leaves behind: its status (0 for success), the input line it reports, and
// the text of the output file. The tests of failing input compare the status and the card, not the
// text.
struct converted {
   int status;
   std::string card;
   std::string korva;
};

class MeshConverters : public MeshRun {
 protected:
   // Runs a converter that takes bare names: input and output both lie in the run directory, which
   // is why the result is read back through dir.file. PLOVE_to_KORVA needs names with the
   // directory in front, so its tests call it directly. Status and card start at 0 and empty, so
   // nothing carries over from an earlier run.
   converted convert(mesh_converter converter, const std::string &input, const std::string &text)
   {
      write(input, text);
      char card[CONVERTER_CARD_SIZE] = "";
      int status = 0;
      converter(input.c_str(), "converted", &status, card);
      return {status, card, read_whole_file(dir.file("converted"))};
   }

   std::string check_text() { return check(); }

   // Reads the KORVA text back with quadratic kinds kept and checks every
   // element; expects the given numbers of volume and surface elements.
   void expect_sound_elements(const std::string &korva, int volumes, int surfaces,
                              int quadratic_volumes, int quadratic_surfaces)
   {
      // This must be set before read() builds the model.
      order_of_node_shape_functions = 2;
      const _MESHED_MODEL *m = read(korva);
      // The counts are asserted before the loops, since a missing element would otherwise go
      // unnoticed: the loops check what is there. A failure ends this helper but not the test that
      // called it.
      ASSERT_EQ(m->no_v_elements, volumes);
      ASSERT_EQ(m->no_input_s_elements, surfaces);
      int quadratic = 0;
      for (int k = 0; k < m->no_v_elements; k++) {
         const _V_ELEMENT *e = &m->v_elements[k];
         EXPECT_GT(volume_by_gauss(e), 0.0) << "element " << e->number;
         // A linear kind is its own linear_type. Such an element has had its volume checked by now
         // but has no mid-nodes to look at.
         if (e->type->linear_type == e->type) continue;
         quadratic++;
         expect_mid_nodes_on_edges(e->nodes, e->type, e->number);
      }
      // Without this count, a converter that dropped the mid-nodes and wrote linear kinds would
      // pass, because the edge check would simply be skipped.
      EXPECT_EQ(quadratic, quadratic_volumes);
      quadratic = 0;
      // Surface elements get no volume check; here the mid-nodes alone prove the node order.
      for (int k = 0; k < m->no_input_s_elements; k++) {
         const _S_ELEMENT *e = &m->input_s_elements[k];
         if (e->type->linear_type == e->type) continue;
         quadratic++;
         expect_mid_nodes_on_edges(e->nodes, e->type, e->number);
      }
      EXPECT_EQ(quadratic, quadratic_surfaces);
   }
};

// The check-file line for a count of one, with the same plural wording as for larger counts.
const char *const UNKNOWN_ONE = "*** 1 elements of unknown kinds were passed over ***\n";

// ---- I-DEAS universal ------------------------------------------------------------

std::string unv_nodes_2411(int first, int last)
{
   // A dataset stands between two lines holding -1 and begins with its number. Each node takes two
   // lines, so nodes 21 to 24 make 2 + 8 + 1 = 11 lines, a count the line-number test at the end
   // relies on.
   std::string text = "    -1\n  2411\n";
   for (const test_node &n : test_nodes())
      if (n.number >= first && n.number <= last)
         text +=
             format("%10d%10d%10d%10d\n%25.16E%25.16E%25.16E\n", n.number, 1, 1, 11, n.x, n.y, n.z);
   return text + "    -1\n";
}

// The material is the fourth of the six header fields and becomes the KORVA property. A negative
// count writes the true number of nodes in the sixth field.
std::string unv_element(int label, int descriptor, int material, const std::vector<int> &nodes,
                        int count = -1)
{
   std::string text = format("%10d%10d%10d%10d%10d%10d\n", label, descriptor, 1, material, 7,
                             count < 0 ? (int)nodes.size() : count);
   for (size_t i = 0; i < nodes.size(); i++) {
      text += format("%10d", nodes[i]);
      // Eight labels fill a line: twenty nodes give lines of 8, 8 and 4, and exactly eight give
      // one line with no empty one after it.
      if (i % 8 == 7 || i + 1 == nodes.size()) text += "\n";
   }
   return text;
}

// Dataset 780 has eight header fields where 2412 has six: the material moves to the sixth place
// and the node count to the eighth.
std::string unv_780_element(int label, int descriptor, int material, const std::vector<int> &nodes)
{
   std::string text = format("%10d%10d%10d%10d%10d%10d%10d%10d\n", label, descriptor, 1, 1, 1,
                             material, 7, (int)nodes.size());
   for (size_t i = 0; i < nodes.size(); i++) {
      text += format("%10d", nodes[i]);
      if (i % 8 == 7 || i + 1 == nodes.size()) text += "\n";
   }
   return text;
}

}  // namespace

TEST_F(MeshConverters, IdeasTwoNodesAndATetrahedron)
{
   // The leading dataset 164 holds neither nodes nor elements and must leave no trace in the
   // output. The tetrahedron names nodes 3 and 4, which the file does not define; the converter
   // still succeeds and passes the numbers on.
   const std::string file = "    -1\n   164\n         1\n    -1\n" + unv_nodes_2411(1, 2) +
                            "    -1\n  2412\n" + unv_element(5, 111, 3, {1, 2, 3, 4}) + "    -1\n";
   const converted c = convert(IDEAS_to_KORVA, "mesh.unv", file);
   EXPECT_EQ(c.status, 0);
   EXPECT_EQ(c.korva, GRID_HEADER + korva_node(1, 0, 0, 0) + korva_node(2, 1, 0, 0) + TERMINATOR +
                          CONC_HEADER + korva_element(5, 304, 3, {1, 2, 3, 4}) + TERMINATOR);
}

TEST_F(MeshConverters, IdeasStopsAtTheFaultyRecord)
{
   // A long record line: the report shows its first 99 characters.
   const std::string long_record =
       format("%10d%10d%10d%10d%10d%10d", 5, 111, 1, 0, 7, 4) + std::string(90, ' ') + "9";
   const std::string nodes = unv_nodes_2411(1, 4);
   const std::string tet_nodes = format("%10d%10d%10d%10d\n", 1, 2, 3, 4);
   // Each case puts one fault into dataset 2412. A bad header is reported by its own line. When
   // nodes run out, as when kind 116 announces 20 and 4 follow, the card is the last node line and
   // not the closing -1. The expected cards have no newline, hence substr(0, 40) for four fields
   // of ten columns.
   static const struct {
      const char *what;
      std::string elements;
      // False leaves out the closing -1, so the file ends inside the dataset although its last
      // element is complete.
      bool closed;
      std::string card;
   } cases[] = {
       {"material 0", long_record + "\n" + tet_nodes, true, long_record.substr(0, 99)},
       {"short record", "         5       111\n" + tet_nodes, true, "         5       111"},
       {"15-node wedge as 113",
        unv_element(6, 113, 2, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3}), true,
        format("%10d%10d%10d%10d%10d%10d", 6, 113, 1, 2, 7, 15)},
       {"dataset ends among the node lines",
        format("%10d%10d%10d%10d%10d%10d\n", 7, 116, 1, 2, 7, 20) + tet_nodes, true,
        tet_nodes.substr(0, 40)},
       {"file ends before the dataset does", unv_element(8, 111, 2, {1, 2, 3, 4}), false,
        tet_nodes.substr(0, 40)},
   };
   for (const auto &k : cases) {
      SCOPED_TRACE(k.what);
      const converted c =
          convert(IDEAS_to_KORVA, "mesh.unv",
                  nodes + "    -1\n  2412\n" + k.elements + (k.closed ? "    -1\n" : ""));
      EXPECT_EQ(c.status, 1);
      EXPECT_EQ(c.card, k.card);
   }
}

TEST_F(MeshConverters, IdeasToscaHeaderTurnsHexahedraOfDataset2412Only)
{
   // Numbers in steps of ten make each position recognisable. No nodes are written, as the test
   // looks at the element lines alone.
   const std::vector<int> brick = {10, 20, 30, 40, 50, 60, 70, 80};
   const std::string elements = "    -1\n  2412\n" + unv_element(1, 115, 1, brick) + "    -1\n" +
                                "    -1\n   780\n" + unv_780_element(2, 115, 1, brick) + "    -1\n";
   // Dataset 151 with a line naming TOSCA Structure is what sets the turned order for this file.
   const std::string header = "    -1\n   151\nmodel\nTOSCA Structure\n    -1\n";
   const converted tosca = convert(IDEAS_to_KORVA, "tosca.unv", header + elements);
   EXPECT_EQ(tosca.status, 0);
   // The second and fourth corner of each face change places: 10 20 30 40 becomes 10 40 30 20, and
   // 50 60 70 80 becomes 50 80 70 60. The same brick from dataset 780 keeps its order.
   EXPECT_NE(tosca.korva.find(korva_element(1, 308, 1, {10, 40, 30, 20, 50, 80, 70, 60})),
             std::string::npos);
   EXPECT_NE(tosca.korva.find(korva_element(2, 308, 1, brick)), std::string::npos);

   // The mark belongs to its file: the next conversion keeps the order.
   const converted plain = convert(IDEAS_to_KORVA, "plain.unv", elements);
   EXPECT_NE(plain.korva.find(korva_element(1, 308, 1, brick)), std::string::npos);
}

TEST_F(MeshConverters, IdeasQuadraticKindsComeBackWhole)
{
   // Nodes 21-30 in the old dataset 15 (label, then x, y, z in columns
   // 41-79); the rest in dataset 2411; a beam and an unknown quadrilateral
   // (descriptor 44) in between.
   std::string old_nodes = "    -1\n    15\n";
   for (const test_node &n : test_nodes())
      if (n.number > 20)
         old_nodes +=
             format("%10d%10d%10d%10d%13.5E%13.5E%13.5E\n", n.number, 0, 0, 0, n.x, n.y, n.z);
   old_nodes += "    -1\n";
   // This kind lists corners and mid-nodes in turn around the bottom face, then the four vertical
   // mid-nodes, then the top face in the same way as the bottom.
   const std::string brick20 = unv_element(
       1, 116, 4, {1, 9, 2, 10, 3, 11, 4, 12, 17, 18, 19, 20, 5, 13, 6, 14, 7, 15, 8, 16});
   const std::string tetra10 = unv_element(2, 118, 4, {21, 25, 22, 26, 23, 27, 28, 29, 30, 24});
   // A beam has a line of three numbers between its header and its node line. If that line were
   // taken for nodes, the element would not come out as nodes 1 and 2.
   const std::string beam = format("%10d%10d%10d%10d%10d%10d\n%10d%10d%10d\n%10d%10d\n", 3, 21, 1,
                                   9, 7, 2, 0, 1, 1, 1, 2);
   const std::string unknown = unv_element(4, 44, 4, {1, 2, 3, 4});
   const std::string quad8 = unv_780_element(5, 95, 6, {1, 9, 2, 10, 3, 11, 4, 12});
   const converted c =
       convert(IDEAS_to_KORVA, "mesh.unv",
               unv_nodes_2411(1, 20) + old_nodes + "    -1\n  2412\n" + brick20 + tetra10 + beam +
                   unknown + "    -1\n    -1\n   780\n" + quad8 + "    -1\n");
   // The card is printed on failure, so the log shows the line at which the converter stopped.
   ASSERT_EQ(c.status, 0) << c.card;
   EXPECT_NE(c.korva.find(korva_node(21, 2, 0, 0)), std::string::npos);
   EXPECT_NE(c.korva.find(korva_element(3, 102, 9, {1, 2})), std::string::npos);
   EXPECT_NE(check_text().find(UNKNOWN_ONE), std::string::npos);
   // Brick and tetrahedron are the two volumes and the quadrilateral of dataset 780 the one
   // surface, all quadratic. The beam counts in neither number.
   expect_sound_elements(c.korva, 2, 1, 2, 1);
}

// ---- ABAQUS -----------------------------------------------------------------------

namespace {
// Gives one keyword line and one line for each node up to last. Seventeen significant digits bring
// a double back exactly.
std::string abaqus_nodes(int last)
{
   std::string text = "*NODE, NSET=ALL\n";
   for (const test_node &n : test_nodes())
      if (n.number <= last) text += format("%d, %.17g, %.17g, %.17g\n", n.number, n.x, n.y, n.z);
   return text;
}
}  // namespace

TEST_F(MeshConverters, AbaqusHexahedronAndSurfaceOrder)
{
   // The hexahedron keeps its order, while S8R lists four corners and then four mid-nodes, which
   // KORVA wants in turn: 1 2 3 4 5 6 7 8 becomes 1 5 2 6 3 7 4 8. The digits of the set names P2
   // and P5 become the properties.
   const converted c = convert(ABAQUS_to_KORVA, "mesh.inp",
                               "*HEADING\n" + abaqus_nodes(8) +
                                   "*ELEMENT, TYPE=C3D8, ELSET=P2\n1, 1, 2, 3, 4, 5, 6, 7, 8\n"
                                   "*ELEMENT, TYPE=S8R, ELSET=P5\n2, 1, 2, 3, 4, 5, 6, 7, 8\n");
   EXPECT_EQ(c.status, 0);
   std::string grid = GRID_HEADER;
   for (const test_node &n : test_nodes())
      if (n.number <= 8) grid += korva_node(n.number, n.x, n.y, n.z);
   EXPECT_EQ(c.korva, grid + TERMINATOR + CONC_HEADER +
                          korva_element(1, 308, 2, {1, 2, 3, 4, 5, 6, 7, 8}) +
                          korva_element(2, 208, 5, {1, 5, 2, 6, 3, 7, 4, 8}) + TERMINATOR);
}

TEST_F(MeshConverters, AbaqusQuadraticKindsComeBackWhole)
{
   // The mix covers lower-case keywords, records that go on after a trailing comma, and set blocks
   // whose numbers must not be read as nodes or elements. CPS3 is passed over as unknown, so its
   // set name Surface1, which gives no property, does not stop the run. Element 7 spans two lines
   // but counts once, which makes two elements passed over with element 8.
   const converted c =
       convert(ABAQUS_to_KORVA, "mesh.inp",
               "*HEADING\n** a comment\n" + abaqus_nodes(20) +
                   "*NSET, NSET=BOTTOM\n1, 2, 3, 4\n"  // a node set is no node
                   "*ELEMENT, type=c3d20, ELSET=P3\n"
                   "1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15\n16, 17, 18, 19, 20\n"
                   "*ELEMENT, TYPE=CPS3, ELSET=Surface1\n7, 1, 2,\n 3\n8, 2, 3, 4\n"
                   "*ELEMENT, TYPE=S8R, ELSET=P4\n2, 1, 2, 3, 4, 9, 10, 11, 12\n"
                   "*ELSET, ELSET=P4\n2\n");
   ASSERT_EQ(c.status, 0) << c.card;
   // ABAQUS lists corners 1-8, bottom mid-nodes 9-12, top 13-16 and vertical 17-20. KORVA
   // interleaves each face and puts the vertical mid-nodes between the two faces.
   EXPECT_NE(c.korva.find(korva_element(1, 320, 3, {1,  9,  2, 10, 3, 11, 4, 12, 17, 18,
                                                    19, 20, 5, 13, 6, 14, 7, 15, 8,  16})),
             std::string::npos);
   EXPECT_NE(check_text().find("*** 2 elements of unknown kinds were passed over ***\n"),
             std::string::npos);
   expect_sound_elements(c.korva, 1, 1, 1, 1);
}

TEST_F(MeshConverters, AbaqusElementSetMustNameAProperty)
{
   // A set name must give a property above 0. Volume1 has no number in the expected form and P0
   // gives 0; both stop at the keyword line, not at the element line after it.
   for (const char *keyword :
        {"*ELEMENT, TYPE=C3D4, ELSET=Volume1", "*ELEMENT, TYPE=C3D4, ELSET=P0"}) {
      SCOPED_TRACE(keyword);
      const converted c = convert(ABAQUS_to_KORVA, "mesh.inp",
                                  "*HEADING\n" + abaqus_nodes(4) + keyword + "\n1, 1, 2, 3, 4\n");
      EXPECT_EQ(c.status, 1);
      EXPECT_EQ(c.card, keyword);
   }
}

// ---- FEMAP neutral ----------------------------------------------------------------

namespace {
const char *const FEMAP_HEADER = "   -1\n   100\n<NULL>\n4.41,\n   -1\n";

// The coordinates are fields 12 to 14 of a node line. With extra_field one more value follows z,
// as the converter expects when the file has no header block.
std::string femap_nodes(bool extra_field)
{
   std::string text = "   -1\n   403\n";
   for (const test_node &n : test_nodes())
      text += format("%d,0,0,1,46,0,0,0,0,0,0,%.17g,%.17g,%.17g,%s\n", n.number, n.x, n.y, n.z,
                     extra_field ? "0," : "");
   return text + "   -1\n";
}

// A version-4.41 element record: the header fields, twenty node places,
// nine reals and sixteen integers.
std::string femap_element(int number, int property, int topology, std::vector<int> places)
{
   // Places beyond the given ones become 0, which marks them as empty. The vector is taken by
   // value, so the caller's list keeps its length.
   places.resize(20, 0);
   // The property is the third field and the topology the fifth. With two lines of places, three
   // of reals and one of integers, a whole record takes seven lines.
   std::string text = format("%d,124,%d,25,%d,1,0,0,\n", number, property, topology);
   for (int i = 0; i < 20; i++) text += format("%d,%s", places[i], i % 10 == 9 ? "\n" : "");
   text += "0.,0.,0.,\n0.,0.,0.,\n0.,0.,0.,\n0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\n";
   return text;
}
}  // namespace

TEST_F(MeshConverters, FemapTri6AcrossSevenLinesAndQuadraticVolumes)
{
   // The Tri6 record breaks its lines at odd places.
   std::string zeros;
   // A record holds 8 + 20 + 9 + 16 = 53 fields. The triangle fills seven places, and these
   // thirteen zeros bring them to twenty. A comma may end one line or begin the next, so the
   // converter has to count fields and not lines.
   for (int i = 0; i < 13; i++) zeros += "0,";
   const std::string tri6 = "3,124,7,\n25,3,1,0\n,0,21,22,23,0,25\n,26,27," + zeros +
                            "0.,0.,\n0.,0.,0.,0.,\n0.,0.,0.,0,0,0,0,0,0\n,0,0,0,0,0,0,0,0,0,0,\n";
   // Places are fixed by topology, not packed. The brick (12) has its vertical mid-nodes before
   // the top ones. The tetrahedron (10) has its base corners in places 1-3, its fourth corner in
   // place 5, and mid-nodes in places 9-11 and 13-15. Topology 13 is the one passed over.
   const std::string elements =
       "   -1\n   404\n" + femap_element(1, 2, 12, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                    11, 12, 17, 18, 19, 20, 13, 14, 15, 16}) +
       femap_element(2, 2, 10, {21, 22, 23, 0, 24, 0, 0, 0, 25, 26, 27, 0, 28, 29, 30}) + tri6 +
       femap_element(4, 2, 13, {1, 2}) + "   -1\n";
   const converted c =
       convert(FEMAP_to_KORVA, "mesh.neu", FEMAP_HEADER + femap_nodes(false) + elements);
   ASSERT_EQ(c.status, 0) << c.card;
   // The triangle's corners are in places 1-3 and its mid-nodes in places 5-7, with place 4 empty.
   // KORVA takes them in turn, starting 21, 25.
   EXPECT_NE(c.korva.find(korva_element(3, 206, 7, {21, 25, 22, 26, 23, 27})), std::string::npos);
   EXPECT_NE(check_text().find(UNKNOWN_ONE), std::string::npos);
   expect_sound_elements(c.korva, 2, 1, 2, 1);
}

TEST_F(MeshConverters, FemapWithoutHeaderReadsOneMoreFieldPerNode)
{
   const converted c = convert(FEMAP_to_KORVA, "mesh.neu", femap_nodes(true));
   ASSERT_EQ(c.status, 0);
   std::string grid = GRID_HEADER;
   for (const test_node &n : test_nodes()) grid += korva_node(n.number, n.x, n.y, n.z);
   // A file without an element block is no fault for the converter itself: it succeeds and writes
   // an element block with nothing between header and terminator.
   EXPECT_EQ(c.korva, grid + TERMINATOR + CONC_HEADER + TERMINATOR);
}

TEST_F(MeshConverters, FemapStops)
{
   // The places suit a linear tetrahedron, topology 6, whose fourth corner is in place 5. The
   // fault is the property 0 in the header line, and that line is the one reported.
   const std::string bad = femap_element(1, 0, 6, {1, 2, 3, 0, 5});
   const converted zero = convert(
       FEMAP_to_KORVA, "mesh.neu",
       std::string(FEMAP_HEADER) + femap_nodes(false) + "   -1\n   404\n" + bad + "   -1\n");
   EXPECT_EQ(zero.status, 1);
   EXPECT_EQ(zero.card, "1,124,0,25,6,1,0,0,");
   // The file ends after 3 of the 20 places, so the card is the last line that could be read.
   const converted cut =
       convert(FEMAP_to_KORVA, "mesh.neu",
               std::string(FEMAP_HEADER) + "   -1\n   404\n1,124,1,25,6,1,0,0,\n1,2,3\n");
   EXPECT_EQ(cut.status, 1);
   EXPECT_EQ(cut.card, "1,2,3");
}

// ---- PLOVE --------------------------------------------------------------------------

namespace {
// The header takes 2 + 8 + 6 + 8 + 8 = 32 columns, with the property written twice, and six nodes
// fill the line to 80. A continuation line has eight blanks and up to nine nodes, so twenty nodes
// break as 6, 9 and 5.
std::string plove_element(int number, int code, int property, const std::vector<int> &nodes)
{
   std::string text = format("  %8d%6d%8d%8d", number, code, property, property);
   for (size_t i = 0; i < nodes.size(); i++) {
      // The break comes before a node, so an element of just six nodes gets no continuation line.
      if (i == 6 || i == 15) text += "\n        ";
      text += format("%8d", nodes[i]);
   }
   return text + "\n";
}
}  // namespace

TEST_F(MeshConverters, PloveBlocksAndContinuationLines)
{
   std::string file = " 1\nPLOVE MODEL\n 5\n  A\n  B\n -1\n12\n";
   for (const test_node &n : test_nodes())
      file += format("  %8d       0       0  000000       %13.5e%13.5e%13.5e\n", n.number, n.x, n.y,
                     n.z);
   // Four elements go in and one is passed over. The 308 and the 208 are found again, so one of
   // the two quadratic volumes is missing from the result: three volumes written, two read, one of
   // them quadratic. Block 92 after the elements must do no harm.
   file += "-1\n13\n" + plove_element(1, 308, 2, {1, 2, 3, 4, 5, 6, 7, 8}) +
           plove_element(2, 320, 2,
                         {1, 9, 2, 10, 3, 11, 4, 12, 17, 18, 19, 20, 5, 13, 6, 14, 7, 15, 8, 16}) +
           plove_element(3, 310, 2, {21, 25, 22, 26, 23, 27, 28, 29, 30, 24}) +
           plove_element(4, 208, 6, {1, 9, 2, 10, 3, 11, 4, 12}) +
           "-1\n92\n       1   1.0\n-1\n99\n";
   const std::string input = dir.path() + "pre_geom.plv", output = dir.path() + "converted";
   write_whole_file(input, file);
   char card[CONVERTER_CARD_SIZE] = "";
   int status = 0;
   PLOVE_to_KORVA(input.c_str(), output.c_str(), &status, card);
   ASSERT_EQ(status, 0) << card;
   const std::string korva = read_whole_file(output);
   // Eight values a line, the property once more after the last node.
   EXPECT_NE(korva.find(korva_element(1, 308, 2, {1, 2, 3, 4, 5, 6, 7, 8, 2})), std::string::npos);
   EXPECT_NE(check_text().find(UNKNOWN_ONE), std::string::npos);
   expect_sound_elements(korva, 2, 1, 1, 1);
}

// A header block's line may be blank, as the post writer's third is: the
// node block after it is still read. Blank lines before a title are passed
// over with it.
TEST_F(MeshConverters, PloveHeaderBlocksWithBlankLines)
{
   std::string nodes = "12\n";
   for (const test_node &n : test_nodes())
      if (n.number > 20 && n.number <= 24)
         nodes += format("  %8d       0       0  000000       %13.5e%13.5e%13.5e\n", n.number, n.x,
                         n.y, n.z);
   // A linear tetrahedron is enough here, as the test is about reaching the node block after the
   // header.
   nodes += "-1\n13\n" + plove_element(1, 304, 3, {21, 22, 23, 24}) + "-1\n99\n";
   const std::string input = dir.path() + "pre_geom.plv", output = dir.path() + "converted";
   for (const char *header :
        {" 1\nVERSION  12.0\n 2\n TITLE\n 3\n \n", " 1\n\n  \nTITLE\n"}) {
      SCOPED_TRACE(header);
      write_whole_file(input, std::string(header) + nodes);
      char card[CONVERTER_CARD_SIZE] = "";
      int status = 0;
      PLOVE_to_KORVA(input.c_str(), output.c_str(), &status, card);
      ASSERT_EQ(status, 0) << card;
      expect_sound_elements(read_whole_file(output), 1, 0, 0, 0);
   }
}

TEST_F(MeshConverters, PloveFileEndingInsideABlock)
{
   const std::string input = dir.path() + "pre_geom.plv", output = dir.path() + "converted";
   char card[CONVERTER_CARD_SIZE] = "";
   int status = 0;
   // Eighty columns hold the header and six of the eight nodes. The file ends there without a
   // newline, so the needed continuation line is missing.
   write_whole_file(input,
                    "13\n" + plove_element(1, 308, 2, {1, 2, 3, 4, 5, 6, 7, 8}).substr(0, 80));
   PLOVE_to_KORVA(input.c_str(), output.c_str(), &status, card);
   EXPECT_EQ(status, 1);
   // The expected card is built from six nodes, whose single line equals the first line of the
   // eight-node element.
   EXPECT_EQ(std::string(card), plove_element(1, 308, 2, {1, 2, 3, 4, 5, 6}).substr(0, 80));

   write_whole_file(input, "");  // an empty file gives an empty one
   // The first call left the status at 1, so it is cleared before the second.
   status = 0;
   PLOVE_to_KORVA(input.c_str(), output.c_str(), &status, card);
   EXPECT_EQ(status, 0);
   EXPECT_EQ(read_whole_file(output), "");
}

// ---- MERIX ----------------------------------------------------------------------------

namespace {
// In the records used here the code is the KORVA code with a 0 added, such as 3200 for 320. Nodes
// follow on lines of nine: twenty give 9, 9 and 2.
std::string merix_element(int number, int code, int property, const std::vector<int> &nodes)
{
   std::string text = format("%8d%8d%8d\n", number, code, property);
   for (size_t i = 0; i < nodes.size(); i++) {
      text += format("%8d", nodes[i]);
      if (i % 9 == 8 || i + 1 == nodes.size()) text += "\n";
   }
   return text;
}

// The marker stands in columns 77 to 80 of the title line, and EX8D selects reals of 24 columns in
// place of 13. The number of elements is passed separately, so a test can announce more than it
// writes.
std::string merix_file(const char *marker, const std::string &elements, int no_elements)
{
   const bool wide = std::string(marker) == "EX8D";
   std::string text =
       format("%-76s%s\n%8d%8d\n", "MERIX MODEL", marker, (int)test_nodes().size(), no_elements);
   for (const test_node &n : test_nodes())
      text += wide ? format("%8d%24.16E%24.16E%24.16E\n", n.number, n.x, n.y, n.z)
                   : format("%8d%13.5E%13.5E%13.5E\n", n.number, n.x, n.y, n.z);
   return text + elements;
}
}  // namespace

TEST_F(MeshConverters, MerixKindsComeBackWholeInBothWidths)
{
   // MERIX lists the 20-node brick top face first, the tetrahedra with
   // their last two corners swapped, and mid-nodes after the corners.
   const std::string elements =
       merix_element(1, 3200, 1,
                     {5, 6, 7, 8, 1, 2, 3, 4, 13, 14, 15, 16, 9, 10, 11, 12, 17, 18, 19, 20}) +
       merix_element(2, 3100, 1, {21, 22, 24, 23, 25, 28, 27, 29, 30, 26}) +
       merix_element(3, 2080, 5, {1, 2, 3, 4, 9, 10, 11, 12}) + merix_element(4, 1020, 9, {1, 2}) +
       merix_element(5, 3040, 1, {21, 22, 24, 23});
   // With corners a b c d = 21 22 24 23, the quadratic tetrahedron's mid-nodes lie on edges ab,
   // ac, ad, bc, cd and bd: 25, 28, 27, 29, 30 and 26. The edge check below fails if the converter
   // pairs any of them wrongly.
   for (const char *marker : {"EX8D", "EXPA"}) {
      SCOPED_TRACE(marker);
      const converted c = convert(MERIX_to_KORVA, "mesh.mrx", merix_file(marker, elements, 5));
      ASSERT_EQ(c.status, 0) << c.card;
      EXPECT_NE(c.korva.find(korva_element(1, 320, 1, {1,  9,  2, 10, 3, 11, 4, 12, 17, 18,
                                                       19, 20, 5, 13, 6, 14, 7, 15, 8,  16})),
                std::string::npos);
      EXPECT_NE(c.korva.find(korva_element(4, 102, 9, {1, 2})), std::string::npos);
      // The three volumes are the brick and both tetrahedra; element 5 is linear, which leaves two
      // quadratic ones.
      expect_sound_elements(c.korva, 3, 1, 2, 1);
   }
}

TEST_F(MeshConverters, MerixStops)
{
   // An unknown code stops this converter instead of being passed over, as 2500 gives no node
   // count for the lines that follow. The other two cases run into the end of the file, and the
   // card is the last line read: a node line in one, an element header in the other.
   static const struct {
      const char *what;
      std::string elements;
      int no_elements;
      std::string card;
   } cases[] = {
       {"code without node count", merix_element(1, 2500, 1, {1, 2}), 1,
        format("%8d%8d%8d", 1, 2500, 1)},
       {"fewer elements than announced", merix_element(1, 3040, 1, {21, 22, 24, 23}), 2,
        format("%8d%8d%8d%8d", 21, 22, 24, 23)},
       {"nodes of an element missing", format("%8d%8d%8d\n", 1, 3040, 1), 1,
        format("%8d%8d%8d", 1, 3040, 1)},
   };
   for (const auto &k : cases) {
      SCOPED_TRACE(k.what);
      const converted c =
          convert(MERIX_to_KORVA, "mesh.mrx", merix_file("EXPA", k.elements, k.no_elements));
      EXPECT_EQ(c.status, 1);
      EXPECT_EQ(c.card, k.card);
   }
}

// ---- ADVENTURE TetMesh -----------------------------------------------------------------

TEST_F(MeshConverters, TetMeshElementsOutsideEveryGroupStopTheReader)
{
   // The file counts elements and nodes from 0: two elements, four nodes, then one group of one
   // element, element 0. The output counts from 1. Element 1 gets property 1 from the first group,
   // while element 2 is in no group and gets 0.
   const std::string file = "2\n0 1 2 3\n1 2 3 0\n4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1\n1\n0\n";
   const converted c = convert(Adventture_TetMesh_to_KORVA, "mesh.msh", file);
   ASSERT_EQ(c.status, 0);
   EXPECT_EQ(c.korva, GRID_HEADER + korva_node(1, 0, 0, 0) + korva_node(2, 1, 0, 0) +
                          korva_node(3, 0, 1, 0) + korva_node(4, 0, 0, 1) + TERMINATOR +
                          CONC_HEADER + korva_element(1, 304, 1, {1, 2, 3, 4}) +
                          korva_element(2, 304, 0, {2, 3, 4, 1}) + TERMINATOR);
   // The reader ends the process at property 0, so it has to run in a child for the test to go on.
   const ChildResult r = run_in_child([&] { read(c.korva); });
   EXPECT_EQ(r.status, 1);
   EXPECT_NE(r.err.find("**** mat_id is not defined in element No. 2****\n"), std::string::npos);
}

TEST_F(MeshConverters, TetMeshFaultsStopAtTheirLine)
{
   // Indices must lie below their count: group entry 1 fails with one element, and node 4 fails
   // with four nodes. The node count comes after the element lines, yet the reported card is still
   // the line of the faulty element.
   static const struct {
      const char *what, *file, *card;
   } cases[] = {
       {"a Gmsh file", "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n", "$MeshFormat"},
       {"group index beyond the elements", "1\n0 1 2 3\n4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1\n1\n1\n",
        "1"},
       {"node index beyond the nodes", "1\n0 1 2 4\n4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1\n1\n0\n",
        "0 1 2 4"},
       {"file cut in the nodes", "1\n0 1 2 3\n4\n0 0 0\n1 0 0\n0 1 0\n", "0 1 0"},
       {"negative count", "-1\n", "-1"},
       {"node line short of z", "1\n0 1 2 3\n4\n0 0 0\n1 0\n", "1 0"},
   };
   for (const auto &k : cases) {
      SCOPED_TRACE(k.what);
      const converted c = convert(Adventture_TetMesh_to_KORVA, "mesh.msh", k.file);
      EXPECT_EQ(c.status, 1);
      EXPECT_EQ(c.card, k.card);
   }
}

// ---- through the conversion step -------------------------------------------------------

TEST_F(MeshConverters, ConversionStepNamesAndReports)
{
   // PLOVE receives its names with the run directory in front.
   std::string plove = "12\n";
   for (const test_node &n : test_nodes())
      if (n.number > 20 && n.number <= 24)
         plove += format("  %8d       0       0  000000       %13.5e%13.5e%13.5e\n", n.number, n.x,
                         n.y, n.z);
   plove += "-1\n13\n" + plove_element(1, 304, 3, {21, 22, 23, 24}) + "-1\n";
   write("pre_geom.plv", plove);
   set_input_mesh_file_type(4, 0);
   // The name is given without a suffix: pre_geom.plv is read and the finished mesh is left as
   // pre_geom.
   mesh_file_convertor("pre_geom");
   const _MESHED_MODEL *m = read(read_whole_file(dir.file("pre_geom")));
   ASSERT_EQ(m->no_v_elements, 1);
   EXPECT_EQ(material_id_of(&m->v_elements[0]), 3);
   // The corners 21 to 24 span unit edges along the three axes, so the volume is 1/6.
   EXPECT_NEAR(volume_by_gauss(&m->v_elements[0]), 1.0 / 6, 1e-12);

   // A Gmsh file given as TetMesh stops with the file and its first line.
   write("pre_geom.msh", "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n");
   set_input_mesh_file_type(12, 0);
   const ChildResult r = run_in_child([] { mesh_file_convertor("pre_geom"); });
   // The file type is a global, so it is put back to a code without a converter before the checks.
   set_input_mesh_file_type(2, 0);
   EXPECT_EQ(r.status, 1);
   EXPECT_NE(r.err.find("**** Error in File pre_geom near data ****\n** CARD ** $MeshFormat\n"),
             std::string::npos);
}

// ---- cut and empty lines in every converter ----------------------------------------

// A line cut before a field it must hold, an empty line where a record
// goes on, and a node field past the line's end: each converter stops at
// that line, and its number is the one the report gives.
TEST_F(MeshConverters, CutAndEmptyLinesStopAtTheirNumberedLine)
{
   // In large fields of 16 columns, z no longer fits and stands first on the continuation line,
   // after the eight columns of the mark.
   const std::string grid_large = format("%-8s%-16d%-16d%-16s%-16s\n", "GRID*", 1, 0, "1.0", "2.0");
   // Six of the eight nodes fit on the first line; nodes 7 and 8 belong on the continuation named
   // +E1.
   const std::string hexa_first =
       format("%-8s%-8d%-8d%-8d%-8d%-8d%-8d%-8d%-8d%s\n", "CHEXA", 5, 7, 1, 2, 3, 4, 5, 6, "+E1");
   const std::string unv_2412 = unv_nodes_2411(21, 24) + "    -1\n  2412\n";
   const std::string merix_head = format("%-76s%s\n%8d%8d\n", "MERIX MODEL", "EXPA", 1, 1);
   // The x field takes columns 42 to 54 and y columns 55 to 67, so a cut after 60 characters falls
   // within y and leaves no z.
   const std::string plove_node =
       format("  %8d       0       0  000000       %13.5e%13.5e%13.5e\n", 21, 2.0, 0.0, 0.0);
   static const struct {
      const char *what;
      mesh_converter converter;
      const char *file_name;
      std::string text;
      long line;
      std::string card;
   } cases[] = {
       {"NASTRAN: an empty line after GRID*", NASTRAN_to_KORVA, "mesh.nas",
        grid_large + "\n*       3.0\n", 2, ""},
       {"NASTRAN: a GRID* continuation cut after its mark", NASTRAN_to_KORVA, "mesh.nas",
        grid_large + "*\n", 2, "*"},
       {"NASTRAN: a node field past the line's end", NASTRAN_to_KORVA, "mesh.nas",
        "GRID    1       0       0.      0.      0.\nCTETRA  1       2       1       2       3\n",
        2, "CTETRA  1       2       1       2       3"},
       {"NASTRAN: a continuation short of the last node", NASTRAN_to_KORVA, "mesh.nas",
        hexa_first + "+E1     7\n", 2, "+E1     7"},
       {"I-DEAS: an empty line for a node's coordinates", IDEAS_to_KORVA, "mesh.unv",
        "    -1\n  2411\n        21         1         1        11\n\n    -1\n", 4, ""},
       {"I-DEAS: a label line short of the last node", IDEAS_to_KORVA, "mesh.unv",
        unv_2412 + format("%10d%10d%10d%10d%10d%10d\n%10d%10d%10d\n", 5, 111, 1, 3, 7, 4, 21, 22,
                          23) + "    -1\n",
        15, format("%10d%10d%10d", 21, 22, 23)},
       {"MERIX: a node line cut before z", MERIX_to_KORVA, "mesh.mrx",
        merix_head + format("%8d%13.5E%13.5E\n", 21, 2.0, 0.0), 3,
        format("%8d%13.5E%13.5E", 21, 2.0, 0.0)},
       {"MERIX: an empty node line of an element", MERIX_to_KORVA, "mesh.mrx",
        merix_head + format("%8d%13.5E%13.5E%13.5E\n", 21, 2.0, 0.0, 0.0) +
            format("%8d%8d%8d\n\n", 1, 3040, 1),
        5, ""},
       {"PLOVE: a node line cut before z", PLOVE_to_KORVA, "mesh.plv",
        "12\n" + plove_node.substr(0, 60) + "\n", 2, plove_node.substr(0, 60)},
       {"PLOVE: an empty continuation line", PLOVE_to_KORVA, "mesh.plv",
        "12\n" + plove_node + "-1\n13\n" +
            plove_element(1, 308, 2, {21, 21, 21, 21, 21, 21}) + "\n-1\n",
        6, ""},
       {"FEMAP: a record whose node place holds 0", FEMAP_to_KORVA, "mesh.neu",
        std::string(FEMAP_HEADER) + "   -1\n   404\n" + femap_element(1, 2, 6, {1, 2, 3, 0}) +
            "   -1\n",
        14, "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"},
       {"ABAQUS: an element line cut before its last node", ABAQUS_to_KORVA, "mesh.inp",
        "*HEADING\n" + abaqus_nodes(4) + "*ELEMENT, TYPE=C3D4, ELSET=P2\n1, 1, 2, 3,\n\n",
        9, ""},
       {"TetMesh: a node line short of z", Adventture_TetMesh_to_KORVA, "mesh.msh",
        "1\n0 1 2 3\n4\n0 0 0\n1 0\n", 5, "1 0"},
   };
   for (const auto &k : cases) {
      SCOPED_TRACE(k.what);
      // PLOVE receives its names with the run directory in front.
      const bool full_names = k.converter == PLOVE_to_KORVA;
      const std::string input = full_names ? dir.file(k.file_name) : k.file_name;
      const std::string output = full_names ? dir.file("converted") : "converted";
      // The file is written under its bare name in either case; only the names handed to the
      // converter differ.
      write(k.file_name, k.text);
      char card[CONVERTER_CARD_SIZE] = "";
      int status = 0;
      k.converter(input.c_str(), output.c_str(), &status, card);
      EXPECT_EQ(status, 1);
      // The number and the card are checked separately, because an empty card does not show which
      // empty line it came from.
      EXPECT_EQ(counted_lines(), k.line);
      EXPECT_EQ(std::string(card), k.card);
   }
}
