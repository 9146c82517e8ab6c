// The theta-method files against the test's own matrices: H and C of two
// unit cubes side by side (the first conducting) from the closed-form
// lowest-order edge functions of the cube, integrated here with the 2-point
// rule (exact for them), laid into a hand profile and written as
// "system_matrices". Then T = theta H + C/dt and R = -(1 - theta) H + C/dt
// slot by slot, the fixed T of static runs, and the stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "matrix/element_matrix_run.h"
#include "matrix/matrix_profile.h"
#include "matrix/profile_fixture.h"
#include "mesh/mesh_test_support.h"
#include "model/circuit.h"
#include "model/network.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "system/system_profile.h"
#include "system/theta_matrices.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

const double MU = 0.5, SIGMA = 9.0;   // 1/mu = 2, sigma h/9 = 1

// A local edge of the unit cube: its direction d and its place p, q along
// the two axes that follow d cyclically.
struct CUBE_EDGE {
   int d, p, q;
};

std::vector<CUBE_EDGE> cube_edges() {
   std::vector<CUBE_EDGE> edges;
   for (int d = 0; d < 3; d++)
      for (int p = 0; p < 2; p++)
         for (int q = 0; q < 2; q++) edges.push_back({d, p, q});
   return edges;
}

double hat(int p, double t) { return p ? t : 1.0 - t; }
double hat_slope(int p) { return p ? 1.0 : -1.0; }

// w = hat_p(r_u) hat_q(r_v) e_d and curl w = grad f x e_d = g_v e_u - g_u e_v.
void edge_function(const CUBE_EDGE &e, const double r[3], double w[3], double curl[3]) {
   const int u = (e.d + 1) % 3, v = (e.d + 2) % 3;
   const double g_u = hat_slope(e.p) * hat(e.q, r[v]), g_v = hat(e.p, r[u]) * hat_slope(e.q);
   for (int k = 0; k < 3; k++) w[k] = curl[k] = 0.0;
   w[e.d] = hat(e.p, r[u]) * hat(e.q, r[v]);
   curl[u] = g_v;
   curl[v] = -g_u;
}

typedef std::vector<std::vector<double>> DENSE;

// The 12 x 12 curl-curl (times 1/mu) and mass (times sigma) matrices.
void cube_matrices(DENSE *h, DENSE *c) {
   const std::vector<CUBE_EDGE> edges = cube_edges();
   *h = *c = DENSE(12, std::vector<double>(12, 0.0));
   const double g[2] = {0.5 - 0.5 / std::sqrt(3.0), 0.5 + 0.5 / std::sqrt(3.0)};
   for (int a = 0; a < 8; a++) {
      const double r[3] = {g[a & 1], g[a >> 1 & 1], g[a >> 2 & 1]};
      double w[12][3], curl[12][3];
      for (int i = 0; i < 12; i++) edge_function(edges[i], r, w[i], curl[i]);
      for (int i = 0; i < 12; i++)
         for (int j = 0; j < 12; j++)
            for (int k = 0; k < 3; k++) {
               (*h)[i][j] += curl[i][k] * curl[j][k] / MU / 8.0;
               (*c)[i][j] += SIGMA * w[i][k] * w[j][k] / 8.0;
            }
   }
}

// The two-cube system: the profile of every edge pair within a cube, and H
// and C in its slot order (C from the first cube only).
struct TWO_CUBES {
   ProfileMatrix       pattern;
   std::vector<double> h, c;
};

TWO_CUBES two_cubes() {
   DENSE h_cube, c_cube;
   cube_matrices(&h_cube, &c_cube);
   const std::vector<CUBE_EDGE> edges = cube_edges();
   std::map<std::tuple<int, int, int, int>, int> numbers;
   std::vector<std::vector<int>> element_edges(2);
   for (int cube = 0; cube < 2; cube++)
      for (const CUBE_EDGE &e : edges) {
         int start[3] = {0, 0, 0};
         start[(e.d + 1) % 3] = e.p;
         start[(e.d + 2) % 3] = e.q;
         start[0] += cube;
         const auto key = std::make_tuple(e.d, start[0], start[1], start[2]);
         if (!numbers.count(key)) numbers[key] = (int)numbers.size();
         element_edges[cube].push_back(numbers[key]);
      }
   const int n = (int)numbers.size();
   DENSE h(n, std::vector<double>(n, 0.0)), c = h;
   std::vector<std::map<int, double>> rows(n);
   for (int cube = 0; cube < 2; cube++)
      for (int i = 0; i < 12; i++)
         for (int j = 0; j < 12; j++) {
            const int gi = element_edges[cube][i], gj = element_edges[cube][j];
            h[gi][gj] += h_cube[i][j];
            if (cube == 0) c[gi][gj] += c_cube[i][j];
            if (gj <= gi) rows[gi][gj] = 0.0;
         }
   TWO_CUBES s;
   s.pattern = profile_from_rows(rows);
   for (int i = 0; i < n; i++)
      for (int k = s.pattern.row_head_pointers[i]; k < s.pattern.row_head_pointers[i + 1]; k++) {
         s.h.push_back(h[i][s.pattern.index[k] - 1]);
         s.c.push_back(c[i][s.pattern.index[k] - 1]);
      }
   return s;
}

std::vector<double> doubles_of(const std::string &bytes) {
   std::vector<double> v(bytes.size() / sizeof(double));
   if (!v.empty()) memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
   return v;
}

std::string bytes_of(const std::vector<double> &v) {
   std::string s;
   append_doubles(s, v);
   return s;
}

class ThetaFiles : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      calculation = CALCULATION{};
      calculation.TRANSIENT = 1;
      matrix_asymmetry = 0;
      Direct_Current = Phi_option = 0;
      theta_method_theta = 1.0;
      cubes = two_cubes();
      nnz = cubes.pattern.no_entries();
      stored = profile_bytes(cubes.pattern) + bytes_of(cubes.h) + bytes_of(cubes.c);
      write_whole_file(dir.file("system_matrices"), stored);
   }
   void TearDown() override {
      for (_FFILE *f : {ffile_system_matrices, ffile_t_matrix, ffile_r_matrix}) ffile_close(f);
      free_matrix_profile(&profile);
      calculation = CALCULATION{};
      matrix_asymmetry = 0;
      theta_method_theta = 1.0;
      circuit.on = 0;
      run_directory = "";
   }

   // Opens the files as the solve phase does and reads the stored profile.
   void open_for_stepping() {
      ffile_open(ffile_system_matrices, "rb");
      ffile_open(ffile_t_matrix, "w+b");
      ffile_open(ffile_r_matrix, "w+b");
      profile = read_matrix_profile(ffile_system_matrices, nullptr);
      lower.assign((size_t)nnz, -7.0);
      upper.assign((size_t)nnz, -7.0);
   }
   void form(double dt) {
      transient_system_matrices(ffile_system_matrices, profile, lower.data(),
                                matrix_asymmetry ? upper.data() : nullptr, dt);
   }
   std::vector<double> file_values(const char *name) {
      return doubles_of(read_whole_file(dir.file(name)));
   }
   // expected[k] = a H + C/dt, the whole block repeated `halves` times.
   std::vector<double> combination(double a, double dt, int halves) {
      std::vector<double> v;
      for (int half = 0; half < halves; half++)
         for (int k = 0; k < nnz; k++) v.push_back(a * cubes.h[k] + cubes.c[k] / dt);
      return v;
   }
   void expect_slots(const std::vector<double> &got, const std::vector<double> &expected) {
      ASSERT_EQ(got.size(), expected.size());
      for (size_t k = 0; k < got.size(); k++) EXPECT_DOUBLE_EQ(got[k], expected[k]) << "slot " << k;
   }

   ScratchDirectory    dir;
   TWO_CUBES           cubes;
   int                 nnz = 0;
   std::string         stored;
   _MATRIX_PROFILE    *profile = nullptr;
   std::vector<double> lower, upper;
};

TEST_F(ThetaFiles, CubeMatricesHaveTheirClosedForm) {
   DENSE h, c;
   cube_matrices(&h, &c);
   for (int i = 0; i < 12; i++) {
      EXPECT_NEAR(h[i][i], 2.0 / (3.0 * MU), 1e-14);
      EXPECT_NEAR(c[i][i], SIGMA / 9.0, 1e-14);
      double row_sum = 0;   // a constant field along an axis has no curl
      for (int j = 0; j < 12; j++) row_sum += (cube_edges()[j].d == 0) ? h[i][j] : 0.0;
      EXPECT_NEAR(row_sum, 0.0, 1e-14);
   }
   EXPECT_EQ(nnz, 20 + (66 + 66 - 6));   // 20 edges; pairs of each cube less the shared face's
}

TEST_F(ThetaFiles, TAndRSlotBySlotForEachTheta) {
   const double dt = 0.125;
   for (double theta : {1.0, 0.5, 2.0 / 3.0}) {
      SCOPED_TRACE(theta);
      theta_method_theta = theta;
      open_for_stepping();
      form(dt);
      const std::vector<double> t = combination(theta, dt, 1);
      expect_slots(file_values("system_t_matrix"), t);
      expect_slots(file_values("system_r_matrix"), combination(-(1.0 - theta), dt, 1));
      expect_slots(lower, t);   // the arrays end holding T
      free_matrix_profile(&profile);
   }
}

TEST_F(ThetaFiles, HalvingDtAtTheNextSegmentDoublesTheCParts) {
   theta_method_theta = 0.5;
   open_for_stepping();
   form(0.1);
   const std::vector<double> t1 = file_values("system_t_matrix");
   const std::vector<double> r1 = file_values("system_r_matrix");
   form(0.05);
   const std::vector<double> t2 = file_values("system_t_matrix");
   const std::vector<double> r2 = file_values("system_r_matrix");
   ASSERT_EQ(t2.size(), (size_t)nnz);   // rewritten from the start, not appended
   ASSERT_EQ(r2.size(), (size_t)nnz);
   int conducting = 0;
   for (int k = 0; k < nnz; k++) {
      EXPECT_NEAR(t2[k] - 0.5 * cubes.h[k], 2.0 * (t1[k] - 0.5 * cubes.h[k]), 1e-12);
      EXPECT_NEAR(r2[k] + 0.5 * cubes.h[k], 2.0 * (r1[k] + 0.5 * cubes.h[k]), 1e-12);
      conducting += cubes.c[k] != 0.0;
   }
   EXPECT_GT(conducting, 12);
   EXPECT_LT(conducting, nnz);   // the second cube carries H alone
}

// The mend: asymmetric storage outside dielectric and steady-current runs
// still forms T and R, as equal lower and upper halves.
TEST_F(ThetaFiles, AsymmetricStorageWritesEqualHalves) {
   matrix_asymmetry = 1;
   theta_method_theta = 2.0 / 3.0;
   open_for_stepping();
   form(0.25);
   expect_slots(file_values("system_t_matrix"), combination(2.0 / 3.0, 0.25, 2));
   expect_slots(file_values("system_r_matrix"), combination(-1.0 / 3.0, 0.25, 2));
   expect_slots(upper, lower);
}

// Dielectric runs with Phi_option: the member codes (cycling 0, 1, 2, 3
// over the slots, for C and for E) decide each slot's factors. Symmetric R
// is the conductivity block, then the permittivity block; T holds both.
// Asymmetric storage writes each block as equal halves.
TEST_F(ThetaFiles, DielectricBlocksFollowTheMemberCodes) {
   std::vector<double> e(nnz);
   std::vector<int32_t> codes;
   for (int k = 0; k < nnz; k++) e[k] = 0.25 * cubes.h[k] + 3.0;
   for (int block = 0; block < 2; block++)
      for (int k = 0; k < nnz; k++) codes.push_back(k % 4);
   std::string members;
   append_ints(members, codes);
   write_whole_file(dir.file("ce_matrix_members"), members);
   write_whole_file(dir.file("system_matrices"), stored + bytes_of(e));
   calculation.displacement_current = 1;
   Phi_option = 1;
   const double theta = 0.5, dt = 0.2, b = 1 / dt;
   for (int asymmetric : {0, 1}) {
      SCOPED_TRACE(asymmetric ? "asymmetric" : "symmetric");
      matrix_asymmetry = asymmetric;
      theta_method_theta = theta;
      open_for_stepping();
      form(dt);
      // Each slot of a block: a x H + (factor of its code) x C + (its E part).
      auto block = [&](double a, const double c_factor[4], const double e_factor[4], bool with_h) {
         std::vector<double> v;
         for (int half = 0; half < 1 + asymmetric; half++)
            for (int k = 0; k < nnz; k++)
               v.push_back((with_h ? a * cubes.h[k] + c_factor[k % 4] * cubes.c[k] : 0.0) +
                           e_factor[k % 4] * e[k]);
         return v;
      };
      const double none[4] = {0, 0, 0, 0};
      std::vector<double> r, t;
      if (!asymmetric) {
         const double c_r[4] = {b, 1, dt, b}, e_r[4] = {0, 1, b, 0};
         r = block(-(1 - theta), c_r, none, true);
         const std::vector<double> r2 = block(0, none, e_r, false);
         r.insert(r.end(), r2.begin(), r2.end());
         t = block(theta, c_r, e_r, true);
      } else {
         // g = a: code 1 takes a, code 2 a/d; E adds a (code 1) and d (code 2).
         const double a_r = -(1 - theta);
         const double c_r[4] = {b, a_r, a_r * dt, b}, e_r[4] = {0, a_r, b, 0};
         const double c_t[4] = {b, theta, theta * dt, b}, e_t[4] = {0, theta, b, 0};
         const double e_second[4] = {0, theta, b, 0};
         r = block(a_r, c_r, e_r, true);
         const std::vector<double> r2 = block(0, none, e_second, false);
         r.insert(r.end(), r2.begin(), r2.end());
         t = block(theta, c_t, e_t, true);
      }
      expect_slots(file_values("system_r_matrix"), r);
      expect_slots(file_values("system_t_matrix"), t);
      free_matrix_profile(&profile);
      for (_FFILE *f : {ffile_system_matrices, ffile_t_matrix, ffile_r_matrix}) ffile_close(f);
   }
   Phi_option = 0;
}

TEST_F(ThetaFiles, MatrixMakingWritesTheFixedT) {
   const struct {
      const char *name;
      int         STATIC, TRANSIENT, direct_current, AC;
      bool        only_c_stored;   // the direct-current variant stores no H
      bool        written;
   } cases[] = {
       {"static takes H as matrix making wrote it", 1, 0, 0, 0, false, true},
       {"direct-current variant copies C", 0, 1, 1, 0, true, true},
       {"transient leaves it empty", 0, 1, 0, 0, false, true},
       {"AC writes none", 0, 0, 0, 1, false, false},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      calculation = CALCULATION{};
      calculation.STATIC = c.STATIC;
      calculation.TRANSIENT = c.TRANSIENT;
      calculation.AC = c.AC;
      Direct_Current = c.direct_current;
      std::remove(dir.file("system_t_matrix").c_str());
      write_whole_file(dir.file("system_matrices"),
                       c.only_c_stored ? profile_bytes(cubes.pattern) + bytes_of(cubes.c) : stored);
      // Only a static run's T is the stored H, written from memory.
      EXPECT_EQ(t_matrix_is_stored_h(), c.STATIC == 1);
      if (t_matrix_is_stored_h()) write_t_matrix(cubes.h.data(), cubes.h.size());
      make_r_t_matrices();
      ASSERT_EQ(file_exists(dir.file("system_t_matrix")), c.written);
      if (!c.written) continue;
      const std::string t = read_whole_file(dir.file("system_t_matrix"));
      const std::string first = c.STATIC           ? bytes_of(cubes.h)
                                : c.direct_current ? bytes_of(cubes.c)
                                                   : "";
      EXPECT_TRUE(t == first) << t.size() << " bytes";
      EXPECT_EQ(ffile_t_matrix->state, FFILE_CLOSED);
      EXPECT_EQ(ffile_system_matrices->state, FFILE_CLOSED);
   }
   Direct_Current = 0;
}

TEST_F(ThetaFiles, CutStoredMatricesAreTheDamagedFileStop) {
   const struct {
      const char *name;
      size_t      keep;   // bytes of the whole file kept
      bool        transient;
   } cuts[] = {
       {"C cut in forming T and R", stored.size() - 8, true},
       {"H cut in forming T and R", stored.size() - 8 * (size_t)nnz - 8, true},
       {"the first block cut in the direct-current copy", stored.size() - 8 * (size_t)nnz - 8, false},
   };
   for (const auto &c : cuts) {
      SCOPED_TRACE(c.name);
      write_whole_file(dir.file("system_matrices"), stored.substr(0, c.keep));
      calculation = CALCULATION{};
      calculation.TRANSIENT = 1;
      Direct_Current = c.transient ? 0 : 1;
      const ChildResult r = run_in_child([&] {
         if (!c.transient) return make_r_t_matrices();
         open_for_stepping();
         form(0.1);
      });
      Direct_Current = 0;
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("****  file system_matrices is damaged ("), std::string::npos) << r.err;
   }
}

// A network without elements adds no term: T is that of the run without one.
TEST_F(ThetaFiles, EmptyNetworkAddsNoTerm) {
   const ChildResult plain = run_in_child([&] {
      open_for_stepping();
      form(0.1);
   });
   ASSERT_EQ(plain.status, 0) << plain.err;
   const std::string without = read_whole_file(dir.file("system_t_matrix"));
   EXPECT_NE(without, "");
   static _NETWORK some_network = {};
   const ChildResult r = run_in_child([&] {
      network = &some_network;
      open_for_stepping();
      form(0.1);
   });
   EXPECT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(read_whole_file(dir.file("system_t_matrix")), without);
}

// ---- conductors whose conductivity changes --------------------------------------

// One conducting hexahedron of the 10 mm cube, numbered, with its profile;
// its C from the assembly of the stored element matrices, with the member
// marks, is the truth the variable terms are held against.
class VariableConductors : public ElementMatrixRun {
 protected:
   void TearDown() override {
      free_matrix_profile(&profile);
      ElementMatrixRun::TearDown();
      materials.reset();
      Phi_option = 0;
   }
   void one_hexahedron(int phi_gauge, bool deforming) {
      Phi_gauge = Phi_gauge0 = phi_gauge;
      MATERIAL_SPEC conductor;
      conductor.sigma = 2e6;
      materials = std::make_unique<RealMaterials>(std::vector<MATERIAL_SPEC>{conductor});
      calculation.STATIC = 0;   // conductors store C only in eddy-current runs
      calculation.TRANSIENT = 1;
      ASSERT_EQ(make_files(read_fixture(hexahedron_only(), materials.get())), 1);
      const int no_unknowns = define_unknowns();
      profile = create_matrix_profile(no_unknowns);
      profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
      set_global_matrix_profile(profile);
      nnz = profile->no_entries;
      marks.assign((size_t)nnz, -1);
      double *values = assemble_c_matrix(profile, marks.data());
      c.assign(values, values + nnz);
      FREE(&values, "c_matrix");
      // A deforming conductor stores no C (its terms come each step), so
      // the truth is taken before the material is marked deforming.
      if (deforming) materials->records[0].flags |= 2u << 6;
   }
   _SPARSE_MATRIX view(std::vector<double> *values) {
      _SPARSE_MATRIX m = {};
      m.no_unknowns = profile->no_rows;
      m.no_nonzeros = m.allocated_nonzeros = nnz;
      m.profile = profile;
      m.matrix_lower = values->data();
      return m;
   }
   std::vector<double> distinct_values(double base) {
      std::vector<double> v((size_t)nnz);
      for (int k = 0; k < nnz; k++) v[k] = base + k;
      return v;
   }

   std::unique_ptr<RealMaterials> materials;
   _MATRIX_PROFILE               *profile = nullptr;
   int                            nnz = 0;
   std::vector<int>               marks;
   std::vector<double>            c;
};

// Edge-edge terms by 1/dt; with Phi_option the edge-potential terms (mark
// 1) unscaled and the potential-potential terms (mark 2) by dt.
TEST_F(VariableConductors, TermsEnterTAndRAndTheRecordScaledForTheta) {
   const double dt = 0.01;
   const struct {
      int phi_gauge, phi_option;
   } cases[] = {{1, 0}, {0, 0}, {0, 1}};
   for (const auto &k : cases) {
      SCOPED_TRACE("Phi_gauge " + std::to_string(k.phi_gauge) + " Phi_option " +
                   std::to_string(k.phi_option));
      TearDown();
      SetUp();
      Phi_option = k.phi_option;
      one_hexahedron(k.phi_gauge, true);
      std::vector<double> t = distinct_values(100.0), r = distinct_values(-50.0),
                          record(nnz, 0.0);
      _SPARSE_MATRIX tm = view(&t), rm = view(&r), recm = view(&record);
      assemble_non_linear_r_matrix(&tm, &rm, &recm, dt);
      int seen[3] = {0, 0, 0};
      for (int s = 0; s < nnz; s++) {
         const int mark = marks[s];
         ASSERT_TRUE(mark >= 0 && mark <= 2);
         seen[mark] += c[s] != 0.0;
         const double f = mark == 0 ? 1 / dt : !k.phi_option ? 1 / dt : mark == 1 ? 1.0 : dt;
         EXPECT_NEAR(record[s], c[s] * f, 1e-9 * (std::fabs(c[s] * f) + 1.0)) << "slot " << s;
         EXPECT_DOUBLE_EQ(r[s], -50.0 + s + record[s]);
         EXPECT_DOUBLE_EQ(t[s], 100.0 + s + record[s]);
      }
      EXPECT_GT(seen[0], 0);
      EXPECT_EQ(seen[1] > 0, k.phi_gauge == 0);
      EXPECT_EQ(seen[2] > 0, k.phi_gauge == 0);
   }
}

TEST_F(VariableConductors, ASecondCallReplacesTheTermsInR) {
   one_hexahedron(0, true);
   std::vector<double> t(nnz, 0.0), r = distinct_values(3.0), record(nnz, 0.0);
   _SPARSE_MATRIX tm = view(&t), rm = view(&r), recm = view(&record);
   assemble_non_linear_r_matrix(&tm, &rm, &recm, 0.5);
   const std::vector<double> r_once = r, record_once = record;
   assemble_non_linear_r_matrix(&tm, &rm, &recm, 0.5);
   for (int s = 0; s < nnz; s++) {
      EXPECT_NEAR(r[s], r_once[s], 1e-12 * std::fabs(record_once[s]) + 1e-12);
      EXPECT_EQ(record[s], record_once[s]);
   }
   // The solve phase reads R anew from its file and adds the record back.
   std::vector<double> fresh = distinct_values(3.0);
   _SPARSE_MATRIX fm = view(&fresh);
   update_non_linear_r_matrix(&fm, &recm);
   for (int s = 0; s < nnz; s++) EXPECT_DOUBLE_EQ(fresh[s], 3.0 + s + record_once[s]);
}

TEST_F(VariableConductors, FixedConductorsLeaveRAndTheRecordAlone) {
   one_hexahedron(0, false);
   std::vector<double> t = distinct_values(1.0), r = distinct_values(2.0), record(nnz, 0.0);
   _SPARSE_MATRIX tm = view(&t), rm = view(&r), recm = view(&record);
   assemble_non_linear_r_matrix(&tm, &rm, &recm, 0.5);
   EXPECT_EQ(r, distinct_values(2.0));
   EXPECT_EQ(t, distinct_values(1.0));
   EXPECT_EQ(record, std::vector<double>(nnz, 0.0));
   // Electrostatic runs and a missing R take nothing out either.
   std::vector<double> kept(nnz, 1.0);
   _SPARSE_MATRIX km = view(&kept);
   calculation.static_type = 1;
   assemble_non_linear_r_matrix(&tm, &rm, &km, 0.5);
   calculation.static_type = 0;
   assemble_non_linear_r_matrix(&tm, nullptr, &km, 0.5);
   EXPECT_EQ(r, distinct_values(2.0));
   EXPECT_EQ(kept, std::vector<double>(nnz, 1.0));
}

}   // namespace
