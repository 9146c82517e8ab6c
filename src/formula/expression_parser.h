// formula/expression_parser.h
// The formula reader as the control-input reader sees it: the end of
// reading, after which no formula text is current.
#ifndef ZENDREL_FORMULA_EXPRESSION_PARSER_H
#define ZENDREL_FORMULA_EXPRESSION_PARSER_H

// Forgets the current formula text; the texts of compiled formulas stay.
void clear_parser_before_evaluation();

#endif
