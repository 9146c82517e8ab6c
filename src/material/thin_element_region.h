// material/thin_element_region.h
// The thin-element card read at the end of the material block when the
// THIN_ELEM setting is on: the ratio by which long edges must exceed the
// edges across them, and the materials whose elements may be thin.
#ifndef ZENDREL_MATERIAL_THIN_ELEMENT_REGION_H
#define ZENDREL_MATERIAL_THIN_ELEMENT_REGION_H

struct _MAT_PROPERTY_REGION;

extern double                thin_element_criterion;   // THIN_CRITERION, >= 2
extern _MAT_PROPERTY_REGION *thin_element_region;      // null until the card is read

// Reads "* THIN_CRITERION * NO_MAT_IDS *" and the NO_MAT_IDS material ids.
// A criterion below 2 or no material is a card error.
void read_thin_element_region();

#endif
