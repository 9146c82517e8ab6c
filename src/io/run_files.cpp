// io/run_files.cpp
// The start and the end of a run's files. "output" and "output.json" are
// opened before "check", so a failure to open them is reported on standard
// error only. The file table is released at the end so that a stop after
// close_files finds no dangling record.
#include <cstring>
#include <string>

#include "io/ZDLHDF5.h"
#include "json/libZDLOJson.h"
#include "utility/clock.h"
#include "utility/files.h"
#include "utility/release.h"

char start_time[26], end_time[26];

double utime_pre_processing, stime_pre_processing, utime_make_system_matrices,
    stime_make_system_matrices, utime_pre_conditioning, stime_pre_conditioning,
    utime_solve_equation, stime_solve_equation, utime_post_processing, stime_post_processing;

void open_files() {
   asc_date_and_time(start_time);
   end_time[0] = '\0';
   ffile_set();
   ffile_open(ffile_print_out, "w");
   ffile_open(ffile::print_json, "w");
   initZDLOJson();
   ffile_open(ffile_check, "w");
   print_title(ffile_print_out->stream, start_time);
   fflush(ffile_print_out->stream);
   start_log_file();
}

static void print_time_row(FILE *out, const char *name, double user, double system) {
   fprintf(out, "*                      %-33s%10.1f : %10.1f                 *\n", name, user,
           system);
}

static void print_cpu_times(FILE *out) {
   const struct {
      const char *name;
      double user, system;
   } rows[] = {
      {"Input, Pre-processing", utime_pre_processing, stime_pre_processing},
      {"Matrix making", utime_make_system_matrices, stime_make_system_matrices},
      {"Pre-conditioning", utime_pre_conditioning, stime_pre_conditioning},
      {"Equation solving", utime_solve_equation, stime_solve_equation},
      {"Post-processing", utime_post_processing, stime_post_processing},
   };
   double total_user = 0.0, total_system = 0.0;
   for (const auto &row : rows) {
      total_user += row.user;
      total_system += row.system;
   }
   static const char rule[] =
       "*************************************************************************************************\n";
   static const char blank[] =
       "*                                                                                               *\n";
   fputs(rule, out);
   fputs(blank, out);
   fputs("*                     CPU Times                               second                            *\n",
         out);
   print_time_row(out, "TOTAL", total_user, total_system);
   for (const auto &row : rows) print_time_row(out, row.name, row.user, row.system);
   fputs(blank, out);
   fputs(rule, out);
   fputs("\n", out);
}

static void print_start_and_end(FILE *out) {
   fputs("                               **********  Start Time  **********\n\n", out);
   fprintf(out, "                                   %s\n", start_time);
   fputs("                               **********  End  Time  **********\n\n", out);
   fprintf(out, "                                   %s", end_time);
}

// The records released at the end, in this order; the others (the flux file,
// the run log and most post files) are left to the end of the process.
static _FFILE **const released_records[] = {
   &ffile_control_input, &ffile_check, &ffile_mesh_gen, &ffile_mesh_data,
   &ffile_element_h_matrices, &ffile_element_hi_matrices, &ffile_element_c_matrices,
   &ffile_element_e_matrices, &ffile_element_q_matrices, &ffile_system_matrices,
   &ffile_r_matrix, &ffile_t_matrix, &ffile_source_matrix, &ffile_solutions,
   &ffile_old_solutions, &ffile_print_out, &ffile::print_json, &ffile_post_geom,
   &ffile_post_torque_to_nodes, &ffile_potentials, &ffile_load_vector, &ffile_tmp,
   &ffile_history, &ffile_fcheck, &ffile_post_elem, &ffile_motion, &ffile_cyclic_source,
   &ffile_PSIM,
};

static void release_record(_FFILE **record) {
   if (*record == nullptr) return;
   ffile_close(*record);   // a lost write still stops the run here
   ffile_free(record);
}

void close_files() {
   FILE *out = ffile_print_out->stream;
   fflush(out);
   asc_date_and_time(end_time);
   print_cpu_times(out);
   print_start_and_end(out);
   end_log_file();
   // A job that writes the HDF5 mesh file but no results never reaches
   // ffile::close: its last writes are flushed here, where a lost one still
   // stops the run, not at exit, where it would pass unseen.
   quit_HDF5();
   for (_FFILE **record : released_records) release_record(record);
   ffile_close(&ffile_alloc_out);
}

namespace ffile {
void close(file_type format) {
   if (print_json != nullptr) {
      const std::string document = toJSONZDLOJson("%18.11e");
      if (print_json->stream != nullptr &&
          fwrite(document.data(), 1, document.size(), print_json->stream) != document.size())
         stop_write_error(print_json);
      release_record(&print_json);
   }
   if (format == HDF5_POST_FORMAT) quit_HDF5();
}
}   // namespace ffile
