// mesh/unknown_numbering.cpp
// The edge rule of the unknown numbering.
#include "mesh/unknown_numbering.h"

#include "boundary/boundary_cond.h"
#include "io/read_control_input.h"
#include "mesh/mesh.h"

// Without an electric potential unknown a conductor's tree edges carry the
// gauge freedom themselves, so they need their own unknowns.
static bool gauge_keeps(const _EDGE *edge) {
   if (edge->tree == 0) return true;
   const bool eddy_or_steady = calculation.STATIC == 0 || calculation.STEADY_CURRENT != 0;
   return eddy_or_steady && Phi_gauge == 1 && edge->cnd != 0;
}

int unknown_A_edge(const _EDGE *edge) {
   if (edge->Bn0 != 0) return 0;
   if (edge->bnd != 0 && far_boundary_condition == 0) return 0;
   if (calculation.rotor_motion != 0 && edge->slide != 0) return 0;
   if (apply_nonconformal_mesh == 2 && edge->nonconformal != 0) return 0;
   if (edge->regular_contact != 0 || edge->nonconformal_edge != 0 || edge->high_order_boundary != 0)
      return 0;
   return gauge_keeps(edge) ? 1 : 0;
}
