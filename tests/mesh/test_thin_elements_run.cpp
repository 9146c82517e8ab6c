// Thin elements through the real program: a plate one hexahedron thick in
// a uniform field. Its long edge pairs across each side face form one
// group apiece, each with one unknown after all others, and the field
// stays B0; a criterion no element meets gives the run without, bit for
// bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/korva_bricks.h"

namespace {

const double B0[3] = {0.3, -0.2, 1.0};

// The plate |x|, |y| <= 0.05 m, |z| <= 0.001 m in 4 x 4 x 1 hexahedra
// (material 1, total potential) in air to 0.2 m (material 2, reduced).
KORVA_BRICKS plate() {
   KORVA_BRICKS m;
   m.x = m.y = {-0.2, -0.05, -0.025, 0.0, 0.025, 0.05, 0.2};
   m.z = {-0.2, -0.001, 0.001, 0.2};
   m.material = [](int i, int j, int k) { return i >= 1 && i <= 4 && j >= 1 && j <= 4 && k == 1 ? 1 : 2; };
   return m;
}

// THIN_ELEM 0, or 1 with the criterion.
std::string control_input(double criterion) {
   STATIC_RUN_CARDS cards;
   cards.tree_gauge = -1, cards.regularization = 1;
   cards.input_mesh_file = 2;
   std::ostringstream s;
   s << static_run_leading_cards(cards)
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * "
        "SLIDE_OPTION *\n0 0 0 0 0 0 0 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * "
        "SIGMA_DEPEND_ID * EPS *\n1 0 0 0 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n";
   if (criterion > 0) s << "* THIN_CRITERION * NO_MAT_IDS *\n" << criterion << " 1\n* MAT_IDS *\n1\n";
   s << static_run_closing_cards("COIL 1 1 1 0 0 1 0\nUNIF 0.3 -0.2 1.0 0\n");
   std::string text = s.str();
   // Without renumbering (RENUMBERING -1) the numbers stay in numbering order.
   const std::string gauge = "\n-1 1 1 0 0 0\n";
   text.replace(text.find(gauge), gauge.size(), "\n-1 1 -1 0 0 0\n");
   if (criterion > 0) {
      const std::string order = "\n1 1 0 0 0 0 1 0\n";
      text.replace(text.find(order), order.size(), "\n1 1 0 0 0 1 1 0\n");
   }
   return text;
}

struct THIN_RUN {
   std::vector<ELEMENT_B> field;
   int unknowns = -1;
   int edges_with_two_terms = -1;     // two edge unknowns: its own and its group's
   int smallest_second_unknown = -1;
};

THIN_RUN run(double criterion, std::string *failure) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(criterion));
   write_whole_file(dir.file("pre_geom"), plate().text());
   THIN_RUN r;
   *failure = run_program(dir.path());
   if (!failure->empty()) return r;
   r.field = total_region_B(dir.path(), failure);
   const ChildResult child = run_in_child([&] {
      read_back_model(dir.path());
      int two = 0, smallest = -1;
      for (int k = 0; k < no_edges; k++) {
         const _POTENTIAL *p = edges[k].potential;
         int edge_terms = 0;
         for (int v = 0; p != nullptr && v < p->no_variables; v++) {
            if (p->variables[v].type != A_EDGE || ++edge_terms < 2) continue;
            two++;
            const int u = p->variables[v].unknown;
            if (smallest < 0 || u < smallest) smallest = u;
         }
      }
      FILE *out = fopen((dir.path() + "counts").c_str(), "w");
      fprintf(out, "%d %d %d\n", no_unknowns, two, smallest);
      fclose(out);
   });
   if (child.status != 0) *failure += "counts: " + child.err;
   std::istringstream in(read_whole_file(dir.path() + "counts"));
   in >> r.unknowns >> r.edges_with_two_terms >> r.smallest_second_unknown;
   return r;
}

TEST(ThinElementsRun, SideFacesOfAPlateShareOneUnknownEach) {
   std::string failure;
   const THIN_RUN plain = run(0, &failure);
   ASSERT_EQ(failure, "");
   const THIN_RUN thin = run(5.0, &failure);   // 25 mm against 2 mm
   ASSERT_EQ(failure, "");
   const THIN_RUN none = run(20.0, &failure);   // no element is that thin
   ASSERT_EQ(failure, "");
   // Vertical faces of the 4 x 4 plate: 5 x 4 across x and 4 x 5 across y.
   EXPECT_EQ(thin.unknowns - plain.unknowns, 40);
   EXPECT_EQ(thin.edges_with_two_terms, 80);   // top and bottom edge of each face
   EXPECT_EQ(thin.smallest_second_unknown, plain.unknowns + 1);
   ASSERT_FALSE(thin.field.empty());
   for (const ELEMENT_B &e : thin.field)
      for (int c = 0; c < 3; c++) EXPECT_NEAR(e.B[c], B0[c], 1e-6);
   EXPECT_EQ(none.unknowns, plain.unknowns);
   ASSERT_EQ(none.field.size(), plain.field.size());
   for (size_t k = 0; k < plain.field.size(); k++) EXPECT_EQ(none.field[k].B, plain.field[k].B);
}

}  // namespace
