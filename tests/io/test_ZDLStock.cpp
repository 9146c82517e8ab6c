// Step list and value stock of the HDF5 result quantities: the column groups
// a format makes, where add and nadd write, and what happens past the sizes.
#include <gtest/gtest.h>

#include "io/ZDLStock.h"

using ZDL::ZDLHDFSteps;
using ZDL::ZDLStock;

// With two counts, the second "%d" opens a second column group: columns 0 to 3 get 10 rows and
// columns 4 to 7 get 4. The groups count their rows separately, so nadd leaves the first one at
// zero.
TEST(HDF5Stock, TwoCountFormatMakesTwoGroupsAndNaddFillsTheSecond) {
   ZDLStock s;
   ASSERT_TRUE(s.init("%d %lf %lf %lf %d %lf %lf %lf", 10, 4));
   ASSERT_EQ(s.no_columns(), 8);
   for (int k = 0; k < 8; k++) {
      SCOPED_TRACE(k);
      EXPECT_EQ(s.column(k).integer, k == 0 || k == 4);
      EXPECT_EQ(s.column(k).rows(), k < 4 ? 10 : 4);
   }
   ASSERT_TRUE(s.nadd(7, 1.0, 2.0, 3.0));
   EXPECT_EQ(s.no_rows(0), 0);
   EXPECT_EQ(s.no_rows(1), 1);
   EXPECT_EQ(s.column(4).ints[0], 7);
   EXPECT_EQ(s.column(5).doubles[0], 1.0);
   EXPECT_EQ(s.column(6).doubles[0], 2.0);
   EXPECT_EQ(s.column(7).doubles[0], 3.0);
   EXPECT_EQ(s.column(0).ints[0], 0);
   for (int k = 1; k < 4; k++) EXPECT_EQ(s.column(k).doubles[0], 0.0) << k;
}

TEST(HDF5Stock, UnknownTokenStopsTheColumnsThere) {
   ZDLStock s;
   // The result is false, but the column made before the unknown token remains.
   EXPECT_FALSE(s.init("%d %s", 5));
   ASSERT_EQ(s.no_columns(), 1);
   EXPECT_TRUE(s.column(0).integer);
   EXPECT_TRUE(s.init("  %d\t%lf   %lf ", 5));   // runs of white space are one separator
   EXPECT_EQ(s.no_columns(), 3);
}

TEST(HDF5Stock, ReinitFreesAndRestartsTheRows) {
   ZDLStock s;
   s.init("%d %lf %lf %lf %lf %lf %d %lf", 3, 2);
   s.add(1, 0.1, 0.2, 0.3, 0.4, 0.5);
   s.nadd(9, 4.5);
   ASSERT_EQ(s.no_rows(0), 1);
   ASSERT_EQ(s.column(7).doubles[0], 4.5);
   // With only one count the second "%d" is an ordinary column of the first group, not the start
   // of another. The new format replaces the old columns, and both row counts return to 0.
   s.init("%d %d %lf %lf %lf %lf", 2);
   EXPECT_EQ(s.no_rows(0), 0);
   EXPECT_EQ(s.no_rows(1), 0);
   ASSERT_TRUE(s.add(5, 3, 1.0, 2.0, 3.0, 4.0));
   EXPECT_EQ(s.column(1).ints[0], 3);
   EXPECT_EQ(s.column(5).doubles[0], 4.0);
}

TEST(HDF5Stock, RowsBeyondTheSizedCountAreRefused) {
   ZDLStock s;
   s.init("%d %lf %lf", 2);
   EXPECT_TRUE(s.add(1, 1.0, 1.0));
   EXPECT_TRUE(s.add(2, 2.0, 2.0));
   EXPECT_FALSE(s.add(3, 3.0, 3.0));
   EXPECT_EQ(s.no_rows(0), 2);
   // The refused third row has not overwritten the last one.
   EXPECT_EQ(s.column(0).ints[1], 2);
   // A row for columns the format lacks is refused, not written past them.
   EXPECT_FALSE(s.nadd(4, 1.0, 2.0, 3.0));
   ZDLStock none;
   // A stock without init has no columns, so it takes no row.
   EXPECT_FALSE(none.add(1, 1.0, 2.0));
}

// init only changes the room of the list; the entries survive until clear. get returns the latest
// entry and, when there is none, leaves its arguments untouched.
TEST(HDF5Steps, KeepsItsEntriesAcrossInit) {
   ZDLHDFSteps list;
   int step = -1;
   double time = -1.0;
   EXPECT_FALSE(list.get(step, time));   // nothing recorded yet
   EXPECT_EQ(step, -1);
   list.init(3);
   list.add(10, 0.5);
   list.add(20, 1.5);
   ASSERT_TRUE(list.get(step, time));
   EXPECT_EQ(step, 20);
   EXPECT_EQ(time, 1.5);
   list.init(5);
   EXPECT_EQ(list.no_entries(), 2);
   EXPECT_EQ(list.size(), 5);
   ASSERT_TRUE(list.get(step, time));
   EXPECT_EQ(step, 20);
   list.init(1);   // never below the recorded entries
   EXPECT_EQ(list.size(), 2);
   list.clear();
   EXPECT_EQ(list.no_entries(), 0);
   EXPECT_FALSE(list.get(step, time));
}

// An entry past the size is not lost: get must still return the newest step.
TEST(HDF5Steps, MoreEntriesThanSizedKeepTheLatest) {
   ZDLHDFSteps list;
   list.init(1);
   list.add(1, 0.1);
   list.add(2, 0.2);
   int step = 0;
   double time = 0.0;
   ASSERT_TRUE(list.get(step, time));
   EXPECT_EQ(step, 2);
   EXPECT_EQ(time, 0.2);
}
