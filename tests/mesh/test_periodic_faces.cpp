// mesh/test_periodic_faces.cpp
// The pairing of periodic faces on built meshes: every kind of condition on
// a block whose sides the condition maps onto each other, checked against
// the geometry the test works out itself (which nodes and edges must be
// linked, where each image must sit, which way each image edge runs); the
// snapping of nearly periodic meshes; the half-turn that turns only one side;
// the first-match rule against a literal scan over all later faces; the
// corner of two conditions; links through "mesh_data"; and the stop on an
// image edge that joins neither way.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "element/element_types.h"
#include "mesh/block_mesh.h"
#include "mesh/dump_test_support.h"
#include "mesh/periodic_faces.h"
#include "mesh/surface_element.h"
#include "settings/boundary_conditions.h"

namespace {

_CYCLIC translation(double dx, double dy, double dz, int index) {
   _CYCLIC c = {};
   c.index = (unsigned)index;
   c.type = CYCLIC_TRANSLATION;
   c.displacement[0] = dx, c.displacement[1] = dy, c.displacement[2] = dz;
   return c;
}

_CYCLIC turn(int type, double degrees, double dz = 0.0, double separate_degrees = 90.0) {
   _CYCLIC c = {};
   c.type = type;
   c.angle = degrees * M_PI / 180.0;
   c.cos_angle = std::cos(c.angle);
   c.sin_angle = std::sin(c.angle);
   c.separate_angle = separate_degrees * M_PI / 180.0;
   c.displacement[2] = dz;
   return c;
}

std::vector<double> ones(4, 1.0);

mesh_of_block axis_of(double a, double b, double c, double d) {
   return {a, b, c, d, 1, ones.data(), 1, ones.data(), 1, ones.data()};
}

bool same_bits(const double a[3], const _NODE *n) {
   return a[0] == n->x && a[1] == n->y && a[2] == n->z;
}

class PeriodicFaces : public DumpRun {
 protected:
   void SetUp() override {
      DumpRun::SetUp();
      far_boundary_condition = 1;
      gauge_of_tree_edges = -1;
      element_type = division_type = hybrid = 0;
   }
   void TearDown() override {
      cyclics = {0, nullptr};
      far_boundary_condition = 0;
      gauge_of_tree_edges = 0;
      DumpRun::TearDown();
   }

   void use(std::vector<_CYCLIC> list) {
      conditions = std::move(list);
      for (size_t k = 0; k < conditions.size(); k++) conditions[k].index = (unsigned)k;
      cyclics = {(int)conditions.size(), conditions.data()};
   }

   _MESHED_MODEL *block(const mesh_of_block &x, const mesh_of_block &y, const mesh_of_block &z) {
      x_mesh = x, y_mesh = y, z_mesh = z;
      release_read_model();
      _MESHED_MODEL *m = set_meshed_model();
      generate_block_mesh(m);
      materials.bind(m);
      return m;
   }

   std::vector<_EDGE *> edge_list() const {
      std::vector<_EDGE *> list;
      _EDGE *e = edges;
      for (int k = 0; k < no_edges && e != nullptr; k++, e = e->next) list.push_back(e);
      return list;
   }

   std::vector<_CYCLIC> conditions;
   TestMaterials        materials{{false, false}};
};

// ---- every kind on a block ----------------------------------------------------------

// A condition with the two sides of the block it relates: on_side says
// whether a point lies on the side the condition maps from or onto.
struct KindCase {
   const char *name;
   _CYCLIC     condition;
   mesh_of_block x, y, z;
   bool (*on_side)(double x, double y, double z);
   bool        mirror_axis;   // the z-mirror rule for nodes and edges on the axis
   int         elements = 0;  // the block's element type: hexahedra, prisms, tetrahedra
};

// Snapped images of a turn sit within rounding of the plane x = 0.
bool zero(double v) { return std::fabs(v) < 1e-12; }
bool on_x_ends(double x, double, double) { return x == 0.0 || x == 3.0; }
bool on_quarter_sides(double x, double y, double) { return zero(x) || zero(y); }
bool on_z_ends(double, double, double z) { return z == 0.0 || z == 3.0; }

std::vector<KindCase> kind_cases() {
   const mesh_of_block unit = axis_of(0, 1, 2, 3);
   const mesh_of_block quarter = axis_of(0, 0.25, 0.5, 1.0);
   const mesh_of_block symmetric = axis_of(-1.0, -0.5, 0.5, 1.0);
   mesh_of_block four = unit;   // an even count keeps the tetrahedral cutting periodic
   four.div_air_lower = 2;
   _CYCLIC two_vectors = translation(3, 0, 0, 0);
   two_vectors.type = CYCLIC_TWO_VECTORS;
   return {
       {"translation", translation(3, 0, 0, 0), unit, unit, unit, on_x_ends, false},
       {"two_vectors", two_vectors, unit, unit, unit, on_x_ends, false},
       {"rotation", turn(CYCLIC_ROTATION, 90), quarter, quarter, unit, on_quarter_sides, false},
       {"mirror", turn(CYCLIC_ROTATION_MIRROR, 90), quarter, quarter, symmetric,
        on_quarter_sides, true},
       // One turn of a screw around the axis: the bottom goes onto the top.
       {"screw", turn(CYCLIC_SCREW, 90, 3.0), symmetric, symmetric, unit, on_z_ends, false},
       {"translation_tetrahedra", translation(3, 0, 0, 0), four, unit, unit, on_x_ends, false, 2},
       {"rotation_prisms", turn(CYCLIC_ROTATION, 90), quarter, quarter, unit, on_quarter_sides,
        false, 1},

   };
}

class PeriodicKinds : public PeriodicFaces, public ::testing::WithParamInterface<KindCase> {};

TEST_P(PeriodicKinds, EveryImageSitsAtItsSourcesImageAndEveryImageEdgeJoinsIt) {
   const KindCase &k = GetParam();
   use({k.condition});
   element_type = k.elements;
   const _CYCLIC *c = &conditions[0];
   _MESHED_MODEL *m = block(k.x, k.y, k.z);
   std::map<int, std::array<double, 3>> before;
   for (int n = 0; n < m->no_nodes; n++)
      before[m->nodes[n].number] = {m->nodes[n].x, m->nodes[n].y, m->nodes[n].z};
   define_mesh(m);

   // Nodes: a link from the source (sign 1) ends on the node that sat at the
   // image before the pairing, and that node now sits there exactly; the
   // image links back (sign 0).
   std::set<const _NODE *> linked;
   for (int n = 0; n < no_nodes; n++) {
      const _NODE *node = &nodes[n];
      if (node->cyclic == nullptr) continue;
      linked.insert(node);
      ASSERT_EQ(node->cyclic->no_links, 1u);
      const _CYCLIC_LINK &link = node->cyclic->links[0];
      if (link.sign == 1) {
         double image[3];
         cyclic_position_of_node(c, node, image);
         EXPECT_TRUE(same_bits(image, link.partner.node)) << k.name << " node " << node->number;
         EXPECT_TRUE(same_position(before[link.partner.node->number].data(), image))
             << k.name << " node " << node->number;
         EXPECT_EQ(get_cyclic_node(link.partner.node, 0, 0), node);
      } else {
         EXPECT_EQ(get_cyclic_node(link.partner.node, 0, 1), node);
      }
   }
   // The test's own expectation: every node of the two sides is linked,
   // except on the axis of a pure rotation, which is its own image. (Under
   // the z mirror the axis nodes at z > 0 link to those at -z.)
   int expected_links = 0;
   for (int n = 0; n < no_nodes; n++) {
      const _NODE *node = &nodes[n];
      if (!k.on_side(node->x, node->y, node->z)) continue;
      const bool on_axis = zero(node->x) && zero(node->y);
      bool expect = true;
      if (on_axis && c->type == CYCLIC_ROTATION) expect = false;
      if (on_axis && k.mirror_axis) expect = node->z != 0.0;   // the pair (z, -z) with z > 0 links
      expected_links += expect;
      EXPECT_EQ(linked.count(node), expect ? 1u : 0u) << k.name << " node " << node->number;
   }
   EXPECT_EQ((int)linked.size(), expected_links) << k.name;

   // Edges: each link ends on an edge joining the images of the ends, in the
   // orientation that get_cyclic_edge reports.
   int edge_links = 0, side_edges = 0;
   for (_EDGE *e : edge_list()) {
      const bool on_sides = k.on_side(e->start->x, e->start->y, e->start->z) &&
                            k.on_side(e->end->x, e->end->y, e->end->z);
      side_edges += on_sides;
      if (e->cyclic == nullptr) continue;
      edge_links++;
      int orientation = 0;
      const _EDGE *image = get_cyclic_edge(e, 0, &orientation);
      ASSERT_NE(image, nullptr);
      double a[3], b[3];
      cyclic_position_of_node(c, e->start, a);
      cyclic_position_of_node(c, e->end, b);
      const _NODE *first = orientation > 0 ? image->start : image->end;
      const _NODE *second = orientation > 0 ? image->end : image->start;
      EXPECT_TRUE(same_bits(a, first)) << k.name << " edge " << e->number;
      EXPECT_TRUE(same_bits(b, second)) << k.name << " edge " << e->number;
      // Under the z mirror an axis edge reaching below -z of the judgement
      // distance is the image side and never links.
      if (k.mirror_axis && zero(e->start->x) && zero(e->start->y) && zero(e->end->x) &&
          zero(e->end->y)) {
         EXPECT_TRUE(e->start->z > 0 && e->end->z > 0) << e->number;
      }
   }
   EXPECT_GT(edge_links, 0);
   // Without the axis on the sides, every edge of one side has its image on the other.
   if (c->type != CYCLIC_ROTATION && c->type != CYCLIC_ROTATION_MIRROR) {
      EXPECT_EQ(edge_links * 2, side_edges) << k.name;
   }
   if (c->type == CYCLIC_TRANSLATION || c->type == CYCLIC_TWO_VECTORS) {
      // The ends are periodic, not outer: their inner nodes carry no bnd mark.
      for (int n = 0; n < no_nodes; n++) {
         const _NODE *node = &nodes[n];
         const bool inside_end = (node->x == 0 || node->x == 3) && node->y > 0 && node->y < 3 &&
                                 node->z > 0 && node->z < 3;
         if (inside_end) {
            EXPECT_EQ(node->bnd, 0) << node->number;
         }
      }
   }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PeriodicKinds, ::testing::ValuesIn(kind_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- snapping ------------------------------------------------------------------------------

// Offsets up to nearly the judgement distance along the worst direction
// for a grid of candidate cells, the diagonal.
class NearlyPeriodic : public PeriodicFaces, public ::testing::WithParamInterface<double> {};

TEST_P(NearlyPeriodic, NodesAreMovedExactlyOntoTheImages) {
   use({translation(3, 0, 0, 0)});
   _MESHED_MODEL *m = block(axis_of(0, 1, 2, 3), axis_of(0, 1, 2, 3), axis_of(0, 1, 2, 3));
   std::mt19937 random(7);
   std::uniform_real_distribution<double> unit(-1.0, 1.0);
   const double offset = GetParam() * distance_for_judgement;
   int moved = 0;
   for (int n = 0; n < m->no_nodes; n++) {
      _NODE *node = &m->nodes[n];
      if (node->x != 3.0) continue;
      double d[3] = {unit(random), unit(random), unit(random)};
      if (GetParam() > 0.5) d[0] = d[1] = d[2] = 1.0;
      const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      node->x += offset * d[0] / length;
      node->y += offset * d[1] / length;
      node->z += offset * d[2] / length;
      moved++;
   }
   ASSERT_EQ(moved, 16);
   define_mesh(m);
   int snapped = 0;
   for (int n = 0; n < no_nodes; n++) {
      const _NODE *node = &nodes[n];
      const _NODE *image = get_cyclic_node(node, 0, 1);
      if (image == nullptr) continue;
      const double exact[3] = {node->x + 3.0, node->y, node->z};
      EXPECT_TRUE(same_bits(exact, image)) << node->number;
      snapped++;
   }
   EXPECT_EQ(snapped, 16);
}

INSTANTIATE_TEST_SUITE_P(Offsets, NearlyPeriodic, ::testing::Values(0.3, 0.9));

// ---- a half turn ---------------------------------------------------------------------------

// A half annulus (y >= 0) of hexahedra as KORVA text, rho in [1, 2], phi
// in [0, 180] degrees in `sectors` steps, z in [0, 1].
std::string half_annulus(int sectors) {
   std::string text = "UNIT M\nGRID    (I8,3E16.8)\n";
   auto number = [&](int r, int s, int h) { return 1 + r + 2 * (s + (sectors + 1) * h); };
   for (int h = 0; h < 2; h++)
      for (int s = 0; s <= sectors; s++)
         for (int r = 0; r < 2; r++) {
            const double phi = M_PI * s / sectors, rho = 1.0 + r;
            double x = rho * std::cos(phi), y = rho * std::sin(phi);
            if (s == sectors) y = 0.0;   // exactly on the plane
            text += node_line(number(r, s, h), x, y, (double)h);
         }
   text += "      -1\nCONC    (8I8)\n";
   char line[96];
   for (int s = 0; s < sectors; s++) {
      const int n[8] = {number(0, s, 0), number(1, s, 0), number(1, s + 1, 0), number(0, s + 1, 0),
                        number(0, s, 1), number(1, s, 1), number(1, s + 1, 1), number(0, s + 1, 1)};
      snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d\n%8d%8d%8d\n", s + 1, 308, 1, n[0], n[1],
               n[2], n[3], n[4], n[5], n[6], n[7]);
      text += line;
   }
   return text + "      -1\n";
}

TEST_F(PeriodicFaces, AHalfTurnLinksOnlyTheSideItTurns) {
   use({turn(CYCLIC_ROTATION, 180)});
   TestMaterials one({false});
   _MESHED_MODEL *m = read(half_annulus(4));
   one.bind(m);
   define_mesh(m);
   int sources = 0, images = 0;
   for (int n = 0; n < no_nodes; n++) {
      const _NODE *node = &nodes[n];
      const bool on_plane = std::fabs(node->y) < 1e-12;
      if (!on_plane) {
         EXPECT_EQ(node->cyclic, nullptr) << node->number;
         continue;
      }
      // Separating angle 90 degrees: the side x > 0 turns onto x < 0.
      if (node->x > 0) {
         const _NODE *image = get_cyclic_node(node, 0, 1);
         ASSERT_NE(image, nullptr) << node->number;
         double exact[3];
         cyclic_position_of_node(&conditions[0], node, exact);
         EXPECT_TRUE(same_bits(exact, image));
         EXPECT_LT(image->x, 0.0);
         sources++;
      } else {
         EXPECT_EQ(get_cyclic_node(node, 0, 1), nullptr) << node->number;
         EXPECT_NE(get_cyclic_node(node, 0, 0), nullptr) << node->number;
         images++;
      }
   }
   EXPECT_EQ(sources, 4);
   EXPECT_EQ(images, 4);
   // A point on the side that does not turn is its own image.
   const double p[3] = {-1.5, 0.0, 0.5};
   double q[3];
   cyclic_position_of_point(&conditions[0], p, q);
   EXPECT_TRUE(q[0] == p[0] && q[1] == p[1] && q[2] == p[2]);
}

// ---- the first-match rule --------------------------------------------------------------------

// The literal scan: for each face in list order, the first later face whose
// corners are its images (forward, A the source) or the other way round.
bool literal_match(const _CYCLIC *c, const _FACE *a, const _FACE *b) {
   if (a->kind != b->kind) return false;
   const int n = a->kind->no_corners;
   double image[4][3];
   for (int i = 0; i < n; i++) cyclic_position_of_node(c, a->corners[i], image[i]);
   auto at = [&](int j, int i) {
      const double p[3] = {b->corners[j]->x, b->corners[j]->y, b->corners[j]->z};
      return same_position(p, image[i]);
   };
   int j0 = 0;
   while (j0 < n && !at(j0, 0)) j0++;
   if (j0 == n) return false;
   for (int i = 1; i < n; i++) {
      const int j = c->type == CYCLIC_ROTATION_MIRROR ? (j0 + i) % n : (j0 - i + n) % n;
      if (!at(j, i)) return false;
   }
   return true;
}

using PairList = std::vector<std::tuple<int, int, int>>;   // source, image, code order

PairList literal_pairs(const _CYCLIC *c, std::vector<_FACE *> faces) {
   PairList pairs;
   std::vector<char> taken(faces.size(), 0);
   for (size_t a = 0; a < faces.size(); a++) {
      if (taken[a]) continue;
      for (size_t b = a + 1; b < faces.size(); b++) {
         if (taken[b]) continue;
         int direction = literal_match(c, faces[a], faces[b]) ? 1 : 0;
         if (direction == 0 && literal_match(c, faces[b], faces[a])) direction = -1;
         if (direction == 0) continue;
         taken[a] = taken[b] = 1;
         pairs.push_back(direction > 0 ? std::make_tuple((int)a, (int)b, 0)
                                       : std::make_tuple((int)b, (int)a, 0));
         break;
      }
   }
   return pairs;
}

// Every outer face of a block as an open-face list, in element order.
std::vector<_FACE> outer_faces_of(_MESHED_MODEL *m, double low, double high) {
   std::vector<_FACE> faces;
   for (int k = 0; k < m->no_v_elements; k++) {
      _V_ELEMENT *element = &m->v_elements[k];
      for (int f = 0; f < element->type->no_faces; f++) {
         _FACE face = {};
         face.kind = set_surface_vertecs(element, f, 0, FACE_OUTWARD, face.corners);
         face.element = element;
         face.face_index = f;
         bool outer = false;
         for (int axis = 0; axis < 3 && !outer; axis++) {
            int at_low = 0, at_high = 0;
            for (int i = 0; i < face.kind->no_corners; i++) {
               const double v[3] = {face.corners[i]->x, face.corners[i]->y, face.corners[i]->z};
               at_low += v[axis] == low, at_high += v[axis] == high;
            }
            outer = at_low == face.kind->no_corners || at_high == face.kind->no_corners;
         }
         if (outer) faces.push_back(face);
      }
   }
   return faces;
}

TEST_F(PeriodicFaces, PairsAreThoseOfTheLiteralScanInEitherListOrder) {
   // The translation pairs the x ends only; the tetrahedra make many faces
   // share corners, and the order of the list decides the source of each
   // pair.
   // Four cells along x, so that the cutting of the two end cells agrees.
   element_type = 2;
   use({translation(3, 0, 0, 0)});
   mesh_of_block four = axis_of(0, 1, 2, 3);
   four.div_air_lower = 2;
   _MESHED_MODEL *m = block(four, axis_of(0, 1, 2, 3), axis_of(0, 1, 2, 3));
   define_mesh(m);   // edges for the links
   for (bool reversed : {false, true}) {
      std::vector<_FACE> store = outer_faces_of(m, 0.0, 3.0);
      if (reversed) std::reverse(store.begin(), store.end());
      std::vector<_FACE *> order;
      for (auto &f : store) order.push_back(&f);
      const PairList expected = literal_pairs(&conditions[0], order);
      ASSERT_EQ(expected.size(), 18u);   // two triangles on each cell face of an end
      for (size_t k = 0; k < store.size(); k++) {
         store[k].next = k + 1 < store.size() ? &store[k + 1] : nullptr;
         store[k].previous = k > 0 ? &store[k - 1] : nullptr;
      }
      _FACE *open = &store[0], *boundary = nullptr;
      find_periodic_faces(&conditions[0], &open, &boundary, 100);
      // The boundary list is newest first: image, source, image, source, ...
      PairList found;
      for (const _FACE *f = boundary; f != nullptr; f = f->next->next) {
         ASSERT_NE(f->next, nullptr);
         EXPECT_EQ(f->code, 122);
         EXPECT_EQ(f->next->code, 121);
         found.insert(found.begin(),
                      std::make_tuple((int)(f->next - store.data()), (int)(f - store.data()), 0));
      }
      EXPECT_EQ(found, expected) << (reversed ? "reversed" : "in order");
      for (const auto &[source, image, unused] : found) EXPECT_LT(store[source].corners[0]->x, 1.5);
      int left_open = 0;
      for (const _FACE *f = open; f != nullptr; f = f->next) left_open++;
      EXPECT_EQ(left_open + 2 * (int)found.size(), (int)store.size());
   }
}

TEST_F(PeriodicFaces, FacesOfDifferentKindsNeverPair) {
   use({translation(1, 0, 0, 0)});
   _NODE n[7] = {};
   const double xyz[7][3] = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1},
                             {1, 0, 0}, {1, 1, 0}, {1, 1, 1}};
   for (int k = 0; k < 7; k++) n[k].x = xyz[k][0], n[k].y = xyz[k][1], n[k].z = xyz[k][2];
   _FACE quad = {}, triangle = {};
   quad.kind = QUAD_N4E4;
   quad.corners[0] = &n[0], quad.corners[1] = &n[1], quad.corners[2] = &n[2], quad.corners[3] = &n[3];
   // The triangle's corners are images of three of the quadrilateral's.
   triangle.kind = TRIANGLE_N3E3;
   triangle.corners[0] = &n[4], triangle.corners[1] = &n[6], triangle.corners[2] = &n[5];
   quad.next = &triangle, triangle.previous = &quad;
   _FACE *open = &quad, *boundary = nullptr;
   find_periodic_faces(&conditions[0], &open, &boundary, 0);
   EXPECT_EQ(boundary, nullptr);
   EXPECT_EQ(open, &quad);
   EXPECT_EQ(quad.next, &triangle);
}

// ---- two conditions ----------------------------------------------------------------------------

TEST_F(PeriodicFaces, ACornerOfTwoConditionsHasALinkForEachAndTheLinksSurviveTheDump) {
   use({translation(3, 0, 0, 0), translation(0, 3, 0, 0)});
   _MESHED_MODEL *m = block(axis_of(0, 1, 2, 3), axis_of(0, 1, 2, 3), axis_of(0, 1, 2, 3));
   define_mesh(m);
   // (node number, partner number, index, sign) of every link, and the
   // image edges by edge number.
   std::set<std::tuple<int, int, int, int>> node_links;
   for (int n = 0; n < no_nodes; n++) {
      const _NODE *node = &nodes[n];
      const int count = node->cyclic == nullptr ? 0 : (int)node->cyclic->no_links;
      const bool x_end = node->x == 0 || node->x == 3, y_end = node->y == 0 || node->y == 3;
      EXPECT_EQ(count, (int)x_end + (int)y_end) << node->number;
      for (int k = 0; k < count; k++) {
         const _CYCLIC_LINK &l = node->cyclic->links[k];
         node_links.insert({node->number, l.partner.node->number, (int)l.index, (int)l.sign});
      }
   }
   std::set<std::tuple<int, int, int>> edge_links;
   for (_EDGE *e : edge_list())
      for (int k = 0; e->cyclic != nullptr && k < (int)e->cyclic->no_links; k++)
         edge_links.insert({e->number, e->cyclic->links[k].partner.edge->number,
                            (int)e->cyclic->links[k].index});
   EXPECT_EQ(node_links.size(), 2u * (16 + 16));
   write_and_read_back(m);
   std::set<std::tuple<int, int, int, int>> restored_nodes;
   for (int n = 0; n < no_nodes; n++)
      for (int k = 0; nodes[n].cyclic != nullptr && k < (int)nodes[n].cyclic->no_links; k++) {
         const _CYCLIC_LINK &l = nodes[n].cyclic->links[k];
         restored_nodes.insert({nodes[n].number, l.partner.node->number, (int)l.index, (int)l.sign});
      }
   std::set<std::tuple<int, int, int>> restored_edges;
   for (int k = 0; k < no_edges; k++)
      for (int j = 0; edges[k].cyclic != nullptr && j < (int)edges[k].cyclic->no_links; j++)
         restored_edges.insert({edges[k].number, edges[k].cyclic->links[j].partner.edge->number,
                                (int)edges[k].cyclic->links[j].index});
   EXPECT_EQ(restored_nodes, node_links);
   EXPECT_EQ(restored_edges, edge_links);
}

// ---- a broken pairing ---------------------------------------------------------------------------

TEST_F(PeriodicFaces, AnImageEdgeThatJoinsNeitherWayStopsTheRun) {
   use({translation(1, 0, 0, 0)});
   _NODE n[4] = {};
   n[0].number = 1, n[1].number = 2, n[2].number = 3, n[3].number = 4;
   n[1].y = 1, n[2].x = 1, n[3].x = 1, n[3].y = 1;
   add_cyclic_node(&n[0], &n[2], &conditions[0], 1);
   add_cyclic_node(&n[2], &n[0], &conditions[0], 0);
   add_cyclic_node(&n[1], &n[3], &conditions[0], 1);
   add_cyclic_node(&n[3], &n[1], &conditions[0], 0);
   _EDGE source = {}, straight = {}, reversed = {}, wrong = {};
   source.start = &n[0], source.end = &n[1];
   straight.start = &n[2], straight.end = &n[3];
   reversed.start = &n[3], reversed.end = &n[2];
   wrong.start = &n[2], wrong.end = &n[2];
   struct Row { _EDGE *image; int orientation; } rows[] = {{&straight, 1}, {&reversed, -1}};
   for (const Row &row : rows) {
      source.cyclic = nullptr;
      add_cyclic_edge(&source, row.image, &conditions[0]);
      int orientation = 0;
      EXPECT_EQ(get_cyclic_edge(&source, 0, &orientation), row.image);
      EXPECT_EQ(orientation, row.orientation);
      EXPECT_EQ(get_cyclic_edge(&source, 1, &orientation), nullptr);
   }
   source.cyclic = nullptr;
   add_cyclic_edge(&source, &wrong, &conditions[0]);
   const ChildResult child = run_in_child([&] {
      int orientation = 0;
      get_cyclic_edge(&source, 0, &orientation);
   });
   EXPECT_EQ(child.status, 999 % 256);
   const std::string message = "**** ERROR in get_cyclic_edge *****\n   start_node=3, end_node=4";
   EXPECT_EQ(child.err.rfind(message, 0), 0u) << child.err;
   EXPECT_NE(check().find(message), std::string::npos);
}

}  // namespace
