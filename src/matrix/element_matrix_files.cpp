// matrix/element_matrix_files.cpp
// Pre-processing writes each matrix once; the assemblers stream the files
// back one record at a time and never hold more than one element matrix.
// Record numbers are positions in the run's element array, so a reader
// checks each against the model before it looks the element up.
#include "matrix/element_matrix_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <omp.h>
#include <unistd.h>
#include <sys/stat.h>

#include "element/element.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "matrix/element_matrix.h"
#include "matrix/element_scatter.h"
#include "matrix/far_boundary.h"
#include "matrix/gap_element.h"
#include "matrix/matrix_profile.h"
#include "matrix/sparse_vector.h"
#include "mesh/mesh_dump.h"
#include "mesh/meshed_model.h"
#include "mesh/potential.h"
#include "mesh/surface.h"
#include "mesh/surface_geometry.h"
#include "model/field_sources.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/allocate_on_threads.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/write_behind.h"
#include "utility/processor_load.h"
#include "utility/team_barrier.h"

// The reader takes the file in blocks of up to 1 MiB and hands the records
// out of the block: three small reads per record through the stream would
// cost a library call each and a system call per 4 KiB. At the section's
// end the stream is set back to just after the -1, so a following section
// reads on from there.
static const unsigned long READ_BLOCK_BYTES = 1ul << 20;

void begin_element_matrix_section(_ELEMENT_MATRIX_READER *reader, _FFILE *file, int max_number,
                                  double *buffer, int capacity) {
   reader->file = file;
   reader->max_number = max_number;
   reader->last_number = 0;
   reader->buffer = buffer;
   reader->capacity = capacity;
   reader->bytes_left = bytes_left_in_file(file);
   reader->block_size = std::max(1ul, std::min(READ_BLOCK_BYTES, reader->bytes_left));
   reader->block = static_cast<char *>(CALLOC(reader->block_size, 1, "element matrix block"));
   reader->block_length = reader->block_position = 0;
}

static unsigned long bytes_in_block(const _ELEMENT_MATRIX_READER *reader) {
   return reader->block_length - reader->block_position;
}

static void refill_block(_ELEMENT_MATRIX_READER *reader) {
   const unsigned long take = std::min(reader->block_size, reader->bytes_left);
   blocked_read(reader->block, 1, take, reader->file);
   reader->bytes_left -= take;
   reader->block_length = take;
   reader->block_position = 0;
}

// A checked read of `bytes` out of the block; a file that ends first is
// damaged.
static void read_record_item(_ELEMENT_MATRIX_READER *reader, void *data, unsigned long bytes,
                             const char *item) {
   if (bytes > bytes_in_block(reader) + reader->bytes_left)
      stop_damaged_item(reader->file, item, "cut short");
   char *to = static_cast<char *>(data);
   while (bytes > 0) {
      if (bytes_in_block(reader) == 0) refill_block(reader);
      const unsigned long piece = std::min(bytes, bytes_in_block(reader));
      memcpy(to, reader->block + reader->block_position, piece);
      reader->block_position += piece;
      to += piece;
      bytes -= piece;
   }
}

// Gives back the bytes read ahead and frees the block.
static void end_section(_ELEMENT_MATRIX_READER *reader) {
   if (bytes_in_block(reader) > 0)
      fseek(reader->file->stream, -(long)bytes_in_block(reader), SEEK_CUR);
   FREE(&reader->block, "element matrix block");
}

static void check_record_number(_ELEMENT_MATRIX_READER *reader, int32_t head) {
   if (head <= reader->last_number || head > reader->max_number)
      stop_damaged_item(reader->file, "element number", "out of order or beyond the model");
   reader->last_number = head;
}

static void check_record_length(const _ELEMENT_MATRIX_READER *reader, int32_t count) {
   if (count < 0 || count > reader->capacity)
      stop_damaged_item(reader->file, "element matrix length", "beyond the element buffer");
}

int next_element_matrix_record(_ELEMENT_MATRIX_READER *reader, int *number, int *n) {
   int32_t head;
   read_record_item(reader, &head, sizeof head, "element number");
   if (head == -1) {
      end_section(reader);
      return 0;
   }
   check_record_number(reader, head);
   int32_t count;
   read_record_item(reader, &count, sizeof count, "element matrix length");
   check_record_length(reader, count);
   read_record_item(reader, reader->buffer, sizeof(double) * (unsigned long)count,
                    "element matrix");
   *number = head;
   *n = count;
   return 1;
}

void stop_element_matrix_misfit(const _ELEMENT_MATRIX_READER *reader, int number, int n,
                                int expected) {
   char what[128];
   snprintf(what, sizeof what, "element matrix %d has %d values where its element has %d",
            number, n, expected);
   stop_damaged_file(reader->file->name, what);
}

// ---- run kinds ---------------------------------------------------------------

static bool complex_permeability_run() { return calculation.AC == 2; }
bool permittivity_run() {
   return calculation.displacement_current != 0 || calculation.high_frequency != 0;
}
static bool reduced_region_element(const _V_ELEMENT *element) {
   return Potential_in_reduced_region == 1 && element->rgn != 0;
}
// Elements whose curl-curl matrix is formed anew in every iteration, or
// every step by the deformation, keep no stored h.
static bool h_formed_elsewhere(const _V_ELEMENT *element) {
   const _MAT_PROPERTY *material = element->material;
   const bool iterated = calculation.NON_LINEAR != 0 &&
                         material->magnetic_property->type != MAGNETIC_LINEAR;
   const bool deforming = (material->flags & MAT_DEFORMATION) >> 6 == 2;
   return iterated || deforming;
}

// ---- writing -------------------------------------------------------------------

static void write_record(_FFILE *file, int number, int n, const double *values) {
   const int32_t head[2] = {number, n};
   blocked_write(head, sizeof(int32_t), 2, file);
   if (n > 0) blocked_write(values, sizeof(double), (unsigned long)n, file);
}

static void write_section_end(_FFILE *file) {
   if (file == nullptr) return;
   const int32_t end = -1;
   blocked_write(&end, sizeof end, 1, file);
}

// The files of the volume section; a null file is a matrix the run does
// not keep.
struct _VOLUME_SECTION_OUTPUT {
   _FFILE *h, *c, *hi, *e;
};

// The element matrices are read again only by the next phase: their bytes
// reach the file behind the run.
// Element files are written whole at every pass: over their old bytes.
static _FFILE *open_for_writing(_FFILE *file) {
   ffile_open_over(file);
   write_behind(file);
   return file;
}

static void open_volume_section(_VOLUME_SECTION_OUTPUT *out) {
   out->h = open_for_writing(ffile_element_h_matrices);
   out->c = open_for_writing(ffile_element_c_matrices);
   out->hi = complex_permeability_run() ? open_for_writing(ffile_element_hi_matrices) : nullptr;
   out->e = permittivity_run() ? open_for_writing(ffile_element_e_matrices) : nullptr;
}

static void close_volume_section(_VOLUME_SECTION_OUTPUT *out) {
   for (_FFILE *file : {out->h, out->c, out->hi, out->e})
      if (file != nullptr) ffile_close(file);
}

// ---- chunks of elements computed in parallel ------------------------------------
// Each thread fills the records of a contiguous chunk of elements into the
// byte buffers of the chunk's slot; the chunks are written in order by
// whichever thread finds the next ones done. A non-positive volume is only
// counted there; the reports come afterwards, in element order, from one
// thread.

enum { H_FILE, C_FILE, HI_FILE, E_FILE, NO_VOLUME_FILES };

// The bytes of one file's records for one chunk, as they go to the file.
struct _RECORD_BYTES {
   std::vector<char> bytes;
};

struct _ELEMENT_CHUNK {
   _V_ELEMENT    *elements;
   int            first_number;   // record number of elements[0]
   int            no_elements;
   _RECORD_BYTES  records[NO_VOLUME_FILES];
   int            no_failed;      // elements whose volume was not positive
   double        *h, *c, *hi, *e; // one element's matrices
   std::vector<char> mesh_records;   // the elements' "mesh_data" records, when it goes beside
};

static const int CHUNK_ELEMENTS = 1024;

static void create_chunk(_ELEMENT_CHUNK *chunk) {
   *chunk = _ELEMENT_CHUNK{};
   chunk->h = double_allocate(ELEMENT_H_BUFFER_SIZE, "element_h_matrix");
   chunk->hi = double_allocate(ELEMENT_H_BUFFER_SIZE, "element_hi_matrix");
   chunk->c = double_allocate(ELEMENT_C_BUFFER_SIZE, "element_c_matrix");
   chunk->e = double_allocate(ELEMENT_C_BUFFER_SIZE, "element_e_matrix");
}

static void free_chunk(_ELEMENT_CHUNK *chunk) {
   FREE(&chunk->h, "element_h_matrix");
   FREE(&chunk->hi, "element_hi_matrix");
   FREE(&chunk->c, "element_c_matrix");
   FREE(&chunk->e, "element_e_matrix");
}

static void append_bytes(_RECORD_BYTES *r, const void *data, unsigned long size) {
   const char *from = static_cast<const char *>(data);
   r->bytes.insert(r->bytes.end(), from, from + size);
}

static void append_record(_RECORD_BYTES *r, int number, int n, const double *values) {
   const int32_t head[2] = {number, n};
   append_bytes(r, head, sizeof head);
   if (n > 0) append_bytes(r, values, sizeof(double) * (unsigned long)n);
}

// One element's matrices into the chunk's scratch with their lengths in
// n[file]; 0 when its volume is not positive.
static int compute_element_matrices(_V_ELEMENT *element, _ELEMENT_CHUNK *chunk, int *n) {
   for (int f = 0; f < NO_VOLUME_FILES; f++) n[f] = 0;
   if (reduced_region_element(element))
      return element->type->vematrix_in_Omega_region(element, chunk->h, &n[H_FILE]);
   if (!element->type->v_element_matrix(element, chunk->h, chunk->c, chunk->e, chunk->hi,
                                        &n[H_FILE], &n[C_FILE], &n[E_FILE], &n[HI_FILE]))
      return 0;
   if (h_formed_elsewhere(element)) n[H_FILE] = 0;
   return 1;
}

// The records of one element into the chunk; 0 when its volume is not
// positive. `keep` says which files the run keeps.
static int add_volume_records(_V_ELEMENT *element, int number, const bool *keep,
                              _ELEMENT_CHUNK *chunk) {
   int n[NO_VOLUME_FILES];
   if (!compute_element_matrices(element, chunk, n)) return 0;
   const double *values[NO_VOLUME_FILES] = {chunk->h, chunk->c, chunk->hi, chunk->e};
   for (int f = 0; f < NO_VOLUME_FILES; f++)
      if (keep[f] && n[f] > 0) append_record(&chunk->records[f], number, n[f], values[f]);
   return 1;
}

// Runs inside the parallel loop: touches only the chunk and its elements.
static void compute_chunk(const bool *keep, _ELEMENT_CHUNK *chunk) {
   for (_RECORD_BYTES &r : chunk->records) r.bytes.clear();
   chunk->no_failed = 0;
   for (int k = 0; k < chunk->no_elements; k++)
      if (!add_volume_records(&chunk->elements[k], chunk->first_number + k, keep, chunk))
         chunk->no_failed++;
}

// Writes a computed chunk's records; returns its failures. A file written
// behind takes the chunk's bytes as they are: its turn then costs no copy,
// and the chunk fills a buffer the writer is done with, or a new one.
static int write_chunk(_ELEMENT_CHUNK *chunk, _FFILE *const *files, bool mesh_file) {
   for (int f = 0; f < NO_VOLUME_FILES; f++) {
      std::vector<char> &bytes = chunk->records[f].bytes;
      if (files[f] == nullptr || bytes.empty()) continue;
      if (writes_behind(files[f])) hand_behind(files[f], &bytes);
      else blocked_write(bytes.data(), 1, bytes.size(), files[f]);
   }
   if (mesh_file) hand_mesh_file_records(&chunk->mesh_records);
   return chunk->no_failed;
}

// The files and the slots of the chunks between computing and writing.
// With mesh_file the chunks' element records of "mesh_data" go too: the
// volumes they carry are set by the computing.
struct _VOLUME_WRITER {
   _FFILE         *files[NO_VOLUME_FILES];
   bool            keep[NO_VOLUME_FILES];
   _ELEMENT_CHUNK *chunks;   // no_slots
   int             no_threads, no_slots;
   bool            mesh_file;
};

// Two slots a thread: a thread whose chunk waits for a slower one's before
// it can be written goes on with another, so a thread the machine holds
// back a while does not stop the others.
static int chunk_slots(int threads) { return 2 * threads; }

static void set_chunk_range(_ELEMENT_CHUNK *chunk, _MESHED_MODEL *m, int number, int j) {
   const int first = j * CHUNK_ELEMENTS;
   chunk->elements = &m->v_elements[first];
   chunk->first_number = number + first;
   chunk->no_elements = std::min(CHUNK_ELEMENTS, m->no_v_elements - first);
}

// The files written behind have a thread each: the team that computes
// leaves them a processor, or the writer and the computing threads take
// turns on the same ones and the ordered writing waits for both.
static int computing_team(const _VOLUME_WRITER *w) {
   int writers = w->mesh_file && writes_behind(ffile_mesh_data) ? 1 : 0;
   for (_FFILE *file : w->files) writers += writes_behind(file) ? 1 : 0;
   const int team = working_team(w->no_threads);
   return team > 2 && writers > 0 ? team - 1 : team;
}

// Every element of the mesh, numbered on from `number`, in one loop over
// chunks: a thread computes a chunk into its slot, and the chunks are
// written in chunk order, so the files do not depend on the thread count
// and the writing overlaps the computing. Returns the failures.
static int write_mesh_volume_records(_MESHED_MODEL *m, int number, const _VOLUME_WRITER *w) {
   const int no_chunks = (m->no_v_elements + CHUNK_ELEMENTS - 1) / CHUNK_ELEMENTS;
   int failures = 0;
   // Room comes a thousand times in a pass: a thread put to sleep for it
   // and woken through the kernel would hold up the computing.
   ORDERED_TAKING writing(w->no_slots);
#pragma omp parallel for schedule(dynamic, 1) num_threads(computing_team(w)) \
    reduction(+ : failures)
   for (int j = 0; j < no_chunks; j++) {
      writing.wait_for_room(j);
      _ELEMENT_CHUNK *chunk = &w->chunks[j % w->no_slots];
      set_chunk_range(chunk, m, number, j);
      compute_chunk(w->keep, chunk);
      if (w->mesh_file)
         format_v_element_records(m, chunk->elements - m->v_elements, chunk->no_elements,
                                  &chunk->mesh_records);
      writing.finish(j, [&](long k) {
         failures += write_chunk(&w->chunks[k % w->no_slots], w->files, w->mesh_file);
      });
   }
   return failures;
}

// The reports of the elements whose volume was not positive, in element
// order: each is tried again with its report on.
static void report_failed_elements(_MESHED_MODEL *first, _ELEMENT_CHUNK *scratch) {
   int n[NO_VOLUME_FILES];
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next)
      for (int k = 0; k < m->no_v_elements; k++)
         if (!(m->v_elements[k].volume > 0.0))
            compute_element_matrices(&m->v_elements[k], scratch, n);
}

static int thread_count() { return std::max(1, numthreads); }

// Returns the elements whose volume was not positive.
static int write_volume_section(_MESHED_MODEL *first, const _VOLUME_SECTION_OUTPUT *out,
                                bool mesh_file) {
   _VOLUME_WRITER w = {{out->h, out->c, out->hi, out->e},
                       {true, true, out->hi != nullptr, out->e != nullptr},
                       nullptr, thread_count(), chunk_slots(thread_count()), mesh_file};
   std::vector<_ELEMENT_CHUNK> chunks((size_t)w.no_slots);
   w.chunks = chunks.data();
   for (_ELEMENT_CHUNK &chunk : chunks) create_chunk(&chunk);
   hold_volume_reports(true);
   int failures = 0, number = 1;
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next) {
      failures += write_mesh_volume_records(m, number, &w);
      number += m->no_v_elements;
   }
   hold_volume_reports(false);
   if (failures > 0) report_failed_elements(first, &w.chunks[0]);
   for (_ELEMENT_CHUNK &chunk : chunks) free_chunk(&chunk);
   return failures;
}

// Section 3 of the h file: every surface element of every mesh.
static void write_surface_section(_MESHED_MODEL *first, _FFILE *file) {
   double values[S_ELEMENT_BUFFER_SIZE];
   int number = 0;
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next) {
      const _S_ELEMENT *s = m->s_elements;
      for (int k = 0; k < m->no_s_elements; k++, s = s->next) {
         int n = 0;
         s_element_matrix(s, values, &n);
         write_record(file, ++number, n, values);
      }
   }
   write_section_end(file);
}

// ---- the scalar-potential runs --------------------------------------------------
// "element_h_matrices" holds one nodal record per volume element, then -1;
// heat runs add the heat-transfer records of the input surface elements,
// numbered over all of them (a surface element off every transfer surface
// has no record but keeps its number), then -1.

// The records go out in blocks of about this many bytes, as the chunks of
// the other runs do: a write per record would cost a call into the kernel
// every few records.
static const unsigned long SCALAR_BLOCK_BYTES = 1ul << 18;

static void write_records(_RECORD_BYTES *records, _FFILE *file) {
   if (!records->bytes.empty())
      blocked_write(records->bytes.data(), 1, records->bytes.size(), file);
   records->bytes.clear();
}

static int write_scalar_volume_section(_MESHED_MODEL *first, _FFILE *file) {
   double K[ELEMENT_NODE_BUFFER_SIZE];
   _RECORD_BYTES records{};
   int failures = 0, number = 0;
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next)
      for (int k = 0; k < m->no_v_elements; k++) {
         int n = 0;
         _V_ELEMENT *element = &m->v_elements[k];
         const int accepted = calculation.heat_conduction != 0
                                  ? v_element_matrix_thermal_static(element, K, nullptr, &n)
                                  : v_element_matrix_electro_static(element, K, nullptr, &n);
         ++number;
         if (!accepted) failures++;
         else if (failures == 0) append_record(&records, number, n, K);
         if (records.bytes.size() >= SCALAR_BLOCK_BYTES) write_records(&records, file);
      }
   write_records(&records, file);
   write_section_end(file);
   return failures;
}

static void write_heat_transfer_section(_MESHED_MODEL *first, _FFILE *file) {
   double K[ELEMENT_NODE_BUFFER_SIZE];
   int    number = 0;
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next)
      for (int k = 0; k < m->no_input_s_elements; k++) {
         int n = 0;
         ++number;
         boundary_element_matrix_thermal_static(&m->input_s_elements[k], K, &n);
         if (n > 0) write_record(file, number, n, K);
      }
   write_section_end(file);
}

// Section 2 of the h file: every gap element of every mesh.
static void write_gap_section(_MESHED_MODEL *first, _FFILE *file) {
   double values[MAX_S_EDGES * (MAX_S_EDGES + 1) / 2];
   int    number = 0;
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next)
      for (int k = 0; k < m->no_gap_elements; k++) {
         int n = 0;
         gap_element_h_matrix(&m->gap_elements[k], values, &n);
         write_record(file, ++number, n, values);
      }
   write_section_end(file);
}

static int calculate_scalar_element_matrices(_MESHED_MODEL *first) {
   _FFILE *file = open_for_writing(ffile_element_h_matrices);
   const int failures = write_scalar_volume_section(first, file);
   if (failures == 0 && calculation.heat_conduction != 0) write_heat_transfer_section(first, file);
   ffile_close(file);
   return failures == 0 ? 1 : 0;
}

static bool has_gap_elements(const _MESHED_MODEL *first) {
   for (const _MESHED_MODEL *m = first; m != nullptr; m = m->next)
      if (m->no_gap_elements > 0) return true;
   return false;
}

int calculate_element_matrices(_MESHED_MODEL *first, bool mesh_file) {
   if (scalar_potential_run()) return calculate_scalar_element_matrices(first);
   _VOLUME_SECTION_OUTPUT out;
   open_volume_section(&out);
   if (write_volume_section(first, &out, mesh_file) > 0) {
      close_volume_section(&out);
      return 0;
   }
   for (_FFILE *file : {out.c, out.h, out.hi, out.e}) write_section_end(file);
   if (has_gap_elements(first)) write_gap_section(first, out.h);
   if (Potential_in_reduced_region == 1) write_surface_section(first, out.h);
   close_volume_section(&out);
   if (far_boundary_condition == 2) write_boundary_matrix_file(boundary_elements, no_boundary_elements);
   return 1;
}

// ---- reading -------------------------------------------------------------------

static int packed_length(int rows) { return rows * (rows + 1) / 2; }

static int h_record_length(const _V_ELEMENT *element) {
   return reduced_region_element(element) ? packed_length(element->type->no_nodes)
                                          : packed_length(element->type->no_edges);
}
static int edge_record_length(const _V_ELEMENT *element) {
   return packed_length(element->type->no_edges);
}
static int potential_record_length(const _V_ELEMENT *element) {
   const int nodes = Phi_gauge == 1 ? 0 : element->type->no_nodes;
   return packed_length(element->type->no_edges + nodes);
}

// The next record of a volume section, checked against its element; null
// at the section's end.
static _V_ELEMENT *next_volume_record(_ELEMENT_MATRIX_READER *reader,
                                      int (*expected_length)(const _V_ELEMENT *), int *n) {
   int number = 0;
   if (!next_element_matrix_record(reader, &number, n)) return nullptr;
   _V_ELEMENT *element = &v_elements[number - 1];
   const int expected = expected_length(element);
   if (*n != expected) stop_element_matrix_misfit(reader, number, *n, expected);
   return element;
}

// The unknown maps of an element's edges and nodes, in local order.
struct _ELEMENT_MAPS {
   _POTENTIAL *edges[MAX_V_ELEMENT_EDGES];
   _POTENTIAL *nodes[MAX_V_ELEMENT_NODES];
};

static void element_maps(const _V_ELEMENT *element, _ELEMENT_MAPS *maps) {
   const _V_ELEMENT_TYPE *type = element->type;
   for (int j = 0; j < type->no_edges; j++)
      maps->edges[j] = element->edges != nullptr ? element->edges[j]->potential : nullptr;
   for (int r = 0; r < type->no_nodes; r++) maps->nodes[r] = element->nodes[r]->potential;
}

static int edge_sign(uint64_t directions, int j) { return (directions >> j & 1u) ? 1 : -1; }

static double *open_section_buffer(_FFILE *file, int capacity, const char *label) {
   ffile_open(file, "r");
   return double_allocate((unsigned long)capacity, label);
}

// ---- given potentials ------------------------------------------------------------

// The H couplings of the given edge potentials: one dense column over the
// unknowns per given potential, and their mutual terms as a lower triangle.
struct _GIVEN_COUPLINGS {
   int      no_unknowns;
   int      no_given;
   double **coupling;
   double  *mutual;
};

static void create_given_couplings(_GIVEN_COUPLINGS *g, int no_unknowns) {
   g->no_unknowns = no_unknowns;
   g->no_given = no_given_potentials;
   g->coupling = static_cast<double **>(CALLOC((unsigned long)g->no_given, sizeof(double *),
                                                "coupling"));
   for (int i = 0; i < g->no_given; i++)
      g->coupling[i] = static_cast<double *>(
          CALLOC((unsigned long)no_unknowns, sizeof(double), "coupling[i]"));
   g->mutual = static_cast<double *>(
       CALLOC((unsigned long)packed_length(g->no_given), sizeof(double), "mutual"));
}

static void free_given_couplings(_GIVEN_COUPLINGS *g) {
   for (int i = 0; i < g->no_given; i++) FREE(&g->coupling[i], "coupling[i]");
   FREE(&g->coupling, "coupling");
   FREE(&g->mutual, "mutual");
}

static void check_given_number(int k, const _GIVEN_COUPLINGS *g) {
   if (k < 1 || k > g->no_given) {
      error_message("*** Given potential %d is not numbered (%d given potentials).\n", k,
                    g->no_given);
      EXIT(1);
   }
}

// One term pair (p of the row edge, q of the column edge) of value v. The
// mutual terms are kept as a lower triangle, so two different terms on one
// given potential count twice, as the scatter does on the diagonal.
static void add_given_pair(const _VARIABLE *p, const _VARIABLE *q, double v, _GIVEN_COUPLINGS *g) {
   if (p->type == A_EDGE && q->type == A_EDGE_GIVEN) {
      check_given_number(q->unknown, g);
      g->coupling[q->unknown - 1][p->unknown - 1] -= v;
   } else if (p->type == A_EDGE_GIVEN && q->type == A_EDGE) {
      check_given_number(p->unknown, g);
      g->coupling[p->unknown - 1][q->unknown - 1] -= v;
   } else if (p->type == A_EDGE_GIVEN && q->type == A_EDGE_GIVEN) {
      check_given_number(p->unknown, g);
      check_given_number(q->unknown, g);
      const int i = std::max(p->unknown, q->unknown) - 1, j = std::min(p->unknown, q->unknown) - 1;
      const double f = p != q && p->unknown == q->unknown ? 2.0 : 1.0;
      g->mutual[packed_length(i) + j] += v * f;
   }
}

static void add_given_couplings(const double *K, const _V_ELEMENT *element,
                                _POTENTIAL *const *edges, _GIVEN_COUPLINGS *g) {
   const int n = element->type->no_edges;
   for (int a = 0; a < n; a++) {
      for (int b = 0; b <= a; b++) {
         const double Kab = K[packed_length(a) + b];
         const _POTENTIAL *pa = edges[a], *pb = edges[b];
         if (Kab == 0.0 || pa == nullptr || pb == nullptr) continue;
         const double v0 =
             Kab * edge_sign(element->directions, a) * edge_sign(element->directions, b);
         for (int i = 0; i < pa->no_variables; i++) {
            const int last = a == b ? i + 1 : pb->no_variables;
            for (int j = 0; j < last; j++) {
               const _VARIABLE *p = &pa->variables[i], *q = &pb->variables[j];
               add_given_pair(p, q, v0 * p->coefficient * q->coefficient, g);
            }
         }
      }
   }
}

static double *full_copy_of_mutual(const _GIVEN_COUPLINGS *g) {
   const int n = g->no_given;
   double *full = static_cast<double *>(
       CALLOC((unsigned long)n * (unsigned long)n, sizeof(double), "given_potential_matrix"));
   for (int i = 0; i < n; i++)
      for (int j = 0; j <= i; j++)
         full[(long)i * n + j] = full[(long)j * n + i] = g->mutual[packed_length(i) + j];
   return full;
}

// Every MPOTSUF source with a given surface potential takes the coupling
// column of its potential as its load vector; the first also keeps the
// mutual terms for the table.
static void store_given_couplings(_FIELD_SOURCES *sources, const _GIVEN_COUPLINGS *g) {
   bool matrix_stored = false;
   for (int s = 0; s < sources->no_field_sources; s++) {
      _FIELD_SOURCE *source = &sources->data[s];
      if (source->source_type != MPOTSUF_SOURCE) continue;
      const _SURFACE_SOURCE *surface = surface_source_of(source);
      if (surface == nullptr || !surface->fixed || surface->potential == nullptr ||
          surface->potential->no_variables == 0)
         continue;
      const int given = surface->potential->variables[0].unknown;
      check_given_number(given, g);
      free_sparse_vector(source->load_vector);
      source->load_vector = shrink_vector_to_sparse(g->no_unknowns, g->coupling[given - 1]);
      if (!matrix_stored) {
         FREE(&sources->given_potential_matrix, "given_potential_matrix");
         sources->given_potential_matrix = full_copy_of_mutual(g);
         matrix_stored = true;
      }
   }
}

// ---- H -----------------------------------------------------------------------------

// Section 3: the edge x node surface records couple the A unknowns of the
// interface edges with the Omega unknowns of its nodes.
static void add_surface_record(const double *S, const _S_ELEMENT *element, double *h,
                               const _MATRIX_PROFILE *profile) {
   const int b = element->type->no_nodes, c = element->type->no_edges;
   for (int a = 0; a < c; a++) {
      const _POTENTIAL *edge_map = element->edges != nullptr ? element->edges[a]->potential : nullptr;
      if (edge_map == nullptr) continue;
      const double sign = edge_sign(element->directions, a);
      for (int r = 0; r < b; r++) {
         const _POTENTIAL *node_map = element->nodes[r]->potential;
         if (node_map == nullptr || S[a * b + r] == 0.0) continue;
         for (int i = 0; i < edge_map->no_variables; i++) {
            const _VARIABLE *p = &edge_map->variables[i];
            if (p->type != A_EDGE) continue;
            for (int j = 0; j < node_map->no_variables; j++) {
               const _VARIABLE *q = &node_map->variables[j];
               if (q->type != OMEGA_NODE) continue;
               h[location_in_symmetric_matrix(p->unknown, q->unknown, profile->row_head_pointers,
                                              profile->index)] +=
                   S[a * b + r] * sign * p->coefficient * q->coefficient;
            }
         }
      }
   }
}

static void assemble_surface_section(_FFILE *file, double *h, const _MATRIX_PROFILE *profile) {
   double S[S_ELEMENT_BUFFER_SIZE];
   _ELEMENT_MATRIX_READER reader;
   begin_element_matrix_section(&reader, file, no_s_elements, S, S_ELEMENT_BUFFER_SIZE);
   int number = 0, n = 0;
   while (next_element_matrix_record(&reader, &number, &n)) {
      const _S_ELEMENT *element = &s_elements[number - 1];
      const int expected = element->type->no_nodes * element->type->no_edges;
      if (n != expected) stop_element_matrix_misfit(&reader, number, n, expected);
      add_surface_record(S, element, h, profile);
   }
}

// Volume records read ahead in batches and scattered on threads, each
// thread the slots of its rows (rows_by_entries) in record order: every
// slot gets its additions in the order of one scatter, so the matrix is the
// same bit for bit at any thread count. One team works the whole section in
// steps, a barrier between them: the calling thread reads a batch (the
// reading, and any stop it makes, stays on that thread) while the others
// mark which row ranges the records of the batch before it reach and add
// the batch before that to their ranges. A team of one does the three in
// turn. One thread scatters as it reads.
namespace {
struct _RECORD_BATCH {
   std::vector<double>       K;        // the records one after another
   std::vector<size_t>       start;    // of each record in K
   std::vector<_V_ELEMENT *> elements;
   std::vector<uint64_t>     ranges;   // of rows the element reaches (ranges_reached)
   std::vector<int>          tags;     // of the record's source (scatter_records)
   size_t                    used = 0; // of K

   int  size() const { return (int)elements.size(); }
   void clear() {
      used = 0;
      start.clear();
      elements.clear();
      tags.clear();
   }
   // Room for one more record of at most `longest` values at the end of K.
   double *room(int longest) {
      if (K.size() < used + (size_t)longest) K.resize(std::max(2 * K.size(), used + (size_t)longest));
      return K.data() + used;
   }
   void add(const double *K, int n, int tag, _V_ELEMENT *element) {
      std::copy(K, K + n, room(n));
      start.push_back(used);
      elements.push_back(element);
      tags.push_back(tag);
      used += (size_t)n;
   }
};
}  // namespace

static const int records_per_batch = 16384;
static const int least_records_for_team = 512;

// Marks the row ranges that records [first, end) of the batch reach.
static void mark_ranges(_RECORD_BATCH *batch, int first, int end, const std::vector<int> &bounds) {
   for (int e = first; e < end; e++) {
      const _V_ELEMENT *element = batch->elements[(size_t)e];
      _ELEMENT_MAPS maps;
      element_maps(element, &maps);
      batch->ranges[(size_t)e] =
          ranges_reached(maps.edges, maps.nodes, element->type->no_edges, element->type->no_nodes,
                         bounds.data(), (int)bounds.size() - 1);
   }
}

// The records of row range r, in batch order.
template <typename SCATTER>
static void scatter_range(const _RECORD_BATCH &batch, const std::vector<int> &bounds, int r,
                          SCATTER scatter) {
   for (int e = 0; e < batch.size(); e++)
      if (batch.ranges[(size_t)e] >> r & 1u)
         scatter(&batch.K[batch.start[(size_t)e]], batch.elements[(size_t)e],
                 batch.tags[(size_t)e], bounds[(size_t)r], bounds[(size_t)r + 1]);
}

// A volume section read in stripes, one per thread: where the model says
// which elements have a record and how long each is, every record's place
// in the file is known before it is read, and the records that reach a
// thread's rows (rows_by_entries) can be read by that thread itself, with
// positioned reads beside the others', and added to its rows in record
// order: every slot gets its additions in the order of one scatter. Each
// record's element number and length are checked where they are read; a
// file that differs anywhere from the prediction (damaged, or written by
// another rule) is left to the reader, which reads it again from the start
// with its checks and stops, after the slots added are cleared.
namespace {
struct _STRIPED_SECTION {
   int                   descriptor = -1;
   off_t                 first = 0, end = 0;   // the section's first record; its -1
   std::vector<off_t>    place;                // of each element's record, -1 when none
   std::vector<int>      length;               // of each element's values
   std::vector<uint64_t> ranges;               // of rows each element reaches
};
}  // namespace

// Where each element's record lies when the section holds one, of the
// length record_length(element), for every element that has_record; false
// when the stream cannot be read by position or the section's end is not
// where the prediction puts it.
template <typename HAS_RECORD>
static bool predict_section(_ELEMENT_MATRIX_READER *reader, int (*record_length)(const _V_ELEMENT *),
                            HAS_RECORD has_record, _STRIPED_SECTION *section) {
   FILE *stream = reader->file->stream;
   const int descriptor = stream != nullptr ? fileno(stream) : -1;
   struct stat file;
   if (descriptor < 0 || fstat(descriptor, &file) != 0 || !S_ISREG(file.st_mode)) return false;
   const off_t first = ftello(stream);
   if (first < 0 || (unsigned long)(file.st_size - first) != reader->bytes_left) return false;
   section->place.assign((size_t)no_v_elements, -1);
   section->length.assign((size_t)no_v_elements, 0);
   off_t at = first;
   for (int e = 0; e < no_v_elements; e++) {
      if (!has_record(&v_elements[e])) continue;
      const int n = record_length(&v_elements[e]);
      section->place[(size_t)e] = at;
      section->length[(size_t)e] = n;
      at += (off_t)(2 * sizeof(int32_t) + sizeof(double) * (size_t)n);
   }
   int32_t last = 0;
   if (at + (off_t)sizeof last > file.st_size ||
       pread(descriptor, &last, sizeof last, at) != (ssize_t)sizeof last || last != -1)
      return false;
   section->descriptor = descriptor;
   section->first = first;
   section->end = at;
   return true;
}

// Reads the records of the elements [e, stop) that reach row range r, in
// runs of records that follow one another in the file, and hands each to
// take(K, element); false at the first record that is not as predicted.
template <typename TAKE>
static bool read_stripe(const _STRIPED_SECTION &section, int r, std::vector<double> *buffer,
                        TAKE take) {
   const int n = no_v_elements;
   for (int e = 0; e < n;) {
      if (section.place[(size_t)e] < 0 || !(section.ranges[(size_t)e] >> r & 1u)) {
         e++;
         continue;
      }
      // A run of this range's records, adjacent in the file, that fits the buffer.
      const off_t from = section.place[(size_t)e];
      size_t bytes = 0;
      int end = e;
      while (end < n && section.place[(size_t)end] == from + (off_t)bytes &&
             section.ranges[(size_t)end] >> r & 1u) {
         const size_t record = 2 * sizeof(int32_t) + sizeof(double) * (size_t)section.length[(size_t)end];
         const size_t room = sizeof(double) * buffer->size();
         if (bytes > 0 && bytes + record > room) break;
         if (record > room) buffer->resize(record / sizeof(double));
         bytes += record;
         end++;
      }
      if (pread(section.descriptor, buffer->data(), bytes, from) != (ssize_t)bytes) return false;
      const char *at = reinterpret_cast<const char *>(buffer->data());
      for (int k = e; k < end; k++) {
         int32_t head[2];
         memcpy(head, at, sizeof head);
         if (head[0] != k + 1 || head[1] != section.length[(size_t)k]) return false;
         take(reinterpret_cast<const double *>(at + sizeof head), &v_elements[k]);
         at += sizeof head + sizeof(double) * (size_t)head[1];
      }
      e = end;
   }
   return true;
}

// The section in stripes on the team; false, with the reader as it was
// and nothing added (clear() undoes what was), when it must be read in
// order. The record values are read straight into 8-byte aligned buffers:
// every record is two 4-byte integers and its doubles.
template <typename HAS_RECORD, typename SCATTER, typename CLEAR>
static bool scatter_section_in_stripes(_ELEMENT_MATRIX_READER *reader,
                                       int (*record_length)(const _V_ELEMENT *),
                                       HAS_RECORD has_record, const _MATRIX_PROFILE *profile,
                                       SCATTER scatter, CLEAR clear) {
   const int T = std::min(64, std::max(1, numthreads));
   const int team = T > 1 ? working_team(T) : 1;
   _STRIPED_SECTION section;
   if (team == 1 || !predict_section(reader, record_length, has_record, &section)) return false;
   std::vector<int> bounds((size_t)team + 1);
   rows_by_entries(profile->no_rows, profile->row_head_pointers, team, bounds.data());
   section.ranges.resize((size_t)no_v_elements);
   // The read buffers come from the calling thread: a team thread's first
   // large allocation opens an arena of its own. A megabyte a thread reads
   // runs long enough that the calls cost nothing beside the scatter.
   std::vector<std::vector<double>> buffers((size_t)team, std::vector<double>((size_t)1 << 17));
   int failed = 0;
#pragma omp parallel num_threads(team)
   {
#pragma omp for schedule(dynamic, 4096)
      for (int e = 0; e < no_v_elements; e++) {
         const _V_ELEMENT *element = &v_elements[e];
         _ELEMENT_MAPS maps;
         element_maps(element, &maps);
         section.ranges[(size_t)e] = ranges_reached(maps.edges, maps.nodes, element->type->no_edges,
                                                    element->type->no_nodes, bounds.data(), team);
      }
#pragma omp for schedule(dynamic, 1) reduction(| : failed)
      for (int r = 0; r < team; r++) {
         const bool read = read_stripe(section, r, &buffers[(size_t)omp_get_thread_num()],
                                       [&](const double *K, const _V_ELEMENT *element) {
                                          scatter(K, element, bounds[(size_t)r], bounds[(size_t)r + 1]);
                                       });
         if (!read) failed = 1;
      }
   }
   if (failed) {
      clear();
      return false;
   }
   fseeko(reader->file->stream, section.end + (off_t)sizeof(int32_t), SEEK_SET);
   FREE(&reader->block, "element matrix block");
   return true;
}

// Every record next(&K, &n, &tag) hands out (null at the end; it runs in
// record order on the reading thread and may make its stops there), then
// scatter(K, element, tag, first, end) adds the record's slots of rows
// [first, end).
template <typename NEXT, typename SCATTER>
static void scatter_records(NEXT next, const _MATRIX_PROFILE *profile, SCATTER scatter) {
   const int T = std::min(64, std::max(1, numthreads));
   const double *K = nullptr;
   int n = 0, tag = 0;
   // One thread (asked for, or all the machine leaves) scatters as it reads.
   if (T == 1 || working_team(T) == 1) {
      while (_V_ELEMENT *element = next(&K, &n, &tag))
         scatter(K, element, tag, 1, profile->no_rows + 1);
      return;
   }
   bool section_read = false;
   auto read_batch = [&](_RECORD_BATCH *batch) {
      batch->clear();
      while (!section_read && batch->size() < records_per_batch) {
         _V_ELEMENT *element = next(&K, &n, &tag);
         if (element == nullptr) section_read = true;
         else batch->add(K, n, tag, element);
      }
      batch->ranges.resize((size_t)batch->size());
   };
   // Step s reads batch s + 1, marks batch s and scatters batch s - 1.
   _RECORD_BATCH batches[3];
   read_batch(&batches[0]);
   // A section of a few records (the conductors of a mostly insulating
   // model) is added here: waking the team would cost more.
   if (section_read && batches[0].size() < least_records_for_team) {
      const _RECORD_BATCH &batch = batches[0];
      for (int e = 0; e < batch.size(); e++)
         scatter(&batch.K[batch.start[(size_t)e]], batch.elements[(size_t)e],
                 batch.tags[(size_t)e], 1, profile->no_rows + 1);
      return;
   }
   // A range for each thread but the reader.
   const int ranges = T - 1;
   std::vector<int> bounds((size_t)ranges + 1);
   rows_by_entries(profile->no_rows, profile->row_head_pointers, ranges, bounds.data());
#pragma omp parallel num_threads(working_team(T))
   {
      const int id = omp_get_thread_num(), team = omp_get_num_threads();
      const int workers = team == 1 ? 1 : team - 1, worker = team == 1 ? 0 : id - 1;
      for (int s = 0; batches[s % 3].size() > 0 || (s > 0 && batches[(s + 2) % 3].size() > 0); s++) {
         _RECORD_BATCH &marked = batches[s % 3], &scattered = batches[(s + 2) % 3];
         if (id == 0) read_batch(&batches[(s + 1) % 3]);
         if (team == 1 || id > 0) {
            const int size = marked.size();
            mark_ranges(&marked, (int)((long)size * worker / workers),
                        (int)((long)size * (worker + 1) / workers), bounds);
            if (s > 0)
               for (int r = worker; r < ranges; r += workers) scatter_range(scattered, bounds, r, scatter);
         }
         // The reader clears a batch when it reads into it again, after
         // the step that scattered it.
#pragma omp barrier
      }
   }
}

// The next record of the section that enters: prepare(K, element) runs on
// each as it is read (it may change the reader's copy of K) and is false
// for a record that enters nothing.
template <typename PREPARE>
static _V_ELEMENT *next_entering_record(_ELEMENT_MATRIX_READER *reader,
                                        int (*record_length)(const _V_ELEMENT *), PREPARE &prepare,
                                        int *n) {
   while (_V_ELEMENT *element = next_volume_record(reader, record_length, n))
      if (prepare(reader->buffer, element)) return element;
   return nullptr;
}

// Every record of one section, scatter(K, element, first, end) as above.
template <typename PREPARE, typename SCATTER>
static void scatter_volume_records(_ELEMENT_MATRIX_READER *reader,
                                   int (*record_length)(const _V_ELEMENT *),
                                   const _MATRIX_PROFILE *profile, PREPARE prepare,
                                   SCATTER scatter) {
   scatter_records(
       [&](const double **K, int *n, int *) {
          *K = reader->buffer;
          return next_entering_record(reader, record_length, prepare, n);
       },
       profile,
       [&](const double *K, const _V_ELEMENT *element, int, int first, int end) {
          scatter(K, element, first, end);
       });
}

// One H record: the Omega block of a reduced-region element, else the edges.
static void scatter_h_record(const double *K, const _V_ELEMENT *element, bool hi_pass, double *h,
                             const _MATRIX_PROFILE *profile, int row_first, int row_end) {
   _ELEMENT_MAPS maps;
   element_maps(element, &maps);
   if (!hi_pass && reduced_region_element(element))
      add_element_matrix_rows_to_system_matrix(K, h, profile->row_head_pointers, profile->index,
                                               maps.edges, maps.nodes, 0, 0,
                                               element->type->no_nodes, A_EDGE, OMEGA_NODE,
                                               row_first, row_end);
   else
      add_element_matrix_rows_to_system_matrix(K, h, profile->row_head_pointers, profile->index,
                                               maps.edges, maps.nodes, element->directions,
                                               element->type->no_edges, 0, A_EDGE, A_EDGE,
                                               row_first, row_end);
}

// The given couplings of an H record as it is read.
static auto given_couplings_of_records(_GIVEN_COUPLINGS *given) {
   return [given](const double *K, const _V_ELEMENT *element) {
      if (given != nullptr && !reduced_region_element(element)) {
         _ELEMENT_MAPS maps;
         element_maps(element, &maps);
         add_given_couplings(K, element, maps.edges, given);
      }
      return true;
   };
}

// The elements that write an H record.
static bool has_h_record(const _V_ELEMENT *element) {
   return reduced_region_element(element) || !h_formed_elsewhere(element);
}

// The H section in stripes when no given coupling needs the records in
// order, else in order.
static void assemble_h_volume_section(_ELEMENT_MATRIX_READER *reader, bool hi_pass, double *h,
                                      const _MATRIX_PROFILE *profile, _GIVEN_COUPLINGS *given) {
   const auto scatter = [&](const double *K, const _V_ELEMENT *element, int first, int end) {
      scatter_h_record(K, element, hi_pass, h, profile, first, end);
   };
   const auto clear = [&] { std::fill(h, h + profile->no_entries, 0.0); };
   if (!hi_pass && given == nullptr &&
       scatter_section_in_stripes(reader, h_record_length, has_h_record, profile, scatter, clear))
      return;
   scatter_volume_records(reader, hi_pass ? edge_record_length : h_record_length, profile,
                          given_couplings_of_records(given), scatter);
}

// H from `file` with its volume section summed by `volume(reader, h,
// given)`.
template <typename VOLUME>
static double *assemble_h_matrix_with(const _MATRIX_PROFILE *profile, _FIELD_SOURCES *sources,
                                      _FFILE *file, VOLUME volume) {
   // The Hi pass reads volume records only and leaves the couplings of the
   // H pass in the sources: the given potentials belong to the real part.
   const bool hi_pass = file == ffile_element_hi_matrices;
   double *h = static_cast<double *>(
       CALLOC_ON_THREADS((unsigned long)profile->no_entries, sizeof(double), numthreads, "h_matrix"));
   _GIVEN_COUPLINGS given = {0, 0, nullptr, nullptr};
   const bool couplings = !hi_pass && no_given_potentials > 0;
   if (couplings) create_given_couplings(&given, profile->no_rows);
   double *K = open_section_buffer(file, ELEMENT_H_BUFFER_SIZE, "element_matrix in assemble_h_matrix");
   _ELEMENT_MATRIX_READER reader;
   begin_element_matrix_section(&reader, file, no_v_elements, K, ELEMENT_H_BUFFER_SIZE);
   volume(&reader, h, couplings ? &given : nullptr);
   if (!hi_pass && no_gap_elements > 0) assemble_gap_h_matrix(profile, h, file);
   if (!hi_pass && Potential_in_reduced_region == 1) assemble_surface_section(file, h, profile);
   ffile_close(file);
   FREE(&K, "element_matrix in assemble_h_matrix");
   if (couplings) {
      store_given_couplings(sources, &given);
      free_given_couplings(&given);
   }
   return h;
}

double *assemble_h_matrix(const _MATRIX_PROFILE *profile, _FIELD_SOURCES *sources, _FFILE *file) {
   const bool hi_pass = file == ffile_element_hi_matrices;
   return assemble_h_matrix_with(
       profile, sources, file,
       [&](_ELEMENT_MATRIX_READER *reader, double *h, _GIVEN_COUPLINGS *given) {
          assemble_h_volume_section(reader, hi_pass, h, profile, given);
       });
}

// ---- C and E -------------------------------------------------------------------------

// Which blocks of an A-phi record enter the matrix, and how the slots of
// the potential rows are marked.
struct _POTENTIAL_BLOCKS {
   bool edge_edge;
   bool edge_node;
   int  edge_node_mark;
   int  node_node_mark;
};

// The marks of the slots in rows [row_first, row_end) (a slot's row: the
// larger unknown).
static void mark_potential_slots(const _V_ELEMENT *element, const _ELEMENT_MAPS *maps,
                                 const _POTENTIAL_BLOCKS *blocks, const _MATRIX_PROFILE *profile,
                                 int *markers, int row_first, int row_end) {
   const _V_ELEMENT_TYPE *type = element->type;
   auto mark = [&](int u, int v, int value) {
      const int row = std::max(u, v);
      if (row >= row_first && row < row_end)
         markers[location_in_symmetric_matrix(u, v, profile->row_head_pointers, profile->index)] =
             value;
   };
   for (int r = 0; r < type->no_nodes; r++) {
      const _POTENTIAL *row = maps->nodes[r];
      if (row == nullptr) continue;
      for (int i = 0; i < row->no_variables; i++) {
         const _VARIABLE *p = &row->variables[i];
         if (p->type != PHI_NODE) continue;
         for (int a = 0; blocks->edge_node && a < type->no_edges; a++) {
            const _POTENTIAL *column = maps->edges[a];
            for (int j = 0; column != nullptr && j < column->no_variables; j++)
               if (column->variables[j].type == A_EDGE)
                  mark(p->unknown, column->variables[j].unknown, blocks->edge_node_mark);
         }
         for (int s = 0; s <= r; s++) {
            const _POTENTIAL *column = maps->nodes[s];
            for (int j = 0; column != nullptr && j < column->no_variables; j++)
               if (column->variables[j].type == PHI_NODE)
                  mark(p->unknown, column->variables[j].unknown, blocks->node_node_mark);
         }
      }
   }
}

static int potential_node_count(const _V_ELEMENT *element) {
   return Phi_gauge == 1 ? 0 : element->type->no_nodes;
}

// One A-phi record (edges, then nodes unless Phi_gauge) made ready for the
// scatter: the blocks that do not enter cleared, the rest times `factor`.
static void prepare_potential_record(double *K, double factor, const _V_ELEMENT *element,
                                     const _POTENTIAL_BLOCKS *blocks) {
   const int n = element->type->no_edges, m = potential_node_count(element);
   const int length = packed_length(n + m);
   if (!blocks->edge_edge)
      for (int k = 0; k < packed_length(n); k++) K[k] = 0.0;
   if (!blocks->edge_node)
      for (int r = 0; r < m; r++)
         for (int a = 0; a < n; a++) K[packed_length(n + r) + a] = 0.0;
   if (factor != 1.0)
      for (int k = 0; k < length; k++) K[k] *= factor;
}

// The prepared record's slots of rows [row_first, row_end), and their marks.
static void scatter_potential_record(const double *K, const _V_ELEMENT *element,
                                     const _POTENTIAL_BLOCKS *blocks,
                                     const _MATRIX_PROFILE *profile, double *values, int *markers,
                                     int row_first, int row_end) {
   _ELEMENT_MAPS maps;
   element_maps(element, &maps);
   const int n = element->type->no_edges, m = potential_node_count(element);
   add_element_matrix_rows_to_system_matrix(K, values, profile->row_head_pointers, profile->index,
                                            maps.edges, maps.nodes, element->directions, n, m,
                                            A_EDGE, PHI_NODE, row_first, row_end);
   if (markers != nullptr && m > 0)
      mark_potential_slots(element, &maps, blocks, profile, markers, row_first, row_end);
}

// In AC runs a rotor's conductors see the field at the slip frequency s w:
// their conductivity terms, j w sigma, are scaled by the slip of the
// rotor's motion (SUBERI_S). A slip of 0 is a rotor turning with the field.
static double conductor_factor(const _V_ELEMENT *element) { return conductor_slip(element); }

static void clear_markers(const _MATRIX_PROFILE *profile, int *markers) {
   for (int k = 0; k < profile->no_entries; k++) markers[k] = 0;
}

// The records of an A-phi section ("element_c_matrices" or
// "element_e_matrices") into values: elements whose material lacks the
// property are passed over, each record scaled by factor(element).
struct _POTENTIAL_SECTION {
   _FFILE                 *file;
   const char             *buffer_label;
   const _LinearProperty *(*property)(const _V_ELEMENT *element);
   double                 (*factor)(const _V_ELEMENT *element);
   _POTENTIAL_BLOCKS       blocks;
};

static void assemble_potential_section(const _POTENTIAL_SECTION *section,
                                       const _MATRIX_PROFILE *profile, double *values,
                                       int *markers) {
   double *K = open_section_buffer(section->file, ELEMENT_C_BUFFER_SIZE, section->buffer_label);
   _ELEMENT_MATRIX_READER reader;
   begin_element_matrix_section(&reader, section->file, no_v_elements, K, ELEMENT_C_BUFFER_SIZE);
   scatter_volume_records(
       &reader, potential_record_length, profile,
       [&](double *record, const _V_ELEMENT *element) {
          if (section->property(element) == nullptr) return false;
          prepare_potential_record(record, section->factor(element), element, &section->blocks);
          return true;
       },
       [&](const double *record, const _V_ELEMENT *element, int first, int end) {
          scatter_potential_record(record, element, &section->blocks, profile, values, markers,
                                   first, end);
       });
   ffile_close(section->file);
   FREE(&K, section->buffer_label);
}

static const _LinearProperty *conductivity_of(const _V_ELEMENT *element) {
   return element->material->sigma;
}
static const _LinearProperty *permittivity_of(const _V_ELEMENT *element) {
   return element->material->eps;
}
static double unit_factor(const _V_ELEMENT *) { return 1.0; }

double *assemble_c_matrix(const _MATRIX_PROFILE *profile, int *markers) {
   double *c = static_cast<double *>(
       CALLOC_ON_THREADS((unsigned long)profile->no_entries, sizeof(double), numthreads, "c_matrix"));
   if (markers != nullptr) clear_markers(profile, markers);
   const _POTENTIAL_SECTION section = {ffile_element_c_matrices,
                                       "element_matrix in assemble_c_matrix", conductivity_of,
                                       conductor_factor,
                                       {Direct_Current == 0, Direct_Current == 0, 1, 2}};
   assemble_potential_section(&section, profile, c, markers);
   return c;
}

static _POTENTIAL_SECTION e_section() {
   return {ffile_element_e_matrices, "element_matrix in assemble_e_matrix", permittivity_of,
           unit_factor, {permittivity_on_edges() != 0, true, 2, 1}};
}

double *assemble_e_matrix(const _MATRIX_PROFILE *profile, double *values, int *markers) {
   for (int k = 0; k < profile->no_entries; k++) values[k] = 0.0;
   if (markers != nullptr && calculation.displacement_current != 0) clear_markers(profile, markers);
   const _POTENTIAL_SECTION section = e_section();
   assemble_potential_section(&section, profile, values, markers);
   return values;
}

// ---- H and E in one pass ----------------------------------------------------------

// Tags of a joined record: which files it holds, the H record first.
enum { FROM_H = 1, FROM_E = 2 };

// An element with both records and edges in H walks them together: the
// H record covers the edge rows of the E record with the same maps.
static void scatter_h_and_e_record(const double *K, const _V_ELEMENT *element, int tag,
                                   const _POTENTIAL_SECTION *section, double *h, double *e,
                                   const _MATRIX_PROFILE *profile, int first, int end) {
   const double *h_record = K, *e_record = K + (tag & FROM_H ? h_record_length(element) : 0);
   if (tag == (FROM_H | FROM_E) && !reduced_region_element(element)) {
      _ELEMENT_MAPS maps;
      element_maps(element, &maps);
      add_element_matrix_pair_rows_to_system_matrices(
          h_record, h, e_record, e, profile->row_head_pointers, profile->index, maps.edges,
          maps.nodes, element->directions, element->type->no_edges,
          potential_node_count(element), A_EDGE, PHI_NODE, first, end);
      return;
   }
   if (tag & FROM_H) scatter_h_record(h_record, element, false, h, profile, first, end);
   if (tag & FROM_E)
      scatter_potential_record(e_record, element, &section->blocks, profile, e, nullptr, first, end);
}

// The two files' records joined by element, in element order: each file's
// records still reach their array in that file's order.
static void assemble_h_and_e_volume_sections(_ELEMENT_MATRIX_READER *h_reader,
                                             _ELEMENT_MATRIX_READER *e_reader,
                                             const _POTENTIAL_SECTION *section, double *h,
                                             double *e, const _MATRIX_PROFILE *profile,
                                             _GIVEN_COUPLINGS *given) {
   auto prepare_h = given_couplings_of_records(given);
   auto prepare_e = [&](double *K, const _V_ELEMENT *element) {
      if (section->property(element) == nullptr) return false;
      prepare_potential_record(K, section->factor(element), element, &section->blocks);
      return true;
   };
   int n_h = 0, n_e = 0;
   _V_ELEMENT *next_h = next_entering_record(h_reader, h_record_length, prepare_h, &n_h);
   _V_ELEMENT *next_e = next_entering_record(e_reader, potential_record_length, prepare_e, &n_e);
   std::vector<double> joined((size_t)ELEMENT_H_BUFFER_SIZE + ELEMENT_C_BUFFER_SIZE);
   scatter_records(
       [&](const double **K, int *n, int *tag) -> _V_ELEMENT * {
          _V_ELEMENT *element = next_h == nullptr || (next_e != nullptr && next_e < next_h)
                                    ? next_e
                                    : next_h;
          *K = joined.data();
          *n = *tag = 0;
          if (element != nullptr && element == next_h) {
             std::copy(h_reader->buffer, h_reader->buffer + n_h, joined.data());
             *n = n_h;
             *tag |= FROM_H;
             next_h = next_entering_record(h_reader, h_record_length, prepare_h, &n_h);
          }
          if (element != nullptr && element == next_e) {
             std::copy(e_reader->buffer, e_reader->buffer + n_e, joined.data() + *n);
             *n += n_e;
             *tag |= FROM_E;
             next_e = next_entering_record(e_reader, potential_record_length, prepare_e, &n_e);
          }
          return element;
       },
       profile,
       [&](const double *K, const _V_ELEMENT *element, int tag, int first, int end) {
          scatter_h_and_e_record(K, element, tag, section, h, e, profile, first, end);
       });
}

double *assemble_h_and_e_matrices(const _MATRIX_PROFILE *profile, _FIELD_SOURCES *sources,
                                  double *e_values) {
   const _POTENTIAL_SECTION section = e_section();
   double *K = open_section_buffer(section.file, ELEMENT_C_BUFFER_SIZE, section.buffer_label);
   _ELEMENT_MATRIX_READER e_reader;
   begin_element_matrix_section(&e_reader, section.file, no_v_elements, K, ELEMENT_C_BUFFER_SIZE);
   double *h = assemble_h_matrix_with(
       profile, sources, ffile_element_h_matrices,
       [&](_ELEMENT_MATRIX_READER *h_reader, double *values, _GIVEN_COUPLINGS *given) {
          assemble_h_and_e_volume_sections(h_reader, &e_reader, &section, values, e_values,
                                           profile, given);
       });
   ffile_close(section.file);
   FREE(&K, section.buffer_label);
   return h;
}

// ---- source coupling ---------------------------------------------------------------

static void add_source_coupling_record(const double *K, const _V_ELEMENT *element,
                                       const _ELEMENT_MAPS *maps,
                                       const _MATRIX_PROFILE *profile, double *values) {
   const int n = element->type->no_edges;
   for (int a = 0; a < n; a++) {
      for (int b = 0; b <= a; b++) {
         const _POTENTIAL *pa = maps->edges[a], *pb = maps->edges[b];
         if (pa == nullptr || pb == nullptr) continue;
         const double v = K[packed_length(a) + b] * edge_sign(element->directions, a) *
                          edge_sign(element->directions, b);
         add_element_to_system_matrix(v, values, profile->row_head_pointers, profile->index, pa,
                                      pb, A_EDGE, A_EDGE_SOURCE);
         if (a != b)
            add_element_to_system_matrix(v, values, profile->row_head_pointers, profile->index,
                                         pb, pa, A_EDGE, A_EDGE_SOURCE);
      }
   }
}

double *assemble_source_h_matrix(const _MATRIX_PROFILE *source_profile) {
   if (source_profile == nullptr || source_profile->no_entries == 0) return nullptr;
   double *values = static_cast<double *>(
       CALLOC((unsigned long)source_profile->no_entries, sizeof(double), "source_h_matrix"));
   _FFILE *file = ffile_element_h_matrices;
   double *K = open_section_buffer(file, ELEMENT_H_BUFFER_SIZE,
                                   "element_matrix in assemble_source_h_matrix");
   _ELEMENT_MATRIX_READER reader;
   begin_element_matrix_section(&reader, file, no_v_elements, K, ELEMENT_H_BUFFER_SIZE);
   _ELEMENT_MAPS maps;
   int n = 0;
   while (_V_ELEMENT *element = next_volume_record(&reader, h_record_length, &n)) {
      if (!element->interface || reduced_region_element(element)) continue;
      element_maps(element, &maps);
      add_source_coupling_record(K, element, &maps, source_profile, values);
   }
   ffile_close(file);
   FREE(&K, "element_matrix in assemble_source_h_matrix");
   return values;
}
