// material/anisotropic_iron.h
// Orthotropic iron: three principal axes of a frame, each with its own
// single-valued B-H curve or a constant permeability, not coupled to one
// another. H and dH/dB are diagonal in the frame.
#ifndef ZENDREL_MATERIAL_ANISOTROPIC_IRON_H
#define ZENDREL_MATERIAL_ANISOTROPIC_IRON_H

struct _V_ELEMENT;

// The H_and_dHdB and H_and_energy operations of the law (energy is not
// written): each axis on its own component of B.
void H_and_dHdB_anisotropic_nonlinear(const double *B, const _V_ELEMENT *element, double x,
                                      double y, double z, double *H, double (*dHdB)[3]);
void H_and_energy_anisotropic_nonlinear(const double *B, const _V_ELEMENT *element, double x,
                                        double y, double z, double *H, double *coenergy,
                                        double *energy);

#endif
