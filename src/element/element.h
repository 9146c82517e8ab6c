// element/element.h
// The element library as the rest of the system sees it: the Gauss rules of
// the run and the integrators, the volume and surface element kinds with
// their tables, the nodal and edge functions of every kind, and the element
// geometry at a local point. One include for the whole folder.
#ifndef ZENDREL_ELEMENT_ELEMENT_H
#define ZENDREL_ELEMENT_ELEMENT_H

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "element/gauss.h"
#include "element/shape_functions.h"

#endif
