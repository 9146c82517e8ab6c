// main/phases.h
// The four phases of a job, run in this order by the program entry, each
// gated by its job switch; they hand their results to each other only
// through the binary work files of the run directory.
#ifndef ZENDREL_MAIN_PHASES_H
#define ZENDREL_MAIN_PHASES_H

void initiallize_global_quantities();
void pre_processing();
void make_system_matrices();
void solve_equation();
void post_processing();

// The two lines in check after a phase: its completion and its times.
void print_phase_completion(const char *phase_name, double utime, double stime);

#endif
