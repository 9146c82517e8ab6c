// source/conductor_sources.h
// The conductors of the SOURCE block that carry a prescribed current:
// DCCURR (parts of one conduction solve with their own conductivities),
// PHICOIL (one unit-conductivity solve per part), ELMCUR (a current from
// one local face of every element to another, through the element kinds'
// unit-current tables) and SDEFCOIL (two geometric node potentials between
// four bounding surfaces). Their readers, the matrix-making steps that give
// them their node potentials, their current-density operations, and the
// regularization that takes the gradient part out of the ELMCUR and
// SDEFCOIL densities.
#ifndef ZENDREL_SOURCE_CONDUCTOR_SOURCES_H
#define ZENDREL_SOURCE_CONDUCTOR_SOURCES_H

#include <map>
#include <vector>

struct _FIELD_SOURCE;
struct _VOLUME_DOMAIN;
struct _V_ELEMENT;
struct _MAT_PROPERTY;
struct _LinearProperty;
struct _S_ELEMENT;
struct _FIELD_SOURCES;

// One part card of a DCCURR source; a source's parts are one array.
struct _DC_CURRENT_PART {
   int              part_no;        // from 1 over all DCCURR parts of the block
   _MAT_PROPERTY   *mat_property;
   int              s_mat_id_in;    // the terminal surface; first part only
   double           current;        // A, the first card's
   _LinearProperty *sigma;          // S/m, installed as the material's while it is solved
   double           joule_loss;     // W, accumulated by the loss passes
   _LinearProperty *material_sigma; // the material's own (CAL_Je 1), put back after each use
};

struct _PHICOIL_PART {
   int    part_no;       // from 1 over all PHICOIL parts of the block
   int    s_mat_id_in;
   double current;       // A
   double sigma;         // S/m; 0: no Joule loss
};

struct _INTERNAL_CURRENT_REGION {
   int    in_surface, out_surface;   // local faces, 1..6
   double current;   // A per element (option 0) or A/m^2 over the entry face (option 1)
   double sigma;     // S/m; 0: no loss
   int    option;
};

// The surface elements of one bounding surface of an SDEFCOIL part.
struct _S_ELEMENT_LIST {
   int          no_elements;
   _S_ELEMENT **elements;   // the mesh file's, in its order
};

// One part card of an SDEFCOIL source; a source's parts are one array.
struct _S_DEF_COIL_PART {
   int              part_no;         // from 1 over all SDEFCOIL parts of the block
   int              s_mat_id[4];     // the bounding surfaces 1..4
   _S_ELEMENT_LIST *s_elements[4];   // only while its potentials are set up
   double           current;         // A
   double           sigma;           // S/m; 0: no Joule loss
};

// The largest counts whose variable kinds stay apart from each other.
const int MAX_DC_CURRENT_SERIES_NO = 2147483647 - 30000;
const int MAX_PHICOIL_PARTS = 10000;
const int MAX_SDEFCOIL_PARTS = 5000;
const int MAX_REGULARIZED_SOURCE_INDEX = 9985;

// ---- reading: the part cards after the kind's keyword card ----------------------
void read_DC_current(_FIELD_SOURCE *source, int series_no, int no_parts, int *part_counter);
void read_phi_coil(_FIELD_SOURCE *source, int no_parts, int *part_counter);
void read_internal_current(_FIELD_SOURCE *source, int no_mat_ids, int option);
void read_s_def_coil(_FIELD_SOURCE *source, int no_parts, int *part_counter);

// CAL_Je 0 on a conducting material: the kind's warning in the check file,
// and the material conducts no more for the run.
void remove_conductivity_for_source(_MAT_PROPERTY *material, int cal_je, const char *kind);

// The operation records of the four kinds into ELMCUR_FUNC, SDEFCOIL_FUNC,
// PHICOIL_FUNC and DCCURR_FUNC.
void fill_conductor_source_operations();

// ---- matrix making ---------------------------------------------------------------
// Solves every DCCURR domain and every PHICOIL part; the node potentials
// stay in the maps. After set_DC_current no DCCURR material conducts.
void set_PHICOIL();
void set_DC_current();
// The two potentials of every SDEFCOIL part; a bounding surface that does
// not see a node of its part (inverted, or naming nothing) stops the run
// naming the series, part and surface.
void set_s_def_coil();
// One part whose node list and surface lists are filled: 0, or the number
// (1..4) of the first surface that does not see a node needing it.
int s_defined_coil_potentail(_VOLUME_DOMAIN *domain);
// Install or remove every DCCURR part's conductivity as its material's.
void set_DC_current_sigma();
void clear_DC_current_sigma();
void calculate_DC_current_potential(_VOLUME_DOMAIN *domain);
void calculate_PHICOIL_potential(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain);
// The DCCURR domain's node list and its element list, once per matching part.
void domain_nodes_and_elements_DC_current(_VOLUME_DOMAIN *domain);

// ---- current density and load ----------------------------------------------------
// J (A/m^2) and the loss density (W/m^3) at a local point, times the
// amplitude (the loss density its square). They leave the element's
// geometry at the point in the element library's shared scratch.
void DC_current_current_density(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain, double amplitude,
                                _V_ELEMENT *element, double u, double v, double w,
                                double *edge_values, double *J, double *loss_density, int flag);
void PHICOIL_current_density(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain, double amplitude,
                             _V_ELEMENT *element, double u, double v, double w,
                             double *edge_values, double *J, double *loss_density, int flag);
void ELMCUR_current_density(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain, double amplitude,
                            _V_ELEMENT *element, double u, double v, double w, double *T,
                            double *J, double *loss_density, int regularize);

void SDEFCOIL_current_density(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain, double amplitude,
                              _V_ELEMENT *element, double u, double v, double w, double *T,
                              double *J, double *loss_density, int regularize);
// grad of the part's first and second potential in the element, from the
// nodal gradients the caller has evaluated; J = G2 x G1.
void S_def_coil_potential_gradients(const _V_ELEMENT *element, const _S_DEF_COIL_PART *part,
                                    const double (*node_gradients)[3], double *G1, double *G2);

// Adds the element's share of a DCCURR source's load vector (full length,
// by system unknown) and its loss at unit amplitude, once per part of the
// element's material.
void calculate_load_vector_by_field_source_DC_current(_FIELD_SOURCE *source,
                                                      _VOLUME_DOMAIN *domain,
                                                      _V_ELEMENT *element, double *load,
                                                      double *loss);
// Per kind, non-zero when the domain's loss counts towards the resistance;
// ELMCUR leaves the element's unit-current edge values in T.
double DCCURR_conductivity_test(_FIELD_SOURCE *, _VOLUME_DOMAIN *domain, _V_ELEMENT *, double *);
double PHICOIL_conductivity_test(_FIELD_SOURCE *, _VOLUME_DOMAIN *domain, _V_ELEMENT *, double *);
double ELMCUR_conductivity_test(_FIELD_SOURCE *, _VOLUME_DOMAIN *domain, _V_ELEMENT *element,
                                double *T);
double SDEFCOIL_conductivity_test(_FIELD_SOURCE *, _VOLUME_DOMAIN *domain, _V_ELEMENT *,
                                  double *);

// ELMCUR: the edge values of T of a region in an element (scale times the
// kind's unit table times the element's through current), and that current.
// An element whose kind has no table, or (option 1) no entry face of that
// number, stops the run naming the series and the element.
void   T_potential_of_internal_current(const _INTERNAL_CURRENT_REGION *region,
                                       const _V_ELEMENT *element, double scale, double *T);
// Stops the run naming an element when the current of an ELMCUR source's
// elements does not join up: what one element passes out through a face
// inside the mesh must enter the element on the other side, or the source
// current has a divergence that no field can carry. A source driven by a
// network or circuit may leave the mesh only where B.n = 0 is held (never
// through the free outer boundary or an H.t = 0 plane). With OPTION 1 the
// faces' areas are allowed the rounding of coordinates written with 7
// significant digits.
void stop_on_ELMCUR_current_that_does_not_join(const _FIELD_SOURCE *source);

// The separate parts of the fixed boundary (where the tangential vector
// potential is held: the B.n = 0 planes and, with FAR_BOUNDARY_CONDITION 0,
// the outer boundary), by node position: the nodes its edges join (and
// periodic partners) share a part number; -1 off the boundary.
std::vector<int> fixed_boundary_parts();

// What a conductor source's current at unit amplitude takes out of the
// model through one part of the fixed boundary.
struct _PART_CURRENT {
   double out = 0.0;         // A, signed: out of the model
   double tolerance = 0.0;   // what the rounding of a current that cancels may leave
   int    element = 0, face = 0;   // ELMCUR: an element face the current passes
   int    node = 0;          // DCCURR, PHICOIL: the node that passes the most
};
// By part, the parts that an ELMCUR source's current passes through.
std::map<int, _PART_CURRENT> ELMCUR_current_through_parts(const _FIELD_SOURCE *source,
                                                          const std::vector<int> &part);
double get_through_current(const _INTERNAL_CURRENT_REGION *region, const _V_ELEMENT *element,
                           double scale);

// The DCCURR part of the domain whose material is the element's, or null.
_DC_CURRENT_PART *DC_current_part_of(const _VOLUME_DOMAIN *domain, const _MAT_PROPERTY *material);

// ---- current regularization (REGULARIZATION on) ---------------------------------
// Each ELMCUR or SDEFCOIL source of index k numbers the nodes of its
// conductor under kind SOURCE_REGULARIZATION_NODE + k, from 1, leaving
// out the nodes held at zero (Bn0, the outer boundary without a far
// condition); a node of two such sources carries two terms.
void define_current_regularization_potential(_FIELD_SOURCES *sources);
// Solves K phi = b on the source's conductor (K the nodal stiffness, b the
// divergence of its unit density), subtracts C phi (C the coupling of the
// edge functions with the nodal gradients, taken element by element) from
// the dense load vector of the system's unknowns and leaves phi in the
// terms' coefficients.
void current_regularize_load_vector(_FIELD_SOURCE *source, double *load);
// J -= scale grad phi at the local point of a conductor element.
void regularization_current(_FIELD_SOURCE *source, _V_ELEMENT *element, double u, double v,
                            double w, double scale, double *J);
// The same from the nodal gradients the caller has evaluated at the point.
void regularization_current_from_gradients(const _FIELD_SOURCE *source,
                                           const _V_ELEMENT *element,
                                           const double (*node_gradients)[3], double scale,
                                           double *J);

#endif
