// main/zendrel.cpp
// The road of a run: command line, signal handlers, phase clock, the run's
// files, the control input, and the close of the run's files.
#include "main/zendrel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "element/element.h"
#include "input/read_control_input.h"
#include "main/phases.h"
#include "mesh/temperature_korva.h"
#include "settings/run_settings.h"
#include "utility/ProcessManagement.h"
#include "utility/allocate.h"
#include "utility/clock.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/processor_load.h"
#include "utility/write_behind.h"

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

#ifdef ZENDREL_TEST_HOOKS
// The test build writes the settings the control input gave to the file
// that ZENDREL_TEST_SETTINGS_DUMP names, so end-to-end cases can compare
// them.
static void dump_settings_for_tests() {
   const char *name = getenv("ZENDREL_TEST_SETTINGS_DUMP");
   if (name == nullptr || *name == '\0') return;
   if (FILE *out = fopen(name, "w")) {
      dump_control_settings(out);
      fclose(out);
   }
}

// The test build also takes the machine's processor count from
// ZENDREL_TEST_PROCESSORS when it is set, so that a test can ask for a team
// larger than the cores it runs on and see that team.
static int processors_for_tests = 0;
static int given_processors() { return processors_for_tests; }
static void set_processors_for_tests() {
   const char *value = getenv("ZENDREL_TEST_PROCESSORS");
   if (value == nullptr || atoi(value) < 1) return;
   processors_for_tests = atoi(value);
   set_processor_count_provider(given_processors);
}
#else
static void dump_settings_for_tests() {}
static void set_processors_for_tests() {}
#endif

// Runs one phase, takes its time and reports its completion in check, also
// for a phase whose job switch is off. What the phase freed goes back to
// the system, so that the next phase's peak does not stack on top of it.
static void run_phase(void (*phase)(), const char *name, double *utime, double *stime) {
   phase();
   give_back_free_memory();
   CPU_timer(utime, stime);
   print_phase_completion(name, *utime, *stime);
}

int run_zendrel(int argc, char **argv) {
   read_command_line(argc, argv);
   setCatchErrorFunctions();
   double utime, stime;
   CPU_timer(&utime, &stime);   // the reference of the phase times
   open_files();
   initiallize_global_quantities();
   install_KORVA_temperature_reader();
   set_processors_for_tests();
   read_control_input();
   dump_settings_for_tests();
   ffile_post_set(post_data_file);
   run_phase(pre_processing, "Pre_processing", &utime_pre_processing, &stime_pre_processing);
   run_phase(make_system_matrices, "Make_system_matrices", &utime_make_system_matrices,
             &stime_make_system_matrices);
   run_phase(solve_equation, "Solve_equation", &utime_solve_equation, &stime_solve_equation);
   run_phase(post_processing, "Post_processing", &utime_post_processing, &stime_post_processing);
   free_gauss(global_gauss);
   wait_for_all_writers();   // a lost byte of a work file still fails the run
   close_files();
   clearProcessManagement(0);
   return 0;
}
