// mesh/adiabatic_heating.h
// The adiabatic temperature rise of a time step: every element whose
// conductivity table carries a heat capacity is heated by its own Joule
// loss, with no heat exchange between elements.
#ifndef ZENDREL_MESH_ADIABATIC_HEATING_H
#define ZENDREL_MESH_ADIABATIC_HEATING_H

// Raises the current temperature of every such element by q dt / (rho c)
// with q its loss density from the current solution's time derivatives.
void calculateAdiabaticTemperatureRise(double dt);

#endif
