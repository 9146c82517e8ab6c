// mesh/nonconformal_edges.h
// Hexahedra or prisms joined to tetrahedra without transition elements: a
// quadrilateral face of one element lies on two triangle faces of the other
// side, which split it along a diagonal. The diagonal edge exists only on
// the triangle side; it takes no unknown of its own and is tied to the four
// other edges of the two triangles. The relations of each mesh go to the
// work file "nonconformal_edges" while the surfaces are built and are read
// back when the unknowns are numbered.
#ifndef ZENDREL_MESH_NONCONFORMAL_EDGES_H
#define ZENDREL_MESH_NONCONFORMAL_EDGES_H

#include <vector>

struct _EDGE;
struct _FACE;
struct _FFILE;

// -1 unless the triangle's corners are three of the quadrilateral's corners
// in the opposite cyclic order; then the index (0, 1, 2) of the triangle
// edge that is the quadrilateral's diagonal (edge i joins corners i, i + 1).
int triangle_on_quad(const _FACE *triangle, const _FACE *quad);

// One quadrilateral of the open faces with the two triangles that cover it,
// and the index of the diagonal in each triangle.
struct _QUAD_ON_TRIANGLES {
   _FACE *quad, *first, *second;
   int    first_diagonal, second_diagonal;
};

// Walks the open faces in list order; each quadrilateral takes the first
// triangle that lies on it and the first after that one, among those not
// taken yet. A quadrilateral with fewer than two is left out. The search
// goes through the triangles at the quadrilateral's corners.
std::vector<_QUAD_ON_TRIANGLES> quads_on_triangles(_FACE *open);

// How a diagonal edge follows the other edges of its two triangles:
// diagonal = 0.5 * sum of signs[j] * others[j].
struct _NONCONFORMAL_EDGE_RELATION {
   _EDGE *diagonal;
   _EDGE *others[4];   // a and b of the first triangle, c and d of the second
   int    signs[4];
};

// The relations of the matches, each diagonal marked dependent, written as
// the current mesh's block of the open work file (an int32 count, then per
// relation five edge numbers and four signs, all int32).
void find_nonconformal_edges(const std::vector<_QUAD_ON_TRIANGLES> &matches, _FFILE *file);
_NONCONFORMAL_EDGE_RELATION nonconformal_edge_relation(const _QUAD_ON_TRIANGLES &match);

// Reads one block per mesh of the global model from the open file; edge
// number k of mesh m is entry (edges of the meshes before m) + k - 1 of
// `edges`. A count, edge number or sign that does not fit, or a short read,
// stops the run: "****  file nonconformal_edges is damaged (...)".
std::vector<_NONCONFORMAL_EDGE_RELATION> read_nonconformal_edges(_FFILE *file, _EDGE *edges);

// With non-conformal surfaces (QUAD_TRI 2): appends their face block, with
// each mesh's edges on them, to the open work file after the mesh blocks;
// otherwise nothing.
void write_nonconformal_surfaces();
// Reads that face block back into the declared surfaces.
void read_nonconformal_surfaces(_FFILE *file);

// Reads the whole work file ahead of the numbering: the relations are kept
// for the ties, and the surfaces' face block marks the edges that lie on
// them, which take no unknown of their own. A short file, or one that goes
// on after its last block, is damaged.
void load_nonconformal_edges(_EDGE *edges);

// Reads the file as load_nonconformal_edges does unless that ran first (a
// missing file stops the run in the file table), and gives every diagonal
// edge half the signed potentials of its four edges. With non-conformal
// surfaces it also reads their face block; their unknowns are numbered and
// bound by the boundary layer after this. Returns n: the ties add no
// unknowns.
int set_nonconformal_edge_potential(_EDGE *edges, int n);

#endif
