// source/parser_seam.cpp
// Stand-ins for the formula language until it is built: a user formula in
// the control input, or the evaluation of one, stops the run by name.
#include "source/parser.h"

#include "utility/exit.h"

static const char formula_language[] = "the formula language";

_UD *parse_equation(FILE * /*stream*/, const char * /*name1*/, const char * /*name2*/,
                    const char * /*name3*/, const char * /*name4*/, int * /*no_lines*/) {
   stop_not_built(formula_language);
}

double parser_get_value(_UD * /*ud*/, double * /*px*/, double * /*py*/, double * /*pz*/,
                        double * /*pt*/, const char * /*derivname*/, double * /*deriv*/) {
   stop_not_built(formula_language);
}
