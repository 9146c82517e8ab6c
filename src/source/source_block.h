// source/source_block.h
// The SOURCE block of the control input as the rest of the system sees it.
// Every control input holds the block, also one without sources.
#ifndef ZENDREL_SOURCE_SOURCE_BLOCK_H
#define ZENDREL_SOURCE_SOURCE_BLOCK_H

// Reads one-word cards up to SOURCE, then the sources up to END into
// field_sources, in card order: COIL sources with their COIL blocks, SUFCUR,
// MPOTSUF, the conductor and magnet kinds, and the electrode, charge,
// temperature and heat kinds of the scalar-potential runs. Any other source keyword allowed in the run has its card read
// and checked and then stops the run as not built, naming its block; a
// keyword the analysis refuses, or an unknown one, stops it with the card
// error.
void read_source_data();

#endif
