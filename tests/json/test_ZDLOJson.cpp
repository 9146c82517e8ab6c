// The summary records and their collection: key registration and the two
// conversions, each record's named adds, the TOTAL and collision rules, the
// order of tags, and which records show in a document.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "json/ZDLOJson.h"

using namespace ZDLOJson;

// Checks the summary records on two levels by comparing complete JSON texts. Single records are
// filled through their base adds and written under a stand-alone tag, which shows how keys are
// indexed and how plain and nested values differ. Whole collections are filled through their
// accessors and named adds and written with the summary number format, which shows key names, the
// TOTAL rule, the emptying on colliding material ids and the order of tags. Each test builds its
// own record or collection, so nothing carries over between tests.
static std::string document_of(ZDLOJsons &summary) { return summary.toJSON("%18.11e"); }

// Writes one record under the tag T, through _reg2 for the nested form and _reg for the plain one.
// The root is new on each call, so two calls on the same record can be compared directly. With %g
// the numbers stay short, 1.5 rather than eleven decimals.
static std::string entry_text(_ZDLOJson &record, bool nested) {
   json_object root;
   if (nested)
      record._reg2("T", root);
   else
      record._reg("T", root);
   return json_builder::toJson(root, "%g");
}

// ------------------------------------------------------------- record base

TEST(SummaryRecord, KeysAreIndexedInOrderOfFirstUse) {
   Step record;
   record.add("B", 1);
   record.add("A", 2);
   record.add("B", 3);
   // Both start at -1, which is no valid index, so a lookup that fails to set them is noticed.
   int k = -1, j = -1;
   // The lookup also registers: B has index 0 and A index 1, so the new key C gets 2, and x, its
   // first second key, gets 0.
   record._iskey2("C", "x", k, j);
   EXPECT_EQ(k, 2);
   EXPECT_EQ(j, 0);
   // Two new second keys of A take 0 and 1. The second call overwrites k and j, so the checks
   // below see the result for z.
   record._iskey2("A", "y", k, j);
   record._iskey2("A", "z", k, j);
   EXPECT_EQ(k, 1);
   EXPECT_EQ(j, 1);
   // Asking for y again must find its old index 0, not add a third entry.
   record._iskey2("A", "y", k, j);
   EXPECT_EQ(j, 0);
   EXPECT_EQ(record._iskey("B"), 0);
   // The one-argument lookup registers an unknown key as well, here as the fourth.
   EXPECT_EQ(record._iskey("D"), 3);
   // B, A, C and D make four keys. The three containers are indexed by the same key number, so
   // they must grow together, also for a key that was looked up but never given a value.
   EXPECT_EQ(record._values.size(), 4u);
   EXPECT_EQ(record._subkeys.size(), 4u);
   EXPECT_EQ(record._subvalues.size(), 4u);
   EXPECT_EQ(record._subvalues[1].size(), 2u);
   // Indexes follow first use, but the text is sorted by key. C and D hold no plain values and
   // show as empty lists.
   EXPECT_EQ(entry_text(record, false), R"({"T":{"A":[2],"B":[1,3],"C":[],"D":[]}})");
}

// A key may carry plain and second-key values at once; each conversion
// writes only its own kind.
TEST(SummaryRecord, PlainAndNestedValuesOfOneKey) {
   Heat record;
   record.add("K", 1.5);
   record.add("K", std::string("b"), 2.5);
   record.add("K", std::string("a"), 3.5);
   record.add("L", true);
   EXPECT_EQ(entry_text(record, false), R"({"T":{"K":[1.5],"L":[true]}})");
   // K has second keys, so the nested form writes those, sorted, and leaves out its plain 1.5. L
   // has none and keeps its plain list.
   EXPECT_EQ(entry_text(record, true), R"({"T":{"K":{"a":[3.5],"b":[2.5]},"L":[true]}})");
   EXPECT_EQ(entry_text(record, true), entry_text(record, true));   // reg changes nothing
}

TEST(SummaryRecord, EmptyRecordWritesAnEmptyObjectOrNothing) {
   Heat record;
   // The plain form enters the tag even for an empty record, while the nested form leaves it out.
   EXPECT_EQ(entry_text(record, false), R"({"T":{}})");
   EXPECT_EQ(entry_text(record, true), "{}");
   record.add("K", 1);
   // The reset must drop the keys as well as the values: N then gets index 0, where a surviving K
   // would push it to 1.
   record._init(false);
   EXPECT_EQ(entry_text(record, true), "{}");
   record.add("N", 2);
   EXPECT_EQ(record._iskey("N"), 0);
   EXPECT_EQ(entry_text(record, true), R"({"T":{"N":[2]}})");
}

TEST(SummaryRecord, EveryValueFormIsCopiedAsFiled) {
   Step record;
   std::vector<bool> flags{true, false};
   std::vector<int> counts{3, -4};
   std::vector<double> values{1.0, -1.5};
   std::vector<std::vector<double>> rows{{1.0}, {}, {2.0, 3.0}};
   std::vector<double> none;
   record.add("b", false);
   // A vector is filed as one value of its key, so two flags give [[true,false]], while the single
   // flag under b gives [false].
   record.add("f", flags);
   record.add("i", counts);
   record.add("d", values);
   record.add("r", rows);
   // An empty vector still counts as one filed value and shows as [[]], which differs from a key
   // without values.
   record.add("e", none);
   // An empty key is accepted and sorts before the others.
   record.add("", 0.25);
   flags[0] = false;   // the record keeps its own copies
   values.clear();
   rows[0][0] = 9.0;
   EXPECT_EQ(entry_text(record, false),
             R"({"T":{"":[0.25],"b":[false],"d":[[1,-1.5]],"e":[[]],"f":[[true,false]],)"
             R"("i":[[3,-4]],"r":[[[1],[],[2,3]]]}})");
}

TEST(SummaryRecord, IdFormsUseTheSignedDecimalText) {
   Heat record;
   std::vector<double> one{1.0};
   // A number in the key position becomes the key text. The minus sign sorts before the digits, so
   // -3 comes before 7 although it was filed later.
   record.add(7, one);
   record.add(-3, one);
   // The general add has no TOTAL rule: id 0 stays the text 0. That rule belongs to some of the
   // named adds.
   record.add("K", 0, 2.0);
   // INT_MIN gives the longest text an int can have here, eleven characters with its sign.
   record.add("K", INT_MIN, 3.0);
   record.add("L", INT_MAX, one);
   EXPECT_EQ(entry_text(record, true),
             R"({"T":{"-3":[[1]],"7":[[1]],"K":{"-2147483648":[3],"0":[2]},)"
             R"("L":{"2147483647":[[1]]}}})");
}

// ------------------------------------------------------------ named adds

typedef std::function<void(ZDLOJsons &)> _FILINGS;

// Turns a braced list into a vector. The cases store the result with auto, which on a bare braced
// list would deduce an initializer_list instead.
static std::vector<double> v(std::initializer_list<double> values) { return values; }

// Each case files into a collection of its own and compares the whole document, so a value under a
// wrong key and a stray extra record both fail.
TEST(SummaryRecords, NamedAddsFileUnderTheirKeys) {
   static const struct {
      const char *what;
      _FILINGS    file;
      const char *document;
   } cases[] = {
       {"step times and period",
        [](ZDLOJsons &s) {
           s.step()->addTime(0.0);
           s.step()->addTime(0.001);
           // Filed last but written first, since PERIOD sorts before TIME.
           s.step()->addPeriod(0.02);
        },
        R"({"STEP":{"PERIOD":[ 2.00000000000e-02],"TIME":[ 0.00000000000e+00, 1.00000000000e-03]}})"},
       {"newton",
        [](ZDLOJsons &s) {
           s.newton()->addConv(false);
           s.newton()->addIter(20);
           s.newton()->addRes(0.01);
        },
        R"({"NEWTON":{"CONVERGE":[false],"ITERATION":[20],"RESIDUAL":[ 1.00000000000e-02]}})"},
       {"iccg",
        [](ZDLOJsons &s) {
           std::vector<bool> both{true, true}, one{true}, none;
           std::vector<int> counts{85, 61};
           auto residuals = v({9.1e-9});
           s.iccg()->addConv(both);
           s.iccg()->addConv(one);
           // An empty vector is kept as an entry, so the list still has one entry per call.
           s.iccg()->addConv(none);
           s.iccg()->addIter(counts);
           s.iccg()->addRes(residuals);
        },
        R"({"ICCG":{"CONVERGE":[[true,true],[true],[]],"ITERATION":[[85,61]],)"
        R"("RESIDUAL":[[ 9.10000000000e-09]]}})"},
       {"heat: TOTAL rule for joule and impedance, none for source",
        [](ZDLOJsons &s) {
           s.heat()->addJoule(3, 2.5);
           // Joule files id 0 under TOTAL and impedance does the same with -1, so the rule covers
           // zero and negative ids. Source has no such rule and keeps -4 and 0 as they are.
           s.heat()->addJoule(0, 2.5);
           s.heat()->addImpedance(-1, 1.0);
           s.heat()->addSource(-4, 1.0);
           s.heat()->addSource(0, 2.0);
        },
        R"({"HEAT":{"IMPEDANCE":{"TOTAL":[ 1.00000000000e+00]},)"
        R"("JOULE":{"3":[ 2.50000000000e+00],"TOTAL":[ 2.50000000000e+00]},)"
        R"("SOURCE":{"-4":[ 1.00000000000e+00],"0":[ 2.00000000000e+00]}}})"},
       {"ids 2, 10, 1, 0 sort as text with TOTAL last",
        [](ZDLOJsons &s) {
           // Ids compare as text, so 10 stands before 2, and the letter T puts TOTAL after the
           // digits. The id doubles as the value, which is why TOTAL holds 0.
           for (int id : {2, 10, 1, 0}) s.heat()->addJoule(id, id);
        },
        R"({"HEAT":{"JOULE":{"1":[ 1.00000000000e+00],"10":[ 1.00000000000e+01],)"
        R"("2":[ 2.00000000000e+00],"TOTAL":[ 0.00000000000e+00]}}})"},
       {"sources keep id 0 as its text",
        [](ZDLOJsons &s) {
           s.sources()->addAmplitude(1, 1.0);
           s.sources()->addVoltage(0, 2.0);
           s.sources()->addFlux(1, 3.0);
           s.sources()->addPotential(2, 4.0);
           s.sources()->addCurrent(2, 5.0);
           s.sources()->addCharge(2, 6.0);
        },
        R"({"SOURCES":{"AMPLITUDE":{"1":[ 1.00000000000e+00]},"CHARGE":{"2":[ 6.00000000000e+00]},)"
        R"("CURRENT":{"2":[ 5.00000000000e+00]},"FLUX":{"1":[ 3.00000000000e+00]},)"
        R"("POTENTIAL":{"2":[ 4.00000000000e+00]},"VOLTAGE":{"0":[ 2.00000000000e+00]}}})"},
       {"power sources and network",
        [](ZDLOJsons &s) {
           s.psources()->addCurrent(1, 1.0);
           s.psources()->addVoltage(1, 2.0);
           s.network()->addCurrent(3, 3.0);
           s.network()->addVoltage(3, 4.0);
           // A negative id is kept as text here, with no TOTAL.
           s.network()->addFlux(-3, 5.0);
        },
        R"({"NETWORK":{"CURRENT":{"3":[ 3.00000000000e+00]},"FLUX":{"-3":[ 5.00000000000e+00]},)"
        R"("VOLTAGE":{"3":[ 4.00000000000e+00]}},)"
        R"("POWER_SOURCES":{"CURRENT":{"1":[ 1.00000000000e+00]},"VOLTAGE":{"1":[ 2.00000000000e+00]}}})"},
       {"current through a surface is a one-element array",
        [](ZDLOJsons &s) { s.curflux()->addJ(2, 10.0); },
        R"({"CUR_FLUX":{"J":{"2":[[ 1.00000000000e+01]]}}})"},
       {"mag flux: B by surface, FLUX as a list",
        [](ZDLOJsons &s) {
           auto b = v({1.0}), flux = v({0.5});
           s.magflux()->addB(1, b);
           // This is the general add with a plain key, so one record shows a nested B next to a
           // plain FLUX list.
           s.magflux()->add("FLUX", flux);
        },
        R"({"MAG_FLUX":{"B":{"1":[[ 1.00000000000e+00]]},"FLUX":[[ 5.00000000000e-01]]}})"},
       {"rotor keys, stator and regions",
        [](ZDLOJsons &s) {
           // Rotors 1 and 0 share the unnumbered key ROTOR and so give it two entries, in filing
           // order. Rotors 2 and 10 get numbered keys, which sort as text with ROTOR10 first.
           for (int n : {1, 2, 0, 10}) {
              auto f = v({double(n)});
              s.forcenodal()->addROTOR(n, f);
           }
           auto f = v({-2.0});
           // The 7 leaves no trace: the stator has one key whatever the id.
           s.forcenodal()->addSTATOR(7, f);
           std::vector<std::vector<double>> rows{{1.0}, {2.0}};
           // The rows are one value of REGION, which stands beside FORCE and not inside it.
           s.forcenodal()->addREGION(rows);
        },
        R"({"FORCE_NODAL":{"FORCE":{"ROTOR":[[ 1.00000000000e+00],[ 0.00000000000e+00]],)"
        R"("ROTOR10":[[ 1.00000000000e+01]],"ROTOR2":[[ 2.00000000000e+00]],)"
        R"("STATOR":[[-2.00000000000e+00]]},"REGION":[[[ 1.00000000000e+00],[ 2.00000000000e+00]]]}})"},
       {"energies and iron loss",
        [](ZDLOJsons &s) {
           auto e = v({1.5, 2.25});
           s.magenergy()->addENERGY(1, e);
           // The id -2 goes to TOTAL, as 0 does for the iron loss below.
           s.elecenergy()->addENERGY(-2, e);
           s.ironloss()->addLOSS(4, e);
           s.ironloss()->addLOSS(0, e);
        },
        R"({"ELECTRIC_ENERGY":{"ENERGY":{"TOTAL":[[ 1.50000000000e+00, 2.25000000000e+00]]}},)"
        R"("IRON_LOSS":{"LOSS":{"4":[[ 1.50000000000e+00, 2.25000000000e+00]],)"
        R"("TOTAL":[[ 1.50000000000e+00, 2.25000000000e+00]]}},)"
        R"("MAGNETIC_ENERGY":{"ENERGY":{"1":[[ 1.50000000000e+00, 2.25000000000e+00]]}}})"},
       {"coil force by series and division",
        [](ZDLOJsons &s) {
           auto f = v({0.0, 0.0, 2.0});
           s.coilforce()->addForce(3, 1, f);
           // Filing the same pair again appends a second vector under it. The first number is the
           // outer key and the second the inner one; -1 stays -1.
           s.coilforce()->addForce(3, 1, f);
           s.coilforce()->addForce(-1, 2, f);
        },
        R"({"COIL_FORCE":{"-1":{"2":[[ 0.00000000000e+00, 0.00000000000e+00, 2.00000000000e+00]]},)"
        R"("3":{"1":[[ 0.00000000000e+00, 0.00000000000e+00, 2.00000000000e+00],)"
        R"([ 0.00000000000e+00, 0.00000000000e+00, 2.00000000000e+00]]}}})"},
       {"B integration rows",
        [](ZDLOJsons &s) {
           std::vector<std::vector<double>> rows{{1.0, 2.0}, {}};
           s.binteg()->add("B", rows);
        },
        R"({"B_INTEG":{"B":[[[ 1.00000000000e+00, 2.00000000000e+00],[]]]}})"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      ZDLOJsons summary;
      c.file(summary);
      EXPECT_EQ(document_of(summary), c.document);
   }
}

// ------------------------------------------------- material collision rule

// Both force records follow one rule; every case runs on each of them.
struct _FORCE_RECORD_OF {
   const char *tag;
   // Returns the common base, so one test body can run on both force records.
   _MATERIAL_FORCES *(*record)(ZDLOJsons &);
};
// The lambdas name their return type because the accessors return pointers to the derived records,
// and the function pointer needs the base type.
static const _FORCE_RECORD_OF force_records[] = {
    {"FORCE_J_B", [](ZDLOJsons &s) -> _MATERIAL_FORCES * { return s.forcejb(); }},
    {"FORCE_NODAL", [](ZDLOJsons &s) -> _MATERIAL_FORCES * { return s.forcenodal(); }},
};

// Builds a document with one tag and a single FORCE object, so any other key left in the record
// breaks the comparison.
static std::string force_document(const char *tag, const std::string &forces) {
   return std::string("{\"") + tag + "\":{\"FORCE\":{" + forces + "}}}";
}

TEST(ForceRecords, SurfaceIdOfAVolumeMaterialEmptiesTheRecord) {
   for (const auto &force : force_records) {
      SCOPED_TRACE(force.tag);
      ZDLOJsons summary;
      _MATERIAL_FORCES *record = force.record(summary);
      auto a = v({1.0}), b = v({2.0}), s = v({3.0}), t = v({4.0});
      record->addMAT(1, a);
      record->addMAT(2, b);
      // Id 1 is already a volume material, so this call drops the values of 1 and 2 and also its
      // own 3.0. Only the total filed afterwards is left.
      record->addSMAT(1, s);
      record->addMAT(0, t);
      EXPECT_EQ(document_of(summary), force_document(force.tag, R"("TOTAL":[[ 4.00000000000e+00]])"));
      // The sets were emptied with the values: id 1 as a surface is no collision now.
      record->addSMAT(1, s);
      record->addMAT(2, b);
      EXPECT_EQ(document_of(summary),
                force_document(force.tag, R"("1":[[ 3.00000000000e+00]],"2":[[ 2.00000000000e+00]],)"
                                          R"("TOTAL":[[ 4.00000000000e+00]])"));
      record->addMAT(1, a);   // id 1 is a surface material now
      // The colliding call is lost together with surface 1, volume 2 and the earlier total, and an
      // empty force record does not show at all.
      EXPECT_EQ(document_of(summary), "{}");
   }
}

TEST(ForceRecords, RepeatedIdsOfOneKindAndTotalsAreNoCollision) {
   for (const auto &force : force_records) {
      SCOPED_TRACE(force.tag);
      ZDLOJsons summary;
      _MATERIAL_FORCES *record = force.record(summary);
      // The second pass repeats each id in its own kind, which appends. Ids 0 and -1 both go to
      // TOTAL, from the volume and the surface side, so two passes leave four entries there
      // without a collision.
      for (int step = 0; step < 2; step++) {
         auto a = v({1.0}), b = v({2.0}), t = v({3.0});
         record->addMAT(1, a);
         record->addSMAT(2, b);
         record->addMAT(0, t);
         record->addSMAT(-1, t);
      }
      EXPECT_EQ(document_of(summary),
                force_document(force.tag,
                               R"("1":[[ 1.00000000000e+00],[ 1.00000000000e+00]],)"
                               R"("2":[[ 2.00000000000e+00],[ 2.00000000000e+00]],)"
                               R"("TOTAL":[[ 3.00000000000e+00],[ 3.00000000000e+00],)"
                               R"([ 3.00000000000e+00],[ 3.00000000000e+00]])"));
   }
}

TEST(ForceRecords, CollisionAlsoDropsStatorRotorAndRegions) {
   ZDLOJsons summary;
   ForceNodal *record = summary.forcenodal();
   auto f = v({1.0});
   std::vector<std::vector<double>> rows{{1.0}};
   record->addSTATOR(0, f);
   record->addROTOR(2, f);
   record->addREGION(rows);
   // This is the reverse order of kinds: the surface id comes first and the volume id collides
   // with it. The stator, rotor and region values have no material id, yet they go too.
   record->addSMAT(5, f);
   record->addMAT(5, f);
   EXPECT_EQ(document_of(summary), "{}");
}

// -------------------------------------------------------------- collection

TEST(SummaryCollection, AccessorsMakeOneRecordOnFirstUse) {
   ZDLOJsons summary;
   Step *step = summary.step();
   // The same pointer must come back, so callers may ask for the record again before each add
   // without losing what they filed.
   EXPECT_EQ(summary.step(), step);
   EXPECT_EQ(document_of(summary), R"({"STEP":{}})");
   // The heat record now exists, but it is written in nested form and stays hidden while empty.
   summary.heat();
   EXPECT_EQ(document_of(summary), R"({"STEP":{}})");
}

// Only the four records written as plain lists show while empty.
TEST(SummaryCollection, EmptyRecordsShowOnlyWhenWrittenAsPlainLists) {
   // Nothing checks that this table is complete, so a new record needs its own row here.
   static const struct {
      const char *tag;
      void (*make)(ZDLOJsons &);
      bool shows;
   } records[] = {
       {"STEP", [](ZDLOJsons &s) { s.step(); }, true},
       {"ICCG", [](ZDLOJsons &s) { s.iccg(); }, true},
       {"NEWTON", [](ZDLOJsons &s) { s.newton(); }, true},
       {"B_INTEG", [](ZDLOJsons &s) { s.binteg(); }, true},
       {"SOURCES", [](ZDLOJsons &s) { s.sources(); }, false},
       {"POWER_SOURCES", [](ZDLOJsons &s) { s.psources(); }, false},
       {"NETWORK", [](ZDLOJsons &s) { s.network(); }, false},
       {"HEAT", [](ZDLOJsons &s) { s.heat(); }, false},
       {"MAG_FLUX", [](ZDLOJsons &s) { s.magflux(); }, false},
       {"CUR_FLUX", [](ZDLOJsons &s) { s.curflux(); }, false},
       {"FORCE_J_B", [](ZDLOJsons &s) { s.forcejb(); }, false},
       {"FORCE_NODAL", [](ZDLOJsons &s) { s.forcenodal(); }, false},
       {"MAGNETIC_ENERGY", [](ZDLOJsons &s) { s.magenergy(); }, false},
       {"ELECTRIC_ENERGY", [](ZDLOJsons &s) { s.elecenergy(); }, false},
       {"IRON_LOSS", [](ZDLOJsons &s) { s.ironloss(); }, false},
       {"COIL_FORCE", [](ZDLOJsons &s) { s.coilforce(); }, false},
   };
   for (const auto &r : records) {
      SCOPED_TRACE(r.tag);
      ZDLOJsons summary;
      r.make(summary);
      EXPECT_EQ(document_of(summary), r.shows ? "{\"" + std::string(r.tag) + "\":{}}" : "{}");
   }
}

// Tags follow byte order, whatever the order of first use.
TEST(SummaryCollection, TagsInByteOrder) {
   ZDLOJsons summary;
   auto one = v({1.0});
   std::vector<std::vector<double>> rows{{1.0}};
   std::vector<bool> flags{true};
   // Each record gets one value, because most of them would not show while empty.
   summary.step()->addTime(1.0);
   summary.coilforce()->addForce(1, 1, one);
   summary.newton()->addIter(1);
   summary.heat()->addSource(1, 1.0);
   summary.sources()->addFlux(1, 1.0);
   summary.psources()->addCurrent(1, 1.0);
   summary.network()->addFlux(1, 1.0);
   summary.magflux()->addB(1, one);
   summary.magenergy()->addENERGY(1, one);
   summary.elecenergy()->addENERGY(1, one);
   summary.ironloss()->addLOSS(1, one);
   summary.iccg()->addConv(flags);
   summary.forcenodal()->addREGION(rows);
   summary.forcejb()->addMAT(1, one);
   summary.curflux()->addJ(1, 1.0);
   summary.binteg()->add("B", rows);
   const std::string document = document_of(summary);
   // MAGNETIC_ENERGY stands before MAG_FLUX because the two first differ at N against the
   // underscore, and N has the lower byte value.
   const char *in_order[] = {"B_INTEG",         "COIL_FORCE", "CUR_FLUX", "ELECTRIC_ENERGY",
                             "FORCE_J_B",       "FORCE_NODAL", "HEAT",    "ICCG",
                             "IRON_LOSS",       "MAGNETIC_ENERGY", "MAG_FLUX", "NETWORK",
                             "NEWTON",          "POWER_SOURCES", "SOURCES", "STEP"};
   // Zero is a usable start: the document opens with a brace, so the first tag is found at
   // position 1 or later.
   size_t last = 0;
   for (const char *tag : in_order) {
      // The opening quote and the brace after the colon make this match a whole object key, not
      // the end of a longer one.
      const size_t at = document.find("\"" + std::string(tag) + "\":{");
      ASSERT_NE(at, std::string::npos) << tag;
      EXPECT_GT(at, last) << tag;
      last = at;
   }
}

TEST(SummaryCollection, DocumentReflectsEverythingFiledSinceTheReset) {
   ZDLOJsons summary;
   summary.step()->addTime(1.0);
   summary.heat()->addJoule(1, 1.0);
   summary.init(false);
   // An empty STEP record would still show as an empty object, so this text proves that the reset
   // removes the records and does not merely empty them.
   EXPECT_EQ(document_of(summary), "{}");
   summary.init(false);
   EXPECT_EQ(document_of(summary), "{}");
   summary.newton()->addIter(3);
   const std::string first = document_of(summary);
   EXPECT_EQ(first, R"({"NEWTON":{"ITERATION":[3]}})");
   EXPECT_EQ(document_of(summary), first);
   // Writing the document consumes nothing, so a later value joins the ones already written.
   summary.newton()->addIter(4);
   EXPECT_EQ(document_of(summary), R"({"NEWTON":{"ITERATION":[3,4]}})");
}
