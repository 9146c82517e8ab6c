// output/loop_field_support.h
// The closed-form flux density of a circular filament loop about the z
// axis (radius a, current I, in the plane z = z_loop), from the complete
// elliptic integrals of modulus k^2 = 4 a rho / ((a + rho)^2 + z^2):
//   Bz   = mu0 I / (2 pi sqrt(q)) [K + (a^2 - rho^2 - z^2) / d E]
//   Brho = mu0 I z / (2 pi rho sqrt(q)) [-K + (a^2 + rho^2 + z^2) / d E]
// with q = (a + rho)^2 + z^2, d = (a - rho)^2 + z^2 and z from the loop's
// plane. The truth of the coil-driven result tests.
#ifndef ZENDREL_TESTS_OUTPUT_LOOP_FIELD_SUPPORT_H
#define ZENDREL_TESTS_OUTPUT_LOOP_FIELD_SUPPORT_H

#include <cmath>

inline void loop_B(double current, double radius, double z_loop, const double x[3], double B[3]) {
   const double mu0 = 1.2566370614359173e-6;
   const double rho = std::hypot(x[0], x[1]), z = x[2] - z_loop, a = radius;
   const double q = (a + rho) * (a + rho) + z * z, d = (a - rho) * (a - rho) + z * z;
   const double k = std::sqrt(4 * a * rho / q);
   const double K = std::comp_ellint_1(k), E = std::comp_ellint_2(k);
   const double Bz = mu0 * current / (2 * M_PI * std::sqrt(q)) * (K + (a * a - rho * rho - z * z) / d * E);
   const double Brho = rho > 0 ? mu0 * current * z / (2 * M_PI * rho * std::sqrt(q)) *
                                     (-K + (a * a + rho * rho + z * z) / d * E)
                               : 0.0;
   B[0] = rho > 0 ? Brho * x[0] / rho : 0.0;
   B[1] = rho > 0 ? Brho * x[1] / rho : 0.0;
   B[2] = Bz;
}

#endif
