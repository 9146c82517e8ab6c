// main/main.cpp
// The executable: everything it does lives in the library.
#include "main/zendrel.h"
#include "utility/allocate.h"
#include "utility/processor_load.h"
#include "utility/runtime_start.h"

int main(int argc, char **argv) {
   settle_runtime_start(argv);   // before anything runs in parallel
   keep_freed_memory();
   start_processor_load_interval();
   return run_zendrel(argc, argv);
}

#ifdef __SANITIZE_ADDRESS__
// The sanitized build: an undefined-behaviour report ends the run with a
// status of its own, never the 1 of an orderly stop, and shows its stack.
// UBSAN_OPTIONS still overrides.
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:exitcode=87"; }
#endif
