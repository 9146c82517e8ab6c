// utility/xy_table_read.cpp
// Reading an x-y table from an input file through the card reader: one
// counted list per row, x first, at most 10 values a line, every line of a
// row but its last holding exactly 10. The card reader echoes every line and
// stops the run on a row of the wrong length; the values are not checked.
#include <cstdio>

#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/xy_table.h"

enum { TABLE_VALUES_PER_LINE = 10 };

_XY_TABLE *read_table(_FFILE *f, unsigned int id, int rows, const char *heading,
                      unsigned int columns) {
   // The count came from the card just read; a negative one is that card's fault.
   if (rows < 0) ZDLIO::readInputFileError(f);
   _XY_TABLE *t = create_xy_table(id, (unsigned int)rows, columns);
   FILE *check = check_stream();
   if (check != nullptr) fputs(heading, check);

   double *row = real_allocate(columns, "table row");
   for (int r = 0; r < rows; r++) {
      ZDLIO::readNInputsFile(f, "", "%lf", ZDLIO::no_check, (int)columns, row,
                             TABLE_VALUES_PER_LINE);
      t->x[r] = row[0];
      for (unsigned int k = 1; k < columns; k++) t->y[k - 1][r] = row[k];
   }
   FREE(&row, "table row");
   return t;
}
