// mesh/mesh_dump.cpp
// Writing and reading "mesh_data". Indexes in the file count from 0 except
// periodic partners of nodes and edge numbers, which count from 1. A mesh's
// element lists are slices of one node-pointer and one edge-pointer block
// per mesh, sized by the counts its header carries. The file is trusted in
// nothing: a reader that took a position on faith would point outside its
// arrays, so every value is held against what it indexes first.
#include "mesh/mesh_dump.h"

#include <omp.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "element/element.h"
#include "material/material.h"
#include "mesh/meshed_model.h"
#include "mesh/sliding_faces.h"
#include "mesh/surface.h"
#include "mesh/topology.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/allocate_on_threads.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/processor_load.h"
#include "utility/team_barrier.h"
#include "utility/write_behind.h"

thread_local _MESH_DUMP_CURSORS mesh_dump_cursors;
_MESH_DUMP_SLICE mesh_dump_slice;

namespace {

enum {
   FILE_HEADER_INTS = 8,
   MESH_HEADER_INTS = 20,
   MAX_LINKS = 3,
   NODE_FLAGS = 10,   // cnd ... gap_reserved
   EDGE_FIXED_INTS = 9,
   V_ELEMENT_TAIL_BYTES = 52,   // material, region, interface, volume, centre, sliding, mesh
};

// The smallest records, to tell counts that cannot fit the file's length.
enum {
   MIN_NODE_BYTES = 72,
   MIN_EDGE_BYTES = 44,
   MIN_V_ELEMENT_BYTES = 80,
   MIN_S_ELEMENT_BYTES = 32,
   MIN_GAP_BYTES = 12,
};

// ---- writing ------------------------------------------------------------------

// Records gathered before they go to the file in one transfer: a library
// call per record of a few dozen bytes would cost more than the copy. A
// writer flushes before anything else writes to the file. A chunk of
// records formatted on a team (write_chunks) gathers into its own bytes.
struct _RECORD_OUT {
   explicit _RECORD_OUT(_FFILE *to, std::vector<char> *gathering = nullptr)
       : file(to), chunk(gathering) {}
   _FFILE            *file;
   size_t             length = 0;
   std::vector<char> *chunk;
   unsigned char      bytes[1 << 16];
};

void flush(_RECORD_OUT *r) {
   if (r->chunk != nullptr) r->chunk->insert(r->chunk->end(), r->bytes, r->bytes + r->length);
   else blocked_write(r->bytes, 1, r->length, r->file);
   r->length = 0;
}

void put(_RECORD_OUT *r, const void *value, size_t n) {
   if (r->length + n > sizeof r->bytes) flush(r);
   memcpy(r->bytes + r->length, value, n);
   r->length += n;
}

void put_int(_RECORD_OUT *r, int v) { put(r, &v, sizeof v); }
void put_double(_RECORD_OUT *r, double v) { put(r, &v, sizeof v); }

// The mesh being written: its gap nodes follow its node array.
const _MESHED_MODEL *writing_mesh = nullptr;

int node_position(const _NODE *node, const _MESHED_MODEL *m) {
   if (node >= m->nodes && node < m->nodes + m->no_nodes) return (int)(node - m->nodes);
   return m->no_nodes + (int)(node - m->new_gap_nodes);
}

struct _MESH_COUNTS {
   long node_pointers, edge_pointers, link_records, links;
};

void count_element(_MESH_COUNTS *c, int no_nodes_of_kind, int no_edges_of_kind, bool has_edges) {
   c->node_pointers += no_nodes_of_kind;
   if (has_edges) c->edge_pointers += no_edges_of_kind;
}

void count_links(_MESH_COUNTS *c, const _CYCLIC_LINKS *cyclic) {
   if (cyclic == nullptr) return;
   c->link_records++;
   c->links += cyclic->no_links;
}

// The mesh's edges as one block, the chain's k-th edge at block[n - 1 - k]
// (see edges_in_one_block), when the mesh is the current one and the
// team's build laid its edges out so; else null.
const _EDGE *edge_block_of(const _MESHED_MODEL *m) {
   if (m->edges != edges || m->no_edges != no_edges) return nullptr;
   return edges_in_one_block();
}

// Below this many records the counts take one thread.
const long least_records_for_counting_team = 20000;

// The volume elements', nodes' and (when they lie in one block) edges'
// shares of the counts, on a team for a large mesh: sums of whole numbers,
// the same in any order.
_MESH_COUNTS count_arrays(const _MESHED_MODEL *m, const _EDGE *edge_block) {
   const long records = (long)m->no_v_elements + m->no_nodes + (edge_block ? m->no_edges : 0);
   const int team = records >= least_records_for_counting_team
                        ? working_team(std::max(1, numthreads))
                        : 1;
   long node_pointers = 0, edge_pointers = 0, link_records = 0, links = 0;
#pragma omp parallel num_threads(team) if (team > 1) \
    reduction(+ : node_pointers, edge_pointers, link_records, links)
   {
      _MESH_COUNTS c = {0, 0, 0, 0};
#pragma omp for schedule(static) nowait
      for (int k = 0; k < m->no_v_elements; k++) {
         const _V_ELEMENT &e = m->v_elements[k];
         count_element(&c, e.type->no_nodes, e.type->no_edges, e.edges != nullptr);
      }
#pragma omp for schedule(static) nowait
      for (int k = 0; k < m->no_nodes; k++) count_links(&c, m->nodes[k].cyclic);
      if (edge_block != nullptr) {
#pragma omp for schedule(static) nowait
         for (int k = 0; k < m->no_edges; k++) count_links(&c, edge_block[k].cyclic);
      }
      node_pointers += c.node_pointers;
      edge_pointers += c.edge_pointers;
      link_records += c.link_records;
      links += c.links;
   }
   return {node_pointers, edge_pointers, link_records, links};
}

_MESH_COUNTS count_mesh(const _MESHED_MODEL *m, bool first) {
   const _EDGE *edge_block = edge_block_of(m);
   _MESH_COUNTS c = count_arrays(m, edge_block);
   const _S_ELEMENT *s = m->s_elements;
   for (int k = 0; k < m->no_s_elements; k++, s = s->next)
      count_element(&c, s->type->no_nodes, s->type->no_edges, s->edges != nullptr);
   for (int k = 0; k < m->no_input_s_elements; k++) {
      const _S_ELEMENT &e = m->input_s_elements[k];
      if (e.property != S_GAP)
         count_element(&c, e.type->no_nodes, e.type->no_edges, e.edges != nullptr);
   }
   if (first) {
      const _S_ELEMENT *b = boundary_elements;
      for (int k = 0; k < no_boundary_elements; k++, b = b->next)
         count_element(&c, b->type->no_nodes, b->type->no_edges, b->edges != nullptr);
   }
   for (int k = 0; k < m->no_gap_elements; k++) {
      const _GAP_ELEMENT &g = m->gap_elements[k];
      const int sides = g.v_element1 == nullptr ? 2 : g.v_element2 != nullptr ? 3 : 2;
      c.node_pointers += (long)sides * g.s_element->type->no_nodes;
      if (g.s_element->edges != nullptr) c.edge_pointers += g.s_element->type->no_edges;
   }
   for (int k = 0; k < m->no_coincident_nodes; k++) count_links(&c, m->new_gap_nodes[k].cyclic);
   if (edge_block == nullptr) {
      const _EDGE *e = m->edges;
      for (int k = 0; k < m->no_edges; k++, e = e->next) count_links(&c, e->cyclic);
   }
   return c;
}

void write_file_header(_FFILE *file, const _MESHED_MODEL *first) {
   int totals[FILE_HEADER_INTS] = {};
   for (const _MESHED_MODEL *m = first; m != nullptr; m = m->next) {
      totals[0] += m->no_nodes + m->no_coincident_nodes;
      totals[1] += m->no_edges;
      totals[2] += m->no_v_elements;
      totals[3] += m->no_s_elements;
      totals[4] += m->no_input_s_elements;
      totals[5] += m->no_impedance_elements;
      totals[6] += m->no_thin_conductor_elements;
      totals[7] += m->no_gap_elements;
   }
   blocked_write(totals, sizeof(int), FILE_HEADER_INTS, file);
}

void write_mesh_header(_RECORD_OUT *r, const _MESHED_MODEL *m, const _MESH_COUNTS &c) {
   const long header[MESH_HEADER_INTS] = {
       m->node_no_offset,
       m->element_no_offset,
       m->min_node_no,
       m->max_node_no,
       m->min_element_no,
       m->max_element_no,
       no_mat_properties,
       m->no_nodes + m->no_coincident_nodes,
       m->no_edges,
       m->no_v_elements,
       m->no_s_elements,
       m->no_input_s_elements,
       m->no_impedance_elements,
       m->no_thin_conductor_elements,
       m->no_gap_elements,
       m->no_coincident_nodes,
       c.node_pointers,
       c.edge_pointers,
       c.link_records,
       c.links,
   };
   for (long v : header) put_int(r, (int)v);
   flush(r);
}

void write_edge(_RECORD_OUT *r, const _EDGE *e, const _MESHED_MODEL *m) {
   put_int(r, e->number);
   put_int(r, node_position(e->start, m));
   put_int(r, node_position(e->end, m));
   for (int flag :
        {(int)e->cnd, (int)e->Bn0, (int)e->bnd, (int)e->int_code, (int)e->total, (int)e->tree})
      put_int(r, flag);
   const int n = e->cyclic != nullptr ? (int)e->cyclic->no_links : 0;
   put_int(r, n);
   for (int k = 0; k < n; k++) {
      put_int(r, e->cyclic->links[k].partner.edge->number);
      put_int(r, (int)e->cyclic->links[k].index);
   }
   put_int(r, e->nonconformal_edge);
}

void write_v_element(_RECORD_OUT *r, const _V_ELEMENT *e, const _MESHED_MODEL *m) {
   const _V_ELEMENT_TYPE *kind = e->type;
   put_int(r, e->number);
   put_int(r, kind->id);
   for (int i = 0; i < kind->no_nodes; i++) put_int(r, node_position(e->nodes[i], m));
   put_int(r, e->edges != nullptr);
   if (e->edges != nullptr) {
      for (int j = 0; j < kind->no_edges; j++) put_int(r, e->edges[j]->number);
      put_int(r, (int)(uint32_t)(e->directions & 0xffffffffu));
      put_int(r, (int)(uint32_t)(e->directions >> 32));
   }
   put_int(r, (int)(e->material - mat_properties));
   put_int(r, e->rgn);
   put_int(r, e->interface);
   put_double(r, e->volume);
   for (int c = 0; c < 3; c++) put_double(r, e->center[c]);
   put_int(r, e->sliding);
   put_int(r, e->mesh_index);
}

bool carries_surface_material(int property) {
   return property == S_IMPEDANCE || property == S_GAP || property == S_THIN_CONDUCTOR;
}

void write_s_element(_RECORD_OUT *r, const _S_ELEMENT *e, const _MESHED_MODEL *m) {
   const _S_ELEMENT_TYPE *kind = e->type;
   put_int(r, e->number);
   put_int(r, e->property);
   put_int(r, carries_surface_material(e->property) ? (int)(e->material - smat_properties)
                                                    : material_code_of(e));
   put_int(r, kind->id);
   for (int i = 0; i < kind->no_nodes; i++) put_int(r, node_position(e->nodes[i], m));
   put_int(r, e->edges != nullptr);
   if (e->edges != nullptr) {
      for (int j = 0; j < kind->no_edges; j++) put_int(r, e->edges[j]->number);
      put_int(r, (int)e->directions);
   }
}

// The nodes of face `face` of the element in the direction's table,
// starting at table position `start` and wrapping round.
int face_nodes(const _V_ELEMENT *element, int face, int start, int direction, _NODE **out) {
   const _V_ELEMENT_TYPE *kind = element->type;
   const _S_ELEMENT_TYPE *face_kind = kind->s_element_types[face];
   const short *table =
       (direction ? kind->outward_surface_nodes : kind->inward_surface_nodes)[face];
   const int n = face_kind->no_nodes;
   for (int i = 0; i < n; i++) out[i] = element->nodes[table[(start + i) % n] - 1];
   return n;
}

void write_gap_side(_RECORD_OUT *r, const _V_ELEMENT *element, int face, int orientation,
                    int direction, const _MESHED_MODEL *m) {
   _NODE *side[MAX_V_ELEMENT_NODES];
   const int n = face_nodes(element, face, orientation, direction, side);
   put_int(r, face);
   put_int(r, orientation);
   put_int(r, n);
   for (int i = 0; i < n; i++) put_int(r, node_position(side[i], m));
}

void write_gap_element(_RECORD_OUT *r, const _GAP_ELEMENT *g, const _MESHED_MODEL *m) {
   put_int(r, (int)(g->s_element - m->input_s_elements));
   put_int(r, g->v_element1 != nullptr ? (int)(g->v_element1 - m->v_elements) : -1);
   put_int(r, g->v_element2 != nullptr ? (int)(g->v_element2 - m->v_elements) : -1);
   if (g->v_element1 != nullptr)
      write_gap_side(r, g->v_element1, g->face1, g->orientation1, g->direction1, m);
   if (g->v_element2 != nullptr)
      write_gap_side(r, g->v_element2, g->face2, g->orientation2, g->direction2, m);
}

void put_node(_RECORD_OUT *r, const _NODE *node, int count, const _NODE *mesh_nodes) {
   put_int(r, node->number);
   put_double(r, node->x);
   put_double(r, node->y);
   put_double(r, node->z);
   if (runs_with_displacement_currents()) {
      put_int(r, node->eps);
      put_int(r, node->eps_extra);
   }
   for (int flag : {(int)node->cnd, (int)node->Bn0, (int)node->Ht0, (int)node->bnd,
                    (int)node->int_code, (int)node->mesh_index, node->slide, (int)node->gap,
                    (int)node->gap_rim, (int)node->gap_reserved})
      put_int(r, flag);
   const int n = node->cyclic != nullptr ? (int)node->cyclic->no_links : 0;
   put_int(r, n);
   for (int k = 0; k < n; k++) {
      const _CYCLIC_LINK &link = node->cyclic->links[k];
      const _NODE *partner = link.partner.node;
      const bool in_array = partner >= mesh_nodes && partner < mesh_nodes + count;
      const _NODE *gap_nodes = writing_mesh != nullptr ? writing_mesh->new_gap_nodes : nullptr;
      put_int(r,
              in_array ? (int)(partner - mesh_nodes) + 1 : count + (int)(partner - gap_nodes) + 1);
      put_int(r, link.sign ? (int)link.index + 1 : -((int)link.index + 1));
   }
}

// ---- records formatted on the team
//
// The node, edge and element records of a large mesh are formatted on the
// run's threads, a chunk of records at a time, and go to the file in chunk
// order, so the file is the one a thread writes alone. A file written
// behind takes each chunk's bytes as they are and its writer keeps a
// processor of its own.

const long records_per_chunk = 8192;

long chunks_of(long records) { return (records + records_per_chunk - 1) / records_per_chunk; }

// The chunk's bytes after every byte before them.
void give_chunk(_FFILE *file, std::vector<char> *bytes) {
   if (writes_behind(file)) hand_behind(file, bytes);
   else if (!bytes->empty()) blocked_write(bytes->data(), 1, bytes->size(), file);
}

int formatting_team(_FFILE *file, long chunks) {
   if (chunks < 4) return 1;
   const int team = working_team(std::max(1, numthreads));
   return team > 2 && writes_behind(file) ? team - 1 : team;
}

// Chunks 0 .. chunks - 1 of a section, format(out, c) putting chunk c's
// records; one thread writes them through r itself.
template <typename FORMAT>
void write_chunks(_RECORD_OUT *r, long chunks, FORMAT format) {
   const int team = formatting_team(r->file, chunks);
   if (team == 1) {
      for (long c = 0; c < chunks; c++) format(r, c);
      return;
   }
   flush(r);
   const int window = 2 * team;
   std::vector<std::vector<char>> slots((size_t)window);
   ORDERED_TAKING taking(window);
   // Each thread's gathering buffer comes from the calling thread: a team
   // thread's first allocation would open an arena of its own.
   std::vector<std::unique_ptr<_RECORD_OUT>> outs((size_t)team);
   for (auto &out : outs) out = std::make_unique<_RECORD_OUT>(r->file);
#pragma omp parallel num_threads(team)
   {
      _RECORD_OUT *out = outs[(size_t)omp_get_thread_num()].get();
#pragma omp for schedule(dynamic, 1)
      for (long c = 0; c < chunks; c++) {
         taking.wait_for_room(c);
         std::vector<char> &bytes = slots[(size_t)(c % window)];
         bytes.clear();
         out->chunk = &bytes;
         format(out, c);
         flush(out);
         taking.finish(c, [&](long k) { give_chunk(r->file, &slots[(size_t)(k % window)]); });
      }
   }
}

// The edges of the chain that start each chunk.
std::vector<const _EDGE *> chunk_first_edges(const _MESHED_MODEL *m) {
   std::vector<const _EDGE *> firsts;
   if (const _EDGE *block = edge_block_of(m)) {
      for (long k = 0; k < m->no_edges; k += records_per_chunk)
         firsts.push_back(&block[m->no_edges - 1 - k]);
      return firsts;
   }
   const _EDGE *e = m->edges;
   for (long k = 0; k < m->no_edges; k++, e = e->next)
      if (k % records_per_chunk == 0) firsts.push_back(e);
   return firsts;
}

long chunk_end(long c, long records) { return std::min(records, (c + 1) * records_per_chunk); }

// What comes before the volume elements: the mesh's header, its nodes and
// its edges.
void write_mesh_head(_RECORD_OUT *r, _MESHED_MODEL *m, bool first) {
   writing_mesh = m;
   write_mesh_header(r, m, count_mesh(m, first));
   write_chunks(r, chunks_of(m->no_nodes), [&](_RECORD_OUT *out, long c) {
      for (long k = c * records_per_chunk; k < chunk_end(c, m->no_nodes); k++)
         put_node(out, &m->nodes[k], m->no_nodes, m->nodes);
   });
   for (int k = 0; k < m->no_coincident_nodes; k++)
      put_node(r, &m->new_gap_nodes[k], m->no_nodes, m->nodes);
   const std::vector<const _EDGE *> first_edges = chunk_first_edges(m);
   write_chunks(r, chunks_of(m->no_edges), [&](_RECORD_OUT *out, long c) {
      const _EDGE *e = first_edges[(size_t)c];
      for (long k = c * records_per_chunk; k < chunk_end(c, m->no_edges); k++, e = e->next)
         write_edge(out, e, m);
   });
   flush(r);
   writing_mesh = nullptr;
}

void put_v_elements(_RECORD_OUT *r, const _MESHED_MODEL *m, long first, long end) {
   for (long k = first; k < end; k++) write_v_element(r, &m->v_elements[k], m);
}

// What follows the volume elements: the surface and gap elements, and after
// the first mesh the boundary elements; then the mesh's element arrays go.
void write_mesh_tail(_RECORD_OUT *r, _MESHED_MODEL *m, bool first) {
   _S_ELEMENT *s = m->s_elements;
   for (int k = 0; k < m->no_s_elements; k++, s = s->next) {
      s->property = S_GENERATED;
      write_s_element(r, s, m);
   }
   for (int k = 0; k < m->no_input_s_elements; k++) write_s_element(r, &m->input_s_elements[k], m);
   for (int k = 0; k < m->no_gap_elements; k++) write_gap_element(r, &m->gap_elements[k], m);
   if (first) {
      put_int(r, no_boundary_elements);
      flush(r);
      const _S_ELEMENT *b = boundary_elements;
      for (int k = 0; k < no_boundary_elements; k++, b = b->next) write_s_element(r, b, m);
   }
   flush(r);
   FREE(&m->v_elements, "v_elements");
   FREE(&m->input_s_elements, "meshed_model->input_s_elements");
   FREE(&m->gap_elements, "meshed_model->gap_elements");
   FREE(&m->coincident_nodes, "meshed_model->coincident_nodes");
   FREE(&m->new_gap_nodes, "meshed_model->new_gap_nodes");
}

void write_mesh(_FFILE *file, _MESHED_MODEL *m, bool first) {
   _RECORD_OUT r(file);
   write_mesh_head(&r, m, first);
   write_chunks(&r, chunks_of(m->no_v_elements), [&](_RECORD_OUT *out, long c) {
      put_v_elements(out, m, c * records_per_chunk, chunk_end(c, m->no_v_elements));
   });
   write_mesh_tail(&r, m, first);
}

// ---- reading ------------------------------------------------------------------

// The dump is taken from the stream in blocks and handed out of the block:
// a library call for every few bytes of a record costs more than the copy.
// Each thread has its own: a thread that reads a run of records of a
// section on a team (see read_section) views the calling thread's block.
struct _TRACKED {
   const _FFILE *file;
   long remaining;      // bytes the readers have not yet taken
   long unread;         // bytes not yet taken from the stream into the block
   const char *data;    // the block's bytes
   size_t at, length;   // the block's next byte and its end
};
thread_local _TRACKED tracked = {nullptr, 0, 0, nullptr, 0, 0};
// A sixteenth of the dump, from 1 MB to 16 MB: a large dump then goes in
// a few dozen blocks, each one turn of the team, and a whole block is read
// from the file on the free threads (blocked_read). Never cleared: the
// reads fill it, and clearing would touch every page of it first.
struct _TRACKED_BLOCK {
   std::unique_ptr<char[]> bytes;
   size_t                  size = 0;
};
thread_local _TRACKED_BLOCK tracked_block;
const size_t LEAST_BLOCK_BYTES = 1ul << 20, MOST_BLOCK_BYTES = 1ul << 24;

size_t tracked_block_bytes(long dump_bytes) {
   const size_t whole = (size_t)std::max(1L, dump_bytes);
   return std::min(whole, std::clamp(whole / 16, LEAST_BLOCK_BYTES, MOST_BLOCK_BYTES));
}

// Damage a thread of a team meets is held and thrown to its run's end: the
// earliest in the file then stops the run (see read_section).
thread_local bool holding_damage = false;
struct _HELD_DAMAGE {
   const char *what;
};

[[noreturn]] void damaged(const _FFILE *file, const char *what) {
   if (holding_damage) throw _HELD_DAMAGE{what};
   stop_damaged_file(file->name, what);
}

void refill_tracked_block(_FFILE *file) {
   const long take = std::min((long)tracked_block.size, tracked.unread);
   if (take <= 0 || blocked_read(tracked_block.bytes.get(), 1, (unsigned long)take, file) <= 0)
      damaged(file, "it ends early");
   tracked.unread -= take;
   tracked.data = tracked_block.bytes.get();
   tracked.at = 0;
   tracked.length = (size_t)take;
}

// Takes `bytes` of the tracked dump into `data`, or over them when data is
// null; the caller has counted them against what remains.
void take_tracked(_FFILE *file, char *data, size_t bytes) {
   while (bytes > 0) {
      if (tracked.at == tracked.length) {
         // Over a long stretch the stream seeks instead of reading it.
         if (data == nullptr && bytes >= tracked_block.size && tracked.unread > 0) {
            if (blocked_fseek(file, bytes, SEEK_CUR) != 0) damaged(file, "it ends early");
            tracked.unread -= (long)bytes;
            return;
         }
         refill_tracked_block(file);
      }
      const size_t piece = std::min(bytes, tracked.length - tracked.at);
      if (data != nullptr) {
         memcpy(data, tracked.data + tracked.at, piece);
         data += piece;
      }
      tracked.at += piece;
      bytes -= piece;
   }
}

void skip_bytes(_FFILE *file, long bytes) {
   if (file == tracked.file) {
      if (bytes < 0 || tracked.remaining < bytes) damaged(file, "it ends early");
      tracked.remaining -= bytes;
      take_tracked(file, nullptr, (size_t)bytes);
      return;
   }
   if (blocked_fseek(file, (unsigned long)bytes, SEEK_CUR) != 0) damaged(file, "it ends early");
}

int read_int(_FFILE *file) {
   int v;
   mesh_dump_read(&v, sizeof v, 1, file);
   return v;
}

// v when lo <= v <= hi; otherwise the file is damaged in `what`.
int within(_FFILE *file, int v, long lo, long hi, const char *what) {
   if (v < lo || v > hi) damaged(file, what);
   return v;
}

int read_within(_FFILE *file, long lo, long hi, const char *what) {
   return within(file, read_int(file), lo, hi, what);
}

int read_flag(_FFILE *file) { return read_within(file, 0, 1, "a flag is not 0 or 1"); }

// Takes n slots from a cursor that may not pass its end.
template <typename T>
T *take(_FFILE *file, T **cursor, T *end, long n, const char *what) {
   if (*cursor == nullptr ? n > 0 : end - *cursor < n) damaged(file, what);
   T *slots = *cursor;
   if (n > 0) *cursor += n;
   return slots;
}

int read_link_count(_FFILE *file) {
   return read_within(file, 0, MAX_LINKS, "a node or edge has more than three periodic links");
}

// A position (an edge number) of the mesh through the caller's old-to-new
// table, null for none; a kept record cannot name one the table dropped.
_NODE *node_through(_FFILE *file, _NODE *base, const int *map, int position) {
   within(file, position, 0, (long)mesh_dump_slice.no_nodes - 1, "a node position is out of range");
   const int k = map != nullptr ? map[position] : position;
   if (k < 0) damaged(file, "a kept record names a dropped node");
   return base + k;
}

_EDGE *edge_through(_FFILE *file, _EDGE *base, const int *map, int number) {
   within(file, number, 1, mesh_dump_slice.no_edges, "an edge number is out of range");
   const int k = map != nullptr ? map[number - 1] : number - 1;
   if (k < 0) damaged(file, "a kept record names a dropped edge");
   return base + k;
}


_V_ELEMENT_TYPE *v_kind_of(_FFILE *file, int id) {
   _V_ELEMENT_TYPE *kind = id >= 0 ? get_v_element_type_of_id((unsigned)id) : nullptr;
   if (kind == nullptr) damaged(file, "an element kind is unknown");
   return kind;
}

_S_ELEMENT_TYPE *s_kind_of(_FFILE *file, int id) {
   _S_ELEMENT_TYPE *kind = id >= 0 ? get_s_element_type_of_id((unsigned)id) : nullptr;
   if (kind == nullptr) damaged(file, "a surface element kind is unknown");
   return kind;
}

// The side of a gap element: its face, orientation and face nodes.
void read_gap_side(_FFILE *file, const _GAP_ELEMENT *g, const _V_ELEMENT *element,
                   _NODE ***side_nodes, int *face, int *orientation) {
   *face = read_within(file, 0, element->type->no_faces - 1, "a gap face is out of range");
   *orientation = read_within(file, 0, 3, "a gap orientation is out of range");
   const int n = read_within(file, g->s_element->type->no_nodes, g->s_element->type->no_nodes,
                             "a gap face has the wrong node count");
   _MESH_DUMP_CURSORS &c = mesh_dump_cursors;
   *side_nodes =
       take(file, &c.node_pointers, c.node_pointers_end, n, "the node lists overrun their block");
   for (int i = 0; i < n; i++) (*side_nodes)[i] = node_through(file, nodes, nullptr, read_int(file));
}

_V_ELEMENT *gap_side_element(_FFILE *file) {
   const int k =
       read_within(file, -1, (long)mesh_dump_slice.no_v_elements - 1, "a gap side is out of range");
   return k < 0 ? nullptr : &v_elements[k];
}

struct _MESH_HEADER {
   int node_no_offset, element_no_offset, min_node_no, max_node_no, min_element_no, max_element_no,
       no_mat_properties, no_node_records, no_edges, no_v_elements, no_s_elements,
       no_input_s_elements, no_impedance_elements, no_thin_conductor_elements, no_gap_elements,
       no_coincident_nodes, no_node_pointers, no_edge_pointers, no_link_records, no_links;
};

// What a count of records needs at least: a count the rest of the file
// cannot hold is damage, caught before anything is allocated for it.
void check_fits(_FFILE *file, long long bytes) {
   if (bytes > tracked.remaining) damaged(file, "its counts do not fit its length");
}

_MESH_HEADER read_mesh_header(_FFILE *file) {
   int v[MESH_HEADER_INTS];
   mesh_dump_read(v, sizeof(int), MESH_HEADER_INTS, file);
   _MESH_HEADER h;
   memcpy(&h, v, sizeof h);
   for (int k = 7; k < MESH_HEADER_INTS; k++)
      if (v[k] < 0) damaged(file, "a mesh count is negative");
   if (h.no_mat_properties != no_mat_properties)
      damaged(file, "it was written for another material table");
   if (h.no_coincident_nodes > h.no_node_records ||
       (long)h.no_impedance_elements + h.no_thin_conductor_elements + h.no_gap_elements >
           h.no_input_s_elements)
      damaged(file, "a mesh count is out of range");
   check_fits(file, 4LL * h.no_node_pointers);
   check_fits(file, 4LL * h.no_edge_pointers);
   check_fits(file, 4LL * h.no_link_records);
   check_fits(file, 8LL * h.no_links);
   return h;
}

struct _TOTALS {
   int v[FILE_HEADER_INTS];   // node records, edges, volume, generated, read, impedance, thin, gap
};

void add_to_running_totals(_FFILE *file, _TOTALS *sum, const _TOTALS &file_totals,
                           const _MESH_HEADER &h) {
   const int mesh[FILE_HEADER_INTS] = {h.no_node_records,
                                       h.no_edges,
                                       h.no_v_elements,
                                       h.no_s_elements,
                                       h.no_input_s_elements,
                                       h.no_impedance_elements,
                                       h.no_thin_conductor_elements,
                                       h.no_gap_elements};
   for (int k = 0; k < FILE_HEADER_INTS; k++) {
      if ((long)sum->v[k] + mesh[k] > file_totals.v[k])
         damaged(file, "its mesh counts do not add up to its header");
      sum->v[k] += mesh[k];
   }
}

// The mesh's blocks and the cursors over them.
void allocate_blocks(_MESHED_MODEL *m, const _MESH_HEADER &h) {
   _MESH_DUMP_CURSORS &c = mesh_dump_cursors;
   // The element lists and centres of a large mesh are cleared on the
   // team, as its arrays are: on one thread their pages cost as much as
   // reading them.
   m->node_pointer_block = static_cast<_NODE **>(
       CALLOC_ON_THREADS(h.no_node_pointers, sizeof(_NODE *), numthreads, "node_pointers"));
   m->edge_pointer_block = static_cast<_EDGE **>(
       CALLOC_ON_THREADS(h.no_edge_pointers, sizeof(_EDGE *), numthreads, "edge_pointers"));
   _CYCLIC_LINKS *records =
       static_cast<_CYCLIC_LINKS *>(CALLOC(h.no_link_records, sizeof(_CYCLIC_LINKS), "p_cyclics"));
   _CYCLIC_LINK *links =
       static_cast<_CYCLIC_LINK *>(CALLOC(h.no_links, sizeof(_CYCLIC_LINK), "p_cyclic"));
   m->center_block = static_cast<double *>(CALLOC_ON_THREADS(
       3UL * (unsigned long)h.no_v_elements, sizeof(double), numthreads, "v_element_centers"));
   c.node_pointers = m->node_pointer_block;
   c.node_pointers_end = c.node_pointers + h.no_node_pointers;
   c.edge_pointers = m->edge_pointer_block;
   c.edge_pointers_end = c.edge_pointers + h.no_edge_pointers;
   c.p_cyclics = records;
   c.p_cyclics_end = records + h.no_link_records;
   c.p_cyclic = links;
   c.p_cyclic_end = links + h.no_links;
   c.v_element_centers = m->center_block;
   c.v_element_centers_end = m->center_block + 3L * h.no_v_elements;
}

// The gap flag is made equal on the two faces of a gap element.
void equalise_gap_flags(const _GAP_ELEMENT *g) {
   if (g->v_element1 == nullptr || g->v_element2 == nullptr) return;
   for (int i = 0; i < g->s_element->type->no_nodes; i++) {
      if (g->nodes1[i]->gap)
         g->nodes2[i]->gap = 1;
      else if (g->nodes2[i]->gap)
         g->nodes1[i]->gap = 1;
   }
}

void read_boundary_elements(_FFILE *file) {
   no_boundary_elements = read_within(file, 0, INT_MAX, "a mesh count is negative");
   check_fits(file, (long long)MIN_S_ELEMENT_BYTES * no_boundary_elements);
   boundary_elements = static_cast<_S_ELEMENT *>(
       CALLOC(no_boundary_elements, sizeof(_S_ELEMENT), "boundary_elements"));
   _MESH_DUMP_CURSORS &c = mesh_dump_cursors;
   for (int k = 0; k < no_boundary_elements; k++)
      input_s_element(&boundary_elements[k], nodes, edges, file, &c.node_pointers, &c.edge_pointers,
                      nullptr, nullptr);
}

// ---- sections read on a team --------------------------------------------------------
//
// The records of a large section are read on the run's threads a block at
// a time. One pass over the block's whole records sizes each record and
// counts the slots it takes of the mesh's blocks; then the threads read
// pieces of them as they come free, by the readers one thread uses, each
// through a view of its own over the block with the cursors where its
// piece starts (the pass keeps those for each piece, not for each record:
// it is the one part on one thread). The pass stops at
// a record it cannot size (an unknown kind, a bad count or flag) or that
// the block cuts: the calling thread reads that one as it would alone, and
// its damage stops the run there. Damage a thread meets is held; the
// earliest in the file stops the run with the message one thread gives.

// A record's length and the slots it takes; no bytes when the pass cannot
// size it.
struct _RECORD_SIZE {
   size_t bytes;
   long   node_pointers, edge_pointers, link_records, links, centres;
};

int int_at(const char *p) {
   int v;
   memcpy(&v, p, sizeof v);
   return v;
}

// A node or edge: `fixed` bytes, the link count, its pairs, then `after`.
_RECORD_SIZE linked_record_size(const char *p, size_t available, size_t fixed, size_t after) {
   if (available < fixed + 4) return {};
   const int n = int_at(p + fixed);
   if (n < 0 || n > MAX_LINKS) return {};
   const size_t bytes = fixed + 4 + 8 * (size_t)n + after;
   if (bytes > available) return {};
   return {bytes, 0, 0, n > 0 ? 1 : 0, n, 0};
}

_RECORD_SIZE node_size(const char *p, size_t available) {
   return linked_record_size(p, available, runs_with_displacement_currents() ? 76 : 68, 0);
}

_RECORD_SIZE edge_size(const char *p, size_t available) {
   return linked_record_size(p, available, 4 * EDGE_FIXED_INTS, 4);
}

_RECORD_SIZE v_element_size(const char *p, size_t available) {
   if (available < 8) return {};
   const int id = int_at(p + 4);
   const _V_ELEMENT_TYPE *kind = id >= 0 ? get_v_element_type_of_id((unsigned)id) : nullptr;
   if (kind == nullptr) return {};
   const size_t flag_at = 8 + 4 * (size_t)kind->no_nodes;
   if (available < flag_at + 4) return {};
   const int flag = int_at(p + flag_at);
   if (flag != 0 && flag != 1) return {};
   const long no_edges = flag ? kind->no_edges : 0;
   const size_t bytes = flag_at + 4 + (flag ? 4 * (size_t)no_edges + 8 : 0) + V_ELEMENT_TAIL_BYTES;
   if (bytes > available) return {};
   return {bytes, kind->no_nodes, no_edges, 0, 0, 3};
}

_MESH_DUMP_CURSORS advanced(_MESH_DUMP_CURSORS c, const _RECORD_SIZE &taken) {
   c.node_pointers += taken.node_pointers;
   c.edge_pointers += taken.edge_pointers;
   c.p_cyclics += taken.link_records;
   c.p_cyclic += taken.links;
   c.v_element_centers += taken.centres;
   return c;
}

void add_slots(_RECORD_SIZE *sum, const _RECORD_SIZE &r) {
   sum->node_pointers += r.node_pointers;
   sum->edge_pointers += r.edge_pointers;
   sum->link_records += r.link_records;
   sum->links += r.links;
   sum->centres += r.centres;
}

// The slots of n records of one size.
_RECORD_SIZE times(const _RECORD_SIZE &r, long n) {
   return {r.bytes * (size_t)n, r.node_pointers * n, r.edge_pointers * n,
           r.link_records * n, r.links * n, r.centres * n};
}

// Records go to the team in pieces of this many.
const int records_per_piece = 1024;

// The records the pass sized from the block's next byte on, in pieces:
// where each piece starts and the cursors there; one entry more for the
// end of the last.
struct _SIZED_RECORDS {
   int                             records = 0;
   std::vector<size_t>             starts;
   std::vector<_MESH_DUMP_CURSORS> cursors;
   int pieces() const { return (int)starts.size() - 1; }
};

bool same_size(const _RECORD_SIZE &a, const _RECORD_SIZE &b) {
   return a.bytes == b.bytes && a.node_pointers == b.node_pointers &&
          a.edge_pointers == b.edge_pointers && a.link_records == b.link_records &&
          a.links == b.links && a.centres == b.centres;
}

// How many records from the block's start are all of the first's size
// and slots, checked on the team: when every record k of a run sizes as
// the first at k times its length, each lies there. A mesh of one element
// kind without links is a single such run, and the pass then reads no
// record on one thread.
template <typename SIZE>
int uniform_records(const char *block, size_t available, int most, const _RECORD_SIZE &first,
                    int team, SIZE size_of) {
   const int n = (int)std::min((size_t)most, available / first.bytes);
   int differs = n;
#pragma omp parallel for schedule(static) num_threads(team) reduction(min : differs)
   for (int k = 1; k < n; k++) {
      const size_t at = (size_t)k * first.bytes;
      if (k < differs && !same_size(size_of(block + at, available - at), first)) differs = k;
   }
   return differs;
}

template <typename SIZE>
_SIZED_RECORDS size_records(int most, SIZE size_of, int team) {
   _SIZED_RECORDS sized;
   const char *block = tracked.data + tracked.at;
   const size_t available =
       std::min(tracked.length - tracked.at, (size_t)std::max(0L, tracked.remaining));
   size_t at = 0;
   _MESH_DUMP_CURSORS c = mesh_dump_cursors;
   _RECORD_SIZE piece_slots = {};
   const _RECORD_SIZE first = most > 0 ? size_of(block, available) : _RECORD_SIZE{};
   const int uniform =
       first.bytes > 0 ? uniform_records(block, available, most, first, team, size_of) : 0;
   int k = 0;
   // The whole pieces of the uniform run at once.
   for (; k + records_per_piece <= uniform; k += records_per_piece) {
      sized.starts.push_back(at);
      sized.cursors.push_back(c);
      at += first.bytes * (size_t)records_per_piece;
      c = advanced(c, times(first, records_per_piece));
   }
   for (; k < most; k++) {
      const _RECORD_SIZE r = k < uniform ? first : size_of(block + at, available - at);
      if (r.bytes == 0) break;
      if (k % records_per_piece == 0) {
         c = advanced(c, piece_slots);
         piece_slots = {};
         sized.starts.push_back(at);
         sized.cursors.push_back(c);
      }
      at += r.bytes;
      add_slots(&piece_slots, r);
   }
   sized.records = k;
   sized.starts.push_back(at);
   sized.cursors.push_back(advanced(c, piece_slots));
   return sized;
}

// Records first .. first + sized.records - 1, pieces of them on the team;
// the calling thread's reader then stands past them.
template <typename READ>
void read_sized_records(_FFILE *file, int first, const _SIZED_RECORDS &sized, int team,
                        READ read_record) {
   const int pieces = sized.pieces();
   const char *const block = tracked.data + tracked.at;
   int         failed_at = INT_MAX;
   const char *what = nullptr;
#pragma omp parallel num_threads(team)
   {
      const _TRACKED own = tracked;
      const _MESH_DUMP_CURSORS own_cursors = mesh_dump_cursors;
      int         own_failed_at = INT_MAX;
      const char *own_what = nullptr;
      holding_damage = true;
#pragma omp for schedule(dynamic, 1) nowait
      for (int p = 0; p < pieces; p++) {
         const size_t length = sized.starts[(size_t)p + 1] - sized.starts[(size_t)p];
         tracked = {file, (long)length, 0, block + sized.starts[(size_t)p], 0, length};
         mesh_dump_cursors = sized.cursors[(size_t)p];
         const int end = std::min(sized.records, (p + 1) * records_per_piece);
         int k = p * records_per_piece;
         try {
            for (; k < end; k++) read_record(first + k);
         } catch (const _HELD_DAMAGE &held) {
            if (k < own_failed_at) own_failed_at = k, own_what = held.what;
         }
      }
      holding_damage = false;
      tracked = own;
      mesh_dump_cursors = own_cursors;
#pragma omp critical(mesh_dump_damage)
      if (own_failed_at < failed_at) failed_at = own_failed_at, what = own_what;
   }
   if (what != nullptr) damaged(file, what);
   const size_t taken = sized.starts[(size_t)pieces];
   tracked.at += taken;
   tracked.remaining -= (long)taken;
   mesh_dump_cursors = sized.cursors[(size_t)pieces];
}

// Below this many records in a block the team costs more than it saves.
const int least_records_for_team = 2048;

// Records 0 .. count - 1 of a section, read by read_record(k).
template <typename SIZE, typename READ>
void read_section(_FFILE *file, int count, SIZE size_of, READ read_record) {
   const int team = count >= least_records_for_team ? working_team(std::max(1, numthreads)) : 1;
   for (int k = 0; k < count;) {
      if (team == 1) {
         read_record(k++);
         continue;
      }
      const _SIZED_RECORDS sized = size_records(count - k, size_of, team);
      if (sized.records >= least_records_for_team) {
         read_sized_records(file, k, sized, team, read_record);
         k += sized.records;
         continue;
      }
      // A few, and the one the pass stopped at, by the calling thread.
      for (const int end = k + sized.records + 1; k < end && k < count;) read_record(k++);
   }
}

void read_mesh(_FFILE *file, _MESHED_MODEL *m, const _MESH_HEADER &h, bool first) {
   m->node_no_offset = h.node_no_offset;
   m->element_no_offset = h.element_no_offset;
   m->min_node_no = h.min_node_no;
   m->max_node_no = h.max_node_no;
   m->min_element_no = h.min_element_no;
   m->max_element_no = h.max_element_no;
   mesh_dump_slice = {h.no_node_records, h.no_edges, h.no_v_elements, h.no_input_s_elements};
   allocate_blocks(m, h);
   _MESH_DUMP_CURSORS &c = mesh_dump_cursors;
   const _MESH_DUMP_CURSORS starts = c;
   read_section(file, h.no_node_records, node_size,
                [&](int k) { input_a_node(&nodes[k], nodes, file, 0); });
   read_section(file, h.no_edges, edge_size, [&](int k) {
      input_an_edge(&edges[k], nodes, file, 0, nullptr);
      if (edges[k].number != k + 1) damaged(file, "its edges are out of order");
   });
   read_section(file, h.no_v_elements, v_element_size, [&](int k) {
      input_v_element(&v_elements[k], file, nodes, edges, nullptr, nullptr);
   });
   for (int k = 0; k < h.no_s_elements; k++)
      input_s_element(&s_elements[k], nodes, edges, file, &c.node_pointers, &c.edge_pointers,
                      nullptr, nullptr);
   for (int k = 0; k < h.no_input_s_elements; k++)
      input_s_element(&input_s_elements[k], nodes, edges, file, &c.node_pointers, &c.edge_pointers,
                      nullptr, nullptr);
   for (int k = 0; k < h.no_gap_elements; k++) input_gap_element(&gap_elements[k], file);
   if (first) read_boundary_elements(file);
   m->nodes = nodes;
   m->edges = edges;
   m->v_elements = v_elements;
   m->s_elements = s_elements;
   m->input_s_elements = input_s_elements;
   m->gap_elements = gap_elements;
   m->no_nodes = h.no_node_records;
   m->no_edges = h.no_edges;
   m->no_v_elements = h.no_v_elements;
   m->no_s_elements = h.no_s_elements;
   m->no_input_s_elements = h.no_input_s_elements;
   m->no_impedance_elements = h.no_impedance_elements;
   m->no_thin_conductor_elements = h.no_thin_conductor_elements;
   m->no_gap_elements = h.no_gap_elements;
   m->no_coincident_nodes = h.no_coincident_nodes;
   c = starts;
   nodes += h.no_node_records;
   edges += h.no_edges;
   v_elements += h.no_v_elements;
   s_elements += h.no_s_elements;
   input_s_elements += h.no_input_s_elements;
   gap_elements += h.no_gap_elements;
}

_TOTALS read_file_header(_FFILE *file) {
   _TOTALS t;
   mesh_dump_read(t.v, sizeof(int), FILE_HEADER_INTS, file);
   for (int v : t.v)
      if (v < 0) damaged(file, "a count of its header is negative");
   check_fits(file, (long long)MIN_NODE_BYTES * t.v[0] + (long long)MIN_EDGE_BYTES * t.v[1] +
                        (long long)MIN_V_ELEMENT_BYTES * t.v[2] +
                        (long long)MIN_S_ELEMENT_BYTES * (t.v[3] + (long long)t.v[4]) +
                        (long long)MIN_GAP_BYTES * t.v[7]);
   return t;
}

void allocate_model_arrays(const _TOTALS &t) {
   nodes = static_cast<_NODE *>(CALLOC_ON_THREADS(t.v[0], sizeof(_NODE), numthreads, "nodes"));
   edges = static_cast<_EDGE *>(CALLOC_ON_THREADS(t.v[1], sizeof(_EDGE), numthreads, "edges"));
   v_elements = static_cast<_V_ELEMENT *>(
       CALLOC_ON_THREADS(t.v[2], sizeof(_V_ELEMENT), numthreads, "v_elements"));
   s_elements = static_cast<_S_ELEMENT *>(
       CALLOC_ON_THREADS(t.v[3], sizeof(_S_ELEMENT), numthreads, "s_elements"));
   input_s_elements =
       static_cast<_S_ELEMENT *>(CALLOC(t.v[4], sizeof(_S_ELEMENT), "total_input_s_elements"));
   gap_elements =
       static_cast<_GAP_ELEMENT *>(CALLOC(t.v[7], sizeof(_GAP_ELEMENT), "total_gap_elements"));
}

long file_length(_FFILE *file) {
   FILE *stream = file->stream;
   if (fseek(stream, 0, SEEK_END) != 0) return -1;
   const long length = ftell(stream);
   rewind(stream);
   return length;
}

}   // namespace

// ---- records ---------------------------------------------------------------------

void begin_mesh_dump_reading(_FFILE *file) {
   tracked.file = file;
   tracked.remaining = file_length(file);
   if (tracked.remaining < 0) stop_read_error(file);
   tracked.unread = tracked.remaining;
   tracked.data = nullptr;
   tracked_block.size = tracked_block_bytes(tracked.remaining);
   tracked_block.bytes.reset(new char[tracked_block.size]);
   tracked.at = tracked.length = 0;
}

void mesh_dump_read(void *data, size_t size, size_t count, _FFILE *file) {
   const long bytes = (long)(size * count);
   if (bytes == 0) return;
   if (file == tracked.file) {
      if (tracked.remaining < bytes) damaged(file, "it ends early");
      tracked.remaining -= bytes;
      take_tracked(file, static_cast<char *>(data), (size_t)bytes);
      return;
   }
   if (blocked_read(data, size, count, file) <= 0) damaged(file, "it ends early");
}


void output_a_node(const _NODE *node, int count, const _NODE *mesh_nodes, _FFILE *file) {
   _RECORD_OUT r(file);
   put_node(&r, node, count, mesh_nodes);
   flush(&r);
}


// The periodic-link record of a node or edge and its n links, taken from the
// blocks of the dump; the caller fills the links.
static _CYCLIC_LINK *attach_periodic_links(_FFILE *file, _CYCLIC_LINKS **holder, int n) {
   _MESH_DUMP_CURSORS &c = mesh_dump_cursors;
   *holder = take(file, &c.p_cyclics, c.p_cyclics_end, 1, "the periodic links overrun their block");
   _CYCLIC_LINK *links =
       take(file, &c.p_cyclic, c.p_cyclic_end, n, "the periodic links overrun their block");
   (*holder)->links = links;
   (*holder)->no_links = (unsigned)n;
   return links;
}

void input_a_node(_NODE *node, _NODE *base, _FFILE *file, int skip_links) {
   node->number = read_int(file);
   double xyz[3];
   mesh_dump_read(xyz, sizeof(double), 3, file);
   node->x = xyz[0];
   node->y = xyz[1];
   node->z = xyz[2];
   if (runs_with_displacement_currents()) {
      node->eps = (unsigned char)read_flag(file);
      node->eps_extra = (unsigned char)read_flag(file);
   }
   node->cnd = (unsigned char)read_flag(file);
   node->Bn0 = (unsigned char)read_flag(file);
   node->Ht0 = (unsigned char)read_flag(file);
   node->bnd = (unsigned char)read_flag(file);
   node->int_code = (unsigned char)read_within(file, 0, 3, "an interface code is out of range");
   node->mesh_index = (unsigned char)read_within(file, 0, 7, "a mesh index is out of range");
   node->slide = read_within(file, 0, sliding_faces.count, "a sliding face number is out of range");
   node->gap = (unsigned char)read_flag(file);
   node->gap_rim = (unsigned char)read_flag(file);
   node->gap_reserved = (unsigned char)read_flag(file);
   const int n = read_link_count(file);
   int pairs[2 * MAX_LINKS];
   mesh_dump_read(pairs, sizeof(int), 2 * (size_t)n, file);
   for (int k = 0; k < n; k++) {
      within(file, pairs[2 * k], 1, mesh_dump_slice.no_nodes, "a periodic partner is out of range");
      const int code =
          within(file, pairs[2 * k + 1], -4, 4, "a periodic link code is out of range");
      if (code == 0) damaged(file, "a periodic link code is out of range");
   }
   if (skip_links) return;
   node->cyclic = nullptr;
   if (n == 0) return;
   _CYCLIC_LINK *links = attach_periodic_links(file, &node->cyclic, n);
   for (int k = 0; k < n; k++) {
      const int code = pairs[2 * k + 1];
      links[k].partner.node = base + pairs[2 * k] - 1;
      links[k].index = (unsigned)((code > 0 ? code : -code) - 1);
      links[k].sign = code > 0 ? 1u : 0u;
   }
}

void input_an_edge(_EDGE *edge, _NODE *base, _FFILE *file, int skip_links, const int *node_map) {
   int fixed[EDGE_FIXED_INTS];
   mesh_dump_read(fixed, sizeof(int), EDGE_FIXED_INTS, file);
   edge->number =
       within(file, fixed[0], 1, mesh_dump_slice.no_edges, "an edge number is out of range");
   edge->start = node_through(file, base, node_map, fixed[1]);
   edge->end = node_through(file, base, node_map, fixed[2]);
   edge->cnd = (unsigned char)within(file, fixed[3], 0, 1, "a flag is not 0 or 1");
   edge->Bn0 = (unsigned char)within(file, fixed[4], 0, 1, "a flag is not 0 or 1");
   edge->bnd = (unsigned char)within(file, fixed[5], 0, 1, "a flag is not 0 or 1");
   edge->int_code =
       (unsigned char)within(file, fixed[6], 0, 3, "an interface code is out of range");
   edge->total = (unsigned char)within(file, fixed[7], 0, 1, "a flag is not 0 or 1");
   edge->tree = (unsigned char)within(file, fixed[8], 0, 1, "a flag is not 0 or 1");
   const int n = read_link_count(file);
   int pairs[2 * MAX_LINKS];
   mesh_dump_read(pairs, sizeof(int), 2 * (size_t)n, file);
   for (int k = 0; k < n; k++) {
      within(file, pairs[2 * k], 1, mesh_dump_slice.no_edges, "a periodic partner is out of range");
      within(file, pairs[2 * k + 1], 0, 3, "a periodic link code is out of range");
   }
   edge->nonconformal_edge = (unsigned char)read_flag(file);
   if (skip_links) return;
   edge->cyclic = nullptr;
   if (n == 0) return;
   _CYCLIC_LINK *links = attach_periodic_links(file, &edge->cyclic, n);
   for (int k = 0; k < n; k++) {
      links[k].partner.edge = edges + pairs[2 * k] - 1;
      links[k].index = (unsigned)pairs[2 * k + 1];
      links[k].sign = 0;
   }
}

void input_s_element(_S_ELEMENT *element, _NODE *node_base, _EDGE *edge_base, _FFILE *file,
                     _NODE ***node_cursor, _EDGE ***edge_cursor, const int *node_map,
                     const int *edge_map) {
   _MESH_DUMP_CURSORS &c = mesh_dump_cursors;
   int fixed[4];
   mesh_dump_read(fixed, sizeof(int), 4, file);
   element->number = fixed[0];
   const int property = fixed[1];
   if (property != S_NO_PROPERTY && property != S_GENERATED && !carries_surface_material(property))
      damaged(file, "a surface property is unknown");
   element->property = property;
   if (carries_surface_material(property))
      element->material = smat_properties + within(file, fixed[2], 0, (long)no_smat_properties - 1,
                                                   "a surface material position is out of range");
   else
      set_material_code(element, fixed[2]);
   _S_ELEMENT_TYPE *kind = s_kind_of(file, fixed[3]);
   element->type = kind;
   // The reader's own cursors may not pass their blocks; a caller that
   // brings cursors of its own sizes its blocks itself.
   _NODE **node_end =
       node_cursor == &c.node_pointers ? c.node_pointers_end : *node_cursor + kind->no_nodes;
   element->nodes =
       take(file, node_cursor, node_end, kind->no_nodes, "the node lists overrun their block");
   for (int i = 0; i < kind->no_nodes; i++)
      element->nodes[i] = node_through(file, node_base, node_map, read_int(file));
   element->edges = nullptr;
   element->directions = 0;
   element->next = nullptr;
   if (!read_flag(file)) return;
   _EDGE **edge_end =
       edge_cursor == &c.edge_pointers ? c.edge_pointers_end : *edge_cursor + kind->no_edges;
   element->edges =
       take(file, edge_cursor, edge_end, kind->no_edges, "the edge lists overrun their block");
   for (int j = 0; j < kind->no_edges; j++)
      element->edges[j] = edge_through(file, edge_base, edge_map, read_int(file));
   element->directions = (uint32_t)read_int(file);
}

void input_v_element(_V_ELEMENT *e, _FFILE *file, _NODE *node_base, _EDGE *edge_base,
                     const int *node_map, const int *edge_map) {
   _MESH_DUMP_CURSORS &c = mesh_dump_cursors;
   e->number = read_int(file);
   _V_ELEMENT_TYPE *kind = v_kind_of(file, read_int(file));
   e->type = kind;
   e->nodes = take(file, &c.node_pointers, c.node_pointers_end, kind->no_nodes,
                   "the node lists overrun their block");
   for (int i = 0; i < kind->no_nodes; i++)
      e->nodes[i] = node_through(file, node_base, node_map, read_int(file));
   e->edges = nullptr;
   e->directions = 0;
   if (read_flag(file)) {
      e->edges = take(file, &c.edge_pointers, c.edge_pointers_end, kind->no_edges,
                      "the edge lists overrun their block");
      for (int j = 0; j < kind->no_edges; j++)
         e->edges[j] = edge_through(file, edge_base, edge_map, read_int(file));
      uint32_t words[2];
      mesh_dump_read(words, sizeof(uint32_t), 2, file);
      e->directions = (uint64_t)words[0] | (uint64_t)words[1] << 32;
   }
   e->material = mat_properties + read_within(file, 0, (long)no_mat_properties - 1,
                                              "a material position is out of range");
   e->rgn = (unsigned char)read_within(file, 0, 3, "a region code is out of range");
   e->interface = (unsigned char)read_flag(file);
   mesh_dump_read(&e->volume, sizeof(double), 1, file);
   e->center = take(file, &c.v_element_centers, c.v_element_centers_end, 3,
                    "the element centres overrun their block");
   mesh_dump_read(e->center, sizeof(double), 3, file);
   e->sliding = (unsigned char)read_flag(file);
   e->mesh_index = (unsigned char)read_within(file, 0, 7, "a mesh index is out of range");
}

void input_gap_element(_GAP_ELEMENT *gap, _FFILE *file) {
   const int s = read_within(file, 0, (long)mesh_dump_slice.no_input_s_elements - 1,
                             "a gap surface element is out of range");
   *gap = _GAP_ELEMENT{};
   gap->s_element = &input_s_elements[s];
   gap->v_element1 = gap_side_element(file);
   gap->v_element2 = gap_side_element(file);
   if (gap->v_element1 == nullptr && gap->v_element2 == nullptr)
      damaged(file, "a gap element has no side");
   int face = 0, orientation = 0;
   if (gap->v_element1 != nullptr) {
      read_gap_side(file, gap, gap->v_element1, &gap->nodes1, &face, &orientation);
      gap->face1 = (unsigned char)face;
      gap->orientation1 = (unsigned char)orientation;
   }
   if (gap->v_element2 != nullptr) {
      read_gap_side(file, gap, gap->v_element2, &gap->nodes2, &face, &orientation);
      gap->face2 = (unsigned char)face;
      gap->orientation2 = (unsigned char)orientation;
   }
   equalise_gap_flags(gap);
}

// ---- skippers -----------------------------------------------------------------------

void skip_a_node(_FFILE *file) {
   skip_bytes(file, runs_with_displacement_currents() ? 76 : 68);
   skip_bytes(file, 8L * read_link_count(file));
}

void skip_cyclic_edge(_FFILE *file) { skip_bytes(file, 8L * read_link_count(file)); }

void skip_an_edge(_FFILE *file) {
   skip_bytes(file, 36);
   skip_cyclic_edge(file);
   skip_bytes(file, 4);
}

void skip_s_element(_FFILE *file) {
   skip_bytes(file, 12);
   const _S_ELEMENT_TYPE *kind = s_kind_of(file, read_int(file));
   skip_bytes(file, 4L * kind->no_nodes);
   if (read_flag(file)) skip_bytes(file, 4L * kind->no_edges + 4);
}

void skip_v_element(_FFILE *file) {
   skip_bytes(file, 4);
   const _V_ELEMENT_TYPE *kind = v_kind_of(file, read_int(file));
   skip_bytes(file, 4L * kind->no_nodes);
   if (read_flag(file)) skip_bytes(file, 4L * kind->no_edges + 8);
   skip_bytes(file, V_ELEMENT_TAIL_BYTES);
}

void skip_gap_element(_FFILE *file) {
   skip_bytes(file, 4);
   int sides[2];
   mesh_dump_read(sides, sizeof(int), 2, file);
   for (int side : sides) {
      if (side == -1) continue;
      if (side < 0) damaged(file, "a gap side is out of range");
      skip_bytes(file, 8);
      skip_bytes(file, 4L * read_within(file, 0, MAX_V_ELEMENT_NODES,
                                        "a gap face has the wrong node count"));
   }
}

// ---- partial readers -----------------------------------------------------------------

static _MESH_DUMP_COUNTS counts_of(const int v[FILE_HEADER_INTS]) {
   return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

_MESH_DUMP_COUNTS read_mesh_dump_totals(_FFILE *file) { return counts_of(read_file_header(file).v); }

_MESH_DUMP_COUNTS read_mesh_dump_counts(_FFILE *file) {
   const _MESH_HEADER h = read_mesh_header(file);
   mesh_dump_slice = {h.no_node_records, h.no_edges, h.no_v_elements, h.no_input_s_elements};
   const int v[FILE_HEADER_INTS] = {h.no_node_records,       h.no_edges,
                                    h.no_v_elements,         h.no_s_elements,
                                    h.no_input_s_elements,   h.no_impedance_elements,
                                    h.no_thin_conductor_elements, h.no_gap_elements};
   return counts_of(v);
}

void skip_boundary_elements(_FFILE *file) {
   const int n = read_within(file, 0, INT_MAX, "a mesh count is negative");
   for (int k = 0; k < n; k++) skip_s_element(file);
}

void end_mesh_dump_reading(_FFILE *file) {
   if (tracked.remaining != 0) damaged(file, "it goes on after its last section");
   tracked.file = nullptr;
   tracked_block = {};
}

// ---- the whole file ----------------------------------------------------------------

// The sliding surface after the meshes; then the node arrays go.
static void close_mesh_file(_MESHED_MODEL *first) {
   if (calculation.rotor_motion) output_sliding_surface(ffile_mesh_data, first, &sliding_faces);
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next) FREE(&m->nodes, "nodes");
   ffile_close(ffile_mesh_data);
}

void output_mesh_file(_MESHED_MODEL *first) {
   _FFILE *file = ffile_mesh_data;
   ffile_open(file, "w");
   // The team formats faster than the writer writes; since the reading
   // back waits for the writer anyway, the queue's bound loses nothing.
   write_behind(file);
   write_file_header(file, first);
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next) write_mesh(file, m, m == first);
   close_mesh_file(first);
}

// ---- the file written beside the element matrices

void begin_mesh_file(_MESHED_MODEL *m) {
   _FFILE *file = ffile_mesh_data;
   ffile_open(file, "w");
   write_behind(file);
   write_file_header(file, m);
   auto r = std::make_unique<_RECORD_OUT>(file);
   write_mesh_head(r.get(), m, true);
}

void format_v_element_records(const _MESHED_MODEL *m, long first, long count,
                              std::vector<char> *bytes) {
   bytes->clear();
   auto r = std::make_unique<_RECORD_OUT>(ffile_mesh_data, bytes);
   put_v_elements(r.get(), m, first, first + count);
   flush(r.get());
}

void hand_mesh_file_records(std::vector<char> *bytes) { give_chunk(ffile_mesh_data, bytes); }

void finish_mesh_file(_MESHED_MODEL *m) {
   auto r = std::make_unique<_RECORD_OUT>(ffile_mesh_data);
   write_mesh_tail(r.get(), m, true);
   close_mesh_file(m);
}

void drop_mesh_file() {
   ffile_close_quietly(ffile_mesh_data);
   const std::string path = std::string(run_directory) + ffile_mesh_data->name;
   remove(path.c_str());
}

void input_mesh_file(_MESHED_MODEL *first) {
   _FFILE *file = ffile_mesh_data;
   ffile_open(file, "r");
   begin_mesh_dump_reading(file);
   const _TOTALS totals = read_file_header(file);
   allocate_model_arrays(totals);
   _TOTALS sum = {};
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next) {
      const _MESH_HEADER h = read_mesh_header(file);
      add_to_running_totals(file, &sum, totals, h);
      read_mesh(file, m, h, m == first);
   }
   if (memcmp(sum.v, totals.v, sizeof sum.v) != 0)
      damaged(file, "its mesh counts do not add up to its header");
   get_global_mesh(first);
   if (calculation.rotor_motion) input_sliding_surface(file, first, &sliding_faces);
   end_mesh_dump_reading(file);
   ffile_close(file);
}
