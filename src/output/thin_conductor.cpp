// output/thin_conductor.cpp
// A sheet carries no volume of its own: its current flows on the edge and
// node potentials of its surface elements, E = -sum s_i dA_i/dt w_i -
// sum V_j grad N_j, and its loss is thickness x the conductance quadratic
// form of those values. The force J x B takes the sheet's mean field: the
// mean of the tangential H on its two faces (the jump across the sheet is
// its own current) and the normal B, which the sheet does not change.
#include "output/thin_conductor.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "element/element.h"
#include "element/element_types.h"
#include "element/gauss.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "matrix/element_scatter.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "mesh/plane.h"
#include "mesh/potential.h"
#include "mesh/surface_element.h"
#include "mesh/surface_geometry.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/point_vector.h"

_THIN_CONDUCTOR_ELEMENT_SET *thin_conductor_set = nullptr;

// A side element of uniform field as its B needs it, so that the pass
// reads neither the element's edge list nor its edges: the local point
// under the sheet's first rule point, the curls of its edge functions
// there, and the edges' map terms (copied, so a map rebuilt alike between
// steps reads the same).
// Only first-order tetrahedra have a uniform field: the record is sized
// for their six edges, and the records of a pass lie in sheet order.
enum { KEPT_SIDE_EDGES = 6 };
struct _KEPT_SIDE {
   double           local[3];
   double           curls[KEPT_SIDE_EDGES][3];
   const _VARIABLE *terms[KEPT_SIDE_EDGES];
   int              no_terms[KEPT_SIDE_EDGES];
   int              no_edges;
   uint64_t         directions;
};

namespace {

const double MU0 = 1.2566370614359173e-6;

const ThinConductorProperty *sheet_of(const _S_ELEMENT *s) {
   return s->material->prop.thin_conductor;
}

double edge_sign(const _S_ELEMENT *s, int j) { return (s->directions >> j) & 1u ? 1.0 : -1.0; }

bool with_nodes() { return Phi_gauge == 0; }

// ---- the set -------------------------------------------------------------------------

void fill_sheets(const _MESHED_MODEL *model, _THIN_CONDUCTOR_ELEMENT_SET *set) {
   int k = 0;
   for (int i = 0; i < model->no_input_s_elements; i++)
      if (model->input_s_elements[i].property == S_THIN_CONDUCTOR)
         set->elements[k++].s_element = &model->input_s_elements[i];
}

// The sheets at every node, as offsets into one list: a face is matched
// only against the sheets at its first corner, so tying the set costs the
// faces near the sheets, not their product with the sheets.
struct _SHEETS_AT_NODES {
   int *first;    // no_nodes + 2 offsets
   int *sheets;   // set positions
};

int node_index(const _MESHED_MODEL *model, const _NODE *node) { return (int)(node - model->nodes); }

_SHEETS_AT_NODES sheets_at_nodes(const _MESHED_MODEL *model, const _THIN_CONDUCTOR_ELEMENT_SET *set) {
   _SHEETS_AT_NODES at;
   at.first = static_cast<int *>(CALLOC((size_t)model->no_nodes + 2, sizeof(int), "sheets_at_nodes"));
   long count = 0;
   for (int k = 0; k < set->no_elements; k++) {
      const _S_ELEMENT *s = set->elements[k].s_element;
      for (int j = 0; j < s->type->no_nodes; j++) at.first[node_index(model, s->nodes[j]) + 1]++;
      count += s->type->no_nodes;
   }
   for (int i = 0; i <= model->no_nodes; i++) at.first[i + 1] += at.first[i];
   at.sheets = static_cast<int *>(CALLOC((size_t)count + 1, sizeof(int), "sheets_at_nodes"));
   std::vector<int> filled(at.first, at.first + model->no_nodes + 1);
   for (int k = 0; k < set->no_elements; k++) {
      const _S_ELEMENT *s = set->elements[k].s_element;
      for (int j = 0; j < s->type->no_nodes; j++)
         at.sheets[filled[(size_t)node_index(model, s->nodes[j])]++] = k;
   }
   return at;
}

void free_sheets_at_nodes(_SHEETS_AT_NODES *at) {
   FREE(&at->first, "sheets_at_nodes");
   FREE(&at->sheets, "sheets_at_nodes");
}

int sheets_at(const _SHEETS_AT_NODES &at, const _MESHED_MODEL *model, const _NODE *node) {
   const int i = node_index(model, node);
   return at.first[i + 1] - at.first[i];
}

int marked_nodes_of(const _V_ELEMENT *e, const _MESHED_MODEL *model, const _SHEETS_AT_NODES &at) {
   int count = 0;
   for (int j = 0; j < e->type->no_nodes; j++) count += sheets_at(at, model, e->nodes[j]) > 0;
   return count;
}

bool face_is_marked(_NODE *const *corners, int n, const _MESHED_MODEL *model,
                    const _SHEETS_AT_NODES &at) {
   for (int j = 0; j < n; j++)
      if (sheets_at(at, model, corners[j]) == 0) return false;
   return true;
}

void match_faces(_V_ELEMENT *e, const _MESHED_MODEL *model, const _SHEETS_AT_NODES &at,
                 _THIN_CONDUCTOR_ELEMENT_SET *set) {
   for (int face = 0; face < e->type->no_faces; face++) {
      _NODE                 *corners[MAX_S_NODES];
      const _S_ELEMENT_TYPE *kind = set_surface_vertecs(e, face, 0, FACE_OUTWARD, corners);
      if (!face_is_marked(corners, kind->no_corners, model, at)) continue;
      const int i = node_index(model, corners[0]);
      for (int m = at.first[i]; m < at.first[i + 1]; m++) {
         const int k = at.sheets[m];
         int       offset = 0;
         const int same = same_s_element_and_surface_nodes(set->elements[k].s_element, corners,
                                                           kind, &offset);
         if (same == 0) continue;
         _THIN_CONDUCTOR_SIDE &side = set->elements[k].sides[same == 1 ? 1 : 0];
         side.element = e;
         side.face = (unsigned char)face;
         side.found = 1;
         side.offset = (unsigned char)offset;
      }
   }
}

void refuse_lonely_sheets(const _THIN_CONDUCTOR_ELEMENT_SET *set) {
   for (int k = 0; k < set->no_elements; k++) {
      const _THIN_CONDUCTOR_ELEMENT &t = set->elements[k];
      if (t.sides[0].found || t.sides[1].found) continue;
      error_message("*** thin conductor element %d touches no volume element. Job stops.\n",
                    t.s_element->number);
      EXIT(1);
   }
}

// ---- fields at a sheet point ---------------------------------------------------------

// The time derivatives of the edge values and the node potentials of a
// sheet element, which E takes at every point.
struct _SHEET_VALUES {
   double a_dot[MAX_S_EDGES], V[MAX_S_NODES];
};

void sheet_values(const _S_ELEMENT *s, _SHEET_VALUES *x) {
   for (int i = 0; i < s->type->no_edges; i++)
      x->a_dot[i] = A_dot_on_an_edge(s->edges[i], 0.0);
   if (with_nodes())
      for (int j = 0; j < s->type->no_nodes; j++) x->V[j] = V_at_a_node(s->nodes[j], 0.0);
}

// The sheet's functions at one point: those s_element_functions leaves in
// the surface scratch, or those kept for the pass in the set.
struct _SHEET_POINT {
   const double (*edge_functions)[3];
   const double (*gradients)[3];
   const double *N;
   const double *normal;
   const double *position;   // null: found from N when sigma needs it
   double        djacob;
};

_SHEET_POINT scratch_point() {
   return {s_edge_shape_function, s_gradients, s_nodal_shape_function, s_unit_normal, nullptr,
           s_djacob};
}

// The doubles a point of the sheet keeps: edge functions, gradients (with
// the node potentials), N, the normal, the position and the Jacobian.
int kept_point_size(const _S_ELEMENT *s) {
   return 3 * s->type->no_edges + (with_nodes() ? 3 * s->type->no_nodes : 0) + s->type->no_nodes +
          7;
}

void keep_point(const _S_ELEMENT *s, double *kept) {
   const int E = s->type->no_edges, N = s->type->no_nodes;
   for (int i = 0; i < E; i++)
      for (int c = 0; c < 3; c++) *kept++ = s_edge_shape_function[i][c];
   for (int j = 0; with_nodes() && j < N; j++)
      for (int c = 0; c < 3; c++) *kept++ = s_gradients[j][c];
   for (int j = 0; j < N; j++) *kept++ = s_nodal_shape_function[j];
   for (int c = 0; c < 3; c++) *kept++ = s_unit_normal[c];
   position_in_s_element(s, s_nodal_shape_function, kept);
   kept[3] = s_djacob;
}

_SHEET_POINT kept_point(const _S_ELEMENT *s, const double *kept) {
   const int    E = s->type->no_edges, N = s->type->no_nodes;
   _SHEET_POINT p;
   p.edge_functions = reinterpret_cast<const double(*)[3]>(kept);
   kept += 3 * E;
   p.gradients = reinterpret_cast<const double(*)[3]>(kept);
   if (with_nodes()) kept += 3 * N;
   p.N = kept;
   p.normal = kept + N;
   p.position = kept + N + 3;
   p.djacob = kept[N + 6];
   return p;
}

void sheet_E(const _S_ELEMENT *s, const _SHEET_VALUES &x, const _SHEET_POINT &p, double E[3]) {
   clear_vector(E);
   for (int i = 0; i < s->type->no_edges; i++) {
      const double a = edge_sign(s, i) * x.a_dot[i];
      for (int c = 0; c < 3; c++) E[c] -= a * p.edge_functions[i][c];
   }
   if (!with_nodes()) return;
   for (int j = 0; j < s->type->no_nodes; j++)
      for (int c = 0; c < 3; c++) E[c] -= x.V[j] * p.gradients[j][c];
}

// sigma E, with the position sigma needs when its axes turn with the point.
void sheet_J(const _S_ELEMENT *s, const _SHEET_POINT &p, const double E[3], double J[3]) {
   const _LinearProperty *sigma = sheet_of(s)->sigma;
   double                 position[3] = {0, 0, 0};
   if (sigma->cylindrical != 0) {
      if (p.position != nullptr)
         for (int c = 0; c < 3; c++) position[c] = p.position[c];
      else position_in_s_element(s, p.N, position);
   }
   tensor_vector(sigma, E, position, J);
}

// The local point of the side element at the sheet point (s, t).
void side_local_point(const _S_ELEMENT *s, const _THIN_CONDUCTOR_SIDE &side, int which, double u,
                      double v, double local[3]) {
   double s1 = which == 0 ? v : u, t1 = which == 0 ? u : v, s2 = s1, t2 = t1;
   s->type->rotation_local(side.offset, s1, t1, &s2, &t2);
   side.element->type->s_to_v_element_local(side.face, s2, t2, local);
}

// B of a side from its kept record: the edge values signed and summed in
// the order and with the skips of the general evaluation, so the result is
// the same to the bit.
void B_of_kept_side(const _KEPT_SIDE &k, const _V_ELEMENT *e, double B[3]) {
   B[0] = B[1] = B[2] = 0.0;
   const int with_source = Direct_Current != 0 || e->interface != 0;
   for (int i = 0; i < k.no_edges; i++) {
      double a = A_of_edge_terms(with_source, k.terms[i], k.no_terms[i]);
      if (a == 0.0) continue;
      if ((k.directions >> i & 1u) != 1) a = -a;
      for (int c = 0; c < 3; c++) B[c] += a * k.curls[i][c];
   }
}

// B and H of one side element at the sheet point (s, t); kept: the record
// of a uniform side, or null.
void side_field(const _S_ELEMENT *s, const _THIN_CONDUCTOR_SIDE &side, int which, double u,
                double v, const _KEPT_SIDE *kept, double B[3], double H[3]) {
   double local[3];
   if (kept != nullptr) {
      for (int c = 0; c < 3; c++) local[c] = kept->local[c];
      B_of_kept_side(*kept, side.element, B);
   } else {
      side_local_point(s, side, which, u, v, local);
      B_in_a_v_element(side.element, local[0], local[1], local[2], B);
   }
   const _V_ELEMENT *e = side.element;
   double w1 = 0.0, w2 = 0.0;
   e->material->magnetic_property->H_and_energy(B, e, local[0], local[1], local[2], H, &w1, &w2);
}

// Kept data hold while the element's integration table is the one they
// were made with (the B integration may switch to one point per element).
bool kept_holds(const _THIN_CONDUCTOR_ELEMENT &t) {
   return t.kept_rule != nullptr && t.kept_rule == *t.s_element->type->gauss;
}

// The symmetry planes a sheet element lies on cut its normal B or its
// tangential H; found once per element. A first-order tetrahedron of the
// total region has one B and H throughout (the curls of its edge functions
// are constant), so a side of that kind is evaluated once per sheet element.
// With both sides of that kind the sheet's field is the same at every point
// of a flat sheet: it is made again only where the normal changes.
struct _FORCE_POINT {
   const _THIN_CONDUCTOR_ELEMENT *element;
   bool                           on_Bn0, on_Ht0;
   bool                           kept[2];
   double                         B[2][3], H[2][3];
   _SHEET_VALUES                  values;
   int                            next;   // the rule point the next call is at
   bool                           sheet_B_kept;
   double                         normal[3], B_sheet[3];   // of the last point
};

bool uniform_field(const _V_ELEMENT *e) { return e->type == TETRA_N4E6 && e->rgn == 0; }

void side_field_at(_FORCE_POINT &p, int which, double u, double v, double B[3], double H[3]) {
   const _THIN_CONDUCTOR_SIDE &side = p.element->sides[which];
   if (!p.kept[which]) {
      const _KEPT_SIDE *record = kept_holds(*p.element) ? p.element->kept_sides[which] : nullptr;
      side_field(p.element->s_element, side, which, u, v, record, B, H);
      if (!uniform_field(side.element)) return;
      p.kept[which] = true;
      for (int c = 0; c < 3; c++) p.B[which][c] = B[c], p.H[which][c] = H[c];
      return;
   }
   for (int c = 0; c < 3; c++) B[c] = p.B[which][c], H[c] = p.H[which][c];
}

// The field the sheet's current feels: the normal B of the element behind
// it and the mean tangential H of its faces.
void sheet_B_of_sides(_FORCE_POINT &p, const double normal[3], double u, double v,
                      double B_sheet[3]) {
   const _THIN_CONDUCTOR_ELEMENT &t = *p.element;
   const double                   n[3] = {normal[0], normal[1], normal[2]};
   double                         H_sum[3] = {0, 0, 0}, B[3] = {0, 0, 0};
   int                            sides = 0;
   for (int which = 0; which < 2; which++) {
      if (t.sides[which].element == nullptr) continue;
      double H[3];
      side_field_at(p, which, u, v, B, H);
      for (int c = 0; c < 3; c++) H_sum[c] += H[c];
      sides++;
   }
   double H_avg[3];
   for (int c = 0; c < 3; c++) H_avg[c] = H_sum[c] / sides;
   const double Bn = p.on_Bn0 ? 0.0 : scalar_product(B, n);
   double       Ht[3] = {0, 0, 0};
   if (!p.on_Ht0) {
      const double Hn = scalar_product(H_avg, n);
      for (int c = 0; c < 3; c++) Ht[c] = H_avg[c] - Hn * n[c];
   }
   for (int c = 0; c < 3; c++) B_sheet[c] = Bn * n[c] + MU0 * Ht[c];
}

bool all_sides_kept(const _FORCE_POINT &p) {
   for (int which = 0; which < 2; which++)
      if (p.element->sides[which].element != nullptr && !p.kept[which]) return false;
   return true;
}

bool same_vector(const double a[3], const double b[3]) {
   return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

void sheet_B(_FORCE_POINT &p, const double normal[3], double u, double v, double B_sheet[3]) {
   if (!(p.sheet_B_kept && same_vector(normal, p.normal))) {
      sheet_B_of_sides(p, normal, u, v, p.B_sheet);
      for (int c = 0; c < 3; c++) p.normal[c] = normal[c];
      p.sheet_B_kept = all_sides_kept(p);
   }
   for (int c = 0; c < 3; c++) B_sheet[c] = p.B_sheet[c];
}

// The functions at the sheet point: kept for the pass, or made now.
_SHEET_POINT point_functions(_S_ELEMENT *s, const _THIN_CONDUCTOR_ELEMENT &t, int k, double u,
                             double v) {
   if (t.geometry != nullptr && kept_holds(t))
      return kept_point(s, t.geometry + (size_t)k * kept_point_size(s));
   s_element_functions(s, u, v, with_nodes());
   return scratch_point();
}

void force_point(_S_ELEMENT *s, double u, double v, double *out, void *context) {
   _FORCE_POINT      &p = *static_cast<_FORCE_POINT *>(context);
   const _SHEET_POINT point = point_functions(s, *p.element, p.next++, u, v);
   double             E[3], J[3], B[3], f[3];
   sheet_E(s, p.values, point, E);
   sheet_J(s, point, E, J);
   double normal[3];
   // The side elements' fields leave the surface scratch be; the normal is copied all the same.
   for (int c = 0; c < 3; c++) normal[c] = point.normal[c];
   sheet_B(p, normal, u, v, B);
   vector_product(J, B, f);
   const int n = s->type->no_nodes;
   for (int j = 0; j < n; j++)
      for (int c = 0; c < 3; c++) out[3 * j + c] = f[c] * point.N[j] * point.djacob;
   out[3 * n] = point.djacob;
}

// ---- losses --------------------------------------------------------------------------

int sheet_matrix(_S_ELEMENT *s, double *K) {
   int count = 0;
   NeiNej_and_area_of_s_element(s, K, &count);
   return count;
}

// The kept products of the sheet, or else K made now.
const double *conductance_of(_S_ELEMENT *s, const double *kept, double *K) {
   if (kept != nullptr) return kept;
   sheet_matrix(s, K);
   return K;
}

int node_count(const _S_ELEMENT *s) { return with_nodes() ? s->type->no_nodes : 0; }

double transient_loss(_S_ELEMENT *s, const double *kept) {
   double        K[MAX_NEINEJ];
   _SHEET_VALUES x;
   const double *products = conductance_of(s, kept, K);
   sheet_values(s, &x);
   return sheet_of(s)->thickness * element_integral_quantity(products, x.a_dot, x.V, s->directions,
                                                             s->type->no_edges, node_count(s));
}

double cycle_mean_loss(_S_ELEMENT *s, const double *kept, double omega, const double *X) {
   double        K[MAX_NEINEJ];
   COMPLEX       a[MAX_S_EDGES], V[MAX_S_NODES];
   const double *products = conductance_of(s, kept, K);
   for (int i = 0; i < s->type->no_edges; i++)
      A_on_an_edge_complex(omega, X, s->edges[i], &a[i].re, &a[i].im);
   for (int j = 0; j < node_count(s); j++)
      V_at_a_node_complex(omega, X, s->nodes[j], &V[j].re, &V[j].im);
   const double form = element_integral_quantity_complex(products, a, V, s->directions,
                                                         s->type->no_edges, node_count(s));
   return form * sheet_of(s)->thickness * 0.5 * omega * omega;
}

// The kept products of the e-th sheet, when the pass's set holds them.
const double *kept_conductance(int e, const _S_ELEMENT *s) {
   const _THIN_CONDUCTOR_ELEMENT_SET *set = thin_conductor_set;
   if (set == nullptr || e >= set->no_elements || set->elements[e].s_element != s ||
       !kept_holds(set->elements[e]))
      return nullptr;
   return set->elements[e].conductance;
}

template <typename LOSS>
double sum_sheet_losses(double *q_elements, double *q_regions, LOSS loss) {
   for (int k = 0; k < no_smat_properties; k++) q_regions[k] = 0.0;
   double total = 0.0;
   int    e = 0;
   for (int k = 0; k < no_input_s_elements; k++) {
      _S_ELEMENT *s = &input_s_elements[k];
      if (s->property != S_THIN_CONDUCTOR) continue;
      const double q = loss(s, kept_conductance(e, s));
      q_elements[e++] = q;
      q_regions[s->material - smat_properties] += q;
      total += q;
   }
   return total;
}

// The record of a uniform side: its local point under the first rule
// point, where a first evaluation would take it, and the curls made there
// as the general B evaluation makes them.
void keep_side(const _THIN_CONDUCTOR_ELEMENT &t, int which, _KEPT_SIDE *k,
               std::vector<_VARIABLE> *terms, std::vector<size_t> *first_term) {
   const _S_ELEMENT *s = t.s_element;
   const GAUSSN     *rule = *s->type->gauss;
   side_local_point(s, t.sides[which], which, rule->p[0][0], rule->p[1][0], k->local);
   const _V_ELEMENT      *e = t.sides[which].element;
   const _V_ELEMENT_TYPE *type = e->type;
   double                 dN[MAX_V_ELEMENT_NODES][3], X[3][3];
   type->local_gradients_fn(k->local[0], k->local[1], k->local[2], dN);
   v_jacobian_openmp(e, k->local[0], k->local[1], k->local[2], dN, X);
   type->rotations_fn(k->local[0], k->local[1], k->local[2], X, k->curls);
   k->directions = e->directions;
   k->no_edges = e->edges == nullptr ? 0 : type->no_edges;
   for (int i = 0; i < k->no_edges; i++) {
      const _POTENTIAL *p = e->edges[i]->potential;
      const int         n = p == nullptr ? 0 : std::max(p->no_variables, 0);
      k->no_terms[i] = n;
      first_term->push_back(terms->size());
      terms->insert(terms->end(), p == nullptr ? nullptr : p->variables,
                    p == nullptr ? nullptr : p->variables + n);
   }
}

bool keeps_side(const _THIN_CONDUCTOR_SIDE &side) {
   return side.element != nullptr && uniform_field(side.element) &&
          side.element->type->no_edges == KEPT_SIDE_EDGES;
}

void keep_uniform_sides(_THIN_CONDUCTOR_ELEMENT_SET *set) {
   size_t count = 0;
   for (int k = 0; k < set->no_elements; k++)
      for (const _THIN_CONDUCTOR_SIDE &side : set->elements[k].sides) count += keeps_side(side);
   set->kept_sides = static_cast<_KEPT_SIDE *>(
       CALLOC(count + 1, sizeof(_KEPT_SIDE), "thin_conductor_set->kept_sides"));
   std::vector<_VARIABLE> terms;
   std::vector<size_t>    first_term;   // per kept edge, in order
   _KEPT_SIDE            *next = set->kept_sides;
   for (int k = 0; k < set->no_elements; k++) {
      _THIN_CONDUCTOR_ELEMENT &t = set->elements[k];
      for (int which = 0; which < 2; which++) {
         if (!keeps_side(t.sides[which])) continue;
         keep_side(t, which, next, &terms, &first_term);
         t.kept_sides[which] = next++;
      }
   }
   set->kept_terms = static_cast<_VARIABLE *>(
       CALLOC(terms.size() + 1, sizeof(_VARIABLE), "thin_conductor_set->kept_terms"));
   std::copy(terms.begin(), terms.end(), set->kept_terms);
   size_t edge = 0;
   for (_KEPT_SIDE *k = set->kept_sides; k < next; k++)
      for (int i = 0; i < k->no_edges; i++) k->terms[i] = set->kept_terms + first_term[edge++];
}

int sheets_of(const _MESHED_MODEL *mesh) {
   return count_s_element_proprty_type(mesh->no_input_s_elements, mesh->input_s_elements,
                                       S_THIN_CONDUCTOR);
}

// The sheets of one mesh tied to its volume elements; `part` is that
// mesh's stretch of the set.
void tie_sheets_of_mesh(const _MESHED_MODEL *mesh, _THIN_CONDUCTOR_ELEMENT_SET *part) {
   fill_sheets(mesh, part);
   _SHEETS_AT_NODES at = sheets_at_nodes(mesh, part);
   for (int k = 0; k < mesh->no_v_elements; k++) {
      _V_ELEMENT *e = &mesh->v_elements[k];
      if (marked_nodes_of(e, mesh, at) >= 3) match_faces(e, mesh, at, part);
   }
   free_sheets_at_nodes(&at);
}

}  // namespace

// Every mesh's sheets, mesh after mesh as the run's arrays hold them (a
// rotor mesh's sheets too: they would feel no force).
_THIN_CONDUCTOR_ELEMENT_SET *set_thin_conductor_set(_MESHED_MODEL *model) {
   auto *set = static_cast<_THIN_CONDUCTOR_ELEMENT_SET *>(
       CALLOC(1, sizeof(_THIN_CONDUCTOR_ELEMENT_SET), "thin_conductor_set"));
   for (const _MESHED_MODEL *mesh = model; mesh != nullptr; mesh = mesh->next)
      set->no_elements += sheets_of(mesh);
   set->elements = static_cast<_THIN_CONDUCTOR_ELEMENT *>(
       CALLOC((size_t)set->no_elements + 1, sizeof(_THIN_CONDUCTOR_ELEMENT), "thin_conductors"));
   int first = 0;
   for (const _MESHED_MODEL *mesh = model; mesh != nullptr; mesh = mesh->next) {
      _THIN_CONDUCTOR_ELEMENT_SET part{};
      part.no_elements = sheets_of(mesh);
      part.elements = set->elements + first;
      tie_sheets_of_mesh(mesh, &part);
      first += part.no_elements;
   }
   refuse_lonely_sheets(set);
   return set;
}

// Both kinds of kept data go into one array per kind; the elements point
// into them once they stop growing.
void keep_thin_conductor_geometry(_THIN_CONDUCTOR_ELEMENT_SET *set) {
   if (calculation.motion != 0 || set->conductances != nullptr) return;
   std::vector<double> products, points;
   std::vector<size_t> first_product((size_t)set->no_elements), first_point((size_t)set->no_elements);
   for (int k = 0; k < set->no_elements; k++) {
      _S_ELEMENT *s = set->elements[k].s_element;
      double      K[MAX_NEINEJ];
      const int   count = sheet_matrix(s, K);
      first_product[(size_t)k] = products.size();
      products.insert(products.end(), K, K + count);
      first_point[(size_t)k] = points.size();
      const GAUSSN *rule = *s->type->gauss;
      const int     size = kept_point_size(s);
      for (int g = 0; g < rule->no_points; g++) {
         s_element_functions(s, rule->p[0][g], rule->p[1][g], with_nodes());
         points.resize(points.size() + (size_t)size);
         keep_point(s, points.data() + points.size() - (size_t)size);
      }
   }
   keep_uniform_sides(set);
   set->conductances = real_allocate(products.size() + 1, "thin_conductor_set->conductances");
   set->geometry = real_allocate(points.size() + 1, "thin_conductor_set->geometry");
   std::copy(products.begin(), products.end(), set->conductances);
   std::copy(points.begin(), points.end(), set->geometry);
   for (int k = 0; k < set->no_elements; k++) {
      set->elements[k].conductance = set->conductances + first_product[(size_t)k];
      set->elements[k].geometry = set->geometry + first_point[(size_t)k];
      set->elements[k].kept_rule = *set->elements[k].s_element->type->gauss;
   }
}

void free_thin_conductor_set(_THIN_CONDUCTOR_ELEMENT_SET *set) {
   if (set == nullptr) return;
   FREE(&set->conductances, "thin_conductor_set->conductances");
   FREE(&set->geometry, "thin_conductor_set->geometry");
   FREE(&set->kept_sides, "thin_conductor_set->kept_sides");
   FREE(&set->kept_terms, "thin_conductor_set->kept_terms");
   FREE(&set->elements, "thin_conductor_set->elements");
   FREE(&set, "thin_conductor_set");
}

void E_in_a_thin_conductor_element(const _S_ELEMENT *s_element, double E[3]) {
   _SHEET_VALUES x;
   sheet_values(s_element, &x);
   sheet_E(s_element, x, scratch_point(), E);
}

void J_and_Q_in_a_thin_conductor_element(const _S_ELEMENT *s_element, const double *local,
                                         double J[3], double *Q) {
   _SHEET_VALUES x;
   sheet_values(s_element, &x);
   s_element_functions(s_element, local[0], local[1], with_nodes());
   const _SHEET_POINT point = scratch_point();
   double             E[3];
   sheet_E(s_element, x, point, E);
   sheet_J(s_element, point, E, J);
   *Q = scalar_product(J, E);
}

double Q_in_thin_conductor_elements(double *q_elements, double *q_regions) {
   if (calculation.STATIC != 0) return 0.0;
   return sum_sheet_losses(q_elements, q_regions, transient_loss);
}

double Q_average_in_AC_of_thin_conductor(double omega, const double *X, double *q_regions,
                                         double *q_elements) {
   return sum_sheet_losses(q_elements, q_regions,
                           [&](_S_ELEMENT *s, const double *kept) {
                              return cycle_mean_loss(s, kept, omega, X);
                           });
}

void sheet_current_points(_S_ELEMENT *s_element, SHEET_CURRENT_SINK take, void *context) {
   _SHEET_VALUES x;
   sheet_values(s_element, &x);
   const double  thickness = sheet_of(s_element)->thickness;
   const GAUSSN *rule = *s_element->type->gauss;
   for (int k = 0; k < rule->no_points; k++) {
      s_element_functions(s_element, rule->p[0][k], rule->p[1][k], with_nodes());
      const _SHEET_POINT   functions = scratch_point();
      _SHEET_CURRENT_POINT point;
      double               E[3], J[3];
      sheet_E(s_element, x, functions, E);
      sheet_J(s_element, functions, E, J);
      position_in_s_element(s_element, s_nodal_shape_function, point.x);
      const double dA = thickness * s_djacob * rule->w[k];
      for (int c = 0; c < 3; c++) point.K_dA[c] = J[c] * dA;
      take(point, context);
   }
}

void force_J_B_on_thin_conductor_element(const _THIN_CONDUCTOR_ELEMENT *element, double *values) {
   _S_ELEMENT  *s = element->s_element;
   const int    n = s->type->no_nodes, count = 3 * n + 1;
   double       work[3 * MAX_S_NODES + 1];
   _FORCE_POINT context = {};
   context.element = element;
   context.on_Bn0 = s_element_on_planes(s, Bn0_planes) != nullptr;
   context.on_Ht0 = s_element_on_planes(s, Ht0_planes) != nullptr;
   sheet_values(s, &context.values);
   s_element_integration(s, force_point, count, values, work, &context);
   s->area = values[3 * n];
   const double thickness = sheet_of(s)->thickness;
   for (int k = 0; k < 3 * n; k++) values[k] *= thickness;
}
