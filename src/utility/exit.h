// utility/exit.h
// The one door out of the program. Every stop, fatal or normal, ends in
// EXIT (or, for a normal run, in clearProcessManagement(0) after the files are
// closed), so the end-of-run report and the closing of the control input and
// the check file happen on every path.
#ifndef ZENDREL_UTILITY_EXIT_H
#define ZENDREL_UTILITY_EXIT_H

[[noreturn]] void EXIT(int code);
// The text is not printed: a caller that wants it seen prints it first.
[[noreturn]] void EXIT_WITH_DETAILED_MESSAGE(int code, const char *text);
void clearProcessManagement(int code);
void cpp_messageContinue(const char *text);

// Writes a program-given message to standard error and, when the check file
// is open, to the check file. Input text only ever goes in through %s.
void error_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Two inputs that each run alone but have no sound meaning together: both
// are named as the user wrote them ("MOTION 2", "TP_EEC"), before any work
// file is written.
[[noreturn]] void stop_combination(const char *first, const char *second);

// A state a correct run never reaches: a fault of this program, not of the
// input. Says what was found so the report can be acted on.
[[noreturn]] void stop_internal_error(const char *what);

// A binary work file whose counts, indices or length do not fit this run.
[[noreturn]] void stop_damaged_file(const char *file_name, const char *what_is_wrong);

#endif
