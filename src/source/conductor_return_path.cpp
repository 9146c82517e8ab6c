// source/conductor_return_path.cpp
// A current that a network or circuit drives from one separate part of the
// fixed boundary to another has no return path in the model: the field of
// such a current has no finite energy, so its inductance is unbounded. A
// tree gauge that runs from one part to the other through the air fixes the
// flux between them and so acts as the missing return conductor; the other
// gauges drive the current to nothing. Neither is the circuit asked for.
//
// Each part of the fixed boundary must therefore pass as much current in
// as out, summed over every conductor source. Where one source alone
// passes current through a part, nothing can bring back what it does not:
// the run is refused. Where several do, their network or circuit may make
// them cancel (the inner conductor and the shell of a coaxial line in
// series), and the currents the circuit gives them are not known here: the
// run goes on.
#include "source/conductor_return_path.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "material/material.h"
#include "matrix/element_matrix.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/volume_domain.h"
#include "settings/boundary_conditions.h"
#include "source/conduction_solve.h"
#include "source/conductor_sources.h"
#include "utility/exit.h"

namespace {

using PART_CURRENTS = std::map<int, _PART_CURRENT>;

// What the conduction solve leaves at its held and terminal nodes beyond
// the current's own balance is the solve's residual, far below this share
// of the current; a current with no way back leaves a share of order one.
const double CONDUCTION_BALANCE = 1e-3;

// The conductor's nodal currents: (K phi)_i, what flows from node i into
// the conductor, K the conductance matrix of the solve that gave phi.
void add_nodal_currents(const _V_ELEMENT *element, _VARIABLE_TYPE kind, bool own_conductivity,
                        std::map<int, double> *into) {
   const int n = element->type->no_nodes;
   double    Ke[MAX_V_ELEMENT_NODES * (MAX_V_ELEMENT_NODES + 1) / 2];
   double    volume = 0.0;
   if (!own_conductivity) grad_grad_matrix(element, Ke, &volume);
   else if (element->material->sigma != nullptr)
      grad_grad_matrix_tensor(element, element->material->sigma, Ke, &volume);
   else return;
   double phi[MAX_V_ELEMENT_NODES];
   for (int i = 0; i < n; i++) phi[i] = node_potential_of_kind(element->nodes[i]->potential, kind);
   for (int i = 0; i < n; i++)
      for (int m = 0; m < n; m++) {
         const double k = i >= m ? Ke[i * (i + 1) / 2 + m] : Ke[m * (m + 1) / 2 + i];
         (*into)[(int)(element->nodes[i] - nodes)] += k * phi[m];
      }
}

// A conduction solve's currents out of the model, by part: what the nodes
// of each part take from the conductor. `current` is the solve's drive; a
// part that passes less than its balance's share of it is not passed.
void add_conduction_through_parts(const std::map<int, double> &into, const std::vector<int> &part,
                                  double current, PART_CURRENTS *through) {
   std::map<int, double> passed, largest;
   PART_CURRENTS         sums;
   for (const auto &entry : into) {
      const int p = part[(size_t)entry.first];
      if (p < 0) continue;
      _PART_CURRENT &sum = sums[p];
      sum.out -= entry.second;
      passed[p] += std::fabs(entry.second);
      if (std::fabs(entry.second) > largest[p])
         largest[p] = std::fabs(entry.second), sum.node = nodes[entry.first].number;
   }
   const double balance = CONDUCTION_BALANCE * std::fabs(current);
   for (auto &entry : sums) {
      if (passed[entry.first] <= balance) continue;
      _PART_CURRENT &sum = (*through)[entry.first];
      if (sum.node == 0) sum.node = entry.second.node;
      sum.out += entry.second.out;
      sum.tolerance += balance;
   }
}

const _VOLUME_DOMAINS *domains_of(const _FIELD_SOURCE *source) {
   return static_cast<const _VOLUME_DOMAINS *>(source->field);
}

PART_CURRENTS DC_current_through_parts(const _FIELD_SOURCE *source, const std::vector<int> &part) {
   PART_CURRENTS through;
   for (int d = 0; d < domains_of(source)->count; d++) {
      const _VOLUME_DOMAIN   *domain = &domains_of(source)->domains[d];
      const _DC_CURRENT_PART *first = static_cast<const _DC_CURRENT_PART *>(domain->data);
      std::map<int, double>   into;
      for (int e = 0; e < no_v_elements; e++)
         if (DC_current_part_of(domain, v_elements[e].material) != nullptr)
            add_nodal_currents(&v_elements[e], DC_CURRENT_NODE + domain->series_no, true, &into);
      add_conduction_through_parts(into, part, first->current, &through);
   }
   return through;
}

PART_CURRENTS PHICOIL_current_through_parts(const _FIELD_SOURCE *source,
                                            const std::vector<int> &part) {
   PART_CURRENTS through;
   for (int d = 0; d < domains_of(source)->count; d++) {
      const _VOLUME_DOMAIN *domain = &domains_of(source)->domains[d];
      const _PHICOIL_PART  *coil = static_cast<const _PHICOIL_PART *>(domain->data);
      std::map<int, double> into;
      for (int e = 0; e < no_v_elements; e++)
         if (v_elements[e].material == domain->material)
            add_nodal_currents(&v_elements[e], PHICOIL_NODE + coil->part_no, false, &into);
      add_conduction_through_parts(into, part, coil->current, &through);
   }
   return through;
}

// SDEFCOIL: its current is not traced through the boundary here; every
// part its conductor touches counts as passed, so that it never makes
// another source's part look like that source's alone.
PART_CURRENTS SDEFCOIL_parts_touched(const _FIELD_SOURCE *source, const std::vector<int> &part) {
   PART_CURRENTS through;
   for (int d = 0; d < domains_of(source)->count; d++)
      for (int e = 0; e < no_v_elements; e++) {
         if (v_elements[e].material != domains_of(source)->domains[d].material) continue;
         for (int i = 0; i < v_elements[e].type->no_nodes; i++) {
            const int p = part[(size_t)(v_elements[e].nodes[i] - nodes)];
            if (p >= 0) through[p].tolerance = HUGE_VAL;
         }
      }
   return through;
}

PART_CURRENTS current_through_parts(const _FIELD_SOURCE *source, const std::vector<int> &part) {
   switch (source->source_type) {
      case ELMCUR_SOURCE: return ELMCUR_current_through_parts(source, part);
      case DCCURR_SOURCE: {
         set_DC_current_sigma();
         PART_CURRENTS through = DC_current_through_parts(source, part);
         clear_DC_current_sigma();
         return through;
      }
      case PHICOIL_SOURCE: return PHICOIL_current_through_parts(source, part);
      case SDEFCOIL_SOURCE: return SDEFCOIL_parts_touched(source, part);
      default: return {};
   }
}

const char *kind_name(int source_type) {
   switch (source_type) {
      case ELMCUR_SOURCE: return "ELMCUR";
      case DCCURR_SOURCE: return "DCCURR";
      default: return "PHICOIL";
   }
}

[[noreturn]] void stop_without_return(const _FIELD_SOURCE *source, const _PART_CURRENT &sum) {
   if (source->source_type == ELMCUR_SOURCE)
      error_message(" *** Error in ELMCUR( %d-th series): %.5e A of its unit current leaves the"
                    " model through element %d's face %d on one part of the fixed boundary and"
                    " does not come back through that part: the model has no return path for"
                    " it.\n",
                    source->series_no, sum.out, sum.element, sum.face);
   else
      error_message(" *** Error in %s( %d-th series): %.5e A of its unit current leaves the"
                    " model through node %d's part of the fixed boundary, which no other"
                    " conductor source reaches, and does not come back through that part: the"
                    " model has no return path for it.\n",
                    kind_name(source->source_type), source->series_no, sum.out, sum.node);
   const std::string first = std::string(kind_name(source->source_type)) +
                             " driven by a NETWORK or CIRCUIT";
   stop_combination(first.c_str(),
                    far_boundary_condition == 1
                        ? "B.n = 0 planes (NO_BN0_PLANES) apart and FAR_BOUNDARY_CONDITION 1"
                        : "B.n = 0 planes (NO_BN0_PLANES) apart");
}

}   // namespace

void stop_on_conductor_current_without_return() {
   std::vector<int> part;
   std::map<int, std::vector<std::pair<const _FIELD_SOURCE *, _PART_CURRENT>>> passing;
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE *source = &field_sources.data[k];
      if (source->in_circuit == 0 || source->field == nullptr) continue;
      if (part.empty()) part = fixed_boundary_parts();
      for (const auto &entry : current_through_parts(source, part))
         passing[entry.first].push_back({source, entry.second});
   }
   for (const auto &entry : passing) {
      if (entry.second.size() != 1) continue;
      const _FIELD_SOURCE *source = entry.second[0].first;
      const _PART_CURRENT &sum = entry.second[0].second;
      if (std::fabs(sum.out) > sum.tolerance) stop_without_return(source, sum);
   }
}
