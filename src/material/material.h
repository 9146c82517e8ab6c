// material/material.h
// The volume material table as other folders see it. Only the material
// number is here so far; the material reader fills the table and adds its
// fields after this one, which stays first.
#ifndef ZENDREL_MATERIAL_MATERIAL_H
#define ZENDREL_MATERIAL_MATERIAL_H

struct _MAT_PROPERTY {
   int id;   // MAT_ID, >= 1, unique over the table
};

// no_mat_properties records in the order of the material input; empty (null
// and 0) until the material block is read.
extern _MAT_PROPERTY *mat_properties;
extern int            no_mat_properties;

#endif
