// The services of the field-source table on records made here: appending,
// amplitudes at a time, the given potential of an MPOTSUF surface, the
// printed sources table with its JSON entries, the counts, and the binding
// of time variations.
#include <gtest/gtest.h>

#include <string>

#include "json/libZDLOJson.h"
#include "mesh/potential.h"
#include "model/circuit.h"
#include "settings/run_settings.h"
#include "source/field_sources.h"
#include "source/time_function.h"
#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

// Runs the field-source services on the global table, which each test fills with a few records of
// its own. SetUp gives the test a scratch run directory, an open print file, an empty JSON store
// and an empty table; the test then appends records, calls a service and reads back the records,
// the potential slots, the printed file or the JSON. Since the table, the settings and the given
// potentials are globals, every test has to leave them as the next one expects, and TearDown does
// the part common to all.
class FieldSourceTable : public ::testing::Test {
 protected:
   ScratchDirectory dir;
   _CIRCUIT_PARM    parm[4] = {};
   _SURFACE_SOURCE  surface = {};
   // f(t) = 2 + 3 t: a wave form with C0 and C1 only
   _WAVE_FORM       ramp = {{2.0, 3.0, 0, 0, 0, 0, 0}, 0.0, 0.0, 0.0};
   // The leading 5 is the number that the binding test looks up through time_id.
   _TIME_EVOLUTION  ramp_variation = {5, OPTION_WAVE_FORM, 0.0, 0.0, 0.0, &ramp};

   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_print_out, "w");
      initZDLOJson();
      clear_field_sources();
   }
   void TearDown() override {
      ffile_close(ffile_print_out);
      run_directory = "";
      // The array is freed while field_sources.data still points at it; the clear then leaves an
      // empty table for the next test.
      free(field_sources.data);
      clear_field_sources();
      // WideRows switches this on, and left set it would change the number format of later tests.
      post_file_out.WIDE = 0;
      initZDLOJson();
   }
   std::string printed() {
      // The stream is still open, so buffered text has to be flushed before the file is read by
      // name.
      fflush(ffile_print_out->stream);
      return read_whole_file(dir.file("output"));
   }
   // Appends a record with the given kind, number and time variation. The tests set further fields
   // through the returned pointer before they append the next record.
   _FIELD_SOURCE *add(int source_type, int series_no, const _TIME_EVOLUTION *te) {
      _FIELD_SOURCE *s = allocate_field_source();
      s->source_type = source_type;
      s->series_no = series_no;
      s->time_evolution = const_cast<_TIME_EVOLUTION *>(te);
      return s;
   }
};

const char *const header =
    "***  Sources   *********************************************************\n"
    "       ID No.      Amplitude(Current)    Voltage              Flux \n";

TEST_F(FieldSourceTable, AppendingKeepsOrderAndZeroesNewRecords) {
   for (int k = 0; k < 5; k++) {
      _FIELD_SOURCE *s = allocate_field_source();
      EXPECT_EQ(s->series_no, 0);
      EXPECT_EQ(s->field, nullptr);
      EXPECT_EQ(s->circuit_parm, nullptr);
      s->series_no = 10 + k;
   }
   ASSERT_EQ(field_sources.no_field_sources, 5);
   // Read back only after all five appends, so it also shows that the earlier records kept their
   // contents as the table grew.
   for (int k = 0; k < 5; k++) EXPECT_EQ(field_sources.data[k].series_no, 10 + k);
}

TEST_F(FieldSourceTable, AmplitudesAtATime) {
   add(COIL_SOURCE, 1, nullptr);
   // Marked as in a circuit, so its amplitude stays 0 despite the ramp, unlike the next record,
   // which differs only in that mark.
   add(COIL_SOURCE, 2, &ramp_variation)->in_circuit = 1;
   add(COIL_SOURCE, 3, &ramp_variation);
   _FIELD_SOURCE *mpotsuf = add(MPOTSUF_SOURCE, 4, &ramp_variation);
   // the surface's given potential is the third slot
   _VARIABLE given = {};
   // Unknown numbers count from 1, so 3 means slots[2].
   given.unknown = 3;
   _POTENTIAL map = {};
   map.no_variables = 1;
   map.variables = &given;
   surface.potential = &map;
   mpotsuf->field = &surface;
   // The -1 marks reveal a write to a slot that belongs to no source.
   double slots[4] = {-1, -1, -1, -1};
   double *saved = given_potentials;
   given_potentials = slots;
   for (double t : {0.0, 0.25, 2.0}) {
      SCOPED_TRACE(t);
      // For t = 0.25 the ramp gives 2 + 3 x 0.25 = 2.75, which goes to the third record's
      // amplitude and, through the surface's variable, to slots[2].
      set_amplitude_of_field_sources(t);
      EXPECT_EQ(field_sources.data[0].amplitude, 0.0);
      EXPECT_EQ(field_sources.data[1].amplitude, 0.0);
      EXPECT_DOUBLE_EQ(field_sources.data[2].amplitude, 2.0 + 3.0 * t);
      EXPECT_DOUBLE_EQ(slots[2], 2.0 + 3.0 * t);
      EXPECT_EQ(slots[0], -1.0);
      EXPECT_EQ(slots[1], -1.0);
   }
   // slots is a local array, so the global must stop pointing at it before the test returns.
   given_potentials = saved;

   // A pass that did not make the array (the harmonic pass) gets one made
   // for it, sized by the count of given potentials.
   const int saved_count = no_given_potentials;
   given_potentials = nullptr;
   no_given_potentials = 3;
   set_amplitude_of_field_sources(1.0);
   ASSERT_NE(given_potentials, nullptr);
   EXPECT_DOUBLE_EQ(given_potentials[2], 5.0);
   // A slot without a source reads 0, so the new array starts zeroed.
   EXPECT_EQ(given_potentials[0], 0.0);
   // This array was made by the call above; it is released before the saved pointer overwrites the
   // only reference to it.
   FREE(&given_potentials, "given_potentials");
   given_potentials = saved;
   no_given_potentials = saved_count;
}

TEST_F(FieldSourceTable, EmptyTablePrintsItsHeader) {
   print_source_data();
   EXPECT_EQ(printed(), std::string(header) + "\n\n");
}

// A COIL with a time variation and an MPOTSUF print their amplitude; a COIL
// without one and a SUFCUR print their circuit quantities.
TEST_F(FieldSourceTable, PrintedRowsAndTheirJson) {
   // The amplitude is set by hand, and the printed 2.5 shows that the table prints the stored
   // value without evaluating the ramp.
   add(COIL_SOURCE, 1, &ramp_variation)->amplitude = 2.5;
   _FIELD_SOURCE *coil = add(COIL_SOURCE, 2, nullptr);
   // Distinct values tell the columns apart: 3.0 is printed as the current, 7.0 as the voltage and
   // 0.5 as the flux.
   parm[0] = {nullptr, 0.5, 7.0, 3.0, 0.0};
   coil->circuit_parm = &parm[0];
   // Has a time variation like the first COIL, yet prints circuit quantities, so for a SUFCUR the
   // kind decides and not the variation.
   _FIELD_SOURCE *sufcur = add(SUFCUR_SOURCE, 3, &ramp_variation);
   parm[1] = {nullptr, -1.0, 2.0, 4.0, 0.0};
   sufcur->circuit_parm = &parm[1];
   add(MPOTSUF_SOURCE, 4, nullptr)->amplitude = 9.0;
   print_source_data();
   EXPECT_EQ(printed(),
             std::string(header) +
                 "           1         2.50000e+00\n"
                 "           2         3.00000e+00        7.00000e+00        5.00000e-01\n"
                 "           3         4.00000e+00        2.00000e+00       -1.00000e+00\n"
                 "           4         9.00000e+00\n"
                 "\n\n");
   // The width of 13 explains the padding in the expected text: two blanks before 2.50000e+00, one
   // before -1.00000e+00.
   const std::string json = toJSONZDLOJson("%13.5e");
   EXPECT_NE(json.find(R"("AMPLITUDE":{"1":[  2.50000e+00],"2":[  3.00000e+00],)"
                       R"("3":[  4.00000e+00],"4":[  9.00000e+00]})"),
             std::string::npos)
       << json;
   // Only sources 2 and 3 appear, since rows printed with an amplitude alone add no voltage or
   // flux entry.
   EXPECT_NE(json.find(R"("VOLTAGE":{"2":[  7.00000e+00],"3":[  2.00000e+00]})"), std::string::npos)
       << json;
   EXPECT_NE(json.find(R"("FLUX":{"2":[  5.00000e-01],"3":[ -1.00000e+00]})"), std::string::npos)
       << json;
}

TEST_F(FieldSourceTable, WideRows) {
   add(COIL_SOURCE, 1, &ramp_variation)->amplitude = 2.5;
   // parm[0] is still zeroed here, hence the three zeros in the second row.
   add(COIL_SOURCE, 2, nullptr)->circuit_parm = &parm[0];
   // Raises the printed decimals from 5 to 8.
   post_file_out.WIDE = 1;
   print_source_data();
   EXPECT_EQ(printed(), std::string(header) +
                            "           1         2.50000000e+00\n"
                            "           2         0.00000000e+00        0.00000000e+00        "
                            "0.00000000e+00\n"
                            "\n\n");
}

TEST_F(FieldSourceTable, Counts) {
   EXPECT_EQ(no_coils_in_field_sources(), 0);
   EXPECT_EQ(fieldSourcesIncludeExternalCurrentNotInCircuit(&field_sources), 0);
   add(MAGNET_SOURCE, 1, nullptr);
   add(COIL_SOURCE, 2, nullptr)->in_circuit = 1;
   add(MPOTSUF_SOURCE, 3, nullptr);
   add(SUFCUR_SOURCE, 4, nullptr);
   // The COIL and the SUFCUR count; the MAGNET and the MPOTSUF do not.
   EXPECT_EQ(no_coils_in_field_sources(), 2);
   // The only COIL is in a circuit, and a SUFCUR outside one does not raise this flag.
   EXPECT_EQ(fieldSourcesIncludeExternalCurrentNotInCircuit(&field_sources), 0);
   add(COIL_SOURCE, 2, nullptr);
   EXPECT_EQ(no_coils_in_field_sources(), 3);
   EXPECT_EQ(fieldSourcesIncludeExternalCurrentNotInCircuit(&field_sources), 1);
   // a repeated series number finds the first
   EXPECT_EQ(pointer_of_field_source(2), &field_sources.data[1]);
}

// Conductor and port kinds get no time variation; an unknown TIME_ID stops.
TEST_F(FieldSourceTable, BindingTheTimeVariations) {
   _TIME_EVOLUTIONS saved = time_evolutions;
   time_evolutions = {1, &ramp_variation, 0, 0};
   add(SUFCUR_SOURCE, 1, nullptr)->time_id = 5;
   add(ELMCUR_SOURCE, 2, nullptr)->time_id = 5;
   // A time_id of 0 means no variation and is not looked up as a missing one.
   add(MPOTSUF_SOURCE, 3, nullptr)->time_id = 0;
   set_time_to_source();
   EXPECT_EQ(field_sources.data[0].time_evolution, &ramp_variation);
   EXPECT_EQ(field_sources.data[1].time_evolution, nullptr);
   EXPECT_EQ(field_sources.data[2].time_evolution, nullptr);
   EXPECT_EQ(time_variations_bound(), 1);

   // Empties the table so that the MAGNET with the unknown number 6 is the only record left to
   // bind.
   free(field_sources.data);
   clear_field_sources();
   add(MAGNET_SOURCE, 1, nullptr)->time_id = 6;
   // The call ends the process with status 1, so it runs in a child to keep the test program
   // alive.
   const ChildResult child = run_in_child([] { set_time_to_source(); });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("**** Time Evolution ID 6 is not found. *******"), std::string::npos)
       << child.err;
   free(field_sources.data);
   clear_field_sources();
   // The replacement table points at a fixture member, which is gone after this test.
   time_evolutions = saved;
}

}  // namespace
