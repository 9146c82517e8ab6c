// material/play_model.h
// The play hysteresis model as the rest of the system sees it: the models of
// the "shape" file, the material card that names one, and the sub-step
// scheme shared by every play-model material.
#ifndef ZENDREL_MATERIAL_PLAY_MODEL_H
#define ZENDREL_MATERIAL_PLAY_MODEL_H

struct _FFILE;
class BaseModel;
struct PlayModel2DParameter;

extern const char *filenameShape;            // "shape"
extern _FFILE     *ffile_playmodel_shape;
extern BaseModel  *playModels;               // in file order; owns the rest of the list
extern double      bMinRotLossCorrection;    // T; no rotational-loss correction below it
// The two-phase sub-steps: -1 off, 0 coarse (DB_CAL x DB_FACTOR), 1 fine (DB_CAL).
extern int PlayModelConvFlag;

// Reads the play models of the "shape" file into playModels and checks that
// every play-model material names one; called when PlayModelFlag is set.
// Every fault stops the run with exit status 1.
void readShapeFile();

// The card after a MAT card of ANISOTROPY 5:
// "* COORD_ID  *  MU_z  *  DB_CAL * PLAY_ID * DB_FACTOR *MATERIAL * B_MIN_LOSS_CORRECTION  *".
void readPlayModel(PlayModel2DParameter *parameter);

// The first model with the id; null when there is none.
BaseModel *find_play_model(int id);

// Releases every model (end of the run, tests).
void free_play_models();

[[noreturn]] void Exit(int code);

#endif
