// io/ZDLHDF5.h
// The HDF5 mesh and result files of the HDF5 post format.
#ifndef ZENDREL_IO_ZDLHDF5_H
#define ZENDREL_IO_ZDLHDF5_H

// Flushes and closes the HDF5 mesh file and closes the result file, when
// they are open.
void quit_HDF5();

#endif
