// utility/ZDLIO.cpp
// The card reader's line reading, splitting, conversions and counted lists.
// One conversion kernel serves the single cards and the counted lists: the
// format letter says how the text is read, the destination's type how the
// value is stored. Every text the input supplies reaches the check stream
// through fputs, never as a printf format.
#include "utility/ZDLIO.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/input_check.h"

int    i1, i2, i3, i4, i5, i6, i7, i8, i9, i10, i11, i12;
double r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12;
char   STR[2001];

namespace ZDLIO {

FILE        *checkfout_ = nullptr;
char         BUF[LINE_LENGTH + 1];
char         line_[LINE_LENGTH + 1];
_CARD_FIELDS strs_ = {nullptr, 0, 0, nullptr, 0, 0};
char         fmt_[LINE_LENGTH + 1];
int          i_ = 0;

// Set by the element form of a counted list once the list is read, cleared by
// any other line read: a later element call without its list would otherwise
// hand out the fields of some other card.
static bool counted_list_pending = false;

bool no_check() { return true; }

void setCheckFile(FILE *stream) { checkfout_ = stream; }

static void write_plain(const char *text) {
   if (checkfout_ != nullptr && text != nullptr) fputs(text, checkfout_);
}

void readInputFileError(const _FFILE *file) { stop_with_card_error(checkfout_, file); }

// ---- lines and fields ------------------------------------------------------

static bool is_blank(char c) {
   return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// line_ from BUF: the line feed, then a carriage return, go; then white space
// at both ends.
static void trim_into_line() {
   size_t end = strlen(BUF);
   if (end > 0 && BUF[end - 1] == '\n') end--;
   if (end > 0 && BUF[end - 1] == '\r') end--;
   size_t begin = 0;
   while (begin < end && is_blank(BUF[begin])) begin++;
   while (end > begin && is_blank(BUF[end - 1])) end--;
   memcpy(line_, BUF + begin, end - begin);
   line_[end - begin] = '\0';
}

// The next line that is no comment, into BUF and line_. False at the end of
// the file; a failing stream stops the run.
static bool next_card_line(_FFILE *file) {
   counted_list_pending = false;
   if (file->stream == nullptr) stop_read_error(file);
   for (;;) {
      if (fgets(BUF, sizeof BUF, file->stream) == nullptr) {
         if (ferror(file->stream)) stop_read_error(file);
         BUF[0] = '\0';
         return false;
      }
      file->card_count++;
      trim_into_line();
      if (line_[0] != '*') return true;
   }
}

static bool is_comment_piece(const char *piece) {
   while (is_blank(*piece)) piece++;
   return *piece == '*';
}

int count_cards_ahead(_FFILE *file, int at_most) {
   FILE *stream = file->stream;
   if (stream == nullptr) stop_read_error(file);
   const long start = ftell(stream);
   if (start < 0) stop_read_error(file);
   char piece[sizeof BUF];
   int  no_cards = 0;
   while (no_cards < at_most && fgets(piece, sizeof piece, stream) != nullptr)
      if (!is_comment_piece(piece)) no_cards++;
   if (ferror(stream) || fseek(stream, start, SEEK_SET) != 0) stop_read_error(file);
   return no_cards;
}

bool cards_ahead_hold(_FFILE *file, long long needed) {
   if (needed <= 0) return true;
   if (needed > INT_MAX) return false;
   return count_cards_ahead(file, (int)needed) == (int)needed;
}

static void clear_fields() {
   strs_.no_fields = 0;
   strs_.text_used = 0;
}

static void make_room(size_t more_text) {
   if (strs_.no_fields == strs_.capacity) {
      strs_.capacity = strs_.capacity < 64 ? 64 : 2 * strs_.capacity;
      strs_.start = static_cast<size_t *>(
          REALLOC(strs_.start, strs_.capacity * sizeof(size_t), "card field starts"));
   }
   if (strs_.text_used + more_text > strs_.text_capacity) {
      size_t capacity = strs_.text_capacity < 4096 ? 4096 : 2 * strs_.text_capacity;
      if (capacity < strs_.text_used + more_text) capacity = strs_.text_used + more_text;
      strs_.text = static_cast<char *>(REALLOC(strs_.text, capacity, "card fields"));
      strs_.text_capacity = capacity;
   }
}

static void append_field(const char *text, size_t length) {
   make_room(length + 1);
   strs_.start[strs_.no_fields++] = strs_.text_used;
   memcpy(strs_.text + strs_.text_used, text, length);
   strs_.text[strs_.text_used + length] = '\0';
   strs_.text_used += length + 1;
}

// Appends the fields of line_ and gives their number. An empty line is one
// empty field.
static int split_line() {
   const char *c = line_;
   if (*c == '\0') {
      append_field(c, 0);
      return 1;
   }
   int no_fields = 0;
   while (*c != '\0') {
      const char *end = c;
      while (*end != '\0' && !is_blank(*end)) end++;
      append_field(c, end - c);
      no_fields++;
      while (*end != '\0' && is_blank(*end)) end++;
      c = end;
   }
   return no_fields;
}

static const char *field(int k) { return strs_.text + strs_.start[k]; }

// ---- format letters ----------------------------------------------------------

// A fault of the calling code rather than of the input: said on standard
// error and in the check file, so that it is not taken for a bad card.
[[noreturn]] static void stop_reader_misuse(const _FFILE *file, const char *what) {
   error_message("*** card reader: %s (card No.%d in file %s). Job stops.\n", what,
                 file->card_count, file->name);
   EXIT(1);
}

void _setfmt(const char *format) {
   i_ = 0;
   size_t no_letters = 0;
   for (const char *c = format ? format : ""; *c != '\0'; c++) {
      char letter = '\0';
      if (*c == 'd') letter = 'i';
      else if (*c == 'l' && c[1] == 'f') letter = 'd', c++;
      else if (*c == 'f') letter = 'f';
      else if (*c == 's') letter = 's';
      if (letter == '\0') continue;
      if (no_letters == sizeof fmt_ - 1) break;   // more than any card has fields
      fmt_[no_letters++] = letter;
   }
   fmt_[no_letters] = '\0';
}

// ---- conversion kernel -----------------------------------------------------

// Base 10 with strtol's leading blanks and sign; text after the number is
// ignored. No digit, or a value beyond 32 bits, fails.
static bool read_int(const char *text, double *value) {
   char *end;
   errno = 0;
   const long v = strtol(text, &end, 10);
   if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
   *value = (double)v;
   return true;
}

// strtod's forms (hexadecimal, inf, nan); no number, or a range error
// (overflow, or underflow such as 1e-400), fails.
static bool read_double(const char *text, double *value) {
   char *end;
   errno = 0;
   const double v = strtod(text, &end);
   if (end == text || errno == ERANGE) return false;
   *value = v;
   return true;
}

static bool read_float(const char *text, double *value) {
   char *end;
   errno = 0;
   const float v = strtof(text, &end);
   if (end == text || errno == ERANGE) return false;
   *value = v;
   return true;
}

static bool read_number(char letter, const char *text, double *value) {
   if (letter == 'i') return read_int(text, value);
   if (letter == 'd') return read_double(text, value);
   return read_float(text, value);
}

// Every int is exact in a double, so an int read goes through one. Into an
// int a value is cut toward zero, and one that no int holds fails rather
// than wraps.
static bool store(double value, int *destination) {
   if (!(value > (double)INT_MIN - 1.0 && value < (double)INT_MAX + 1.0)) return false;
   *destination = (int)value;
   return true;
}
static bool store(double value, double *destination) {
   *destination = value;
   return true;
}
static bool store(double value, float *destination) {
   if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) return false;
   *destination = (float)value;
   return true;
}

template <typename NUMBER>
static bool convert_number(char letter, const char *text, NUMBER *destination) {
   double value;
   return read_number(letter, text, &value) && store(value, destination);
}

// ---- the conversion chain ----------------------------------------------------

namespace detail {

void require_conversions(const _FFILE *file, int no_destinations) {
   const int no_letters_left = (int)strlen(fmt_) - i_;
   if (no_letters_left < no_destinations)
      stop_reader_misuse(file, "the format has fewer conversions than the card has destinations");
}

static char next_letter(const _FFILE *file) {
   if (i_ < 0 || i_ >= (int)strlen(fmt_))
      stop_reader_misuse(file, "the format has fewer conversions than the card has destinations");
   return fmt_[i_];
}

template <typename NUMBER>
static void convert_next_number(_FFILE *file, NUMBER *destination) {
   const char letter = next_letter(file);
   if (letter == 's') stop_reader_misuse(file, "a %s conversion has a number for destination");
   const char *text = i_ < strs_.no_fields ? field(i_) : "0";
   if (!convert_number(letter, text, destination)) readInputFileError(file);
   i_++;
}

void convert_next(_FFILE *file, int *destination) { convert_next_number(file, destination); }
void convert_next(_FFILE *file, double *destination) { convert_next_number(file, destination); }
void convert_next(_FFILE *file, float *destination) { convert_next_number(file, destination); }

// A text longer than its destination is a card error; nothing is written
// past the destination's capacity.
static void copy_text(const _FFILE *file, const char *text, _TEXT_DESTINATION destination) {
   const size_t length = strlen(text);
   if (destination.text == nullptr || length + 1 > destination.capacity) readInputFileError(file);
   memcpy(destination.text, text, length + 1);
}

void convert_next(_FFILE *file, _TEXT_DESTINATION destination) {
   if (next_letter(file) != 's')
      stop_reader_misuse(file, "a numeric conversion has a text for destination");
   copy_text(file, i_ < strs_.no_fields ? field(i_) : "", destination);
   i_++;
}

void run_check(const _FFILE *file, const _CARD_CHECK &check) {
   if (!check()) readInputFileError(file);
}

void read_card(_FFILE *file, const char *header) {
   write_plain(header);
   if (!next_card_line(file)) readInputFileError(file);
   write_plain(BUF);
   clear_fields();
   split_line();
}

}  // namespace detail

// ---- counted lists -----------------------------------------------------------

// Reads lines until the list holds exactly n values; each line is echoed.
// A line that is not the last must hold its required count exactly; in
// strict mode the last one may not hold more than per_line either.
static void collect_list(_FFILE *file, const char *header, int n, int per_line, int first_line,
                         bool strict = false) {
   write_plain(header);
   clear_fields();
   for (int line = 0;; line++) {
      if (!next_card_line(file)) readInputFileError(file);
      write_plain(BUF);
      const int on_this_line = split_line();
      if (strict && on_this_line > per_line) readInputFileError(file);
      if (strs_.no_fields == n) break;
      if (strs_.no_fields > n) readInputFileError(file);
      const int required = (line == 0 && first_line != 0) ? first_line : per_line;
      if (on_this_line != required) readInputFileError(file);
   }
   i_ = 0;
}

// Counted lists take "%d" or "%lf" and nothing else, widths included.
static char list_letter(const _FFILE *file, const char *format) {
   if (format != nullptr && strcmp(format, "%d") == 0) return 'i';
   if (format != nullptr && strcmp(format, "%lf") == 0) return 'd';
   readInputFileError(file);
}

template <typename NUMBER>
static bool read_list(_FFILE *file, const char *header, const char *format,
                      const _CARD_CHECK &check, int n, NUMBER *values, int per_line,
                      bool strict = false) {
   if (n <= 0) return true;
   collect_list(file, header, n, per_line, 0, strict);
   const char letter = list_letter(file, format);
   for (int k = 0; k < n; k++)
      if (!convert_number(letter, field(k), &values[k])) readInputFileError(file);
   detail::run_check(file, check);
   return true;
}

template <typename NUMBER>
static bool read_list_element(_FFILE *file, const char *header, const char *format,
                              const _CARD_CHECK &check, int n, int index, NUMBER *value,
                              int per_line, int first_line) {
   if (n <= 0) return true;
   if (index == 0) {
      collect_list(file, header, n, per_line, first_line);
      counted_list_pending = true;
   }
   if (!counted_list_pending || i_ >= strs_.no_fields)
      stop_reader_misuse(file, "a counted list is asked for more values than it was read with");
   const char letter = list_letter(file, format);
   if (!convert_number(letter, field(i_), value)) readInputFileError(file);
   i_++;
   detail::run_check(file, check);
   return true;
}

bool readNInputsFile(_FFILE *file, const char *header, const char *format, _CARD_CHECK check,
                     int n, int *values, int per_line) {
   return read_list(file, header, format, check, n, values, per_line);
}

bool readNInputsFile(_FFILE *file, const char *header, const char *format, _CARD_CHECK check,
                     int n, double *values, int per_line) {
   return read_list(file, header, format, check, n, values, per_line);
}

bool readNInputsFileStrict(_FFILE *file, const char *header, const char *format,
                           _CARD_CHECK check, int n, int *values, int per_line) {
   return read_list(file, header, format, check, n, values, per_line, true);
}

bool readNInputsFileStrict(_FFILE *file, const char *header, const char *format,
                           _CARD_CHECK check, int n, double *values, int per_line) {
   return read_list(file, header, format, check, n, values, per_line, true);
}

bool readNInputsFile(_FFILE *file, const char *header, const char *format, _CARD_CHECK check,
                     int n, int index, int &value, int per_line, int first_line) {
   return read_list_element(file, header, format, check, n, index, &value, per_line, first_line);
}

bool readNInputsFile(_FFILE *file, const char *header, const char *format, _CARD_CHECK check,
                     int n, int index, double &value, int per_line, int first_line) {
   return read_list_element(file, header, format, check, n, index, &value, per_line, first_line);
}

// ---- keyword and single-word cards ---------------------------------------------

bool readInputFileLine(_FFILE *file, _TEXT_DESTINATION first) {
   if (!next_card_line(file)) {
      write_plain("input is insufficient.\n");
      EXIT(1);
   }
   clear_fields();
   split_line();
   detail::copy_text(file, field(0), first);
   return true;
}

bool readInputFileSingleString(_FFILE *file, const char *header, _TEXT_DESTINATION value) {
   readInputFileLine(file, value);
   if (strs_.no_fields != 1) readInputFileError(file);
   write_plain(header);
   write_plain(value.text);
   write_plain("\n");
   return true;
}

}  // namespace ZDLIO
