// material/play_model_material.h
// The play-model material: H and its tangent, or H and the energy
// densities, for an element's flux density, from the state kept for the
// element (or integration point) in one of two record sets: the main set of
// the solve, committed only while its renewal flag is on (the first assembly
// of each step), and the post set of the replays, always committed. An
// evaluation moves the model from the record's flux density to the asked one
// in sub-steps of DB_CAL (x DB_FACTOR in the coarse phase).
#ifndef ZENDREL_MATERIAL_PLAY_MODEL_MATERIAL_H
#define ZENDREL_MATERIAL_PLAY_MODEL_MATERIAL_H

struct _V_ELEMENT;
struct _FFILE;
struct PlayModel2DParameter;

// One state: B in the material's frame (T), H (A/m, written by the post
// evaluations), the summed co-energy and energy densities (J/m^3), and
// no_hysterons x dim hysteron states.
struct PlayModelMemory {
   int     no_hysterons, dim;
   double  B[3], H[3];
   double  coenergy, energy;
   double *states;
};

// Non-zero while the post evaluations of a replayed step shall hand back what
// their records hold (the step has already advanced them).
extern int PlayModelPostFlag;

// The number of sub-steps for a change of |dB| T in the model components.
int play_model_sub_steps(const PlayModel2DParameter *parameter, double dB);

void playModelH_and_dHdB(const double *B, const _V_ELEMENT *element, double u, double v, double w,
                         double *H, double (*dHdB)[3]);
// coenergy and energy: the record's sums after this call.
void playModelH_and_energy(const double *B, const _V_ELEMENT *element, double u, double v,
                           double w, double *H, double *coenergy, double *energy);

// ---- the record sets ----
void setPlayModelmemory(int n, const _V_ELEMENT *elements);
void setPlayModelrenewal(int renewal);
void resetPlayModelmemory();
void freePlayModelmemory();
void initializePlayModelmemoryPost(int n, const _V_ELEMENT *elements);   // stops without records
void setPlayModelmemoryPost(int n, const _V_ELEMENT *elements);
void setPlayModelmemory_BINTEG_flag(int flag);
void resetPlayModelmemoryPost();
void freePlayModelmemoryPost();

int                    no_play_model_records(bool post);
PlayModelMemory       *play_model_records(bool post);

// Steps the element's next record of a set to the global flux density B at
// (u, v, w), summing the energies (serial passes on thread 0).
void play_model_store_point(bool post, const _V_ELEMENT *element, double u, double v, double w,
                            const double *B);
// Every thread's walk starts at the first record of the next element.
void restart_play_model_walk();

// "playmodel_solutions": the main set written, the post set read back. The
// reader stops the run when the file does not fit the post set.
extern _FFILE *ffile_playmodel_solutions;
_FFILE       *playmodel_solutions_file();   // the record, made on first use
void          file_solutions_write_playModels(_FFILE *file, int step);
int  file_solutions_read_playModels2(_FFILE *file);

#endif
