// matrix/element_matrix_files.cpp
// Record reading shared by every element-matrix section. The writers and
// assemblers follow.
#include "matrix/element_matrix_files.h"

#include <cstdint>

#include "io/files.h"
#include "matrix/checked_read.h"
#include "utility/exit.h"

void begin_element_matrix_section(_ELEMENT_MATRIX_READER *reader, _FFILE *file, int max_number,
                                  double *buffer, int capacity) {
   reader->file = file;
   reader->max_number = max_number;
   reader->last_number = 0;
   reader->buffer = buffer;
   reader->capacity = capacity;
}

int next_element_matrix_record(_ELEMENT_MATRIX_READER *reader, int *number, int *n) {
   int32_t head;
   read_checked(&head, sizeof head, 1, reader->file, "element number");
   if (head == -1) return 0;
   if (head <= reader->last_number || head > reader->max_number)
      stop_damaged_item(reader->file, "element number", "out of order or beyond the model");
   reader->last_number = head;
   int32_t count;
   read_checked(&count, sizeof count, 1, reader->file, "element matrix length");
   if (count < 0 || count > reader->capacity)
      stop_damaged_item(reader->file, "element matrix length", "beyond the element buffer");
   read_checked(reader->buffer, sizeof(double), (unsigned long)count, reader->file,
                "element matrix");
   *number = head;
   *n = count;
   return 1;
}

void stop_element_matrix_misfit(const _ELEMENT_MATRIX_READER *reader, int number, int n,
                                int expected) {
   char what[128];
   snprintf(what, sizeof what, "element matrix %d has %d values where its element has %d",
            number, n, expected);
   stop_damaged_file(reader->file->name, what);
}
