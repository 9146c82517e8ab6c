// element/element_seam.cpp
// The Gauss set and the element kinds as far as the control input needs
// them: the set records its three rules and owns its seven (empty) slots; the
// kinds are chosen by name. Point tables and kind functions come with the
// element library itself.
#include "element/element.h"

#include "utility/allocate.h"

GAUSS   *global_gauss = nullptr;
GAUSSN **gauss_pointer = nullptr;
GAUSSN **G1, **G2, **G3, **G_TRI, **G_PRISM, **G_TETRA, **G_PYRAMID;

int order_of_node_shape_functions = 1, order_of_edge_shape_functions = 1;
int high_order_element_edge_type = 0;

const char *const v_element_kind_names[] = {
   "HEXA_N8E12",   "HEXA_N20E12",  "HEXA_N20E36",  "HEXA_N27E54",     "PRISM_N6E9",
   "PRISM_N15E9",  "TETRA_N4E6",   "TETRA_N10E6",  "TETRA_N10E18",    "TETRA_N10E24",
   "PYRAMID_N5E8", "PYRAMID_N5E8_PH", "PYRAMID_N13E8", "PYRAMID_N13E8_PH",
};

_V_ELEMENT_KIND HEXA_QUAD = HEXA_N20E36, PRISM_QUAD = PRISM_N15E9, TETRA_QUAD = TETRA_N10E6,
                PYRAMID_QUAD = PYRAMID_N13E8, PYRAMID_QUAD_PH = PYRAMID_N13E8_PH;

GAUSS *create_global_gauss(int points_1d, int triangle_rule, int tetra_rule) {
   GAUSS *gauss = static_cast<GAUSS *>(CALLOC(1, sizeof(GAUSS), "global_gauss"));
   gauss->points_1d = points_1d;
   gauss->triangle_rule = triangle_rule;
   gauss->tetra_rule = tetra_rule;
   gauss_pointer = static_cast<GAUSSN **>(CALLOC(7, sizeof(GAUSSN *), "gauus_pointer"));
   gauss->rules = gauss_pointer;
   G1 = &gauss_pointer[0];
   G2 = &gauss_pointer[1];
   G3 = &gauss_pointer[2];
   G_TRI = &gauss_pointer[3];
   G_PRISM = &gauss_pointer[4];
   G_TETRA = &gauss_pointer[5];
   G_PYRAMID = &gauss_pointer[6];
   global_gauss = gauss;
   return gauss;
}

void free_gauss(GAUSS *gauss) {
   if (gauss == nullptr) return;
   if (gauss->rules == gauss_pointer) gauss_pointer = nullptr;
   FREE(&gauss->rules, "gauus_pointer");
   if (gauss == global_gauss) global_gauss = nullptr;
   FREE(&gauss, "global_gauss");
}

void set_v_element_types() {
   static bool chosen = false;
   if (chosen) return;
   chosen = true;
   if (order_of_node_shape_functions != 2) return;
   if (order_of_edge_shape_functions == 2) {
      HEXA_QUAD = HEXA_N20E36;
      TETRA_QUAD = high_order_element_edge_type ? TETRA_N10E18 : TETRA_N10E24;
      return;
   }
   HEXA_QUAD = HEXA_N20E12;
   PRISM_QUAD = PRISM_N15E9;
   TETRA_QUAD = TETRA_N10E6;
   PYRAMID_QUAD = PYRAMID_N13E8;
   PYRAMID_QUAD_PH = PYRAMID_N13E8_PH;
}
