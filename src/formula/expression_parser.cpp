// formula/expression_parser.cpp
// Once the control input is read the formula reader forgets its current
// text: messages before the first evaluation quote none. Each compiled
// formula keeps its own copy of its text.
#include "formula/expression_parser.h"

#include "formula/formula.h"

void clear_parser_before_evaluation() { formula::equation = nullptr; }
