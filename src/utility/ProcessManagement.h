// utility/ProcessManagement.h
// Fatal signals and the question whether a job only pre- or post-processes.
#ifndef ZENDREL_UTILITY_PROCESSMANAGEMENT_H
#define ZENDREL_UTILITY_PROCESSMANAGEMENT_H

// Installs the handler for SIGTERM, SIGINT, SIGSEGV, SIGABRT and SIGFPE.
void setCatchErrorFunctions();

// The handler: reports the signal and ends the process with status 255.
[[noreturn]] void terminate(int signal_number);

// 1 when the job neither makes system matrices nor solves, and pre- or
// post-processes.
int IsOnlyDoPostprocessing();

#endif
