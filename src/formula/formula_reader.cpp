// formula/formula_reader.cpp
// Reads a user formula from the control input: the definition lines up to
// the one holding ";;", the removal of "#...#" comments, the split into
// statements, the scanner and the token predicates the compiler asks.
// Everything read is bounded: 50 counted lines, 999 characters, statements
// of 199 characters, so no input can make the reader run long or overflow.
#include <climits>
#include <cstring>

#include "formula/formula.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace formula {

// read_ud() replaces line for each statement and sets c_token back to 0. The two lists are reset
// once per formula, so a later statement finds the constants and functions that earlier ones
// defined.
_STATEMENT  *line = nullptr;
int          c_token = 0;
UDVT_ENTRY  *first_udv = nullptr;
_UDFT_ENTRY *first_udf = nullptr;

namespace {

enum { MAX_LINES = 50, LINE_SIZE = 200, TEXT_SIZE = 1000, TOKEN_STEP = 400 };

const char too_many_lines[] =
    "*** Parser input error: Error when reading function definition lines: \n\t Too many "
    "definition lines or not found concluding line ('...;;')";
const char empty_definition[] =
    "*** Parser input error: Error when reading function definition lines: \n\t Empty definition.";
const char entry_error[] = "*** Parser error: Error in function definition entry:";

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// format must hold exactly one %s. The flush puts the echo into the file before a later error
// stops the run.
void write_to_check(const char *format, const char *text) {
   if (ZDLIO::checkfout_ == nullptr) return;
   fprintf(ZDLIO::checkfout_, format, text);
   fflush(ZDLIO::checkfout_);
}

// The text with every "#...#" comment removed; the character after a
// closing "#" is always kept.
void remove_comments(const char *from, char *to) {
   int k = 0;
   for (int i = 0; from[i] != '\0';) {
      if (from[i] != '#') {
         to[k++] = from[i++];
         continue;
      }
      const char *close = strchr(from + i + 1, '#');
      if (close == nullptr)
         ErrorTexts("*** Parser error: Unbalanced comment symbol '#' in expression:", "\n\t\t\t", from);
      i = static_cast<int>(close - from) + 1;
      if (from[i] != '\0') to[k++] = from[i++];
   }
   to[k] = '\0';
}

// The table may move when it grows, so a pointer into line->token taken before this call must not
// be used after it; scanner() therefore fetches its token pointer anew.
void extend_token_table(int *size) {
   const int new_size = *size + TOKEN_STEP;
   void *grown = IF_REALLOC(line->token, new_size * sizeof(LEXICAL_UNIT), "line->token");
   if (grown == nullptr)
      ErrorTexts("*** Parser error: Allocation problem for function definition entry:", "\n\t\t\t",
                 line->text, "\n", "Token cannot be allocated.");
   line->token = static_cast<LEXICAL_UNIT *>(grown);
   *size = new_size;
}

void release_statement() {
   if (line == nullptr) return;
   FREE(&line->token, "line->token");
   FREE(&line, "line");
}

[[noreturn]] void stop_in_entry(const char *reason) {
   ErrorTexts(entry_error, "\n\t\t\t", line->text, "\n", reason);
}

// One number at position i into token t; its length in characters.
int get_num(int i, LEXICAL_UNIT *token) {
   const char *s = line->text;
   int j = i;
   bool is_float = false;
   while (is_digit(s[j])) j++;
   // A point or an exponent alone decides the type: 2 becomes an integer, 2. and 2e0 become
   // floats.
   if (s[j] == '.') {
      is_float = true;
      for (j++; is_digit(s[j]);) j++;
   }
   if (s[j] == 'e' || s[j] == 'E') {
      is_float = true;
      int k = j + 1;
      if (s[k] == '+' || s[k] == '-') k++;
      // An "e" directly behind the digits is taken as an exponent, so "2e" stops here and is not
      // read as 2 followed by a name.
      if (!is_digit(s[k])) stop_in_entry("Expecting exponent.");
      while (is_digit(s[k])) k++;
      j = k;
   }
   token->is_symbol = 0;
   if (is_float) {
      char digits[LINE_SIZE];
      memcpy(digits, s + i, j - i);
      digits[j - i] = '\0';
      Gcomplex(&token->constant, strtod(digits, nullptr), 0.0);
   } else {
      // The wider type can hold the value that first exceeds INT_MAX, and testing after each digit
      // stops right there. With a 32-bit int, 2147483647 passes and 2147483648 stops.
      long long n = 0;
      for (int k = i; k < j; k++) {
         n = n * 10 + (s[k] - '0');
         if (n > INT_MAX) stop_in_entry("Integer overflow; please change to float value.");
      }
      Ginteger(&token->constant, static_cast<int>(n));
   }
   token->constant.deriv = 0.0;
   return j - i;
}

// i stands on the "{". Both parts must be plain numbers, signs allowed, and the first non-blank
// character after the second must be "}". The result is the length up to and including it: 6 for
// "{1, 2}".
int get_complex(int i, LEXICAL_UNIT *token) {
   const char *s = line->text;
   double re = 0.0, im = 0.0;
   char close = '\0';
   if (sscanf(s + i + 1, "%lf , %lf %c", &re, &im, &close) != 3 || close != '}')
      ErrorTextLineExit("*** Parser error: Invalid complex constant in function definition entry:");
   const char *end = strchr(s + i, '}');
   if (end == nullptr) ErrorTextLineExit("*** Parser error: No matching '}' in function definition entry:");
   token->is_symbol = 0;
   Gcomplex(&token->constant, re, im);
   token->constant.deriv = 0.0;
   return static_cast<int>(end - (s + i)) + 1;
}

[[noreturn]] void stop_invalid_character(char c) {
   char message[80];
   if (strchr("$&|~?", c) != nullptr) {
      snprintf(message, sizeof message,
               "*** Parser error: Invalid character '%c' in function definition entry:", c);
      ErrorTextLineExit(message);
   }
   if (c == '>') ErrorTextLineExit("*** Parser error: nvalid character '>' in function definition entry:");
   if (c == '^') {
      fprintf(stderr, "\n*** Parser error: Invalid character '^' in function definition entry:\n \t\t\t %s",
              line->text);
      ErrorTexts("     Use '**' for power-function.");
   }
   const char character[2] = {c, '\0'};
   ErrorTexts("*** Parser error: Error in function definition entry:\n\t\t\t", line->text, "\n",
              "Invalid character: '", character, "'");
}

// The end token at token_count is valid too. Callers may look past the end of the statement and
// simply get 0 from the predicates.
bool valid_token(int t) { return line != nullptr && t >= 0 && t <= line->token_count; }

const char *token_text(int t) { return line->text + line->token[t].start; }

}   // namespace

// Tokens store positions in line->text, not copies, so the text must stay unchanged while they are
// in use. "a=2**3;" gives the five tokens a, =, 2, ** and 3, plus an end token that is not counted
// in the result.
int scanner() {
   const char *s = line->text;
   int t_num = 0, i = 0;
   line->token_count = 0;
   for (;;) {
      while (is_blank(s[i])) i++;
      // One place is kept free for the end token. A new statement starts with capacity 0, so the
      // first pass allocates the first 400 entries.
      if (t_num + 1 >= line->token_capacity) extend_token_table(&line->token_capacity);
      LEXICAL_UNIT *token = &line->token[t_num];
      token->start = i;
      token->is_symbol = 1;
      const char c = s[i];
      // The end characters must be sorted out before the tests below, because strchr() finds '\0'
      // at the end of its string.
      if (c == '\0' || c == '#' || c == ';') break;
      int length = 1;
      if (is_letter(c)) {
         while (is_letter(s[i + length]) || is_digit(s[i + length])) length++;
      } else if (is_digit(c) || c == '.') {
         length = get_num(i, token);
      } else if (c == '{') {
         length = get_complex(i, token);
      } else if (c == '*' && s[i + 1] == '*') {
         // Of the operators only "**" is joined; "<=" stays two tokens, and parse_range() counts
         // on that when it looks for "=" behind "<".
         length = 2;
      } else if (strchr("!%()*+,-/:<=[]", c) == nullptr) {
         stop_invalid_character(c);
      }
      token->length = length;
      i += length;
      t_num++;
   }
   LEXICAL_UNIT *end = &line->token[t_num];
   end->is_symbol = 1;
   end->start = i;
   end->length = 0;
   line->token_count = t_num;
   return t_num;
}

// ---- token predicates --------------------------------------------------------------

int equals(int t, const char *s) {
   if (!valid_token(t) || !line->token[t].is_symbol) return 0;
   const int n = line->token[t].length;
   return static_cast<int>(strlen(s)) == n && strncmp(token_text(t), s, n) == 0;
}

// A "$" in s marks how far the word may be shortened: "pl$ot" accepts pl, plo and plot, but
// neither p nor plott. A character that differs fails before and after the mark.
int almost_equals(int t, const char *s) {
   if (!valid_token(t) || !line->token[t].is_symbol) return 0;
   const int n = line->token[t].length;
   const char *text = token_text(t);
   int k = 0, j = 0;
   bool optional = false;
   for (; s[k] != '\0'; k++) {
      if (s[k] == '$') {
         optional = true;
         continue;
      }
      if (j == n) return optional;
      if (text[j++] != s[k]) return 0;
   }
   return j == n;
}

int isletter(int t) {
   return valid_token(t) && line->token[t].is_symbol && line->token[t].length > 0 &&
          is_letter(*token_text(t));
}

int isanumber(int t) { return valid_token(t) && !line->token[t].is_symbol; }
int isanumber_or_letter(int t) { return isanumber(t) || isletter(t); }

// A minus sign directly before a constant, a name, or either.
int isa_minus_number(int t) { return equals(t, "-") && isanumber(t + 1); }
int isa_minus_letter(int t) { return equals(t, "-") && isletter(t + 1); }
int isa_minus_number_or_letter(int t) { return equals(t, "-") && isanumber_or_letter(t + 1); }

// k is written only on a match. Slots without a name hold an empty string, so an empty s is
// refused first, or it would match one of them.
int var_name_on_ext_vars_list(const char *s, int *k) {
   if (ext_vars == nullptr || s[0] == '\0') return 0;
   for (int j = 0; j < 4; j++)
      if (strcmp(ext_vars->names[j], s) == 0) {
         *k = j;
         return 1;
      }
   return 0;
}

int var_name_on_dummy_list(const char *s, int n) {
   for (int k = 0; k < n && k < MAX_DUMMIES; k++)
      if (strcmp(c_dummy_var[k], s) == 0) return 1;
   return 0;
}

// parse_equation() stores one character per variable name, so longer names such as "t1" are
// ordinary names and may serve as range limits.
int is_ext_var(int t) {
   if (!isletter(t) || line->token[t].length != 1) return 0;
   const char name[2] = {*token_text(t), '\0'};
   int k;
   return var_name_on_ext_vars_list(name, &k);
}

int isavariabledef(int t) { return isletter(t) && equals(t + 1, "="); }

int isafunctiondef(int t) {
   if (!isletter(t) || !equals(t + 1, "(")) return 0;
   int p = t + 2;
   if (!isletter(p)) return 0;
   for (p++; equals(p, ","); p += 2)
      if (!isletter(p + 1)) return 0;
   return equals(p, ")") && equals(p + 1, "=");
}

int is_definition(int t) {
   if (isavariabledef(t) || isafunctiondef(t)) return 1;
   int n = 0;
   while (is_range_def(t, &n)) t += n;
   return isafunctiondef(t);
}

// ---- definition lines and statements ----------------------------------------------

int read_equation_strings(FILE *stream, char **text) {
   FREE(text, "equation");
   *text = static_cast<char *>(CALLOC(TEXT_SIZE, 1, "equation"));
   char read[TEXT_SIZE] = "";
   int counter = 1, total = 0;
   bool at_line_start = true;
   while (counter < MAX_LINES + 1) {
      char piece[LINE_SIZE] = "";
      const bool starts_line = at_line_start;
      // At the end of the input piece stays empty, but counter still rises, so the loop ends at
      // its limit and reports the missing ";;".
      if (fgets(piece, LINE_SIZE, stream) == nullptr) piece[0] = '\0';
      size_t n = strlen(piece);
      if (n > 0) at_line_start = piece[n - 1] == '\n';
      // Only a piece that starts a physical line can be a comment line.
      if (starts_line && piece[0] == '*') continue;
      counter++;
      char *p = piece;
      while (is_blank(*p)) p++;
      n = strlen(p);
      while (n > 0 && (p[n - 1] == '\n' || p[n - 1] == '\r')) p[--n] = '\0';
      const bool concluding = strstr(p, ";;") != nullptr;
      total += static_cast<int>(n);
      // The check must come before strcat(), which has none of its own: read takes 999 characters
      // and the closing zero.
      if (total > TEXT_SIZE - 1)
         ErrorTexts("Parser error: Definition too long: \n\t\t\t", read, "\n Please reformulate.");
      strcat(read, p);
      // Text behind the last ";" is dropped. Comments are removed only now, from the joined text,
      // because one may run over several lines.
      if (concluding) {
         *(strrchr(read, ';') + 1) = '\0';
         remove_comments(read, *text);
         return counter;
      }
   }
   ErrorTexts(total == 0 ? empty_definition : too_many_lines, "\n Read: '", read, "'");
}

// Compiles the statements in order up to the one ended by ";;" and returns the result of that one
// alone. For "a=1;b=a;;" the first round leaves pos at 4; the second finds ";" at 7 and 8 and is
// the last. All statements share one records object, which the result keeps.
_UD *read_ud(const char *text) {
   At_Records *records = static_cast<At_Records *>(CALLOC(1, sizeof(At_Records), "At_Records"));
   first_udf = nullptr;
   // The formula gets its own copy of udv_pi as the head of its list, so entries linked behind it
   // do not touch the shared one.
   first_udv = static_cast<UDVT_ENTRY *>(CALLOC(1, sizeof(UDVT_ENTRY), "UDVT_ENTRY"));
   *first_udv = udv_pi;
   first_udv->next = nullptr;
   for (int pos = 0;;) {
      release_statement();
      line = static_cast<_STATEMENT *>(CALLOC(1, sizeof(_STATEMENT), "line"));
      if (text[pos] == ';' || text[pos] == '\0')
         ErrorExit("*** Parser error: Error from the parser: \n \t\t\t Empty function definition found.");
      int end = pos;
      while (text[end] != '\0' && text[end] != ';') end++;
      // The ";" belongs to the statement text, where scanner() takes it as the end, and it counts
      // towards the length limit.
      const int length = end - pos + (text[end] == ';' ? 1 : 0);
      if (length > STATEMENT_SIZE - 1) {
         char first[STATEMENT_SIZE];
         memcpy(first, text + pos, STATEMENT_SIZE - 1);
         first[STATEMENT_SIZE - 1] = '\0';
         ErrorTexts(entry_error, "\n\t\t\t", first, "\n", "Statement too long.");
      }
      int start = pos;
      while (start < pos + length && is_blank(text[start])) start++;
      memcpy(line->text, text + start, pos + length - start);
      const int last = text[end] == ';' && text[end + 1] == ';';
      pos = text[end] == ';' ? end + 1 : end;
      scanner();
      c_token = 0;
      _UD *ud = nullptr;
      // A statement of blanks has no tokens and compiles to nothing. That passes in the middle of
      // a formula, but as the last statement it stops below for want of a result.
      if (line->token_count > 0) {
         ud = command(records, last);
         // Tokens left over mean that command() finished before it reached the ";".
         if (c_token < line->token_count)
            ErrorTextLineExit("*** Parser error: ';' expected in function definition entry:");
      }
      if (!last) {
         FREE(&ud, "UD");
         write_to_check("%s\n", line->text);
         continue;
      }
      if (ud == nullptr) ErrorTextLineExit("*** Parser error: Incorrect function definition entry:");
      write_to_check("%s;\n", line->text);
      const size_t n = strlen(text);
      ud->equation = static_cast<char *>(CALLOC(n + 1, 1, "equation"));
      memcpy(ud->equation, text, n);
      ud->at_records = records;
      release_statement();
      return ud;
   }
}

}   // namespace formula

using namespace formula;

// ext_vars must be filled before read_ud(), since the token predicates ask it while statements are
// compiled. Each formula needs a new table because the returned _UD keeps pointing to it.
_UD *parse_equation(FILE *stream, const char *name1, const char *name2, const char *name3,
                    const char *name4, int *no_lines) {
   static char *text = nullptr;
   if (stack == nullptr) init_ats_vars();
   equation = nullptr;   // the formula being read has no text yet
   forget_slot_variables();
   ext_vars = static_cast<_EXT_VARS *>(CALLOC(1, sizeof(_EXT_VARS), "EXT_VARS"));
   const char *names[4] = {name1, name2, name3, name4};
   for (int k = 0; k < 4; k++)
      if (names[k] != nullptr) ext_vars->names[k][0] = names[k][0];
   *no_lines = read_equation_strings(stream, &text);
   _UD *ud = read_ud(text);
   ud->ext_vars = ext_vars;
   return ud;
}

// The lines from `start` to the stream's present place; the stream ends
// where it was. -1 when the stream cannot go back.
static int lines_since(FILE *stream, long start) {
   const long end = ftell(stream);
   if (start < 0 || end < start || fseek(stream, start, SEEK_SET) != 0) return -1;
   // Reading from start to end also brings the stream back to its place. Each newline counts,
   // including those of "*" lines, which read_equation_strings() leaves out of its own count.
   int lines = 0;
   for (long k = start; k < end; k++) lines += fgetc(stream) == '\n';
   return lines;
}

_UD *read_formula_cards(_FFILE *input, const char *title, const char *name1, const char *name2,
                        const char *name3) {
   write_to_check("%s", title);
   int        no_lines = 0;
   const long start = ftell(input->stream);
   _UD       *formula = parse_equation(input->stream, name1, name2, name3, nullptr, &no_lines);
   const int  physical = lines_since(input->stream, start);
   // The physical count is preferred; no_lines serves only when the stream cannot go back, and it
   // does not include "*" lines.
   input->card_count += physical >= 0 ? physical : no_lines;
   return formula;
}
