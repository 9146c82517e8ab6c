// source/source_block.h
// The SOURCE block of the control input as the rest of the system sees it.
// Every control input holds the block, also one without sources.
#ifndef ZENDREL_SOURCE_SOURCE_BLOCK_H
#define ZENDREL_SOURCE_SOURCE_BLOCK_H

// Reads one-word cards up to SOURCE, then the sources up to END into
// field_sources, in card order: COIL sources with their COIL blocks, SUFCUR,
// MPOTSUF, the conductor and magnet kinds, and the electrode, charge,
// temperature and heat kinds of the scalar-potential runs, the circuit,
// network and ITER blocks. A keyword the analysis refuses, or an unknown
// one, stops the run with the card error.
void read_source_data();

#endif
