// material/anisotropic_iron.cpp
// The orthotropic law: B in the frame, one scalar law per axis, the diagonal
// results turned back into global components.
#include "material/anisotropic_iron.h"

#include "material/bh_curve.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/point_position.h"
#include "model/mesh.h"

namespace {
// The law of one principal axis. The curve pointer selects the branch; mu is read only when it is
// null and is then a divisor, so it must not be zero.
struct _AXIS {
   const B_H_CURVE *curve;   // null: linear with mu
   double           mu;      // H/m
};
}  // namespace

// The cast is unchecked: the element's material must carry an AnisotropicNonlinear record as its
// parameter.
static const AnisotropicNonlinear *record_of(const _V_ELEMENT *element) {
   return static_cast<const AnisotropicNonlinear *>(
       element->material->magnetic_property->parameter);
}

static void axes_of(const AnisotropicNonlinear *a, _AXIS axes[3]) {
   axes[0] = {a->B_H_x, a->MU_x};
   axes[1] = {a->B_H_y, a->MU_y};
   axes[2] = {a->B_H_z, a->MU_z};
}

// H turns as a vector, the slopes as a matrix. Unequal slopes give off-diagonal global terms: with
// 1 and 3 on two axes turned 45 degrees in their plane, the diagonal entries become 2 and the
// coupling has magnitude 1.
static void turn_back(const _COORDINATE *frame, const double *P, const double H_local[3],
                      const double D[3], double *H, double (*dHdB)[3]) {
   global_vector(frame, H_local, H, P);
   const double Dl[3][3] = {{D[0], 0.0, 0.0}, {0.0, D[1], 0.0}, {0.0, 0.0, D[2]}};
   global_matrix(frame, Dl, dHdB, P);
}

void H_and_dHdB_anisotropic_nonlinear(const double *B, const _V_ELEMENT *element, double x,
                                      double y, double z, double *H, double (*dHdB)[3]) {
   const AnisotropicNonlinear *a = record_of(element);
   POINT_POSITION              point = point_of(element, x, y, z);
   const double               *P = point.for_frame(a->coordinate);
   _AXIS                       axes[3];
   axes_of(a, axes);
   double b[3], H_local[3], D[3];
   local_vector(a->coordinate, B, b, P);
   for (int i = 0; i < 3; i++) {
      if (axes[i].curve != nullptr) {
         // The signed component goes in, since the lookup is odd in b; the slope comes back
         // clamped, unlike the linear branch's 1/mu.
         H_and_dHdB_scalar(axes[i].curve, b[i], &H_local[i], &D[i]);
      } else {
         H_local[i] = b[i] / axes[i].mu;
         D[i] = 1.0 / axes[i].mu;
      }
   }
   turn_back(a->coordinate, P, H_local, D, H, dHdB);
}

// Co-energy is a scalar, so the three axis shares simply add up in the frame and only H is turned
// back.
static void H_and_coenergy_in_frame(const AnisotropicNonlinear *a, const double *P,
                                    const double *B, double *H, double *coenergy) {
   _AXIS axes[3];
   axes_of(a, axes);
   double b[3], H_local[3];
   local_vector(a->coordinate, B, b, P);
   *coenergy = 0.0;
   for (int i = 0; i < 3; i++) {
      double W;
      if (axes[i].curve != nullptr) {
         H_and_energy_scalar(axes[i].curve, b[i], &H_local[i], &W);
      } else {
         H_local[i] = b[i] / axes[i].mu;
         // On a straight line through the origin the co-energy is half of b times H: b = 1 T with
         // mu = 0.002 H/m gives H = 500 A/m and W = 250 J/m^3.
         W = 0.5 * b[i] * H_local[i];
      }
      *coenergy += W;
   }
   global_vector(a->coordinate, H_local, H, P);
}

void H_and_energy_anisotropic_nonlinear(const double *B, const _V_ELEMENT *element, double x,
                                        double y, double z, double *H, double *coenergy,
                                        double *) {
   const AnisotropicNonlinear *a = record_of(element);
   POINT_POSITION              point = point_of(element, x, y, z);
   H_and_coenergy_in_frame(a, point.for_frame(a->coordinate), B, H, coenergy);
}
