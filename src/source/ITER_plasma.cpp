// source/ITER_plasma.cpp
// The plasma file: two counts whose product is the number of filaments,
// then per filament two ignored ints, R and Z (m); later, per time point, a
// word and the time (s), per filament two ignored ints and the current (A),
// and three trailing words. Fields are white-space separated, so line breaks
// mean nothing. Every read is checked: a short or damaged file stops the run
// naming the filament or time point instead of leaving values unset.
#include "source/ITER_plasma.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "model/field_sources.h"
#include "source/coil_block.h"
#include "source/time_function.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"

int ncoil = 0;

namespace {

const int FIRST_FILAMENT_NUMBER = 1001;   // series and TIME_ID of filament 0

_FFILE *ffile_ITER_plasma_file = nullptr;
FILE   *ITER_plasma_file = nullptr;
bool    ITER_card_read = false;
int     first_filament_source = -1;   // position in field_sources

[[noreturn]] void stop_unreadable(const char *where, int k) {
   error_message("*** ITER plasma file %s cannot be read at %s %d. Job stops.\n",
                 ffile_ITER_plasma_file->name, where, k);
   EXIT(1);
}

void close_plasma_file() {
   if (ffile_ITER_plasma_file == nullptr) return;
   ffile_free(&ffile_ITER_plasma_file);
   ITER_plasma_file = nullptr;
}

// Word fields are ignored; the width keeps a long word inside the buffer.
bool skip_words(int count) {
   char word[256];
   for (int k = 0; k < count; k++)
      if (fscanf(ITER_plasma_file, "%255s", word) != 1) return false;
   return true;
}

int read_filament_count() {
   int n1 = 0, n2 = 0;
   if (fscanf(ITER_plasma_file, "%d %d", &n1, &n2) != 2) stop_unreadable("the counts", 0);
   if (n1 < 0 || n2 < 0 || (n1 > 0 && n2 > INT_MAX / n1)) {
      error_message("*** ITER plasma file %s: wrong filament counts %d %d. Job stops.\n",
                    ffile_ITER_plasma_file->name, n1, n2);
      EXIT(1);
   }
   return n1 * n2;
}

// The filament loop about the global z axis, carrying 1 A: the source's
// amplitude is the filament current.
_EXTERNAL_FIELD *filament_field(double radius, double center_z) {
   Z_SYMMETRIC_LOOP *loop = new Z_SYMMETRIC_LOOP;
   loop->current = 1.0;
   loop->radius = radius;
   loop->center_z = center_z;
   _EXTERNAL_FIELD *external =
       static_cast<_EXTERNAL_FIELD *>(CALLOC(1, sizeof(_EXTERNAL_FIELD), "external_field"));
   external->no_elements = 1;
   external->field_ids = int_allocate(1, "external_field.field_ids");
   // The slot's kind must say loop: field sums, dumps and displays go by it.
   external->field_ids[0] = LOOP_KIND;
   external->field = static_cast<_FIELD_PARAMETER *>(
       CALLOC(1, sizeof(_FIELD_PARAMETER), "external_field->field"));
   external->field[0].type = loop;
   external->field[0].coordinate = &GLOBAL_COORD;
   return external;
}

void append_filament(int i, double radius, double center_z, int *no_sources) {
   _FIELD_SOURCE *source = allocate_field_source();
   source->series_no = FIRST_FILAMENT_NUMBER + i;
   source->source_type = COIL_SOURCE;
   source->time_id = FIRST_FILAMENT_NUMBER + i;
   source->index = (*no_sources)++;
   source->field = filament_field(radius, center_z);
   source->circuit_parm =
       static_cast<_CIRCUIT_PARM *>(CALLOC(1, sizeof(_CIRCUIT_PARM), "data->circuit_parm"));
}

[[noreturn]] void stop_reserved(int number) {
   error_message("*** Series or time ID %d is reserved for ITER filaments. Job stops.\n", number);
   EXIT(1);
}

bool is_filament_number(int number) {
   return number >= FIRST_FILAMENT_NUMBER && number - FIRST_FILAMENT_NUMBER < ncoil;
}

void refuse_borrowed_series() {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const bool own = k >= first_filament_source && k < first_filament_source + ncoil;
      if (!own && is_filament_number(field_sources.data[k].series_no))
         stop_reserved(field_sources.data[k].series_no);
   }
}

// The filament tables are the first ncoil records of the registry.
void refuse_borrowed_time_ids(int no_filament_tables) {
   for (int k = no_filament_tables; k < time_evolutions.no_data; k++)
      if (is_filament_number(time_evolutions.data[k].id)) stop_reserved(time_evolutions.data[k].id);
}

_TIME_TABLE *new_filament_table(int i, int no_points) {
   _TIME_EVOLUTION *te = allocate_time_evolution();
   te->id = FIRST_FILAMENT_NUMBER + i;
   te->option = OPTION_TIME_TABLE;
   _TIME_TABLE *table = static_cast<_TIME_TABLE *>(CALLOC(1, sizeof(_TIME_TABLE), "time_table"));
   table->no_time_points = no_points;
   table->time = real_allocate(no_points, "time_table.time");
   table->value = real_allocate(no_points, "time_table.value");
   te->form = table;
   return table;
}

int filament_tables_made = 0;

}  // namespace

void read_ITER_plasma_position_data(const char *file_name, int *no_sources) {
   if (ITER_card_read) {
      error_message("*** Only one ITER card is allowed. Job stops.\n");
      EXIT(1);
   }
   ITER_card_read = true;
   ffile_ITER_plasma_file = ffile_create(file_name, TEXT_FILE);
   ITER_plasma_file = ffile_open(ffile_ITER_plasma_file, "r");
   ncoil = read_filament_count();
   first_filament_source = field_sources.no_field_sources;
   // One filament at a time: a count beyond what the file holds stops at
   // the first missing position, before anything is sized by the count.
   for (int i = 0; i < ncoil; i++) {
      int    ignored1, ignored2;
      double R = 0.0, Z = 0.0;
      if (fscanf(ITER_plasma_file, "%d %d %lf %lf", &ignored1, &ignored2, &R, &Z) != 4 ||
          !std::isfinite(R) || !std::isfinite(Z))
         stop_unreadable("filament", i + 1);
      if (!(R > 0.0)) {
         error_message("*** ITER plasma filament %d has radius %e <= 0. Job stops.\n", i + 1, R);
         EXIT(1);
      }
      append_filament(i, R, Z, no_sources);
   }
}

void read_ITER_plasma_current_data(int no_points) {
   if (ITER_plasma_file == nullptr) {
      error_message("*** ITER plasma currents are asked for but no ITER card was read. Job stops.\n");
      EXIT(1);
   }
   // The values go into growing columns first, so that a point count beyond
   // the file's data sizes nothing.
   std::vector<double>              times;
   std::vector<std::vector<double>> currents(ncoil);
   for (int k = 0; k < no_points; k++) {
      double t = 0.0;
      if (!skip_words(1) || fscanf(ITER_plasma_file, "%lf", &t) != 1 || !std::isfinite(t))
         stop_unreadable("time point", k + 1);
      times.push_back(t);
      for (int j = 0; j < ncoil; j++) {
         int    ignored1, ignored2;
         double current = 0.0;
         if (fscanf(ITER_plasma_file, "%d %d %lf", &ignored1, &ignored2, &current) != 3 ||
             !std::isfinite(current))
            stop_unreadable("time point", k + 1);
         currents[j].push_back(current);
      }
      if (!skip_words(3)) stop_unreadable("time point", k + 1);
   }
   for (int i = 0; i < ncoil; i++) {
      _TIME_TABLE *table = new_filament_table(i, no_points);
      for (int k = 0; k < no_points; k++) {
         table->time[k] = times[k];
         table->value[k] = currents[i][k];
      }
      table->breakpoint_window = breakpoint_window_of(table);
      set_time_table_order(table);
   }
   filament_tables_made = ncoil;
   close_plasma_file();
}

void forget_ITER_plasma_data() {
   close_plasma_file();
   ncoil = 0;
   ITER_card_read = false;
   first_filament_source = -1;
   filament_tables_made = 0;
}

void finish_ITER_plasma_data() {
   close_plasma_file();
   if (!ITER_card_read) return;
   refuse_borrowed_series();
   refuse_borrowed_time_ids(filament_tables_made);
}
