// boundary/impedance_boundary.cpp
// Whether an open face lies on a surface-impedance boundary: an impedance
// element of the current mesh's input covers it with its corners in the
// opposite cyclic order to the face's outward order, so that the element's
// normal points into the conductor. An element listing the corners the
// other way round does not claim the face.
#include "boundary/boundary_cond.h"
#include "mesh/meshed_model.h"
#include "mesh/surface_element.h"

int on_impedance_boundary(const _FACE *face) {
   for (int k = 0; k < no_input_s_elements; k++) {
      const _S_ELEMENT *s = &input_s_elements[k];
      if (s->property == S_IMPEDANCE && face_coinside(s->nodes, s->type, face)) return 1;
   }
   return 0;
}
