// material/magnetization.h
// The magnetized regions of MAGNET sources as the material laws see them:
// the region's distribution, its frame and its magnetization. A region's
// frame slot holds the COORD_ID of its card until the material source flags
// resolve it, and the coordinate system from then on.
#ifndef ZENDREL_MATERIAL_MAGNETIZATION_H
#define ZENDREL_MATERIAL_MAGNETIZATION_H

struct _COORDINATE;
struct _V_ELEMENT;
struct _ELEMENT_MAGNETIZATION;
struct _MAGNETIZED_SIN_FUNC;
struct _MAGNETIZED_MATH_FUNC;

typedef int MAGNETIZATION_DIST_TYPE;   // 0 per material, 1 per element, 2 harmonics,
                                       // 3 formulas, 4 non-linear magnet, 5 its
                                       // temperature-dependent form

struct _MAGNETIZED_REGION {
   MAGNETIZATION_DIST_TYPE dist_type;
   union {
      int                coordinate_id;   // as read
      const _COORDINATE *coordinate;      // once the source flags ran
   };
   union {
      double                  magnetization[3];   // T, along the frame's axes (r, t, z)
      _ELEMENT_MAGNETIZATION *element_magetization;
      _MAGNETIZED_SIN_FUNC   *magnetized_sin_func;
      _MAGNETIZED_MATH_FUNC  *magnetized_math_func;
   } data;
};

// The region's frame and its magnetization at the element, in that frame's
// components. Reads only the region: callers run it in many threads at once.
// The per-element, harmonic and formula distributions are not built and stop
// the run.
void get_magnetization(const _V_ELEMENT *element, const _MAGNETIZED_REGION *region, double M[3],
                       const _COORDINATE **frame);

#endif
