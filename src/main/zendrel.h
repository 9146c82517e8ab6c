// main/zendrel.h
// The program entry as the library offers it: the command line and one job.
#ifndef ZENDREL_MAIN_ZENDREL_H
#define ZENDREL_MAIN_ZENDREL_H

// Sets run_directory and name_control_input from the arguments. An option is
// known by its first two characters; -d, -f and -a take the next argument.
void read_command_line(int argc, char **argv);

// Runs one job; the exit status of a complete run (a stop ends the process
// on its own).
int run_zendrel(int argc, char **argv);

#endif
