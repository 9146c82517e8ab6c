// output/force_post.cpp
// The force post files: the J x B forces and the nodal forces the result
// quantities computed, of one output step, of one phase of a harmonic
// order, or one order's spectrum; per element (optionally per cubic metre)
// and per node (always in newtons). A force of exactly zero has no record;
// a NaN is written, so that a broken force shows.
#include <cmath>

#include "element/element_types.h"
#include "io/PLOVE_post.h"
#include "material/material.h"
#include "mesh/surface_geometry.h"
#include "model/meshed_model.h"
#include "output/post_file.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"

namespace {

enum { PLOVE_FORMAT = 4 };
enum { J_B_ELEMENTS = 6, J_B_NODES = 7, NODAL_ELEMENTS = 8, NODAL_NODES = 9 };

// One force file's frame: titles, codes and tag.
struct _FORCE_FILE {
   int         element_code, node_code;
   const char *element_title, *node_title;
   const char *tag;
   int         tag_code;
};

const _FORCE_FILE J_B_FILE = {J_B_ELEMENTS, J_B_NODES, "ELEMENT - FX, FY, FZ, |F| _ JXB",
                              "NODE - FX, FY, FZ, |F| _ JXB", "LFOR", 60};
const _FORCE_FILE NODAL_FILE = {NODAL_ELEMENTS, NODAL_NODES, "ELEMENT - FX, FY, FZ, |F| - NODAL",
                                "NODE - FX, FY, FZ, |F| - NODAL", "NFOR", 80};

// How one writer writes its file.
struct _FORCE_FORM {
   int  components;     // 4 (FX, FY, FZ, |F|), or 1 for a spectrum: the first double
   int  vector_kind;    // of post_data_output
   int  per_volume;     // 2: element values in N/m^3
   bool PLOVE_codes;    // type codes + 300 in PLOVE files (the step writers)
   bool post_system;    // components in the POST_COORDINATE system
};

double magnitude(const double *F) { return std::sqrt(F[0] * F[0] + F[1] * F[1] + F[2] * F[2]); }

// The record of one entry at the position, none for a force of exactly 0
// (a NaN stays). The magnitude is taken before the components go into the
// post system, the division by the volume comes after.
bool force_record(const _FORCE_FORM &form, const double *F, double divisor,
                  const double *position, double values[4]) {
   if (form.components == 1) {
      if (F[0] == 0.0) return false;
      values[0] = F[0] / divisor;
      return true;
   }
   const double size = magnitude(F);
   if (size == 0.0) return false;
   double G[3] = {F[0], F[1], F[2]};
   if (form.post_system) post_system_components(G, position);
   for (int k = 0; k < 3; k++) values[k] = G[k] / divisor;
   values[3] = size / divisor;
   return true;
}

bool conducting_or_current_carrying(const _MAT_PROPERTY *m) {
   return m->sigma != nullptr || (m->flags & MAT_CURRENT_REGION) != 0;
}

bool J_B_element(const _V_ELEMENT *e) {
   return is_output_v_element(e) && conducting_or_current_carrying(e->material);
}

bool sheets_written(const double *sheet_forces) {
   return sheet_forces != nullptr && no_thin_conductor_elements != 0 && calculation.STATIC == 0;
}

// The sheet records, in input order: every sheet (J x B) or the output
// sheets (nodal force); per volume divides by area x THICK.
void write_sheet_forces(FILE *file, const _FORCE_FORM &form, const double *sheet_forces,
                        bool every_sheet, int PLOVE_addition) {
   int k = 0;
   for (int i = 0; i < no_input_s_elements; i++) {
      _S_ELEMENT *s = &input_s_elements[i];
      if (s->property != S_THIN_CONDUCTOR) continue;
      const double *F = sheet_forces + 3 * k++;
      if (!every_sheet && !is_output_s_element(s, S_THIN_CONDUCTOR)) continue;
      if (s->area == 0.0) area_of_surface_element(s);
      double       centre[3], values[4];
      const double divisor =
          form.per_volume == 2 ? s->area * s->material->prop.thin_conductor->thickness : 1.0;
      global_position_in_s_element(s, centre);
      if (!force_record(form, F, divisor, centre, values)) continue;
      output_file_type.write_eval_data(file, s->number, form.components, values,
                                       s->type->no_nodes + PLOVE_addition);
   }
}

// which(element) says whether a volume element takes part; node_marks
// (null: every node) whether a node does.
template <typename WHICH>
void write_forces(FILE *file, int step, double time, const _FORCE_FILE &f,
                  const _FORCE_FORM &form, const double *element_forces,
                  const double *sheet_forces, const double *nodal_forces, WHICH which,
                  bool every_sheet, const int *node_marks) {
   const _POST_FILE_OUT &p = post_file_out;
   const _FILE_TYPE     &t = output_file_type;
   const int             c = form.components;
   t.set_stored_area(no_v_elements + no_thin_conductor_elements, c, no_nodes, c, p.ELEM_OUT,
                     p.NODE_OUT);
   t.write_step(file, step, f.element_code, time);
   if (p.ELEM_OUT != 0) {
      t.write_eval_header(file, step, f.element_code, time, f.element_title, c);
      const int PLOVE_addition = form.PLOVE_codes && post_data_file == PLOVE_FORMAT ? 300 : 0;
      for (int i = 0; i < no_v_elements; i++) {
         const _V_ELEMENT *e = &v_elements[i];
         if (!which(e)) continue;
         double       values[4];
         const double divisor = form.per_volume == 2 ? e->volume : 1.0;
         if (!force_record(form, element_forces + 3 * i, divisor, e->center, values)) continue;
         t.write_eval_data(file, e->number, c, values, e->type->no_nodes + PLOVE_addition);
      }
      if (sheets_written(sheet_forces))
         write_sheet_forces(file, form, sheet_forces, every_sheet, PLOVE_addition != 0 ? 200 : 0);
      t.write_terminator2(file);
   }
   if (p.NODE_OUT != 0) {
      t.write_nval_header(file, step, f.node_code, time, f.node_title, c);
      for (int i = 0; i < no_nodes; i++) {
         if (node_marks != nullptr && node_marks[i] == 0) continue;
         double values[4];
         if (!force_record(form, nodal_forces + 3 * i, 1.0, &nodes[i].x, values)) continue;
         t.write_nval_data(file, nodes[i].number, c, values);
      }
      t.write_terminator2(file);
   }
   if (form.PLOVE_codes && post_data_file == PLOVE_FORMAT)
      PLOVE_write_step_end(file, time, {{f.element_code, PLOVE_ELEMENT_VECTOR, 0}},
                           {{f.node_code, PLOVE_NODE_VECTOR, 0}});
   else t.post_data_output(file, step, f.tag, f.tag_code, form.vector_kind, time);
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
   if (no_thin_conductor_elements != 0 && calculation.STATIC == 0)
      for (int i = 0; i < no_input_s_elements; i++) {
         const _S_ELEMENT *s = &input_s_elements[i];
         if (!is_output_s_element(s, S_THIN_CONDUCTOR)) continue;
         for (int j = 0; j < s->type->no_nodes; j++) output_nodeID[s->nodes[j] - nodes] = 1;
      }
   return output_nodeID;
}

}  // namespace

// No run of this build moves, so the forces of the harmonic writers need
// no rotation by a motion before they are written.

void output_force_J_B(FILE *file, int step, double time, double *element_forces, double *thin,
                      double *nodal_forces) {
   const _FORCE_FORM form = {4, 2, post_file_out.FORCE_J_B, true, false};
   write_forces(file, step, time, J_B_FILE, form, element_forces, thin, nodal_forces,
                J_B_element, true, nullptr);
   fflush(file);
}

void output_force_J_B_fft(FILE *file, int step, double time, double *element_forces, double *thin,
                          double *nodal_forces) {
   const _FORCE_FORM form = {4, 0, post_file_out.FORCE_J_B, false, false};
   write_forces(file, step, time, J_B_FILE, form, element_forces, thin, nodal_forces,
                J_B_element, true, nullptr);
   fflush(file);
}

void output_force_J_B_power_spectrum(FILE *file, int step, double f, double *element_forces,
                                     double *thin, double *nodal_forces) {
   const _FORCE_FORM form = {1, 0, post_file_out.FORCE_J_B, false, false};
   write_forces(file, step, f, J_B_FILE, form, element_forces, thin, nodal_forces,
                J_B_element, true, nullptr);
   fflush(file);
}

void output_force_nodal(FILE *file, int step, double time, double *nodal_forces,
                        double *element_forces, double *thin) {
   const _FORCE_FORM form = {4, 2, post_file_out.FORCE_NODAL, true, false};
   write_forces(file, step, time, NODAL_FILE, form, element_forces, thin, nodal_forces,
                is_output_v_element, false, output_nodes());
}

void output_force_nodal_fft(FILE *file, int step, double time, double *nodal_forces,
                            double *element_forces, double *thin) {
   const _FORCE_FORM form = {4, 2, post_file_out.FORCE_NODAL, false, true};
   write_forces(file, step, time, NODAL_FILE, form, element_forces, thin, nodal_forces,
                is_output_v_element, false, nullptr);
}

void output_force_nodal_power_spectrum(FILE *file, int step, double f, double *nodal_forces,
                                       double *element_forces, double *thin) {
   const _FORCE_FORM form = {1, 2, post_file_out.FORCE_NODAL, false, false};
   write_forces(file, step, f, NODAL_FILE, form, element_forces, thin, nodal_forces,
                is_output_v_element, false, nullptr);
}
