// material/layered_iron.h
// Laminated iron: a stack of sheets of one isotropic B-H curve with
// non-magnetic gaps between them, seen as one homogeneous material. Along
// the sheets iron and gaps carry the same H side by side, across them the
// same B in series. The iron's own reluctivity is the fixed point of the
// curve at the iron's flux density, which depends on that reluctivity; H,
// dH/dB and the co-energy of the stack follow from it in closed form.
#ifndef ZENDREL_MATERIAL_LAYERED_IRON_H
#define ZENDREL_MATERIAL_LAYERED_IRON_H

struct _V_ELEMENT;
struct _PackedLayers;

// Reads the lamination card "* COORD_ID  *  DX(DR)   *  DY(DT)  *  DZ  *"
// into the record: the packing factor given, the unit normal and the
// lamination frame. A negative COORD_ID or a normal without length stops
// the run with the card error.
void read_layered_iron_anisotropy(_PackedLayers *layers, double packing);

// The H_and_dHdB and H_and_energy operations of the law (energy is not
// written).
void H_and_dHdB_layered_iron(const double *B, const _V_ELEMENT *element, double x, double y,
                             double z, double *H, double (*dHdB)[3]);
void H_and_energy_layered_iron(const double *B, const _V_ELEMENT *element, double x, double y,
                               double z, double *H, double *coenergy, double *energy);

// For the stack flux density of in-plane magnitude Bp and normal component
// Bn: the iron reluctivity nu, its derivative with respect to B^2 at the
// iron's flux density, and the effective normal and in-plane reluctivities.
void nu_and_dnu_dB2_layered_iron(const _PackedLayers *layers, double Bp, double Bn, double *nu,
                                 double *dnu_dB2, double *nu_normal, double *nu_parallel);

#endif
