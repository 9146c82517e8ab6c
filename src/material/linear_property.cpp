// material/linear_property.cpp
// Linear constants: the two card readers and the apply operations. All three
// apply operations go through one path -- per-axis factors, then the frame
// of the tensor -- and differ only in how a stored value becomes a factor.
#include "material/linear_property.h"

#include <cmath>

#include "material/material_constants.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"

// The finite test is needed beside the comparison, because infinity would pass f > 0.0.
static bool is_factor(double f, LINEAR_CONSTANT what) {
   return std::isfinite(f) && (what == PERMEABILITY ? f > 0.0 : f >= 0.0);
}

// The sign of value picks the form: zero or above is the constant itself, below zero it announces
// a tensor card and its magnitude scales the factors. kind, anisotropy and the value slot have to
// agree when this returns, since apply picks the union member from the first two.
void read_anisotropy(_LinearProperty *property, double value, LINEAR_CONSTANT what) {
   property->kind = 1;
   if (value >= 0.0) {
      property->anisotropy = 0;
      property->cylindrical = 0;
      property->value.real = value;
      return;
   }
   // The card goes into locals that the check captures by reference, so it judges the numbers just
   // read before a tensor is allocated.
   int    coord_id = 0;
   double fx = 0.0, fy = 0.0, fz = 0.0;
   ZDLIO::readInputFile(ffile_control_input, "* COORD_ID  *  FX(FR)   *  FY(FT)  *  FZ  *\n",
                        "%d %lf %lf %lf",
                        [&] {
                           return coord_id >= 0 && is_factor(fx, what) && is_factor(fy, what) &&
                                  is_factor(fz, what);
                        },
                        &coord_id, &fx, &fy, &fz);
   property->anisotropy = 1;
   LinearAnisotropy *tensor =
       static_cast<LinearAnisotropy *>(CALLOC(1, sizeof(LinearAnisotropy), "LinearAnisotropy"));
   tensor->coordinate = coordinate_pointer(coord_id);
   property->cylindrical = tensor->coordinate->TYPE == COORDINATE_CYLINDRICAL ? 1 : 0;
   // value is negative here, so the minus sign restores its magnitude: value -2.0 with fx 1.5
   // stores 3.0.
   tensor->fx = -value * fx;
   tensor->fy = -value * fy;
   tensor->fz = -value * fz;
   property->value.tensor = tensor;
}

// A complex permeability part pair: both parts finite and not negative, and
// not both 0 (the inverse is applied).
static bool is_complex_permeability(double re, double im) {
   return std::isfinite(re) && std::isfinite(im) && re >= 0.0 && im >= 0.0 &&
          (re != 0.0 || im != 0.0);
}

// The union has room for a pointer only in the complex case, so the pair gets its own allocation,
// which the record then points to.
static void read_complex_scalar(_LinearProperty *property) {
   double re = 0.0, im = 0.0;
   ZDLIO::readInputFile(ffile_control_input, "* MU_Re *  MU_Im *\n", "%lf %lf",
                        [&] { return is_complex_permeability(re, im); }, &re, &im);
   property->anisotropy = 0;
   property->cylindrical = 0;
   COMPLEX *mu = static_cast<COMPLEX *>(CALLOC(1, sizeof(COMPLEX), "Complex"));
   mu->re = mu0 * re;
   mu->im = mu0 * im;
   property->value.complex_value = mu;
}

static void read_complex_tensor(_LinearProperty *property) {
   int    coord_id = 0;
   // Real and imaginary parts alternate, axis by axis, in card order. The slots array below must
   // list its targets in the same order: v[3] is the imaginary part along y and lands in mu_y[1].
   double v[6] = {};
   ZDLIO::readInputFile(
       ffile_control_input,
       "* COORD_ID  * MU_X(Re) * MU_X(Im) * MU_Y(Re) * MU_Y(Im) * MU_Z(Re) * MU_Z(Im) *\n",
       "%d %lf %lf %lf %lf %lf %lf",
       [&] {
          return coord_id >= 0 && is_complex_permeability(v[0], v[1]) &&
                 is_complex_permeability(v[2], v[3]) && is_complex_permeability(v[4], v[5]);
       },
       &coord_id, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
   property->anisotropy = 1;
   ComplexLinearAnisotropy *tensor = static_cast<ComplexLinearAnisotropy *>(
       CALLOC(1, sizeof(ComplexLinearAnisotropy), "ComplexLinearAnisotropy"));
   tensor->coordinate = coordinate_pointer(coord_id);
   property->cylindrical = tensor->coordinate->TYPE == COORDINATE_CYLINDRICAL ? 1 : 0;
   double *slots[6] = {&tensor->mu_x[0], &tensor->mu_x[1], &tensor->mu_y[0],
                       &tensor->mu_y[1], &tensor->mu_z[0], &tensor->mu_z[1]};
   for (int k = 0; k < 6; k++) *slots[k] = mu0 * v[k];
   property->value.complex_tensor = tensor;
}

// Sets kind only; the chosen reader fills in anisotropy, cylindrical and the matching union
// member.
void read_complex_value(_LinearProperty *property, int option) {
   property->kind = 2;
   if (option == 1) read_complex_scalar(property);
   else read_complex_tensor(property);
}

// ---- applying a constant ---------------------------------------------------

enum APPLIED { FORWARD, INVERSE_REAL_PART, INVERSE_IMAGINARY_PART };

// The factor of one axis from its stored real and imaginary parts.
static double factor_of(APPLIED applied, int kind, double re, double im) {
   if (kind == 1) return applied == FORWARD ? re : 1.0 / re;
   // 1 / (re - j im) equals (re + j im) / (re^2 + im^2), so both parts share this divisor. With re
   // = 3 and im = 4 it is 25, giving 0.12 and 0.16. The card check refuses a pair of zeros, which
   // would make it 0.
   const double norm2 = re * re + im * im;
   if (applied == INVERSE_REAL_PART) return re / norm2;
   return im == 0.0 ? 0.0 : im / norm2;
}

// A diagonal tensor is inverted factor by factor, so the inverse operations need no matrix and
// differ from the forward one only in f.
static void apply(const _LinearProperty *p, APPLIED applied, const double *vector,
                  const double *position, double *result) {
   // Must come before any factor is computed: factor_of has no forward case for kind 2 and would
   // return the imaginary part of the inverse.
   if (p->kind == 2 && applied == FORWARD) {
      error_message("*** a complex constant has no forward product. Job stops.\n");
      EXIT(1);
   }
   // A scalar acts alike in every direction, so neither a frame nor position is needed.
   if (p->anisotropy == 0) {
      const double f = p->kind == 1 ? factor_of(applied, 1, p->value.real, 0.0)
                                    : factor_of(applied, 2, p->value.complex_value->re,
                                                p->value.complex_value->im);
      for (int c = 0; c < 3; c++) result[c] = f * vector[c];
      return;
   }
   const _COORDINATE *frame;
   double             f[3];
   if (p->kind == 1) {
      const LinearAnisotropy *t = p->value.tensor;
      frame = t->coordinate;
      f[0] = factor_of(applied, 1, t->fx, 0.0);
      f[1] = factor_of(applied, 1, t->fy, 0.0);
      f[2] = factor_of(applied, 1, t->fz, 0.0);
   } else {
      const ComplexLinearAnisotropy *t = p->value.complex_tensor;
      frame = t->coordinate;
      f[0] = factor_of(applied, 2, t->mu_x[0], t->mu_x[1]);
      f[1] = factor_of(applied, 2, t->mu_y[0], t->mu_y[1]);
      f[2] = factor_of(applied, 2, t->mu_z[0], t->mu_z[1]);
   }
   // The tensor axes are the global ones here, so the factors apply directly and position is not
   // read.
   if (frame->TYPE == COORDINATE_GLOBAL) {
      for (int c = 0; c < 3; c++) result[c] = f[c] * vector[c];
      return;
   }
   // The factors hold only along the frame's axes, so the vector is turned into them, scaled and
   // turned back. In a frame turned 90 degrees about z with factors (2, 5, 1), a global x vector
   // lies along local y and comes back 5 times as long. Both turns need the same position, because
   // cylindrical axes change direction from point to point.
   double w[3];
   local_vector(frame, vector, w, position);
   for (int c = 0; c < 3; c++) w[c] *= f[c];
   global_vector(frame, w, result, position);
}

void tensor_vector(const _LinearProperty *property, const double *vector, const double *position,
                   double *result) {
   apply(property, FORWARD, vector, position, result);
}

void inv_tensor_vector(const _LinearProperty *property, const double *vector,
                       const double *position, double *result) {
   apply(property, INVERSE_REAL_PART, vector, position, result);
}

void inv_tensor_vector_imaginary_part(const _LinearProperty *property, const double *vector,
                                      const double *position, double *result) {
   // Without this return the real branch of factor_of would deliver 1 / re as if it were an
   // imaginary part.
   if (property->kind != 2) return;   // callers read it only for complex constants
   apply(property, INVERSE_IMAGINARY_PART, vector, position, result);
}
