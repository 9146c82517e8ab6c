// mesh/partner_mesh.h
// The partner mesh formats, read straight into one mesh: MORVENTA (a
// triangle mesh in millimetres made into one layer of prisms 1 m high) and
// QRT (a volume mesh). Free-format numbers; every count is held against
// what the file can still hold before anything is sized by it, and a
// damaged file stops the run with a message naming it.
#ifndef ZENDREL_MESH_PARTNER_MESH_H
#define ZENDREL_MESH_PARTNER_MESH_H

struct _FFILE;
struct _MESHED_MODEL;

// Each opens, reads and closes the file and fills the model's nodes and
// volume elements (no surface elements). sliding_lines is not used: the
// formats carry no line elements.
void read_MORVENTA_geom_data(_MESHED_MODEL *model, _FFILE *file, int sliding_lines);
void read_QRT_geom_data(_MESHED_MODEL *model, _FFILE *file, int sliding_lines);

#endif
