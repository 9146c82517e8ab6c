// Every kernel keeps its work on the caller's stack: evaluated by eight
// threads at once, each point gets bit for bit the value it gets alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "source/coil_kernels.h"

namespace {

// All kernels at one point, six components each.
void all_kernels(const double *P, double *out) {
   // Bar and arc are built on the stack in each call, so concurrent calls share no record.
   _GCE_RECORD bar = {};
   bar.current = 3.0;
   bar.end[0] = 0.2;
   bar.W1[1] = 0.01, bar.W2[2] = 0.02;
   SetGCE(&bar);
   _ARC_RECORD arc = {};
   arc.current = 2.0;
   arc.radius = 0.1;
   arc.axial_w = 0.01, arc.radial_w = 0.02;
   arc.phi1 = -0.5, arc.phi2 = 2.5;
   arc.alpha = 0.3;
   field_param param = {};
   param.A_flag = param.B_flag = 1;
   field_GCE(&bar, P, out, out + 3, &param);
   field_ARC(&arc, P, out + 6, out + 9, &param);
   const int one = 1;
   // The same bar in packed form: W1 from index 3, W2 from 6, end from 9, current last.
   const double gce[13] = {0, 0, 0, 0, 0.01, 0, 0, 0, 0.02, 0.2, 0, 0, 3.0};
   fldgce_(P, gce, &one, &one, out + 12, out + 15);
   // The arc above packed: radius at 3, alpha at 4, phi1 and phi2 at 6 and 7, the two widths, then
   // current; farc below leaves the widths out.
   const double packed_arc[11] = {0, 0, 0, 0.1, 0.3, 0, -0.5, 2.5, 0.01, 0.02, 2.0};
   fldarc_(P, packed_arc, &one, &one, out + 18, out + 21);
   const double farc[9] = {0, 0, 0, 0.1, 0.3, 0, -0.5, 2.5, 2.0};
   fldfarc_(P, farc, &one, &one, out + 24, out + 27);
   const double r = std::hypot(P[0], P[1]);
   field_LOOP(r, P[2], 0.1, 0.01, 0.02, 0.01, 1.0, out + 30, out + 31, out + 32, &param);
   double RW = 0.02, AW = 0.01, R0 = 0.1, Zc = 0.01, I = 1.0;
   const int first = 1, last = 3;
   fldloo_(&r, &P[2], &R0, &Zc, &RW, &AW, &I, out + 33, out + 34, out + 35, &first, &last);
   out[36] = psi_(r, P[2], 0.1, 0.01, 1.0);
   bring0_(r, P[2], 0.1, 0.01, 1.0, out + 37, out + 38);
}

// One more than the last index all_kernels writes, 38; a kernel added there must raise it, or
// neighbouring points overlap.
const int NO_VALUES = 39;

TEST(CoilKernelThreads, EightThreadsGetTheSerialValues) {
   std::vector<double> points;
   for (int i = 0; i < 96; i++)
      points.insert(points.end(),
                    {0.13 * std::cos(0.3 * i), 0.13 * std::sin(0.3 * i), 0.002 * (i % 17) - 0.015});
   const int n = static_cast<int>(points.size() / 3);
   // Each point owns its own 39 slots, so the threads never write to the same element.
   std::vector<double> serial(n * NO_VALUES), parallel(n * NO_VALUES);
   for (int i = 0; i < n; i++) all_kernels(&points[3 * i], &serial[i * NO_VALUES]);
#pragma omp parallel for num_threads(8) schedule(dynamic, 1)
   // Running backwards, one point at a time, gives an order unlike the serial pass, so a value
   // left over from another point would show.
   for (int i = n - 1; i >= 0; i--) all_kernels(&points[3 * i], &parallel[i * NO_VALUES]);
   // A failing k gives point k / 39 and slot k % 39: 100 is point 2, slot 22, in fldarc_'s B. A
   // NaN fails too, as it never equals itself.
   for (int k = 0; k < n * NO_VALUES; k++) ASSERT_EQ(serial[k], parallel[k]) << k;
}

}  // namespace
