// mesh/surface.cpp
// The frame of the boundary-surface post file, which every format writes
// through the post-file writer table, and the slot of the surface build.
// The surfaces of a mesh (faces, interface codes, the boundary flags) come
// with the numbering of the unknowns; until then the slot makes none, so a
// mesh has no generated surface elements and the file holds no block.
#include "mesh/surface.h"

#include "io/file_type.h"
#include "io/files.h"

_S_ELEMENT *boundary_elements = nullptr;
int no_boundary_elements = 0;

enum { BOUNDARY_SURFACE_FILE = 3 };   // the post-file kind of the file header

void define_surface(_MESHED_MODEL *, _PROPERTY_MAP *) {}

void prepare_output_boundary_surfaces() {
   FILE *stream = ffile_open(ffile_post_b_surf, "w");
   output_file_type.write_file_header(stream, BOUNDARY_SURFACE_FILE);
}

void femap_output_property_data(FILE *stream, const _PROPERTY_MAP &property_map) {
   FEMAP_write_Properties(stream, property_map);
}

void femap_output_boundary_surfaces(const _PROPERTY_MAP &property_map) {
   femap_output_property_data(ffile_post_b_surf->stream, property_map);
}

void end_output_boundary_surfaces() {
   output_file_type.file_terminator(ffile_post_b_surf);
   ffile_close(ffile_post_b_surf);
}
