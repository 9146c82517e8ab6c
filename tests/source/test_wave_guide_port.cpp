// Wave-guide ports: the WGMODE line and mode cards with their refusals, the
// normalisation of every mode pattern over its cross-section (integrated
// here by Gauss quadrature, in a rotated and shifted port frame), the field
// impedances above and below cut-off, the stop exactly at cut-off, and what
// the impedances leave in the field-source table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "element/element_types.h"
#include "io/block_reader_run.h"
#include "matrix/sparse_vector.h"
#include "mesh/mesh_test_support.h"
#include "mesh/potential.h"
#include "model/mesh.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/source_block.h"
#include "source/wave_guide_port.h"
#include "support/test_support.h"
#include "utility/ZDLIO.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {

const double c0 = 299792458.0, mu0 = 1.2566370614359173e-6, eps0 = 8.854187817e-12;
const double pi = 3.141592653589793;

const std::string wgmode_header =
    "*WGMODE  *SERIES_NO * SURFACE_MAT_ID * COORD_ID * TYPE * MATCHING *\n";
const std::string rectangular_header =
    "* TE(0), TM(1)*    A    *    B   *     M    *     N   *\n";
const std::string coaxial_header =
    "* TE(0), TM(1), TEM(2) *    A    *    B   *     M    *     N   *\n";

// Runs in the child process as the reader of a card run. The settings are made before the cards
// are read, and the first port record is printed as text, which is how the test process gets to
// see it. A refused card ends the process inside read_source_data, so the printing is then not
// reached.
void in_AC_run() {
   calculation.AC = 4;
   calculation.high_frequency = 1;
   read_source_data();
   const _WAVE_GUIDE_MODE *port = wave_guide_mode_of(&field_sources.data[0]);
   const _WAVE_GUIDE_MODE_DATA *d = port->mode.rect;
   printf("port %d %d %d %d: %d %g %g %d %d\n", field_sources.data[0].source_type,
          port->surface_mat_id, (int)port->shape, (int)port->matching, d->kind, d->A, d->B, d->M,
          d->N);
}

TEST(WaveGuidePort, CardsMakeThePortRecord) {
   const std::string input = "SOURCE\nWGMODE 3 41 0 1 1\n1 0.1 0.05 1 2\nEND\n";
   // The input has four cards and no header lines, hence cards = 4. The headers appear in the
   // check text, where the one for the mode card comes straight after the WGMODE card.
   const CardRun run = run_block_reader(input, in_AC_run);
   EXPECT_EQ(run.child.status, 0) << run.child.err;
   EXPECT_EQ(run.child.out, "port 9 41 1 1: 1 0.1 0.05 1 2\ncards = 4\n");
   EXPECT_NE(run.check.find(wgmode_header + "WGMODE 3 41 0 1 1\n" + rectangular_header),
             std::string::npos)
       << run.check;
}

// Each refused card is the card error at its own line; a TYPE other than 1
// or 2, a TM mode with a zero index and a coaxial TE or TM mode would leave
// a port that excites nothing.
TEST(WaveGuidePort, RefusedCardsAreCardErrors) {
   static const struct {
      // A null mode means the WGMODE card is itself the bad one and END follows it; an empty mode
      // means the input ends right after the WGMODE card. SOURCE is card 1, so the mode card is
      // card 3.
      const char *wgmode, *mode;
      int         card;
   } cases[] = {
       {"WGMODE 0 41 0 1 1", nullptr, 2},      {"WGMODE 1 0 0 1 1", nullptr, 2},
       {"WGMODE 1 41 0 1 2", nullptr, 2},      {"WGMODE 1 41 0 3 1", nullptr, 2},
       {"WGMODE 1 41 0 0 1", nullptr, 2},      {"WGMODE 1 41 0 1 1", "0 0 0.05 1 0", 3},
       {"WGMODE 1 41 0 1 1", "0 0.1 -1 1 0", 3}, {"WGMODE 1 41 0 1 1", "0 0.1 0.05 0 0", 3},
       {"WGMODE 1 41 0 1 1", "1 0.1 0.05 1 0", 3}, {"WGMODE 1 41 0 1 1", "2 0.1 0.05 1 1", 3},
       {"WGMODE 1 41 0 1 1", "0 0.1 0.05 -1 1", 3}, {"WGMODE 1 41 0 2 1", "2 0.005 0.005 0 0", 3},
       {"WGMODE 1 41 0 2 1", "0 0.005 0.0115 1 0", 3}, {"WGMODE 1 41 0 2 1", "1 0.005 0.0115 1 1", 3},
       {"WGMODE 1 41 0 1 1", "0 nan 0.05 1 0", 3}, {"WGMODE 1 41 0 1 1", "", 2},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.wgmode) + " / " + (c.mode ? c.mode : "-"));
      std::string input = std::string("SOURCE\n") + c.wgmode + "\n";
      if (c.mode != nullptr && *c.mode != '\0') input += std::string(c.mode) + "\n";
      if (c.mode == nullptr || *c.mode != '\0') input += "END\n";
      const CardRun run = run_block_reader(input, in_AC_run);
      EXPECT_EQ(run.child.status, 1);
      // A mode card missing at the end of the file is the card error of the
      // last card read.
      const std::string message =
          "Error in card No." + std::to_string(c.card) + " in file input\n Job stops.\n";
      EXPECT_NE(run.child.err.find(message), std::string::npos) << run.child.err;
   }
}

// COORD_ID 0 is accepted above with no coordinate system in the input, whereas 7 has to be found
// among the defined ones, and the stop names the ID that was looked for.
TEST(WaveGuidePort, UnknownCoordinateSystemStops) {
   const CardRun run =
       run_block_reader("SOURCE\nWGMODE 1 41 7 1 1\n0 0.1 0.05 1 0\nEND\n", in_AC_run);
   EXPECT_EQ(run.child.status, 1);
   EXPECT_NE(run.child.err.find("**** Coordinate ID 7 is not found. *******\n"),
             std::string::npos)
       << run.child.err;
}

// A port frame turned about the global axes and moved: the pattern comes
// back in global components.
_COORDINATE turned_frame() {
   _COORDINATE c = {};
   c.COORD_ID = 1;
   c.TYPE = COORDINATE_CARTESIAN;
   c.X0 = 0.3, c.Y0 = -0.2, c.Z0 = 0.7;
   const double s = std::sqrt(0.5);
   // The three axes are orthonormal and right-handed, ex x ey = ez. The quadrature relies on the
   // unit lengths, as it takes areas in u and v for areas in space without a scale factor.
   const double ex[3] = {s, s, 0}, ey[3] = {0, 0, 1}, ez[3] = {s, -s, 0};
   for (int k = 0; k < 3; k++) c.EX[k] = ex[k], c.EY[k] = ey[k], c.EZ[k] = ez[k];
   return c;
}

void global_point(const _COORDINATE &c, double u, double v, double p[3]) {
   p[0] = c.X0 + u * c.EX[0] + v * c.EY[0];
   p[1] = c.Y0 + u * c.EX[1] + v * c.EY[1];
   p[2] = c.Z0 + u * c.EX[2] + v * c.EY[2];
}

// Gauss-Legendre points on [-1, 1] by Newton's method on P_n.
void gauss_legendre(int n, std::vector<double> &x, std::vector<double> &w) {
   x.assign((size_t)n, 0.0);
   w.assign((size_t)n, 0.0);
   for (int i = 0; i < n; i++) {
      // The cosine is a close first guess for the i-th root counted from +1 downwards, so Newton's
      // method settles on a different root for each i. For n = 2 and i = 0 the guess is 0.588 and
      // the root 0.577.
      double z = std::cos(pi * (i + 0.75) / (n + 0.5)), dp = 1.0;
      for (int it = 0; it < 100; it++) {
         // The recurrence k P_k = (2k - 1) z P_(k-1) - (k - 1) P_(k-2) leaves P_n in p1 and
         // P_(n-1) in p0, the two values the derivative needs. For n = 2 it gives (3 z^2 - 1) / 2.
         double p0 = 1.0, p1 = z;
         for (int k = 2; k <= n; k++) {
            const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
            p0 = p1, p1 = p2;
         }
         dp = n * (z * p1 - p0) / (z * z - 1.0);
         const double step = p1 / dp;
         z -= step;
         if (std::fabs(step) < 1e-16) break;
      }
      x[(size_t)i] = z;
      // For n = 2, z^2 = 1/3 and dp^2 = 3 give the weight 2 / (2/3 * 3) = 1.
      w[(size_t)i] = 2.0 / ((1.0 - z * z) * dp * dp);
   }
}

double norm2(const double h[3]) { return h[0] * h[0] + h[1] * h[1] + h[2] * h[2]; }

// The integral of |h|^2 over u in [u0, u1], v in [v0, v1] of the port frame,
// or, for polar, over r in [u0, u1] and angle in [v0, v1].
double integral_of_h2(_WAVE_GUIDE_MODE *port, double u0, double u1, double v0, double v1,
                      bool polar) {
   std::vector<double> x, w;
   gauss_legendre(40, x, w);
   double sum = 0.0;
   for (size_t i = 0; i < x.size(); i++)
      for (size_t j = 0; j < x.size(); j++) {
         const double s = u0 + (u1 - u0) * (x[i] + 1) / 2, t = v0 + (v1 - v0) * (x[j] + 1) / 2;
         // Mapping [-1, 1] to both intervals contributes half of each length, hence the 4; polar
         // coordinates add the radius s, as the area element is r dr dphi.
         const double jacobian = (u1 - u0) * (v1 - v0) / 4 * (polar ? s : 1.0);
         double       p[3], h[3];
         if (polar) global_point(*port->coordinate, s * std::cos(t), s * std::sin(t), p);
         else global_point(*port->coordinate, s, t, p);
         port->distribution(port, p, h);
         sum += w[i] * w[j] * jacobian * norm2(h);
      }
   return sum;
}

// The rectangular section is centred on the frame's origin, so it is integrated from -A/2 to A/2
// and from -B/2 to B/2; for the coaxial one A and B are the inner and outer radius. The TEM field
// falls as 1/r, so its integral is 2 pi ln(B / A) times the square of its constant, which the
// normalisation has to bring to 1.
TEST(WaveGuidePort, EveryPatternHasUnitPowerOverItsCrossSection) {
   static const struct {
      const char *name;
      int         shape, kind, M, N;
      double      A, B;
   } modes[] = {
       {"TE10", WG_RECTANGULAR, WG_TE, 1, 0, 0.1, 0.05},
       {"TE01", WG_RECTANGULAR, WG_TE, 0, 1, 0.1, 0.05},
       {"TE11", WG_RECTANGULAR, WG_TE, 1, 1, 0.1, 0.05},
       {"TE21", WG_RECTANGULAR, WG_TE, 2, 1, 0.07, 0.03},
       {"TM11", WG_RECTANGULAR, WG_TM, 1, 1, 0.1, 0.05},
       {"TM12", WG_RECTANGULAR, WG_TM, 1, 2, 0.1, 0.05},
       {"TEM", WG_COAXIAL, WG_TEM, 0, 0, 0.005, 0.0115},
   };
   _COORDINATE frame = turned_frame();
   for (const auto &m : modes) {
      SCOPED_TRACE(m.name);
      _WAVE_GUIDE_MODE_DATA data = {m.kind, m.A, m.B, m.M, m.N};
      _WAVE_GUIDE_MODE      port = {};
      port.coordinate = &frame;
      port.shape = (WG_MODE_TYPE)m.shape;
      port.mode.rect = &data;
      port.distribution =
          m.shape == WG_RECTANGULAR ? rectangular_mode_distribution : coaxial_mode_distribution;
      const double I = m.shape == WG_RECTANGULAR
                           ? integral_of_h2(&port, -m.A / 2, m.A / 2, -m.B / 2, m.B / 2, false)
                           : integral_of_h2(&port, m.A, m.B, 0.0, 2 * pi, true);
      EXPECT_NEAR(I, 1.0, 1e-6);
      // The pattern lies in the cross-section: nothing along the guide axis.
      double p[3], h[3];
      global_point(frame, 0.3 * m.A, 0.2 * m.B, p);
      port.distribution(&port, p, h);
      // h is in global components, so its part along the guide is the product with EZ, the third
      // axis of the turned frame.
      EXPECT_NEAR(h[0] * frame.EZ[0] + h[1] * frame.EZ[1] + h[2] * frame.EZ[2], 0.0, 1e-12);
   }
}

// TE10: h = sqrt(2 / (A B)) sin(pi u / A) along the port's x axis.
TEST(WaveGuidePort, TE10PatternIsTheHalfSine) {
   _COORDINATE           frame = turned_frame();
   _WAVE_GUIDE_MODE_DATA data = {WG_TE, 0.1, 0.05, 1, 0};
   _WAVE_GUIDE_MODE      port = {};
   port.coordinate = &frame;
   port.mode.rect = &data;
   port.distribution = rectangular_mode_distribution;
   for (double u : {-0.04, -0.01, 0.0, 0.03}) {
      double p[3], h[3];
      global_point(frame, u, 0.01, p);
      rectangular_mode_distribution(&port, p, h);
      // u is measured from the middle of the guide and the half sine from its wall, hence u +
      // 0.05. The factor is sqrt(400) = 20, so h is 20 at u = 0 and about 6.18 at u = -0.04.
      // Comparing components also fixes the sign, which the power integral cannot see.
      const double expected = std::sqrt(2.0 / (0.1 * 0.05)) * std::sin(pi * (u + 0.05) / 0.1);
      for (int k = 0; k < 3; k++) EXPECT_NEAR(h[k], expected * frame.EX[k], 1e-12);
   }
}

struct IMPEDANCE_CASE {
   const char *name;
   int         shape, kind, M, N, matching;
   double      A, B, f;
   double      printed;   // the mode's impedance
   bool        below;     // stored as an inductance Z / omega
};

// The impedance is mu0 omega / beta for TE and beta / (eps0 omega) for TM, the latter negative
// below cut-off. TE10 in a guide 0.1 wide has its cut-off at c0 / 0.2 = 1.5 GHz, so at 2.5 GHz it
// gives about 471 ohm; TM11 with B = 0.05 has it at about 3.35 GHz, between the cases at 2 and 4
// GHz. The frequency must not be the cut-off itself, as beta is then 0.
double rectangular_truth(const IMPEDANCE_CASE &c) {
   const double omega = 2 * pi * c.f, k0 = omega / c0;
   const double kc2 = std::pow(c.M * pi / c.A, 2) + std::pow(c.N * pi / c.B, 2);
   const double beta = std::sqrt(std::fabs(k0 * k0 - kc2));
   if (c.kind == WG_TE) return mu0 * omega / beta;
   return (k0 * k0 > kc2 ? 1.0 : -1.0) * beta / (eps0 * omega);
}

// The impedances of a table of ports, printed and stored: above cut-off as
// the resistance, below as the self-inductance Z / omega (a TM one
// negative), 0 for an unmatched port; other sources keep their entries.
TEST(WaveGuidePort, ImpedancesGoToTheFieldSourceTable) {
   IMPEDANCE_CASE cases[] = {
       {"TE10 at 2.5 GHz", WG_RECTANGULAR, WG_TE, 1, 0, 1, 0.1, 0.05, 2.5e9, 0, false},
       {"TE10 below cut-off", WG_RECTANGULAR, WG_TE, 1, 0, 1, 0.1, 0.05, 1.2e9, 0, true},
       {"TM11 above cut-off", WG_RECTANGULAR, WG_TM, 1, 1, 1, 0.1, 0.05, 4e9, 0, false},
       {"TM11 below cut-off", WG_RECTANGULAR, WG_TM, 1, 1, 1, 0.1, 0.05, 2e9, 0, true},
       {"TE10 unmatched", WG_RECTANGULAR, WG_TE, 1, 0, 0, 0.1, 0.05, 2.5e9, 0, false},
       {"coaxial TEM", WG_COAXIAL, WG_TEM, 0, 0, 1, 0.005, 0.0115, 1e6, 376.7303134749689, false},
   };
   for (IMPEDANCE_CASE &c : cases)
      if (c.shape == WG_RECTANGULAR) c.printed = rectangular_truth(c);
   for (const IMPEDANCE_CASE &c : cases) {
      SCOPED_TRACE(c.name);
      const double omega = 2 * pi * c.f;
      ScratchDirectory dir;
      const ChildResult child = run_in_child([&] {
         run_directory = dir.path().c_str();
         ffile_set();
         ffile_open(ffile_print_out, "w");
         _COORDINATE           frame = turned_frame();
         _WAVE_GUIDE_MODE_DATA data = {c.kind, c.A, c.B, c.M, c.N};
         _WAVE_GUIDE_MODE      port = {};
         port.coordinate = &frame;
         port.shape = (WG_MODE_TYPE)c.shape;
         port.matching = (WG_IN_OUT)c.matching;
         port.mode.rect = &data;
         port.field_impedance = c.shape == WG_RECTANGULAR ? rectangular_mode_field_impedance
                                                          : coaxial_mode_field_impedance;
         _FIELD_SOURCE table[2] = {};
         table[0].source_type = COIL_SOURCE;
         table[1].source_type = WGMODE_SOURCE;
         table[1].series_no = 5;
         table[1].index = 1;
         table[1].field = &port;
         // Both arrays start at 7, so an entry that was written shows up. The port has index 1 of
         // 2, which makes R[1] its resistance and L[1 * 2 + 1] = L[3] its self-inductance, on the
         // diagonal of the 2 by 2 matrix. The coil in row 0 is there to show that its entries stay
         // as they were.
         double R[2] = {7, 7}, L[4] = {7, 7, 7, 7};
         _FIELD_SOURCES sources = {};
         sources.no_field_sources = 2;
         sources.data = table;
         sources.resistances = R;
         sources.inductance = L;
         set_field_impedance(&sources, omega);
         ffile_close(ffile_print_out);
         printf("%.17g %.17g %.17g %.17g %.17g %.17g %d\n", R[0], R[1], L[0], L[1], L[2], L[3],
                port.below_cut_off);
      });
      ASSERT_EQ(child.status, 0) << child.err;
      double R0, R1, L0, L1, L2, L3;
      int    below;
      ASSERT_EQ(sscanf(child.out.c_str(), "%lf %lf %lf %lf %lf %lf %d", &R0, &R1, &L0, &L1, &L2,
                       &L3, &below),
                7);
      char line[128];
      snprintf(line, sizeof line, "\n**** Field impedance  of source series ID 5 is %12.5e ******\n",
               c.printed);
      EXPECT_EQ(read_whole_file(dir.file("output")), line);
      // An unmatched port still has its impedance printed, but 0 goes into the table. The
      // tolerance for R1 is then 0 as well, so the entry has to be exactly 0.
      const double stored = c.matching == 1 ? c.printed : 0.0;
      EXPECT_EQ(below, c.below ? 1 : 0);
      EXPECT_EQ(R0, 7.0);
      EXPECT_EQ(L0, 7.0);
      EXPECT_EQ(L1, 7.0);
      EXPECT_EQ(L2, 7.0);
      EXPECT_NEAR(R1, c.below ? 7.0 : stored, 1e-9 * std::fabs(stored));
      // TE10 at 1.2 GHz has Z of about 503 ohm and omega of 7.54e9, so L[3] is near 6.67e-8 H,
      // while its resistance entry keeps the 7. Above cut-off it is L[3] that keeps it.
      EXPECT_NEAR(L3, c.below ? stored / omega : 7.0, 1e-9 * std::fabs(stored / omega));
   }
}

TEST(WaveGuidePort, CoaxialTEMPrintsTheFreeSpaceImpedance) {
   _WAVE_GUIDE_MODE_DATA data = {WG_TEM, 0.005, 0.0115, 0, 0};
   _WAVE_GUIDE_MODE      port = {};
   port.mode.coaxis = &data;
   // Set to 1 beforehand so that the test sees the call clear it; a TEM mode has no cut-off
   // frequency.
   port.below_cut_off = 1;
   char printed[32];
   snprintf(printed, sizeof printed, "%12.5e", coaxial_mode_field_impedance(&port, 2 * pi * 1e9));
   EXPECT_STREQ(printed, " 3.76730e+02");
   EXPECT_EQ(port.below_cut_off, 0);
}

// Exactly at cut-off the TE impedance would be infinite: the run stops
// naming the port.
TEST(WaveGuidePort, ExactlyAtCutOffStops) {
   _WAVE_GUIDE_MODE_DATA data = {WG_TE, 0.1, 0.05, 1, 0};
   _WAVE_GUIDE_MODE      port = {};
   port.mode.rect = &data;
   const double kx = pi / 0.1;
   double       omega = kx * c0;
   // The double nearest the cut-off at which g is exactly 0.
   for (int step = 0; step < 64; step++) {
      const double k0 = omega / c0;
      const double g = k0 * k0 - kx * kx;
      if (g == 0.0) break;
      // kx * c0 is the cut-off up to rounding, but the square of omega / c0 need not equal kx * kx
      // exactly. So omega moves by one double at a time, down when g is positive and up when it is
      // negative; 0 and 2 * omega merely give the direction.
      omega = std::nextafter(omega, g > 0 ? 0.0 : 2 * omega);
   }
   ASSERT_EQ(std::pow(omega / c0, 2) - kx * kx, 0.0);
   const ChildResult child = run_in_child([&] {
      _FIELD_SOURCE table[1] = {};
      table[0].source_type = WGMODE_SOURCE;
      table[0].series_no = 4;
      table[0].field = &port;
      // The impedance function is handed the port alone, so the series number 4 in the message has
      // to come from the global source table, which therefore needs a row pointing at this port.
      field_sources.no_field_sources = 1;
      field_sources.data = table;
      rectangular_mode_field_impedance(&port, omega);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** WGMODE series 4 is at the cut-off frequency of its mode. "
                            "Job stops.\n"),
             std::string::npos)
       << child.err;
}

// A port face of nx x ny bilinear quadrilaterals over [0, 0.1] x [0, 0.05]
// at z = 0 (normal +z), one A_EDGE unknown per edge, each edge running from
// its lower-numbered node.
struct PORT_GRID {
   // Elements, edges, nodes and potentials refer to one another by address, into the vectors of
   // this object. Resizing a vector, or copying the grid and dropping the first one, would leave
   // pointers to freed storage, so a grid has to outlive the elements taken from it.
   std::vector<_NODE>       nodes;
   std::vector<_EDGE>       edges;
   std::vector<_POTENTIAL>  maps;
   std::vector<_VARIABLE>   terms;
   std::vector<_S_ELEMENT>  elements;
   std::vector<_NODE *>     element_nodes;
   std::vector<_EDGE *>     element_edges;

   PORT_GRID(int nx, int ny, int smat_id) {
      prepare_element_kinds();
      const int columns = nx + 1;
      for (int j = 0; j <= ny; j++)
         for (int i = 0; i <= nx; i++) {
            _NODE n = {};
            n.x = 0.1 * i / nx, n.y = 0.05 * j / ny;
            nodes.push_back(n);
         }
      const int no_elements = nx * ny;
      element_nodes.resize(4 * (size_t)no_elements);
      element_edges.resize(4 * (size_t)no_elements);
      // Elements keep addresses of edges while more edges are being added, so the vector must not
      // move. Four per element is an upper bound, since neighbours share edges: a 2 by 1 grid has
      // 7 edges and room for 8.
      edges.reserve(4 * (size_t)no_elements);
      std::vector<std::pair<int, int>> ends;
      for (int j = 0; j < ny; j++)
         for (int i = 0; i < nx; i++) {
            const int      k = j * nx + i, first = j * columns + i;
            // The corners run anticlockwise seen from +z, which gives the normal +z. With nx = 2
            // the first element has nodes 0, 1, 4, 3.
            const int      corner[4] = {first, first + 1, first + 1 + columns, first + columns};
            _S_ELEMENT     e = {};
            e.property = S_NO_PROPERTY;
            e.material_id = smat_id;
            e.type = QUAD_N4E4;
            e.nodes = &element_nodes[4 * (size_t)k];
            e.edges = &element_edges[4 * (size_t)k];
            for (int c = 0; c < 4; c++) e.nodes[c] = &nodes[(size_t)corner[c]];
            for (int l = 0; l < 4; l++) {
               const int a = corner[QUAD_N4E4->edge_nodes[l][0] - 1];
               const int b = corner[QUAD_N4E4->edge_nodes[l][1] - 1];
               // The sorted pair names an edge whichever way an element passes it, so two
               // neighbours find the same one.
               const std::pair<int, int> key = {std::min(a, b), std::max(a, b)};
               size_t                    g = 0;
               while (g < ends.size() && ends[g] != key) g++;
               if (g == ends.size()) {
                  ends.push_back(key);
                  _EDGE edge = {};
                  edge.start = &nodes[(size_t)key.first];
                  edge.end = &nodes[(size_t)key.second];
                  edges.push_back(edge);
               }
               e.edges[l] = &edges[g];
               // Bit l is set when the element's own edge l runs as the shared edge does, from the
               // lower to the higher node. Neighbours that go round in the same sense pass their
               // common edge in opposite directions, so one has the bit set and the other has not.
               if (a < b) e.directions |= 1u << l;
            }
            elements.push_back(e);
         }
      terms.resize(edges.size());
      maps.resize(edges.size());
      for (size_t g = 0; g < edges.size(); g++) {
         // Unknowns are numbered from 1, while the tests below read the index entries of the load
         // vector as counting from 0: edge g has unknown g + 1 and index g.
         terms[g] = {1.0, (int)g + 1, A_EDGE};
         maps[g] = {};
         maps[g].no_variables = 1;
         maps[g].variables = &terms[g];
         edges[g].potential = &maps[g];
      }
   }
};

// The port frame sits in the middle of the 0.1 by 0.05 face with its axes along the global ones.
// The returned port points at the caller's frame and data, which must live as long as it does.
_WAVE_GUIDE_MODE port_at_the_origin_face(_COORDINATE *frame, _WAVE_GUIDE_MODE_DATA *data) {
   *frame = {};
   frame->TYPE = COORDINATE_CARTESIAN;
   frame->X0 = 0.05, frame->Y0 = 0.025;
   frame->EX[0] = 1, frame->EY[1] = 1, frame->EZ[2] = 1;
   _WAVE_GUIDE_MODE port = {};
   port.surface_mat_id = 41;
   port.coordinate = frame;
   port.shape = WG_RECTANGULAR;
   port.mode.rect = data;
   port.distribution = rectangular_mode_distribution;
   port.load = load_vector_by_wave_guide_mode;
   return port;
}

// The load entries summed against the edge values of n x h (its line
// integral along each edge) give the integral of |n x h|^2 = 1 over the
// port, to the interpolation error of the edge functions, which falls with
// h^2; edges of another surface add nothing.
TEST(WaveGuidePort, LoadVectorProjectsTheTurnedPattern) {
   double errors[2] = {0, 0};
   for (int refine = 0; refine < 2; refine++) {
      const int nx = 10 << refine, ny = 5 << refine;
      PORT_GRID grid(nx, ny, 41);
      // This grid numbers its unknowns from 1 as well, so a contribution from its surface 42 would
      // land in entries of the port's own face and spoil the sum.
      PORT_GRID other(4, 2, 42);
      _COORDINATE           frame;
      _WAVE_GUIDE_MODE_DATA data = {WG_TE, 0.1, 0.05, 1, 0};
      _WAVE_GUIDE_MODE      port = port_at_the_origin_face(&frame, &data);
      std::vector<_S_ELEMENT> elements = grid.elements;
      elements.insert(elements.end(), other.elements.begin(), other.elements.end());
      const int n = (int)grid.edges.size() + 3;   // unknowns beyond the face stay 0
      // The work array starts at 5 and not at 0, so a load routine that counted on a cleared array
      // would show in the sum.
      std::vector<double> work((size_t)n, 5.0);
      SPARSE_VECTOR *f = port.load(elements.data(), (int)elements.size(), n, &port, work.data());
      double sum = 0.0;
      for (int k = 0; k < f->count; k++) {
         ASSERT_LT(f->index[k], (int)grid.edges.size());
         const _EDGE &e = grid.edges[(size_t)f->index[k]];
         // n x h = h_x along +y: its line integral along the edge.
         const double x = e.start->x, dy = e.end->y - e.start->y;
         const double hx = std::sqrt(2.0 / (0.1 * 0.05)) * std::sin(pi * x / 0.1);
         // n x h points along y, so edges along x have a zero line integral and are left out. dy
         // is positive, because edges run from the lower-numbered node and the numbers grow with
         // y.
         if (e.end->x == e.start->x) sum += f->values[k] * hx * dy;
      }
      free_sparse_vector(f);
      errors[refine] = std::fabs(sum - 1.0);
      EXPECT_LT(errors[refine], 1e-2);
   }
   // Halving the element size should divide an h^2 error by 4; the ratio is held between 0.2 and
   // 0.3.
   EXPECT_GT(errors[1], 0.2 * errors[0]);
   EXPECT_LT(errors[1], 0.3 * errors[0]);
}

// With node potentials (Phi_gauge 0) each node takes the integral of
// (n x h) . grad N_k; the shape functions sum to 1, so these entries sum to
// 0. With Phi_gauge 1 only the edges take entries.
TEST(WaveGuidePort, NodeEntriesOnlyWithNodePotentials) {
   PORT_GRID grid(4, 2, 41);
   const int no_edges = (int)grid.edges.size(), no_nodes = (int)grid.nodes.size();
   std::vector<_VARIABLE>  node_terms((size_t)no_nodes);
   std::vector<_POTENTIAL> node_maps((size_t)no_nodes);
   for (int k = 0; k < no_nodes; k++) {
      // Node unknowns follow the edge unknowns: the 4 by 2 grid has 22 edges and 15 nodes, so the
      // nodes take the numbers 23 to 37 or, counted from 0, the entries from 22 on.
      node_terms[(size_t)k] = {1.0, no_edges + k + 1, PHI_NODE};
      node_maps[(size_t)k] = {};
      node_maps[(size_t)k].no_variables = 1;
      node_maps[(size_t)k].variables = &node_terms[(size_t)k];
      grid.nodes[(size_t)k].potential = &node_maps[(size_t)k];
   }
   _COORDINATE           frame;
   _WAVE_GUIDE_MODE_DATA data = {WG_TE, 0.1, 0.05, 1, 0};
   _WAVE_GUIDE_MODE      port = port_at_the_origin_face(&frame, &data);
   const int             n = no_edges + no_nodes;
   std::vector<double>   work((size_t)n);
   // Phi_gauge is a global, and this test calls the loader in the test process itself and not in a
   // child, so the old value is put back at the end.
   const int             kept_gauge = Phi_gauge;
   for (int gauge : {0, 1}) {
      SCOPED_TRACE(gauge);
      Phi_gauge = gauge;
      SPARSE_VECTOR *f =
          port.load(grid.elements.data(), (int)grid.elements.size(), n, &port, work.data());
      int    node_entries = 0;
      double node_sum = 0.0, node_size = 0.0;
      for (int k = 0; k < f->count; k++)
         if (f->index[k] >= no_edges) {
            node_entries++;
            node_sum += f->values[k];
            node_size += std::fabs(f->values[k]);
         }
      free_sparse_vector(f);
      if (gauge == 1) {
         EXPECT_EQ(node_entries, 0);
      } else {
         // Without this, a load vector with no node entries would pass the zero-sum check that
         // follows.
         EXPECT_GT(node_entries, 0);
         EXPECT_NEAR(node_sum, 0.0, 1e-12 * node_size);
      }
   }
   Phi_gauge = kept_gauge;
}

TEST(WaveGuidePort, PortWithoutSurfaceElementsIsAWarning) {
   PORT_GRID             grid(2, 1, 41);
   _COORDINATE           frame;
   _WAVE_GUIDE_MODE_DATA data = {WG_TE, 0.1, 0.05, 1, 0};
   // The two ports are alike but for the surface, and no element carries 43. Comparing the whole
   // check text also shows that the port on surface 41 brings no warning.
   _WAVE_GUIDE_MODE      on = port_at_the_origin_face(&frame, &data), off = on;
   off.surface_mat_id = 43;
   _FIELD_SOURCE table[2] = {};
   table[0].source_type = table[1].source_type = WGMODE_SOURCE;
   table[0].series_no = 1, table[1].series_no = 2;
   table[0].field = &on, table[1].field = &off;
   _FIELD_SOURCES sources = {};
   sources.no_field_sources = 2;
   sources.data = table;
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] {
      ZDLIO::checkfout_ = fopen(dir.file("check").c_str(), "w");
      warn_of_empty_ports(&sources, grid.elements.data(), (int)grid.elements.size());
      fclose(ZDLIO::checkfout_);
   });
   ASSERT_EQ(child.status, 0) << child.err;
   EXPECT_EQ(read_whole_file(dir.file("check")),
             "*** warning *** WGMODE series 2 has no surface elements.\n");
}

}   // namespace
