// formula/formula_ranges.cpp
// Range definitions in front of a function ([0 <= t < 1] a(t) = ...: outside
// its ranges a function is 0), the listing of compiled action tables and
// values, and the message forms of the formula language. Every message goes
// to standard error only, and every one of them stops the run.
#include <cmath>
#include <cstring>

#include "formula/formula.h"
#include "utility/allocate.h"
#include "utility/exit.h"

namespace formula {

// ---- messages -------------------------------------------------------------------------

static const char *statement_text() { return line != nullptr ? line->text : ""; }

void ErrorExit(const char *msg) {
   fprintf(stderr, "\n%s \n", msg);
   EXIT(1);
}

void ErrorTextLineExit(const char *msg) {
   fprintf(stderr, "\n%s\n \t\t\t%s\n", msg, statement_text());
   EXIT(1);
}

// Null parts are skipped, which lets callers pass fewer pieces than there are places.
static void print_parts(const char *const *parts, int n) {
   fputc('\n', stderr);
   for (int k = 0; k < n; k++)
      if (parts[k] != nullptr) fputs(parts[k], stderr);
   fputc('\n', stderr);
}

void ErrorTexts(const char *p1, const char *p2, const char *p3, const char *p4, const char *p5,
                const char *p6) {
   const char *parts[] = {p1, p2, p3, p4, p5, p6};
   print_parts(parts, 6);
   EXIT(1);
}

void WarningTexts(const char *p1, const char *p2, const char *p3, const char *p4, const char *p5,
                  const char *p6, const char *p7) {
   const char *parts[] = {p1, p2, p3, p4, p5, p6, p7};
   print_parts(parts, 7);
   EXIT(1);
}

// size counts the closing zero: with size 20 a token of 19 characters still fits and one of 20
// stops the run. t is not checked, so it must be a token of the current statement.
void copy_str(char *buffer, int t, int size) {
   const LEXICAL_UNIT &token = line->token[t];
   if (token.length >= size) ErrorExit("*** Parser error: 'str' buffer overflow in 'copy_str()'.");
   memcpy(buffer, line->text + token.start, token.length);
   buffer[token.length] = '\0';
}

// ---- range syntax ---------------------------------------------------------------------

namespace {

// Positions are offsets from the "[", so they hold wherever the range stands in the statement.
// "[0<=t<1]" is split into eight tokens, "<" and "=" apart, and gives n 8, lower_pos 1, var_pos 4
// and upper_pos 6. The offset of a missing limit stays 0 and means nothing without its has_ flag.
struct RangeSyntax {
   int n;   // tokens from "[" through "]"
   int has_lower, has_upper, lower_inclusive, upper_inclusive;
   int lower_pos, var_pos, upper_pos;   // from the "["
   int lower_minus, upper_minus;
};

// Range variables are excluded because "[t<1]" would otherwise take t as a lower limit and then
// look for a variable where the 1 stands.
int is_limit(int t) { return isanumber(t) || (isletter(t) && !is_ext_var(t)); }
int is_sign(int t) { return equals(t, "-") || equals(t, "+"); }

[[noreturn]] void stop_range_syntax(int position, const char *reason) {
   fprintf(stderr, "\n At position: %d ", position);
   ErrorTexts("*** Parser error: Unrecognized syntax in range definition at:", "\n\t\t\t",
              statement_text(), "\n", reason);
}

// False when no range definition starts at t; stops on a faulty one.
bool parse_range(int t, RangeSyntax *r) {
   *r = RangeSyntax{};
   if (!equals(t, "[")) return false;
   int p = t + 1;
   const int lower_sign = is_sign(p);
   // A lower limit counts as one only with "<" behind it. Without that, p stays where it is and
   // the same token is tested as the range variable below.
   if (is_limit(p + lower_sign) && equals(p + lower_sign + 1, "<")) {
      r->has_lower = 1;
      r->lower_minus = lower_sign && equals(p, "-");
      r->lower_pos = p + lower_sign - t;
      p += lower_sign + 2;
      if (equals(p, "=")) {
         r->lower_inclusive = 1;
         p++;
      }
   }
   if (!is_ext_var(p)) stop_range_syntax(p + 1, "x,y,z, or t expected as range variable.");
   const int variable = p;
   r->var_pos = p - t;
   p++;
   if (equals(p, "<")) {
      p++;
      if (equals(p, "=")) {
         r->upper_inclusive = 1;
         p++;
      }
      const int upper_sign = is_sign(p);
      if (!is_limit(p + upper_sign)) stop_range_syntax(p + 1, "upper limit is wrong.");
      r->has_upper = 1;
      r->upper_minus = upper_sign && equals(p, "-");
      r->upper_pos = p + upper_sign - t;
      p += upper_sign + 1;
      if (!equals(p, "]")) ErrorTextLineExit("*** Parser error: ']' expected in function definition entry:");
   } else if (!r->has_lower || !equals(p, "]")) {
      // A variable without an upper limit is accepted only between a lower limit and "]": "[0<t]"
      // passes, "[t]" stops here.
      stop_range_syntax(variable + 2, "Please reformulate.");
   }
   r->n = p + 1 - t;
   return true;
}

UDVT_ENTRY *defined_constant(const char *name) {
   for (UDVT_ENTRY *v = first_udv; v != nullptr; v = v->next)
      if (strcmp(v->name, name) == 0 && !v->is_undefined) return v;
   return nullptr;
}

// The limit is taken as a plain number while the range is read, so giving the constant another
// value later does not move the range.
double limit_value(int t, int minus) {
   double value = 0.0;
   if (isanumber(t)) {
      value = real(&line->token[t].constant);
   } else if (isletter(t)) {
      char name[MAX_NAME];
      copy_str(name, t, MAX_NAME);
      int k;
      if (var_name_on_ext_vars_list(name, &k))
         ErrorTexts("Parser error: In range definition at:\n\t\t", statement_text(), " \n Variable '",
                    name, "': 'extern' variables not allowed in the range definition.");
      if (var_name_on_dummy_list(name, dummy_num))
         ErrorTexts("Parser error: In range definition at:\n\t\t", statement_text(), " \n Variable '",
                    name, "': function's variables not allowed in the range definition.");
      const UDVT_ENTRY *v = defined_constant(name);
      if (v == nullptr)
         ErrorTexts("*** Parser error: In range definition at:\n\t\t", statement_text(),
                    "\n Range variable ('", name, "') should be defined BEFORE the range declaration.");
      value = real(&v->value);
   } else {
      char text[20];
      copy_str(text, t, 20);
      ErrorTexts("*** Parser error: In range definition at:", "\n\t\t", statement_text(),
                 "\n Wrong range limit at: '", text, "'.");
   }
   return minus ? -value : value;
}

// The pointer array grows by one place and may move, while the definitions are allocated one by
// one and keep their addresses.
_RANGE_DEF *append_range(_UDFT_ENTRY *function) {
   if (function->range_defs == nullptr)
      function->range_defs = static_cast<_RANGE_DEFS *>(CALLOC(1, sizeof(_RANGE_DEFS), "RANGE_DEFS"));
   _RANGE_DEFS *defs = function->range_defs;
   defs->range_def = static_cast<_RANGE_DEF **>(
       REALLOC(defs->range_def, (defs->count + 1) * sizeof(_RANGE_DEF *), "RANGE_DEF*"));
   _RANGE_DEF *def = static_cast<_RANGE_DEF *>(CALLOC(1, sizeof(_RANGE_DEF), "RANGE_DEF"));
   defs->range_def[defs->count++] = def;
   return def;
}

bool has_range_for(const _UDFT_ENTRY *function, const char *name) {
   const _RANGE_DEFS *defs = function->range_defs;
   if (defs == nullptr) return false;
   for (int k = 0; k < defs->count; k++)
      if (strcmp(defs->range_def[k]->name, name) == 0) return true;
   return false;
}

}   // namespace

// Pure look-ahead: c_token is not moved, and n is written only when the result is 1. A range that
// starts with "[" but is faulty stops the run instead of returning 0.
int is_range_def(int t, int *n) {
   RangeSyntax r;
   if (!parse_range(t, &r)) return 0;
   *n = r.n;
   return 1;
}

// c_token must stand on the first "[" and is left behind the last range. Unless last is set,
// c_dummy_var must already hold the n variable names, and there must be one range for each of them
// in the same order: for f(x,y) the x range comes first. With last set, neither order nor number
// is checked.
void set_ranges(_UDFT_ENTRY *function, int last, int n) {
   if (!function->plain_calls)
      WarningTexts("*** Parser warning: At entry: \n\t\t\t", statement_text(), "\n The function '",
                   function->name,
                   "' was previously called in composition with other function(s).\n\t",
                   "Therefore, setting ranges now might lead to wrong results !");
   RangeSyntax r;
   for (int k = 0; parse_range(c_token, &r); k++) {
      char name[8] = {line->text[line->token[c_token + r.var_pos].start], '\0'};
      int slot;
      if (!var_name_on_ext_vars_list(name, &slot))
         ErrorTexts("*** Parser error: Incorrect variable '", name, "' in range definition at:",
                    "\n\t\t", statement_text(), " \n Probably not 'x', 'y', 'z' or 't'.");
      // This test must precede append_range(): once the new entry carries the name, it would find
      // itself.
      if (has_range_for(function, name))
         ErrorTexts("*** Parser error: for variable", name, " in range definition at:", "\n\t\t",
                    statement_text(), " \n Range defined several times.");
      _RANGE_DEF *def = append_range(function);
      strcpy(def->name, name);
      // k >= n is tested first, so a surplus range stops here before c_dummy_var is read beyond
      // the n names.
      if (!last && (k >= n || strcmp(name, c_dummy_var[k]) != 0))
         ErrorTexts("*** Parser error: In range definition at:", "\n\t\t", statement_text(),
                    " \n Range list differs from function's variables list \n\t\t (check the items' ORDER as well).");
      def->has_lower = r.has_lower;
      def->has_upper = r.has_upper;
      def->lower_inclusive = r.lower_inclusive;
      def->upper_inclusive = r.upper_inclusive;
      if (r.has_lower) def->lower = limit_value(c_token + r.lower_pos, r.lower_minus);
      if (r.has_upper) def->upper = limit_value(c_token + r.upper_pos, r.upper_minus);
      if (r.has_lower && r.has_upper && def->upper < def->lower)
         ErrorTexts("*** Parser error: In range definition at:", "\n\t\t", statement_text(),
                    " \n Reversed min-max limits: min > max encountered.");
      c_token += r.n;
   }
   // The loop catches wrong and surplus ranges; a list that ends too early shows only in the
   // count.
   if (!last && function->range_defs->count != n)
      ErrorTexts("*** Parser error: In range definition at:", "\n\t\t", statement_text(),
                 " \n Range list differs from function's variables list.");
}

// A limit itself is outside unless it is marked inclusive: for "[0<=t<1]" the value 0 returns 0
// and the value 1 returns 1. A missing limit is not tested.
static int check_out_of_range(const _RANGE_DEF *def, double x) {
   if (def->has_lower && (x < def->lower || (x == def->lower && !def->lower_inclusive))) return 1;
   if (def->has_upper && (x > def->upper || (x == def->upper && !def->upper_inclusive))) return 1;
   return 0;
}

// Range k is paired with argument k by position, which rests on the order set_ranges() enforces. k
// must be below defs->count, and only the real part is compared.
int val_curr_out_of_range(const _RANGE_DEFS *defs, const _VALUE *value, int k) {
   return check_out_of_range(defs->range_def[k], real(value));
}

// Here the ranges are paired with the variables by name, as set_ranges() does not check their
// order when last is set.
int out_of_range1(const _RANGE_DEFS *defs, const _EXT_VARS *vars) {
   int outside = 0;
   for (int k = 0; k < defs->count; k++) {
      const _RANGE_DEF *def = defs->range_def[k];
      int slot = -1;
      for (int s = 0; s < 4 && slot < 0; s++)
         if (vars->values[s] != nullptr && strcmp(vars->names[s], def->name) == 0) slot = s;
      if (slot < 0) {
         fprintf(stderr, "\n*** Parser error: Wrong function variables in the definition: \n\t\t %s \n",
                 equation != nullptr ? equation : "");
         fputs("        One or several from:", stderr);
         for (int s = 0; s < 4; s++)
            if (vars->values[s] != nullptr) fprintf(stderr, "%s ", vars->names[s]);
         fputs("expected. \n", stderr);
         EXIT(1);
      }
      // The loop goes on after the first range that is missed, so a wrong variable in a later
      // range still stops the run.
      if (check_out_of_range(def, *vars->values[slot])) outside = 1;
   }
   return outside;
}

// ---- display --------------------------------------------------------------------------

static const char *format_part(double x) {
   // The result points into one of four buffers used in turn, so one printf() can take up to four
   // of them; the fifth call overwrites the first.
   static char buffers[4][25];
   static int next = 0;
   char *b = buffers[next];
   next = (next + 1) % 4;
   snprintf(b, 25, "%.15g", x);
   // A whole number gets ".0" so that it is not mistaken for an integer: 2 prints as 2.0, while
   // 1e+20 stays as it is. The length test keeps the two added characters and the closing zero
   // within 25.
   if (strpbrk(b, ".eE") == nullptr && strlen(b) + 2 < 25) strcat(b, ".0");
   return b;
}

void disp_value(FILE *stream, const _VALUE *v) {
   if (v->type == VALUE_INTEGER) {
      fprintf(stream, "%d", v->int_value);
   } else if (v->type == VALUE_COMPLEX) {
      if (v->im == 0.0)
         fputs(format_part(v->re), stream);
      else
         fprintf(stream, "{%s, %s}", format_part(v->re), format_part(v->im));
   } else {
      // Nothing to wait for in a batch run: the message, then the stop.
      fprintf(stderr, "\n **** %s ! ****\n", "Unknown type in disp_value()");
      EXIT(1);
   }
}

// Prints one action per line, with the table of a called function two columns further in. From
// indent 6 on only the name is printed, which also ends the listing of functions that call
// themselves. Starting at 0, tables appear at indents 0, 2, 4 and 6.
void disp_at(const _AT_TYPE *at, int indent) {
   for (int k = 0; k < at->count; k++) {
      const AT_ENTRY *action = &at->actions[k];
      printf("\t%*s%s", indent, "", ft[action->index].name);
      switch (action->index) {
      case OP_PUSH: printf(" %s\n", action->arg.udv_arg->name); break;
      case OP_PUSHC:
         putchar(' ');
         disp_value(stdout, &action->arg.v_arg);
         putchar('\n');
         break;
      case OP_PUSHD1:
      case OP_PUSHD2: printf(" %c dummy\n", action->arg.udf_arg->name[0]); break;
      case OP_CALL:
      case OP_CALLN: {
         const _UDFT_ENTRY *f = action->arg.udf_arg;
         printf(" %s", f->name);
         if (indent >= 6)
            putchar('\n');
         else if (f->at == nullptr)
            printf(" (undefined)\n");
         else {
            putchar('\n');
            disp_at(f->at, indent + 2);
         }
         break;
      }
      default: putchar('\n');
      }
   }
}

void show_at(At_Records *records, int indent) {
   putchar('\n');
   _AT_TYPE *at = new_at(records);
   express(at);
   disp_at(at, indent);
}

void show_command(At_Records *records, int indent) { show_at(records, indent); }

}   // namespace formula
