// material/t_depend_bh_curve.h
// B-H curve sets of iron whose magnetization curve moves with temperature
// (magnetic law 5): curves measured at a few temperatures and a table
// Bm(T). At an element's temperature the curve is blended from the two
// measured curves that bracket it, with the weight Bm(T) gives, and then
// serves the ordinary isotropic lookup.
//
// The blended curve is a work curve kept per thread and per set, rebuilt
// only when the temperature changes: the parallel assembly calls the law
// from many threads at once, and a uniformly heated part costs one lookup
// per call.
#ifndef ZENDREL_MATERIAL_T_DEPEND_BH_CURVE_H
#define ZENDREL_MATERIAL_T_DEPEND_BH_CURVE_H

#include "material/bh_curve.h"

struct _V_ELEMENT;
struct _MagneticProperty;

struct _Bm_vs_T {
   int     no_data;   // >= 3
   double  Hm;        // A/m, > 0; stored only
   double *T;         // rising
   double *Bm;        // T, > 0
};

struct _Temperature_Dependent_B_H_curves {
   int        id;           // BH_CURVE_ID
   int        no_curves;    // >= 2
   int        no_data;      // NO_DATA of the set card
   double    *T;            // no_curves curve temperatures, rising, > 0
   double    *H;            // TYPE 0: the common H grid of no_data points
   B_H_CURVE *curves;       // curve k measured at T[k]
   _Bm_vs_T  *Bm_vs_T;
   int        type;         // 0 one H grid, 1 every curve on its own points
   int        max_points;   // the largest curve: the work curve's room
};

extern _Temperature_Dependent_B_H_curves *T_dependent_B_H_curves;

// Reads `count` sets from the control input; a failed check is a card error.
void read_Temparature_Dependent_B_H_curve(int count);
void free_Temparature_Dependent_B_H_curves();
// Replaces the set id in a law-5 property's parameter by the first set of
// that id; none stops the run naming the id.
void set_t_depend_b_h_curve_pointer(_MagneticProperty *property);
// This thread's work curve of the set, blended for the temperature.
const B_H_CURVE *get_B_H_curve_at_a_temp(double temperature,
                                         const _Temperature_Dependent_B_H_curves *set);

void H_and_dHdB_TemparatureDependentNonlinear(const double *B, const _V_ELEMENT *element, double x,
                                              double y, double z, double *H, double (*dHdB)[3]);
void H_and_energy_TemparatureDependentNonlinear(const double *B, const _V_ELEMENT *element,
                                                double x, double y, double z, double *H,
                                                double *coenergy, double *energy);

#endif
