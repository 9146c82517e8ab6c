// The summary interface: the worked example filed through the adders, the
// reset, the whole vocabulary (what each recognised pair files, and that
// anything else files nothing and makes no record), and numbers on the way
// through.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "json/libZDLOJson.h"

// Exercises the free functions through which the program files its summary. The adders differ in
// the shape of their arguments and answer 1 when the tag and key are recognised for that shape,
// otherwise 0. They all file into one summary shared by the process, which initZDLOJson empties
// and toJSONZDLOJson writes out. The fixture therefore resets it around each test, and the table
// of recognised pairs resets it again before each row.
static std::string document() { return toJSONZDLOJson("%18.11e"); }

class SummaryInterface : public ::testing::Test {
 protected:
   // The summary outlives a test, so values filed earlier in the same process would otherwise
   // appear in this test's document.
   void SetUp() override { initZDLOJson(); }
   void TearDown() override { initZDLOJson(); }
};

// The pieces are joined with nothing between them, so a blank at the start of a piece belongs to
// the number that follows it. Tags stand in byte order, FORCE_J_B first and STEP last, although
// the filing below starts with STEP.
static const char worked_example[] =
    R"({"FORCE_J_B":{"FORCE":{"2":[[ 0.00000000000e+00, 0.00000000000e+00,-1.25000000000e+01,)"
    R"( 0.00000000000e+00, 0.00000000000e+00, 7.50000000000e-01]],"TOTAL":[[ 0.00000000000e+00,)"
    R"( 0.00000000000e+00,-1.25000000000e+01, 0.00000000000e+00, 0.00000000000e+00,)"
    R"( 7.50000000000e-01]]}},"ICCG":{"CONVERGE":[[true,true]],"ITERATION":[[85,61]],)"
    R"("RESIDUAL":[[ 9.10000000000e-09, 8.70000000000e-09]]},"MAGNETIC_ENERGY":{"ENERGY":{"1":)"
    R"([[ 1.50000000000e+00, 2.25000000000e+00, 1.75000000000e+00]],"TOTAL":[[ 1.50000000000e+00,)"
    R"( 2.25000000000e+00, 1.75000000000e+00]]}},"NEWTON":{"CONVERGE":[true],"ITERATION":[2],)"
    R"("RESIDUAL":[ 3.20000000000e-05]},"STEP":{"TIME":[ 0.00000000000e+00]}})";

// Files one small step through seven of the adders. Two tests use it, one for the exact text and
// one as content to be forgotten, so a change to a value here must also be made in the text above.
static void file_worked_example() {
   std::vector<bool> converged{true, true};
   std::vector<int> iterations{85, 61};
   std::vector<double> residuals{9.1e-9, 8.7e-9};
   std::vector<double> energy{1.5, 2.25, 1.75};
   std::vector<double> force{0, 0, -12.5, 0, 0, 0.75};
   EXPECT_EQ(_addZDLOJson_TagTag2("STEP", "TIME", 0.0), 1);
   // The vector adders file the whole vector as one value, so the document shows [[true,true]],
   // while the single flag for NEWTON gives [true].
   EXPECT_EQ(_addZDLOJson_TagTag2VecB("ICCG", "CONVERGE", converged), 1);
   EXPECT_EQ(_addZDLOJson_TagTag2VecI("ICCG", "ITERATION", iterations), 1);
   EXPECT_EQ(_addZDLOJson_TagTag2Vec("ICCG", "RESIDUAL", residuals), 1);
   EXPECT_EQ(_addZDLOJson_TagTag2B("NEWTON", "CONVERGE", true), 1);
   EXPECT_EQ(_addZDLOJson_TagTag2I("NEWTON", "ITERATION", 2), 1);
   EXPECT_EQ(_addZDLOJson_TagTag2("NEWTON", "RESIDUAL", 3.2e-5), 1);
   EXPECT_EQ(_addZDLOJson_TagTag2IDVec("MAGNETIC_ENERGY", "ENERGY", 1, energy), 1);
   // Id 0 goes to TOTAL, so the same three numbers appear twice, under 1 and under TOTAL.
   EXPECT_EQ(_addZDLOJson_TagTag2IDVec("MAGNETIC_ENERGY", "ENERGY", 0, energy), 1);
   // MAT selects the kind of material and does not appear in the document; the values go under
   // FORCE, by id.
   EXPECT_EQ(_addZDLOJson_TagTag2IDVec("FORCE_J_B", "MAT", 2, force), 1);
   EXPECT_EQ(_addZDLOJson_TagTag2IDVec("FORCE_J_B", "MAT", 0, force), 1);
}

TEST_F(SummaryInterface, WorkedExampleGivesTheExactLine) {
   file_worked_example();
   const std::string text = document();
   // The length is checked on its own because a lost or added blank is hard to spot in two long
   // texts.
   EXPECT_EQ(text.size(), 661u);
   EXPECT_EQ(text, worked_example);
   EXPECT_EQ(document(), text);   // building it again changes nothing
}

TEST_F(SummaryInterface, ResetForgetsEverythingFiledBefore) {
   file_worked_example();
   initZDLOJson();
   EXPECT_EQ(document(), "{}");
   // A reset of an already empty summary must work too, since the fixture does this before and
   // after tests.
   initZDLOJson();
   EXPECT_EQ(document(), "{}");
   // The worked example had filed 2 under the same key. A list of only 5 shows that the old entry
   // is gone and that filing works after a reset.
   EXPECT_EQ(_addZDLOJson_TagTag2I("NEWTON", "ITERATION", 5), 1);
   EXPECT_EQ(document(), R"({"NEWTON":{"ITERATION":[5]}})");
}

// Holds an adder call to be made later, so the loop can reset the summary first and then check the
// answer.
typedef std::function<int()> _CALL;

// Every recognised pair with what it files, one value each.
TEST_F(SummaryInterface, EveryPairOfTheVocabularyFilesItsRecord) {
   // These vectors are static because the lambdas in the table capture nothing, and without a
   // capture they can use only variables of static storage.
   static std::vector<double> one{1.0};
   // The rows are filed as one value, so a single number comes out three brackets deep.
   static std::vector<std::vector<double>> rows{{1.0}};
   static std::vector<bool> flags{false};
   static std::vector<int> counts{7};
   // Rows worth comparing: id -4 stays -4 for HEAT SOURCE but becomes TOTAL for HEAT JOULE.
   // CUR_FLUX J takes one number yet writes it as a one-element array. MAT and SMAT both end up
   // under FORCE. The stator drops its id, while rotor 3 becomes part of the key as ROTOR3.
   static const struct {
      const char *what;
      _CALL       call;
      // The whole summary after the one call, not just the entry, so a value that also lands
      // elsewhere fails the row.
      const char *document;
   } cases[] = {
       {"STEP TIME", [] { return _addZDLOJson_TagTag2("STEP", "TIME", 1.0); },
        R"({"STEP":{"TIME":[ 1.00000000000e+00]}})"},
       {"STEP PERIOD", [] { return _addZDLOJson_TagTag2("STEP", "PERIOD", 1.0); },
        R"({"STEP":{"PERIOD":[ 1.00000000000e+00]}})"},
       {"NEWTON RESIDUAL", [] { return _addZDLOJson_TagTag2("NEWTON", "RESIDUAL", 1.0); },
        R"({"NEWTON":{"RESIDUAL":[ 1.00000000000e+00]}})"},
       {"NEWTON CONVERGE", [] { return _addZDLOJson_TagTag2B("NEWTON", "CONVERGE", false); },
        R"({"NEWTON":{"CONVERGE":[false]}})"},
       {"NEWTON ITERATION", [] { return _addZDLOJson_TagTag2I("NEWTON", "ITERATION", 7); },
        R"({"NEWTON":{"ITERATION":[7]}})"},
       // The linear solver's key comes from the value type, whatever the key text.
       {"ICCG bools", [] { return _addZDLOJson_TagTag2VecB("ICCG", "RESIDUAL", flags); },
        R"({"ICCG":{"CONVERGE":[[false]]}})"},
       {"ICCG ints", [] { return _addZDLOJson_TagTag2VecI("ICCG", "", counts); },
        R"({"ICCG":{"ITERATION":[[7]]}})"},
       {"ICCG doubles", [] { return _addZDLOJson_TagTag2Vec("ICCG", "CONVERGE", one); },
        R"({"ICCG":{"RESIDUAL":[[ 1.00000000000e+00]]}})"},
       {"SOURCES AMPLITUDE", [] { return _addZDLOJson_TagTag2ID("SOURCES", "AMPLITUDE", 1, 1.0); },
        R"({"SOURCES":{"AMPLITUDE":{"1":[ 1.00000000000e+00]}}})"},
       {"SOURCES VOLTAGE", [] { return _addZDLOJson_TagTag2ID("SOURCES", "VOLTAGE", 1, 1.0); },
        R"({"SOURCES":{"VOLTAGE":{"1":[ 1.00000000000e+00]}}})"},
       {"SOURCES FLUX", [] { return _addZDLOJson_TagTag2ID("SOURCES", "FLUX", 1, 1.0); },
        R"({"SOURCES":{"FLUX":{"1":[ 1.00000000000e+00]}}})"},
       {"SOURCES POTENTIAL", [] { return _addZDLOJson_TagTag2ID("SOURCES", "POTENTIAL", 1, 1.0); },
        R"({"SOURCES":{"POTENTIAL":{"1":[ 1.00000000000e+00]}}})"},
       {"SOURCES CURRENT", [] { return _addZDLOJson_TagTag2ID("SOURCES", "CURRENT", 1, 1.0); },
        R"({"SOURCES":{"CURRENT":{"1":[ 1.00000000000e+00]}}})"},
       {"SOURCES CHARGE", [] { return _addZDLOJson_TagTag2ID("SOURCES", "CHARGE", 1, 1.0); },
        R"({"SOURCES":{"CHARGE":{"1":[ 1.00000000000e+00]}}})"},
       {"POWER_SOURCES CURRENT",
        [] { return _addZDLOJson_TagTag2ID("POWER_SOURCES", "CURRENT", 1, 1.0); },
        R"({"POWER_SOURCES":{"CURRENT":{"1":[ 1.00000000000e+00]}}})"},
       {"POWER_SOURCES VOLTAGE",
        [] { return _addZDLOJson_TagTag2ID("POWER_SOURCES", "VOLTAGE", 1, 1.0); },
        R"({"POWER_SOURCES":{"VOLTAGE":{"1":[ 1.00000000000e+00]}}})"},
       {"NETWORK CURRENT", [] { return _addZDLOJson_TagTag2ID("NETWORK", "CURRENT", 1, 1.0); },
        R"({"NETWORK":{"CURRENT":{"1":[ 1.00000000000e+00]}}})"},
       {"NETWORK VOLTAGE", [] { return _addZDLOJson_TagTag2ID("NETWORK", "VOLTAGE", 1, 1.0); },
        R"({"NETWORK":{"VOLTAGE":{"1":[ 1.00000000000e+00]}}})"},
       {"NETWORK FLUX", [] { return _addZDLOJson_TagTag2ID("NETWORK", "FLUX", 1, 1.0); },
        R"({"NETWORK":{"FLUX":{"1":[ 1.00000000000e+00]}}})"},
       {"HEAT SOURCE keeps negative ids",
        [] { return _addZDLOJson_TagTag2ID("HEAT", "SOURCE", -4, 1.0); },
        R"({"HEAT":{"SOURCE":{"-4":[ 1.00000000000e+00]}}})"},
       {"HEAT IMPEDANCE", [] { return _addZDLOJson_TagTag2ID("HEAT", "IMPEDANCE", 0, 1.0); },
        R"({"HEAT":{"IMPEDANCE":{"TOTAL":[ 1.00000000000e+00]}}})"},
       {"HEAT JOULE", [] { return _addZDLOJson_TagTag2ID("HEAT", "JOULE", -4, 1.0); },
        R"({"HEAT":{"JOULE":{"TOTAL":[ 1.00000000000e+00]}}})"},
       {"CUR_FLUX J", [] { return _addZDLOJson_TagTag2ID("CUR_FLUX", "J", 3, 1.0); },
        R"({"CUR_FLUX":{"J":{"3":[[ 1.00000000000e+00]]}}})"},
       {"MAG_FLUX vector", [] { return _addZDLOJson_TagVec("MAG_FLUX", one); },
        R"({"MAG_FLUX":{"FLUX":[[ 1.00000000000e+00]]}})"},
       {"CUR_FLUX vector", [] { return _addZDLOJson_TagVec("CUR_FLUX", one); },
        R"({"CUR_FLUX":{"FLUX":[[ 1.00000000000e+00]]}})"},
       {"B_INTEG rows", [] { return _addZDLOJson_TagVecVec("B_INTEG", rows); },
        R"({"B_INTEG":{"B":[[[ 1.00000000000e+00]]]}})"},
       {"FORCE_NODAL rows", [] { return _addZDLOJson_TagVecVec("FORCE_NODAL", rows); },
        R"({"FORCE_NODAL":{"REGION":[[[ 1.00000000000e+00]]]}})"},
       {"FORCE_J_B MAT", [] { return _addZDLOJson_TagTag2IDVec("FORCE_J_B", "MAT", 1, one); },
        R"({"FORCE_J_B":{"FORCE":{"1":[[ 1.00000000000e+00]]}}})"},
       {"FORCE_J_B SMAT", [] { return _addZDLOJson_TagTag2IDVec("FORCE_J_B", "SMAT", 0, one); },
        R"({"FORCE_J_B":{"FORCE":{"TOTAL":[[ 1.00000000000e+00]]}}})"},
       {"FORCE_NODAL MAT", [] { return _addZDLOJson_TagTag2IDVec("FORCE_NODAL", "MAT", 2, one); },
        R"({"FORCE_NODAL":{"FORCE":{"2":[[ 1.00000000000e+00]]}}})"},
       {"FORCE_NODAL SMAT",
        [] { return _addZDLOJson_TagTag2IDVec("FORCE_NODAL", "SMAT", 2, one); },
        R"({"FORCE_NODAL":{"FORCE":{"2":[[ 1.00000000000e+00]]}}})"},
       {"FORCE_NODAL STATOR",
        [] { return _addZDLOJson_TagTag2IDVec("FORCE_NODAL", "STATOR", 2, one); },
        R"({"FORCE_NODAL":{"FORCE":{"STATOR":[[ 1.00000000000e+00]]}}})"},
       {"FORCE_NODAL ROTOR",
        [] { return _addZDLOJson_TagTag2IDVec("FORCE_NODAL", "ROTOR", 3, one); },
        R"({"FORCE_NODAL":{"FORCE":{"ROTOR3":[[ 1.00000000000e+00]]}}})"},
       {"MAGNETIC_ENERGY ENERGY",
        [] { return _addZDLOJson_TagTag2IDVec("MAGNETIC_ENERGY", "ENERGY", 1, one); },
        R"({"MAGNETIC_ENERGY":{"ENERGY":{"1":[[ 1.00000000000e+00]]}}})"},
       {"ELECTRIC_ENERGY ENERGY",
        [] { return _addZDLOJson_TagTag2IDVec("ELECTRIC_ENERGY", "ENERGY", 0, one); },
        R"({"ELECTRIC_ENERGY":{"ENERGY":{"TOTAL":[[ 1.00000000000e+00]]}}})"},
       {"IRON_LOSS LOSS", [] { return _addZDLOJson_TagTag2IDVec("IRON_LOSS", "LOSS", 1, one); },
        R"({"IRON_LOSS":{"LOSS":{"1":[[ 1.00000000000e+00]]}}})"},
       {"MAG_FLUX B", [] { return _addZDLOJson_TagTag2IDVec("MAG_FLUX", "B", 1, one); },
        R"({"MAG_FLUX":{"B":{"1":[[ 1.00000000000e+00]]}}})"},
       {"COIL_FORCE", [] { return _addZDLOJson_TagIDID2Vec("COIL_FORCE", 4, 2, one); },
        R"({"COIL_FORCE":{"4":{"2":[[ 1.00000000000e+00]]}}})"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      // Without this reset the second row would still show the TIME value of the first.
      initZDLOJson();
      // The call must come before the document is read, since it does the filing; the answer alone
      // would not show where the value went.
      EXPECT_EQ(c.call(), 1);
      EXPECT_EQ(document(), c.document);
   }
}

// Pairs outside the vocabulary answer 0 and make no record. The tags here
// are records that would show even while empty, so a stray record would
// appear in the document.
TEST_F(SummaryInterface, AnythingElseFilesNothingAndMakesNoRecord) {
   // Static for the same reason as in the test above: the lambdas have no captures.
   static std::vector<double> one{1.0};
   static std::vector<std::vector<double>> rows{{1.0}};
   static std::vector<bool> flags{true};
   static std::vector<int> counts{1};
   // The rows cover different ways to miss. Names must match exactly, so another case or a
   // trailing blank is refused. A known pair is refused when it comes with the wrong value type,
   // such as NEWTON ITERATION as a double. A null tag or key answers 0, and so do the three stubs,
   // even with names that exist.
   static const struct {
      const char *what;
      _CALL       call;
   } calls[] = {
       {"STEP RESIDUAL", [] { return _addZDLOJson_TagTag2("STEP", "RESIDUAL", 1.0); }},
       {"Step TIME", [] { return _addZDLOJson_TagTag2("Step", "TIME", 1.0); }},
       {"'STEP ' TIME", [] { return _addZDLOJson_TagTag2("STEP ", "TIME", 1.0); }},
       {"STEP 'TIME '", [] { return _addZDLOJson_TagTag2("STEP", "TIME ", 1.0); }},
       {"NEWTON TIME", [] { return _addZDLOJson_TagTag2("NEWTON", "TIME", 1.0); }},
       {"NEWTON ITERATION as a double",
        [] { return _addZDLOJson_TagTag2("NEWTON", "ITERATION", 1.0); }},
       {"NEWTON RESIDUAL as a flag", [] { return _addZDLOJson_TagTag2B("NEWTON", "RESIDUAL", true); }},
       {"NEWTON CONVERGE as a count", [] { return _addZDLOJson_TagTag2I("NEWTON", "CONVERGE", 1); }},
       {"STEP as a count", [] { return _addZDLOJson_TagTag2I("STEP", "TIME", 1); }},
       {"ICCG as a double", [] { return _addZDLOJson_TagTag2("ICCG", "RESIDUAL", 1.0); }},
       {"iccg bools", [] { return _addZDLOJson_TagTag2VecB("iccg", "CONVERGE", flags); }},
       {"NEWTON bools", [] { return _addZDLOJson_TagTag2VecB("NEWTON", "CONVERGE", flags); }},
       {"STEP ints", [] { return _addZDLOJson_TagTag2VecI("STEP", "ITERATION", counts); }},
       {"B_INTEG doubles", [] { return _addZDLOJson_TagTag2Vec("B_INTEG", "B", one); }},
       {"B_INTEG vector", [] { return _addZDLOJson_TagVec("B_INTEG", one); }},
       {"STEP rows", [] { return _addZDLOJson_TagVecVec("STEP", rows); }},
       {"STEP by id", [] { return _addZDLOJson_TagTag2ID("STEP", "TIME", 1, 1.0); }},
       {"NEWTON by id", [] { return _addZDLOJson_TagTag2IDVec("NEWTON", "RESIDUAL", 1, one); }},
       {"ICCG by two ids", [] { return _addZDLOJson_TagIDID2Vec("ICCG", 1, 1, one); }},
       {"null tag", [] { return _addZDLOJson_TagTag2(nullptr, "TIME", 1.0); }},
       {"null key", [] { return _addZDLOJson_TagTag2("STEP", nullptr, 1.0); }},
       {"stub Tag", [] { return _addZDLOJson_Tag("STEP"); }},
       {"stub TagID", [] { return _addZDLOJson_TagID("STEP", 1); }},
       {"stub TagTag2Tag3", [] { return _addZDLOJson_TagTag2Tag3("STEP", "TIME", "X"); }},
   };
   // There is no reset between these calls, so the one check after the loop covers them together:
   // a record made by any of them would still be there.
   for (const auto &c : calls) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(c.call(), 0);
   }
   EXPECT_EQ(document(), "{}");
}

// A mistyped key of a nested record answers 0 and leaves its record as it was.
TEST_F(SummaryInterface, UnknownKeyOfAKnownTagChangesNothing) {
   std::vector<double> one{1.0};
   // One good value comes first, so there is content that a refused call could damage and a text
   // to compare with afterwards.
   EXPECT_EQ(_addZDLOJson_TagTag2ID("HEAT", "JOULE", 1, 1.0), 1);
   const std::string before = document();
   // Keys are matched by exact case, as tags are.
   EXPECT_EQ(_addZDLOJson_TagTag2ID("HEAT", "Joule", 1, 1.0), 0);
   // CURRENT is a key of SOURCES, POWER_SOURCES and NETWORK but not of HEAT, so keys are
   // recognised per tag.
   EXPECT_EQ(_addZDLOJson_TagTag2ID("HEAT", "CURRENT", 1, 1.0), 0);
   // STATOR and ROTOR are taken for FORCE_NODAL only, although both force tags accept MAT and
   // SMAT.
   EXPECT_EQ(_addZDLOJson_TagTag2IDVec("FORCE_J_B", "STATOR", 1, one), 0);
   EXPECT_EQ(_addZDLOJson_TagTag2IDVec("FORCE_J_B", "ROTOR", 1, one), 0);
   EXPECT_EQ(document(), before);
}

TEST_F(SummaryInterface, NumbersOnTheWayThrough) {
   // Values that are not finite are filed and answered with 1 like the others. They turn into null
   // when the text is written, so the list keeps six entries and later ones do not move up.
   for (double value : {0.001, -1.5, 1e100, std::nan(""), HUGE_VAL, -HUGE_VAL})
      EXPECT_EQ(_addZDLOJson_TagTag2("STEP", "TIME", value), 1);
   // Inside a vector too, null replaces only the one element and the vector keeps its length.
   std::vector<double> pair{1.0, std::nan("")};
   EXPECT_EQ(_addZDLOJson_TagTag2Vec("ICCG", "RESIDUAL", pair), 1);
   // The blank before a number comes from the format width: 0.001 has one, while -1.5 and 1e100
   // fill all 18 characters and follow the comma directly.
   EXPECT_EQ(document(),
             R"({"ICCG":{"RESIDUAL":[[ 1.00000000000e+00,null]]},)"
             R"("STEP":{"TIME":[ 1.00000000000e-03,-1.50000000000e+00,1.00000000000e+100,)"
             R"(null,null,null]}})");
}

TEST_F(SummaryInterface, OrderOfTagsKeysAndIds) {
   std::vector<double> one{1.0};
   // TIME is filed before PERIOD here, and the document must still show PERIOD first.
   EXPECT_EQ(_addZDLOJson_TagTag2("STEP", "TIME", 1.0), 1);
   EXPECT_EQ(_addZDLOJson_TagTag2("STEP", "PERIOD", 2.0), 1);
   // The expected order is 1, 10, 2, TOTAL: ids are sorted as text, and id 0 is filed under TOTAL.
   // The answers of these calls are not checked, because a refused one would be missing from the
   // document.
   for (int id : {2, 10, 1, 0}) _addZDLOJson_TagTag2IDVec("IRON_LOSS", "LOSS", id, one);
   // Filed before MAGNETIC_ENERGY but written after it, because N sorts before the underscore.
   _addZDLOJson_TagTag2IDVec("MAG_FLUX", "B", 1, one);
   _addZDLOJson_TagTag2IDVec("MAGNETIC_ENERGY", "ENERGY", 1, one);
   // The number is part of the key text, so ROTOR10 comes before ROTOR2.
   for (int rotor : {2, 10}) _addZDLOJson_TagTag2IDVec("FORCE_NODAL", "ROTOR", rotor, one);
   EXPECT_EQ(document(),
             R"({"FORCE_NODAL":{"FORCE":{"ROTOR10":[[ 1.00000000000e+00]],"ROTOR2":[[ 1.00000000000e+00]]}},)"
             R"("IRON_LOSS":{"LOSS":{"1":[[ 1.00000000000e+00]],"10":[[ 1.00000000000e+00]],)"
             R"("2":[[ 1.00000000000e+00]],"TOTAL":[[ 1.00000000000e+00]]}},)"
             R"("MAGNETIC_ENERGY":{"ENERGY":{"1":[[ 1.00000000000e+00]]}},)"
             R"("MAG_FLUX":{"B":{"1":[[ 1.00000000000e+00]]}},)"
             R"("STEP":{"PERIOD":[ 2.00000000000e+00],"TIME":[ 1.00000000000e+00]}})");
}

// Through the interface as the force printers use it.
TEST_F(SummaryInterface, CollidingMaterialIdsLeaveOnlyLaterFilings) {
   // The values differ from each other, so the document shows which filing survived.
   std::vector<double> a{1.0}, b{2.0}, s{3.0}, t{4.0};
   _addZDLOJson_TagTag2IDVec("FORCE_J_B", "MAT", 1, a);
   _addZDLOJson_TagTag2IDVec("FORCE_J_B", "MAT", 2, b);
   // Surface id 1 meets volume id 1. That empties the record, so 1.0 and 2.0 are lost along with
   // this 3.0, although id 2 had no conflict.
   _addZDLOJson_TagTag2IDVec("FORCE_J_B", "SMAT", 1, s);
   // Filed after the collision, the total is kept and is the one value left for FORCE_J_B.
   _addZDLOJson_TagTag2IDVec("FORCE_J_B", "MAT", 0, t);
   // The same rule with the surface material first. The volume call on the next line collides and
   // is dropped as well, so FORCE_NODAL ends up empty and does not show.
   _addZDLOJson_TagTag2IDVec("FORCE_NODAL", "SMAT", 3, s);
   _addZDLOJson_TagTag2IDVec("FORCE_NODAL", "MAT", 3, a);
   // Each force tag has its own record and its own ids, so the collision in FORCE_NODAL leaves the
   // FORCE_J_B total untouched.
   EXPECT_EQ(document(), R"({"FORCE_J_B":{"FORCE":{"TOTAL":[[ 4.00000000000e+00]]}}})");
}
