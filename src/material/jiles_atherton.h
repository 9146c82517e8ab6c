// material/jiles_atherton.h
// The Jiles-Atherton material: a two-dimensional vector hysteresis model in
// the x-y plane of a frame, with its own saturation, pinning, reversibility,
// shape and coupling parameters per axis; the frame's z direction is linear.
// The in-plane state (B, H) of every element or integration point is kept in
// a record; an evaluation integrates the model from the record's state to
// the asked flux density in steps no longer than DB_CAL, each split into
// shorter pieces where one explicit step of it would be unstable. The state is
// committed only while the renewal flag is on (the first assembly of each
// time step); the energy operation always commits and sums the energies.
#ifndef ZENDREL_MATERIAL_JILES_ATHERTON_H
#define ZENDREL_MATERIAL_JILES_ATHERTON_H

struct _V_ELEMENT;
struct J_A_2D_parameter;

// One integration step's working state: local in-plane B (T), H (A/m) and
// the flux-density increment of one step (T).
struct J_A_field {
   double Bx, By, Hx, Hy, dBx, dBy;
};

// dM/dB of the last step, A/(m T).
struct J_A_dMdB {
   double dMxdBx, dMxdBy, dMydBx, dMydBy;
};

// The state of one element or integration point, local components; the
// two energy densities (J/m^3) summed over the energy evaluations.
struct J_A_memory {
   double Bx, By, Hx, Hy, Bz, Hz;
   double coenergy, energy;
};

// Reads the three cards of the material that follow its MAT card:
// "* COORD_ID  *  MYUZ  *  DB_CAL \n" and the x and y axis cards. A
// negative COORD_ID, MYUZ below 1, DB_CAL not positive, or an axis with MS,
// K or A not positive, C outside [0, 1] or ALPHA negative stops the run
// with the card error.
void read_J_A_Model(J_A_2D_parameter *parameter);

// Advances field by one step of (dBx, dBy); dMdB gets the step's susceptibility.
void J_A_advance(const J_A_2D_parameter *parameter, J_A_field *field, J_A_dMdB *dMdB);
double langevin(double x);    // 1/tanh(x) - 1/x
double dLangevin(double x);   // 1 - 1/tanh^2(x) + 1/x^2

// The H_and_dHdB and H_and_energy operations; each takes the calling
// thread's next record. The energy outputs are the increments of this call.
void J_A_H_and_dHdB(const double *B, const _V_ELEMENT *element, double u, double v, double w,
                    double *H, double (*dHdB)[3]);
void J_A_H_and_energy(const double *B, const _V_ELEMENT *element, double u, double v, double w,
                      double *H, double *coenergy, double *energy);

// The state memory: built demagnetized for the n elements (anew for each
// replay), the renewal switch, the start of every pass, and the release.
// The B-integration pass reaches the records of its own elements; its
// set-up and switch only start a pass.
void set_J_A_memory(int n, const _V_ELEMENT *elements);
void set_J_A_renewal(int renewal);
void reset_J_A_memory();
void free_J_A_memory();
void set_J_A_memory_B_INTEG(int n, const _V_ELEMENT *elements);
void set_JA_BINTEG_flag(int flag);

// The steps of the calling thread's last integration from a record,
// split pieces and steps taken again in pieces included (tests and
// benchmarks; the tangent's extra step is not counted).
int J_A_last_steps();
// The steps the calling thread's last J_A_H_and_dHdB spent on replaying a
// short path for its tangent (0 for a long path).
int J_A_last_replayed_steps();

// The records as they stand (tests and replays): count and array.
int               no_J_A_records();
const J_A_memory *J_A_records();

#endif
