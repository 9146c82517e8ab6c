// utility/ProcessManagement.h
// Fatal signals: the handler that reports them and ends the run.
#ifndef ZENDREL_UTILITY_PROCESSMANAGEMENT_H
#define ZENDREL_UTILITY_PROCESSMANAGEMENT_H

// Installs the handler for SIGTERM, SIGINT, SIGSEGV, SIGABRT and SIGFPE.
void setCatchErrorFunctions();

// The handler: reports the signal and ends the process with status 255.
[[noreturn]] void terminate(int signal_number);

#endif
