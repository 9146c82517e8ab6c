// material/temperature_file.cpp
#include "material/temperature_file.h"

#include <cstdio>

#include "material/t_depend_sigma.h"
#include "material/temperature.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// This handle joins the calls of a time-stepping run: open_temperature_file makes it,
// write_temperature_file appends through its stream, and close_temperature_file releases it. While
// it is null, writing and closing do nothing.
_FFILE *ffile_temperature = nullptr;

// One record is the time and then a value per needing element. The loop must use the same order
// and test as write_header, because a column is matched to its element number by position alone.
void write_record(FILE *out) {
   fprintf(out, "%16.8e", time_controls.time);
   for (int e = 0; e < no_v_elements; e++)
      if (needs_temperature(&v_elements[e]))
         fprintf(out, "%16.8e", get_temperature_in_v_element(&v_elements[e]));
   fputc('\n', out);
}

int no_time_steps() {
   int steps = 0;
   // Entry 0 of time_control holds the step count even when NO_DATA is 0, so at least one segment
   // is summed.
   const int no_segments = time_controls.NO_DATA == 0 ? 1 : time_controls.NO_DATA;
   for (int s = 0; s < no_segments; s++) steps += time_controls.time_control[s].NO_STEPS;
   return steps;
}

void write_header(FILE *out) {
   int n = 0;
   for (int e = 0; e < no_v_elements; e++)
      if (needs_temperature(&v_elements[e])) n++;
   // The extra record is the starting state, which this function writes itself at the end.
   // Segments of 10 and 5 steps announce 16 records.
   fprintf(out, "%d %d 0\n", no_time_steps() + 1, n);
   // The blank field stands over the time column, so each number lines up with its temperatures.
   fprintf(out, "%16s", "");
   for (int e = 0; e < no_v_elements; e++)
      if (needs_temperature(&v_elements[e])) fprintf(out, "%16d", v_elements[e].number);
   fputc('\n', out);
   write_record(out);
}

void check_text(const char *text) {
   FILE *check = check_stream();
   if (check != nullptr) fputs(text, check);
}

[[noreturn]] void damaged(const char *why) {
   stop_damaged_file("temperature", why);
}

// Line 1, then the numbers of the free-format body: lines of any length.
void read_body(FILE *in, _TempeartureData *d, int records, int n) {
   d->type = 0;
   d->input_type = 0;
   d->no_elements = n;
   // The spare entry keeps the size above zero when no element needs a temperature.
   d->ids = int_allocate((unsigned long)n + 1, "ids in set_temperature_data");
   for (int k = 0; k < n; k++)
      if (fscanf(in, "%d", &d->ids[k]) != 1 || d->ids[k] <= 0) damaged("an element number");
   d->time = real_allocate((unsigned long)records, "time in read_temperature");
   d->data = real_allocate((unsigned long)records * (unsigned long)n + 1, "tmp in read_temperature");
   int present = 0;
   for (; present < records; present++) {
      // A missing time ends the reading quietly, since an interrupted run may stop between
      // records. A record that has its time but lacks a value is treated as damage instead.
      if (fscanf(in, "%lf", &d->time[present]) != 1) break;
      for (int k = 0; k < n; k++)
         if (fscanf(in, "%lf", &d->data[(size_t)present * n + k]) != 1)
            damaged("a record is cut short");
   }
   if (present == 0) damaged("no record");
   if (present < records) {
      FILE *check = check_stream();
      if (check != nullptr)
         fprintf(check,
                 "**** Warning: file temperature holds %d of the %d records it announces.\n",
                 present, records);
   }
   // The count is the number of records read, not the number announced, so the rows left unfilled
   // in time and data are not counted as time points.
   d->no_steps = present;
   d->no_mat_ids = 0;
}

}  // namespace

_FFILE *open_temperature_file(int mode) {
   if (ffile_temperature == nullptr) ffile_temperature = ffile_create("temperature", TEXT_FILE);
   if (mode == 1) {
      FILE *out = ffile_open(ffile_temperature, "w");
      write_header(out);
      fflush(out);
   } else {
      ffile_open(ffile_temperature, "r");
   }
   return ffile_temperature;
}

void write_temperature_file() {
   if (ffile_temperature == nullptr || ffile_temperature->stream == nullptr) return;
   write_record(ffile_temperature->stream);
   fflush(ffile_temperature->stream);
}

void close_temperature_file() {
   if (ffile_temperature == nullptr) return;
   ffile_free(&ffile_temperature);
}

void read_temperature_file_for_post_processing() {
   _TempeartureData *d = create_temperature_data();
   FILE             *in = open_temperature_file(0)->stream;
   check_text("\n* Start temperature file *\n");
   int records = 0, n = 0, zero = 0;
   if (fscanf(in, "%d %d %d", &records, &n, &zero) != 3 || records <= 0 || n < 0)
      damaged("line 1");
   // Every number of the file takes 16 characters: no record count beyond
   // what the file can hold sizes anything.
   const long here = ftell(in);
   fseek(in, 0, SEEK_END);
   const double length = (double)ftell(in);
   fseek(in, here, SEEK_SET);
   if (16.0 * n > length) damaged("line 1");
   // A record takes 16 (n + 1) characters, the time included, and 1 is added against rounding
   // down. With n = 3 and 6400 characters the limit is 6400 / 64 + 1 = 101, so an announced 1000
   // becomes 101.
   const double fit = length / (16.0 * (n + 1)) + 1.0;
   if ((double)records > fit) records = (int)fit;
   // A record that already has IDs holds arrays from an earlier read, and they are released here
   // because read_body allocates new ones over the pointers.
   const bool fresh = d->ids == nullptr;
   if (!fresh) {
      FREE(&d->ids, "ids in set_temperature_data");
      FREE(&d->time, "time in read_temperature");
      FREE(&d->data, "data in read_temperature");
      FREE(&d->mat_ids, "time_ids in set_temperature_data");
   }
   read_body(in, d, records, n);
   check_text("* End temperature file *\n\n");
   // The order matters from here on: binding looks numbers up among sorted IDs, and it points
   // elements at slots that must already exist.
   sort_temperature_data();
   allocate_temperature_slots(n);
   bind_temperatures_by_number(no_v_elements, v_elements);
   initialize_temperature(nullptr);
   close_temperature_file();
   set_t_depend_sigma_curves();
}
