// material/linear_property.h
// One linear material constant: conductivity, permittivity, thermal
// conductivity or the permeability of a linear magnetic material. It is a
// real or complex scalar, or a real or complex diagonal tensor along the
// axes of a coordinate system (radial, tangential and axial at the point for
// a cylindrical one). The readers complete a record from the control input;
// the three apply operations read only the record and their arguments, so
// element loops call them from many threads at once.
#ifndef ZENDREL_MATERIAL_LINEAR_PROPERTY_H
#define ZENDREL_MATERIAL_LINEAR_PROPERTY_H

#include "utility/complex_functions.h"

struct _COORDINATE;

// A real diagonal tensor along the axes of its coordinate system.
struct LinearAnisotropy {
   const _COORDINATE *coordinate;
   double             fx, fy, fz;   // along x (r), y (t), z, in the caller's unit
};

// A complex diagonal tensor: real part, imaginary part per axis.
struct ComplexLinearAnisotropy {
   const _COORDINATE *coordinate;
   double             mu_x[2], mu_y[2], mu_z[2];   // H/m
};

// The value slot, read by (anisotropy, kind).
union _LINEAR_VALUE {
   double                   real;             // (0, 1)
   COMPLEX                 *complex_value;    // (0, 2)
   LinearAnisotropy        *tensor;           // (1, 1)
   ComplexLinearAnisotropy *complex_tensor;   // (1, 2)
};

struct _LinearProperty {
   int           anisotropy;    // 0 a scalar, 1 a diagonal tensor in a coordinate system
   int           cylindrical;   // 1: the tensor's system is cylindrical, the position matters
   int           kind;          // 1 real, 2 complex
   _LINEAR_VALUE value;
};

// What a tensor card stands for: a permeability may have no zero factor (its
// inverse is applied), any other constant may.
enum LINEAR_CONSTANT { ANY_CONSTANT = 0, PERMEABILITY = 1 };

// value >= 0: the real scalar value, no card. value < 0: reads the card
// "* COORD_ID  *  FX(FR)   *  FY(FT)  *  FZ  *" and makes a real tensor of
// |value| times the factors. A negative or non-finite factor (a zero one for
// a permeability) or a negative COORD_ID is a card error.
void read_anisotropy(_LinearProperty *property, double value, LINEAR_CONSTANT what = ANY_CONSTANT);

// A complex permeability from relative values times mu0: option 1 the scalar
// card "* MU_Re *  MU_Im *", any other option the tensor card with a real and
// an imaginary part per axis. A negative part, or an axis whose two parts
// are both 0, is a card error.
void read_complex_value(_LinearProperty *property, int option);

// result = property x vector for a real property; position (global, m) is
// read only for a cylindrical system. result must not be vector.
void tensor_vector(const _LinearProperty *property, const double *vector, const double *position,
                   double *result);
// result = Re(property^-1) x vector, real or complex property.
void inv_tensor_vector(const _LinearProperty *property, const double *vector,
                       const double *position, double *result);
// result = Im(property^-1) x vector for a complex property, where the
// inverse of re + j im is taken as 1 / (re - j im); a real property leaves
// result as it was.
void inv_tensor_vector_imaginary_part(const _LinearProperty *property, const double *vector,
                                      const double *position, double *result);

#endif
