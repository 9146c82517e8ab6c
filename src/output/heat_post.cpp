// output/heat_post.cpp
// The Joule heat of the output elements for thermal analyses: the heat
// post file of loss densities and losses per element, its element-centre
// form (HEAT 2), and for NASTRAN the QVOL* load cards appended to the
// geometry post file; thin conductors count as sheets of their surface
// material's thickness. The surface heat of impedance elements goes into
// its own file. The callers hand over the losses; these writers compute
// only densities.
#include "output/heat_post.h"

#include "element/element_types.h"
#include "io/PLOVE_post.h"
#include "io/file_type.h"
#include "io/foreign_post.h"
#include "material/material.h"
#include "material/t_depend_sigma.h"
#include "material/temperature.h"
#include "mesh/surface_geometry.h"
#include "model/meshed_model.h"
#include "output/post_file.h"
#include "settings/run_settings.h"
#include "utility/files.h"

namespace {

enum { NASTRAN_FORMAT = 3, PLOVE_FORMAT = 4 };
enum { HEAT_CODE = 13, HEAT_VOLUME_CODE = 105, HEAT_TAG_CODE = 130 };
enum { SURFACE_HEAT_CODE = 14, SURFACE_HEAT_AREA_CODE = 106, SURFACE_HEAT_TAG_CODE = 140 };
enum { ELEMENT_CENTRE_FORM = 2 };
const int HEAT_COMPONENTS = 2;   // Q (W/m3), Q*V (W); Q (W/m2), Q*S (W) on surfaces

const char *const CENTRE_FORM_HEADER =
    "   No   Prop.No    X(m)         Y(m)        Z(m)        Q(W/m3)\n";

int volume_type_code(const _V_ELEMENT *e) {
   return e->type->no_nodes + (post_data_file == PLOVE_FORMAT ? 300 : 0);
}

int surface_type_code(const _S_ELEMENT *s) {
   return s->type->no_nodes + (post_data_file == PLOVE_FORMAT ? 200 : 0);
}

bool is_HDF5() { return post_data_file == HDF5_POST_FORMAT; }

// The head of an element-centre step: HDF5 announces its records and the
// step; a text file gets the line "Time=" and the column header.
void start_centre_step(FILE *file, int step, int code, double time, int no_records) {
   if (is_HDF5()) {
      output_file_type.set_stored_area(no_records, 4, 0, 0, 1, 0);
      output_file_type.write_step(file, step, code, time);
      return;
   }
   fprintf(file, "Time=%12.5e\n", time);
   fputs(CENTRE_FORM_HEADER, file);
}

// HDF5 stores the step under its tag; a text step ends with an empty line.
void end_centre_step(FILE *file, int step, const char *tag, int tag_code, double time) {
   if (is_HDF5()) output_file_type.post_data_output(file, step, tag, tag_code, 2, time);
   else fputc('\n', file);
   if (file != nullptr) fflush(file);
}

void write_centre_record(FILE *file, int number, int property, const double centre[3],
                         double density) {
   double values[4] = {centre[0], centre[1], centre[2], density};
   output_file_type.write_elem_data(file, number, property, 4, values, 0);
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

// Calls visit(element, density, loss) for every output thin-conductor
// element, whatever its loss: the loss of the k-th thin conductor of the
// input surface elements follows the volume losses at position k. The
// density is per volume of the sheet, area x THICK.
template <typename VISIT>
void for_each_thin_conductor(const double *losses, VISIT visit) {
   if (no_thin_conductor_elements == 0) return;
   const double *thin_losses = losses + no_v_elements;
   int           k = 0;
   for (int i = 0; i < no_input_s_elements; i++) {
      _S_ELEMENT *s = &input_s_elements[i];
      if (s->property != S_THIN_CONDUCTOR) continue;
      const double loss = thin_losses[k++];
      if (!is_output_s_element(s, S_THIN_CONDUCTOR)) continue;
      const double sheet = area_of_surface_element(s) * s->material->prop.thin_conductor->thickness;
      visit(s, loss / sheet, loss);
   }
}

// Calls visit(element, position) for every output impedance element; the
// position indexes the loss arrays of the input surface elements.
template <typename VISIT>
void for_each_output_impedance(VISIT visit) {
   for (int i = 0; i < no_input_s_elements; i++)
      if (is_output_s_element(&input_s_elements[i], S_IMPEDANCE)) visit(&input_s_elements[i], i);
}

void output_surface_heat_file_by_element_center(FILE *file, int step, double time,
                                                const double *density) {
   int no_records = 0;
   for_each_output_impedance([&](const _S_ELEMENT *, int) { no_records++; });
   start_centre_step(file, step, SURFACE_HEAT_CODE, time, no_records);
   for_each_output_impedance([&](const _S_ELEMENT *s, int i) {
      double centre[3];
      global_position_in_s_element(s, centre);
      write_centre_record(file, s->number, s->material->id, centre, density[i]);
   });
   end_centre_step(file, step, "SHEATe", SURFACE_HEAT_TAG_CODE, time);
}

}  // namespace

void output_QVOL_data(FILE *file, int step, const double *losses) {
   for_each_heated_element(losses, [&](const _V_ELEMENT *e, double density, double) {
      NASTRAN_QVAL_data_output(file, step, e->number, density);
   });
   for_each_thin_conductor(losses, [&](const _S_ELEMENT *s, double density, double) {
      NASTRAN_QVAL_data_output(file, step, s->number, density);
   });
}

// The step numbers only the HDF5 records.
void output_heat_file_by_element_center(FILE *file, int step, double time,
                                        const double *losses) {
   int no_records = 0;
   for_each_heated_element(losses, [&](const _V_ELEMENT *, double, double) { no_records++; });
   for_each_thin_conductor(losses, [&](const _S_ELEMENT *, double, double) { no_records++; });
   start_centre_step(file, step, HEAT_CODE, time, no_records);
   for_each_heated_element(losses, [&](const _V_ELEMENT *e, double density, double) {
      write_centre_record(file, e->number, e->material->id, e->center, density);
   });
   for_each_thin_conductor(losses, [&](const _S_ELEMENT *s, double density, double) {
      double centre[3];
      global_position_in_s_element(s, centre);
      write_centre_record(file, s->number, s->material->id, centre, density);
   });
   end_centre_step(file, step, "HEATe", HEAT_TAG_CODE, time);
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
   const _FILE_TYPE &t = output_file_type;
   const _POST_FILE_OUT &p = post_file_out;
   // A run that heats its conductors adds each element's temperature: 0
   // where the conductivity follows no table, and on thin conductors, which
   // have no temperature of their own.
   const int components = IsCalculateAdiabaticTemperatureRise() ? HEAT_COMPONENTS + 1 : HEAT_COMPONENTS;
   // The element block is written whatever ELEM_OUT says.
   t.set_stored_area(no_v_elements + no_thin_conductor_elements, components, 0, 0, p.ELEM_OUT,
                     p.NODE_OUT);
   t.write_step(file, step, HEAT_CODE, time);
   t.write_eval_header(file, step, HEAT_CODE, time, "HEAT - Q, Q*V", components);
   for_each_heated_element(losses, [&](const _V_ELEMENT *e, double density, double loss) {
      const double temperature =
          sigma_curve_of(e) != nullptr ? get_temperature_in_v_element(e) : 0.0;
      double record[HEAT_COMPONENTS + 1] = {density, loss, temperature};
      t.write_eval_data(file, e->number, components, record, volume_type_code(e));
   });
   // Also in static runs, with the losses the caller passes.
   for_each_thin_conductor(losses, [&](const _S_ELEMENT *s, double density, double loss) {
      double record[HEAT_COMPONENTS + 1] = {density, loss, 0.0};
      t.write_eval_data(file, s->number, components, record, surface_type_code(s));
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

// loss: W, density: W/m2, both per input surface element.
void output_surface_heat_file(FILE *file, int step, double time, double *loss, double *density) {
   if (no_impedance_elements == 0) return;
   if (post_file_out.HEAT == ELEMENT_CENTRE_FORM) {
      output_surface_heat_file_by_element_center(file, step, time, density);
      return;
   }
   const _FILE_TYPE &t = output_file_type;
   const _POST_FILE_OUT &p = post_file_out;
   // The element block is written whatever ELEM_OUT says, zero values too.
   t.set_stored_area(no_impedance_elements, HEAT_COMPONENTS, 0, 0, p.ELEM_OUT, p.NODE_OUT);
   t.write_step(file, step, SURFACE_HEAT_CODE, time);
   t.write_eval_header(file, step, SURFACE_HEAT_CODE, time, "SURFACE HEAT - Q, Q*S",
                       HEAT_COMPONENTS);
   for_each_output_impedance([&](const _S_ELEMENT *s, int i) {
      double record[HEAT_COMPONENTS] = {density[i], loss[i]};
      t.write_eval_data(file, s->number, HEAT_COMPONENTS, record, surface_type_code(s));
   });
   t.write_terminator2(file);
   if (post_data_file == PLOVE_FORMAT)
      PLOVE_write_step_end(file, time,
                           {{SURFACE_HEAT_CODE, PLOVE_ELEMENT_SCALAR, 0},
                            {SURFACE_HEAT_AREA_CODE, PLOVE_ELEMENT_SCALAR, 1}},
                           {});
   else t.post_data_output(file, step, "SHET", SURFACE_HEAT_TAG_CODE, 0, time);
   fflush(file);
}
