// output/force_J_B.cpp
// J x B integrated with the nodal shape functions as weights: each node of
// an element gets the part of the element's force its shape function
// carries, so the nodal forces add up to the element force (the shape
// functions sum to 1). Element forces and torques are in the post
// coordinate system; nodal forces are completed across symmetry like the
// nodal force method's.
//
// A rotor mesh's forces come from its own frame: the tables and the post
// file give them in the global frame, turned, with the elements' and the
// sheets' centres and nodes moved, by the motion of their mesh (the
// harmonic pass keeps the frames the fields were sampled in).
#include "output/force_J_B.h"

#include <cstdio>
#include <vector>

#include "element/element.h"
#include "json/libZDLOJson.h"
#include "material/material.h"
#include "mesh/flux_density.h"
#include "mesh/meshed_model.h"
#include "mesh/mesh_geometry.h"
#include "mesh/surface_geometry.h"
#include "model/meshed_model.h"
#include "motion/motion.h"
#include "output/force_frame.h"
#include "output/nodal_force.h"
#include "output/thin_conductor.h"
#include "settings/run_settings.h"
#include "source/source_current_density.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

bool current_carrying(const _V_ELEMENT *e) { return (e->material->flags & MAT_CURRENT_REGION) != 0; }

void element_J_B(const _V_ELEMENT *e, double (*f)[3]) {
   const _V_ELEMENT_TYPE *type = e->type;
   const int n = type->no_nodes;
   for (int j = 0; j < n; j++) f[j][0] = f[j][1] = f[j][2] = 0.0;
   const GAUSSN *gauss = *type->gauss;
   double N[MAX_V_ELEMENT_NODES];
   for (int g = 0; g < gauss->no_points; g++) {
      const double u = gauss->p[0][g], v = gauss->p[1][g], w = gauss->p[2][g];
      type->nodal_shape_functions_fn(u, v, w, N);
      type->local_gradients_fn(u, v, w, local_gradients);
      const double dV = gauss->w[g] * v_jacobian(e, u, v, w, local_gradients, xjacob);
      double J[3], Q = 0.0, B[3], F[3];
      // Weight 0: the sources' loss sums belong to the loss pass.
      if (current_density_of_distributed_type(const_cast<_V_ELEMENT *>(e), u, v, w, 0.0, J, &Q) ==
          NO_CURRENT)
         continue;
      B_in_a_v_element(e, u, v, w, B);
      cross(J, B, F);
      for (int j = 0; j < n; j++)
         for (int c = 0; c < 3; c++) f[j][c] += N[j] * dV * F[c];
   }
}

// Set while the forces of a step are taken in the global frame.
bool rotor_elements_moved = false;

void element_centre(const _V_ELEMENT *e, double *c) {
   const double *local = e->type->center;
   point_in_v_element(e, local[0], local[1], local[2], c);
   if (rotor_elements_moved) move_point_global(c, get_motion_of_element(e));
}

// The element force (in S), and the nodal forces of the element added when
// NODE_OUT asks for them (global components).
void element_force_of(const _V_ELEMENT *e, const FORCE_FRAME &frame, double *element_force,
                      double *nodal_forces) {
   double f[MAX_V_ELEMENT_NODES][3], centre[3] = {0.0, 0.0, 0.0};
   element_J_B(e, f);
   if (rotor_elements_moved)
      for (int j = 0; j < e->type->no_nodes; j++) vector_rotation_at_element(f[j], e);
   if (frame.local) element_centre(e, centre);
   element_force[0] = element_force[1] = element_force[2] = 0.0;
   for (int j = 0; j < e->type->no_nodes; j++) {
      double g[3] = {f[j][0], f[j][1], f[j][2]};
      if (frame.local) local_vector(frame.S, f[j], g, centre);
      for (int c = 0; c < 3; c++) element_force[c] += g[c];
      if (post_file_out.NODE_OUT == 0) continue;
      double *F = nodal_forces + 3 * (e->nodes[j] - nodes);
      for (int c = 0; c < 3; c++) F[c] += f[j][c];
   }
}

// T = p x F about the origin of S (of C for a cylindrical S).
void element_torque(const _V_ELEMENT *e, const FORCE_FRAME &frame, const double *element_force,
                    double *T) {
   double p[3], arm[3], Ft[3];
   if (post_file_out.POST_FFT != 0) copy3(e->center, p);
   else element_centre(e, p);
   torque_arm_and_force(frame, element_force, p, arm, Ft);
   cross(arm, Ft, T);
}

bool sheets_feel_forces() {
   return calculation.STATIC == 0 && no_thin_conductor_elements != 0 && thin_conductor_set != nullptr;
}

// The force (in S) of one sheet element, its nodal forces added when
// NODE_OUT asks for them; centre: the element's centre (global).
void sheet_force_of(const _THIN_CONDUCTOR_ELEMENT *t, const FORCE_FRAME &frame,
                    double *element_force, double *nodal_forces, double centre[3]) {
   const _S_ELEMENT *s = t->s_element;
   double            values[3 * MAX_S_NODES + 1];
   force_J_B_on_thin_conductor_element(t, values);
   global_position_in_s_element(s, centre);
   if (rotor_elements_moved) {
      // a sheet lies in one mesh: its nodes share their motion
      move_point_global(centre, get_motion_of_node(s->nodes[0]));
      for (int j = 0; j < s->type->no_nodes; j++)
         vector_rotation_at_node(values + 3 * j, s->nodes[j]);
   }
   element_force[0] = element_force[1] = element_force[2] = 0.0;
   for (int j = 0; j < s->type->no_nodes; j++) {
      const double *f = values + 3 * j;
      double        g[3] = {f[0], f[1], f[2]};
      if (frame.local) local_vector(frame.S, f, g, centre);
      for (int c = 0; c < 3; c++) element_force[c] += g[c];
      if (post_file_out.NODE_OUT == 0) continue;
      double *F = nodal_forces + 3 * (s->nodes[j] - nodes);
      for (int c = 0; c < 3; c++) F[c] += f[c];
   }
}

// The sheets' forces into thin (3 per sheet element) and, when given, their
// torques and the SMAT rows of the region sums.
void sheet_forces(const FORCE_FRAME &frame, double *thin, double *nodal_forces,
                  double *region_forces, double *region_torques, double *total,
                  double *total_torque) {
   if (!sheets_feel_forces()) return;
   for (int k = 0; k < thin_conductor_set->no_elements; k++) {
      const _THIN_CONDUCTOR_ELEMENT *t = &thin_conductor_set->elements[k];
      double *F = thin + 3 * k, centre[3], arm[3], Ft[3], T[3];
      sheet_force_of(t, frame, F, nodal_forces, centre);
      if (region_forces == nullptr) continue;
      torque_arm_and_force(frame, F, centre, arm, Ft);
      cross(arm, Ft, T);
      const long region = no_mat_properties + (t->s_element->material - smat_properties);
      for (int c = 0; c < 3; c++) {
         region_forces[3 * region + c] += F[c];
         region_torques[3 * region + c] += T[c];
         total[c] += F[c];
         total_torque[c] += T[c];
      }
   }
}

void print_row(FILE *out, const char *key, int id, const double *force, const double *torque) {
   const char *format = post_file_out.WIDE != 0 ? "  %16.8e" : "  %13.5e";
   for (int c = 0; c < 3; c++) fprintf(out, format, force[c]);
   for (int c = 0; c < 3; c++) fprintf(out, format, torque[c]);
   fputs(" \n", out);
   std::vector<double> row = {force[0], force[1], force[2], torque[0], torque[1], torque[2]};
   _addZDLOJson_TagTag2IDVec("FORCE_J_B", key, id, row);
}

void print_force_J_B(const double *total_force_J_B, const double *region_forces,
                     const double *total_torque, const double *region_torques) {
   FILE *out = ffile_print_out->stream;
   fputs("***   Total J*B Forces   *******************************************************************************\n",
         out);
   fputs("           No.      Fx(N)          Fy(N)          Fz(N)         Mx(Nm)       My(Nm)        Mz(Nm)\n",
         out);
   for (int k = 0; k < no_mat_properties; k++) {
      const _MAT_PROPERTY *m = &mat_properties[k];
      if ((m->flags & MAT_CURRENT_REGION) == 0) continue;
      fprintf(out, "   MAT    %4d", m->id);
      print_row(out, "MAT", m->id, region_forces + 3 * k, region_torques + 3 * k);
   }
   if (calculation.STATIC == 0)
      for (int k = 0; k < no_smat_properties; k++) {
         const _SMAT_PROPERTY *s = &smat_properties[k];
         if (s->type != 4) continue;
         const int region = no_mat_properties + k;
         fprintf(out, "  SMAT    %4d", s->id);
         print_row(out, "SMAT", s->id, region_forces + 3 * region, region_torques + 3 * region);
      }
   fputs(" Total        ", out);
   print_row(out, "MAT", 0, total_force_J_B, total_torque);
   fputs("\n", out);
}

// Completion across symmetry; FORCE_J_B given negative hands each node its
// share.
void complete_nodal_forces(double *nodal_forces) {
   int *counts = int_allocate((unsigned long)no_nodes + 1, "flag in force_symmerry");
   force_symmetry(nodal_forces, counts);
   if (post_file_out.FORCE_J_B_NEGATIVE != 0)
      for (int i = 0; i < no_nodes; i++)
         for (int c = 0; c < 3; c++)
            nodal_forces[3 * i + c] = counts[i] == 0 ? 0.0 : nodal_forces[3 * i + c] / counts[i];
   FREE(&counts, "flag in force_symmerry");
}

void clear_nodal_forces(double *nodal_forces) {
   if (post_file_out.NODE_OUT == 0) return;
   for (int k = 0; k < 3 * no_nodes; k++) nodal_forces[k] = 0.0;
}

void nodal_forces_to_frame(double *nodal_forces, const FORCE_FRAME &frame) {
   if (post_file_out.NODE_OUT == 0 || !frame.local) return;
   for (int i = 0; i < no_nodes; i++) {
      double p[3] = {nodes[i].x, nodes[i].y, nodes[i].z};
      if (rotor_elements_moved) move_point_global(p, get_motion_of_node(&nodes[i]));
      double *F = nodal_forces + 3 * i, Fs[3];
      force_in_frame(frame, F, p, Fs);
      copy3(Fs, F);
   }
}

}  // namespace

void force_J_B(double *element_forces, double *thin, double *nodal_forces) {
   if (post_file_out.FORCE_J_B == 0 && print_out.FORCE_J_B == 0) return;
   const FORCE_FRAME frame = post_force_frame();
   const int no_regions = no_mat_properties + no_smat_properties;
   double *region_forces = real_allocate(3ul * (unsigned long)no_regions + 3, "force_to_region in force_J_B");
   double *region_torques =
       real_allocate(3ul * (unsigned long)no_regions + 3, "torque_by_force_to_region in force_J_B");
   double total[3] = {0.0, 0.0, 0.0}, total_torque[3] = {0.0, 0.0, 0.0};
   clear_nodal_forces(nodal_forces);
   rotor_elements_moved = calculation.rotor_motion != 0 && post_file_out.POST_FFT == 0;
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (!current_carrying(e)) continue;
      double *F = element_forces + 3 * k, T[3];
      element_force_of(e, frame, F, nodal_forces);
      element_torque(e, frame, F, T);
      const long region = e->material - mat_properties;
      for (int c = 0; c < 3; c++) {
         region_forces[3 * region + c] += F[c];
         region_torques[3 * region + c] += T[c];
         total[c] += F[c];
         total_torque[c] += T[c];
      }
   }
   sheet_forces(frame, thin, nodal_forces, region_forces, region_torques, total, total_torque);
   if (print_out.FORCE_J_B != 0 && post_file_out.AVERAGE == 0)
      print_force_J_B(total, region_forces, total_torque, region_torques);
   complete_nodal_forces(nodal_forces);
   nodal_forces_to_frame(nodal_forces, frame);
   rotor_elements_moved = false;
   FREE(&region_forces, "force_to_region in force_J_B");
   FREE(&region_torques, "torque_by_force_to_region in force_J_B");
}

void force_J_B2(double *element_forces, double *thin, double *nodal_forces) {
   const FORCE_FRAME frame = post_force_frame();
   clear_nodal_forces(nodal_forces);
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (current_carrying(e)) element_force_of(e, frame, element_forces + 3 * k, nodal_forces);
   }
   sheet_forces(frame, thin, nodal_forces, nullptr, nullptr, nullptr, nullptr);
   complete_nodal_forces(nodal_forces);
   // A static run computes no sheet forces, yet the record keeps the
   // sheet block the reader counts on: zeros.
   if (no_thin_conductor_elements != 0) {
      std::vector<double> sheets(3 * (size_t)no_thin_conductor_elements, 0.0);
      if (sheets_feel_forces())
         for (size_t k = 0; k < sheets.size(); k++) sheets[k] = thin[k];
      blocked_write(sheets.data(), sizeof(double), sheets.size(), ffile_solutions_force);
   }
   blocked_write(element_forces, sizeof(double), 3ul * (unsigned long)no_v_elements,
                 ffile_solutions_force);
   if (post_file_out.NODE_OUT != 0)
      blocked_write(nodal_forces, sizeof(double), 3ul * (unsigned long)no_nodes, ffile_solutions_force);
}

void calculate_force_J_B_in_rotor(double force[3], double torque[3]) {
   for (int c = 0; c < 3; c++) force[c] = torque[c] = 0.0;
   double f[MAX_V_ELEMENT_NODES][3];
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (!current_carrying(e) || e->mesh_index != 1) continue;
      element_J_B(e, f);
      double F[3] = {0.0, 0.0, 0.0}, T[3];
      for (int j = 0; j < e->type->no_nodes; j++)
         for (int c = 0; c < 3; c++) F[c] += f[j][c];
      cross(e->center, F, T);
      for (int c = 0; c < 3; c++) force[c] += F[c], torque[c] += T[c];
   }
}
