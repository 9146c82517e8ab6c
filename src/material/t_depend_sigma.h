// material/t_depend_sigma.h
// The conductivity-versus-temperature tables as the rest of the system sees
// them, read as the last block of the control input in TEMP_DEPEND runs.
#ifndef ZENDREL_MATERIAL_T_DEPEND_SIGMA_H
#define ZENDREL_MATERIAL_T_DEPEND_SIGMA_H

extern int no_T_dependent_sigma_curves;

// Reads the block; this build reads it only in its empty form (no table) and
// stops the run as not built at any table.
void read_Temperature_Dependent_Sigma();

struct _V_ELEMENT;
// Brings the conductivity (or permittivity) of the element's material to
// the element's temperature when the material follows a temperature curve;
// nothing for any other material.
void get_t_depend_sigma_at_a_temp(const _V_ELEMENT *element);

#endif
