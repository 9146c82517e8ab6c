// output/demagnetization.cpp
// The kept maxima of the demagnetization indicators over an averaging
// interval. The pass replays stored steps out of their solve, so before a
// step is evaluated the irreversible magnets take back the memory the
// solve had after that step.
#include "output/demagnetization.h"

#include <cmath>
#include <cstdio>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "io/PLOVE_post.h"
#include "io/file_type.h"
#include "material/magnet_non_linear.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "output/post_file.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/files.h"

namespace {

struct _DEMAGNETIZATION {
   double *demagnetization;   // per element, indexed as v_elements
   double *permeance;
   double *knee_point;
   bool    allocated;
};

_DEMAGNETIZATION kept = {nullptr, nullptr, nullptr, false};

const double START_RATIO = 1e-30, START_LOSS = 0.0;
enum { PLOVE_FORMAT = 4, MAGNETIZATION_CODE = 5 };

void start_values() {
   for (int e = 0; e < no_v_elements; e++) {
      kept.demagnetization[e] = START_RATIO;
      kept.permeance[e] = START_RATIO;
      kept.knee_point[e] = START_LOSS;
   }
}

void allocate_kept() {
   if (kept.allocated) return;
   const unsigned long n = no_v_elements > 0 ? (unsigned long)no_v_elements : 1;
   kept.demagnetization = real_allocate(n, "demagnetization");
   kept.permeance = real_allocate(n, "permeance");
   kept.knee_point = real_allocate(n, "knee point");
   kept.allocated = true;
   start_values();
}

bool selected(const _V_ELEMENT *e) { return is_output_v_element(e) && e->material->source_type == 2; }

// A value that is not a number leaves the kept one.
void raise(double *kept_value, double value) {
   if (!std::isnan(value) && value > *kept_value) *kept_value = value;
}

void B_and_position(const _V_ELEMENT *element, double u, double v, double w, double B[3],
                    double position[3]) {
   B_in_a_v_element(element, u, v, w, B);
   V_ELEMENT_SHAPE_FUNCTION s;
   global_position_in_v_element_struct(element, u, v, w, position, &s);
}

}   // namespace

void restore_magnet_memory_of_step(int step) {
   if (memories.no_records == 0) return;
   if (ffile_demagnetization_solutions == nullptr) open_demagnetization_file(false);
   // The pass may go back to the start of its steps (the second half of an
   // anti-periodic period): each search starts at the file's beginning.
   blocked_fseek(ffile_demagnetization_solutions, 0, SEEK_SET);
   read_dBr_of_step(ffile_demagnetization_solutions, step);
   set_Magnet_nonlinear_memory(no_v_elements, v_elements, B_and_position);
}

// Every site of the irreversible magnets evaluated once, at its own point
// and in site order, while the renewal is on: through the operation of
// the solve's first assembly of a step, which renews a site from the
// curve wherever its point lies below the knee.
static void renew_every_site() {
   set_Magnet_nonlinear_renewal(1);
   reset_Magnet_nonlinear_memory();
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      if (!bears_magnet_memory(element)) continue;
      const GAUSSN *gauss = *element->type->gauss;
      const int     sites = use_mat_property_at_gauss_points ? gauss->no_points : 1;
      for (int g = 0; g < sites; g++) {
         const double *centre = element->type->center;
         const double  u = use_mat_property_at_gauss_points ? gauss->p[0][g] : centre[0];
         const double  v = use_mat_property_at_gauss_points ? gauss->p[1][g] : centre[1];
         const double  w = use_mat_property_at_gauss_points ? gauss->p[2][g] : centre[2];
         double        B[3], H[3], position[3], dHdB[3][3];
         B_and_position(element, u, v, w, B, position);
         element->material->magnetic_property->H_and_dHdB(B, element, u, v, w, H, dHdB);
      }
   }
   set_Magnet_nonlinear_renewal(0);
   reset_Magnet_nonlinear_memory();
}

void renew_magnet_memory_at(double *x) {
   double *kept_solution = solution;
   solution = x;
   set_Magnet_nonlinear_memory(no_v_elements, v_elements, B_and_position);
   renew_every_site();
   solution = kept_solution;
}

void calculate_demagnetization_a_step() {
   allocate_kept();
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      if (!selected(element)) continue;
      double values[3];
      demagnetization_indicators(element, values);
      raise(&kept.demagnetization[e], values[0]);
      raise(&kept.permeance[e], values[1]);
      raise(&kept.knee_point[e], values[2]);
   }
}

void output_demagnetization_file(int step, double time) {
   allocate_kept();
   FILE                 *file = ffile_post_magnetization->stream;
   const _FILE_TYPE     &t = output_file_type;
   const _POST_FILE_OUT &p = post_file_out;
   t.set_stored_area(no_v_elements, 3, 0, 0, p.ELEM_OUT, p.NODE_OUT);
   t.write_step(file, step, MAGNETIZATION_CODE, time);
   if (p.ELEM_OUT != 0) {
      t.write_eval_header(file, step, MAGNETIZATION_CODE, time, "MAGNETIZATION - MX, MY, MZ, |M|", 3);
      for (int e = 0; e < no_v_elements; e++) {
         const _V_ELEMENT *element = &v_elements[e];
         if (!selected(element)) continue;
         double values[3] = {kept.demagnetization[e], kept.permeance[e], kept.knee_point[e]};
         const int code = element->type->no_nodes + (post_data_file == PLOVE_FORMAT ? 300 : 0);
         t.write_eval_data(file, element->number, 3, values, code);
      }
      t.write_terminator2(file);
   }
   if (post_data_file == PLOVE_FORMAT) PLOVE_magnetization(file, time);
   else t.post_data_output(file, step, "MAGNET", 50, 2, time);
   fflush(file);
   start_values();
}

void clear_demagnetization() {
   FREE(&kept.demagnetization, "demagnetization");
   FREE(&kept.permeance, "permeance");
   FREE(&kept.knee_point, "knee point");
   kept.allocated = false;
   if (ffile_demagnetization_solutions != nullptr) close_demagnetization_file();
}
