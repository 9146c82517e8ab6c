// output/B_integration.h
// The B-integration points and the model symmetry as the rest of the system
// sees them. Their block of the control input always declares at least one
// source material or coil series, so in this build reaching it stops the run
// as not built.
#ifndef ZENDREL_OUTPUT_B_INTEGRATION_H
#define ZENDREL_OUTPUT_B_INTEGRATION_H

// The model symmetry. Only the three mirror flags are kept so far: each of
// -1, 0 or 1 for the planes x = 0, y = 0 and z = 0 (0 no mirror; 1 no normal
// flux through the plane, -1 no tangential field on it). The coil assemblies
// read them to decide which part of a coil lies in the modelled region.
struct SYMMETRY {
   int XSYM;
   int YSYM;
   int ZSYM;
};

// Reads the symmetry card and the B-integration block from the control
// input; called when the print switch B_INTEG or the post switch COIL_FORCE
// is non-zero.
void read_for_B_by_v_element_integration();

#endif
