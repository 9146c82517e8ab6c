// source/wave_guide_port.cpp
// Port cards, mode patterns, field impedances and port load vectors. The
// patterns are normalised so that the integral of |h|^2 over the guide's
// cross-section is 1; a port's load entry for an edge function N_j is the
// integral over the port surface of (n x h) . N_j, which the surface
// element's local edge functions give without forming the normal.
#include "source/wave_guide_port.h"

#include <cmath>
#include <cstdio>

#include "element/element_types.h"
#include "element/gauss.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "matrix/sparse_vector.h"
#include "mesh/potential.h"
#include "mesh/surface_geometry.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

const double PI = 3.141592653589793;
const double TWO_PI = 6.283185307179586;
const double C0 = 299792458.0;                      // m/s
const double FREE_SPACE_IMPEDANCE = 376.7303134749689;   // ohm

// A pattern that is zero everywhere would excite and absorb nothing: TM
// modes need both indices, and only the TEM mode of a coaxial guide has a
// pattern here.
bool rectangular_card_is_valid(const _WAVE_GUIDE_MODE_DATA &d) {
   // A NaN would slip past the range tests on the next line, because a comparison with NaN is
   // false, and an infinite A or B would count as positive.
   if (!std::isfinite(d.A) || !std::isfinite(d.B)) return false;
   if ((d.kind != WG_TE && d.kind != WG_TM) || d.A <= 0.0 || d.B <= 0.0) return false;
   if (d.M < 0 || d.N < 0 || (d.M == 0 && d.N == 0)) return false;
   return d.kind == WG_TE || (d.M >= 1 && d.N >= 1);
}

bool coaxial_card_is_valid(const _WAVE_GUIDE_MODE_DATA &d) {
   if (!std::isfinite(d.A) || !std::isfinite(d.B)) return false;
   // B strictly greater than A keeps log(B/A) positive, and coaxial_mode_distribution divides by
   // the square root of that logarithm.
   return d.kind == WG_TEM && d.A > 0.0 && d.B > d.A && d.M >= 0 && d.N >= 0;
}

// One reader serves both guide shapes; the caller passes the header text and the check. The check
// runs on the record itself through the captured pointer, so it sees the values just read from the
// card.
_WAVE_GUIDE_MODE_DATA *read_mode_card(const char *label, const char *header,
                                      bool (*valid)(const _WAVE_GUIDE_MODE_DATA &)) {
   auto *d = static_cast<_WAVE_GUIDE_MODE_DATA *>(CALLOC(1, sizeof(_WAVE_GUIDE_MODE_DATA), label));
   ZDLIO::readInputFile(ffile_control_input, header, "%d %lf %lf %d %d",
                        [d, valid] { return valid(*d); }, &d->kind, &d->A, &d->B, &d->M, &d->N);
   return d;
}

// The point in the port's cross-section frame: along its x and y axes from
// the origin.
void local_point(const _COORDINATE *c, const double p[3], double *u, double *v) {
   // The component along the guide axis is dropped, so a point slightly off the cross-section
   // plane is treated as its projection. The results are lengths only if EX and EY are unit
   // vectors.
   const double d[3] = {p[0] - c->X0, p[1] - c->Y0, p[2] - c->Z0};
   *u = c->EX[0] * d[0] + c->EX[1] * d[1] + c->EX[2] * d[2];
   *v = c->EY[0] * d[0] + c->EY[1] * d[1] + c->EY[2] * d[2];
}

// Inverse of local_point for directions: no origin is added, because a field vector has no
// position.
void to_global(const _COORDINATE *c, double hu, double hv, double out[3]) {
   for (int k = 0; k < 3; k++) out[k] = hu * c->EX[k] + hv * c->EY[k];
}

// Scales the pattern so that its squared integral is 1. With both indices non-zero, each squared
// sine-cosine product averages 1/4 over the section; with one index 0 a cosine is constantly 1 and
// the average is 1/2, hence the separate cases. For A = 2, B = 1, M = 1, N = 0 the result is
// sqrt(4)/1 = 2, so the TE pattern is 2 (1/2) sin(pi u/2), whose square integrates to 1 over the 2
// by 1 section. M = N = 0 would divide by zero; the card check refuses it.
double rectangular_normalisation(const _WAVE_GUIDE_MODE_DATA &d) {
   if (d.N == 0) return std::sqrt(2.0 * d.A / d.B) / d.M;
   if (d.M == 0) return std::sqrt(2.0 * d.B / d.A) / d.N;
   const double m = d.M, n = d.N;   // squared in double: large mode numbers overflow an int
   return 2.0 / std::sqrt(m * m * d.B / d.A + n * n * d.A / d.B);
}

// g = k0^2 - kx^2 - ky^2 sets the flag; exactly at cut-off no impedance exists.
double propagation_constant(_WAVE_GUIDE_MODE *port, const _WAVE_GUIDE_MODE_DATA &d, double omega,
                            int series_no) {
   // For A = 0.02 m, M = 1, N = 0 and 10 GHz, kx is about 157.1 and k0 about 209.6 per metre, so g
   // is positive and the result is about 138.8. At 5 GHz k0 is about 104.8, g is negative and the
   // result, about 117.0, is a decay rate instead.
   const double kx = d.M * PI / d.A, ky = d.N * PI / d.B, k0 = omega / C0;
   const double g = k0 * k0 - kx * kx - ky * ky;
   if (g == 0.0) {
      error_message("*** WGMODE series %d is at the cut-off frequency of its mode. Job stops.\n",
                    series_no);
      EXIT(1);
   }
   // The return value is only a magnitude, so this flag alone tells a propagating mode from a
   // decaying one. Callers must read it after this call.
   port->below_cut_off = g < 0.0 ? 1 : 0;
   return std::sqrt(std::fabs(g));
}

// The series number only names the port in the cut-off stop.
int series_of_port(const _WAVE_GUIDE_MODE *port) {
   for (int i = 0; i < field_sources.no_field_sources; i++)
      if (field_sources.data[i].field == port) return field_sources.data[i].series_no;
   return 0;
}

double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

const int MAX_PORT_EDGES = MAX_S_EDGES, MAX_PORT_NODES = MAX_S_NODES;

// One element's entries: edges first, then (with node unknowns) nodes.
void port_element_entries(const _WAVE_GUIDE_MODE *port, const _S_ELEMENT *s, double *edge_entry,
                          double *node_entry) {
   const _S_ELEMENT_TYPE *type = s->type;
   const int              ne = type->no_edges, nn = type->no_nodes;
   // The entries are cleared here, so the caller can reuse its buffers from element to element;
   // only the first ne and nn values are meaningful.
   for (int j = 0; j < ne; j++) edge_entry[j] = 0.0;
   for (int k = 0; k < nn; k++) node_entry[k] = 0.0;
   const GAUSSN *rule = *type->gauss;
   for (int q = 0; q < rule->no_points; q++) {
      const double xi = rule->p[0][q], eta = rule->p[1][q], w = rule->w[q];
      double       N[MAX_PORT_NODES], dN[MAX_PORT_NODES][2], W[MAX_PORT_EDGES][2];
      type->nodal_shape_functions_fn(xi, eta, N);
      type->local_gradients_fn(xi, eta, dN);
      type->local_edge_functions_fn(xi, eta, W);
      // p is the quadrature point in global coordinates; t_xi and t_eta are the surface tangents
      // there. Their cross product is the normal times the area scale, so no separate Jacobian
      // factor appears below.
      double p[3] = {0, 0, 0}, t_xi[3] = {0, 0, 0}, t_eta[3] = {0, 0, 0};
      for (int k = 0; k < nn; k++) {
         const double x[3] = {s->nodes[k]->x, s->nodes[k]->y, s->nodes[k]->z};
         for (int c = 0; c < 3; c++) {
            p[c] += N[k] * x[c];
            t_xi[c] += dN[k][0] * x[c];
            t_eta[c] += dN[k][1] * x[c];
         }
      }
      double h[3];
      port->distribution(port, p, h);
      const double h_eta = dot(h, t_eta), h_xi = dot(h, t_xi);
      // With n dS = t_xi x t_eta, the triple product gives (n x h) dS = t_eta (h . t_xi) - t_xi (h
      // . t_eta). An edge function's products with t_xi and t_eta are its local components W[j][0]
      // and W[j][1], which leaves this expression. The sign of n therefore follows the element's
      // local node order.
      for (int j = 0; j < ne; j++) edge_entry[j] -= w * (W[j][0] * h_eta - W[j][1] * h_xi);
      // The local derivatives of a nodal function play the part of W here, so this is the integral
      // of (n x h) . grad N_k.
      for (int k = 0; k < nn; k++) node_entry[k] -= w * (dN[k][0] * h_eta - dN[k][1] * h_xi);
   }
}

// Adds value to the unknowns of one kind that the map ties to an edge or node, each weighted by
// its coefficient. Unknown numbers start at 1, work at 0. A null map contributes nothing.
void add_terms_of_kind(const _POTENTIAL *map, int kind, double value, double *work) {
   for (int v = 0; map != nullptr && v < map->no_variables; v++)
      if (map->variables[v].type == kind)
         work[map->variables[v].unknown - 1] += value * map->variables[v].coefficient;
}

void scatter_port_element(const _S_ELEMENT *s, const double *edge_entry, const double *node_entry,
                          double *work) {
   if (s->edges != nullptr)
      for (int j = 0; j < s->type->no_edges; j++) {
         // The local edge function may run against the edge's own direction; the sign brings
         // elements sharing an edge to one orientation, so their contributions add up instead of
         // cancelling.
         const double sign = edge_direction(s, j) ? 1.0 : -1.0;
         if (s->edges[j] != nullptr)
            add_terms_of_kind(s->edges[j]->potential, A_EDGE, sign * edge_entry[j], work);
      }
   // With Phi_gauge set, the node entries are dropped and only edge unknowns are loaded.
   if (Phi_gauge != 0) return;
   for (int k = 0; k < s->type->no_nodes; k++)
      add_terms_of_kind(s->nodes[k]->potential, PHI_NODE, node_entry[k], work);
}

}   // namespace

void read_wave_guide_mode(_FIELD_SOURCE *source, int surface_mat_id, int coord_id,
                          WG_MODE_TYPE shape, WG_IN_OUT matching) {
   auto *port = static_cast<_WAVE_GUIDE_MODE *>(CALLOC(1, sizeof(_WAVE_GUIDE_MODE), "mode"));
   source->field = port;
   port->coordinate = coordinate_pointer(coord_id);
   port->surface_mat_id = surface_mat_id;
   port->shape = shape;
   port->matching = matching;
   // Both shapes share one load routine; it reaches the shape's pattern through
   // port->distribution. The pattern and impedance functions set below must match the union member
   // filled, since each reads its own member without checking shape.
   port->load = load_vector_by_wave_guide_mode;
   if (shape == WG_RECTANGULAR) {
      port->mode.rect = read_mode_card("mode->mode.rect",
                                       "* TE(0), TM(1)*    A    *    B   *     M    *     N   *\n",
                                       rectangular_card_is_valid);
      port->distribution = rectangular_mode_distribution;
      port->field_impedance = rectangular_mode_field_impedance;
   } else {
      port->mode.coaxis = read_mode_card(
          "mode->mode.coaxis",
          "* TE(0), TM(1), TEM(2) *    A    *    B   *     M    *     N   *\n",
          coaxial_card_is_valid);
      port->distribution = coaxial_mode_distribution;
      port->field_impedance = coaxial_mode_field_impedance;
   }
}

void rectangular_mode_distribution(const _WAVE_GUIDE_MODE *port, const double point[3],
                                   double out[3]) {
   const _WAVE_GUIDE_MODE_DATA &d = *port->mode.rect;
   double u, v;
   local_point(port->coordinate, point, &u, &v);
   // Moves the origin from the centre to a corner, so u runs from 0 to A and v from 0 to B, and
   // the sines vanish at the walls.
   u += d.A / 2.0;
   v += d.B / 2.0;
   const double C = rectangular_normalisation(d);
   const double X = d.M * PI * u / d.A, Y = d.N * PI * v / d.B;
   const double sxcy = std::sin(X) * std::cos(Y), cxsy = std::cos(X) * std::sin(Y);
   // The TM pattern swaps the M/A and N/B factors and negates one component. The sum of their
   // squares is unchanged, so the same C normalises both kinds. For TE with M = 1, N = 0 only the
   // x component remains, largest at mid-width.
   if (d.kind == WG_TE)
      to_global(port->coordinate, C * (d.M / d.A) * sxcy, C * (d.N / d.B) * cxsy, out);
   else
      to_global(port->coordinate, C * (d.N / d.B) * sxcy, -C * (d.M / d.A) * cxsy, out);
}

void coaxial_mode_distribution(const _WAVE_GUIDE_MODE *port, const double point[3],
                               double out[3]) {
   const _WAVE_GUIDE_MODE_DATA &d = *port->mode.coaxis;
   double u, v;
   local_point(port->coordinate, point, &u, &v);
   const double r2 = u * u + v * v;
   // On the axis the division by r2 would fail, so the pattern is set to zero there.
   if (d.kind != WG_TEM || r2 == 0.0) {
      out[0] = out[1] = out[2] = 0.0;
      return;
   }
   // The pattern has magnitude F/r and circles the axis. Integrating F^2/r^2 over the ring from A
   // to B gives 2 pi F^2 ln(B/A), which this F makes 1.
   const double F = 1.0 / std::sqrt(TWO_PI * std::log(d.B / d.A));
   to_global(port->coordinate, F * v / r2, -F * u / r2, out);
}

double rectangular_mode_field_impedance(_WAVE_GUIDE_MODE *port, double omega) {
   const _WAVE_GUIDE_MODE_DATA &d = *port->mode.rect;
   // This call also sets below_cut_off, which the TM branch reads afterwards.
   const double beta = propagation_constant(port, d, omega, series_of_port(port));
   if (d.kind == WG_TE) return mu0 * omega / beta;
   // Below cut-off a TM mode reacts like a capacitor and a TE mode like an inductor. The minus
   // sign carries that difference into the self-inductance Z / omega, which becomes negative for
   // TM.
   const double Z = beta / (eps0 * omega);
   return port->below_cut_off ? -Z : Z;
}

double coaxial_mode_field_impedance(_WAVE_GUIDE_MODE *port, double) {
   // The TEM mode has no cut-off: it propagates at every frequency.
   port->below_cut_off = 0;
   return port->mode.coaxis->kind == WG_TEM ? FREE_SPACE_IMPEDANCE : 0.0;
}

void set_field_impedance(_FIELD_SOURCES *sources, double omega) {
   const int n = sources->no_field_sources;
   for (int i = 0; i < n; i++) {
      _FIELD_SOURCE *source = &sources->data[i];
      if (source->source_type != WGMODE_SOURCE) continue;
      _WAVE_GUIDE_MODE *port = wave_guide_mode_of(source);
      // The impedance must be computed first, because it sets the below_cut_off flag that picks
      // the destination further down. The print shows the mode's own value even for an unmatched
      // port, as Z is zeroed only afterwards.
      double            Z = port->field_impedance(port, omega);
      if (ffile_print_out != nullptr && ffile_print_out->state == FFILE_WRITING)
         fprintf(ffile_print_out->stream,
                 "\n**** Field impedance  of source series ID %d is %12.5e ******\n",
                 source->series_no, Z);
      if (port->matching == WG_NOT_MATCHED) Z = 0.0;
      // inductance is an n by n matrix stored in one array, and the port goes on its diagonal:
      // with n = 3, source 1 uses index 4. The casts make the product in size_t rather than int.
      if (port->below_cut_off == 0) sources->resistances[i] = Z;
      else sources->inductance[(size_t)i * (size_t)n + (size_t)i] = Z / omega;
   }
}

bool on_port_surface(const _WAVE_GUIDE_MODE *port, const _S_ELEMENT *s) {
   // For these three properties the material number is taken from the bound material record,
   // otherwise from the element's own material_id.
   const bool bound =
       s->property == S_IMPEDANCE || s->property == S_GAP || s->property == S_THIN_CONDUCTOR;
   return (bound ? s->material->id : s->material_id) == port->surface_mat_id;
}

SPARSE_VECTOR *load_vector_by_wave_guide_mode(_S_ELEMENT *elements, int element_count,
                                              int unknown_count, _WAVE_GUIDE_MODE *port,
                                              double *work) {
   // work is only added to during assembly, so old contents would end up in the load.
   for (int i = 0; i < unknown_count; i++) work[i] = 0.0;
   double edge_entry[MAX_PORT_EDGES], node_entry[MAX_PORT_NODES];
   for (int e = 0; e < element_count; e++) {
      const _S_ELEMENT *s = &elements[e];
      if (!on_port_surface(port, s)) continue;
      port_element_entries(port, s, edge_entry, node_entry);
      scatter_port_element(s, edge_entry, node_entry, work);
   }
   // The scaling is applied once, after all elements are summed, so it covers edge and node
   // entries alike.
   for (int i = 0; i < unknown_count; i++) work[i] *= region_multi;
   return shrink_vector_to_sparse(unknown_count, work);
}

// Uses the same surface test as the load assembly, so a port reported here gets no contributions
// to its load vector. The run continues.
void warn_of_empty_ports(const _FIELD_SOURCES *sources, const _S_ELEMENT *elements, int count) {
   for (int i = 0; i < sources->no_field_sources; i++) {
      const _FIELD_SOURCE &source = sources->data[i];
      if (source.source_type != WGMODE_SOURCE) continue;
      bool found = false;
      for (int e = 0; e < count && !found; e++)
         found = on_port_surface(wave_guide_mode_of(&source), &elements[e]);
      if (!found && ZDLIO::checkfout_ != nullptr)
         fprintf(ZDLIO::checkfout_, "*** warning *** WGMODE series %d has no surface elements.\n",
                 source.series_no);
   }
}
