// support/run_directory_support.h
// Whole jobs run in this process (in a forked child), and a finished run
// directory read back as a later job of the same run would read it.
#ifndef ZENDREL_TESTS_RUN_DIRECTORY_SUPPORT_H
#define ZENDREL_TESTS_RUN_DIRECTORY_SUPPORT_H

#include <map>
#include <string>
#include <vector>

// The argv of a command line; the strings must outlive the vector.
std::vector<char *> argument_vector(std::vector<std::string> &arguments);

// `zendrel -d directory` with the run log kept in the directory; returns
// the program's status (a stop leaves the process instead).
int run_zendrel_in(const std::string &directory);

// The settings, model and unknown numbering of a finished job: control
// input, mesh and "potentials".
void read_model_and_numbering(const std::string &directory);

// The records of a post file's block after the card that starts with
// `card`, by their first number, up to the block's "      -1".
std::map<int, std::vector<double>> block_records(const std::string &text, const std::string &card);

// The first `count` numbers after the first occurrence of `label` in `text`
// (fewer when the text ends; none when the label is missing).
std::vector<double> row_after(const std::string &text, const std::string &label, int count);

#endif
