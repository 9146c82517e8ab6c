// utility/thread_wait.h
// How idle threads wait. The OpenMP runtime reads its wait settings once,
// when it loads, before main; a spinning wait makes every thread of a run
// burn a processor between parallel regions, which on a shared machine
// makes eight threads many times slower than one. So the program, unless
// the user set OMP_WAIT_POLICY or GOMP_SPINCOUNT, sets a passive wait and
// starts itself again once, so that the runtime loads with it.
#ifndef ZENDREL_UTILITY_THREAD_WAIT_H
#define ZENDREL_UTILITY_THREAD_WAIT_H

// The first call of main. Returns only when the wait settings are the ones
// this process keeps: the user's, the passive wait already in force, or
// the runtime's own when starting again failed. Never starts more than
// once: the marker it leaves in the environment stops a second start.
void settle_thread_wait(char **argv);

// What the threads of this run do while they wait, for "check": e.g.
// "passive (chosen by the program)" or "OMP_WAIT_POLICY=active (set by the
// user)".
const char *thread_wait_description();

// The marker of a start the program made itself; its value is the wait it
// chose.
extern const char *const thread_wait_marker;

#endif
