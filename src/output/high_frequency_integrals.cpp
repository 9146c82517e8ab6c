// output/high_frequency_integrals.cpp
// Each element-matrix file is streamed once, record by record. A record's
// packed lower triangle is walked row by row; a row or column whose complex
// value is exactly zero adds nothing, so the parts of a model where the
// field vanishes cost only the read.
#include "output/high_frequency_integrals.h"

#include <cstdint>
#include <cstdio>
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

bool is_zero(PHASOR p) { return p.re == 0.0 && p.im == 0.0; }
// Re(u conj(w)).
double real_product(PHASOR u, PHASOR w) { return u.re * w.re + u.im * w.im; }
int    packed_length(int rows) { return rows * (rows + 1) / 2; }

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

// An open matrix file and the bytes it still holds, taken once at the open:
// asking the system for them before every read cost more than the sums.
struct RECORD_STREAM {
   _FFILE       *file;
   unsigned long left;
};

// Reads count items when the file still holds them; false at an early end.
bool read_items(void *data, unsigned long size, unsigned long count, RECORD_STREAM *in) {
   if (in->left < size * count) return false;
   if (count > 0) blocked_read(data, size, count, in->file);
   in->left -= size * count;
   return true;
}

void element_unknown_values(double omega, const double *X, const _V_ELEMENT *e, int kind,
                            PHASOR *u) {
   const int ne = e->type->no_edges, nn = node_rows(e, kind);
   for (int i = 0; i < ne; i++) {
      u[i] = {0.0, 0.0};
      if (e->edges == nullptr || e->edges[i] == nullptr) continue;
      A_on_an_edge_complex(omega, X, e->edges[i], &u[i].re, &u[i].im);
      const double s = edge_direction(e, i) ? 1.0 : -1.0;
      u[i] = {s * u[i].re, s * u[i].im};
   }
   for (int k = 0; k < nn; k++) V_at_a_node_complex(omega, X, e->nodes[k], &u[ne + k].re, &u[ne + k].im);
}

// The element's share before the caller's factor: the edge block unscaled
// for the magnetic kind and by omega^2 otherwise; the edge-node coupling by
// omega (scalar-potential option) or omega^2, the node block by 1 or omega^2.
double element_share(double omega, const _V_ELEMENT *e, int kind, const PHASOR *u,
                     const double *K) {
   const int    ne = e->type->no_edges, nn = node_rows(e, kind);
   const double edge_scale = kind == MAGNETIC_INTEGRAL ? 1.0 : omega * omega;
   const double f1 = Phi_option != 0 ? omega : omega * omega;
   const double f2 = Phi_option != 0 ? 1.0 : omega * omega;
   double       S = 0.0;
   for (int r = 0; r < ne + nn; r++) {
      const double *row = K + packed_length(r);
      if (is_zero(u[r])) continue;
      for (int c = 0; c <= r; c++) {
         if (is_zero(u[c])) continue;
         const double twice = c == r ? 1.0 : 2.0;
         const double scale = r < ne ? edge_scale : c < ne ? f1 : f2;
         S += 0.5 * twice * scale * row[c] * real_product(u[c], u[r]);
      }
   }
   return S;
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

void integral_quantity_in_AC(double omega, _FFILE *file, const double *X, double *q, int kind) {
   for (int m = 0; m < no_mat_properties; m++) q[m] = 0.0;
   std::vector<double> K((size_t)MAX_RECORD_VALUES);
   PHASOR              u[MAX_RECORD_UNKNOWNS];
   ffile_open(file, "r");
   RECORD_STREAM in = {file, bytes_left_in_file(file)};
   for (;;) {
      int32_t head[2];
      if (!read_items(&head[0], sizeof(int32_t), 1, &in)) break;
      if (head[0] == -1) {
         ffile_close(file);
         return;
      }
      if (!read_items(&head[1], sizeof(int32_t), 1, &in)) break;
      const int number = head[0], count = head[1];
      if (number < 1 || number > no_v_elements) stop_damaged_record(file, number);
      const _V_ELEMENT *e = &v_elements[number - 1];
      if (count != expected_length(e, kind)) stop_damaged_record(file, number);
      if (!read_items(K.data(), sizeof(double), (unsigned long)count, &in)) break;
      if (kind == MAGNETIC_INTEGRAL && nodal_h_record(e)) continue;
      element_unknown_values(omega, X, e, kind, u);
      q[e->material - mat_properties] += element_share(omega, e, kind, u, K.data());
   }
   warn_early_end(file);
   ffile_close(file);
}

void integral_quantities_in_high_frequency(double omega, const double *X) {
   const unsigned long n = (unsigned long)no_mat_properties;
   double *magnetic = real_allocate(n, "magnetic_energy");
   double *electric = real_allocate(n, "electric_energy");
   double *joule = real_allocate(n, "Joule_loss");
   integral_quantity_in_AC(omega, ffile_element_h_matrices, X, magnetic, MAGNETIC_INTEGRAL);
   integral_quantity_in_AC(omega, ffile_element_e_matrices, X, electric, ELECTRIC_INTEGRAL);
   integral_quantity_in_AC(omega, ffile_element_c_matrices, X, joule, JOULE_INTEGRAL);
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
