// source/load_vector_file.cpp
// The work file "load_vector": one record of the unknown count, every
// source's series number and sparse load vector (with a COIL source's edge
// potentials), then the resistances and the inductance matrix, or in runs
// with given potentials their matrix. It is read back into a table built
// from the same SOURCE block and a numbering of the same size; every count
// and index is checked, so a file of another run, cut or altered, stops
// the run instead of feeding wrong values.
#include <cstdint>

#include "matrix/sparse_vector.h"
#include "mesh/potentials_file.h"
#include "model/circuit.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/external_field.h"
#include "source/source_load_vectors.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"

// Electrostatic, current-conduction and heat runs keep the given-potential
// matrix in place of the resistances and inductances they do not have.
static bool given_potential_matrix_stored() {
   return calculation.static_type != 0 || calculation.heat_conduction != 0 ||
          no_given_potentials != 0;
}

static unsigned long square(int m) { return (unsigned long)m * (unsigned long)m; }

static void write_int(int32_t value, _FFILE *file) { blocked_write(&value, sizeof value, 1, file); }

// The circuit's series and supply matrices follow the field-source ones.
static void output_circuit_matrices(_FFILE *file) {
   if (!circuit.on) return;
   blocked_write(circuit.resistance, sizeof(double), square(circuit.no_series), file);
   blocked_write(circuit.inductance, sizeof(double), square(circuit.no_series), file);
   blocked_write(circuit.power_supply_resistance, sizeof(double),
                 square(circuit.no_power_supplies), file);
   blocked_write(circuit.power_supply_inductance, sizeof(double),
                 square(circuit.no_power_supplies), file);
}

static void write_load_vector_record(int n, _FFILE *file) {
   write_int(n, file);
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE *source = &field_sources.data[i];
      write_int(source->series_no, file);
      write_int(source->load_vector != nullptr, file);
      if (source->load_vector == nullptr) continue;
      output_sparse_vector(source->load_vector, file);
      if (source->source_type == COIL_SOURCE)
         blocked_write(external_field_of(source)->A_source, sizeof(double),
                       (unsigned long)no_source_variables, file);
   }
   const int m = field_sources.no_field_sources;
   if (given_potential_matrix_stored()) {
      // A run whose assembly made no couplings stores them as zeros.
      double *given = field_sources.given_potential_matrix;
      if (given == nullptr) given = real_allocate(square(no_given_potentials), "given potentials");
      blocked_write(given, sizeof(double), square(no_given_potentials), file);
      if (given != field_sources.given_potential_matrix) FREE(&given, "given potentials");
   } else {
      blocked_write(field_sources.resistances, sizeof(double), (unsigned long)m, file);
      blocked_write(field_sources.inductance, sizeof(double), square(m), file);
   }
   output_circuit_matrices(file);
}

void output_load_vector(int n) {
   ffile_open(ffile_load_vector, "w");
   write_load_vector_record(n, ffile_load_vector);
   ffile_close(ffile_load_vector);
}

void output_load_vector_electrostatic_temp_depend(int n, int record) {
   write_int(record, ffile_load_vector);
   write_load_vector_record(n, ffile_load_vector);
}

[[noreturn]] static void stop_incorrect_file() {
   error_message("**** File load_vector is incorrect. Job is stopped.. *******\n");
   EXIT(1);
}

// Every item must be there whole; a short file is an incorrect one.
static void read_items(void *data, unsigned long size, unsigned long count, _FFILE *file) {
   if (count == 0) return;
   if (count > bytes_left_in_file(file) / size) stop_incorrect_file();
   read_checked(data, size, count, file, "load_vector");
}

static int read_int(_FFILE *file) {
   int32_t value = 0;
   read_items(&value, sizeof value, 1, file);
   return value;
}

static double *read_doubles(_FFILE *file, unsigned long count, const char *label) {
   if (count > bytes_left_in_file(file) / sizeof(double)) stop_incorrect_file();
   double *values = real_allocate(count, label);
   read_items(values, sizeof(double), count, file);
   return values;
}

// A stored vector lies within the n unknowns, its positions rising.
static SPARSE_VECTOR *read_load_vector(_FFILE *file, int n) {
   const int count = read_int(file);
   if (count < 0 || count > n) stop_incorrect_file();
   if ((unsigned long)count * (sizeof(int32_t) + sizeof(double)) > bytes_left_in_file(file))
      stop_incorrect_file();
   SPARSE_VECTOR *vector = allocate_sparse_vector(count);
   read_items(vector->index, sizeof(int32_t), (unsigned long)count, file);
   read_items(vector->values, sizeof(double), (unsigned long)count, file);
   for (int k = 0; k < count; k++) {
      const int at = vector->index[k];
      if (at < 0 || at >= n || (k > 0 && at <= vector->index[k - 1])) {
         free_sparse_vector(vector);
         stop_incorrect_file();
      }
   }
   return vector;
}

static void read_source(_FFILE *file, int n, _FIELD_SOURCE *source) {
   if (read_int(file) != source->series_no) stop_incorrect_file();
   const int flag = read_int(file);
   if (flag != 0 && flag != 1) stop_incorrect_file();
   const bool coil = source->source_type == COIL_SOURCE;
   if (flag == 1) {
      SPARSE_VECTOR *vector = read_load_vector(file, n);
      free_sparse_vector(source->load_vector);
      source->load_vector = vector;
      if (!coil) return;
      _EXTERNAL_FIELD *external = external_field_of(source);
      FREE(&external->A_source, "souce->field.external->A_source");
      external->A_source = read_doubles(file, (unsigned long)no_source_variables,
                                        "source->field.external->A_source");
   } else if (coil && !source->in_circuit && calculation.coil_motion) {
      _EXTERNAL_FIELD *external = external_field_of(source);
      FREE(&external->A_source, "souce->field.external->A_source");
      external->A_source =
          real_allocate((unsigned long)no_source_variables, "source->field.external->A_source");
   }
}

static void read_circuit_matrix(_FFILE *file, int rows, double **matrix, const char *label) {
   FREE(matrix, label);
   *matrix = read_doubles(file, square(rows), label);
}

static void input_circuit_matrices(_FFILE *file) {
   if (!circuit.on) return;
   read_circuit_matrix(file, circuit.no_series, &circuit.resistance, "circuit.resistance");
   read_circuit_matrix(file, circuit.no_series, &circuit.inductance, "circuit.inductance");
   read_circuit_matrix(file, circuit.no_power_supplies, &circuit.power_supply_resistance,
                       "circuit.power_supply_resistance");
   read_circuit_matrix(file, circuit.no_power_supplies, &circuit.power_supply_inductance,
                       "circuit.power_supply_inductance");
}

static void read_load_vector_record(_FFILE *file) {
   const int n = read_int(file);
   if (n != no_unknowns) stop_incorrect_file();
   for (int i = 0; i < field_sources.no_field_sources; i++)
      read_source(file, n, &field_sources.data[i]);
   const int m = field_sources.no_field_sources;
   if (given_potential_matrix_stored()) {
      FREE(&field_sources.given_potential_matrix, "field_sources.resistances");
      field_sources.given_potential_matrix =
          read_doubles(file, square(no_given_potentials), "field_sources.resistances");
   } else {
      FREE(&field_sources.resistances, "field_sources.resistances");
      field_sources.resistances = read_doubles(file, (unsigned long)m, "field_sources.resistances");
      FREE(&field_sources.inductance, "field_sources.inductance");
      field_sources.inductance = read_doubles(file, square(m), "field_sources.inductances");
   }
   input_circuit_matrices(file);
}

void input_load_vector() {
   if (potential_run_with_temperatures()) return;
   ffile_open(ffile_load_vector, "r");
   read_load_vector_record(ffile_load_vector);
   ffile_close(ffile_load_vector);
}

// Records are applied in file order up to the wanted one; a file that ends
// first is incorrect, never read again from its start.
void input_load_vector_electrostatic_temp_depend(int record) {
   if (!potential_run_with_temperatures()) return;
   for (;;) {
      const int number = read_int(ffile_load_vector);
      read_load_vector_record(ffile_load_vector);
      if (number == record) return;
   }
}
