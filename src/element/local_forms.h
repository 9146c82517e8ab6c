// element/local_forms.h
// For the edge-function files of this folder: a vector field given by its
// local components turned into global Cartesian vectors. Covariant
// components c (coefficients of grad xi, grad eta, grad zeta) go with the
// rows of the inverse Jacobian X; the contravariant components r of a curl
// (coefficients of the cofactor rows grad eta x grad zeta, grad zeta x
// grad xi, grad xi x grad eta) go with the cofactor rows of X.
#ifndef ZENDREL_ELEMENT_LOCAL_FORMS_H
#define ZENDREL_ELEMENT_LOCAL_FORMS_H

inline void covariant_to_global(int n, const double (*c)[3], const double X[3][3],
                                double (*out)[3]) {
   for (int e = 0; e < n; e++)
      for (int k = 0; k < 3; k++)
         out[e][k] = c[e][0] * X[0][k] + c[e][1] * X[1][k] + c[e][2] * X[2][k];
}

inline void contravariant_to_global(int n, const double (*r)[3], const double cof[3][3],
                                    double (*out)[3]) {
   covariant_to_global(n, r, cof, out);   // the same sum over the other rows
}

#endif
