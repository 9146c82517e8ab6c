// system/time_periodic_correction.h
// The time-periodic explicit error correction of transient runs. Over a
// window of N steps (one period, or half a period with the anti-periodic
// relation) the theta-method steps are summed with the window-start value
// replaced by the (negated) corrected window-end value; that gives one
// sparse system
//    (c2 T + c3 R) p = c0 b0 + c1 bN,
// b the matrix terms of a step's right-hand side at the window ends, whose
// solution p is added to the window-end solution. The run then goes on
// from the corrected field, window after window. TP_EEC_OPTION 0 is that
// full form; 1 replaces the window end by half the difference of the window
// ends (no matrix); other positive options only keep the window cycle.
//
// Files, raw doubles: "time_correction_solutions" one record of n doubles
// per correction written (post-processing adds record k to the stored step
// of the k-th window end); "correction_matrix" the linear correction matrix
// of non-linear runs, reloaded at every window start;
// "old_time_correction_solutions" the corrections of an earlier run, read
// by restarts of DATA_TYPE 3.
#ifndef ZENDREL_SYSTEM_TIME_PERIODIC_CORRECTION_H
#define ZENDREL_SYSTEM_TIME_PERIODIC_CORRECTION_H

struct _NODE;
struct _EDGE;
struct _V_ELEMENT;
struct MY_POINT;
struct _SPARSE_MATRIX;
struct _SYSTEM_EQUATION;
struct _TIME_PERIODIC_CORRECTION;
struct TIME_CONTROLS;

// ---- set-up, before the time loop (in this order) --------------------------------

// At the reading of the time-step card, before any work file, these stop
// the run naming both inputs:
// - a turning rotor stepped with theta other than 1 by the forms without a
//   matrix, or by the full form when the air's part that the steps hand on
//   undamped comes back against the relation over a window (theta near 0.5
//   with an anti-periodic window of even length, a periodic one of odd
//   length): the correction chases that part (an anti-periodic copper
//   machine at theta 0.5 stays 10 % off the settled torque after three
//   periods, 2 % uncorrected);
// - the full form with non-linear iron in a turning rotor: with saturating
//   iron the corrected field stays too far from the steady state (its
//   third period's torque 2.2 % off the settled one in an anti-periodic
//   machine, 3.9 % in a periodic one; 4.6 % and 5.8 % uncorrected).
void check_time_periodic_correction_combination();

// The unknowns that repeat after a window of an anti-periodic relation in
// a sliding-rotor run: 1 for the edge and phi unknowns of the rotor meshes'
// elements (not the face unknowns, which lie in the stator's frame) and the
// currents of the supplies or network elements on the rotor side. A new
// array of n_unknowns bytes (the caller keeps it), or null unless the run
// has rotor meshes and sign is -1.
signed char *set_rotor_potential_index(int sign, int n_unknowns, int no_v_elements,
                                       const _V_ELEMENT *v_elements);
// The polyphase correspondence (TP_EEC_OPTION negative or 3): the element
// form from the phases' material ids, shifted k phases along the first
// periodic condition (built for the periodic three-phase form; the
// anti-periodic forms need a sliding rotor and stay empty), or the source
// form from field-source series numbers (SOURCE_CORRECTION not 0). Phases
// of unequal size, an unmatched element and a phase id the model does not
// have stop the run.
void set_polynominal_rotor_potential_index(_TIME_PERIODIC_CORRECTION *correction,
                                           int n_unknowns, int no_v_elements,
                                           const _V_ELEMENT *v_elements);
void set_polynominal_source_index(_TIME_PERIODIC_CORRECTION *correction, int n_unknowns);
// The source form (SOURCE_CORRECTION 1) stops, naming both inputs, when a
// COIL of its first phase has its source potential on interface edges of
// the reduced region that carry free unknowns. Held on a trial numbering of
// the model in hand before it is stored (its edges in a chain), and again
// once the unknowns are numbered, for a model the trial could not take.
void refuse_coil_sources_of_the_interface(const _TIME_PERIODIC_CORRECTION *correction);
void refuse_coil_sources_of_the_interface_in_hand(const _TIME_PERIODIC_CORRECTION *correction);
// Whether the source form of a time-stepping run takes a COIL in its first
// phase, so that the refusal above may come.
bool source_form_takes_coils(const _TIME_PERIODIC_CORRECTION *correction);
// Whether the item of phase k corresponds to the phase-0 item (point,
// node, edge) shifted by k phases: 1 or 0; an edge gives its sign, -1 for
// the quarter shift of the anti-periodic three-phase form, or 0.
int check_polynominal_elements(int k, const MY_POINT &point, const MY_POINT &point2);
int check_polynominal_nodes(int k, const _NODE *node, const _NODE *node2);
int check_polynominal_edges(int k, const _EDGE *edge, const _EDGE *edge2);
// The dq0 matrix (rows d, q, 0; columns phases 0, 1, 2) at the angle, row
// by row into 9 doubles.
void dq0_matrix(double angle, double *matrix);
// Releases the correspondence and the per-phase sums; the ids stay.
void free_polynominal_correspondence(_TIME_PERIODIC_CORRECTION *correction);
// Marks the unknowns the full form leaves unchanged: the PHI_NODE unknowns
// and the supply unknowns of circuits feeding SUFCUR series. Null with the
// phi gauge on or the anti-periodic relation, except in a sliding-rotor
// run, where it marks those of them that repeat (the rotor's).
void set_correction_phi_index(_TIME_PERIODIC_CORRECTION *correction, int n_unknowns,
                              int no_nodes, const _NODE *nodes);
// Coefficients, vectors, "time_correction_solutions" and, for the full
// form, the correction matrix on the system matrix's pattern (a copy of
// its own rows with the face rows of each window in rotor runs) with its
// own system and solver settings. Restarts read their stored corrections.
// A rotor whose motion does not repeat window after window (a mechanical
// system drives it, or it turns by other amounts in later windows) stops
// the run with a message naming the time-step card's N_CORRECT.
void set_time_periodic_correction(_SPARSE_MATRIX *system_matrix);
// A restart at a window end continues from the corrected field: x += the
// stored correction of that window end (nothing elsewhere).
void add_restart_time_periodic_correction(double *x);
_SPARSE_MATRIX *create_time_periodic_matrix(const _SPARSE_MATRIX *system_matrix);

// ---- the linear correction matrix, at every forming of T and R -------------------

// True when the full form wants the linear T and R of this forming.
bool time_periodic_correction_takes_linear_matrices();
// matrix := c3 (R + circuit or network R terms); r_values: R's lower values
// (r_upper its upper values, or null when R is symmetric).
void set_linear_R_matrix_to_time_periodic_correction(_TIME_PERIODIC_CORRECTION *correction,
                                                     const double *r_values,
                                                     const double *r_upper, double dt);
// matrix += c2 T; unit rows of phi_index; "correction_matrix" in
// non-linear runs.
void add_linear_T_matrix_to_time_periodic_correction(_TIME_PERIODIC_CORRECTION *correction,
                                                     const double *t_values,
                                                     const double *t_upper);

// ---- the steps -------------------------------------------------------------------

// One step of the window, at the start of the step from t to t + dt, x the
// previous solution (changed by a correction). output 1: a correction made
// now is written. Returns 1 when time was set back (N_BACK): the caller
// abandons the step.
int time_periodic_correction_exec(double t, double dt, double dt_segment, double *x,
                                  double *rhs, _SYSTEM_EQUATION *equation,
                                  TIME_CONTROLS *time_controls, int output);
// The forms without a matrix (TP_EEC_OPTION other than 0).
int simplified_time_periodic_correction_exec(double t, double dt, double *x, double *rhs,
                                             _SYSTEM_EQUATION *equation,
                                             TIME_CONTROLS *time_controls);

// w times the non-linear element matrices at x into the correction matrix.
void add_nonlinear_H_matrix_to_time_periodic_correction(_TIME_PERIODIC_CORRECTION *correction,
                                                        int step_in_window, const double *x,
                                                        double t, double dt);
void load_linear_correction_matrix(_TIME_PERIODIC_CORRECTION *correction);
void correct_solution_in_time_periodic_correction(_TIME_PERIODIC_CORRECTION *correction,
                                                  double *x, _SYSTEM_EQUATION *equation);
// Takes out of r its part along the node gradients g that the correction
// matrix m annihilates from the left, g^T m = 0 (the part no solve can
// remove: the steps' solver
// tolerance leaves about 1e-9 of r there); the gradients are gathered and
// tested on m at every call. The forget call releases their storage.
void remove_gradient_part_of_correction_rhs(const _SPARSE_MATRIX *m, double *r);
void forget_correction_node_gradients();
// The weighted non-linear element matrices into an asymmetric matrix (rows
// marked in rotor_index keep weight 1); rhs must be null.
void assemble_non_linear_asymmetric_matrix_in_time_periodic_correction(
    _SPARSE_MATRIX *matrix, double *rhs, const double *x, double w,
    const signed char *rotor_index);

// Shared by the forms: appends p to "time_correction_solutions"; sets time,
// step and segment step back by N_BACK + 1 steps of dt and returns 1.
void write_time_periodic_correction(const _TIME_PERIODIC_CORRECTION *correction);
int  set_time_back_after_correction(_TIME_PERIODIC_CORRECTION *correction, double dt,
                                    TIME_CONTROLS *time_controls);

// True while the window position says the step will be computed again
// after a set-back (its solution is not stored).
bool step_will_be_computed_again();

// ---- the end of the run and post-processing ------------------------------------------

void free_time_periodic_correction();

// Post-processing: adds record `record` (from 0) of "time_correction_solutions"
// to x (n doubles). Returns 1 when added, 0 when the file ends cleanly
// before the record; a partial record stops the run as a damaged file.
int add_time_periodic_correction_record(int record, int n, double *x);
// The next record of "time_correction_solutions" into vectors[count - 1],
// added to the other count - 1 vectors; 0 at a clean end of the file.
int read_time_periodic_correrction(int n, int count, double **vectors);
// Closes the post-processing reader; safe when none is open.
void close_time_periodic_correction_reader();

#endif
