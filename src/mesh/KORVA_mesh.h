// mesh/KORVA_mesh.h
// The native KORVA mesh file: UNIT, GRID and CONC blocks read into the
// nodes, volume elements and surface elements of one mesh; the node sort
// and search the reader uses; the degenerate hexahedra and prisms read as
// pyramids; and the reader of one GRID line under its Fortran descriptor.
#ifndef ZENDREL_MESH_KORVA_MESH_H
#define ZENDREL_MESH_KORVA_MESH_H

struct _FFILE;
struct _MESHED_MODEL;
struct _BLOCKED_ARRAY_LIST;
struct _NODE;

// One element record while the file is read.
struct _CONC_DATA {
   _CONC_DATA *next;
   int number;
   int *node_numbers;   // code % 100 entries
   _NODE **nodes;       // left empty by the reader
   int code;            // dimension x 100 + node count
   int material;
};

// Opens, reads and closes the file into model. sliding_lines keeps the line
// elements (code 102) that the sliding and non-conformal faces take;
// nodes_only reads UNIT and GRID only and leaves the nodes in file order;
// node_pool gives the element node lists. Bad input stops the run with a
// message naming the file.
void read_KORVA_geom_data(_MESHED_MODEL *model, _FFILE *file, int sliding_lines, int nodes_only,
                          _BLOCKED_ARRAY_LIST *node_pool);

// Sorts by number, ascending, in O(n log n); ascending input is not moved.
// A repeated number stops the run naming the first line, in file order,
// that repeats an earlier number.
void sort_nodes(_NODE *nodes, int count);

// In the sorted nodes[lo..hi]: the first index whose number is not below
// number, or -1 when even the number at hi is below it.
int find_node(const _NODE *nodes, int lo, int hi, int number);

// 1 after rewriting the first six node numbers of an 8-node record with a
// collapsed face (or the edge pattern p1=p4, p5=p8, p3=p7) into the order
// of a pyramid read as a degenerate prism; 0 with the record unchanged.
int KORVA_pyramid_element_from_hexa(_CONC_DATA *record);

// The four fields of a GRID line, compiled once from its descriptor: the
// integer first, then x, y and z.
struct _GRID_FIELD {
   int column;   // from 0
   int width;
   int decimals;   // implied decimals of a real field without a point
   int scale;      // the P scale factor in force
};
struct _GRID_FORMAT {
   _GRID_FIELD field[4];
};

// Interprets the first 20 characters of descriptor, a parenthesised list
// of I, E, F, D, G, X and P edit descriptors with repeat counts and nested
// groups; 0 on success, 1 when it cannot give an integer and three reals.
int compile_grid_format(const char *descriptor, _GRID_FORMAT *format);
// Reads the first 100 characters of line as one record (blanks beyond its
// end, blanks inside a field ignored, an all-blank field 0); 0 on success,
// 1 when a field does not hold its number.
int read_grid_line(const _GRID_FORMAT *format, const char *line, int *number, double *x, double *y,
                   double *z);
// Both in one call; 0 on success.
int gridrd_(const char *line, const char *descriptor, int *number, double *x, double *y, double *z);

#endif
