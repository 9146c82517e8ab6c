// utility/ZDLIO.h
// The card reader: the lexical layer of every text input. A card is one line
// (at most 2000 characters; a longer line arrives as several cards) of
// blank-separated fields. The reader skips comment lines (a '*' first after
// trimming), counts every line it reads in the file's card_count, writes the
// program's header and the user's raw line to the check stream as plain text,
// converts the fields by a scanf-like format into the caller's destinations
// and runs the card's check.
//
// Every fault of a card -- a field that does not convert, a number out of
// range, a text longer than its destination, a failed check, the end of the
// file -- stops the run with "Error in card No.%d in file %s\n Job stops.\n"
// in the check stream. So the readers never go on with half a card, and the
// bool results are true whenever they return.
//
// A format with fewer conversions than destinations, or a conversion that
// does not suit its destination ('s' into a number, a number into a text),
// is a fault of the calling code, not of the input: it stops the run with a
// message on standard error and in the check file, and nothing is read out
// of range.
#ifndef ZENDREL_UTILITY_ZDLIO_H
#define ZENDREL_UTILITY_ZDLIO_H

#include <cstddef>
#include <cstdio>
#include <type_traits>

struct _FFILE;

// Shared reading temporaries: most readers convert a card into these and copy
// the values into their own records. They keep the last card's values until
// the next card overwrites them.
extern int    i1, i2, i3, i4, i5, i6, i7, i8, i9, i10, i11, i12;
extern double r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12;
extern char   STR[2001];

namespace ZDLIO {

const int LINE_LENGTH = 2000;   // characters of one card, without the terminator

// A "%s" destination: where the text goes and how many chars fit there,
// terminator included. A char array passed by name carries its own size;
// memory from CALLOC comes in through text_destination.
struct _TEXT_DESTINATION {
   char  *text;
   size_t capacity;
};
inline _TEXT_DESTINATION text_destination(char *text, size_t capacity) { return {text, capacity}; }

// A card's check: a predicate without arguments that looks at the
// destinations after conversion and says whether the card is valid. Made from
// a function or a lambda; it only refers to the callable, which must outlive
// the call it is passed to (a lambda written in the call does).
class _CARD_CHECK {
 public:
   _CARD_CHECK(bool (*function)()) : callable_(nullptr), function_(function), call_(nullptr) {}
   template <typename CALLABLE,
             typename = std::enable_if_t<std::is_invocable_r_v<bool, const CALLABLE &> &&
                                         !std::is_function_v<CALLABLE> &&
                                         !std::is_same_v<CALLABLE, _CARD_CHECK>>>
   _CARD_CHECK(const CALLABLE &callable)
       : callable_(&callable), function_(nullptr), call_(&call<CALLABLE>) {}
   bool operator()() const { return function_ != nullptr ? function_() : call_(callable_); }

 private:
   template <typename CALLABLE>
   static bool call(const void *callable) {
      return (*static_cast<const CALLABLE *>(callable))();
   }
   const void *callable_;
   bool (*function_)();
   bool (*call_)(const void *);
};

// The check of a card that any value may pass.
bool no_check();

// The fields of the current card, or all values of the current counted list:
// field k is the text at text + start[k]. Grown through the labelled
// allocator and kept for the whole run.
struct _CARD_FIELDS {
   char   *text;            // the fields one after another, each with its terminator
   size_t  text_used;       // chars
   size_t  text_capacity;   // chars
   size_t *start;           // offset of each field in text
   int     no_fields;
   int     capacity;        // entries of start
};

// The reader's state, one set for the whole process. Callers read BUF (to
// echo a keyword-led card themselves) and write to checkfout_; the rest is
// the reader's own and described here only so that a reader of this header
// knows what a card leaves behind.
extern FILE        *checkfout_;             // headers, echoes and card errors go here
extern char         BUF[LINE_LENGTH + 1];   // the last line as read, line end included
extern char         line_[LINE_LENGTH + 1]; // the same without line end, trimmed
extern _CARD_FIELDS strs_;
extern char         fmt_[LINE_LENGTH + 1];  // one letter per conversion: i, d, f or s
extern int          i_;                     // the next field, and the next letter, to use

void setCheckFile(FILE *stream);   // null: headers and echoes are dropped

// Takes the conversion letters of a format: 'd' gives i (so "%ld" too), "lf"
// gives d, 'f' gives f, 's' gives s, widths and other characters nothing.
// Starts the conversion at the first field of the current card.
void _setfmt(const char *format);

// "Error in card No.%d in file %s\n Job stops.\n" to standard error and the
// check stream with the file's card_count and name, then EXIT(1).
[[noreturn]] void readInputFileError(const _FFILE *file);

// The cards (lines that are no comment, in the reader's pieces) from the
// current position of file on, counted up to at_most; the position is left
// where it was. A count read from a card is held against it before it sizes
// anything, so that an absurd count stops at its card instead of asking for
// the memory first.
int count_cards_ahead(_FFILE *file, int at_most);

// True when at least `needed` cards lie ahead (always for needed <= 0). The
// need is a long long so that a product or sum of counts is held before it
// can overflow; a need beyond the int range is never met.
bool cards_ahead_hold(_FFILE *file, long long needed);

// The cards a counted list of n values takes at per_line values a card.
inline long long cards_of_list(long long n, int per_line) {
   return n <= 0 ? 0 : (n + per_line - 1) / per_line;
}

namespace detail {
// The links of the conversion chain, one per destination kind; callers use
// readInputFile and _readInputFile. A char* without its capacity has no link.
void require_conversions(const _FFILE *file, int no_destinations);
void convert_next(_FFILE *file, int *destination);
void convert_next(_FFILE *file, double *destination);
void convert_next(_FFILE *file, float *destination);
void convert_next(_FFILE *file, _TEXT_DESTINATION destination);
template <size_t N>
void convert_next(_FFILE *file, char (&destination)[N]) {
   convert_next(file, _TEXT_DESTINATION{destination, N});
}
template <size_t N>
void convert_next(_FFILE *file, char (*destination)[N]) {
   convert_next(file, _TEXT_DESTINATION{*destination, N});
}
void run_check(const _FFILE *file, const _CARD_CHECK &check);
void read_card(_FFILE *file, const char *header);

template <typename T>
constexpr bool is_check = std::is_invocable_r_v<bool, const std::remove_reference_t<T> &>;
}  // namespace detail

// Converts the fields of the card already read, from the field _setfmt (or
// the last conversion) left off, into the destinations (int*, double*, float*,
// a char array or a _TEXT_DESTINATION) and runs the check. A keyword-led
// reader that has read the card with readInputFileLine, written the header
// and BUF itself and called _setfmt comes here; header and format are not
// used again. A field missing at the end of the card reads as "0" (a text as
// empty); fields beyond the destinations are ignored.
template <typename... DESTINATIONS>
bool _readInputFile(_FFILE *file, const char * /*header*/, const char * /*format*/,
                    _CARD_CHECK check, DESTINATIONS &&...destinations) {
   static_assert(sizeof...(DESTINATIONS) >= 1, "a card has at least one destination");
   detail::require_conversions(file, (int)sizeof...(DESTINATIONS));
   (detail::convert_next(file, destinations), ...);   // left to right: field k into destination k
   detail::run_check(file, check);
   return true;
}

// Reads one card: writes the header (unless empty), reads the next card line
// with comments skipped, echoes it as read, and converts field k by the k-th
// conversion of the format into the k-th destination, then runs the check.
//    readInputFile(input, "* NO_TURNS * RADIUS *\n", "%d %lf",
//                  [&] { return i1 > 0 && r1 > 0.0; }, &i1, &r1);
template <typename... DESTINATIONS>
bool readInputFile(_FFILE *file, const char *header, const char *format, _CARD_CHECK check,
                   DESTINATIONS &&...destinations) {
   static_assert(sizeof...(DESTINATIONS) >= 1, "a card has at least one destination");
   detail::read_card(file, header);
   _setfmt(format);
   return _readInputFile(file, header, format, check, destinations...);
}

// The same for a card without a check:
//    readInputFile(input, "* NAME * SCALE *\n", "%s %lf", name, &scale);
template <typename FIRST, typename... REST,
          typename = std::enable_if_t<!detail::is_check<FIRST>>>
bool readInputFile(_FFILE *file, const char *header, const char *format, FIRST &&first,
                   REST &&...rest) {
   return readInputFile(file, header, format, _CARD_CHECK(no_check), first, rest...);
}
template <typename FIRST, typename... REST,
          typename = std::enable_if_t<!detail::is_check<FIRST>>>
bool _readInputFile(_FFILE *file, const char *header, const char *format, FIRST &&first,
                    REST &&...rest) {
   return _readInputFile(file, header, format, _CARD_CHECK(no_check), first, rest...);
}

// Counted list, list form: reads n values (format exactly "%d" or "%lf") into
// values[0..n-1]. Every line before the one that completes the list holds
// exactly per_line values; the completing line brings the total to exactly
// n, so one line with all n values passes too. Each line is echoed. "%d"
// values stored in a double array become that double; "%lf" values stored in
// an int array are truncated toward zero (a value beyond the int range is a
// card error). The check runs once, after the whole list. n <= 0 reads
// nothing and writes no header.
//    readNInputsFile(input, "* XS *\n", "%lf", ZDLIO::no_check, no_points, xs, 10);
bool readNInputsFile(_FFILE *file, const char *header, const char *format, _CARD_CHECK check,
                     int n, int *values, int per_line);
bool readNInputsFile(_FFILE *file, const char *header, const char *format, _CARD_CHECK check,
                     int n, double *values, int per_line);

// Counted list, strict form: as the list form, but no line may hold more
// than per_line values, the last one included.
bool readNInputsFileStrict(_FFILE *file, const char *header, const char *format,
                           _CARD_CHECK check, int n, int *values, int per_line);
bool readNInputsFileStrict(_FFILE *file, const char *header, const char *format,
                           _CARD_CHECK check, int n, double *values, int per_line);

// Counted list, element form: the call with index 0 reads the whole list (the
// first line holds first_line values when that is not 0, else per_line), and
// every call, index 0 included, hands out the next value and runs the check
// on it. Call with index 0, 1, ..., n-1 and read no other card in between.
bool readNInputsFile(_FFILE *file, const char *header, const char *format, _CARD_CHECK check,
                     int n, int index, int &value, int per_line, int first_line);
bool readNInputsFile(_FFILE *file, const char *header, const char *format, _CARD_CHECK check,
                     int n, int index, double &value, int per_line, int first_line);

// Reads the next card (comments skipped) without echo or conversion and
// copies its first field into first. At the end of the file it writes
// "input is insufficient.\n" to the check stream and stops the run.
bool readInputFileLine(_FFILE *file, _TEXT_DESTINATION first);
template <size_t N>
bool readInputFileLine(_FFILE *file, char (&first)[N]) {
   return readInputFileLine(file, _TEXT_DESTINATION{first, N});
}

// Reads a card that must hold exactly one field into value, then writes the
// header (unless empty), the field and a line feed to the check stream.
bool readInputFileSingleString(_FFILE *file, const char *header, _TEXT_DESTINATION value);
template <size_t N>
bool readInputFileSingleString(_FFILE *file, const char *header, char (&value)[N]) {
   return readInputFileSingleString(file, header, _TEXT_DESTINATION{value, N});
}

}  // namespace ZDLIO

#endif
