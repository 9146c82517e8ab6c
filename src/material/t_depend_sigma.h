// material/t_depend_sigma.h
// The conductivity-versus-temperature tables, read as the last block of the
// control input in TEMP_DEPEND runs, their binding to the materials and
// their evaluation at an element's temperature. A table with a heat
// capacity (TYPE 1) switches on the adiabatic temperature rise.
#ifndef ZENDREL_MATERIAL_T_DEPEND_SIGMA_H
#define ZENDREL_MATERIAL_T_DEPEND_SIGMA_H

struct _XY_TABLE;
struct _V_ELEMENT;
struct _LinearProperty;
struct _MESHED_MODEL;

struct _Temperature_Dependent_Sigma_curve {
   double       dt;              // s, of the last rise computed with this table
   double       density;         // kg/m^3 for TYPE 1; 0 for TYPE 0
   _XY_TABLE   *table;           // TEMPERATURE, SIGMA (or EPS), and for TYPE 1 the heat capacity
   unsigned int position_hint;   // interval of the last lookup
};

extern int                                 no_T_dependent_sigma_curves;
extern _Temperature_Dependent_Sigma_curve *T_dependent_sigma;

void read_Temperature_Dependent_Sigma();
void free_Temperature_Dependent_Sigma();

// Binds every material with a temperature mode to its table, once per run.
void set_t_depend_sigma_curves();
// The element temperatures at the start of the time control, then the
// binding.
void set_TemperatureDependentSigma(_MESHED_MODEL *model);
void set_t_depend_sigma_curve_pointer(struct TemperatureDependentSigma *cell);

// Brings the conductivity (mode 1) or permittivity (mode 2) of the
// element's material to the element's temperature; nothing for any other
// material. The value stays in the shared material record: evaluate right
// before each use.
void get_t_depend_sigma_at_a_temp(const _V_ELEMENT *element);
void get_t_depend_sigma_at_a_temp_at_a_pre_time(const _V_ELEMENT *element,
                                                _LinearProperty &property);

// 1 when a table carries a heat capacity.
int IsCalculateAdiabaticTemperatureRise();
// The bound table of an element with a temperature mode, else null.
_Temperature_Dependent_Sigma_curve *sigma_curve_of(const _V_ELEMENT *element);
// One element's rise for loss density q (W/m^3) over dt.
void calculateAdiabaticTemperatureRise_in_a_v_element(const _V_ELEMENT *element, double q,
                                                      double dt);

#endif
