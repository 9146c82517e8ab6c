// utility/my_math.cpp
// Polynomials held by their coefficients.
#include "utility/my_math.h"

#include "utility/allocate.h"

// Creates, evaluates and releases polynomials, with value and derivative worked from the highest
// coefficient down by Horner's rule.
_POLYNOMINAL *create_polynominal(unsigned int degree) {
   _POLYNOMINAL *p = static_cast<_POLYNOMINAL *>(CALLOC(1, sizeof(_POLYNOMINAL), "POLYNOMINAL"));
   p->degree = degree;
   p->c = real_allocate((unsigned long)degree + 1, "POLYNOMINAL->c");
   return p;
}

void delete_polynominal(_POLYNOMINAL **p) {
   if (*p == nullptr) return;
   FREE(&(*p)->c, "POLYNOMINAL->c");
   FREE(p, "POLYNOMINAL");
}

double polynominal_get_value(const _POLYNOMINAL *p, double x) {
   double value = p->c[p->degree];
   // For c = {1, 2, 3} and x = 2: 3, then 8, then 17.
   for (unsigned int k = p->degree; k > 0; k--) value = value * x + p->c[k - 1];
   return value;
}

double polymominal_get_derivative(const _POLYNOMINAL *p, double x) {
   // Without this return, the unsigned degree - 1 below would wrap around.
   if (p->degree == 0) return 0.0;
   double value = p->degree * p->c[p->degree];
   // The same example gives 6, then 6 * 2 + 1 * 2 = 14.
   for (unsigned int k = p->degree - 1; k > 0; k--) value = value * x + k * p->c[k];
   return value;
}
