// output/high_frequency_integrals.cpp
// Each element-matrix file is streamed once, in blocks. The complex
// values of the edges and nodes are summed from their unknown maps once for
// the three files; each element's values are then gathered into plain
// arrays and its packed lower triangle walked row by row on pairs of
// values. On a team each thread reads, indexes and sums blocks of its own,
// the values and the three files in one parallel region; the shares are
// added in the file's order, so the table is the same for any number of
// threads and any block.
#include "output/high_frequency_integrals.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <omp.h>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "json/libZDLOJson.h"
#include "material/material.h"
#include "matrix/impedance_matrix.h"
#include "mesh/field_values.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/processor_load.h"
#include "utility/team_barrier.h"

namespace {

const int MAX_RECORD_UNKNOWNS = MAX_V_ELEMENT_EDGES + MAX_V_ELEMENT_NODES;

struct PHASOR {
   double re, im;
};

int packed_length(int rows) { return rows * (rows + 1) / 2; }

// The reduced-region elements keep a nodal matrix in the h file: no edge
// share of theirs is in it.
bool nodal_h_record(const _V_ELEMENT *e) { return Potential_in_reduced_region == 1 && e->rgn != 0; }

int node_rows(const _V_ELEMENT *e, int kind) {
   return kind == MAGNETIC_INTEGRAL || Phi_gauge == 1 ? 0 : e->type->no_nodes;
}

int expected_length(const _V_ELEMENT *e, int kind) {
   if (kind == MAGNETIC_INTEGRAL && nodal_h_record(e)) return packed_length(e->type->no_nodes);
   return packed_length(e->type->no_edges + node_rows(e, kind));
}

[[noreturn]] void stop_damaged_record(const _FFILE *file, int number) {
   char what[48];
   snprintf(what, sizeof what, "element %d", number);
   stop_damaged_file(file->name, what);
}

void warn_early_end(const _FFILE *file) {
   if (ZDLIO::checkfout_ != nullptr)
      fprintf(ZDLIO::checkfout_, "*** warning *** file %s ends early; the sums are partial.\n",
              file->name);
}

// A matrix file is read in blocks of whole records: a block at once, the
// records complete in it indexed, the start of a record cut by the block's
// end carried to the next. Every record is two 4-byte integers and its
// doubles, and a block begins at a record, so a record's values lie on
// whole doubles of the block and are summed where they lie.
// Blocks of 1 MB stay in the cache from the read to the sums.
size_t chosen_block_doubles = (size_t)1 << 17;
size_t block_doubles() { return chosen_block_doubles; }

// Where a file's bytes come from: a plain file is read at the places of
// its bytes, any other stream (a pipe, a copy held in memory) through the
// stream.
struct SOURCE {
   _FFILE       *file;
   int           descriptor;   // of the plain file, or -1
   unsigned long left;         // in the file, past the bytes read
   long          next;         // the place of the first byte not read
};

// A block's memory, left as it comes: the file's bytes fill it.
struct BUFFER {
   std::unique_ptr<double[]> values;
   size_t                    length = 0;   // doubles

   double *data() const { return values.get(); }
   size_t  size() const { return length; }
   void    hold_at_least(size_t doubles) {
      if (length >= doubles) return;
      values.reset(new double[doubles]);
      length = doubles;
   }
};

struct BLOCK {
   SOURCE              *source;
   BUFFER              *data;
   size_t               at = 0, held = 0;   // bytes
   bool                 more = false;       // the file goes on past the block

   const char *bytes() const { return reinterpret_cast<const char *>(data->data()); }
   size_t      capacity() const { return data->size() * sizeof(double); }
};

// Refills `to`: the bytes of `from` not yet taken (a record cut by its end)
// moved to its front, then as much of the file as fits; `to` may be `from`.
void refill(BLOCK *to, const BLOCK &from) {
   const size_t kept = from.held - from.at;
   SOURCE      *source = to->source;
   const size_t more = (size_t)std::min<unsigned long>(source->left, to->capacity() - kept);
   char        *at = reinterpret_cast<char *>(to->data->data());
   if (kept > 0 && (to != &from || from.at > 0)) std::memmove(at, from.bytes() + from.at, kept);
   if (source->descriptor < 0) {
      if (more > 0) blocked_read(at + kept, 1, more, source->file);
   } else if (!read_piece_at(source->descriptor, at + kept, more, source->next)) {
      stop_read_error(source->file);
   }
   source->left -= more;
   source->next += (long)more;
   to->at = 0;
   to->held = kept + more;
   to->more = source->left > 0;
}

// The complex value of every edge and node of the model, summed once from
// their unknown maps for the three files, as (re, im) pairs; the nodes only
// when a file holds node rows.
struct UNKNOWN_PHASORS {
   std::unique_ptr<double[]> edge, node;
};

// The edges and nodes of stretch t of n, the stretches in order: each
// value is its own, so any split gives the same values.
template <typename ITEM>
void values_of_stretch(double omega, const double *X, const ITEM *first, int count, int t, int n,
                       void (*values_of)(double, const double *, const ITEM *, int, double *),
                       double *values) {
   const long from = (long)count * t / n, to = (long)count * (t + 1) / n;
   values_of(omega, X, first + from, (int)(to - from), values + 2 * from);
}

UNKNOWN_PHASORS room_for_phasors() {
   UNKNOWN_PHASORS p;
   p.edge.reset(new double[2 * (size_t)no_edges]);
   if (Phi_gauge != 1) p.node.reset(new double[2 * (size_t)no_nodes]);
   return p;
}

void phasors_of_stretch(double omega, const double *X, int t, int n, UNKNOWN_PHASORS *p) {
   values_of_stretch(omega, X, edges, no_edges, t, n, A_on_edges_complex, p->edge.get());
   if (p->node)
      values_of_stretch(omega, X, nodes, no_nodes, t, n, V_at_nodes_complex, p->node.get());
}

// The values on the run's team when there are enough of them.
void fill_phasors(double omega, const double *X, UNKNOWN_PHASORS *p) {
   const int team = working_team(run_threads());
#pragma omp parallel num_threads(team) if (team > 1 && no_edges >= 4096)
   phasors_of_stretch(omega, X, omp_get_thread_num(), omp_get_num_threads(), p);
}

// An element's unknowns, re and im apart so that the sums run over plain
// arrays.
struct alignas(16) ELEMENT_VALUES {
   double re[MAX_RECORD_UNKNOWNS], im[MAX_RECORD_UNKNOWNS];
};

PHASOR edge_phasor(double omega, const double *X, const UNKNOWN_PHASORS &p, const _EDGE *edge) {
   PHASOR u;
   if (edge >= edges && edge < edges + no_edges) {
      const double *pair = &p.edge[2 * (edge - edges)];
      return {pair[0], pair[1]};
   }
   A_on_an_edge_complex(omega, X, edge, &u.re, &u.im);
   return u;
}

PHASOR node_phasor(double omega, const double *X, const UNKNOWN_PHASORS &p, const _NODE *node) {
   PHASOR u;
   if (p.node && node >= nodes && node < nodes + no_nodes) {
      const double *pair = &p.node[2 * (node - nodes)];
      return {pair[0], pair[1]};
   }
   V_at_a_node_complex(omega, X, node, &u.re, &u.im);
   return u;
}

void element_unknown_values(double omega, const double *X, const UNKNOWN_PHASORS &p,
                            const _V_ELEMENT *e, int kind, ELEMENT_VALUES *u) {
   const int ne = e->type->no_edges, nn = node_rows(e, kind);
   for (int i = 0; i < ne; i++) {
      PHASOR a = {0.0, 0.0};
      if (e->edges != nullptr && e->edges[i] != nullptr) a = edge_phasor(omega, X, p, e->edges[i]);
      const double s = edge_direction(e, i) ? 1.0 : -1.0;
      u->re[i] = s * a.re;
      u->im[i] = s * a.im;
   }
   for (int k = 0; k < nn; k++) {
      const PHASOR v = node_phasor(omega, X, p, e->nodes[k]);
      u->re[ne + k] = v.re;
      u->im[ne + k] = v.im;
   }
}

// Two doubles side by side. The rows of an element matrix are short (one
// to twenty values), and the compiler leaves a fully unrolled walk of them
// scalar; written on pairs, each step is one multiply and one add of two
// values on any x86-64 processor, and the pairs are reduced once per block
// of the element instead of once per row.
typedef double PAIR __attribute__((vector_size(2 * sizeof(double))));

inline PAIR pair_at(const double *p) {
   PAIR v;
   std::memcpy(&v, p, sizeof v);
   return v;
}

// Adds K[c] Re u_c and K[c] Im u_c over c in [from, to) to the two sums.
__attribute__((always_inline)) inline void add_row_part(const double *K, const ELEMENT_VALUES &u,
                                                         int from, int to, PAIR *re, PAIR *im) {
   const int pairs = (to - from) / 2, c = from + 2 * pairs;
   for (int p = 0; p < pairs; p++) {
      const int at = from + 2 * p;
      const PAIR k = pair_at(K + at);
      *re += k * pair_at(u.re + at);
      *im += k * pair_at(u.im + at);
   }
   if (c < to) {
      (*re)[0] += K[c] * u.re[c];
      (*im)[0] += K[c] * u.im[c];
   }
}

// Re(sum over c in [from, to) of K[c] u_c conj(w)), added to `block` as a
// pair.
__attribute__((always_inline)) inline void add_row_product(const double *K,
                                                            const ELEMENT_VALUES &u, int from,
                                                            int to, double wr, double wi,
                                                            PAIR *block) {
   PAIR re = {0.0, 0.0}, im = {0.0, 0.0};
   add_row_part(K, u, from, to, &re, &im);
   *block += re * wr + im * wi;
}

// The scales of an element's blocks: the edge block unscaled for the
// magnetic kind and by omega^2 otherwise; the edge-node coupling by omega
// (scalar-potential option) or omega^2, the node block by 1 or omega^2.
struct BLOCK_SCALES {
   double edges, coupling, nodes;
};

BLOCK_SCALES block_scales(double omega, int kind) {
   const double w2 = omega * omega;
   return {kind == MAGNETIC_INTEGRAL ? 1.0 : w2, Phi_option != 0 ? omega : w2,
           Phi_option != 0 ? 1.0 : w2};
}

// The element's share before the caller's factor, Re(u^H K u) / 2 over the
// packed lower triangle of ne edge and nn node rows, each block by its
// scale. Inlined with the sizes of the common shapes as constants.
__attribute__((always_inline)) inline double share_of(const double *K, const ELEMENT_VALUES &u,
                                                       int ne, int nn, const BLOCK_SCALES &scale) {
   PAIR   edge_block = {0.0, 0.0}, coupling = {0.0, 0.0}, node_block = {0.0, 0.0};
   double edge_diagonal = 0.0, node_diagonal = 0.0;
#pragma GCC unroll 32
   for (int r = 0; r < ne + nn; r++) {
      const double *row = K + packed_length(r);
      const double  wr = u.re[r], wi = u.im[r];
      const double  diagonal = row[r] * (wr * wr + wi * wi);
      if (r < ne) {
         add_row_product(row, u, 0, r, wr, wi, &edge_block);
         edge_diagonal += diagonal;
      } else {
         add_row_product(row, u, 0, ne, wr, wi, &coupling);
         add_row_product(row, u, ne, r, wr, wi, &node_block);
         node_diagonal += diagonal;
      }
   }
   return scale.edges * (edge_block[0] + edge_block[1] + 0.5 * edge_diagonal) +
          scale.coupling * (coupling[0] + coupling[1]) +
          scale.nodes * (node_block[0] + node_block[1] + 0.5 * node_diagonal);
}

// The first-order shapes (tetrahedron, pyramid, prism, hexahedron), with
// and without their node rows, take the sum with their sizes as constants;
// any other size the general loop.
template <int NE, int NN>
__attribute__((always_inline)) inline bool fixed_share(const double *K, const ELEMENT_VALUES &u,
                                                        int ne, int nn, const BLOCK_SCALES &scale,
                                                        double *share) {
   if (ne != NE || nn != NN) return false;
   *share = share_of(K, u, NE, NN, scale);
   return true;
}

__attribute__((always_inline)) inline double element_share(const double *K,
                                                            const ELEMENT_VALUES &u, int ne,
                                                            int nn, const BLOCK_SCALES &scale) {
   double share = 0.0;
   if (fixed_share<12, 0>(K, u, ne, nn, scale, &share) ||
       fixed_share<12, 8>(K, u, ne, nn, scale, &share) ||
       fixed_share<6, 0>(K, u, ne, nn, scale, &share) ||
       fixed_share<6, 4>(K, u, ne, nn, scale, &share) ||
       fixed_share<9, 0>(K, u, ne, nn, scale, &share) ||
       fixed_share<9, 6>(K, u, ne, nn, scale, &share) ||
       fixed_share<8, 0>(K, u, ne, nn, scale, &share) ||
       fixed_share<8, 5>(K, u, ne, nn, scale, &share))
      return share;
   return share_of(K, u, ne, nn, scale);
}

// The summary keeps each quantity under its own tag, per MAT_ID (id 0 the
// totals).
void file_row(int id, const std::vector<double> &row) {
   std::vector<double> magnetic = {row[0]}, electric = {row[1]};
   _addZDLOJson_TagTag2IDVec("MAGNETIC_ENERGY", "ENERGY", id, magnetic);
   _addZDLOJson_TagTag2IDVec("ELECTRIC_ENERGY", "ENERGY", id, electric);
   _addZDLOJson_TagTag2ID("HEAT", "JOULE", id, row[2]);
}

void print_integral_table(const double *magnetic, const double *electric, const double *joule,
                          const double *q_smat) {
   FILE  *out = ffile_print_out->stream;
   double totals[3] = {0.0, 0.0, 0.0};
   fputs("\n*** Integral average quantities in regions  **********************\n", out);
   fputs("        MAT No.  magnetic energy (J)   electric_energy(J)   Joule loss(W)\n", out);
   for (int m = 0; m < no_mat_properties; m++) {
      std::vector<double> row = {magnetic[m], electric[m], joule[m]};
      fprintf(out, "         %4d      %12.5e        %12.5e        %12.5e\n", mat_properties[m].id,
              row[0], row[1], row[2]);
      for (int c = 0; c < 3; c++) totals[c] += row[(size_t)c];
      file_row(mat_properties[m].id, row);
   }
   for (int s = 0; q_smat != nullptr && s < no_smat_properties; s++) {
      const _SMAT_PROPERTY &smat = smat_properties[s];
      if (smat.type != 1 || smat.prop.limear_impedance->sigma == 0.0) continue;
      fprintf(out, "         %4d                                              %12.5e\n", smat.id,
              q_smat[s]);
      totals[2] += q_smat[s];
      _addZDLOJson_TagTag2ID("HEAT", "IMPEDANCE", smat.id, q_smat[s]);
   }
   fprintf(out, "         Total     %12.5e        %12.5e        %12.5e\n", totals[0], totals[1],
           totals[2]);
   std::vector<double> total = {totals[0], totals[1], totals[2]};
   file_row(0, total);
}

}   // namespace

namespace {

// A complete record of a block: its element and values.
struct MATRIX_RECORD {
   const _V_ELEMENT *e;
   const double     *K;
};

enum INDEXED { BLOCK_DONE, FILE_END, EARLY_END, DAMAGED };

// The next 4-byte integer of the block, or false when the block holds no
// more.
bool peek_int(const BLOCK &in, size_t at, int32_t *value) {
   if (in.held < at + sizeof(int32_t)) return false;
   std::memcpy(value, in.bytes() + at, sizeof(int32_t));
   return true;
}

// The records complete in the block that begin before `starts_before`, in
// the file's order. A record that does not fit its element ends the walk
// as DAMAGED with its element number in *damaged: the caller stops the run
// (a thread of a team leaves that to the run's own thread).
INDEXED index_records(BLOCK *in, int kind, std::vector<MATRIX_RECORD> *records, int *damaged,
                      size_t starts_before = SIZE_MAX) {
   records->clear();
   for (;;) {
      const size_t at = in->at;
      if (at >= starts_before) return BLOCK_DONE;
      int32_t    number = 0, count = 0;
      const bool whole = peek_int(*in, at, &number) && number != -1 &&
                         peek_int(*in, at + sizeof(int32_t), &count);
      if (whole) {
         const bool known = number >= 1 && number <= no_v_elements;
         if (!known || count != expected_length(&v_elements[number - 1], kind)) {
            *damaged = number;
            return DAMAGED;
         }
         const _V_ELEMENT *e = &v_elements[number - 1];
         const size_t end = at + 2 * sizeof(int32_t) + sizeof(double) * (size_t)count;
         if (end <= in->held) {
            in->at = end;
            if (kind == MAGNETIC_INTEGRAL && nodal_h_record(e)) continue;
            const char *values = in->bytes() + at + 2 * sizeof(int32_t);
            records->push_back({e, reinterpret_cast<const double *>(values)});
            continue;
         }
      } else if (number == -1 && in->held >= at + sizeof(int32_t)) {
         return FILE_END;
      }
      return in->more ? BLOCK_DONE : EARLY_END;
   }
}

// One record's share.
double record_share(double omega, const double *X, const UNKNOWN_PHASORS &phasors,
                    const MATRIX_RECORD &r, int kind, const BLOCK_SCALES &scale) {
   ELEMENT_VALUES u;
   element_unknown_values(omega, X, phasors, r.e, kind, &u);
   return element_share(r.K, u, r.e->type->no_edges, node_rows(r.e, kind), scale);
}

// Each record's share added to its material in the file's order: the sums
// do not depend on the team.
void add_shares(const std::vector<MATRIX_RECORD> &records, const std::vector<double> &shares,
                double *q) {
   for (size_t i = 0; i < records.size(); i++)
      q[records[i].e->material - mat_properties] += shares[i];
}

// What a file's pass gives every thread that sums.
struct PASS {
   double                 omega;
   const double          *X;
   const UNKNOWN_PHASORS *phasors;
   int                    kind;
   BLOCK_SCALES           scale;
};

// A block's memory, its records and their shares, and the element of a
// damaged record met in it.
struct SLOT {
   BUFFER                     data;
   BLOCK                      in;
   std::vector<MATRIX_RECORD> records;
   std::vector<double>        shares;
   int                        damaged = 0;
};

// The share of every record of the slot.
void sum_shares(const PASS &pass, SLOT *slot) {
   slot->shares.resize(slot->records.size());
   for (size_t i = 0; i < slot->records.size(); i++)
      slot->shares[i] = record_share(pass.omega, pass.X, *pass.phasors, slot->records[i],
                                     pass.kind, pass.scale);
}

// One slot for each thread of a team, kept from file to file.
struct SLOTS {
   std::vector<std::unique_ptr<SLOT>> slot;

   void hold(int team) {
      while ((int)slot.size() < team) slot.push_back(std::make_unique<SLOT>());
   }
};

// The longest record: its two integers and its doubles.
size_t longest_record_bytes() {
   return ((size_t)packed_length(MAX_RECORD_UNKNOWNS) + 1) * sizeof(double);
}

// On a team, each thread takes every team-th block: it reads the block and
// as far past its end as the longest record reaches, indexes the records
// that begin in the block from where they seem to begin, and sums them.
// Only where the first record truly begins goes from block to block: in
// its turn, in the file's order, a thread takes it from the block before,
// indexes and sums its block once more if the guess was wrong, adds its
// shares to the table and hands on where the next block's first record
// begins. A block's bytes are read, indexed and summed on one core, where
// they are in its cache, and no block waits for the blocks before it to be
// indexed.
struct TEAM_PASS {
   PASS              pass;
   SOURCE           *source;   // read at places only: its counts stay as opened
   size_t            block_bytes;
   long              blocks;              // in the file
   std::atomic<long> added{0};            // blocks whose shares are in the table
   size_t            next_start = 0;      // where the first record of block `added` begins
   std::atomic<long> total{LONG_MAX};     // blocks that count, once the end is met
   INDEXED           end = BLOCK_DONE;    // how the indexing ended
   int               damaged = 0;         // the element of a damaged record
   std::atomic<bool> read_failed{false};
};

// Waits until `counter` reaches block k; false when the blocks that count
// end before k.
bool wait_for_turn(const std::atomic<long> &counter, long k, const TEAM_PASS &t) {
   for (;;) {
      if (k >= t.total.load(std::memory_order_acquire)) return false;
      if (counter.load(std::memory_order_acquire) == k) return true;
      std::this_thread::yield();
   }
}

// Reads block k and the longest record's length past it (less at the
// file's end) into the slot; false when the read failed.
bool read_block(TEAM_PASS *t, long k, SLOT *slot) {
   const unsigned long from = (unsigned long)k * t->block_bytes;
   const size_t bytes = (size_t)std::min<unsigned long>(t->block_bytes + longest_record_bytes(),
                                                        t->source->left - from);
   slot->in = {t->source, &slot->data, 0, bytes, from + bytes < t->source->left};
   return read_piece_at(t->source->descriptor, slot->data.data(), bytes,
                        t->source->next + (long)from);
}

// Whether the record heads from `at` on fit their elements, as far as
// `heads` of them or the block's bytes reach (or the file's end mark).
bool heads_fit(const BLOCK &in, size_t at, int kind, int heads) {
   for (int i = 0; i < heads; i++) {
      int32_t number = 0, count = 0;
      if (!peek_int(in, at, &number)) return i > 0;
      if (number == -1) return true;
      if (!peek_int(in, at + sizeof(int32_t), &count)) return i > 0;
      if (number < 1 || number > no_v_elements ||
          count != expected_length(&v_elements[number - 1], kind))
         return false;
      at += 2 * sizeof(int32_t) + sizeof(double) * (size_t)count;
   }
   return true;
}

// Where the first record of a block other than the first seems to begin:
// records begin on whole doubles of the file, and so of every block, and
// the first lies within the longest record's length; the first place whose
// next few record heads fit their elements. A wrong guess only costs the
// block a second index in its turn.
const size_t NO_GUESS = SIZE_MAX;
size_t guessed_first_record(const BLOCK &in, int kind) {
   const int    heads = 4;
   const size_t within = std::min(in.held, longest_record_bytes());
   for (size_t at = 0; at < within; at += sizeof(double))
      if (heads_fit(in, at, kind, heads)) return at;
   return NO_GUESS;
}

// The slot's block indexed from `start` (the records that begin in it) and
// summed. A record begun in the block always ends within the bytes read
// past it; one that did not is an end of the file.
INDEXED index_and_sum(const TEAM_PASS &t, SLOT *slot, size_t start) {
   slot->in.at = start;
   INDEXED indexed =
       index_records(&slot->in, t.pass.kind, &slot->records, &slot->damaged, t.block_bytes);
   if (indexed == BLOCK_DONE && slot->in.at < t.block_bytes) indexed = EARLY_END;
   if (indexed != DAMAGED) sum_shares(t.pass, slot);
   return indexed;
}

// The blocks from `total` on do not count: the pass ended as `how`.
void end_pass(TEAM_PASS *t, long total, INDEXED how) {
   t->end = how;
   t->total.store(total, std::memory_order_release);
}

// Thread `me` of the team: its blocks, each read, indexed and summed from
// its guessed start, then in its turn put right if the guess was wrong and
// added. A failed read or a damaged record ends the pass before the block,
// the file's end after it.
void sum_my_blocks(TEAM_PASS *t, SLOT *slot, int me, int team, double *q) {
   for (long k = me; k < t->blocks && k < t->total.load(std::memory_order_acquire); k += team) {
      const bool   read = read_block(t, k, slot);
      const size_t guess = k == 0 ? 0 : guessed_first_record(slot->in, t->pass.kind);
      INDEXED      indexed = DAMAGED;
      if (read && guess != NO_GUESS) indexed = index_and_sum(*t, slot, guess);
      if (!wait_for_turn(t->added, k, *t)) return;
      if (!read) {
         t->read_failed.store(true, std::memory_order_relaxed);
         return end_pass(t, k, DAMAGED);
      }
      if (guess != t->next_start) indexed = index_and_sum(*t, slot, t->next_start);
      if (indexed == DAMAGED) {
         t->damaged = slot->damaged;
         return end_pass(t, k, DAMAGED);
      }
      add_shares(slot->records, slot->shares, q);
      if (indexed == BLOCK_DONE) t->next_start = slot->in.at - t->block_bytes;
      else end_pass(t, k + 1, indexed);
      t->added.store(k + 1, std::memory_order_release);
   }
}

// One thread: a block read, indexed and summed at a time, in one slot.
INDEXED sum_alone(const PASS &pass, SLOT *slot, SOURCE *source, double *q, int *damaged) {
   slot->in = {source, &slot->data};
   for (;;) {
      refill(&slot->in, slot->in);
      const INDEXED indexed = index_records(&slot->in, pass.kind, &slot->records, damaged);
      if (indexed == DAMAGED) return indexed;
      sum_shares(pass, slot);
      add_shares(slot->records, slot->shares, q);
      if (indexed != BLOCK_DONE) return indexed;
   }
}

// A file of the table: where its bytes come from, its sums, what its
// summing threads are given, and its pass on the team (none when it is
// summed alone).
struct FILE_PASS {
   _FFILE                    *file;
   double                    *q;
   int                        kind;
   SOURCE                     source;
   long                       blocks;
   PASS                       pass;
   std::unique_ptr<TEAM_PASS> on_team;
};

FILE_PASS open_file_pass(_FFILE *file, double *q, int kind) {
   for (int m = 0; m < no_mat_properties; m++) q[m] = 0.0;
   ffile_open(file, "r");
   FILE_PASS f = {file, q, kind, {file, plain_file_descriptor(file->stream),
                                  bytes_left_in_file(file), ftell(file->stream)}, 0, {}, nullptr};
   const unsigned long block_bytes = block_doubles() * sizeof(double);
   f.blocks = (long)((f.source.left + block_bytes - 1) / block_bytes);
   return f;
}

// A file of one block is summed sooner than a team wakes; a stream that is
// no plain file is read by one thread.
bool summed_on_team(const FILE_PASS &f, int team) {
   return team > 1 && f.blocks > 1 && f.source.descriptor >= 0;
}

void start_team_pass(FILE_PASS *f) {
   f->on_team = std::make_unique<TEAM_PASS>();
   TEAM_PASS &t = *f->on_team;
   t.pass = f->pass;
   t.source = &f->source;
   t.block_bytes = block_doubles() * sizeof(double);
   t.blocks = f->blocks;
}

// The team's part of the table, in one parallel region: every thread its
// stretch of the edge and node values, then, once all are there, its blocks
// of each file on the team, file after file with no wait between them. A
// thread with no block of a file (it has fewer blocks than the team has
// threads) goes on to the next.
void sum_files_on_team(double omega, const double *X, UNKNOWN_PHASORS *phasors,
                       std::vector<FILE_PASS> *files, int team, SLOTS *slots) {
   slots->hold(team);
   const size_t reach = block_doubles() + longest_record_bytes() / sizeof(double);
   for (int k = 0; k < team; k++) slots->slot[(size_t)k]->data.hold_at_least(reach);
   TEAM_BARRIER values_ready;
#pragma omp parallel num_threads(team)
   {
      const int me = omp_get_thread_num(), n = omp_get_num_threads();
      phasors_of_stretch(omega, X, me, n, phasors);
      values_ready.wait(n);
      for (FILE_PASS &f : *files) {
         if (!f.on_team) continue;
         const int file_team = (int)std::min<long>(n, f.blocks);
         if (me < file_team)
            sum_my_blocks(f.on_team.get(), slots->slot[(size_t)me].get(), me, file_team, f.q);
      }
   }
}

// The file's pass ended: a failed read or a damaged record stops the run,
// a file cut short is said in "check".
void end_file_pass(const FILE_PASS &f, INDEXED indexed, int damaged) {
   if (f.on_team && f.on_team->read_failed.load()) stop_read_error(f.file);
   if (indexed == DAMAGED) stop_damaged_record(f.file, damaged);
   if (indexed == EARLY_END) warn_early_end(f.file);
   ffile_close(f.file);
}

// Sums each file into its table column, the files in the given order
// (their messages too): the files of several blocks on the run's team, the
// others alone after them.
void sum_files(double omega, const double *X, std::vector<FILE_PASS> *files) {
   UNKNOWN_PHASORS phasors = room_for_phasors();
   const int       team = working_team(run_threads());
   int             team_files = 0;
   for (FILE_PASS &f : *files) {
      f.pass = {omega, X, &phasors, f.kind, block_scales(omega, f.kind)};
      if (!summed_on_team(f, team)) continue;
      start_team_pass(&f);
      team_files++;
   }
   SLOTS slots;
   if (team_files > 0) sum_files_on_team(omega, X, &phasors, files, team, &slots);
   else fill_phasors(omega, X, &phasors);
   for (FILE_PASS &f : *files) {
      int     damaged = 0;
      INDEXED indexed;
      if (f.on_team) {
         indexed = f.on_team->end;
         damaged = f.on_team->damaged;
      } else {
         // A small file takes a block of its own size; every record fits a block.
         const size_t wanted =
             std::min<size_t>(block_doubles(), (size_t)f.source.left / sizeof(double) + 1);
         slots.hold(1);
         slots.slot[0]->data.hold_at_least(wanted);
         indexed = sum_alone(f.pass, slots.slot[0].get(), &f.source, f.q, &damaged);
      }
      end_file_pass(f, indexed, damaged);
   }
}

}   // namespace

void set_integral_block_doubles(size_t doubles) {
   // Every record fits a block: the longest, with its two integers.
   chosen_block_doubles = std::max(doubles, (size_t)packed_length(MAX_RECORD_UNKNOWNS) + 1);
}

void integral_quantity_in_AC(double omega, _FFILE *file, const double *X, double *q, int kind) {
   std::vector<FILE_PASS> files;
   files.push_back(open_file_pass(file, q, kind));
   sum_files(omega, X, &files);
}

void integral_quantities_in_high_frequency(double omega, const double *X) {
   const unsigned long n = (unsigned long)no_mat_properties;
   double *magnetic = real_allocate(n, "magnetic_energy");
   double *electric = real_allocate(n, "electric_energy");
   double *joule = real_allocate(n, "Joule_loss");
   std::vector<FILE_PASS> files;
   files.push_back(open_file_pass(ffile_element_h_matrices, magnetic, MAGNETIC_INTEGRAL));
   files.push_back(open_file_pass(ffile_element_e_matrices, electric, ELECTRIC_INTEGRAL));
   files.push_back(open_file_pass(ffile_element_c_matrices, joule, JOULE_INTEGRAL));
   sum_files(omega, X, &files);
   for (int m = 0; m < no_mat_properties; m++) {
      magnetic[m] *= 0.5;
      electric[m] *= 0.5;
   }
   double *q_smat = nullptr, *q_element = nullptr, *q_density = nullptr;
   if (no_impedance_elements != 0) {
      const unsigned long ns = (unsigned long)no_input_s_elements;
      q_smat = real_allocate((unsigned long)no_smat_properties, "Q_in_smat_regions");
      q_element = real_allocate(ns, "Q_in_inpedance_elements");
      q_density = real_allocate(ns, "Q_density_in_inpedance_elements");
      Q_in_impedance_elements(omega, X, q_smat, q_element, q_density);
   }
   print_integral_table(magnetic, electric, joule, q_smat);
   FREE(&q_density, "Q_density_in_inpedance_elements");
   FREE(&q_element, "Q_in_inpedance_elements");
   FREE(&q_smat, "Q_in_smat_regions");
   FREE(&joule, "Joule_loss");
   FREE(&electric, "electric_energy");
   FREE(&magnetic, "magnetic_energy");
}
