// utility/files.cpp
// The file table and the open and close of its records. A record's state
// says which direction it is open in; reopening in the same direction rewinds,
// reopening in the other direction closes and opens anew so that no write is
// lost to a stream of the wrong mode.
#include "utility/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/write_behind.h"

const char *run_directory = "";
const char *name_control_input = "input";

_FFILE *ffile_control_input, *ffile_check, *ffile_mesh_gen, *ffile_mesh_data,
    *ffile_element_h_matrices, *ffile_element_hi_matrices, *ffile_element_c_matrices,
    *ffile_element_e_matrices, *ffile_element_q_matrices, *ffile_system_matrices,
    *ffile_r_matrix, *ffile_t_matrix, *ffile_source_matrix, *ffile_solutions,
    *ffile_old_solutions, *ffile_print_out, *ffile_potentials, *ffile_load_vector, *ffile_tmp,
    *ffile_history, *ffile_fcheck, *ffile_flux, *ffile_motion, *ffile_cyclic_source,
    *ffile_PSIM, *ffile_log;
namespace ffile {
_FFILE *print_json;
}

_FFILE *ffile_post_geom, *ffile_post_b_surf, *ffile_post_tr_inter, *ffile_post_current,
    *ffile_post_magnetic, *ffile_post_magnetization, *ffile_post_forceJB, *ffile_post_force,
    *ffile_post_torque_to_nodes, *ffile_post_disp, *ffile_post_elem, *ffile_post_s_current,
    *ffile_post_heat, *ffile_post_s_heat, *ffile_post_electric, *ffile_post_iron_loss,
    *ffile_post_coil_current, *ffile_post_coil_force, *ffile_post_b_integ;

static char alloc_out_name[] = "alloc_out";
_FFILE ffile_alloc_out = {nullptr, alloc_out_name, TEXT_FILE, FFILE_CLOSED, nullptr, nullptr,
                          0, 327600, 0, 0, 0, 0};

static const int default_buffer_size = 327600;

struct _FFILE_SLOT {
   _FFILE       **record;
   const char    *name;   // null: the control input, named on the command line
   TEXT_OR_BINARY kind;
};

static const _FFILE_SLOT standing_files[] = {
   {&ffile_control_input, nullptr, TEXT_FILE},
   {&ffile_check, "check", TEXT_FILE},
   {&ffile_mesh_gen, "2D_to_3D", TEXT_FILE},
   {&ffile_mesh_data, "mesh_data", BINARY_FILE},
   {&ffile_element_h_matrices, "element_h_matrices", BINARY_FILE},
   {&ffile_element_hi_matrices, "element_hi_matrices", BINARY_FILE},
   {&ffile_element_c_matrices, "element_c_matrices", BINARY_FILE},
   {&ffile_element_e_matrices, "element_e_matrices", BINARY_FILE},
   {&ffile_element_q_matrices, "element_q_matrices", BINARY_FILE},
   {&ffile_system_matrices, "system_matrices", BINARY_FILE},
   {&ffile_r_matrix, "system_r_matrix", BINARY_FILE},
   {&ffile_t_matrix, "system_t_matrix", BINARY_FILE},
   {&ffile_source_matrix, "source_matrix", BINARY_FILE},
   {&ffile_solutions, "solutions", BINARY_FILE},
   {&ffile_old_solutions, "old_solutions", BINARY_FILE},
   {&ffile_print_out, "output", TEXT_FILE},
   {&ffile::print_json, "output.json", TEXT_FILE},
   {&ffile_potentials, "potentials", BINARY_FILE},
   {&ffile_load_vector, "load_vector", BINARY_FILE},
   {&ffile_tmp, "tmp", TEXT_FILE},
   {&ffile_history, "history", TEXT_FILE},
   {&ffile_fcheck, "fcheck", TEXT_FILE},
   {&ffile_flux, "flux", TEXT_FILE},
   {&ffile_motion, "motion", TEXT_FILE},
   {&ffile_cyclic_source, "cyclic_source", BINARY_FILE},
   {&ffile_PSIM, "PSIMout", TEXT_FILE},
   {&ffile_log, "zdl.log", TEXT_FILE},
};

static const _FFILE_SLOT post_files[] = {
   {&ffile_post_geom, "post_geom", TEXT_FILE},
   {&ffile_post_b_surf, "boundary_surface", TEXT_FILE},
   {&ffile_post_tr_inter, "t_r_interface", TEXT_FILE},
   {&ffile_post_current, "current", TEXT_FILE},
   {&ffile_post_magnetic, "magnetic", TEXT_FILE},
   {&ffile_post_magnetization, "magnetization", TEXT_FILE},
   {&ffile_post_forceJB, "force_J_B", TEXT_FILE},
   {&ffile_post_force, "force", TEXT_FILE},
   {&ffile_post_torque_to_nodes, "torque_to_nodes", TEXT_FILE},
   {&ffile_post_disp, "disp", TEXT_FILE},
   {&ffile_post_elem, "elem", TEXT_FILE},
   {&ffile_post_s_current, "surface_current", TEXT_FILE},
   {&ffile_post_heat, "heat", TEXT_FILE},
   {&ffile_post_s_heat, "surface_heat", TEXT_FILE},
   {&ffile_post_electric, "electric", TEXT_FILE},
   {&ffile_post_iron_loss, "iron_loss", TEXT_FILE},
   {&ffile_post_coil_current, "COIL_current", TEXT_FILE},
   {&ffile_post_coil_force, "COIL_force", TEXT_FILE},
   {&ffile_post_b_integ, "B_integ", TEXT_FILE},
};

static long opens_before_failure = -1;

void fail_file_open_after(long n) { opens_before_failure = n < 0 ? -1 : n; }

static FILE *open_in_run_directory(const char *name, const char *mode) {
   if (opens_before_failure >= 0 && opens_before_failure-- == 0) return nullptr;
   const std::string path = std::string(run_directory) + name;
   return fopen(path.c_str(), mode);
}

// A work file written anew replaces the old one instead of truncating it:
// cutting a file whose pages the kernel is still writing out waits for the
// disk (and the file system flushes a file rewritten after a cut when it
// is closed), while a new file's pages only fill the page cache. A reader
// still holding the old file keeps it whole. Only a plain file is replaced:
// a link, pipe or device put in its place stays what it is.
bool cut_at_position(FILE *stream) {
   if (fflush(stream) != 0) return false;
   const off_t end = ftello(stream);
   return end >= 0 && ftruncate(fileno(stream), end) == 0;
}

static bool plain_file(const char *name) {
   const std::string path = std::string(run_directory) + name;
   struct stat old;
   return lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
}

static void remove_old_work_file(const _FFILE *f, const char *mode) {
   if (f->text_or_binary != BINARY_FILE || mode[0] != 'w' || !plain_file(f->name)) return;
   unlink((std::string(run_directory) + f->name).c_str());
}

FILE *fopen_dir(const char *name, const char *mode) { return open_in_run_directory(name, mode); }

volatile sig_atomic_t check_descriptor = -1;

FILE *check_stream() {
   if (ffile_check == nullptr || ffile_check->state != FFILE_WRITING) return nullptr;
   return ffile_check->stream;
}

_FFILE *ffile_create(const char *name, TEXT_OR_BINARY kind) {
   _FFILE *f = static_cast<_FFILE *>(CALLOC(1, sizeof(_FFILE), "ffile"));
   f->name = static_cast<char *>(CALLOC(strlen(name) + 1, 1, "ffile->name"));
   strcpy(f->name, name);
   f->text_or_binary = kind;
   f->state = FFILE_CLOSED;
   f->buffer_size = default_buffer_size;
   return f;
}

static int direction_of(const char *mode) { return mode[0] == 'r' ? FFILE_READING : FFILE_WRITING; }

// The card reader keeps its own copy of the check stream: one that is being
// closed is taken from it, so that nothing written after the close (by an
// exit handler after a stop) goes into a stream that no longer exists.
static void forget_closed_check_stream(FILE *stream) {
   if (ZDLIO::checkfout_ == stream) ZDLIO::setCheckFile(nullptr);
}

// Detaches the stream before closing so that a stop inside the report (which
// closes the check file again) never sees a half-closed record.
static int close_stream(_FFILE *f) {
   FILE *stream = f->stream;
   const int was_writing = f->state == FFILE_WRITING;
   const bool cut = was_writing && f->over_old_bytes;
   if (f == ffile_check) check_descriptor = -1;
   forget_closed_check_stream(stream);
   f->stream = nullptr;
   f->state = FFILE_CLOSED;
   f->over_old_bytes = 0;
   const bool cut_failed = cut && !cut_at_position(stream);
   const int failed = fclose(stream) != 0 || cut_failed;
   return was_writing && failed;
}

static bool is_open(const _FFILE *f) {
   return f != nullptr && (f->state == FFILE_READING || f->state == FFILE_WRITING);
}

void ffile_close(_FFILE *f) {
   if (writes_behind(f)) return close_behind(f);
   if (!is_open(f)) return;
   if (close_stream(f)) stop_write_error(f);
}

void ffile_close_quietly(_FFILE *f) {
   if (f != nullptr) wait_for_writer_quietly(f);
   if (is_open(f)) close_stream(f);
}

void ffile_free(_FFILE **f) {
   if (*f == nullptr) return;
   ffile_close_quietly(*f);
   if (*f != &ffile_alloc_out) {
      FREE(&(*f)->name, "ffile->name");
      FREE(f, "ffile");
   }
   *f = nullptr;
}

// The check file is written unbuffered: a stop that leaves past stdio (the
// fatal-signal handler's _exit, a sanitizer's report) finds every byte
// written before it in the file, in order, a line still unfinished (a
// reader's header waiting for its card) included, and the handler's own
// line follows it instead of overtaking it. The check file is small beside
// the cost of a lost line.
static void track_check_file(FILE *stream) {
   setvbuf(stream, nullptr, _IONBF, 0);
   check_descriptor = fileno(stream);
}

static FILE *open_record(_FFILE *f, const char *mode, bool required) {
   wait_for_writer(f);   // the file is whole before it is opened again
   if (f->state == FFILE_UNUSED) {
      f->stream = nullptr;
      return nullptr;
   }
   if (is_open(f)) {
      if (f->state == direction_of(mode)) {
         blocked_rewind(f);
         f->card_count = 0;
         return f->stream;
      }
      ffile_close(f);
   }
   remove_old_work_file(f, mode);
   FILE *stream = open_in_run_directory(f->name, mode);
   if (stream == nullptr) {
      if (!required) return nullptr;
      error_message("****  file %s cannot be opened **** \n", f->name);
      EXIT(1);
   }
   f->stream = stream;
   f->state = direction_of(mode);
   f->card_count = 0;
   if (f == ffile_check) track_check_file(stream);
   return stream;
}

FILE *ffile_open(_FFILE *f, const char *mode) { return open_record(f, mode, true); }

FILE *ffile_open2(_FFILE *f, const char *mode) { return open_record(f, mode, false); }

FILE *ffile_open_over(_FFILE *f) {
   const bool reopened = is_open(f) && f->state == FFILE_WRITING;
   if (reopened || f->state == FFILE_UNUSED || f->text_or_binary != BINARY_FILE ||
       !plain_file(f->name))
      return ffile_open(f, "w");
   wait_for_writer(f);
   if (is_open(f)) ffile_close(f);
   FILE *stream = open_in_run_directory(f->name, "r+");
   if (stream == nullptr) {
      error_message("****  file %s cannot be opened **** \n", f->name);
      EXIT(1);
   }
   f->stream = stream;
   f->state = FFILE_WRITING;
   f->card_count = 0;
   f->over_old_bytes = 1;
   return stream;
}

static void make_records(const _FFILE_SLOT *slots, int no_slots) {
   for (int k = 0; k < no_slots; k++) {
      const char *name = slots[k].name ? slots[k].name : name_control_input;
      ffile_free(slots[k].record);
      *slots[k].record = ffile_create(name, slots[k].kind);
   }
}

void ffile_set() {
   make_records(standing_files, sizeof standing_files / sizeof standing_files[0]);
}

void ffile_post_set(file_type format) {
   const int no_post_files = sizeof post_files / sizeof post_files[0];
   make_records(post_files, no_post_files);
   if (format != HDF5_POST_FORMAT) return;
   // The HDF5 writer keeps every quantity in its own two files.
   for (int k = 0; k < no_post_files; k++) (*post_files[k].record)->state = FFILE_UNUSED;
}

_FFILE *get_KORVA_mesh_ffile(int i) {
   if (i == 0) return ffile_create("pre_geom", TEXT_FILE);
   if (i == 1) return ffile_create("rotor_mesh", TEXT_FILE);
   const std::string name = "rotor_mesh" + std::to_string(i);
   return ffile_create(name.c_str(), TEXT_FILE);
}

FILE *open_alloc_file() {
   file_alloc_out = ffile_open(&ffile_alloc_out, "w+");
   return file_alloc_out;
}

void stop_write_error(const _FFILE *f) {
   error_message("****  file %s write error **** \n", f->name);
   EXIT(1);
}

void stop_read_error(const _FFILE *f) {
   error_message("****  file %s read error **** \n", f->name);
   EXIT(1);
}

FILE *listing_stream() {
   if (ffile_print_out == nullptr || ffile_print_out->state != FFILE_WRITING) return nullptr;
   return ffile_print_out->stream;
}
