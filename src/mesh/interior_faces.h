// mesh/interior_faces.h
// Faces that found no partner but lie face to face on another such face:
// the two sides of an interface whose quadrilaterals were cut into
// triangles one way on one side and the other way on the other, or whose
// nodes do not match. They are inside the model; taken for outer boundary
// they would turn the interface into a wall for the flux.
#ifndef ZENDREL_MESH_INTERIOR_FACES_H
#define ZENDREL_MESH_INTERIOR_FACES_H

struct _FACE;

// Stops the run when any face of the list, whose faces are all still open
// after pairing, overlaps another of them from the other side (coplanar,
// facing it, with a positive common area): "**** %d faces inside the model
// have no matching face (first: nodes %d %d %d, materials %d/%d): the mesh
// is not conforming there. Job stops. ****". The first is the face of the
// lowest element and face number; the materials are its element's and that
// of the element whose face it overlaps (the materials are bound by then).
// Two faces of one element, and a triangle on a quadrilateral with the same
// corners (the hybrid block mesh's transition), are not counted.
void stop_on_unmatched_interior_faces(const _FACE *open);

#endif
