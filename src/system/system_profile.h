// system/system_profile.h
// The pattern of the whole system matrix.
#ifndef ZENDREL_SYSTEM_SYSTEM_PROFILE_H
#define ZENDREL_SYSTEM_SYSTEM_PROFILE_H

struct _MATRIX_PROFILE;

// The system pattern over profile->no_rows unknowns from the unknown maps
// of the current model's volume, interface, impedance, thin-conductor and
// far-boundary elements, under profile->storage_kind (1 the system matrix,
// 2 the full pattern of the reordering), with the couplings of a circuit's
// or network's conductors.
void set_global_matrix_profile(_MATRIX_PROFILE *profile);

#endif
