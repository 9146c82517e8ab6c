// mesh/play_model_fields.h
// Steps every play-model state of a record set to the flux density of the
// current solution (the source part left out): storeEnergy for the set of
// the solve, storeB for the set of the replays. Serial passes.
#ifndef ZENDREL_MESH_PLAY_MODEL_FIELDS_H
#define ZENDREL_MESH_PLAY_MODEL_FIELDS_H

struct _V_ELEMENT;

void storeEnergy(int n, const _V_ELEMENT *elements);
void storeB(int n, const _V_ELEMENT *elements);

#endif
