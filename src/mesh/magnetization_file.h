// mesh/magnetization_file.h
// Element magnetizations of a KORVA step file: STEP lines, each followed by
// a line the reader passes over, and EVAL blocks of value lines "number mx
// my mz value" ending at a line whose first integer is -1. A blank line or
// the end of the file ends it.
#ifndef ZENDREL_MESH_MAGNETIZATION_FILE_H
#define ZENDREL_MESH_MAGNETIZATION_FILE_H

struct _FFILE;
struct _MESHED_MODEL;
struct _V_ELEMENT;
struct _NODE;

struct _MAGNETIZATION_RECORD {
   int    number;     // element number
   double value[4];   // Mx, My, Mz (T) and one further value
};

struct MULTISTEP_EXTERNAL_MAGNETIZATIONS {
   int                     no_elements;   // records per step
   int                     no_steps;
   _MAGNETIZATION_RECORD **steps;         // no_steps arrays of no_elements records
   _MESHED_MODEL          *mesh;          // the body's mesh while it is read
   _V_ELEMENT             *elements;      // the body's elements, one per record, in mesh order
   _NODE                  *nodes;         // their nodes, eight slots per element
};
extern MULTISTEP_EXTERNAL_MAGNETIZATIONS multistep_ex_mags;

// Reads the file into data (its steps replace any read before) and notes
// the element count and the smallest and largest element number in the
// check file. A value line that does not give five numbers, or EVAL blocks
// of different lengths, stop the run as a damaged file.
void read_KORVA_magnetization_data(MULTISTEP_EXTERNAL_MAGNETIZATIONS *data, _FFILE *file);

#endif
