// material/material.h
// The material tables as other folders see them, and the reader of the
// material block. Only the material numbers are here so far; the full
// material reader adds its fields after them, and they stay first.
#ifndef ZENDREL_MATERIAL_MATERIAL_H
#define ZENDREL_MATERIAL_MATERIAL_H

struct _LinearProperty;
struct _MagneticProperty;
struct _MAGNETIZED_REGION;
struct _REGULAR_MESH;
struct TemperatureDependentSigma;

struct _MAT_PROPERTY {
   int                        id;      // MAT_ID, >= 1, unique over the table
   _LinearProperty           *sigma;   // S/m; null for a non-conducting material
   _MagneticProperty         *magnetic_property;
   _LinearProperty           *eps;     // F/m; null without a permittivity
   int                        source_type;
   _MAGNETIZED_REGION        *magnetized_region;
   _REGULAR_MESH             *regular_mesh;
   unsigned char              flags;    // bit 0: conductor
   unsigned char              flags2;   // bits 0-1: potential region, 0 total
   TemperatureDependentSigma *t_depend_sigma;
};
enum { MAT_CONDUCTOR = 0x01, MAT_POTENTIAL_REGION = 0x03 };

struct _SMAT_PROPERTY {
   int id;   // SMAT_ID, unique over the surface table
};

// no_mat_properties records in the order of the material input; empty (null
// and 0) until the material block is read.
extern _MAT_PROPERTY *mat_properties;
extern int            no_mat_properties;
extern _SMAT_PROPERTY *smat_properties;
extern int             no_smat_properties;

// EXTEND_TOTAL: 1 widens the total-potential region by one element layer.
extern int extend_total_potential_region_switch;
extern int PlayModelFlag;   // 1 once a play-model material is read: the "shape" file is needed
extern int J_A_flag;        // 1 once a Jiles-Atherton material is read

// Reads the material block of the control input: the count card, the volume
// and surface materials and, when THIN_ELEM is set, the thin-element region.
// This build reads the block in its empty form (no material of either kind)
// and stops the run as not built at any material or at a thin-element region.
void read_mat_properties();

#endif
