// source/expression_parser.cpp
// The parser's held equation text. No reader of this build hands the parser
// an equation, so the text is always absent; FREE of a null pointer is the
// no-op that keeps the call in its place at the end of the control input.
#include "source/expression_parser.h"

#include "utility/allocate.h"

static char *equation_in_parser = nullptr;

void clear_parser_before_evaluation() { FREE(&equation_in_parser, "equation in parser"); }
