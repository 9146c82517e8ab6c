// source/source_amplitudes.h
// The sources' amplitudes, currents and voltages at a time: the field
// sources' own time functions, then the circuit or network that drives them.
#ifndef ZENDREL_SOURCE_SOURCE_AMPLITUDES_H
#define ZENDREL_SOURCE_SOURCE_AMPLITUDES_H

struct _SPARSE_MATRIX;

// The source amplitudes at time, then the circuit currents, or else the
// network currents, from the solution x.
void set_amplitude(double time, double *x);

// The source amplitudes at time; then with a circuit its currents, fluxes
// and voltages, or else with a network its element currents, fluxes and
// voltages, from x and its time derivative x_dot. A circuit wins over a
// network.
void set_current_and_voltage(double time, int n_unknowns, double *x, double *x_dot);

// The circuit's series voltages, or else the network's element voltages,
// with the mean of their flux changes over the step's interval and the
// next one (x_dot the solution's rate over the next).
void set_current_and_voltage_of_COIL_MOTION(double time, int n_unknowns, double *x,
                                            double *x_dot);

// Transient runs whose coils move under a circuit or network: the
// time-periodic correction (N_CORRECT) cannot follow their couplings, so
// that combination stops, naming both inputs. Called once the control input
// is read, before any work file is written.
void check_moving_coils_of_circuits();
// A step solved once per position of a motion iterated with the field: the
// coils' inductances of the step's start are kept before its first solve
// and put back (with the circuit's supply matrices) before each later one.
void keep_inductances_of_step_start();
void restore_inductances_of_step_start();
// The coils' inductance matrix at their present position (after their
// load vectors were renewed), and the circuit's supply matrices from it;
// write_file: the matrix also goes to "coil_inductances".
void renew_inductances_of_moving_coils(bool write_file);
// Into a matrix read from the stored T: the couplings and inductances of
// the moving COIL series of the circuit or network at the present position.
void add_moving_coil_terms(_SPARSE_MATRIX *matrix, double dt);

// Stored steps of runs whose circuit or network drives moving coils keep
// the coils' inductance matrix in "coil_inductances" before their load
// vectors: written at every stored step, read back with its step.
bool    stored_steps_keep_inductances();
void    write_inductances_of_moving_coils();
// One matrix's buffer, or null when the stored steps keep none.
double *allocate_inductances_of_moving_coils();
// A short file stops the run as damaged.
void    read_inductances_of_moving_coils(double *L);
// The inductances of the window's step into the field-source table
// (present 0 or 1: the slot whose currents the step shows; -1: the
// midpoint, the mean of slots 0 and 1), their rate over the interval of
// slots 0 and 1 into inductance0, and the other end's for the current
// rates.
void set_inductances_of_moving_coils(double *const *L, const double *times, int present);
// True once the replay of stored steps has put inductance rates into
// inductance0 (which elsewhere holds the previous step's matrix).
bool inductance0_holds_rates();
// The inductances a flux change multiplies the current rates with: the
// field-source table's, or in that replay those of the interval's other end.
const double *inductances_of_current_rates();

#endif
