// matrix/gap_element.cpp
// Gap elements. With the edge values A_j of the gap surface element, the
// normal flux through the gap is B_n = sum_j s_j A_j rot_j / J, rot_j the
// local surface curl of edge function j and J the area scale of the surface
// map; its energy t / (2 mu) Integral B_n^2 dS gives the matrix.
#include "matrix/gap_element.h"

#include <cmath>
#include <cstdio>

#include "element/element_types.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "matrix/element_matrix_files.h"
#include "matrix/element_scatter.h"
#include "matrix/matrix_profile.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "mesh/plane.h"
#include "mesh/potential.h"
#include "mesh/surface_geometry.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// The surface map at one local point: tangents, the area scale and the
// node and edge functions there.
struct GapPoint {
   double N[MAX_S_NODES];
   // The curl of an edge function along the surface has a single component, so each edge needs
   // just one number.
   double rot[MAX_S_EDGES];
   double tu[3], tv[3], n[3];   // n = tu x tv, not normalised
   double J;                    // |n|
};

// Fills p from the node coordinates: the tangents are the sums of nodal gradients times positions,
// and their cross product gives the normal direction and the area scale. Callers divide by p->J,
// so the element must have a non-zero area at the point.
void evaluate(const _S_ELEMENT *s, double u, double v, GapPoint *p) {
   const _S_ELEMENT_TYPE *kind = s->type;
   double dN[MAX_S_NODES][2];
   kind->nodal_shape_functions_fn(u, v, p->N);
   kind->local_gradients_fn(u, v, dN);
   kind->rotation_functions_fn(u, v, p->rot);
   for (int c = 0; c < 3; c++) p->tu[c] = p->tv[c] = 0.0;
   for (int a = 0; a < kind->no_nodes; a++) {
      const double x[3] = {s->nodes[a]->x, s->nodes[a]->y, s->nodes[a]->z};
      for (int c = 0; c < 3; c++) {
         p->tu[c] += dN[a][0] * x[c];
         p->tv[c] += dN[a][1] * x[c];
      }
   }
   p->n[0] = p->tu[1] * p->tv[2] - p->tu[2] * p->tv[1];
   p->n[1] = p->tu[2] * p->tv[0] - p->tu[0] * p->tv[2];
   p->n[2] = p->tu[0] * p->tv[1] - p->tu[1] * p->tv[0];
   p->J = std::sqrt(p->n[0] * p->n[0] + p->n[1] * p->n[1] + p->n[2] * p->n[2]);
}

const GapProperty *gap_property(const _GAP_ELEMENT *gap) {
   return gap->s_element->material->prop.gap_prop;
}

// A side without an element counts as magnetic, so a gap with a single neighbour is judged by that
// neighbour alone.
bool is_magnetic(const _V_ELEMENT *side) {
   return side == nullptr || (side->material->flags & MAT_MAGNETIC) != 0;
}

// Turns the stored edge direction into a factor for B_in_a_gap_element. The matrix needs no such
// factor here, because assembly is handed s->directions instead.
int edge_sign(const _S_ELEMENT *s, int j) { return edge_direction(s, j) ? 1 : -1; }

double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// Both the writer of the packed triangle and the check in assemble_gap_h_matrix use this length: 3
// edges give 6 values, 4 edges give 10.
int gap_element_matrix_length(const _GAP_ELEMENT *gap) {
   const int e = gap->s_element->type->no_edges;
   return e * (e + 1) / 2;
}

void gap_element_h_matrix(const _GAP_ELEMENT *gap, double *values, int *count) {
   *count = gap_element_matrix_length(gap);
   // Cleared before the test on the sides, so a gap next to non-magnetic material still yields a
   // block of full length, all zero.
   for (int k = 0; k < *count; k++) values[k] = 0.0;
   if (!is_magnetic(gap->v_element1) || !is_magnetic(gap->v_element2)) return;
   const _S_ELEMENT  *s = gap->s_element;
   const GapProperty *property = gap_property(gap);
   // The energy carries t / (2 mu); its second derivative with respect to the edge values loses
   // the 2 and leaves t / mu.
   const double       scale = property->thickness / property->mu;
   const GAUSSN      *rule = *s->type->gauss;
   GapPoint           p;
   for (int g = 0; g < rule->no_points; g++) {
      evaluate(s, rule->p[0][g], rule->p[1][g], &p);
      // Each of the two B_n factors brings 1 / J and the surface element dS brings J, so one
      // division by J remains.
      const double w = rule->w[g] / p.J * scale;
      // Restarts at every Gauss point so that the contributions add up in the same slots. The
      // order is (0,0), (1,0), (1,1), (2,0), (2,1), which puts (2,1) in slot 4.
      int          m = 0;
      for (int j = 0; j < s->type->no_edges; j++)
         for (int k = 0; k <= j; k++) values[m++] += w * p.rot[j] * p.rot[k];
   }
}

// Reads record after record until the reader reports the end. One buffer, sized for the element
// with the most edges, serves them all, and its capacity is given to the reader.
void assemble_gap_h_matrix(const _MATRIX_PROFILE *profile, double *h, _FFILE *file) {
   double                 G[MAX_S_EDGES * (MAX_S_EDGES + 1) / 2];
   _ELEMENT_MATRIX_READER reader;
   begin_element_matrix_section(&reader, file, no_gap_elements, G,
                                MAX_S_EDGES * (MAX_S_EDGES + 1) / 2);
   int number = 0, n = 0;
   while (next_element_matrix_record(&reader, &number, &n)) {
      // Records number the gaps from 1, the array from 0.
      const _GAP_ELEMENT *gap = &gap_elements[number - 1];
      // Checked before G is used: a record of another length would be unpacked with the wrong
      // rows.
      if (n != gap_element_matrix_length(gap)) {
         char what[64];
         snprintf(what, sizeof what, "gap record %d", number);
         stop_damaged_file(reader.file->name, what);
      }
      const _S_ELEMENT *s = gap->s_element;
      // The matrix couples edge unknowns only, so the call below passes no node maps and a node
      // count of 0.
      _POTENTIAL       *maps[MAX_S_EDGES];
      for (int j = 0; j < s->type->no_edges; j++) maps[j] = s->edges[j]->potential;
      add_element_matrix_to_system_matrix(G, h, profile->row_head_pointers, profile->index, maps,
                                          nullptr, s->directions, s->type->no_edges, 0, A_EDGE,
                                          A_EDGE);
   }
}

// Sums the signed edge values times their curls to get the flux per unit of local area, then turns
// it into a vector along the normal.
void B_in_a_gap_element(const _GAP_ELEMENT *gap, double u, double v, double B[3]) {
   const _S_ELEMENT *s = gap->s_element;
   GapPoint          p;
   evaluate(s, u, v, &p);
   const int with_source = Direct_Current != 0;
   double    a = 0.0;
   for (int j = 0; j < s->type->no_edges; j++)
      a += edge_sign(s, j) * A_on_an_edge(with_source, s->edges[j]) * p.rot[j];
   const double n2 = p.J * p.J;
   // The flux density is a / J and the unit normal n / J, hence the division by J squared. With n
   // = (0, 0, 2) and a = 6, B_z = 6 * 2 / 4 = 3.
   for (int c = 0; c < 3; c++) B[c] = a * p.n[c] / n2;
}

// The side element's local coordinates of the gap point: its face nodes,
// in the gap's node order, carry the surface functions over.
static bool side_point(const _V_ELEMENT *side, _NODE *const *side_nodes, const _S_ELEMENT *s,
                       const double *N, double local[3]) {
   local[0] = local[1] = local[2] = 0.0;
   for (int a = 0; a < s->type->no_nodes; a++) {
      // Nodes are matched by address, so side_nodes must point to the very nodes of the side
      // element. One that is not found makes the whole point fail, with local only partly summed.
      int i = 0;
      while (i < side->type->no_nodes && side->nodes[i] != side_nodes[a]) i++;
      if (i == side->type->no_nodes) return false;
      for (int c = 0; c < 3; c++) local[c] += N[a] * side->type->node_local_coordinates[i][c];
   }
   return true;
}

// H in the side element at the gap point; false when the point cannot be
// placed in it.
static bool side_field(const _V_ELEMENT *side, _NODE *const *side_nodes, const _S_ELEMENT *s,
                       const double *N, double B[3], double H[3]) {
   double local[3];
   // The order of the tests matters: side and side_nodes must be known to exist before side_point
   // follows them.
   if (side == nullptr || side_nodes == nullptr || !side_point(side, side_nodes, s, N, local))
      return false;
   B_in_a_v_element(side, local[0], local[1], local[2], B);
   // The material call delivers the energies along with H; they are not used here.
   double coenergy = 0.0, energy = 0.0;
   side->material->magnetic_property->H_and_energy(B, side, local[0], local[1], local[2], H,
                                                   &coenergy, &energy);
   return true;
}

// Integrates the Maxwell stress over the gap surface. At each Gauss point the fields of the sides
// are combined into one gap field, and its traction is shared among the nodes by their shape
// functions. F needs one row per node of the surface element and is cleared first.
void gap_element_force_matrix(const _GAP_ELEMENT *gap, double (*F)[3]) {
   const _S_ELEMENT *s = gap->s_element;
   for (int a = 0; a < s->type->no_nodes; a++) F[a][0] = F[a][1] = F[a][2] = 0.0;
   const double  mu = gap_property(gap)->mu;
   const bool    on_Bn0 = s_element_on_planes(s, Bn0_planes) != nullptr;
   const bool    on_Ht0 = s_element_on_planes(s, Ht0_planes) != nullptr;
   const GAUSSN *rule = *s->type->gauss;
   GapPoint      p;
   for (int g = 0; g < rule->no_points; g++) {
      evaluate(s, rule->p[0][g], rule->p[1][g], &p);
      double B[3] = {0, 0, 0}, H[3] = {0, 0, 0}, Bs[3], Hs[3];
      int    sides = 0;
      if (side_field(gap->v_element1, gap->nodes1, s, p.N, Bs, Hs)) {
         // H is accumulated for a mean over the sides, whereas B is simply set, so side 2 replaces
         // side 1 where both deliver. Only the normal part of B is used later, and that part is
         // continuous across an interface.
         for (int c = 0; c < 3; c++) B[c] = Bs[c], H[c] += Hs[c];
         sides++;
      }
      if (side_field(gap->v_element2, gap->nodes2, s, p.N, Bs, Hs)) {
         for (int c = 0; c < 3; c++) B[c] = Bs[c], H[c] += Hs[c];
         sides++;
      }
      // Without a field from either side the point adds nothing; this also keeps the mean of H
      // from dividing by zero.
      if (sides == 0) continue;
      double n[3];
      for (int c = 0; c < 3; c++) n[c] = p.n[c] / p.J, H[c] /= sides;
      // On a Bn0 plane the normal flux is set to exactly zero, and on an Ht0 plane the tangential
      // H below, so errors of the side fields do not enter the stress.
      const double Bn = on_Bn0 ? 0.0 : dot(n, B);
      const double Hn = dot(H, n);
      double       Bg[3], Hg[3];
      for (int c = 0; c < 3; c++) {
         const double Ht = on_Ht0 ? 0.0 : H[c] - Hn * n[c];
         // Across the gap's faces normal B and tangential H carry over. The gap field is therefore
         // built from these two, and mu of the gap supplies the other component of each.
         Bg[c] = Bn * n[c] + mu * Ht;
         Hg[c] = Bg[c] / mu;
      }
      const double we = 0.5 * dot(Hg, Bg);
      const double dw = p.J * rule->w[g];
      // The traction on the normal n is H Bn - w n. The minus sign gives the force on side 1,
      // whose outward normal is -n. For a purely normal field it is Bn^2 / (2 mu) along -n, a pull
      // towards the gap.
      for (int a = 0; a < s->type->no_nodes; a++)
         for (int c = 0; c < 3; c++) F[a][c] -= (Hg[c] * Bn - we * n[c]) * p.N[a] * dw;
   }
}
