/*
 * Runs a whole job inside the calling process, or loads a finished job's state into the program's
 * globals. Two text readers then pull numbers out of output already held as strings. They report
 * missing data as an empty result, so callers must check for it.
 */
#include "support/run_directory_support.h"

#include <cstdlib>
#include <sstream>

#include "input/read_control_input.h"
#include "main/phases.h"
#include "main/zendrel.h"
#include "mesh/mesh_dump.h"
#include "mesh/meshed_model.h"
#include "mesh/potentials_file.h"
#include "settings/run_settings.h"
#include "utility/files.h"

std::vector<char *> argument_vector(std::vector<std::string> &arguments) {
   std::vector<char *> argv;
   for (std::string &a : arguments) argv.push_back(a.data());
   return argv;
}

int run_zendrel_in(const std::string &directory) {
   // Replaces any earlier value and stays set after the return.
   setenv("ZENDREL_TEST_RUN_LOG_DIR", directory.c_str(), 1);
   std::vector<std::string> arguments = {"zendrel", "-d", directory};
   std::vector<char *>      argv = argument_vector(arguments);
   return run_zendrel((int)argv.size(), argv.data());
}

void read_model_and_numbering(const std::string &directory) {
   // Only the pointer is kept: directory must outlive every later use of run_directory.
   run_directory = directory.c_str();
   open_files();
   initiallize_global_quantities();
   read_control_input();
   global_model = set_meshed_model();
   input_mesh_file(global_model);
   ffile_open(ffile_potentials, "r");
   input_potentials(ffile_potentials);
   ffile_close(ffile_potentials);
}

std::map<int, std::vector<double>> block_records(const std::string &text, const std::string &card) {
   std::map<int, std::vector<double>> records;
   std::istringstream                 in(text);
   std::string                        line;
   // Without a matching card this consumes the whole text, and the map stays empty.
   while (std::getline(in, line) && line.compare(0, card.size(), card) != 0) {}
   while (std::getline(in, line) && line != "      -1") {
      std::istringstream  fields(line);
      int                 number = 0;
      std::vector<double> values;
      fields >> number;
      for (double v; fields >> v;) values.push_back(v);
      // A repeated number keeps its last line; "7 1.5 2" gives records[7] = {1.5, 2}.
      records[number] = values;
   }
   return records;
}

std::vector<double> row_after(const std::string &text, const std::string &label, int count) {
   std::vector<double> row;
   const size_t        at = text.find(label);
   if (at == std::string::npos) return row;
   std::istringstream in(text.substr(at + label.size()));
   // Stops at the first non-number too: "1 2 x" with count 3 gives {1, 2}.
   for (double v; (int)row.size() < count && in >> v;) row.push_back(v);
   return row;
}
