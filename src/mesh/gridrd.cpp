// mesh/gridrd.cpp
// One GRID line of a KORVA mesh read under its Fortran edit descriptor, as
// a Fortran formatted read of one record would read it: fixed columns,
// blanks inside numeric fields ignored, a record shorter than the format
// padded with blanks, implied decimals for reals written without a point,
// and the P scale factor for reals without an exponent. No Fortran runtime:
// the descriptor is compiled once into the columns of the four fields.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "mesh/KORVA_mesh.h"

namespace {

enum { DESCRIPTOR_LENGTH = 20, RECORD_LENGTH = 100, MAX_ITEMS = 64 };

// One edit descriptor after repeat counts are expanded.
struct _EDIT {
   char kind;   // 'I' integer, 'R' real, 'X' skip, 'P' scale factor
   int width;   // 'X': the count; 'P': the factor
   int decimals;
};

struct _EDIT_LIST {
   _EDIT item[MAX_ITEMS];
   int count;
};

struct _CURSOR {
   const char *at, *end;
};

void skip_blanks(_CURSOR *c) {
   while (c->at < c->end && *c->at == ' ') c->at++;
}

// A signed decimal count, or `fallback` when none stands here.
int read_count(_CURSOR *c, int fallback, bool *given) {
   skip_blanks(c);
   const char *start = c->at;
   if (c->at < c->end && (*c->at == '-' || *c->at == '+')) c->at++;
   long v = 0;
   bool digits = false;
   while (c->at < c->end && *c->at >= '0' && *c->at <= '9') {
      v = v * 10 + (*c->at++ - '0');
      if (v > 10000) v = 10001;   // no descriptor of a node line is that long
      digits = true;
   }
   if (!digits) {
      c->at = start;
      *given = false;
      return fallback;
   }
   *given = true;
   return *start == '-' ? -(int)v : (int)v;
}

bool append(_EDIT_LIST *list, const _EDIT &e) {
   if (list->count == MAX_ITEMS) return false;
   list->item[list->count++] = e;
   return true;
}

bool parse_group(_CURSOR *c, _EDIT_LIST *out);

// One item of a list: [r](group), [r]Iw[.m], [r]Ew.d[Ee], Dw.d, Fw.d, Gw.d,
// nX, kP. A P may be followed by its descriptor without a comma.
bool parse_item(_CURSOR *c, _EDIT_LIST *out) {
   bool given = false;
   const int repeat = read_count(c, 1, &given);
   skip_blanks(c);
   if (c->at >= c->end) return false;
   const char letter = (char)(*c->at | 0x20);
   if (*c->at == '(') {
      _EDIT_LIST group = {};
      if (repeat < 1 || !parse_group(c, &group)) return false;
      for (int r = 0; r < repeat; r++)
         for (int k = 0; k < group.count; k++)
            if (!append(out, group.item[k])) return false;
      return true;
   }
   c->at++;
   if (letter == 'x') return repeat >= 1 && append(out, {'X', repeat, 0});
   if (letter == 'p') {
      if (!given || !append(out, {'P', repeat, 0})) return false;
      skip_blanks(c);
      if (c->at < c->end && *c->at != ',' && *c->at != ')') return parse_item(c, out);
      return true;
   }
   if (repeat < 1) return false;
   const bool integer = letter == 'i';
   if (!integer && letter != 'e' && letter != 'd' && letter != 'f' && letter != 'g') return false;
   bool width_given = false;
   const int width = read_count(c, 0, &width_given);
   if (!width_given || width < 1) return false;
   int decimals = 0;
   skip_blanks(c);
   if (c->at < c->end && *c->at == '.') {
      c->at++;
      bool d_given = false;
      decimals = read_count(c, 0, &d_given);
      if (!d_given || decimals < 0) return false;
   } else if (!integer) {
      return false;   // a real descriptor needs its decimals
   }
   skip_blanks(c);
   if (letter == 'e' || letter == 'g') {   // an exponent width changes nothing on input
      if (c->at < c->end && (*c->at | 0x20) == 'e') {
         c->at++;
         bool e_given = false;
         read_count(c, 0, &e_given);
         if (!e_given) return false;
      }
   }
   for (int r = 0; r < repeat; r++)
      if (!append(out, {integer ? 'I' : 'R', width, decimals})) return false;
   return true;
}

bool parse_group(_CURSOR *c, _EDIT_LIST *out) {
   skip_blanks(c);
   if (c->at >= c->end || *c->at != '(') return false;
   c->at++;
   for (;;) {
      skip_blanks(c);
      if (c->at < c->end && *c->at == ')') {
         c->at++;
         return true;
      }
      if (!parse_item(c, out)) return false;
      skip_blanks(c);
      if (c->at >= c->end) return false;
      if (*c->at == ',')
         c->at++;
      else if (*c->at != ')')
         return false;
   }
}

// The field's characters with blanks taken out (at most the record's 100);
// false when it has none.
struct _FIELD_TEXT {
   char text[RECORD_LENGTH + 1];
   int length;
};

bool field_text(const char *record, int length, const _GRID_FIELD &f, _FIELD_TEXT *t) {
   t->length = 0;
   for (int k = f.column; k < f.column + f.width && k < length; k++)
      if (record[k] != ' ') t->text[t->length++] = record[k];
   t->text[t->length] = '\0';
   return t->length > 0;
}

bool parse_integer(const _FIELD_TEXT &t, int *out) {
   const char *p = t.text;
   if (*p == '+' || *p == '-') p++;
   if (*p == '\0') return false;
   for (const char *q = p; *q != '\0'; q++)
      if (*q < '0' || *q > '9') return false;
   errno = 0;
   const long v = strtol(t.text, nullptr, 10);
   if (errno != 0 || v < INT_MIN || v > INT_MAX) return false;
   *out = (int)v;
   return true;
}

// sign? digits [. digits] [exponent], with at least one digit; the exponent
// is a letter E, D or Q with an optional sign, or a sign alone, then digits.
// The digits go to strtod with the decimal exponent worked out here, so the
// value is the correctly rounded one.
bool parse_real(const _FIELD_TEXT &t, const _GRID_FIELD &f, double *out) {
   const char *p = t.text;
   bool negative = false;
   if (*p == '+' || *p == '-') negative = *p++ == '-';
   char digits[RECORD_LENGTH + 32];
   int no_digits = 0;
   long exponent10 = 0;
   bool point = false;
   for (; *p != '\0'; p++) {
      if (*p >= '0' && *p <= '9') {
         digits[no_digits++] = *p;
         if (point) exponent10--;
      } else if (*p == '.' && !point) {
         point = true;
      } else {
         break;
      }
   }
   if (no_digits == 0) return false;
   bool has_exponent = false;
   if (*p != '\0') {
      const char e = (char)(*p | 0x20);
      if (e == 'e' || e == 'd' || e == 'q')
         p++;
      else if (*p != '+' && *p != '-')
         return false;
      bool exponent_negative = false;
      if (*p == '+' || *p == '-') exponent_negative = *p++ == '-';
      if (*p == '\0') return false;
      long e_value = 0;
      for (; *p != '\0'; p++) {
         if (*p < '0' || *p > '9') return false;
         if (e_value < 100000) e_value = e_value * 10 + (*p - '0');
      }
      exponent10 += exponent_negative ? -e_value : e_value;
      has_exponent = true;
   }
   if (!point) exponent10 -= f.decimals;
   if (!has_exponent) exponent10 -= f.scale;
   snprintf(digits + no_digits, sizeof digits - (size_t)no_digits, "e%ld", exponent10);
   const double v = strtod(digits, nullptr);
   *out = negative ? -v : v;
   return true;
}

}   // namespace

int compile_grid_format(const char *descriptor, _GRID_FORMAT *format) {
   const size_t length = strnlen(descriptor, DESCRIPTOR_LENGTH);
   _CURSOR c = {descriptor, descriptor + length};
   _EDIT_LIST list = {};
   if (!parse_group(&c, &list)) return 1;
   int column = 0, scale = 0, field = 0;
   for (int k = 0; k < list.count && field < 4; k++) {
      const _EDIT &e = list.item[k];
      if (e.kind == 'X') {
         column += e.width;
      } else if (e.kind == 'P') {
         scale = e.width;
      } else {
         // The node number comes first, then the three coordinates.
         if ((e.kind == 'I') != (field == 0)) return 1;
         format->field[field++] = {column, e.width, e.decimals, scale};
         column += e.width;
      }
   }
   return field == 4 ? 0 : 1;
}

int read_grid_line(const _GRID_FORMAT *format, const char *line, int *number, double *x, double *y,
                   double *z) {
   int length = (int)strnlen(line, RECORD_LENGTH);
   while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) length--;
   _FIELD_TEXT text;
   int n = 0;
   if (field_text(line, length, format->field[0], &text) && !parse_integer(text, &n)) return 1;
   double v[3] = {0.0, 0.0, 0.0};
   for (int k = 0; k < 3; k++)
      if (field_text(line, length, format->field[k + 1], &text) &&
          !parse_real(text, format->field[k + 1], &v[k]))
         return 1;
   *number = n;
   *x = v[0];
   *y = v[1];
   *z = v[2];
   return 0;
}

int gridrd_(const char *line, const char *descriptor, int *number, double *x, double *y,
            double *z) {
   _GRID_FORMAT format;
   if (compile_grid_format(descriptor, &format) != 0) return 1;
   return read_grid_line(&format, line, number, x, y, z);
}
