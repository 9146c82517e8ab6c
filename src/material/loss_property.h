// material/loss_property.h
// The iron-loss coefficients of a material: an eddy-current and a
// hysteresis coefficient per local axis, the mass density that turns them
// into losses per volume, and the axes they apply in. One record per
// material with iron loss, hung on its magnetic property object; read once
// with the material and only read afterwards.
#ifndef ZENDREL_MATERIAL_LOSS_PROPERTY_H
#define ZENDREL_MATERIAL_LOSS_PROPERTY_H

struct _COORDINATE;
struct _MagneticProperty;

struct LOSS_PROPERTY {
   const _COORDINATE *coordinate;   // local x, y, z of the coefficients
   double             Ke[3];        // eddy-current coefficients; z is never used
   double             Kh[3];        // hysteresis coefficients
   double             density;      // kg/m^3
};

// Reads the coefficient card of the kind (1 isotropic, 2 orthotropic) that
// follows the material's magnetic cards and hangs the record on the
// property. Under the time-domain print switches (2, -2) the coefficients
// are stored already scaled by the density. A refused card stops the run
// with the card error; an unknown COORD_ID with the coordinate message.
void read_iron_loss_parm(_MagneticProperty *property, int kind);

// The time-domain scalings: Ke * density / (2 pi^2) and Kh * density.
void Ke_density(LOSS_PROPERTY *loss);
void Kh_density(LOSS_PROPERTY *loss);

#endif
