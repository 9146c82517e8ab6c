// formula/parser.h
// The formula language as the rest of the system sees it: a user formula
// read from the control input and compiled, then evaluated with the values
// of its one-letter external variables, with the derivative by one of them
// in the same run. Bad formulas and undefined results stop the run with the
// language's own messages on standard error.
#ifndef ZENDREL_FORMULA_PARSER_H
#define ZENDREL_FORMULA_PARSER_H

#include <cstdio>

struct _UD;   // a compiled formula

// Reads one formula definition from stream (positioned at its first line)
// with up to four external variable names (null for an unused slot), and
// stores in *no_lines what the caller adds to its card count.
_UD *parse_equation(FILE *stream, const char *name1, const char *name2, const char *name3,
                    const char *name4, int *no_lines);

struct _FFILE;

// A formula given as cards of a control input: writes its title to the
// check file, reads the formula under it and counts in the file's card
// count every physical line the formula took (its title and any comment
// or empty lines among them), so that a later card error names the right
// card whatever the parser's own count says.
_UD *read_formula_cards(_FFILE *input, const char *title, const char *name1, const char *name2,
                        const char *name3);

// The formula at the values px..pt (null for a slot without value); with a
// variable name in derivname, *deriv receives the derivative by it (0
// without one). A caller that wants no derivative may pass null for both.
double parser_get_value(_UD *ud, double *px, double *py, double *pz, double *pt,
                        const char *derivname, double *deriv);

// As parser_get_value with the external values already set in the formula's
// slots, also telling whether the derivative is undefined or could not be
// computed (the latter is passed on silently by parser_get_value). Any of
// deriv and the two marks may be null.
double evaluate_func_deriv(_UD *ud, const char *derivname, double *deriv,
                           int *deriv_undefined_out, int *deriv_uncomputable_out);

// Sets the variable name of the current formula to x. When the formula has no
// such variable, sets marks[k] for every external slot k of that name and
// marks[4], the overall mark.
void parser_put_value(const char *name, double x, int marks[5]);

#endif
