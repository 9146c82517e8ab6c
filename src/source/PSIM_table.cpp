// source/PSIM_table.cpp
// After a run coupled with the PSIM circuit simulation, "PSIMout" holds
// what PSIM delivered; before the stored steps are replayed, every PSIM time
// variation becomes the time table of its column, in place, so the pointers
// that sources and circuits hold evaluate the table. The file is read whole
// and checked before any record changes: a damaged file converts nothing.
//
// "PSIMout": the header n_in n_skip n_pts, then n_pts rows of a time, n_in
// input values (column k for PSIM_ID k) and n_skip values that are dropped.
// Only the order of the numbers counts, not the line breaks.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "source/time_function.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

enum { WORD_CAPACITY = 128 };   // longer than any number PSIM writes

// The next white-space separated word, or "" for one too long to be a
// number; false at the end of the file.
static bool next_word(FILE *stream, char (&word)[WORD_CAPACITY]) {
   int c = getc(stream);
   while (c != EOF && isspace(c)) c = getc(stream);
   if (c == EOF) return false;
   size_t length = 0;
   bool too_long = false;
   for (; c != EOF && !isspace(c); c = getc(stream)) {
      if (length + 1 < WORD_CAPACITY) word[length++] = (char)c;
      else too_long = true;
   }
   word[too_long ? 0 : length] = '\0';
   return true;
}

static bool read_count(FILE *stream, int *count) {
   char word[WORD_CAPACITY];
   if (!next_word(stream, word)) return false;
   char *end;
   errno = 0;
   const long value = strtol(word, &end, 10);
   if (end == word || *end != '\0' || errno == ERANGE || value < 0 || value > INT_MAX)
      return false;
   *count = (int)value;
   return true;
}

static bool read_number(FILE *stream, double *number) {
   char word[WORD_CAPACITY];
   if (!next_word(stream, word)) return false;
   char *end;
   const double value = strtod(word, &end);
   if (end == word || *end != '\0' || !std::isfinite(value)) return false;
   *number = value;
   return true;
}

// The record that column PSIM_ID converts: the first PSIM record with that
// ID, as long as no record has been converted yet.
static bool is_column_target(const _TIME_EVOLUTION *te, int n_in) {
   if (te->option != OPTION_PSIM || te->form == nullptr) return false;
   const int PSIM_ID = static_cast<const _PSIM *>(te->form)->PSIM_ID;
   return PSIM_ID >= 1 && PSIM_ID <= n_in && get_PSIM_time_evolution(PSIM_ID) == te;
}

static bool converts_any(int n_in) {
   for (int k = 0; k < time_evolutions.no_data; k++)
      if (is_column_target(&time_evolutions.data[k], n_in)) return true;
   return false;
}

static void convert_to_table(_TIME_EVOLUTION *te, int n_pts, const double *time,
                             const double *column, int stride) {
   _PSIM *psim = static_cast<_PSIM *>(te->form);
   FREE(&psim, "data->form.psim");
   _TIME_TABLE *table = static_cast<_TIME_TABLE *>(CALLOC(1, sizeof(_TIME_TABLE), "time_table"));
   table->no_time_points = n_pts;
   table->time = real_allocate(n_pts, "time_table->time");
   table->value = real_allocate(n_pts, "time_table->value");
   for (int r = 0; r < n_pts; r++) {
      table->time[r] = time[r];
      table->value[r] = column[(long)r * stride];
   }
   set_time_table_order(table);
   te->form = table;
   te->option = OPTION_TIME_TABLE;
}

void set_PSIM_table() {
   FILE *stream = ffile_open(ffile_PSIM, "r");
   int n_in = 0, n_skip = 0, n_pts = 0;
   if (!read_count(stream, &n_in) || !read_count(stream, &n_skip) ||
       !read_count(stream, &n_pts) || (n_pts < 2 && converts_any(n_in))) {
      error_message("**** PSIMout: header cannot be used ****\n");
      EXIT(1);
   }
   double *time = real_allocate(n_pts, "time");
   double *in = real_allocate((unsigned long)n_pts * n_in, "in");
   for (int r = 0; r < n_pts; r++) {
      bool complete = read_number(stream, &time[r]);
      for (int k = 0; complete && k < n_in; k++)
         complete = read_number(stream, &in[(long)r * n_in + k]);
      double dropped;
      for (int k = 0; complete && k < n_skip; k++) complete = read_number(stream, &dropped);
      if (!complete) {
         error_message("**** PSIMout: row %d cannot be read ****\n", r + 1);
         EXIT(1);
      }
   }
   // From the last record back, so that the test for the first record of an
   // ID still sees every earlier record unconverted.
   for (int k = time_evolutions.no_data - 1; k >= 0; k--) {
      _TIME_EVOLUTION *te = &time_evolutions.data[k];
      if (!is_column_target(te, n_in)) continue;
      const int column = static_cast<const _PSIM *>(te->form)->PSIM_ID - 1;
      convert_to_table(te, n_pts, time, in + column, n_in);
   }
   FREE(&time, "time");
   FREE(&in, "in");
}
