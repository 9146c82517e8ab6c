// source/expression_parser.h
// The expression parser of the time functions as the rest of the system
// sees it: only the release of its held equation text once the control input
// is read.
#ifndef ZENDREL_SOURCE_EXPRESSION_PARSER_H
#define ZENDREL_SOURCE_EXPRESSION_PARSER_H

// Frees the equation text the parser holds (label "equation in parser");
// nothing when it holds none.
void clear_parser_before_evaluation();

#endif
