// The element-matrix files from the pre-processing side (which element
// gets which record, of what length, in which section) and the reading
// side (records checked against the model; couplings of given potentials;
// a damaged file stops the run).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "matrix/element_matrix_run.h"
#include "matrix/matrix_profile.h"
#include "settings/run_settings.h"
#include "system/system_profile.h"
#include "utility/allocate.h"
#include "utility/files.h"
#include "utility/processor_load.h"

namespace {

using Records = std::vector<MATRIX_RECORD>;

void expect_numbers_one_to(const Records &records, int n) {
   ASSERT_EQ((int)records.size(), n);
   for (int k = 0; k < n; k++) EXPECT_EQ(records[k].number, k + 1);
}

class ElementMatrixFiles : public ElementMatrixRun {};

// Hexahedra and tetrahedra of one insulating material: an h record of
// e(e+1)/2 values per element in element order, closed by -1; the c file
// holds its -1 alone.
TEST_F(ElementMatrixFiles, BlocksWriteOneHRecordPerElement) {
   static const struct {
      int type, division, per_cell, length;
   } cases[] = {{0, 0, 1, 78}, {2, 1, 6, 21}, {2, 0, 5, 21}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.type * 10 + c.division);
      element_type = c.type, division_type = c.division;
      RealMaterials materials(std::vector<MATERIAL_SPEC>(1));
      ASSERT_EQ(make_files(generate_block(2, &materials)), 1);
      const auto h = sections("element_h_matrices");
      ASSERT_EQ(h.size(), 1u);
      expect_numbers_one_to(h[0], 8 * c.per_cell);
      for (const MATRIX_RECORD &r : h[0]) EXPECT_EQ((int)r.values.size(), c.length);
      EXPECT_EQ(read_whole_file(dir.file("element_c_matrices")), std::string("\xff\xff\xff\xff", 4));
      EXPECT_FALSE(file_exists(dir.file("element_hi_matrices")));
      EXPECT_FALSE(file_exists(dir.file("element_e_matrices")));
      release_restored_model();
   }
}

// Which records one hexahedron gets under the run's settings.
TEST_F(ElementMatrixFiles, RecordCasesOfOneHexahedron) {
   struct CASE {
      const char   *name;
      MATERIAL_SPEC material;
      int           phi_gauge, direct_current, ac, non_linear;
      int           h_length, c_length, hi_length;   // -1: no record; hi -2: no file
   };
   MATERIAL_SPEC insulator, conductor, iron;
   conductor.sigma = 1e6;
   iron.non_linear = true;
   const CASE cases[] = {
       {"insulator", insulator, 1, 0, 0, 0, 78, -1, -2},
       {"conductor, gauged", conductor, 1, 0, 0, 0, 78, 78, -2},
       {"conductor, potential", conductor, 0, 0, 0, 0, 78, 210, -2},
       {"direct current", conductor, 0, 1, 0, 0, -1, 210, -2},
       {"AC kind 2, real mu", insulator, 1, 0, 2, 0, 78, -1, 78},
       {"B-H iron, non-linear run", iron, 1, 0, 0, 1, -1, -1, -2},
   };
   for (const CASE &c : cases) {
      SCOPED_TRACE(c.name);
      Phi_gauge = Phi_gauge0 = c.phi_gauge;
      Direct_Current = c.direct_current;
      calculation.AC = c.ac;
      calculation.STATIC = c.ac == 0;
      calculation.NON_LINEAR = c.non_linear;
      std::string text = hexahedron_only();
      RealMaterials materials(std::vector<MATERIAL_SPEC>{c.material});
      ASSERT_EQ(make_files(read_fixture(text, &materials)), 1);
      const auto h = sections("element_h_matrices");
      ASSERT_EQ(h.size(), 1u);
      if (c.h_length < 0) EXPECT_TRUE(h[0].empty());
      else {
         ASSERT_EQ(h[0].size(), 1u);
         EXPECT_EQ((int)h[0][0].values.size(), c.h_length);
      }
      const auto cs = sections("element_c_matrices");
      ASSERT_EQ(cs.size(), 1u);
      if (c.c_length < 0) EXPECT_TRUE(cs[0].empty());
      else {
         ASSERT_EQ(cs[0].size(), 1u);
         EXPECT_EQ((int)cs[0][0].values.size(), c.c_length);
      }
      if (c.hi_length == -2) EXPECT_FALSE(file_exists(dir.file("element_hi_matrices")));
      else {
         const auto hi = sections("element_hi_matrices");
         ASSERT_EQ(hi.size(), 1u);
         ASSERT_EQ(hi[0].size(), 1u);
         EXPECT_EQ((int)hi[0][0].values.size(), c.hi_length);
         for (double v : hi[0][0].values) EXPECT_EQ(v, 0.0);
      }
      release_restored_model();
      for (const char *name : {"element_h_matrices", "element_c_matrices", "element_hi_matrices"})
         remove(dir.file(name).c_str());
      calculation = CALCULATION{};
      calculation.STATIC = 1;
   }
}

// Reduced-potential elements write their nodal matrix in section 1 and no
// c record; section 3 holds one edge x node record per surface element of
// the model, 16 values on a quadrilateral and 9 on a triangle.
TEST_F(ElementMatrixFiles, ReducedRegionRecordsAndTheSurfaceSection) {
   Potential_in_reduced_region = 1;
   Phi_gauge = Phi_gauge0 = 1;
   element_type = 1;   // prisms: triangles on top and bottom, quadrilaterals round the sides
   MATERIAL_SPEC iron, air;
   iron.sigma = 1e6;
   air.potential_region = 1;
   RealMaterials materials(std::vector<MATERIAL_SPEC>{iron, air});
   double ones[4] = {1, 1, 1, 1};
   const mesh_of_block axis = {0, 1, 2, 3, 1, ones, 1, ones, 1, ones};
   x_mesh = y_mesh = z_mesh = axis;
   release_read_model();
   _MESHED_MODEL *m = set_meshed_model();
   generate_block_mesh(m);
   materials.bind(m);
   define_mesh(m);
   const int no_surfaces = m->no_s_elements;
   ASSERT_GT(no_surfaces, 0);
   ASSERT_EQ(calculate_element_matrices(m), 1);
   write_and_read_back(m);
   const auto h = sections("element_h_matrices");
   ASSERT_EQ(h.size(), 2u);
   int reduced = 0, total = 0;
   for (const MATRIX_RECORD &r : h[0]) {
      const _V_ELEMENT &e = v_elements[r.number - 1];
      if (e.rgn != 0) {
         reduced++;
         EXPECT_EQ(r.values.size(), 21u);   // 6 nodes
      } else {
         total++;
         EXPECT_EQ(r.values.size(), 45u);   // 9 edges
      }
   }
   EXPECT_EQ(reduced + total, no_v_elements);
   EXPECT_GT(reduced, 0);
   EXPECT_GT(total, 0);
   const auto c = sections("element_c_matrices");
   ASSERT_EQ(c.size(), 1u);
   EXPECT_FALSE(c[0].empty());
   for (const MATRIX_RECORD &r : c[0]) EXPECT_EQ(v_elements[r.number - 1].rgn, 0);
   expect_numbers_one_to(h[1], no_surfaces);
   int quadrilaterals = 0, triangles = 0;
   for (const MATRIX_RECORD &r : h[1]) {
      const _S_ELEMENT &s = s_elements[r.number - 1];
      EXPECT_EQ((int)r.values.size(), s.type->no_nodes * s.type->no_edges);
      (s.type->no_nodes == 4 ? quadrilaterals : triangles)++;
   }
   EXPECT_GT(quadrilaterals, 0);
   EXPECT_GT(triangles, 0);
}

// Under condition 2 "boundary_matrix" holds one record per far-boundary
// element: P(P+1)/2 values with P = T (edges + nodes), or T edges without
// the normal term.
TEST_F(ElementMatrixFiles, FarBoundaryRecordsPerFace) {
   static const struct {
      int normal, quadrilateral, triangle;
   } cases[] = {{1, 300, 171}, {-1, 78, 45}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.normal);
      far_boundary_condition = 2;
      no_boundary_terms = 3;
      normal_boundary_term = c.normal == 1;
      element_type = 1;
      RealMaterials materials(std::vector<MATERIAL_SPEC>(1));
      ASSERT_EQ(make_files(generate_block(2, &materials)), 1);
      const auto b = sections("boundary_matrix");
      ASSERT_EQ(b.size(), 1u);
      expect_numbers_one_to(b[0], no_boundary_elements);
      int quadrilaterals = 0, triangles = 0;
      for (const MATRIX_RECORD &r : b[0]) {
         const bool quadrilateral = boundary_elements[r.number - 1].type->no_nodes == 4;
         EXPECT_EQ((int)r.values.size(), quadrilateral ? c.quadrilateral : c.triangle);
         (quadrilateral ? quadrilaterals : triangles)++;
      }
      EXPECT_EQ(quadrilaterals, 4 * 4);   // four side faces of 2 x 2
      EXPECT_EQ(triangles, 2 * 8);        // top and bottom, two triangles per cell face
      release_restored_model();
   }
}

// ---- threads -----------------------------------------------------------------------

// The bytes of the volume files after one pass at `threads` threads.
std::vector<std::string> volume_files_at(int threads, _MESHED_MODEL *m, const ScratchDirectory &dir) {
   numthreads = threads;
   EXPECT_EQ(calculate_element_matrices(m), 1);
   numthreads = 1;
   std::vector<std::string> bytes;
   for (const char *name : {"element_h_matrices", "element_c_matrices"})
      bytes.push_back(read_whole_file(dir.file(name)));
   return bytes;
}

// Blocks of more elements than one chunk of the parallel loop, conducting
// with the electric potential: the same bytes at one and several threads.
TEST_F(ElementMatrixFiles, FilesAreTheSameAtAnyThreadCount) {
   static const struct {
      int type, division, cells, per_cell;
   } cases[] = {{0, 0, 11, 1}, {2, 1, 7, 6}};
   Phi_gauge = Phi_gauge0 = 0;
   for (const auto &c : cases) {
      SCOPED_TRACE(c.type);
      element_type = c.type, division_type = c.division;
      MATERIAL_SPEC conductor;
      conductor.sigma = 3e6;
      RealMaterials materials({conductor});
      _MESHED_MODEL *m = generate_block(c.cells, &materials);
      define_mesh(m);
      const auto one = volume_files_at(1, m, dir);
      EXPECT_GT(one[1].size(), (size_t)(c.cells * c.cells * c.cells * c.per_cell) * 8);
      for (int threads : {2, 3, 8}) {
         SCOPED_TRACE(threads);
         EXPECT_TRUE(volume_files_at(threads, m, dir) == one);
      }
      write_and_read_back(m);
      release_restored_model();
   }
}

// Inverted elements in different chunks are all reported, in element
// order, whatever the thread count.
TEST_F(ElementMatrixFiles, EveryInvertedElementIsReportedInOrder) {
   RealMaterials materials(std::vector<MATERIAL_SPEC>(1));
   _MESHED_MODEL *m = generate_block(11, &materials);
   define_mesh(m);
   const int bad[] = {3, 1100, 1200, 17};   // indices, reported by number ascending
   for (int k : bad) {
      _NODE **n = m->v_elements[k].nodes;
      std::swap(n[0], n[1]), std::swap(n[3], n[2]), std::swap(n[4], n[5]), std::swap(n[7], n[6]);
   }
   numthreads = 4;
   EXPECT_EQ(calculate_element_matrices(m), 0);
   numthreads = 1;
   const std::string text = check();
   size_t at = 0;
   for (int number : {4, 18, 1101, 1201}) {
      const std::string line = "Volume of the element No. " + std::to_string(number) + ":";
      const size_t found = text.find(line, at);
      ASSERT_NE(found, std::string::npos) << line;
      at = found + line.size();
   }
   EXPECT_EQ(text.find("Volume of the element", at), std::string::npos);
   write_and_read_back(m);
   release_restored_model();
}

// ---- reading back ------------------------------------------------------------------

class AssembledFiles : public ElementMatrixRun {
 protected:
   void TearDown() override {
      free_matrix_profile(&profile);
      ElementMatrixRun::TearDown();
      materials.reset();
   }
   // One conducting hexahedron, numbered, with its system profile.
   void one_numbered_hexahedron(int phi_gauge) {
      Phi_gauge = Phi_gauge0 = phi_gauge;
      MATERIAL_SPEC conductor;
      conductor.sigma = 2e6;
      materials = std::make_unique<RealMaterials>(std::vector<MATERIAL_SPEC>{conductor});
      ASSERT_EQ(make_files(read_fixture(hexahedron_only(), materials.get())), 1);
      no_unknowns_made = define_unknowns();
      profile = create_matrix_profile(no_unknowns_made);
      profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
      set_global_matrix_profile(profile);
   }
   std::unique_ptr<RealMaterials> materials;
   _MATRIX_PROFILE *profile = nullptr;
   int              no_unknowns_made = 0;
};

// A cut or bit-flipped element-matrix file stops the assembly with the
// damaged-file message; a whole one assembles.
TEST_F(AssembledFiles, DamagedFilesStopTheAssembly) {
   one_numbered_hexahedron(1);
   const std::string whole = read_whole_file(dir.file("element_h_matrices"));
   ASSERT_EQ(whole.size(), 8u + 78 * 8 + 4);
   struct CASE {
      const char *name;
      std::string bytes;
      const char *message;
   };
   std::string bad_n = whole, bad_number = whole, no_end = whole.substr(0, whole.size() - 4);
   bad_n[4] = 77;
   bad_number[0] = 2;
   const CASE cases[] = {
       {"cut in the values", whole.substr(0, 200), "(element matrix cut short)"},
       {"cut before the end", no_end, "(element number cut short)"},
       {"length of another kind", bad_n, "element matrix 1 has 77 values where its element has 78"},
       {"number beyond the model", bad_number, "(element number out of order or beyond the model)"},
   };
   // One thread reads record by record; a team reads in stripes, then in order.
   for (const int threads : {1, 3})
      for (const CASE &c : cases) {
         SCOPED_TRACE(testing::Message() << c.name << " on " << threads << " threads");
         write_whole_file(dir.file("element_h_matrices"), c.bytes);
         const ChildResult r = run_in_child([&] {
            numthreads = threads;
            follow_processor_load = false;
            assemble_h_matrix(profile, &field_sources, ffile_element_h_matrices);
         });
         EXPECT_EQ(r.status, 1);
         EXPECT_NE(r.err.find("****  file element_h_matrices is damaged ("), std::string::npos) << r.err;
         EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      }
   write_whole_file(dir.file("element_h_matrices"), whole);
   double *h = assemble_h_matrix(profile, &field_sources, ffile_element_h_matrices);
   double trace = 0;
   for (int i = 1; i <= profile->no_rows; i++)
      trace += h[location_in_symmetric_matrix(i, i, profile->row_head_pointers, profile->index)];
   EXPECT_GT(trace, 0.0);
   FREE(&h, "h_matrix");
}

// A team reads the H section in stripes where the model says where each
// record lies. A valid file laid out otherwise (a record left out, which
// the reader in order takes) is read again in order, and a record damaged
// after others were added stops the run as the reader does: H the same bit
// for bit as one thread's, the stop the same.
TEST_F(AssembledFiles, HReadInStripesIsTheHOfOneThread) {
   materials = std::make_unique<RealMaterials>(std::vector<MATERIAL_SPEC>(1));
   // Enough elements that the section read in order goes to the team too.
   ASSERT_EQ(make_files(generate_block(9, materials.get())), 1);
   no_unknowns_made = define_unknowns();
   profile = create_matrix_profile(no_unknowns_made);
   profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   set_global_matrix_profile(profile);
   const std::string whole = read_whole_file(dir.file("element_h_matrices"));
   const size_t record = 8 + 78 * 8;
   ASSERT_EQ(whole.size(), 729 * record + 4);
   std::string gap = whole, damaged = whole;
   gap.erase(record, record);   // element 2 has no record
   damaged[199 * record + 4] = 77;
   const auto h_at = [&](int threads) {
      numthreads = threads;
      follow_processor_load = false;
      double *h = assemble_h_matrix(profile, &field_sources, ffile_element_h_matrices);
      numthreads = 1;
      std::vector<double> values(h, h + profile->no_entries);
      FREE(&h, "h_matrix");
      return values;
   };
   // The stop first: a child forked after this process's team has met
   // would wait for threads it does not have.
   write_whole_file(dir.file("element_h_matrices"), damaged);
   const ChildResult r = run_in_child([&] { h_at(3); });
   EXPECT_EQ(r.status, 1);
   EXPECT_NE(r.err.find("element matrix 200 has 77 values where its element has 78"),
             std::string::npos) << r.err;
   std::vector<double> whole_h;
   for (const std::string *bytes : {&whole, static_cast<const std::string *>(&gap)}) {
      write_whole_file(dir.file("element_h_matrices"), *bytes);
      const std::vector<double> one = h_at(1);
      EXPECT_EQ(memcmp(h_at(3).data(), one.data(), one.size() * sizeof(double)), 0);
      if (bytes == &whole) whole_h = one;
      else EXPECT_NE(one, whole_h);
   }
}

}   // namespace
