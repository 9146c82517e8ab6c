// output/thin_conductor.h
// The results of conducting sheets modelled by surface elements: the
// electric field, current and loss densities at a sheet point, the Joule
// loss of every sheet element with totals per surface material (transient
// and AC cycle average), and the J x B force on the nodes of a sheet
// element. The force needs the field on both faces of the sheet, so the
// sheets are tied once per post-processing pass to the volume elements on
// their two sides.
#ifndef ZENDREL_OUTPUT_THIN_CONDUCTOR_H
#define ZENDREL_OUTPUT_THIN_CONDUCTOR_H

struct _S_ELEMENT;
struct _V_ELEMENT;
struct _MESHED_MODEL;
struct GAUSSN;
struct _VARIABLE;
struct _KEPT_SIDE;   // file-local to the results of sheets

// Side 0 lies where the sheet's normal points (its outward face runs
// against the sheet's node order), side 1 behind the sheet.
struct _THIN_CONDUCTOR_SIDE {
   _V_ELEMENT   *element;   // null when no volume element lies on that side
   unsigned char face : 3;     // of the element's kind, from 0
   unsigned char found : 1;
   unsigned char offset : 2;   // where the sheet's first corner stands in the face
};

struct _THIN_CONDUCTOR_ELEMENT {
   _S_ELEMENT          *s_element;
   _THIN_CONDUCTOR_SIDE sides[2];
   // The sigma-weighted products of the sheet's functions the loss takes,
   // kept for the pass; null where they are made at each use.
   const double *conductance;
   // The sheet's functions at every integration point of its rule, kept
   // for the pass the same way; null where they are made at each use.
   const double *geometry;
   const GAUSSN *kept_rule;   // the integration table both were made with
   // What the B of each side element of uniform field needs, kept for the
   // pass the same way; null where the side's B is made at each use.
   const _KEPT_SIDE *kept_sides[2];
};

struct _THIN_CONDUCTOR_ELEMENT_SET {
   int                      no_elements;   // the sheet elements, in input order
   _THIN_CONDUCTOR_ELEMENT *elements;
   double                  *conductances;  // the kept products of all elements, or null
   double                  *geometry;      // the kept point functions of all elements, or null
   _KEPT_SIDE              *kept_sides;    // the kept records of all uniform sides, or null
   _VARIABLE               *kept_terms;    // the map terms of their edges, or null
};

// The set of the post-processing pass; null outside one.
extern _THIN_CONDUCTOR_ELEMENT_SET *thin_conductor_set;

// Ties every sheet element of the model to its side elements. A sheet
// element with no volume element on either side has no field to feel: the
// run stops with a message naming it.
_THIN_CONDUCTOR_ELEMENT_SET *set_thin_conductor_set(_MESHED_MODEL *model);
void                         free_thin_conductor_set(_THIN_CONDUCTOR_ELEMENT_SET *set);
// Makes the conductance products and the point functions of every sheet
// once for the pass, where the sheets keep their shape through it (no
// motion): the losses and forces of the pass then take them from the set
// instead of making them again, with the same values.
void keep_thin_conductor_geometry(_THIN_CONDUCTOR_ELEMENT_SET *set);

// E (V/m) at the point of the last s_element_functions call.
void E_in_a_thin_conductor_element(const _S_ELEMENT *s_element, double E[3]);
// J = sigma E (A/m^2) and Q = J . E (W/m^3) at the local point (s, t).
void J_and_Q_in_a_thin_conductor_element(const _S_ELEMENT *s_element, const double *local,
                                         double J[3], double *Q);
// The Joule loss (W) of all sheets at the current solution; per element in
// input order and per surface material (by table position). A static run
// gives 0 and leaves both arrays as they are. The conductances kept in
// thin_conductor_set are used where it holds them.
double Q_in_thin_conductor_elements(double *q_elements, double *q_regions);
// The one-cycle mean Joule loss (W) of a complex solution at omega.
double Q_average_in_AC_of_thin_conductor(double omega, const double *X, double *q_regions,
                                         double *q_elements);
// One integration point of a sheet element as a source of field: where it
// lies and its sheet current d sigma E times the point's share of the area
// (A m), at the present solution.
struct _SHEET_CURRENT_POINT {
   double x[3];
   double K_dA[3];
};
typedef void (*SHEET_CURRENT_SINK)(const _SHEET_CURRENT_POINT &point, void *context);
// Hands every integration point of the element to `take`, in rule order.
void sheet_current_points(_S_ELEMENT *s_element, SHEET_CURRENT_SINK take, void *context);
// values[3j + c]: force (N) on node j of the sheet element; values[3n]: its
// area (m^2), also stored in the element.
void force_J_B_on_thin_conductor_element(const _THIN_CONDUCTOR_ELEMENT *element, double *values);

#endif
