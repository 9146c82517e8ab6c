// mesh/mesh_input.cpp
// The mesh input of pre-processing: which file each mesh of the set is read
// from, in chain order, and the renumbering that keeps the numbers of a
// rotor mesh clear of the meshes before it. Native KORVA files are read,
// foreign files are converted into them first, and the block mesh is
// generated; two-dimensional sections are extruded into KORVA files first,
// and the partner formats are read straight into the main mesh.
#include "mesh/mesh_input.h"

#include <climits>
#include <cstdio>

#include "io/mesh_convert.h"
#include "mesh/KORVA_mesh.h"
#include "mesh/block_mesh.h"
#include "mesh/extrusion.h"
#include "mesh/layers.h"
#include "mesh/meshed_model.h"
#include "mesh/partner_mesh.h"
#include "mesh/sliding_faces.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "utility/exit.h"
#include "utility/files.h"

enum { BLOCK_MESH = 0, KORVA_MESH = 2, MORVENTA_MESH = 13, QRT_MESH = 14 };

// Whether the line elements of the mesh files give the sides of sliding or
// non-conformal faces.
static int sliding_lines_are_read() {
   int read = 0;
   if (calculation.rotor_motion) {
      read = sliding_faces.LINE_INPUT == 0;
      clear_count_sliding_faces_edge_nos(&sliding_faces);
   }
   if (apply_nonconformal_mesh == 2) {
      if (nonconformal_faces.LINE_INPUT == 0) read = 1;
      clear_count_sliding_faces_edge_nos(&nonconformal_faces);
   }
   return read;
}

static void make_empty(_MESHED_MODEL *m) {
   m->no_nodes = m->min_node_no = m->max_node_no = 0;
   m->no_v_elements = m->no_input_s_elements = 0;
   m->min_element_no = m->max_element_no = 0;
   m->nodes = nullptr;
   m->v_elements = nullptr;
   m->input_s_elements = nullptr;
}

// Converts the mesh's foreign file first when asked to.
static void read_KORVA_file(_MESHED_MODEL *model, int mesh_no, int sliding_lines, bool convert) {
   _FFILE *file = get_KORVA_mesh_ffile(mesh_no);
   if (convert) mesh_file_convertor(file->name);
   read_KORVA_geom_data(model, file, sliding_lines, 0, v_element_nodes_list);
   ffile_free(&file);
}

static void read_first_mesh(_MESHED_MODEL *first, int sliding_lines) {
   if (without_mesh) {
      make_empty(first);
      return;
   }
   if (pre_mesh_file == BLOCK_MESH) {
      generate_block_mesh(first);   // a generated block is never twisted
      return;
   }
   if (geometry_2D.GEOMETRY != 0) {
      if (pre_mesh_file != KORVA_MESH) mesh_file_convertor("pre_geom2D");
      translate_2D_to_3D("pre_geom2D", "pre_geom", 0);
      read_KORVA_file(first, 0, sliding_lines, false);
      helical_deform(first);
      return;
   }
   if (pre_mesh_file == MORVENTA_MESH || pre_mesh_file == QRT_MESH) {
      _FFILE *file = get_KORVA_mesh_ffile(0);
      if (pre_mesh_file == MORVENTA_MESH) read_MORVENTA_geom_data(first, file, 0);
      else read_QRT_geom_data(first, file, 0);
      ffile_free(&file);
   } else {
      read_KORVA_file(first, 0, sliding_lines, pre_mesh_file != KORVA_MESH);
   }
   // Before any edge, surface or periodic pair is made, so that all of them
   // see the twisted geometry. Rotor meshes, read later, stay straight.
   helical_deform(first);
}

// Rotor mesh i of a section run is made from "rotor_mesh2D" (the number
// appended from the second on), converted first when it is foreign.
static void extrude_rotor_section(int i, bool convert) {
   char name_2D[32], name_3D[32];
   if (i >= 2) {
      snprintf(name_2D, sizeof name_2D, "rotor_mesh2D%d", i);
      snprintf(name_3D, sizeof name_3D, "rotor_mesh%d", i);
   } else {
      snprintf(name_2D, sizeof name_2D, "rotor_mesh2D");
      snprintf(name_3D, sizeof name_3D, "rotor_mesh");
   }
   if (convert) mesh_file_convertor(name_2D);
   translate_2D_to_3D(name_2D, name_3D, i);
}

// Rotor meshes are always read as KORVA files, converted first unless the
// code is 2. Codes without a converter (the partner formats) leave the file
// as it is, so their rotor meshes are read as native files.
static void read_rotor_meshes(_MESHED_MODEL *first, int sliding_lines) {
   _MESHED_MODEL *previous = first;
   for (int i = 1; i < number_of_meshes && previous->next != nullptr; i++) {
      _MESHED_MODEL *rotor = previous->next;
      bool convert = pre_mesh_file != KORVA_MESH;
      if (geometry_2D.GEOMETRY != 0) {
         extrude_rotor_section(i, convert);
         convert = false;
      }
      read_KORVA_file(rotor, i, sliding_lines, convert);
      renumber_rotor_mesh(previous, rotor);
      previous = rotor;
   }
}

// A deforming region given by its own node file is read by the deformation
// later; only a foreign or two-dimensional node file needs work here.
static void prepare_deformed_nodes() {
   if (deformed_mesh == nullptr || no_motions == 0 || deformed_mesh[0] == nullptr ||
       deformed_mesh[0]->CONTROL_VOLUME_ID != 0)
      return;
   if (geometry_2D.GEOMETRY != 0) {
      if (pre_mesh_file != KORVA_MESH) mesh_file_convertor("deform_mesh2D");
      translate_nodes_2D_to_3D("deform_mesh2D", "deform_mesh");
      return;
   }
   if (pre_mesh_file != KORVA_MESH) mesh_file_convertor("deform_mesh");
}

void input_mesh_data(_MESHED_MODEL *first) {
   const int sliding_lines = sliding_lines_are_read();
   if (geometry_2D.GEOMETRY == 4 && !without_mesh && pre_mesh_file != BLOCK_MESH) read_layers();
   read_first_mesh(first, sliding_lines);
   if (calculation.rotor_motion && number_of_meshes >= 2)
      read_rotor_meshes(first, sliding_lines);
   else if (calculation.deformed_motion)
      prepare_deformed_nodes();
   free_layers();
}

// A mesh without a volume element would run every phase on nothing and end
// as a success. A generated block always has elements (its count cards see
// to that), and a meshless run asks for none.
void require_volume_elements(const _MESHED_MODEL *first) {
   if (without_mesh || pre_mesh_file == BLOCK_MESH) return;
   int mesh_no = 0;
   for (const _MESHED_MODEL *m = first; m != nullptr; m = m->next, mesh_no++) {
      if (m->no_v_elements != 0) continue;
      _FFILE *file = get_KORVA_mesh_ffile(mesh_no);
      char    name[64];
      snprintf(name, sizeof name, "%s", file->name);
      ffile_free(&file);
      stop_without_volume_elements(name, pre_mesh_file);
   }
}

// ---- renumbering -------------------------------------------------------------

// The amount by whole thousands that lifts `smallest` above `largest`, or 0
// when they do not overlap. A shift that would carry a number past the int
// range is refused.
static int shift_above(long largest, long smallest, long rotor_largest, const char *what,
                       int mesh_index) {
   if (largest < smallest) return 0;
   const long shift = (largest - smallest) / 1000 * 1000 + 1000;
   if (rotor_largest + shift > INT_MAX) {
      error_message("**** %s numbers of rotor mesh %d exceed %d after renumbering ****\n", what,
                    mesh_index, INT_MAX);
      EXIT(1);
   }
   return (int)shift;
}

static void report_shift(int shift, const char *what, int mesh_index) {
   FILE *check = check_stream();
   if (check != nullptr)
      fprintf(check, "*** %d is added to %s numbers of rotor mesh %d ***\n", shift, what,
              mesh_index);
}

void renumber_rotor_mesh(_MESHED_MODEL *previous, _MESHED_MODEL *rotor) {
   const int index = (int)rotor->mesh_index;
   const int node_shift =
       shift_above(previous->max_node_no, rotor->min_node_no, rotor->max_node_no, "node", index);
   if (node_shift != 0) {
      for (int k = 0; k < rotor->no_nodes; k++) rotor->nodes[k].number += node_shift;
      rotor->min_node_no += node_shift;
      rotor->max_node_no += node_shift;
      rotor->node_no_offset += node_shift;
      report_shift(node_shift, "node", index);
   }
   const int element_shift = shift_above(previous->max_element_no, rotor->min_element_no,
                                         rotor->max_element_no, "element", index);
   if (element_shift != 0) {
      for (int k = 0; k < rotor->no_v_elements; k++) rotor->v_elements[k].number += element_shift;
      for (int k = 0; k < rotor->no_input_s_elements; k++)
         rotor->input_s_elements[k].number += element_shift;
      rotor->min_element_no += element_shift;
      rotor->max_element_no += element_shift;
      rotor->element_no_offset += element_shift;
      report_shift(element_shift, "element", index);
   }
}
