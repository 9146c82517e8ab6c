// mesh/surface_geometry.h
// Geometry and functions of a surface element at a local point: position,
// Jacobian and unit normal, nodal shape functions with surface gradients,
// edge functions as global tangential vectors; the area and the integrated
// products of edge and nodal functions of one element. The plain functions
// write the shared scratch below and run only outside parallel regions.
#ifndef ZENDREL_MESH_SURFACE_GEOMETRY_H
#define ZENDREL_MESH_SURFACE_GEOMETRY_H

struct _S_ELEMENT;

const int MAX_S_NODES = 9;
const int MAX_S_EDGES = 12;
// 78 edge-edge, 108 edge-node and 45 node-node products of the largest kind
const int MAX_NEINEJ = 231;

// The scratch of the last s_element_functions call.
extern double s_nodal_shape_function[MAX_S_NODES];
extern double s_local_gradient[MAX_S_NODES][2];
extern double s_local_edge_function[MAX_S_EDGES][2];
extern double s_edge_shape_function[MAX_S_EDGES][3];
extern double s_gradients[MAX_S_NODES][3];
extern double s_unit_normal[3];
extern double s_djacob;

// Integrated over the kind's current Gauss table; stored in the area field
// only for thin conductors.
double area_of_surface_element(_S_ELEMENT *s_element);
void   global_position_in_s_element(const _S_ELEMENT *s_element, double out[3]);
void   position_in_s_element(const _S_ELEMENT *s_element, const double *N, double out[3]);
double s_jacobian(const _S_ELEMENT *s_element, double s, double t, const double (*dN)[2]);
void   s_element_functions(const _S_ELEMENT *s_element, double s, double t, int with_gradients);
// The packed upper triangle, column by column, of the integrals of
// phi_b . phi_a over edges then (unless Phi_gauge) nodes; the area goes into
// the element's area field.
void NeiNej_and_area_of_s_element(_S_ELEMENT *s_element, double *out, int *count);
int  count_s_element_proprty_type(int n, const _S_ELEMENT *s_elements, int type);

#endif
