// mesh/extrusion.h
// Three-dimensional KORVA meshes made from two-dimensional sections: the
// section's nodes copied onto a sequence of levels (planar, turned about
// the z axis, or through the layers of the layer file) and consecutive
// levels joined by elements; elements touching the axis of a turned section
// become degenerate so that they share the single node written on it.
#ifndef ZENDREL_MESH_EXTRUSION_H
#define ZENDREL_MESH_EXTRUSION_H

// Writes the three-dimensional mesh file of the section file; mesh_index is
// 0 for the main mesh and i for rotor mesh i. Bad sections stop the run with
// a message naming the file or the element.
void translate_2D_to_3D(const char *name_2D, const char *name_3D, int mesh_index);

// Writes the node block of a section's node file on the levels of the most
// recent mesh conversion, each node where that conversion put the node of
// the same number, followed by the line "CONC    (8I12)".
void translate_nodes_2D_to_3D(const char *name_2D, const char *name_3D);

// The three-dimensional position of a section point on the level being
// written.
void coordinate_in_3D(const double point[3], double out[3], int mesh_index);

#endif
