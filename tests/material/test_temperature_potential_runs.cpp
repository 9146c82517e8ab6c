// Permittivities and conductivities that follow the element temperatures in
// electrostatic, current-conduction and heat runs of the real program. The
// temperatures come per material from "temperature.dat" at two time points
// and are interpolated to three static steps; every step must take the
// table's value at its own temperature. Truths are the series formulas of
// two layers: C = A / (d1/eps1 + d2/eps2) and R = L1/(sigma1 A) + L2/(sigma2 A).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/scalar_run_support.h"

namespace {

// The values of "TAG":{..."KEY":{..."ID":[v, v, ...]}: one per step.
std::vector<double> json_series(const std::string &json, const std::string &tag,
                                const std::string &key, const std::string &id) {
   std::vector<double> values;
   size_t at = json.find("\"" + tag + "\":");
   if (at != std::string::npos) at = json.find("\"" + key + "\":", at);
   if (at != std::string::npos) at = json.find("\"" + id + "\":[", at);
   if (at == std::string::npos) return values;
   const char *p = json.c_str() + at + id.size() + 4;
   for (;;) {
      char *end = nullptr;
      const double v = std::strtod(p, &end);
      if (end == p) break;
      values.push_back(v);
      p = end;
      while (*p == ',' || *p == ' ' || *p == '[' || *p == ']') {
         if (*p == ']' && p[1] != ',') return values;
         p++;
      }
   }
   return values;
}

// Material 1 at 20 at t = 1 and at 120 at t = 3: 20, 70, 120 at the steps.
const char *const TEMPERATURES =
    "* NO_STEPS * TYPE * NO_DATA * INPUT_TYPE * FORMAT * REDIRECT *\n2 1 1 0 0 0\n* IDS *\n1\n"
    "* TIME * IDS *\n1 20\n3 120\n";
const double STEP_TEMPERATURES[3] = {20, 70, 120};

// A table of two rows, linear in T: value(T) = v20 + (v120 - v20) (T - 20) / 100.
std::string two_row_table(double v20, double v120) {
   char s[200];
   snprintf(s, sizeof s, "1\n* CURVE_ID * NO_DATA * TYPE *\n1 2 0\n* TEMPERATURE * SIGMA *\n20 %.17g\n120 %.17g\n",
            v20, v120);
   return s;
}
double table_at(double v20, double v120, double T) { return v20 + (v120 - v20) * (T - 20) / 100; }

struct RUN {
   std::string json, failure;
   std::vector<NODE_POTENTIAL> nodes;
};

RUN run(const SCALAR_RUN &r, const KORVA_BRICKS &mesh, const ScratchDirectory &dir) {
   write_whole_file(dir.file("input"), scalar_run_input(r));
   write_whole_file(dir.file("pre_geom"), mesh.text());
   write_whole_file(dir.file("temperature.dat"), TEMPERATURES);
   RUN result;
   result.failure = run_scalar_program(dir.path());
   if (!result.failure.empty()) {
      result.failure += read_whole_file(dir.file("check")).substr(0, 4000);
      return result;
   }
   result.json = read_whole_file(dir.file("output.json"));
   result.nodes = node_values(dir.path(), &result.failure);
   return result;
}

// A 4 x 4 x 4 brick, material 1 in the half of the cells below the middle
// of the axis, 2 above; faces 7 and 8 at the ends of that axis.
KORVA_BRICKS two_layers(char axis, double side, double length) {
   KORVA_BRICKS m;
   m.x = m.y = m.z = grid_lines(0, side, 4);
   std::vector<double> &along = axis == 'x' ? m.x : m.z;
   along = grid_lines(0, length, 4);
   m.material = [axis](int i, int, int k) { return 2 * (axis == 'x' ? i : k) < 4 ? 1 : 2; };
   add_face(&m, 7, axis, 0);
   add_face(&m, 8, axis, 4);
   return m;
}

const double SIDE = 0.1, GAP = 0.01, AREA = SIDE * SIDE;
const double EPS1_20 = 2 * EPS0, EPS1_120 = 6 * EPS0, EPS2 = 8;

SCALAR_RUN capacitor_run() {
   SCALAR_RUN r;
   r.no_materials = 2;
   r.materials = "* MAT_ID * EPS * SIGMA * SIGMA_DEPEND * IOP *\n1 1 0 1 0\n2 8 0 0 0\n";
   r.sources = "EPOTSUF 1 7 1 1 0\nEPOTSUF 2 8 1 0 0\n";   // 1 V below, 0 V above
   r.no_steps = 3;
   r.temp_depend = 1;
   r.sigma_tables = two_row_table(EPS1_20, EPS1_120);
   return r;
}

double capacitance_at(double T) {
   return AREA / ((GAP / 2) / table_at(EPS1_20, EPS1_120, T) + (GAP / 2) / (EPS2 * EPS0));
}

}  // namespace

// Each step's charge is C(T) V with the permittivity of its temperature;
// a later job replays the steps from the records the solve left.
TEST(TemperaturePotentialRuns, CapacitorChargeFollowsThePermittivityTable) {
   ScratchDirectory dir;
   SCALAR_RUN r = capacitor_run();
   const RUN result = run(r, two_layers('z', SIDE, GAP), dir);
   ASSERT_EQ(result.failure, "");
   const std::vector<double> charges = json_series(result.json, "SOURCES", "CHARGE", "1");
   ASSERT_EQ(charges.size(), 3u) << result.json;
   for (int k = 0; k < 3; k++) {
      const double Q = capacitance_at(STEP_TEMPERATURES[k]);
      EXPECT_NEAR(charges[k], Q, 1e-8 * Q) << "step " << k + 1;
   }
   EXPECT_NEAR(json_series(result.json, "SOURCES", "CHARGE", "2")[2], -charges[2], 1e-8 * charges[2]);

   // Post-processing alone, in a second job.
   r.jobs[0] = r.jobs[1] = r.jobs[2] = 0;
   write_whole_file(dir.file("input"), scalar_run_input(r));
   ASSERT_EQ(run_scalar_program(dir.path()), "") << read_whole_file(dir.file("check")).substr(0, 3000);
   const std::vector<double> again =
       json_series(read_whole_file(dir.file("output.json")), "SOURCES", "CHARGE", "1");
   ASSERT_EQ(again.size(), 3u);
   for (int k = 0; k < 3; k++) EXPECT_EQ(again[k], charges[k]) << "step " << k + 1;
}

// A charge electrode inside the mesh has its charge spread on the nodes'
// own unknowns, which the steps' assembly does not renew: the run stops
// naming both inputs when the unknowns are numbered, before any matrix or
// numbering file is written.
TEST(TemperaturePotentialRuns, AChargeElectrodeInsideTheMeshIsRefused) {
   ScratchDirectory dir;
   SCALAR_RUN r = capacitor_run();
   r.sources += "EPOTSUF 3 9 0 1 0\n";
   KORVA_BRICKS mesh = two_layers('z', SIDE, GAP);
   add_face(&mesh, 9, 'z', 2);
   const RUN result = run(r, mesh, dir);
   const std::string message =
       "*** EPOTSUF 3 (a charge electrode inside the mesh) cannot be combined with TEMP_DEPEND 1. "
       "Job stops.\n";
   EXPECT_NE(result.failure.find("status 256"), std::string::npos) << result.failure;
   EXPECT_NE(result.failure.find(message), std::string::npos) << result.failure;
   EXPECT_NE(read_whole_file(dir.file("check")).find(message), std::string::npos);
   for (const char *file : {"potentials", "system_matrices", "system_t_matrix", "load_vector"})
      EXPECT_FALSE(file_exists(dir.file(file))) << file;
}

// The current through two halves, one of which follows its table, is
// V / R(T); the Joule heat is V I.
TEST(TemperaturePotentialRuns, BarCurrentFollowsTheConductivityTable) {
   const double BAR = 0.1, SECTION = 0.01, A = SECTION * SECTION, V = 1e-3;
   const double S20 = 5.8e7, S120 = 4.2e7, S2 = 2e7;
   ScratchDirectory dir;
   SCALAR_RUN r;
   r.static_kind = 3;
   r.no_materials = 2;
   r.materials = "* MAT_ID * EPS * SIGMA * SIGMA_DEPEND * IOP *\n1 0 1 1 0\n2 0 2e7 0 0\n";
   r.sources = "EPOTSUF 1 7 1 1 0\nEPOTSUF 2 8 1 0 0\n";
   r.time_values = {V};
   r.no_steps = 3;
   r.temp_depend = 1;
   r.sigma_tables = two_row_table(S20, S120);
   const RUN result = run(r, two_layers('x', SECTION, BAR), dir);
   ASSERT_EQ(result.failure, "");
   const std::vector<double> currents = json_series(result.json, "SOURCES", "CURRENT", "1");
   const std::vector<double> heats = json_series(result.json, "HEAT", "JOULE", "TOTAL");
   ASSERT_EQ(currents.size(), 3u) << result.json;
   ASSERT_EQ(heats.size(), 3u) << result.json;
   for (int k = 0; k < 3; k++) {
      const double sigma1 = table_at(S20, S120, STEP_TEMPERATURES[k]);
      const double I = V / ((BAR / 2) / (sigma1 * A) + (BAR / 2) / (S2 * A));
      EXPECT_NEAR(currents[k], I, 1e-8 * I) << "step " << k + 1;
      EXPECT_NEAR(heats[k], V * I, 1e-8 * V * I) << "step " << k + 1;
   }
}

// Heat runs have no temperature-dependent property: with TEMP_DEPEND the
// slab between 100 and 0 keeps its linear profile.
TEST(TemperaturePotentialRuns, HeatSlabIsUnchangedByTemperatureInput) {
   const double L = 0.1;
   ScratchDirectory dir;
   SCALAR_RUN r;
   r.static_kind = 4;
   r.materials = "* MAT_ID *  THERMAL_CONDUCTIVITY  * DENSITY * SPECIFIC_HEAT *\n1 50 0 0\n";
   r.sources = "TEMPSUF 1 7 0 1\nTEMPSUF 2 8 0 0\n";
   r.time_values = {100};
   r.temp_depend = 1;
   KORVA_BRICKS slab = two_layers('x', 0.02, L);
   slab.material = [](int, int, int) { return 1; };
   const RUN result = run(r, slab, dir);
   ASSERT_EQ(result.failure, "");
   ASSERT_EQ(result.nodes.size(), 125u);
   for (const NODE_POTENTIAL &n : result.nodes) EXPECT_NEAR(n.V, 100 * (1 - n.x / L), 1e-8 * 100);
}
