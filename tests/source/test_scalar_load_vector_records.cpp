// The load-vector record file of temperature-dependent electrostatic runs:
// one numbered record per step, read forward up to the wanted one; a file
// that ends first stops with the file's message instead of looping.
#include <gtest/gtest.h>

#include <string>

#include "matrix/sparse_vector.h"
#include "mesh/potentials_file.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/source_load_vectors.h"
#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

class LoadVectorRecords : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      calculation = CALCULATION{};
      calculation.STATIC = 1;
      calculation.static_type = 1;
      calculation.TEMP_DEPEND = 1;
      source_ = {};
      source_.series_no = 4;
      source_.source_type = EPOTSUF_SOURCE;
      field_sources = _FIELD_SOURCES{};
      field_sources.no_field_sources = 1;
      field_sources.data = &source_;
      no_given_potentials = 1;
      no_unknowns = 3;
   }
   void TearDown() override {
      free_sparse_vector(source_.load_vector);
      FREE(&field_sources.given_potential_matrix, "given potentials");
      field_sources = _FIELD_SOURCES{};
      no_given_potentials = 0;
      no_unknowns = 0;
      calculation = CALCULATION{};
      run_directory = "";
   }
   // Record k: the vector (k at unknown 2) and the 1 x 1 matrix 10 k.
   void set_state(int k) {
      free_sparse_vector(source_.load_vector);
      source_.load_vector = one_component_sparse_vector(1, k);
      FREE(&field_sources.given_potential_matrix, "given potentials");
      field_sources.given_potential_matrix = real_allocate(1, "given potentials");
      field_sources.given_potential_matrix[0] = 10.0 * k;
   }
   void write_records(int last) {
      ffile_open(ffile_load_vector, "w");
      for (int k = 1; k <= last; k++) {
         set_state(k);
         output_load_vector_electrostatic_temp_depend(no_unknowns, k);
      }
      ffile_close(ffile_load_vector);
   }
   ScratchDirectory dir;
   _FIELD_SOURCE    source_ = {};
};

TEST_F(LoadVectorRecords, EachStepReadsItsRecord) {
   write_records(3);
   set_state(0);
   ffile_open(ffile_load_vector, "r");
   input_load_vector_electrostatic_temp_depend(2);
   EXPECT_EQ(source_.load_vector->values[0], 2.0);
   EXPECT_EQ(field_sources.given_potential_matrix[0], 20.0);
   input_load_vector_electrostatic_temp_depend(3);
   EXPECT_EQ(source_.load_vector->values[0], 3.0);
   EXPECT_EQ(field_sources.given_potential_matrix[0], 30.0);
   ffile_close(ffile_load_vector);
   // The plain reader leaves the table of such a run alone.
   input_load_vector();
   EXPECT_EQ(field_sources.given_potential_matrix[0], 30.0);
}

TEST_F(LoadVectorRecords, AFileEndingBeforeTheRecordStops) {
   write_records(2);
   const ChildResult child = run_in_child([] {
      ffile_open(ffile_load_vector, "r");
      input_load_vector_electrostatic_temp_depend(5);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("**** File load_vector is incorrect. Job is stopped.. *******\n"),
             std::string::npos)
       << child.err;
}

}  // namespace
