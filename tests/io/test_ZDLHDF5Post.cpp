// The HDF5 result file as the post writers fill it through the writer table:
// which quantity a step code selects, the datasets of each layout with their
// shapes and values (read back bit for bit), the rows of steps, and the
// stops of a result file that cannot be created or written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "io/ZDLHDF5.h"
#include "io/ZDLHDF5Post.h"
#include "io/ZDLVectorHDF5.h"
#include "io/file_type.h"
#include "io/hdf5_read_back.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/exit.h"
#include "utility/files.h"

using namespace ZDL;

namespace {

// Fixture for tests that run the writers inside the test process. A test opens the files, then
// calls begin, the data writers and end once per post step, and closes with quit_HDF5 before it
// reads the file back. The quantities live in the global hdf5post and not in the fixture, so a
// test that left them open would hand its state to the next one.
class HDF5Results : public ::testing::Test {
 protected:
   // The step count becomes the number of rows in the step lists and datasets, whether or not that
   // many steps are written later. Tests that pass another name cannot use result_file(), which
   // expects "input".
   void open_files(int steps, const char *name = "input") {
      set_HDF5_type(dir.path().c_str(), name, steps, &table);
   }
   // Runs even when the test has closed the files itself, so it relies on a second quit_HDF5 doing
   // no harm. The scratch directory is a member and is destroyed only after this.
   void TearDown() override { quit_HDF5(); }

   // One post file's step: the writers' calling order.
   void begin(int code, int elements, int values_per_element, int nodes, bool element_output,
              bool node_output, int step, double time, int kind = 0) {
      // The header has to come before write_step, because its kind takes part in choosing the
      // quantity for the next step. Kind 0 skips the call.
      if (kind != 0) table.write_file_header(nullptr, kind);
      // The counts are announced before the step starts: the first step of a quantity takes its
      // column sizes from them.
      table.set_stored_area(elements, values_per_element, nodes, 5, element_output ? 1 : 0,
                            node_output ? 1 : 0);
      table.write_step(nullptr, step, code, time);
   }
   void end() {
      // It is post_data_output that turns the collected values into a row. Some tests below leave
      // out the terminator and still get their rows.
      table.write_terminator2(nullptr);
      table.post_data_output(nullptr, 0, "TAG", 0, 0, 0.0);
   }
   // Values of element e in step s: distinct, not round in binary.
   static double value(int s, int e, int k) { return (s + 1) * 1e3 + e * 1.0 / 3.0 + k * 0.1; }

   // Ids start at 1000, so a 0 read back from the id column can only be a place that was not
   // written. Elements are numbered from 0: element 2 has id 1002, and in step 1 its first value
   // is 2000 + 2/3.
   void write_magnetic_step(int step, double time, int elements) {
      begin(3, elements, 5, 0, true, false, step, time);
      table.write_eval_header(nullptr, step, 3, time, "B", 5);
      for (int e = 0; e < elements; e++) {
         double v[5];
         for (int k = 0; k < 5; k++) v[k] = value(step, e, k);
         table.write_eval_data(nullptr, 1000 + e, 5, v, 115);
      }
      end();
   }

   std::string result_file() { return dir.file("input.h5"); }
   ScratchDirectory dir;
   _FILE_TYPE table{};
};

// A quantity that does not exist yet counts as 0 steps, so its very first step shows up as a
// change from 0 to 1.
int steps_recorded(ZDLHDFNowData index) {
   const ZDLVectorHDF5 *q = hdf5post.quantity(index);
   return q != nullptr ? q->steps().no_entries() : 0;
}

}   // namespace

// The choice is observed from outside: step counts of the quantities are taken before and after
// begin, and the one that grew is the chosen one. No values are written and no output is made.
// Several rows share a quantity although the capacity is 1, so the test also relies on the step
// count growing past the capacity.
TEST_F(HDF5Results, StepCodeHeaderKindAndValuesPerElementPickTheQuantity) {
   open_files(1);
   // (code, header kind, values per element) -> quantity; rows written in
   // this order, kind 0 standing for no header call.
   static const struct {
      int code, kind, values;
      ZDLHDFNowData expected;
   } cases[] = {
      {1, 0, 5, HDF5_CURRENT}, {2, 106, 5, HDF5_COIL_CUR}, {1, 104, 5, HDF5_CURRENT},
      {3, 0, 5, HDF5_MAGNETIC}, {4, 104, 3, HDF5_B_INTEG}, {3, 105, 5, HDF5_MAGNETIC},
      {5, 0, 3, HDF5_MAGNET2}, {5, 0, 4, HDF5_MAGNET}, {5, 104, 2, HDF5_MAGNET},
      {6, 105, 3, HDF5_COIL_FORCE}, {6, 0, 3, HDF5_FORCE_JB}, {7, 105, 3, HDF5_FORCE_JB},
      {8, 0, 3, HDF5_FORCE}, {9, 106, 3, HDF5_FORCE}, {10, 0, 3, HDF5_DISP},
      {11, 0, 4, HDF5_S_CURRENT}, {12, 104, 4, HDF5_S_CURRENT},
      {13, 0, 2, HDF5_HEAT}, {13, 0, 4, HDF5_HEAT2}, {13, 0, 1, HDF5_HEAT2},
      {14, 0, 2, HDF5_S_HEAT}, {14, 0, 5, HDF5_S_HEAT2},
      {17, 0, 5, HDF5_ELECTRIC}, {18, 106, 5, HDF5_ELECTRIC},
      {19, 0, 2, HDF5_PLAY_MODEL_IRON_LOSS}, {20, 0, 4, HDF5_IRON_LOSS},
      {23, 1, 4, HDF5_ELEM},
      {15, 0, 5, HDF5_NONE}, {16, 0, 5, HDF5_NONE}, {21, 104, 5, HDF5_NONE},
      {22, 0, 5, HDF5_NONE}, {24, 0, 5, HDF5_NONE}, {0, 0, 5, HDF5_NONE}, {-3, 0, 5, HDF5_NONE},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE("code " + std::to_string(c.code) + " kind " + std::to_string(c.kind) +
                   " values " + std::to_string(c.values));
      // Both loops start at 1, so element 0 is left unset and is not read.
      int before[HDF5_NO_QUANTITIES];
      for (int q = 1; q < HDF5_NO_QUANTITIES; q++) before[q] = steps_recorded((ZDLHDFNowData)q);
      begin(c.code, 1, c.values, 1, true, true, 1, 0.0, c.kind);
      int chosen = HDF5_NONE;
      // If more than one quantity had recorded the step, chosen would become -1, which fails the
      // comparison instead of hiding the second one. If none did, it stays HDF5_NONE, as wanted
      // for codes such as 15 or 24.
      for (int q = 1; q < HDF5_NO_QUANTITIES; q++)
         if (steps_recorded((ZDLHDFNowData)q) != before[q]) chosen = chosen == HDF5_NONE ? q : -1;
      EXPECT_EQ(chosen, c.expected);
   }
   // A header kind acts on the one step after it.
   const int b_integ = steps_recorded(HDF5_B_INTEG), magnetic = steps_recorded(HDF5_MAGNETIC);
   begin(3, 1, 5, 1, true, false, 1, 0.0, 104);
   begin(3, 1, 5, 1, true, false, 2, 0.0);
   // If the kind 104 stayed in force, the second step would land here too: HDF5_B_INTEG would grow
   // by two and HDF5_MAGNETIC not at all.
   EXPECT_EQ(steps_recorded(HDF5_B_INTEG), b_integ + 1);
   EXPECT_EQ(steps_recorded(HDF5_MAGNETIC), magnetic + 1);
}

// Rows are counted per quantity, not per step of the run: the displacement written in steps 1, 4,
// 7 and 10 fills its rows 0 to 3 without gaps. Both quantities still get datasets of S rows.
TEST_F(HDF5Results, QuantitiesGetRowsOfTheStepsTheyWereWrittenIn) {
   const int S = 10, N = 6;
   open_files(S);
   for (int s = 0; s < S; s++) write_magnetic_step(s + 1, 0.01 * (s + 1), N);
   // The displacement in four of the ten steps.
   for (int s : {1, 4, 7, 10}) {
      // A step with node output only: the number of columns comes from the three announced nodes,
      // the element count being 0.
      begin(10, 0, 0, 3, false, true, s, 0.5 * s);
      for (int n = 0; n < 3; n++) {
         double v[3] = {value(s, n, 0), value(s, n, 1), value(s, n, 2)};
         table.write_disp_data(nullptr, 70 + n, v);
      }
      end();
   }
   // The file is read back through a handle of its own, so the writer has to finish and close it
   // first.
   quit_HDF5();

   Hdf5File back(result_file());
   ASSERT_TRUE(back.is_open());
   EXPECT_EQ(back.members("/"), std::vector<std::string>{"vector"});
   EXPECT_EQ(back.members("vector"), (std::vector<std::string>{"disp", "magnetic"}));
   // The expected names are in alphabetical order, not in the order the writer makes the datasets.
   EXPECT_EQ(back.members("vector/magnetic"),
             (std::vector<std::string>{"e", "id", "norm", "step", "x", "y", "z"}));
   for (const char *name : {"x", "y", "z", "norm", "e", "id"})
      EXPECT_EQ(back.dims(std::string("vector/magnetic/") + name), (std::vector<hsize_t>{S, N}))
          << name;
   // The types on disk are fixed as little endian 32 bit integers and 64 bit floats, independent
   // of the machine that writes them.
   EXPECT_TRUE(back.stored_as("vector/magnetic/id", H5T_STD_I32LE));
   EXPECT_TRUE(back.stored_as("vector/magnetic/e", H5T_IEEE_F64LE));
   EXPECT_EQ(back.dims("vector/magnetic/step/id"), std::vector<hsize_t>{S});
   const std::vector<int> id = back.ints("vector/magnetic/id");
   const std::vector<double> times = back.doubles("vector/magnetic/step/value");
   const char *const names[] = {"x", "y", "z", "norm", "e"};
   for (int k = 0; k < 5; k++) {
      const std::vector<double> column = back.doubles(std::string("vector/magnetic/") + names[k]);
      // The data are row by row, a row per step: with N = 6, element 2 of the second step is at 1
      // * 6 + 2 = 8. Exact comparison is right here, since value() repeats the same computation
      // and storing a double loses nothing. ASSERT stops at the first mismatch instead of printing
      // dozens.
      for (int s = 0; s < S; s++)
         for (int e = 0; e < N; e++) ASSERT_EQ(column[s * N + e], value(s + 1, e, k)) << names[k];
   }
   for (int s = 0; s < S; s++) {
      EXPECT_EQ(id[s * N + 2], 1002);
      // Time is compared exactly too, which needs the same expression as in the writing loop; a
      // literal such as 0.07 might differ in the last bit.
      EXPECT_EQ(times[s], 0.01 * (s + 1));
   }
   // Four steps were recorded, so the six rows left over keep step id 0.
   EXPECT_EQ(back.ints("vector/disp/step/id"), (std::vector<int>{1, 4, 7, 10, 0, 0, 0, 0, 0, 0}));
   EXPECT_EQ(back.dims("vector/disp/x"), (std::vector<hsize_t>{S, 3}));
   const std::vector<double> z = back.doubles("vector/disp/z");
   // Row 3 is the fourth displacement output, step 10, and it has three columns, so node 1 is at 3
   // * 3 + 1 = 10.
   EXPECT_EQ(z[3 * 3 + 1], value(10, 1, 2));
   // Indices 12 to 29 are the rows without an output and read as zero.
   for (int k = 3 * 4; k < 3 * S; k++) EXPECT_EQ(z[k], 0.0);
}

// The magnetic post output carries four values per element unless the
// energy density is asked for: each record is its own allocation here, so
// a read of a fifth value is caught, and "e" must hold NaN, not the next
// record's first value.
TEST_F(HDF5Results, AFourValueRecordLeavesTheEnergyColumnEmpty) {
   const int N = 3;
   open_files(1);
   begin(3, N, 4, 0, true, false, 1, 0.1);
   table.write_eval_header(nullptr, 1, 3, 0.1, "B", 4);
   for (int e = 0; e < N; e++) {
      // A new vector of exactly four doubles per record; an array of five, as the other tests use,
      // would hide a read past the fourth value.
      std::vector<double> v(4);
      for (int k = 0; k < 4; k++) v[k] = value(1, e, k);
      table.write_eval_data(nullptr, 1000 + e, 4, v.data(), 115);
   }
   end();
   quit_HDF5();

   Hdf5File back(result_file());
   ASSERT_TRUE(back.is_open());
   const std::vector<double> norm = back.doubles("vector/magnetic/norm");
   const std::vector<double> energy = back.doubles("vector/magnetic/e");
   // An assertion, because the loop below indexes the column up to N.
   ASSERT_EQ(energy.size(), (size_t)N);
   for (int e = 0; e < N; e++) {
      EXPECT_EQ(norm[e], value(1, e, 3));
      // NaN is unequal to itself, so it has to be tested with isnan and not with EXPECT_EQ.
      EXPECT_TRUE(std::isnan(energy[e])) << "element " << e << ": " << energy[e];
   }
}

// The column count is settled once, at 120, by the first step. A shorter step leaves the end of
// its row at zero, and a longer one loses its surplus while its first 120 values stay in place.
TEST_F(HDF5Results, TheFirstStepFixesTheColumns) {
   open_files(3);
   write_magnetic_step(1, 0.1, 120);
   write_magnetic_step(2, 0.2, 100);
   write_magnetic_step(3, 0.3, 130);   // the ten beyond are dropped
   quit_HDF5();
   Hdf5File back(result_file());
   EXPECT_EQ(back.dims("vector/magnetic/x"), (std::vector<hsize_t>{3, 120}));
   const std::vector<double> x = back.doubles("vector/magnetic/x");
   const std::vector<int> id = back.ints("vector/magnetic/id");
   // Row 1, column 99: the last element that the 100 element step wrote.
   EXPECT_EQ(x[120 + 99], value(2, 99, 0));
   for (int e = 100; e < 120; e++) {
      // Zero, and not 2000 + e / 3 from step 1: values of an earlier step must not be carried over
      // into a shorter row.
      EXPECT_EQ(x[120 + e], 0.0);
      EXPECT_EQ(id[120 + e], 0);
   }
   // The last column still holds element 119, so elements 120 to 129 have not overwritten it.
   EXPECT_EQ(x[240 + 119], value(3, 119, 0));
}

TEST_F(HDF5Results, TwoStepsBeforeOneOutputGiveTheSecond) {
   open_files(2);
   begin(3, 1, 5, 0, true, false, 4, 0.4);
   // A second step without an output in between. A row is made at output and takes the latest
   // step, so step 4 with time 0.4 leaves no row behind.
   table.write_step(nullptr, 5, 3, 0.5);
   double v[5] = {1, 2, 3, 4, 5};
   table.write_eval_data(nullptr, 9, 5, v, 0);
   end();
   quit_HDF5();
   Hdf5File back(result_file());
   // One output gives one row. The second 0 is the unused row of the capacity, not a lost step.
   EXPECT_EQ(back.ints("vector/magnetic/step/id"), (std::vector<int>{5, 0}));
   EXPECT_EQ(back.doubles("vector/magnetic/step/value"), (std::vector<double>{0.5, 0.0}));
}

// Two rows for four steps: steps 3 and 4 are dropped and do not replace rows already written.
TEST_F(HDF5Results, MoreStepsThanTheCapacityKeepTheFirstRows) {
   open_files(2);
   for (int s = 1; s <= 4; s++) write_magnetic_step(s, 0.1 * s, 2);
   quit_HDF5();
   Hdf5File back(result_file());
   EXPECT_EQ(back.ints("vector/magnetic/step/id"), (std::vector<int>{1, 2}));
   // With two elements per row, index 2 is the first element of the second row, value 3000.
   EXPECT_EQ(back.doubles("vector/magnetic/x")[2], value(2, 0, 0));
}

// An electric step can carry an element part, a node part or both. For nodes only the id and the
// fifth value, v[4], are checked in the file, under "nid" and "v".
TEST_F(HDF5Results, ElectricNodeValuesTakeTheFifthValue) {
   open_files(2);
   for (int s = 1; s <= 2; s++) {
      const bool elements = s == 1;   // the second step writes nodes only
      begin(17, 2, 5, 3, elements, true, s, 0.1 * s);
      double v[5];
      for (int e = 0; elements && e < 2; e++) {
         for (int k = 0; k < 5; k++) v[k] = value(s, e, k);
         table.write_eval_data(nullptr, 10 + e, 5, v, 0);
      }
      for (int n = 0; n < 3; n++) {
         // The offset of 50 keeps node values apart from element values of the same index, so a
         // mix-up of the two parts would be noticed.
         for (int k = 0; k < 5; k++) v[k] = value(s, n, k) + 50.0;
         table.write_nval_data(nullptr, 20 + n, 5, v);
      }
      end();
   }
   quit_HDF5();
   Hdf5File back(result_file());
   EXPECT_EQ(back.dims("vector/electric/e"), (std::vector<hsize_t>{2, 2}));
   EXPECT_EQ(back.dims("vector/electric/nid"), (std::vector<hsize_t>{2, 3}));
   EXPECT_TRUE(back.stored_as("vector/electric/nid", H5T_STD_I32LE));
   EXPECT_EQ(back.ints("vector/electric/nid"), (std::vector<int>{20, 21, 22, 20, 21, 22}));
   const std::vector<double> v = back.doubles("vector/electric/v");
   // Three nodes per row: node 1 of the second step is at 3 * 1 + 1 = 4 and holds 3000 + 1/3 + 0.4
   // + 50.
   for (int s = 0; s < 2; s++)
      for (int n = 0; n < 3; n++) EXPECT_EQ(v[3 * s + n], value(s + 1, n, 4) + 50.0);
   // The node-only step has its own row and its step.
   EXPECT_EQ(back.ints("vector/electric/step/id"), (std::vector<int>{1, 2}));
   // The element row of the first step survives the node-only step after it.
   EXPECT_EQ(back.doubles("vector/electric/e")[1], value(1, 1, 4));
}

// Element output is off from the first step on, so there are no element datasets that could move
// the row forward; the node part alone has to do it. If the row stood still, the three outputs
// would overwrite each other.
TEST_F(HDF5Results, ElectricWithNodeOutputOnlyAdvancesItsRows) {
   open_files(3);
   for (int s = 1; s <= 3; s++) {
      begin(18, 0, 5, 1, false, true, s, 0.1 * s);
      double v[5] = {0, 0, 0, 0, 7.0 * s};
      table.write_nval_data(nullptr, 4, 5, v);
      end();
   }
   quit_HDF5();
   Hdf5File back(result_file());
   EXPECT_EQ(back.ints("vector/electric/step/id"), (std::vector<int>{1, 2, 3}));
   EXPECT_EQ(back.doubles("vector/electric/v"), (std::vector<double>{7.0, 14.0, 21.0}));
   EXPECT_FALSE(back.has("vector/electric/x"));
}

// Three quantities written one after another into one file. Each has its own group and its own row
// count, so with a capacity of one step none pushes another out.
TEST_F(HDF5Results, LayoutsWithNodePartsAndIntegerProperties) {
   open_files(1);
   // J x B: element forces and node forces.
   begin(6, 1, 3, 2, true, true, 1, 0.0);
   double f[3] = {1.5, -2.5, 3.5};
   table.write_eval_data(nullptr, 8, 3, f, 0);
   for (int n = 0; n < 2; n++) {
      double g[3] = {n + 0.25, n + 0.5, n + 0.75};
      table.write_nval_data(nullptr, 30 + n, 3, g);
   }
   end();
   // Heat with four values: material number and centre.
   begin(13, 2, 4, 0, true, false, 1, 0.0);
   for (int e = 0; e < 2; e++) {
      // Here the centre comes first and the heat density last: h[0] goes to "x" and h[3] to
      // "heat_den". Element data below are the other way round.
      double h[4] = {e + 0.1, e + 0.2, e + 0.3, e + 0.4};
      table.write_elem_data(nullptr, 40 + e, 7 + e, 4, h, 0);
   }
   end();
   // Element data: volume before the centre.
   begin(23, 1, 4, 0, true, false, 1, 0.0);
   // The volume is first, which moves the centre up by one: d[1] goes to "x" and d[3] to "z".
   // Swapping the two orders would store 2e-6 as a coordinate.
   double d[4] = {2e-6, 0.1, 0.2, 0.3};
   table.write_elem_data(nullptr, 50, 3, 4, d, 0);
   // The row is stored without write_terminator2 and whatever the tag text says.
   table.post_data_output(nullptr, 0, "ELEMe", 0, 0, 0.0);
   quit_HDF5();

   Hdf5File back(result_file());
   EXPECT_EQ(back.members("vector/force_jb"),
             (std::vector<std::string>{"id", "nid", "nx", "ny", "nz", "step", "x", "y", "z"}));
   EXPECT_EQ(back.doubles("vector/force_jb/y"), std::vector<double>{-2.5});
   EXPECT_EQ(back.ints("vector/force_jb/nid"), (std::vector<int>{30, 31}));
   EXPECT_EQ(back.doubles("vector/force_jb/nz"), (std::vector<double>{0.75, 1.75}));
   EXPECT_EQ(back.members("vector/heat"),
             (std::vector<std::string>{"heat_den", "id", "pid", "step", "x", "y", "z"}));
   EXPECT_TRUE(back.stored_as("vector/heat/pid", H5T_STD_I32LE));
   EXPECT_EQ(back.ints("vector/heat/pid"), (std::vector<int>{7, 8}));
   EXPECT_EQ(back.doubles("vector/heat/x"), (std::vector<double>{0.1, 1.1}));
   EXPECT_EQ(back.doubles("vector/heat/heat_den"), (std::vector<double>{0.4, 1.4}));
   EXPECT_EQ(back.doubles("vector/elem/vol"), std::vector<double>{2e-6});
   EXPECT_EQ(back.doubles("vector/elem/x"), std::vector<double>{0.1});
   EXPECT_EQ(back.doubles("vector/elem/z"), std::vector<double>{0.3});
   EXPECT_EQ(back.ints("vector/elem/pid"), std::vector<int>{3});
}

// Heat with two values and heat with four values are different quantities but share the group
// "heat". The one that writes first decides its datasets; the other one is kept out entirely, step
// included.
TEST_F(HDF5Results, TheSecondQuantityOfASharedGroupKeepsOut) {
   open_files(2);
   begin(13, 1, 2, 0, true, false, 1, 0.0);
   double h[4] = {0.5, 0.25, 0, 0};
   table.write_eval_data(nullptr, 1, 2, h, 0);
   end();
   begin(13, 1, 4, 0, true, false, 2, 0.0);   // heat with four values
   table.write_elem_data(nullptr, 1, 2, 4, h, 0);
   end();
   quit_HDF5();
   Hdf5File back(result_file());
   EXPECT_EQ(back.members("vector/heat"),
             (std::vector<std::string>{"heat_den", "heat_vol", "id", "step"}));
   // Step 2 belonged to the refused quantity, so the second row of the step list stays 0.
   EXPECT_EQ(back.ints("vector/heat/step/id"), (std::vector<int>{1, 0}));
}

// A code that selects no quantity must let the data and output calls pass without effect, and so
// must a closed writer, since the table still holds its functions after quit_HDF5.
TEST_F(HDF5Results, NoResultsLeaveOnlyTheRootAndClosingTwiceIsHarmless) {
   open_files(5);
   begin(15, 1, 5, 0, true, false, 1, 0.0);   // a code of no quantity
   double v[5] = {1, 2, 3, 4, 5};
   table.write_eval_data(nullptr, 1, 5, v, 0);
   end();
   EXPECT_EQ(quit_HDF5(), 0);
   EXPECT_EQ(quit_HDF5(), 0);
   // The mesh writer is closed along with the results, and its file id goes back to 0.
   EXPECT_EQ(hdf5mesh.fid(), 0);
   // After closing, the writer takes nothing.
   begin(3, 1, 5, 0, true, false, 2, 0.0);
   table.write_eval_data(nullptr, 1, 5, v, 0);
   end();
   Hdf5File back(result_file());
   ASSERT_TRUE(back.is_open());
   // Not even the group "vector" is there: it is made only when a quantity has something to store.
   EXPECT_EQ(back.members("/"), std::vector<std::string>{});
   Hdf5File mesh(dir.file("input_msh.h5"));
   // The mesh file is made when the files are opened, so it exists though no mesh was written.
   EXPECT_TRUE(mesh.is_open());
}

// Only the last extension is cut, so "case.a.inp" gives "case.a.h5". A directory in the input name
// is kept for the result file but dropped for the mesh file: "sub/case.inp" gives "sub/case.h5"
// and "case_msh.h5".
TEST_F(HDF5Results, FilesAreNamedFromTheControlInputAndMadeAnew) {
   static const struct {
      const char *control_input, *mesh_file, *result_file;
   } cases[] = {
      {"input", "input_msh.h5", "input.h5"},
      {"case.a.inp", "case.a_msh.h5", "case.a.h5"},
      {"sub/case.inp", "case_msh.h5", "sub/case.h5"},
      {"run.b.txt", "run.b_msh.h5", "run.b.h5"},
   };
   ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
   std::string bare = dir.path();
   // The scratch path ends in a slash; without it the writer has to put in the separator itself.
   bare.pop_back();
   for (const auto &c : cases)
      for (const std::string &directory : {dir.path(), bare}) {
         SCOPED_TRACE(std::string(c.control_input) + " in " + directory);
         // A file that is not HDF5 lies in the way, so opening it for update would fail; it has to
         // be replaced.
         write_whole_file(dir.file(c.result_file), "not an HDF5 file");
         set_HDF5_type(directory.c_str(), c.control_input, 2, &table);
         write_magnetic_step(1, 0.0, 1);
         quit_HDF5();
         {
            // The inner block closes both readers before the files are made again, because HDF5
            // refuses to truncate a file that is still open in the same process.
            Hdf5File result(dir.file(c.result_file));
            ASSERT_TRUE(result.is_open());
            EXPECT_TRUE(result.has("vector/magnetic/x"));
            Hdf5File mesh(dir.file(c.mesh_file));
            EXPECT_TRUE(mesh.is_open());
         }
         // A second job truncates what the first wrote.
         set_HDF5_type(directory.c_str(), c.control_input, 2, &table);
         quit_HDF5();
         Hdf5File again(dir.file(c.result_file));
         // The earlier "vector/magnetic" is gone, which shows that the second opening started from
         // an empty file.
         EXPECT_EQ(again.members("/"), std::vector<std::string>{});
      }
}

// Drives the quantity classes directly, without the writer table and without a file. Trouble comes
// back as a false result or through hdf5_failed(); nothing here stops the run.
TEST_F(HDF5Results, ValueVectorsReportFailuresOnlyByTheirResults) {
   ZDLHDF5::start();
   ZDLHDF5Magnetic lost;
   lost.init(2, 1, 0, true, false);
   // The -1 stands where a valid HDF5 id is needed, so the write fails and the object remembers
   // it.
   EXPECT_FALSE(lost.write_step(1, 0.0, -1, 2));
   EXPECT_TRUE(lost.hdf5_failed());
   ZDLHDF5Disp disp;
   double v[5] = {1, 2, 3, 4, 5};
   disp.init(2, 1, 1, true, true);
   EXPECT_FALSE(disp.write_elem_data(1, 1, 3, v));   // not its operation
   EXPECT_TRUE(disp.write_eval_data(1, 3, v));       // accepted and ignored
   // The element call returned true, yet no row was added to the first column group.
   EXPECT_EQ(disp.stock().no_rows(0), 0);
   EXPECT_TRUE(disp.write_nval_data(1, 3, v));
   EXPECT_FALSE(disp.write_nval_data(2, 3, v));      // beyond the announced node
   // A refused row is not an HDF5 failure; the two are reported separately.
   EXPECT_FALSE(disp.hdf5_failed());
}

// The run stops when a file is lost, with the message of every other file.

TEST(HDF5ResultStops, AResultFileThatCannotBeCreated) {
   ScratchDirectory dir;
   // A directory under the name of the result file makes its creation fail, even for a user whom
   // file permissions do not hold back.
   ASSERT_EQ(mkdir(dir.file("input.h5").c_str(), 0755), 0);
   // The stop ends the process, so it has to happen in a child whose status and error text can be
   // examined.
   const ChildResult r = run_in_child([&] {
      _FILE_TYPE table{};
      set_HDF5_type(dir.path().c_str(), "input", 2, &table);
   });
   EXPECT_EQ(r.status, 1);
   EXPECT_NE(r.err.find("****  file input.h5 cannot be opened **** \n"), std::string::npos)
       << r.err;
   // The error stack that HDF5 prints by default must not appear beside the program's own message.
   EXPECT_EQ(r.err.find("HDF5-DIAG"), std::string::npos) << r.err;
}

TEST(HDF5ResultStops, AWriteLostToTheFileSizeLimit) {
   ScratchDirectory dir;
   const ChildResult r = run_in_child([&] {
      // The default action of SIGXFSZ kills the process. Ignored, the write returns an error
      // instead, and that is the path under test.
      signal(SIGXFSZ, SIG_IGN);
      // 64 KiB is less than one column of one step: 20000 doubles take 160000 bytes. The limit is
      // set before the files are opened and holds for the child only.
      const rlimit limit = {64 * 1024, 64 * 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
      _FILE_TYPE table{};
      set_HDF5_type(dir.path().c_str(), "input", 4, &table);
      for (int s = 1; s <= 4; s++) {
         table.set_stored_area(20000, 5, 0, 0, 1, 0);
         table.write_step(nullptr, s, 3, 0.0);
         double v[5] = {1, 2, 3, 4, 5};
         for (int e = 0; e < 20000; e++) table.write_eval_data(nullptr, e, 5, v, 0);
         table.post_data_output(nullptr, 0, "", 0, 0, 0.0);
      }
      // HDF5 may hold data back in its caches, so the loss can show during a step or only at
      // closing; either way the same message is expected.
      quit_HDF5();
   });
   EXPECT_EQ(r.status, 1);
   EXPECT_NE(r.err.find("****  file input.h5 write error **** \n"), std::string::npos) << r.err;
   EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
   EXPECT_EQ(r.err.find("HDF5-DIAG"), std::string::npos) << r.err;
}

// What does not fit is reported once per quantity and kind, in the check file.

static int occurrences(const std::string &text, const std::string &line) {
   int n = 0;
   // The search goes on one character after each hit, so a repeated line is counted again.
   for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) n++;
   return n;
}

TEST(HDF5ResultWarnings, WhatDoesNotFitIsReportedOnce) {
   ScratchDirectory dir;
   const ChildResult r = run_in_child([&] {
      // The run directory and file names are set and the check file is opened before any writer
      // starts, since the warnings go there.
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      _FILE_TYPE table{};
      set_HDF5_type(dir.path().c_str(), "input", 1, &table);
      double v[5] = {1, 2, 3, 4, 5};
      for (int s = 1; s <= 3; s++) {   // one step of capacity; 2, then 3 entities
         // Announces 2, 3 and 3 elements, while the loop below writes 3, 4 and 4. Thus there is
         // one entity too many in every step, and steps 2 and 3 exceed the capacity as well, so
         // both warnings have more than one occasion.
         table.set_stored_area(2 + (s > 1), 5, 0, 0, 1, 0);
         table.write_step(nullptr, s, 3, 0.0);
         for (int e = 0; e < 3 + (s > 1); e++) table.write_eval_data(nullptr, e, 5, v, 0);
         table.post_data_output(nullptr, 0, "", 0, 0, 0.0);
      }
      // The first pass claims the group "heat" with the two value form; the next two are both
      // refused, but only one warning may follow.
      for (int values : {2, 4, 4}) {   // heat, then twice the other form of heat
         table.set_stored_area(1, values, 0, 0, 1, 0);
         table.write_step(nullptr, 1, 13, 0.0);
         table.write_eval_data(nullptr, 1, 2, v, 0);
         table.write_elem_data(nullptr, 1, 1, 4, v, 0);
         table.post_data_output(nullptr, 0, "", 0, 0, 0.0);
      }
      // One node is announced and three are written, so two are dropped under a single warning.
      set_HDF5Mesh("post_geom", 1, 0);
      for (int n = 0; n < 3; n++) table.write_node(nullptr, n, v);
      quit_HDF5();
      // Closing flushes the check file, which the parent reads after the child has ended.
      ffile_close(ffile_check);
   });
   // Dropped data are only a warning: the run ends with status 0 and, as checked last, writes
   // nothing to stderr.
   ASSERT_EQ(r.status, 0) << r.err;
   const std::string check = read_whole_file(dir.file("check"));
   for (const char *line : {
           "*** warning *** HDF5 /vector/magnetic: output steps beyond the step capacity are not "
           "stored ***\n",
           "*** warning *** HDF5 /vector/magnetic: entities beyond the announced count are not "
           "stored ***\n",
           "*** warning *** HDF5 /vector/heat: the values of a second quantity of this group are "
           "not stored ***\n",
           "*** warning *** HDF5 mesh/post_geom: nodes beyond the announced count are not stored "
           "***\n",
        })
      EXPECT_EQ(occurrences(check, line), 1) << line << "in\n" << check;
   EXPECT_EQ(r.err, "");
}

// Goes through the run settings instead of calling set_HDF5_type: input name, post format and
// number of output steps must be set before set_file_type reads them.
TEST(HDF5PostFormat, SetFileTypeOpensBothFilesAndFillsTheTable) {
   ScratchDirectory dir;
   ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
   const ChildResult r = run_in_child([&] {
      run_directory = dir.path().c_str();
      name_control_input = "sub/case.inp";
      post_data_file = HDF5_POST_FORMAT;
      time_controls.no_output_steps = 3;
      set_file_type();
      // The parent does not see the child's globals, so the chosen names and step count are passed
      // on through stdout.
      printf("%s %s %d\n", file_type_selection.hdf5_mesh_file,
             file_type_selection.hdf5_result_file, file_type_selection.hdf5_no_output_steps);
      double v[5] = {1, 2, 3, 4, 5};
      output_file_type.write_file_header(nullptr, 103);
      output_file_type.set_stored_area(1, 5, 0, 0, 1, 0);
      output_file_type.write_step(nullptr, 7, 3, 0.25);
      output_file_type.write_eval_data(nullptr, 1, 5, v, 0);
      output_file_type.post_data_output(nullptr, 7, "", 0, 0, 0.25);
      // Closing by the format number has to finish both files, as the parent opens the mesh file
      // too.
      ffile::close(HDF5_POST_FORMAT);
   });
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(r.out, "case_msh.h5 sub/case.h5 3\n");
   Hdf5File result(dir.file("sub/case.h5"));
   EXPECT_EQ(result.ints("vector/magnetic/step/id"), (std::vector<int>{7, 0, 0}));
   Hdf5File mesh(dir.file("case_msh.h5"));
   EXPECT_TRUE(mesh.is_open());
}

// One mesh block and one result step are complete, but nobody closes the files; EXIT itself has to
// do so, or the data still in the HDF5 caches could be missing.
TEST(HDF5ResultStops, BothFilesAreWholeAfterAStop) {
   ScratchDirectory dir;
   const ChildResult r = run_in_child([&] {
      _FILE_TYPE table{};
      set_HDF5_type(dir.path().c_str(), "input", 2, &table);
      set_HDF5Mesh("post_geom", 1, 0);
      double xyz[3] = {0.5, 1.5, 2.5};
      table.write_node(nullptr, 9, xyz);
      table.write_terminator(nullptr);
      table.set_stored_area(1, 5, 0, 0, 1, 0);
      table.write_step(nullptr, 3, 3, 0.125);
      double v[5] = {1, 2, 3, 4, 5};
      table.write_eval_data(nullptr, 6, 5, v, 0);
      table.post_data_output(nullptr, 0, "", 0, 0, 0.0);
      EXIT(1);   // neither file closed by its writer
   });
   EXPECT_EQ(r.status, 1);
   Hdf5File result(dir.file("input.h5"));
   ASSERT_TRUE(result.is_open());
   // The fifth value of the only element, then the unused second row.
   EXPECT_EQ(result.doubles("vector/magnetic/e"), (std::vector<double>{5.0, 0.0}));
   EXPECT_EQ(result.ints("vector/magnetic/step/id"), (std::vector<int>{3, 0}));
   Hdf5File mesh(dir.file("input_msh.h5"));
   ASSERT_TRUE(mesh.is_open());
   EXPECT_EQ(mesh.doubles("mesh/post_geom/node/xyz"), (std::vector<double>{0.5, 1.5, 2.5}));
}
