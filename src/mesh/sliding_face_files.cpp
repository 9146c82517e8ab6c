// mesh/sliding_face_files.cpp
// The sliding faces in the binary work files: the face block that closes
// "mesh_data" (what pre-processing derived per face, with both edge lists),
// and the sliding-edge block that follows each record of "solutions" (the
// moving edges' combinations of that step). Raw 4-byte ints and 8-byte
// doubles without gaps. Nothing read is trusted: counts, mesh indices, edge
// numbers, layer indices and unknowns are held against the run before they
// are used, and a block that does not fit is reported as a damaged file.
#include <climits>
#include <cmath>
#include <cstring>

#include "mesh/mesh_dump.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/sliding_faces.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"

// A face record is seven ints and two doubles less one int's gap: 6 x 4 + 8 + 4 + 8 + 4 = 48. An
// edge record is 4 x 4 + 2 x 8 = 32 and an entry 2 x 4 + 8 = 16. The offsets in the writers and
// readers must change together with these.
enum { FACE_RECORD_BYTES = 48, EDGE_RECORD_BYTES = 32, ENTRY_BYTES = 16 };

static const char *const MESH_DATA = "mesh_data";

// ---- the face block ------------------------------------------------------------------

static void put_int(unsigned char *at, int v) { memcpy(at, &v, 4); }
// Copied bytewise because a double may start at an offset that is no multiple of 8, as the pitch
// does at 36. The bytes keep the machine's own order.
static void put_double(unsigned char *at, double v) { memcpy(at, &v, 8); }
static int get_int(const unsigned char *at) {
   int v;
   memcpy(&v, at, 4);
   return v;
}
static double get_double(const unsigned char *at) {
   double v;
   memcpy(&v, at, 8);
   return v;
}

// The face an edge lies on, by the mark of the set: the sliding faces and
// the non-conformal surfaces keep separate marks.
static int face_mark(const _SLIDING_FACES *faces, const _EDGE *e) {
   return faces->nonconformal ? e->nonconformal : e->slide;
}
static void set_face_mark(const _SLIDING_FACES *faces, _EDGE *e, int mark) {
   if (faces->nonconformal) e->nonconformal = mark;
   else e->slide = mark;
}

// Writes the count, then for a list that is not empty its mesh index and the records: 3 edges take
// 4 + 4 + 3 x 32 = 104 bytes. An empty or absent list is the count 0 alone. The list is freed at
// the end, so the caller's edges are gone after the write.
static void write_list(_FFILE *file, const _SLIDING_FACES *faces, _SLIDING_EDGES **list) {
   const _SLIDING_EDGES *l = *list;
   const int c = l != nullptr ? l->no_edges : 0;
   blocked_write(&c, 4, 1, file);
   if (c != 0) {
      const int mesh_index = (int)l->model->mesh_index;
      blocked_write(&mesh_index, 4, 1, file);
      for (int k = 0; k < c; k++) {
         // The transverse places are not stored; a list read back has them at zero. The edge goes
         // out by number, since its address means nothing to a later job.
         const _SLIDING_EDGE_POSITION &p = l->edges[k];
         unsigned char r[EDGE_RECORD_BYTES];
         put_int(r, p.edge->number);
         put_int(r + 4, face_mark(faces, p.edge));
         put_int(r + 8, p.start_index);
         put_int(r + 12, p.end_index);
         put_double(r + 16, p.start_position);
         put_double(r + 24, p.end_position);
         blocked_write(r, 1, sizeof r, file);
      }
   }
   free_sliding_edges(list);
}

// For each face the record comes first, then the fixed list and the moving list.
// input_sliding_surface reads in that order, and read_list needs the record's number of base edges
// to check the layers.
void output_sliding_surface(_FFILE *file, _MESHED_MODEL *, _SLIDING_FACES *faces) {
   blocked_write(&faces->count, 4, 1, file);
   for (int i = 0; i < faces->count; i++) {
      _SLIDING_FACE *f = &faces->faces[i];
      unsigned char r[FACE_RECORD_BYTES];
      put_int(r, f->no_base_edges);
      put_int(r + 4, f->no_division);
      put_int(r + 8, f->start_has_variables);
      put_int(r + 12, f->end_has_variables);
      put_int(r + 16, f->start_on_axis);
      put_int(r + 20, f->end_on_axis);
      put_double(r + 24, f->period);
      put_int(r + 32, f->direction);
      put_double(r + 36, f->pitch);
      put_int(r + 44, f->no_face_unknowns);
      blocked_write(r, 1, sizeof r, file);
      write_list(file, faces, &f->fixed_edges);
      write_list(file, faces, &f->moving_edges);
   }
}

// The block closes "mesh_data" for the sliding faces and
// "nonconformal_edges" for the non-conformal surfaces.
[[noreturn]] static void damaged_face_block(const _FFILE *file, const char *what) {
   // This does not return, and the callers count on it: read_list uses the mesh right after the
   // test for a null one.
   stop_damaged_file(file != nullptr && file->name != nullptr ? file->name : MESH_DATA, what);
}

static bool is_switch(int v) { return v == 0 || v == 1; }

// Checks the whole record before it stores a field, so the face is unchanged when the run stops
// here.
static void read_face_record(_FFILE *file, _SLIDING_FACE *f) {
   unsigned char r[FACE_RECORD_BYTES];
   mesh_dump_read(r, 1, sizeof r, file);
   const int n = get_int(r), D = get_int(r + 4);
   const double period = get_double(r + 24), pitch = get_double(r + 36);
   const int direction = get_int(r + 32), unknowns = get_int(r + 44);
   // The product is formed in doubles, because in ints it could overflow before being compared.
   // For n = 1000 and D = 1000000 it is about 3.006e9, above INT_MAX, and the record is refused.
   // Writing !(period > 0.0) rather than period <= 0.0 also refuses a NaN.
   if (n < 1 || D < 1 || 3.0 * ((double)D + 1.0) * ((double)n + 2.0) > (double)INT_MAX ||
       !(period > 0.0) || !std::isfinite(period) || !(pitch > 0.0) ||
       !std::isfinite(pitch) || direction < 0 || direction > 2 || unknowns < 0)
      damaged_face_block(file, "a sliding face record is out of range");
   // Ints 2 to 5 of the record, at offsets 8, 12, 16 and 20, are the four flags of the end layers.
   for (int k = 2; k < 6; k++)
      if (!is_switch(get_int(r + 4 * k))) damaged_face_block(file, "a sliding face flag is not 0 or 1");
   // The base line's points are known only in the job that built them; a
   // later job takes the record's geometry, and its closure and end tie
   // from the edge lists.
   f->no_base_edges = n;
   f->no_division = D;
   f->start_has_variables = get_int(r + 8);
   f->end_has_variables = get_int(r + 12);
   f->start_on_axis = get_int(r + 16);
   f->end_on_axis = get_int(r + 20);
   f->period = period;
   f->direction = direction;
   f->pitch = pitch;
   f->no_face_unknowns = unknowns;
}

static _MESHED_MODEL *mesh_of_index(_MESHED_MODEL *models, int index) {
   for (_MESHED_MODEL *m = models; m != nullptr; m = m->next)
      if ((int)m->mesh_index == index) return m;
   return nullptr;
}

// Returns a new list that the caller owns, or null for a stored count of 0, after which no mesh
// index follows. The face's record must have been read already.
static _SLIDING_EDGES *read_list(_FFILE *file, _MESHED_MODEL *models, const _SLIDING_FACES *faces,
                                 const _SLIDING_FACE *f) {
   const int face_no = f->face_no;
   int c = 0;
   mesh_dump_read(&c, 4, 1, file);
   if (c == 0) return nullptr;
   int index = -1;
   mesh_dump_read(&index, 4, 1, file);
   _MESHED_MODEL *m = mesh_of_index(models, index);
   if (m == nullptr) damaged_face_block(file, "a sliding edge list names no mesh");
   // A negative count gets as far as this test, since only 0 returns early. The upper bound also
   // limits the allocation below to the size of the mesh.
   if (c < 0 || c > m->no_edges) damaged_face_block(file, "a sliding edge count is out of range");
   _SLIDING_EDGES *l =
       static_cast<_SLIDING_EDGES *>(CALLOC(1, sizeof(_SLIDING_EDGES), "sliding_edges"));
   l->model = m;
   l->edges = static_cast<_SLIDING_EDGE_POSITION *>(
       CALLOC((unsigned long)c, sizeof(_SLIDING_EDGE_POSITION), "sliding_edges->edges"));
   for (int k = 0; k < c; k++) {
      unsigned char r[EDGE_RECORD_BYTES];
      mesh_dump_read(r, 1, sizeof r, file);
      const int number = get_int(r), mark = get_int(r + 4);
      const int start = get_int(r + 8), end = get_int(r + 12);
      // The number is about to index the mesh's edges and the layers the base line, so both are
      // held to their ranges first. Layers run from 0 to no_base_edges inclusive.
      if (number < 1 || number > m->no_edges || mark != face_no || start < 0 ||
          start > f->no_base_edges || end < 0 || end > f->no_base_edges) {
         free_sliding_edges(&l);
         damaged_face_block(file, "a sliding edge record is out of range");
      }
      _SLIDING_EDGE_POSITION &p = l->edges[k];
      // Edges are numbered from 1 and found by index here: number 7 is edges[6]. The mesh's edges
      // must therefore lie in one array in the order of their numbers, not merely form a chain.
      p.edge = &m->edges[number - 1];
      // The mark goes back onto the mesh's edge itself, in the field that belongs to this set.
      set_face_mark(faces, p.edge, mark);
      p.start_index = start;
      p.end_index = end;
      p.start_position = get_double(r + 16);
      p.end_position = get_double(r + 24);
      // Counts just the records filled so far, so the list is consistent at any point of the loop.
      l->no_edges = k + 1;
   }
   return l;
}

void input_sliding_surface(_FFILE *file, _MESHED_MODEL *models, _SLIDING_FACES *faces) {
   int no_faces = 0;
   mesh_dump_read(&no_faces, 4, 1, file);
   // The faces array is sized by the control input, so a differing count in the file cannot be
   // matched to it face by face.
   if (no_faces != faces->count)
      damaged_face_block(file, "its sliding faces differ from the control input");
   for (int i = 0; i < faces->count; i++) {
      _SLIDING_FACE *f = &faces->faces[i];
      read_face_record(file, f);
      // Lists left from an earlier stage are released before their pointers are overwritten.
      free_sliding_edges(&f->fixed_edges);
      free_sliding_edges(&f->moving_edges);
      f->fixed_edges = read_list(file, models, faces, f);
      f->moving_edges = read_list(file, models, faces, f);
      // Has to follow both reads, because the closure and the end tie are taken from the edge
      // lists.
      restore_base_line_ends(f);
   }
}

// ---- the sliding-edge block ----------------------------------------------------------

void output_sliding_edge_potentials(_SLIDING_FACES *faces, _FFILE *file) {
   // Each face gives its edge count E and, unless that is 0, the total V of entries, then for each
   // edge its own count m and m entries. Edges with 2, 0 and 3 entries give V = 5 and 4 + 4 + 3 x
   // 4 + 5 x 16 = 100 bytes.
   for (int i = 0; i < faces->count; i++) {
      const _SLIDING_EDGES *l = faces->faces[i].moving_edges;
      const int E = l != nullptr ? l->no_edges : 0;
      blocked_write(&E, 4, 1, file);
      if (E == 0) continue;
      // The total goes ahead of the entries, so that the reader can allocate one array for the
      // face; this takes a pass of its own over the edges.
      int V = 0;
      for (int k = 0; k < E; k++) {
         const _POTENTIAL *p = l->edges[k].edge->potential;
         V += p != nullptr ? p->no_variables : 0;
      }
      blocked_write(&V, 4, 1, file);
      for (int k = 0; k < E; k++) {
         const _POTENTIAL *p = l->edges[k].edge->potential;
         // An edge without a map still writes its count, 0, which keeps the counts in step with
         // the edges.
         const int m = p != nullptr ? p->no_variables : 0;
         blocked_write(&m, 4, 1, file);
         for (int j = 0; j < m; j++) {
            unsigned char r[ENTRY_BYTES];
            put_int(r, p->variables[j].type);
            put_int(r + 4, p->variables[j].unknown);
            put_double(r + 8, p->variables[j].coefficient);
            blocked_write(r, 1, sizeof r, file);
         }
      }
   }
}

static int read_count(_FFILE *file, const char *item) {
   int v = 0;
   read_checked(&v, 4, 1, file, item);
   return v;
}

// One edge part: m entries into `at`, within the V - used the block has left.
static int read_edge_part(_FFILE *file, int room, int no_unknowns_limit, _VARIABLE *at) {
   // The count is held against the room before an entry is written, so damaged counts cannot run
   // past the array of V entries.
   const int m = read_count(file, "sliding edge entries");
   if (m < 0 || m > room) stop_damaged_item(file, "sliding edge entries", "exceed the entry count");
   for (int j = 0; j < m; j++) {
      unsigned char r[ENTRY_BYTES];
      read_checked(r, 1, sizeof r, file, "sliding edge entries");
      _VARIABLE &v = at[j];
      v.type = get_int(r);
      v.unknown = get_int(r + 4);
      v.coefficient = get_double(r + 8);
      // Unknowns are numbered from 1 and later index a solution vector at unknown - 1, so 0 is as
      // wrong as a number above the limit.
      if (v.unknown < 1 || v.unknown > no_unknowns_limit || !std::isfinite(v.coefficient))
         stop_damaged_item(file, "sliding edge entries", "name an unknown out of range");
   }
   return m;
}

// At least one entry is requested, so that a block with V = 0 still has an array: read_newest
// takes a variables2 that is not null as the sign of a newest step.
static _VARIABLE *entries(int V, const char *label) {
   return static_cast<_VARIABLE *>(CALLOC((unsigned long)(V > 0 ? V : 1), sizeof(_VARIABLE), label));
}

// The block's combinations replace the current ones, and the ones they
// replace become each edge's earlier list: a replay that pairs two stored
// steps finds the step before's combinations there. Node combinations are
// not stored: the nodes keep none.
static void read_current(_FFILE *file, _SLIDING_EDGES *l, int V, int no_unknowns_limit) {
   // The records of the edges come first and those of the nodes after them: node n has record
   // no_edges + n.
   const int records = l->no_edges + l->no_nodes;
   if (l->potentials == nullptr)
      l->potentials = static_cast<_POTENTIAL *>(
          CALLOC((unsigned long)(records > 0 ? records : 1), sizeof(_POTENTIAL),
                 "sliding_edges->potentials"));
   // The oldest array goes before the current one takes its place. Records still pointing into the
   // freed arrays have those pointers replaced in the loop over the edges.
   FREE(&l->variables0, "sliding_edges->variables0");
   FREE(&l->variables2, "sliding_edges->variables2");
   l->no_variables2 = 0;
   // The array changes its role but not its address, so the edges' pointers into it stay valid as
   // their earlier lists.
   l->variables0 = l->variables, l->no_variables0 = l->no_variables;
   l->variables = entries(V, "sliding_edges->variables");
   l->no_variables = V;
   int used = 0;
   for (int k = 0; k < l->no_edges; k++) {
      _POTENTIAL *p = &l->potentials[k];
      // Must come before p->variables is given its new place below, or the combination of the step
      // before would be lost.
      p->earlier_variables = p->variables, p->no_earlier_variables = p->no_variables;
      p->later_variables = nullptr, p->no_later_variables = 0;
      // Each edge takes the next stretch of the shared array: parts of 2, 0 and 3 entries start at
      // 0, 2 and 2.
      p->variables = l->variables + used;
      p->no_variables = read_edge_part(file, V - used, no_unknowns_limit, p->variables);
      used += p->no_variables;
      l->edges[k].edge->potential = p;
   }
   for (int n = 0; n < l->no_nodes; n++) {
      // An empty record replaces whatever the node had, as its old pointers may lead into the
      // arrays just freed.
      l->potentials[l->no_edges + n] = _POTENTIAL{};
      l->nodes[n].node->potential = &l->potentials[l->no_edges + n];
   }
}

// The block's combinations become the newest, and the history moves on a
// step: the newest before becomes the current one and the current one the
// previous. (A list whose history came from bindings has no newest: its
// current and previous combinations change places.)
static void read_newest(_FFILE *file, _SLIDING_EDGES *l, int V, int no_unknowns_limit) {
   // The size is at least 1: the caller skips a stored count of 0 and requires any other to equal
   // no_edges.
   if (l->potentials == nullptr)
      l->potentials = static_cast<_POTENTIAL *>(CALLOC((unsigned long)(l->no_edges + l->no_nodes),
                                                       sizeof(_POTENTIAL),
                                                       "sliding_edges->potentials"));
   const bool had_newest = l->variables2 != nullptr;
   // The three arrays are held in locals, as the members are overwritten one after the other. With
   // steps 1, 2 and 3 as previous, current and newest, reading step 4 leaves 2, 3 and 4, and the
   // array of step 1 is freed.
   _VARIABLE *current = l->variables, *previous = l->variables0, *newest = l->variables2;
   const int n_current = l->no_variables, n_previous = l->no_variables0, n_newest = l->no_variables2;
   l->variables0 = current, l->no_variables0 = n_current;
   l->variables = had_newest ? newest : previous;
   l->no_variables = had_newest ? n_newest : n_previous;
   // The nodes' records turn over along with the edges', though a block read from the file gives
   // the nodes no later list.
   for (int k = 0; k < l->no_edges + l->no_nodes; k++) {
      _POTENTIAL *p = &l->potentials[k];
      // The current list is saved first, because it becomes the earlier one after its own field
      // has been overwritten.
      _VARIABLE *const was = p->variables;
      const int n_was = p->no_variables;
      p->variables = had_newest ? p->later_variables : p->earlier_variables;
      p->no_variables = had_newest ? p->no_later_variables : p->no_earlier_variables;
      p->earlier_variables = was, p->no_earlier_variables = n_was;
      p->later_variables = nullptr, p->no_later_variables = 0;
   }
   // The array to drop is freed after the loop has taken the last record off it. When there was no
   // newest, previous has become the current array and must survive, so the null newest is passed
   // instead.
   FREE(had_newest ? &previous : &newest, "sliding_edges->variables2");
   l->variables2 = entries(V, "sliding_edges->variables2");
   l->no_variables2 = V;
   int used = 0;
   for (int k = 0; k < l->no_edges; k++) {
      _POTENTIAL *p = &l->potentials[k];
      p->later_variables = l->variables2 + used;
      p->no_later_variables = read_edge_part(file, V - used, no_unknowns_limit, p->later_variables);
      used += p->no_later_variables;
      l->edges[k].edge->potential = p;
   }
}

void input_sliding_edge_potentials(_SLIDING_FACES *faces, _FFILE *file, int no_unknowns_limit,
                                   bool history) {
   for (int i = 0; i < faces->count; i++) {
      _SLIDING_EDGES *l = faces->faces[i].moving_edges;
      const int E = read_count(file, "sliding edge count");
      // Nothing follows a count of 0 in the file, and the face's combinations stay as they are.
      if (E == 0) continue;
      // The block stores no edge numbers, so its parts match the edges by order alone and the
      // counts must agree. This test refuses a negative count as well.
      if (l == nullptr || E != l->no_edges)
         stop_damaged_item(file, "sliding edge count", "does not match the moving edges");
      const int V = read_count(file, "sliding entry count");
      if (V < 0) stop_damaged_item(file, "sliding entry count", "is negative");
      // Asked before the allocation, so that a damaged count cannot request memory for entries the
      // file does not hold: V = 1000 needs 16000 bytes left.
      require_bytes_left(file, ENTRY_BYTES, (unsigned long)V, "sliding edge entries");
      if (history) read_newest(file, l, V, no_unknowns_limit);
      else read_current(file, l, V, no_unknowns_limit);
   }
}

// Moves past one block of the global sliding faces without storing any of it. The edge counts lie
// between the entries, so the block has to be walked edge by edge rather than skipped in one jump.
void skip_read_sliding_edge_potentials(_FFILE *file) {
   for (int i = 0; i < sliding_faces.count; i++) {
      const int E = read_count(file, "sliding edge count");
      if (E <= 0) continue;
      skip_checked(file, 4, 1, "sliding entry count");
      for (int k = 0; k < E; k++) {
         const int m = read_count(file, "sliding edge entries");
         // Tested before the cast below, which would turn a negative count into a huge one.
         if (m < 0) stop_damaged_item(file, "sliding edge entries", "is negative");
         skip_checked(file, ENTRY_BYTES, (unsigned long)m, "sliding edge entries");
      }
   }
}

// ---- the harmonic pass ---------------------------------------------------------------

int no_moving_sliding_edges(const _SLIDING_FACES *faces) {
   // The number of slots that calculate_sliding_edge_potentials_fft fills; the caller's values
   // must reach (count - 1) x stride.
   int count = 0;
   for (int i = 0; i < faces->count; i++) {
      const _SLIDING_EDGES *l = faces->faces[i].moving_edges;
      if (l != nullptr) count += l->no_edges;
   }
   return count;
}

// Every moving edge takes a slot, also one without a map (its value 0), so
// that slot k is the edge that set_sliding_edge_potentials_fft numbers k.
void calculate_sliding_edge_potentials_fft(const _SLIDING_FACES *faces, const double *x,
                                           double *values, int stride) {
   // The slot runs on through the faces and is a long, so its product with the stride is formed in
   // long too. An edge with coefficients 0.5 and 0.5 on unknowns 3 and 7 has the value 0.5 x[2] +
   // 0.5 x[6].
   long slot = 0;
   for (int i = 0; i < faces->count; i++) {
      const _SLIDING_EDGES *l = faces->faces[i].moving_edges;
      for (int k = 0; l != nullptr && k < l->no_edges; k++) {
         const _POTENTIAL *p = l->edges[k].edge->potential;
         double value = 0.0;
         for (int j = 0; p != nullptr && j < p->no_variables; j++)
            value += p->variables[j].coefficient * x[p->variables[j].unknown - 1];
         // Slots lie stride apart, which leaves room to interleave several vectors: with a stride
         // of 4, slot 3 goes to values[12].
         values[slot * stride] = value;
         slot++;
      }
   }
}

// Gives each moving edge one unknown of its own, numbered after the ordinary ones, in place of its
// combination. Values that depend on the old combinations must be calculated before this call.
void set_sliding_edge_potentials_fft(_SLIDING_FACES *faces) {
   int k = 0;
   for (int i = 0; i < faces->count; i++) {
      _SLIDING_EDGES *l = faces->faces[i].moving_edges;
      if (l == nullptr) continue;
      const int E = l->no_edges;
      // From here until the loops below the edges and nodes still point at the freed records, so
      // nothing may read their potentials in between.
      FREE(&l->potentials, "sliding_edges->potentials");
      FREE(&l->variables, "sliding_edges->variables");
      FREE(&l->variables0, "sliding_edges->variables0");   // the history is no more
      FREE(&l->variables2, "sliding_edges->variables2");
      l->no_variables0 = l->no_variables2 = 0;
      const int records = E + l->no_nodes;
      l->potentials = static_cast<_POTENTIAL *>(CALLOC((unsigned long)(records > 0 ? records : 1),
                                                       sizeof(_POTENTIAL),
                                                       "sliding_edges->potentials"));
      l->variables = static_cast<_VARIABLE *>(
          CALLOC((unsigned long)(E > 0 ? E : 1), sizeof(_VARIABLE), "sliding_edges->variables"));
      l->no_variables = E;
      // k is not reset between faces. Faces and edges are taken in the same order as in the
      // calculation, and absent lists are passed over in both, which makes the slot and the number
      // agree.
      for (int e = 0; e < E; e++, k++) {
         // With total_no_unknowns = 100 the third edge, k = 2, gets unknown 103, found at x[102];
         // a vector used with these maps must be longer than the ordinary unknowns by the number
         // of moving edges.
         l->variables[e] = {1.0, total_no_unknowns + 1 + k, A_EDGE};
         _POTENTIAL *p = &l->potentials[e];
         p->no_variables = 1;
         p->variables = &l->variables[e];
         l->edges[e].edge->potential = p;
      }
      // the nodes' maps went with the old records: they keep none
      for (int n = 0; n < l->no_nodes; n++) l->nodes[n].node->potential = &l->potentials[E + n];
   }
}
