// formula/formula_fixture.h
// Formulas for tests: compiled from a string as the control input holds
// them, evaluated in this process, or read and run in a child whose stop
// message is compared.
#ifndef ZENDREL_TESTS_SOURCE_FORMULA_FIXTURE_H
#define ZENDREL_TESTS_SOURCE_FORMULA_FIXTURE_H

#include <cstdio>
#include <string>
#include <vector>

#include "formula/formula.h"
#include "formula/parser.h"
#include "support/test_support.h"

namespace formula_test {

// Compiled formulas stay reachable for the whole test run, as in a real run;
// the list is never destroyed, so a child that stops still reaches them.
inline std::vector<_UD *> &kept() {
   static std::vector<_UD *> *formulas = new std::vector<_UD *>;
   return *formulas;
}

inline _UD *compile(const std::string &text, const char *name1 = "t", const char *name2 = nullptr,
                    const char *name3 = nullptr, int *no_lines = nullptr) {
   std::string copy = text;
   FILE *stream = fmemopen(&copy[0], copy.size(), "r");
   int lines = 0;
   _UD *ud = parse_equation(stream, name1, name2, name3, nullptr, &lines);
   fclose(stream);
   if (no_lines != nullptr) *no_lines = lines;
   kept().push_back(ud);
   return ud;
}

struct Evaluation {
   double value, deriv;
   int    deriv_undefined, deriv_uncomputable;
};

inline Evaluation evaluate(_UD *ud, double t, const char *derivname = nullptr) {
   double x = t;
   Evaluation e{};
   ud->ext_vars->values[0] = &x;
   for (int k = 1; k < 4; k++) ud->ext_vars->values[k] = nullptr;
   e.value = evaluate_func_deriv(ud, derivname, &e.deriv, &e.deriv_undefined, &e.deriv_uncomputable);
   return e;
}

inline double value_of(const std::string &text, double t = 0.0) {
   return evaluate(compile(text), t).value;
}

// Reads (and, with at_t, evaluates) a formula in a child; a formula that
// runs prints its value on standard output.
inline ChildResult run_formula(const std::string &text, const double *at_t = nullptr,
                               const char *derivname = nullptr) {
   return run_in_child([&] {
      _UD *ud = compile(text);
      if (at_t == nullptr) return;
      double t = *at_t, deriv = 0.0;
      const double v = parser_get_value(ud, &t, nullptr, nullptr, nullptr, derivname, &deriv);
      printf("%.17g %.17g\n", v, deriv);
   });
}

inline const char *stop_line() { return "exception error occured!! no.= 1\n"; }

}   // namespace formula_test

#endif
