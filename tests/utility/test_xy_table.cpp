// X-y tables: a new table holds zeros in every column, columns are chosen
// counting x as column 1, and columns or tables that cannot exist stop.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "utility/xy_table.h"

TEST(XyTable, NewTableHoldsZerosAndIsFreedToNull) {
   _XY_TABLE *t = create_xy_table(17, 5, 3);
   EXPECT_EQ(t->table_id, 17u);
   EXPECT_EQ(t->no_rows, 5u);
   EXPECT_EQ(t->no_columns, 3u);
   for (unsigned r = 0; r < 5; r++) {
      EXPECT_EQ(t->x[r], 0.0);
      EXPECT_EQ(t->y[0][r], 0.0);
      EXPECT_EQ(t->y[1][r], 0.0);
   }
   EXPECT_EQ(t->y[2], nullptr);
   delete_xy_table(&t);
   EXPECT_EQ(t, nullptr);
   delete_xy_table(&t);   // a null table does nothing
}

TEST(XyTable, ColumnTwoIsTheFirstYColumn) {
   _XY_TABLE *t = create_xy_table(1, 4, 3);
   for (unsigned r = 0; r < 4; r++) {
      t->x[r] = r;
      t->y[0][r] = 10.0 * r;    // column 2
      t->y[1][r] = -3.0 * r;    // column 3
   }
   unsigned i = 0;
   double slope = 0;
   EXPECT_DOUBLE_EQ(linear_interpolate_table(t, &i, 2.5, &slope, 2), 25.0);
   EXPECT_DOUBLE_EQ(slope, 10.0);
   EXPECT_DOUBLE_EQ(linear_interpolate_table(t, &i, -1.0, &slope, 3), 3.0);
   EXPECT_DOUBLE_EQ(slope, -3.0);
   EXPECT_EQ(i, 1u);
   EXPECT_DOUBLE_EQ(linear_interpolate_table(t, &i, 5.0, nullptr, 3), -15.0);
   EXPECT_EQ(i, 3u);
   delete_xy_table(&t);
}

TEST(XyTable, ColumnsThatCannotExistStop) {
   static const struct {
      unsigned columns;
      int k;   // 0: creating the table already stops
   } cases[] = {{3, 1}, {3, 4}, {2, 0}, {3, -2}, {1, 0}, {0, 0}};
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.columns << " columns, column " << c.k);
      const ChildResult child = run_in_child([&] {
         _XY_TABLE *t = create_xy_table(9, 2, c.columns);
         unsigned i = 1;
         if (c.k != 0) linear_interpolate_table(t, &i, 0.5, nullptr, c.k);
      });
      EXPECT_EQ(child.status, c.k == 0 && c.columns >= 2 ? 0 : 1) << child.err;
   }
}
