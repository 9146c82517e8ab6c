// material/bh_curve2D.h
// Sheet iron with measured two-dimensional data: H tabulated for a list of
// flux densities and a fan of equally spaced directions of B between the
// rolling (0 degrees, the frame's x axis) and the transverse direction (90
// degrees, its y axis). The tables are stored as the components of H along
// and across B, and the law interpolates them bilinearly in the magnitude
// and the direction of the in-plane flux density; the sheet normal has its
// own curve or permeability. The data sets are read in the B-H curve block
// and never change afterwards.
#ifndef ZENDREL_MATERIAL_BH_CURVE2D_H
#define ZENDREL_MATERIAL_BH_CURVE2D_H

struct _V_ELEMENT;

struct _B_H_CURVE2D {
   int      id;              // BH_2D_ID, >= 1
   int      no_B_data;       // flux-density points, >= 2
   int      no_angle_data;   // directions n, >= 2, from 0 to 90 degrees
   double   d_angle;         // rad: (pi/2) / (n - 1)
   double **Hr;              // [direction][point]: H along B, A/m
   double **Ht;              // [direction][point]: H across B (towards B turned +90 degrees), A/m
   double  *B;               // T: B[0] = 0, then strictly rising
   double   nu_initial_rolling;      // Hr[0][1] / B[1], m/H
   double   nu_initial_transverse;   // Hr[n-1][1] / B[1], m/H
   unsigned position_hint;           // the reader's; lookups keep a hint per thread
};

extern _B_H_CURVE2D *b_h_curves2D;   // in input order; no_b_h_curves2D of them (bh_curve.h)

// Reads count data sets from the control input, converts them to the
// stored form and echoes the converted tables to the check file. A faulty
// card stops the run with the card error.
void read_B_H_curve2D(int count);
// The first data set with the id; none stops the run with
// "***** B_H_curve2D No. %d is not found." in the check file.
_B_H_CURVE2D *get_b_h_curve2D_pointer(int id);

// The operations of the coupled law. H_and_nu is installed for the fixed
// point with a reluctivity, H_and_dHdB otherwise; the energy operation
// reports no energy density (0).
void H_and_dHdB_coupled2DAnisotropy(const double *B, const _V_ELEMENT *element, double u,
                                    double v, double w, double *H, double (*dHdB)[3]);
void H_and_nu_coupled2D(const double *B, const _V_ELEMENT *element, double u, double v, double w,
                        double *H, double *nu);
void H_and_energy_coupled2DAnisotropy(const double *B, const _V_ELEMENT *element, double u,
                                      double v, double w, double *H, double *energy,
                                      double *other);

#endif
