// output/B_integration.h
// The B-integration points and the model symmetry as the rest of the system
// sees them. Their block of the control input always declares at least one
// source material or coil series, so in this build reaching it stops the run
// as not built.
#ifndef ZENDREL_OUTPUT_B_INTEGRATION_H
#define ZENDREL_OUTPUT_B_INTEGRATION_H

// Reads the symmetry card and the B-integration block from the control
// input; called when the print switch B_INTEG or the post switch COIL_FORCE
// is non-zero.
void read_for_B_by_v_element_integration();

#endif
