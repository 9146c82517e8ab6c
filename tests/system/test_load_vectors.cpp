// Load vectors of a time and of a frequency from sources the test sets up,
// a static solve that must give f(t) x_true back, and the stored slots of
// moving coils.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "matrix/source_fixture.h"
#include "model/circuit.h"
#include "model/network.h"
#include "settings/run_settings.h"
#include "solver/solver_run_fixture.h"
#include "mesh/potentials_file.h"
#include "motion/motion.h"
#include "source/coil_block.h"
#include "system/load_vectors.h"
#include "utility/files.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> total_at(double t, int n) {
   std::vector<double> f(n, 1e300);   // cleared first
   total_load_vector(t, n, f.data());
   return f;
}

class LoadVectors : public ::testing::Test {
 protected:
   void SetUp() override {
      calculation = CALCULATION{};
      calculation.TRANSIENT = 1;
      Direct_Current = 0;
   }
   void TearDown() override {
      calculation = CALCULATION{};
      Direct_Current = 0;
   }
};

// Every kind counts here unless a circuit drives it; a factor of 0 adds
// nothing, not even the NaN of its vector.
TEST_F(LoadVectors, TotalIsTheSumOfAmplitudesTimesVectorsOfNonCircuitSources) {
   SourceTable table;
   table.add_line(COIL_SOURCE, 0, {1, 0, 2}, 1.0, 2.0);
   table.add_line(ELMCUR_SOURCE, 0, {0, 3, 0}, 3.0, -1.0);
   table.add_line(SUFCUR_SOURCE, 1, {100, 100, 100}, 1.0, 0.0);
   table.add_line(MAGNET_SOURCE, 0, {NaN, NaN, NaN}, 0.0, 0.0);
   table.add_bare(DCCURR_SOURCE, 0, {NaN, NaN, NaN});
   for (double t : {0.0, 0.5, 2.0}) {
      SCOPED_TRACE(t);
      const double f1 = 1 + 2 * t, f2 = 3 - t;
      EXPECT_EQ(total_at(t, 3), (std::vector<double>{f1, 3 * f2, 2 * f1}));
   }
}

// The direct-current variant drives COIL, MAGNET, EPOTVOL, HEATVOL and
// MPOTSUF by the time derivative, other kinds by the value.
TEST_F(LoadVectors, DirectCurrentTakesTheDerivativeForItsKinds) {
   static const struct { int type; double factor; } cases[] = {
       {COIL_SOURCE, 2.0},    {MAGNET_SOURCE, 2.0},   {MPOTSUF_SOURCE, 2.0},
       {EPOTVOL_SOURCE, 2.0}, {HEATVOL_SOURCE, 2.0},  {ELMCUR_SOURCE, 2.0},
       {SUFCUR_SOURCE, 2.0},
   };
   Direct_Current = 1;
   calculation.TRANSIENT = 0;
   calculation.STATIC = 1;
   for (const auto &c : cases) {
      SCOPED_TRACE(c.type);
      SourceTable table;
      table.add_line(c.type, 0, {1}, 5.0, 2.0);   // f(3) = 11, f' = 2
      const bool derivative = c.type == COIL_SOURCE || c.type == MAGNET_SOURCE ||
                              c.type == MPOTSUF_SOURCE || c.type == EPOTVOL_SOURCE ||
                              c.type == HEATVOL_SOURCE;
      EXPECT_EQ(total_at(3.0, 1)[0], derivative ? c.factor : 11.0);
      // With moving coils the value is used again.
      calculation.coil_motion = 1;
      EXPECT_EQ(total_at(3.0, 1)[0], 11.0);
      calculation.coil_motion = 0;
   }
}

TEST_F(LoadVectors, StaticRunsSolveTheirCircuit) {
   calculation.TRANSIENT = 0;
   calculation.STATIC = 1;
   // A circuit without supplies adds nothing.
   const ChildResult with_circuit = run_in_child([] {
      circuit.on = 1;
      total_at(0.0, 2);
   });
   EXPECT_EQ(with_circuit.status, 0) << with_circuit.err;
   // A transient run's circuit enters through the step, not here.
   const ChildResult transient = run_in_child([] {
      calculation.STATIC = 0;
      calculation.TRANSIENT = 1;
      circuit.on = 1;
      total_at(0.0, 2);
   });
   EXPECT_EQ(transient.status, 0) << transient.err;
}

// ---- AC -------------------------------------------------------------------------------

std::vector<COMPLEX> ac_total(int n) {
   std::vector<COMPLEX> F(n, COMPLEX{1e300, 1e300});
   total_load_vector_in_AC(2 * M_PI * 50, n, F.data());
   return F;
}

TEST_F(LoadVectors, ACPhasorsAddWithTheirPhase) {
   static const struct { double phase, re, im; } cases[] = {
       {0.0, 2.0, 0.0},
       {M_PI / 2, 0.0, 2.0},   // purely imaginary
       {M_PI, -2.0, 0.0},
       {M_PI / 4, M_SQRT2, M_SQRT2},
   };
   calculation = CALCULATION{};
   calculation.AC = 1;
   for (const auto &c : cases) {
      SCOPED_TRACE(c.phase);
      SourceTable table;
      table.add_phasor(COIL_SOURCE, 0, {0, 3}, 2.0, c.phase);
      table.add_bare(ELMCUR_SOURCE, 1, {5, 5});   // driven by a circuit: skipped
      const std::vector<COMPLEX> F = ac_total(2);
      EXPECT_EQ(F[0].re, 0.0);
      EXPECT_EQ(F[0].im, 0.0);
      EXPECT_NEAR(F[1].re, 3 * c.re, 1e-14);
      EXPECT_NEAR(F[1].im, 3 * c.im, 1e-14);
   }
   SourceTable quarter;
   quarter.add_phasor(SUFCUR_SOURCE, 0, {1, -4}, 7.0, M_PI / 2);
   const std::vector<COMPLEX> F = ac_total(2);
   EXPECT_LT(std::fabs(F[0].re), 1e-15 * std::fabs(F[0].im));
   EXPECT_LT(std::fabs(F[1].re), 1e-15 * std::fabs(F[1].im));
   EXPECT_EQ(F[1].im, -28.0);
}

TEST_F(LoadVectors, ACSourceWithoutTimeVariationStopsWithItsNumber) {
   ScratchDirectory dir;
   calculation = CALCULATION{};
   calculation.AC = 1;
   SourceTable table;
   table.add_phasor(COIL_SOURCE, 0, {1}, 1.0, 0.0);
   table.add_bare(SUFCUR_SOURCE, 0, {1});   // series number 11
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      ac_total(1);
   });
   EXPECT_EQ(child.status, 1);
   const std::string message = "*** Error: No set Field_sources in CIRCUIT or NETWORK, id=11\n";
   EXPECT_NE(child.err.find(message), std::string::npos) << child.err;
   EXPECT_NE(read_whole_file(dir.file("check")).find(message), std::string::npos);
   // Driven by a circuit, the same source is no error (its phasor is the circuit's).
   table[1].in_circuit = 1;
   const ChildResult driven = run_in_child([] { ac_total(1); });
   EXPECT_EQ(driven.status, 0) << driven.err;
}

// ---- a static run ------------------------------------------------------------------

// b = H x_true scaled by f(t) must come back as f(t) x_true from a solve
// with H: the static step's right-hand side is the load vector itself.
TEST_F(SolverRun, StaticLoadVectorSolvesToTheScaledTrueField) {
   const ProfileMatrix h = profile_from_dense({{4, -1, 0}, {-1, 4, -1}, {0, -1, 3}});
   const std::vector<double> x_true = {1.0, -2.0, 0.5};
   write_system(h);
   make_equation(h);
   control.iccg_conv = 1e-12;
   SourceTable table;
   table.add_line(COIL_SOURCE, 0, dense_product(h, x_true), 1.0, 2.0);
   for (int k = 1; k <= 3; k++) {
      SCOPED_TRACE(k);
      const double t = 0.1 * k, f = 1.0 + 2.0 * t;
      const std::vector<double> b = total_at(t, 3);
      const std::vector<double> x = solve(b);
      for (int i = 0; i < 3; i++) EXPECT_NEAR(x[i], f * x_true[i], 1e-9);
   }
}

// ---- moving-coil slots ---------------------------------------------------------------

// Four one-entry vectors a, b, c, d (values 1..4) in the slots of one coil,
// and a non-coil source whose slots must never move.
struct CoilSlots {
   SourceTable    table;
   SPARSE_VECTOR *v[4] = {};
   SPARSE_VECTOR *other[4] = {};
   _FFILE         dummy = {};
   _FFILE        *saved_file = coil_vector_file;
   CoilSlots() {
      table.add_line(COIL_SOURCE, 0, {1}, 1.0, 0.0);
      table.add_line(MAGNET_SOURCE, 0, {1}, 1.0, 0.0);
      for (int s = 0; s < 4; s++) {
         v[s] = one_component_sparse_vector(0, s + 1.0);
         other[s] = one_component_sparse_vector(0, 10.0 + s);
         table[0].motion_load_vectors[s] = v[s];
         table[1].motion_load_vectors[s] = other[s];
      }
      // The coil's active vector comes from its slots from here on.
      free_sparse_vector(table[0].load_vector);
      table[0].load_vector = nullptr;
      coil_vector_file = &dummy;
   }
   ~CoilSlots() {
      coil_vector_file = saved_file;
      free_load_vectors_of_COIL_MOTION();
      for (SPARSE_VECTOR *o : other) free_sparse_vector(o);
   }
   std::vector<double> slot_values() {
      std::vector<double> values;
      for (SPARSE_VECTOR *s : table[0].motion_load_vectors) values.push_back(s->values[0]);
      return values;
   }
};

TEST(CoilMotionSlots, SwapRotatesTheFirstKSlots) {
   static const struct { int k; std::vector<double> slots; } cases[] = {
       {1, {2, 1, 3, 4}},
       {2, {2, 1, 3, 4}},
       {3, {2, 3, 1, 4}},
       {4, {2, 3, 4, 1}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.k);
      CoilSlots coil;
      swap_load_vector_of_COIL_MOTION(c.k);
      EXPECT_EQ(coil.slot_values(), c.slots);
      for (int s = 0; s < 4; s++) EXPECT_EQ(coil.table[1].motion_load_vectors[s], coil.other[s]);
   }
   // Without the coil-vector file the slots stay, unless inductances are computed.
   CoilSlots coil;
   coil_vector_file = nullptr;
   swap_load_vector_of_COIL_MOTION(3);
   EXPECT_EQ(coil.slot_values(), (std::vector<double>{1, 2, 3, 4}));
   calculate_COIL_inductance = 1;
   swap_load_vector_of_COIL_MOTION(3);
   calculate_COIL_inductance = 0;
   EXPECT_EQ(coil.slot_values(), (std::vector<double>{2, 3, 1, 4}));
}

TEST(CoilMotionSlots, SetChoosesTheActiveVector) {
   {
      CoilSlots coil;
      set_load_vector_of_COIL_MOTION(3, 2);
      EXPECT_EQ(coil.table[0].load_vector, coil.v[2]);
      EXPECT_EQ(coil.table[0].motion_load_vectors[3], coil.v[1]);
   }
   {
      CoilSlots coil;
      set_load_vector_of_COIL_MOTION(2, 0);
      EXPECT_EQ(coil.table[0].load_vector, coil.v[0]);
      EXPECT_EQ(coil.v[0]->values[0], 1.5);   // mean of 1 and 2
      EXPECT_EQ(coil.v[1]->values[0], 2.0);
   }
   {
      CoilSlots coil;
      set_load_vector_of_COIL_MOTION(1, 2);
      EXPECT_EQ(coil.table[0].load_vector, coil.v[0]);
      EXPECT_EQ(coil.slot_values(), (std::vector<double>{1, 2, 3, 4}));
   }
}

TEST(CoilMotionSlots, ClearKeepsPositionsAndInputReadsEveryCoilInOrder) {
   CoilSlots coil;
   clear_load_vector_of_COIL_MOTION(2);
   EXPECT_EQ(coil.slot_values(), (std::vector<double>{1, 2, 0, 4}));
   EXPECT_EQ(coil.v[2]->count, 1);

   ScratchDirectory dir;
   const std::string path = dir.file("coil_inductances");
   _FFILE *file = ffile_create(path.c_str(), BINARY_FILE);
   ffile_open(file, "wb");
   SPARSE_VECTOR *stored = shrink_vector_to_sparse(3, std::vector<double>{0, 7, 8}.data());
   output_sparse_vector(stored, file);
   ffile_close(file);
   ffile_open(file, "rb");
   coil_vector_file = file;
   const int saved_unknowns = no_unknowns;
   no_unknowns = 3;
   input_load_vector_of_COIL_MOTION(1);
   no_unknowns = saved_unknowns;
   coil_vector_file = &coil.dummy;
   const SPARSE_VECTOR *slot = coil.table[0].motion_load_vectors[1];
   ASSERT_EQ(slot->count, 2);
   EXPECT_EQ(slot->index[1], 2);
   EXPECT_EQ(slot->values[1], 8.0);
   EXPECT_EQ(coil.table[1].motion_load_vectors[1], coil.other[1]);
   free_sparse_vector(stored);
   ffile_free(&file);
}

// Mode 3 overwrites slot 3; its vector, held nowhere else, is released
// (the leak check of the sanitizer build sees it), and slots naming one
// vector twice are released once.
TEST(CoilMotionSlots, AliasedSlotsAreReleasedOnce) {
   CoilSlots coil;
   for (int step = 0; step < 3; step++) {
      set_load_vector_of_COIL_MOTION(3, 1);
      coil.table[0].motion_load_vectors[3] = one_component_sparse_vector(0, 9.0);
   }
   set_load_vector_of_COIL_MOTION(3, 3);
   EXPECT_EQ(coil.table[0].load_vector->values[0], 9.0);
   EXPECT_EQ(coil.table[0].motion_load_vectors[3], coil.v[2]);
}

// Slot 3 already naming the vector it receives keeps it.
TEST(CoilMotionSlots, RepeatedChoiceKeepsAVectorStillInASlot) {
   CoilSlots coil;
   set_load_vector_of_COIL_MOTION(3, 1);
   set_load_vector_of_COIL_MOTION(3, 1);
   EXPECT_EQ(coil.table[0].motion_load_vectors[3], coil.v[0]);
   EXPECT_EQ(coil.slot_values(), (std::vector<double>{1, 2, 3, 1}));
}

// ---- source-term data ------------------------------------------------------------------

TEST_F(LoadVectors, SourceTermDataWithoutSourcesIsNothing) {
   allocate_for_source_term(0);
   EXPECT_EQ(A_flag, nullptr);
   EXPECT_EQ(total_A_source, nullptr);
   load_vectors_by_external_field_sources(4);
   free_for_source_term();
   free_for_source_term();
   // Sources holding their vectors need nothing read back, a standing COIL
   // among them nothing more.
   SourceTable table;
   table.add_line(MAGNET_SOURCE, 0, {1}, 1.0, 0.0);
   allocate_for_source_term(0);
   EXPECT_EQ(A_flag, nullptr);
   table.add_line(COIL_SOURCE, 0, {1}, 1.0, 0.0);
   allocate_for_source_term(0);
   EXPECT_EQ(A_flag, nullptr);
   // A source without its vector reads "load_vector" back.
   ScratchDirectory dir;
   static const struct { const char *what; void (*call)(); } cases[] = {
       {"****  file load_vector cannot be opened **** \n",
        [] {
           ffile_set();
           free_sparse_vector(field_sources.data[0].load_vector);
           field_sources.data[0].load_vector = nullptr;
           allocate_for_source_term(0);
        }},
   };
   const char *saved_directory = run_directory;
   run_directory = dir.path().c_str();
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      const ChildResult child = run_in_child(c.call);
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find(c.what), std::string::npos) << child.err;
   }
   run_directory = saved_directory;
}

// Slots of one pattern would pair entry by entry; shrunk vectors drop their
// exact zeros, so the mean of slots 0 and 1 merges them by position.
TEST(CoilMotionSlots, MeanOfTwoSlotsMergesDifferentPatterns) {
   CoilSlots coil;
   SPARSE_VECTOR *a = shrink_vector_to_sparse(5, std::vector<double>{2, 0, 4, 0, 6}.data());
   SPARSE_VECTOR *b = shrink_vector_to_sparse(5, std::vector<double>{0, 8, 2, 0, 0}.data());
   std::swap(*coil.v[0], *a);
   std::swap(*coil.v[1], *b);
   free_sparse_vector(a);
   free_sparse_vector(b);
   set_load_vector_of_COIL_MOTION(2, 0);
   const SPARSE_VECTOR *mean = coil.table[0].load_vector;
   ASSERT_EQ(mean, coil.v[0]);
   std::vector<double> dense(5, -1.0);
   expand_sparse_vector(mean, 5, dense.data());
   EXPECT_EQ(dense, (std::vector<double>{1, 4, 3, 0, 3}));
   for (int k = 1; k < mean->count; k++) EXPECT_LT(mean->index[k - 1], mean->index[k]);
}

// A stored vector must fit the present numbering: positions rising below
// the unknown count, a count not above it.
TEST(CoilMotionSlots, DamagedStoredVectorsStopTheRun) {
   static const struct {
      const char          *fault;
      std::vector<int32_t> words;   // count, positions
      int                  no_values;
   } cases[] = {
       {"load vector positions beyond the unknowns", {1, 3}, 1},
       {"load vector positions not rising", {2, 1, 1}, 2},
       {"load vector count above the unknowns", {4, 0, 1, 2, 3}, 4},
       {"sparse vector count negative", {-1}, 0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.fault);
      ScratchDirectory dir;
      const std::string path = dir.file("coil_inductances");
      FILE *out = fopen(path.c_str(), "wb");
      fwrite(c.words.data(), 4, c.words.size(), out);
      const std::vector<double> values((size_t)c.no_values, 1.0);
      fwrite(values.data(), 8, values.size(), out);
      fclose(out);
      const ChildResult child = run_in_child([&] {
         CoilSlots coil;
         _FFILE *file = ffile_create(path.c_str(), BINARY_FILE);
         ffile_open(file, "rb");
         coil_vector_file = file;
         no_unknowns = 3;
         input_load_vector_of_COIL_MOTION(0);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("coil_inductances is damaged (" + std::string(c.fault) + ")"),
                std::string::npos)
          << child.err;
   }
}

// U = (L1 . x1 - L0 . x1) / (t1 - t0) + L0 . v for a moving coil; a static
// one-slot window and equal times take no difference term, and a coil that
// does not move keeps its voltage.
TEST(CoilMotionSlots, MotionalVoltageFromTheSlotsAndTheWindow) {
   CoilSlots coil;
   _MOTION         motion = {};
   _EXTERNAL_FIELD moving = {}, fixed = {};
   moving.motion = &motion;
   coil.table[0].field = &moving;
   coil.table.add_line(COIL_SOURCE, 0, {1}, 1.0, 0.0);
   coil.table[2].field = &fixed;
   coil.table[2].induced_voltage = 5.0;
   calculation.coil_motion = 1;
   calculate_COIL_inductance = 1;
   double x0[1] = {0.5}, x1[1] = {2.0}, x2[1] = {4.0}, v[1] = {3.0}, v_next[1] = {7.0};
   double *x[3] = {x0, x1, x2};
   t_dot_of_solution_COIL_MOTION = v;
   post_t_dot_of_solution_COIL_MOTION = v_next;
   const struct {
      const char *name;
      int         mode, no_slots;
      double      t[3];
      double      U;
   } cases[] = {
       // slots hold 1, 2, 3 at position 0
       {"two slots", 1, 2, {0.0, 0.5, 1.0}, (2 * 2.0 - 1 * 2.0) / 0.5 + 1 * 3.0},
       {"three slots", 3, 3, {0.0, 0.5, 1.0},
        (2 * 2.0 - 1 * 2.0) / 0.5 + (3 * 4.0 - 2 * 4.0) / 0.5 + 1 * 3.0 + 2 * 7.0},
       {"equal times", 1, 2, {1.0, 1.0, 1.0}, 1 * 3.0},
       {"one slot", 1, 1, {1.0, 0.0, 0.0}, 0.0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      calculate_induced_voltage_by_COIL_MOTION(c.mode, c.no_slots, c.t, x);
      EXPECT_DOUBLE_EQ(coil.table[0].induced_voltage, c.U);
      EXPECT_EQ(coil.table[2].induced_voltage, 5.0);
   }
   t_dot_of_solution_COIL_MOTION = post_t_dot_of_solution_COIL_MOTION = nullptr;
   calculation.coil_motion = 0;
   calculate_COIL_inductance = 0;
   coil.table[0].field = coil.table[2].field = nullptr;
}

}   // namespace
