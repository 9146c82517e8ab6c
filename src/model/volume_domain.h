// model/volume_domain.h
// The conductor region of a current source or a magnetized region: its
// material, its parts, and the node and element lists the mesh makes for
// it (mesh/volume_domain.h). The source readers make the domains.
#ifndef ZENDREL_MODEL_VOLUME_DOMAIN_H
#define ZENDREL_MODEL_VOLUME_DOMAIN_H

struct _MAT_PROPERTY;
struct _MAGNETIZED_REGION;
struct _NODE;
struct _V_ELEMENT;

struct _VOLUME_DOMAIN_PART {
   _MAT_PROPERTY *material;
};

struct _DOMAIN_NODES {
   int no_nodes;
   _NODE **nodes;
};

struct _DOMAIN_V_ELEMENTS {
   int no_v_elements;
   _V_ELEMENT **elements;
};

struct _VOLUME_DOMAIN {
   _MAT_PROPERTY       *material;     // null for DCCURR, whose parts carry the materials
   _VOLUME_DOMAIN_PART *parts;
   int                  no_parts;
   _DOMAIN_NODES       *nodes;        // null until domain_nodes
   _DOMAIN_V_ELEMENTS  *v_elements;   // null until domain_nodes_and_elements
   union {                            // the source kind's record
      void               *data;
      _MAGNETIZED_REGION *region;     // MAGNET
   };
   int series_no;
};

struct _VOLUME_DOMAINS {
   int count;
   _VOLUME_DOMAIN *domains;
};

// The first domain whose material is `material`, or null.
_VOLUME_DOMAIN *in_domains(const _VOLUME_DOMAINS *domains, const _MAT_PROPERTY *material);
// The first domain with a part of that material, or null.
_VOLUME_DOMAIN *in_domains_DC_current(const _VOLUME_DOMAINS *domains,
                                      const _MAT_PROPERTY *material);

#endif
