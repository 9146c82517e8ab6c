// source/network_nonlinear.h
// The characteristic V(I) of a non-linear network element (the D1, D2, EQ
// and TAB cards): a two-slope diode, a logarithmic diode, a user formula
// or a current-voltage table. Every user reaches a characteristic through
// V_and_dVdI alone and never knows which law it has. Voltages follow the
// network's convention, a resistor's being -R I.
#ifndef ZENDREL_SOURCE_NETWORK_NONLINEAR_H
#define ZENDREL_SOURCE_NETWORK_NONLINEAR_H

struct _FFILE;
struct _UD;
struct _XY_TABLE;

struct _NONLINEAR_NETWORK_ELEMENT {
   double       V0;             // D1: ohm (forward); D2: V
   double       I0;             // D1: ohm (reverse); D2: A
   _UD         *equation;       // EQ: V(I), variable "I"
   _XY_TABLE   *table;          // TAB: current (A), voltage (V); the network's
   unsigned int table_cursor;   // TAB: interval of the last lookup
   void (*characteristic)(_NONLINEAR_NETWORK_ELEMENT *element, double I, double *V,
                          double *dVdI);
};

// V and dV/dI at the element current I; changes nothing but a table's
// cursor.
void V_and_dVdI(_NONLINEAR_NETWORK_ELEMENT *element, double I, double *V, double *dVdI);

_NONLINEAR_NETWORK_ELEMENT *create_diode1(double V0, double I0);
_NONLINEAR_NETWORK_ELEMENT *create_diode2(double V0, double I0);
// Reads the formula V(I) that follows the EQ card; every line it takes is
// counted as a card of the input. A faulty formula stops the run.
_NONLINEAR_NETWORK_ELEMENT *create_equation_input_element(_FFILE *input);
_NONLINEAR_NETWORK_ELEMENT *create_table_input_element(_XY_TABLE *table);

#endif
