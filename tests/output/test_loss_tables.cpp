// The Joule-loss tables of the listing on material tables made here: which
// regions get a row in which run, the precision WIDE chooses (and the one
// total that ignores it), the silence of the one-cycle tables at a zero
// total, and the JSON entries that go with every printed value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/libZDLOJson.h"
#include "material/material.h"
#include "output/print_Q_average_in_elements.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/files.h"

namespace {

// The impedance records open with SIGMA (S/m), then MU (H/m).
struct ImpedanceRecord {
   // The fixture hands the address of such a record to the material table through a cast, so the
   // order and type of these two fields are what the printing code relies on when it looks up the
   // conductivity.
   double sigma, mu;
};

const char *const loss_head =
    "*** Total Joule heatin loss in regions  **********************\n"
    "        MAT No.       Q (W)\n";
// Defined ahead of the two heads below because they are built from it during start-up, and objects
// in one source file are initialised in the order they are written.
const std::string rule(92, '*');
const std::string one_cycle_head =
    "\n\n\n" + rule + "\n" +
    "***      Total Joule heatin loss ( 1 cycle average ) in regions       **********************\n" +
    rule + "\n" + "        MAT No.       Q (W)\n";
const std::string impedance_head =
    "\n\n\n" + rule + "\n" +
    "***      Total Joule heatin loss ( 1 cycle average ) in impedance_elements regions       ***\n" +
    rule + "\n" + "        MAT No.       Q (W)\n";

// The printing functions take their materials from global tables, so the fixture owns the storage,
// points the globals at it, and captures the results from a listing in a scratch directory and
// from the JSON store.
class LossTables : public ::testing::Test {
 protected:
   ScratchDirectory            dir;
   std::vector<_MAT_PROPERTY>  mats;
   std::vector<_SMAT_PROPERTY> smats;
   // Members rather than locals, because a surface material keeps only the address of its record,
   // which must stay valid while the tables are in use. Both records share the same mu, so
   // conductivity alone tells them apart.
   ImpedanceRecord             conducting_impedance = {5.0e6, 1.0e-6};
   ImpedanceRecord             insulating_impedance = {0.0, 1.0e-6};
   int                         sigma_marker = 0;   // its address stands for a conductivity

   void SetUp() override {
      // Set before the listing is opened, so that the file lands in the scratch directory where
      // printed() reads it back.
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_print_out, "w");
      initZDLOJson();
      calculation = CALCULATION{};
      post_file_out.WIDE = 0;
   }
   void TearDown() override {
      ffile_close(ffile_print_out);
      run_directory = "";
      // The vectors die with the fixture, so the global pointers and counts are cleared to keep
      // them from dangling into the next test.
      mat_properties = nullptr, no_mat_properties = 0;
      smat_properties = nullptr, no_smat_properties = 0;
      calculation = CALCULATION{};
      post_file_out.WIDE = 0;
      initZDLOJson();
   }
   void add_mat(int id, bool conducting) {
      _MAT_PROPERTY m = {};
      m.id = id;
      if (conducting) m.sigma = reinterpret_cast<_LinearProperty *>(&sigma_marker);
      mats.push_back(m);
      // push_back may move the storage, so the global pointer is refreshed along with the count
      // after every addition.
      mat_properties = mats.data(), no_mat_properties = (int)mats.size();
   }
   void add_smat(int id, int type, ImpedanceRecord *record = nullptr) {
      _SMAT_PROPERTY s = {};
      s.id = id;
      s.type = type;
      s.prop.limear_impedance = reinterpret_cast<LinearImpedanceProperty *>(record);
      smats.push_back(s);
      smat_properties = smats.data(), no_smat_properties = (int)smats.size();
   }
   // Materials 3 and 7 conduct, 5 does not; SMAT 11 and 13 are thin
   // conductors, 12 a conducting linear impedance, 14 a gap.
   void mixed_tables() {
      // The order of addition fixes the place of each loss value: materials 3, 5, 7 take indices 0
      // to 2 and surface materials 11 to 14 take 3 to 6. SMAT 13, for example, is at index 5 and
      // reads 6.5 from the arrays in the tests.
      add_mat(3, true), add_mat(5, false), add_mat(7, true);
      add_smat(11, 4), add_smat(12, 1, &conducting_impedance), add_smat(13, 4), add_smat(14, 3);
   }
   // An empty listing for the next case: reopening alone only rewinds.
   static void restart_listing() {
      ffile_close(ffile_print_out);
      ffile_open(ffile_print_out, "w");
   }
   std::string printed() {
      // The stream is still open and buffered, so without the flush the file on disk could lack
      // the latest rows.
      fflush(ffile_print_out->stream);
      return read_whole_file(dir.file("output"));
   }
   // With this format a whole number such as 16 appears without decimals. The expected strings
   // list keys in text order, so "11" comes before "3".
   static std::string json() { return toJSONZDLOJson("%g"); }
};

TEST_F(LossTables, WithoutConductorsOnlyTheHeadAndTheTotal) {
   add_mat(1, false);
   add_smat(2, 1, &conducting_impedance);
   // Both losses are non-zero, so a row printed by mistake for either material would show up.
   const double values[] = {4.0, 8.0};
   print_Q_average_in_elements(0.0, values);
   EXPECT_EQ(printed(), std::string(loss_head) + "        Total       0.0000e+00\n\n\n");
   EXPECT_EQ(json(), R"({"HEAT":{"JOULE":{"TOTAL":[0]}}})");
}

TEST_F(LossTables, RowsOfConductorsAndThinConductorsByRunAndWidth) {
   static const struct {
      const char *name;
      int         STATIC, WIDE;
      std::string rows, total, json;
   } cases[] = {
      {"transient, narrow", 0, 0,
       "            3       1.5000e+00\n"
       "            7       3.5000e+00\n"
       "           11       4.5000e+00\n"
       "           13       6.5000e+00\n",
       "        Total       1.6000e+01\n\n\n",
       R"({"HEAT":{"JOULE":{"11":[4.5],"13":[6.5],"3":[1.5],"7":[3.5],"TOTAL":[16]}}})"},
      {"static: thin conductors left out", 1, 0,
       "            3       1.5000e+00\n"
       "            7       3.5000e+00\n",
       "        Total       1.6000e+01\n\n\n",
       R"({"HEAT":{"JOULE":{"3":[1.5],"7":[3.5],"TOTAL":[16]}}})"},
      {"transient, wide", 0, 1,
       "            3        1.50000000e+00\n"
       "            7        3.50000000e+00\n"
       "           11        4.50000000e+00\n"
       "           13        6.50000000e+00\n",
       "        Total        1.60000000e+01\n\n\n",
       R"({"HEAT":{"JOULE":{"11":[4.5],"13":[6.5],"3":[1.5],"7":[3.5],"TOTAL":[16]}}})"},
   };
   mixed_tables();
   // The values 2.5, 5.5 and 7.5 belong to materials 5, 12 and 14, which must not appear in any
   // case.
   const double values[] = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      restart_listing();
      initZDLOJson();
      calculation.STATIC = c.STATIC, calculation.TRANSIENT = !c.STATIC;
      post_file_out.WIDE = c.WIDE;
      // The total is an argument, not a sum of the printed rows: the four transient rows do add up
      // to 16, but the static case prints only 1.5 and 3.5 and still shows 16.
      print_Q_average_in_elements(16.0, values);
      EXPECT_EQ(printed(), loss_head + c.rows + c.total);
      EXPECT_EQ(json(), c.json);
   }
}

TEST_F(LossTables, OneCycleTablesSayNothingAtAZeroTotal) {
   mixed_tables();
   const double values[] = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5};
   calculation.AC = 1;
   const std::string empty = json();
   // Negative zero compares equal to zero but carries a sign, so both must count as no loss.
   for (double zero : {0.0, -0.0}) {
      print_Q_total_av_in_regions(zero, values);
      // The impedance table expects its values to start at the first surface material, hence the
      // step past the three volume materials to 4.5.
      print_Q_total_av_in_imp_regions(zero, values + no_mat_properties);
   }
   EXPECT_EQ(printed(), "");
   EXPECT_EQ(json(), empty);
}

// Thin conductors are listed in every run; the rows follow WIDE, the total
// keeps the narrow layout.
TEST_F(LossTables, OneCycleRegionTableKeepsItsTotalNarrow) {
   mixed_tables();
   const double values[] = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5};
   // A static run is chosen because it is the one in which print_Q_average_in_elements drops the
   // thin conductors, while this table must keep them.
   calculation.STATIC = 1;
   post_file_out.WIDE = 1;
   print_Q_total_av_in_regions(16.0, values);
   EXPECT_EQ(printed(), one_cycle_head +
                            "            3        1.50000000e+00\n"
                            "            7        3.50000000e+00\n"
                            "           11        4.50000000e+00\n"
                            "           13        6.50000000e+00\n"
                            "        Total       1.6000e+01\n\n"
                            "\n\n\n");
   EXPECT_EQ(json(),
             R"({"HEAT":{"JOULE":{"11":[4.5],"13":[6.5],"3":[1.5],"7":[3.5],"TOTAL":[16]}}})");
}

// Only impedance materials with a conductivity get a row, indexed by their
// place among the surface materials; the total follows WIDE here.
TEST_F(LossTables, ImpedanceTableListsConductingImpedancesOnly) {
   // This volume material is there to expose a wrong offset: SMAT 21 must read 0.25 at index 0,
   // and counting the material in would give 0.5.
   add_mat(1, true);
   add_smat(21, 1, &conducting_impedance);
   add_smat(22, 1, &insulating_impedance);
   add_smat(23, 4);
   // Type 2 gets a row by the same conductivity test as type 1. It sits at index 3, so its loss is
   // 1.0, and with 0.25 from SMAT 21 that makes the 1.25 passed as total.
   add_smat(24, 2, &conducting_impedance);
   add_smat(25, 2, &insulating_impedance);
   const double values[] = {0.25, 0.5, 0.75, 1.0, 1.25};
   for (int wide : {0, 1}) {
      SCOPED_TRACE(wide);
      restart_listing();
      initZDLOJson();
      post_file_out.WIDE = wide;
      print_Q_total_av_in_imp_regions(1.25, values);
      EXPECT_EQ(printed(), wide ? impedance_head +
                                      "           21        2.50000000e-01\n"
                                      "           24        1.00000000e+00\n"
                                      "        Total        1.25000000e+00\n\n"
                                      "\n\n\n"
                                : impedance_head +
                                      "           21       2.5000e-01\n"
                                      "           24       1.0000e+00\n"
                                      "        Total       1.2500e+00\n\n"
                                      "\n\n\n");
      // The same JSON is expected in both passes, since the width affects the listing alone, and
      // these losses go under IMPEDANCE instead of JOULE.
      EXPECT_EQ(json(), R"({"HEAT":{"IMPEDANCE":{"21":[0.25],"24":[1],"TOTAL":[1.25]}}})");
   }
}

}   // namespace
