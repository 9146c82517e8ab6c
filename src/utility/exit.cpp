// utility/exit.cpp
// The orderly stop and the end-of-run report. EXIT closes the control input,
// the check file and the allocation log itself; every other stream is flushed
// and closed by the C library's exit.
#include "utility/exit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "utility/files.h"

void clearProcessManagement(int code) {
   if (code != 0) error_message("exception error occured!! no.= %d\n", code);
   fputs("job is finished\n", stdout);
}

void EXIT(int code) {
   clearProcessManagement(code);
   ffile_close_quietly(ffile_control_input);
   ffile_close_quietly(ffile_check);
   ffile_close_quietly(&ffile_alloc_out);
   std::exit(code);
}

void EXIT_WITH_DETAILED_MESSAGE(int code, const char * /*text*/) { EXIT(code); }

void cpp_messageContinue(const char * /*text*/) {}

void error_message(const char *format, ...) {
   va_list to_stderr;
   va_start(to_stderr, format);
   vfprintf(stderr, format, to_stderr);
   va_end(to_stderr);

   FILE *check = check_stream();
   if (check == nullptr) return;
   va_list to_check;
   va_start(to_check, format);
   vfprintf(check, format, to_check);
   va_end(to_check);
}

void stop_combination(const char *first, const char *second) {
   error_message("*** %s cannot be combined with %s. Job stops.\n", first, second);
   EXIT(1);
}

void stop_internal_error(const char *what) {
   error_message("*** internal error: %s. Job stops.\n", what);
   EXIT(1);
}

void stop_damaged_file(const char *file_name, const char *what_is_wrong) {
   error_message("****  file %s is damaged (%s). Job stops. ****\n", file_name, what_is_wrong);
   EXIT(1);
}
