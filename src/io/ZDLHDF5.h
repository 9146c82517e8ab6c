// io/ZDLHDF5.h
// The HDF5 mesh and result files of the HDF5 post format.
#ifndef ZENDREL_IO_ZDLHDF5_H
#define ZENDREL_IO_ZDLHDF5_H

// Flushes and closes the HDF5 mesh file and closes the result file, when
// they are open.
void quit_HDF5();

// Registers an output mesh (a group such as "boundary_surface") of the HDF5
// mesh file with its node and element counts. Not built in this build.
void set_HDF5Mesh(const char *name, int no_nodes, int no_elements);

#endif
