// The load vectors of the set-up pass (surface terms with their edge
// signs and coefficients, SUFCUR entries, the resistances and inductances
// a run without circuits keeps), the "load_vector" file byte by byte and
// round trip, its checks, and the regularization records and messages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "element/element_geometry.h"
#include "io/file_type.h"
#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "mesh/recording_writer.h"
#include "model/circuit.h"
#include "model/volume_domain.h"
#include "motion/motion.h"
#include "source/coil_load_vector.h"
#include "source/coupling_fixture.h"
#include "source/field_sources.h"
#include "source/source_load_vectors.h"
#include "source/surface_point.h"
#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

const double B0[3] = {0.3, -0.2, 1.0};

MATERIAL_SPEC reduced_air() {
   MATERIAL_SPEC air;
   air.potential_region = 1;
   return air;
}

class SourceLoadVectors : public CouplingRun {
 protected:
   void make_centre_total() { make_block(3, 0.1, 1, 1, {MATERIAL_SPEC{}, reduced_air()}); }

   // The surface terms alone (no source matrix).
   std::vector<double> surface_terms(const TestCoil &coil) {
      std::vector<double> q(no_unknowns_made, 0.0), a_s(no_source_variables + 1, 0.0);
      std::vector<int> flags(no_edges, 0);
      load_vector_by_external_field_source(no_unknowns_made, &coil.external, q.data(), nullptr,
                                           a_s.data(), flags.data(), nullptr);
      return q;
   }

   const _S_ELEMENT *first_interface_surface() {
      for (int k = 0; k < no_s_elements; k++)
         if (s_elements[k].nodes[0]->int_code == 1) return &s_elements[k];
      return nullptr;
   }
};

// Reversing the direction bit of a surface element's edge reverses that
// element's term at the edge's unknown; a second A_EDGE term on an edge
// receives the term times its own coefficient.
TEST_F(SourceLoadVectors, EdgeTermsFollowDirectionBitsAndCoefficients) {
   make_centre_total();
   ASSERT_FALSE(HasFatalFailure());
   make_external_field_source_matrices(no_unknowns_made);
   TestCoil coil;
   coil.add(uniform_field(B0[0], B0[1], B0[2]), UNIF_KIND);
   coil.external.potential_region = 1;
   _S_ELEMENT *face = const_cast<_S_ELEMENT *>(first_interface_surface());
   ASSERT_NE(face, nullptr);
   double E[MAX_SURFACE_EDGES], N[MAX_SURFACE_NODES], R[MAX_SURFACE_NODES];
   surface_integration_of_external_field(&coil.external, face, 0, E, N, R);
   int k = 0;
   while (k < face->type->no_edges && E[k] == 0.0) k++;
   ASSERT_LT(k, face->type->no_edges);
   const _VARIABLE *term = find_variable(face->edges[k]->potential, A_EDGE);
   ASSERT_NE(term, nullptr);
   const int u = term->unknown;
   const double sign = edge_direction(face, k) ? 1.0 : -1.0;

   const std::vector<double> before = surface_terms(coil);
   face->directions ^= 1u << k;
   const std::vector<double> flipped = surface_terms(coil);
   face->directions ^= 1u << k;
   EXPECT_NEAR(flipped[u - 1] - before[u - 1], -2.0 * sign * E[k] * term->coefficient,
               1e-12 * std::abs(E[k]));
   for (int i = 0; i < no_unknowns_made; i++)
      if (i != u - 1) {
         EXPECT_EQ(flipped[i], before[i]) << i;
      }

   // A second A_EDGE term at a spare unknown (the last one, cleared first).
   const int spare = no_unknowns_made;
   const std::vector<double> plain = surface_terms(coil);
   face->edges[k]->potential = set_variable(face->edges[k]->potential, A_EDGE, spare, 0.5);
   const std::vector<double> doubled = surface_terms(coil);
   EXPECT_NEAR(doubled[spare - 1] - plain[spare - 1], 0.5 * (plain[u - 1] / term->coefficient),
               1e-12 * std::abs(plain[u - 1]));
}

// A model without reduced elements has no interface: the COIL vector is
// empty. Without circuits every resistance and inductance is 0.
TEST_F(SourceLoadVectors, NoInterfaceGivesAnEmptyVector) {
   make_block(2, 0.1, 0, 1, {MATERIAL_SPEC{}});
   ASSERT_FALSE(HasFatalFailure());
   sources_.reserve(1);
   TestCoil coil;
   coil.add(uniform_field(B0[0], B0[1], B0[2]), UNIF_KIND);
   add_coil(&coil);
   make_external_field_source_matrices(no_unknowns_made);
   load_verctors_and_couplings_of_field_sources(no_unknowns_made);
   ASSERT_NE(sources_[0].load_vector, nullptr);
   EXPECT_EQ(sources_[0].load_vector->count, 0);
   EXPECT_EQ(field_sources.resistances[0], 0.0);
   EXPECT_EQ(field_sources.inductance[0], 0.0);
   EXPECT_EQ(field_sources.inductance0[0], 0.0);
   EXPECT_EQ(field_sources.self_inductances[0], 0.0);
}

// region_multi scales the COIL vector; a SUFCUR source gets one entry,
// CURRENT x region_multi, at the first unknown of its surface map.
TEST_F(SourceLoadVectors, RegionFactorScalesAndSurfaceCurrentIsOneEntry) {
   make_centre_total();
   ASSERT_FALSE(HasFatalFailure());
   sources_.reserve(2);
   TestCoil coil;
   coil.add(uniform_field(B0[0], B0[1], B0[2]), UNIF_KIND);
   add_coil(&coil);
   _SURFACE_SOURCE surface = {};
   surface.value = 250.0;
   surface.potential = set_variable(nullptr, PHI_NODE, 7, 1.0);
   _FIELD_SOURCE s = {};
   s.series_no = 9, s.index = 1, s.source_type = SUFCUR_SOURCE, s.field = &surface;
   sources_.push_back(s);
   field_sources.no_field_sources = 2;
   field_sources.data = sources_.data();
   make_external_field_source_matrices(no_unknowns_made);
   load_verctors_and_couplings_of_field_sources(no_unknowns_made);
   std::vector<double> once(no_unknowns_made);
   expand_sparse_vector(sources_[0].load_vector, no_unknowns_made, once.data());
   ASSERT_EQ(sources_[1].load_vector->count, 1);
   EXPECT_EQ(sources_[1].load_vector->index[0], 6);
   EXPECT_EQ(sources_[1].load_vector->values[0], 250.0);

   region_multi = 2.0;
   load_verctors_and_couplings_of_field_sources(no_unknowns_made);
   region_multi = 1.0;
   std::vector<double> twice(no_unknowns_made);
   expand_sparse_vector(sources_[0].load_vector, no_unknowns_made, twice.data());
   for (int i = 0; i < no_unknowns_made; i++) EXPECT_EQ(twice[i], 2.0 * once[i]);
   EXPECT_EQ(sources_[1].load_vector->values[0], 500.0);
   EXPECT_EQ(field_sources.resistances[1], 0.0);
}

// ---- the file ---------------------------------------------------------------------------

class LoadVectorFile : public SourceLoadVectors {
 protected:
   // A COIL and a SUFCUR source with their vectors made.
   void make_two_sources() {
      make_centre_total();
      ASSERT_FALSE(HasFatalFailure());
      sources_.reserve(2);
      coil_.add(uniform_field(B0[0], B0[1], B0[2]), UNIF_KIND);
      add_coil(&coil_, 1, 31);
      surface_.value = 4.0;
      surface_.potential = set_variable(nullptr, PHI_NODE, 3, 1.0);
      _FIELD_SOURCE s = {};
      s.series_no = 32, s.index = 1, s.source_type = SUFCUR_SOURCE, s.field = &surface_;
      sources_.push_back(s);
      field_sources.no_field_sources = 2;
      field_sources.data = sources_.data();
      make_external_field_source_matrices(no_unknowns_made);
      load_verctors_and_couplings_of_field_sources(no_unknowns_made);
      no_unknowns = no_unknowns_made;
   }
   void TearDown() override {
      no_unknowns = 0;
      SourceLoadVectors::TearDown();
   }
   std::string bytes() { return read_whole_file(dir.file("load_vector")); }

   TestCoil        coil_;
   _SURFACE_SOURCE surface_ = {};
};

// n; per source its series, flag, count, indices, values and, for a COIL,
// its source edge potentials; then the resistances and the inductance.
TEST_F(LoadVectorFile, LayoutIsTheRecordInOrder) {
   make_two_sources();
   ASSERT_FALSE(HasFatalFailure());
   output_load_vector(no_unknowns_made);
   ByteReader r(bytes());
   EXPECT_EQ(r.i(), no_unknowns_made);
   for (int s = 0; s < 2; s++) {
      const SPARSE_VECTOR *v = sources_[s].load_vector;
      EXPECT_EQ(r.i(), sources_[s].series_no);
      EXPECT_EQ(r.i(), 1);
      ASSERT_EQ(r.i(), v->count);
      for (int k = 0; k < v->count; k++) EXPECT_EQ(r.i(), v->index[k]);
      for (int k = 0; k < v->count; k++) EXPECT_EQ(r.d(), v->values[k]);
      if (s == 0) {
         for (int k = 0; k < no_source_variables; k++) EXPECT_EQ(r.d(), coil_.external.A_source[k]);
      }
   }
   for (int k = 0; k < 2; k++) EXPECT_EQ(r.d(), 0.0);
   for (int k = 0; k < 4; k++) EXPECT_EQ(r.d(), 0.0);
   EXPECT_EQ(r.left(), 0u);
}

// Read into a table whose vectors were dropped, the record writes back
// bit for bit.
TEST_F(LoadVectorFile, RoundTripIsBitIdentical) {
   make_two_sources();
   ASSERT_FALSE(HasFatalFailure());
   output_load_vector(no_unknowns_made);
   const std::string first = bytes();
   for (_FIELD_SOURCE &s : sources_) {
      free_sparse_vector(s.load_vector);
      s.load_vector = nullptr;
   }
   FREE(&coil_.external.A_source, "A_source");
   input_load_vector();
   ASSERT_NE(coil_.external.A_source, nullptr);
   output_load_vector(no_unknowns_made);
   EXPECT_EQ(bytes(), first);
}

// Whatever does not fit the run stops with the file's own message.
TEST_F(LoadVectorFile, RecordsThatDoNotFitStop) {
   make_two_sources();
   ASSERT_FALSE(HasFatalFailure());
   output_load_vector(no_unknowns_made);
   const std::string good = bytes();
   const int n = no_unknowns_made, count = sources_[0].load_vector->count;
   auto with_int = [&](size_t at, int32_t v) { return with_int32(good, at, v); };
   const size_t indices_at = 16, values_at = indices_at + 4 * (size_t)count,
                a_source_at = values_at + 8 * (size_t)count;
   const struct {
      const char *what;
      std::string bytes;
   } cases[] = {
       {"other unknown count", with_int(0, n + 1)},
       {"other series", with_int(4, 30)},
       {"flag 2", with_int(8, 2)},
       {"negative count", with_int(12, -1)},
       {"count beyond n", with_int(12, n + 1)},
       {"index at n", with_int(indices_at, n)},
       {"negative index", with_int(indices_at, -3)},
       {"indices not rising", with_int(indices_at + 4, 0)},
       {"cut in the edge potentials", good.substr(0, a_source_at + 20)},
       {"cut in the inductance", good.substr(0, good.size() - 4)},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      write_whole_file(dir.file("load_vector"), c.bytes);
      const ChildResult child = run_in_child([] { input_load_vector(); });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("**** File load_vector is incorrect. Job is stopped.. *******\n"),
                std::string::npos)
          << child.err;
   }
   std::remove(dir.file("load_vector").c_str());
   const ChildResult missing = run_in_child([] { input_load_vector(); });
   EXPECT_EQ(missing.status, 1);
   EXPECT_NE(missing.err.find("****  file load_vector cannot be opened **** \n"), std::string::npos)
       << missing.err;
}

// ---- the regularization records -------------------------------------------------------------

// With REGULARIZATION on, "source_matrix" continues with K as a sparse
// matrix record (counts, flags, its profile ending each row on the
// diagonal, its values), C's general profile over the n unknowns and C's
// values; read back, K and C are the ones written.
TEST_F(SourceLoadVectors, RegularizationRecordsFollowTheSourceMatrix) {
   make_centre_total();
   ASSERT_FALSE(HasFatalFailure());
   control_.regularization = 1;
   const int n = no_unknowns_made;
   make_external_field_source_matrices(n);
   ByteReader r(read_whole_file(dir.file("source_matrix")));
   r.i();
   const int L = r.i();
   for (int k = 0; k < n + 1 + L; k++) r.i();
   for (int k = 0; k < L; k++) r.d();
   const int m = r.i(), entries = r.i();
   EXPECT_GT(m, 0);
   EXPECT_EQ(r.i(), entries);
   const int flags[] = {0, 1, 0, 1, 0, 1, 0, 1, 0};   // asymmetric .. profile changed
   for (int f : flags) EXPECT_EQ(r.i(), f);
   EXPECT_EQ(r.d(), 0.0);   // reserved
   EXPECT_EQ(r.i(), m);
   EXPECT_EQ(r.i(), entries);
   std::vector<int> starts(m + 1), columns(entries);
   for (int &s : starts) s = r.i();
   for (int &c : columns) c = r.i();
   for (int i = 0; i < m; i++) EXPECT_EQ(columns[starts[i + 1] - 1], i + 1);
   std::vector<double> K(entries);
   for (double &v : K) v = r.d();
   EXPECT_EQ(r.i(), n);
   const int c = r.i();
   std::vector<int> c_starts(n + 1), c_columns(c);
   for (int &s : c_starts) s = r.i();
   for (int &v : c_columns) v = r.i();
   std::vector<double> C(c);
   for (double &v : C) v = r.d();
   EXPECT_EQ(r.left(), 0u);
   EXPECT_EQ(c_starts[n], c);

   SOURCE_H_MATRIX *read = read_source_h_matrix(n);
   ASSERT_NE(external_field_regularization_work, nullptr);
   const _REGULARIZATION_WORK *w = external_field_regularization_work;
   EXPECT_EQ(w->no_regularization_unknowns, m);
   for (int k = 0; k < entries; k++) EXPECT_EQ(w->node_to_node_matrix->matrix_lower[k], K[k]);
   for (int k = 0; k < c; k++) {
      EXPECT_EQ(w->node_to_edge_matrix[k], C[k]);
      EXPECT_EQ(w->node_to_edge_profile->index[k], c_columns[k]);
   }
   free_source_h_matrix(&read);
   EXPECT_EQ(external_field_regularization_work, nullptr);
}

// Interface nodes on the outer boundary (a total corner cell) keep phi = 0
// and get no regularization unknown without a far-boundary condition, and
// get theirs with one; the other interface nodes always do.
TEST_F(SourceLoadVectors, OuterNodesWithoutFarConditionGetNoUnknown) {
   for (const int far : {0, 1}) {
      SCOPED_TRACE(far);
      make_block(3, 0.1, 0, 0, {MATERIAL_SPEC{}, reduced_air()});
      ASSERT_FALSE(HasFatalFailure());
      control_.regularization = 1;
      far_boundary_condition = far;
      make_external_field_source_matrices(no_unknowns_made);
      int outer = 0, inner = 0;
      for (int k = 0; k < no_nodes; k++) {
         if (nodes[k].int_code == 0) continue;
         const bool has = find_variable(nodes[k].potential, REGULARIZATION_NODE) != nullptr;
         EXPECT_EQ(has, far != 0 || !nodes[k].bnd) << k;
         (nodes[k].bnd ? outer : inner)++;
      }
      EXPECT_EQ(inner, 1);   // the cell's inner corner
      EXPECT_EQ(outer, 6);
      TearDown();
      SetUp();
   }
}

// Cut or altered regularization records stop with the damaged-file
// message like the source matrix itself.
TEST_F(SourceLoadVectors, DamagedRegularizationRecordsStop) {
   make_centre_total();
   ASSERT_FALSE(HasFatalFailure());
   control_.regularization = 1;
   const int n = no_unknowns_made;
   make_external_field_source_matrices(n);
   const std::string good = read_whole_file(dir.file("source_matrix"));
   ByteReader r(good);
   r.i();
   const int L = r.i();
   const size_t K_at = 8 + 4 * (size_t)(n + 1 + L) + 8 * (size_t)L;
   auto with_int = [&](size_t at, int32_t v) { return with_int32(good, at, v); };
   const struct {
      const char *what;
      std::string bytes;
   } cases[] = {
       {"cut in K", good.substr(0, K_at + 30)},
       {"negative rows of K", with_int(K_at, -2)},
       {"cut in C", good.substr(0, good.size() - 12)},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      expect_damaged_source_matrix_stops(c.bytes, n);
   }
}

// With the reduced scalar potential there is no source matrix and so no
// regularization matrices: the COIL vectors stay as they are and the check
// file says so once, whatever the number of COIL sources.
TEST_F(SourceLoadVectors, ScalarPotentialRunsWarnOnceAndLeaveCoilsAlone) {
   make_centre_total();
   ASSERT_FALSE(HasFatalFailure());
   control_.regularization = 1;
   Potential_in_reduced_region = 1;
   Phi_gauge0 = 1;
   sources_.reserve(2);
   TestCoil first, second;
   first.add(uniform_field(B0[0], B0[1], B0[2]), UNIF_KIND);
   second.add(uniform_field(0.0, 1.0, 0.0), UNIF_KIND);
   add_coil(&first);
   add_coil(&second);
   load_verctors_and_couplings_of_field_sources(no_unknowns_made);
   Potential_in_reduced_region = 0;
   const std::string text = check();
   const std::string warning =
       "*** warning *** REGULARIZATION is not applied to COIL sources with POTENTIAL 1.\n";
   const size_t at = text.find(warning);
   EXPECT_NE(at, std::string::npos) << text;
   EXPECT_EQ(text.find(warning, at + 1), std::string::npos);
}

// REGULARIZATION 2 writes the surface list into "regularization" in the
// working directory of the process and one step per regularized vector;
// a file that cannot be opened stops the run with its message.
TEST_F(SourceLoadVectors, DiagnosticFileOpensInTheWorkingDirectory) {
   make_centre_total();
   ASSERT_FALSE(HasFatalFailure());
   control_.regularization = 2;
   install_recording_table();
   ScratchDirectory cwd;
   char previous[4096];
   ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
   ASSERT_EQ(chdir(cwd.path().c_str()), 0);
   make_external_field_source_matrices(no_unknowns_made);
   EXPECT_TRUE(file_exists(cwd.file("regularization")));
   EXPECT_FALSE(file_exists(dir.file("regularization")));
   ASSERT_GE(recorded_calls().size(), 3u);
   EXPECT_EQ(recorded_calls()[0], "header 0");
   EXPECT_EQ(recorded_calls()[1], "elements");
   EXPECT_EQ(recorded_calls().back(), "terminator");
   EXPECT_EQ((int)recorded_calls().size(), no_s_elements + 3);
   for (int k = 0; k < no_s_elements; k++) {
      const std::string &line = recorded_calls()[2 + (size_t)k];
      EXPECT_EQ(line.rfind("element " + std::to_string(s_elements[k].number + 1000000) + " ", 0),
                0u)
          << line;
      EXPECT_NE(line.find(" 10000:"), std::string::npos) << line;
   }

   // A directory in the way of the file.
   std::remove(cwd.file("regularization").c_str());
   ASSERT_EQ(mkdir(cwd.file("regularization").c_str(), 0700), 0);
   const ChildResult child = run_in_child([&] {
      remove_regularization_variable();
      _REGULARIZATION_WORK *w = calculate_regularization_matrices(no_unknowns_made);
      free_regularization_matrices(&w);
   });
   rmdir(cwd.file("regularization").c_str());
   ASSERT_EQ(chdir(previous), 0);
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("****  file regularization cannot be opened **** \n"),
             std::string::npos)
       << child.err;
   output_file_type = _FILE_TYPE{};
}

// ---- conductor sources --------------------------------------------------------------------

// A conductor whose current density the test gives: J(x) = J0 + G x, loss
// density |J|^2 / sigma; the kind reports its sigma as the test value.
struct TestConductor {
   double J0[3] = {0, 0, 0};
   double G[3][3] = {};
   double sigma = 0.0;
};
TestConductor conductor;

void test_current_density(_FIELD_SOURCE *, _VOLUME_DOMAIN *, double amplitude, _V_ELEMENT *element,
                          double u, double v, double w, double *, double J[3], double *q, int) {
   double grad[MAX_V_ELEMENT_NODES][3], x[3];
   Jacobian_and_gradients(element, u, v, w, grad);   // the inverse Jacobian the caller reads
   global_position_in_v_element(element, u, v, w, x);
   for (int a = 0; a < 3; a++)
      J[a] = amplitude * (conductor.J0[a] + conductor.G[a][0] * x[0] + conductor.G[a][1] * x[1] +
                          conductor.G[a][2] * x[2]);
   *q = (J[0] * J[0] + J[1] * J[1] + J[2] * J[2]) / conductor.sigma;
}

double test_sigma(_FIELD_SOURCE *, _VOLUME_DOMAIN *, _V_ELEMENT *, double *) {
   return conductor.sigma;
}
double no_sigma(_FIELD_SOURCE *, _VOLUME_DOMAIN *, _V_ELEMENT *, double *) { return 0.0; }

// A 5^3 block of 0.1 m cells whose cells 2..3 on every axis (the cube
// [-0.05, 0.15]^3, away from the boundary) are the conductor, material 1.
class ConductorLoadVectors : public SourceLoadVectors {
 protected:
   void SetUp() override {
      SourceLoadVectors::SetUp();
      saved_sigma_ = conductor_sigma;
      conductor_sigma.SDEFCOIL = test_sigma;
      operations_ = {element_load_vector_by_current_type, test_current_density};
      conductor = TestConductor{};
      conductor.sigma = 5.0e7;
   }
   void TearDown() override {
      conductor_sigma = saved_sigma_;
      SourceLoadVectors::TearDown();
   }
   void make_conductor(int kind) {
      MATERIAL_SPEC copper;
      copper.sigma = conductor.sigma;
      make_block(5, 0.1, 2, 3, {copper, MATERIAL_SPEC{}}, kind);
      ASSERT_FALSE(HasFatalFailure());
      for (_VOLUME_DOMAIN &d : domains_) d = _VOLUME_DOMAIN{};
      domains_[0].material = domains_[1].material = &materials_->records[0];
      set_.count = 1;
      set_.domains = domains_;
      _FIELD_SOURCE s = {};
      s.series_no = 41, s.index = 0, s.source_type = SDEFCOIL_SOURCE, s.field = &set_;
      s.operations = &operations_;
      sources_.push_back(s);
      field_sources.no_field_sources = 1;
      field_sources.data = sources_.data();
   }
   // The load vector of the source, dense.
   std::vector<double> load_vector(double *resistance) {
      std::vector<double> work((size_t)no_unknowns_made);
      SPARSE_VECTOR *v = calculate_load_vector_by_field_source(&sources_[0], no_unknowns_made,
                                                               work.data(), resistance);
      std::vector<double> q((size_t)no_unknowns_made, 0.0);
      expand_sparse_vector(v, no_unknowns_made, q.data());
      free_sparse_vector(v);
      return q;
   }
   // sum over unknowns of q_u times the circulation of the constant A0
   // along the edge that carries u: the integral of A0 . J over the
   // conductor when every conductor edge carries its own unknown.
   double circulation_pairing(const std::vector<double> &q, const double A0[3]) {
      double sum = 0.0;
      int    edges_with_terms = 0;
      for (int k = 0; k < no_edges; k++) {
         const _VARIABLE *term = find_variable(edges[k].potential, A_EDGE);
         if (term == nullptr || q[term->unknown - 1] == 0.0) continue;
         edges_with_terms++;
         const _NODE *a = edges[k].start, *b = edges[k].end;
         const double t[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
         sum += q[term->unknown - 1] * term->coefficient * (A0[0] * t[0] + A0[1] * t[1] + A0[2] * t[2]);
      }
      EXPECT_GT(edges_with_terms, 0);
      return sum;
   }

   _VOLUME_DOMAIN        domains_[2];
   _VOLUME_DOMAINS       set_ = {};
   _SOURCE_FUNC          operations_ = {};
   _CONDUCTOR_SIGMA_FUNC saved_sigma_ = {};
};

// Every conductor edge carries one unknown, and a constant A0 is exactly
// the sum of the edge functions times its circulations; so the vector
// paired with those circulations is the integral of A0 . J over the
// conductor, V A0 . J(centroid) for an affine J. On hexahedra, prisms and
// tetrahedra, for each axis; the insulating air adds nothing.
class ConductorKinds : public ConductorLoadVectors, public ::testing::WithParamInterface<int> {};

TEST_P(ConductorKinds, PairedWithCirculationsGivesTheCurrentIntegral) {
   make_conductor(GetParam());
   ASSERT_FALSE(HasFatalFailure());
   conductor.J0[0] = 3.0e6, conductor.J0[1] = -1.0e6, conductor.J0[2] = 2.0e6;
   conductor.G[0][1] = 4.0e7, conductor.G[1][2] = -2.0e7, conductor.G[2][0] = 1.0e7;
   conductor.G[2][2] = 5.0e7;
   const std::vector<double> q = load_vector(nullptr);
   const double V = 0.2 * 0.2 * 0.2, centroid = 0.05;
   for (int axis = 0; axis < 3; axis++) {
      double A0[3] = {0, 0, 0};
      A0[axis] = 1.0;
      const double *g = conductor.G[axis];
      const double truth = V * (conductor.J0[axis] + (g[0] + g[1] + g[2]) * centroid);
      EXPECT_NEAR(circulation_pairing(q, A0), truth, 1e-9 * std::abs(truth)) << axis;
   }
}

INSTANTIATE_TEST_SUITE_P(Hexahedra, ConductorKinds, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Prisms, ConductorKinds, ::testing::Values(1));
INSTANTIATE_TEST_SUITE_P(Tetrahedra, ConductorKinds, ::testing::Values(2));

// The resistance is the Joule loss at 1 A: L / (sigma A) for a uniform
// current along the bar. REGION_FACTOR doubles the vector and the
// resistance; a conductor without conductivity keeps its vector but has no
// resistance; two domains of one material count each element twice.
TEST_F(ConductorLoadVectors, ResistanceIsTheLossAtOneAmpere) {
   make_conductor(0);
   ASSERT_FALSE(HasFatalFailure());
   const double side = 0.2;
   conductor.J0[2] = 1.0 / (side * side);
   double R = -1.0;
   const std::vector<double> q = load_vector(&R);
   const double truth = side / (conductor.sigma * side * side);
   EXPECT_NEAR(R, truth, 1e-12 * truth);

   region_multi = 2.0;
   double R2 = -1.0;
   const std::vector<double> q2 = load_vector(&R2);
   region_multi = 1.0;
   EXPECT_NEAR(R2, 2.0 * truth, 1e-12 * truth);
   for (size_t i = 0; i < q.size(); i++) EXPECT_EQ(q2[i], 2.0 * q[i]) << i;

   conductor_sigma.SDEFCOIL = no_sigma;
   double R0 = -1.0;
   EXPECT_EQ(load_vector(&R0), q);
   EXPECT_EQ(R0, 0.0);
   conductor_sigma.SDEFCOIL = test_sigma;

   set_.count = 2;
   double R_twice = -1.0;
   const std::vector<double> twice = load_vector(&R_twice);
   EXPECT_NEAR(R_twice, 2.0 * truth, 1e-12 * truth);
   for (size_t i = 0; i < q.size(); i++) EXPECT_NEAR(twice[i], 2.0 * q[i], 1e-12 * std::abs(q[i]));
}

// The set-up pass stores the conductor's vector and its resistance.
TEST_F(ConductorLoadVectors, PassStoresVectorAndResistance) {
   make_conductor(0);
   ASSERT_FALSE(HasFatalFailure());
   conductor.J0[2] = 25.0;
   double R = 0.0;
   const std::vector<double> q = load_vector(&R);
   load_verctors_and_couplings_of_field_sources(no_unknowns_made);
   std::vector<double> stored((size_t)no_unknowns_made);
   expand_sparse_vector(sources_[0].load_vector, no_unknowns_made, stored.data());
   EXPECT_EQ(stored, q);
   EXPECT_EQ(field_sources.resistances[0], R);
   EXPECT_GT(R, 0.0);
}

// ---- inductances of moving coils ---------------------------------------------------------

// Two COIL sources of one region, both in a circuit. In a global-motion run
// every step puts the air-core values back, corrects them as the set-up
// pass of a run without motion does, and keeps the previous matrix in
// inductance0; a second step gives the same matrix, not a doubly corrected
// one.
TEST_F(SourceLoadVectors, MovingCoilStepRestartsFromAirCoreValues) {
   make_centre_total();
   ASSERT_FALSE(HasFatalFailure());
   sources_.reserve(2);
   TestCoil a, b;
   a.add(uniform_field(B0[0], B0[1], B0[2]), UNIF_KIND);
   b.add(uniform_field(-0.5, 0.7, 0.2), UNIF_KIND);
   add_coil(&a);
   add_coil(&b);
   for (_FIELD_SOURCE &s : sources_) s.in_circuit = 1;
   external_field_source_is_used_in_circuit_or_network = 1;
   make_external_field_source_matrices(no_unknowns_made);
   load_verctors_and_couplings_of_field_sources(no_unknowns_made);
   const std::vector<double> corrected(field_sources.inductance, field_sources.inductance + 4);
   EXPECT_NE(corrected[0], 0.0);
   EXPECT_NE(corrected[2], 0.0);
   EXPECT_EQ(corrected[1], corrected[2]);

   calculation.coil_motion = 1;
   no_unknowns = no_unknowns_made;
   load_verctors_and_couplings_of_field_sources(no_unknowns_made);   // no correction yet
   const double S[4] = {2.0e-3, 0.4e-3, 0.4e-3, 3.0e-3};
   const double previous[4] = {7.0, 8.0, 8.0, 9.0};
   for (int k = 0; k < 4; k++) {
      field_sources.self_inductances[k] = S[k];
      field_sources.inductance[k] = previous[k];
   }
   recalculate_COIL_mutual_inductances();
   const double expected[4] = {S[0] + corrected[0], S[2] + corrected[2], S[2] + corrected[2],
                               S[3] + corrected[3]};
   for (int k = 0; k < 4; k++) {
      EXPECT_EQ(field_sources.inductance0[k], previous[k]) << k;
      EXPECT_NEAR(field_sources.inductance[k], expected[k], 1e-12 * std::abs(expected[k])) << k;
   }
   const std::vector<double> first(field_sources.inductance, field_sources.inductance + 4);
   recalculate_COIL_mutual_inductances();
   for (int k = 0; k < 4; k++) {
      EXPECT_EQ(field_sources.inductance0[k], first[k]) << k;
      EXPECT_EQ(field_sources.inductance[k], first[k]) << k;
   }
   external_field_source_is_used_in_circuit_or_network = 0;
   no_unknowns = 0;
}

}   // namespace

// A run with a circuit stores its series resistance and inductance and its
// supply resistance and inductance after the source matrices, and a later
// job reads them back.
TEST_F(LoadVectorFile, CircuitMatricesFollowTheSourceMatrices) {
   make_two_sources();
   ASSERT_FALSE(HasFatalFailure());
   const _CIRCUIT saved = circuit;
   circuit = _CIRCUIT{};
   circuit.on = 1, circuit.no_series = 2, circuit.no_power_supplies = 1;
   double **matrices[4] = {&circuit.resistance, &circuit.inductance,
                           &circuit.power_supply_resistance, &circuit.power_supply_inductance};
   const int sizes[4] = {4, 4, 1, 1};
   for (int m = 0; m < 4; m++) {
      *matrices[m] = double_allocate(sizes[m], "circuit matrix");
      for (int k = 0; k < sizes[m]; k++) (*matrices[m])[k] = 10.0 * m + k + 0.5;
   }
   output_load_vector(no_unknowns_made);
   const std::string first = bytes();
   ByteReader r(first.substr(first.size() - 10 * sizeof(double)));
   for (int m = 0; m < 4; m++)
      for (int k = 0; k < sizes[m]; k++) EXPECT_EQ(r.d(), 10.0 * m + k + 0.5);
   for (int m = 0; m < 4; m++)
      for (int k = 0; k < sizes[m]; k++) (*matrices[m])[k] = 0.0;
   input_load_vector();
   for (int m = 0; m < 4; m++)
      for (int k = 0; k < sizes[m]; k++) EXPECT_EQ((*matrices[m])[k], 10.0 * m + k + 0.5);
   for (int m = 0; m < 4; m++) FREE(matrices[m], "circuit matrix");
   circuit = saved;
}
