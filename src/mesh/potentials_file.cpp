// mesh/potentials_file.cpp
// Writer and reader of the "potentials" table. The reader trusts nothing:
// the header sizes the compact store, and every record's count and index,
// and both cursors, must fit it and the bytes the file still holds; a
// source, power supply or network element that the run does not have stops
// it with the lookup's own message.
#include "mesh/potentials_file.h"

#include <omp.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "material/material.h"
#include "mesh/network_potentials.h"
#include "mesh/potential.h"
#include "model/circuit.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/network.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/allocate_on_threads.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/processor_load.h"
#include "utility/team_barrier.h"

int         no_unknowns = 0;
int         total_no_unknowns = 0;
int         no_source_variables = 0;
int         total_no_potentials = 0;
int         total_no_variables = 0;
_POTENTIAL *potential_pointers = nullptr;
_VARIABLE  *variable_pointers = nullptr;

static _POTENTIAL *potential_store = nullptr;   // the arrays the cursors walk
static _VARIABLE  *variable_store = nullptr;

static const unsigned long TERM_BYTES = 16;
// Terms read at once: a map has a handful, a damaged count is read in pieces.
static const int TERMS_PER_READ = 64;

static void write_int(int value, _FFILE *file) { blocked_write(&value, sizeof value, 1, file); }

// A record is gathered and written at once: a million edge records written
// field by field spend more time in the calls than in the bytes.
template <typename T>
static void append(std::vector<char> *bytes, const T &value) {
   const char *from = reinterpret_cast<const char *>(&value);
   bytes->insert(bytes->end(), from, from + sizeof value);
}

static void append_map(std::vector<char> *bytes, const _POTENTIAL *map) {
   const int count = map == nullptr ? 0 : map->no_variables;
   append(bytes, count);
   for (int k = 0; k < count; k++) {
      const _VARIABLE &v = map->variables[k];
      append(bytes, (int)v.type);
      append(bytes, v.unknown);
      append(bytes, v.coefficient);
   }
}

static void append_record(std::vector<char> *bytes, int kind, int index, const _POTENTIAL *map) {
   append(bytes, kind);
   append(bytes, index);
   append_map(bytes, map);
}

static void write_gathered(std::vector<char> *bytes, _FFILE *file) {
   blocked_write(bytes->data(), 1, bytes->size(), file);
   bytes->clear();
}

static int read_int(_FFILE *file, const char *item) {
   int value = 0;
   read_checked(&value, sizeof value, 1, file, item);
   return value;
}

void output_a_potential(_FFILE *file, const _POTENTIAL *map) {
   std::vector<char> bytes;
   append_map(&bytes, map);
   write_gathered(&bytes, file);
}

void output_potential_record(_FFILE *file, int kind, int index, const _POTENTIAL *map) {
   static thread_local std::vector<char> bytes;
   append_record(&bytes, kind, index, map);
   write_gathered(&bytes, file);
}

static bool has_terms(const _POTENTIAL *p) { return p != nullptr && p->no_variables > 0; }

// Below this many edges or nodes one thread counts and formats their records.
static const int least_records_for_team = 1 << 15;

// Records gathered and written a megabyte at a time: the table of a large
// model is a million small records. The edges' and nodes' records of a
// large model are formatted on the run's threads, a chunk at a time, and
// go to the file in chunk order: the file is the one a thread writes alone.
namespace {
class _GATHERED_RECORDS {
 public:
   explicit _GATHERED_RECORDS(_FFILE *file) : file_(file) { bytes_.reserve(gathered_bytes + 4096); }
   void add(int kind, int index, const _POTENTIAL *map) {
      append_record(&bytes_, kind, index, map);
      if (bytes_.size() >= gathered_bytes) write();
   }
   // The records (kind, k, map_of(k)) of k = 0 .. n - 1.
   template <typename MAP_OF>
   void add_all(int kind, int n, MAP_OF map_of) {
      const int team = n >= least_records_for_team ? working_team(std::max(1, numthreads)) : 1;
      if (team == 1) {
         for (int k = 0; k < n; k++) add(kind, k, map_of(k));
         return;
      }
      write();
      const int chunks = (n + records_per_chunk - 1) / records_per_chunk, window = 2 * team;
      std::vector<std::vector<char>> slots((size_t)window);
      ORDERED_TAKING taking(window);
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
      for (int c = 0; c < chunks; c++) {
         taking.wait_for_room(c);
         std::vector<char> &bytes = slots[(size_t)(c % window)];
         bytes.clear();
         const int end = std::min(n, (c + 1) * records_per_chunk);
         for (int k = c * records_per_chunk; k < end; k++)
            append_record(&bytes, kind, k, map_of(k));
         taking.finish(c, [&](long i) { write_gathered(&slots[(size_t)(i % window)], file_); });
      }
   }
   void write() { write_gathered(&bytes_, file_); }

 private:
   static const size_t gathered_bytes = 1u << 20;
   static const int    records_per_chunk = 8192;
   std::vector<char>   bytes_;
   _FFILE             *file_;
};
}  // namespace

// The map a source's record carries and that record's kind; null kind 0
// for a source kind the table leaves out. A heat-transfer surface has no
// map of its own: its nodes carry their unknowns.
struct _SOURCE_RECORD {
   int          kind;
   _POTENTIAL **map;
};

static _SOURCE_RECORD source_record_of(_FIELD_SOURCE *source) {
   switch (source->source_type) {
      case SUFCUR_SOURCE: return {SUFCUR_RECORD, unknown_map_of_source(source)};
      case MPOTSUF_SOURCE: return {MPOTSUF_RECORD, unknown_map_of_source(source)};
      case EPOTSUF_SOURCE: return {EPOTSUF_RECORD, unknown_map_of_source(source)};
      case TEMPSUF_SOURCE:
         if (thermal_surface_of(source)->type != TEMPERATURE_GIVEN) return {0, nullptr};
         return {TEMPSUF_RECORD, unknown_map_of_source(source)};
      default: break;
   }
   if (!carries_circuit_current(source)) return {0, nullptr};
   return {SOURCE_RECORD, unknown_map_of_source(source)};
}

template <typename VISIT>
static void for_each_source_record(VISIT &&visit) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE       *source = &field_sources.data[k];
      const _SOURCE_RECORD r = source_record_of(source);
      if (r.kind != 0) visit(source, r);
   }
}

static const _POTENTIAL *map_at(_POTENTIAL *const *map) { return map == nullptr ? nullptr : *map; }

// The maps with terms among map_of(0 .. n - 1), and their terms, added to
// the table's totals.
template <typename MAP_OF>
static void count_terms_on_team(int n, MAP_OF map_of) {
   const int team = n >= least_records_for_team ? working_team(std::max(1, numthreads)) : 1;
   int maps = 0, terms = 0;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1) reduction(+ : maps, terms)
   for (int k = 0; k < n; k++) {
      const _POTENTIAL *p = map_of(k);
      if (!has_terms(p)) continue;
      maps++;
      terms += p->no_variables;
   }
   total_no_potentials += maps;
   total_no_variables += terms;
}

void output_potentials(_FFILE *file) {
   total_no_potentials = total_no_variables = 0;
   auto count = [](const _POTENTIAL *p) {
      if (!has_terms(p)) return;
      total_no_potentials++;
      total_no_variables += p->no_variables;
   };
   count_terms_on_team(no_edges, [](int k) { return edges[k].potential; });
   count_terms_on_team(no_nodes, [](int k) { return nodes[k].potential; });
   for_each_source_record([&](_FIELD_SOURCE *, _SOURCE_RECORD r) { count(map_at(r.map)); });
   if (circuit.on != 0)
      for (int k = 0; k < circuit.no_power_supplies; k++) count(circuit.power_supplies[k].potential);
   count_potentials_of_network(&total_no_potentials, &total_no_variables);
   const int header[5] = {no_unknowns, total_no_unknowns, no_source_variables,
                          total_no_potentials, total_no_variables};
   blocked_write(header, sizeof(int), 5, file);
   _GATHERED_RECORDS gathered(file);
   gathered.add_all(EDGE_RECORD, no_edges, [](int k) { return edges[k].potential; });
   gathered.add_all(NODE_RECORD, no_nodes, [](int k) { return nodes[k].potential; });
   for_each_source_record([&](_FIELD_SOURCE *source, _SOURCE_RECORD r) {
      gathered.add(r.kind, source->series_no, map_at(r.map));
   });
   if (circuit.on != 0)
      for (int k = 0; k < circuit.no_power_supplies; k++)
         gathered.add(POWER_SUPPLY_RECORD, circuit.power_supplies[k].id,
                      circuit.power_supplies[k].potential);
   gathered.write();
   output_potentials_of_network(file);
   write_int(END_RECORD, file);
}

static int read_count(_FFILE *file) {
   const int count = read_int(file, "term count");
   if (count < 0) stop_damaged_item(file, "term count", "below 0");
   return count;
}

// How many entries the vector a term's unknown indexes holds: the system
// unknowns, the source variables or the given potentials; -1 for the kinds
// whose unknown indexes no vector (a freed slot, the regularization nodes
// and the conduction solves of the conductor sources, which keep their own
// numbering); -2 for no kind of the table.
static int entries_indexed_by(_VARIABLE_TYPE kind) {
   switch (kind) {
      case A_EDGE:
      case PHI_NODE:
      case OMEGA_NODE:
      case UPWIND:
      case DOWNWIND:
      case LOOP_CURRENT:
      case CAPACITOR_VOLTAGE:
      case A_EDGE_THIN:
      case GAUGE_NODE: return total_no_unknowns;
      case A_EDGE_SOURCE: return no_source_variables;
      case PHI_NODE_GIVEN:
      case A_EDGE_GIVEN: return no_given_potentials;
      case FREE_SLOT:
      case REGULARIZATION_NODE:
      case UNIT_POTENTIAL_NODE: return -1;
      default: break;
   }
   const bool source_regularization = kind >= SOURCE_REGULARIZATION_NODE &&
                                      kind < SOURCE_REGULARIZATION_NODE + field_sources.no_field_sources;
   const bool conduction = kind >= SDEFCOIL_NODE && kind < DC_CURRENT_NODE + 10000;
   return source_regularization || conduction ? -1 : -2;
}

// A term is used as it is read: its unknown indexes a vector of the run
// with no further test, so a kind or unknown a bit away from the written one
// must stop here.
static const char *term_fault(const _VARIABLE &v) {
   const int entries = entries_indexed_by(v.type);
   if (entries == -2) return "of no known kind";
   if (entries == -1) return nullptr;
   if (v.unknown < 1) return "unknown below 1";
   if (v.unknown > entries) return "unknown beyond the run's unknowns";
   return nullptr;
}

static void check_term(const _FFILE *file, const _VARIABLE &v) {
   if (const char *fault = term_fault(v)) stop_damaged_item(file, "terms", fault);
}

// One term as the file holds it: kind, unknown, coefficient.
static _VARIABLE term_from_bytes(const unsigned char *term) {
   _VARIABLE v;
   int type = 0;
   memcpy(&type, term, sizeof type);
   memcpy(&v.unknown, term + 4, sizeof v.unknown);
   memcpy(&v.coefficient, term + 8, sizeof v.coefficient);
   v.type = (_VARIABLE_TYPE)type;
   return v;
}

_POTENTIAL *input_a_potential(_FFILE *file) {
   const int count = read_count(file);
   if (count == 0) return nullptr;
   if (potential_pointers == nullptr ||
       potential_pointers - potential_store >= total_no_potentials)
      stop_damaged_item(file, "maps", "beyond the header count");
   if (count > total_no_variables - (variable_pointers - variable_store))
      stop_damaged_item(file, "terms", "beyond the header count");
   // The store holds count more terms (checked above), so a cut file is
   // found by the checked reads below without asking for its size here.
   _POTENTIAL *p = potential_pointers++;
   p->no_variables = count;
   p->variables = variable_pointers;
   variable_pointers += count;
   for (int first = 0; first < count; first += TERMS_PER_READ) {
      const int n = std::min(count - first, TERMS_PER_READ);
      unsigned char raw[TERMS_PER_READ * TERM_BYTES];
      read_checked(raw, TERM_BYTES, (unsigned long)n, file, "terms");
      for (int k = 0; k < n; k++) {
         p->variables[first + k] = term_from_bytes(raw + TERM_BYTES * (unsigned long)k);
         check_term(file, p->variables[first + k]);
      }
   }
   return p;
}

void skip_a_potential(_FFILE *file) {
   const int count = read_count(file);
   skip_checked(file, TERM_BYTES, (unsigned long)count, "terms");
}

void free_compact_potentials() {
   FREE(&potential_store, "potential_pointers");
   FREE(&variable_store, "variable_pointers");
   potential_pointers = nullptr;
   variable_pointers = nullptr;
}

int read_record_index(_FFILE *file, int limit, const char *message) {
   const int index = read_int(file, "record index");
   if (index < 0) stop_damaged_item(file, "record index", "below 0");
   if (index >= limit) {
      error_message(message, index, limit);
      EXIT(1);
   }
   return index;
}

// A source record attaches its map to the source of that series number,
// which must be of the kind the record is written for: a map put in the
// record of another kind would land in a record of another shape.
static void read_source_record(_FFILE *file, int kind) {
   _FIELD_SOURCE       *source = pointer_of_field_source(read_int(file, "record index"));
   const _SOURCE_RECORD r = source_record_of(source);
   if (r.kind != kind) stop_damaged_item(file, "source record", "of another source kind");
   _POTENTIAL *map = input_a_potential(file);
   // a source without circuit quantities is written with an empty map
   if (r.map != nullptr) *r.map = map;
   else if (map != nullptr) stop_damaged_item(file, "source record", "of a source without a circuit");
}

static void read_power_supply_record(_FFILE *file) {
   const int      id = read_int(file, "record index");
   _POWER_SUPPLY *supply = pointer_of_power_supply(id);
   if (supply == nullptr) {
      error_message("Power_supply id_no %d is not found.\n", id);
      EXIT(1);
   }
   supply->potential = input_a_potential(file);
}

// The slot of an edge or node record: its index, or its entry in the
// old-to-new table when only part of the model is held (-1: not held).
static int held_slot(const int *map, int k) { return map != nullptr ? map[k] : k; }

// ---- the edge and node records on a team ----------------------------------------
//
// A large model's table is a million edge and node records, written in
// index order before any other. On a team they are read a block at a time:
// one pass over the block sizes each record and finds the store slots its
// map and terms take, as the one-thread reader would hand them out; then
// each thread fills the maps of a run of records. Whatever the pass does
// not take for certain (another kind, an index out of range or out of
// order, a count the store or the block cannot hold) is left to the
// one-thread reader from that record on, and so is a record whose term a
// thread finds faulty: the reader meets the same fault there and stops with
// its own message, the earlier records being exactly what it would have
// read.

namespace {
struct _MAPPED_RECORD {
   size_t start;   // in the block
   int    slot;    // edge or node position, -1 when not held
   int    count;   // terms
   bool   edge;
   int    map;     // the store slots before it
   long   term;
};

struct _MAPPED_PASS {
   const _KEPT_POTENTIALS *kept;
   int                     last_index[2] = {-1, -1};   // of the edge and node records taken
   int                     maps = 0;
   long                    terms = 0;
};
}  // namespace

static const size_t MAPPED_BLOCK_BYTES = 4u << 20;
static const unsigned long LEAST_BYTES_FOR_TEAM = 1u << 20;
static const size_t RECORD_HEAD_BYTES = 12;

static int record_limit(const _MAPPED_PASS &pass, bool edge) {
   if (pass.kept != nullptr) return edge ? pass.kept->no_full_edges : pass.kept->no_full_nodes;
   return edge ? no_edges : no_nodes;
}

static int record_slot(const _MAPPED_PASS &pass, bool edge, int index) {
   if (pass.kept == nullptr) return index;
   return held_slot(edge ? pass.kept->edge_map : pass.kept->node_map, index);
}

// What the pass makes of the record at a block's offset: taken; cut by the
// block's end (the next block starts with it); left to the one-thread reader.
enum _SIZED { RECORD_TAKEN, RECORD_CUT, RECORD_LEFT };

static _SIZED size_mapped_record(const char *block, size_t length, size_t at, _MAPPED_PASS *pass,
                                 _MAPPED_RECORD *record) {
   if (length - at < RECORD_HEAD_BYTES) return RECORD_CUT;
   int head[3];
   memcpy(head, block + at, sizeof head);
   const int kind = head[0], index = head[1], count = head[2];
   if (kind != EDGE_RECORD && kind != NODE_RECORD) return RECORD_LEFT;
   const bool edge = kind == EDGE_RECORD;
   // Each kind in ascending order: no slot is set twice.
   if (index <= pass->last_index[edge ? 0 : 1] || index >= record_limit(*pass, edge))
      return RECORD_LEFT;
   if (count < 0) return RECORD_LEFT;
   if ((size_t)count > (length - at - RECORD_HEAD_BYTES) / TERM_BYTES) return RECORD_CUT;
   const int slot = record_slot(*pass, edge, index);
   const bool stored = slot >= 0 && count > 0;
   if (stored && (pass->maps >= total_no_potentials || count > total_no_variables - pass->terms))
      return RECORD_LEFT;
   // Field by field: a record built aside and copied whole would be read
   // back before its stores land, at a stall per record.
   record->start = at;
   record->slot = slot;
   record->count = count;
   record->edge = edge;
   record->map = pass->maps;
   record->term = pass->terms;
   pass->last_index[edge ? 0 : 1] = index;
   if (stored) {
      pass->maps++;
      pass->terms += count;
   }
   return RECORD_TAKEN;
}

// How many records the pass takes from the block into records (which has
// room for all a block can hold), with one entry more for where the next
// would start; *cut when the block's end stopped the pass.
static int size_mapped_records(const char *block, size_t length, _MAPPED_PASS *pass,
                               std::vector<_MAPPED_RECORD> *records, bool *cut) {
   _MAPPED_RECORD *record = records->data();
   size_t at = 0;
   int n = 0;
   _SIZED sized;
   while ((sized = size_mapped_record(block, length, at, pass, &record[n])) == RECORD_TAKEN)
      at += RECORD_HEAD_BYTES + TERM_BYTES * (size_t)record[n++].count;
   *cut = sized == RECORD_CUT;
   record[n] = {at, -1, 0, false, pass->maps, pass->terms};
   return n;
}

// The map of one record; false when a term is faulty.
static bool fill_mapped_record(const char *block, const _MAPPED_RECORD &record) {
   if (record.slot < 0) return true;
   _POTENTIAL *map = nullptr;
   if (record.count > 0) {
      map = potential_store + record.map;
      map->no_variables = record.count;
      map->variables = variable_store + record.term;
      const unsigned char *term =
          reinterpret_cast<const unsigned char *>(block + record.start + RECORD_HEAD_BYTES);
      for (int k = 0; k < record.count; k++, term += TERM_BYTES) {
         map->variables[k] = term_from_bytes(term);
         if (term_fault(map->variables[k]) != nullptr) return false;
      }
   }
   (record.edge ? edges[record.slot].potential : nodes[record.slot].potential) = map;
   return true;
}

// Records [0, n) on the team, in pieces taken as threads come free (a
// thread that shares its processor with other programs takes fewer); the
// first with a faulty term, else n: each piece stops at its first.
static int fill_mapped_records(const char *block, const std::vector<_MAPPED_RECORD> &records,
                               int n, int team) {
   const int per_piece = 2048;
   const int pieces = (n + per_piece - 1) / per_piece;
   int first_faulty = n;
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) reduction(min : first_faulty)
   for (int piece = 0; piece < pieces; piece++) {
      const int end = std::min(n, (piece + 1) * per_piece);
      for (int k = piece * per_piece; k < end; k++)
         if (!fill_mapped_record(block, records[(size_t)k])) {
            first_faulty = std::min(first_faulty, k);
            break;
         }
   }
   return first_faulty;
}

// Reads the leading edge and node records of a large table on the team and
// leaves the stream and the store's cursors at the first record it did not
// take.
static void read_mapped_records_on_team(_FFILE *file, const _KEPT_POTENTIALS *kept) {
   // A few milliseconds of work a block: a team that shares its processors
   // with other programs would wait longer for its last thread than it saves.
   const int team = spare_team(std::max(1, numthreads));
   if (team == 1 || bytes_left_in_file(file) < LEAST_BYTES_FOR_TEAM) return;
   std::vector<char> block(MAPPED_BLOCK_BYTES);
   std::vector<_MAPPED_RECORD> records(MAPPED_BLOCK_BYTES / RECORD_HEAD_BYTES + 1);
   _MAPPED_PASS pass;
   pass.kept = kept;
   pass.maps = (int)(potential_pointers - potential_store);
   pass.terms = variable_pointers - variable_store;
   for (bool go_on = true; go_on;) {
      const off_t block_start = ftello(file->stream);
      const size_t length = std::min((unsigned long)block.size(), bytes_left_in_file(file));
      if (block_start < 0 || length == 0) return;
      read_checked(block.data(), 1, length, file, "records");
      bool cut = false;
      const int taken = size_mapped_records(block.data(), length, &pass, &records, &cut);
      const int filled = fill_mapped_records(block.data(), records, taken, team);
      const _MAPPED_RECORD &next = records[(size_t)filled];
      potential_pointers = potential_store + next.map;
      variable_pointers = variable_store + next.term;
      if (fseeko(file->stream, block_start + (off_t)next.start, SEEK_SET) != 0)
         stop_read_error(file);
      // A record cut by the block's end starts the next block, unless it
      // was the block's first (too long for a block, or the file cut).
      go_on = cut && filled == taken && taken > 0;
   }
}

static void read_records(_FFILE *file, const _KEPT_POTENTIALS *kept) {
   const int full_edges = kept != nullptr ? kept->no_full_edges : no_edges;
   const int full_nodes = kept != nullptr ? kept->no_full_nodes : no_nodes;
   read_mapped_records_on_team(file, kept);
   for (;;) {
      const int kind = read_int(file, "record kind");
      switch (kind) {
         case EDGE_RECORD: {
            const int k = read_record_index(
                file, full_edges, "Edge number %d in file potentials is greater than no_edges %d\n");
            const int at = held_slot(kept != nullptr ? kept->edge_map : nullptr, k);
            if (at < 0) skip_a_potential(file);
            else edges[at].potential = input_a_potential(file);
            break;
         }
         case NODE_RECORD: {
            const int k = read_record_index(
                file, full_nodes, "Node number %d in file potentials is greater than no_nodes %d\n");
            const int at = held_slot(kept != nullptr ? kept->node_map : nullptr, k);
            if (at < 0) skip_a_potential(file);
            else nodes[at].potential = input_a_potential(file);
            break;
         }
         case SUFCUR_RECORD:
         case SOURCE_RECORD:
         case EPOTSUF_RECORD:
         case TEMPSUF_RECORD:
         case MPOTSUF_RECORD: read_source_record(file, kind); break;
         case POWER_SUPPLY_RECORD: read_power_supply_record(file); break;
         case NETWORK_RECORD: input_potentials_of_network(file); break;
         case CAPACITOR_RECORD: input_potential_of_network_capacitance(file); break;
         case END_RECORD: return;
         default: stop_damaged_item(file, "record kind", "unknown");
      }
   }
}

// The header, a store of maps x terms (the header's own counts when null),
// the links cleared, the records.
static void read_table(_FFILE *file, const _KEPT_POTENTIALS *kept) {
   int header[5];
   read_checked(header, sizeof(int), 5, file, "header");
   for (int k = 0; k < 5; k++)
      if (header[k] < 0) stop_damaged_item(file, "header", "count below 0");
   no_unknowns = header[0];
   total_no_unknowns = calculation.rotor_motion != 0 ? header[1] : no_unknowns;
   no_source_variables = header[2];
   total_no_potentials = kept != nullptr ? kept->no_maps : header[3];
   total_no_variables = kept != nullptr ? kept->no_terms : header[4];
   free_compact_potentials();
   // Each map and term takes at least 4 and 16 bytes of the file.
   require_bytes_left(file, 4, (unsigned long)total_no_potentials, "map count");
   require_bytes_left(file, TERM_BYTES, (unsigned long)total_no_variables, "term count");
   // Cleared on the team: the records of a large table are read there too.
   potential_store = (_POTENTIAL *)CALLOC_ON_THREADS((unsigned long)total_no_potentials + 1,
                                                     sizeof(_POTENTIAL), numthreads,
                                                     "potential_pointers");
   variable_store = (_VARIABLE *)CALLOC_ON_THREADS((unsigned long)total_no_variables + 1,
                                                   sizeof(_VARIABLE), numthreads,
                                                   "variable_pointers");
   potential_pointers = potential_store;
   variable_pointers = variable_store;
   for (int k = 0; k < no_edges; k++) edges[k].potential = nullptr;
   for (int k = 0; k < no_nodes; k++) nodes[k].potential = nullptr;
   for_each_source_record([](_FIELD_SOURCE *, _SOURCE_RECORD r) {
      if (r.map != nullptr) *r.map = nullptr;
   });
   for (int k = 0; k < circuit.no_power_supplies; k++) circuit.power_supplies[k].potential = nullptr;
   read_records(file, kept);
   potential_pointers = potential_store;
   variable_pointers = variable_store;
}

void input_potentials(_FFILE *file) { read_table(file, nullptr); }

void input_kept_potentials(_FFILE *file, const _KEPT_POTENTIALS *kept) { read_table(file, kept); }

// ---- the cards the numbering was made from --------------------------------------------
// A later job takes the numbering and the matrices as they are, so the
// "potentials" file ends with what of the cards decided them: per material
// its MAT_ID, its POTENTIAL (the region kind) and whether its SIGMA is 0,
// then the count of materials and a tag. The table's reader stops at its end
// record and never reaches these words.
enum { NUMBERING_CARDS_TAG = 0x4e554d43 };

struct _NUMBERING_CARDS {
   int id, potential, conductor;
};
static_assert(sizeof(_NUMBERING_CARDS) == 3 * sizeof(int), "the record is three words a material");

static _NUMBERING_CARDS numbering_cards_of(const _MAT_PROPERTY &m) {
   return {m.id, m.flags2 & MAT_POTENTIAL_REGION, (m.flags & MAT_CONDUCTOR) != 0 ? 1 : 0};
}

static void output_numbering_cards(_FFILE *file) {
   std::vector<int> words;
   for (int k = 0; k < no_mat_properties; k++) {
      const _NUMBERING_CARDS c = numbering_cards_of(mat_properties[k]);
      words.insert(words.end(), {c.id, c.potential, c.conductor});
   }
   words.insert(words.end(), {no_mat_properties, NUMBERING_CARDS_TAG});
   blocked_write(words.data(), sizeof(int), words.size(), file);
}

// `now`: the card as this job reads it ("MAT_ID 1 POTENTIAL 1"); `then`: what
// the numbering job read.
[[noreturn]] static void stop_numbered_differently(const std::string &now,
                                                   const std::string &then) {
   error_message("*** Error: %s differs from the job that numbered the unknowns "
                 "(file potentials: %s). Job stops.\n",
                 now.c_str(), then.c_str());
   EXIT(1);
}

static std::string mat_id_text(int id) { return "MAT_ID " + std::to_string(id); }
static const char *sigma_text(int conductor) { return conductor != 0 ? "not 0" : "0"; }

static void compare_numbering_cards(const _NUMBERING_CARDS &now, const _NUMBERING_CARDS &then) {
   const std::string mat = mat_id_text(now.id);
   if (now.id != then.id) stop_numbered_differently(mat, mat_id_text(then.id));
   if (now.potential != then.potential)
      stop_numbered_differently(mat + " POTENTIAL " + std::to_string(now.potential),
                                std::to_string(then.potential));
   if (now.conductor != then.conductor)
      stop_numbered_differently(mat + " SIGMA " + sigma_text(now.conductor),
                                sigma_text(then.conductor));
}

// The record at the file's end, checked against the file's length before
// anything is allocated.
static std::vector<_NUMBERING_CARDS> read_numbering_cards(_FFILE *file) {
   const char *const item = "record of the numbering's cards";
   ffile_open(file, "r");
   const unsigned long length = bytes_left_in_file(file);
   const unsigned long tail = 2 * sizeof(int);
   if (length < tail || fseeko(file->stream, (off_t)(length - tail), SEEK_SET) != 0)
      stop_damaged_item(file, item, "missing");
   int count_and_tag[2];
   read_checked(count_and_tag, sizeof(int), 2, file, item);
   const int           count = count_and_tag[0];
   const unsigned long record = sizeof(_NUMBERING_CARDS) * (unsigned long)std::max(count, 0);
   if (count_and_tag[1] != NUMBERING_CARDS_TAG || count < 0 || record > length - tail)
      stop_damaged_item(file, item, "missing");
   std::vector<_NUMBERING_CARDS> cards((size_t)count);
   if (fseeko(file->stream, (off_t)(length - tail - record), SEEK_SET) != 0)
      stop_read_error(file);
   if (count > 0)
      read_checked(cards.data(), sizeof(_NUMBERING_CARDS), (unsigned long)count, file, item);
   ffile_close(file);
   return cards;
}

void check_numbering_cards(_FFILE *file) {
   const std::vector<_NUMBERING_CARDS> then = read_numbering_cards(file);
   const int count = (int)then.size();
   for (int k = 0; k < no_mat_properties; k++) {
      const _NUMBERING_CARDS now = numbering_cards_of(mat_properties[k]);
      if (k >= count) stop_numbered_differently(mat_id_text(now.id), "no such MAT_ID");
      compare_numbering_cards(now, then[(size_t)k]);
   }
   if (count > no_mat_properties)
      stop_numbered_differently("no MAT_ID " + std::to_string(then[(size_t)no_mat_properties].id),
                                mat_id_text(then[(size_t)no_mat_properties].id));
}

void compress_potentials() {
   _FFILE *file = ffile_create("potentials", BINARY_FILE);
   ffile_open(file, "w");
   output_potentials(file);
   output_numbering_cards(file);
   ffile_close(file);
   free_potentials();
   ffile_open(file, "r");
   input_potentials(file);
   ffile_close(file);
   ffile_free(&file);
}

static bool mapped_kind(int kind) {
   if (kind == PHI_NODE) return initial_solution_type != 2;
   return kind == A_EDGE || kind == OMEGA_NODE || kind == CAPACITOR_VOLTAGE || kind == GAUGE_NODE;
}

int set_new_potential_from_old(_FFILE *file, int width, const _POTENTIAL *map,
                               const double *old_vector, int no_old_unknowns,
                               double *new_vector) {
   const int count = read_count(file);
   if (map == nullptr) {
      skip_checked(file, TERM_BYTES, (unsigned long)count, "terms");
      return 0;
   }
   int cursor = 0;
   for (int k = 0; k < count; k++) {
      const int kind = read_int(file, "terms");
      const int old_unknown = read_int(file, "terms");
      double    coefficient = 0.0;
      read_checked(&coefficient, sizeof coefficient, 1, file, "terms");
      if (!mapped_kind(kind)) continue;
      if (old_unknown < 1) stop_damaged_item(file, "terms", "unknown below 1");
      // the old vector holds no_old_unknowns entries of width doubles
      if (old_unknown > no_old_unknowns)
         stop_damaged_item(file, "terms", "unknown beyond the stored solution");
      while (cursor < map->no_variables && !(map->variables[cursor].type == kind &&
                                             map->variables[cursor].coefficient == coefficient))
         cursor++;
      if (cursor == map->no_variables) return 2;
      const int unknown = map->variables[cursor++].unknown;
      for (int w = 0; w < width; w++)
         new_vector[width * (unknown - 1) + w] = old_vector[width * (old_unknown - 1) + w];
   }
   return 0;
}
