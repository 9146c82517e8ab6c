// material/temperature.h
// Element temperatures of TEMP_DEPEND runs: the temperatures read from
// "temperature.dat" (per element or per material, at a list of time
// points), interpolated to the time of each step, and the pair (current,
// previous) that every element needing a temperature points at.
#ifndef ZENDREL_MATERIAL_TEMPERATURE_H
#define ZENDREL_MATERIAL_TEMPERATURE_H

struct _FFILE;
struct _V_ELEMENT;
struct _MESHED_MODEL;

struct _TempeartureData {
   int     type;          // 0 per element, 1 per material
   int     input_type;    // always 0
   int     no_elements;   // elements that need a temperature: the number of slots
   int     no_steps;      // time points
   int     no_mat_ids;    // type 1: listed MAT_IDs; type 0: 0
   double *time;          // no_steps time points, strictly rising
   double *data;          // row s: no_elements (type 0) or no_mat_ids (type 1) values
   int    *ids;           // type 0: element numbers, ascending; type 1: the needing elements
   int    *mat_ids;       // type 1 only
};

extern _TempeartureData *temperature_data;
// Two doubles per slot: the current temperature, then the previous one.
extern double *temperature_at_a_time;

// The material's conductivity or permittivity follows a table, or (outside
// the electrostatic and conduction runs) its magnetic law is 5 or 9.
bool needs_temperature(const _V_ELEMENT *element);

void set_temperature_data(int n, _V_ELEMENT *elements);
void initialize_temperature_data(_MESHED_MODEL *model);
void reset_temperature_data(int n, _V_ELEMENT *elements);
void initialize_temperature(_MESHED_MODEL *model);
void set_temperature_at_a_time(double t);
void set_temperature_at_a_pre_time();
double get_temperature_in_v_element(const _V_ELEMENT *element);
double get_temperature_in_v_element_at_a_pre_time(const _V_ELEMENT *element);

void read_temperature(int no_elements, _TempeartureData *data);
// The plain body (IDs, then the records) from an open file; also rereads
// the "temperature" result file.
void read_temperature_file(_FFILE *file, _TempeartureData *data, int no_steps, int no_data,
                           int no_elements, int type, int input_type, int redirect);
void sort_temperature_data();

// The reader of the KORVA step form of the body (FORMAT other than 0),
// which lives with the other KORVA readers above this layer. The program
// installs it at start; a run that meets such a body without it is a
// fault of the program (internal error), not of the file.
typedef void (*KORVA_TEMPERATURE_READER)(_FFILE *file, _TempeartureData *data, int no_steps,
                                         int no_data, int required, int type, int input_type,
                                         int quiet);
void set_KORVA_temperature_reader(KORVA_TEMPERATURE_READER reader);

// Makes the record and the pair array for count slots when none exist
// (the reread of the "temperature" result file starts here).
_TempeartureData *create_temperature_data();
void allocate_temperature_slots(int count);
// Binds every element that needs a temperature to its slot, by its number
// among the sorted IDs; an unlisted element stops the run.
void bind_temperatures_by_number(int n, _V_ELEMENT *elements);
void free_temperature_data();

#endif
