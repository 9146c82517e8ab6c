// output/pass_test_support.h
// What the tests of the post-processing passes share: a run directory with
// its standing files open, the 12 edge unknowns of one hexahedron whose
// stored solutions they replay, and recorders for the service table that
// print each call to standard output, where the parent reads them back from
// the child the pass ran in.
#ifndef ZENDREL_TESTS_OUTPUT_PASS_TEST_SUPPORT_H
#define ZENDREL_TESTS_OUTPUT_PASS_TEST_SUPPORT_H

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "output/result_services.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "support/test_support.h"
#include "utility/files.h"

const int PASS_UNKNOWNS = 12;

// One line for the parent.
inline void say(const std::string &line) {
   fputs((line + "\n").c_str(), stdout);
   fflush(stdout);
}

// A recorder line: "<name> <step> <time> <numbers>...".
struct RECORDED_LINE {
   std::string         name;
   int                 step = 0;
   double              time = 0.0;
   std::vector<double> values;
};

// The recorder lines the child said; those of `name` alone when one is given.
inline std::vector<RECORDED_LINE> recorded_lines(const std::string &said, const std::string &name = "") {
   std::vector<RECORDED_LINE> found;
   std::istringstream         lines(said);
   for (std::string line; std::getline(lines, line);) {
      std::istringstream s(line);
      RECORDED_LINE      r;
      if (!(s >> r.name >> r.step >> r.time) || (!name.empty() && r.name != name)) continue;
      for (double v; s >> v;) r.values.push_back(v);
      found.push_back(r);
   }
   return found;
}

// The control input the history reader looks into, before the child runs.
inline void write_control_input(const ScratchDirectory &dir, const char *text) {
   write_whole_file(dir.file("input"), text);
}

// In the child: the directory's check, listing and JSON summary open, and
// the post-file records of the format made.
inline void open_run_files(const ScratchDirectory &dir, int post_format) {
   run_directory = dir.path().c_str();
   ffile_set();
   ffile_post_set(post_format);
   ffile_open(ffile_check, "w");
   ffile_open(ffile_print_out, "w");
   ffile_open(ffile::print_json, "w");
}

// In the child: edge k of a hexahedron carries unknown k + 1.
inline void number_hexahedron_edges() {
   static std::vector<_NODE> node(8);
   static std::vector<_EDGE> edge(PASS_UNKNOWNS);
   for (int k = 0; k < 8; k++) node[k].number = 101 + k;
   for (int k = 0; k < PASS_UNKNOWNS; k++) {
      edge[k].start = &node[k % 8], edge[k].end = &node[(k + 1) % 8];
      edge[k].potential = set_variable(nullptr, A_EDGE, k + 1, 1.0);
   }
   edges = edge.data(), no_edges = PASS_UNKNOWNS, nodes = node.data(), no_nodes = 8;
   no_unknowns = total_no_unknowns = PASS_UNKNOWNS;
}

// In the child: a "solutions" of the hexahedron's unknowns, stored steps
// 1 .. steps, dt apart, with value(u, step) in unknown u.
template <class VALUE>
void store_solutions(int transient, int steps, double dt, VALUE value) {
   calculation = CALCULATION{};
   calculation.TRANSIENT = transient;
   calculation.STATIC = transient == 0 ? 1 : 0;
   initial_solution_no = -1;
   std::vector<double> x(PASS_UNKNOWNS);
   double              time = 0.0;
   set_initial_solution2(PASS_UNKNOWNS, &time, x.data());
   for (int step = 1; step <= steps; step++) {
      for (int u = 0; u < PASS_UNKNOWNS; u++) x[u] = value(u, step);
      file_solutions_write_1(step, dt * step, PASS_UNKNOWNS, x.data(), ffile_solutions);
   }
   ffile_close(ffile_solutions);
}

// Post files are opened and closed as "open KIND" and "close".
inline void record_post_file_opening() {
   result_services.post_file_open = [](_FFILE *f, postfile_type kind) {
      say("open " + std::to_string(kind));
      return f;
   };
   result_services.post_file_close = [](_FFILE *) -> _FFILE * {
      say("close");
      return nullptr;
   };
}

#endif
