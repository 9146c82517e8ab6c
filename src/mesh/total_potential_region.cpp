// mesh/total_potential_region.cpp
// Widens the total-potential region of the current mesh by one layer of
// elements: with EXTEND_TOTAL every node of a total element is marked, and
// every node of a thin-conductor surface element is marked too; then each
// reduced element that holds a marked node becomes total. The marks come
// only from what was total (or thin) before the pass, so an element moved
// here never moves its own neighbours. Runs before the edges are built, so
// the interfaces and source variables follow the widened region.
#include "mesh/total_potential_region.h"

#include "element/element_types.h"
#include "material/material.h"
#include "model/mesh.h"
#include "model/meshed_model.h"

static void mark_nodes(_NODE **element_nodes, int count) {
   for (int i = 0; i < count; i++) element_nodes[i]->total_mark = 1;
}

static bool holds_marked_node(const _V_ELEMENT *element) {
   for (int i = 0; i < element->type->no_nodes; i++)
      if (element->nodes[i]->total_mark) return true;
   return false;
}

void extend_total_potential_region() {
   for (int k = 0; k < no_nodes; k++) nodes[k].total_mark = 0;
   bool marked = false;
   if (extend_total_potential_region_switch != 0) {
      for (int k = 0; k < no_v_elements; k++)
         if (v_elements[k].rgn == 0) mark_nodes(v_elements[k].nodes, v_elements[k].type->no_nodes);
      marked = true;
   }
   if (no_thin_conductor_elements > 0) {
      for (int k = 0; k < no_input_s_elements; k++)
         if (input_s_elements[k].property == S_THIN_CONDUCTOR)
            mark_nodes(input_s_elements[k].nodes, input_s_elements[k].type->no_nodes);
      marked = true;
   }
   if (!marked) return;
   for (int k = 0; k < no_v_elements; k++)
      if (v_elements[k].rgn != 0 && holds_marked_node(&v_elements[k])) v_elements[k].rgn = 0;
}
