// mesh/sliding_faces.cpp
// The sliding and non-conformal face sets in their empty form: the control
// input cannot declare a face in this build, so every operation finds an
// empty set; should one hold faces, the operation stops as not built rather
// than pass over them.
#include "mesh/sliding_faces.h"

#include "mesh/mesh_dump.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"

_SLIDING_FACES sliding_faces = {0, nullptr, 0, nullptr};
_SLIDING_FACES nonconformal_faces = {0, nullptr, 0, nullptr};

static void stop_when_not_empty(const _SLIDING_FACES *faces) {
   if (faces->count != 0) stop_not_built("the sliding and non-conformal faces");
}

void clear_count_sliding_faces_edge_nos(_SLIDING_FACES *faces) { stop_when_not_empty(faces); }

int count_sliding_faces_edges(_SLIDING_FACES *faces, int, int) {
   stop_when_not_empty(faces);
   return 0;
}

void allocate_sliding_faces_edges(_SLIDING_FACES *faces, int) { stop_when_not_empty(faces); }

void add_sliding_edges(_SLIDING_FACES *faces, int, int, _NODE *, _NODE *, int) {
   stop_when_not_empty(faces);
}

void get_sliding_edge_from_line(_MESHED_MODEL *, _SLIDING_FACES *faces) {
   stop_when_not_empty(faces);
}

void set_sliding_face(_SLIDING_FACES *faces) { stop_when_not_empty(faces); }

void set_sliding_face_moving_direction_by_edges(_SLIDING_FACES *faces) {
   stop_when_not_empty(faces);
}

void output_sliding_surface(_FFILE *file, _MESHED_MODEL *, _SLIDING_FACES *faces) {
   stop_when_not_empty(faces);
   const int no_faces = 0;
   blocked_write(&no_faces, sizeof no_faces, 1, file);
}

void input_sliding_surface(_FFILE *file, _MESHED_MODEL *, _SLIDING_FACES *faces) {
   int no_faces = 0;
   mesh_dump_read(&no_faces, sizeof no_faces, 1, file);
   if (no_faces != faces->count)
      stop_damaged_file("mesh_data", "its sliding faces differ from the control input");
   stop_when_not_empty(faces);
}
