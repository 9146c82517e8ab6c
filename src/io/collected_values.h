// io/collected_values.h
// The records of one quantity of one output step that a collecting post
// format (MERIX, FEMAP) holds between set_stored_area and post_data_output:
// per element or node record its number and a fixed count of values, and
// for a format that prints it (PLOVE) the element-type code given with it.
#ifndef ZENDREL_IO_COLLECTED_VALUES_H
#define ZENDREL_IO_COLLECTED_VALUES_H

struct _COLLECTED_VALUES {
   int        *numbers;
   double     *data;        // no_data values per record, record after record
   int        *types;       // one code per record; null unless created with a type label
   int         no_points;   // records collected
   int         no_data;
   const char *number_label, *data_label, *type_label;
};

// Room for the announced records of no_data values; a store still held is
// freed first. A type label gives the store its type codes.
void collected_values_create(_COLLECTED_VALUES *store, int records, int no_data,
                             const char *number_label, const char *data_label,
                             const char *type_label = nullptr);
// Appends a record: the number, the store's count of values and the type
// code, which only a store with type codes keeps.
void collected_values_add(_COLLECTED_VALUES *store, int number, const double *values,
                          int type = 0);
const double *collected_values_record(const _COLLECTED_VALUES *store, int k);
void collected_values_free(_COLLECTED_VALUES *store);

#endif
