// material/bh_curve.h
// The B-H curve block as the rest of the system sees it: the counts of the
// curves of each kind, read from the control input after the time
// variations and motions. The block may be missing: an input that ends
// before it has no curves.
#ifndef ZENDREL_MATERIAL_BH_CURVE_H
#define ZENDREL_MATERIAL_BH_CURVE_H

extern int no_b_h_curves;                   // isotropic curves
// The two temperature-dependent counts are set only in TEMP_DEPEND runs.
extern int no_T_dependent_B_H_curves;       // temperature-dependent curve sets
extern int no_b_h_curves2D;                 // coupled two-dimensional anisotropic data sets
extern int no_b_h_magnet_curves;            // magnet demagnetization curves
extern int no_T_depend_b_h_magnet_curves;   // temperature-dependent magnet curve sets

// Reads the curve-count card (nothing when the control input has ended) and,
// in a non-linear run, the curve tables, then binds the materials to their
// curves. This build reads the tables only in their empty form (no curve of
// any kind) and stops the run as not built at any table.
void read_B_H_curves();

#endif
