// User formulas read, compiled and evaluated as a time variation sees them:
// values and forward derivatives against hand-worked numbers and central
// differences, the number rules of integers and complex values, ranges, the
// reading of definition lines and their echo, and the stop messages of bad
// formulas, some byte for byte.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "formula/formula_fixture.h"
#include "utility/ZDLIO.h"

using namespace formula_test;
using formula::_VALUE;

// The value a constant definition keeps: "c = expression;".
static _VALUE constant_of(const std::string &expression) {
   // The function f(t) = t is appended because a text of constants alone is refused, as the
   // message test shows for "a = 2;;".
   _UD *ud = compile("c = " + expression + "; f(t) = t;;");
   for (formula::UDVT_ENTRY *v = ud->first_udv; v != nullptr; v = v->next)
      if (strcmp(v->name, "c") == 0) return v->value;
   ADD_FAILURE() << "no constant c";
   return _VALUE{};
}

// Slope from the values at t - h and t + h, as a check on the forward derivative that uses values
// alone. For 3*t**2 at 2 it is (12.000012 - 11.999988) / 0.000002 = 12. The formula must be smooth
// over that interval; a range bound or a step inside it would spoil the quotient.
static double central_difference(_UD *ud, double t) {
   const double h = 1e-6;
   return (evaluate(ud, t + h).value - evaluate(ud, t - h).value) / (2 * h);
}

// ---- values and derivatives ----------------------------------------------------------------

TEST(Formula, ValuesAndDerivativesByT) {
   const double ln2 = std::log(2.0);
   // Derivatives are worked by hand with the chain rule: for g(2*t) at t = 1 the value is 2*2 = 4
   // and the derivative 2*2*2 = 8. A row with uncomputable set to 1 states the number that comes
   // back beside the mark: 0 for t**t, 1 for t%2 and t!.
   const struct {
      const char *text;
      double      t, value, deriv;
      int         uncomputable;
   } cases[] = {
      {"f(t) = 3*t**2;;", 2, 12, 12, 0},
      {"g(a) = a*a; f(t) = g(2*t);;", 1, 4, 8, 0},
      {"a = 2; b = a*3; f(t) = b*t;;", 1, 6, 6, 0},
      {"f(t) = 2**t;;", 1, 2, 2 * ln2, 0},
      {"f(t) = t**t;;", 1, 1, 0, 1},
      {"f(t) = t%2;;", 1, 1, 0, 1},
      {"f(t) = t!;;", 1, 1, 1, 1},
      {"h(a, b) = a*b + sin(b); f(t) = h(t, t*t);;", 0.7, 0.7 * 0.49 + std::sin(0.49),
       0.49 + 0.7 * 1.4 + std::cos(0.49) * 1.4, 0},
      {"g(a) = a*a; f(t) = g(sin(t)) + g(cos(t));;", 0.3, 1, 0, 0},
      {"f(t) = 100.*sin(2*PI*50.*t + 0.5)*exp(-t/0.02);;", 0.001,
       100 * std::sin(2 * M_PI * 50 * 0.001 + 0.5) * std::exp(-0.05),
       100 * std::exp(-0.05) * (2 * M_PI * 50 * std::cos(0.1 * M_PI + 0.5) - std::sin(0.1 * M_PI + 0.5) / 0.02),
       0},
      {"f(t) = t/{2, 0} - 1/t;;", 0.5, 0.25 - 2, 0.5 + 4, 0},
      {"f(t) = -t**2;;", 3, -9, -6, 0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.text);
      _UD *ud = compile(c.text);
      const Evaluation e = evaluate(ud, c.t, "t");
      EXPECT_NEAR(e.value, c.value, 1e-12 * std::max(1.0, std::fabs(c.value)));
      EXPECT_NEAR(e.deriv, c.deriv, 1e-12 * std::max(1.0, std::fabs(c.deriv)));
      EXPECT_EQ(e.deriv_uncomputable, c.uncomputable);
      EXPECT_EQ(e.deriv_undefined, 0);
      if (!c.uncomputable) {
         EXPECT_NEAR(e.deriv, central_difference(ud, c.t), 1e-5 * std::max(1.0, std::fabs(c.deriv)));
      }
      // The not-computable mark passes parser_get_value silently.
      double t = c.t, deriv = -1;
      EXPECT_EQ(parser_get_value(ud, &t, nullptr, nullptr, nullptr, "t", &deriv), e.value);
      // The variable started at -1, which no row expects, so a result left unwritten fails here.
      EXPECT_EQ(deriv, e.deriv);
   }
}

// Checks type and value together: 1/2 is an integer 0, while 1./2 is 0.5 as VALUE_COMPLEX, the
// type that also holds reals. Integer division cuts toward zero, so -7/2 gives -3, and % and !
// give VALUE_COMPLEX even for integer operands.
TEST(Formula, ConstantDefinitionsKeepTheirType) {
   const _VALUE b = constant_of("2*3");
   EXPECT_EQ(b.type, formula::VALUE_INTEGER);
   EXPECT_EQ(b.int_value, 6);
   // Operands of % and ! are cut to integers first: 7.9%2 is 7%2 = 1 and 3.7! is 3! = 6. Integer
   // results keep the low 32 bits, so 65536*65536 = 2^32 becomes 0 and 2**31 becomes INT_MIN. A
   // negative exponent leaves the integers: 2**-1 is 0.5.
   const struct {
      const char *expression;
      int         type;
      double      value;
   } cases[] = {
      {"1/2", formula::VALUE_INTEGER, 0},     {"1./2", formula::VALUE_COMPLEX, 0.5},
      {"7/2", formula::VALUE_INTEGER, 3},     {"-7/2", formula::VALUE_INTEGER, -3},
      {"7%3", formula::VALUE_COMPLEX, 1},     {"-7%3", formula::VALUE_COMPLEX, -1},
      {"7.9%2", formula::VALUE_COMPLEX, 1},   {"2**10", formula::VALUE_INTEGER, 1024},
      {"2**31", formula::VALUE_INTEGER, INT_MIN}, {"2**-1", formula::VALUE_COMPLEX, 0.5},
      {"0**0", formula::VALUE_INTEGER, 1},    {"0.**0.5", formula::VALUE_COMPLEX, 0},
      {"(-2.)**2", formula::VALUE_COMPLEX, 4}, {"5!", formula::VALUE_COMPLEX, 120},
      {"3.7!", formula::VALUE_COMPLEX, 6},    {"0!", formula::VALUE_COMPLEX, 1},
      {"(-3)!", formula::VALUE_COMPLEX, 1},   {"abs(-3)", formula::VALUE_INTEGER, 3},
      {"sgn(-2.5)", formula::VALUE_INTEGER, -1}, {"floor(-2.5)", formula::VALUE_INTEGER, -3},
      {"ceil(2.1)", formula::VALUE_INTEGER, 3}, {"sin(2)", formula::VALUE_COMPLEX, std::sin(2.0)},
      // 32-bit integers wrap without undefined behaviour.
      {"2147483647 + 1", formula::VALUE_INTEGER, INT_MIN},
      {"(-2147483647-1)/(-1)", formula::VALUE_INTEGER, INT_MIN},
      {"(-2147483647-1)%(-1)", formula::VALUE_COMPLEX, 0},
      {"-(-2147483647-1)", formula::VALUE_INTEGER, INT_MIN},
      {"abs(-2147483647-1)", formula::VALUE_INTEGER, INT_MIN},
      {"65536*65536", formula::VALUE_INTEGER, 0},
      {"3**40", formula::VALUE_INTEGER, 689956897},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.expression);
      const _VALUE v = constant_of(c.expression);
      EXPECT_EQ(v.type, c.type);
      EXPECT_EQ(formula::real(&v), c.value);
   }
}

// A negative base with a fractional power has a complex result: (-8)**(1./3) is 1 + 1.732i, and
// value_of returns the real part 1. Without the parentheses the minus is applied last, which gives
// -(8**(1./3)) = -2.
TEST(Formula, PowersTakeThePrincipalValue) {
   EXPECT_NEAR(value_of("f(t) = (-8)**(1./3);;"), 1.0, 1e-15);
   EXPECT_NEAR(value_of("f(t) = -8**(1./3);;"), -2.0, 1e-15);
   const _VALUE root = constant_of("(-2.)**0.5");
   EXPECT_NEAR(root.re, 0.0, 1e-15);
   EXPECT_NEAR(root.im, std::sqrt(2.0), 1e-15);
   // Powers group from the right: 2**(3**2) = 2**9 = 512, where grouping from the left would give
   // 64.
   EXPECT_EQ(value_of("f(t) = 2**3**2;;"), 512);
   EXPECT_EQ(value_of("f(t) = -2**2;;"), -4);
}

// A function counts as 0 outside its range, so a sum of ranged functions makes one piecewise
// curve. The half-open bounds matter where pieces meet: at t = 1 only b contributes, giving 1,
// while including 1 in both ranges would give 2. At t = 2 neither applies and the sum is 0.
TEST(Formula, RangesMakePiecewiseFunctions) {
   _UD *triangle = compile("[0<=t<1] a(t)=t; [1<=t<2] b(t)=2-t; f(t)=a(t)+b(t);;");
   const double at[][2] = {{0.5, 0.5}, {1, 1}, {1.5, 0.5}, {2, 0}, {-1, 0}};
   for (const auto &p : at) EXPECT_EQ(evaluate(triangle, p[0]).value, p[1]) << p[0];
   _UD *open = compile("[0<t] f(t)=1;;");
   _UD *closed = compile("[0<=t] f(t)=1;;");
   EXPECT_EQ(evaluate(open, 0).value, 0);
   EXPECT_EQ(evaluate(open, 0.001).value, 1);
   EXPECT_EQ(evaluate(closed, 0).value, 1);
   const Evaluation outside = evaluate(open, -1, "t");
   EXPECT_EQ(outside.deriv, 0);
   // A bound may be a signed constant, provided the constant is defined before the range. Here <
   // shuts out t = -1 and <= lets in t = 1.
   _UD *limited = compile("T1 = 1; [-T1 < t <= T1] f(t) = t*t;;");
   EXPECT_EQ(evaluate(limited, -1).value, 0);
   EXPECT_EQ(evaluate(limited, 1).value, 1);
}

// A value alone needs no place for a derivative, nor for the marks that
// say whether one could be found: inside the ranges or not, with the
// derivative's variable named or not, the evaluator writes through no null.
TEST(Formula, ValueWithoutADerivativeDestination) {
   _UD *ramp = compile("[0<=t] f(t)=3*t;;");
   const struct {
      double      t, value;
      const char *derivname;
   } cases[] = {{2.0, 6.0, nullptr}, {2.0, 6.0, "t"}, {-1.0, 0.0, nullptr}, {-1.0, 0.0, "t"}};
   for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(c.t) + (c.derivname ? " by t" : " alone"));
      double t = c.t;
      EXPECT_EQ(parser_get_value(ramp, &t, nullptr, nullptr, nullptr, c.derivname, nullptr), c.value);
      // The slots now hold t: the evaluator with every out-place left null.
      EXPECT_EQ(evaluate_func_deriv(ramp, c.derivname, nullptr, nullptr, nullptr), c.value);
   }
}

// Calls used as arguments must leave the outer call's arguments intact. In the three-argument case
// t is 4: the inner g(1, 2, 3) is 1 - 6 = -5, and the outer one is 4 - (-5)*2 = 14.
TEST(Formula, NestedCallsSeeTheirOwnArguments) {
   EXPECT_EQ(value_of("g(a) = 2*a; h(b) = b+1; f(t) = g(h(t));;", 3), 8);
   EXPECT_EQ(value_of("g(a) = a*10 + 1; f(t) = g(g(t));;", 1), 111);
   EXPECT_EQ(value_of("g(a, b, c) = a - b*c; f(t) = g(t, g(1, 2, 3), 2);;", 4), 14);
   // A later definition replaces the earlier body.
   EXPECT_EQ(value_of("g(a) = a; g(a) = 2*a; f(t) = g(t);;", 3), 6);
   EXPECT_EQ(value_of("PI = 3; f(t) = PI*t;;", 2), 6);
}

// Both evaluations use t = 0, so the two different numbers come from the sequence moving on and
// not from the argument.
TEST(Formula, RandRunsOneSequence) {
   _UD *ud = compile("f(t) = rand(t);;");
   const ChildResult child = run_in_child([&] {
      const double first = evaluate(ud, 0).value;
      const double second = evaluate(ud, 0).value;
      printf("%.17g %.17g\n", first, second);
   });
   // Seventeen significant digits identify a double exactly, so comparing the text compares the
   // numbers.
   EXPECT_EQ(child.out, "0.22245744097451248 0.13334812936861942\n");
}

// ---- reading and echo ------------------------------------------------------------------------

struct Echo {
   std::string check;
   // The count handed back by the reader: 2 when the formula took one line, 3 when it took two. A
   // comment line above the formula does not raise it.
   int         lines;
   _UD        *ud;
};

// Points the global check stream at a temporary file while the text is compiled, then puts the old
// stream back, so the echo can be captured without changing where other tests write. A formula
// that stops the program would end the test process here, so this helper is for valid texts.
static Echo read_with_check(const std::string &text) {
   FILE *check = tmpfile();
   FILE *saved = ZDLIO::checkfout_;
   ZDLIO::checkfout_ = check;
   Echo e{};
   e.ud = compile(text, "t", nullptr, nullptr, &e.lines);
   ZDLIO::checkfout_ = saved;
   // C requires a repositioning call between writing and reading on the same stream; this one also
   // goes back to the start.
   rewind(check);
   char buffer[4096] = "";
   e.check.assign(buffer, fread(buffer, 1, sizeof buffer, check));
   fclose(check);
   return e;
}

TEST(FormulaReading, LinesJoinCommentsDropAndCardsCount) {
   // Each definition is echoed on its own line, and reading ends at ";;", so the next card is
   // absent from the echo.
   const Echo two = read_with_check("a = 2; f(t) = a*t;;\nnext card\n");
   EXPECT_EQ(two.check, "a = 2;\nf(t) = a*t;;\n");
   EXPECT_EQ(two.lines, 2);
   EXPECT_EQ(evaluate(two.ud, 3).value, 6);

   // The indent of the continuation line is dropped in joining. Its "*" is a multiplication
   // because blanks stand before it; at the start of the line it would make the whole line a
   // comment.
   const Echo joined = read_with_check("f(t) = sin(2*PI*50\n   *t);;\n");
   EXPECT_EQ(joined.check, "f(t) = sin(2*PI*50*t);;\n");
   EXPECT_EQ(joined.lines, 3);
   EXPECT_DOUBLE_EQ(evaluate(joined.ud, 0.001).value, std::sin(2 * M_PI * 50 * 0.001));

   const Echo commented = read_with_check("* a comment line\nf(t) = #half# 0.5*t;;\n");
   EXPECT_EQ(commented.lines, 2);
   EXPECT_EQ(commented.check, "f(t) =  0.5*t;;\n");
   EXPECT_EQ(evaluate(commented.ud, 4).value, 2);

   EXPECT_EQ(value_of("f(t) = 2;; b\n"), 2);
   EXPECT_EQ(value_of("f(t) = 2*#x#t;;", 3), 6);
}

TEST(FormulaReading, OnlyAPieceStartingALineIsAComment) {
   // A physical line longer than 199 characters is read in pieces; the
   // second starts with "*" but is formula text.
   std::string text = "f(t) = t #";
   // The opening has 10 characters; 188 letters x and the closing "#" bring the first piece to
   // exactly 199. The next piece then begins with "*2", and taking it as formula text gives 3*2 =
   // 6.
   text += std::string(198 - text.size(), 'x') + "#";
   text += "*2;;\n";
   EXPECT_EQ(value_of(text, 3), 6);
}

// ---- stop messages ---------------------------------------------------------------------------

TEST(FormulaMessages, ByteForByte) {
   // log(t) has no value at 0, while t**0.5 has the value 0 there but no finite slope, so its row
   // must also name the derivative variable.
   const double zero = 0, one = 1;
   // The err column leaves out the closing stop line, which the loop adds. The row that defines
   // its own sin is worded as a warning, yet it ends the run with status 1 like the others.
   const struct {
      const char   *text;
      const double *t;
      const char   *derivname;
      const char   *err;
   } cases[] = {
      {"f(t) = t^2;;", nullptr, nullptr,
       "\n*** Parser error: Invalid character '^' in function definition entry:\n \t\t\t f(t) = t^2;"
       "\n     Use '**' for power-function.\n"},
      {"f(t) = f0*t;;", &one, nullptr,
       "\n*** Parser error: Error in function definition:\n\t\t\tf(t) = f0*t;;\nUndefined variable: f0\n"},
      {"f(t) = log(t);;", &zero, nullptr,
       "\n*** Parser error: Evaluation error for function 'f' :\n Undefined result in point: t=0.000000 "},
      {"f(t) = t**0.5;;", &zero, "t",
       "\n*** Parser error: Evaluation error for function 'f' :\n Undefined derivative in point: t=0.000000 "},
      {"f(t) = 2e;;", nullptr, nullptr,
       "\n*** Parser error: Error in function definition entry:\n\t\t\tf(t) = 2e;\nExpecting exponent.\n"},
      {"f(t) = 3000000000*t;;", nullptr, nullptr,
       "\n*** Parser error: Error in function definition entry:\n\t\t\tf(t) = 3000000000*t;\n"
       "Integer overflow; please change to float value.\n"},
      {"f(t) = {1 2};;", nullptr, nullptr,
       "\n*** Parser error: Invalid complex constant in function definition entry:\n \t\t\tf(t) = {1 2};\n"},
      {"", nullptr, nullptr,
       "\n*** Parser input error: Error when reading function definition lines: \n\t Empty definition."
       "\n Read: ''\n"},
      {"a = 1; f(t) = t;", nullptr, nullptr,
       "\n*** Parser input error: Error when reading function definition lines: \n\t Too many definition "
       "lines or not found concluding line ('...;;')\n Read: 'a = 1; f(t) = t;'\n"},
      {"f(t) = t # note ;;\n#\n", nullptr, nullptr,
       "\n*** Parser error: Unbalanced comment symbol '#' in expression:\n\t\t\tf(t) = t # note ;;\n"},
      {"sin(x) = x;;", nullptr, nullptr,
       "\nParser warning : User defined function 'sin' shadowed by built-in function of the same name.\n"},
      {"f(t) = sin(t, 1);;", &one, nullptr,
       "\nParser error:  internal error--stack not empty for:\n\t\tf(t) = sin(t, 1);; \n (function called "
       "with too many parameters ?)\n"},
      {"a = 2;;", nullptr, nullptr,
       "\n*** Parser error: Incorrect function definition entry:\n \t\t\ta = 2;\n"},
      {"g(a) = h(a); h(a) = g(a); f(t) = g(t);;", &one, nullptr,
       "\n*** Parser error: Error in evaluating parsed function definition:\n\t\t\tg(a) = h(a); h(a) = "
       "g(a); f(t) = g(t);;\nFunction calls nested too deeply (recursive definition ?)\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.text);
      const ChildResult child = run_formula(c.text, c.t, c.derivname);
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err, std::string(c.err) + stop_line());
   }
}

TEST(FormulaMessages, EachFaultStopsWithItsMessage) {
   const double one = 1;
   std::string many_lines, long_text = "f(t) = t";
   for (int k = 0; k < 51; k++) many_lines += "+t\n";
   while (long_text.size() < 1000) long_text += "+t";
   // 40 helpers, each calling the one before twice: 2^40 calls.
   const std::string names = "ABCDEFGHIJKLMNOPQRSUVWXYZabcdeghijklmnopqr";
   // The names skip f and t, which the last definition needs. Each step adds one short definition,
   // B(x)=A(x)+A(x); then C(x)=B(x)+B(x);, while the number of calls doubles, so the limit on work
   // is met and not the one on nesting.
   std::string deep = "A(x)=x;";
   for (size_t k = 1; k < names.size(); k++)
      deep += names.substr(k, 1) + "(x)=" + names[k - 1] + "(x)+" + names[k - 1] + "(x);";
   std::string power_chain;
   // Since ** groups from the right, each 1 waits on the stack until the rest of its chain is
   // known. With f calling g and g calling h, 180 of them wait when h reaches its argument.
   for (int k = 0; k < 60; k++) power_chain += "1**";
   std::string hundred;
   for (int k = 0; k < 101; k++) hundred += "c=1;";
   // A wrong argument count is caught at different times: for a user function while reading, for
   // atan2(t) only on evaluation, as a stack underflow. A function with ranges may be called as
   // a(t) but not as a(t-1). The constant 1e38 is refused although a double can hold it.
   const struct {
      std::string   text;
      const double *t;
      const char   *message;
   } cases[] = {
      {many_lines, nullptr, "Too many definition lines or not found concluding line"},
      {long_text + ";;", nullptr, "Parser error: Definition too long: \n\t\t\t"},
      {"t = 2; f(t) = t;;", nullptr, "The 'extern' variable 't' does not appear"},
      {"g(a) = a*t; f(t) = g(t);;", nullptr, "The 'extern' variable 't' does not appear"},
      {"g(a,b)=a+b; f(t)=g(t);;", nullptr, "' was defined with a different number of variables."},
      {"g(a,b,c,d,e,h)=a; f(t)=t;;", nullptr, "The function definition contains too many variables:"},
      {hundred + "f(t)=t;;", nullptr, "Allocation problem for the function definition entry: "},
      {"[t] f(t)=1;;", nullptr, "\n At position: 3 \n*** Parser error: Unrecognized syntax in range "
                                "definition at:\n\t\t\t[t] f(t)=1;\nPlease reformulate.\n"},
      {"[0 < y] f(t) = 1;;", nullptr, "x,y,z, or t expected as range variable."},
      {"[2 < t < 1] f(t) = t;;", nullptr, "Reversed min-max limits: min > max encountered."},
      {"[0 < t] [1 < t] f(t) = t;;", nullptr, "Range defined several times."},
      {"[0 < t < T1] a(t) = t; T1 = 1; f(t) = a(t);;", nullptr,
       "Range variable ('T1') should be defined BEFORE the range declaration."},
      {"[0<=t<1] a(t)=t; f(t)=a(t-1);;", nullptr, "was previously defined with ranges"},
      {"f(t) = g(t);;", &one, "Undefined function: g"},
      {"f(t) = besj0({2,3});;", &one, "Can only do Bessel functions of reals."},
      {"f(t) = sin();;", nullptr, "Invalid function definition entry:"},
      {"f(t) = sin(t;;", nullptr, "*** ')' expected in function definition entry:"},
      {"f(t) = (t;;", nullptr, "*** Parser error: ')' expected in function definition entry:"},
      {"f(t) = t t;;", nullptr, "';' expected in function definition entry:"},
      {"c = 1/0; f(t) = t;;", nullptr, "Undefined value in function definition entry:"},
      {"c = 1e38; f(t) = t;;", nullptr, "Undefined value in function definition entry:"},
      {"c = (-1)**0.5 - (-1)**0.5 + 1e308*10 - 1e308*10; f(t) = t;;", nullptr,
       "Undefined value in function definition entry:"},
      {"f(t) = ;;", nullptr, "Function definition expected after '=':"},
      {"c = ; f(t) = t;;", nullptr, "Constant expression expected"},
      {";;", nullptr, "Empty function definition found."},
      {"f(t) = t $ 2;;", nullptr, "Invalid character '$' in function definition entry:"},
      {"f(t) = t > 2;;", nullptr, "nvalid character '>' in function definition entry:"},
      {"f(t) = t @ 2;;", nullptr, "Invalid character: '@'"},
      {"f(t) = a2345678901234567890123456789012345678901234567890*t;;", nullptr,
       "'str' buffer overflow in 'copy_str()'."},
      {"f(t) = t + " + std::string(200, '1').replace(0, 1, "1.") + ";;", nullptr,
       "Statement too long."},
      {"h(a) = " + power_chain + "a; g(a) = " + power_chain + "h(a); f(t) = " + power_chain +
           "g(t);;",
       &one, "Stack overflow !"},
      {deep + "f(t)=r(t);;", &one, "Evaluation too long"},
      {"g(a) = a; f(t) = g();;", nullptr, "Invalid function definition entry:"},
      {"f(t) = atan2(t);;", &one, "Stack underflow (function call with missing parameters ?)"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.text);
      const ChildResult child = run_formula(c.text, c.t);
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find(c.message), std::string::npos) << child.err;
   }
}

// The printed form keeps the type readable: the integer is 2, the complex value without an
// imaginary part 2.0, and the other a pair in braces, the notation formulas accept. The calls run
// in a child because the last one ends the process.
TEST(FormulaDisplay, ValuesPrintAsTheyRead) {
   const ChildResult child = run_in_child([] {
      _VALUE v{};
      formula::Ginteger(&v, 2);
      formula::disp_value(stdout, &v);
      putchar(' ');
      formula::Gcomplex(&v, 2, 0);
      formula::disp_value(stdout, &v);
      putchar(' ');
      formula::Gcomplex(&v, 1.5, -2);
      formula::disp_value(stdout, &v);
      putchar(' ');
      // No known type has the number 7, so disp_value stops the run, and the closing words land on
      // standard output right after the last blank.
      v.type = 7;
      formula::disp_value(stdout, &v);
   });
   EXPECT_EQ(child.out, "2 2.0 {1.5, -2.0} job is finished\n");
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err, std::string("\n **** Unknown type in disp_value() ! ****\n") + stop_line());
}
