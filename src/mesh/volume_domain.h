// mesh/volume_domain.h
// The node and element lists of a volume domain in the current mesh.
#ifndef ZENDREL_MESH_VOLUME_DOMAIN_H
#define ZENDREL_MESH_VOLUME_DOMAIN_H

#include "model/volume_domain.h"

// The nodes (and elements) of the domain's material in the current mesh,
// in array order.
void domain_nodes(_VOLUME_DOMAIN *domain);
void domain_nodes_and_elements(_VOLUME_DOMAIN *domain);

#endif
