// The work files of the scalar-potential runs as later jobs and readers
// find them: the element-matrix file of a heat run (volume section, then
// the heat-transfer section numbered over all input surface elements), the
// given-potential matrix of "load_vector" read back bit for bit, a run
// split into jobs that gives the one-job result bit for bit, and the stops
// of models the numbering refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "matrix/matrix_profile.h"
#include "matrix/scalar_assembly.h"
#include "matrix/sparse_matrix.h"
#include "matrix/sparse_vector.h"
#include "output/scalar_run_support.h"
#include "source/source_load_vectors.h"
#include "system/scalar_load_vectors.h"
#include "utility/allocate.h"

namespace {

const double LENGTH = 0.1, WIDTH = 0.01;

// A slab along x of n cells; faces 7 (x = 0) and 8 (x = LENGTH), and a
// quadrilateral 9 on y = 0 under the first cell that no source names.
KORVA_BRICKS slab(int n) {
   KORVA_BRICKS m;
   m.x = grid_lines(0, LENGTH, n);
   m.y = m.z = grid_lines(0, WIDTH, 1);
   m.material = [](int, int, int) { return 1; };
   m.quads.push_back({9, m.node(0, 0, 0), m.node(1, 0, 0), m.node(1, 0, 1), m.node(0, 0, 1)});
   add_face(&m, 7, 'x', 0);
   add_face(&m, 8, 'x', n);
   return m;
}

SCALAR_RUN convective_slab() {
   SCALAR_RUN r;
   r.static_kind = 4;
   r.materials = "* MAT_ID * THERMAL_CONDUCTIVITY * DENSITY * SPECIFIC_HEAT *\n1 50 0 0\n";
   r.sources = "TEMPSUF 1 7 0 1\nTEMPSUF 2 8 1 2\n200 20\n";
   r.time_values = {100.0, 1.0};
   return r;
}

struct BYTES {
   std::string data;
   size_t      at = 0;
   int32_t i() {
      int32_t v = 0;
      if (at + 4 <= data.size()) memcpy(&v, data.data() + at, 4);
      at += 4;
      return v;
   }
   double d() {
      double v = 0;
      if (at + 8 <= data.size()) memcpy(&v, data.data() + at, 8);
      at += 8;
      return v;
   }
};

std::string run_in(const ScratchDirectory &dir, const SCALAR_RUN &r, const KORVA_BRICKS &mesh) {
   write_whole_file(dir.file("input"), scalar_run_input(r));
   write_whole_file(dir.file("pre_geom"), mesh.text());
   const std::string failure = run_scalar_program(dir.path());
   return failure.empty() ? "" : failure + read_whole_file(dir.file("check")).substr(0, 3000);
}

TEST(ScalarRunFiles, ElementMatricesOfAHeatRun) {
   ScratchDirectory dir;
   ASSERT_EQ(run_in(dir, convective_slab(), slab(4)), "");
   BYTES f{read_whole_file(dir.file("element_h_matrices"))};
   for (int e = 1; e <= 4; e++) {
      EXPECT_EQ(f.i(), e);
      ASSERT_EQ(f.i(), 36);   // 8 nodes, packed
      for (int k = 0; k < 36; k++) f.d();
   }
   EXPECT_EQ(f.i(), -1);
   // Input surface elements: 9, then 7, then 8; only 8 transfers heat.
   EXPECT_EQ(f.i(), 3);
   ASSERT_EQ(f.i(), 10);   // 4 nodes, packed
   double sum = 0;
   for (int i = 0; i < 4; i++)
      for (int j = 0; j <= i; j++) sum += (i == j ? 1 : 2) * f.d();
   EXPECT_NEAR(sum, 200 * WIDTH * WIDTH, 1e-12);   // h times the area
   EXPECT_EQ(f.i(), -1);
   EXPECT_EQ(f.at, f.data.size());
}

// Two transfer sources on one face both carry heat away: their
// coefficients add in the face's matrix.
TEST(ScalarRunFiles, TwoTransferSourcesOnOneFaceAdd) {
   ScratchDirectory dir;
   SCALAR_RUN r = convective_slab();
   r.sources += "TEMPSUF 3 8 1 2\n300 20\n";
   ASSERT_EQ(run_in(dir, r, slab(4)), "");
   std::string failure;
   const std::vector<NODE_POTENTIAL> T = node_values(dir.path(), &failure);
   ASSERT_EQ(failure, "");
   const double flux = (100.0 - 20.0) / (LENGTH / 50 + 1 / 500.0);
   for (const NODE_POTENTIAL &v : T) EXPECT_NEAR(v.V, 100.0 - flux * v.x / 50, 1e-8 * 100) << v.x;
}

// A node on a given-temperature face and a transfer face keeps the given
// temperature.
TEST(ScalarRunFiles, AGivenTemperatureWinsOverTransfer) {
   ScratchDirectory dir;
   SCALAR_RUN r = convective_slab();
   r.sources = "TEMPSUF 1 7 1 2\n200 20\nTEMPSUF 2 7 0 1\nTEMPSUF 3 8 0 0\n";
   ASSERT_EQ(run_in(dir, r, slab(4)), "");
   std::string failure;
   const std::vector<NODE_POTENTIAL> T = node_values(dir.path(), &failure);
   ASSERT_EQ(failure, "");
   for (const NODE_POTENTIAL &v : T) EXPECT_NEAR(v.V, 100.0 * (1 - v.x / LENGTH), 1e-8 * 100) << v.x;
}

TEST(ScalarRunFiles, GivenPotentialMatrixReadsBackBitForBit) {
   ScratchDirectory dir;
   SCALAR_RUN r;
   r.materials = "* MAT_ID * EPS * SIGMA * SIGMA_DEPEND * IOP *\n1 3 0 0 0\n";
   r.sources = "EPOTSUF 1 7 1 1 0\nEPOTSUF 2 8 1 0 0\n";
   ASSERT_EQ(run_in(dir, r, slab(2)), "");
   const std::string first = read_whole_file(dir.file("load_vector"));
   // Item 8a closes the file: the 2 x 2 matrix, symmetric.
   ASSERT_GE(first.size(), 32u);
   BYTES tail{first.substr(first.size() - 32)};
   const double m11 = tail.d(), m12 = tail.d(), m21 = tail.d(), m22 = tail.d();
   EXPECT_GT(m11, 0.0);
   EXPECT_EQ(m12, m21);
   EXPECT_GT(m22, 0.0);
   const ChildResult child = run_in_child([&] {
      pre_process_finished_run(dir.path());
      input_load_vector();
      output_load_vector(no_unknowns);
   });
   ASSERT_EQ(child.status, 0) << child.err;
   EXPECT_EQ(read_whole_file(dir.file("load_vector")), first);
}

// Pre-processing with the matrices, the solve and the post-processing in
// three jobs: the numbering (given-temperature records among it) and the
// load vectors come back from the work files.
TEST(ScalarRunFiles, SplitJobsGiveTheOneJobResult) {
   ScratchDirectory whole, split;
   SCALAR_RUN r = convective_slab();
   ASSERT_EQ(run_in(whole, r, slab(4)), "");
   const int jobs[3][4] = {{1, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
   for (const auto &job : jobs) {
      for (int k = 0; k < 4; k++) r.jobs[k] = job[k];
      ASSERT_EQ(run_in(split, r, slab(4)), "") << job[0] << job[1] << job[2] << job[3];
   }
   for (const char *file : {"solutions", "heat", "potentials", "load_vector"}) {
      EXPECT_FALSE(read_whole_file(whole.file(file)).empty()) << file;
      EXPECT_EQ(read_whole_file(split.file(file)), read_whole_file(whole.file(file))) << file;
   }
}

// The per-step re-assembly of temperature-dependent runs builds from the
// elements what the assembly builds from "element_h_matrices", bit for bit,
// and appends the step's numbered record.
TEST(ScalarRunFiles, ReassemblyFromTheElementsMatchesTheFile) {
   ScratchDirectory dir;
   SCALAR_RUN r;
   r.materials = "* MAT_ID * EPS * SIGMA * SIGMA_DEPEND * IOP *\n1 3 0 0 0\n";
   r.sources = "EPOTSUF 1 7 1 1 0\nEPOTSUF 2 8 0 1 0\nEPOTSUF 3 9 1 0 0\n";
   r.bn0_planes = "1 0 0 " + std::to_string(LENGTH) + "\n";
   ASSERT_EQ(run_in(dir, r, slab(3)), "");
   const ChildResult child = run_in_child([&] {
      pre_process_finished_run(dir.path());
      _MATRIX_PROFILE *profile = create_matrix_profile(no_unknowns);
      profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
      set_global_matrix_profile_electro_static(profile);
      double *from_file = assemble_h_matrix_electro_static(profile, &field_sources);
      std::vector<double> given(field_sources.given_potential_matrix,
                                field_sources.given_potential_matrix + 4);
      std::vector<double> vector_of_3(no_unknowns);
      expand_sparse_vector(field_sources.data[2].load_vector, no_unknowns, vector_of_3.data());
      _SPARSE_MATRIX matrix = {};
      matrix.no_unknowns = no_unknowns;
      matrix.no_nonzeros = profile->no_entries;
      matrix.profile = profile;
      std::vector<double> values((size_t)profile->no_entries, 7.0);
      matrix.matrix_lower = values.data();
      calculation.TEMP_DEPEND = 1;
      open_load_vector_for_electrostatic_temp_depend(1);
      assemble_non_linear_h_matrix_electro_static(&matrix, &field_sources, 4);
      close_load_vector_for_electrostatic_temp_depend();
      for (int k = 0; k < profile->no_entries; k++)
         if (values[(size_t)k] != from_file[k]) exit(10);
      for (int k = 0; k < 4; k++)
         if (field_sources.given_potential_matrix[k] != given[(size_t)k]) exit(11);
      std::vector<double> again(no_unknowns);
      expand_sparse_vector(field_sources.data[2].load_vector, no_unknowns, again.data());
      if (again != vector_of_3) exit(12);
      if (field_sources.data[1].load_vector->count != 1) exit(13);   // the floating one
      open_load_vector_for_electrostatic_temp_depend(0);
      input_load_vector_electrostatic_temp_depend(4);
      close_load_vector_for_electrostatic_temp_depend();
      if (field_sources.given_potential_matrix[0] != given[0]) exit(14);
   });
   EXPECT_EQ(child.status, 0) << child.err;
}

// Models the numbering refuses, each with its message and status 1.
TEST(ScalarRunFiles, ModelsTheNumberingRefuses) {
   SCALAR_RUN no_face;
   no_face.materials = "* MAT_ID * EPS * SIGMA * SIGMA_DEPEND * IOP *\n1 3 0 0 0\n";
   no_face.sources = "EPOTSUF 1 7 1 1 0\nEPOTSUF 2 5 1 0 0\n";
   SCALAR_RUN floating_only = no_face;
   floating_only.sources = "EPOTSUF 1 7 0 1 0\n";
   SCALAR_RUN heat_no_face = convective_slab();
   heat_no_face.sources = "TEMPSUF 1 7 0 1\nTEMPSUF 2 6 1 2\n200 20\n";
   SCALAR_RUN insulated = convective_slab();
   insulated.sources = "HEATVOL 1 1 0 1\n1 1e6\n";
   SCALAR_RUN conduction = no_face;
   conduction.static_kind = 3;
   conduction.sources = "EPOTSUF 1 7 0 1 0\nEPOTSUF 2 8 0 0 0\n";
   const struct {
      const char *name;
      SCALAR_RUN  run;
      const char *message;
   } cases[] = {
      {"an electrode id on no face", no_face,
       "**** EPOTSUF 2: no surface element has id 5. Job stops. ****\n"},
      {"a temperature surface on no face", heat_no_face,
       "**** TEMPSUF 2: no surface element has id 6. Job stops. ****\n"},
      {"a floating electrode alone", floating_only,
       "**** No potential is fixed: the system is singular. Job stops. ****\n"},
      {"an insulated heated slab", insulated,
       "**** No potential is fixed: the system is singular. Job stops. ****\n"},
      {"two current electrodes", conduction,
       "**** No potential is fixed: the system is singular. Job stops. ****\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDirectory dir;
      const std::string failure = run_in(dir, c.run, slab(2));
      EXPECT_EQ(failure.find("status 256: "), 0u) << failure;
      EXPECT_NE(read_whole_file(dir.file("check")).find(c.message), std::string::npos);
      EXPECT_NE(read_whole_file(dir.file("stdout")).find(c.message), std::string::npos);
   }
}

}  // namespace
