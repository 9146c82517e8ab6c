// utility/thread_wait.cpp
// The wait policy of the threads, chosen before the OpenMP runtime loads;
// see the header.
#include "utility/thread_wait.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char *const thread_wait_marker = "ZENDREL_THREAD_WAIT_CHOSEN";

// An empty value is no choice: the runtime ignores it too.
static const char *set_value(const char *name) {
   const char *value = getenv(name);
   return value != nullptr && *value != '\0' ? value : nullptr;
}

void settle_thread_wait(char **argv) {
   if (set_value("OMP_WAIT_POLICY") != nullptr || set_value("GOMP_SPINCOUNT") != nullptr) return;
   if (set_value(thread_wait_marker) != nullptr) return;   // started once already: never loop
   // Passive: a waiting thread sleeps at once, so threads never take
   // processors from other work, and a run with more threads than free
   // processors still moves.
   setenv(thread_wait_marker, "passive", 1);
   setenv("OMP_WAIT_POLICY", "passive", 1);
   execv("/proc/self/exe", argv);
   // No fresh start (no /proc): the run goes on with the runtime's default.
   unsetenv("OMP_WAIT_POLICY");
}

// Read from the environment, which holds what the runtime read when it
// loaded: the program changes it only before starting again.
const char *thread_wait_description() {
   static std::string text;
   const char *chosen = set_value(thread_wait_marker);
   const char *policy = set_value("OMP_WAIT_POLICY");
   const char *spin_count = set_value("GOMP_SPINCOUNT");
   if (chosen != nullptr && policy != nullptr && spin_count == nullptr && strcmp(chosen, policy) == 0)
      return (text = std::string(chosen) + " (chosen by the program)").c_str();
   if (policy == nullptr && spin_count == nullptr)
      return "the OpenMP runtime's default (spinning)";
   text.clear();
   if (policy != nullptr) text += std::string("OMP_WAIT_POLICY=") + policy + " ";
   if (spin_count != nullptr) text += std::string("GOMP_SPINCOUNT=") + spin_count + " ";
   return (text += "(set by the user)").c_str();
}
