// material/material.h
// The material tables as the rest of the system sees them: the volume and
// surface material records with their flag bits, the reader of the material
// block, the lookups by id, the binding of mesh elements to their records,
// material regions (id lists), the output and source flags, and the printed
// material table. The records are written while the control input is read
// and during pre-processing, and only read afterwards.
#ifndef ZENDREL_MATERIAL_MATERIAL_H
#define ZENDREL_MATERIAL_MATERIAL_H

struct _LinearProperty;
struct _MagneticProperty;
struct _MAGNETIZED_REGION;
struct _REGULAR_MESH;
struct _MESHED_MODEL;
struct _Temperature_Dependent_Sigma_curve;

// The conductivity (or permittivity) of a material that follows a
// temperature curve: the id of the MAT card until the temperature input
// binds it, the curve afterwards.
struct TemperatureDependentSigma {
   union {
      int                                 id;   // SIGMA_DEPEND_ID
      _Temperature_Dependent_Sigma_curve *curve;
   };
};

// Bits of _MAT_PROPERTY::flags.
enum {
   MAT_CONDUCTOR = 0x01,        // SIGMA is not 0: its edges are conductor edges
   MAT_CURRENT_REGION = 0x02,   // currents flow in it; J x B forces are summed over it
   MAT_MAGNETIC = 0x04,         // permeability other than vacuum, anisotropy, a curve, a magnet
   MAT_FORCE_LISTED = 0x08,     // one line in the nodal force and torque table
   MAT_POST_OUTPUT = 0x10,      // its elements go to the post files
   MAT_DEFORMATION = 0xC0,      // bits 6-7: 0 none, 1 rigid, 2 deforming
};
// Bits of _MAT_PROPERTY::flags2.
enum {
   MAT_POTENTIAL_REGION = 0x03,   // bits 0-1: 0 total potential, 1-3 reduced regions
   MAT_TEMPERATURE_MODE = 0x0C,   // bits 2-3: 0 none, 1 sigma, 2 eps follows temperature
};

struct _MAT_PROPERTY {
   int                        id;                  // MAT_ID, >= 1, unique over the table
   _LinearProperty           *sigma;               // S/m; null when SIGMA is 0
   _MagneticProperty         *magnetic_property;   // always present after a MAT card
   _LinearProperty           *eps;                 // F/m; only in displacement-current and
                                                   // electrostatic runs; W/(m K) in heat runs
   int                        source_type;         // 2 when a MAGNET source covers it
   _MAGNETIZED_REGION        *magnetized_region;   // of a magnet material, else null
   _REGULAR_MESH             *regular_mesh;
   unsigned char              flags;               // MAT_CONDUCTOR ...
   unsigned char              flags2;              // MAT_POTENTIAL_REGION, MAT_TEMPERATURE_MODE
   TemperatureDependentSigma *t_depend_sigma;      // null unless the temperature mode is set
};

// Bit 0 of _SMAT_PROPERTY::flags: its elements go to the post files.
enum { SMAT_POST_OUTPUT = 0x01 };

struct B_H_CURVE;

// An impedance boundary standing for a good conductor outside the mesh.
struct LinearImpedanceProperty {
   double sigma;   // S/m
   double mu;      // H/m
};

// A saturating impedance boundary: the conductor's B-H behaviour by one of
// the impedance models 1 to 4.
struct NonlinearImpedanceProperty {
   double sigma;     // S/m
   double mu;        // H/m
   double K;         // of the B-H curve card
   double HK;        // A/m; the models 3 and 4 divide by it
   double AGARWAL;
   int    IMP_TYPE;  // the impedance model, 1 to 4
   union {
      int        id;      // B_H_CURVE as read, until the curve block binds it
      B_H_CURVE *curve;   // afterwards
   } b_h_curve;
   // The surface amplitude of A at each curve point's H, for the run's
   // omega; one table per record, as sigma, K, HK, AGARWAL and the model
   // all shape it. Null until the AC run builds it.
   double *A_H_table;
};

// A thin air gap between two parts of the mesh.
struct GapProperty {
   double mu;          // H/m
   double thickness;   // m, THICK; 0 makes the gap an insulating cut only
};

// A thin conducting sheet modelled by surface elements.
struct ThinConductorProperty {
   double           mu;          // H/m
   _LinearProperty *sigma;       // S/m, the sheet's conductivity
   double           thickness;   // m, THICK
};

struct _SMAT_PROPERTY {
   int id;     // SMAT_ID, unique over the surface table
   int type;   // 1 linear impedance, 2 non-linear impedance, 3 gap, 4 thin conductor, 0 none
   union {
      LinearImpedanceProperty    *limear_impedance;
      NonlinearImpedanceProperty *nonlinear_impedance;
      GapProperty                *gap_prop;
      ThinConductorProperty      *thin_conductor;
   } prop;
   unsigned char flags;   // SMAT_POST_OUTPUT
};

// no_mat_properties records in the order of the material input; empty (null
// and 0) until the material block is read.
extern _MAT_PROPERTY  *mat_properties;
extern int             no_mat_properties;
extern _SMAT_PROPERTY *smat_properties;
extern int             no_smat_properties;

// Set (to 1, never back) by the surface material cards: an impedance card or
// any card of the old layout; a gap card; a thin-conductor card.
extern int impedance_boundary_condition;
extern int use_gap_element;
extern int use_thin_conductor;

// EXTEND_TOTAL: 1 widens the total-potential region by one element layer.
extern int extend_total_potential_region_switch;
extern int PlayModelFlag;   // 1 once a play-model material is read: the "shape" file is needed
extern int J_A_flag;        // 1 once a Jiles-Atherton material is read

// ---- reading ---------------------------------------------------------------------

// Reads the material block of the control input: the count card, one MAT
// card per volume material with its sub-cards (an electric card in
// electrostatic and current-conduction runs, a thermal card in static heat
// runs), the surface materials and, when THIN_ELEM is set, the thin-element
// region; then makes sure every id occurs once. The surface material cards
// take the layout of the input's release and run kind.
void read_mat_properties();
// One electric card: eps (F/m, EPS 0 read as 1) always; sigma only in
// current conduction and only when SIGMA is not 0 or a table gives it.
void read_electric_proprty(_MAT_PROPERTY *material);
// One thermal card: the thermal conductivity (W/(m K)) in the eps slot.
void read_thermal_proprty(_MAT_PROPERTY *material);

// ---- lookups and binding ----------------------------------------------------------

// The record with the id; an absent id stops the run naming it.
_MAT_PROPERTY  *get_mat_property_ptr(int mat_id);
_SMAT_PROPERTY *get_smat_property_ptr(int smat_id);
// Stops the run at the first id that occurs twice, volume materials first.
void check_mat_property_ids();
// Every volume element of every mesh of the chain gets its material record
// and the material's potential region; every input surface element whose
// surface material exists gets that record and its kind. A volume element
// whose material is not defined stops the run.
void set_mat_properties_to_elements(_MESHED_MODEL *model);
// Gives every material of the user-defined magnetic type its hook.
void set_user_defined_magnetic_property_to_mat_properties();

// ---- material regions, output and source flags ------------------------------------

struct _MAT_PROPERTY_REGION {
   int  no_mat_ids;
   int *nos;   // the MAT_IDs; they need not name existing materials
};

// Reads n MAT_IDs ("* MAT_IDS *", ten to a line); n = 0 reads nothing.
_MAT_PROPERTY_REGION *read_mat_property_region(int n);
int in_mat_property_region(const _MAT_PROPERTY_REGION *region, int mat_id);   // 1 or 0

// Marks the materials whose elements go to the post files, from the output
// material list of the post-file settings; the same on every call.
void set_file_output_mats();
// Marks the materials that current sources and magnets cover and hands
// magnet materials their magnetized regions. Works on its first call of the
// run only: the regions' frame ids become frames then.
void set_mat_properties_of_current_and_magnet();

// ---- listing -------------------------------------------------------------------

// The table of volume materials in the listing "output".
void print_mat_properties();

#endif
