// The boundary-condition block and the regular meshes: the empty forms read
// through with every card echoed and checked, the symmetry planes and A0
// lines read into their lists, the sliding faces a rotor run's CYCLIC cards
// declare, a refused card is the card error with its number, and the first
// CYCLIC card takes the layout and the check of its run (with or without
// rotor meshes).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "boundary/boundary_cond.h"
#include "io/block_reader_run.h"
#include "mesh/plane.h"
#include "mesh/regular_mesh.h"
#include "mesh/sliding_faces.h"
#include "model/mesh.h"
#include "settings/run_settings.h"

static const std::string far_header = "* FAR_BOUNDARY_CONDITION \n";
static const std::string expansion_header =
    "* NO_BE_TERMS * BE_CENTER X(m), Y(m), Z(m) * NORMAL *\n";
static const std::string distance_header = "* DISTANCE_JUDGE(m) *\n";
static const std::string bn0_header = "* NO_BN0_PLANES *\n";
static const std::string ht0_header = "* NO_HT0_PLANES *\n";
static const std::string a0_header = "* NO_A0_LINES *\n";
static const std::string cyclic_header =
    "* CYCLIC  *  SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * "
    "SLIDE_OPTION *\n";
static const std::string sliding_cyclic_header =
    "* CYCLIC  *  SYMMETRICITY * DIVISION * SURFACE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * "
    "SLIDE_OPTION *\n";

// The block as an input holds it, each data line under its comment line;
// the expansion card only when one is given.
struct BoundaryBlock {
   std::string far = "0", expansion, distance = "1.e-4", bn0 = "0", ht0 = "0", a0 = "0";
   std::string cyclic = "0 0 0 0 0 0 0 0";

   std::string input() const {
      const std::string expansion_card =
          expansion.empty() ? "" : "* NO_BE_TERMS *\n" + expansion + "\n";
      return "* FAR_BOUNDARY_CONDITION *\n" + far + "\n" + expansion_card +
             "* DISTANCE_JUDGE *\n" + distance +
             "\n* NO_BN0_PLANES *\n" + bn0 + "\n* NO_HT0_PLANES *\n" + ht0 +
             "\n* NO_A0_LINES *\n" + a0 + "\n* CYCLIC *\n" + cyclic + "\nNEXT\n";
   }
   // The check file up to and including the card of the given header.
   std::string echo_through(const std::string &last_header,
                            const std::string &cyclic_title = cyclic_header) const {
      const std::pair<std::string, std::string> cards[] = {
         {far_header, far}, {expansion_header, expansion}, {distance_header, distance},
         {bn0_header, bn0}, {ht0_header, ht0},             {a0_header, a0},
         {cyclic_title, cyclic}};
      std::string echo;
      for (const auto &card : cards) {
         if (card.first == expansion_header && expansion.empty()) continue;
         echo += card.first + card.second + "\n";
         if (card.first == last_header) break;
      }
      return echo;
   }
};

static void read_boundary() {
   read_boundary_conditions();
   printf("far = %d distance = %g distance2 = %g cyclics = %d\n", far_boundary_condition,
          distance_for_judgement, distance_for_judgement2, cyclics.count);
}

static void read_boundary_expansion() {
   read_boundary();
   printf("terms = %d center = %g %g %g normal = %d\n", no_boundary_terms,
          boundary_element_center[0], boundary_element_center[1], boundary_element_center[2],
          normal_boundary_term);
}

// The sliding faces the cards declared, after the block's own line.
static void print_sliding_faces() {
   for (int i = 0; i < sliding_faces.count; i++) {
      const _SLIDING_FACE &f = sliding_faces.faces[i];
      printf("face %d: division %d mat %d moving %d fitness %g cyclic %d lines %d mesh %d",
             f.face_no, f.no_division, f.surface_mat_id, f.moving_direction_mat_id, f.fitness,
             f.cyclic != nullptr ? (int)f.cyclic->index : -1, f.no_lines, f.mesh_no);
      for (int l = 0; l < f.no_lines; l++)
         printf(" (%g %g %g - %g %g %g)", f.line[l].x0, f.line[l].y0, f.line[l].z0, f.line[l].x1,
                f.line[l].y1, f.line[l].z1);
      printf("\n");
   }
}

static void read_boundary_with_rotor_meshes() {
   calculation.rotor_motion = 1;
   number_of_meshes = 2;
   read_boundary();
   print_sliding_faces();
}

static BlockCase read_through(const char *name, const BoundaryBlock &b, const std::string &left) {
   return {name, b.input(), read_boundary, READ_THROUGH, b.echo_through(cyclic_header), left, 12};
}

static BlockCase refused(const char *name, const BoundaryBlock &b, const std::string &header,
                         int card_no) {
   return {name, b.input(), read_boundary, CARD_ERROR, b.echo_through(header), "", card_no};
}

static BoundaryBlock with(std::string BoundaryBlock::*field, const std::string &value) {
   BoundaryBlock b;
   b.*field = value;
   return b;
}

TEST(BoundaryConditions, EmptyFormsReadThrough) {
   const BlockCase cases[] = {
      read_through("outer boundary 0", BoundaryBlock(),
                   "far = 0 distance = 0.0001 distance2 = 1e-08 cyclics = 0\n"),
      read_through("outer boundary 1", with(&BoundaryBlock::far, "1"),
                   "far = 1 distance = 0.0001 distance2 = 1e-08 cyclics = 0\n"),
      read_through("outer boundary 3", with(&BoundaryBlock::far, "3"),
                   "far = 3 distance = 0.0001 distance2 = 1e-08 cyclics = 0\n"),
      read_through("judgement distance and its square", with(&BoundaryBlock::distance, "0.001"),
                   "far = 0 distance = 0.001 distance2 = 1e-06 cyclics = 0\n"),
      read_through("a short CYCLIC card", with(&BoundaryBlock::cyclic, "0"),
                   "far = 0 distance = 0.0001 distance2 = 1e-08 cyclics = 0\n"),
      read_through("CYCLIC 0 takes any other field",
                   with(&BoundaryBlock::cyclic, "0 7 3 4 0.9 2 1 5"),
                   "far = 0 distance = 0.0001 distance2 = 1e-08 cyclics = 0\n"),
      read_through("CYCLIC 0 with a negative N_CYCLIC",
                   with(&BoundaryBlock::cyclic, "0 0 0 0 0 0 -3"),
                   "far = 0 distance = 0.0001 distance2 = 1e-08 cyclics = 0\n"),
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// CYCLIC 0 declares no condition, so further CYCLIC cards would have no
// element to fill: the card is refused rather than read past.
TEST(BoundaryConditions, FurtherCardsAfterCyclic0AreRefused) {
   expect_block_case(refused("further CYCLIC cards after CYCLIC 0",
                             with(&BoundaryBlock::cyclic, "0 0 0 0 0 0 2"), cyclic_header, 12));
}

static BoundaryBlock expansion(const std::string &card) {
   BoundaryBlock b = with(&BoundaryBlock::far, "2");
   b.expansion = card;
   return b;
}

// Only condition 2 reads the expansion card; the other conditions keep the
// start values (three terms about the origin, the normal term on).
TEST(BoundaryConditions, FarBoundaryExpansionCard) {
   const std::string far2 = "far = 2 distance = 0.0001 distance2 = 1e-08 cyclics = 0\n";
   const std::string far1 = "far = 1 distance = 0.0001 distance2 = 1e-08 cyclics = 0\n";
   auto taken = [&](const char *name, const BoundaryBlock &b, const std::string &left, int cards) {
      return BlockCase{name, b.input(), read_boundary_expansion, READ_THROUGH,
                       b.echo_through(cyclic_header), left, cards};
   };
   auto refused_expansion = [&](const char *name, const std::string &card) {
      const BoundaryBlock b = expansion(card);
      return BlockCase{name, b.input(), read_boundary_expansion, CARD_ERROR,
                       b.echo_through(expansion_header), "", 4};
   };
   const BlockCase cases[] = {
      taken("NORMAL 0 keeps the normal term", expansion("5 0.1 -0.2 0.3 0"),
            far2 + "terms = 5 center = 0.1 -0.2 0.3 normal = 1\n", 14),
      taken("NORMAL -1 drops it", expansion("0 0 0 0 -1"),
            far2 + "terms = 0 center = 0 0 0 normal = 0\n", 14),
      taken("the largest table", expansion("10 1 2 3"),
            far2 + "terms = 10 center = 1 2 3 normal = 1\n", 14),
      taken("condition 1 reads no expansion card", with(&BoundaryBlock::far, "1"),
            far1 + "terms = 3 center = 0 0 0 normal = 1\n", 12),
      refused_expansion("negative NO_BE_TERMS", "-1 0 0 0 0"),
      refused_expansion("more terms than the tables hold", "11 0 0 0 0"),
      refused_expansion("NORMAL 1", "3 0 0 0 1"),
      refused_expansion("NORMAL -2", "3 0 0 0 -2"),
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

static const std::string plane_header =
    "*     CX        *       CY        *      CZ       *      C(m)   *\n";
static const std::string line_header =
    "*    SX(m) *    SY(m)  *    SZ(m)  *    EX(m)  *    EY(m)  *    EZ(m)  *\n";

static void print_planes(const char *name, const _PLANES *list) {
   printf("%s %d:", name, list->no_planes);
   for (int k = 0; k < list->no_planes; k++) {
      const _PLANE &p = list->planes[k];
      printf(" (%g %g %g %g)", p.CX, p.CY, p.CZ, p.C);
   }
   printf("\n");
}

static void read_boundary_planes_and_lines() {
   read_boundary_conditions();
   print_planes("Bn0", Bn0_planes);
   print_planes("Ht0", Ht0_planes);
   printf("A0 %d:", no_A_fixed_lines);
   for (int k = 0; k < no_A_fixed_lines; k++) {
      const LINE &l = A_fixed_lines[k];
      printf(" (%g %g %g - %g %g %g)", l.x0, l.y0, l.z0, l.x1, l.y1, l.z1);
   }
   printf("\n");
}

// Each plane card is kept with a unit normal and its distance in metres;
// only the first card of a list comes under the column header, in the check
// file as in the input. Both lists exist also with a count of 0.
TEST(BoundaryConditions, PlanesAndA0LinesAreRead) {
   BoundaryBlock b;
   b.bn0 = "1\n* CX CY CZ C *\n2 0 0 0.2";
   b.ht0 = "2\n0 0 1 -0.5\n0 3 4 1";
   b.a0 = "2\n* SX SY SZ EX EY EZ *\n0 0 0 0 0 1\n1 1 1 2 2 2";
   const std::string check = far_header + "0\n" + distance_header + "1.e-4\n" + bn0_header +
                             "1\n" + plane_header + "2 0 0 0.2\n" + ht0_header + "2\n" +
                             plane_header + "0 0 1 -0.5\n0 3 4 1\n" + a0_header + "2\n" +
                             line_header + "0 0 0 0 0 1\n1 1 1 2 2 2\n" + cyclic_header +
                             b.cyclic + "\n";
   expect_block_case({"planes and lines", b.input(), read_boundary_planes_and_lines, READ_THROUGH,
                      check,
                      "Bn0 1: (1 0 0 -0.1)\nHt0 2: (0 0 1 0.5) (0 0.6 0.8 -0.2)\n"
                      "A0 2: (0 0 0 - 0 0 1) (1 1 1 - 2 2 2)\n",
                      19});
   expect_block_case({"no planes, no lines", BoundaryBlock().input(),
                      read_boundary_planes_and_lines, READ_THROUGH,
                      BoundaryBlock().echo_through(cyclic_header), "Bn0 0:\nHt0 0:\nA0 0:\n", 12});
}

TEST(BoundaryConditions, RefusedCardsGiveTheirNumber) {
   const BlockCase cases[] = {
      refused("outer boundary 4", with(&BoundaryBlock::far, "4"), far_header, 2),
      refused("outer boundary -1", with(&BoundaryBlock::far, "-1"), far_header, 2),
      refused("distance 0", with(&BoundaryBlock::distance, "0"), distance_header, 4),
      refused("negative distance", with(&BoundaryBlock::distance, "-1e-3"), distance_header, 4),
      refused("infinite distance", with(&BoundaryBlock::distance, "inf"), distance_header, 4),
      refused("negative BN0 count", with(&BoundaryBlock::bn0, "-1"), bn0_header, 6),
      refused("negative HT0 count", with(&BoundaryBlock::ht0, "-1"), ht0_header, 8),
      refused("negative A0 count", with(&BoundaryBlock::a0, "-2"), a0_header, 10),
      refused("an A0 count beyond the cards left", with(&BoundaryBlock::a0, "2000000000"),
              a0_header, 10),
      // a plane without a normal could never match a point
      {"BN0 plane with a zero normal", with(&BoundaryBlock::bn0, "1\n0 0 0 0.2").input(),
       read_boundary, CARD_ERROR,
       far_header + "0\n" + distance_header + "1.e-4\n" + bn0_header + "1\n" + plane_header +
           "0 0 0 0.2\n",
       "", 7},
      // nor can a line of no length fix an edge
      {"A0 line of no length", with(&BoundaryBlock::a0, "1\n0.1 0.2 0 0.1 0.2 0").input(),
       read_boundary, CARD_ERROR,
       far_header + "0\n" + distance_header + "1.e-4\n" + bn0_header + "0\n" + ht0_header + "0\n" +
           a0_header + "1\n" + line_header + "0.1 0.2 0 0.1 0.2 0\n",
       "", 11},
      refused("CYCLIC 6", with(&BoundaryBlock::cyclic, "6 0"), cyclic_header, 12),
      refused("SYMMETRICITY 2", with(&BoundaryBlock::cyclic, "1 2"), cyclic_header, 12),
      refused("CYCLIC -1", with(&BoundaryBlock::cyclic, "-1 0"), cyclic_header, 12),
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// An accepted card reads its condition's cards (here the kind's one card),
// then the cards of the faces it declares; a refused one is the card error.
TEST(BoundaryConditions, RotorMeshesTakeTheSlidingLayout) {
   static const std::string line_header =
       "*    SX(m) *    SY(m)  *    SZ(m)  *    EX(m)  *    EY(m)  *    EZ(m)  * MESH_NO * "
       "NO_LINES *\n";
   static const std::string count_header = "* NUMBER_SLIDING_FACES *\n";
   static const std::string face_header = "* DIVISION * SURFACE_MAT_ID * FITNESS * DIV_OPTION *\n";
   static const struct {
      const char *cyclic;
      bool        accepted;
      // the face cards after the kind's card, as (header, data) pairs
      std::vector<std::pair<std::string, std::string>> face_cards;
      const char *faces;   // what the declared faces print
   } cases[] = {
      {"2 0 12 5 0.1 0 1 0", true, {},
       "face 1: division 12 mat 5 moving 0 fitness 0.1 cyclic 0 lines 0 mesh 0\n"},
      {"1 1 1 1 0 1 0 7", true,
       {{line_header, "0 0 0 0 0 0.1 1 0"}},
       "face 1: division 1 mat 1 moving 1 fitness 0 cyclic 0 lines 1 mesh 1 (0 0 0 - 0 0 0.1)\n"},
      {"1 0 4 2 0 1 1 0", true,
       {{line_header, "0 0 0 0 0 0.1 0 3"}, {"", "0 0 0.1 0 0 0.2"}, {"", "1 1 1 2 2 2"}},
       "face 1: division 4 mat 2 moving 0 fitness 0 cyclic 0 lines 3 mesh 0 (0 0 0 - 0 0 0.1) "
       "(0 0 0.1 - 0 0 0.2) (1 1 1 - 2 2 2)\n"},
      {"2 0 0 -1 0.7 0 1 0", true,   // a listed sliding face needs no division
       {{count_header, "2"}, {face_header, "36 5 0.49 1"}, {face_header, "8 6 0 0"}},
       "face 1: division 36 mat 5 moving 36 fitness 0.49 cyclic 0 lines 0 mesh 0\n"
       "face 2: division 8 mat 6 moving 0 fitness 0 cyclic 0 lines 0 mesh 0\n"},
      {"0 0 0 0 0 0 0 0", false, {}, ""},     // a rotor run always has a periodic condition
      {"4 0 12 5 0.1 0 1 0", false, {}, ""},  {"2 0 12 0 0.1 0 1 0", false, {}, ""},
      {"2 0 0 5 0.1 0 1 0", false, {}, ""},   {"2 0 12 5 0.5 0 1 0", false, {}, ""},
      {"2 0 12 5 -0.1 0 1 0", false, {}, ""}, {"2 0 12 5 0.1 2 1 0", false, {}, ""},
      {"2 0 12 5 0.1 0 -1 0", false, {}, ""}, {"2 2 12 5 0.1 0 1 0", false, {}, ""},
      {"1 0 12 5 0.1 0 4 0", false, {}, ""},  // more conditions than links can tell apart
   };
   for (const auto &c : cases) {
      const bool translation = c.cyclic[0] == '1';
      const std::string kind_card = translation ? "0.1 0 0" : "90";
      const std::string kind_header =
          translation ? "*   DX(m) *   DY(m) *   DZ(m) *\n" : "*   ANGLE(deg) *\n";
      BoundaryBlock b = with(&BoundaryBlock::cyclic, c.cyclic);
      std::string face_input, face_echo;
      for (const auto &card : c.face_cards) {
         face_input += "* card *\n" + card.second + "\n";
         face_echo += card.first + card.second + "\n";
      }
      if (c.accepted) b.cyclic += "\n* kind *\n" + kind_card + "\n" + face_input;
      const std::string echo = b.echo_through(sliding_cyclic_header, sliding_cyclic_header);
      const int cards = 12 + (c.accepted ? 2 + 2 * (int)c.face_cards.size() : 0);
      const char *far = "far = 0 distance = 0.0001 distance2 = 1e-08 cyclics = 1\n";
      BlockCase sliding = {c.cyclic,
                           b.input(),
                           read_boundary_with_rotor_meshes,
                           c.accepted ? READ_THROUGH : CARD_ERROR,
                           c.accepted ? echo.substr(0, echo.find("\n* kind *")) + "\n" +
                                            kind_header + kind_card + "\n" + face_echo
                                      : echo,
                           c.accepted ? std::string(far) + c.faces : "",
                           cards};
      expect_block_case(sliding);
   }
}

// The cards of the faces refuse what no face can have: an empty list, no
// division, no material, a tolerance of half a division or a negative one,
// no mesh, a mesh the run does not have, a negative line count.
TEST(BoundaryConditions, RefusedSlidingFaceCards) {
   static const struct {
      const char *name, *cyclic;
      std::vector<std::string> face_cards;   // data lines; the last one is refused
   } cases[] = {
      {"NUMBER_SLIDING_FACES 0", "2 0 0 -1 0 0 1 0", {"0"}},
      {"a list longer than the input", "2 0 0 -1 0 0 1 0", {"3", "4 5 0 0"}},
      {"DIVISION 0 on a list card", "2 0 0 -1 0 0 1 0", {"1", "0 5 0.1 0"}},
      {"SURFACE_MAT_ID 0 on a list card", "2 0 0 -1 0 0 1 0", {"1", "4 0 0.1 0"}},
      {"FITNESS 0.5 on a list card", "2 0 0 -1 0 0 1 0", {"1", "4 5 0.5 0"}},
      {"FITNESS -0.1 on a list card", "2 0 0 -1 0 0 1 0", {"1", "4 5 -0.1 0"}},
      {"MESH_NO -1", "2 0 4 5 0 1 1 0", {"0 0 0 0 0 1 -1 1"}},
      {"MESH_NO past the meshes", "2 0 4 5 0 1 1 0", {"0 0 0 0 0 1 2 1"}},
      {"NO_LINES -1", "2 0 4 5 0 1 1 0", {"0 0 0 0 0 1 0 -1"}},
      {"more lines than the input holds", "2 0 4 5 0 1 1 0", {"0 0 0 0 0 1 0 4", "0 0 0 1 1 1"}},
   };
   for (const auto &c : cases) {
      BoundaryBlock b = with(&BoundaryBlock::cyclic, c.cyclic);
      b.cyclic += "\n* kind *\n90\n";
      for (const std::string &data : c.face_cards) b.cyclic += "* card *\n" + data + "\n";
      const CardRun run = run_block_reader(b.input(), read_boundary_with_rotor_meshes);
      SCOPED_TRACE(c.name);
      // A count the input cannot hold is refused before anything is sized
      // for it, at the latest where the input runs out; any other card at
      // the last one given.
      const bool short_input = std::string(c.name).find("longer") != std::string::npos ||
                               std::string(c.name).find("more lines") != std::string::npos;
      const int refused = 14 + 2 * (int)c.face_cards.size();
      EXPECT_EQ(run.child.status, 1) << run.child.out;
      const std::string error =
          short_input ? "Error in card No." : "Error in card No." + std::to_string(refused) + " in file";
      EXPECT_NE(run.child.err.find(error), std::string::npos) << run.child.err;
   }
}

static const std::string regular_header = "* NO_REGULAR_MESH *\n";

static void read_regular_meshes() {
   read_regular_mesh();
   printf("regular meshes %d\n", regular_meshes->no_meshes);
   set_regular_mesh_in_mat_properties();
}

TEST(RegularMeshes, Block) {
   const BlockCase cases[] = {
      {"no mesh: an empty record, nothing to link", "* NO_REGULAR_MESH *\n0\nNEXT\n",
       read_regular_meshes, READ_THROUGH, regular_header + "0\n", "regular meshes 0\n", 2},
      {"a negative count", "-1\n", read_regular_meshes, CARD_ERROR, regular_header + "-1\n", "",
       1},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// The layers are cut along the first periodic condition: a model without
// one has no layer size.
TEST(RegularMeshes, AMeshWithoutAPeriodStops) {
   const auto run = run_block_reader("* NO_REGULAR_MESH *\n1\n* VELOCITY *\n1.0 4 1\n",
                                     read_regular_meshes);
   EXPECT_EQ(run.child.status, 1);
   EXPECT_NE(run.child.err.find(
                 "*** a regular mesh needs a first periodic condition of type 1 or 2. Job stops.\n"),
             std::string::npos)
       << run.child.err;
}

TEST(RegularMeshes, LinkingWithoutTheBlockDoesNothing) {
   expect_read_through(run_block_reader("", set_regular_mesh_in_mat_properties), "", "", 0);
}
