// The linear element matrices against closed forms: spectra of the unit
// cube and the unit tetrahedron, the null spaces every first-order kind
// must have, the energy of a uniform field and the loss of a uniform
// electric field on every kind, what each run and material produces, the
// bad-volume reports, the reduced-region and nodal gradient matrices, and
// the surface coupling by an independent quadrature. Two-point rules
// throughout, which integrate the cube and tetrahedron products exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "element/element_test_support.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "matrix/element_matrix.h"
#include "mesh/conductance_matrix.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "settings/run_settings.h"
#include "utility/coordinate.h"

namespace {

// The permeability differs from mu0 on purpose of the checks below: the reduced-region matrices
// are expected with mu0 whatever the material says, so a mix-up of the two would be off by a
// factor of 3.
const double MU = 3.0 * mu0, SIGMA = 2.0e6, EPS = 4.0 * eps0;
const double B0[3] = {0.4, -1.1, 0.75};   // T
const double E0[3] = {3.0, -1.5, 2.25};   // V/m

typedef std::vector<std::vector<double>> MATRIX;

// Expands a lower triangle stored row by row, where entry (i, j) with j <= i sits at i(i + 1)/2 +
// j; (2, 1), for instance, is read from K[4]. K must hold at least rows(rows + 1)/2 values. A
// smaller row count than the stored one gives the leading block.
MATRIX unpack(const double *K, int rows) {
   MATRIX A(rows, std::vector<double>(rows));
   for (int i = 0, k = 0; i < rows; i++)
      for (int j = 0; j <= i; j++, k++) A[i][j] = A[j][i] = K[k];
   return A;
}

// Inverts n = m(m + 1)/2. For 78 the root is sqrt(625) = 25 and (25 - 1)/2 = 12 rows. The rounding
// absorbs error in the root, but it also accepts a length that is not triangular without
// complaint.
int rows_of(int packed_length) { return (int)std::lround((std::sqrt(8.0 * packed_length + 1) - 1) / 2); }

// Evaluates x^T A x for the packed matrix K, n being its packed length and not its order. The sums
// run over the size of x, so x must not be longer than the order of the matrix; a shorter x uses
// the leading block only.
double quadratic_form(const double *K, int n, const std::vector<double> &x) {
   const MATRIX A = unpack(K, rows_of(n));
   double sum = 0;
   for (size_t i = 0; i < x.size(); i++)
      for (size_t j = 0; j < x.size(); j++) sum += x[i] * A[i][j] * x[j];
   return sum;
}

// Eigenvalues of a symmetric matrix by cyclic Jacobi rotations, ascending.
std::vector<double> eigenvalues(MATRIX A) {
   const int n = (int)A.size();
   // A sweep visits each pair above the diagonal once. Later rotations partly refill entries
   // zeroed earlier, so sweeps repeat until the off-diagonal part is negligible. If that has not
   // happened after 100 sweeps the diagonal is returned as it stands.
   for (int sweep = 0; sweep < 100; sweep++) {
      double off = 0;
      for (int p = 0; p < n; p++)
         for (int q = p + 1; q < n; q++) off += A[p][q] * A[p][q];
      // The threshold is absolute and applies to a sum of squares, so it does not adapt to the
      // scale of the matrix.
      if (off < 1e-300) break;
      for (int p = 0; p < n; p++)
         for (int q = p + 1; q < n; q++) {
            // An entry that is already zero needs no rotation, and theta would divide by it.
            if (A[p][q] == 0) continue;
            const double theta = (A[q][q] - A[p][p]) / (2 * A[p][q]);
            // The smaller root of t^2 + 2 theta t - 1 = 0, which keeps the rotation within 45
            // degrees. For {{2, 1}, {1, 2}} theta is 0 and t is 1, so c = s = 1/sqrt(2) and the
            // diagonal becomes 1 and 3. The sign is chosen by hand so that theta = 0 still gives a
            // rotation.
            const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
            const double c = 1 / std::sqrt(t * t + 1), s = t * c;
            // Columns first, then rows: together they form J^T A J, which preserves the
            // eigenvalues and the symmetry. Either loop alone would do neither. The old pair is
            // copied first because both new entries need both old ones.
            for (int k = 0; k < n; k++) {
               const double akp = A[k][p], akq = A[k][q];
               A[k][p] = c * akp - s * akq, A[k][q] = s * akp + c * akq;
            }
            for (int k = 0; k < n; k++) {
               const double apk = A[p][k], aqk = A[q][k];
               A[p][k] = c * apk - s * aqk, A[q][k] = s * apk + c * aqk;
            }
         }
   }
   std::vector<double> values(n);
   for (int i = 0; i < n; i++) values[i] = A[i][i];
   std::sort(values.begin(), values.end());
   return values;
}

// The expected spectrum as (value, multiplicity) pairs.
void expect_spectrum(const double *K, int n, const std::vector<std::pair<double, int>> &truth) {
   std::vector<double> expected;
   // Each value is repeated by its multiplicity, so {0, 7} adds seven zeros. The multiplicities
   // must add up to the order of the matrix, or the size check below fails.
   for (const auto &v : truth) expected.insert(expected.end(), v.second, v.first);
   std::sort(expected.begin(), expected.end());
   const std::vector<double> values = eigenvalues(unpack(K, rows_of(n)));
   // A fatal failure here returns from this helper only; the calling test carries on with its next
   // statement.
   ASSERT_EQ(values.size(), expected.size());
   // After sorting, the last value is the largest. Scaling the tolerance by it gives the zero
   // eigenvalues a meaningful bound too, where a tolerance relative to each value would demand
   // exact zeros. The list must not be empty.
   const double scale = expected.back();
   for (size_t i = 0; i < values.size(); i++) EXPECT_NEAR(values[i], expected[i], 1e-12 * scale) << i;
}

// Counts the eigenvalues that are not negligible beside the largest in magnitude. Taking
// magnitudes from both ends of the sorted list makes it work for the negative semidefinite
// reduced-region matrices as well as for the positive ones.
int rank_of(const double *K, int n) {
   const std::vector<double> values = eigenvalues(unpack(K, rows_of(n)));
   const double largest = std::max(std::fabs(values.front()), std::fabs(values.back()));
   return (int)std::count_if(values.begin(), values.end(),
                             [&](double v) { return std::fabs(v) > 1e-10 * largest; });
}

// The materials: a linear conductor with a permittivity, an insulator, a
// non-linear conductor, a conductor with a complex permeability, a
// deforming conductor and one with diagonal tensors along the global axes.
struct MATERIALS {
   // The members below point at one another inside the same object, so a copy of MATERIALS would
   // still refer to the original and must not outlive it.
   _COORDINATE       global{0, COORDINATE_GLOBAL, 0, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
   // The three factors differ in both tensors, so a swap of two axes changes the expected energies
   // and losses.
   LinearAnisotropy  mu_axes{&global, 2 * mu0, 5 * mu0, 0.5 * mu0};
   LinearAnisotropy  sigma_axes{&global, 1.0e6, 3.0e6, 0.25e6};
   COMPLEX           mu_value{2.0 * mu0, 0.5 * mu0};
   // The initialisers go with the member of value that the constructor fills: the 2 in third place
   // with complex_value, the leading 1 of the two records below with tensor, and neither with
   // real.
   _LinearProperty   mu{0, 0, 1, {}}, sigma{0, 0, 1, {}}, eps{0, 0, 1, {}}, mu_complex{0, 0, 2, {}};
   _LinearProperty   mu_tensor{1, 0, 1, {}}, sigma_tensor{1, 0, 1, {}};
   _MagneticProperty linear{}, complex_linear{}, tensor_linear{}, nonlinear{};
   _MAT_PROPERTY     conductor{}, insulator{}, iron{}, lossy{}, deforming{}, anisotropic{};
   MATERIALS() {
      mu.value.real = MU, sigma.value.real = SIGMA, eps.value.real = EPS;
      mu_complex.value.complex_value = &mu_value;
      mu_tensor.value.tensor = &mu_axes;
      sigma_tensor.value.tensor = &sigma_axes;
      linear = {MAGNETIC_LINEAR, &mu, nullptr, nullptr, nullptr, nullptr};
      complex_linear = {MAGNETIC_LINEAR, &mu_complex, nullptr, nullptr, nullptr, nullptr};
      tensor_linear = {MAGNETIC_LINEAR, &mu_tensor, nullptr, nullptr, nullptr, nullptr};
      // Only the type is set; the remaining fields keep the zeros of their initialiser, so no
      // linear permeability is there to fall back on.
      nonlinear.type = MAGNETIC_ISOTROPIC_NONLINEAR;
      const struct {
         _MAT_PROPERTY     *record;
         int                id;
         _LinearProperty   *sigma;
         _MagneticProperty *magnetic;
      } rows[] = {{&conductor, 1, &sigma, &linear},       {&insulator, 2, nullptr, &linear},
                  {&iron, 3, &sigma, &nonlinear},         {&lossy, 4, &sigma, &complex_linear},
                  {&deforming, 5, &sigma, &linear},       {&anisotropic, 6, &sigma_tensor, &tensor_linear}};
      // Every record receives the permittivity, even the insulator and the plain conductor.
      // Whether a permittivity matrix appears is therefore decided by the run settings in these
      // tests and not by the lack of eps.
      for (const auto &r : rows) {
         r.record->id = r.id;
         r.record->sigma = r.sigma;
         r.record->magnetic_property = r.magnetic;
         r.record->eps = &eps;
      }
      // Apart from its id, this record equals the conductor until here, so the flags alone must
      // account for its missing C matrix in the table of expected counts.
      deforming.flags = 2 << 6;
   }
};

// A test element with its material and a centre of its own.
struct ELEMENT_UNDER_TEST : TEST_ELEMENT {
   // The element keeps a pointer to this array, so an ELEMENT_UNDER_TEST must stay where it was
   // built: a copy would point into the first object. The coordinates and the number 17 reappear
   // in the expected bad-volume messages.
   double centre[3] = {1.5, 2.25, -0.5};
   ELEMENT_UNDER_TEST(_V_ELEMENT_TYPE *type, const AFFINE_MAP &map, _MAT_PROPERTY *material,
                      double distortion = 0)
       : TEST_ELEMENT(type, map, distortion) {
      element.material = material;
      element.center = centre;
      element.number = 17;
   }
};

// Takes the volume from the linear part of the map alone, which gives a value independent of the
// one the matrix routines store in the element. It holds for undistorted elements only.
double geometric_volume(const _V_ELEMENT_TYPE *type, const AFFINE_MAP &map) {
   return affine_element_volume(type, map.M);
}

// The factor h is half the edge for the hexahedron, whose local cube has edge 2: scaled_map(0.25)
// gives edge 0.5 and volume 0.125. The shift away from the origin must not affect any matrix.
AFFINE_MAP scaled_map(double h) { return {{0.2, -0.1, 0.3}, {{h, 0, 0}, {0, h, 0}, {0, 0, h}}}; }
const AFFINE_MAP UNIT_MAP = {{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// The counters start at -1, which no valid result uses, so a count that the routine fails to set
// cannot pass for an empty matrix.
struct RESULT {
   std::vector<double> h, c, e, hi;
   int                 nh = -1, nc = -1, ne = -1, nhi = -1, status = -1;
};

// Through the kind's slot, with buffers of the documented sizes filled
// with NaN so that an entry left unwritten shows.
RESULT compute(_V_ELEMENT *element) {
   RESULT r;
   r.h.assign(ELEMENT_H_BUFFER_SIZE, NAN), r.hi.assign(ELEMENT_H_BUFFER_SIZE, NAN);
   r.c.assign(ELEMENT_C_BUFFER_SIZE, NAN), r.e.assign(ELEMENT_C_BUFFER_SIZE, NAN);
   // The call also stores the volume in the element, so tests that read element.volume must do so
   // after compute.
   r.status = element->type->v_element_matrix(element, r.h.data(), r.c.data(), r.e.data(),
                                              r.hi.data(), &r.nh, &r.nc, &r.ne, &r.nhi);
   return r;
}

// The curl of this potential is B0 at every point. Its edge integrals x therefore have to give x^T
// H x = |B0|^2 volume / mu, the relation on which the energy checks rest.
void potential_of_B0(const double r[3], double A[3]) {   // B0 x r / 2
   A[0] = (B0[1] * r[2] - B0[2] * r[1]) / 2;
   A[1] = (B0[2] * r[0] - B0[0] * r[2]) / 2;
   A[2] = (B0[0] * r[1] - B0[1] * r[0]) / 2;
}

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Nodal values of g . r.
std::vector<double> linear_nodal_values(const _V_ELEMENT &element, const double g[3]) {
   // The values follow the local node order, the same order as the nodal rows of C and of the
   // nodal matrices.
   std::vector<double> phi(element.type->no_nodes);
   for (int i = 0; i < element.type->no_nodes; i++) {
      const _NODE *n = element.nodes[i];
      phi[i] = g[0] * n->x + g[1] * n->y + g[2] * n->z;
   }
   return phi;
}

class ElementMatrix : public ::testing::Test {
 protected:
   void SetUp() override {
      set_up_element_kinds();
      // The run settings are globals shared by all tests of the program. They are saved before
      // being cleared, so that TearDown can put them back whatever a test changes.
      saved = calculation;
      calculation = CALCULATION{};
      calculation.TRANSIENT = 1;
      Phi_gauge = Direct_Current = 0;
      two_point = create_gauss(2, 7, 5);
      // The rule must be installed before any matrix is computed, since the kinds reach their
      // points through a shared pointer.
      set_gauss(two_point);
   }
   void TearDown() override {
      // The global rule goes back in first; freeing two_point while it is still installed would
      // leave later users with a dangling pointer.
      set_gauss(global_gauss);
      free_gauss(two_point);
      calculation = saved;
      Phi_gauge = Direct_Current = 0;
   }
   CALCULATION saved;
   GAUSS      *two_point = nullptr;
   // The test framework builds a new fixture for each test, so changes to a material do not carry
   // over.
   MATERIALS   materials;
};

// ---- spectra --------------------------------------------------------------

TEST_F(ElementMatrix, UnitCubeSpectraOfHAndC) {
   const double h = 0.5;
   // With the gauge set, C holds the edge unknowns only, 12 * 13 / 2 = 78 entries, the same as H.
   Phi_gauge = 1;
   ELEMENT_UNDER_TEST cube(HEXA_N8E12, scaled_map(h / 2), &materials.conductor);
   const RESULT r = compute(&cube.element);
   ASSERT_EQ(r.status, 1);
   ASSERT_EQ(r.nh, 78);
   ASSERT_EQ(r.nc, 78);
   EXPECT_NEAR(cube.element.volume, h * h * h, 1e-15);
   for (int i = 0; i < 12; i++) {
      // The diagonals agree with the spectra below: twelve times 2/3 is 8, which equals 2 * 1 + 3
      // * 2 in units of 1/(MU h), and twelve times 1/9 equals 3/4 + 6/12 + 3/36.
      EXPECT_NEAR(r.h[packed_position(i, i)], 2 / (3 * MU * h), 1e-12 / (MU * h)) << i;
      EXPECT_NEAR(r.c[packed_position(i, i)], SIGMA * h / 9, 1e-12 * SIGMA * h) << i;
   }
   // The seven zeros are the gradients of the eight nodal functions, less one because the constant
   // has no gradient.
   expect_spectrum(r.h.data(), r.nh, {{0, 7}, {1 / (MU * h), 2}, {2 / (MU * h), 3}});
   expect_spectrum(r.c.data(), r.nc,
                   {{SIGMA * h / 4, 3}, {SIGMA * h / 12, 6}, {SIGMA * h / 36, 3}});
}

TEST_F(ElementMatrix, UnitTetrahedronSpectraAndNodeBlocks) {
   Phi_gauge = 1;
   ELEMENT_UNDER_TEST tetra(TETRA_N4E6, UNIT_MAP, &materials.conductor);
   const RESULT edges_only = compute(&tetra.element);
   ASSERT_EQ(edges_only.nh, 21);
   // Three zeros for four nodes, by the same count as for the cube: the gradients of the nodal
   // functions, less the constant.
   expect_spectrum(edges_only.h.data(), 21, {{0, 3}, {2 / (3 * MU), 1}, {8 / (3 * MU), 2}});
   expect_spectrum(edges_only.c.data(), 21, {{SIGMA / 6, 1}, {SIGMA / 24, 4}, {SIGMA / 60, 1}});
   for (int k = 0; k < 6; k++)
      if (TETRA_N4E6->edge_nodes[k][0] + TETRA_N4E6->edge_nodes[k][1] == 3) {
         // Node numbers start at 1, so a sum of 3 picks the edge between nodes 1 and 2. Its curl
         // is 2 grad l1 x grad l2 = 2 (0, -1, 1), whose square is 8; times the volume 1/6 this
         // gives 4/3.
         EXPECT_NEAR(edges_only.h[packed_position(k, k)], 4 / (3 * MU), 1e-12 / MU);
      }

   // grad l_i of the barycentric coordinates of the unit tetrahedron.
   const double grad[4][3] = {{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
   // Without the gauge the four nodal unknowns follow the six edges, so C has ten rows and 55
   // packed entries, and the nodal block starts at row 6.
   Phi_gauge = 0;
   const RESULT full = compute(&tetra.element);
   ASSERT_EQ(full.nc, 55);
   double K[ELEMENT_NODE_BUFFER_SIZE], volume = 0, omega[ELEMENT_NODE_BUFFER_SIZE];
   int    n = 0;
   grad_grad_matrix(&tetra.element, K, &volume);
   EXPECT_NEAR(volume, 1.0 / 6, 1e-15);
   ASSERT_EQ(TETRA_N4E6->vematrix_in_Omega_region(&tetra.element, omega, &n), 1);
   ASSERT_EQ(n, 10);
   for (int i = 0; i < 4; i++)
      for (int j = 0; j <= i; j++) {
         const double gg = dot3(grad[i], grad[j]);
         EXPECT_NEAR(full.c[packed_position(6 + i, 6 + j)], SIGMA / 6 * gg, 1e-12 * SIGMA);
         EXPECT_NEAR(K[packed_position(i, j)], gg / 6, 1e-14);
         // The reduced-region matrix carries a minus sign and mu0, even though the element's
         // material has the permeability MU.
         EXPECT_NEAR(omega[packed_position(i, j)], -gg / (6 * mu0), 1e-9 / mu0);
      }
}

// ---- null spaces of the first-order kinds ----------------------------------

TEST_F(ElementMatrix, GradientsAreInTheNullSpacesOfEveryFirstOrderKind) {
   for (_V_ELEMENT_TYPE *type : {HEXA_N8E12, PRISM_N6E9, TETRA_N4E6, PYRAMID_N5E8, PYRAMID_N5E8_PH}) {
      SCOPED_TRACE(type->name);
      // The distortion makes the element non-affine, so the null spaces are tested where the
      // Jacobian varies from point to point.
      ELEMENT_UNDER_TEST distorted(type, general_affine_map(), &materials.conductor, 0.15);
      const RESULT r = compute(&distorted.element);
      ASSERT_EQ(r.status, 1);
      const int e = type->no_edges, m = type->no_nodes;
      const MATRIX H = unpack(r.h.data(), e), C = unpack(r.c.data(), e + m);
      // The expected products are zero, so the tolerances need a scale from elsewhere: the largest
      // diagonal entry of each matrix.
      double h_scale = 0, c_scale = 0;
      for (int i = 0; i < e; i++) h_scale = std::max(h_scale, H[i][i]);
      for (int i = 0; i < e + m; i++) c_scale = std::max(c_scale, C[i][i]);
      for (int node = 1; node <= m; node++) {
         // x = [G phi; -phi] for the nodal unit vector phi of this node.
         std::vector<double> x(e + m, 0.0);
         // The difference of the nodal values along the edge: +1 where the edge ends at the node,
         // -1 where it starts there, 0 otherwise.
         for (int k = 0; k < e; k++)
            x[k] = (type->edge_nodes[k][1] == node) - (type->edge_nodes[k][0] == node);
         // The potential -phi cancels the gradient held in the edge part, which leaves no electric
         // field and so no current. With the opposite sign the two would add up.
         x[e + node - 1] = -1;
         for (int i = 0; i < e + m; i++) {
            double hx = 0, cx = 0;
            for (int j = 0; j < e + m; j++) {
               // H has edge rows and columns only, so it sees just the gradient part of x.
               if (i < e && j < e) hx += H[i][j] * x[j];
               cx += C[i][j] * x[j];
            }
            EXPECT_NEAR(hx, 0, 1e-12 * h_scale) << "node " << node << " row " << i;
            EXPECT_NEAR(cx, 0, 1e-12 * c_scale) << "node " << node << " row " << i;
         }
      }
      // The m vectors tested above are independent, because their nodal parts are the negated unit
      // vectors, so the rank is at most e. Equality shows that C has no further null vectors.
      EXPECT_EQ(rank_of(r.c.data(), r.nc), e);
   }
}

// ---- uniform fields on every kind ------------------------------------------

TEST_F(ElementMatrix, UniformFieldsGiveTheirEnergyAndLossOnEveryKind) {
   // A constant vector potential has no curl, so its energy must vanish although its edge
   // integrals do not.
   const double uniform_A[3] = {0.3, -0.2, 0.7};
   const double e_dot_e = dot3(E0, E0);
   for (_V_ELEMENT_TYPE *type : all_v_kinds()) {
      SCOPED_TRACE(type->name);
      ELEMENT_UNDER_TEST element(type, general_affine_map(), &materials.conductor);
      const RESULT r = compute(&element.element);
      ASSERT_EQ(r.status, 1);
      const int    e = type->no_edges, m = type->no_nodes;
      const double volume = geometric_volume(type, general_affine_map());
      EXPECT_NEAR(element.element.volume, volume, 1e-13 * volume);
      std::vector<double> x(e);
      linear_edge_integrals(element.element, potential_of_B0, x.data());
      const double energy = dot3(B0, B0) * volume / MU;
      EXPECT_NEAR(quadratic_form(r.h.data(), r.nh, x), energy, 1e-12 * energy);
      linear_edge_integrals(element.element,
                            [&](const double *, double *A) { std::copy(uniform_A, uniform_A + 3, A); },
                            x.data());
      // The expected value is zero, so the energy of the B0 field serves as the scale for the
      // tolerance.
      EXPECT_NEAR(quadratic_form(r.h.data(), r.nh, x), 0, 1e-12 * energy);
      // A = 0 and V = -E0 . r: the loss sigma |E0|^2 vol.
      const double        minus_E0[3] = {-E0[0], -E0[1], -E0[2]};
      std::vector<double> z(e, 0.0), phi = linear_nodal_values(element.element, minus_E0);
      // Edge unknowns come first and nodal ones after them, the order of the rows of C.
      z.insert(z.end(), phi.begin(), phi.end());
      ASSERT_EQ(r.nc, (e + m) * (e + m + 1) / 2);
      const double loss = SIGMA * e_dot_e * volume;
      EXPECT_NEAR(quadratic_form(r.c.data(), r.nc, z), loss, 1e-12 * loss);
   }
}

TEST_F(ElementMatrix, DiagonalTensorsActAlongTheirAxes) {
   for (_V_ELEMENT_TYPE *type : {HEXA_N8E12, TETRA_N10E24, PRISM_N15E9}) {
      SCOPED_TRACE(type->name);
      ELEMENT_UNDER_TEST element(type, general_affine_map(), &materials.anisotropic);
      const RESULT r = compute(&element.element);
      const double volume = element.element.volume;
      std::vector<double> x(type->no_edges);
      linear_edge_integrals(element.element, potential_of_B0, x.data());
      const LinearAnisotropy &mu = materials.mu_axes, &sigma = materials.sigma_axes;
      // The field energy divides by the permeability along each axis, while the loss further down
      // multiplies by the conductivity. Confusing a tensor with its inverse would show in one of
      // the two.
      const double energy =
          (B0[0] * B0[0] / mu.fx + B0[1] * B0[1] / mu.fy + B0[2] * B0[2] / mu.fz) * volume;
      EXPECT_NEAR(quadratic_form(r.h.data(), r.nh, x), energy, 1e-12 * energy);
      const double minus_E0[3] = {-E0[0], -E0[1], -E0[2]};
      std::vector<double> z(type->no_edges, 0.0), phi = linear_nodal_values(element.element, minus_E0);
      z.insert(z.end(), phi.begin(), phi.end());
      const double loss =
          (sigma.fx * E0[0] * E0[0] + sigma.fy * E0[1] * E0[1] + sigma.fz * E0[2] * E0[2]) * volume;
      EXPECT_NEAR(quadratic_form(r.c.data(), r.nc, z), loss, 1e-12 * loss);
   }
}

// ---- what each run and material produces -----------------------------------

TEST_F(ElementMatrix, RecordsFollowTheRunAndTheMaterial) {
   struct CASE {
      const char    *name;
      _MAT_PROPERTY *material;
      int            phi_gauge, direct_current, AC, displacement_current;
      int            nh, nc, ne, nhi;
   };
   // The counts are packed lengths for 12 edges and 8 nodes: 78 for the edges alone and 20 * 21 /
   // 2 = 210 with the nodes. The gauge removes the nodal rows, and direct current removes H
   // altogether.
   const CASE cases[] = {
       {"non-conductor", &materials.insulator, 0, 0, 0, 0, 78, 0, 0, 0},
       {"conductor", &materials.conductor, 0, 0, 0, 0, 78, 210, 0, 0},
       {"conductor, gauged", &materials.conductor, 1, 0, 0, 0, 78, 78, 0, 0},
       {"direct current", &materials.conductor, 0, 1, 0, 0, 0, 210, 0, 0},
       {"AC kind 2", &materials.conductor, 0, 0, 2, 0, 78, 210, 0, 78},
       {"dielectric", &materials.conductor, 1, 0, 0, 1, 78, 78, 78, 0},
       {"deforming conductor", &materials.deforming, 0, 0, 0, 0, 78, 0, 0, 0},
       {"non-linear", &materials.iron, 0, 0, 0, 0, 78, 210, 0, 0},
   };
   for (const CASE &k : cases) {
      SCOPED_TRACE(k.name);
      Phi_gauge = k.phi_gauge;
      Direct_Current = k.direct_current;
      calculation.AC = k.AC;
      // The two kinds of run exclude each other, so the transient flag is the complement of AC in
      // every case.
      calculation.TRANSIENT = k.AC == 0;
      calculation.displacement_current = k.displacement_current;
      ELEMENT_UNDER_TEST element(HEXA_N8E12, general_affine_map(), k.material);
      const RESULT r = compute(&element.element);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.nh, k.nh);
      EXPECT_EQ(r.nc, k.nc);
      EXPECT_EQ(r.ne, k.ne);
      EXPECT_EQ(r.nhi, k.nhi);
      // The first entry past each count must still be the NaN put there by compute, which shows
      // that nothing was written beyond the reported length. With a count of 0 this is the very
      // first entry.
      EXPECT_TRUE(std::isnan(r.h[k.nh]) && std::isnan(r.c[k.nc]));
      // The permeability in the AC case is real, so the imaginary part is produced but has to be
      // exactly zero.
      for (int i = 0; i < r.nhi; i++) EXPECT_EQ(r.hi[i], 0.0) << i;
      // A non-linear material gets zeros here, a linear one its matrix.
      double h_largest = 0, c_largest = 0;
      for (int i = 0; i < r.nh; i++) h_largest = std::max(h_largest, std::fabs(r.h[i]));
      for (int i = 0; i < r.nc; i++) c_largest = std::max(c_largest, std::fabs(r.c[i]));
      // Under direct current there is no H; its largest entry stays 0 for a linear material, which
      // the comparison below would take for the non-linear one.
      if (r.nh > 0) {
         EXPECT_EQ(h_largest == 0.0, k.material == &materials.iron);
      }
      // A permittivity acts as the conductivity does.
      for (int i = 0; i < r.ne; i++)
         EXPECT_NEAR(r.e[i], EPS / SIGMA * r.c[i], 1e-14 * EPS / SIGMA * c_largest) << i;
   }
}

TEST_F(ElementMatrix, ComplexPermeabilityGivesTheImaginaryPart) {
   calculation.AC = 2;
   calculation.TRANSIENT = 0;
   ELEMENT_UNDER_TEST element(TETRA_N10E18, general_affine_map(), &materials.lossy);
   const RESULT r = compute(&element.element);
   ASSERT_EQ(r.nhi, r.nh);
   // 1/(mu_re - j mu_im) = (mu_re + j mu_im)/|mu|^2: hi = (mu_im/mu_re) h.
   const double ratio = materials.mu_value.im / materials.mu_value.re;
   std::vector<double> x(TETRA_N10E18->no_edges);
   linear_edge_integrals(element.element, potential_of_B0, x.data());
   const double norm2 = materials.mu_value.re * materials.mu_value.re +
                        materials.mu_value.im * materials.mu_value.im;
   const double energy = dot3(B0, B0) * element.element.volume * materials.mu_value.re / norm2;
   EXPECT_NEAR(quadratic_form(r.h.data(), r.nh, x), energy, 1e-12 * energy);
   EXPECT_NEAR(quadratic_form(r.hi.data(), r.nhi, x), ratio * energy, 1e-12 * energy);
}

TEST_F(ElementMatrix, CIsTheConductanceMatrixBitForBit) {
   for (int gauge : {0, 1})
      for (_V_ELEMENT_TYPE *type : all_v_kinds()) {
         SCOPED_TRACE(::testing::Message() << type->name << " Phi_gauge " << gauge);
         Phi_gauge = gauge;
         for (_MAT_PROPERTY *material : {&materials.conductor, &materials.anisotropic}) {
            ELEMENT_UNDER_TEST element(type, general_affine_map(), material, 0.05);
            const RESULT r = compute(&element.element);
            std::vector<double> C(MAX_ELEMENT_C_MATRIX);
            non_linear_element_c_matrix(&element.element, material->sigma, C.data(), MAX_ELEMENT_C_MATRIX);
            // Comparing the bytes leaves no tolerance at all: merely summing the same terms in
            // another order in one of the two routines can fail this test. Both have to go through
            // identical arithmetic.
            EXPECT_EQ(std::memcmp(C.data(), r.c.data(), r.nc * sizeof(double)), 0);
         }
      }
}

// ---- bad volumes ------------------------------------------------------------

struct BAD_ELEMENTS {
   // The hexahedron mirrored in x (negative volume) and squashed to z = 0.
   AFFINE_MAP inverted{{0, 0, 0}, {{-0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}}};
   AFFINE_MAP flat{{0, 0, 0}, {{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0}}};
};

// Builds the line of node numbers as the report prints it. Three spaces suffice here because the
// cases list at most eight nodes, each with a single digit.
std::string nodes_line(int no_nodes) {
   std::string text = " Node IDs =";
   for (int i = 1; i <= no_nodes; i++) text += "   " + std::to_string(i);
   return text + "\n";
}

TEST_F(ElementMatrix, NonPositiveVolumesAreReportedAndRejected) {
   const BAD_ELEMENTS bad;
   const std::string  where = "**** Volume of the element No. 17:(1.500000, 2.250000, -0.500000) is ";
   // The texts are compared exactly and differ by routine. The reduced-region reports of the
   // hexahedron and the prism omit the centre, while those of the tetrahedra include it. The node
   // line follows each negative volume here, but a zero volume only for the prism.
   const struct {
      _V_ELEMENT_TYPE *type;
      const AFFINE_MAP *map;
      bool              omega;
      std::string       message;
   } cases[] = {
       {HEXA_N8E12, &bad.inverted, false, where + "negative in Material ID = 1. ****\n" + nodes_line(8)},
       {HEXA_N8E12, &bad.flat, false, where + "zero in Material ID = 1. ****\n"},
       {HEXA_N8E12, &bad.inverted, true,
        "**** Volume of the element No. 17 is negative in Material ID = 1. ****\n" + nodes_line(8)},
       {PRISM_N6E9, &bad.flat, true,
        "**** Volume of the element No. 17 is zero in Material ID = 1. ****\n" + nodes_line(6)},
       {TETRA_N4E6, &bad.inverted, true, where + "negative in Material ID = 1. ****\n" + nodes_line(4)},
       {TETRA_N10E6, &bad.flat, true, where + "zero in Material ID = 1. ****\n"},
   };
   for (const auto &k : cases) {
      SCOPED_TRACE(k.message);
      ELEMENT_UNDER_TEST element(k.type, *k.map, &materials.conductor);
      double K[ELEMENT_NODE_BUFFER_SIZE];
      int    n = 0, status;
      ::testing::internal::CaptureStderr();
      // Both routines signal rejection by status 0. The call has to lie between the start and the
      // end of the capture, or its report would reach the console and the comparison would see an
      // empty text.
      status = k.omega ? k.type->vematrix_in_Omega_region(&element.element, K, &n)
                       : compute(&element.element).status;
      const std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, 0);
      EXPECT_EQ(err, k.message);
      if (k.map == &bad.flat) {
         // The map has a zero row for z, so the volume is exactly zero and no tolerance is needed.
         // The volume is stored in the element even when it is rejected.
         EXPECT_EQ(element.element.volume, 0.0);
      } else {
         EXPECT_LT(element.element.volume, 0.0);
      }
   }
}

// ---- nodal gradient matrices ------------------------------------------------

TEST_F(ElementMatrix, ReducedRegionMatrixGivesTheEnergyOfALinearPotentialOnEveryKind) {
   const double g[3] = {0.7, -1.3, 0.4};
   for (_V_ELEMENT_TYPE *type : all_v_kinds()) {
      SCOPED_TRACE(type->name);
      ELEMENT_UNDER_TEST element(type, general_affine_map(), &materials.insulator);
      double K[ELEMENT_NODE_BUFFER_SIZE];
      int    n = 0;
      ASSERT_EQ(type->vematrix_in_Omega_region(&element.element, K, &n), 1);
      const int m = type->no_nodes;
      ASSERT_EQ(n, m * (m + 1) / 2);
      // The expected energy is negative and uses mu0, by the sign and constant of the
      // reduced-region matrix. Hence the absolute value in the tolerances.
      const double energy = -dot3(g, g) * element.element.volume / mu0;
      EXPECT_NEAR(quadratic_form(K, n, linear_nodal_values(element.element, g)), energy,
                  1e-12 * std::fabs(energy));
      EXPECT_NEAR(quadratic_form(K, n, std::vector<double>(m, 1.0)), 0, 1e-12 * std::fabs(energy));
      // Three gradient components per point bound the rank: the two-point
      // rule leaves the 27-node hexahedron short, as any such rule would.
      if (3 * (*type->gauss)->no_points >= m - 1) {
         // Only the constant lies in the null space, which leaves m - 1. For the 27-node
         // hexahedron the rule has 8 points, so the rank is at most 24, short of the 26 required,
         // and the check is skipped.
         EXPECT_EQ(rank_of(K, n), m - 1);
      }
   }
}

// The 10-node tetrahedron against -(1/mu0) integral grad N_i . grad N_j by
// a collapsed Gauss-Legendre product rule over the reference tetrahedron.
TEST_F(ElementMatrix, QuadraticTetrahedronReducedRegionMatrixIsIntegrated) {
   const double diagonal[3] = {0.7, 1.1, 0.9};
   // A diagonal map keeps the reference simple: the determinant is a plain product, and global
   // gradients are the local ones divided by the three factors.
   const AFFINE_MAP map = {{0.1, 0.2, -0.3}, {{diagonal[0], 0, 0}, {0, diagonal[1], 0}, {0, 0, diagonal[2]}}};
   ELEMENT_UNDER_TEST element(TETRA_N10E6, map, &materials.insulator);
   double K[ELEMENT_NODE_BUFFER_SIZE];
   int    n = 0;
   ASSERT_EQ(TETRA_N10E6->vematrix_in_Omega_region(&element.element, K, &n), 1);
   ASSERT_EQ(n, 55);
   EXPECT_EQ(rank_of(K, n), 9);
   long double x[6], w[6];
   gauss_legendre(6, x, w);
   MATRIX truth(10, std::vector<double>(10, 0.0));
   const double det = diagonal[0] * diagonal[1] * diagonal[2];
   for (int a = 0; a < 6; a++)
      for (int b = 0; b < 6; b++)
         for (int c = 0; c < 6; c++) {
            const double s = (double)(x[a] + 1) / 2, t = (double)(x[b] + 1) / 2, u = (double)(x[c] + 1) / 2;
            // The 8 comes from mapping three intervals of length 2 to length 1, and (1 - s)^2 (1 -
            // t) is the Jacobian of the collapse. The products of gradients have degree 2, so with
            // this factor the degree in s is 4, well within the 11 that six points integrate
            // exactly.
            const double weight = (double)(w[a] * w[b] * w[c]) / 8 * (1 - s) * (1 - s) * (1 - t) * det;
            double dN[27][3];
            TETRA_N10E6->local_gradients_fn(s, t * (1 - s), u * (1 - s) * (1 - t), dN);
            for (int i = 0; i < 10; i++)
               for (int j = 0; j < 10; j++) {
                  double gg = 0;
                  // Both gradients need the division by the scale of their axis, hence its square.
                  for (int k = 0; k < 3; k++) gg += dN[i][k] * dN[j][k] / (diagonal[k] * diagonal[k]);
                  truth[i][j] += -weight * gg / mu0;
               }
         }
   const MATRIX computed = unpack(K, 10);
   for (int i = 0; i < 10; i++)
      for (int j = 0; j < 10; j++) EXPECT_NEAR(computed[i][j], truth[i][j], 1e-10 * std::fabs(truth[0][0])) << i << " " << j;
}

TEST_F(ElementMatrix, NodalGradientMatrixWithATensor) {
   const double g[3] = {0.7, -1.3, 0.4};
   _LinearProperty &T = materials.sigma_tensor;
   const LinearAnisotropy &axes = materials.sigma_axes;
   for (_V_ELEMENT_TYPE *type : {HEXA_N20E12, PRISM_N6E9, PYRAMID_N13E8}) {
      SCOPED_TRACE(type->name);
      ELEMENT_UNDER_TEST element(type, general_affine_map(), &materials.conductor);
      double K[ELEMENT_NODE_BUFFER_SIZE], volume = 0;
      // The tensor is passed as an argument and acts directly, not through its inverse. The
      // element's own material has a scalar conductivity, so using that by mistake would give a
      // different energy. The volume used below comes from this call.
      grad_grad_matrix_tensor(&element.element, &T, K, &volume);
      const int    m = type->no_nodes;
      const double expected = (axes.fx * g[0] * g[0] + axes.fy * g[1] * g[1] + axes.fz * g[2] * g[2]) * volume;
      EXPECT_NEAR(quadratic_form(K, m * (m + 1) / 2, linear_nodal_values(element.element, g)), expected,
                  1e-12 * expected);
   }
}

// ---- the isotropic curl-curl matrix and its load ------------------------------

TEST_F(ElementMatrix, IsotropicMatrixAndLoadCarryTheUniformField) {
   ELEMENT_UNDER_TEST element(PRISM_N6E9, general_affine_map(), &materials.conductor);
   const int  e = PRISM_N6E9->no_edges;
   std::vector<double> x(e), values(e);
   linear_edge_integrals(element.element, potential_of_B0, x.data());
   // Each edge runs against its local direction when its bit is clear: the
   // stored value is then the negative of the local integral.
   std::vector<_EDGE> edges(e);
   std::vector<_EDGE *> edge_pointers(e);
   // Binary 101101: edges 0, 2, 3 and 5 run along their local direction and the other five against
   // it, so both signs occur.
   element.element.directions = 0x2d;
   for (int k = 0; k < e; k++) {
      values[k] = (element.element.directions >> k & 1) ? x[k] : -x[k];
      edges[k] = _EDGE{};
      // Each edge gets a variable of its own, numbered from 1, while values is indexed from 0.
      edges[k].potential = set_variable(potential_allocate(0), A_EDGE, k + 1, 1.0);
      edge_pointers[k] = &edges[k];
   }
   element.element.edges = edge_pointers.data();
   // The load reads the edge values through this global pointer, so it must be set before the
   // call.
   solution = values.data();
   double K[ELEMENT_H_BUFFER_SIZE], f[54];
   int    count = 0;
   isotropic_linear_element_h_matrix(&element.element, K, &count);
   isotropic_linear_element_load(&element.element, f);
   // The vector behind the pointer is local to this test, so the global is cleared before it can
   // dangle.
   solution = nullptr;
   free_potentials();
   ASSERT_EQ(count, e * (e + 1) / 2);
   const double energy = dot3(B0, B0) * geometric_volume(PRISM_N6E9, general_affine_map()) / MU;
   EXPECT_NEAR(quadratic_form(K, count, x), energy, 1e-12 * energy);
   const MATRIX H = unpack(K, e);
   double xf = 0;
   for (int j = 0; j < e; j++) {
      double hx = 0;
      for (int k = 0; k < e; k++) hx += H[j][k] * x[k];
      // The load equals H x with x in local directions. The signs applied to the stored values
      // must therefore have been undone by the load routine; otherwise the entries would disagree.
      EXPECT_NEAR(f[j], hx, 1e-12 * energy) << j;
      xf += x[j] * f[j];
   }
   EXPECT_NEAR(xf, energy, 1e-12 * energy);
}

// ---- the surface coupling ---------------------------------------------------

// (1/mu0) integral (N_j x grad N_k) . z over the flat unit square and the
// unit right triangle in the xy plane, with the global functions of the
// kind (local ones times the inverse Jacobian, here a scale) and a product
// rule of our own in x and y.
TEST_F(ElementMatrix, SurfaceCouplingByAnIndependentQuadrature) {
   // Each count is edges times nodes, since this matrix is rectangular and stored in full: 4 * 4,
   // 3 * 3 and 9 * 6 = 54.
   const struct {
      _S_ELEMENT_TYPE *type;
      int              count;
      bool             square;
   } cases[] = {{QUAD_N4E4, 16, true}, {TRIANGLE_N3E3, 9, false}, {TRIANGLE_N6E9, 54, false}};
   long double x[8], w[8];
   gauss_legendre(8, x, w);
   for (const auto &k : cases) {
      SCOPED_TRACE(k.type->name);
      // The element has a kind but no nodes. The coupling does not depend on size or shape,
      // because the scales of the two factors cancel against the area, so the routine has to
      // manage without coordinates.
      _S_ELEMENT element{};
      element.type = k.type;
      double K[S_ELEMENT_BUFFER_SIZE];
      int    n = 0;
      s_element_matrix(&element, K, &n);
      ASSERT_EQ(n, k.count);
      const int b = k.type->no_nodes, no_edges = k.type->no_edges;
      // Edge by edge with the nodes running fastest, so entry (e, node) is at e * b + node.
      std::vector<double> truth(n, 0.0);
      for (int i = 0; i < 8; i++)
         for (int j = 0; j < 8; j++) {
            const double px = (double)(x[i] + 1) / 2, py = (double)(x[j] + 1) / 2;
            // square: s = 2x - 1; triangle: Duffy map (px, py (1 - px)).
            const double s = k.square ? 2 * px - 1 : px, t = k.square ? 2 * py - 1 : py * (1 - px);
            // The unit square has half the edge of the local one, so each derivative doubles. The
            // factor 2 * 2 = 4 then offsets the area, which is a quarter of the local square's.
            const double scale = k.square ? 2.0 : 1.0;   // d(local)/d(global)
            // Dividing by 4 maps both intervals from length 2 to length 1, and 1 - px is the
            // Jacobian of the triangle map.
            const double area = (double)(w[i] * w[j]) / 4 * (k.square ? 1.0 : 1 - px);
            double dN[9][2], W[12][2];
            k.type->local_gradients_fn(s, t, dN);
            k.type->local_edge_functions_fn(s, t, W);
            for (int e = 0; e < no_edges; e++)
               for (int node = 0; node < b; node++)
                  truth[e * b + node] += area * scale * scale *
                                         (W[e][0] * dN[node][1] - W[e][1] * dN[node][0]) / mu0;
         }
      // Some entries may vanish, so the tolerance is taken from the largest one and shared by all.
      double largest = 0;
      for (double v : truth) largest = std::max(largest, std::fabs(v));
      for (int i = 0; i < n; i++) EXPECT_NEAR(K[i], truth[i], 1e-12 * largest) << i;
      // The nodal functions sum to 1, so every edge row sums to 0.
      for (int e = 0; e < no_edges; e++) {
         double sum = 0;
         for (int node = 0; node < b; node++) sum += K[e * b + node];
         EXPECT_NEAR(sum, 0, 1e-12 * largest) << e;
      }
   }
}

}   // namespace
