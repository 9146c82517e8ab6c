// mesh/play_model_fields.cpp
// The flux density of each play-model record: at the element's centre, or
// at each integration point in the rule's order with MAT_POINTS.
#include "mesh/play_model_fields.h"

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/play_model_material.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "model/mesh.h"
#include "settings/run_settings.h"

// Steps play-model states by turning edge unknowns into flux density and handing it to
// play_model_store_point, element by element in array order. Elements without a play-model
// material are passed over. Both public functions run the same pass and differ only in the flag
// that selects the record set.
static bool play_model_element(const _V_ELEMENT *e) {
   const _MagneticProperty *p = e->material != nullptr ? e->material->magnetic_property : nullptr;
   return p != nullptr && p->type == MAGNETIC_PLAY_MODEL;
}

static void step_set(bool post, int n, const _V_ELEMENT *elements) {
   // Restarted before the first point and again after the last, so that a pass neither depends on
   // where an earlier one stopped nor leaves its own position behind.
   restart_play_model_walk();
   for (int i = 0; i < n; i++) {
      const _V_ELEMENT *e = &elements[i];
      if (!play_model_element(e)) continue;
      double a[MAX_V_ELEMENT_EDGES], B[3];
      // The sign turns the edge's value into the element's local direction: 0.5 on an edge running
      // the other way enters as -0.5. A missing edge contributes zero.
      for (int j = 0; j < e->type->no_edges; j++)
         a[j] = e->edges != nullptr && e->edges[j] != nullptr
                    ? (edge_direction(e, j) ? 1.0 : -1.0) * A_on_an_edge(0, e->edges[j])
                    : 0.0;
      if (use_mat_property_at_gauss_points == 0) {
         calculate_B_center(e, a, B);
         const double *c = e->type->center;
         play_model_store_point(post, e, c[0], c[1], c[2], B);
         continue;
      }
      const GAUSSN *rule = *e->type->gauss;
      double        curls[MAX_V_ELEMENT_EDGES][3];
      for (int k = 0; k < rule->no_points; k++) {
         const double u = rule->p[0][k], v = rule->p[1][k], w = rule->p[2][k];
         Jacobian_and_rotations(e, u, v, w, curls);
         B[0] = B[1] = B[2] = 0.0;
         // B is the sum of the edge shape functions' curls at this point, weighted by the edge
         // values.
         for (int j = 0; j < e->type->no_edges; j++)
            for (int c = 0; c < 3; c++) B[c] += a[j] * curls[j][c];
         play_model_store_point(post, e, u, v, w, B);
      }
   }
   restart_play_model_walk();
}

void storeEnergy(int n, const _V_ELEMENT *elements) { step_set(false, n, elements); }
void storeB(int n, const _V_ELEMENT *elements) { step_set(true, n, elements); }
