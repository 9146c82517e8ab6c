// formula/formula_compiler.cpp
// Compiles one statement of a formula into an action table in postfix
// order: a constant definition is compiled and evaluated at once, a function
// definition becomes the body of a user function. Recursive descent, one
// procedure per grammar level; the statement is at most 199 characters, so
// the descent is at most that deep.
#include <cmath>
#include <cstring>

#include "formula/formula.h"
#include "utility/allocate.h"

namespace formula {

// These names and dummy_num describe the statement being compiled. command() clears both before
// each statement, create_function() fills them from the parameter list, and name_value() compares
// against the first dummy_num entries, so a name's index here is also its index in the function's
// dummy_values.
char c_dummy_var[MAX_DUMMIES][51];
int  dummy_num = 0;

namespace {

struct _DEF_DUMMIES {
   int  count;
   char names[MAX_DUMMIES][51];
};

_DEF_DUMMIES def_dummies;
// Non-null only while the body of a function other than the last is compiled. name_value() takes
// it as the signal to turn parameter names into OP_PUSHD actions, so it must be null again before
// a constant or another statement is compiled.
_UDFT_ENTRY *dummy_func = nullptr;
int          dummy_num_num = 0;

const char extern_warning_1[] = "*** Parser warning: At entry: \n\t\t\t";

[[noreturn]] void stop_extern_variable(const char *name) {
   WarningTexts(extern_warning_1, line->text, "\n The 'extern' variable '", name,
                "' does not appear in the function's variables list.\n   However, the computation "
                "will be performed with the externally provided '",
                name, "'s.");
}

[[noreturn]] void stop_different_count(const char *name) {
   WarningTexts(extern_warning_1, line->text, "\n The function '", name,
              "' was defined with a different number of variables.\n",
              "The result is correct iff the ORDER is compatible.");
}

// Appends one action and grows the table by 50 entries when it is full. The action pointer is
// taken only after the growth, because REALLOC may move the table; an AT_ENTRY pointer held across
// a call of emit() can dangle for the same reason.
void emit(_AT_TYPE *at, int opcode, const argument *arg) {
   if (at->count == at->capacity) {
      at->capacity += 50;
      at->actions = static_cast<AT_ENTRY *>(
          REALLOC(at->actions, at->capacity * sizeof(AT_ENTRY), "AT_ENTRY"));
   }
   AT_ENTRY *action = &at->actions[at->count++];
   action->index = opcode;
   if (arg != nullptr)
      action->arg = *arg;
   else
      memset(&action->arg, 0, sizeof action->arg);
}

void emit_constant(_AT_TYPE *at, const _VALUE &v) {
   argument arg;
   arg.v_arg = v;
   // The derivative must be set here: f_pushc() pushes the stored value as it is, so anything else
   // would leak into the derivative of every expression using the constant.
   arg.v_arg.deriv = 0.0;
   emit(at, OP_PUSHC, &arg);
}

void emit_integer(_AT_TYPE *at, int i) {
   _VALUE v;
   Ginteger(&v, i);
   emit_constant(at, v);
}

void update_def_dummies(const char *name) {
   for (int k = 0; k < def_dummies.count; k++)
      if (strcmp(def_dummies.names[k], name) == 0) {
         memmove(def_dummies.names[k], def_dummies.names[k + 1],
                 (def_dummies.count - k - 1) * sizeof def_dummies.names[0]);
         def_dummies.count--;
         return;
      }
}

// Returns the variable of this name, appending an undefined one with value 0 on first mention.
// Compiled actions hold the returned pointer, so entries must stay where they are. Appending at
// the tail keeps an already stored list head valid, including the one create_function() records
// before it compiles the body.
UDVT_ENTRY *find_or_append_variable(const char *name) {
   UDVT_ENTRY **tail = &first_udv;
   for (UDVT_ENTRY *v = first_udv; v != nullptr; v = v->next) {
      if (strcmp(v->name, name) == 0) return v;
      tail = &v->next;
   }
   UDVT_ENTRY *v = static_cast<UDVT_ENTRY *>(CALLOC(1, sizeof(UDVT_ENTRY), "UDVT_ENTRY"));
   strcpy(v->name, name);
   v->is_undefined = 1;
   Ginteger(&v->value, 0);
   *tail = v;
   return v;
}

_UDFT_ENTRY *find_function(const char *name) {
   for (_UDFT_ENTRY *f = first_udf; f != nullptr; f = f->next)
      if (strcmp(f->name, name) == 0) return f;
   return nullptr;
}

// The entry starts without a body, since CALLOC leaves at null. That allows a call to be compiled
// before the function is defined: create_function() later finds the same entry and fills in at,
// and enter_call() stops the run if that has not happened.
_UDFT_ENTRY *append_function(const char *name, int dummy_count, int plain) {
   _UDFT_ENTRY *f = static_cast<_UDFT_ENTRY *>(CALLOC(1, sizeof(_UDFT_ENTRY), "UDFT_ENTRY"));
   strcpy(f->name, name);
   f->dummy_count = dummy_count;
   f->plain_calls = plain;
   for (_VALUE &v : f->dummy_values) Ginteger(&v, 0);
   _UDFT_ENTRY **tail = &first_udf;
   while (*tail != nullptr) tail = &(*tail)->next;
   *tail = f;
   return f;
}

UDVT_ENTRY *add_udv(int t) {
   char name[MAX_NAME];
   copy_str(name, t, MAX_NAME);
   int k;
   // An external variable may be used in a body only if it is also one of the parameters. This is
   // tested before the lookup, so a refused name is not added to the variable list.
   if (var_name_on_ext_vars_list(name, &k) && !var_name_on_dummy_list(name, dummy_num))
      stop_extern_variable(name);
   update_def_dummies(name);
   return find_or_append_variable(name);
}

// Finds or creates the function behind a call. A first mention fixes its parameter count from the
// call itself; later calls and the definition are compared with that count, where 0 means that
// nothing is known to compare with.
_UDFT_ENTRY *add_udf(int t, int plain, int count) {
   char name[MAX_NAME];
   copy_str(name, t, MAX_NAME);
   _UDFT_ENTRY *f = find_function(name);
   if (f == nullptr) return append_function(name, count, plain);
   if (f->range_defs != nullptr && !plain)
      WarningTexts(extern_warning_1, line->text, "\n The function '", name,
                   "' was previously defined with ranges, \n",
                   "and it should not be called in composition with other function(s). ",
                   "\n        Please reformulate or the result might be wrong.");
   if (f->dummy_count != 0 && f->dummy_count != count) stop_different_count(name);
   return f;
}

void unary(_AT_TYPE *at);

// An argument whose first token is an external variable followed by more
// than "," or ")" makes the call one in composition.
bool starts_composition(int t) {
   // With x external, f(x) and f(x, y) are plain calls, while f(x+1) is one in composition because
   // "+" follows x.
   return is_ext_var(t) && !equals(t + 1, ",") && !equals(t + 1, ")");
}

// Compiles the arguments left to right and then the instruction, so the last argument is on top of
// the stack when it runs. The number of arguments is not compared with what the function takes:
// sin(1, 2) compiles, and the value left over is noticed after the run by the check that s_p is
// back at -1.
void builtin_call(_AT_TYPE *at, int row) {
   c_token += 2;
   express(at);
   while (equals(c_token, ",")) {
      c_token++;
      express(at);
   }
   if (!equals(c_token, ")")) ErrorTextLineExit("*** ')' expected in function definition entry:");
   c_token++;
   emit(at, row, nullptr);
}

void user_call(_AT_TYPE *at) {
   // The token index of the name is kept because compiling the arguments moves c_token. As
   // add_udf() runs after them, g(h(x)) enters h in the function list before g.
   const int name = c_token;
   c_token += 2;
   int plain = 1, count = 1;
   if (starts_composition(c_token)) plain = 0;
   express(at);
   while (equals(c_token, ",")) {
      c_token++;
      if (starts_composition(c_token)) plain = 0;
      express(at);
      count++;
   }
   if (!equals(c_token, ")")) ErrorTextLineExit("*** Parser error: ')' expected in function definition entry:");
   c_token++;
   argument arg;
   arg.udf_arg = add_udf(name, plain, count);
   if (count == 1) {
      emit(at, OP_CALL, &arg);
   } else {
      // The count goes on the stack above the arguments, where f_calln() pops it first: f(a, b)
      // becomes push a, push b, the constant 2, OP_CALLN. A single argument needs no count and
      // uses the shorter OP_CALL.
      emit_integer(at, count);
      emit(at, OP_CALLN, &arg);
   }
}

void name_value(_AT_TYPE *at) {
   char name[MAX_NAME];
   copy_str(name, c_token, MAX_NAME);
   // Parameters are tried before variables, so a parameter hides a variable of the same name. In
   // the last function dummy_func is null and its parameters fall through to add_udv(): they
   // become ordinary variables, into which set_external_values() writes the caller's coordinates.
   if (dummy_func != nullptr)
      for (int k = 0; k < dummy_num; k++)
         if (strcmp(name, c_dummy_var[k]) == 0) {
            update_def_dummies(name);
            // The index travels as an integer constant that f_pushd() pops again, so the second
            // parameter compiles to the constant 1 followed by OP_PUSHD.
            emit_integer(at, k);
            argument arg;
            arg.udf_arg = dummy_func;
            emit(at, OP_PUSHD, &arg);
            c_token++;
            return;
         }
   argument arg;
   arg.udv_arg = add_udv(c_token);
   emit(at, OP_PUSH, &arg);
   c_token++;
}

void primary(_AT_TYPE *at) {
   if (equals(c_token, "(")) {
      c_token++;
      express(at);
      if (!equals(c_token, ")")) ErrorTextLineExit("*** Parser error: ')' expected in function definition entry:");
      c_token++;
   } else if (isanumber(c_token)) {
      emit_constant(at, line->token[c_token].constant);
      c_token++;
   } else if (isletter(c_token)) {
      // A name is a call only if "(" follows directly. Built-in names are tried first, so a user
      // function that shares one is not reached by a call.
      if (equals(c_token + 1, "(") && c_token + 1 < line->token_count) {
         const int row = standard(c_token);
         if (row != 0)
            builtin_call(at, row);
         else
            user_call(at);
      } else {
         name_value(at);
      }
   } else {
      ErrorTextLineExit("*** Parser error: Invalid function definition entry:");
   }
}

void factor(_AT_TYPE *at) {
   primary(at);
   // Factorials bind tighter than "**" and may repeat: 3!**2 is 36, and 3!! is (3!)!, which is
   // 720.
   while (equals(c_token, "!")) {
      c_token++;
      emit(at, OP_FACTORIAL, nullptr);
   }
   if (equals(c_token, "**")) {
      c_token++;
      // The exponent goes through unary(), which allows 2**-1 and makes the operator group to the
      // right: 2**3**2 compiles as 2**(3**2), giving 512.
      unary(at);
      emit(at, OP_POWER, nullptr);
   }
}

// A sign is applied after the whole factor behind it, power included, so -2**2 is -(2**2) = -4. A
// leading plus emits nothing.
void unary(_AT_TYPE *at) {
   if (equals(c_token, "-")) {
      c_token++;
      unary(at);
      emit(at, OP_UMINUS, nullptr);
   } else if (equals(c_token, "+")) {
      c_token++;
      unary(at);
   } else {
      factor(at);
   }
}

// Continues a term whose first operand the caller has already compiled. Emitting the operator
// inside the loop, right after its second operand, groups to the left: 8/4*2 is (8/4)*2 = 4.
void iterms(_AT_TYPE *at) {
   for (;;) {
      int opcode;
      if (equals(c_token, "*"))
         opcode = OP_MULT;
      else if (equals(c_token, "/"))
         opcode = OP_DIV;
      else if (equals(c_token, "%"))
         opcode = OP_MOD;
      else
         return;
      c_token++;
      unary(at);
      emit(at, opcode, nullptr);
   }
}

bool at_statement_end(int t) { return t >= line->token_count || equals(t, ";"); }

void constant_definition(At_Records *records) {
   char name[MAX_NAME];
   copy_str(name, c_token, MAX_NAME);
   // Steps over the name and the "=".
   c_token += 2;
   int k;
   if (var_name_on_ext_vars_list(name, &k)) stop_extern_variable(name);
   update_def_dummies(name);
   // The variable is entered before its expression is compiled but keeps its old value until the
   // evaluation has succeeded. With a = 2 already defined, a = a*3 therefore reads 2 and stores 6.
   UDVT_ENTRY *v = find_or_append_variable(name);
   if (at_statement_end(c_token))
      ErrorTextLineExit("*** Parser error: Constant expression expected in this function definition entry:");
   dummy_func = nullptr;
   _AT_TYPE *at = new_at(records);
   express(at);
   _VALUE value;
   const int state = evaluate_at(at, &value, nullptr);
   if (state == 0) ErrorTextLineExit("*** Parser error: Undefined value in function definition entry:");
   if (state < 0)
      ErrorTexts("Parser error:  internal error--stack not empty for definition entry:\n\t\t",
                 line->text, " \n Please correct or reformulate.");
   // Compiled bodies refer to the variable by pointer and read it when they run, so a new value
   // also reaches functions that were compiled earlier.
   v->value = value;
   v->is_undefined = 0;
}

// Reads the parameter list, then finds or creates the function's entry and compiles the body into
// a fresh table. Entering the function before its body is compiled lets a call of itself resolve
// to this same entry. On return c_token stands behind the last token of the body.
_UD *create_function(At_Records *records, int last) {
   dummy_num_num = 0;
   dummy_func = nullptr;
   const int name_token = c_token;
   if (!equals(c_token + 1, "(")) ErrorTextLineExit("*** Parser error: Function expected in this entry:");
   c_token += 2;
   for (;;) {
      // The limit is tested before the copy, since c_dummy_var has exactly MAX_DUMMIES rows.
      if (dummy_num == MAX_DUMMIES)
         ErrorTextLineExit("*** Parser error: The function definition contains too many variables:");
      copy_str(c_dummy_var[dummy_num++], c_token, MAX_NAME);
      c_token++;
      if (!equals(c_token, ",")) break;
      c_token++;
   }
   def_dummies.count = dummy_num;
   memcpy(def_dummies.names, c_dummy_var, sizeof def_dummies.names);
   dummy_num_num = dummy_num;
   c_token += 2;   // ")" "="
   if (at_statement_end(c_token))
      ErrorTextLineExit("*** Parser error: Function definition expected after '=':");
   char name[MAX_NAME];
   copy_str(name, name_token, MAX_NAME);
   _UDFT_ENTRY *f = find_function(name);
   if (f == nullptr) {
      if (standard(name_token) != 0)
         WarningTexts("Parser warning : User defined function '", name,
                      "' shadowed by built-in function of the same name.");
      f = append_function(name, dummy_num, 1);
   } else if (f->dummy_count != 0 && f->dummy_count != dummy_num) {
      stop_different_count(name);
   }
   _UD *ud = static_cast<_UD *>(CALLOC(1, sizeof(_UD), "UD"));
   ud->udf = f;
   ud->first_udf = first_udf;
   ud->first_udv = first_udv;
   // Only helper functions get their parameters through dummy_values. The last function is started
   // by evaluate_func_deriv() without a call instruction, so nothing would fill dummy_values for
   // it.
   if (!last) dummy_func = f;
   _AT_TYPE *at = new_at(records);
   express(at);
   // The table is cut to its used size; capacity must follow, or a later emit() would write past
   // the end instead of growing it. The size is not zero, because each accepted expression emits
   // at least one action.
   at->actions = static_cast<AT_ENTRY *>(
       REALLOC(at->actions, at->count * sizeof(AT_ENTRY), "AT_ENTRY in perm_at"));
   at->capacity = at->count;
   // The earlier body stays with the formula's tables; calls compiled in
   // between run whatever body the function has when they run.
   f->at = at;
   const LEXICAL_UNIT &end = line->token[c_token - 1];
   // The text runs from the function's name to the end of the last token consumed. For "f(x)=x+1"
   // at the start of the line, the last token starts at 7 with length 1, so length is 8 and the
   // buffer gets one more byte for the terminator.
   const int first = line->token[name_token].start, length = end.start + end.length - first;
   FREE(&f->definition, "str in m_capture");
   f->definition = static_cast<char *>(CALLOC(length + 1, 1, "str in m_capture"));
   memcpy(f->definition, line->text + first, length);
   dummy_func = nullptr;
   def_dummies.count = 0;
   return ud;
}

}   // namespace

// Each new table is entered in records, which keeps hold of it even after a function has been
// given another body. The initial capacity has to equal the number of entries allocated.
_AT_TYPE *new_at(At_Records *records) {
   if (records->count >= MAX_AT_TABLES)
      ErrorTextLineExit("*** Parser error: Allocation problem for the function definition entry: ");
   _AT_TYPE *at = static_cast<_AT_TYPE *>(CALLOC(1, sizeof(_AT_TYPE), "AT_TYPE in temp_at"));
   at->capacity = 50;
   at->actions = static_cast<AT_ENTRY *>(CALLOC(50, sizeof(AT_ENTRY), "AT_ENTRY, at->actions"));
   records->items[records->count++] = at;
   return at;
}

// Sums group to the left and terms bind tighter: a - b + c gives a b MINUS c PLUS, while a + b*c
// gives a b c MULT PLUS. It returns at the first token it cannot use, and the caller checks that
// this token is the expected one.
void express(_AT_TYPE *at) {
   unary(at);
   iterms(at);
   for (;;) {
      int opcode;
      if (equals(c_token, "+"))
         opcode = OP_PLUS;
      else if (equals(c_token, "-"))
         opcode = OP_MINUS;
      else
         return;
      c_token++;
      unary(at);
      iterms(at);
      emit(at, opcode, nullptr);
   }
}

// Returns the row in ft, which is also the opcode to emit. 0 can stand for "not found" because row
// 0 is the push instruction and no built-in function.
int standard(int t) {
   for (int row = FIRST_BUILTIN; row < NO_FT_ROWS; row++)
      if (equals(t, ft[row].name)) return row;
   return 0;
}

_UD *command(At_Records *records, int last) {
   memset(c_dummy_var, 0, sizeof c_dummy_var);
   dummy_num = 0;
   if (!is_definition(c_token)) ErrorTextLineExit("*** Parser error: Incorrect function definition entry:");
   if (equals(c_token, "[")) {
      // Ranges precede the function's name, but set_ranges() needs the function entry and the
      // parameter count. They are skipped first, the function is compiled, and c_token then goes
      // back to read them before it is put behind the body again.
      const int first_range = c_token;
      int n = 0;
      while (is_range_def(c_token, &n)) c_token += n;
      _UD *ud = create_function(records, last);
      const int end = c_token;
      c_token = first_range;
      set_ranges(ud->udf, last, dummy_num);
      c_token = end;
      return ud;
   }
   if (isafunctiondef(c_token)) return create_function(records, last);
   constant_definition(records);
   // Null tells the caller that the statement was a constant definition and produced no function.
   return nullptr;
}

}   // namespace formula
