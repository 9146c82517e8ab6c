// formula/formula.h
// The records and shared state of the formula language, for the files that
// read, compile and run user formulas (formula_*.cpp) and for their tests.
// Other folders use parser.h. The machine keeps its state in globals and
// runs one formula at a time, from one thread.
#ifndef ZENDREL_FORMULA_FORMULA_H
#define ZENDREL_FORMULA_FORMULA_H

#include <cstdio>

#include "formula/parser.h"

namespace formula {

enum { VALUE_INTEGER = 0, VALUE_COMPLEX = 1 };

// A value of the language: a 32-bit integer or a complex number, with the
// derivative of its real part by the variable the caller named.
struct _VALUE {
   int type;
   union {
      int    int_value;
      double re;
   };
   double im;
   double deriv;
};

enum {
   MAX_NAME = 50,        // a name holds at most 49 characters
   STACK_SIZE = 100,     // values on the stack
   MAX_DUMMIES = 5,      // dummies of one function
   MAX_AT_TABLES = 100,  // action tables of one formula
   MAX_CALL_DEPTH = 100, // user-function calls nested at evaluation
   STATEMENT_SIZE = 200, // statement text including the terminator
};

struct UDVT_ENTRY {
   UDVT_ENTRY *next;
   char        name[52];
   int         is_undefined;
   _VALUE      value;
};

struct _RANGE_DEF {
   char   name[8];
   double lower, upper;
   int    has_lower, has_upper;
   int    lower_inclusive, upper_inclusive;
};

struct _RANGE_DEFS {
   int          count;
   _RANGE_DEF **range_def;
};

struct _AT_TYPE;

struct _UDFT_ENTRY {
   _UDFT_ENTRY *next;
   char         name[56];
   _AT_TYPE    *at;           // the body; null until defined
   char        *definition;   // "name(dummies)=expression"
   _VALUE       dummy_values[MAX_DUMMIES];
   int          dummy_count;  // 0: unknown
   _RANGE_DEFS *range_defs;
   int          plain_calls;
};

union argument {
   _VALUE       v_arg;
   UDVT_ENTRY  *udv_arg;
   _UDFT_ENTRY *udf_arg;
};

struct AT_ENTRY {
   int      index;   // opcode: the row of ft
   argument arg;
};

struct _AT_TYPE {
   int       count;
   int       capacity;
   AT_ENTRY *actions;
};

struct At_Records {
   int       count;
   _AT_TYPE *items[MAX_AT_TABLES];
};

struct _EXT_VARS {
   char    names[4][2];
   double *values[4];
};

struct LEXICAL_UNIT {
   int    is_symbol;   // 1: name, operator or end mark; 0: constant
   _VALUE constant;
   int    start;
   int    length;
};

struct _STATEMENT {
   char          text[STATEMENT_SIZE];
   LEXICAL_UNIT *token;
   int           token_count;
   int           token_capacity;
};

typedef void (*instruction)(argument *arg, const char *derivname);
struct _FT_ROW {
   const char *name;
   instruction func;
};

enum {
   OP_PUSH = 0, OP_PUSHC, OP_PUSHD1, OP_PUSHD2, OP_PUSHD, OP_CALL, OP_CALLN,
   OP_UMINUS, OP_PLUS, OP_MINUS, OP_MULT, OP_DIV, OP_MOD, OP_POWER, OP_FACTORIAL,
   FIRST_BUILTIN = 15, NO_FT_ROWS = 47
};

extern const _FT_ROW ft[NO_FT_ROWS + 1];

// ---- state of the formula being read or run -------------------------------------
extern _STATEMENT  *line;
extern int          c_token;
extern UDVT_ENTRY  *first_udv;
extern _UDFT_ENTRY *first_udf;
extern _EXT_VARS   *ext_vars;
extern const char  *equation;   // text of the formula being evaluated; null while reading
extern _VALUE      *stack;
extern int          s_p;
extern int          undefined, deriv_undefined, deriv_uncomputable;
extern UDVT_ENTRY   udv_pi;

// ---- value helpers (formula_machine.cpp) -----------------------------------------
// The stop messages of a full and an empty stack, and of a value whose type
// is neither integer nor complex.
[[noreturn]] void stop_stack_overflow();
[[noreturn]] void stop_stack_underflow();
[[noreturn]] void stop_unknown_type(const char *function, const char *reason);

inline void push(const _VALUE *v) {
   if (s_p >= STACK_SIZE - 1) stop_stack_overflow();
   stack[++s_p] = *v;
}
inline void pop(_VALUE *v) {
   if (s_p < 0) stop_stack_underflow();
   *v = stack[s_p--];
}
inline void Ginteger(_VALUE *v, int i) {
   v->type = VALUE_INTEGER;
   v->int_value = i;
   v->im = 0.0;
}
inline void Gcomplex(_VALUE *v, double re, double im) {
   v->type = VALUE_COMPLEX;
   v->re = re;
   v->im = im;
}
inline double real(const _VALUE *v) {
   if (v->type == VALUE_INTEGER) return v->int_value;
   if (v->type != VALUE_COMPLEX) stop_unknown_type("real", "Unknown type in real().");
   return v->re;
}
inline double imag(const _VALUE *v) {
   if (v->type == VALUE_INTEGER) return 0.0;
   if (v->type != VALUE_COMPLEX) stop_unknown_type("imag", "Unknown type in imag().");
   return v->im;
}
double magnitude(const _VALUE *v);
double angle(const _VALUE *v);
[[noreturn]] void stop_type_error();
inline void check_type(const _VALUE *v) {   // stops on a type other than integer or complex
   if (v->type != VALUE_INTEGER && v->type != VALUE_COMPLEX) stop_type_error();
}
void   init_ats_vars();
void   reset_stack();
void   execute_at(const _AT_TYPE *at, const char *derivname);
// Runs a constant expression; 1 with the value, 0 when undefined.
int    evaluate_at(const _AT_TYPE *at, _VALUE *v, const char *derivname);
[[noreturn]] void stop_in_evaluation(const char *reason);
// A newly read formula may take the place of a released record.
void   forget_slot_variables();

// ---- reader (formula_reader.cpp) ---------------------------------------------------
int  read_equation_strings(FILE *stream, char **text);
_UD *read_ud(const char *text);
int  scanner();
int  equals(int t, const char *s);
int  almost_equals(int t, const char *s);
int  isletter(int t);
int  isanumber(int t);
int  isanumber_or_letter(int t);
int  isa_minus_number(int t);
int  isa_minus_letter(int t);
int  isa_minus_number_or_letter(int t);
int  is_ext_var(int t);
int  isavariabledef(int t);
int  isafunctiondef(int t);
int  is_definition(int t);
int  var_name_on_ext_vars_list(const char *s, int *k);
int  var_name_on_dummy_list(const char *s, int n);

// ---- compiler (formula_compiler.cpp) ----------------------------------------------
_UD       *command(At_Records *records, int last);
_AT_TYPE  *new_at(At_Records *records);
void       express(_AT_TYPE *at);
int        standard(int t);
extern char c_dummy_var[MAX_DUMMIES][51];
extern int  dummy_num;

// ---- ranges, display and messages (formula_ranges.cpp) ----------------------------
int  is_range_def(int t, int *n);
void set_ranges(_UDFT_ENTRY *function, int last, int n);
int  val_curr_out_of_range(const _RANGE_DEFS *defs, const _VALUE *value, int k);
int  out_of_range1(const _RANGE_DEFS *defs, const _EXT_VARS *vars);
void disp_at(const _AT_TYPE *at, int indent);
void show_at(At_Records *records, int indent);
// The same listing; kept under both names, which display a command and an
// expression alike.
void show_command(At_Records *records, int indent);
void disp_value(FILE *stream, const _VALUE *v);
void copy_str(char *buffer, int t, int size);
[[noreturn]] void ErrorExit(const char *msg);
[[noreturn]] void ErrorTextLineExit(const char *msg);
[[noreturn]] void ErrorTexts(const char *p1, const char *p2 = nullptr, const char *p3 = nullptr,
                             const char *p4 = nullptr, const char *p5 = nullptr,
                             const char *p6 = nullptr);
[[noreturn]] void WarningTexts(const char *p1, const char *p2 = nullptr, const char *p3 = nullptr,
                               const char *p4 = nullptr, const char *p5 = nullptr,
                               const char *p6 = nullptr, const char *p7 = nullptr);

// ---- instructions (formula_arithmetic.cpp, formula_functions.cpp, formula_special.cpp)
void f_uminus(argument *, const char *);
void f_plus(argument *, const char *);
void f_minus(argument *, const char *);
void f_mult(argument *, const char *);
void f_div(argument *, const char *);
void f_mod(argument *, const char *);
void f_power(argument *, const char *);
void f_factorial(argument *, const char *);
#define FORMULA_BUILTIN(name) void f_##name(argument *, const char *);
FORMULA_BUILTIN(sin) FORMULA_BUILTIN(cos) FORMULA_BUILTIN(tan) FORMULA_BUILTIN(asin)
FORMULA_BUILTIN(acos) FORMULA_BUILTIN(atan) FORMULA_BUILTIN(atan2) FORMULA_BUILTIN(sinh)
FORMULA_BUILTIN(cosh) FORMULA_BUILTIN(tanh) FORMULA_BUILTIN(asinh) FORMULA_BUILTIN(acosh)
FORMULA_BUILTIN(atanh) FORMULA_BUILTIN(abs) FORMULA_BUILTIN(sgn) FORMULA_BUILTIN(sqrt)
FORMULA_BUILTIN(exp) FORMULA_BUILTIN(log10) FORMULA_BUILTIN(log) FORMULA_BUILTIN(besj0)
FORMULA_BUILTIN(besj1) FORMULA_BUILTIN(besy0) FORMULA_BUILTIN(besy1) FORMULA_BUILTIN(erf)
FORMULA_BUILTIN(erfc) FORMULA_BUILTIN(gamma) FORMULA_BUILTIN(lgamma) FORMULA_BUILTIN(ibeta)
FORMULA_BUILTIN(igamma) FORMULA_BUILTIN(rand) FORMULA_BUILTIN(floor) FORMULA_BUILTIN(ceil)
#undef FORMULA_BUILTIN

// The special functions' own routines, for tests.
double log_gamma(double z, int *sign);
double igamma(double a, double x);
double confrac(double a, double b, double x);

}   // namespace formula

// The compiled formula that callers hold.
struct _UD {
   formula::_UDFT_ENTRY *udf;
   formula::_UDFT_ENTRY *first_udf;
   formula::UDVT_ENTRY  *first_udv;
   formula::_EXT_VARS   *ext_vars;
   formula::At_Records  *at_records;
   char                 *equation;
   int                   unused_ext_var[4];
   int                   any_unused_ext_var;
};

#endif
