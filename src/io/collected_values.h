// io/collected_values.h
// The records of one quantity of one output step that a collecting post
// format (MERIX, FEMAP) holds between set_stored_area and post_data_output:
// per element or node record its number and a fixed count of values.
#ifndef ZENDREL_IO_COLLECTED_VALUES_H
#define ZENDREL_IO_COLLECTED_VALUES_H

struct _COLLECTED_VALUES {
   int        *numbers;
   double     *data;        // no_data values per record, record after record
   int         no_points;   // records collected
   int         no_data;
   const char *number_label, *data_label;
};

// Room for the announced records of no_data values; a store still held is
// freed first.
void collected_values_create(_COLLECTED_VALUES *store, int records, int no_data,
                             const char *number_label, const char *data_label);
// Appends a record: the number and the store's count of values.
void collected_values_add(_COLLECTED_VALUES *store, int number, const double *values);
const double *collected_values_record(const _COLLECTED_VALUES *store, int k);
void collected_values_free(_COLLECTED_VALUES *store);

#endif
