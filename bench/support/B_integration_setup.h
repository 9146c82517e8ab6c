// bench/support/B_integration_setup.h
// What the benchmarks of the B-integration magnetization pass share: one
// listed material, the identity as the only image, a static run, and the
// check file the pass writes its banner lines to, in a directory of the
// process's own under /tmp.
#ifndef ZENDREL_BENCH_B_INTEGRATION_SETUP_H
#define ZENDREL_BENCH_B_INTEGRATION_SETUP_H

#include <cstdlib>
#include <string>

#include "output/B_integration.h"
#include "settings/run_settings.h"
#include "utility/files.h"

inline void set_up_B_integration(int mat_id) {
   static int ids[1];
   ids[0] = mat_id;
   B_integration_points.no_mat_ids = 1;
   B_integration_points.mat_ids = ids;
   symmetry = mirror_symmetry(0, 0, 0);
   symmetry.no_rotations = 1;
   set_symmetry_matrix();
   calculation.STATIC = 1;
   static std::string directory;
   if (!directory.empty()) return;
   char name[] = "/tmp/bench_B_integration_XXXXXX";
   if (mkdtemp(name) == nullptr) abort();
   directory = std::string(name) + "/";
   run_directory = directory.c_str();
   ffile_set();
   ffile_open(ffile_check, "w");
}

#endif
