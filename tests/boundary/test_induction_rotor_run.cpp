// A rotor turning in a uniform transverse field through the real program,
// its mesh joined to the stator's across a sliding air gap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boundary/rotor_run_support.h"
#include "source/program_run_support.h"
#include "support/test_support.h"

using namespace rotor_run;

namespace {

struct RESULT {
   std::string failure, listing;
};

RESULT run_rotor(const RUN &run, int around = 48) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), stator_mesh(around));
   write_whole_file(dir.file("rotor_mesh"), rotor_mesh(around));
   write_whole_file(dir.file("input"), control_input(run));
   RESULT r;
   r.failure = run_program(dir.path());
   r.listing = read_whole_file(dir.file("output"));
   if (!r.failure.empty()) r.failure += read_whole_file(dir.file("check")).substr(0, 0);
   if (std::getenv("ROTOR_KEEP")) std::system(("cp -r " + dir.path() + " /tmp/rotor_keep").c_str());
   return r;
}

}  // namespace

TEST(InductionRotorRun, Smoke) {
   RUN run;
   const RESULT r = run_rotor(run);
   EXPECT_EQ(r.failure, "");
}
