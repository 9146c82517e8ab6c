// source/magnet_block.h
// The MAGNET block of the SOURCE block: the cards below its header, by
// INPUT_TYPE, into the magnetized regions of one source. The region records
// are in material/magnetization.h; their binding and values are there too.
#ifndef ZENDREL_SOURCE_MAGNET_BLOCK_H
#define ZENDREL_SOURCE_MAGNET_BLOCK_H

#include "material/magnetization.h"

struct _FIELD_SOURCE;
struct MagnetNonlinear;

// Reads no_data regions of the distribution dist_type (0 to 5, checked by
// the header card) from the control input and hangs them on the source as
// its _VOLUME_DOMAINS. Faulty cards, unknown materials, a non-linear magnet
// in a linear run and formulas the parser cannot read stop the run.
void read_magnetization(_FIELD_SOURCE *source, int no_data, MAGNETIZATION_DIST_TYPE dist_type);

// The magnet card of a non-linear magnet into its record; returns MAT_ID.
int read_Magnet_nonlinear_Parameters(MagnetNonlinear *magnet);

#endif
