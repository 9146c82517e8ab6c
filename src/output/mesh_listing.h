// output/mesh_listing.h
// The meshes in the printed listing "output" (a summary per mesh, and with
// the MESH print switch the tables of nodes, volume elements, edges and
// surface elements), and the interface surfaces between total- and
// reduced-potential regions in the post file "t_r_interface".
#ifndef ZENDREL_OUTPUT_MESH_LISTING_H
#define ZENDREL_OUTPUT_MESH_LISTING_H

struct _MESHED_MODEL;

void print_mesh_data(_MESHED_MODEL *first);
void print_nodes(const _MESHED_MODEL *model);
void print_v_elements(const _MESHED_MODEL *model);
void print_edges(const _MESHED_MODEL *model);
void print_s_elements(const _MESHED_MODEL *model);

// Writes the generated surface elements of every mesh, numbered on after
// the meshes before, through the post-file writer table.
void output_T_R_interface(_MESHED_MODEL *first);

#endif
