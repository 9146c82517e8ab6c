// output/field_post.cpp
// The field post files of one output step: flux density, current density,
// electric field, magnetization and displacement, each an element block at
// the element centres and a node block of the plain node means, written
// through the writer table in the protocol every format follows. The
// source-field caches of the magnetic file live here too.
#include <cmath>
#include <vector>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "io/PLOVE_post.h"
#include "material/linear_property.h"
#include "material/material.h"
#include "matrix/gap_element.h"
#include "mesh/deformed_mesh.h"
#include "mesh/electric_field.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "mesh/meshed_model.h"
#include "mesh/plane.h"
#include "mesh/potentials_file.h"
#include "mesh/sliding_faces.h"
#include "mesh/surface_geometry.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "model/volume_domain.h"
#include "motion/motion.h"
#include "boundary/impedance_boundary.h"
#include "output/energy.h"
#include "output/thin_conductor.h"
#include "output/post_file.h"
#include "output/scalar_results.h"
#include "output/time_differentiation.h"
#include "output/transient_output_fft_control.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "source/coil_block.h"
#include "source/coil_kernels.h"
#include "source/source_current_density.h"
#include "source/source_fields.h"
#include "utility/allocate.h"
#include "utility/allocate_on_threads.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/processor_load.h"

namespace {

// The magnetic energy density of an element (J/m^3), for MAGNETIC 11.
double energy_density_of(const _V_ELEMENT *e) {
   double energy = 0.0, co_energy = 0.0;
   magnetic_energy_in_a_element(e, &energy, &co_energy);
   return energy / e->volume;
}

enum { PLOVE_FORMAT = 4 };
enum {
   CURRENT_ELEMENTS = 1, CURRENT_NODES = 2, B_ELEMENTS = 3, B_NODES = 4, MAGNETIZATION_CODE = 5,
   DISPLACEMENT_CODE = 10, SURFACE_CURRENT_ELEMENTS = 11, SURFACE_CURRENT_NODES = 12,
   E_ELEMENTS = 17, E_NODES = 18,
};
// The codes of the PLOVE blocks of the flux, of Q and of the electric
// potential.
enum { FLUX_NODES = 101, Q_ELEMENTS = 102, Q_NODES = 103, V_NODES = 107 };
const double NOT_COMPUTED = 9.99e11;   // marks a cache entry still to be computed

double magnitude(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

int volume_type_code(const _V_ELEMENT *e) {
   return e->type->no_nodes + (post_data_file == PLOVE_FORMAT ? 300 : 0);
}
int surface_type_code(const _S_ELEMENT *s) {
   return s->type->no_nodes + (post_data_file == PLOVE_FORMAT ? 200 : 0);
}

// A vector of a turning mesh is written in the global frame: turned by
// the motion of the element's (node's) mesh.
void rotate_by_motion(double *v, const _V_ELEMENT *e) { vector_rotation_at_element(v, e); }
void rotate_by_motion(double *v, const _NODE *node) { vector_rotation_at_node(v, node); }

// ---- source-field caches

struct _SOURCE_CACHE {
   double *B;   // 3 per entry
   int     no_entries;
   double  stored_time;
   int     stored_reset;   // reset_time when filled
};
_SOURCE_CACHE element_centre_cache = {nullptr, 0, 0.0, 0}, node_cache = {nullptr, 0, 0.0, 0};

void fill_with_marker(double *B, int no_entries) {
   for (int k = 0; k < no_entries; k++) B[3 * k] = NOT_COMPUTED;
}

// A cache is filled on the run's threads: its pages are made and cleared
// there too, not one by one on the calling thread.
double *new_cache_values(int no_entries, const char *label) {
   return static_cast<double *>(CALLOC_ON_THREADS(3 * (unsigned long)no_entries, sizeof(double),
                                                  no_parallel_calculation, label));
}

void renew_cache(_SOURCE_CACHE *cache, int no_entries, double time, const char *label) {
   if (cache->B == nullptr || cache->no_entries != no_entries) {
      FREE(&cache->B, label);
      cache->B = new_cache_values(no_entries, label);
      cache->no_entries = no_entries;
   } else if (time == cache->stored_time && reset_time == cache->stored_reset) {
      return;
   }
   fill_with_marker(cache->B, no_entries);
   cache->stored_time = time;
   cache->stored_reset = reset_time;
}

bool source_selected(const _EXTERNAL_FIELD *source, int kind, int mode) {
   if (mode == 2) return true;
   const bool same = (int)source->potential_region == kind;
   return mode == 0 ? same : !same;
}

template <typename VISIT>
void for_each_COIL_source(VISIT visit) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE &s = field_sources.data[k];
      if (s.source_type == COIL_SOURCE) visit(s, static_cast<_EXTERNAL_FIELD *>(s.field));
   }
}

// The unit field of the source at the node: stored per node unless the
// coils move, when it changes with every step.
void unit_field_at_node(_EXTERNAL_FIELD *source, const _NODE *node, double B[3]) {
   if (calculation.coil_motion != 0) {
      B_source_field_at_a_point(source, &node->x, B);
      return;
   }
   if (source->B_source_at_nodes == nullptr) {
      source->B_source_at_nodes = new_cache_values(no_nodes, "external->B_source_at_nodes");
      fill_with_marker(source->B_source_at_nodes, no_nodes);
   }
   double *stored = source->B_source_at_nodes + 3 * (node - nodes);
   if (stored[0] == NOT_COMPUTED) B_source_field_at_a_point(source, &node->x, stored);
   for (int k = 0; k < 3; k++) B[k] = stored[k];
}

// ---- the flux density

// The B blocks of a PLOVE step; the flux block only in a run of GEOMETRY 1
// or 2.
void PLOVE_B_step_end(FILE *file, double time) {
   const int g = geometry_2D.GEOMETRY;
   const _PLOVE_BLOCK elements = {B_ELEMENTS, PLOVE_ELEMENT_VECTOR, 0};
   const _PLOVE_BLOCK nodes = {B_NODES, PLOVE_NODE_VECTOR, 0};
   if (g == 1 || g == 2)
      PLOVE_write_step_end(file, time, {elements}, {nodes, {FLUX_NODES, PLOVE_NODE_SCALAR, 4}});
   else PLOVE_write_step_end(file, time, {elements}, {nodes});
}

bool option_has_flux_density(int option) {
   return option == 1 || option == -1 || option == 2 || option == 3 || option == 11;
}

// A MAGNETIC value that computes no B writes zeros; the check file says so
// once per run.
void warn_of_option_without_B(int option) {
   static bool warned = false;
   if (warned || option_has_flux_density(option)) return;
   warned = true;
   if (FILE *check = check_stream())
      fprintf(check, "*** warning: MAGNETIC option %d writes no flux density ***\n", option);
}

void add_scaled(double B[3], double scale, const double add[3]) {
   for (int k = 0; k < 3; k++) B[k] += scale * add[k];
}

// The element's centre value of the option from B of the solution there.
void element_centre_B(const _V_ELEMENT *e, double time, int option, const double solved[3],
                      double B[3]) {
   double source[3];
   B[0] = B[1] = B[2] = 0.0;
   if (option == 1 || option == 3 || option == 11 || option == -1) {
      for (int k = 0; k < 3; k++) B[k] = solved[k];
      if (option != -1 && e->rgn != 0) {
         calculate_external_source_B_at_element_center(time, e, source, 0);
         add_scaled(B, 1.0, source);
      } else if (option == -1) {
         calculate_external_source_B_at_element_center(time, e, source, 1);
         add_scaled(B, -1.0, source);
      }
   } else if (option == 2) {
      calculate_external_source_B_at_element_center(time, e, B, 2);
   }
}

// The element's contribution of the option to its node j.
void element_node_B(const _V_ELEMENT *e, int j, double time, int option, const double solved[3],
                    double B[3]) {
   const _NODE *node = e->nodes[j];
   const int    g = e->rgn;
   double       source[3];
   B[0] = B[1] = B[2] = 0.0;
   if (option == 1 || option == 11 || option == -1) {
      for (int k = 0; k < 3; k++) B[k] = solved[k];
      if (option != -1 && g != 0) {
         calculate_external_source_B_at_node(time, node, source, g, 0);
         add_scaled(B, 1.0, source);
      } else if (option == -1 && g == 0) {
         calculate_external_source_B_at_node(time, node, source, 0, 1);
         add_scaled(B, -1.0, source);
      }
   } else if (option == 2) {
      calculate_external_source_B_at_node(time, node, B, g, 2);
   }
}

// Whether the node values of the option add a coil field at the element's
// nodes.
bool node_B_has_source(const _V_ELEMENT *e, int option) {
   if (option == 2) return true;
   if (option == 1 || option == 11) return e->rgn != 0;
   return option == -1 && e->rgn == 0;
}

std::vector<int> output_nodes_with_source(int option) {
   std::vector<char> marked((size_t)no_nodes, 0);
   for (int i = 0; i < no_v_elements; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      if (!is_output_v_element(e) || !node_B_has_source(e, option)) continue;
      for (int j = 0; j < e->type->no_nodes; j++) marked[(size_t)(e->nodes[j] - nodes)] = 1;
   }
   std::vector<int> found;
   for (int k = 0; k < no_nodes; k++)
      if (marked[(size_t)k]) found.push_back(k);
   return found;
}

// The coil field at the element centres and nodes is the cost of a walk
// over B: the caches it reads are filled first on PARALLEL_NO threads, each
// entry by one thread and by the function that fills it in the walk, so the
// walk reads the values one thread would have computed. (Moving coils keep
// no node cache: their node values stay with the walk.)
void fill_source_caches(double time, int option, bool centres, bool at_nodes) {
   const int        threads = no_parallel_calculation > 0 ? no_parallel_calculation : 1;
   const _HELD_COIL_MESSAGES held;
   if (centres) {
      renew_cache(&element_centre_cache, no_v_elements, time, "B_source_at_element_centers");
      const double no_solution[3] = {0.0, 0.0, 0.0};
#pragma omp parallel for schedule(dynamic, 16) num_threads(working_team(threads))
      for (int i = 0; i < no_v_elements; i++) {
         const _V_ELEMENT *e = &v_elements[i];
         double            B[3];
         if (is_output_v_element(e)) element_centre_B(e, time, option, no_solution, B);
      }
   }
   if (!at_nodes || calculation.coil_motion != 0) return;
   const std::vector<int> found = output_nodes_with_source(option);
   if (found.empty()) return;
   for_each_COIL_source([](const _FIELD_SOURCE &, _EXTERNAL_FIELD *source) {
      double B[3];
      unit_field_at_node(source, &nodes[0], B);   // makes the source's node cache
   });
#pragma omp parallel for schedule(dynamic, 16) num_threads(working_team(threads))
   for (size_t k = 0; k < found.size(); k++)
      for_each_COIL_source([&](const _FIELD_SOURCE &, _EXTERNAL_FIELD *source) {
         double B[3];
         unit_field_at_node(source, &nodes[found[k]], B);
      });
}

// One walk over the output elements in array order: with centres, each
// element's centre value goes to centre(element, B); with sums, its node
// contributions are added to them. One evaluation of the element serves
// both.
// The solved B of the next batch of output elements from `from`, on the
// run's threads; returns where the walk goes on.
int solve_B_of_batch(int from, int option, bool centres, bool at_nodes,
                     std::vector<const _V_ELEMENT *> *batch,
                     std::vector<double[1 + MAX_V_ELEMENT_NODES][3]> *solved) {
   const size_t room = solved->size();
   batch->clear();
   int i = from;
   for (; i < no_v_elements && batch->size() < room; i++)
      if (is_output_v_element(&v_elements[i])) batch->push_back(&v_elements[i]);
   const bool centre_used = centres && (option == 1 || option == 3 || option == 11 || option == -1);
   const bool nodes_used = at_nodes && (option == 1 || option == 11 || option == -1);
   if (centre_used || nodes_used)
      B_at_centres_and_nodes(batch->data(), (int)batch->size(), centre_used, nodes_used,
                             solved->data(), no_parallel_calculation);
   return i;
}

template <typename CENTRE>
void walk_B(double time, int option, bool centres, _NODE_SUMS *sums, CENTRE centre) {
   fill_source_caches(time, option, centres, sums != nullptr);
   // The solved B of a batch is found on the threads; the values of the
   // option, the records and the node sums then follow in element order.
   std::vector<const _V_ELEMENT *>                   batch;
   // Each batch ends at a join of the team (see utility/ordered_parallel.h):
   // batches of about 8 MB keep the joins few.
   std::vector<double[1 + MAX_V_ELEMENT_NODES][3]> solved(12288);
   for (int i = 0; i < no_v_elements;) {
      i = solve_B_of_batch(i, option, centres, sums != nullptr, &batch, &solved);
      for (size_t k = 0; k < batch.size(); k++) {
         const _V_ELEMENT *e = batch[k];
         if (centres) {
            double B[3];
            element_centre_B(e, time, option, solved[k][0], B);
            centre(e, B);
         }
         if (sums == nullptr) continue;
         for (int j = 0; j < e->type->no_nodes; j++) {
            double B[3];
            element_node_B(e, j, time, option, solved[k][1 + j], B);
            node_sums_add(sums, (int)(e->nodes[j] - nodes), B);
         }
      }
   }
}

// The element record of B, gathered for writing, or the table line of
// option 3 (written at once).
void write_B_element(FILE *file, _VALUE_RECORDS *records, const _V_ELEMENT *e, int option,
                     int components, const double B[3]) {
   double values[5] = {B[0], B[1], B[2], 0.0, 0.0};
   if (post_file_out.POST_FFT == 0) rotate_by_motion(values, e);
   post_system_components(values, e->center);
   if (option == 11) values[4] = energy_density_of(e);
   values[3] = magnitude(values);
   if (option == 3) {
      double row[7] = {e->center[0], e->center[1], e->center[2], values[0], values[1], values[2],
                       values[3]};
      output_file_type.write_elem_data(file, e->number, e->material->id, 7, row, 1);
   } else {
      value_records_add(records, e->number, components, values, volume_type_code(e));
      if (records->numbers.size() >= 16384) value_records_write(file, records);
   }
}

// The edge potential of a two-dimensional run at the end nodes of its
// edges, later edges overwriting earlier ones.
void fill_node_flux(double *flux) {
   for (int i = 0; i < no_nodes; i++) flux[i] = 0.0;
   for (int i = 0; i < no_edges; i++) {
      const _EDGE *edge = &edges[i];
      if (edge->Bn0) continue;
      double value = A_on_an_edge(0, edge);
      if (!edge->total) value += source_A_on_an_edge(edge);
      flux[edge->start - nodes] = flux[edge->end - nodes] = value;
   }
}

void project_on_Ht0_planes(const _NODE *node, double B[3]) {
   if (!node->Ht0 || Ht0_planes == nullptr) return;
   for (int k = 0; k < Ht0_planes->no_planes; k++) {
      const _PLANE &p = Ht0_planes->planes[k];
      if (!point_on_plane(&node->x, &p)) continue;
      const double n[3] = {p.CX, p.CY, p.CZ};
      const double Bn = B[0] * n[0] + B[1] * n[1] + B[2] * n[2];
      for (int c = 0; c < 3; c++) B[c] = Bn * n[c];
   }
}

// B of every output element at each of its nodes, into the node sums.
void add_node_B(_NODE_SUMS *sums, double time, int option) {
   walk_B(time, option, false, sums, [](const _V_ELEMENT *, const double *) {});
}

// |B| of the node mean, projected on the tangential-H-zero planes; false
// for a node without contributions.
bool node_B_magnitude(const _NODE_SUMS *sums, int i, double *size) {
   double B[3];
   if (!node_sums_mean(sums, i, B)) return false;
   project_on_Ht0_planes(&nodes[i], B);
   *size = magnitude(B);
   return true;
}

void write_B_nodes(FILE *file, int step, double time, int components, const _NODE_SUMS *sums) {
   const _FILE_TYPE &t = output_file_type;
   double           *flux = nullptr;
   if (components == 5) {
      flux = real_allocate((unsigned long)no_nodes, "flux_at_nodes");
      fill_node_flux(flux);
   }
   t.write_nval_header(file, step, B_NODES, time, "NODE - BX, BY, BZ, |B|, FLUX", components);
   _VALUE_RECORDS records;
   records.nodes = true;
   for (int i = 0; i < no_nodes; i++) {
      double values[5];
      if (!node_sums_mean(sums, i, values)) continue;
      project_on_Ht0_planes(&nodes[i], values);
      values[3] = magnitude(values);
      if (post_file_out.POST_FFT == 0) rotate_by_motion(values, &nodes[i]);
      post_system_components(values, &nodes[i].x);
      if (components == 5) values[4] = flux[i];
      value_records_add(&records, nodes[i].number, components, values);
      if (records.numbers.size() >= 16384) value_records_write(file, &records);
   }
   value_records_write(file, &records);
   t.write_terminator2(file);
   FREE(&flux, "flux_at_nodes");
}

// The gaps of the output surface materials, in gap order.
template <typename VISIT>
void for_each_output_gap(VISIT visit) {
   for (int g = 0; g < no_gap_elements; g++) {
      const _GAP_ELEMENT *gap = &gap_elements[g];
      if (gap->s_element->material->flags & SMAT_POST_OUTPUT) visit(g, gap);
   }
}

// The flux density in a gap at the centre of its surface element: normal
// to the gap, from its own edges, whatever the option.
void B_at_gap_centre(const _GAP_ELEMENT *gap, double B[3]) {
   const double *centre = gap->s_element->type->center;
   B_in_a_gap_element(gap, centre[0], centre[1], B);
}

// The gaps' records of the magnetic file.
void write_B_gap_elements(FILE *file, int components) {
   for_each_output_gap([&](int, const _GAP_ELEMENT *gap) {
      const _S_ELEMENT      *s = gap->s_element;
      const _S_ELEMENT_TYPE *kind = s->type;
      double values[5] = {0, 0, 0, 0, 0};
      B_at_gap_centre(gap, values);
      double N[MAX_S_NODES], centre[3] = {0, 0, 0};
      kind->nodal_shape_functions_fn(kind->center[0], kind->center[1], N);
      for (int a = 0; a < kind->no_nodes; a++) {
         centre[0] += N[a] * s->nodes[a]->x;
         centre[1] += N[a] * s->nodes[a]->y;
         centre[2] += N[a] * s->nodes[a]->z;
      }
      post_system_components(values, centre);
      values[3] = magnitude(values);
      output_file_type.write_eval_data(file, s->number, components, values,
                                       kind->no_nodes + (post_data_file == PLOVE_FORMAT ? 200 : 0));
   });
}

// The element block (or the table of option 3) and the node block of one
// step, from one walk over the elements.
void write_B_blocks(FILE *file, int step, double time, int option, int element_components,
                    int node_components) {
   const _FILE_TYPE &t = output_file_type;
   const bool        element_block = post_file_out.ELEM_OUT != 0;
   const bool        node_block = post_file_out.NODE_OUT != 0 && option != 3;
   if (element_block && option != 3)
      t.write_eval_header(file, step, B_ELEMENTS, time, "ELEMENT - BX, BY, BZ, |B|",
                          element_components);
   _NODE_SUMS sums = {};
   if (node_block) node_sums_create(&sums, no_nodes, 3, "B_at_nodes");
   _VALUE_RECORDS records;
   walk_B(time, option, element_block, node_block ? &sums : nullptr,
          [&](const _V_ELEMENT *e, const double *B) {
             write_B_element(file, &records, e, option, element_components, B);
          });
   value_records_write(file, &records);
   if (element_block) {
      if (option == 3) {
         fputc('\n', file);
      } else {
         write_B_gap_elements(file, element_components);
         t.write_terminator2(file);
      }
   }
   if (!node_block) return;
   write_B_nodes(file, step, time, node_components, &sums);
   node_sums_free(&sums);
}

// ---- the current density

bool conductor_source_covers(const _MAT_PROPERTY *material) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &s = field_sources.data[k];
      const auto *domains = static_cast<const _VOLUME_DOMAINS *>(s.field);
      if (s.source_type == ELMCUR_SOURCE || s.source_type == SDEFCOIL_SOURCE ||
          s.source_type == PHICOIL_SOURCE) {
         if (in_domains(domains, material) != nullptr) return true;
      } else if (s.source_type == DCCURR_SOURCE) {
         if (in_domains_DC_current(domains, material) != nullptr) return true;
      }
   }
   return false;
}

// J and Q at a local point; false when the point has no current density.
bool current_density_at(const _V_ELEMENT *e, const double local[3], double J[3], double *Q) {
   const _MAT_PROPERTY *m = e->material;
   if (conductor_source_covers(m)) {   // the sources' current alone, never the eddy current
      current_density_of_field_sources(const_cast<_V_ELEMENT *>(e), local[0], local[1], local[2],
                                       0.0, J, Q);
      return true;
   }
   if (m->sigma != nullptr && (calculation.STATIC == 0 || calculation.STEADY_CURRENT != 0)) {
      J_and_Q_in_a_v_element(e, local[0], local[1], local[2], J, Q);
      return true;
   }
   if (calculation.STATIC != 0 && calculation.static_type == 2) {
      current_density_electro_static(e, local[0], local[1], local[2], J, Q);
      return true;
   }
   return false;
}

bool thin_conductors_written() {
   return no_thin_conductor_elements != 0 && calculation.STATIC == 0;
}

// ---- spectra of one harmonic order

// One part (0 real, 1 imaginary) of the order's complex harmonics, one
// (re, im) pair per unknown, as the solution, with the source potentials
// of the sources' present amplitudes.
void load_harmonic_part(const double *c, int part) {
   for (int u = 0; u < total_no_unknowns; u++) solution[u] = c[2 * u + part];
   totaling_A_source(A_source, no_source_variables);
}

// The same part as the time derivative of the solution: each unknown's
// rate is -omega times that part of its harmonic.
void load_harmonic_rate(const double *c, int part, double omega) {
   for (int u = 0; u < total_no_unknowns; u++) t_dot_of_solution[u] = -omega * c[2 * u + part];
}

// The spectrum value of a quantity whose two parts have sizes a and b.
double amplitude(double a, double b) { return std::sqrt(a * a + b * b); }

}  // namespace

void calculate_external_source_B_at_element_center(double time, const _V_ELEMENT *element,
                                                   double B[3], int mode) {
   renew_cache(&element_centre_cache, no_v_elements, time, "B_source_at_element_centers");
   double *stored = element_centre_cache.B + 3 * (element - v_elements);
   if (stored[0] == NOT_COMPUTED) {
      stored[0] = stored[1] = stored[2] = 0.0;
      for_each_COIL_source([&](const _FIELD_SOURCE &s, const _EXTERNAL_FIELD *external) {
         if (!source_selected(external, element->rgn, mode)) return;
         double unit[3];
         B_source_field_at_a_point(external, element->center, unit);
         add_scaled(stored, s.amplitude, unit);
      });
   }
   for (int k = 0; k < 3; k++) B[k] = stored[k];
}

void calculate_external_source_B_at_node(double time, const _NODE *node, double B[3], int kind,
                                         int mode) {
   renew_cache(&node_cache, no_nodes, time, "B_source_at_nodes");
   double *stored = node_cache.B + 3 * (node - nodes);
   if (stored[0] == NOT_COMPUTED) {
      stored[0] = stored[1] = stored[2] = 0.0;
      for_each_COIL_source([&](const _FIELD_SOURCE &s, _EXTERNAL_FIELD *external) {
         if (!source_selected(external, kind, mode)) return;
         double unit[3];
         unit_field_at_node(external, node, unit);
         add_scaled(stored, s.amplitude, unit);
      });
   }
   for (int k = 0; k < 3; k++) B[k] = stored[k];
}

void output_magnetic_file(FILE *file, int step, double time) {
   const _POST_FILE_OUT &p = post_file_out;
   const _FILE_TYPE     &t = output_file_type;
   const int             option = p.MAGNETIC;
   const int             element_components = option == 11 ? 5 : 4;
   const int             node_components = two_dimensional_run() ? 5 : 4;
   warn_of_option_without_B(option);
   if (option == 3) {
      fprintf(file, "Time, %12.5e\n", time);
      fputs("No,Prop.No,X(m),Y(m),Z(m),Bx(T),By(T),Bz(T),|B|(T),\n", file);
      write_B_blocks(file, step, time, option, element_components, node_components);
      fflush(file);
      return;
   }
   t.set_stored_area(no_v_elements + no_gap_elements, element_components, no_nodes,
                     node_components, p.ELEM_OUT, p.NODE_OUT);
   t.write_step(file, step, B_ELEMENTS, time);
   write_B_blocks(file, step, time, option, element_components, node_components);
   if (post_data_file == PLOVE_FORMAT) PLOVE_B_step_end(file, time);
   else t.post_data_output(file, step, "BMAG", 30, 2, time);
   fflush(file);
}

void output_magnetic_power_spectrum(FILE *file, int order, const double *c, double f) {
   const _POST_FILE_OUT &p = post_file_out;
   const _FILE_TYPE     &t = output_file_type;
   const int             option = p.MAGNETIC;
   warn_of_option_without_B(option);
   t.set_stored_area(no_v_elements + no_gap_elements, 1, no_nodes, 1, p.ELEM_OUT, p.NODE_OUT);
   t.write_step(file, order, B_ELEMENTS, f);
   if (p.ELEM_OUT != 0) {
      t.write_eval_header(file, order, B_ELEMENTS, f, "ELEMENT - BX, BY, BZ, |B|", 1);
      // |B| of the real part: the volume elements', then the gaps'.
      double *B_power =
          real_allocate((unsigned long)no_v_elements + (unsigned long)no_gap_elements + 1, "B_power");
      double *gap_power = B_power + no_v_elements;
      for (int part = 0; part < 2; part++) {
         load_harmonic_part(c, part);
         walk_B(f, option, true, nullptr, [&](const _V_ELEMENT *e, const double *B) {
            const long i = e - v_elements;
            if (part == 0) {
               B_power[i] = magnitude(B);
               return;
            }
            double value = amplitude(B_power[i], magnitude(B));
            t.write_eval_data(file, e->number, 1, &value, e->type->no_nodes);
         });
         for_each_output_gap([&](int g, const _GAP_ELEMENT *gap) {
            double B[3];
            B_at_gap_centre(gap, B);
            if (part == 0) {
               gap_power[g] = magnitude(B);
               return;
            }
            double value = amplitude(gap_power[g], magnitude(B));
            const _S_ELEMENT *s = gap->s_element;
            t.write_eval_data(file, s->number, 1, &value, s->type->no_nodes);
         });
      }
      FREE(&B_power, "B_power");
      t.write_terminator2(file);
   }
   if (p.NODE_OUT != 0) {
      _NODE_SUMS sums;
      node_sums_create(&sums, no_nodes, 3, "B_at_nodes");
      double *absB = real_allocate((unsigned long)no_nodes + 1, "absB");
      load_harmonic_part(c, 0);
      node_sums_clear(&sums);
      add_node_B(&sums, f, option);
      for (int i = 0; i < no_nodes; i++) node_B_magnitude(&sums, i, &absB[i]);
      load_harmonic_part(c, 1);
      node_sums_clear(&sums);
      add_node_B(&sums, f, option);
      t.write_nval_header(file, order, B_NODES, f, "NODE - BX, BY, BZ, |B|, FLUX", 1);
      for (int i = 0; i < no_nodes; i++) {
         double size;
         if (!node_B_magnitude(&sums, i, &size)) continue;
         double value = amplitude(absB[i], size);
         t.write_nval_data(file, nodes[i].number, 1, &value);
      }
      t.write_terminator2(file);
      FREE(&absB, "absB");
      node_sums_free(&sums);
   }
   t.post_data_output(file, order, "BMAG", 30, 2, f);
   fflush(file);
}

// The sheets' records of the current file: J, |J| and Q at the centre of
// each output sheet element, and their node values into the node sums.
static void write_sheet_currents(FILE *file, _NODE_SUMS *sums) {
   const _POST_FILE_OUT &p = post_file_out;
   for (int k = 0; k < no_input_s_elements; k++) {
      const _S_ELEMENT *s = &input_s_elements[k];
      if (!is_output_s_element(s, S_THIN_CONDUCTOR)) continue;
      double values[5];
      if (p.ELEM_OUT != 0) {
         J_and_Q_in_a_thin_conductor_element(s, s->type->center, values, &values[4]);
         double centre[3];
         position_in_s_element(s, s_nodal_shape_function, centre);
         post_system_components(values, centre);
         values[3] = magnitude(values);
         output_file_type.write_eval_data(file, s->number, 5, values, surface_type_code(s));
      }
      if (p.NODE_OUT == 0) continue;
      for (int j = 0; j < s->type->no_nodes; j++) {
         double J[4];
         J_and_Q_in_a_thin_conductor_element(s, s->type->node_local_coordinates[j], J, &J[3]);
         post_system_components(J, &s->nodes[j]->x);
         node_sums_add(sums, (int)(s->nodes[j] - nodes), J);
      }
   }
}

void output_current_file(FILE *file, int step, double time) {
   const _POST_FILE_OUT &p = post_file_out;
   const _FILE_TYPE     &t = output_file_type;
   const int node_components = calculation.STEADY_CURRENT != 0 && Phi_option != 0 ? 6 : 5;
   t.set_stored_area(no_v_elements + no_thin_conductor_elements, 5, no_nodes, node_components,
                     p.ELEM_OUT, p.NODE_OUT);
   t.write_step(file, step, CURRENT_ELEMENTS, time);
   if (p.ELEM_OUT != 0)
      t.write_eval_header(file, step, CURRENT_ELEMENTS, time, "ELEMENT - JX, JY, JZ, |J|, Q", 5);
   _NODE_SUMS sums = {};
   if (p.NODE_OUT != 0) node_sums_create(&sums, no_nodes, 4, "J_at_nodes");
   for (int i = 0; i < no_v_elements; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      if (!is_output_v_element(e)) continue;
      double values[5];
      if (p.ELEM_OUT != 0 && current_density_at(e, e->type->center, values, &values[4])) {
         if (p.POST_FFT == 0) rotate_by_motion(values, e);
         post_system_components(values, e->center);
         values[3] = magnitude(values);
         t.write_eval_data(file, e->number, 5, values, volume_type_code(e));
      }
      if (p.NODE_OUT == 0) continue;
      for (int j = 0; j < e->type->no_nodes; j++) {
         double J[4];
         if (!current_density_at(e, e->type->node_local_coordinates[j], J, &J[3])) continue;
         if (p.POST_FFT == 0) rotate_by_motion(J, e);
         post_system_components(J, &e->nodes[j]->x);
         node_sums_add(&sums, (int)(e->nodes[j] - nodes), J);
      }
   }
   if (thin_conductors_written()) write_sheet_currents(file, &sums);
   if (p.ELEM_OUT != 0) t.write_terminator2(file);
   if (p.NODE_OUT != 0) {
      t.write_nval_header(file, step, CURRENT_NODES, time, "NODE - JX, JY, JZ, |J|, Q",
                          node_components);
      for (int i = 0; i < no_nodes; i++) {
         double mean[4];
         if (!node_sums_mean(&sums, i, mean)) continue;
         double values[6] = {mean[0], mean[1], mean[2], magnitude(mean), mean[3], 0.0};
         if (node_components == 6) values[5] = V_at_a_node(&nodes[i], 0);
         t.write_nval_data(file, nodes[i].number, node_components, values);
      }
      t.write_terminator2(file);
      node_sums_free(&sums);
   }
   if (post_data_file == PLOVE_FORMAT)
      PLOVE_write_step_end(file, time,
                           {{CURRENT_ELEMENTS, PLOVE_ELEMENT_VECTOR, 0},
                            {Q_ELEMENTS, PLOVE_ELEMENT_SCALAR, 4}},
                           {{CURRENT_NODES, PLOVE_NODE_VECTOR, 0}, {Q_NODES, PLOVE_NODE_SCALAR, 4}});
   else t.post_data_output(file, step, "CURR", 10, 2, time);
   fflush(file);
}

// One pass of the spectrum over the sheets: the real pass keeps |J| of
// each sheet record, the imaginary pass writes the amplitudes.
static void sheet_current_magnitudes(FILE *file, int part, double *J_power, _NODE_SUMS *sums) {
   const _POST_FILE_OUT &p = post_file_out;
   int                   k = 0;
   for (int i = 0; i < no_input_s_elements; i++) {
      const _S_ELEMENT *s = &input_s_elements[i];
      if (s->property != S_THIN_CONDUCTOR) continue;
      const int record = k++;
      if (!is_output_s_element(s, S_THIN_CONDUCTOR)) continue;
      double J[4];
      if (p.ELEM_OUT != 0) {
         J_and_Q_in_a_thin_conductor_element(s, s->type->center, J, &J[3]);
         if (part == 0) {
            J_power[record] = magnitude(J);
         } else {
            double value = amplitude(J_power[record], magnitude(J));
            output_file_type.write_eval_data(file, s->number, 1, &value, s->type->no_nodes);
         }
      }
      if (p.NODE_OUT == 0) continue;
      for (int j = 0; j < s->type->no_nodes; j++) {
         J_and_Q_in_a_thin_conductor_element(s, s->type->node_local_coordinates[j], J, &J[3]);
         node_sums_add(sums, (int)(s->nodes[j] - nodes), J);
      }
   }
}

void output_current_power_spectrum(FILE *file, int order, const double *c, double f) {
   const _POST_FILE_OUT &p = post_file_out;
   const _FILE_TYPE     &t = output_file_type;
   const double          omega = 2.0 * M_PI * f;
   t.set_stored_area(no_v_elements + no_thin_conductor_elements, 1, no_nodes, 1, p.ELEM_OUT,
                     p.NODE_OUT);
   t.write_step(file, order, CURRENT_ELEMENTS, f);
   if (p.ELEM_OUT != 0)
      t.write_eval_header(file, order, CURRENT_ELEMENTS, f, "ELEMENT - JX, JY, JZ, |J|, Q", 1);
   // The sizes of the real part, per element and per node. Both parts
   // apply the same rule to the same elements, so the entries pair up.
   double *J_power = real_allocate((unsigned long)(no_v_elements + no_thin_conductor_elements) + 1,
                                   "J_power");
   double    *absJ = real_allocate((unsigned long)no_nodes + 1, "absJ");
   _NODE_SUMS sums = {};
   if (p.NODE_OUT != 0) node_sums_create(&sums, no_nodes, 4, "J_at_nodes");
   for (int part = 0; part < 2; part++) {
      load_harmonic_rate(c, part, omega);
      if (p.NODE_OUT != 0) node_sums_clear(&sums);
      for (int i = 0; i < no_v_elements; i++) {
         const _V_ELEMENT *e = &v_elements[i];
         if (!is_output_v_element(e)) continue;
         double J[4];
         if (p.ELEM_OUT != 0 && current_density_at(e, e->type->center, J, &J[3])) {
            if (part == 0) {
               J_power[i] = magnitude(J);
            } else {
               double value = amplitude(J_power[i], magnitude(J));
               t.write_eval_data(file, e->number, 1, &value, e->type->no_nodes);
            }
         }
         if (p.NODE_OUT == 0) continue;
         for (int j = 0; j < e->type->no_nodes; j++)
            if (current_density_at(e, e->type->node_local_coordinates[j], J, &J[3]))
               node_sums_add(&sums, (int)(e->nodes[j] - nodes), J);
      }
      if (thin_conductors_written())
         sheet_current_magnitudes(file, part, J_power + no_v_elements, &sums);
      if (part == 1 || p.NODE_OUT == 0) continue;
      for (int i = 0; i < no_nodes; i++) {
         double mean[4];
         if (node_sums_mean(&sums, i, mean)) absJ[i] = magnitude(mean);
      }
   }
   if (p.ELEM_OUT != 0) t.write_terminator2(file);
   if (p.NODE_OUT != 0) {
      t.write_nval_header(file, order, CURRENT_NODES, f, "NODE - JX, JY, JZ, |J|, Q", 1);
      for (int i = 0; i < no_nodes; i++) {
         double mean[4];
         if (!node_sums_mean(&sums, i, mean)) continue;
         double value = amplitude(absJ[i], magnitude(mean));
         t.write_nval_data(file, nodes[i].number, 1, &value);
      }
      t.write_terminator2(file);
      node_sums_free(&sums);
   }
   FREE(&J_power, "J_power");
   FREE(&absJ, "absJ");
   t.post_data_output(file, order, "CURR", 10, 2, f);
   fflush(file);
}

void output_surface_current_file(FILE *file, int step, double time, double omega) {
   if (no_impedance_elements == 0) return;
   const _POST_FILE_OUT &p = post_file_out;
   const _FILE_TYPE     &t = output_file_type;
   t.set_stored_area(no_impedance_elements, 4, no_nodes, 4, p.ELEM_OUT, p.NODE_OUT);
   t.write_step(file, step, SURFACE_CURRENT_ELEMENTS, time);
   if (p.ELEM_OUT != 0)
      t.write_eval_header(file, step, SURFACE_CURRENT_ELEMENTS, time, "ELEMENT - JX, JY, JZ, |J|", 4);
   _NODE_SUMS sums = {};
   if (p.NODE_OUT != 0) node_sums_create(&sums, no_nodes, 3, "J_at_nodes");
   for (int i = 0; i < no_input_s_elements; i++) {
      _S_ELEMENT *s = &input_s_elements[i];
      if (!is_output_s_element(s, S_IMPEDANCE)) continue;
      if (p.ELEM_OUT != 0) {
         double values[4];
         J_in_an_impedance_element(omega, s, s->type->center, values);
         double centre[3];
         global_position_in_s_element(s, centre);
         post_system_components(values, centre);
         values[3] = magnitude(values);
         t.write_eval_data(file, s->number, 4, values, surface_type_code(s));
      }
      if (p.NODE_OUT == 0) continue;
      for (int j = 0; j < s->type->no_nodes; j++) {
         double J[3];
         J_in_an_impedance_element(omega, s, s->type->node_local_coordinates[j], J);
         post_system_components(J, &s->nodes[j]->x);
         node_sums_add(&sums, (int)(s->nodes[j] - nodes), J);
      }
   }
   if (p.ELEM_OUT != 0) t.write_terminator2(file);
   if (p.NODE_OUT != 0) {
      t.write_nval_header(file, step, SURFACE_CURRENT_NODES, time, "NODE - JX, JY, JZ, |J|", 4);
      for (int i = 0; i < no_nodes; i++) {
         double mean[3];
         if (!node_sums_mean(&sums, i, mean)) continue;
         double values[4] = {mean[0], mean[1], mean[2], magnitude(mean)};
         t.write_nval_data(file, nodes[i].number, 4, values);
      }
      t.write_terminator2(file);
      node_sums_free(&sums);
   }
   if (post_data_file == PLOVE_FORMAT)
      PLOVE_write_step_end(file, time, {{SURFACE_CURRENT_ELEMENTS, PLOVE_ELEMENT_VECTOR, 0}},
                           {{SURFACE_CURRENT_NODES, PLOVE_NODE_VECTOR, 0}});
   else t.post_data_output(file, step, "SCUR", 110, 2, time);
   fflush(file);
}

void output_electric_file(FILE *file, int step, double time) {
   const _POST_FILE_OUT &p = post_file_out;
   const _FILE_TYPE     &t = output_file_type;
   t.set_stored_area(no_v_elements, 4, no_nodes, 5, p.ELEM_OUT, p.NODE_OUT);
   t.write_step(file, step, E_ELEMENTS, time);
   // E and D at a local point; D at the element centre's position.
   auto E_and_D = [](const _V_ELEMENT *e, const double *local, double E[3], double D[3]) {
      E_in_a_v_element(e, local[0], local[1], local[2], E);
      tensor_vector(e->material->eps, E, e->center, D);
   };
   const bool D_wanted = p.E == 1;
   if (p.ELEM_OUT != 0) {
      t.write_eval_header(file, step, E_ELEMENTS, time, "ELEMENT - EX, EY, EZ, |E|", 4);
      for (int i = 0; i < no_v_elements; i++) {
         const _V_ELEMENT *e = &v_elements[i];
         if (!is_output_v_element(e)) continue;
         double E[3], D[3];
         E_and_D(e, e->type->center, E, D);
         const double *shown = D_wanted ? D : E;
         double values[5] = {shown[0], shown[1], shown[2], magnitude(shown),
                             (D[0] * E[0] + D[1] * E[1] + D[2] * E[2]) / 2.0};
         t.write_eval_data(file, e->number, 5, values, volume_type_code(e));
      }
      t.write_terminator2(file);
   }
   if (p.NODE_OUT != 0) {
      _NODE_SUMS sums;
      node_sums_create(&sums, no_nodes, 6, "E_at_nodes");
      for (int i = 0; i < no_v_elements; i++) {
         const _V_ELEMENT *e = &v_elements[i];
         if (!is_output_v_element(e)) continue;
         for (int j = 0; j < e->type->no_nodes; j++) {
            double ED[6];
            E_and_D(e, e->type->node_local_coordinates[j], ED, ED + 3);
            node_sums_add(&sums, (int)(e->nodes[j] - nodes), ED);
         }
      }
      t.write_nval_header(file, step, E_NODES, time, "NODE - EX, EY, EZ, |E|, PHI", 5);
      for (int i = 0; i < no_nodes; i++) {
         double mean[6];
         if (!node_sums_mean(&sums, i, mean)) continue;
         const double *shown = D_wanted ? mean + 3 : mean;
         double values[5] = {shown[0], shown[1], shown[2], magnitude(shown),
                             V_at_a_node(&nodes[i], 0)};
         t.write_nval_data(file, nodes[i].number, 5, values);
      }
      t.write_terminator2(file);
      node_sums_free(&sums);
   }
   if (post_data_file == PLOVE_FORMAT)
      PLOVE_write_step_end(file, time, {{E_ELEMENTS, PLOVE_ELEMENT_VECTOR, 0}},
                           {{E_NODES, PLOVE_NODE_VECTOR, 0}, {V_NODES, PLOVE_NODE_SCALAR, 4}});
   else t.post_data_output(file, step, "ELEC", 170, 2, time);
   fflush(file);
}

void output_magnetization_file(FILE *file, int step, double time) {
   const _POST_FILE_OUT &p = post_file_out;
   const _FILE_TYPE     &t = output_file_type;
   const int             kind = p.MAGNETIZATION;
   const int             components = kind == 2 || kind == 3 ? 3 : 4;
   t.set_stored_area(no_v_elements, components, 0, 0, p.ELEM_OUT, p.NODE_OUT);
   t.write_step(file, step, MAGNETIZATION_CODE, time);
   if (p.ELEM_OUT != 0) {
      t.write_eval_header(file, step, MAGNETIZATION_CODE, time, "MAGNETIZATION - MX, MY, MZ, |M|",
                          components);
      for (int i = 0; i < no_v_elements; i++) {
         const _V_ELEMENT *e = &v_elements[i];
         if (!is_output_v_element(e) || e->material->source_type != 2) continue;
         double M[4];
         element_magnetization(e, M);
         if (kind == -1 || kind == 1) {
            if (p.POST_FFT == 0) rotate_by_motion(M, e);
            post_system_components(M, e->center);
         }
         if (kind == 2 && M[0] == 0.0) continue;
         M[3] = magnitude(M);
         t.write_eval_data(file, e->number, components, M, volume_type_code(e));
      }
      t.write_terminator2(file);
   }
   if (post_data_file == PLOVE_FORMAT) PLOVE_magnetization(file, time);
   else t.post_data_output(file, step, "MAGNET", 50, 2, time);
   fflush(file);
}

// The motion of rotor mesh k (from 1), null when the set has no such mesh.
const _MOTION *motion_of_rotor_mesh(int k) {
   const _MESHED_MODEL *m = global_model;
   for (int i = 0; m != nullptr && i < k; i++) m = m->next;
   return m != nullptr ? m->motion : nullptr;
}

// The motion a coil moves with: its own under a global motion (MOTION 1 or
// 4), else that of the rotor mesh it lies in; none for a coil that stands.
bool coil_moves(const _FIELD_SOURCE &s, const _MOTION **motion) {
   if (calculation.coil_motion != 0) {
      *motion = static_cast<const _EXTERNAL_FIELD *>(s.field)->motion;
      return true;
   }
   if (s.in_rotor == 0 || calculation.rotor_motion == 0) return false;
   *motion = motion_of_rotor_mesh(s.in_rotor);
   return true;
}

// A coil that stands writes no records; its display nodes keep their
// numbers, so those of the later coils stay those of the geometry file.
void output_coil_displacement(FILE *file, _FILE_TYPE table) {
   if (field_sources.coil_present == 0) return;
   for_each_coil_display_node(global_model, [&](int number, const double *p, const _FIELD_SOURCE &s) {
      const _MOTION *motion = nullptr;
      if (!coil_moves(s, &motion)) return;
      double d[3];
      node_displacement_by_sliding(p, d, motion);
      table.write_disp_data(file, number, d);
   });
}

// The nodes of the output elements, and of the output sheets in runs whose
// sheets carry currents, marked once for the run; the count is that of the
// incidences, an upper bound of the nodes.
const std::vector<char> &displacement_nodes(int *count) {
   static std::vector<char> marks;
   static int               marked = 0;
   if (marks.empty()) {
      marks.assign((size_t)no_nodes, 0);
      auto mark = [](_NODE *const *element_nodes, int n) {
         for (int j = 0; j < n; j++) {
            const long k = element_nodes[j] - nodes;
            if (k >= 0 && k < no_nodes) marks[(size_t)k] = 1;
            marked++;
         }
      };
      for (int i = 0; i < no_v_elements; i++) {
         const _V_ELEMENT *e = &v_elements[i];
         if (is_output_v_element(e)) mark(e->nodes, e->type->no_nodes);
      }
      for (int i = 0; no_thin_conductor_elements > 0 && calculation.STATIC == 0 &&
                      i < no_input_s_elements;
           i++) {
         const _S_ELEMENT *s = &input_s_elements[i];
         if (is_output_s_element(s, S_THIN_CONDUCTOR)) mark(s->nodes, s->type->no_nodes);
      }
   }
   *count = marked;
   return marks;
}

// The motion across the sliding surface: the first rotor mesh's for a node
// of the stator, the stator's for any other; none in a set of one mesh.
const _MOTION *stator_motion_of_node(const _NODE *node) {
   return node->mesh_index == 0 ? motion_of_rotor_mesh(1) : global_model->motion;
}

// DISP 1: each node of a moving mesh moves from its place in the input
// mesh to where the motion of its own mesh takes it. Any other DISP (-1):
// a node's displacement as seen from the other side of the sliding
// surface, against the motion there.
void output_mesh_displacement(FILE *file, const std::vector<char> &marks) {
   const bool own_motion = post_file_out.DISP == 1;
   for (int i = 0; i < no_nodes; i++) {
      if (marks[(size_t)i] == 0) continue;
      const _NODE   *node = &nodes[i];
      const _MOTION *motion = own_motion ? get_motion_of_node(node) : stator_motion_of_node(node);
      if (motion == nullptr) continue;
      const double p[3] = {node->x, node->y, node->z};
      double       d[3];
      if (own_motion) node_displacement_by_sliding(p, d, motion);
      else node_stator_displacement_by_sliding(p, d, motion);
      output_file_type.write_disp_data(file, node->number, d);
   }
}

// Each listed node of a deforming region moves from its place at the
// motion's POSITION0 to where the present position puts it.
static int deformed_node_count() {
   int count = 0;
   for (int k = 0; deformed_mesh != nullptr && k < no_motions; k++)
      if (deformed_mesh[k] != nullptr) count += deformed_mesh[k]->no_nodes;
   return count;
}

static void output_deformed_displacement(FILE *file) {
   for (int k = 0; deformed_mesh != nullptr && k < no_motions; k++) {
      const _DEFORMED_MESH *d = deformed_mesh[k];
      for (int i = 0; d != nullptr && i < d->no_nodes; i++) {
         const _NODE *node = d->nodes[i];
         double reference[3], moved[3];
         deformed_node_reference(d, i, reference);
         const double present[3] = {node->x, node->y, node->z};
         for (int c = 0; c < 3; c++) moved[c] = present[c] - reference[c];
         output_file_type.write_disp_data(file, node->number, moved);
      }
   }
}

void output_displacement_file(FILE *file, int step, double time) {
   const _POST_FILE_OUT &p = post_file_out;
   const _FILE_TYPE     &t = output_file_type;
   int coil_elements = 0, coil_nodes = 0, mesh_nodes = 0;
   count_coil_data(&coil_elements, &coil_nodes);
   const std::vector<char> &marks = displacement_nodes(&mesh_nodes);
   const bool deforms = calculation.deformed_motion != 0;
   const bool mesh_moves = calculation.motion != 0 && !deforms;
   const int  moving_nodes = deforms ? deformed_node_count() : mesh_moves ? mesh_nodes : 0;
   t.set_stored_area(0, 0, moving_nodes + coil_nodes, 3, p.ELEM_OUT, p.NODE_OUT);
   t.write_step(file, step, DISPLACEMENT_CODE, time);
   t.write_disp_header(file, step, DISPLACEMENT_CODE, time, "DISP - DX, DY, DZ, - NODAL", 3);
   if (deforms) output_deformed_displacement(file);
   if (mesh_moves) output_mesh_displacement(file, marks);
   output_coil_displacement(file, output_file_type);
   t.write_terminator2(file);
   if (post_data_file == PLOVE_FORMAT)
      PLOVE_write_step_end(file, time, {}, {{DISPLACEMENT_CODE, PLOVE_NODE_VECTOR, 0}});
   else t.post_data_output(file, step, "DISP", 100, 1, time);
   fflush(file);
}
