// material/bh_curve.h
// Isotropic B-H curves and the B-H curve block. A curve is a table of (H, B)
// points through the origin, both columns rising, with its co-energy column;
// between points H(B) is linear, beyond the last point the last segment goes
// on. The lookups are pure functions of a curve and their arguments: no
// static state, no allocation, no shared scratch, so the non-linear assembly
// calls them from many threads at once.
//
// The block announces the curves of every kind on one count card, reads the
// tables in a non-linear run and then binds the curve ids the material cards
// left in the parameter records to the curves. The block may be missing: an
// input that ends before it has no curves.
#ifndef ZENDREL_MATERIAL_BH_CURVE_H
#define ZENDREL_MATERIAL_BH_CURVE_H

struct B_H_CURVE {
   int     id;        // BH_CURVE_ID, >= 1
   int     no_data;   // points, >= 2
   double *H;         // A/m, H[0] = 0, rising
   double *B;         // T, B[0] = 0, rising
   double *energy;    // J/m^3: co-energy, the integral of B dH up to each point
};

extern B_H_CURVE *b_h_curves;   // in card order; null without isotropic curves
extern int        no_b_h_curves;
// The two temperature-dependent counts are set only in TEMP_DEPEND runs.
extern int no_T_dependent_B_H_curves;       // temperature-dependent curve sets
extern int no_b_h_curves2D;                 // coupled two-dimensional anisotropic data sets
extern int no_b_h_magnet_curves;            // magnet demagnetization curves
extern int no_T_depend_b_h_magnet_curves;   // temperature-dependent magnet curve sets

// ---- reading -----------------------------------------------------------------

// Reads the curve-head card "* BH_CURVE_ID * NO_DATA *" and its points into
// a zeroed record. The first point must be (0, 0); every further point must
// lie strictly above the previous one in both H and B. A segment flatter
// than vacuum costs a warning in "check" and is kept.
void read_B_H_table(B_H_CURVE *curve);
// Fills the co-energy column from H and B (trapezoid rule on B dH).
void make_b_h_curve(B_H_CURVE *curve);
// The first curve with the id; none stops the run with
// "***** B_H_curve No. %d is not found." in "check".
B_H_CURVE *get_b_h_curve_pointer(int id);

// Reads the block (nothing when the control input has ended), binds the
// materials to their curves in a non-linear run, and then refuses what no
// evaluation could serve: a material whose type lacks the operation the
// non-linear method calls.
void read_B_H_curves();
// Replaces the curve ids of every material's parameter record by the curves.
void set_b_h_curve_to_mat_property();

// ---- lookups (SI units; vectors of three doubles; complex vectors hold
// re, im per component; dHdB[i][j] = dH_i / dB_j) -------------------------------

// The segment k of x in a rising column of n values: segment [k-1, k]
// brackets x, the first segment reaches below v[0] and the last beyond
// v[n-1]; a value equal to a point lies in the segment starting there.
int get_pointer_in_B_H_curve(int n, const double *values, double x);

// Scalar H(b), odd in b, and the segment slope (clamped: a slope above 1/mu0
// or not positive is returned as 1/mu0; H follows the segment).
void H_and_dHdB_scalar(const B_H_CURVE *curve, double b, double *H, double *dHdB);
// On: the clamped lookups return a segment steeper than vacuum with its own
// slope (a Newton iteration caught in a cycle there); off: vacuum's.
void give_steep_segments_their_own_slope(bool on);
// Vector H(B) along B and its derivative: the clamped slope along B, the
// secant reluctivity across it.
void H_and_dHdB(const B_H_CURVE *curve, const double *B, double *H, double (*dHdB)[3]);
void H_and_dHdB_complex(const B_H_CURVE *curve, const double *B, double *H, double (*dHdB)[3]);
// H(B) and the secant reluctivity on all three axes (unclamped).
void H_and_nu(const B_H_CURVE *curve, const double *B, double *H, double *nu);
// Reluctivity and its derivative with respect to B^2, bounded to 1/mu0 and
// so that the differential reluctivity stays positive.
void nu_and_dnu_dB2(double B2, const B_H_CURVE *curve, double *nu, double *dnu_dB2);
// The same at the magnitude b on segment k of the B column, whose slope
// dH/dB the caller holds (a root search on the curve knows both): no search
// and one division. b lies in the segment, or beyond it for the first and
// last ones.
void nu_and_dnu_dB2_on_segment(double b, const B_H_CURVE *curve, int k, double slope, double *nu,
                               double *dnu_dB2);
// H and the co-energy density.
void H_and_energy_scalar(const B_H_CURVE *curve, double b, double *H, double *coenergy);
void H_and_energy(const B_H_CURVE *curve, const double *B, double *H, double *coenergy);
void H_and_energy_complex(const B_H_CURVE *curve, const double *B, double *H, double *coenergy);
void h_and_energy(double B2, const B_H_CURVE *curve, double *H, double *coenergy);
// Scalar B(h) on the H column, h taken as given.
double get_B_from_H(const B_H_CURVE *curve, double h);

#endif
