// mesh/mesh_dump.h
// "mesh_data": the finished meshes as raw 4-byte ints and 8-byte doubles,
// written once by pre-processing and read back by every job, after which
// the arrays of all meshes lie one after another. The reader checks every
// count, position, code and flag against its slice or table and the file's
// length, and stops with the damaged-file message on the first misfit.
// The record readers and skippers serve partial readers of the file too.
#ifndef ZENDREL_MESH_MESH_DUMP_H
#define ZENDREL_MESH_MESH_DUMP_H

#include <cstddef>
#include <vector>

struct _FFILE;
struct _MESHED_MODEL;
struct _NODE;
struct _EDGE;
struct _V_ELEMENT;
struct _S_ELEMENT;
struct _GAP_ELEMENT;
struct _CYCLIC_LINKS;
struct _CYCLIC_LINK;

// Writes the chain from first on and frees, per mesh, its volume, read
// surface and gap elements and gap-node arrays, then every node array.
void output_mesh_file(_MESHED_MODEL *first);

// The file of a single mesh written beside the element matrices, which set
// the volumes its element records carry: begin_mesh_file writes all that
// comes before the volume elements and leaves it to the file's writer,
// the element pass formats the elements' records and hands them over in
// element order, and finish_mesh_file writes the rest and frees as
// output_mesh_file does. A pass that fails drops the file, written in part
// or left by an earlier run: neither is the model of the element files.
void begin_mesh_file(_MESHED_MODEL *m);
void format_v_element_records(const _MESHED_MODEL *m, long first, long count,
                              std::vector<char> *bytes);
void hand_mesh_file_records(std::vector<char> *bytes);
void finish_mesh_file(_MESHED_MODEL *m);
void drop_mesh_file();

// Reads the file back into the chain from first on (as many meshes as were
// written) and points the current-mesh globals at the whole model.
void input_mesh_file(_MESHED_MODEL *first);

// The reader's cursors into the blocks of the mesh being read, each with
// the end it may not pass. Each thread has its own: a thread that reads a
// run of a section's records on a team starts its cursors where its run's
// slots begin.
struct _MESH_DUMP_CURSORS {
   _NODE **node_pointers, **node_pointers_end;
   _EDGE **edge_pointers, **edge_pointers_end;
   _CYCLIC_LINKS *p_cyclics, *p_cyclics_end;
   _CYCLIC_LINK *p_cyclic, *p_cyclic_end;
   double *v_element_centers, *v_element_centers_end;
};
extern thread_local _MESH_DUMP_CURSORS mesh_dump_cursors;

// The slices of the mesh being read, against which positions are checked.
struct _MESH_DUMP_SLICE {
   int no_nodes, no_edges, no_v_elements, no_input_s_elements;
};
extern _MESH_DUMP_SLICE mesh_dump_slice;

// Counts the rest of an opened dump so that reads past its end are caught
// as damage, not as a cut read; input_mesh_file starts it itself.
void begin_mesh_dump_reading(_FFILE *file);
// Reads size x count bytes of the dump; a file that ends first is damaged.
void mesh_dump_read(void *data, size_t size, size_t count, _FFILE *file);

// count is the mesh's node array length; a partner beyond it is a gap node
// of the mesh being written (count + its position + 1).
void output_a_node(const _NODE *node, int count, const _NODE *mesh_nodes, _FFILE *file);

// Partners resolve to base + partner - 1 and take their records from the
// cursors; with skip_links the links are read over and cyclic is kept.
void input_a_node(_NODE *node, _NODE *base, _FFILE *file, int skip_links);
// start and end resolve to base + position (through node_map when given),
// partners to the global edges.
void input_an_edge(_EDGE *edge, _NODE *base, _FFILE *file, int skip_links, const int *node_map);
// Node and edge lists and the centre from the cursors; node positions and
// edge numbers go through the maps when given (an entry -1 is damage).
void input_v_element(_V_ELEMENT *element, _FFILE *file, _NODE *node_base, _EDGE *edge_base,
                     const int *node_map, const int *edge_map);
// The node list at *node_cursor and the edge list at *edge_cursor, which
// advance; positions go through the maps when given.
void input_s_element(_S_ELEMENT *element, _NODE *node_base, _EDGE *edge_base, _FFILE *file,
                     _NODE ***node_cursor, _EDGE ***edge_cursor, const int *node_map,
                     const int *edge_map);
// Against the current slices of input_s_elements, v_elements and nodes.
void input_gap_element(_GAP_ELEMENT *gap, _FFILE *file);

void skip_a_node(_FFILE *file);
void skip_an_edge(_FFILE *file);
void skip_cyclic_edge(_FFILE *file);
void skip_v_element(_FFILE *file);
void skip_s_element(_FFILE *file);
void skip_gap_element(_FFILE *file);

// For readers that take part of the dump: the counts of the file header
// (checked against the file's length) and of one mesh's header (which also
// sets mesh_dump_slice), in the order of the file header; the far-boundary
// elements after the first mesh; and the end, after which nothing may
// follow. Between begin_mesh_dump_reading and end_mesh_dump_reading.
struct _MESH_DUMP_COUNTS {
   int no_node_records, no_edges, no_v_elements, no_s_elements, no_input_s_elements,
       no_impedance_elements, no_thin_conductor_elements, no_gap_elements;
};
_MESH_DUMP_COUNTS read_mesh_dump_totals(_FFILE *file);
_MESH_DUMP_COUNTS read_mesh_dump_counts(_FFILE *file);
void skip_boundary_elements(_FFILE *file);
void end_mesh_dump_reading(_FFILE *file);

#endif
