// source/source_current_density.cpp
// One walk over the table per point: each conductor kind evaluates its own
// density at the source's amplitude through its operation record, and the
// point's share of the loss goes to the source (and to the DCCURR part).
// The per-element passes integrate over the kind's own Gauss rule.
#include "source/source_current_density.h"

#include <cstdio>
#include <vector>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "element/gauss.h"
#include "json/libZDLOJson.h"
#include "material/linear_property.h"
#include "material/material.h"
#include "mesh/electric_field.h"
#include "mesh/field_values.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/volume_domain.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/solve_state.h"
#include "source/conduction_solve.h"
#include "source/conductor_sources.h"
#include "source/source_amplitudes.h"
#include "utility/files.h"

namespace {

bool is_current_carrying(const _FIELD_SOURCE &source) {
   switch (source.source_type) {
      case ELMCUR_SOURCE:
      case SDEFCOIL_SOURCE:
      case PHICOIL_SOURCE:
      case DCCURR_SOURCE: return true;
      default: return false;
   }
}

_VOLUME_DOMAINS *domains_of(const _FIELD_SOURCE &source) {
   return static_cast<_VOLUME_DOMAINS *>(source.field);
}

// One evaluation of a source in a domain at the point.
struct _EVALUATION {
   _FIELD_SOURCE    *source;
   _VOLUME_DOMAIN   *domain;
   _DC_CURRENT_PART *part;   // DCCURR only
};

// Calls visit(evaluation, code) for every source and domain that covers
// the element; DCCURR: the first part of the element's material per domain
// (all such parts with every_part).
template <typename VISIT>
void for_each_covering(const _V_ELEMENT *e, bool every_part, VISIT &&visit) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE &source = field_sources.data[k];
      if (!is_current_carrying(source) || source.field == nullptr) continue;
      _VOLUME_DOMAINS *domains = domains_of(source);
      for (int d = 0; d < domains->count; d++) {
         _VOLUME_DOMAIN *domain = &domains->domains[d];
         if (source.source_type != DCCURR_SOURCE) {
            if (domain->material != e->material) continue;
            const int code =
                source.source_type == ELMCUR_SOURCE ? ELMCUR_CURRENT : SDEFCOIL_OR_PHICOIL_CURRENT;
            visit(_EVALUATION{&source, domain, nullptr}, code);
            continue;
         }
         for (int p = 0; p < domain->no_parts; p++) {
            _DC_CURRENT_PART *part = &static_cast<_DC_CURRENT_PART *>(domain->data)[p];
            if (part->mat_property != e->material) continue;
            visit(_EVALUATION{&source, domain, part}, DC_CURRENT);
            if (!every_part) break;
         }
      }
   }
}

// J and q of one evaluation at the source's present amplitude.
void evaluate(const _EVALUATION &at, _V_ELEMENT *e, double u, double v, double w, double *J,
              double *q) {
   double T[MAX_V_ELEMENT_EDGES] = {};
   if (at.source->source_type == ELMCUR_SOURCE)
      T_potential_of_internal_current(static_cast<const _INTERNAL_CURRENT_REGION *>(at.domain->data),
                                      e, 1.0, T);
   at.source->operations->current_density(at.source, at.domain, at.source->amplitude, e, u, v, w,
                                          T, J, q, 1);
}

void add_loss(const _EVALUATION &at, double loss) {
   at.source->joule_loss += loss;
   if (at.part != nullptr) at.part->joule_loss += loss;
}

double determinant_at(const _V_ELEMENT *e, double u, double v, double w) {
   return Jacobian_and_rotations(e, u, v, w, rotations);
}

bool any_current_carrying() {
   for (int k = 0; k < field_sources.no_field_sources; k++)
      if (is_current_carrying(field_sources.data[k])) return true;
   return false;
}

bool any_loss() {
   for (int k = 0; k < field_sources.no_field_sources; k++)
      if (is_current_carrying(field_sources.data[k]) && field_sources.data[k].joule_loss != 0.0)
         return true;
   return false;
}

void clear_losses(bool parts_too) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE &source = field_sources.data[k];
      source.joule_loss = 0.0;
      if (!parts_too || source.source_type != DCCURR_SOURCE || source.field == nullptr) continue;
      for (int d = 0; d < domains_of(source)->count; d++) {
         _VOLUME_DOMAIN *domain = &domains_of(source)->domains[d];
         for (int p = 0; p < domain->no_parts; p++)
            static_cast<_DC_CURRENT_PART *>(domain->data)[p].joule_loss = 0.0;
      }
   }
}

FILE *listing() { return ffile_print_out != nullptr ? ffile_print_out->stream : nullptr; }

void print_header(FILE *out, const char *title) {
   fputs(title, out);
   fputs("        ID No.       Q (W)\n", out);
}

void print_source_line(FILE *out, const _FIELD_SOURCE &source, double loss) {
   fprintf(out, "         %4d      %11.4e\n", source.series_no, loss);
   _addZDLOJson_TagTag2ID("HEAT", "SOURCE", source.series_no, loss);
}

void print_part_lines(FILE *out, const _FIELD_SOURCE &source) {
   for (int d = 0; d < domains_of(source)->count; d++) {
      const _VOLUME_DOMAIN *domain = &domains_of(source)->domains[d];
      for (int p = 0; p < domain->no_parts; p++) {
         const _DC_CURRENT_PART &part = static_cast<const _DC_CURRENT_PART *>(domain->data)[p];
         fprintf(out, "       ( %4d )    %11.4e\n", part.part_no, part.joule_loss);
         _addZDLOJson_TagTag2ID("HEAT", "SOURCE", -part.part_no, part.joule_loss);
      }
   }
}

bool regularized(const _FIELD_SOURCE *source) {
   return (source->source_type == ELMCUR_SOURCE || source->source_type == SDEFCOIL_SOURCE) &&
          cg_iteration->regularization != 0;
}

void nodal_gradients_in_struct(_V_ELEMENT *e, double u, double v, double w,
                               V_ELEMENT_SHAPE_FUNCTION *s) {
   e->type->local_gradients_fn(u, v, w, s->local_gradients);
   v_jacobian_struct(e, u, v, w, s);
   gradient_func_of_v_element(e->type->no_nodes, s->local_gradients, s->xjacob, s->gradients);
}

double loss_density_of(const double *J, double sigma) {
   return sigma != 0.0 ? (J[0] * J[0] + J[1] * J[1] + J[2] * J[2]) / sigma : 0.0;
}

// The unit density, corrected when regularized, times the amplitude. The
// point's nodal gradients are in s when regularized.
void finish_geometric_density(const _EVALUATION &at, _V_ELEMENT *e,
                              const V_ELEMENT_SHAPE_FUNCTION *s, double sigma, double *J,
                              double *q) {
   if (regularized(at.source))
      regularization_current_from_gradients(at.source, e, s->gradients, 1.0, J);
   for (int c = 0; c < 3; c++) J[c] *= at.source->amplitude;
   *q = loss_density_of(J, sigma);
}

// What the evaluations at a point need of the element's geometry there:
// ELMCUR the curls of the edge functions, every other kind (and a
// regularized ELMCUR) the gradients of the nodal functions.
struct _GEOMETRY_NEEDS {
   bool rotations = false, gradients = false;
};

void add_needs(const _EVALUATION &at, _GEOMETRY_NEEDS *needs) {
   if (at.source->source_type != ELMCUR_SOURCE) {
      needs->gradients = true;
      return;
   }
   needs->rotations = true;
   if (regularized(at.source)) needs->gradients = true;
}

// The geometry of the point, once for all its evaluations; djacob always.
void point_geometry(_V_ELEMENT *e, double u, double v, double w, _GEOMETRY_NEEDS needs,
                    V_ELEMENT_SHAPE_FUNCTION *s) {
   if (!needs.rotations) {
      nodal_gradients_in_struct(e, u, v, w, s);
      return;
   }
   Jacobian_and_rotations_struct(e, u, v, w, s);
   if (needs.gradients)
      gradient_func_of_v_element(e->type->no_nodes, s->local_gradients, s->xjacob, s->gradients);
}

// J of one evaluation of an SDEFCOIL, PHICOIL or DCCURR source at its
// amplitude from the point's nodal gradients in s, and the loss density
// with the kind's conductivity.
void evaluate_from_gradients(const _EVALUATION &at, _V_ELEMENT *e, double u, double v, double w,
                             V_ELEMENT_SHAPE_FUNCTION *s, double *J, double *q) {
   const int    type = at.source->source_type;
   const double a = at.source->amplitude;
   J[0] = J[1] = J[2] = 0.0;
   *q = 0.0;
   if (type == SDEFCOIL_SOURCE) {
      const auto *part = static_cast<const _S_DEF_COIL_PART *>(at.domain->data);
      double      G1[3], G2[3];
      S_def_coil_potential_gradients(e, part, s->gradients, G1, G2);
      J[0] = G2[1] * G1[2] - G2[2] * G1[1];
      J[1] = G2[2] * G1[0] - G2[0] * G1[2];
      J[2] = G2[0] * G1[1] - G2[1] * G1[0];
      finish_geometric_density(at, e, s, part->sigma, J, q);
      return;
   }
   const int            n = e->type->no_nodes;
   const _VARIABLE_TYPE kind =
       type == DCCURR_SOURCE
           ? DC_CURRENT_NODE + at.domain->series_no
           : PHICOIL_NODE + static_cast<const _PHICOIL_PART *>(at.domain->data)->part_no;
   double E[3] = {0.0, 0.0, 0.0};
   for (int i = 0; i < n; i++) {
      const double phi = node_potential_of_kind(e->nodes[i]->potential, kind);
      for (int c = 0; c < 3; c++) E[c] -= a * phi * s->gradients[i][c];
   }
   if (type == PHICOIL_SOURCE) {
      const double sigma = static_cast<const _PHICOIL_PART *>(at.domain->data)->sigma;
      for (int c = 0; c < 3; c++) J[c] = E[c];
      if (sigma != 0.0) *q = (J[0] * J[0] + J[1] * J[1] + J[2] * J[2]) / sigma;
      return;
   }
   const _LinearProperty *sigma = e->material->sigma;
   if (sigma == nullptr) return;
   double position[3] = {0.0, 0.0, 0.0};
   if (sigma->cylindrical == 1) global_position_in_v_element_struct(e, u, v, w, position, s);
   tensor_vector(sigma, E, position, J);
   *q = J[0] * E[0] + J[1] * E[1] + J[2] * E[2];
}

// The evaluations that cover one element, found once for all the
// element's points. ELMCUR sources that carry their current between the
// same pair of faces share the kind's unit-current edge values and their
// curl at the point (a flow); each scales it by its own through current.
struct _FLOW {
   int    in_surface, out_surface;
   double T[MAX_V_ELEMENT_EDGES];
   double J[3];          // curl of T at the present point
   double J2;            // its square
   double J2_integral;   // the passes: J2 integrated over the element so far
};

struct _COVERING {
   _EVALUATION at;
   int         code;
   int         flow;        // ELMCUR: its face pair's flow; -1 regularized or another kind
   double      through;     // ELMCUR: the element's through current at amplitude 1
   double      resistivity; // ELMCUR: 1 / SIGMA, 0 for SIGMA 0
   double      loss;        // its share of the element's loss so far (the passes)
};

struct _ELEMENT_COVERINGS {
   std::vector<_COVERING> list;
   std::vector<_FLOW>     flows;   // the first no_flows are the element's
   size_t                 no_flows = 0;
   _GEOMETRY_NEEDS        needs;
};

// The flow of the region's face pair, added when new.
int flow_of(const _INTERNAL_CURRENT_REGION *region, const _V_ELEMENT *e,
            _ELEMENT_COVERINGS *coverings) {
   for (size_t f = 0; f < coverings->no_flows; f++)
      if (coverings->flows[f].in_surface == region->in_surface &&
          coverings->flows[f].out_surface == region->out_surface)
         return (int)f;
   if (coverings->flows.size() == coverings->no_flows) coverings->flows.emplace_back();
   _FLOW &flow = coverings->flows[coverings->no_flows];
   flow.in_surface = region->in_surface, flow.out_surface = region->out_surface;
   e->type->ELMCUR_T_potential(region->in_surface, region->out_surface, flow.T);
   return (int)coverings->no_flows++;
}

double through_current_of(const _INTERNAL_CURRENT_REGION *region, const _V_ELEMENT *e) {
   double through = 0.0;
   if (region->option == 1) {   // the entry-face area uses the shared surface scratch
#pragma omp critical(elmcur_entry_face)
      through = get_through_current(region, e, 1.0);
   } else {
      through = get_through_current(region, e, 1.0);   // stops when e cannot carry it
   }
   return through;
}

void add_covering(const _EVALUATION &at, int code, _V_ELEMENT *e,
                  _ELEMENT_COVERINGS *coverings) {
   _COVERING c = {at, code, -1, 0.0, 0.0, 0.0};
   if (at.source->source_type == ELMCUR_SOURCE) {
      const auto *region = static_cast<const _INTERNAL_CURRENT_REGION *>(at.domain->data);
      c.resistivity = region->sigma != 0.0 ? 1.0 / region->sigma : 0.0;
      c.through = through_current_of(region, e);
      c.flow = flow_of(region, e, coverings);
      if (regularized(at.source)) c.flow = -1 - c.flow;   // each corrects its own density
   }
   coverings->list.push_back(c);
   add_needs(at, &coverings->needs);
}

void collect_coverings(_V_ELEMENT *e, bool every_part, _ELEMENT_COVERINGS *coverings) {
   coverings->list.clear();
   coverings->no_flows = 0;
   coverings->needs = _GEOMETRY_NEEDS{};
   for_each_covering(e, every_part,
                     [&](const _EVALUATION &at, int code) { add_covering(at, code, e, coverings); });
}

// Which evaluations cover an element, and the tables of their flows,
// follow from its material and kind alone: the next element of the same
// pair takes them over, with the through currents that depend on its size
// (OPTION 1) made afresh.
void take_over_coverings(_V_ELEMENT *e, _ELEMENT_COVERINGS *coverings) {
   for (_COVERING &c : coverings->list) {
      if (c.at.source->source_type != ELMCUR_SOURCE) continue;
      const auto *region = static_cast<const _INTERNAL_CURRENT_REGION *>(c.at.domain->data);
      if (region->option == 1) c.through = through_current_of(region, e);
   }
}

// The geometry of the point and the curls of the element's flows there.
void covered_point_geometry(_V_ELEMENT *e, double u, double v, double w,
                            _ELEMENT_COVERINGS *coverings, V_ELEMENT_SHAPE_FUNCTION *s) {
   point_geometry(e, u, v, w, coverings->needs, s);
   for (size_t f = 0; f < coverings->no_flows; f++) {
      _FLOW &flow = coverings->flows[f];
      flow.J[0] = flow.J[1] = flow.J[2] = 0.0;
      for (int k = 0; k < e->type->no_edges; k++)
         for (int c = 0; c < 3; c++) flow.J[c] += flow.T[k] * s->rotations[k][c];
      flow.J2 = flow.J[0] * flow.J[0] + flow.J[1] * flow.J[1] + flow.J[2] * flow.J[2];
   }
}

// J and q of one covering at its source's amplitude at the point whose
// geometry covered_point_geometry has set.
void evaluate_covering(const _COVERING &c, const _ELEMENT_COVERINGS &coverings, _V_ELEMENT *e,
                       const double *point, V_ELEMENT_SHAPE_FUNCTION *s, double *J, double *q) {
   if (c.at.source->source_type != ELMCUR_SOURCE) {
      evaluate_from_gradients(c.at, e, point[0], point[1], point[2], s, J, q);
      return;
   }
   if (c.flow < 0) {   // regularized
      const _FLOW &flow = coverings.flows[(size_t)(-1 - c.flow)];
      for (int k = 0; k < 3; k++) J[k] = c.through * flow.J[k];
      finish_geometric_density(
          c.at, e, s, static_cast<const _INTERNAL_CURRENT_REGION *>(c.at.domain->data)->sigma, J, q);
      return;
   }
   // Sources of one flow differ by a factor alone: so do their losses.
   const _FLOW &flow = coverings.flows[(size_t)c.flow];
   const double scale = c.through * c.at.source->amplitude;
   for (int k = 0; k < 3; k++) J[k] = scale * flow.J[k];
   *q = scale * scale * flow.J2 * c.resistivity;
}

// An ELMCUR covering without correction is its flow's unit density times
// a constant through the element: its loss there is that constant squared
// over SIGMA times the flow's integral of J^2, so the points of the loss
// passes need not visit it.
bool scales_its_flow(const _COVERING &c) {
   return c.at.source->source_type == ELMCUR_SOURCE && c.flow >= 0;
}

// The loss passes: at every Gauss point of every covered element, the
// geometry once, the flows' J^2 integrals, then visit(element index,
// coverings, geometry, point, det x w_g) walks the evaluations that do not
// scale a flow, adding to their losses. At the element's end those that do
// take square_amplitude(covering) x (through current)^2 / SIGMA times
// their flow's integral, also added to Q_el (when given); each
// evaluation's loss in the element then goes to its source (and DCCURR
// part).
template <typename SQUARE_AMPLITUDE, typename VISIT>
void over_covered_gauss_points(bool every_part, double *Q_el, SQUARE_AMPLITUDE &&square_amplitude,
                               VISIT &&visit) {
   _ELEMENT_COVERINGS       coverings;
   V_ELEMENT_SHAPE_FUNCTION s;
   const _MAT_PROPERTY     *material = nullptr;
   const _V_ELEMENT_TYPE   *type = nullptr;
   for (int i = 0; i < no_v_elements; i++) {
      _V_ELEMENT *e = &v_elements[i];
      if (i > 0 && e->material == material && e->type == type) take_over_coverings(e, &coverings);
      else collect_coverings(e, every_part, &coverings);
      material = e->material, type = e->type;
      if (coverings.list.empty()) continue;
      for (size_t f = 0; f < coverings.no_flows; f++) coverings.flows[f].J2_integral = 0.0;
      const GAUSSN *rule = *e->type->gauss;
      for (int g = 0; g < rule->no_points; g++) {
         const double point[3] = {rule->p[0][g], rule->p[1][g], rule->p[2][g]};
         covered_point_geometry(e, point[0], point[1], point[2], &coverings, &s);
         const double weight = s.djacob * rule->w[g];
         for (size_t f = 0; f < coverings.no_flows; f++)
            coverings.flows[f].J2_integral += weight * coverings.flows[f].J2;
         visit(i, e, coverings, &s, point, weight);
      }
      double flow_losses = 0.0;
      for (_COVERING &c : coverings.list) {
         if (!scales_its_flow(c)) continue;
         c.loss = square_amplitude(c) * c.through * c.through * c.resistivity *
                  coverings.flows[(size_t)c.flow].J2_integral;
         flow_losses += c.loss;
      }
      if (Q_el != nullptr && flow_losses != 0.0) Q_el[i] += flow_losses;
      for (_COVERING &c : coverings.list) {
         add_loss(c.at, c.loss);
         c.loss = 0.0;
      }
   }
}

// The summed loss density at the point at the sources' present amplitudes
// of the evaluations that do not scale a flow; each one's share goes to
// its loss in the element.
double step_losses_at_point(_V_ELEMENT *e, _ELEMENT_COVERINGS &coverings,
                            V_ELEMENT_SHAPE_FUNCTION *s, const double *point, double weight) {
   double q = 0.0;
   for (_COVERING &c : coverings.list) {
      if (scales_its_flow(c)) continue;
      double J[3], qs = 0.0;
      evaluate_covering(c, coverings, e, point, s, J, &qs);
      c.loss += weight * qs;
      q += qs;
   }
   return q;
}

const char *const step_title = "*** Joule loss in sources  **********************\n";

}   // namespace

int current_density_of_field_sources(_V_ELEMENT *e, double u, double v, double w, double w_g,
                                     double *J, double *q) {
   J[0] = J[1] = J[2] = 0.0;
   *q = 0.0;
   int code = NO_CURRENT;
   for_each_covering(e, false, [&](const _EVALUATION &at, int kind_code) {
      double Js[3], qs = 0.0;
      evaluate(at, e, u, v, w, Js, &qs);
      for (int c = 0; c < 3; c++) J[c] += Js[c];
      *q += qs;
      add_loss(at, determinant_at(e, u, v, w) * w_g * qs);
      code = kind_code;
   });
   return code;
}

int current_density_of_field_sources_struct(_V_ELEMENT *e, double u, double v, double w,
                                            double w_g, double *J, double *q,
                                            V_ELEMENT_SHAPE_FUNCTION *geometry, double *losses) {
   J[0] = J[1] = J[2] = 0.0;
   *q = 0.0;
   thread_local _ELEMENT_COVERINGS coverings;
   collect_coverings(e, false, &coverings);
   if (coverings.list.empty()) return NO_CURRENT;
   const double point[3] = {u, v, w};
   covered_point_geometry(e, u, v, w, &coverings, geometry);
   for (const _COVERING &c : coverings.list) {
      double Js[3], qs = 0.0;
      evaluate_covering(c, coverings, e, point, geometry, Js, &qs);
      for (int k = 0; k < 3; k++) J[k] += Js[k];
      *q += qs;
      if (losses != nullptr) losses[c.at.source->index] += geometry->djacob * w_g * qs;
   }
   return coverings.list.back().code;
}

int current_density_of_distributed_type(_V_ELEMENT *e, double u, double v, double w, double w_g,
                                        double *J, double *q) {
   const int code = current_density_of_field_sources(e, u, v, w, w_g, J, q);
   if (code != NO_CURRENT) return code;
   if (e->material->sigma != nullptr &&
       (calculation.STATIC == 0 || calculation.STEADY_CURRENT != 0)) {
      J_and_Q_in_a_v_element(e, u, v, w, J, q);
      return EDDY_CURRENT;
   }
   // The conduction current of a current-conduction run comes with the
   // scalar-potential analyses, which stop before results in this build.
   J[0] = J[1] = J[2] = 0.0;
   *q = 0.0;
   return NO_CURRENT;
}

int in_current_flow_region(const _V_ELEMENT *e) {
   if (e->material->sigma != nullptr && calculation.STATIC == 0) return 1;
   int covered = 0;
   for_each_covering(e, false, [&](const _EVALUATION &, int) { covered = 1; });
   return covered;
}

namespace {

// The sources' amplitudes of the real and of the imaginary part of an AC
// solution. Setting them runs the amplitude update over the whole solution
// twice; a pass over the elements sets them once. Afterwards the solution
// holds the imaginary parts and the amplitudes theirs.
struct _AC_AMPLITUDES {
   std::vector<double> real_part, imaginary_part;
};

void set_AC_amplitudes(const double *x, _AC_AMPLITUDES *amplitudes) {
   const int m = field_sources.no_field_sources;
   amplitudes->real_part.resize((size_t)m);
   amplitudes->imaginary_part.resize((size_t)m);
   for (int k = 0; k < total_no_unknowns; k++) solution[k] = x[2 * k];
   set_amplitude(0.0, solution);
   for (int k = 0; k < m; k++) amplitudes->real_part[(size_t)k] = field_sources.data[k].amplitude;
   for (int k = 0; k < total_no_unknowns; k++) solution[k] = x[2 * k + 1];
   set_amplitude(-1.5707963267948966 / omega_control->omega, solution);
   for (int k = 0; k < m; k++)
      amplitudes->imaginary_part[(size_t)k] = field_sources.data[k].amplitude;
}

// The one-cycle average loss density at the point: the mean of the losses
// at the two amplitudes of every covering evaluation. Leaves each source
// at its imaginary-part amplitude.
double Q_average_at_point(_V_ELEMENT *e, const _AC_AMPLITUDES &amplitudes, double u, double v,
                          double w, double w_g, double *q) {
   double result = 0.0;
   for_each_covering(e, true, [&](const _EVALUATION &at, int) {
      double       Js[3], q1 = 0.0, q2 = 0.0;
      const size_t k = (size_t)(at.source - field_sources.data);
      at.source->amplitude = amplitudes.real_part[k];
      evaluate(at, e, u, v, w, Js, &q1);
      at.source->amplitude = amplitudes.imaginary_part[k];
      evaluate(at, e, u, v, w, Js, &q2);
      const double average = 0.5 * (q1 + q2);
      *q += average;
      result += average;
      add_loss(at, determinant_at(e, u, v, w) * w_g * average);
   });
   return result;
}

}   // namespace

double Q_average_in_AC_of_field_sources(_V_ELEMENT *e, const double *x, double u, double v,
                                        double w, double w_g, double *J, double *q) {
   J[0] = J[1] = J[2] = 0.0;
   *q = 0.0;
   _AC_AMPLITUDES amplitudes;
   set_AC_amplitudes(x, &amplitudes);
   return Q_average_at_point(e, amplitudes, u, v, w, w_g, q);
}

namespace {

double present_square_amplitude(const _COVERING &c) {
   return c.at.source->amplitude * c.at.source->amplitude;
}

}   // namespace

void cal_source_Q() {
   over_covered_gauss_points(false, nullptr, present_square_amplitude,
                             [](int, _V_ELEMENT *e, _ELEMENT_COVERINGS &coverings,
                                V_ELEMENT_SHAPE_FUNCTION *s, const double *point, double weight) {
                                step_losses_at_point(e, coverings, s, point, weight);
                             });
}

void cal_source_Q_in_elements(double *Q_el) {
   over_covered_gauss_points(false, Q_el, present_square_amplitude,
                             [&](int i, _V_ELEMENT *e, _ELEMENT_COVERINGS &coverings,
                                 V_ELEMENT_SHAPE_FUNCTION *s, const double *point, double weight) {
                                const double q = step_losses_at_point(e, coverings, s, point, weight);
                                if (q != 0.0) Q_el[i] += weight * q;
                             });
}

void cal_source_Q_average_in_AC(double *Q_el, const double *x) {
   _AC_AMPLITUDES amplitudes;
   set_AC_amplitudes(x, &amplitudes);
   // The mean of the two amplitudes' squares: the cycle's mean of |a(t)|^2.
   const auto mean_square_amplitude = [&](const _COVERING &c) {
      const size_t k = (size_t)(c.at.source - field_sources.data);
      return 0.5 * (amplitudes.real_part[k] * amplitudes.real_part[k] +
                    amplitudes.imaginary_part[k] * amplitudes.imaginary_part[k]);
   };
   const auto point_losses = [&](int i, _V_ELEMENT *e, _ELEMENT_COVERINGS &coverings,
                                 V_ELEMENT_SHAPE_FUNCTION *s, const double *point, double weight) {
      double sum = 0.0;
      for (_COVERING &c : coverings.list) {
         if (scales_its_flow(c)) continue;
         double       J[3], q1 = 0.0, q2 = 0.0;
         const size_t k = (size_t)(c.at.source - field_sources.data);
         c.at.source->amplitude = amplitudes.real_part[k];
         evaluate_covering(c, coverings, e, point, s, J, &q1);
         c.at.source->amplitude = amplitudes.imaginary_part[k];
         evaluate_covering(c, coverings, e, point, s, J, &q2);
         const double average = 0.5 * (q1 + q2);
         c.loss += weight * average;
         sum += average;
      }
      if (sum != 0.0) Q_el[i] += weight * sum;
   };
   over_covered_gauss_points(true, Q_el, mean_square_amplitude, point_losses);
}

void print_source_Q_data() {
   clear_losses(true);
   if (!any_current_carrying()) return;
   cal_source_Q();
   FILE *out = listing();
   if (!any_loss() || out == nullptr) return;
   print_header(out, step_title);
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      if (!is_current_carrying(source)) continue;
      if (source.joule_loss != 0.0) print_source_line(out, source, source.joule_loss);
      if (source.source_type == DCCURR_SOURCE && source.field != nullptr)
         print_part_lines(out, source);
   }
   fputs("\n\n", out);
}

void prepare_print_source_Q_average() { clear_losses(false); }

void print_source_Q_average(double factor) {
   FILE *out = listing();
   if (out == nullptr) return;
   print_header(out, step_title);
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      if (is_current_carrying(source) && source.joule_loss != 0.0)
         print_source_line(out, source, source.joule_loss * factor);
   }
   fputs("\n\n", out);
}

void print_source_Q_average_in_AC(double *Q_el, const double *x) {
   clear_losses(false);
   if (!any_current_carrying()) return;
   cal_source_Q_average_in_AC(Q_el, x);
   FILE *out = listing();
   if (!any_loss() || out == nullptr) return;
   print_header(out, "*** Joule loss in sources ( 1 cycle average ) **********************\n");
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      if (is_current_carrying(source) && source.joule_loss != 0.0)
         print_source_line(out, source, source.joule_loss);
   }
   fputs("\n\n", out);
}
