// output/force_post.cpp
// The force post files of one output step: the J x B forces and the nodal
// forces the result quantities computed, per element (optionally per cubic
// metre) and per node (always in newtons). A force of exactly zero has no
// record; a NaN is written, so that a broken force shows.
#include <cmath>

#include "element/element_types.h"
#include "io/read_control_input.h"
#include "material/material.h"
#include "mesh/meshed_model.h"
#include "output/post_file.h"
#include "utility/allocate.h"
#include "utility/exit.h"

namespace {

enum { PLOVE_FORMAT = 4 };
enum { J_B_ELEMENTS = 6, J_B_NODES = 7, NODAL_ELEMENTS = 8, NODAL_NODES = 9 };

// One force block's frame: titles, codes and the per-volume switch.
struct _FORCE_FILE {
   int         element_code, node_code;
   const char *element_title, *node_title;
   const char *tag;
   int         tag_code;
   int         per_volume;   // 2: element values in N/m^3
};

const _FORCE_FILE J_B_FILE = {J_B_ELEMENTS, J_B_NODES, "ELEMENT - FX, FY, FZ, |F| _ JXB",
                              "NODE - FX, FY, FZ, |F| _ JXB", "LFOR", 60, 0};
const _FORCE_FILE NODAL_FILE = {NODAL_ELEMENTS, NODAL_NODES, "ELEMENT - FX, FY, FZ, |F| - NODAL",
                                "NODE - FX, FY, FZ, |F| - NODAL", "NFOR", 80, 0};

double magnitude(const double *F) { return std::sqrt(F[0] * F[0] + F[1] * F[1] + F[2] * F[2]); }

// The record of one force, none when |F| is exactly 0 (a NaN stays).
bool force_record(const double *F, double divisor, double values[4]) {
   const double size = magnitude(F);
   if (size == 0.0) return false;
   for (int k = 0; k < 3; k++) values[k] = F[k] / divisor;
   values[3] = size / divisor;
   return true;
}

bool conducting_or_current_carrying(const _MAT_PROPERTY *m) {
   return m->sigma != nullptr || (m->flags & MAT_CURRENT_REGION) != 0;
}

// which(element) says whether a volume element takes part; node_marks
// (null: every node) whether a node does.
template <typename WHICH>
void write_force_step(FILE *file, int step, double time, const _FORCE_FILE &f,
                      const double *element_forces, const double *nodal_forces, WHICH which,
                      const int *node_marks) {
   const _POST_FILE_OUT &p = post_file_out;
   const _FILE_TYPE     &t = output_file_type;
   if (no_thin_conductor_elements != 0 && calculation.STATIC == 0)
      stop_not_built("the thin-conductor forces");
   t.set_stored_area(no_v_elements + no_thin_conductor_elements, 4, no_nodes, 4, p.ELEM_OUT,
                     p.NODE_OUT);
   t.write_step(file, step, f.element_code, time);
   if (p.ELEM_OUT != 0) {
      t.write_eval_header(file, step, f.element_code, time, f.element_title, 4);
      for (int i = 0; i < no_v_elements; i++) {
         const _V_ELEMENT *e = &v_elements[i];
         if (!which(e)) continue;
         double       values[4];
         const double divisor = f.per_volume == 2 ? e->volume : 1.0;
         if (!force_record(element_forces + 3 * i, divisor, values)) continue;
         t.write_eval_data(file, e->number, 4, values,
                           e->type->no_nodes + (post_data_file == PLOVE_FORMAT ? 300 : 0));
      }
      t.write_terminator2(file);
   }
   if (p.NODE_OUT != 0) {
      t.write_nval_header(file, step, f.node_code, time, f.node_title, 4);
      for (int i = 0; i < no_nodes; i++) {
         if (node_marks != nullptr && node_marks[i] == 0) continue;
         double values[4];
         if (!force_record(nodal_forces + 3 * i, 1.0, values)) continue;
         t.write_nval_data(file, nodes[i].number, 4, values);
      }
      t.write_terminator2(file);
   }
   if (post_data_file == PLOVE_FORMAT) stop_not_built("the PLOVE index blocks");
   t.post_data_output(file, step, f.tag, f.tag_code, 2, time);
}

// The nodes of the output volume elements, marked at the first call of a
// mesh and kept while that mesh stays.
int         *output_nodeID = nullptr;
const _NODE *marked_nodes = nullptr;
int          no_marked_nodes = 0;

const int *output_nodes() {
   if (output_nodeID != nullptr && marked_nodes == nodes && no_marked_nodes == no_nodes)
      return output_nodeID;
   FREE(&output_nodeID, "output_nodeID");
   marked_nodes = nodes, no_marked_nodes = no_nodes;
   output_nodeID = int_allocate((unsigned long)no_nodes + 1, "output_nodeID");
   for (int i = 0; i < no_v_elements; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      if (!is_output_v_element(e)) continue;
      for (int j = 0; j < e->type->no_nodes; j++) output_nodeID[e->nodes[j] - nodes] = 1;
   }
   return output_nodeID;
}

}  // namespace

void output_force_J_B(FILE *file, int step, double time, double *element_forces, double *,
                      double *nodal_forces) {
   _FORCE_FILE f = J_B_FILE;
   f.per_volume = post_file_out.FORCE_J_B;
   write_force_step(file, step, time, f, element_forces, nodal_forces,
                    [](const _V_ELEMENT *e) {
                       return is_output_v_element(e) && conducting_or_current_carrying(e->material);
                    },
                    nullptr);
   fflush(file);
}

void output_force_nodal(FILE *file, int step, double time, double *nodal_forces,
                        double *element_forces, double *) {
   _FORCE_FILE f = NODAL_FILE;
   f.per_volume = post_file_out.FORCE_NODAL;
   write_force_step(file, step, time, f, element_forces, nodal_forces, is_output_v_element,
                    output_nodes());
}
