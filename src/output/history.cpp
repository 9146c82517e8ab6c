// output/history.cpp
// The history columns, their binding and the rows of "history". Column names
// and keys are compared without regard to case. A force or heat column whose
// material number names no material, or whose component letter is not X, Y
// or Z, is left unbound like any unknown name: it writes 0.0 and no value is
// ever read through a null place.
#include "output/history.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "material/material.h"
#include "utility/allocate.h"
#include "utility/files.h"
#include "utility/strings.h"

_HISTORY *history = nullptr;

static const int unit_length = 20;
static const int history_line_length = 2000;

static bool heading_written = false;

static bool begins_with(const char *text, const char *prefix) {
   return equal_n_string(text, prefix, (int)strlen(prefix));
}

// The sixth character of a force column (T or the material number's first
// digit), or '\0' when the name is shorter.
static char sixth_character(const char *name) { return strlen(name) >= 6 ? name[5] : '\0'; }

static void append_column(const char *name) {
   _HIST_TERM *term = static_cast<_HIST_TERM *>(CALLOC(1, sizeof(_HIST_TERM), "hist_term"));
   term->name = static_cast<char *>(CALLOC(strlen(name) + 1, 1, "term->name"));
   strcpy(term->name, name);
   term->unit = static_cast<char *>(CALLOC(unit_length + 1, 1, "term->unit"));
   if (history->last_term == nullptr) history->term = term;
   else history->last_term->next = term;
   history->last_term = term;
   history->no_terms++;
}

// Words after the HISTORY line, over any number of lines, up to END or the
// end of the file.
static void read_column_names(FILE *input) {
   char line[history_line_length + 1];
   char word[history_line_length + 1];
   while (fgets(line, sizeof line, input) != nullptr) {
      for (int restart = 1; get_next_string2(restart, line, word, sizeof word); restart = 0) {
         if (equal_string(word, "END")) return;
         append_column(word);
      }
   }
}

static bool find_history_line(FILE *input) {
   char line[history_line_length + 1];
   while (fgets(line, sizeof line, input) != nullptr)
      if (equal_n_string(line, "HISTORY", 7)) return true;
   return false;
}

int set_history_file() {
   FILE *input = ffile_open(ffile_control_input, "r");
   if (!find_history_line(input)) return 0;
   free_history();
   ffile_open(ffile_history, "w");
   history = static_cast<_HISTORY *>(CALLOC(1, sizeof(_HISTORY), "history"));
   heading_written = false;
   read_column_names(input);
   return 1;
}

// ---- binding -----------------------------------------------------------------

static void bind(_HIST_TERM *term, double *place, const char *unit) {
   term->value = place;
   snprintf(term->unit, unit_length + 1, "%s", unit);
   term->scale = 1.0;
}

// 0, 1, 2 for X, Y, Z; -1 for any other letter.
static int component_of(char letter) {
   const char *components = "XYZ";
   const char *found = strchr(components, toupper((unsigned char)letter));
   return letter != '\0' && found != nullptr ? (int)(found - components) : -1;
}

// The position of material number m in the table, from 0; -1 when absent.
static int material_position(const char *number) {
   char *end;
   errno = 0;
   const long m = strtol(number, &end, 10);
   if (end == number || errno == ERANGE || m < INT_MIN || m > INT_MAX) return -1;
   for (int i = 0; i < no_mat_properties; i++)
      if (mat_properties[i].id == (int)m) return i;
   return -1;
}

static _HIST_TERM *first_column_beginning(const char *prefix) {
   for (_HIST_TERM *term = history->term; term != nullptr; term = term->next)
      if (begins_with(term->name, prefix)) return term;
   return nullptr;
}

static void bind_total_forces(double *values) {
   for (_HIST_TERM *term = history->term; term != nullptr; term = term->next) {
      const char sixth = sixth_character(term->name);
      if (!begins_with(term->name, "FORC") || toupper((unsigned char)sixth) != 'T') continue;
      const int c = component_of(term->name[4]);
      if (c >= 0) bind(term, values + c, "N");
   }
}

static void bind_material_forces(double *values) {
   for (_HIST_TERM *term = history->term; term != nullptr; term = term->next) {
      if (!begins_with(term->name, "FORC") || !isdigit((unsigned char)sixth_character(term->name)))
         continue;
      const int c = component_of(term->name[4]);
      const int i = material_position(term->name + 5);
      if (c >= 0 && i >= 0) bind(term, values + 3 * i + c, "N");
   }
}

static void bind_material_heats(double *values) {
   for (_HIST_TERM *term = history->term; term != nullptr; term = term->next) {
      if (!begins_with(term->name, "Q") || !isdigit((unsigned char)term->name[1])) continue;
      const int i = material_position(term->name + 1);
      if (i >= 0) bind(term, values + i, "W");
   }
}

void set_hist_term(double *values, const char *key) {
   if (history == nullptr) return;
   if (equal_string(key, "TIME")) {
      _HIST_TERM *term = first_column_beginning("TIME");
      if (term != nullptr) bind(term, values, "sec");
   } else if (begins_with(key, "FORCT")) {
      bind_total_forces(values);
   } else if (begins_with(key, "FORC")) {
      bind_material_forces(values);
   } else if (begins_with(key, "QT")) {
      _HIST_TERM *term = first_column_beginning("QT");
      if (term != nullptr) bind(term, values, "W");
   } else if (begins_with(key, "Q")) {
      bind_material_heats(values);
   }
}

// ---- rows --------------------------------------------------------------------

void output_history() {
   if (history == nullptr || ffile_history == nullptr || ffile_history->state != FFILE_WRITING)
      return;
   FILE *out = ffile_history->stream;
   if (!heading_written) {
      for (const _HIST_TERM *term = history->term; term != nullptr; term = term->next)
         fprintf(out, "%-13s", term->name);
      fputc('\n', out);
      for (const _HIST_TERM *term = history->term; term != nullptr; term = term->next)
         fprintf(out, "%-13s", term->unit);
      fputc('\n', out);
      heading_written = true;
   }
   for (const _HIST_TERM *term = history->term; term != nullptr; term = term->next)
      fprintf(out, "%12.5e ", term->value != nullptr ? *term->value * term->scale : 0.0);
   fputc('\n', out);
   fflush(out);
}

void free_history() {
   if (history == nullptr) return;
   _HIST_TERM *term = history->term;
   while (term != nullptr) {
      _HIST_TERM *next = term->next;
      FREE(&term->name, "term->name");
      FREE(&term->unit, "term->unit");
      FREE(&term, "hist_term");
      term = next;
   }
   FREE(&history, "history");
}
