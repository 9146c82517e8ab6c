// source/parser.h
// The formula language as the time variations see it: a user formula read
// from the control input and compiled, then evaluated with the values of its
// one-letter external variables. The language itself is not part of this
// build: both entry points stop the run, naming it.
#ifndef ZENDREL_SOURCE_PARSER_H
#define ZENDREL_SOURCE_PARSER_H

#include <cstdio>

struct _UD;   // a compiled formula

// Reads one formula definition from stream (positioned at its first line)
// with up to four external variable names (null for an unused slot), and
// stores in *no_lines what the caller adds to its card count.
_UD *parse_equation(FILE *stream, const char *name1, const char *name2, const char *name3,
                    const char *name4, int *no_lines);

// The formula at the values px..pt (null for a slot without value); with a
// variable name in derivname, *deriv receives the derivative by it.
double parser_get_value(_UD *ud, double *px, double *py, double *pz, double *pt,
                        const char *derivname, double *deriv);

#endif
