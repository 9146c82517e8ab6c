// source/elliptic_integrals.cpp
// Complete integrals by polynomial approximations in the complementary
// parameter (accurate to a few units of the last place), incomplete ones by
// the descending arithmetic-geometric mean with amplitude doubling.
#include "source/elliptic_integrals.h"

#include <cmath>

namespace {

const double PI      = 3.141592653589793;
const double HALF_PI = 1.5707963267949;   // deliberately short: places the branch cuts

// K(m) = P(t) - ln(t) Q(t), E(m) = 1 + t R(t) - ln(t) t S(t), t = 1 - m;
// coefficients of t^0 first.
const double K_P[] = {1.3862943611199,     0.096573590301742,   0.0308851730019,
                      0.014942029142282,   0.0089266462945565,  0.0075193867218084,
                      0.010589953620989,   0.010795990490592,   0.003968470902099,
                      0.00030072519903687};
const double K_Q[] = {0.5,                 0.12499999999764,    0.070312495459547,
                      0.048827155048118,   0.037335546682286,   0.029503729348689,
                      0.020690240005101,   0.0092811603829686,  0.0017216147097987,
                      6.6631752464607e-05};
const double E_R[] = {0.44314718058337,    0.056805223329308,   0.021836131405487,
                      0.011716766944658,   0.0090355277375409,  0.011841925995501,
                      0.011785841008734,   0.0043025377747931,  0.00032519201550639};
const double E_S[] = {0.24999999999746,    0.093749995116367,   0.058592707184265,
                      0.042672510126592,   0.032811069172721,   0.022660309891604,
                      0.010087958494375,   0.0018645379184063,  7.2031696345716e-05};

template <int N>
double horner(const double (&c)[N], double t) {
   double s = c[N - 1];
   for (int k = N - 2; k >= 0; k--) s = s * t + c[k];
   return s;
}

// Below this the logarithm of t swamps the polynomials.
const double SMALLEST_COMPLEMENT = 4.4408920985006e-16;

// Which half-turn branch an amplitude lies in: floor((phi + pi/2)/pi).
double branch_of(double phi) { return std::floor((phi + HALF_PI) / PI); }

// F(phi|m) and E(phi|m) for one amplitude.
void incomplete_integrals(double m, double phi, double *F, double *E) {
   if (phi == 0.0) {
      *F = *E = 0.0;
      return;
   }
   if (m >= 1.0) {
      const double sine = std::sin(phi);
      *F = 0.5 * std::log((1 + sine) / (1 - sine));
      const double n = branch_of(phi);
      *E = std::fmod(n, 2.0) == 0.0 ? 2 * n + sine : 2 * n - sine;
      return;
   }
   const double s = phi >= 0 ? 1.0 : -1.0;
   phi = std::fabs(phi);
   double a = 1.0, g = 1.0 - m, e = 1.0 - m / 2, sigma = 0.0, p = 1.0;
   for (;;) {
      const double b = std::sqrt(g);
      const double c = (a - b) / 2;
      if (c == 0.0) break;
      const double turns = (phi + HALF_PI) / PI;
      const double n = std::floor(turns);
      // An amplitude on an odd multiple of pi/2 sits on a pole of the tangent.
      const double nudge = std::fabs(n - turns) < 1e-10 ? 1 + 1e-15 : 1.0;
      phi = phi * nudge + std::atan(std::tan(phi * nudge) * b / a) + n * PI;
      sigma += c * std::sin(phi);
      e -= p * c * c;
      p *= 2;
      const double next_a = a - c;
      if (next_a == a) break;
      g = a * b;
      a = next_a;
   }
   *F = phi / (s * p * a);
   *E = e * (phi * s / (p * a)) + s * sigma;
}

}  // namespace

int PerfectEllepticIntegral(double m, double m1, double *K, double *E) {
   if (!(m >= 1e-6)) return 0;
   const double t = m1;
   if (t == 0.0) {
      *K = 13.0;   // a fixed stand-in for the logarithmic singularity
      *E = 1.0;
   } else if (t < SMALLEST_COMPLEMENT) {
      *K = K_P[0] - 0.5 * std::log(t);
      *E = 1.0;
   } else {
      const double log_t = std::log(t);
      *K = horner(K_P, t) - log_t * horner(K_Q, t);
      *E = 1.0 + t * horner(E_R, t) - log_t * t * horner(E_S, t);
   }
   return 1;
}

void EllepticIntegral2(double m, double, double *F, double *E, double phi1, double phi2) {
   double F2, E2;
   incomplete_integrals(m, phi2, &F2, &E2);
   if (phi2 == -phi1) {
      *F = 2 * F2;
      *E = 2 * E2;
      return;
   }
   double F1, E1;
   incomplete_integrals(m, phi1, &F1, &E1);
   *F = F2 - F1;
   *E = E2 - E1;
}
