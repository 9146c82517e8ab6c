// source/coil_kernels.h
// Field kernels of the analytic coil elements: A and B at one field point of
// a straight bar or filament, of an arc of rectangular section or a filament
// arc, and of an axisymmetric ring of finite or zero section. Each kernel
// comes as a primary form (integral_method 0) and an alternative form with
// its own numerical safeguards; the coil classes choose. Every kernel keeps
// its work on the caller's stack; the only state shared between calls is the
// once-per-run far-field messages, which are race-free.
//
// Units: m, A, T.m and T; mu0/(4 pi) is 1e-7.
#ifndef ZENDREL_SOURCE_COIL_KERNELS_H
#define ZENDREL_SOURCE_COIL_KERNELS_H

// Run-wide settings of every coil source (the INTEGRAL_METHOD and LINE_APPROX
// options of the COIL block).
extern int    integral_method;   // 0: primary kernels; any other value: the alternative ones
extern double LINE_APP_LIMIT;    // a conductor beyond this many half-widths is a filament

// Smallest elliptic parameter handled by the elliptic forms of the arc.
const double EPS_k2 = 1e-06;

// Work record of one kernel evaluation. The caller zeroes it on its stack
// and sets the two flags; the arc and loop kernels fill the rest for the
// field point (rho, z: the point's local cylindrical coordinates; r1, r2 the
// inner and outer radius; z1 = z - AW/2, z2 = z + AW/2).
struct field_param {
   int    A_flag;           // non-zero: compute A
   int    B_flag;           // non-zero: compute B
   int    symmetric_half;   // the interval stands for itself and its mirror about the point
   double r2;
   double r2_rho_sq;        // (r2 - rho)^2
   double r1;
   double r1_rho_sq;        // (r1 - rho)^2
   double two_rho_r2;       // 2 rho r2
   double two_rho_r1;       // 2 rho r1
   double z1;
   double z1_sq;
   double z2;
   double z2_sq;
   double r1_z2_sq;         // (r1 - rho)^2 + z2^2
   double r1_z1_sq;         // (r1 - rho)^2 + z1^2
   double r2_z2_sq;         // (r2 - rho)^2 + z2^2
   double r2_z1_sq;         // (r2 - rho)^2 + z1^2
   double rho;
   double rho_sq;
   double R0;               // radius of the centre line
   double R0_sq;
   double two_R0_rho;       // 2 R0 rho
   double z;
   double z_sq;
   double centre_distance_sq;   // (R0 - rho)^2 + z^2
   double area;             // AW RW (1 for a filament)
   double limit_sq;         // squared filament limit
   int   *no_integrand_calls;   // when not null, counts the angle integrand's evaluations
};

// Sums of one arc or loop evaluation in the point's local cylindrical
// components. The caller zeroes it.
struct field_sum {
   double A_rho;
   double A_phi;
   double B_z;
   double B_rho;
   double B_phi;
};

// Straight bar of rectangular section: the card values, then the geometry
// that SetGCE derives from them.
struct _GCE_RECORD {
   double current;     // A
   double start[3];    // centre of the start face
   double end[3];      // centre of the end face
   double W1[3];       // first half-width vector
   double W2[3];       // second half-width vector
   double length;      // |end - start|
   double area;        // 4 a b
   double center[3];   // (start + end)/2
   double e1[3];       // frame: e3 along the axis, e1 along W1 across it
   double e2[3];
   double e3[3];
   double a;           // half-width along e1
   double b;           // half-width along e2
};

// Circular arc of rectangular section (angles in radians).
struct _ARC_RECORD {
   double current;     // A
   double center[3];   // X, Y, Z
   double radius;      // radius of the centre line of the section
   double axial_w;     // full axial width
   double radial_w;    // full radial width
   double alpha;       // turn about the global z axis
   double beta;        // then about the turned x axis
   double phi1;        // start angle from the local x axis
   double phi2;        // end angle
};

// --- straight elements ---
void SetGCE(_GCE_RECORD *gce);
// A (when param->A_flag) and B (when param->B_flag) at P; written, not added.
void field_GCE(const _GCE_RECORD *gce, const double P[3], double A[3], double B[3],
               field_param *param);
// packed: XS YS ZS W1X W1Y W1Z W2X W2Y W2Z XE YE ZE CURRENT. A when *IA != 0,
// B when *IB != 0.
void fldgce_(const double P[3], const double packed[13], const int *IA, const int *IB,
             double A[3], double B[3]);
// Straight filament; packed: XS YS ZS XE YE ZE CURRENT. A unless *IA == 5,
// B when *IB == 1.
void fldfgce_(const double P[3], const double packed[7], const int *IA, const int *IB,
              double A[3], double B[3]);
// Edge term of the integral of 1/distance over a plane polygon: p1, p2 the
// edge's end points in plane coordinates from the foot of the field point,
// x the point's height above the plane. result[0] summed counter-clockwise
// over the edges is the integral; result[1] = |x| tau. Coincident end points
// stop the run.
void inverse_r_integral_line(const double p1[2], const double p2[2], double x,
                             double result[2]);

// --- arcs ---
void field_ARC(const _ARC_RECORD *arc, const double P[3], double A[3], double B[3],
               field_param *param);
// Adds the filament arc of radius R0 over the relative angles [a, b].
void field_ARC_line(const field_param *param, field_sum *sum, double a, double b);
// Adds the cross-section integral over the relative angles [a, b]; returns
// the last sum it updated.
double arc_integration(double a, double b, const field_param *param, field_sum *sum);
// Integrand at the relative angle phi; data is the const field_param.
void arc_field_integrand(double phi, double *values, void *data);
// packed: X Y Z RADIUS ALPHA BETA PHI1 PHI2 AXIAL_W RADIAL_W CURRENT.
void fldarc_(const double P[3], const double packed[11], const int *IA, const int *IB,
             double A[3], double B[3]);
// Filament arc; packed: X Y Z RADIUS ALPHA BETA PHI1 PHI2 CURRENT. B when *IB == 1.
void fldfarc_(const double P[3], const double packed[9], const int *IA, const int *IB,
              double A[3], double B[3]);

// --- loops about the z axis (r, z: the point's radius and height) ---
// *Aout = r A_phi when param->A_flag, *Brout and *Bzout when param->B_flag.
void field_LOOP(double r, double z, double R0, double Zc, double RW, double AW, double I,
                double *Aout, double *Brout, double *Bzout, field_param *param);
// Components first..last of (B_r, B_z, r A_phi), numbered 1 to 3. Writes its
// shrunk widths back into *RW and *AW: pass copies.
void fldloo_(const double *r, const double *z, const double *R0, const double *Zc, double *RW,
             double *AW, const double *I, double *Aout, double *Brout, double *Bzout,
             const int *first, const int *last);
// Filament ring: r A_phi, and B_r, B_z.
double psi_(double r, double z, double R0, double Zc, double I);
void   bring0_(double r, double z, double R0, double Zc, double I, double *Brout, double *Bzout);

// Around a pass that evaluates coils on many threads: the far-field lines
// claimed meanwhile are printed at the release, in one fixed order. Holds
// nest.
void hold_coil_kernel_messages();
void release_coil_kernel_messages();
struct _HELD_COIL_MESSAGES {
   _HELD_COIL_MESSAGES() { hold_coil_kernel_messages(); }
   ~_HELD_COIL_MESSAGES() { release_coil_kernel_messages(); }
   _HELD_COIL_MESSAGES(const _HELD_COIL_MESSAGES &) = delete;
   _HELD_COIL_MESSAGES &operator=(const _HELD_COIL_MESSAGES &) = delete;
};

// Clears the once-per-run far-field message flags (a new run, or a test).
void reset_coil_kernel_messages();

#endif
