// boundary/nonconformal.h
// The non-conformal surfaces as the rest of the system sees them: interfaces
// inside the model whose two sides do not match node for node and are
// coupled like sliding faces. Their block of the control input is read when
// QUAD_TRI is 2; in this build reaching it stops the run as not built.
#ifndef ZENDREL_BOUNDARY_NONCONFORMAL_H
#define ZENDREL_BOUNDARY_NONCONFORMAL_H

void read_nonconformal_surface_conditions();

#endif
