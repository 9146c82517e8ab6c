// utility/input_check.h
// Small helpers of the readers of text cards: the on/off test of switch
// fields, the start and end lines of a text file in the check file, a line
// reader that passes over comment lines, the end-of-file test and the
// card-error stop of readers that count their cards themselves.
#ifndef ZENDREL_UTILITY_INPUT_CHECK_H
#define ZENDREL_UTILITY_INPUT_CHECK_H

#include <cstdio>

struct _FFILE;

int isswitch(int v);   // 1 when v is 0 or 1

// Sets f's card_count to 0 and writes "* File <name> start. *" to the check file.
void text_file_read_start(_FFILE *f);
// Writes "* File <name> end *  <n> cards are read." to the check file and flushes it.
void text_file_read_end(const _FFILE *f);

// fgets that reads on past every line whose first character is '*' (the
// whole line, however long); null at the end of the file.
char *FGETS(char *line, int size, FILE *stream);

int text_file_eof(const _FFILE *f);   // 1 when f's stream has met the end of its file

// "Error in card No.%d in file %s\n Job stops.\n" with f's card_count and name
// to standard error and the check file, then EXIT(1).
[[noreturn]] void card_error(const _FFILE *f);
// The same message to standard error and to the given stream (when it is
// not null), then EXIT(1).
[[noreturn]] void stop_with_card_error(FILE *stream, const _FFILE *f);

#endif
