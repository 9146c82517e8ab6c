// Circuits and networks of an AC run with a rotor mesh, through the real
// program, on the rotor of the sliding-gap runs (boundary/rotor_run_support.h:
// a copper cylinder in an air ring, the stator air outside, held at rest; its
// conductors see the field at the slip frequency s w). A supply or network
// element on the rotor side sees s w too:
// - a rotor-side loop of 1 V, R = 1 ohm and w L = 1 ohm, whose coil links a
//   field of 1e-9 T per ampere (its coupling with the field some 1e-13 of
//   its impedance), carries I = 1 / (1 + j s), through a NETWORK and
//   through a CIRCUIT;
// - three stator phases at 120 degrees (uniform fields turning the rotor's
//   currents), fed through R and L, with or without a shorted rotor coil,
//   give the same currents, voltages and torque through a CIRCUIT and
//   through a NETWORK written independently, at slips 0, 0.3 and 1;
// - a slip of 0 with a rotor-side loop of unknown current stops the run at
//   the slip's card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/rotor_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

namespace {

using CVALUE = std::complex<double>;

const double HERTZ = 50.0, OMEGA = 2.0 * M_PI * HERTZ;
const int    DIVISIONS = 12;   // of the sliding face: the mesh kept small

std::string full(double v) {
   std::ostringstream s;
   s.precision(17);
   s << v;
   return s.str();
}

// An AC phasor of amplitude 1 and the given phase (degrees).
std::string phasor(int id, double phase_deg) {
   return "* TIME_ID * OPTION *\n" + std::to_string(id) +
          " 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1.0 " + full(1.0 / HERTZ) + " " +
          full(phase_deg) + "\n";
}

// The rotor's motion: at rest at 0 degrees (TIME_ID 2).
const char *const REST =
    "* TIME_ID * OPTION *\n2 0\n"
    "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
    "0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";

// A COIL of uniform field B per ampere along the angle (degrees), its
// potential along z; in_rotor marks the rotor side.
std::string uniform_coil(int series, double B, double angle_deg, int in_rotor) {
   const double a = angle_deg * M_PI / 180.0;
   return "COIL " + std::to_string(series) + " 0 2 0 " + std::to_string(in_rotor) +
          " 1 0\nUNIF " + full(B * std::cos(a)) + " 0 0 1\nUNIF 0 " + full(B * std::sin(a)) +
          " 0 2\nEND\n";
}

// The AC input of the rotor fixture at `slip`, its SOURCE block and time
// variations replaced; phases 0 and 90 degrees printed (Re and -Im).
std::string rotor_input(double slip, const std::string &sources, const std::string &variations) {
   rotor_run::RUN run;
   run.divisions = DIVISIONS;
   std::string s = rotor_run::ac_control_input(run, HERTZ, slip);
   auto replace = [&s](const std::string &from, const std::string &to) {
      const size_t at = s.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) s.replace(at, from.size(), to);
   };
   replace("* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 150 30\n",
           "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n");
   const size_t from = s.find("* SOURCE *\n");
   const size_t to = s.find("* MOTION * NO_MOTIONS *");
   EXPECT_NE(from, std::string::npos);
   EXPECT_NE(to, std::string::npos);
   s.replace(from, to - from, "* SOURCE *\nSOURCE\n" + sources + "* END *\nEND\n" + variations);
   return s;
}

std::string time_variations(const std::vector<std::string> &items) {
   std::string s = "* NO_DATA *\n" + std::to_string(items.size()) + " 0\n";
   for (const std::string &item : items) s += item;
   return s;
}

struct RUN_RESULT {
   std::string failure, said, json, listing;
   // Re x + j Im x from the values printed at 0 and 90 degrees.
   CVALUE phasor_of(const char *tag, const char *key, int id) const {
      const std::vector<double> v = json_values(json, tag, key, std::to_string(id));
      EXPECT_EQ(v.size(), 2u) << tag << " " << key << " " << id;
      return v.size() == 2 ? CVALUE(v[0], -v[1]) : CVALUE(NAN, NAN);
   }
   // The J x B torque (Mz) on the rotor's copper at each printed phase.
   std::vector<double> torque() const {
      std::vector<double> t;
      for (size_t at = listing.find("Total J*B Forces"); at != std::string::npos;
           at = listing.find("Total J*B Forces", at + 1)) {
         const size_t row = listing.find("   MAT       1", at);
         if (row == std::string::npos) break;
         const char *p = listing.c_str() + row + 14;
         double v = 0.0;
         for (int k = 0; k < 6; k++) v = std::strtod(p, const_cast<char **>(&p));
         t.push_back(v);
      }
      return t;
   }
};

RUN_RESULT run_rotor(const std::string &input) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), rotor_run::stator_mesh(DIVISIONS));
   write_whole_file(dir.file("rotor_mesh"), rotor_run::rotor_mesh(DIVISIONS));
   write_whole_file(dir.file("input"), input);
   RUN_RESULT r;
   r.failure = run_program(dir.path());
   r.said = read_whole_file(dir.file("stdout"));
   if (!r.failure.empty()) return r;
   r.json = read_whole_file(dir.file("output.json"));
   r.listing = read_whole_file(dir.file("output"));
   return r;
}

// ---- the rotor-side RL loop -----------------------------------------------------------------

const double WEAK = 1e-9;   // T per ampere of the loop's coil

// 1 V (TIME_ID 1) round R = 1 ohm, L = 1 / w and the coil (series 1) on
// the rotor side.
std::string rl_network() {
   return uniform_coil(1, WEAK, 0.0, 1) + "NETWORK 0 0\nVPS 1 4 1 1\nR 2 1 2 1\nL 3 2 3 " +
          full(1.0 / OMEGA) + "\nFEM 4 3 4 1\nEND\n";
}
// The same loop as a voltage-driven supply feeding the coil with the
// external R and L.
std::string rl_circuit() {
   return uniform_coil(1, WEAK, 0.0, 1) + "CIRCUIT\n1 1 0 1 1 1 0\n1\n" + full(1.0 / OMEGA) +
          "\n1\n1 1 1 0\nEND\n";
}

TEST(RotorSlipCircuitRun, RotorSideLoopCarriesOneOverOnePlusJs) {
   const std::vector<std::string> variations = {phasor(1, 0.0), REST};
   for (double slip : {0.47, 0.05}) {
      const CVALUE truth = 1.0 / CVALUE(1.0, slip);
      {
         SCOPED_TRACE("network at slip " + full(slip));
         const RUN_RESULT n = run_rotor(rotor_input(slip, rl_network(), time_variations(variations)));
         ASSERT_EQ(n.failure, "");
         for (int id : {1, 2, 3, 4}) {
            const CVALUE i = n.phasor_of("NETWORK", "CURRENT", id);
            EXPECT_LT(std::abs(i - truth), 1e-8) << "element " << id << ": " << i;
         }
         // the voltage rises round the loop: -R I, -j s w L I (the slip
         // frequency), the source's 1 V, and all but nothing on the coil
         const CVALUE v_r = n.phasor_of("NETWORK", "VOLTAGE", 2);
         const CVALUE v_l = n.phasor_of("NETWORK", "VOLTAGE", 3);
         const CVALUE v_fem = n.phasor_of("NETWORK", "VOLTAGE", 4);
         EXPECT_LT(std::abs(v_r + truth), 1e-8) << v_r;
         EXPECT_LT(std::abs(v_l + CVALUE(0.0, slip) * truth), 1e-8) << v_l;
         EXPECT_LT(std::abs(v_fem), 1e-8) << v_fem;
         EXPECT_LT(std::abs(n.phasor_of("NETWORK", "VOLTAGE", 1) - 1.0), 1e-12);
      }
      {
         SCOPED_TRACE("circuit at slip " + full(slip));
         const RUN_RESULT c = run_rotor(rotor_input(slip, rl_circuit(), time_variations(variations)));
         ASSERT_EQ(c.failure, "");
         const CVALUE i = c.phasor_of("POWER_SOURCES", "CURRENT", 1);
         EXPECT_LT(std::abs(i - truth), 1e-8) << i;
         // the series' voltage R I + j s w (L I + flux): the supply's 1 V
         const CVALUE v = c.phasor_of("SOURCES", "VOLTAGE", 1);
         EXPECT_LT(std::abs(v - 1.0), 1e-8) << v;
      }
   }
}

// ---- circuit and network of a machine at slip ---------------------------------------------

const double PHASE_B = 0.02;                           // T per ampere of a phase
const double R_PHASE = 0.5, L_PHASE = 2e-3;            // ohm, H
const double R_BAR = 1e-3;                             // ohm of the rotor coil
const double ROTOR_B = 0.01;                           // T per ampere of the rotor coil

// Phases 1, 2, 3 at 0, 120 and 240 degrees (TIME_IDs 1, 3, 4), and with
// `rotor` a shorted rotor coil (series 4) along y.
std::string machine_coils(bool rotor) {
   std::string s;
   for (int k = 0; k < 3; k++) s += uniform_coil(k + 1, PHASE_B, 120.0 * k, 0);
   if (rotor) s += uniform_coil(4, ROTOR_B, 90.0, 1);
   return s;
}

std::string machine_network(bool rotor) {
   std::ostringstream s;
   s << machine_coils(rotor) << "NETWORK 0 0\n";
   const int time_ids[3] = {1, 3, 4};
   for (int k = 0; k < 3; k++) {
      const int n = 10 * (k + 1);   // nodes n .. n + 3, elements n + 1 .. n + 4
      s << "VPS " << n + 1 << " " << n + 3 << " " << n << " " << time_ids[k] << "\n"
        << "R " << n + 2 << " " << n << " " << n + 1 << " " << full(R_PHASE) << "\n"
        << "L " << n + 3 << " " << n + 1 << " " << n + 2 << " " << full(L_PHASE) << "\n"
        << "FEM " << n + 4 << " " << n + 2 << " " << n + 3 << " " << k + 1 << "\n";
   }
   if (rotor) s << "R 41 40 41 " << full(R_BAR) << "\nFEM 42 41 40 4\n";
   s << "END\n";
   return s.str();
}

std::string machine_circuit(bool rotor) {
   const int n = rotor ? 4 : 3;
   std::ostringstream s;
   s << machine_coils(rotor) << "CIRCUIT\n" << n << " " << n << " 0 1 1 1 0\n";
   for (int k = 1; k <= n; k++) s << k << (k < n ? " " : "\n");
   for (int k = 0; k < n; k++) s << (k < 3 ? full(L_PHASE) : "0") << (k + 1 < n ? " " : "\n");
   for (int k = 0; k < n; k++) s << (k < 3 ? full(R_PHASE) : full(R_BAR)) << (k + 1 < n ? " " : "\n");
   const int time_ids[4] = {1, 3, 4, 0};
   for (int k = 0; k < n; k++) s << k + 1 << " 1 " << time_ids[k] << " 0\n";
   s << "END\n";
   return s.str();
}

TEST(RotorSlipCircuitRun, CircuitEqualsNetworkAtEverySlip) {
   const std::vector<std::string> variations = {phasor(1, 0.0), REST, phasor(3, -120.0),
                                                phasor(4, -240.0)};
   const struct {
      double slip;
      bool   rotor_coil;
   } cases[] = {{0.0, false}, {0.3, false}, {1.0, false}, {0.3, true}, {1.0, true}};
   for (const auto &c : cases) {
      SCOPED_TRACE("slip " + full(c.slip) + (c.rotor_coil ? " with the rotor coil" : ""));
      const RUN_RESULT n =
          run_rotor(rotor_input(c.slip, machine_network(c.rotor_coil), time_variations(variations)));
      const RUN_RESULT k =
          run_rotor(rotor_input(c.slip, machine_circuit(c.rotor_coil), time_variations(variations)));
      ASSERT_EQ(n.failure, "");
      ASSERT_EQ(k.failure, "");
      // Per phase (and the rotor coil): its current; the drop across its
      // series, external R and L included (the circuit's series voltage,
      // the network's rises of R, L and coil with their sign turned); its
      // flux, the external L I included.
      std::vector<CVALUE> by_network, by_circuit;
      for (int phase = 1; phase <= (c.rotor_coil ? 4 : 3); phase++) {
         const int    first = phase < 4 ? 10 * phase + 2 : 41;   // R, (L,) FEM
         const int    fem = phase < 4 ? first + 2 : 42;
         const double l_external = phase < 4 ? L_PHASE : 0.0;
         const CVALUE i = n.phasor_of("NETWORK", "CURRENT", fem);
         CVALUE       rises = 0.0;
         for (int e = first; e <= fem; e++) rises += n.phasor_of("NETWORK", "VOLTAGE", e);
         by_network.push_back(i);
         by_circuit.push_back(k.phasor_of("POWER_SOURCES", "CURRENT", phase));
         by_network.push_back(-rises);
         by_circuit.push_back(k.phasor_of("SOURCES", "VOLTAGE", phase));
         by_network.push_back(n.phasor_of("NETWORK", "FLUX", fem) + l_external * i);
         by_circuit.push_back(k.phasor_of("SOURCES", "FLUX", phase));
      }
      double largest = 0.0;
      for (const CVALUE &v : by_circuit) largest = std::max(largest, std::abs(v));
      ASSERT_GT(largest, 0.0);
      for (size_t q = 0; q < by_network.size(); q++)
         EXPECT_LT(std::abs(by_network[q] - by_circuit[q]), 1e-8 * largest)
             << q << ": network " << by_network[q] << ", circuit " << by_circuit[q];
      // the rotor coil is shorted: its voltage is nothing at any slip
      if (c.rotor_coil) {
         EXPECT_LT(std::abs(by_circuit[10]), 1e-8 * largest) << by_circuit[10];
      }
      const std::vector<double> tn = n.torque(), tc = k.torque();
      ASSERT_EQ(tn.size(), 2u);
      ASSERT_EQ(tc.size(), 2u);
      for (size_t q = 0; q < 2; q++)
         EXPECT_NEAR(tn[q], tc[q], 1e-8 * std::max(std::fabs(tc[0]), std::fabs(tc[1])));
      // At zero slip the copper turns with the field and carries nothing;
      // otherwise the balanced phases make a turning field, whose torque is
      // the same at every phase (a rotor coil of one phase would pulsate).
      if (c.slip == 0.0) {
         EXPECT_EQ(tc, (std::vector<double>{0.0, 0.0}));
      } else {
         EXPECT_GT(std::fabs(tc[0]), 0.0);
         if (!c.rotor_coil) {
            EXPECT_NEAR(tc[1], tc[0], 1e-6 * std::fabs(tc[0]));
         }
      }
      std::printf("slip %.2f%s: torque %.9e, %.9e N m; phase 1 current %.9e%+.9ej A\n", c.slip,
                  c.rotor_coil ? " (rotor coil)" : "", tc[0], tc[1], by_circuit[0].real(),
                  by_circuit[0].imag());
   }
}

// ---- a slip of 0 --------------------------------------------------------------------------

TEST(RotorSlipCircuitRun, ZeroSlipWithARotorSideLoopStopsAtTheSlipCard) {
   const std::vector<std::string> variations = {phasor(1, 0.0), REST};
   const struct {
      const char *name;
      std::string sources, said;
   } cases[] = {
       {"network", rl_network(), "network element ID=1 on the rotor side"},
       {"circuit", rl_circuit(), "power supply #1 on the rotor side"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const RUN_RESULT r = run_rotor(rotor_input(0.0, c.sources, time_variations(variations)));
      EXPECT_EQ(r.failure.rfind("status 256", 0), 0u) << r.failure;
      EXPECT_NE(r.said.find("*** Error: SUBERI_S of ROTOR_MOTION_ID 1 is 0, and " + c.said),
                std::string::npos)
          << r.said;
   }
}

}  // namespace
