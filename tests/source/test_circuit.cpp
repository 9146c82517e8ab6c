// The circuit after input: supply unknowns and series maps, the lumped
// supply matrices, the circuit terms of the theta-method, correction and AC
// matrices and of a step's right-hand side, the static circuit, and the
// currents, fluxes and voltages of an output step. Each case builds a small
// circuit over a hand-made field-source table and checks hand-worked values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "matrix/sparse_vector.h"
#include "mesh/potential.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "source/circuit.h"
#include "source/field_sources.h"
#include "source/rotor_slip.h"
#include "source/time_function.h"
#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/complex_functions.h"

namespace {

// A constant value as a wave form.
struct ConstantTime {
   _WAVE_FORM      wave = {};
   _TIME_EVOLUTION te = {};
   explicit ConstantTime(double value) {
      wave.C[0] = value;
      te.id = 1;
      te.option = OPTION_WAVE_FORM;
      te.form = &wave;
   }
};

// A circuit over n_s series sources (series numbers 1..n_s, all ELMCUR) and
// the supplies of the given types; theta, theta_network, region factors and
// the run kind are restored after each case.
class CircuitCase : public ::testing::Test {
 protected:
   std::vector<_CIRCUIT_PARM>   parms;
   std::vector<_FIELD_SOURCE *> series;
   std::vector<int>             ids, positions;
   std::vector<double>          ls, lse, rs, rse, lp, rp, connection;
   std::vector<_POWER_SUPPLY>   supplies;
   CALCULATION                  saved_calculation = calculation;
   double saved_theta = theta_method_theta, saved_theta_n = theta_network;
   double saved_parallel = region_parallel, saved_multi = region_multi;
   int    saved_phi_option = Phi_option;

   // The table the fixture made is freed before a new one and at the end;
   // one another test left is only let go.
   bool owns_table = false;
   void drop_table() {
      if (owns_table) FREE(&field_sources.data, "field_sources.data");
      clear_field_sources();
      owns_table = false;
   }
   void make(int n_s, const std::vector<int> &types, const std::vector<double> &c = {}) {
      drop_table();
      owns_table = n_s > 0;
      parms.assign(n_s, _CIRCUIT_PARM{});
      for (int k = 0; k < n_s; k++) {
         _FIELD_SOURCE *s = allocate_field_source();
         s->series_no = k + 1;
         s->index = k;
         s->source_type = ELMCUR_SOURCE;
      }
      series.clear();
      for (int k = 0; k < n_s; k++) {
         field_sources.data[k].circuit_parm = &parms[k];
         series.push_back(&field_sources.data[k]);
      }
      const int n_p = (int)types.size();
      ids.assign(n_s, 0);
      positions.assign(n_s, 0);
      ls.assign(n_s * n_s, 0.0), lse.assign(n_s * n_s, 0.0);
      rs.assign(n_s * n_s, 0.0), rse.assign(n_s * n_s, 0.0);
      lp.assign(n_p * n_p, 0.0), rp.assign(n_p * n_p, 0.0);
      supplies.assign(n_p, _POWER_SUPPLY{});
      for (int j = 0; j < n_p; j++) supplies[j].id = j + 1, supplies[j].type = types[j];
      connection = c;
      circuit = _CIRCUIT{};
      circuit.on = 1;
      circuit.no_series = n_s;
      circuit.no_power_supplies = n_p;
      circuit.coil_ids = ids.data();
      circuit.field_sources = series.data();
      circuit.source_positions = positions.data();
      circuit.inductance = ls.data(), circuit.external_inductance = lse.data();
      circuit.resistance = rs.data(), circuit.external_resistance = rse.data();
      circuit.power_supplies = supplies.data();
      circuit.power_supply_inductance = lp.data();
      circuit.power_supply_resistance = rp.data();
      circuit.connection_matrix.given = c.empty() ? 0 : 1;
      circuit.connection_matrix.matrix = c.empty() ? nullptr : connection.data();
      reset_circuit_static_solution();
   }
   // Voltage-driven supply j gets unknown g (coefficient 1).
   void give_unknown(int j, int g) {
      supplies[j].potential = potential_allocate(1);
      supplies[j].potential->variables[0] = {1.0, g, LOOP_CURRENT};
   }
   void TearDown() override {
      circuit = _CIRCUIT{};
      drop_table();
      reset_circuit_static_solution();
      calculation = saved_calculation;
      theta_method_theta = saved_theta, theta_network = saved_theta_n;
      region_parallel = saved_parallel, region_multi = saved_multi;
      Phi_option = saved_phi_option;
   }
};

// Full lower profile over n unknowns: row r holds columns 1..r-1, then r.
struct FullLowerProfile {
   std::vector<int> heads, index;
   _MATRIX_PROFILE  profile = {};
   explicit FullLowerProfile(int n) {
      heads.push_back(0);
      for (int r = 1; r <= n; r++) {
         for (int c = 1; c <= r; c++) index.push_back(c);
         heads.push_back((int)index.size());
      }
      profile.no_rows = n;
      profile.no_entries = (int)index.size();
      profile.index = index.data();
      profile.row_head_pointers = heads.data();
   }
   int slot(int i, int j) const {
      const int r = std::max(i, j), c = std::min(i, j);
      return heads[r - 1] + c - 1;
   }
};

SPARSE_VECTOR *vector_of(const std::vector<double> &dense) {
   return shrink_vector_to_sparse((int)dense.size(), dense.data());
}

}  // namespace

// ---- unknowns, maps and profile ---------------------------------------------------

TEST_F(CircuitCase, VoltageDrivenSuppliesNumberedInCardOrder) {
   calculation.STATIC = 0;
   make(2, {1, 0, 1}, {0.5, 2.0, -1.0, 0.0, 1.0, 0.0});
   EXPECT_EQ(define_unknowns_to_power_supplies(1000), 1002);
   ASSERT_NE(supplies[0].potential, nullptr);
   EXPECT_EQ(supplies[0].potential->variables[0].unknown, 1001);
   EXPECT_EQ(supplies[0].potential->variables[0].type, LOOP_CURRENT);
   EXPECT_EQ(supplies[1].potential, nullptr);
   EXPECT_EQ(supplies[2].potential->variables[0].unknown, 1002);
   const _POTENTIAL *map = parms[0].potential;
   ASSERT_NE(map, nullptr);
   ASSERT_EQ(map->no_variables, 2);
   EXPECT_EQ(map->variables[0].unknown, 1001);
   EXPECT_EQ(map->variables[0].coefficient, 0.5);
   EXPECT_EQ(map->variables[1].unknown, 1002);
   EXPECT_EQ(map->variables[1].coefficient, -1.0);
   EXPECT_EQ(parms[1].potential, nullptr);   // fed only by the current-driven supply

   // A static run numbers nothing and writes no map.
   make(2, {1, 0, 1}, {0.5, 2.0, -1.0, 0.0, 1.0, 0.0});
   calculation.STATIC = 1;
   EXPECT_EQ(define_unknowns_to_power_supplies(1000), 1000);
   EXPECT_EQ(supplies[0].potential, nullptr);
   EXPECT_EQ(parms[0].potential, nullptr);
}

TEST_F(CircuitCase, WithoutConnectionMatrixSeriesTakesItsOwnSupply) {
   calculation.STATIC = 0;
   make(2, {1, 1});
   EXPECT_EQ(define_unknowns_to_power_supplies(10), 12);
   ASSERT_NE(parms[1].potential, nullptr);
   ASSERT_EQ(parms[1].potential->no_variables, 1);
   EXPECT_EQ(parms[1].potential->variables[0].unknown, 12);
   EXPECT_EQ(parms[1].potential->variables[0].coefficient, 1.0);
}

TEST_F(CircuitCase, SupplyUnknownsFormAFullLowerBlock) {
   make(1, {1, 1, 0, 1});
   give_unknown(0, 3), give_unknown(1, 4), give_unknown(3, 5);
   _MATRIX_PROFILE    *profile = create_matrix_profile(5);
   _PROFILE_ROWS      *rows = create_profile_rows(5);
   _CONNECTION_VECTOR *vec = create_connection_vector(4);
   profile->storage_kind = 0;
   circuit_matrix_profile(vec, rows);
   set_profile_index(profile, rows);
   const std::vector<int> row5(profile->index + profile->row_head_pointers[4],
                               profile->index + profile->row_head_pointers[5]);
   const std::vector<int> row4(profile->index + profile->row_head_pointers[3],
                               profile->index + profile->row_head_pointers[4]);
   EXPECT_EQ(row5, (std::vector<int>{3, 4}));
   EXPECT_EQ(row4, (std::vector<int>{3}));
   EXPECT_EQ(profile->row_head_pointers[3], 0);   // rows 1..3 empty
   free_connection_vector(&vec);
   free_profile_rows(&rows);
   free_matrix_profile(&profile);
}

TEST_F(CircuitCase, LookupAndRotorSide) {
   make(2, {0, 0, 0}, {1.0, 0.0, 0.0, 0.0, 1.0, 1.0});
   supplies[2].id = 1;   // shares supply 1's PS_ID
   EXPECT_EQ(pointer_of_power_supply(1), &supplies[0]);
   EXPECT_EQ(pointer_of_power_supply(9), nullptr);
   series[1]->in_rotor = 1;
   search_power_supply_connection_to_rotor();
   EXPECT_EQ((int)supplies[0].in_rotor, 0);
   EXPECT_EQ((int)supplies[1].in_rotor, 1);
   // A supply feeding both sides stops the run.
   connection[1] = 1.0;   // supply 2 feeds series 1 and 2
   const ChildResult child = run_in_child([] { search_power_supply_connection_to_rotor(); });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("Power supply #2 is connected to sources in rotor and stator regions. "
                            "Job is stopped."),
             std::string::npos)
       << child.err;
}

// ---- supply matrices ------------------------------------------------------------------

TEST_F(CircuitCase, SupplyMatricesAreSeriesMatricesSeenThroughTheConnection) {
   make(2, {1, 0}, {1.0, 2.0, -1.0, 0.5});
   std::vector<double> source_l = {4.0, 1.0, 1.0, 9.0}, source_r = {0.3, 0.7};
   field_sources.inductance = source_l.data();
   field_sources.resistances = source_r.data();
   lse = {0.5, 0.25, 0.25, 0.0};
   rse = {1.0, 0.0, 0.0, 2.0};
   power_supply_matrix();
   EXPECT_EQ(ls, (std::vector<double>{4.5, 1.25, 1.25, 9.0}));
   EXPECT_EQ(rs, (std::vector<double>{1.3, 0.0, 0.0, 2.7}));
   // C = [[1, 2], [-1, 0.5]]: Lp = C^T Ls C worked out by hand.
   const double l11 = 4.5 - 2 * 1.25 + 9.0;
   const double l12 = 2 * 4.5 + 0.5 * 1.25 - 2 * 1.25 - 0.5 * 9.0;
   const double l22 = 4 * 4.5 + 2 * 1.25 + 0.25 * 9.0;
   EXPECT_DOUBLE_EQ(lp[0], l11);
   EXPECT_DOUBLE_EQ(lp[1], l12);
   EXPECT_DOUBLE_EQ(lp[2], l12);
   EXPECT_DOUBLE_EQ(lp[3], l22);
   EXPECT_DOUBLE_EQ(rp[3], 4 * 1.3 + 0.25 * 2.7);
   field_sources.inductance = nullptr;
   field_sources.resistances = nullptr;
}

// ---- theta-method matrix -----------------------------------------------------------------

TEST_F(CircuitCase, ThetaMatrixRowOfAVoltageDrivenSupply) {
   theta_method_theta = 0.5, theta_network = 0.5;
   make(1, {1});
   give_unknown(0, 4);
   SPARSE_VECTOR *n = vector_of({1.0, 0.0, 2.0});
   series[0]->load_vector = n;
   lp = {3e-3};
   rp = {2.0};
   FullLowerProfile p(4);
   std::vector<double> t(p.index.size(), 0.0);
   assemble_t_matrix_by_circuit(t.data(), &p.profile, 0.1);
   EXPECT_DOUBLE_EQ(t[p.slot(4, 1)], -0.5);
   EXPECT_DOUBLE_EQ(t[p.slot(4, 2)], 0.0);
   EXPECT_DOUBLE_EQ(t[p.slot(4, 3)], -1.0);
   EXPECT_DOUBLE_EQ(t[p.slot(4, 4)], -(0.5 * 3e-3 + 0.5 * 0.5 * 0.1 * 2.0));
   EXPECT_DOUBLE_EQ(t[p.slot(1, 1)], 0.0);

   // A current-driven supply adds nothing to T, to the correction matrix or to AC.
   make(1, {0});
   series[0]->load_vector = n;
   lp = {3e-3}, rp = {2.0};
   std::vector<double> t0(p.index.size(), 0.0), ac(2 * p.index.size(), 0.0);
   assemble_t_matrix_by_circuit(t0.data(), &p.profile, 0.1);
   assemble_t_matrix_in_AC_by_circuit(ac.data(), &p.profile, 100.0, 1.0);
   _SPARSE_MATRIX r = {};
   r.profile = &p.profile;
   r.matrix_lower = t0.data();
   assemble_r_matrix_by_circuit(&r, 0.1);
   for (double v : t0) EXPECT_EQ(v, 0.0);
   for (double v : ac) EXPECT_EQ(v, 0.0);
   free_sparse_vector(n);
}

// When coils move (MOTION 1), the stored T leaves out what their position
// sets: the couplings of COIL series and the supply inductances. Each step's
// terms for the present position complete it, in both triangles of an
// asymmetric matrix; an ELMCUR series keeps its coupling in T.
TEST_F(CircuitCase, MovingCoilTermsCompleteTheStoredMatrix) {
   theta_method_theta = 0.5, theta_network = 0.5;
   make(2, {1}, {1.0, 1.0});
   give_unknown(0, 4);
   SPARSE_VECTOR *coil = vector_of({1.0, 0.0, 2.0}), *strip = vector_of({0.0, 5.0, 0.0});
   series[0]->load_vector = coil, series[0]->source_type = COIL_SOURCE;
   series[1]->load_vector = strip;
   lp = {3e-3};
   rp = {2.0};
   FullLowerProfile p(4);
   std::vector<double> fixed(p.index.size(), 0.0);
   assemble_t_matrix_by_circuit(fixed.data(), &p.profile, 0.1);
   calculation.coil_motion = 1;
   std::vector<double> lower(p.index.size(), 0.0);
   assemble_t_matrix_by_circuit(lower.data(), &p.profile, 0.1);
   EXPECT_EQ(lower[p.slot(4, 1)], 0.0);
   EXPECT_DOUBLE_EQ(lower[p.slot(4, 2)], -0.5 * 5.0);
   EXPECT_DOUBLE_EQ(lower[p.slot(4, 4)], -0.5 * 0.5 * 0.1 * 2.0);
   std::vector<double> upper = lower;
   _SPARSE_MATRIX m = {};
   m.profile = &p.profile;
   m.matrix_lower = lower.data(), m.matrix_upper = upper.data(), m.asymmetric = 1;
   assemble_t_matrix_by_circuit_with_COIL_MOTION(&m, 0.1);
   for (size_t k = 0; k < fixed.size(); k++) {
      EXPECT_DOUBLE_EQ(lower[k], fixed[k]) << "slot " << k;
      EXPECT_DOUBLE_EQ(upper[k], fixed[k]) << "slot " << k;
   }
   free_sparse_vector(coil);
   free_sparse_vector(strip);
}

TEST_F(CircuitCase, TwoVoltageDrivenSuppliesShareOneBlockEntry) {
   theta_method_theta = 0.6, theta_network = 0.25;
   make(2, {1, 1}, {1.0, 0.0, 0.0, 1.0});
   give_unknown(0, 2), give_unknown(1, 3);
   lp = {1.0, 0.5, 0.5, 2.0};
   rp = {3.0, 0.75, 0.75, 4.0};
   FullLowerProfile p(3);
   std::vector<double> t(p.index.size(), 0.0);
   assemble_t_matrix_by_circuit(t.data(), &p.profile, 0.2);
   EXPECT_DOUBLE_EQ(t[p.slot(3, 2)], -(0.6 * 0.5 + 0.6 * 0.25 * 0.2 * 0.75));
   EXPECT_DOUBLE_EQ(t[p.slot(3, 3)], -(0.6 * 2.0 + 0.6 * 0.25 * 0.2 * 4.0));
}

TEST_F(CircuitCase, CorrectionMatrixTerms) {
   theta_method_theta = 0.5, theta_network = 0.5;
   make(1, {1});
   give_unknown(0, 2);
   SPARSE_VECTOR *n = vector_of({3.0});
   series[0]->load_vector = n;
   lp = {2.0}, rp = {4.0};
   FullLowerProfile    p(2);
   std::vector<double> lower(p.index.size(), 0.0), upper(p.index.size(), 0.0);
   _SPARSE_MATRIX      r = {};
   r.asymmetric = 1;
   r.profile = &p.profile;
   r.matrix_lower = lower.data(), r.matrix_upper = upper.data();
   assemble_r_matrix_by_circuit(&r, 0.1);
   EXPECT_DOUBLE_EQ(lower[p.slot(2, 1)], -1.5);
   EXPECT_DOUBLE_EQ(upper[p.slot(2, 1)], 1.5);
   const double d = -0.5 * 2.0 + 0.5 * 0.5 * 0.1 * 4.0;
   EXPECT_DOUBLE_EQ(lower[p.slot(2, 2)], d);
   EXPECT_DOUBLE_EQ(upper[p.slot(2, 2)], d);
   free_sparse_vector(n);
}

TEST_F(CircuitCase, AcRowsUseTheSlipFrequencyOnTheRotorSide) {
   calculation.rotor_motion = 1;
   make(2, {1, 1});
   give_unknown(0, 2), give_unknown(1, 3);
   supplies[1].in_rotor = 1;
   SPARSE_VECTOR *n = vector_of({1.5});
   series[0]->load_vector = n, series[1]->load_vector = n;
   lp = {1e-3, 0.0, 0.0, 2e-3};
   rp = {0.5, 0.0, 0.0, 0.5};
   FullLowerProfile    p(3);
   std::vector<double> ac(2 * p.index.size(), 0.0);
   const double        omega = 314.0;
   assemble_t_matrix_in_AC_by_circuit(ac.data(), &p.profile, omega, 0.05);
   EXPECT_DOUBLE_EQ(ac[2 * p.slot(2, 1)], -1.5);
   EXPECT_DOUBLE_EQ(ac[2 * p.slot(2, 2)], -1e-3);
   EXPECT_DOUBLE_EQ(ac[2 * p.slot(2, 2) + 1], 0.5 / omega);
   EXPECT_DOUBLE_EQ(ac[2 * p.slot(3, 3) + 1], 0.5 / (0.05 * omega));
   // Without rotor meshes the slip is ignored.
   calculation.rotor_motion = 0;
   std::fill(ac.begin(), ac.end(), 0.0);
   assemble_t_matrix_in_AC_by_circuit(ac.data(), &p.profile, omega, 0.05);
   EXPECT_DOUBLE_EQ(ac[2 * p.slot(3, 3) + 1], 0.5 / omega);
   free_sparse_vector(n);
}

// The rotor side at zero slip: a voltage-driven rotor supply's row, and a
// current-driven one's phasor when a supply resistance or the surface form
// carries it, are divided by s omega; a current-driven rotor supply without
// them is a direct current turning with the rotor and stays.
TEST_F(CircuitCase, ZeroSlipStopsWhereARotorSupplyIsDividedByIt) {
   _MOTION  motion = {};
   _MOTION *rotors[1] = {&motion};
   _MOTION **saved_rotors = rotor_motions;
   rotor_motions = rotors;
   motion.id = 3;
   ConstantTime amps(2.0);
   const struct {
      const char *name;
      int         rotor_type;     // type of supply 2 (the rotor one)
      double      rp_coupling;    // R^p between the stator and the rotor supply
      int         surface_form;   // PHI_OPTION with a SUFCUR series
      double      slip;
      const char *stop;           // "" for none: the slip comes back
   } cases[] = {
       {"voltage-driven rotor supply", 1, 0.0, 0, 0.0, "power supply #2"},
       {"current-driven, resistively coupled", 0, 0.5, 0, 0.0, "power supply #2"},
       {"current-driven in the surface form", 0, 0.0, 1, 0.0, "power supply #2"},
       {"current-driven direct current", 0, 0.0, 0, 0.0, ""},
       {"voltage-driven at a slip", 1, 0.5, 0, 0.25, ""},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      calculation.AC = 1, calculation.rotor_motion = 1;
      make(2, {1, c.rotor_type});
      give_unknown(0, 2);
      if (c.rotor_type == 1) give_unknown(1, 3);
      supplies[1].in_rotor = 1;
      supplies[1].time_evolution = &amps.te;
      rp = {1.0, c.rp_coupling, c.rp_coupling, 1.0};
      Phi_option = c.surface_form;
      series[0]->source_type = c.surface_form ? SUFCUR_SOURCE : ELMCUR_SOURCE;
      motion.slip = c.slip;
      const ChildResult child = run_in_child([] {
         const double s = slip_of_rotor_side();
         std::printf("slip %.17g\n", s);
      });
      if (*c.stop == '\0') {
         EXPECT_EQ(child.status, 0) << child.err;
         EXPECT_EQ(std::strtod(child.out.c_str() + 5, nullptr), c.slip) << child.out;
         EXPECT_EQ(rotor_supply_dividing_by_slip() != nullptr,
                   c.rotor_type == 1 || c.rp_coupling != 0.0);
      } else {
         EXPECT_EQ(child.status, 1);
         EXPECT_NE(child.err.find(std::string("*** Error: SUBERI_S of ROTOR_MOTION_ID 3 is 0, and ") +
                                  c.stop + " on the rotor side has an equation divided by the slip "
                                           "frequency."),
                   std::string::npos)
             << child.err;
      }
   }
   // Without rotor meshes, or outside AC runs, the slip is 1 whatever the card.
   calculation.rotor_motion = 0;
   EXPECT_EQ(slip_of_rotor_side(), 1.0);
   calculation.rotor_motion = 1, calculation.AC = 0;
   EXPECT_EQ(slip_of_rotor_side(), 1.0);
   rotor_motions = saved_rotors;
}

// Two rotor meshes at different slips: a circuit with a rotor side would
// see only the first one's, so the run stops naming both; without a rotor
// supply, or at one slip, the first rotor's slip comes back.
TEST_F(CircuitCase, RotorMeshesOfDifferentSlipsStopARotorSideCircuit) {
   _MOTION  first = {}, second = {};
   _MOTION *rotors[2] = {&first, &second};
   _MOTION **saved_rotors = rotor_motions;
   const int saved_meshes = number_of_meshes;
   rotor_motions = rotors, number_of_meshes = 3;
   first.id = 2, second.id = 5, first.slip = 0.25;
   const struct {
      const char *name;
      int         rotor_supply;
      double      second_slip;
      bool        stops;
   } cases[] = {
       {"rotor supply, two slips", 1, 0.5, true},
       {"no rotor supply, two slips", 0, 0.5, false},
       {"rotor supply, one slip", 1, 0.25, false},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      calculation.AC = 1, calculation.rotor_motion = 1;
      make(2, {0, 0});
      supplies[1].in_rotor = c.rotor_supply;
      second.slip = c.second_slip;
      const ChildResult child = run_in_child([] { std::printf("slip %.17g\n", slip_of_rotor_side()); });
      if (!c.stops) {
         EXPECT_EQ(child.status, 0) << child.err;
         EXPECT_EQ(std::strtod(child.out.c_str() + 5, nullptr), 0.25) << child.out;
         continue;
      }
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("*** Error: SUBERI_S of ROTOR_MOTION_ID 2 is 0.25 and that of "
                               "ROTOR_MOTION_ID 5 is 0.5"),
                std::string::npos)
          << child.err;
   }
   rotor_motions = saved_rotors, number_of_meshes = saved_meshes;
}

// A series on the rotor side in AC: its voltage R I + s (L dI/dt + N.dx/dt),
// the rates (formed at omega) taken at the slip frequency; a stator series
// keeps them.
TEST_F(CircuitCase, AcRotorSeriesVoltageAtTheSlipFrequency) {
   _MOTION  motion = {};
   _MOTION *rotors[1] = {&motion};
   _MOTION **saved_rotors = rotor_motions;
   rotor_motions = rotors;
   motion.slip = 0.25;
   calculation.STATIC = 0, calculation.AC = 1, calculation.rotor_motion = 1;
   make(2, {1, 1});
   give_unknown(0, 1), give_unknown(1, 2);
   supplies[1].in_rotor = 1;
   rs = {1.0, 0.0, 0.0, 3.0};
   ls = {0.5, 0.0, 0.0, 0.25};
   SPARSE_VECTOR *n0 = vector_of({0.0, 0.0, 2.0}), *n1 = vector_of({0.0, 0.0, 4.0});
   series[0]->load_vector = n0, series[1]->load_vector = n1;
   const double x[3] = {2.0, -1.0, 0.0}, x_dot[3] = {8.0, 16.0, 0.5};
   circuit_element_current(0.0, x);
   circuit_flux_and_voltage(0.0, 3, x, x_dot);
   EXPECT_DOUBLE_EQ(parms[0].voltage, 1.0 * 2.0 + (0.5 * 8.0 + 2.0 * 0.5));
   EXPECT_DOUBLE_EQ(parms[1].voltage, 3.0 * -1.0 + 0.25 * (0.25 * 16.0 + 4.0 * 0.5));
   free_sparse_vector(n0), free_sparse_vector(n1);
   rotor_motions = saved_rotors;
}

// ---- right-hand side ---------------------------------------------------------------------

TEST_F(CircuitCase, StepRightHandSide) {
   theta_method_theta = 0.5, theta_network = 0.25;
   region_parallel = 0.5;
   make(2, {1, 0});
   give_unknown(0, 3);
   SPARSE_VECTOR *n0 = vector_of({1.0, 2.0}), *n1 = vector_of({0.0, 4.0});
   series[0]->load_vector = n0, series[1]->load_vector = n1;
   lp = {2.0, 0.5, 0.5, 1.0};
   rp = {3.0, 1.5, 1.5, 1.0};
   ConstantTime volts(7.0), amps(6.0);
   supplies[0].time_evolution = &volts.te;
   supplies[1].time_evolution = &amps.te;
   const double dt = 0.1, x_old[3] = {0.2, 0.3, 0.8};
   std::vector<double> rhs(3, 0.0);
   RHS_vector_by_circuit(3, rhs.data(), x_old, 1.0, dt);
   const double i0 = 0.8, i1 = 6.0 * 0.5;   // the unknown, f rho
   const double flux = 1.0 * 0.2 + 2.0 * 0.3;
   EXPECT_DOUBLE_EQ(rhs[0], 0.5 * i0 * 1.0);
   EXPECT_DOUBLE_EQ(rhs[1], 0.5 * i0 * 2.0 + 0.5 * i1 * 4.0);
   const double row = -0.5 * flux - 0.5 * 0.75 * dt * 7.0 +
                      (-0.5 * 2.0 + 0.5 * 0.75 * dt * 3.0) * i0 +
                      (-0.5 * 0.5 + 0.5 * 0.75 * dt * 1.5) * i1;
   EXPECT_DOUBLE_EQ(rhs[2], row);

   std::fill(rhs.begin(), rhs.end(), 0.0);
   post_RHS_vector_by_circuit(rhs.data(), 1.1, dt);
   EXPECT_DOUBLE_EQ(rhs[1], 0.5 * i1 * 4.0);
   EXPECT_DOUBLE_EQ(rhs[2], -0.5 * 0.25 * dt * 7.0 + (0.5 * 0.5 + 0.5 * 0.25 * dt * 1.5) * i1);

   // theta 1: no load of the old currents on the field rows.
   theta_method_theta = 1.0;
   std::fill(rhs.begin(), rhs.end(), 0.0);
   RHS_vector_by_circuit(3, rhs.data(), x_old, 1.0, dt);
   EXPECT_EQ(rhs[0], 0.0);
   EXPECT_EQ(rhs[1], 0.0);
   free_sparse_vector(n0), free_sparse_vector(n1);
}

// A voltage table jumping at a step time: the step that ends there sees the
// value before the jump, the step that starts there the value after it.
TEST_F(CircuitCase, VoltageJumpAtAStepBoundary) {
   theta_method_theta = 1.0, theta_network = 0.5;
   make(1, {1});
   give_unknown(0, 1);
   std::vector<double> times = {0.0, 1.0, 1.0, 2.0}, values = {0.0, 0.0, 10.0, 10.0};
   _TIME_TABLE         table = {4, times.data(), values.data(), 1e-9, 0.0, 1};
   _TIME_EVOLUTION     te = {};
   te.id = 1, te.option = OPTION_TIME_TABLE, te.form = &table;
   supplies[0].time_evolution = &te;
   double rhs[1] = {0.0};
   post_RHS_vector_by_circuit(rhs, 1.0, 0.1);
   EXPECT_EQ(rhs[0], 0.0);
   const double x_old[1] = {0.0};
   RHS_vector_by_circuit(1, rhs, x_old, 1.0, 0.1);
   EXPECT_DOUBLE_EQ(rhs[0], -0.5 * 0.1 * 10.0);
}

// ---- static circuit and results -------------------------------------------------------------

TEST_F(CircuitCase, StaticCurrentIsVoltageOverResistance) {
   calculation.STATIC = 1;
   make(1, {1});
   rp = {2.0};
   ConstantTime volts(10.0);
   supplies[0].time_evolution = &volts.te;
   SPARSE_VECTOR *n = vector_of({1.0, -3.0});
   series[0]->load_vector = n;
   circuit_current_in_static_case(0.0);
   EXPECT_DOUBLE_EQ(supplies[0].current, 5.0);
   EXPECT_DOUBLE_EQ(supplies[0].voltage, 10.0);

   // Two parallel paths: the supply carries twice the path current; the
   // load is the path current times the load vector.
   make(1, {1});
   region_parallel = 0.5;
   rp = {2.0};
   supplies[0].time_evolution = &volts.te;
   series[0]->load_vector = n;
   circuit_current_in_static_case(0.0);
   EXPECT_DOUBLE_EQ(supplies[0].current, 10.0);
   std::vector<double> load(2, 0.0);
   add_power_supply_load_vector(0, supplies[0].current * region_parallel, load.data());
   EXPECT_DOUBLE_EQ(load[0], 5.0);
   EXPECT_DOUBLE_EQ(load[1], -15.0);
   free_sparse_vector(n);
}

// The given current enters per path, as in the transient rows.
TEST_F(CircuitCase, StaticGivenCurrentEntersPerPath) {
   calculation.STATIC = 1;
   make(2, {1, 0});
   region_parallel = 0.5;
   rp = {2.0, 1.0, 1.0, 3.0};
   ConstantTime volts(10.0), amps(4.0);
   supplies[0].time_evolution = &volts.te;
   supplies[1].time_evolution = &amps.te;
   circuit_current_in_static_case(0.0);
   EXPECT_DOUBLE_EQ(supplies[1].current, 4.0);
   EXPECT_DOUBLE_EQ(supplies[0].current, (10.0 - 1.0 * 0.5 * 4.0) / 2.0 / 0.5);
}

TEST_F(CircuitCase, SingularStaticResistanceStops) {
   calculation.STATIC = 1;
   make(1, {1});
   const ChildResult child = run_in_child([] { circuit_current_in_static_case(0.0); });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err.find("*** Resistance matrix of voltage-driven power supplies is singular. "
                            "Job is stopped.\n"),
             0u)
       << child.err;
}

TEST_F(CircuitCase, TransientCurrentsFromTheUnknowns) {
   calculation.STATIC = 0;
   region_parallel = 0.5;
   make(2, {1, 0}, {1.0, 0.0, 1.0, 1.0});
   give_unknown(0, 2);
   ConstantTime amps(4.0);
   supplies[1].time_evolution = &amps.te;
   const double x[2] = {0.0, 3.0};
   series[0]->amplitude = 0.0, series[1]->amplitude = 0.0;
   circuit_element_current(0.0, x);
   EXPECT_DOUBLE_EQ(supplies[0].current, 6.0);   // the unknown over rho
   EXPECT_DOUBLE_EQ(parms[0].current, 3.0);      // the unknown itself
   EXPECT_DOUBLE_EQ(parms[1].current, (6.0 + 4.0) * 0.5);
   EXPECT_DOUBLE_EQ(series[1]->amplitude, 5.0);
}

TEST_F(CircuitCase, StaticFluxAndVoltages) {
   calculation.STATIC = 1;
   calculation.AC = 0;
   make(1, {1});
   rp = {2.0};
   rs = {2.0};
   ls = {0.25};
   ConstantTime volts(10.0);
   supplies[0].time_evolution = &volts.te;
   SPARSE_VECTOR *n = vector_of({1.0, 2.0});
   series[0]->load_vector = n;
   const double x[2] = {0.5, 0.25};
   circuit_element_current(0.0, x);
   circuit_flux_and_voltage(0.0, 2, x, nullptr);
   EXPECT_DOUBLE_EQ(parms[0].current, 5.0);
   EXPECT_DOUBLE_EQ(parms[0].flux, 1.0 + 0.25 * 5.0);
   EXPECT_DOUBLE_EQ(parms[0].voltage, 10.0);
   EXPECT_EQ(parms[0].current_dot, 0.0);
   EXPECT_EQ(supplies[0].t_dot_of_current, 0.0);
   EXPECT_DOUBLE_EQ(supplies[0].voltage, 10.0);
   free_sparse_vector(n);
}

// A current-driven supply's voltage is the weighted sum over its series.
TEST_F(CircuitCase, TransientVoltagesOfSeriesAndSupplies) {
   calculation.STATIC = 0;
   calculation.AC = 0;
   make(2, {0}, {1.0, -1.0});
   ConstantTime amps(2.0);
   supplies[0].time_evolution = &amps.te;
   rs = {1.0, 0.0, 0.0, 3.0};
   SPARSE_VECTOR *n0 = vector_of({1.0, 0.0}), *n1 = vector_of({0.0, 1.0});
   series[0]->load_vector = n0, series[1]->load_vector = n1;
   const double x[2] = {0.0, 0.0}, x_dot[2] = {0.5, 0.25};
   circuit_element_current(0.0, x);
   circuit_flux_and_voltage(0.0, 2, x, x_dot);
   EXPECT_DOUBLE_EQ(parms[0].voltage, 1.0 * 2.0 + 0.5);
   EXPECT_DOUBLE_EQ(parms[1].voltage, 3.0 * -2.0 + 0.25);
   EXPECT_DOUBLE_EQ(supplies[0].voltage, 2.5 - (-5.75));
   free_sparse_vector(n0), free_sparse_vector(n1);
}

// Under PHI_OPTION a SUFCUR series couples through its surface potential:
// its share of the T coupling and of the old current's load is multiplied
// by dt, and its N.x is left out of the supply's flux; AC makes the
// coupling imaginary over the supply's frequency.
TEST_F(CircuitCase, SurfaceCurrentSeriesUnderPhiOption) {
   theta_method_theta = 0.5, theta_network = 0.5;
   Phi_option = 1;
   make(1, {1});
   series[0]->source_type = SUFCUR_SOURCE;
   give_unknown(0, 2);
   SPARSE_VECTOR *n = vector_of({2.0});
   series[0]->load_vector = n;
   FullLowerProfile    p(2);
   std::vector<double> t(p.index.size(), 0.0);
   const double        dt = 0.1;
   assemble_t_matrix_by_circuit(t.data(), &p.profile, dt);
   EXPECT_DOUBLE_EQ(t[p.slot(2, 1)], -0.5 * dt * 2.0);
   std::vector<double> rhs(2, 0.0);
   const double        x_old[2] = {3.0, 4.0};
   RHS_vector_by_circuit(2, rhs.data(), x_old, 0.0, dt);
   EXPECT_DOUBLE_EQ(rhs[0], 0.5 * 4.0 * dt * 2.0);   // (1 - theta) I h N
   EXPECT_EQ(rhs[1], 0.0);                           // no flux term
   std::vector<double> ac(2 * p.index.size(), 0.0);
   assemble_t_matrix_in_AC_by_circuit(ac.data(), &p.profile, 50.0, 1.0);
   EXPECT_EQ(ac[2 * p.slot(2, 1)], 0.0);
   EXPECT_DOUBLE_EQ(ac[2 * p.slot(2, 1) + 1], 2.0 / 50.0);
   free_sparse_vector(n);
}
