// material/temperature.cpp
// The element temperatures. Every element that needs a temperature owns one
// slot of temperature_at_a_time; per-material input maps each slot to its
// material's column once, at binding, so no step searches the material list.
#include "material/temperature.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "material/magnetic_property.h"
#include "material/material.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

// Supplies elements with a current and a previous temperature from a table over time in
// temperature.dat. The elements that need one are counted, the table is read and, when it lists
// elements, sorted by number; then those elements get pointers into a shared slot array. A time
// step interpolates between two rows of the table and writes only the slots, so the elements see
// new values without being visited. Binding must follow the allocation of the slots, and replacing
// the array calls for a new binding.
_TempeartureData *temperature_data = nullptr;
// Slot k takes two entries: 2k holds the current temperature and 2k + 1 the previous one, so slot
// 4 uses entries 8 and 9.
double           *temperature_at_a_time = nullptr;

namespace {

int *slot_column = nullptr;         // the data column of every slot
bool single_time_point_set = false;   // one time point: only the first call sets

const char *const file_name = "temperature.dat";

KORVA_TEMPERATURE_READER korva_reader = nullptr;

void check_line(const char *text) {
   FILE *check = check_stream();
   if (check != nullptr) fputs(text, check);
}

int count_needing(int n, const _V_ELEMENT *elements) {
   int count = 0;
   // The binding applies the same test, so the two must stay in step or the slots will not fit the
   // elements that ask for one.
   for (int e = 0; e < n; e++)
      if (needs_temperature(&elements[e])) count++;
   return count;
}

int row_length(const _TempeartureData *d) { return d->type == 1 ? d->no_mat_ids : d->no_elements; }

[[noreturn]] void element_not_found(int number) {
   error_message("Temperature data for element No. %d is not found\n", number);
   EXIT(1);
}

// TYPE 0: the slot of the element's number among the sorted IDs.
int slot_by_number(int number) {
   const int *begin = temperature_data->ids, *end = begin + temperature_data->no_elements;
   // The binary search needs rising ids, as sort_temperature_data leaves them. Among 3, 7, 9 the
   // number 7 gives slot 1, while 8 lands on 9 and is reported as not found.
   const int *at = std::lower_bound(begin, end, number);
   if (at == end || *at != number) element_not_found(number);
   return static_cast<int>(at - begin);
}

// The listed MAT_IDs in rising order with their columns; a MAT_ID listed
// twice keeps its first column.
std::vector<std::pair<int, int>> columns_by_material() {
   std::vector<std::pair<int, int>> columns;
   for (int k = 0; k < temperature_data->no_mat_ids; k++)
      columns.emplace_back(temperature_data->mat_ids[k], k);
   // Pairs sort by MAT_ID and then by column: IDs 5, 2, 5 give (2,1), (5,0), (5,2), with the first
   // column of the repeated ID in front.
   std::sort(columns.begin(), columns.end());
   return columns;
}

int column_of_material(const std::vector<std::pair<int, int>> &columns, int mat_id) {
   // INT_MIN sorts before any real column, so the search stops at the first pair of the ID.
   // Looking for 5 among (2,1), (5,0), (5,2) gives column 0.
   const auto at = std::lower_bound(columns.begin(), columns.end(), std::make_pair(mat_id, INT_MIN));
   if (at != columns.end() && at->first == mat_id) return at->second;
   error_message("Temperature data for MAT_ID %d is not found\n", mat_id);
   EXIT(1);
}

// Per-material input: the k-th needing element owns slot k; its column is
// its material's, searched among the sorted MAT_IDs when the material
// changes from the element before.
void bind_by_material(int n, _V_ELEMENT *elements) {
   const std::vector<std::pair<int, int>> columns = columns_by_material();
   int                  k = 0;
   const _MAT_PROPERTY *last = nullptr;
   int                  last_column = 0;
   for (int e = 0; e < n; e++) {
      _V_ELEMENT *element = &elements[e];
      if (!needs_temperature(element)) continue;
      // The slots were counted earlier; an element beyond them stops the run before anything is
      // written past the arrays.
      if (k >= temperature_data->no_elements) element_not_found(element->number);
      // last starts as null and an element that needs a temperature has a material, so the first
      // one searches; following elements of the same material reuse the column.
      if (element->material != last) {
         last = element->material;
         last_column = column_of_material(columns, last->id);
      }
      slot_column[k] = last_column;
      temperature_data->ids[k] = element->number;
      element->temperature = &temperature_at_a_time[2 * k];
      k++;
   }
}

void bind(int n, _V_ELEMENT *elements) {
   if (temperature_data->type == 1) return bind_by_material(n, elements);
   for (int e = 0; e < n; e++) {
      _V_ELEMENT *element = &elements[e];
      if (needs_temperature(element))
         element->temperature = &temperature_at_a_time[2 * slot_by_number(element->number)];
   }
}

void set_slots_to_row(int row) {
   const _TempeartureData *d = temperature_data;
   // Row 2 of a table with 5 values a row starts at data[10]. The product is formed in size_t
   // because a large table could overflow int.
   const double          *values = d->data + (size_t)row * (size_t)row_length(d);
   for (int k = 0; k < d->no_elements; k++)
      temperature_at_a_time[2 * k] = temperature_at_a_time[2 * k + 1] = values[slot_column[k]];
}

// The interval of t: the first whose end is not before t, the last one
// beyond the listed times.
int interval_of(double t) {
   const _TempeartureData *d = temperature_data;
   // i is the upper end of the interval, so the search starts at 1 and needs at least two time
   // points. For times 0, 10, 20, t = 10 gives 1, t = 15 gives 2 and t = 25 stays at 2.
   int                     i = 1;
   while (i < d->no_steps - 1 && t > d->time[i]) i++;
   return i;
}

void create_model_slots(int count) {
   // The record must exist before the reading, because the sort near the end of read_temperature
   // works on the global temperature_data.
   temperature_data = create_temperature_data();
   read_temperature(count, temperature_data);
   allocate_temperature_slots(count);
}

// ---- reading ---------------------------------------------------------------------------

struct HEADER {
   int no_steps, type, no_data, input_type, format, redirect;
};

HEADER read_header(_FFILE *file, int count) {
   // The zeros matter for the shorter card below release 12.0: it carries no type, format or
   // redirect, so it means per-element data in the plain format.
   HEADER h = {0, 0, 0, 0, 0, 0};
   if (frelease >= 12.0) {
      ZDLIO::readInputFile(
          file, "* NO_STEPS * TYPE * NO_DATA * INPUT_TYPE * FORMAT * REDIRECT *\n",
          "%d %d %d %d %d %d",
          [&] {
             return h.no_steps > 0 && (h.type == 0 || h.type == 1) && h.no_data > 0 &&
                    h.input_type == 0;
          },
          &h.no_steps, &h.type, &h.no_data, &h.input_type, &h.format, &h.redirect);
   } else {
      int unused = 0;
      ZDLIO::readInputFile(file, "", "%d %d %d",
                           [&] { return h.no_steps > 0 && h.no_data > 0; }, &h.no_steps,
                           &h.no_data, &unused);
   }
   // Per-element data need one column for each element counted; per-material data may have any
   // count above 0.
   if (h.type == 0 && h.no_data != count) {
      error_message("Number of elements in temperature.dat is not equal to necessary number %d.",
                    count);
      EXIT(1);
   }
   // Every time point takes at least a line per eleven of its values (its
   // time and NO_DATA temperatures): counts beyond the lines of the file are
   // a card error before the table (NO_STEPS x NO_DATA) is sized by them.
   const long long lines = (long long)h.no_steps * ZDLIO::cards_of_list((long long)h.no_data + 1, 11);
   if (!ZDLIO::cards_ahead_hold(file, lines + 1)) ZDLIO::readInputFileError(file);
   return h;
}

void check_rising_times(const _TempeartureData *d) {
   // The negated comparison also refuses NaN. Equal times would give the interpolation weight a
   // zero divisor.
   for (int s = 1; s < d->no_steps; s++)
      if (!(d->time[s] > d->time[s - 1])) {
         error_message(
             "**** temperature.dat: time of step %d is not after the one before. Job stops.\n",
             s + 1);
         EXIT(1);
      }
}

}  // namespace

bool needs_temperature(const _V_ELEMENT *element) {
   const _MAT_PROPERTY *m = element->material;
   if (m == nullptr) return false;
   if ((m->flags2 & MAT_TEMPERATURE_MODE) != 0) return true;
   // The mode flag above counts whatever the calculation; the two magnetic laws ask for a
   // temperature only when static_type is 0.
   if (calculation.static_type != 0 || m->magnetic_property == nullptr) return false;
   const MagneticType type = m->magnetic_property->type;
   return type == MAGNETIC_T_DEPEND_NONLINEAR || type == MAGNETIC_T_DEPEND_MAGNET_NONLINEAR;
}

_TempeartureData *create_temperature_data() {
   if (temperature_data == nullptr)
      temperature_data = static_cast<_TempeartureData *>(
          CALLOC(1, sizeof(_TempeartureData), "temperature_data"));
   return temperature_data;
}

void allocate_temperature_slots(int count) {
   FREE(&temperature_at_a_time, "temperature_at_a_time");
   FREE(&slot_column, "slot columns of the temperatures");
   // The old array is gone, so element pointers into it are stale until the next binding. The
   // spare entries keep the request above zero when no element needs a temperature.
   temperature_at_a_time = real_allocate(2ul * (unsigned long)count + 2, "temperature_at_a_time");
   slot_column = int_allocate((unsigned long)count + 1, "slot columns of the temperatures");
   for (int k = 0; k < count; k++) slot_column[k] = k;
}

void bind_temperatures_by_number(int n, _V_ELEMENT *elements) { bind(n, elements); }

void set_temperature_data(int n, _V_ELEMENT *elements) {
   if (temperature_data == nullptr) create_model_slots(count_needing(n, elements));
   bind(n, elements);
}

void initialize_temperature_data(_MESHED_MODEL *model) {
   if (temperature_data != nullptr) return;
   // One allocation serves the whole chain of models, so the count runs over all of them before
   // the first is bound.
   int count = 0;
   for (_MESHED_MODEL *m = model; m != nullptr; m = m->next)
      count += count_needing(m->no_v_elements, m->v_elements);
   create_model_slots(count);
   for (_MESHED_MODEL *m = model; m != nullptr; m = m->next) bind(m->no_v_elements, m->v_elements);
}

void reset_temperature_data(int n, _V_ELEMENT *elements) { bind(n, elements); }

void initialize_temperature(_MESHED_MODEL *) {
   if (temperature_data != nullptr) set_slots_to_row(0);
}

void set_temperature_at_a_time(double t) {
   const _TempeartureData *d = temperature_data;
   if (d == nullptr) return;
   if (d->no_steps == 1) {
      // Later calls leave the slots alone, so a rise added by
      // calculateAdiabaticTemperatureRise_in_a_v_element is not overwritten.
      if (!single_time_point_set) set_slots_to_row(0);
      single_time_point_set = true;
      return;
   }
   const int     i = interval_of(t);
   // w is not limited to 0..1, so the end intervals are continued. With 20 at time 0 and 40 at
   // time 10, t = 5 gives 30 and t = 15 gives 50.
   const double  w = (t - d->time[i - 1]) / (d->time[i] - d->time[i - 1]);
   const size_t  length = (size_t)row_length(d);
   const double *a = d->data + (size_t)(i - 1) * length, *b = a + length;
   for (int k = 0; k < d->no_elements; k++) {
      const int c = slot_column[k];
      // The current value must move to the previous entry before it is overwritten. Each call thus
      // counts as a step, and a second call for the same time makes both entries equal.
      temperature_at_a_time[2 * k + 1] = temperature_at_a_time[2 * k];
      temperature_at_a_time[2 * k] = a[c] + (b[c] - a[c]) * w;
   }
}

void set_temperature_at_a_pre_time() {
   if (temperature_data == nullptr) return;
   for (int k = 0; k < temperature_data->no_elements; k++)
      temperature_at_a_time[2 * k + 1] = temperature_at_a_time[2 * k];
}

// Valid only for an element that has been bound, as the pointer is followed without a test.
double get_temperature_in_v_element(const _V_ELEMENT *element) { return element->temperature[0]; }

double get_temperature_in_v_element_at_a_pre_time(const _V_ELEMENT *element) {
   return element->temperature[1];
}

void read_temperature_file(_FFILE *file, _TempeartureData *data, int no_steps, int no_data,
                           int no_elements, int type, int input_type, int /*redirect*/) {
   data->no_elements = no_elements;
   data->type = type;
   data->input_type = input_type;
   const int length = type == 1 ? no_data : no_elements;
   // Sized by elements for both types: per-material binding fills it with the numbers of the
   // elements that take the slots.
   data->ids = int_allocate((unsigned long)no_elements + 1, "ids in set_temperature_data");
   data->time = real_allocate((unsigned long)no_steps, "time in read_temperature");
   data->data = real_allocate((unsigned long)no_steps * (unsigned long)length,
                              "tmp in read_temperature");
   if (type == 1)
      data->mat_ids = int_allocate((unsigned long)no_data, "time_ids in set_temperature_data");
   int *ids = type == 1 ? data->mat_ids : data->ids;
   ZDLIO::readNInputsFile(
       file, "* IDS *\n", "%d",
       [&] { return std::all_of(ids, ids + no_data, [](int id) { return id > 0; }); }, no_data,
       ids, 10);
   check_line("* TIME * IDS *\n");
   for (int s = 0; s < no_steps; s++) {
      double *row = data->data + (size_t)s * (size_t)length;
      // j = 0 is the time and j = 1 onward the temperatures, which is why value j goes to row[j -
      // 1].
      for (int j = 0; j <= no_data; j++)
         ZDLIO::readNInputsFile(file, "", "%lf", ZDLIO::no_check, no_data + 1, j,
                                j == 0 ? data->time[s] : row[j - 1], 10, 11);
   }
   data->no_steps = no_steps;
   data->no_mat_ids = type == 1 ? no_data : 0;
}

void read_temperature(int no_elements, _TempeartureData *data) {
   _FFILE *file = ffile_create(file_name, TEXT_FILE);
   ffile_open(file, "r");
   check_line("\n* Start temperature.dat file *\n");
   const HEADER h = read_header(file, no_elements);
   if (h.format == 0)
      read_temperature_file(file, data, h.no_steps, h.no_data, no_elements, h.type, h.input_type,
                            h.redirect);
   else if (korva_reader != nullptr)
      korva_reader(file, data, h.no_steps, h.no_data, no_elements, h.type, h.input_type,
                   h.redirect);
   else
      stop_internal_error("no reader of the KORVA body of temperature.dat is installed");
   // Runs after either reader, since interval_of and the weight rely on rising times.
   check_rising_times(data);
   check_line("* End temperature.dat file *\n\n");
   if (h.type != 1) sort_temperature_data();
   ffile_free(&file);
}

void set_KORVA_temperature_reader(KORVA_TEMPERATURE_READER reader) { korva_reader = reader; }

void sort_temperature_data() {
   _TempeartureData *d = temperature_data;
   if (d == nullptr || d->type == 1) return;
   const int        n = d->no_elements;
   std::vector<int> index((size_t)n);
   for (int k = 0; k < n; k++) index[(size_t)k] = k;
   // Sorts positions, not values: IDs 7, 3, 9 give the index 1, 0, 2. The same index then moves
   // the IDs and every row of data, which keeps each column with its ID.
   std::sort(index.begin(), index.end(), [d](int a, int b) { return d->ids[a] < d->ids[b]; });
   int    *ids = int_allocate((unsigned long)n + 1, "ids in set_temperature_data");
   double *data = real_allocate((unsigned long)d->no_steps * (unsigned long)n + 1,
                                "data in read_temperature");
   for (int k = 0; k < n; k++) ids[k] = d->ids[index[(size_t)k]];
   for (int s = 0; s < d->no_steps; s++)
      for (int k = 0; k < n; k++)
         data[(size_t)s * n + k] = d->data[(size_t)s * n + (size_t)index[(size_t)k]];
   FREE(&d->ids, "pre_ids in set_temperature_data");
   FREE(&d->data, "pre_data in set_temperature_data");
   d->ids = ids;
   d->data = data;
}

void free_temperature_data() {
   if (temperature_data != nullptr) {
      FREE(&temperature_data->time, "time in read_temperature");
      FREE(&temperature_data->data, "data in read_temperature");
      FREE(&temperature_data->ids, "ids in set_temperature_data");
      FREE(&temperature_data->mat_ids, "time_ids in set_temperature_data");
      FREE(&temperature_data, "temperature_data");
   }
   FREE(&temperature_at_a_time, "temperature_at_a_time");
   FREE(&slot_column, "slot columns of the temperatures");
   // Lets the first call of a next run set the slots again. Element pointers still lead into the
   // freed array, so the elements must be bound anew before they are read.
   single_time_point_set = false;
}
