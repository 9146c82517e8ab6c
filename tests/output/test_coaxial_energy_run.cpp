// The magnetic energy of a coaxial line against (1/2) L I^2, run by the real
// program on a Gmsh quarter (x, y >= 0) of one prism layer: the inner
// conductor r < a and the return shell b < r < c are DCCURR sources fed by
// one current-driven supply through the connection (1, -1), so the supply
// current I goes up the inner conductor and back down the shell. B.n = 0
// on z = 0 and z = len keeps the field in the cross-section (the
// conductors' far ends there are the conduction's zero-potential side);
// the natural condition elsewhere holds on the symmetry planes and at
// r = c, where H vanishes. The quarter is a quarter of the whole line
// carrying 4 I, whose inductance per length is
//    L' = (mu0 / 2 pi) [1/4 + ln(b/a) + (c^4 ln(c/b) - (c^2 - b^2)(3c^2 - b^2)/4) / (c^2 - b^2)^2],
// the three terms the energies of the inner conductor, the air and the
// shell; so the quarter holds (1/4)(1/2) L' len (4 I)^2, material by
// material. The same run checks the energy against half the supply's flux
// linkage times I, and the current through each terminal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "output/timed_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double A = 0.005, B = 0.01, C = 0.012, LEN = 0.005, CURRENT = 10.0;

// The quarter's energy in the inner conductor, the air and the shell.
std::vector<double> closed_form_energies() {
   const double c2 = C * C, b2 = B * B;
   const double shell = (c2 * c2 * std::log(C / B) - (c2 - b2) * (3 * c2 - b2) / 4) / ((c2 - b2) * (c2 - b2));
   const double per_term = 0.25 * 0.5 * (MU0 / (2 * M_PI)) * LEN * (4 * CURRENT) * (4 * CURRENT);
   return {per_term * 0.25, per_term * std::log(B / A), per_term * shell};
}

// The inner conductor and the return shell, in series on one supply.
const char *const COAX_PAIR = "DCCURR 1 1 0\n1 11 1.0 5.8e7 0\nDCCURR 2 1 0\n3 13 1.0 5.8e7 0\n"
                              "CIRCUIT\n2 1 0 2 2 0 0\n1 2\n1\n-1\n1 0 1 0\nEND\n";

// Current surfaces 11 (positive: its triangles face +z, away from the
// inner conductor above them) and -13 (the shell's faces, against +z).
std::string coax_input(const std::string &sources = COAX_PAIR, int tree_gauge = 0,
                       int regularization = 0) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 3;
   cards.tree_gauge = tree_gauge;
   cards.regularization = regularization;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n", "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n", "COIL_OPTION * POST_FFT *\n0 1 1 0 0 1 0 0 0 0\n");
   s = replaced(s, "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n",
                "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 1\n");
   s = replaced(s, "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n"
                "* NO_SURFACES *\n2\n* MAT_ID_NOS *\n11 -13\n");
   s = replaced(s, "* FAR_BOUNDARY_CONDITION *\n0\n", "* FAR_BOUNDARY_CONDITION *\n1\n");
   s = replaced(s, "* NO_BN0_PLANES *\n0\n",
                "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n0 0 1 0\n0 0 1 0.005\n");
   const std::string rest = materials_and_sources(
       3, "1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n3 0 0 0 1 0 0 0 0 0\n",
       sources);
   return s + replaced(rest, "\n1.0 0 0 0 0 0 0\n", "\n10.0 0 0 0 0 0 0\n");
}

struct COAX_RUN {
   std::vector<double> energy;         // materials 1, 2, 3, then the total
   std::vector<double> flux;           // series 1 and 2
   std::vector<double> supply;         // current, voltage
   std::vector<double> surface_current;   // surfaces 11 and -13
   double              seconds = 0.0;
};

COAX_RUN run_coax(const char *fixture) {
   COAX_RUN         r;
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), coax_input());
   write_whole_file(dir.file("pre_geom.nas"),
                    read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/" + fixture));
   if (!timed_run(dir, &r.seconds, 4000)) return r;
   const std::string out = read_whole_file(dir.file("output"));
   const size_t      table = out.find("*** Total magnetic energy in regions");
   EXPECT_NE(table, std::string::npos) << out;
   if (table == std::string::npos) return r;
   const std::string energies = out.substr(table);
   for (const char *row : {"\n            1 ", "\n            2 ", "\n            3 ", "\n        Total "}) {
      const std::vector<double> w = row_after(energies, row, 1);
      r.energy.push_back(w.empty() ? NAN : w[0]);
   }
   const size_t sources = out.find("Amplitude(Current)    Voltage              Flux \n");
   EXPECT_NE(sources, std::string::npos) << out;
   if (sources == std::string::npos) return r;
   const std::vector<double> rows = row_after(out.substr(sources), "Flux \n", 8);
   if (rows.size() == 8) r.flux = {rows[3], rows[7]};
   r.supply = row_after(out, "Current            Voltage  \n", 3);
   if (r.supply.size() == 3) r.supply.erase(r.supply.begin());   // its id
   const size_t surfaces = out.find("Current flux (A)            \n");
   EXPECT_NE(surfaces, std::string::npos) << out;
   std::istringstream lines(surfaces == std::string::npos ? "" : out.substr(surfaces));
   std::string        line;
   std::getline(lines, line);
   for (int id : {11, 13}) {
      int    listed = 0;
      double current = 0.0;
      if (std::getline(lines, line) && sscanf(line.c_str(), "%d : %lf", &listed, &current) == 2 &&
          listed == id)
         r.surface_current.push_back(current);
   }
   return r;
}

}  // namespace

TEST(CoaxialEnergyRun, EnergyIsHalfLISquared) {
   const std::vector<double> truth = closed_form_energies();
   const double              total = truth[0] + truth[1] + truth[2];
   const COAX_RUN            coarse = run_coax("coax_quarter_0.001.nas");
   const COAX_RUN            fine = run_coax("coax_quarter_0.0005.nas");
   for (const COAX_RUN *r : {&coarse, &fine}) {
      ASSERT_EQ(r->energy.size(), 4u);
      ASSERT_EQ(r->flux.size(), 2u);
      ASSERT_EQ(r->supply.size(), 2u);
      ASSERT_EQ(r->surface_current.size(), 2u);
      EXPECT_EQ(r->supply[0], CURRENT);
      // The energy the solve stores is half the supply's flux linkage
      // (series 1 minus series 2) times its current.
      EXPECT_NEAR(r->energy[3], (r->flux[0] - r->flux[1]) * CURRENT / 2, 1e-6 * total);
      EXPECT_NEAR(r->energy[0] + r->energy[1] + r->energy[2], r->energy[3], 1e-7 * total);
      // Both terminals pass I up the inner conductor; the positive entry has
      // no conductor on its asked side and takes the one above, negated.
      EXPECT_NEAR(r->surface_current[0], CURRENT, 1e-6 * CURRENT);
      EXPECT_NEAR(r->surface_current[1], CURRENT, 1e-6 * CURRENT);
   }
   std::printf("coaxial line, quarter energy (J) closed form / h = 1 mm / h = 0.5 mm (error):\n");
   const char *names[4] = {"inner", "air", "shell", "total"};
   for (size_t k = 0; k < 4; k++) {
      const double t = k < 3 ? truth[k] : total;
      const double e_coarse = coarse.energy[k] / t - 1, e_fine = fine.energy[k] / t - 1;
      std::printf("  %-5s %.6e  %.6e (%+.3f %%)  %.6e (%+.3f %%)\n", names[k], t, coarse.energy[k],
                  100 * e_coarse, fine.energy[k], 100 * e_fine);
      // The error falls as h^2: by 4 at half the size, 3 at least here.
      EXPECT_LT(std::fabs(e_fine), std::fabs(e_coarse) / 3 + 1e-5) << names[k];
   }
   std::printf("  runs %.1f s and %.1f s\n", coarse.seconds, fine.seconds);
   EXPECT_LT(std::fabs(fine.energy[3] / total - 1), 2e-3);
   EXPECT_LT(std::fabs(fine.energy[0] / truth[0] - 1), 3e-3);
   EXPECT_LT(std::fabs(fine.energy[1] / truth[1] - 1), 1e-4);
   EXPECT_LT(std::fabs(fine.energy[2] / truth[2] - 1), 2e-2);
}

// A single conductor between the two B.n = 0 planes, driven by the supply
// with no return conductor: the planes are separate parts of the fixed
// boundary (the outer boundary is free) and nothing brings the current
// back from one to the other. Its field has no finite energy; the run gave
// 5.4e-7 J with a tree over all edges and 0 J with a tree along x or with
// regularization, without a word. Now it is refused under every gauge,
// for DCCURR as for PHICOIL. The coaxial pair, whose shell brings the
// current back, runs and gives the same energy under every gauge, within
// the coarse mesh's error of the closed form; so does the lone conductor
// with the outer boundary held (FAR_BOUNDARY_CONDITION 0), which joins the
// two planes into one part and carries the current back (no closed form:
// the held symmetry planes bend its field).
TEST(CoaxialEnergyRun, ConductorWithoutReturnIsRefusedAndThePairRuns) {
   const std::vector<double> truth = closed_form_energies();
   const double              total = truth[0] + truth[1] + truth[2];
   const std::string lone_DCCURR =
       std::string("DCCURR 1 1 0\n1 11 1.0 5.8e7 0\n") + ONE_CURRENT_SUPPLY;
   struct CASE {
      const char *kind;   // the refused source's; null: the run goes on
      std::string sources;
      bool        outer_held;
      double      truth;   // the energy it gives, J; 0: no closed form
   } const cases[] = {
       {"DCCURR", lone_DCCURR, false, 0.0},
       {"PHICOIL", std::string("PHICOIL 1 1 0\n1 11 1.0 5.8e7 0\n") + ONE_CURRENT_SUPPLY, false,
        0.0},
       {nullptr, COAX_PAIR, false, total},
       {nullptr, lone_DCCURR, true, 0.0},
   };
   const std::string mesh =
       read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/coax_quarter_0.001.nas");
   for (const CASE &c : cases) {
      std::vector<double> energies;
      for (const std::pair<int, int> &gauge : {std::pair<int, int>{0, 0}, {1, 0}, {-1, 1}}) {
         SCOPED_TRACE(std::string(c.kind != nullptr ? c.kind : c.outer_held ? "held" : "pair") +
                      ", TREE_GAUGE " + std::to_string(gauge.first) + " REGULARIZATION " +
                      std::to_string(gauge.second));
         ScratchDirectory dir;
         std::string input = coax_input(c.sources, gauge.first, gauge.second);
         if (c.outer_held)
            input = replaced(input, "* FAR_BOUNDARY_CONDITION *\n1\n",
                             "* FAR_BOUNDARY_CONDITION *\n0\n");
         write_whole_file(dir.file("input"), input);
         write_whole_file(dir.file("pre_geom.nas"), mesh);
         const std::string failure = run_program(dir.path());
         const std::string check = read_whole_file(dir.file("check"));
         if (c.kind == nullptr) {
            ASSERT_EQ(failure, "") << check;
            const std::string out = read_whole_file(dir.file("output"));
            const size_t      table = out.find("*** Total magnetic energy in regions");
            ASSERT_NE(table, std::string::npos) << out;
            const std::vector<double> w = row_after(out.substr(table), "\n        Total ", 1);
            ASSERT_EQ(w.size(), 1u);
            energies.push_back(w[0]);
            continue;
         }
         EXPECT_EQ(failure.rfind("status 256: ", 0), 0u) << failure;
         // The whole ampere comes in through the terminal's plane.
         EXPECT_NE(check.find(std::string("*** Error in ") + c.kind +
                              "( 1-th series): -1.00000e+00 A of its unit current leaves the"
                              " model through node "),
                   std::string::npos)
             << check;
         EXPECT_NE(check.find("'s part of the fixed boundary, which no other conductor source"
                              " reaches, and does not come back through that part: the model"
                              " has no return path for it."),
                   std::string::npos)
             << check;
         EXPECT_NE(check.find(std::string("*** ") + c.kind +
                              " driven by a NETWORK or CIRCUIT cannot be combined with B.n = 0"
                              " planes (NO_BN0_PLANES) apart and FAR_BOUNDARY_CONDITION 1."
                              " Job stops."),
                   std::string::npos)
             << check;
         EXPECT_FALSE(file_exists(dir.file("solutions")));
      }
      if (c.kind != nullptr) continue;
      ASSERT_EQ(energies.size(), 3u);
      for (double each : energies) EXPECT_NEAR(each, energies[0], 1e-6 * energies[0]);
      EXPECT_GT(energies[0], 0.0);
      if (c.truth != 0.0) {
         EXPECT_LT(std::fabs(energies[0] / c.truth - 1), 1e-2);
      }
   }
}
