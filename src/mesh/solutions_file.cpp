// mesh/solutions_file.cpp
// Appends, replays and searches the step records of "solutions", and starts
// a run from a step of "old_solutions". The old run may have numbered its
// unknowns otherwise, so its values reach the current vector only through
// the stored table: entity by entity, term matched to term. Nothing read
// from the old file is trusted: counts, indexes, unknown numbers and record
// lengths are checked before they address memory, and every conflict stops
// the run, so a solution is never half-mapped silently.
#include "mesh/solutions_file.h"
#include "mesh/regular_mesh.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "material/material.h"
#include "mesh/field_values.h"
#include "mesh/network_potentials.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/sliding_faces.h"
#include "model/circuit.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/network.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"

static const unsigned long DOUBLE_BYTES = sizeof(double);
static const int           ENTRIES_PER_LINE = 5;

static int read_int(_FFILE *file, const char *item) {
   int value = 0;
   read_checked(&value, sizeof value, 1, file, item);
   return value;
}

static bool at_end(_FFILE *file) { return bytes_left_in_file(file) == 0; }

static void flush_file(_FFILE *file) {
   if (fflush(file->stream) != 0) stop_write_error(file);
}

// F: the analytic coils move, so every record carries its source vector.
static int moving_sources() { return calculation.coil_motion != 0 ? 1 : 0; }

static int no_coil_sources() {
   int count = 0;
   for (int k = 0; k < field_sources.no_field_sources; k++)
      if (field_sources.data[k].source_type == COIL_SOURCE) count++;
   return count;
}

// Rotor-mesh runs follow each record with the moving edges' combinations:
// a reader of the step installs them, a search passes over them.
static void pass_over_sliding_block(_FFILE *file) {
   if (calculation.rotor_motion != 0) skip_read_sliding_edge_potentials(file);
}
static bool sliding_block_history = false;
static void take_sliding_block(_FFILE *file) {
   if (calculation.rotor_motion != 0)
      input_sliding_edge_potentials(&sliding_faces, file, total_no_unknowns,
                                    sliding_block_history && calculation.TRANSIENT != 0);
}

void set_sliding_block_history(bool history) { sliding_block_history = history; }

// ---------------------------------------------------------------- writing

void file_solutions_write_3() {
   const int moving = moving_sources();
   const int words[2] = {moving, moving ? 1 : no_coil_sources()};
   blocked_write(words, sizeof(int), 2, ffile_solutions);
   flush_file(ffile_solutions);
}

void file_solutions_write_1(int step, double time, int n, const double *x, _FFILE *file) {
   blocked_write(&step, sizeof step, 1, file);
   blocked_write(&time, sizeof time, 1, file);
   if (n > 0) blocked_write(x, DOUBLE_BYTES, (unsigned long)n, file);
   flush_file(file);
}

void file_solutions_write_2(const double *x, int n) {
   if (n <= 0) return;
   blocked_write(x, DOUBLE_BYTES, (unsigned long)n, ffile_solutions);
   flush_file(ffile_solutions);
}

void DebugWrite_file_solutions(const double *x) {
   FILE *check = check_stream();
   if (check == nullptr) return;
   fprintf(check, "\nsolution\n");
   for (int k = 0; k < total_no_unknowns; k++) fprintf(check, "%30.15e\n", x[k]);
   fprintf(check, "\n");
   fflush(check);
}

// ------------------------------------------------------------ the table

static bool table_record_kind(int kind) {
   switch (kind) {
      case EDGE_RECORD:
      case NODE_RECORD:
      case SUFCUR_RECORD:
      case EPOTSUF_RECORD:
      case SOURCE_RECORD:
      case POWER_SUPPLY_RECORD:
      case NETWORK_RECORD:
      case CAPACITOR_RECORD:
      case TEMPSUF_RECORD:
      case MPOTSUF_RECORD: return true;
      default: return false;
   }
}

// A record of a kind no writer emits would be read as garbage from here
// on, so it is damage rather than something to pass over.
static int read_record_kind(_FFILE *file) {
   const int kind = read_int(file, "record kind");
   if (kind != END_RECORD && !table_record_kind(kind))
      stop_damaged_item(file, "record kind", "unknown");
   return kind;
}

_SOLUTIONS_HEADER pass_over_solutions_table(_FFILE *file) {
   blocked_rewind(file);
   int header[5];
   read_checked(header, sizeof(int), 5, file, "header");
   for (int k = 0; k < 3; k++)
      if (header[k] < 0) stop_damaged_item(file, "header", "count below 0");
   while (read_record_kind(file) != END_RECORD) {
      read_int(file, "record index");
      skip_a_potential(file);
   }
   return {header[0], header[1], header[2]};
}

void read_moving_source_words(_FFILE *file, int *moving, int *count) {
   int words[2];
   read_checked(words, sizeof(int), 2, file, "moving-source words");
   if (words[0] != 0 && words[0] != 1) stop_damaged_item(file, "moving-source flag", "not 0 or 1");
   if (words[1] < 0) stop_damaged_item(file, "source count", "below 0");
   *moving = words[0];
   *count = words[1];
}

// ---------------------------------------------------------------- replay

int file_solutions_skip(_FFILE *file, int *n) {
   const _SOLUTIONS_HEADER header = pass_over_solutions_table(file);
   *n = header.no_unknowns;
   return header.total_no_unknowns;
}

int file_solutions_read_4_1(int n, double *x) {
   if (post_file_out.AVERAGE == -2) post_file_out.AVERAGE = -1;
   if (!moving_sources() || n <= 0) return 1;
   _FFILE *file = ffile_solutions;
   if (at_end(file)) return 0;
   if (x != nullptr) read_checked(x, DOUBLE_BYTES, (unsigned long)n, file, "source vector");
   else skip_checked(file, DOUBLE_BYTES, (unsigned long)n, "source vector");
   return 1;
}

// Step number and time of the next record; false at the file's clean end.
static bool read_step_and_time(_FFILE *file, int *step, double *time) {
   if (at_end(file)) return false;
   *step = read_int(file, "step number");
   read_checked(time, sizeof *time, 1, file, "time");
   return true;
}

int file_solutions_read_4(int *step, double *time, int n, double *x) {
   if (!read_step_and_time(ffile_solutions, step, time)) return 0;
   if (n > 0) read_checked(x, DOUBLE_BYTES, (unsigned long)n, ffile_solutions, "solution");
   take_sliding_block(ffile_solutions);
   return 1;
}

int file_solutions_read_1(int *step, double *time, int n, double *x, _FFILE *file) {
   if (!read_step_and_time(file, step, time)) return 0;
   if (n > 0) read_checked(x, DOUBLE_BYTES, (unsigned long)n, file, "solution");
   return 1;
}

void file_solutions_read_3(double *x, int n) {
   if (n > 0) read_checked(x, DOUBLE_BYTES, (unsigned long)n, ffile_solutions, "solution");
}

int file_solutions_read_slide_motion() {
   if (calculation.TRANSIENT != 0) take_sliding_block(ffile_solutions);
   return 1;
}

// ---------------------------------------------------------------- search

// The step number of the next record, behind its source block; false at
// the file's clean end. A run stopped between a step's two appends leaves
// its source block without the step: that too is the end, as in replay.
static bool read_step_number(_FFILE *file, int moving, int s, int *step) {
   if (at_end(file)) return false;
   if (moving != 0 && s > 0) {
      skip_checked(file, DOUBLE_BYTES, (unsigned long)s, "source vector");
      if (at_end(file)) return false;
   }
   *step = read_int(file, "step number");
   return true;
}

static void print_step_read(const char *banner, int step, double time) {
   FILE *out = listing_stream();
   if (out == nullptr) return;
   fputs(banner, out);
   fprintf(out, "       time step no. = %d\n", step);
   fprintf(out, "       time          = %e\n\n", time);
   fflush(out);
}

[[noreturn]] static void stop_step_not_read(int last, int wanted) {
   error_message(
       "\n******** initial_solution cannot be read from file old_solutions %d, %d ************\n",
       last, wanted);
   EXIT(1);
}

void file_solutions_read_2(int wanted, int *found, double *time, int n, double *x, int s) {
   _FFILE *file = ffile_old_solutions;
   int     moving = 0, count = 0;
   read_moving_source_words(file, &moving, &count);
   const unsigned long length = n > 0 ? (unsigned long)n : 0;
   int                 last = -1;
   while (last < wanted) {
      int step = 0;
      if (!read_step_number(file, moving, s, &step)) {
         error_message("FREAD error!\n");
         stop_step_not_read(last, wanted);
      }
      if (step != wanted) {
         skip_checked(file, DOUBLE_BYTES, 1 + length, "solution");   // the time and the vector
         pass_over_sliding_block(file);
         last = step;
         continue;
      }
      read_checked(time, sizeof *time, 1, file, "time");
      read_checked(x, DOUBLE_BYTES, length, file, "solution");
      pass_over_sliding_block(file);
      *found = step;
      print_step_read("\n******** initial_solution is read from file old_solutions ************\n",
                      step, *time);
      return;
   }
   stop_step_not_read(last, wanted);
}

void file_solutions_read_2_1(int wanted, int *found, double *time, int n, double *x,
                             int record_length, int s, int moving, _FFILE *file) {
   if (wanted < 0) return;
   // the old run must give every current unknown a value
   if (record_length < n) stop_damaged_item(file, "solution", "shorter than the current one");
   for (;;) {
      const long start = ftell(file->stream);
      int        step = 0;
      if (!read_step_number(file, moving, s, &step)) return;
      if (step > wanted) {
         // left for the search of a later step, which starts at this record
         blocked_fseek(file, (unsigned long)start, SEEK_SET);
         return;
      }
      if (step < wanted) {
         skip_checked(file, DOUBLE_BYTES, 1 + (unsigned long)record_length, "solution");
         pass_over_sliding_block(file);
         continue;
      }
      read_checked(time, sizeof *time, 1, file, "time");
      if (n > 0) read_checked(x, DOUBLE_BYTES, (unsigned long)n, file, "solution");
      skip_checked(file, DOUBLE_BYTES, (unsigned long)(record_length - (n > 0 ? n : 0)),
                   "solution");
      pass_over_sliding_block(file);
      *found = step;
      print_step_read("\n******** previous_solution is read from file old_solutions ************\n",
                      step, *time);
      return;
   }
}

// --------------------------------------------------------------- restart

// The old solution of a restart: T unknowns of `width` doubles each.
struct _OLD_SOLUTION {
   const double *values;
   int           no_unknowns;   // T
   int           width;         // doubles per unknown as the current vector takes them
};

struct _STORED_TERM {
   int    kind;
   int    unknown;
   double coefficient;
};

static int read_term_count(_FFILE *file) {
   const int count = read_int(file, "term count");
   if (count < 0) stop_damaged_item(file, "term count", "below 0");
   return count;
}

static _STORED_TERM read_stored_term(_FFILE *file) {
   _STORED_TERM term;
   term.kind = read_int(file, "terms");
   term.unknown = read_int(file, "terms");
   read_checked(&term.coefficient, sizeof term.coefficient, 1, file, "terms");
   return term;
}

// The old value (width doubles) of a stored term's unknown.
static const double *old_value(_FFILE *file, const _OLD_SOLUTION &old, int unknown) {
   if (unknown < 1 || unknown > old.no_unknowns)
      stop_damaged_item(file, "terms", "unknown outside the stored solution");
   return old.values + (long)old.width * (unknown - 1);
}

static void put_at_first_unknown(const _POTENTIAL *map, const double *value, int width, double *x) {
   if (map == nullptr || map->no_variables == 0) return;
   const long at = (long)width * (map->variables[0].unknown - 1);
   for (int w = 0; w < width; w++) x[at + w] = value[w];
}

static void map_stored_onto(_FFILE *file, const _POTENTIAL *map, const _OLD_SOLUTION &old,
                            double *x, const char *conflict, int id) {
   if (set_new_potential_from_old(file, old.width, map, old.values, old.no_unknowns, x) != 0) {
      error_message(conflict, id);
      EXIT(1);
   }
}

// A power supply's map holds its one LOOP_CURRENT term.
static void restart_power_supply(_FFILE *file, const _OLD_SOLUTION &old, double *x) {
   const int      id = read_int(file, "record index");
   _POWER_SUPPLY *supply = circuit.on ? pointer_of_power_supply(id) : nullptr;
   if (supply == nullptr) {
      skip_a_potential(file);
      return;
   }
   const int count = read_term_count(file);
   if (count == 0) return;
   const _STORED_TERM term = count == 1 ? read_stored_term(file) : _STORED_TERM{-1, 0, 0.0};
   if (term.kind != LOOP_CURRENT) {
      error_message("Power supply data in old_solutions is conflict for Power supply No.%d.\n", id);
      EXIT(1);
   }
   const double *value = old_value(file, old, term.unknown);
   if (supply->type == 1) put_at_first_unknown(supply->potential, value, old.width, x);
   else if (calculation.AC == 0 && listing_stream() != nullptr)
      fprintf(listing_stream(), "Initial current of Power supply No.%d should be %13.5e A.\n", id,
              value[0]);
}

static _NETWORK_ELEMENT *independent_element_with_map(int id) {
   if (network == nullptr) return nullptr;
   for (const _LINKABLE *c = get_first(&network->independent_elements); c != nullptr;
        c = get_next(c)) {
      _NETWORK_ELEMENT *element = static_cast<_NETWORK_ELEMENT *>(get_value(c));
      const _POTENTIAL *map = element->potential;
      if (element->ID == id && map != nullptr && map->no_variables > 0) return element;
   }
   return nullptr;
}

// The element's loop current is the signed sum of the old loop currents.
static void restart_network_element(_FFILE *file, const _OLD_SOLUTION &old, double *x) {
   const int         id = read_int(file, "record index");
   _NETWORK_ELEMENT *element = independent_element_with_map(id);
   if (element == nullptr) {
      skip_a_potential(file);
      return;
   }
   const int count = read_term_count(file);
   double    sum[2] = {0.0, 0.0};
   for (int k = 0; k < count; k++) {
      const _STORED_TERM term = read_stored_term(file);
      if (term.kind != LOOP_CURRENT) {
         error_message("Network element data in old_solutions is conflict for No.%d.\n", id);
         EXIT(1);
      }
      const double *value = old_value(file, old, term.unknown);
      for (int w = 0; w < old.width; w++) sum[w] += term.coefficient * value[w];
   }
   put_at_first_unknown(element->potential, sum, old.width, x);
}

static void restart_capacitor(_FFILE *file, const _OLD_SOLUTION &old, double *x) {
   const int               id = read_int(file, "record index");
   const _NETWORK_ELEMENT *element = get_network_element_with_ID(id);
   if (element == nullptr) {
      skip_a_potential(file);
      return;
   }
   map_stored_onto(file, capacitor_potential_of(element), old, x,
                   "Capacitor voltage data in old_solutions is conflict for Elem No.%d.\n", id);
}

// Walks the old table (the file behind its five header words) and maps
// every stored map onto the current one of the same entity.
static void map_old_table(_FFILE *file, const _OLD_SOLUTION &old, double *x) {
   for (;;) {
      const int kind = read_record_kind(file);
      switch (kind) {
         case EDGE_RECORD: {
            const int k = read_record_index(
                file, no_edges,
                "Edge number %d in file old_solutions is greater than no_edges %d.\n");
            map_stored_onto(file, edges[k].potential, old, x,
                            "Edge data in old_solutions is conflict for Edge No.%d.\n", k);
            break;
         }
         case NODE_RECORD: {
            const int k = read_record_index(
                file, no_nodes, "Node number %d in file potentials is greater than no_nodes %d\n");
            map_stored_onto(file, nodes[k].potential, old, x,
                            "Node data in old_solutions is conflict for Node No.%d.\n", k);
            break;
         }
         case POWER_SUPPLY_RECORD: restart_power_supply(file, old, x); break;
         case NETWORK_RECORD: restart_network_element(file, old, x); break;
         case CAPACITOR_RECORD: restart_capacitor(file, old, x); break;
         case END_RECORD: return;
         default:
            read_int(file, "record index");
            skip_a_potential(file);
      }
   }
}

// The instantaneous value at phase p of the complex values stored in place.
static void take_phase(double *values, int no_unknowns, double phase) {
   const double c = cos(phase), s = sin(phase);
   for (long i = 0; i < no_unknowns; i++) values[i] = values[2 * i] * c - values[2 * i + 1] * s;
}

// Reads the wanted step of "old_solutions" and sets x from it; returns the
// old no_unknowns. width: doubles per current unknown; stored: doubles per
// old unknown.
static int restart_from_old_solutions(int n, int width, int stored, double *time, double *x) {
   _FFILE *file = ffile_old_solutions;
   ffile_open(file, "r");
   const _SOLUTIONS_HEADER header = pass_over_solutions_table(file);
   const int               T = header.total_no_unknowns;
   if (initial_solution_type == 3 && T < n)
      stop_damaged_item(file, "solution", "shorter than the current one");
   const long record_length = (long)stored * T;
   if (record_length > INT_MAX) stop_damaged_item(file, "solution", "longer than a record can be");
   // Before the buffer is made, a file that holds records must hold one of
   // this length; one without any is left to the search to report.
   const bool has_records = bytes_left_in_file(file) > 2 * sizeof(int);
   if (has_records)
      require_bytes_left(file, DOUBLE_BYTES, (unsigned long)record_length, "solution");
   double *old_solution =
       real_allocate(has_records ? (unsigned long)record_length + 1 : 1, "old_solution");
   int found = -1;
   file_solutions_read_2(initial_solution_no, &found, time, (int)record_length, old_solution,
                         header.no_source_variables);
   if (initial_solution_type == 1 && calculation.AC == 0)
      take_phase(old_solution, T, initial_solution_phase);
   blocked_rewind(file);
   skip_checked(file, sizeof(int), 5, "header");
   if (initial_solution_type == 3) {
      for (long k = 0; k < (long)n * stored; k++) x[k] = old_solution[k];
   } else {
      map_old_table(file, _OLD_SOLUTION{old_solution, T, width}, x);
   }
   ffile_close(file);
   FREE(&old_solution, "old_solution");
   return header.no_unknowns;
}

// Initial currents given in the input override what a restart brought.
static void set_given_initial_currents(double *x) {
   if (circuit.on) {
      for (int k = 0; k < circuit.no_power_supplies; k++) {
         const _POWER_SUPPLY &supply = circuit.power_supplies[k];
         if (supply.type == 1 && supply.current != NO_INITIAL_CURRENT)
            put_at_first_unknown(supply.potential, &supply.current, 1, x);
      }
   } else if (network != nullptr) {
      set_initial_solution_of_network(x);
   }
}

static void start_solutions_file() {
   ffile_open(ffile_solutions, "w");
   output_potentials(ffile_solutions);
   file_solutions_write_3();
}

// A static continuation of the same unknowns (type 3) starts from zero;
// otherwise the step of "old_solutions" is read when one is asked for.
static bool continues_without_reading(int type) {
   return type == 3 && calculation.STATIC != 0 && !PlayModelFlag;
}

static int read_the_initial_solution(int n, double *time, double *x) {
   const int type = initial_solution_type;
   const int width = calculation.AC != 0 ? 2 : 1;
   const int stored = type == 1 ? 2 : type == 3 ? width : 1;
   // Each old value is read as width doubles; fewer stored per unknown would
   // read past the old record (the card check keeps AC restarts at type 1).
   if (initial_solution_no != -1 && stored < width)
      stop_damaged_item(ffile_old_solutions, "solution", "narrower than the current one");
   for (long k = 0; k < (long)n * width; k++) x[k] = 0.0;
   if (type == 2 && initial_solution_multi != 0) {
      create_regular_mesh();
      // The stored potentials cover the regular meshes' edges only; the
      // first solve starts them from these values (the rest as usual).
      seeded_unknowns.assign(width == 1 ? (size_t)n : 0, 0);
      input_regular_mesh_potential(x, initial_solution_multi,
                                   seeded_unknowns.empty() ? nullptr : seeded_unknowns.data());
      return 0;
   }
   if (initial_solution_no == -1) return 0;
   return restart_from_old_solutions(n, width, stored, time, x);
}

int set_initial_solution2(int n, double *time, double *x) {
   if (continues_without_reading(initial_solution_type)) {
      start_solutions_file();
      return 0;
   }
   const int old_no_unknowns = read_the_initial_solution(n, time, x);
   if (calculation.TRANSIENT != 0) set_given_initial_currents(x);
   start_solutions_file();
   return old_no_unknowns;
}

void read_initial_solution(int n, double *x) {
   double time = 0.0;
   if (continues_without_reading(initial_solution_type)) {
      const int width = calculation.AC != 0 ? 2 : 1;
      for (long k = 0; k < (long)n * width; k++) x[k] = 0.0;
      return;
   }
   read_the_initial_solution(n, &time, x);
}

// -------------------------------------------------------------- listings

// Five entries per line; the count goes on from one table to the next.
static void print_entry(FILE *out, int number, double value, int *no_entries) {
   if (*no_entries > 0 && *no_entries % ENTRIES_PER_LINE == 0) fputc('\n', out);
   fprintf(out, " %4d: %11.4e ", number, value);
   ++*no_entries;
}

void print_A_on_edges(EDGE_VALUE A_on_edge) {
   FILE *out = listing_stream();
   if (out == nullptr) return;
   fputs("***    A ( Line integral of magnetic vector potential along edges )  (Tm)       "
         "************\n",
         out);
   fputs("   No.      A         No.      A         No.      A         No.      A         No.      "
         "A         \n",
         out);
   int no_entries = 0;
   for (int k = 0; k < no_edges; k++) {
      const double value = A_on_edge(&edges[k]);
      if (value != 0.0) print_entry(out, k + 1, value, &no_entries);
   }
   fputs("\n\n\n", out);
}

void print_V_at_nodes(NODE_VALUE V_at_node, NODE_VALUE gauge_at_node) {
   FILE *out = listing_stream();
   if (out == nullptr) return;
   fputs("***    V (  Electric scalar potential at nodes    )  (Volt)     "
         "*********************************\n",
         out);
   fputs("   No.      V         No.      V         No.      V         No.      V         No.      "
         "V         \n",
         out);
   int no_entries = 0;
   for (int k = 0; k < no_nodes; k++) {
      const double value = V_at_node(&nodes[k]);
      if (value != 0.0) print_entry(out, nodes[k].number, value, &no_entries);
   }
   fputs("\n\n\n", out);
   fputs("***    Gauge (  Gauge variable at nodes    )  (-)     "
         "*********************************\n",
         out);
   fputs("   No.      C         No.      C         No.      C         No.      C         No.      "
         "C         \n",
         out);
   for (int k = 0; k < no_nodes; k++) {
      const double value = gauge_at_node(&nodes[k]);
      if (value != 0.0) print_entry(out, nodes[k].number, value, &no_entries);
   }
   fputs("\n\n\n", out);
}

static double A_without_source(const _EDGE *edge) { return A_on_an_edge(0, edge); }
static double V_of_solution(const _NODE *node) { return V_at_a_node(node, 0.0); }

void print_A_on_edges() { print_A_on_edges(A_without_source); }
void print_V_at_nodes() { print_V_at_nodes(V_of_solution, Gauge_variable_at_a_node); }
