// boundary/nonconformal_unknowns.cpp
// The unknowns of the non-conformal surfaces. Each surface carries the grid
// unknowns of a sliding face, numbered after the unknowns of the meshes, and
// the edges of both its sides are bound to them once, at rest: the side
// whose edges follow the grid takes one unknown per edge, the other side the
// interpolated combinations. Where an open surface reaches a periodic
// boundary of the model, its edges and nodes there take their partners'
// unknowns, and the unknowns they give up are marked in the face's
// disconnect flags: they keep a unit diagonal in the system matrix.
#include "boundary/nonconformal.h"

#include <cstdio>
#include <vector>

#include "boundary/sliding_unknowns.h"
#include "mesh/meshed_model.h"
#include "mesh/periodic_faces.h"
#include "mesh/potential.h"
#include "mesh/sliding_faces.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

bool anti_periodic(int condition) {
   return condition >= 0 && condition < cyclics.count && cyclics.cyclic[condition].symmetricity == 1;
}

bool has_terms(const _POTENTIAL *p) { return p != nullptr && p->no_variables > 0; }

// The face's unknowns as offsets into its disconnect flags, which hold for
// a given-up unknown the unknown that replaced it; factors holds the sign
// it was taken with.
struct _FACE_MAP {
   _SLIDING_FACE      *face;
   int                 base, count;
   std::vector<double> factors;
   int local(int unknown) const {
      const int k = unknown - base - 1;
      return k >= 0 && k < count ? k : -1;
   }
};

_FACE_MAP map_of(_SLIDING_FACE *f) {
   int count = f->no_face_unknowns;
   if (count > f->no_unknowns_on_slide) count = f->no_unknowns_on_slide;
   if (f->disconnect_variables == nullptr || count < 0) count = 0;
   return {f, f->unknown_base, count, std::vector<double>((size_t)count, 1.0)};
}

[[noreturn]] void stop_on_partner(const _SLIDING_FACE *f, const char *what, int number) {
   error_message("*** non-conformal face %d: %s %d and its periodic partner differ. Job stops.\n",
                 f->face_no, what, number);
   EXIT(1);
}

// Takes the partner's unknowns position by position. Positions pair only
// when both were interpolated alike: a partner with another count of terms
// cannot be paired and stops the run.
void take_partner_terms(_FACE_MAP *map, _POTENTIAL *own, const _POTENTIAL *partner,
                        double sign, int mark, const char *what, int number) {
   if (partner->no_variables != own->no_variables) stop_on_partner(map->face, what, number);
   for (int k = 0; k < own->no_variables; k++) {
      _VARIABLE &v = own->variables[k];
      const int theirs = partner->variables[k].unknown;
      if (v.unknown == theirs) continue;
      const int local = map->local(v.unknown);
      if (local >= 0) {
         map->face->disconnect_variables[local] = mark != 0 ? mark : theirs;
         map->factors[(size_t)local] = sign;
      }
      v.unknown = theirs;
      v.coefficient *= sign;
   }
}

void share_edges(_FACE_MAP *map, const _SLIDING_EDGES *l) {
   for (int k = 0; k < l->no_edges; k++) {
      _EDGE *e = l->edges[k].edge;
      if (e->potential == nullptr || e->cyclic == nullptr) continue;
      for (unsigned j = 0; j < e->cyclic->no_links; j++) {
         const int condition = (int)e->cyclic->links[j].index;
         int sigma = 1;
         const _EDGE *partner = get_cyclic_edge(e, condition, &sigma);
         if (partner == nullptr || partner->potential == nullptr || !has_terms(e->potential))
            continue;
         const double sign = sigma * (anti_periodic(condition) ? -1.0 : 1.0);
         take_partner_terms(map, e->potential, partner->potential, sign, 0, "edge", e->number);
      }
   }
}

// Every term of the face's edges that still names a given-up unknown takes
// the unknown that replaced it, with the sign the edge that gave it up took
// it with: its orientation against its partner's as well as the
// condition's.
void redirect_references(const _FACE_MAP &map, const _SLIDING_EDGES *l) {
   FILE *check = check_stream();
   for (int k = 0; k < l->no_edges; k++) {
      _EDGE *e = l->edges[k].edge;
      if (e->potential == nullptr) continue;
      for (int p = 0; p < e->potential->no_variables; p++) {
         _VARIABLE &v = e->potential->variables[p];
         for (int h = 0; h < map.count; h++) {
            const int to = map.face->disconnect_variables[h];
            if (to == 0 || v.unknown != map.base + h + 1) continue;
            if (check != nullptr) fprintf(check, "inside variable[%d] of edge[%d]\n", h, e->number);
            v.unknown = to;
            v.coefficient *= map.factors[(size_t)h];
         }
      }
   }
}

void share_nodes(_FACE_MAP *map, const _SLIDING_EDGES *l) {
   for (int k = 0; k < l->no_nodes; k++) {
      _NODE *n = l->nodes[k].node;
      if (n->potential == nullptr || n->cyclic == nullptr) continue;
      for (unsigned j = 0; j < n->cyclic->no_links; j++) {
         const int condition = (int)n->cyclic->links[j].index;
         const _NODE *partner = get_cyclic_node(n, condition, 0);
         if (partner == nullptr || partner->potential == nullptr || !has_terms(n->potential))
            continue;
         const double sign = anti_periodic(condition) ? -1.0 : 1.0;
         take_partner_terms(map, n->potential, partner->potential, sign, 1, "node", n->number);
      }
   }
}

// Where a reduced region meets a total one, the edges of the interface carry
// the total potential and those of the reduced region the reduced one. An
// edge of the reduced region read from an interface edge of the other side
// would take the one for the other: the run stops instead.
void stop_on_mixed_regions(const _SLIDING_FACE *f) {
   const _SLIDING_EDGES *l = f->fixed_edges;
   if (l == nullptr || Potential_in_reduced_region != 0 || f->no_face_unknowns <= 0) return;
   std::vector<char> on_interface((size_t)f->no_face_unknowns, 0);
   auto local = [f](int unknown) {
      const int k = unknown - f->unknown_base - 1;
      return k >= 0 && k < f->no_face_unknowns ? k : -1;
   };
   for (int k = 0; k < l->no_edges; k++) {
      const _EDGE *e = l->edges[k].edge;
      if (e->int_code == 0 || e->potential == nullptr || e->potential->no_variables != 1) continue;
      const int at = local(e->potential->variables[0].unknown);
      if (at >= 0) on_interface[(size_t)at] = 1;
   }
   for (int k = 0; k < l->no_edges; k++) {
      const _EDGE *e = l->edges[k].edge;
      if (e->int_code != 0 || e->total != 0 || e->potential == nullptr) continue;
      for (int v = 0; v < e->potential->no_variables; v++) {
         const int at = local(e->potential->variables[v].unknown);
         if (at < 0 || !on_interface[(size_t)at]) continue;
         error_message("*** non-conformal face %d: edge %d of a reduced region is read from the "
                       "interface of a total region. Job stops.\n",
                       f->face_no, e->number);
         EXIT(1);
      }
   }
}

}  // namespace

void set_cyclic_potential_variable_on_nonconformal_surface(_SLIDING_FACE *face) {
   if (face->end_sign != 0 || face->circulating != 0) return;
   if (face->cyclic == nullptr || face->cyclic->symmetricity != -1) return;
   const _SLIDING_EDGES *l = face->fixed_edges;
   if (l == nullptr) return;
   _FACE_MAP map = map_of(face);
   share_edges(&map, l);
   redirect_references(map, l);
   share_nodes(&map, l);
}

void set_cyclic_potentials_variable_on_nonconformal_surface() {
   for (int i = 0; i < nonconformal_faces.count; i++)
      set_cyclic_potential_variable_on_nonconformal_surface(&nonconformal_faces.faces[i]);
}

int set_nonconformal_surface_unknowns(int n) {
   if (apply_nonconformal_mesh != 2) return n;
   const int c = set_variables_to_sliding_faces(n, &nonconformal_faces);
   set_potentials_to_edges_on_sliding_faces(&nonconformal_faces, true, false, false);
   for (int i = 0; i < nonconformal_faces.count; i++)
      stop_on_mixed_regions(&nonconformal_faces.faces[i]);
   set_cyclic_potentials_variable_on_nonconformal_surface();
   return c;
}
