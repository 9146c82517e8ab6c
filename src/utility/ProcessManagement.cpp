// utility/ProcessManagement.cpp
// The fatal-signal handler may interrupt anything, stdio included, so it
// writes its fixed texts with write(2) alone and leaves with _exit: the check
// file is line-buffered, so no finished line is lost by not flushing it.
#include "utility/ProcessManagement.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "utility/files.h"

static void write_text(int descriptor, const char *text) {
   size_t left = strlen(text);
   while (left > 0) {
      const ssize_t written = write(descriptor, text, left);
      if (written <= 0) return;
      text += written;
      left -= (size_t)written;
   }
}

// Decimal text of a small non-negative number, without stdio.
static void decimal_text(int value, char *out) {
   char reversed[16];
   int n = 0;
   do {
      reversed[n++] = (char)('0' + value % 10);
      value /= 10;
   } while (value > 0 && n < 15);
   for (int k = 0; k < n; k++) out[k] = reversed[n - 1 - k];
   out[n] = '\0';
}

void terminate(int signal_number) {
   char number[16];
   decimal_text(signal_number < 0 ? 0 : signal_number, number);
   write_text(STDOUT_FILENO, "TERMINATED NO=");
   write_text(STDOUT_FILENO, number);
   write_text(STDOUT_FILENO, "\n");
   static const char exception_line[] = "exception error occured!! no.= -1\n";
   write_text(STDERR_FILENO, exception_line);
   const int check = check_descriptor;
   if (check >= 0) write_text(check, exception_line);
   write_text(STDOUT_FILENO, "job is finished\n");
   _exit(255);
}

static void signal_handler(int signal_number) { terminate(signal_number); }

void setCatchErrorFunctions() {
   static const struct {
      int signal_number;
      const char *failure;
   } fatal_signals[] = {
      {SIGTERM, "ERROR signal(SIGTERM)"}, {SIGINT, "ERROR signal(SIGINT)"},
      {SIGSEGV, "ERROR signal(SIGSEGV)"}, {SIGABRT, "ERROR signal(SIGABRT)"},
      {SIGFPE, "ERROR signal(SIGFPE)"},
   };
   struct sigaction action;
   memset(&action, 0, sizeof action);
   action.sa_handler = signal_handler;
   sigemptyset(&action.sa_mask);
   for (const auto &s : fatal_signals)
      if (sigaction(s.signal_number, &action, nullptr) != 0) fputs(s.failure, stdout);
}
