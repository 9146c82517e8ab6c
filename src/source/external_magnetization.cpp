// source/external_magnetization.cpp
// The EXMAG element: a magnetized body on a mesh of its own ("EXMAG_mesh")
// with one magnetization per element ("EXMAG_magnetization", the first
// step only). Its A and B at a point are the dipole fields of the body's
// Gauss points, each of moment M w det / mu0; with M in T the factor is
// 1/(4 pi). The body is process-wide: every EXMAG element gives the field
// of the body read last.
#include <cmath>
#include <cstdio>
#include <vector>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "mesh/KORVA_mesh.h"
#include "mesh/magnetization_file.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "source/coil_element.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

const double four_pi = 12.566370614359172;
// Node slots per element: enough for every element kind.
const int node_slots = 27;

// The index of the element with the number, from the position on; -1 for
// none.
int matching_element(const _MESHED_MODEL *mesh, int from, int number) {
   for (int e = from; e < mesh->no_v_elements; e++)
      if (mesh->v_elements[e].number == number) return e;
   return -1;
}

// The marked elements in mesh order, each with its own eight node slots.
void keep_marked_elements(const _MESHED_MODEL *mesh, const std::vector<char> &marked, int count) {
   MULTISTEP_EXTERNAL_MAGNETIZATIONS &m = multistep_ex_mags;
   m.elements = static_cast<_V_ELEMENT *>(CALLOC(count > 0 ? count : 1, sizeof(_V_ELEMENT), "elements"));
   m.nodes = static_cast<_NODE *>(
       CALLOC(node_slots * (count > 0 ? count : 1), sizeof(_NODE), "nodes"));
   int j = 0;
   for (int e = 0; e < mesh->no_v_elements; e++) {
      if (!marked[(size_t)e]) continue;
      const _V_ELEMENT &from = mesh->v_elements[e];
      _V_ELEMENT       &to = m.elements[j];
      to.number = from.number;
      to.type = from.type;
      to.nodes = static_cast<_NODE **>(CALLOC(node_slots, sizeof(_NODE *), "nodes"));
      for (int k = 0; k < from.type->no_nodes; k++) {
         _NODE &node = m.nodes[node_slots * j + k];
         node.x = from.nodes[k]->x, node.y = from.nodes[k]->y, node.z = from.nodes[k]->z;
         node.number = from.nodes[k]->number;
         to.nodes[k] = &node;
      }
      j++;
   }
}

}  // namespace

void EXMAG_FIELD::Read(_FFILE *) {
   set_v_element_types();
   _BLOCKED_ARRAY_LIST *pool = create_blocked_array_list(sizeof(void *));
   _MESHED_MODEL *mesh = static_cast<_MESHED_MODEL *>(
       CALLOC(1, sizeof(_MESHED_MODEL), "multistep magnetization data for EXMAG"));
   _FFILE *mesh_file = ffile_create("EXMAG_mesh", TEXT_FILE);
   read_KORVA_geom_data(mesh, mesh_file, 0, 0, pool);
   ffile_free(&mesh_file);
   _FFILE *values = ffile_create("EXMAG_magnetization", TEXT_FILE);
   read_KORVA_magnetization_data(&multistep_ex_mags, values);
   ffile_free(&values);

   MULTISTEP_EXTERNAL_MAGNETIZATIONS &m = multistep_ex_mags;
   m.mesh = mesh;
   std::vector<char> marked((size_t)mesh->no_v_elements, 0);
   int matched = 0, from = 0;
   for (int r = 0; r < m.no_elements && m.no_steps > 0; r++) {
      const int e = matching_element(mesh, from, m.steps[0][r].number);
      if (e < 0) continue;
      marked[(size_t)e] = 1;
      from = e;
      matched++;
   }
   if (matched != m.no_elements || m.no_steps == 0) {
      fputs("メッシュと磁化の要素数が一致しません．\n", stderr);
      EXIT(1);
   }
   keep_marked_elements(mesh, marked, matched);
   FREE(&mesh->v_elements, "v_elements");
   FREE(&mesh->input_s_elements, "s_elements");
   FREE(&mesh->nodes, "nodes");
   FREE(&mesh, "multistep magnetization data for EXMAG");
   free_blocked_array_list(&pool);
   m.mesh = nullptr;
}

namespace {

// Calls dipole(M, R, weight) for every Gauss point of the body, R from the
// point to x, weight = w det / (4 pi).
template <typename DIPOLE>
void for_each_dipole(const double x[3], DIPOLE dipole) {
   const MULTISTEP_EXTERNAL_MAGNETIZATIONS &m = multistep_ex_mags;
   if (m.no_steps == 0) return;
   for (int j = 0; j < m.no_elements; j++) {
      const _V_ELEMENT *e = &m.elements[j];
      const double     *M = m.steps[0][j].value;
      const GAUSSN     *rule = *e->type->gauss;
      const int         n = e->type->no_nodes;
      double coordinates[node_slots][3], dN[node_slots][3], X[3][3];
      for (int k = 0; k < n; k++)
         coordinates[k][0] = e->nodes[k]->x, coordinates[k][1] = e->nodes[k]->y,
         coordinates[k][2] = e->nodes[k]->z;
      for (int g = 0; g < rule->no_points; g++) {
         const double xi = rule->p[0][g], eta = rule->p[1][g], zeta = rule->p[2][g];
         e->type->local_gradients_fn(xi, eta, zeta, dN);
         const double det = v_jacobian_of_coordinates(n, coordinates, dN, X);
         double y[3];
         global_position_in_v_element(e, xi, eta, zeta, y);
         const double R[3] = {x[0] - y[0], x[1] - y[1], x[2] - y[2]};
         dipole(M, R, rule->w[g] * det / four_pi);
      }
   }
}

}  // namespace

void EXMAG_FIELD::A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const {
   A[0] = A[1] = A[2] = 0.0;
   for_each_dipole(x, [&](const double *M, const double *R, double weight) {
      const double r = std::sqrt(R[0] * R[0] + R[1] * R[1] + R[2] * R[2]);
      const double s = weight / (r * r * r);
      A[0] += (M[1] * R[2] - M[2] * R[1]) * s;
      A[1] += (M[2] * R[0] - M[0] * R[2]) * s;
      A[2] += (M[0] * R[1] - M[1] * R[0]) * s;
   });
}

void EXMAG_FIELD::B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const {
   B[0] = B[1] = B[2] = 0.0;
   for_each_dipole(x, [&](const double *M, const double *R, double weight) {
      const double r2 = R[0] * R[0] + R[1] * R[1] + R[2] * R[2], r = std::sqrt(r2);
      const double r3 = r2 * r, r5 = r3 * r2;
      const double MR = M[0] * R[0] + M[1] * R[1] + M[2] * R[2];
      for (int k = 0; k < 3; k++) B[k] += (3.0 * MR * R[k] / r5 - M[k] / r3) * weight;
   });
}
