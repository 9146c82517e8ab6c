// element/element.h
// The element library as the rest of the system sees it: the Gauss rules of
// the run and the element kinds. So far the rules record only how they were
// asked for, and the kinds are identifiers; asking either for points or
// shape functions stops the run as not built.
#ifndef ZENDREL_ELEMENT_ELEMENT_H
#define ZENDREL_ELEMENT_ELEMENT_H

struct GAUSSN;   // one rule: points and weights

struct GAUSS {
   int      points_1d;
   int      triangle_rule;
   int      tetra_rule;
   GAUSSN **rules;   // seven slots: line, quadrilateral, hexahedron, triangle, prism, tetrahedron, pyramid
};

extern GAUSS   *global_gauss;
extern GAUSSN **gauss_pointer;   // the seven rule slots
extern GAUSSN **G1, **G2, **G3, **G_TRI, **G_PRISM, **G_TETRA, **G_PYRAMID;

GAUSS *create_global_gauss(int points_1d, int triangle_rule, int tetra_rule);
void   free_gauss(GAUSS *gauss);

// The volume element kinds, in registration order.
enum _V_ELEMENT_KIND {
   HEXA_N8E12, HEXA_N20E12, HEXA_N20E36, HEXA_N27E54, PRISM_N6E9, PRISM_N15E9, TETRA_N4E6,
   TETRA_N10E6, TETRA_N10E18, TETRA_N10E24, PYRAMID_N5E8, PYRAMID_N5E8_PH, PYRAMID_N13E8,
   PYRAMID_N13E8_PH,
};
extern const char *const v_element_kind_names[];

// The kinds the mesh readers give to second-order elements.
extern _V_ELEMENT_KIND HEXA_QUAD, PRISM_QUAD, TETRA_QUAD, PYRAMID_QUAD, PYRAMID_QUAD_PH;

// Registers the kinds (first call only) and chooses the second-order kinds
// from the element orders of the control input.
void set_v_element_types();

// The element orders and higher-order edge choice of the control input.
extern int order_of_node_shape_functions, order_of_edge_shape_functions;
extern int high_order_element_edge_type;

#endif
