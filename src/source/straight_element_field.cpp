// source/straight_element_field.cpp
#include "source/coil_kernels.h"

int    integral_method = 0;
double LINE_APP_LIMIT  = 1000.0;

static void clear3(double *v) { v[0] = v[1] = v[2] = 0.0; }

void reset_coil_kernel_messages() {}
void SetGCE(_GCE_RECORD *) {}
void field_GCE(const _GCE_RECORD *, const double *, double *A, double *B, field_param *param) {
   if (param->A_flag) clear3(A);
   if (param->B_flag) clear3(B);
}
void fldgce_(const double *, const double *, const int *IA, const int *IB, double *A, double *B) {
   if (*IA) clear3(A);
   if (*IB) clear3(B);
}
void fldfgce_(const double *, const double *, const int *IA, const int *IB, double *A, double *B) {
   if (*IA != 5) clear3(A);
   if (*IB == 1) clear3(B);
}
void inverse_r_integral_line(const double *, const double *, double, double *result) {
   result[0] = result[1] = 0.0;
}
void field_ARC(const _ARC_RECORD *, const double *, double *A, double *B, field_param *param) {
   if (param->A_flag) clear3(A);
   if (param->B_flag) clear3(B);
}
void field_ARC_line(const field_param *, field_sum *, double, double) {}
double arc_integration(double, double, const field_param *, field_sum *) { return 0.0; }
void arc_field_integrand(double, double *, void *) {}
void fldarc_(const double *, const double *, const int *IA, const int *IB, double *A, double *B) {
   if (*IA) clear3(A);
   if (*IB) clear3(B);
}
void fldfarc_(const double *, const double *, const int *IA, const int *IB, double *A, double *B) {
   if (*IA) clear3(A);
   if (*IB == 1) clear3(B);
}
void field_LOOP(double, double, double, double, double, double, double, double *Aout,
                double *Brout, double *Bzout, field_param *param) {
   if (param->A_flag) *Aout = 0.0;
   if (param->B_flag) *Brout = *Bzout = 0.0;
}
void fldloo_(const double *, const double *, const double *, const double *, double *, double *,
             const double *, double *Aout, double *Brout, double *Bzout, const int *, const int *) {
   *Aout = *Brout = *Bzout = 0.0;
}
double psi_(double, double, double, double, double) { return 0.0; }
void bring0_(double, double, double, double, double, double *Brout, double *Bzout) {
   *Brout = *Bzout = 0.0;
}
