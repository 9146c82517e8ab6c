// source/network_nonlinear.cpp
// The four laws of the non-linear network elements and their creators.
// The diode laws return the negated products, as a resistor's voltage is
// -R I; the formula and the table give their values as they stand.
#include "source/network_nonlinear.h"

#include <cmath>

#include "formula/parser.h"
#include "utility/allocate.h"
#include "utility/xy_table.h"

namespace {

// Forward (I > 0) through V0 ohm, otherwise through I0 ohm.
void diode1_V_and_dVdI(_NONLINEAR_NETWORK_ELEMENT *d, double I, double *V, double *dVdI) {
   const double r = I > 0.0 ? d->V0 : d->I0;
   *V = -(I * r);
   *dVdI = -r;
}

// Logarithmic above the knee -0.99 I0; below it the tangent at the knee, so
// that value and slope run on continuously and the logarithm never sees a
// current near -I0.
void diode2_V_and_dVdI(_NONLINEAR_NETWORK_ELEMENT *d, double I, double *V, double *dVdI) {
   const double knee = -0.99 * d->I0;
   if (I > knee) {
      *V = -d->V0 * std::log((I + d->I0) / d->I0);
      *dVdI = -d->V0 / (I + d->I0);
      return;
   }
   *V = -d->V0 * ((I - knee) / (knee + d->I0) + std::log((knee + d->I0) / d->I0));
   *dVdI = -d->V0 / (knee + d->I0);
}

void eq_V_and_dVdI(_NONLINEAR_NETWORK_ELEMENT *d, double I, double *V, double *dVdI) {
   double current = I;
   *dVdI = 0.0;
   *V = parser_get_value(d->equation, &current, nullptr, nullptr, nullptr, "I", dVdI);
}

void table_V_and_dVdI(_NONLINEAR_NETWORK_ELEMENT *d, double I, double *V, double *dVdI) {
   *V = linear_interpolate_table(d->table, &d->table_cursor, I, dVdI, 2);
}

_NONLINEAR_NETWORK_ELEMENT *new_element(
    void (*law)(_NONLINEAR_NETWORK_ELEMENT *, double, double *, double *)) {
   _NONLINEAR_NETWORK_ELEMENT *e = static_cast<_NONLINEAR_NETWORK_ELEMENT *>(
       CALLOC(1, sizeof(_NONLINEAR_NETWORK_ELEMENT), "NONLINEAR_NETWORK_ELEMENT"));
   e->characteristic = law;
   return e;
}

_NONLINEAR_NETWORK_ELEMENT *new_diode(
    double V0, double I0, void (*law)(_NONLINEAR_NETWORK_ELEMENT *, double, double *, double *)) {
   _NONLINEAR_NETWORK_ELEMENT *e = new_element(law);
   e->V0 = V0;
   e->I0 = I0;
   return e;
}

}   // namespace

void V_and_dVdI(_NONLINEAR_NETWORK_ELEMENT *element, double I, double *V, double *dVdI) {
   element->characteristic(element, I, V, dVdI);
}

_NONLINEAR_NETWORK_ELEMENT *create_diode1(double V0, double I0) {
   return new_diode(V0, I0, diode1_V_and_dVdI);
}

_NONLINEAR_NETWORK_ELEMENT *create_diode2(double V0, double I0) {
   return new_diode(V0, I0, diode2_V_and_dVdI);
}

_NONLINEAR_NETWORK_ELEMENT *create_equation_input_element(_FFILE *input) {
   _NONLINEAR_NETWORK_ELEMENT *e = new_element(eq_V_and_dVdI);
   e->equation =
       read_formula_cards(input, "* FUNCTION V(I)  * I(A), V(V) *\n", "I", nullptr, nullptr);
   return e;
}

_NONLINEAR_NETWORK_ELEMENT *create_table_input_element(_XY_TABLE *table) {
   _NONLINEAR_NETWORK_ELEMENT *e = new_element(table_V_and_dVdI);
   e->table = table;
   e->table_cursor = 1;
   return e;
}
