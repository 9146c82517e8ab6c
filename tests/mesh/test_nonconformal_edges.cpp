// A hexahedron against two tetrahedra: which triangle lies on which
// quadrilateral, the relation of the diagonal edge and its file, the
// interface elements where potential regions meet there, the tie of the
// diagonal to the other four edges (checked against the line integrals of
// a linear vector potential, which the tie must reproduce exactly on a
// parallelogram), and the work file's damage checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "element/element_types.h"
#include "mesh/dump_test_support.h"
#include "mesh/nonconformal_edges.h"
#include "mesh/potential.h"
#include "mesh/surface_element.h"
#include "mesh/topology.h"
#include "mesh/unknown_numbering.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"

namespace {

// ---- which triangle lies on which quadrilateral --------------------------------------

TEST(TriangleOnQuad, EitherDiagonalAndOnlyTheOppositeOrientation) {
   _NODE n[5] = {};
   _FACE quad = {};
   quad.kind = QUAD_N4E4;
   for (int i = 0; i < 4; i++) quad.corners[i] = &n[i];
   static const struct {
      int corners[3];   // indices into n; 4 is a node off the quadrilateral
      int expected;
   } cases[] = {
       {{0, 3, 2}, 2},  {{0, 3, 1}, 1},  {{0, 2, 1}, 0},  {{3, 2, 1}, 2},
       {{1, 3, 2}, 0},  {{2, 1, 0}, 2},                     // opposite orientation
       {{0, 1, 2}, -1}, {{0, 2, 3}, -1}, {{1, 2, 3}, -1},   // the same orientation
       {{0, 3, 4}, -1}, {{4, 3, 0}, -1},                    // a shared edge only
       {{4, 4, 4}, -1},
   };
   for (const auto &c : cases) {
      _FACE triangle = {};
      triangle.kind = TRIANGLE_N3E3;
      for (int i = 0; i < 3; i++) triangle.corners[i] = &n[c.corners[i]];
      EXPECT_EQ(triangle_on_quad(&triangle, &quad), c.expected)
          << c.corners[0] << c.corners[1] << c.corners[2];
   }
}

// ---- the fixture ------------------------------------------------------------------------

// The unit cube (nodes 1-8) and two tetrahedra on its face x = 1 with the
// apex 9 at (2, 0.5, 0.5), split along 2-7 or along 3-6.
std::string hexahedron_and_tetrahedra(bool diagonal_2_7) {
   static const double xyz[9][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1},
                                    {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {2, 0.5, 0.5}};
   std::string text = "GRID    (I8,3E16.8)\n";
   for (int k = 0; k < 9; k++) text += node_line(k + 1, xyz[k][0], xyz[k][1], xyz[k][2]);
   text += "      -1\nCONC\n1 308 1 1 2 3 4 5 6 7 8\n";
   text += diagonal_2_7 ? "2 304 2 2 3 7 9\n3 304 2 2 7 6 9\n" : "2 304 2 2 3 6 9\n3 304 2 3 7 6 9\n";
   return text + "-1\n";
}

class HexahedronOnTetrahedra : public DumpRun {
 protected:
   void SetUp() override {
      DumpRun::SetUp();
      far_boundary_condition = 1;   // the outer edges keep their unknowns
      gauge_of_tree_edges = -1;
      apply_nonconformal_mesh = 1;
   }
   void TearDown() override {
      free_potentials();
      ffile_free(&ffile_nonconformal_edges);
      apply_nonconformal_mesh = 0;
      far_boundary_condition = 0;
      gauge_of_tree_edges = 0;
      DumpRun::TearDown();
   }

   // The model with its surfaces built and the work file closed, as
   // pre-processing leaves them.
   _MESHED_MODEL *built(bool diagonal_2_7, int hexahedron_region = 0, int tetrahedra_region = 0) {
      _MESHED_MODEL *m = read_meshes({hexahedron_and_tetrahedra(diagonal_2_7)}, &materials);
      m->v_elements[0].rgn = hexahedron_region;
      m->v_elements[1].rgn = m->v_elements[2].rgn = tetrahedra_region;
      define_mesh(m);
      ffile_free(&ffile_nonconformal_edges);
      return m;
   }

   static _EDGE *edge_between(const _MESHED_MODEL *m, int a, int b) {
      _EDGE *found = nullptr;
      for (_EDGE *e = m->edges; e != nullptr; e = e->next) {
         const int s = e->start->number, t = e->end->number;
         if ((s == a && t == b) || (s == b && t == a)) found = e;
      }
      return found;
   }

   TestMaterials materials{{false, false}};

   std::vector<int32_t> file_ints() {
      const std::string bytes = read_whole_file(dir.file("nonconformal_edges"));
      std::vector<int32_t> ints(bytes.size() / 4);
      std::memcpy(ints.data(), bytes.data(), ints.size() * 4);
      return ints;
   }
};

// The line integral of A = 0.5 B x r along the edge.
double line_integral(const _EDGE *e) {
   static const double B[3] = {0.3, -0.2, 1.0};
   const double mid[3] = {0.5 * (e->start->x + e->end->x), 0.5 * (e->start->y + e->end->y),
                          0.5 * (e->start->z + e->end->z)};
   const double d[3] = {e->end->x - e->start->x, e->end->y - e->start->y, e->end->z - e->start->z};
   const double A[3] = {0.5 * (B[1] * mid[2] - B[2] * mid[1]), 0.5 * (B[2] * mid[0] - B[0] * mid[2]),
                        0.5 * (B[0] * mid[1] - B[1] * mid[0])};
   return A[0] * d[0] + A[1] * d[1] + A[2] * d[2];
}

// One relation per split, its diagonal marked and left without an unknown,
// the four other edges those of the quadrilateral; the file holds the count
// and the nine numbers; the faces are closed as inner faces, so the
// diagonal is not outer boundary. The tie gives the diagonal four
// entries of +-0.5 that reproduce the linear potential's line integral.
TEST_F(HexahedronOnTetrahedra, OneRelationTiesTheDiagonalExactly) {
   for (const bool diagonal_2_7 : {true, false}) {
      SCOPED_TRACE(diagonal_2_7 ? "split along 2-7" : "split along 3-6");
      _MESHED_MODEL *m = built(diagonal_2_7);
      _EDGE *diagonal = diagonal_2_7 ? edge_between(m, 2, 7) : edge_between(m, 3, 6);
      ASSERT_NE(diagonal, nullptr);
      EXPECT_EQ(diagonal->nonconformal_edge, 1);
      const int quad_sides[4][2] = {{2, 3}, {3, 7}, {7, 6}, {6, 2}};
      std::vector<int> side_numbers;
      for (const auto &s : quad_sides) {
         const _EDGE *e = edge_between(m, s[0], s[1]);
         ASSERT_NE(e, nullptr);
         EXPECT_EQ(e->nonconformal_edge, 0);
         side_numbers.push_back(e->number);
      }
      EXPECT_EQ(diagonal->bnd, 0) << "closed as outer boundary";
      EXPECT_EQ(m->no_s_elements, 0);

      const std::vector<int32_t> ints = file_ints();
      ASSERT_EQ(ints.size(), 10u);
      EXPECT_EQ(ints[0], 1);
      EXPECT_EQ(ints[1], diagonal->number);
      std::vector<int> others(ints.begin() + 2, ints.begin() + 6);
      std::sort(others.begin(), others.end());
      std::sort(side_numbers.begin(), side_numbers.end());
      EXPECT_EQ(others, side_numbers);
      for (int j = 6; j < 10; j++) EXPECT_EQ(std::abs(ints[j]), 1);

      write_and_read_back(m);
      const int count = define_unknowns();
      EXPECT_EQ(count, no_edges - 1) << "every edge but the diagonal has its own unknown";
      const _EDGE *tied = &edges[diagonal->number - 1];
      ASSERT_NE(tied->potential, nullptr);
      ASSERT_EQ(tied->potential->no_variables, 4);
      double value = 0;
      for (int v = 0; v < 4; v++) {
         const _VARIABLE &term = tied->potential->variables[v];
         EXPECT_EQ(std::abs(term.coefficient), 0.5);
         for (int k = 0; k < no_edges; k++) {
            const _VARIABLE *own = find_variable(edges[k].potential, A_EDGE);
            if (&edges[k] != tied && own != nullptr && own->unknown == term.unknown)
               value += term.coefficient * line_integral(&edges[k]);
         }
      }
      EXPECT_NEAR(value, line_integral(tied), 1e-14);
      free_potentials();
      release_restored_model();
   }
}

// Where potential regions meet on the quadrilateral, the interface element
// goes on the total side: on the quadrilateral with the tetrahedra's code,
// or on both triangles with the hexahedron's; equal regions give none.
TEST_F(HexahedronOnTetrahedra, InterfaceElementsOnTheTotalSide) {
   static const struct {
      int hexahedron, tetrahedra;
      int elements, corners, code;
   } cases[] = {{0, 1, 1, 4, 1}, {1, 0, 2, 3, 1}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}};
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.hexahedron << " against " << c.tetrahedra);
      _MESHED_MODEL *m = built(true, c.hexahedron, c.tetrahedra);
      ASSERT_EQ(m->no_s_elements, c.elements);
      for (const _S_ELEMENT *s = m->s_elements; s != nullptr; s = s->next) {
         EXPECT_EQ(s->type->no_corners, c.corners);
         EXPECT_EQ(material_code_of(s), c.code);
      }
      EXPECT_EQ(edge_between(m, 2, 7)->int_code, c.code) << "the diagonal lies on the interface";
      EXPECT_EQ(edge_between(m, 2, 3)->int_code, c.code);
   }
}

// Without QUAD_TRI the quadrilateral would close as outer boundary and cut
// the model in two: the run stops and says what to set.
TEST_F(HexahedronOnTetrahedra, WithoutTheOptionTheRunStops) {
   apply_nonconformal_mesh = 0;
   const ChildResult child = run_in_child([&] { built(true); });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** 1 quadrilateral faces lie on triangle faces: set QUAD_TRI to 1. "
                            "Job stops.\n"),
             std::string::npos)
       << child.err;
}

// A damaged work file stops the numbering with its message, whatever part
// is wrong; a sound one reads back the relation it holds.
TEST_F(HexahedronOnTetrahedra, DamagedWorkFileStops) {
   _MESHED_MODEL *m = built(true);
   write_and_read_back(m);
   const std::vector<int32_t> sound = file_ints();
   ASSERT_EQ(sound.size(), 10u);
   static const struct {
      const char *what;
      int         at;        // the int changed, -1 to cut the file
      int32_t     value;
      const char *message;
   } cases[] = {
       {"cut short", -1, 0, "it ends early"},
       {"negative count", 0, -1, "a negative relation count"},
       {"absurd count", 0, 1 << 30, "more relations than edges"},
       {"edge number 0", 1, 0, "an edge number out of range"},
       {"edge number past the edges", 3, 100000, "an edge number out of range"},
       {"sign 2", 7, 2, "a sign other than 1 or -1"},
       {"sign 0", 9, 0, "a sign other than 1 or -1"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      std::vector<int32_t> ints = sound;
      if (c.at < 0) ints.pop_back();
      else ints[(size_t)c.at] = c.value;
      write("nonconformal_edges",
            std::string(reinterpret_cast<const char *>(ints.data()), ints.size() * 4));
      const ChildResult child = run_in_child([&] { define_unknowns(); });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find(std::string("****  file nonconformal_edges is damaged (") +
                               c.message + "). Job stops. ****"),
                std::string::npos)
          << child.err;
   }
   write("nonconformal_edges",
         std::string(reinterpret_cast<const char *>(sound.data()), sound.size() * 4));
   ffile_nonconformal_edges = ffile_create("nonconformal_edges", BINARY_FILE);
   ffile_open(ffile_nonconformal_edges, "r");
   const std::vector<_NONCONFORMAL_EDGE_RELATION> relations =
       read_nonconformal_edges(ffile_nonconformal_edges, edges);
   ASSERT_EQ(relations.size(), 1u);
   EXPECT_EQ(relations[0].diagonal->number, sound[1]);
   for (int j = 0; j < 4; j++) {
      EXPECT_EQ(relations[0].others[j]->number, sound[(size_t)(2 + j)]);
      EXPECT_EQ(relations[0].signs[j], sound[(size_t)(6 + j)]);
   }
   // A job that skips pre-processing and finds no file stops in the file table.
   remove(dir.file("nonconformal_edges").c_str());
   ffile_free(&ffile_nonconformal_edges);
   const ChildResult missing = run_in_child([&] { define_unknowns(); });
   EXPECT_EQ(missing.status, 1);
   EXPECT_NE(missing.err.find("nonconformal_edges"), std::string::npos) << missing.err;
}

}  // namespace
