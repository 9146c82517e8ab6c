// output/result_calculation.cpp
// The files and result arrays of one post-processing pass: opened and
// allocated before its first step, closed and freed after its last, when the
// JSON summary "output.json" is written.
#include "output/result_calculation.h"

#include <cstdlib>

#include "material/material.h"
#include "model/meshed_model.h"
#include "output/B_integration.h"
#include "output/current_surface.h"
#include "output/flux_loop.h"
#include "output/history.h"
#include "output/result_services.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/files.h"

double *Binteg = nullptr;
double *Q_average_in_v_elements = nullptr;
double *Q_average_in_thin_conductor_elements = nullptr;
double *Q_in_mat_regions = nullptr;
double  Q_total = 0.0;
double *forces_in_v_elements = nullptr;
double *J_B_forces_in_v_elements = nullptr;
double *J_B__forces_in_thin_conductor_elements = nullptr;
double *nodal_forces_J_B = nullptr;
double *nodal_forces = nullptr;
double *nodal_forces_in_thin_conductor_elements = nullptr;
double *coil_force = nullptr;
_FFILE *ffile_MERIX_post = nullptr;

namespace {

enum { MERIX_FORMAT = 6, HYPERVIEW_FORMAT = 8, NASTRAN_FORMAT = 3, HDF5_FORMAT = 100 };

// The post-file kinds handed to the header writer.
enum {
   MAGNETIC_KIND = 101,
   CURRENT_KIND = 102,
   ELECTRIC_KIND = 103,
   B_INTEG_KIND = 104,
   COIL_FORCE_KIND = 105,
   DISP_KIND = 108,
   HEAT_KIND = 109,
   MAGNETIZATION_KIND = 110,
   SURFACE_CURRENT_KIND = 112,
   NODAL_FORCE_KIND = 113,
   J_B_FORCE_KIND = 114,
};

bool post_format() { return post_data_file != 0; }
bool combined_post_file() {
   return post_data_file == MERIX_FORMAT || post_data_file == HYPERVIEW_FORMAT;
}
bool thin_conductors_in_transient() {
   return no_thin_conductor_elements != 0 && calculation.STATIC == 0;
}
bool dielectric_or_high_frequency() {
   return calculation.displacement_current != 0 || calculation.high_frequency != 0;
}

// Which arrays and files the switches ask for.
bool heat_wanted() { return post_file_out.HEAT != 0 || print_out.HEAT != 0; }
bool J_B_force_wanted() {
   return print_out.FORCE_J_B != 0 || (post_format() && post_file_out.FORCE_J_B != 0);
}
bool nodal_force_wanted() {
   return print_out.FORCE_NODAL != 0 || (post_format() && post_file_out.FORCE_NODAL != 0);
}
bool coil_force_wanted() { return post_format() && post_file_out.COIL_FORCE != 0; }
bool NASTRAN_heat() { return post_data_file == NASTRAN_FORMAT && post_file_out.HEAT != 0; }

// Text post files that take no format header (MAGNETIC 3, HEAT 2). With a
// combined format they are the combined file already open: writing goes on
// into it, for reopening would cut off its header and earlier steps.
_FFILE *open_plain(_FFILE *file) {
   if (combined_post_file()) return file;
   ffile_open(file, "w");
   return file;
}

// A header written through the writer table; a run without a post format
// has none, and the combined formats carry these files separately.
void write_header_of(_FFILE *file, postfile_type kind) {
   if (post_format() && post_data_file != MERIX_FORMAT)
      result_services.write_post_header(file->stream, kind);
}

// The B_integ post file of points taken from a mesh; the points of cards
// are printed instead.
void open_B_integ_post_file() {
   if (print_out.B_INTEG == 0 || B_integration_points.mesh_input != 1 || !post_format()) return;
   ffile_open(ffile_post_b_integ, "w");
   if (post_data_file != MERIX_FORMAT && post_data_file != HDF5_FORMAT)
      result_services.write_post_header(ffile_post_b_integ->stream, B_INTEG_KIND);
}

// The quantity files that the combined file of MERIX and HyperView stands
// in for.
_FFILE **const combined_quantity_files[] = {
    &ffile_post_disp,    &ffile_post_magnetic,   &ffile_post_electric,
    &ffile_post_magnetization, &ffile_post_current, &ffile_post_s_current,
    &ffile_post_force,   &ffile_post_forceJB,    &ffile_post_heat};

// The records of the nine quantity files give way to the combined file's:
// freed here, so that none is lost when they are pointed at it.
void open_combined_post_file() {
   if (!combined_post_file()) return;
   const bool merix = post_data_file == MERIX_FORMAT;
   ffile_MERIX_post = ffile_create(merix ? "post.mrx" : "post.hwascii", TEXT_FILE);
   ffile_open(ffile_MERIX_post, "w");
   if (!merix) result_services.HYPERVIEW_write_post_file_header(ffile_MERIX_post->stream);
   for (_FFILE **file : combined_quantity_files) {
      ffile_free(file);
      *file = ffile_MERIX_post;
   }
}

// After the combined record is freed no quantity file may point at it.
void free_combined_post_file() {
   if (!combined_post_file()) return;
   ffile_free(&ffile_MERIX_post);
   for (_FFILE **file : combined_quantity_files) *file = nullptr;
}

void open_quantity_post_files() {
   if (!post_format()) return;
   const _POST_FILE_OUT &p = post_file_out;
   if (calculation.motion != 0 && p.DISP != 0)
      ffile_post_disp = result_services.post_file_open(ffile_post_disp, DISP_KIND);
   if (p.MAGNETIC == 3) ffile_post_magnetic = open_plain(ffile_post_magnetic);
   else if (p.MAGNETIC != 0)
      ffile_post_magnetic = result_services.post_file_open(ffile_post_magnetic, MAGNETIC_KIND);
   if (p.E != 0)
      ffile_post_electric = result_services.post_file_open(ffile_post_electric, ELECTRIC_KIND);
   if (p.MAGNETIZATION != 0)
      ffile_post_magnetization =
          result_services.post_file_open(ffile_post_magnetization, MAGNETIZATION_KIND);
   if (p.CURRENT != 0) {
      ffile_post_current = result_services.post_file_open(ffile_post_current, CURRENT_KIND);
      if (no_impedance_elements != 0)
         ffile_post_s_current =
             result_services.post_file_open(ffile_post_s_current, SURFACE_CURRENT_KIND);
   }
   if (p.HEAT == 2) ffile_post_heat = open_plain(ffile_post_heat);
   else if (p.HEAT != 0)
      ffile_post_heat = result_services.post_file_open(ffile_post_heat, HEAT_KIND);
}

void allocate_heat_arrays() {
   if (!heat_wanted()) return;
   Q_average_in_v_elements = real_allocate(
       (unsigned long)(no_v_elements + no_thin_conductor_elements), "Q_average_in_v_elements");
   Q_average_in_thin_conductor_elements =
       no_thin_conductor_elements != 0 ? Q_average_in_v_elements + no_v_elements : nullptr;
   Q_in_mat_regions =
       real_allocate((unsigned long)(no_mat_properties + no_smat_properties), "Q_in_mat_regions");
   set_hist_term(&Q_total, "QT");
   set_hist_term(Q_in_mat_regions, "Q");
}

// Every pass of a model with sheets ties them to their side elements, so a
// sheet that touches no volume element stops the run whatever results it
// asks for.
void allocate_force_arrays() {
   if (no_thin_conductor_elements != 0) result_services.set_thin_conductor_set(global_model);
   if (J_B_force_wanted() || nodal_force_wanted()) {
      forces_in_v_elements = real_allocate(3ul * (unsigned long)no_v_elements, "forces_in_v_elements");
      if (thin_conductors_in_transient())
         J_B__forces_in_thin_conductor_elements = real_allocate(
             3ul * (unsigned long)no_thin_conductor_elements, "J_B_forces_in_thin_conductor_elements");
   }
   // The J x B forces keep an array of their own: the nodal-force shares of
   // the same step would overwrite them before the force post file is written.
   if (J_B_force_wanted()) {
      J_B_forces_in_v_elements =
          real_allocate(3ul * (unsigned long)no_v_elements, "J_B_forces_in_v_elements");
      nodal_forces_J_B = real_allocate(3ul * (unsigned long)no_nodes, "nodal_forces_J_B");
   }
}

void prepare_coil_forces() {
   if (!coil_force_wanted()) return;
   const int count = result_services.count_COIL_integral_elements();
   coil_force = (double *)CALLOC((unsigned long)count, 3 * sizeof(double), "coil_force");
   ffile_open(ffile_post_coil_force, "w");
   write_header_of(ffile_post_coil_force, COIL_FORCE_KIND);
}

void allocate_nodal_forces() {
   if (!nodal_force_wanted()) return;
   nodal_forces = real_allocate(3ul * (unsigned long)no_nodes, "nodal_forces");
   if (thin_conductors_in_transient())
      nodal_forces_in_thin_conductor_elements =
          real_allocate(3ul * (unsigned long)no_thin_conductor_elements,
                        "nodal_forces_in_thin_conductor_elements");
}

void prepare_nodal_forces() {
   allocate_nodal_forces();
   if (!post_format()) return;
   if (post_file_out.FORCE_NODAL != 0)
      ffile_post_force = result_services.post_file_open(ffile_post_force, NODAL_FORCE_KIND);
   if (post_file_out.FORCE_J_B != 0)
      ffile_post_forceJB = result_services.post_file_open(ffile_post_forceJB, J_B_FORCE_KIND);
}

// A plain text file of MAGNETIC 3 or HEAT 2 is closed here; the combined
// file is closed once, by itself.
_FFILE *close_plain(_FFILE *file) {
   if (!combined_post_file()) ffile_free(&file);
   return nullptr;
}

void close_quantity_post_files() {
   if (!post_format()) return;
   const _POST_FILE_OUT &p = post_file_out;
   if (calculation.motion != 0 && p.DISP != 0)
      ffile_post_disp = result_services.post_file_close(ffile_post_disp);
   if (p.MAGNETIC == 3) ffile_post_magnetic = close_plain(ffile_post_magnetic);
   else if (p.MAGNETIC != 0)
      ffile_post_magnetic = result_services.post_file_close(ffile_post_magnetic);
   if (p.E != 0) ffile_post_electric = result_services.post_file_close(ffile_post_electric);
   if (p.MAGNETIZATION != 0)
      ffile_post_magnetization = result_services.post_file_close(ffile_post_magnetization);
   if (p.CURRENT != 0) {
      ffile_post_current = result_services.post_file_close(ffile_post_current);
      if (no_impedance_elements != 0)
         ffile_post_s_current = result_services.post_file_close(ffile_post_s_current);
   }
   if (p.HEAT == 2) ffile_post_heat = close_plain(ffile_post_heat);
   else if (p.HEAT != 0) ffile_post_heat = result_services.post_file_close(ffile_post_heat);
}

void free_result_arrays() {
   FREE(&Q_average_in_v_elements, "Q_average_in_v_elements");
   Q_average_in_thin_conductor_elements = nullptr;
   FREE(&Q_in_mat_regions, "Q_in_mat_regions");
   FREE(&forces_in_v_elements, "forces_in_v_elements");
   FREE(&J_B__forces_in_thin_conductor_elements, "J_B_forces_in_thin_conductor_elements");
   if (no_thin_conductor_elements != 0) result_services.free_thin_conductor_set();
   FREE(&J_B_forces_in_v_elements, "J_B_forces_in_v_elements");
   FREE(&nodal_forces_J_B, "nodal_forces_J_B");
}

void free_nodal_forces() {
   FREE(&nodal_forces, "nodal_forces");
   FREE(&nodal_forces_in_thin_conductor_elements, "nodal_forces_in_thin_conductor_elements");
}

void close_coil_and_force_files() {
   if (coil_force_wanted()) {
      FREE(&coil_force, "coil_force");
      ffile_close(ffile_post_coil_force);
   }
   free_nodal_forces();
   if (!post_format()) return;
   if (post_file_out.FORCE_NODAL != 0)
      ffile_post_force = result_services.post_file_close(ffile_post_force);
   if (post_file_out.FORCE_J_B != 0)
      ffile_post_forceJB = result_services.post_file_close(ffile_post_forceJB);
}

}  // namespace

void prepare_energy_tables() {
   if (print_out.MAGNETIC_ENERGY == 0) return;
   result_services.prepare_PlayModel_iron_loss_files();
   if (dielectric_or_high_frequency()) result_services.electric_energy_output_prepare();
}

void close_energy_tables() {
   if (print_out.MAGNETIC_ENERGY == 0) return;
   result_services.magnetic_energy_output_close();
   if (dielectric_or_high_frequency()) result_services.electric_energy_output_close();
}

void output_prepare() {
   set_history_file();
   set_hist_term(&time_controls.time, "TIME");
   if (flux_loops.output != 0) result_services.set_edges_to_flux_loops();
   if (current_surfaces.output != 0) result_services.set_v_elements_to_current_surfaces();
   prepare_B_integration();
   open_B_integ_post_file();
   open_combined_post_file();
   open_quantity_post_files();
   allocate_heat_arrays();
   allocate_force_arrays();
   prepare_coil_forces();
   prepare_nodal_forces();
   prepare_energy_tables();
   if (NASTRAN_heat()) ffile_open(ffile_post_geom, "a+");
}

void output_close() {
   ffile::close(post_data_file);
   free_combined_post_file();
   if (flux_loops.output != 0 && flux_loops.read_option == 2) result_services.free_flux_surfaces();
   free_B_integration();
   if (ffile_post_b_integ != nullptr && ffile_post_b_integ->state == FFILE_WRITING)
      ffile_close(ffile_post_b_integ);
   close_quantity_post_files();
   free_result_arrays();
   close_coil_and_force_files();
   close_energy_tables();
   if (NASTRAN_heat()) {
      fputs("ENDDATA\n", ffile_post_geom->stream);
      ffile_close(ffile_post_geom);
   }
}

void prepare_B_integration() {
   if (print_out.B_INTEG == 0) return;
   if (B_integration_points.mesh_input == 1) result_services.read_nodes_for_B_integration();
   FREE(&Binteg, "Binteg");
   Binteg = real_allocate(3ul * (unsigned long)B_integration_points.no_points, "Binteg");
}

void free_B_integration() { FREE(&Binteg, "Binteg"); }

void allocate_heat_and_force_arrays() {
   allocate_heat_arrays();
   allocate_force_arrays();
   allocate_nodal_forces();
}

void free_heat_and_force_arrays() {
   free_result_arrays();
   free_nodal_forces();
}
