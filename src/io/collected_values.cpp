// io/collected_values.cpp
#include "io/collected_values.h"

#include <cstring>

#include "utility/allocate.h"

// Keeps the records of one quantity in parallel arrays that share the record index; create sizes
// them and add fills them in order. Before the first create the three pointers must be null or own
// arrays, because create frees whatever is not null.
void collected_values_free(_COLLECTED_VALUES *s) {
   if (s->numbers != nullptr) FREE(&s->numbers, s->number_label);
   if (s->data != nullptr) FREE(&s->data, s->data_label);
   if (s->types != nullptr) FREE(&s->types, s->type_label);
   s->no_points = s->no_data = 0;
}

void collected_values_create(_COLLECTED_VALUES *s, int records, int no_data,
                             const char *number_label, const char *data_label,
                             const char *type_label) {
   collected_values_free(s);
   // A count of 0 or less still allocates room for one record.
   const unsigned long n = records > 0 ? (unsigned long)records : 1;
   s->number_label = number_label;
   s->data_label = data_label;
   s->type_label = type_label;
   s->numbers = int_allocate(n, number_label);
   s->data = real_allocate(n * (unsigned long)(no_data > 0 ? no_data : 1), data_label);
   s->types = type_label != nullptr ? int_allocate(n, type_label) : nullptr;
   s->no_points = 0;
   s->no_data = no_data;
}

// The arrays never grow, so no more records may be added than create was told.
void collected_values_add(_COLLECTED_VALUES *s, int number, const double *values, int type) {
   s->numbers[s->no_points] = number;
   if (s->types != nullptr) s->types[s->no_points] = type;
   // With no_data 3, record 2 starts at data[6].
   memcpy(s->data + (size_t)s->no_points * (size_t)s->no_data, values,
          sizeof(double) * (size_t)s->no_data);
   s->no_points++;
}

const double *collected_values_record(const _COLLECTED_VALUES *s, int k) {
   return s->data + (size_t)k * (size_t)s->no_data;
}
