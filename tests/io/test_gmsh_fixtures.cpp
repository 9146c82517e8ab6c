// NASTRAN files written by Gmsh 4.8 (tests/fixtures/gmsh, see its README):
// one mixed mesh of hexahedra, prisms, pyramids and tetrahedra with a
// physical surface and a physical curve, first order and incomplete second
// order, each in free, small and large fields. The three field formats must
// give the same elements and nodes; read as a model, every element must be
// positive, the volumes must fill the 2 x 2 x 1 block, and every mid-node
// must lie at its edge's midpoint, which holds only when the node orders of
// the quadratic kinds are right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "element/element_geometry.h"
#include "io/converted_mesh.h"
#include "mesh/mesh_input.h"

namespace {

const char *const formats[] = {"free", "small", "large"};
const double      block_volume = 2.0 * 2.0 * 1.0;

struct FixtureCounts {
   int                order;
   int                nodes;
   std::map<int, int> elements;   // KORVA type code -> count
};

// The counts of the fixtures' README.
const FixtureCounts fixture_counts[] = {
    {1, 175, {{308, 27}, {306, 51}, {305, 15}, {304, 259}, {204, 9}, {203, 46}, {102, 3}}},
    {2, 859, {{320, 27}, {315, 51}, {313, 15}, {310, 259}, {208, 9}, {206, 46}, {102, 3}}},
};

std::string fixture_name(int order, const char *format) {
   return "mixed_o" + std::to_string(order) + "_" + format + ".nas";
}

std::string fixture_text(const std::string &name) {
   return read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/" + name);
}

// The precision of the coordinates of a field format.
double node_tolerance(const char *format) { return strcmp(format, "large") == 0 ? 1e-9 : 1e-6; }

double volume_by_gauss(const _V_ELEMENT *e, double *smallest_jacobian) {
   const GAUSSN *g = *e->type->gauss;
   double        volume = 0.0;
   for (int k = 0; k < g->no_points; k++) {
      const double j =
          Jacobian_and_gradients(e, g->p[0][k], g->p[1][k], g->p[2][k], gradients);
      *smallest_jacobian = std::min(*smallest_jacobian, j);
      volume += g->w[k] * j;
   }
   return volume;
}

// The largest distance of a mid-node from the midpoint of its edge.
double mid_node_offset(const _V_ELEMENT *e) {
   const _V_ELEMENT_TYPE *linear = e->type->linear_type;
   if (linear == e->type || linear->mid_node == nullptr) return 0.0;
   double largest = 0.0;
   for (int j = 0; j < linear->no_edges; j++) {
      const _NODE *a = e->nodes[linear->edge_nodes[j][0] - 1];
      const _NODE *b = e->nodes[linear->edge_nodes[j][1] - 1];
      const _NODE *m = e->nodes[linear->mid_node[j] - 1];
      const double d[3] = {m->x - 0.5 * (a->x + b->x), m->y - 0.5 * (a->y + b->y),
                           m->z - 0.5 * (a->z + b->z)};
      largest = std::max(largest, sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
   }
   return largest;
}

}  // namespace

using GmshFixtures = ConverterRun;

TEST_F(GmshFixtures, FieldFormatsGiveTheSameMesh) {
   for (const FixtureCounts &counts : fixture_counts) {
      std::vector<std::string>             conc_text;
      std::vector<std::vector<KorvaBlock>> meshes;
      for (const char *format : formats) {
         const std::string name = fixture_name(counts.order, format);
         SCOPED_TRACE(name);
         const Outcome o = convert(NASTRAN_to_KORVA, "in.nas", fixture_text(name));
         ASSERT_EQ(o.status, 0) << o.card;
         const std::vector<KorvaBlock> blocks = parse_korva(o.output);
         ASSERT_EQ(blocks.size(), 2u);
         ASSERT_TRUE(blocks[0].grid && blocks[0].closed && blocks[1].closed);
         EXPECT_EQ((int)blocks[0].nodes.size(), counts.nodes);
         std::map<int, int> kinds;
         for (const KorvaElement &e : blocks[1].elements) {
            kinds[e.code]++;
            const int expected_property = e.code / 100 == 3 ? 0 : e.code / 100 == 2 ? 11 : 21;
            if (expected_property != 0) {
               EXPECT_EQ(e.property, expected_property) << e.id;
            } else {
               EXPECT_TRUE(e.property >= 1 && e.property <= 3) << e.id;
            }
         }
         EXPECT_EQ(kinds, counts.elements);
         conc_text.push_back(o.output.substr(o.output.find("CONC    (8I12)")));
         meshes.push_back(blocks);
      }
      EXPECT_EQ(conc_text[0], conc_text[2]);
      EXPECT_EQ(conc_text[1], conc_text[2]);
      const std::vector<KorvaNode> &exact = meshes[2][0].nodes;
      for (int f = 0; f < 2; f++) {
         const std::vector<KorvaNode> &nodes = meshes[f][0].nodes;
         ASSERT_EQ(nodes.size(), exact.size());
         for (size_t n = 0; n < nodes.size(); n++) {
            ASSERT_EQ(nodes[n].id, exact[n].id);
            for (int c = 0; c < 3; c++)
               ASSERT_NEAR(nodes[n].x[c], exact[n].x[c], 1e-6 * std::max(1.0, fabs(exact[n].x[c])))
                   << formats[f] << " node " << nodes[n].id;
         }
      }
   }
}

TEST_F(GmshFixtures, ReadAsAModelTheElementsFillTheBlock) {
   for (const FixtureCounts &counts : fixture_counts)
      for (const char *format : formats) {
         const std::string name = fixture_name(counts.order, format);
         SCOPED_TRACE(name);
         release_read_model();
         write("pre_geom.nas", fixture_text(name));
         pre_mesh_file = 3;
         set_input_mesh_file_type(3, 0);
         _MESHED_MODEL *model = set_meshed_model();
         input_mesh_data(model);
         ASSERT_EQ(model->no_nodes, counts.nodes);
         ASSERT_EQ(model->no_v_elements, 27 + 51 + 15 + 259);
         EXPECT_EQ(model->no_input_s_elements, 9 + 46);
         double total = 0.0, smallest_jacobian = 1.0, offset = 0.0;
         for (int k = 0; k < model->no_v_elements; k++) {
            const _V_ELEMENT *e = &model->v_elements[k];
            total += volume_by_gauss(e, &smallest_jacobian);
            offset = std::max(offset, mid_node_offset(e));
         }
         EXPECT_GT(smallest_jacobian, 0.0);
         EXPECT_NEAR(total, block_volume, 1e-9);
         EXPECT_LT(offset, 2 * node_tolerance(format));
         remove(dir.file("pre_geom").c_str());
      }
}
