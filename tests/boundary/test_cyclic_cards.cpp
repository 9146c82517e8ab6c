// The CYCLIC cards of the boundary-condition block and the cards of each
// periodic condition: which conditions a run ends with (automatic ones of a
// two-dimensional model first), what each kind's cards fill, the planes a
// two-dimensional magnetic model gets instead, which cards are refused, and
// the rotation count the first condition gives B integration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "boundary/boundary_cond.h"
#include "io/block_reader_run.h"
#include "mesh/plane.h"
#include "model/mesh.h"
#include "settings/run_settings.h"

// Small card decks go through the program's reader, and its outcome, echo, printed conditions and
// line count are checked against what each case expects. A case starts as a Setting and the cyclic
// cards; block() puts the preceding cards before them, input_of() and echo_of() turn the same list
// into input and expected echo, and taken() or refused() packs it all into a BlockCase. The reader
// closure first writes the Setting into the program's globals, then reads, then prints the globals
// the reading filled. The last two tests need no block: they call set_cyclic_condition() and
// cyclic_image_symmetry() directly.
static const std::string cyclic_header =
    "* CYCLIC  *  SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * "
    "SLIDE_OPTION *\n";
static const std::string sliding_cyclic_header =
    "* CYCLIC  *  SYMMETRICITY * DIVISION * SURFACE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * "
    "SLIDE_OPTION *\n";
static const std::string further_header = "* CYCLIC     *  SYMMETRICITY * MESH_NO *\n";
static const std::string displacement_header = "*   DX(m) *   DY(m) *   DZ(m) *\n";
static const std::string p_header = "*   PX(m) *   PY(m) *   PZ(m) *\n";
static const std::string angle_header = "*   ANGLE(deg) *\n";
// The spelling belongs to the expected echo, so it can change only together with the text the
// program prints.
static const std::string separate_header = "* SEPERATE_ANGLE(deg) *\n";
static const std::string screw_header = "*   DX(m) *   DY(m) *   DZ(m) *  PITCH  * DEFORM *\n";

// A card as the input holds it (a comment line, then the data line) and as
// the check file echoes it (the program's header, then the data line).
struct Card {
   // The header carries its own newline and goes into the expected echo alone; the data has none
   // and goes into both the input and the echo.
   std::string header, data;
};

// The block up to the CYCLIC cards with nothing in it, then the given cards.
static std::vector<Card> block(const std::vector<Card> &cyclic_cards) {
   std::vector<Card> cards = {{"* FAR_BOUNDARY_CONDITION \n", "0"},
                              {"* DISTANCE_JUDGE(m) *\n", "1.e-4"},
                              {"* NO_BN0_PLANES *\n", "0"},
                              {"* NO_HT0_PLANES *\n", "0"},
                              {"* NO_A0_LINES *\n", "0"}};
   cards.insert(cards.end(), cyclic_cards.begin(), cyclic_cards.end());
   return cards;
}

// Each card's comment line is a plain placeholder instead of its header, so a header in the echo
// can only have come from the program, not from the input.
static std::string input_of(const std::vector<Card> &cards) {
   std::string text;
   for (const Card &c : cards) text += "* card *\n" + c.data + "\n";
   // A line beyond the last card gives a reader that takes one card too many something to read,
   // and its line count then no longer fits the expected two lines a card.
   return text + "NEXT\n";
}

// The echo of the first n cards (all when n is negative).
static std::string echo_of(const std::vector<Card> &cards, int n = -1) {
   std::string text;
   // The size test ends the loop even when n exceeds the number of cards; the cast keeps the
   // comparison with n signed.
   for (size_t k = 0; k < cards.size() && (n < 0 || (int)k < n); k++)
      text += cards[k].header + cards[k].data + "\n";
   return text;
}

// Turns the globals left by the reader into text, so that one string comparison covers the planes,
// the A0 lines and each field of each condition.
static void print_conditions() {
   printf("Bn0 %d:", Bn0_planes->no_planes);
   for (int k = 0; k < Bn0_planes->no_planes; k++) {
      const _PLANE &p = Bn0_planes->planes[k];
      // Six significant digits hide rounding in the sines and cosines of a wedge's planes, but a
      // negative zero would still print as -0 and fail the comparison.
      printf(" (%.6g %.6g %.6g %.6g)", p.CX, p.CY, p.CZ, p.C);
   }
   printf("\nA0 %d:", no_A_fixed_lines);
   for (int k = 0; k < no_A_fixed_lines; k++) {
      const LINE &l = A_fixed_lines[k];
      printf(" (%g %g %g - %g %g %g)", l.x0, l.y0, l.z0, l.x1, l.y1, l.z1);
   }
   // The word null is printed apart from the count, so a case without conditions also checks that
   // no array was left behind.
   printf("\ncyclics %d%s\n", cyclics.count, cyclics.cyclic == nullptr ? " null" : "");
   for (int k = 0; k < cyclics.count; k++) {
      const _CYCLIC &c = cyclics.cyclic[k];
      // Angles are stored in radians and printed in degrees. With six decimals the cosine of 90
      // degrees, about 6e-17, reads 0.000000. The cast makes the index match %u whatever the width
      // of its field.
      printf("%u: type %d sym %d d (%g %g %g) pitch %g angle %.6f deg cos %.6f sin %.6f "
             "sep %.6f deg deform %d mesh %d axis %d\n",
             (unsigned)c.index, c.type, c.symmetricity, c.displacement[0], c.displacement[1],
             c.displacement[2], c.pitch, c.angle * 180.0 / M_PI, c.cos_angle, c.sin_angle,
             c.separate_angle * 180.0 / M_PI, c.deform, c.mesh_no, c.axis);
   }
}

// The switches of a case: the analysis, the geometry card and the release.
struct Setting {
   int    static_type = 0, heat_conduction = 0, rotor = 0;
   // The cases use geometry 1 for the planar model, 2 for the wedge and 4 for layers. With the
   // default 0 they expect neither planes nor an automatic condition, so only the declared cards
   // show.
   int    geometry = 0, add_symmetry = 1;
   // The wedge angle is kept in degrees here and converted by reader().
   double delta_z = 0.0, delta_theta_deg = 0.0;
   // The default lies above the 11.1 from which a rotation by 180 degrees reads one more card;
   // cases about older behaviour set their own release.
   double release = 12.0;
};

// The Setting is captured by value because the closure runs after the caller's object, often a
// temporary Setting(), is gone; a reference would dangle.
static std::function<void()> reader(const Setting &s) {
   return [s] {
      // Every switch is assigned in each run, so no case depends on what the one before it left in
      // the globals.
      calculation.static_type = s.static_type;
      calculation.heat_conduction = s.heat_conduction;
      calculation.rotor_motion = s.rotor;
      geometry_2D.GEOMETRY = s.geometry;
      geometry_2D.ADD_SYMMETRY = s.add_symmetry;
      geometry_2D.DELTA_Z = s.delta_z;
      geometry_2D.DELTA_THETA = s.delta_theta_deg * M_PI / 180.0;
      frelease = s.release;
      read_boundary_conditions();
      // Printing comes after the reading has returned, which is why refused() expects no text
      // here.
      print_conditions();
   };
}

// Builds a case whose cards are all read: the whole deck is echoed, and the line count is two a
// card, as in 14 lines for the five leading cards, a CYCLIC card and its angle. The extra echo is
// for text the program adds without a card in the input.
static BlockCase taken(const char *name, const Setting &s, const std::vector<Card> &cyclic_cards,
                       const std::string &left, const std::string &extra_echo = "") {
   const std::vector<Card> cards = block(cyclic_cards);
   return {name,        input_of(cards), reader(s), READ_THROUGH, echo_of(cards) + extra_echo,
           left,        2 * (int)cards.size()};
}

// Refused at the last card given, whose number is that of its data line.
static BlockCase refused(const char *name, const Setting &s,
                         const std::vector<Card> &cyclic_cards) {
   const std::vector<Card> cards = block(cyclic_cards);
   return {name, input_of(cards), reader(s), CARD_ERROR, echo_of(cards), "",
           2 * (int)cards.size()};
}

// The first card and the further ones have different columns: N_CYCLIC stands on the first alone,
// and a mesh number only on the further ones.
static Card first(const std::string &data) { return {cyclic_header, data}; }
static Card further(const std::string &data) { return {further_header, data}; }
static Card angle(const std::string &data) { return {angle_header, data}; }
static Card displacement(const std::string &data) { return {displacement_header, data}; }

// This is a plain character pointer, so cases wrap it in std::string before they append to it.
static const char *no_planes = "Bn0 0:\nA0 0:\n";

// A thickness of 0.05 shows up either as the two planes z = 0 and z = 0.05, the second printed
// with C = -0.05, or as the translation (0 0 0.05), depending on add_symmetry and the analysis.
static Setting planar(int add_symmetry) {
   Setting s;
   s.geometry = 1;
   s.delta_z = 0.05;
   s.add_symmetry = add_symmetry;
   return s;
}

// Static type 1 makes the 30 degree wedge end with an automatic rotation; the magnetic case resets
// it to 0 and gets two planes instead.
static Setting electrostatic_wedge() {
   Setting s;
   s.static_type = 1;
   s.geometry = 2;
   s.delta_theta_deg = 30.0;
   return s;
}

// An automatic condition takes index 0 and the declared ones follow it. N_CYCLIC counts declared
// conditions only, the first card included: the electrostatic wedge with N_CYCLIC 2 reads one
// further card and ends with three conditions. The A0 line along z is expected just where a
// condition of kind 2 has symmetricity 1, and once only.
TEST(CyclicCards, ConditionsOfTheBlock) {
   // ADD_SYMMETRY stays 1, which gives the magnetic model its planes, so the case shows that heat
   // conduction overrides the switch.
   Setting heat = planar(1);
   heat.heat_conduction = 1;
   // Half of 30 degrees lies on each side of the x axis: the plane normals are (sin 15, cos 15) =
   // (0.258819, 0.965926) and the same with the sine negated.
   Setting magnetic_wedge = electrostatic_wedge();
   magnetic_wedge.static_type = 0;
   Setting layers;
   layers.geometry = 4;
   const BlockCase cases[] = {
      taken("planar magnetic model: two planes, no condition", planar(1),
            {first("0 0 0 0 0 0 0 0")},
            "Bn0 2: (0 0 1 0) (0 0 1 -0.05)\nA0 0:\ncyclics 0 null\n"),
      taken("magnetic wedge: the planes through the axis at -15 and +15 degrees",
            magnetic_wedge, {first("0 0 0 0 0 0 0 0")},
            "Bn0 2: (0.258819 0.965926 0 0) (-0.258819 0.965926 0 0)\nA0 0:\ncyclics 0 null\n"),
      taken("planar model without symmetry planes: the automatic translation", planar(0),
            {first("0 0 0 0 0 0 0 0")},
            std::string(no_planes) + "cyclics 1\n0: type 1 sym 0 d (0 0 0.05) pitch 0 angle "
            "0.000000 deg cos 0.000000 sin 0.000000 sep 0.000000 deg deform 0 mesh 0 axis 0\n"),
      taken("heat conduction gets the translation whatever ADD_SYMMETRY says", heat,
            {first("0 0 0 0 0 0 0 0")},
            std::string(no_planes) + "cyclics 1\n0: type 1 sym 0 d (0 0 0.05) pitch 0 angle "
            "0.000000 deg cos 0.000000 sin 0.000000 sep 0.000000 deg deform 0 mesh 0 axis 0\n"),
      taken("layers get neither planes nor condition", layers, {first("0 0 0 0 0 0 0 0")},
            std::string(no_planes) + "cyclics 0 null\n"),
      taken("electrostatic wedge, CYCLIC 2, N_CYCLIC 2: indexes 0, 1, 2", electrostatic_wedge(),
            {first("2 0 0 0 0 0 2 0"), angle("60"), further("2 1 1"), angle("90")},
            "Bn0 0:\nA0 1: (0 0 0 - 0 0 1)\ncyclics 3\n"
            "0: type 2 sym 0 d (0 0 0) pitch 0 angle 30.000000 deg cos 0.866025 sin 0.500000 "
            "sep 0.000000 deg deform 0 mesh 0 axis 0\n"
            "1: type 2 sym 0 d (0 0 0) pitch 0 angle 60.000000 deg cos 0.500000 sin 0.866025 "
            "sep 90.000000 deg deform 0 mesh 0 axis 0\n"
            "2: type 2 sym 1 d (0 0 0) pitch 0 angle 90.000000 deg cos 0.000000 sin 1.000000 "
            "sep 90.000000 deg deform 0 mesh 1 axis 0\n"),
      taken("a card of CYCLIC and SYMMETRICITY only declares one condition", Setting(),
            {first("1 0"), displacement("0 0.05 0")},
            std::string(no_planes) + "cyclics 1\n0: type 1 sym 0 d (0 0.05 0) pitch 0 angle "
            "0.000000 deg cos 0.000000 sin 0.000000 sep 0.000000 deg deform 0 mesh 0 axis 0\n"),
      taken("three conditions, the sliding fields change nothing", Setting(),
            {first("2 1 7 8 0.9 5 3 4"), angle("90"), further("1 0 2"), displacement("0.1 0 0"),
             further("0 1 9")},
            "Bn0 0:\nA0 1: (0 0 0 - 0 0 1)\ncyclics 3\n"
            "0: type 2 sym 1 d (0 0 0) pitch 0 angle 90.000000 deg cos 0.000000 sin 1.000000 "
            "sep 90.000000 deg deform 0 mesh 0 axis 0\n"
            "1: type 1 sym 0 d (0.1 0 0) pitch 0 angle 0.000000 deg cos 0.000000 sin 0.000000 "
            "sep 0.000000 deg deform 0 mesh 2 axis 0\n"
            "2: type 0 sym 1 d (0 0 0) pitch 0 angle 0.000000 deg cos 0.000000 sin 0.000000 "
            "sep 0.000000 deg deform 0 mesh 9 axis 0\n"),
      taken("anti-periodic kind 3 adds no A0 line", Setting(),
            {first("3 1 0 0 0 0 0 0"), angle("90")},
            std::string(no_planes) + "cyclics 1\n0: type 3 sym 1 d (0 0 0) pitch 0 angle "
            "90.000000 deg cos 0.000000 sin 1.000000 sep 90.000000 deg deform 0 mesh 0 axis 0\n"),
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// Expected text of a single periodic rotation about z with no planes and no A0 line.
static std::string rotation_of(double angle_deg, double separate_deg) {
   char text[256];
   // Cosine and sine are computed instead of written out because the sine of 360 degrees is a tiny
   // nonzero number whose sign can show in the print.
   snprintf(text, sizeof text,
            "Bn0 0:\nA0 0:\ncyclics 1\n0: type 2 sym 0 d (0 0 0) pitch 0 angle %.6f deg cos %.6f "
            "sin %.6f sep %.6f deg deform 0 mesh 0 axis 0\n",
            angle_deg, std::cos(angle_deg * M_PI / 180.0), std::sin(angle_deg * M_PI / 180.0),
            separate_deg);
   return text;
}

// The cards that follow depend on the kind, and for a rotation also on the angle and the release.
// A separate angle is read at exactly 180 degrees and otherwise stays at 90, so 179.9999 must not
// consume another card.
TEST(CyclicCards, KindsAndTheirCards) {
   // The two releases stand on either side of the change: 11.1 reads the separate angle, 11.0
   // falls back to 90 and writes that default into the echo.
   Setting r11_1, r11_0;
   r11_1.release = 11.1;
   r11_0.release = 11.0;
   // In the helical case a shift of length 0.1 on a pitch of 0.4 is a quarter turn, so the angle
   // is +90 degrees although the shift points down. In the two-vector case (0.1 0 0) and (0 0.2 0)
   // add up to (0.1 0.2 0), and the second lies along y, which is axis 1.
   const BlockCase cases[] = {
      taken("ANGLE 180 from release 11.1 reads SEPERATE_ANGLE", r11_1,
            {first("2 0"), angle("180"), {separate_header, "45"}}, rotation_of(180.0, 45.0)),
      taken("ANGLE 180 before release 11.1 keeps 90 and says so", r11_0,
            {first("2 0"), angle("180")}, rotation_of(180.0, 90.0),
            "* SEPERATE_ANGLE(deg) : use default 90deg *\n*   90.000000\n"),
      taken("ANGLE 179.9999 reads no SEPERATE_ANGLE", r11_1, {first("2 0"), angle("179.9999")},
            rotation_of(179.9999, 90.0)),
      taken("ANGLE 360 is taken", Setting(), {first("2 0"), angle("360")},
            rotation_of(360.0, 90.0)),
      taken("helical: the length of the shift sets the angle", Setting(),
            {first("4 0"), {screw_header, "0 0 -0.1 0.4 1"}},
            std::string(no_planes) + "cyclics 1\n0: type 4 sym 0 d (0 0 -0.1) pitch 0.4 angle "
            "90.000000 deg cos 0.000000 sin 1.000000 sep 0.000000 deg deform 1 mesh 0 axis 0\n"),
      taken("two vectors: their sum and the axis of the second", Setting(),
            {first("5 0"), displacement("0.1 0 0"), {p_header, "0 0.2 0"}},
            std::string(no_planes) + "cyclics 1\n0: type 5 sym 0 d (0.1 0.2 0) pitch 0 angle "
            "0.000000 deg cos 0.000000 sin 0.000000 sep 0.000000 deg deform 0 mesh 0 axis 1\n"),
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// In every case the last card listed must be the one refused, because refused() takes the expected
// line number from the end of the deck.
TEST(CyclicCards, RefusedCards) {
   // Without symmetry planes the planar model brings its own translation, which uses up one of the
   // places for conditions.
   Setting planar_without_planes = planar(0);
   // The cases bracket the limits of the accepted ones: 360 degrees is taken, 361 is not. Mesh 9
   // passes above with kind 0, but mesh 3 is refused with kind 1. A bad count is refused on the
   // CYCLIC card itself, before any card of the kind is read: three declared conditions fit alone,
   // but 1 automatic + 3 declared = 4 do not.
   const BlockCase cases[] = {
      refused("ANGLE 0", Setting(), {first("2 0"), angle("0")}),
      refused("ANGLE 361", Setting(), {first("3 0"), angle("361")}),
      refused("negative ANGLE", Setting(), {first("2 0"), angle("-90")}),
      refused("translation along two axes", Setting(), {first("1 0"), displacement("0.1 0.1 0")}),
      refused("translation backwards", Setting(), {first("1 0"), displacement("-0.1 0 0")}),
      refused("translation by nothing", Setting(), {first("1 0"), displacement("0 0 0")}),
      refused("helical DEFORM 2", Setting(), {first("4 0"), {screw_header, "0 0 0.1 0.4 2"}}),
      refused("helical shift off the axis", Setting(),
              {first("4 0"), {screw_header, "0.1 0 0.1 0.4 0"}}),
      refused("helical PITCH 0", Setting(), {first("4 0"), {screw_header, "0 0 0.1 0 0"}}),
      refused("second vector of nothing", Setting(),
              {first("5 0"), displacement("0.1 0 0"), {p_header, "0 0 0"}}),
      refused("further card of kind 5", Setting(),
              {first("1 0 0 0 0 0 2 0"), displacement("0.1 0 0"), further("5 0 0")}),
      refused("further card for mesh 3", Setting(),
              {first("1 0 0 0 0 0 2 0"), displacement("0.1 0 0"), further("1 0 3")}),
      // the mends: counts the condition array cannot hold
      refused("negative N_CYCLIC after a condition", Setting(), {first("2 0 0 0 0 0 -1 0")}),
      refused("CYCLIC 0 announcing further cards", Setting(), {first("0 0 0 0 0 0 2 0")}),
      refused("four conditions", Setting(), {first("1 0 0 0 0 0 4 0")}),
      refused("three cards after the automatic condition", planar_without_planes,
              {first("1 0 0 0 0 0 3 0")}),
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// A kind outside 1..5 stores kind 0 and reads no card; the index keeps its
// two low bits.
TEST(CyclicCards, CallOutsideTheKinds) {
   // The input holds a single card. The call with kind 7 must leave it alone, so that the second
   // call, with kind 1, can read it as its displacement.
   const CardRun run = run_block_reader("* card *\n0.1 0 0\n", [] {
      _CYCLIC c = {};
      // Index 5 is binary 101, whose two low bits give 1. Symmetricity and mesh number are stored
      // even though the kind is rejected.
      set_cyclic_condition(5, 7, &c, 1, 2);
      printf("index %u type %d sym %d mesh %d\n", (unsigned)c.index, c.type, c.symmetricity,
             c.mesh_no);
      // Index 6 is binary 110 and gives 2. The same object is used again, so the stored kind 0 has
      // to be replaced by 1.
      set_cyclic_condition(6, 1, &c, 0, 0);
      printf("index %u type %d d %g\n", (unsigned)c.index, c.type, c.displacement[0]);
   });
   // Two lines and one echoed card show that only the second call read anything.
   expect_read_through(run, displacement_header + "0.1 0 0\n",
                       "index 1 type 0 sym 1 mesh 2\nindex 2 type 1 d 0.1\n", 2);
}

// The count is the number of periods in a full turn, negative when they are anti-periodic: 360 /
// 60 = 6 becomes -6 with symmetricity 1. A period of 51.94 degrees gives 6.93 and counts 7, while
// 100 degrees gives 3.6 and counts 3, so the rule is neither plain truncation nor rounding to the
// nearest.
TEST(CyclicCards, RotationCountForImageSymmetry) {
   static const struct {
      const char *name;
      int         type, symmetricity;
      // Releases 8.2 and 8.1 bracket the first release in which the symmetry applies.
      double      angle_deg, release;
      int         b_integration_read;
      _CYCLIC_IMAGE_SYMMETRY expected;
   } cases[] = {
      {"60 degrees anti-periodic", CYCLIC_ROTATION, 1, 60.0, 8.2, 1, {1, -6, 0, 0}},
      {"60 degrees periodic", CYCLIC_ROTATION, 0, 60.0, 12.0, 1, {1, 6, 0, 0}},
      {"kind 3 at 90 degrees", CYCLIC_ROTATION_MIRROR, 0, 90.0, 12.0, 1, {1, 4, 1, 1}},
      {"a period a hair over a seventh still counts 7", CYCLIC_ROTATION, 0, 360.0 / 7.0 * 1.01,
       12.0, 1, {1, 7, 0, 0}},
      {"a period far from dividing the turn truncates", CYCLIC_ROTATION, 0, 100.0, 12.0, 1,
       {1, 3, 0, 0}},
      {"release 8.1", CYCLIC_ROTATION, 1, 60.0, 8.1, 1, {0, 0, 0, 0}},
      {"no B integration read", CYCLIC_ROTATION, 1, 60.0, 12.0, 0, {0, 0, 0, 0}},
      {"a translation", CYCLIC_TRANSLATION, 0, 0.0, 12.0, 1, {0, 0, 0, 0}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      // Everything but the kind, the symmetricity and the angle stays zero, so the result can rest
      // on these three alone.
      _CYCLIC first = {};
      first.type = c.type;
      first.symmetricity = c.symmetricity;
      first.angle = c.angle_deg * M_PI / 180.0;
      // The set points at the local condition, which lives just long enough for the call below.
      const _CYCLICS conditions = {1, &first};
      const _CYCLIC_IMAGE_SYMMETRY s =
          cyclic_image_symmetry(&conditions, c.release, c.b_integration_read);
      EXPECT_EQ(s.applies, c.expected.applies);
      EXPECT_EQ(s.rotation_count, c.expected.rotation_count);
      EXPECT_EQ(s.rotation_kind, c.expected.rotation_kind);
      EXPECT_EQ(s.clears_z, c.expected.clears_z);
   }
   // With a count of 0 there is no first condition to look at, so the count must be checked before
   // the null array is touched.
   const _CYCLICS none = {0, nullptr};
   EXPECT_EQ(cyclic_image_symmetry(&none, 12.0, 1).applies, 0);
}
