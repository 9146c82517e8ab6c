// The once-per-run conversion lines: one line in "output" and one in
// "check" for each kind of conversion, however many threads race to it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "source/coil_kernels.h"
#include "support/test_support.h"
#include "utility/files.h"

namespace {

int count(const std::string &text, const std::string &line) {
   int n = 0;
   for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) n++;
   return n;
}

// A bar of 2 mm section, an arc and a ring of 0.1 mm section: the far points
// lie beyond 1000 half-widths; the ring's point is near, but the quarter of
// the ring a quarter turn away is beyond the limit.
void far_GCE(double offset) {
   _GCE_RECORD bar = {};
   bar.current = 1.0;
   bar.end[2] = 0.1;
   bar.W1[0] = bar.W2[1] = 0.001;
   SetGCE(&bar);
   field_param param = {};
   param.B_flag = 1;
   double       A[3], B[3];
   const double far[3] = {3.0 + offset, 1.0, 0.5};
   field_GCE(&bar, far, A, B, &param);
}

void far_ARC(double offset) {
   _ARC_RECORD arc = {};
   arc.current = 1.0;
   arc.radius = 0.1;
   arc.axial_w = arc.radial_w = 0.001;
   arc.phi2 = 1.0;
   field_param param = {};
   param.B_flag = 1;
   double       A[3], B[3];
   const double far[3] = {3.0 + offset, 1.0, 0.5};
   field_ARC(&arc, far, A, B, &param);
}

void far_LOOP(double offset) {
   field_param param = {};
   param.B_flag = 1;
   double rA, Br, Bz;
   field_LOOP(0.1 + 1e-3 + offset * 1e-3, 0.001, 0.1, 0.0, 1e-4, 1e-4, 1.0, &rA, &Br, &Bz, &param);
}

void evaluate_far_points(double offset) {
   far_GCE(offset);
   far_ARC(offset);
   far_LOOP(offset);
}

TEST(CoilKernelMessages, EachConversionIsAnnouncedOncePerRun) {
   ScratchDirectory dir;
   const ChildResult r = run_in_child([&] {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      ffile_open(ffile_print_out, "w");
      reset_coil_kernel_messages();
      // Plain threads: a forked child of a process whose earlier tests ran
      // OpenMP regions finds no workers behind libgomp's pool and waits for
      // them for ever.
      std::vector<std::thread> threads;
      for (int t = 0; t < 8; t++)
         threads.emplace_back([t] {
            for (int i = t; i < 64; i += 8) evaluate_far_points(0.01 * i);
         });
      for (std::thread &t : threads) t.join();
      evaluate_far_points(5.0);   // later far points print nothing
      ffile_close(ffile_check);
      ffile_close(ffile_print_out);
   });
   ASSERT_EQ(r.status, 0) << r.err;
   for (const char *file : {"output", "check"}) {
      const std::string text = read_whole_file(dir.file(file));
      SCOPED_TRACE(file);
      EXPECT_EQ(count(text, "*** GCE is converted by FGCE\n"), 1);
      EXPECT_EQ(count(text, "*** ARC is converted by FARC\n"), 1);
      EXPECT_EQ(count(text, "*** LOOP is converted by FARC\n"), 1);
      EXPECT_EQ(text.size(), 29u + 29u + 30u);   // nothing else
   }
}

// The alternative kernels and near points announce nothing.
TEST(CoilKernelMessages, AlternativeKernelsAndNearPointsAreSilent) {
   ScratchDirectory dir;
   const ChildResult r = run_in_child([&] {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      ffile_open(ffile_print_out, "w");
      reset_coil_kernel_messages();
      const double gce[13] = {0, 0, 0, 0.001, 0, 0, 0, 0.001, 0, 0, 0, 0.1, 1.0};
      const double arc[11] = {0, 0, 0, 0.1, 0, 0, 0, 1.0, 0.001, 0.001, 1.0};
      const double P[3] = {30.0, 1.0, 0.5}, near[3] = {0.01, 0.0, 0.05};
      const int one = 1;
      double A[3], B[3], rA, Br, Bz, RW = 1e-4, AW = 1e-4, r = 0.101, z = 0.001, R0 = 0.1, Zc = 0,
                                     I = 1;
      fldgce_(P, gce, &one, &one, A, B);
      fldarc_(P, arc, &one, &one, A, B);
      const int first = 1, last = 3;
      fldloo_(&r, &z, &R0, &Zc, &RW, &AW, &I, &rA, &Br, &Bz, &first, &last);
      _GCE_RECORD bar = {};
      bar.current = 1.0;
      bar.end[2] = 0.1;
      bar.W1[0] = bar.W2[1] = 0.001;
      SetGCE(&bar);
      field_param param = {};
      param.A_flag = param.B_flag = 1;
      field_GCE(&bar, near, A, B, &param);
      ffile_close(ffile_check);
      ffile_close(ffile_print_out);
   });
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(read_whole_file(dir.file("output")), "");
   EXPECT_EQ(read_whole_file(dir.file("check")), "");
}

}   // namespace

// Lines claimed while held wait for the release and come in one order,
// whatever order the kernels claimed them in.
TEST(CoilKernelMessages, HeldLinesComeAtTheReleaseInOneOrder) {
   ScratchDirectory dir;
   const ChildResult r = run_in_child([&] {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      ffile_open(ffile_print_out, "w");
      reset_coil_kernel_messages();
      {
         const _HELD_COIL_MESSAGES outer;
         {
            const _HELD_COIL_MESSAGES inner;
            far_LOOP(0.0);
            far_ARC(0.0);
         }
         far_GCE(0.0);
         fflush(nullptr);
         printf("held %zu\n", read_whole_file(dir.file("check")).size());
      }
      far_GCE(1.0);
      ffile_close(ffile_check);
      ffile_close(ffile_print_out);
   });
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(r.out, "held 0\n");
   for (const char *file : {"output", "check"})
      EXPECT_EQ(read_whole_file(dir.file(file)),
                "*** GCE is converted by FGCE\n*** ARC is converted by FARC\n"
                "*** LOOP is converted by FARC\n")
          << file;
}
