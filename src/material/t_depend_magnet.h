// material/t_depend_magnet.h
// Permanent magnets whose demagnetization curve follows their temperature
// (magnetic law 9): the parameter card of each magnet, the curve sets
// (one demagnetization curve per temperature, each completed as a plain
// magnet curve) with the remanence and coercivity of every curve, and the
// remanence at an element's temperature, interpolated linearly between the
// curve temperatures and continued beyond them.
#ifndef ZENDREL_MATERIAL_T_DEPEND_MAGNET_H
#define ZENDREL_MATERIAL_T_DEPEND_MAGNET_H

#include "material/magnet_non_linear.h"

struct _V_ELEMENT;
struct _MagneticProperty;
struct _MAGNETIZED_REGION;
struct _TemperatureDepend_MagnetNonlinear;

struct _BrHc_vs_T {
   int     no_data;   // the set's curve count
   double *T;         // the curve temperatures
   double *Br;        // T: B of each curve at H = 0
   double *Hc;        // A/m: H of each curve at B = 0; stored only
};

struct _Temperature_Dependent_MagnetNonlinear_B_H_curves {
   int               id;          // BH_CURVE_ID
   int               no_curves;   // >= 2
   int               no_data;     // NO_DATA of the set card
   double           *T;           // rising, > 0
   B_H_CURVE_MAGNET *curves;      // curve k measured at T[k]
   _BrHc_vs_T       *BrHc_vs_T;
   int               type;        // 1: every curve on its own points
};

extern _Temperature_Dependent_MagnetNonlinear_B_H_curves *T_dependent_MagnetNonlinear_B_H_curves;

// The card "* MAT_ID * TYPE * BH_MAGNET_CURVE_ID * MU *" into the record;
// returns MAT_ID.
int read_Temparature_Dependent_Magnet_nonlinear_Parameters(_TemperatureDepend_MagnetNonlinear *record);
// Reads `count` sets. A set's curves must each end at H = 0, the
// remanence; a common H grid (TYPE 0) cannot, and is a card error.
void read_Temparature_Dependent_MagnetNonlinear_B_H_curve(int count);
void free_Temparature_Dependent_MagnetNonlinear_B_H_curves();
// The first set of the record's id; none stops the run naming the id.
void set_t_depend_magnet_b_h_curve_pointer(_MagneticProperty *property);
// The unit direction of the region's vector; the vector keeps its length.
void set_t_depend_magnetization_direction(_TemperatureDepend_MagnetNonlinear *record,
                                          _MAGNETIZED_REGION *region);
// The remanence of the set at temperature t.
double Br_at_a_temp(const _Temperature_Dependent_MagnetNonlinear_B_H_curves *set, double t);
// M = Br(T) times the direction, in the region's frame, at the element's
// temperature; the magnet is the element's own.
void get_magnetization_at_a_temp(const _V_ELEMENT *element, const _MAGNETIZED_REGION *region,
                                 double *M);

#endif
