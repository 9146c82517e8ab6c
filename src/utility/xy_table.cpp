// utility/xy_table.cpp
// Making, freeing and evaluating x-y tables. Reading them from an input file
// lives beside the card reader it uses.
#include "utility/xy_table.h"

#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/interpolation.h"

// Builds, frees and evaluates a table whose x and y columns are separate arrays; no_columns, set
// at creation, later bounds both the freeing loop and the column check.
_XY_TABLE *create_xy_table(unsigned int id, unsigned int rows, unsigned int columns) {
   if (columns < 2) {
      error_message("*** create_xy_table: table %u with %u columns\n", id, columns);
      EXIT(1);
   }
   _XY_TABLE *t = static_cast<_XY_TABLE *>(CALLOC(1, sizeof(_XY_TABLE), "xy_table"));
   t->table_id = id;
   t->no_rows = rows;
   t->no_columns = columns;
   t->x = real_allocate(rows, "table->x");
   t->y = static_cast<double **>(CALLOC(columns, sizeof(double *), "table->y"));
   // With 3 columns this fills y[0] and y[1]; the last pointer gets no column.
   for (unsigned int k = 0; k + 1 < columns; k++) t->y[k] = real_allocate(rows, "table->y");
   return t;
}

void delete_xy_table(_XY_TABLE **t) {
   if (*t == nullptr) return;
   // The columns go first, since they are reached through y and y through *t.
   for (unsigned int k = 0; k + 1 < (*t)->no_columns; k++) FREE(&(*t)->y[k], "table->y");
   FREE(&(*t)->y, "table->y");
   FREE(&(*t)->x, "table->x");
   FREE(t, "xy_table");
}

double linear_interpolate_table(const _XY_TABLE *t, unsigned int *i, double x, double *slope,
                                int k) {
   // Columns 0 and 1 would index before y[0]; with 3 columns, only 2 and 3 pass, giving y[0] and
   // y[1].
   if (k < 2 || (unsigned int)k > t->no_columns) {
      error_message("*** table %u has no column %d\n", t->table_id, k);
      EXIT(1);
   }
   return linear_interpolate(t->no_rows, t->x, t->y[k - 2], x, i, slope);
}
