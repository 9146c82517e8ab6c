// material/magnetic_property.h
// The magnetic property object: one per magnetic material, whatever its law.
// It holds the law's kind, its parameter record and the three operations
// through which assembly, iterations and results ask for the material's
// response at a point of an element. The operations reach the parameter
// record through the element's material, never through an argument, and
// write only their outputs: they run in many threads at once.
//
// The factory fills the slot table once per kind; the choice between
// H_and_dHdB and H_and_nu for types 1 and 4 follows the non-linear method of
// the run at that moment (the non-linear card is read before the materials).
#ifndef ZENDREL_MATERIAL_MAGNETIC_PROPERTY_H
#define ZENDREL_MATERIAL_MAGNETIC_PROPERTY_H

struct _V_ELEMENT;
struct _COORDINATE;
struct _MAT_PROPERTY;
struct _MAGNETIZED_REGION;
struct B_H_CURVE;
struct _B_H_CURVE2D;
struct _Temperature_Dependent_B_H_curves;
struct _Temperature_Dependent_MagnetNonlinear_B_H_curves;
struct B_H_CURVE_MAGNET;
struct LOSS_PROPERTY;

typedef int MagneticType;
enum {
   MAGNETIC_LINEAR = 0,                    // _LinearProperty
   MAGNETIC_ISOTROPIC_NONLINEAR = 1,       // IsotropicNonlinear
   MAGNETIC_LAYERED_IRON = 2,              // _PackedLayers
   MAGNETIC_ANISOTROPIC_NONLINEAR = 3,     // AnisotropicNonlinear
   MAGNETIC_COUPLED_2D_ANISOTROPY = 4,     // Coupled2DAnisotropy
   MAGNETIC_T_DEPEND_NONLINEAR = 5,        // TemparatureDependentNonlinear
   MAGNETIC_JILES_ATHERTON = 6,            // J_A_2D_parameter
   MAGNETIC_PLAY_MODEL = 7,                // PlayModel2DParameter
   MAGNETIC_MAGNET_NONLINEAR = 8,          // MagnetNonlinear
   MAGNETIC_T_DEPEND_MAGNET_NONLINEAR = 9, // _TemperatureDepend_MagnetNonlinear
   MAGNETIC_USER_DEFINED = 10,             // _USER_DEFINED_MAGNETIC_PROPERTY
};

// The operations. B and H are global components (T, A/m); (x, y, z) is the
// point in the element's local coordinates; dHdB[i][j] = dH_i/dB_j; nu holds
// one reluctivity per global axis with H_i = nu_i B_i; coenergy is the
// integral of B dH (J/m^3); energy, written only by hysteresis laws, the
// integral of H dB.
typedef void (*H_AND_DHDB)(const double *B, const _V_ELEMENT *element, double x, double y,
                           double z, double *H, double (*dHdB)[3]);
typedef void (*H_AND_NU)(const double *B, const _V_ELEMENT *element, double x, double y, double z,
                         double *H, double *nu);
typedef void (*H_AND_ENERGY)(const double *B, const _V_ELEMENT *element, double x, double y,
                             double z, double *H, double *coenergy, double *energy);

struct _MagneticProperty {
   MagneticType   type;
   void          *parameter;      // the kind's record
   H_AND_DHDB     H_and_dHdB;     // null where the kind has none
   H_AND_NU       H_and_nu;
   H_AND_ENERGY   H_and_energy;
   LOSS_PROPERTY *loss_property;  // iron-loss coefficients; null unless the MAT card asks
};

// ---- parameter records -------------------------------------------------------
// A curve slot holds the id of the material card until the B-H curve block
// binds it, and the curve from then on.

struct IsotropicNonlinear {   // type 1
   union {
      int        curve_id;
      B_H_CURVE *curve;
   };
};

struct _PackedLayers {   // type 2: laminated iron
   double             packing_factor;   // iron fraction of the stack
   const _COORDINATE *coordinate;       // lamination frame, z along the normal
   double             direction[3];     // unit normal in the card's system
   union {
      int        curve_id;
      B_H_CURVE *curve;
   };
};

struct AnisotropicNonlinear {   // type 3: a curve or a permeability per axis
   const _COORDINATE *coordinate;
   union {
      int        B_H_x_id;
      B_H_CURVE *B_H_x;   // null: the axis is linear with MU_x
   };
   union {
      int        B_H_y_id;
      B_H_CURVE *B_H_y;
   };
   union {
      int        B_H_z_id;
      B_H_CURVE *B_H_z;
   };
   double MU_x, MU_y, MU_z;   // H/m
};

struct Coupled2DAnisotropy {   // type 4
   const _COORDINATE *coordinate;
   int                B_H_xy;    // id of the two-dimensional data set
   _B_H_CURVE2D      *curve2D;   // the data set, once bound
   union {
      int        B_H_z_id;
      B_H_CURVE *B_H_z;   // null: z is linear with MU_z
   };
   double MU_z;   // H/m
};

struct TemparatureDependentNonlinear {   // type 5
   union {
      int                                curve_id;
      _Temperature_Dependent_B_H_curves *curve;
   };
};

struct J_A_2D_parameter {   // type 6: note c before k, unlike the cards
   const _COORDINATE *coordinate;
   double             MS_x, C_x, K_x, A_x, ALPHA_x;
   double             MS_y, C_y, K_y, A_y, ALPHA_y;
   double             MYUZ;     // H/m
   double             DB_CAL;   // T
};

struct PlayModel2DParameter {   // type 7
   const _COORDINATE *coordinate;
   double             MU_z;     // H/m
   double             DB_CAL;   // T
   int                MATERIAL;
   int                PLAY_ID;
   double             DB_FACTOR;   // 0 on the card is stored as 1.0
};

struct MagnetNonlinear {   // type 8
   _MAGNETIZED_REGION *region;
   int                 TYPE;
   double              direction[3];
   union {
      int               curve_id;
      B_H_CURVE_MAGNET *curve;
   };
   double MU;   // H/m, across the direction
   int    INPUT_TYPE;
};

struct _TemperatureDepend_MagnetNonlinear {   // type 9
   _MAGNETIZED_REGION *region;
   int                 TYPE;
   double              direction[3];
   union {
      int                                                curve_id;
      _Temperature_Dependent_MagnetNonlinear_B_H_curves *curve;
   };
   double MU;   // H/m
};

// Type 10: a hook for a user-written law; no reader creates such a property.
struct _ELEMENT_QUANTITIES {};
struct _USER_DEFINED_MAGNETIC_PROPERTY {
   void (*get_H_and_dHdB)(_USER_DEFINED_MAGNETIC_PROPERTY *self, _ELEMENT_QUANTITIES *quantities,
                          double *B, double *H, double (*dHdB)[3]);
};

// ---- operations of this unit ---------------------------------------------------

// A property of the type with a zeroed parameter record and the type's
// operations. Type 10 and unknown types stop the run with
// "MagneticProperty type %d is not allowed".
_MagneticProperty *create_Magnetic_Property(MagneticType type);

// Releases a property the material no longer uses (a MAT card's law that
// a magnet model replaces), its parameter record with what a linear value
// owns; the iron-loss coefficients are handed back for the property that
// takes its place.
LOSS_PROPERTY *free_Magnetic_Property(_MagneticProperty *property);

// G_i = H_i - nu_i B_i: the residual field of the fixed-point iteration.
void calculate_G_of_fixed_point(MagneticType type, const double *B, const double *H,
                                const double *nu, double *G);

// Attaches a new hook record to the material's property (type 10) and returns it.
_USER_DEFINED_MAGNETIC_PROPERTY *set_user_defined_magnetic_property(_MAT_PROPERTY *material);
// The built-in hook: computes nothing, writes neither H nor dHdB.
void get_H_and_dHdB(_USER_DEFINED_MAGNETIC_PROPERTY *self, _ELEMENT_QUANTITIES *quantities,
                    double *B, double *H, double (*dHdB)[3]);
void allocate_user_defined_element_quantities();
void free_user_defined_element_quantities();

#endif
