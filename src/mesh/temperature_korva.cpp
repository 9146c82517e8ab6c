// mesh/temperature_korva.cpp
#include "mesh/temperature_korva.h"

#include <cstdio>
#include <cstring>

#include "material/temperature.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/strings.h"

namespace {

// The count runs over the whole file, and reaching it looks to the callers like the end of the
// file.
const long line_limit = 100000000;

[[noreturn]] void damaged(const _FFILE *file, const char *why) {
   stop_damaged_file(file->name, why);
}

// The state of one read, passed through the helpers. step is the index of the current step and is
// -1 until the first STEP; ids points to the array that receives the IDs, chosen by the data type.
struct READING {
   _FFILE          *file;
   FILE            *in;
   _TempeartureData *data;
   int              no_steps, no_data, step;
   int             *ids;
   FILE            *echo;   // null when quiet
   long             lines;
};

// A line longer than the buffer arrives in pieces, and each piece counts as a line.
bool next_line(READING *r, char *line, int size) {
   return fgets(line, size, r->in) != nullptr && ++r->lines < line_limit;
}

void read_step_line(READING *r) {
   char line[1024];
   int  a = 0, b = 0;
   double time = 0.0;
   if (!next_line(r, line, sizeof line)) damaged(r->file, "a STEP line is its last");
   if (sscanf(line, "%d %d %lf", &a, &b, &time) != 3) damaged(r->file, "a step line does not give its time");
   // The index is raised before the check, so with NO_STEPS 2 the steps 0 and 1 pass and a third
   // stops the run before anything is stored.
   if (++r->step >= r->no_steps) damaged(r->file, "it holds more steps than NO_STEPS");
   r->data->time[r->step] = time;
   if (r->echo != nullptr) fprintf(r->echo, "TIME   %16.8e\n", time);
}

// The value lines of one EVAL block; the first block sets the IDs, every
// later one must repeat them.
void read_block(READING *r) {
   if (r->step < 0) damaged(r->file, "values come before the first STEP");
   // The values lie step after step in one array: with 100 values per step, step 2 starts at 200.
   // The casts keep the product from overflowing int.
   double *row = r->data->data + (size_t)r->step * (size_t)r->no_data;
   char    line[1024];
   int     k = 0;
   while (next_line(r, line, sizeof line)) {
      int first = 0;
      // The end mark must be tested first, since -1 would fail the ID check below.
      if (sscanf(line, "%d", &first) == 1 && first == -1) {
         if (k != r->no_data) damaged(r->file, "an EVAL block lists fewer values than NO_DATA");
         return;
      }
      int    id = 0;
      double value = 0.0;
      if (sscanf(line, "%d %lf", &id, &value) != 2 || id <= 0)
         damaged(r->file, "a value line does not give an ID and a temperature");
      // Checked before storing, so that a long block cannot run into the next step's row.
      if (k >= r->no_data) damaged(r->file, "an EVAL block lists more values than NO_DATA");
      if (r->step == 0) r->ids[k] = id;
      else if (r->ids[k] != id) damaged(r->file, "the steps list their IDs in different orders");
      row[k++] = value;
      if (r->echo != nullptr) fprintf(r->echo, "%d %16.8e\n", id, value);
   }
   damaged(r->file, "an EVAL block has no end line");
}

}  // namespace

void read_KORVA_temperature_data(_FFILE *file, _TempeartureData *data, int no_steps, int no_data,
                                 int required, int type, int input_type, int quiet) {
   data->type = type;
   data->input_type = input_type;
   data->no_elements = required;
   data->time = real_allocate((unsigned long)no_steps, "time in read_temperature");
   data->data = real_allocate((unsigned long)no_steps * (unsigned long)no_data,
                              "tmp in read_temperature");
   data->ids = int_allocate((unsigned long)required + 1, "ids in set_temperature_data");
   // Only type 1 gets a separate ID array of no_data entries; for the other types the IDs read go
   // into ids.
   if (type == 1)
      data->mat_ids = int_allocate((unsigned long)no_data, "time_ids in set_temperature_data");
   READING r = {file, file->stream, data, no_steps, no_data, -1,
                type == 1 ? data->mat_ids : data->ids, quiet == 0 ? check_stream() : nullptr, 0};
   char line[1024];
   while (next_line(&r, line, sizeof line)) {
      char keyword[5];
      keyword_of(line, keyword);
      // A line without a keyword ends the reading, while lines with other keywords are skipped.
      if (keyword[0] == '\0') break;
      if (strcmp(keyword, "STEP") == 0) read_step_line(&r);
      else if (strcmp(keyword, "EVAL") == 0) read_block(&r);
   }
   // step is the last index, counted from 0, so the number of steps read is step + 1.
   if (r.step + 1 < no_steps) damaged(file, "it holds fewer steps than NO_STEPS");
   data->no_steps = no_steps;
   data->no_mat_ids = type == 1 ? no_data : 0;
}

void install_KORVA_temperature_reader() { set_KORVA_temperature_reader(read_KORVA_temperature_data); }
