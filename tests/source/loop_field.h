// source/loop_field.h
// The closed-form flux density of a filament ring, the truth of the
// coil-driven runs through the program.
#ifndef ZENDREL_TESTS_SOURCE_LOOP_FIELD_H
#define ZENDREL_TESTS_SOURCE_LOOP_FIELD_H

#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/ellint_2.hpp>
#include <array>
#include <cmath>

// B of a filament ring of radius R about the z axis at z = 0 carrying I.
inline std::array<double, 3> loop_B(double R, double I, const std::array<double, 3> &x) {
   const double rho = std::hypot(x[0], x[1]), z = x[2];
   const double alpha2 = R * R + rho * rho - 2 * R * rho + z * z;
   const double beta2 = R * R + rho * rho + 2 * R * rho + z * z;
   const double k = std::sqrt(1 - alpha2 / beta2);
   const double K = boost::math::ellint_1(k), E = boost::math::ellint_2(k);
   const double C = 1.2566370614359173e-6 * I / M_PI;
   const double Bz = C / (2 * alpha2 * std::sqrt(beta2)) * ((R * R - rho * rho - z * z) * E + alpha2 * K);
   if (rho < 1e-12) return {0.0, 0.0, Bz};
   const double Brho = C * z / (2 * alpha2 * std::sqrt(beta2) * rho) *
                       ((R * R + rho * rho + z * z) * E - alpha2 * K);
   return {Brho * x[0] / rho, Brho * x[1] / rho, Bz};
}

#endif
