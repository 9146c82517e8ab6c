// output/nodal_force_region.h
// Nodal-force regions: sets of volume materials whose total force and
// torque the nodal force method gives from the elements around them. The
// region cards of the control input, the binding of their material ids,
// the lists of surrounding elements and boundary nodes, the force on one
// region and on the first rotor mesh, and the printed region table.
#ifndef ZENDREL_OUTPUT_NODAL_FORCE_REGION_H
#define ZENDREL_OUTPUT_NODAL_FORCE_REGION_H

struct _MAT_PROPERTY;
struct _V_ELEMENT;
struct _NODE;

// A material slot holds the id read from the cards until the materials
// are bound, the record afterwards.
union _REGION_MAT {
   int            id;
   _MAT_PROPERTY *material;
};
// A list slot holds an address, or its index while the mesh data are
// compacted.
union _REGION_ELEMENT {
   _V_ELEMENT *element;
   long        index;
};
union _REGION_NODE {
   _NODE *node;
   long   index;
};

struct _NODAL_FORCE_REGION {
   int              no_mats;
   _REGION_MAT     *mats;
   int              no_integrated_elements;   // elements around the region
   int              no_integrated_nodes;      // region nodes those elements touch
   _REGION_ELEMENT *integrated_elements;      // element order; null until built
   _REGION_NODE    *integrated_nodes;         // node order
};

struct _NODAL_FORCE_REGIONS {
   int                  no_regions;
   _NODAL_FORCE_REGION *regions;   // no_regions records in input order
};
extern _NODAL_FORCE_REGIONS *nodal_force_regions;   // null when no region was declared

// Reads the region cards from the control input; called when the print
// switch FORCE_NODAL is 2.
void read_nodal_force_region_data();

// Turns the material ids of the regions into material records; needs the
// material block read. Does nothing without regions.
void set_mat_pointers_to_nodal_force_region();

// The surrounding elements (not of the region's materials, with a node of a
// region element) and the boundary nodes (region nodes of a surrounding
// element) of the current mesh, built anew.
void set_nodal_force_integration_region(_NODAL_FORCE_REGION *region);

// The compaction of the mesh data: list slots become indexes into the
// arrays, and back into addresses of the entries the maps give. A null
// region, or one without lists, leaves nothing to do.
void change_pointer_to_number_in_nodal_force_region(_NODAL_FORCE_REGION *region,
                                                    const _V_ELEMENT *elements,
                                                    const _NODE *nodes);
void change_number_to_pointer_in_nodal_force_region(_NODAL_FORCE_REGION *region,
                                                    _V_ELEMENT *elements, _NODE *nodes,
                                                    const int *element_map, const int *node_map);

// Force (N) and torque (N m, about the origin) on the region, global
// components; the lists are built on first use.
void calculate_force_in_a_region(_NODAL_FORCE_REGION *region, double force[3],
                                 double torque[3]);
// Force and torque on everything inside the first rotor mesh, in the mesh's
// own frame: its nodes off the sliding face, and the parts of the face
// nodes' forces (its own and the other side's) that go to its bodies as
// the nodal force table shares them.
void calculate_force_in_rotor(double force[3], double torque[3]);

// The table "Force in regions (N) and torque(Nm)" and its JSON entry;
// nothing without regions.
void print_nodal_force_in_regions();

void free_a_nodal_force_region(_NODAL_FORCE_REGION *region, int free_mats);
// The lists of every region; with free_all also the regions themselves.
void free_nodal_force_regions(int free_all);

#endif
