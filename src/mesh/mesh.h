// mesh/mesh.h
// The mesh records as the rest of the system sees them. Only the fields that
// other folders read so far are here; the mesh model adds its own without
// moving these, and the coincidence tests rely on x, y, z leading _NODE.
#ifndef ZENDREL_MESH_MESH_H
#define ZENDREL_MESH_MESH_H

struct _NODE {
   double x, y, z;   // m
};

struct _EDGE {
   _NODE *start;   // the edge runs from start to end
   _NODE *end;
};

#endif
