// A block in air cut at x = 0 into halves whose faces there do not match,
// joined through the cut's own unknowns (QUAD_TRI 2), through the program.
// A uniform field's potential is linear: the even side's edges take it
// exactly as the cut's unknowns, and the other side's edges read them by
// linear interpolation, which is exact for it. So B is exact in every
// block element on both sides.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>

#include "mesh/split_block_mesh.h"
#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

struct CUT_RUN {
   int         divisions = 8;
   int         tree_gauge = 0;
   bool        next_to_block = false;
   std::string source = "UNIF 0.3 -0.2 1.0 0";
};

std::string cut_run_input(const CUT_RUN &r) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   cards.quad_tri = 2;
   cards.tree_gauge = r.tree_gauge;
   cards.div_iterations = 100000;
   std::ostringstream s;
   s << static_run_leading_cards(cards)
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
     << split_block::cut_cards(r.divisions)
     << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1 0 0 0 0 0\n"
        "2 1 0 0 1 0 0 0 0 0\n"
     << static_run_closing_cards("COIL 1 1 1 0 0 1 0\n" + r.source + "\n");
   return s.str();
}

struct CUT_FIELD {
   std::vector<ELEMENT_B> elements;
   std::string            check;
};

CUT_FIELD run_cut(const CUT_RUN &r, std::string *failure) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), cut_run_input(r));
   write_whole_file(dir.file("pre_geom"),
                    split_block::korva_text(split_block::halves(r.divisions, 1, r.next_to_block)));
   CUT_FIELD field;
   *failure = run_program(dir.path());
   field.check = read_whole_file(dir.file("check"));
   if (failure->empty()) field.elements = total_region_B(dir.path(), failure);
   return field;
}

double distance(const std::array<double, 3> &a, const std::array<double, 3> &b) {
   return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// 8 block hexahedra on the even side, 14 on the other; the tree gauge may
// keep the cut's edges or leave the system without one.
TEST(NonconformalSurfaceRun, UniformFieldIsExactOnBothSidesOfTheCut) {
   const std::array<double, 3> B0 = {0.3, -0.2, 1.0};
   for (const int tree_gauge : {0, -1}) {
      SCOPED_TRACE("TREE_GAUGE " + std::to_string(tree_gauge));
      CUT_RUN r;
      r.tree_gauge = tree_gauge;
      std::string failure;
      const CUT_FIELD f = run_cut(r, &failure);
      ASSERT_EQ(failure, "") << f.check.substr(f.check.size() > 3000 ? f.check.size() - 3000 : 0);
      ASSERT_EQ(f.elements.size(), 22u);
      int left = 0, right = 0;
      for (const ELEMENT_B &e : f.elements) {
         (e.centre[0] < 0 ? left : right)++;
         EXPECT_LT(distance(e.B, B0), 1e-8 * std::abs(B0[2]))
             << "at " << e.centre[0] << " " << e.centre[1] << " " << e.centre[2];
      }
      EXPECT_EQ(left, 8);
      EXPECT_EQ(right, 14);
   }
}

// Next to the block the other side's air edges would be read from the
// block's surface edges, which carry the total potential: the run stops
// and names the face and the edge.
TEST(NonconformalSurfaceRun, AirEdgeReadFromTheBlockSurfaceStops) {
   CUT_RUN r;
   r.next_to_block = true;
   std::string failure;
   run_cut(r, &failure);
   EXPECT_NE(failure.find("status "), std::string::npos) << failure;
   EXPECT_NE(failure.find("*** non-conformal face 1: edge "), std::string::npos) << failure;
   EXPECT_NE(failure.find(" of a reduced region is read from the interface of a total region. Job "
                          "stops.\n"),
             std::string::npos)
       << failure;
}

}  // namespace
