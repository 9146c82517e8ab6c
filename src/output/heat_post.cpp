// output/heat_post.cpp
// The Joule heat of the output elements for thermal analyses: the heat
// post file of loss densities and losses per element, its element-centre
// form (HEAT 2), and for NASTRAN the QVOL* load cards appended to the
// geometry post file. The caller hands over the losses (W, one per volume
// element in array order); these writers compute only densities.
#include "output/heat_post.h"

#include "element/element_types.h"
#include "io/PLOVE_post.h"
#include "io/file_type.h"
#include "io/files.h"
#include "io/foreign_post.h"
#include "io/read_control_input.h"
#include "material/material.h"
#include "mesh/meshed_model.h"
#include "output/post_file.h"
#include "utility/exit.h"

namespace {

enum { NASTRAN_FORMAT = 3, PLOVE_FORMAT = 4 };
enum { HEAT_CODE = 13, HEAT_VOLUME_CODE = 105, HEAT_TAG_CODE = 130 };
enum { ELEMENT_CENTRE_FORM = 2 };
const int HEAT_COMPONENTS = 2;   // Q (W/m3), Q*V (W)

// Thin conductors carry their own records once their sheets have areas and
// thicknesses here; until then a mesh with them stops by name.
void stop_for_thin_conductors() {
   if (no_thin_conductor_elements != 0) stop_not_built("the thin-conductor heat records");
}

int volume_type_code(const _V_ELEMENT *e) {
   return e->type->no_nodes + (post_data_file == PLOVE_FORMAT ? 300 : 0);
}

// Calls visit(element, density) for every output volume element with a
// loss.
template <typename VISIT>
void for_each_heated_element(const double *losses, VISIT visit) {
   for (int i = 0; i < no_v_elements; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      if (!is_output_v_element(e) || losses[i] == 0.0) continue;
      visit(e, losses[i] / e->volume, losses[i]);
   }
}

}  // namespace

void output_QVOL_data(FILE *file, int step, const double *losses) {
   stop_for_thin_conductors();
   for_each_heated_element(losses, [&](const _V_ELEMENT *e, double density, double) {
      NASTRAN_QVAL_data_output(file, step, e->number, density);
   });
}

// The step numbers only the HDF5 records, which this form stops at.
void output_heat_file_by_element_center(FILE *file, int, double time,
                                        const double *losses) {
   stop_for_thin_conductors();
   if (post_data_file == HDF5_POST_FORMAT) stop_not_built("the HDF5 element-centre heat");
   fprintf(file, "Time=%12.5e\n", time);
   fputs("   No   Prop.No    X(m)         Y(m)        Z(m)        Q(W/m3)\n", file);
   for_each_heated_element(losses, [&](const _V_ELEMENT *e, double density, double) {
      double values[4] = {e->center[0], e->center[1], e->center[2], density};
      output_file_type.write_elem_data(file, e->number, e->material->id, 4, values, 0);
   });
   fputc('\n', file);
   fflush(file);
}

void output_heat_file(FILE *file, int step, double time, double *losses) {
   if (post_data_file == NASTRAN_FORMAT) {
      output_QVOL_data(ffile_post_geom->stream, step, losses);
      fflush(ffile_post_geom->stream);
      return;
   }
   if (post_file_out.HEAT == ELEMENT_CENTRE_FORM) {
      output_heat_file_by_element_center(file, step, time, losses);
      return;
   }
   stop_for_thin_conductors();
   const _FILE_TYPE &t = output_file_type;
   const _POST_FILE_OUT &p = post_file_out;
   // The element block is written whatever ELEM_OUT says.
   t.set_stored_area(no_v_elements, HEAT_COMPONENTS, 0, 0, p.ELEM_OUT, p.NODE_OUT);
   t.write_step(file, step, HEAT_CODE, time);
   t.write_eval_header(file, step, HEAT_CODE, time, "HEAT - Q, Q*V", HEAT_COMPONENTS);
   for_each_heated_element(losses, [&](const _V_ELEMENT *e, double density, double loss) {
      double record[HEAT_COMPONENTS] = {density, loss};
      t.write_eval_data(file, e->number, HEAT_COMPONENTS, record, volume_type_code(e));
   });
   t.write_terminator2(file);
   if (post_data_file == PLOVE_FORMAT)
      PLOVE_write_step_end(file, time,
                           {{HEAT_CODE, PLOVE_ELEMENT_SCALAR, 0},
                            {HEAT_VOLUME_CODE, PLOVE_ELEMENT_SCALAR, 1}},
                           {});
   else t.post_data_output(file, step, "HEAT", HEAT_TAG_CODE, 0, time);
   fflush(file);
}

// Impedance elements come with the AC surface-impedance boundaries; a mesh
// without them has no surface heat.
void output_surface_heat_file(FILE *, int, double, double *, double *) {
   if (no_impedance_elements == 0) return;
   stop_not_built("the surface heat of impedance elements");
}
