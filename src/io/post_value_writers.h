// io/post_value_writers.h
// Slots the outside post formats fill alike: the node, element and
// displacement records of a format that writes all three through one
// record writer, the close of a combined file, and the slots a format
// leaves empty. For the format writers of this folder only.
#ifndef ZENDREL_IO_POST_VALUE_WRITERS_H
#define ZENDREL_IO_POST_VALUE_WRITERS_H

#include <cstdio>

#include "io/collected_values.h"
#include "io/file_type.h"
#include "utility/files.h"

template <void (*RECORD)(FILE *, int, int, const double *)>
void set_value_writers(_FILE_TYPE *t) {
   t->write_nval_data = [](FILE *file, int node, int n, double *values) {
      RECORD(file, node, n, values);
   };
   t->write_eval_data = [](FILE *file, int element, int n, double *values, int) {
      RECORD(file, element, n, values);
   };
   t->write_disp_data = [](FILE *file, int node, double *displacement) {
      RECORD(file, node, 3, displacement);
   };
}

// The value slots of a format that collects a step's node and element
// records and writes them when the step ends. A displacement is x, y, z
// followed by zeros, of which the store keeps its count of values (at most
// six).
template <_COLLECTED_VALUES *NODES, _COLLECTED_VALUES *ELEMENTS>
void set_collecting_writers(_FILE_TYPE *t) {
   t->write_nval_data = [](FILE *, int node, int, double *values) {
      collected_values_add(NODES, node, values);
   };
   t->write_eval_data = [](FILE *, int element, int, double *values, int type_code) {
      collected_values_add(ELEMENTS, element, values, type_code);
   };
   t->write_disp_data = [](FILE *, int node, double *displacement) {
      const double padded[6] = {displacement[0], displacement[1], displacement[2], 0.0, 0.0, 0.0};
      collected_values_add(NODES, node, padded);
   };
}

inline void close_post_file(_FFILE *file) { ffile_close(file); }
inline void no_post_data_output(FILE *, int, const char *, int, int, double) {}
inline void no_stored_area(int, int, int, int, int, int) {}

#endif
