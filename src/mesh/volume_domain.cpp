// mesh/volume_domain.cpp
// The node and element lists of volume domains, taken from the current
// mesh's arrays so that their order is the array order.
#include "mesh/volume_domain.h"

#include "element/element.h"
#include "model/meshed_model.h"
#include "utility/allocate.h"

// Marks the nodes of the domain's elements and lists them in node order.
static void list_marked_nodes(_VOLUME_DOMAIN *domain) {
   int *node_index = int_allocate((unsigned long)no_nodes, "node_index");
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (e->material != domain->material) continue;
      for (int i = 0; i < e->type->no_nodes; i++) node_index[e->nodes[i] - nodes] = 1;
   }
   int count = 0;
   for (int k = 0; k < no_nodes; k++) count += node_index[k];
   _DOMAIN_NODES *list =
       static_cast<_DOMAIN_NODES *>(CALLOC(1, sizeof(_DOMAIN_NODES), "part->nodes"));
   list->no_nodes = count;
   list->nodes = static_cast<_NODE **>(CALLOC(count, sizeof(_NODE *), " domain->nodes->nodes"));
   for (int k = 0, n = 0; k < no_nodes; k++)
      if (node_index[k]) list->nodes[n++] = &nodes[k];
   domain->nodes = list;
   FREE(&node_index, "node_index");
}

void domain_nodes(_VOLUME_DOMAIN *domain) { list_marked_nodes(domain); }

void domain_nodes_and_elements(_VOLUME_DOMAIN *domain) {
   list_marked_nodes(domain);
   int count = 0;
   for (int k = 0; k < no_v_elements; k++) count += v_elements[k].material == domain->material;
   _DOMAIN_V_ELEMENTS *list =
       static_cast<_DOMAIN_V_ELEMENTS *>(CALLOC(1, sizeof(_DOMAIN_V_ELEMENTS), "part->v_elements"));
   list->no_v_elements = count;
   list->elements = static_cast<_V_ELEMENT **>(
       CALLOC(count, sizeof(_V_ELEMENT *), "domain->v_elements->elements"));
   for (int k = 0, n = 0; k < no_v_elements; k++)
      if (v_elements[k].material == domain->material) list->elements[n++] = &v_elements[k];
   domain->v_elements = list;
}
