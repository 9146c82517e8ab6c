// source/program_run_support.h
// Runs of the real program for the physics tests: the program on a run
// directory the test has filled, and B at the centre of every element of
// the total region, read back from the run's "mesh_data", "potentials" and
// "solutions" in a child process (the readers set the program's globals).
// The air's B is not read back: it needs the coil's own field at the point.
#ifndef ZENDREL_TESTS_SOURCE_PROGRAM_RUN_SUPPORT_H
#define ZENDREL_TESTS_SOURCE_PROGRAM_RUN_SUPPORT_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "element/element_types.h"
#include "io/files.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "mesh/mesh_dump.h"
#include "mesh/mesh_test_support.h"
#include "mesh/meshed_model.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "source/field_sources.h"
#include "support/test_support.h"
#include "utility/blocked_read_write.h"

// Runs the program on the directory's "input": "" when it exits 0 saying
// "job is finished", else the status and what it said.
inline std::string run_program(const std::string &directory) {
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + directory + " input > " +
                               directory + "stdout 2>&1";
   const int status = std::system(command.c_str());
   const std::string said = read_whole_file(directory + "stdout");
   if (status == 0 && said == "job is finished\n") return "";
   return "status " + std::to_string(status) + ": " + said;
}

struct ELEMENT_B {
   std::array<double, 3> centre, B;
};

// The run has two materials and one COIL source, series 1, whose stored
// maps the potentials file names.
inline std::vector<ELEMENT_B> total_region_B(const std::string &directory, std::string *failure) {
   const ChildResult child = run_in_child([&] {
      reset_mesh_settings();
      run_directory = directory.c_str();
      ffile_set();
      prepare_element_kinds();
      static _MAT_PROPERTY table[2] = {};   // the dump checks the count
      mat_properties = table;
      no_mat_properties = 2;
      static _CIRCUIT_PARM parm = {};
      _FIELD_SOURCE *coil = allocate_field_source();
      coil->series_no = 1;
      coil->source_type = COIL_SOURCE;
      coil->circuit_parm = &parm;
      global_model = set_meshed_model();
      input_mesh_file(global_model);
      ffile_open(ffile_potentials, "r");
      input_potentials(ffile_potentials);
      ffile_close(ffile_potentials);
      _FFILE *file = ffile_create("solutions", BINARY_FILE);
      ffile_open(file, "r");
      const _SOLUTIONS_HEADER header = pass_over_solutions_table(file);
      int moving = 0, count = 0;
      read_moving_source_words(file, &moving, &count);
      int32_t step = 0;
      double time = 0;
      std::vector<double> x((size_t)header.total_no_unknowns);
      blocked_read(&step, sizeof step, 1, file);
      blocked_read(&time, sizeof time, 1, file);
      blocked_read(x.data(), sizeof(double), x.size(), file);
      solution = x.data();
      FILE *out = fopen((directory + "total_region_B").c_str(), "w");
      for (int k = 0; k < no_v_elements; k++) {
         const _V_ELEMENT *e = &v_elements[k];
         if (e->rgn != 0) continue;
         double B[3];
         const double *c = e->type->center;
         B_in_a_v_element(e, c[0], c[1], c[2], B);
         fprintf(out, "%.17g %.17g %.17g %.17g %.17g %.17g\n", e->center[0], e->center[1],
                 e->center[2], B[0], B[1], B[2]);
      }
      fclose(out);
   });
   std::vector<ELEMENT_B> field;
   if (child.status != 0) {
      *failure = "read back: " + child.err;
      return field;
   }
   std::istringstream in(read_whole_file(directory + "total_region_B"));
   ELEMENT_B e;
   while (in >> e.centre[0] >> e.centre[1] >> e.centre[2] >> e.B[0] >> e.B[1] >> e.B[2])
      field.push_back(e);
   return field;
}

#endif
