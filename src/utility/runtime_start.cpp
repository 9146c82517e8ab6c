// utility/runtime_start.cpp
// The settings the libraries read when they load, chosen before they do;
// see the header.
#include "utility/runtime_start.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *const thread_wait_marker = "ZENDREL_THREAD_WAIT_CHOSEN";

static const char *const heap_pages_tunable = "glibc.malloc.hugetlb";

// An empty value is no choice: the runtime ignores it too.
static const char *set_value(const char *name) {
   const char *value = getenv(name);
   return value != nullptr && *value != '\0' ? value : nullptr;
}

// True when the colon-separated list names the tunable.
static bool names_tunable(const std::string &list, const std::string &name) {
   for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      const std::string item = list.substr(start, end - start);
      if (item.compare(0, name.size(), name) == 0 &&
          (item.size() == name.size() || item[name.size()] == '='))
         return true;
      start = end + 1;
   }
   return false;
}

std::string tunables_with_heap_pages(const char *user_tunables) {
   const std::string user = user_tunables != nullptr ? user_tunables : "";
   if (names_tunable(user, heap_pages_tunable)) return "";
   return user + (user.empty() ? "" : ":") + heap_pages_tunable + "=1";
}

void settle_runtime_start(char **argv) {
   if (set_value(thread_wait_marker) != nullptr) return;   // started once already: never loop
   const bool wait_open = set_value("OMP_WAIT_POLICY") == nullptr && set_value("GOMP_SPINCOUNT") == nullptr;
   const char       *user_tunables = getenv("GLIBC_TUNABLES");
   const std::string tunables = tunables_with_heap_pages(user_tunables);
   if (!wait_open && tunables.empty()) return;
   const std::string kept_tunables = user_tunables != nullptr ? user_tunables : "";
   // Passive: a waiting thread sleeps at once, so threads never take
   // processors from other work, and a run with more threads than free
   // processors still moves.
   setenv(thread_wait_marker, wait_open ? "passive" : "user", 1);
   if (wait_open) setenv("OMP_WAIT_POLICY", "passive", 1);
   if (!tunables.empty()) setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
   execv("/proc/self/exe", argv);
   // No fresh start (no /proc): the run goes on with the libraries' own.
   if (wait_open) unsetenv("OMP_WAIT_POLICY");
   if (user_tunables == nullptr) unsetenv("GLIBC_TUNABLES");
   else setenv("GLIBC_TUNABLES", kept_tunables.c_str(), 1);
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
