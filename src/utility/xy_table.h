// utility/xy_table.h
// Tabulated functions of one variable: one ascending x column and one or
// more y columns, evaluated by linear interpolation. Columns are counted with
// x as column 1, so column 2 is the first y column.
#ifndef ZENDREL_UTILITY_XY_TABLE_H
#define ZENDREL_UTILITY_XY_TABLE_H

struct _FFILE;

struct _XY_TABLE {
   unsigned int table_id;
   unsigned int no_rows;
   unsigned int no_columns;   // x included: no_columns - 1 y columns
   double      *x;            // no_rows values, ascending
   double     **y;            // no_columns pointers; the first no_columns - 1 are the y columns
};

// A table of zeros. At least two columns (x and one y); fewer stop the run.
_XY_TABLE *create_xy_table(unsigned int id, unsigned int rows, unsigned int columns);
void       delete_xy_table(_XY_TABLE **t);   // nulls *t; a null *t does nothing

// Writes heading to the check file, then reads rows rows of columns values,
// each one counted list (x first) of at most 10 values a line.
_XY_TABLE *read_table(_FFILE *f, unsigned int id, int rows, const char *heading,
                      unsigned int columns);

// Column k (2 = first y column) at x, as linear_interpolate; a column the
// table does not have stops the run.
double linear_interpolate_table(const _XY_TABLE *t, unsigned int *i, double x, double *slope,
                                int k);

#endif
