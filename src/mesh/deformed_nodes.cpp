// mesh/deformed_nodes.cpp
// Weights: every node of a deforming element is free (weight 0) until an
// element of another kind claims it: the first fixed element in element
// order gives it 0, the first rigid one 1. A node of no deforming element
// has no weight.
#include "mesh/deformed_nodes.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "element/element.h"
#include "material/material.h"
#include "mesh/deformed_mesh.h"
#include "mesh/mesh_geometry.h"
#include "model/meshed_model.h"
#include "motion/motion.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// Makes the node positions at POSITION1 and writes them to text files, one pass over the elements
// per motion. Weights are set once for the whole mesh, each motion's control volumes are checked
// against them, the moving marks are set, and then the files are written. The writer leaves out
// nodes whose moving mark is 0, so the marks must stand before it runs. Node coordinates are read
// from the global array and stay unchanged here.
const double PI = 3.141592653589793;
const double NO_WEIGHT = -1.0;

enum { NONE, FREE, GIVEN };

// The deformation field of the flags, shifted down to a small number; the code below takes 1 as
// rigid, 2 as deforming and the rest as fixed.
unsigned mark_of(const _V_ELEMENT *e) { return (e->material->flags & MAT_DEFORMATION) >> 6; }
size_t   index_of(const _NODE *n) { return (size_t)(n - nodes); }

[[noreturn]] void stop_on_motion(int k, const char *what) {
   error_message("*** motion %d: %s. Job stops.\n", k, what);
   EXIT(1);
}

struct _WEIGHTS {
   std::vector<double> value;
   std::vector<char>   state;
};

_WEIGHTS node_weights() {
   _WEIGHTS w = {std::vector<double>((size_t)no_nodes, NO_WEIGHT),
                 std::vector<char>((size_t)no_nodes, NONE)};
   // All deforming nodes are freed before any other element is looked at. In one joint loop a
   // rigid element ahead of its deforming neighbour would find the state NONE and make no claim.
   for (int k = 0; k < no_v_elements; k++)
      if (mark_of(&v_elements[k]) == 2)
         for (int j = 0; j < v_elements[k].type->no_nodes; j++) {
            const size_t i = index_of(v_elements[k].nodes[j]);
            w.value[i] = 0.0, w.state[i] = FREE;
         }
   for (int k = 0; k < no_v_elements; k++) {
      const unsigned mark = mark_of(&v_elements[k]);
      if (mark == 2) continue;
      for (int j = 0; j < v_elements[k].type->no_nodes; j++) {
         const size_t i = index_of(v_elements[k].nodes[j]);
         // Passes over NONE as well as GIVEN, so the first claim stands: a node shared by fixed
         // element 4 and rigid element 9 keeps weight 0.
         if (w.state[i] != FREE) continue;
         w.state[i] = GIVEN;
         w.value[i] = mark == 1 ? 1.0 : 0.0;
      }
   }
   return w;
}

// The first present direction in the order x, y, z, rotation.
void displacement_of(const _DEFORMED_MESH *d, double *u, bool *turn) {
   // For a turn the shift is in degrees and goes into u[1] as radians: from 0 to 90 gives 1.5708.
   const double   shift = d->position1 - d->position0;
   const _MOTION *m = d->motion;
   u[0] = u[1] = u[2] = 0.0;
   *turn = false;
   if (m->x_time != nullptr) u[0] = shift;
   else if (m->y_time != nullptr) u[1] = shift;
   else if (m->z_time != nullptr) u[2] = shift;
   else if (m->phi_time != nullptr) u[1] = shift * PI / 180.0, *turn = true;
}

const _COORDINATE *axis_of(const _MOTION *m) {
   return m->coordinate != nullptr ? m->coordinate : &GLOBAL_COORD;
}

void turn_point(const _MOTION *m, double angle, double *p) {
   translate_xyz_to_rtz(axis_of(m), p);
   p[1] += angle;
   translate_rtz_to_xyz(axis_of(m), p);
}

// A cheap test ahead of the local coordinates: the box spanned by the corners, widened by the
// tolerance. It can hold points outside the element, so the caller tests the local coordinates
// too.
bool in_box(const _V_ELEMENT *e, const double *p) {
   const double tolerance = distance_for_judgement;
   for (int c = 0; c < 3; c++) {
      double low = 1e10, high = -1e10;
      for (int j = 0; j < e->type->no_nodes; j++) {
         const double q[3] = {e->nodes[j]->x, e->nodes[j]->y, e->nodes[j]->z};
         low = std::fmin(low, q[c]), high = std::fmax(high, q[c]);
      }
      if (p[c] < low - tolerance || p[c] > high + tolerance) return false;
   }
   return true;
}

// The writers of the two files.
struct _NODE_FILE {
   FILE  *f;
   double divisor;
   bool   femap;
};

void write_node(const _NODE_FILE &out, int number, const double *p) {
   if (out.femap) {
      fprintf(out.f, "%d,0,0,1,46,0,0,0,0,0,0,", number);
      fprintf(out.f, "%12.5e,%12.5e,%12.5e,0,\n", p[0], p[1], p[2]);
      return;
   }
   static const char *const formats[] = {"%8d %12.5e %12.5e %12.5e\n", "%8d %15.8e %15.8e %15.8e\n",
                                         "%12d %15.8e %15.8e %15.8e\n"};
   const int wide = post_file_out.WIDE >= 0 && post_file_out.WIDE <= 2 ? post_file_out.WIDE : 1;
   fprintf(out.f, formats[wide], number, p[0] / out.divisor, p[1] / out.divisor, p[2] / out.divisor);
}

void write_grid_header(const _NODE_FILE &out) {
   static const char *const headers[] = {"GRID    (I8,3E13.5)\n", "GRID    (I8,3E16.8)\n",
                                         "GRID    (I12,3E16.8)\n"};
   const int wide = post_file_out.WIDE >= 0 && post_file_out.WIDE <= 2 ? post_file_out.WIDE : 1;
   fputs(headers[wide], out.f);
}

void write_terminator(const _NODE_FILE &out) { fputs(out.femap ? "   -1\n" : "      -1\n", out.f); }

bool listed_material(const _DEFORMED_MESH *d, int id) {
   for (int k = 0; k < d->no_rigid_properties; k++)
      if (d->rigid_properties[k] == id) return true;
   for (int k = 0; k < d->no_deform_properties; k++)
      if (d->deform_properties[k] == id) return true;
   return false;
}

// Every control-volume node must carry a weight, and free nodes need a
// control volume to take theirs from.
void check_control_volumes(int k, const _DEFORMED_MESH *d, const _WEIGHTS &w) {
   char what[96];
   // The state is tested, not the value, because NO_WEIGHT would otherwise be interpolated like a
   // real weight of -1.
   for (int c = 0; c < d->no_control_volumes; c++) {
      const _V_ELEMENT *e = d->control_volumes[c].element;
      for (int j = 0; j < e->type->no_nodes; j++)
         if (w.state[index_of(e->nodes[j])] == NONE) {
            snprintf(what, sizeof what, "control-volume node %d has no weight", e->nodes[j]->number);
            stop_on_motion(k, what);
         }
   }
}

void write_motion(int k, const _DEFORMED_MESH *d, const _WEIGHTS &w, const _NODE_FILE &out) {
   double u[3];
   bool   turn = false;
   displacement_of(d, u, &turn);
   // One mark per node, new for each motion: a node shared by several elements is written once in
   // a block, yet can appear again in another motion's block.
   std::vector<char> written((size_t)no_nodes, 0);
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      if (mark_of(element) == 0 || !listed_material(d, element->material->id)) continue;
      for (int j = 0; j < element->type->no_nodes; j++) {
         const _NODE *node = element->nodes[j];
         const size_t i = index_of(node);
         if (node->deformed == 0 || written[i] != 0) continue;
         written[i] = 1;
         double p[3] = {node->x, node->y, node->z};
         // Free nodes take an interpolated share of the motion; the others move by the whole
         // displacement, whatever their weight.
         if (w.state[i] == FREE) {
            if (d->no_control_volumes == 0) stop_on_motion(k, "free nodes and no control volume");
            get_deformed_position(d, node, u, w.value.data(), p);
         } else if (turn) {
            turn_point(d->motion, u[1], p);
         } else {
            for (int c = 0; c < 3; c++) p[c] += u[c];
         }
         write_node(out, node->number, p);
      }
   }
}

// Coordinates are divided by this: with unit_of_pre_mesh 1, 0.05 is written as 50.
double mesh_divisor() { return unit_of_pre_mesh == 1 ? 0.001 : unit_of_pre_mesh == 2 ? 1e-6 : 1.0; }

void output_nodes(const char *name, bool femap, const _WEIGHTS &w) {
   _FFILE    *file = ffile_create(name, TEXT_FILE);
   _NODE_FILE out = {ffile_open(file, "w"), femap ? 1.0 : mesh_divisor(), femap};
   if (femap) fputs("   -1\n   403\n", out.f);
   for (int k = 0; k < no_motions; k++) {
      if (!femap) write_grid_header(out);
      write_motion(k + 1, deformed_mesh[k], w, out);
      if (!femap) write_terminator(out);
   }
   // Without femap this follows the last motion's own terminator, so two stand at the end of the
   // file; with femap it closes the one block that holds all motions.
   write_terminator(out);
   ffile_free(&file);
}

}  // namespace

void get_deformed_position(const _DEFORMED_MESH *d, const _NODE *node, const double *u,
                           const double *weight, double *out) {
   const double p[3] = {node->x, node->y, node->z};
   const _V_ELEMENT *chosen = d->control_volumes[0].element;
   double local[3] = {0.0, 0.0, 0.0};
   for (int c = 0; c < d->no_control_volumes; c++) {
      const _V_ELEMENT *e = d->control_volumes[c].element;
      double l[3];
      if (!in_box(e, p) || get_local_coordinate(e, p, &l[0], &l[1], &l[2]) != 0) continue;
      // The margin of 0.001 keeps a node on a face from being lost to rounding; where two control
      // volumes hold it, the first in the list is taken.
      if (std::fabs(l[0]) > 1.001 || std::fabs(l[1]) > 1.001 || std::fabs(l[2]) > 1.001) continue;
      chosen = e;
      for (int a = 0; a < 3; a++) local[a] = l[a];
      break;
   }
   double N[64];
   chosen->type->nodal_shape_functions_fn(local[0], local[1], local[2], N);
   // The share of the motion: if the shape functions sum to 0.25 over the corners of weight 1, a
   // displacement of 0.004 moves the node by 0.001.
   double s = 0.0;
   for (int j = 0; j < chosen->type->no_nodes; j++) {
      const double w = weight[index_of(chosen->nodes[j])];
      if (w != 0.0) s += N[j] * w;
   }
   for (int c = 0; c < 3; c++) out[c] = p[c];
   // Same precedence as displacement_of: a turn counts only when no translation is present. The
   // share scales the angle, so the node stays on its circle about the axis.
   if (d->motion->phi_time != nullptr && d->motion->x_time == nullptr &&
       d->motion->y_time == nullptr && d->motion->z_time == nullptr) {
      turn_point(d->motion, s * u[1], out);
      return;
   }
   for (int c = 0; c < 3; c++) out[c] += s * u[c];
}

void generate_deformed_nodes() {
   const _WEIGHTS w = node_weights();
   // Every motion is checked before output_nodes opens a file, so a missing weight stops the run
   // ahead of any output.
   for (int k = 0; k < no_motions; k++) check_control_volumes(k + 1, deformed_mesh[k], w);
   set_deform_motion_to_nodes(no_v_elements, v_elements, no_nodes, nodes);
   output_nodes("deform_mesh", false, w);
   if (deformed_mesh[0]->femap_output == 1) output_nodes("deform.neu", true, w);
}
