// main/zendrel.cpp
// The road of a run: command line, signal handlers, phase clock, the run's
// files, the control input, and the close of the run's files.
#include "main/zendrel.h"

#include <cstring>

#include "io/files.h"
#include "io/read_control_input.h"
#include "utility/ProcessManagement.h"
#include "utility/clock.h"
#include "utility/exit.h"

// The value of an option; never read past the argument list.
static const char *option_value(int argc, char **argv, int *k) {
   if (*k + 1 >= argc) {
      error_message("****  option %s needs a value **** \n", argv[*k]);
      EXIT(1);
   }
   return argv[++*k];
}

void read_command_line(int argc, char **argv) {
   for (int k = 1; k < argc; k++) {
      const char *argument = argv[k];
      if (strncmp(argument, "-a", 2) == 0) option_value(argc, argv, &k);
      else if (strncmp(argument, "-m", 2) == 0) continue;
      else if (strncmp(argument, "-d", 2) == 0) run_directory = option_value(argc, argv, &k);
      else if (strncmp(argument, "-f", 2) == 0) name_control_input = option_value(argc, argv, &k);
      // -b, -z and anything else change nothing
   }
}

int run_zendrel(int argc, char **argv) {
   read_command_line(argc, argv);
   setCatchErrorFunctions();
   double utime, stime;
   CPU_timer(&utime, &stime);   // the reference of the phase times
   open_files();
   read_control_input();
   close_files();
   clearProcessManagement(0);
   return 0;
}
