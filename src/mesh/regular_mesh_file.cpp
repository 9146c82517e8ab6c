// mesh/regular_mesh_file.cpp
// "regular_mesh_pot": the edge potentials of every regular mesh, table by
// table and layer by layer, one number a line. A run whose regular meshes
// have the same base and MULTI times the layers starts from it, every
// stored layer repeated MULTI times. The file is checked against the model
// before a value is placed, so a file of another model stops the run
// instead of writing outside the tables.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "mesh/potential.h"
#include "mesh/regular_mesh.h"
#include "model/mesh.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

const char *const FILE_NAME = "regular_mesh_pot";
// Held at file scope, so that a stop while it is open leaves it reachable.
_FFILE *pot_file = nullptr;

FILE *open_pot_file(const char *mode) {
   if (pot_file == nullptr) pot_file = ffile_create(FILE_NAME, TEXT_FILE);
   return ffile_open(pot_file, mode);
}

// The A unknown (from 1) of a table entry, 0 when it has none.
int edge_unknown(const _REGULAR_EDGE &entry) {
   if (entry.edge == nullptr) return 0;
   const _VARIABLE *v = find_variable(entry.edge->potential, A_EDGE);
   return v == nullptr ? 0 : v->unknown;
}

void write_table(FILE *out, const _REGULAR_EDGE *table, long count, const double *solution) {
   for (long k = 0; k < count; k++) {
      const int u = edge_unknown(table[k]);
      fprintf(out, "%30.16e\n", u == 0 ? 0.0 : solution[u - 1]);
   }
}

[[noreturn]] void stop_misfit(const char *what) {
   error_message("**** File regular_mesh_pot does not fit the regular meshes of this model (%s). "
                 "Job stops.\n",
                 what);
   EXIT(1);
}

// One line holding one number.
bool read_line(FILE *in, char *line, int size) {
   if (fgets(line, size, in) == nullptr) return false;
   return true;
}

int read_count(FILE *in, const char *what) {
   char line[128];
   if (!read_line(in, line, sizeof line)) stop_misfit(what);
   char *end = nullptr;
   errno = 0;
   const long value = std::strtol(line, &end, 10);
   while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') end++;
   if (end == line || *end != '\0' || errno != 0 || value < 0 || value > 2147483647L)
      stop_misfit(what);
   return (int)value;
}

double read_value(FILE *in) {
   char line[128];
   if (!read_line(in, line, sizeof line)) stop_misfit("the file ends early");
   char *end = nullptr;
   const double value = std::strtod(line, &end);
   while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') end++;
   if (end == line || *end != '\0' || !std::isfinite(value)) stop_misfit("a value is not a number");
   return value;
}

// Stored layer i, column j to rows i, i + L, ... of the table.
void read_table(FILE *in, _REGULAR_EDGE *table, int L, int columns, int multi,
                double *solution, unsigned char *covered) {
   for (int i = 0; i < L; i++)
      for (int j = 0; j < columns; j++) {
         const double v = read_value(in);
         for (int k = 0; k < multi; k++) {
            const int u = edge_unknown(table[(long)(i + k * L) * columns + j]);
            if (u == 0) continue;
            solution[u - 1] = v;
            if (covered != nullptr) covered[u - 1] = 1;
         }
      }
}

void read_mesh(FILE *in, _REGULAR_MESH *mesh, int multi, double *solution,
               unsigned char *covered) {
   const int L = read_count(in, "a layer count");
   const int Nn = read_count(in, "a base-node count");
   const int Ne = read_count(in, "a base-edge count");
   if (Nn != mesh->no_base_nodes) stop_misfit("other base nodes");
   if (Ne != mesh->no_base_edges) stop_misfit("other base edges");
   if (L == 0 || (long)L * multi > mesh->no_layers) stop_misfit("more layers than the model");
   read_table(in, mesh->transverse_edges, L, Ne, multi, solution, covered);
   read_table(in, mesh->parallel_edges, L, Nn, multi, solution, covered);
}

}   // namespace

void output_regular_mesh_potential(const double *solution) {
   if (regular_meshes == nullptr) return;
   FILE *out = open_pot_file("w");
   fprintf(out, "%d\n", regular_meshes->no_meshes);
   for (int i = 0; i < regular_meshes->no_meshes; i++) {
      const _REGULAR_MESH *mesh = &regular_meshes->meshes[i];
      const int L = mesh->transverse_edges == nullptr ? 0 : mesh->no_layers;
      fprintf(out, "%d\n%d\n%d\n", L, mesh->no_base_nodes, mesh->no_base_edges);
      write_table(out, mesh->transverse_edges, (long)L * mesh->no_base_edges, solution);
      write_table(out, mesh->parallel_edges, (long)L * mesh->no_base_nodes, solution);
   }
   ffile_close(pot_file);
   ffile_free(&pot_file);
}

void input_regular_mesh_potential(double *solution, int multi, unsigned char *covered) {
   if (regular_meshes == nullptr) return;
   if (multi <= 0) stop_misfit("MULTI is not positive");
   FILE *in = open_pot_file("r");
   const int stored = read_count(in, "the mesh count");
   if (stored > regular_meshes->no_meshes) stop_misfit("more meshes than declared");
   for (int i = 0; i < stored; i++) read_mesh(in, &regular_meshes->meshes[i], multi, solution, covered);
   ffile_free(&pot_file);
}
