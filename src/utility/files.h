// utility/files.h
// The file table: one record per file the system reads or writes, opened and
// closed only here. Opening puts the run directory in front of the name with
// no separator, stops the run when a required file cannot be opened, and
// reopening an open file in the same direction starts it again from the top.
#ifndef ZENDREL_UTILITY_FILES_H
#define ZENDREL_UTILITY_FILES_H

#include <csignal>
#include <cstdio>

typedef int TEXT_OR_BINARY;
enum { TEXT_FILE = 0, BINARY_FILE = 1 };

enum {
   FFILE_CLOSED  = 0,
   FFILE_READING = 1,   // opened with a mode beginning with "r"
   FFILE_WRITING = 2,   // opened for writing or appending
   FFILE_UNUSED  = 3,   // never opened: a post file the chosen format does not write
};

typedef int file_type;   // the post format code of the POST_DATA_FILE card
enum { HDF5_POST_FORMAT = 100 };

struct _FFILE {
   FILE          *stream;
   char          *name;            // as given, without the run directory
   TEXT_OR_BINARY text_or_binary;
   int            state;           // FFILE_CLOSED ... FFILE_UNUSED
   char          *buffer;          // buffered transfer is never switched on
   char          *buffer_position;
   long           buffer_left;
   int            buffer_size;
   int            blocked;
   int            card_count;      // lines read by the card reader since the last open
   int            written_behind;  // its writes go to a writer thread (write_behind)
   int            over_old_bytes;  // opened by ffile_open_over: cut to its writes when closed
};

extern const char *run_directory;       // "" unless -d is given; no separator added
extern const char *name_control_input;  // "input" unless -f is given

// The standing files, made by ffile_set.
extern _FFILE *ffile_control_input, *ffile_check, *ffile_mesh_gen, *ffile_mesh_data,
    *ffile_element_h_matrices, *ffile_element_hi_matrices, *ffile_element_c_matrices,
    *ffile_element_e_matrices, *ffile_element_q_matrices, *ffile_system_matrices,
    *ffile_r_matrix, *ffile_t_matrix, *ffile_source_matrix, *ffile_solutions,
    *ffile_old_solutions, *ffile_print_out, *ffile_potentials, *ffile_load_vector,
    *ffile_tmp, *ffile_history, *ffile_fcheck, *ffile_flux, *ffile_motion,
    *ffile_cyclic_source, *ffile_PSIM, *ffile_log;
namespace ffile {
extern _FFILE *print_json;   // "output.json"
}

// The post files, made by ffile_post_set once the post format is known.
extern _FFILE *ffile_post_geom, *ffile_post_b_surf, *ffile_post_tr_inter, *ffile_post_current,
    *ffile_post_magnetic, *ffile_post_magnetization, *ffile_post_forceJB, *ffile_post_force,
    *ffile_post_torque_to_nodes, *ffile_post_disp, *ffile_post_elem, *ffile_post_s_current,
    *ffile_post_heat, *ffile_post_s_heat, *ffile_post_electric, *ffile_post_iron_loss,
    *ffile_post_coil_current, *ffile_post_coil_force, *ffile_post_b_integ;

extern _FFILE ffile_alloc_out;   // "alloc_out", opened only by open_alloc_file

_FFILE *ffile_create(const char *name, TEXT_OR_BINARY kind);
FILE   *ffile_open(_FFILE *f, const char *mode);    // stops the run on failure
FILE   *ffile_open2(_FFILE *f, const char *mode);   // null on failure, silently
// Opens a work file that is written forward and whole at every pass for
// writing over its old bytes: the pages the kernel holds for them are used
// again instead of being freed and taken anew, which on a rewrite costs a
// fraction of a fresh file. The file is cut to what was written when it is
// closed. A file that is missing, or not a plain file, is opened as by "w".
FILE   *ffile_open_over(_FFILE *f);
// Flushes a stream and cuts its file at the stream's position; false when
// either fails.
bool    cut_at_position(FILE *stream);
void    ffile_close(_FFILE *f);                     // stops the run when a write is lost
void    ffile_close_quietly(_FFILE *f);             // the same, ignoring errors (for EXIT)
void    ffile_free(_FFILE **f);                     // closes and frees a record
FILE   *fopen_dir(const char *name, const char *mode);
void    ffile_set();
void    ffile_post_set(file_type format);
_FFILE *get_KORVA_mesh_ffile(int i);
FILE   *open_alloc_file();

// The check stream when the check file is open, else null; and its file
// descriptor (-1 when closed) for the fatal-signal handler, which may not
// touch stdio.
FILE *check_stream();
extern volatile sig_atomic_t check_descriptor;

// Stops the run with "file ... write error" or "file ... read error".
[[noreturn]] void stop_write_error(const _FFILE *f);
[[noreturn]] void stop_read_error(const _FFILE *f);

// Test hook: after n more opens succeed, the next one fails as if fopen had.
void fail_file_open_after(long n);

// The start and end of a run's files: the listing "output" with its banner
// and CPU-time table, "output.json", "check", and the run log lines.
void open_files();
void close_files();
namespace ffile {
// Writes the JSON summary to "output.json" (once per run) and ends the HDF5
// files of the HDF5 post format.
void close(file_type format);
}

// The run's start and end times, in the asctime layout with a line feed.
extern char start_time[26], end_time[26];

// Phase times in whole seconds, stored by the program entry after each
// phase; the system ("stime") values are always 0.
extern double utime_pre_processing, stime_pre_processing, utime_make_system_matrices,
    stime_make_system_matrices, utime_pre_conditioning, stime_pre_conditioning,
    utime_solve_equation, stime_solve_equation, utime_post_processing, stime_post_processing;

// The shared run log: one START line when the files are opened, one END line
// when they are closed. A log that cannot be written costs a warning in
// check, never the run.
void start_log_file();
void end_log_file();
void getPathForLog(char *out, size_t out_size);
void getPath(char *out, size_t out_size);
void getUsername(char *out, size_t out_size);
void getUser(char *out, size_t out_size);

// The listing "output" when it is open for writing, else null: solves of
// auxiliary systems may run before it is.
FILE *listing_stream();

#endif
