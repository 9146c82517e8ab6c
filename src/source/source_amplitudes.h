// source/source_amplitudes.h
// The sources' amplitudes, currents and voltages at a time: the field
// sources' own time functions, then the circuit or network that drives them.
#ifndef ZENDREL_SOURCE_SOURCE_AMPLITUDES_H
#define ZENDREL_SOURCE_SOURCE_AMPLITUDES_H

// The source amplitudes at time, then the circuit currents, or else the
// network currents, from the solution x.
void set_amplitude(double time, double *x);

// The source amplitudes at time; then with a circuit its currents, fluxes
// and voltages, or else with a network its element currents, fluxes and
// voltages, from x and its time derivative x_dot. A circuit wins over a
// network.
void set_current_and_voltage(double time, int n_unknowns, double *x, double *x_dot);

// The network element voltages with the motional voltage of moving coils;
// only with a network and no circuit.
void set_current_and_voltage_of_COIL_MOTION(double time, int n_unknowns, double *x,
                                            double *x_dot);

#endif
