// io/read_control_input.cpp
// Opens the control input named on the command line. No card of it is
// understood yet: an input without cards is a run with nothing to do, and
// an input with cards stops the run rather than being silently ignored.
#include "io/read_control_input.h"

#include <cctype>
#include <cstdio>

#include "io/files.h"
#include "utility/exit.h"

_JOB_TASK     job_task = {0, 0, 0, 0};
TIME_CONTROLS time_controls;

static bool has_content(FILE *input) {
   int c;
   while ((c = fgetc(input)) != EOF)
      if (!isspace(c)) return true;
   return false;
}

void read_control_input() {
   FILE *input = ffile_open(ffile_control_input, "r");
   if (has_content(input)) stop_not_built("the control input");
   ffile_close(ffile_control_input);
}
