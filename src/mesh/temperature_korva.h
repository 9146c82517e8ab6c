// mesh/temperature_korva.h
// Element temperatures of "temperature.dat" in the KORVA step form: a STEP
// line, then a line "step  step  time"; an EVAL line, then one line
// "ID temperature" per element (TYPE 0) or material (TYPE 1) up to a line
// whose first integer is -1. A blank line or the end of the file ends it.
#ifndef ZENDREL_MESH_TEMPERATURE_KORVA_H
#define ZENDREL_MESH_TEMPERATURE_KORVA_H

struct _FFILE;
struct _TempeartureData;

// Reads the body from the open file into data: NO_STEPS steps of no_data
// values each, every step listing the same IDs in the same order. A
// missing or surplus step, a block of another length, another ID order or
// a value line short of its two numbers stop the run as a damaged file.
// Unless quiet, each time and value is echoed to the check file.
void read_KORVA_temperature_data(_FFILE *file, _TempeartureData *data, int no_steps, int no_data,
                                 int required, int type, int input_type, int quiet);

// Gives the temperature reader this body reader.
void install_KORVA_temperature_reader();

#endif
