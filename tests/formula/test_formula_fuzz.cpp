// Random formulas from a fixed seed, each read and evaluated in a child with
// a time limit: every child ends with a value, or with exit status 1 and a
// parser message; none with a signal, a sanitizer report or a timeout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "formula/formula_fixture.h"

using namespace formula_test;

// Strings together 1 to 40 fragments of formula text, some valid and some broken, and feeds each
// result to the compiler and evaluator. All 150 texts come from one generator, so each depends on
// the draws made before it. The child evaluates twice, first for the value alone and then with a
// derivative by t, and the parent judges its exit status and standard error.
static std::string random_formula(std::mt19937 &generator) {
   static const std::vector<std::string> pieces = {
      "t", "a", "b", "g", "f", "x", "y", "sin", "atan2", "ibeta", "igamma", "rand", "gamma", "floor",
      "besy1", "PI", "erf", "1", "0", "2.5", ".5e-3", "1e308", "3000000000", "2147483647", "{1,2}",
      "{0,0}", "{1 2", "+", "-", "*", "/", "%", "**", "!", "^", "(", ")", "(", ")", "[", "]", "<",
      "<=", "=", ",", ":", ";", ";;", "#", "$", "@", " ", "\n", "\n*", "\n ", "e", "2e",
      std::string(60, 'n'), std::string(80, '('), std::string(250, 't'), "g(a)=g(a);",
      "h(a,b)=a*b;", "f(t)=", "[0<t<1]", "c=1/0;",
   };
   std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
   std::uniform_int_distribution<int>    length(1, 40), coin(0, 3);
   std::string text;
   if (coin(generator) != 0) text = "f(t)=";
   const int n = length(generator);
   for (int k = 0; k < n; k++) text += pieces[pick(generator)];
   if (coin(generator) != 0) text += ";;";
   return text + "\n";
}

TEST(FormulaFuzz, NoInputCrashesHangsOrOverflows) {
   std::mt19937 generator(20261213);
   for (int run = 0; run < 150; run++) {
      const std::string text = random_formula(generator);
      const ChildResult child = run_in_child([&] {
         // SIGALRM ends a process by default, so a formula that loops costs at most twenty
         // seconds.
         alarm(20);
         _UD *ud = compile(text);
         double t = 0.5, deriv = 0.0;
         const double v = parser_get_value(ud, &t, nullptr, nullptr, nullptr, nullptr, &deriv);
         parser_get_value(ud, &t, nullptr, nullptr, nullptr, "t", &deriv);
         printf("%g\n", v);
      });
      SCOPED_TRACE(text);
      EXPECT_TRUE(child.status == 0 || child.status == 1) << child.status << "\n" << child.err;
      if (child.status == 1) {
         EXPECT_NE(child.err.find("Parser"), std::string::npos) << child.err;
      }
      // AddressSanitizer exits with status 1 by default, and UndefinedBehaviorSanitizer prints its
      // report and goes on, so the status alone cannot reveal a report.
      EXPECT_EQ(child.err.find("Sanitizer"), std::string::npos) << child.err;
      EXPECT_EQ(child.err.find("runtime error"), std::string::npos) << child.err;
   }
}
