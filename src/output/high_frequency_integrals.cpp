// output/high_frequency_integrals.cpp
// Each element-matrix file is streamed once, in large pieces, record by
// record. The complex values of the edges and nodes are summed from their
// unknown maps once for the three files; a record's packed lower triangle
// is then walked row by row over plain arrays.
#include "output/high_frequency_integrals.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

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

namespace {

const int MAX_RECORD_UNKNOWNS = MAX_V_ELEMENT_EDGES + MAX_V_ELEMENT_NODES;
const int MAX_RECORD_VALUES = MAX_RECORD_UNKNOWNS * (MAX_RECORD_UNKNOWNS + 1) / 2;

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

// An open matrix file read in large pieces: the records are taken from
// memory, so a record costs no call into the C library or the system, and
// the bytes the file holds are taken once at the open. The piece is stored
// as doubles: every record is two 4-byte integers and its doubles, so the
// values of a record lie on whole doubles of the piece and are summed where
// they lie.
struct RECORD_STREAM {
   _FFILE              *file;
   unsigned long        left;    // in the file, past the piece
   std::vector<double> *piece;   // one for the files of a table
   size_t               at = 0, held = 0;   // bytes

   char *bytes() { return reinterpret_cast<char *>(piece->data()); }
   size_t capacity() const { return piece->size() * sizeof(double); }
};

const size_t PIECE_DOUBLES = 1 << 17;

void refill(RECORD_STREAM *in) {
   const size_t kept = in->held - in->at;
   if (kept > 0 && in->at > 0) std::memmove(in->bytes(), in->bytes() + in->at, kept);
   const size_t more = (size_t)std::min<unsigned long>(in->left, in->capacity() - kept);
   if (more > 0) blocked_read(in->bytes() + kept, 1, more, in->file);
   in->left -= more;
   in->at = 0;
   in->held = kept + more;
}

// The next bytes of the file in the piece, or null at an early end.
const char *take(size_t bytes, RECORD_STREAM *in) {
   if (in->held - in->at < bytes) {
      if (in->held - in->at + in->left < bytes) return nullptr;
      if (bytes > in->capacity()) in->piece->resize(bytes / sizeof(double) + 1);
      refill(in);
   }
   const char *data = in->bytes() + in->at;
   in->at += bytes;
   return data;
}

bool read_int(int32_t *value, RECORD_STREAM *in) {
   const char *data = take(sizeof(int32_t), in);
   if (data != nullptr) std::memcpy(value, data, sizeof(int32_t));
   return data != nullptr;
}

// A record's values where they lie, or copied to spare when they do not lie
// on a double; null at an early end.
const double *read_values(int count, RECORD_STREAM *in, double *spare) {
   const char *data = take(sizeof(double) * (size_t)count, in);
   if (data == nullptr) return nullptr;
   if ((data - in->bytes()) % sizeof(double) == 0)
      return reinterpret_cast<const double *>(data);
   std::memcpy(spare, data, sizeof(double) * (size_t)count);
   return spare;
}

// The complex value of every edge and node of the model, summed once from
// their unknown maps for the three files; the nodes only when a file holds
// node rows.
struct UNKNOWN_PHASORS {
   std::unique_ptr<PHASOR[]> edge, node;
};

UNKNOWN_PHASORS unknown_phasors(double omega, const double *X) {
   UNKNOWN_PHASORS p;
   p.edge.reset(new PHASOR[(size_t)no_edges]);
   for (int i = 0; i < no_edges; i++) A_on_an_edge_complex(omega, X, &edges[i], &p.edge[i].re, &p.edge[i].im);
   if (Phi_gauge == 1) return p;
   p.node.reset(new PHASOR[(size_t)no_nodes]);
   for (int i = 0; i < no_nodes; i++) V_at_a_node_complex(omega, X, &nodes[i], &p.node[i].re, &p.node[i].im);
   return p;
}

// An element's unknowns, re and im apart so that the sums run over plain
// arrays.
struct ELEMENT_VALUES {
   double re[MAX_RECORD_UNKNOWNS], im[MAX_RECORD_UNKNOWNS];
};

PHASOR edge_phasor(double omega, const double *X, const UNKNOWN_PHASORS &p, const _EDGE *edge) {
   PHASOR u;
   if (edge >= edges && edge < edges + no_edges) return p.edge[edge - edges];
   A_on_an_edge_complex(omega, X, edge, &u.re, &u.im);
   return u;
}

PHASOR node_phasor(double omega, const double *X, const UNKNOWN_PHASORS &p, const _NODE *node) {
   PHASOR u;
   if (p.node && node >= nodes && node < nodes + no_nodes) return p.node[node - nodes];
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

// Re(sum over c in [from, to) of K[c] u_c conj(w)): the re and im sums
// apart, each one multiply and add a value.
double row_product(const double *K, const ELEMENT_VALUES &u, int from, int to, double wr,
                   double wi) {
   double sr = 0.0, si = 0.0;
   for (int c = from; c < to; c++) {
      sr += K[c] * u.re[c];
      si += K[c] * u.im[c];
   }
   return sr * wr + si * wi;
}

// The element's share before the caller's factor: the edge block unscaled
// for the magnetic kind and by omega^2 otherwise; the edge-node coupling by
// omega (scalar-potential option) or omega^2, the node block by 1 or omega^2.
// The sums of the rows do not wait on each other. A row whose value is
// exactly zero adds nothing, so the parts of a model where the field
// vanishes cost only the read.
double element_share(double omega, const _V_ELEMENT *e, int kind, const ELEMENT_VALUES &u,
                     const double *K) {
   const int    ne = e->type->no_edges, n = ne + node_rows(e, kind);
   const double edge_scale = kind == MAGNETIC_INTEGRAL ? 1.0 : omega * omega;
   const double f1 = Phi_option != 0 ? omega : omega * omega;
   const double f2 = Phi_option != 0 ? 1.0 : omega * omega;
   double       edge_block = 0.0, coupling = 0.0, node_block = 0.0;
   for (int r = 0; r < n; r++) {
      const double *row = K + packed_length(r);
      const double  wr = u.re[r], wi = u.im[r];
      if (wr == 0.0 && wi == 0.0) continue;
      const double diagonal = 0.5 * row[r] * (wr * wr + wi * wi);
      if (r < ne) {
         edge_block += row_product(row, u, 0, r, wr, wi) + diagonal;
      } else {
         coupling += row_product(row, u, 0, ne, wr, wi);
         node_block += row_product(row, u, ne, r, wr, wi) + diagonal;
      }
   }
   return edge_scale * edge_block + f1 * coupling + f2 * node_block;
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

void sum_file(double omega, _FFILE *file, const double *X, const UNKNOWN_PHASORS &phasors,
              std::vector<double> *piece, double *q, int kind) {
   for (int m = 0; m < no_mat_properties; m++) q[m] = 0.0;
   std::vector<double> spare((size_t)MAX_RECORD_VALUES);
   ELEMENT_VALUES      u;
   ffile_open(file, "r");
   RECORD_STREAM in = {file, bytes_left_in_file(file), piece};
   for (;;) {
      int32_t number = 0, count = 0;
      if (!read_int(&number, &in)) break;
      if (number == -1) {
         ffile_close(file);
         return;
      }
      if (!read_int(&count, &in)) break;
      if (number < 1 || number > no_v_elements) stop_damaged_record(file, number);
      const _V_ELEMENT *e = &v_elements[number - 1];
      if (count != expected_length(e, kind)) stop_damaged_record(file, number);
      const double *K = read_values(count, &in, spare.data());
      if (K == nullptr) break;
      if (kind == MAGNETIC_INTEGRAL && nodal_h_record(e)) continue;
      element_unknown_values(omega, X, phasors, e, kind, &u);
      q[e->material - mat_properties] += element_share(omega, e, kind, u, K);
   }
   warn_early_end(file);
   ffile_close(file);
}

}   // namespace

void integral_quantity_in_AC(double omega, _FFILE *file, const double *X, double *q, int kind) {
   std::vector<double> piece(PIECE_DOUBLES);
   sum_file(omega, file, X, unknown_phasors(omega, X), &piece, q, kind);
}

void integral_quantities_in_high_frequency(double omega, const double *X) {
   const unsigned long n = (unsigned long)no_mat_properties;
   double *magnetic = real_allocate(n, "magnetic_energy");
   double *electric = real_allocate(n, "electric_energy");
   double *joule = real_allocate(n, "Joule_loss");
   const UNKNOWN_PHASORS phasors = unknown_phasors(omega, X);
   std::vector<double>   piece(PIECE_DOUBLES);
   sum_file(omega, ffile_element_h_matrices, X, phasors, &piece, magnetic, MAGNETIC_INTEGRAL);
   sum_file(omega, ffile_element_e_matrices, X, phasors, &piece, electric, ELECTRIC_INTEGRAL);
   sum_file(omega, ffile_element_c_matrices, X, phasors, &piece, joule, JOULE_INTEGRAL);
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
