// utility/strings.cpp
#include "utility/strings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Compares, scans and converts the text of input lines. Both comparisons go through same_letter,
// whose casts keep negative char values out of toupper, where they are undefined. The two word
// scanners share scan_word but each has its own static position, so a scan begins with restart
// nonzero, and two scans by the same scanner cannot be interleaved or run in different threads.
static int same_letter(char a, char b) {
   return toupper((unsigned char)a) == toupper((unsigned char)b);
}

int equal_string(const char *a, const char *b) {
   for (; *a != '\0' && *b != '\0'; a++, b++)
      if (!same_letter(*a, *b)) return 0;
   // At least one string has ended here, so only two terminators match: "ab" against "abc" gives
   // 0.
   return *a == *b;
}

// Stops at a common end, so neither string is read past its terminator; n of 0 or less counts as
// equal.
int equal_n_string(const char *a, const char *b, int n) {
   for (int k = 0; k < n; k++) {
      if (!same_letter(a[k], b[k])) return 0;
      if (a[k] == '\0') return 1;   // both ended at the same place
   }
   return 1;
}

// Signs and blanks are refused, so "-5" gives 0. The text "0" gives 0 as well, so the result
// cannot tell it from a refusal.
long isinteger(const char *s) {
   if (*s == '\0') return 0;
   for (const char *c = s; *c != '\0'; c++)
      if (!isdigit((unsigned char)*c)) return 0;
   // strtol leaves errno alone on success, so an old ERANGE would otherwise discard a good value.
   errno = 0;
   const long value = strtol(s, nullptr, 10);
   return errno == ERANGE ? 0 : value;
}

// The shared scan of both word scanners; stop_at_line_end separates them.
static int scan_word(const char **position, int restart, const char *line, char *word,
                     size_t word_capacity, bool stop_at_line_end) {
   const char *c = restart ? line : *position;
   if (c == nullptr) return 0;
   for (; *c != '\0' && isspace((unsigned char)*c); c++)
      if (stop_at_line_end && (*c == '\r' || *c == '\n')) break;
   if (*c == '\0' || (stop_at_line_end && (*c == '\r' || *c == '\n'))) {
      *position = c;
      // word is left untouched, and the saved position stays at the end, so calling again without
      // restart gives 0 again.
      return 0;
   }
   size_t length = 0;
   // The rest of a cut word is consumed: with capacity 5, "material next" stores "mate" and the
   // next call finds "next".
   for (; *c != '\0' && !isspace((unsigned char)*c); c++)
      if (length + 1 < word_capacity) word[length++] = *c;
   if (word_capacity > 0) word[length] = '\0';
   *position = c;
   return 1;
}

int get_next_string(_FFILE * /*unused*/, int restart, const char *line, char *word,
                    size_t word_capacity) {
   static const char *position = nullptr;
   return scan_word(&position, restart, line, word, word_capacity, true);
}

int get_next_string2(int restart, const char *line, char *word, size_t word_capacity) {
   static const char *position = nullptr;
   return scan_word(&position, restart, line, word, word_capacity, false);
}

const char *my_itoa(int v) {
   static char text[32];
   snprintf(text, sizeof text, "%d", v);
   return text;
}

// Rewrites the tolerant number forms into one strtod reads: blanks go, D
// becomes E, and a sign inside the mantissa gains the E it stands for
// ("1.5-3" is 1.5E-3).
double my_atof(const char *s) {
   std::string text;
   bool exponent_begun = false;
   for (const char *c = s; *c != '\0'; c++) {
      if (*c == ' ') continue;
      if (*c == 'E' || *c == 'e') {
         exponent_begun = true;
         text += *c;
      } else if (*c == 'D' || *c == 'd') {
         exponent_begun = true;
         text += 'E';
      } else if ((*c == '+' || *c == '-') && !text.empty() && !exponent_begun) {
         // A leading sign is not caught, since text is still empty: "-1.5-3" becomes "-1.5E-3".
         text += 'E';
         text += *c;
      } else {
         text += *c;
      }
   }
   return strtod(text.c_str(), nullptr);
}

int chomp(const char *from, char *to) {
   const size_t length = strcspn(from, "\r\n");
   memmove(to, from, length);   // from and to may be the same buffer
   // to needs room for the kept characters and this terminator.
   to[length] = '\0';
   return !(from[0] == '\0' || from[0] == '\n');
}

void keyword_of(const char *line, char keyword[5]) {
   const char *p = line;
   while (*p == ' ' || *p == '\t') p++;
   // Stops at four characters, leaving keyword[4] for the terminator: "  nodes 5" gives "node".
   int n = 0;
   while (n < 4 && p[n] != '\0' && p[n] != ' ' && p[n] != '\t' && p[n] != '\n' && p[n] != '\r') {
      keyword[n] = p[n];
      n++;
   }
   keyword[n] = '\0';
}
