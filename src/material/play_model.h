// material/play_model.h
// The play hysteresis model as the rest of the system sees it: its "shape"
// file, read after the control input when a material uses the model.
#ifndef ZENDREL_MATERIAL_PLAY_MODEL_H
#define ZENDREL_MATERIAL_PLAY_MODEL_H

// Reads the play models of the materials from the "shape" file; called when
// PlayModelFlag is set. Not built: it stops the run.
void readShapeFile();

#endif
