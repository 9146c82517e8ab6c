// mesh/helical_twist.cpp
// The helical twist of a mesh: a model with a screw symmetry may be meshed
// straight, and the system turns every node about the z axis by an angle
// that grows linearly with its z coordinate. Which mesh is twisted, and
// when, is the mesh input's decision; this file only moves nodes.
#include <cmath>

#include "mesh/mesh_input.h"
#include "model/meshed_model.h"
#include "settings/boundary_conditions.h"

// Only the first periodic condition is examined: it is the one whose twist
// the mesh was drawn for; later helical conditions tie faces of the mesh as
// it stands.
static const _CYCLIC *twisting_condition() {
   if (cyclics.count == 0 || cyclics.cyclic == nullptr) return nullptr;
   const _CYCLIC *first = &cyclics.cyclic[0];
   if (first->type != CYCLIC_SCREW || first->deform == 0) return nullptr;
   // A pitch of 0 has no finite turn length; like the twisted extrusion's
   // PITCH 0 it means no twist, rather than coordinates of infinite angle.
   if (first->pitch == 0.0) return nullptr;
   return first;
}

void helical_deform(_MESHED_MODEL *model) {
   const _CYCLIC *screw = twisting_condition();
   if (screw == nullptr) return;
   const double radians_per_metre = 2.0 * M_PI / screw->pitch;
   for (int k = 0; k < model->no_nodes; k++) {
      _NODE       *node = &model->nodes[k];
      const double theta = radians_per_metre * node->z;
      const double c = cos(theta), s = sin(theta);
      const double x = node->x, y = node->y;
      node->x = x * c - y * s;
      node->y = x * s + y * c;
   }
}
