// formula/formula_machine.cpp
// The stack machine that runs compiled formulas: the value stack, the
// instruction table, the push and call instructions, and the evaluation of
// a formula at given external values with the derivative by one of them.
// A run is bounded: at most 100 values on the stack, user calls nested at
// most 100 deep, and a fixed number of actions per evaluation, so no formula
// read from the input can overflow the program's stack or run forever.
#include <cmath>
#include <cstring>

#include "formula/formula.h"
#include "utility/allocate.h"
#include "utility/exit.h"

namespace formula {

// s_p is the index of the top value, with -1 for an empty stack. The machine works on this one
// stack and the globals below, so only one evaluation can be in progress at a time.
_VALUE     *stack = nullptr;
int         s_p = -1;
// Instructions raise these marks and usually carry on with some value; the evaluators read them
// after the run. start_run() clears them, so they describe the latest run only.
int         undefined = 0, deriv_undefined = 0, deriv_uncomputable = 0;
// The text quoted in error messages. It also steers f_push(): while it is null, an undefined
// variable is reported through the undefined mark instead of stopping the program.
const char *equation = nullptr;
_EXT_VARS  *ext_vars = nullptr;
UDVT_ENTRY  udv_pi;

// A formula whose helpers call each other twice per level would otherwise
// take 2^n calls; no sound formula comes near this many actions.
static const long MAX_ACTIONS = 10000000L;
// Counts over a whole evaluation, user calls included, and not per table.
static long       actions_run = 0;
static int        call_depth = 0;

[[noreturn]] void stop_in_evaluation(const char *reason) {
   ErrorTexts("*** Parser error: Error in evaluating parsed function definition:", "\n\t\t\t",
              equation, "\n", reason);
}

void stop_stack_overflow() { stop_in_evaluation("Stack overflow !"); }
void stop_stack_underflow() {
   stop_in_evaluation("Stack underflow (function call with missing parameters ?)");
}

void stop_unknown_type(const char *function, const char *reason) {
   char first[80];
   snprintf(first, sizeof first, "*** Parser error: Error when evaluating function '%s' in:",
            function);
   ErrorTexts(first, "\n\t\t\t", equation, "\n", reason);
}

double magnitude(const _VALUE *v) {
   // The conversion to double comes before fabs(), so INT_MIN has a proper magnitude too.
   if (v->type == VALUE_INTEGER) return std::fabs(static_cast<double>(v->int_value));
   if (v->type != VALUE_COMPLEX) stop_unknown_type("magnitude", "Unknown type in magnitude().");
   return std::hypot(v->re, v->im);
}

double angle(const _VALUE *v) {
   if (v->type == VALUE_INTEGER) return v->int_value < 0 ? M_PI : 0.0;
   if (v->type != VALUE_COMPLEX) stop_unknown_type("angle", "Unknown type in angle().");
   // Handling the real axis separately makes the sign of a zero imaginary part irrelevant:
   // atan2(-0.0, -1) would return -pi, while this gives pi.
   if (v->im == 0.0) return v->re < 0.0 ? M_PI : 0.0;
   return std::atan2(v->im, v->re);
}

void stop_type_error() {
   WarningTexts("Parser warning: Internal error : \n\t\t\t", " Variable type error. Possibly fatal. ");
}

// The stack is allocated on the first call and kept afterwards, so this can be called again before
// each new set of formulas. Resetting udv_pi.next detaches the variables that an earlier set had
// appended behind PI.
void init_ats_vars() {
   if (stack == nullptr) stack = static_cast<_VALUE *>(CALLOC(STACK_SIZE, sizeof(_VALUE), "VALUE"));
   s_p = -1;
   udv_pi.next = nullptr;
   strcpy(udv_pi.name, "PI");
   udv_pi.is_undefined = 0;
   Gcomplex(&udv_pi.value, M_PI, 0.0);
   udv_pi.value.deriv = 0.0;
}

void reset_stack() { s_p = -1; }

// ---- push and call instructions ------------------------------------------------------

// The pushed copy carries the derivative: 1 for the variable named by
// derivname, else 0.
static void f_push(argument *x, const char *derivname) {
   const UDVT_ENTRY *udv = x->udv_arg;
   if (udv->is_undefined) {
      // Without an equation the run goes on with the stored value, and evaluate_at() returns 0
      // because of the mark. This is how a constant defined through an unknown name is turned down
      // by the compiler.
      if (equation == nullptr) {
         undefined = 1;
      } else {
         char message[80];
         snprintf(message, sizeof message, "Undefined variable: %s", udv->name);
         ErrorTexts("*** Parser error: Error in function definition:", "\n\t\t\t", equation, "\n",
                    message);
      }
   }
   _VALUE v = udv->value;
   // The derivative is set on the copy, so the same variable can serve runs with different
   // derivnames. Comparing first characters avoids most of the strcmp() calls in this often
   // executed instruction.
   v.deriv = (derivname != nullptr && udv->name[0] == derivname[0] &&
              strcmp(udv->name, derivname) == 0)
                 ? 1.0
                 : 0.0;
   push(&v);
}

// The compiler stores every constant with derivative 0.
static void f_pushc(argument *x, const char * /*derivname*/) { push(&x->v_arg); }

// The parameter is pushed together with the derivative its argument had at the call. This carries
// the chain rule through user functions: for f(u) = u*u called as f(3*x), the u pushed inside the
// body already has derivative 3.
static void push_dummy(const _UDFT_ENTRY *f, int k) {
   _VALUE v = f->dummy_values[k];
   push(&v);
}

static void f_pushd1(argument *x, const char *) { push_dummy(x->udf_arg, 0); }
static void f_pushd2(argument *x, const char *) { push_dummy(x->udf_arg, 1); }

static void f_pushd(argument *x, const char * /*derivname*/) {
   _VALUE k;
   pop(&k);
   // The index comes from the stack, so its type and range are checked before it is used on
   // dummy_values.
   if (k.type != VALUE_INTEGER || k.int_value < 0 || k.int_value >= MAX_DUMMIES)
      stop_in_evaluation("Variable type error.");
   push_dummy(x->udf_arg, k.int_value);
}

static void stop_undefined_function(const _UDFT_ENTRY *f) {
   char message[80];
   snprintf(message, sizeof message, "Undefined function: %s", f->name);
   ErrorTexts("*** Parser error: Error in function definition:", "\n\t\t\t", equation, "\n",
              message);
}

static void enter_call(const _UDFT_ENTRY *f) {
   // A function that is called somewhere but has not been defined has an entry with no table.
   if (f->at == nullptr) stop_undefined_function(f);
   // The caller takes the level off again when its call ends; start_run() also resets the counter,
   // so each evaluation begins at depth 0.
   if (++call_depth > MAX_CALL_DEPTH)
      stop_in_evaluation("Function calls nested too deeply (recursive definition ?)");
}

// The result of a call outside the function's range: value 0 with derivative 0, in place of
// running the body.
static void push_zero() {
   _VALUE zero;
   Gcomplex(&zero, 0.0, 0.0);
   zero.deriv = 0.0;
   push(&zero);
}

static void f_call(argument *x, const char *derivname) {
   _UDFT_ENTRY *f = x->udf_arg;
   enter_call(f);
   // Parameters live in the function's entry, not on the stack. If the body reaches the same
   // function again, the inner call overwrites them, so they are saved before the argument is
   // popped and put back once the body has run.
   const _VALUE saved = f->dummy_values[0];
   pop(&f->dummy_values[0]);
   bool outside = false;
   if (f->range_defs != nullptr) {
      if (f->range_defs->count != 1)
         ErrorTexts("*** Parser error: Error in function definition:", "\n\t\t\t", equation, "\n",
                    "Unused range defined.");
      outside = val_curr_out_of_range(f->range_defs, &f->dummy_values[0], 0);
   }
   if (outside)
      push_zero();
   else
      execute_at(f->at, derivname);
   f->dummy_values[0] = saved;
   call_depth--;
}

static void f_calln(argument *x, const char *derivname) {
   _UDFT_ENTRY *f = x->udf_arg;
   enter_call(f);
   _VALUE saved[MAX_DUMMIES];
   memcpy(saved, f->dummy_values, sizeof saved);
   _VALUE count;
   pop(&count);
   // The count is the constant that user_call() pushed above the arguments; any other type is
   // treated as no arguments.
   const int n = count.type == VALUE_INTEGER ? count.int_value : 0;
   _VALUE discarded;
   // The last argument is on top, so the surplus beyond MAX_DUMMIES goes first and the rest is
   // stored from the highest index down. With n = 2, dummy_values[1] is popped before
   // dummy_values[0].
   for (int k = MAX_DUMMIES; k < n; k++) pop(&discarded);
   for (int k = (n < MAX_DUMMIES ? n : MAX_DUMMIES) - 1; k >= 0; k--) pop(&f->dummy_values[k]);
   bool outside = false;
   if (f->range_defs != nullptr) {
      if (n < f->range_defs->count)
         ErrorTexts("*** Parser error: Error in function definition:", "\n\t\t\t", equation, "\n",
                    "Range defs.(probably too many range defs.) Please reformulate.");
      // Every range needs an argument to test, hence the check above. The loop ends at the first
      // argument outside its range, as one is enough to make the result 0.
      for (int k = f->range_defs->count - 1; k >= 0 && !outside; k--)
         outside = val_curr_out_of_range(f->range_defs, &f->dummy_values[k], k);
   }
   if (outside)
      push_zero();
   else
      execute_at(f->at, derivname);
   memcpy(f->dummy_values, saved, sizeof saved);
   call_depth--;
}

// An opcode is a row number in this table, so the order of the rows must agree with the OP_
// constants, and a new row needs a matching NO_FT_ROWS. standard() also finds built-in functions
// by the names from FIRST_BUILTIN on, which makes those names part of the formula language.
const _FT_ROW ft[NO_FT_ROWS + 1] = {
   {"push", f_push},       {"pushc", f_pushc},     {"pushd1", f_pushd1},
   {"pushd2", f_pushd2},   {"pushd", f_pushd},     {"call", f_call},
   {"calln", f_calln},     {"uminus", f_uminus},   {"plus", f_plus},
   {"minus", f_minus},     {"mult", f_mult},       {"div", f_div},
   {"mod", f_mod},         {"power", f_power},     {"factorial", f_factorial},
   {"sin", f_sin},         {"cos", f_cos},         {"tan", f_tan},
   {"asin", f_asin},       {"acos", f_acos},       {"atan", f_atan},
   {"atan2", f_atan2},     {"sinh", f_sinh},       {"cosh", f_cosh},
   {"tanh", f_tanh},       {"asinh", f_asinh},     {"acosh", f_acosh},
   {"atanh", f_atanh},     {"abs", f_abs},         {"sgn", f_sgn},
   {"sqrt", f_sqrt},       {"exp", f_exp},         {"log10", f_log10},
   {"log", f_log},         {"besj0", f_besj0},     {"besj1", f_besj1},
   {"besy0", f_besy0},     {"besy1", f_besy1},     {"erf", f_erf},
   {"erfc", f_erfc},       {"gamma", f_gamma},     {"lgamma", f_lgamma},
   {"ibeta", f_ibeta},     {"igamma", f_igamma},   {"rand", f_rand},
   {"floor", f_floor},     {"ceil", f_ceil},       {nullptr, nullptr},
};

void execute_at(const _AT_TYPE *at, const char *derivname) {
   // The whole table is charged before it runs. Calls come back here through f_call() and
   // f_calln(), so nested bodies add to the same total.
   actions_run += at->count;
   if (actions_run > MAX_ACTIONS)
      stop_in_evaluation("Evaluation too long (function calls repeated too often ?)");
   for (int k = 0; k < at->count; k++) {
      AT_ENTRY *action = &at->actions[k];
      ft[action->index].func(&action->arg, derivname);
   }
}

static void start_run() {
   undefined = 0;
   deriv_undefined = 0;
   deriv_uncomputable = 0;
   call_depth = 0;
   actions_run = 0;
   reset_stack();
}

// Returns 1 with the value in v, 0 if the result is undefined or its real part exceeds 1e37 in
// magnitude, and -1 if values remain on the stack. It uses the current variables and functions,
// and constant_definition() relies on all three codes.
int evaluate_at(const _AT_TYPE *at, _VALUE *v, const char *derivname) {
   start_run();
   execute_at(at, derivname);
   // Tested before the pop, so v is left untouched when an instruction has marked the result
   // undefined.
   if (undefined) return 0;
   pop(v);
   if (s_p != -1) return -1;
   if (!(std::fabs(real(v)) <= 1e37)) return 0;   // NaN included
   return 1;
}

// ---- evaluation of a formula -------------------------------------------------------

static UDVT_ENTRY *find_variable(const char *name) {
   for (UDVT_ENTRY *v = first_udv; v != nullptr; v = v->next)
      if (strcmp(v->name, name) == 0) return v;
   return nullptr;
}

[[noreturn]] static void stop_undefined(const _UD *ud, const char *what) {
   // Names the point of failure by listing the external slots that currently have a value.
   fprintf(stderr, "\n*** Parser error: Evaluation error for function '%s' :\n %s in point: ",
           ud->udf->name, what);
   for (int k = 0; k < 4; k++)
      if (ud->ext_vars->values[k] != nullptr)
         fprintf(stderr, "%s=%lf ", ud->ext_vars->names[k], *ud->ext_vars->values[k]);
   EXIT(1);
}

// The variable of each external slot, looked up once per formula: its
// variable list does not change after it is read.
struct SlotVariables {
   // The lookup is remembered for one formula only, recognised by its address. If that address can
   // come to hold another formula, forget_slot_variables() has to be called first, or the old
   // variables would be written.
   const _UD  *ud;
   UDVT_ENTRY *variable[4];
};
static SlotVariables slots = {nullptr, {}};

void forget_slot_variables() { slots.ud = nullptr; }

static void set_external_values(_UD *ud) {
   _EXT_VARS *vars = ud->ext_vars;
   if (slots.ud != ud) {
      slots.ud = ud;
      for (int k = 0; k < 4; k++)
         slots.variable[k] = vars->names[k][0] != '\0' ? find_variable(vars->names[k]) : nullptr;
   }
   for (int k = 0; k < 4; k++) {
      // A null pointer means that the caller supplies nothing for this slot; a variable of that
      // name keeps whatever value it has.
      if (vars->values[k] == nullptr) continue;
      UDVT_ENTRY *v = slots.variable[k];
      // A value was supplied, but the formula has no variable of that name. This is recorded in
      // the formula and is not an error.
      if (v == nullptr) {
         ud->unused_ext_var[k] = 1;
         ud->any_unused_ext_var = 1;
         continue;
      }
      // Writing into the shared variable is enough to pass the coordinates: the parameters of the
      // last function were compiled as pushes of ordinary variables.
      v->is_undefined = 0;
      Gcomplex(&v->value, *vars->values[k], 0.0);
   }
}

}   // namespace formula

using namespace formula;

// Every out-place of the evaluator is optional: a caller that asks for no
// derivative, or does not care whether one was found, passes null.
template <typename T>
static void report_derivative(T *place, T value) {
   if (place != nullptr) *place = value;
}

double evaluate_func_deriv(_UD *ud, const char *derivname, double *deriv,
                           int *deriv_undefined_out, int *deriv_uncomputable_out) {
   start_run();
   // The formula's own lists and text become current before anything is looked up, because
   // find_variable() searches first_udv and the error messages quote equation. They stay current
   // after the return.
   equation = ud->equation;
   first_udf = ud->first_udf;
   first_udv = ud->first_udv;
   ext_vars = ud->ext_vars;
   set_external_values(ud);
   report_derivative(deriv_undefined_out, 0);
   report_derivative(deriv_uncomputable_out, 0);
   // Outside the formula's range the value and the derivative are 0, and the body is not run at
   // all.
   if (ud->udf->range_defs != nullptr && out_of_range1(ud->udf->range_defs, ext_vars)) {
      report_derivative(deriv, 0.0);
      return 0.0;
   }
   execute_at(ud->udf->at, derivname);
   report_derivative(deriv_undefined_out, deriv_undefined);
   report_derivative(deriv_uncomputable_out, deriv_uncomputable);
   if (undefined) stop_undefined(ud, "Undefined result");
   _VALUE result;
   pop(&result);
   // Exactly one value may have been left. More means that some instruction took fewer arguments
   // than the formula gave it.
   if (s_p != -1)
      ErrorTexts("Parser error:  internal error--stack not empty for:\n\t\t", equation,
                 " \n (function called with too many parameters ?)");
   const double value = real(&result);
   if (!(std::fabs(value) <= 1e37)) stop_undefined(ud, "Undefined result");   // NaN included
   // An undefined derivative is fatal only if one was asked for; a run for the value alone ignores
   // the mark.
   if (derivname != nullptr && deriv_undefined) stop_undefined(ud, "Undefined derivative");
   report_derivative(deriv, derivname != nullptr ? result.deriv : 0.0);
   return value;
}


double parser_get_value(_UD *ud, double *px, double *py, double *pz, double *pt,
                        const char *derivname, double *deriv) {
   // The pointers themselves are stored and read during the evaluation, so the coordinates must
   // stay alive until it returns. They remain in the formula afterwards, and a direct call of
   // evaluate_func_deriv() would read through them again.
   ud->ext_vars->values[0] = px;
   ud->ext_vars->values[1] = py;
   ud->ext_vars->values[2] = pz;
   ud->ext_vars->values[3] = pt;
   return evaluate_func_deriv(ud, derivname, deriv, nullptr, nullptr);
}

// Sets a variable in the list that is current, which after an evaluation is the list of that
// formula. If no such variable exists but the name is an external one, marks[k] notes its slot and
// marks[4] that there was any. Marks are only set here, so clearing them is up to the caller.
void parser_put_value(const char *name, double x, int marks[5]) {
   for (UDVT_ENTRY *v = first_udv; v != nullptr; v = v->next) {
      if (strcmp(v->name, name) != 0) continue;
      Gcomplex(&v->value, x, 0.0);
      v->is_undefined = 0;
      return;
   }
   if (ext_vars == nullptr) return;
   for (int k = 0; k < 4; k++)
      if (strcmp(ext_vars->names[k], name) == 0) {
         marks[k] = 1;
         marks[4] = 1;
      }
}
