// utility/runtime_start.h
// Settings the libraries read once, when they load, before main:
// - how idle threads wait. A spinning wait makes every thread of a run burn
//   a processor between parallel regions, which on a shared machine makes
//   eight threads many times slower than one: unless the user set
//   OMP_WAIT_POLICY or GOMP_SPINCOUNT, the OpenMP runtime is told to wait
//   passively.
// - how the C library's heap takes its pages. Where the system hands out
//   huge pages on request only, the heap asks for them (the tunable
//   glibc.malloc.hugetlb=1): a page fault then maps 2 MiB instead of 4 KiB,
//   and on a virtual machine, where a fault and a missed translation cost
//   the host's work too, the large arrays of a run fill and are walked many
//   times faster. Kept as the user set it when GLIBC_TUNABLES names it.
// The program sets what the user left open and starts itself again once,
// so that the libraries load with it.
#ifndef ZENDREL_UTILITY_RUNTIME_START_H
#define ZENDREL_UTILITY_RUNTIME_START_H

#include <string>

// The first call of main. Returns only when the settings are the ones this
// process keeps: the user's, the program's already in force, or the
// libraries' own when starting again failed. Never starts more than once:
// the marker it leaves in the environment stops a second start.
void settle_runtime_start(char **argv);

// What the threads of this run do while they wait, for "check": e.g.
// "passive (chosen by the program)" or "OMP_WAIT_POLICY=active (set by the
// user)".
const char *thread_wait_description();

// The marker of a start the program made itself; its value is the wait it
// chose.
extern const char *const thread_wait_marker;

// GLIBC_TUNABLES for the fresh start, given the user's value (null when
// unset): the user's tunables with the heap's huge pages added, or an
// empty string when the user's value already says how the heap takes its
// pages.
std::string tunables_with_heap_pages(const char *user_tunables);

#endif
