// utility/strings.h
// Text helpers for keywords and numbers of the input and mesh files:
// case-blind comparison, a digits-only integer test, word scanners that
// remember where they stopped, and a number reader that accepts the D and
// letterless exponents and inner blanks of fixed-column foreign files.
#ifndef ZENDREL_UTILITY_STRINGS_H
#define ZENDREL_UTILITY_STRINGS_H

#include <cstddef>

struct _FFILE;

int  equal_string(const char *a, const char *b);
int  equal_n_string(const char *a, const char *b, int n);
long isinteger(const char *s);   // 0 unless s is non-empty decimal digits that fit a long

// The next blank-separated word of line into word (at most word_capacity - 1
// characters are kept; a longer word is cut). restart != 0 starts at the
// beginning of line. 1 when a word was found, 0 at the end of the line
// (get_next_string also stops at a line end; get_next_string2 treats line
// ends as blanks).
int get_next_string(_FFILE *unused, int restart, const char *line, char *word,
                    size_t word_capacity);
int get_next_string2(int restart, const char *line, char *word, size_t word_capacity);

// The first word of the line, at most four characters ("" for a blank
// line): the step and block keywords of the text result files.
void keyword_of(const char *line, char keyword[5]);

const char *my_itoa(int v);   // a shared static buffer, overwritten by the next call
double      my_atof(const char *s);
int         chomp(const char *from, char *to);

#endif
