// utility/my_math.h
// Points as three doubles, and polynomials with their derivative.
#ifndef ZENDREL_UTILITY_MY_MATH_H
#define ZENDREL_UTILITY_MY_MATH_H

struct MY_POINT {
   double x, y, z;
};

struct _POLYNOMINAL {
   unsigned int degree;
   double      *c;   // degree + 1 coefficients; c[k] multiplies x^k
};

_POLYNOMINAL *create_polynominal(unsigned int degree);   // zero coefficients
void          delete_polynominal(_POLYNOMINAL **p);      // nulls *p; a null *p does nothing
double        polynominal_get_value(const _POLYNOMINAL *p, double x);
double        polymominal_get_derivative(const _POLYNOMINAL *p, double x);

#endif
