// material/point_position.h
// The global position of the point at which a law is evaluated, computed
// once and only when a cylindrical frame asks for it, with scratch on the
// calling thread's stack: the laws run in many threads at once.
#ifndef ZENDREL_MATERIAL_POINT_POSITION_H
#define ZENDREL_MATERIAL_POINT_POSITION_H

#include "element/element_geometry.h"
#include "utility/coordinate.h"

struct POINT_POSITION {
   const _V_ELEMENT *element;
   double            x, y, z;   // local coordinates in the element
   bool              known;
   double            position[3];
   const double     *get() {
      if (!known) {
         V_ELEMENT_SHAPE_FUNCTION scratch;
         global_position_in_v_element_struct(element, x, y, z, position, &scratch);
         known = true;
      }
      return position;
   }
   // The position a frame's transforms need: only a cylindrical one has any.
   const double *for_frame(const _COORDINATE *frame) {
      return frame != nullptr && frame->TYPE == COORDINATE_CYLINDRICAL ? get() : nullptr;
   }
};

inline POINT_POSITION point_of(const _V_ELEMENT *element, double x, double y, double z) {
   return POINT_POSITION{element, x, y, z, false, {0.0, 0.0, 0.0}};
}

#endif
