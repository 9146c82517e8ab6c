// material/magnetization.h
// The magnetized regions of MAGNET sources as the material laws see them:
// the region's distribution, its frame and its magnetization. A region's
// frame slot holds the COORD_ID of its card until the binding resolves it,
// and the coordinate system from then on. The binding also turns the
// per-element, harmonic and formula distributions into one table of element
// values, so that a lookup reads only the region and runs in many threads
// at once.
#ifndef ZENDREL_MATERIAL_MAGNETIZATION_H
#define ZENDREL_MATERIAL_MAGNETIZATION_H

struct _COORDINATE;
struct _V_ELEMENT;
struct _MAT_PROPERTY;
struct _UD;

typedef int MAGNETIZATION_DIST_TYPE;   // 0 per material, 1 per element, 2 harmonics,
                                       // 3 formulas, 4 non-linear magnet, 5 its
                                       // temperature-dependent form

// One row of a per-element region.
struct _ELEMENT_MAGNETIZATION_DATA {
   int    element_id;         // the element number of the mesh
   double magnetization[3];   // T, along the frame's axes (r, t, z)
};

struct _ELEMENT_MAGNETIZATION {
   int                          no_elements;
   _ELEMENT_MAGNETIZATION_DATA *element_data;   // in input order
};

struct _MAG_AMPLITUDE {
   int    order;
   double amplitude;
};

// The harmonic distribution: M = sum of amplitude_i sin(n_p order_i (t - angle))
// times the region's vector, t the angle of the element centre about the
// frame's z axis and n_p the pole pairs. Every region of one source shares
// the amplitudes.
struct _MAGNETIZED_SIN_FUNC {
   int             no_orders;
   int             no_poles;
   double          magnetization[3];   // T
   double          angle;              // degrees, as read
   _MAG_AMPLITUDE *mag_amplitudes;
};

// Three formulas of the element centre's x, y, z (r, t, z in a cylindrical
// frame), shared by every region of one source.
struct _MAGNETIZED_MATH_FUNC {
   _UD *mx, *my, *mz;
};

// The element values the binding makes of a per-element, harmonic or
// formula region: one row per element of the region's material, sorted by
// element number (a number listed twice keeps its first row).
struct _BOUND_MAGNETIZATION {
   int                          series_no;   // of the source, for messages
   int                          mat_id;
   int                          no_rows;
   _ELEMENT_MAGNETIZATION_DATA *rows;
};

struct _MAGNETIZED_REGION {
   MAGNETIZATION_DIST_TYPE dist_type;
   union {
      int                coordinate_id;   // as read
      const _COORDINATE *coordinate;      // once bound
   };
   union {
      double                  magnetization[3];   // T, along the frame's axes (r, t, z)
      _ELEMENT_MAGNETIZATION *element_magetization;
      _MAGNETIZED_SIN_FUNC   *magnetized_sin_func;
      _MAGNETIZED_MATH_FUNC  *magnetized_math_func;
   } data;
   _BOUND_MAGNETIZATION *bound;   // null until bound, and for types 0, 4 and 5
};

// 1 once a MAGNET source of a non-linear magnet (INPUT_TYPE 4 or 5) is read.
extern int MagnetNonlinearFlag;

// Resolves the region's frame and, for the distributions 1 to 3, makes its
// element table over the volume elements of `material`. Once per region.
// An element of the material without a row of a per-element region stops
// the run, as does an unknown COORD_ID.
void bind_magnetized_region(_MAGNETIZED_REGION *region, const _MAT_PROPERTY *material,
                            int series_no);

// The region's frame and its magnetization at the element, in that frame's
// components. Reads only the region and the element: callers run it in many
// threads at once. Needs the region bound.
void get_magnetization(const _V_ELEMENT *element, const _MAGNETIZED_REGION *region, double M[3],
                       const _COORDINATE **frame);

#endif
