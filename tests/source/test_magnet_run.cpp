// Permanent magnets through the real program on fixture P (one octant of a
// cube magnet in air, magnet_run_support.h): the field against the closed
// form of the uniformly magnetized prism and under refinement, the
// B-integration values on the axis, the distributions that describe the
// same magnetization giving the same load and field, the magnetization
// post file, and the thread count leaving B-integration alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "source/magnet_run_support.h"
#include "support/run_directory_support.h"

namespace {

const double B0 = 2 * MAGNETIZATION / 3;   // at the centre of the cube
const double MU0 = 1.2566370614359173e-6;

struct MAGNET_RESULT {
   bool                               done = false;
   std::vector<ELEMENT_B>             field;
   std::vector<std::array<double, 3>> B_integ;
   std::string                        load_vector, solutions, magnetization, magnetic, check;
};

std::vector<std::array<double, 3>> B_integ_rows(const std::string &listing, int no_points) {
   std::vector<std::array<double, 3>> rows;
   const size_t table = listing.find("|B| \n", listing.find("B by v_element integration (T)"));
   if (table == std::string::npos) return rows;
   std::istringstream in(listing.substr(table + 5));
   for (int p = 0; p < no_points; p++) {
      double n, x, y, z, b[4];
      if (!(in >> n >> x >> y >> z >> b[0] >> b[1] >> b[2] >> b[3])) break;
      rows.push_back({b[0], b[1], b[2]});
   }
   return rows;
}

// `record`: the record of "solutions" whose field is read (a transient
// run's first is its initial state).
MAGNET_RESULT run_magnet(const MAGNET_RUN_CARDS &cards, bool read_field = true, int record = 0) {
   MAGNET_RESULT    result;
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), magnet_run_input(cards));
   const std::string failure = run_program(dir.path());
   result.check = read_whole_file(dir.file("check"));
   result.done = failure.empty();
   EXPECT_EQ(failure, "") << result.check.substr(result.check.size() > 2000 ? result.check.size() - 2000 : 0);
   if (!result.done) return result;
   result.load_vector = read_whole_file(dir.file("load_vector"));
   result.solutions = read_whole_file(dir.file("solutions"));
   int no_points = 0;
   for (char c : cards.B_integ_points) no_points += c == '\n';
   result.B_integ = B_integ_rows(read_whole_file(dir.file("output")), no_points);
   if (cards.magnetization_post != 0) {
      result.magnetization = read_whole_file(dir.file("magnetization"));
      result.magnetic = read_whole_file(dir.file("magnetic"));
   }
   if (read_field) {
      std::string failure;
      result.field = total_region_B(dir.path(), &failure, record);
      EXPECT_EQ(failure, "");
   }
   return result;
}

double norm(const std::array<double, 3> &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The first two layers of air cells of the coarse octant, beyond the magnet.
double near_region_half_width() {
   const double q = std::pow(6.5536, 0.25);
   const double first = (AIR_END - MAGNET_HALF) / (1 + q + q * q + q * q * q + q * q * q * q);
   return MAGNET_HALF + first * (1 + q);
}

// The grid planes of one axis of the octant: uniform in the magnet, then
// air cells growing by the factor of the DIVISION_RATIO card.
std::vector<double> grid_planes(const MAGNET_RUN_CARDS &c) {
   std::vector<double> planes;
   for (int k = 0; k <= c.magnet_cells; k++) planes.push_back(MAGNET_HALF * k / c.magnet_cells);
   const double q = std::pow(6.5536, 1.0 / 4.0 * 5.0 / c.air_cells);
   double       sum = 0.0, size = 1.0;
   for (int k = 0; k < c.air_cells; k++, size *= q) sum += size;
   size = (AIR_END - MAGNET_HALF) / sum;
   for (int k = 0; k < c.air_cells; k++, size *= q) planes.push_back(planes.back() + size);
   return planes;
}

// A grid cell of the octant: its bounds along each axis.
struct _CELL {
   double lower[3], upper[3];
   double volume() const {
      return (upper[0] - lower[0]) * (upper[1] - lower[1]) * (upper[2] - lower[2]);
   }
};

_CELL cell_of(const std::vector<double> &planes, const double *centre) {
   _CELL cell;
   for (int a = 0; a < 3; a++) {
      const size_t k = (size_t)(std::upper_bound(planes.begin(), planes.end(), centre[a]) - planes.begin());
      cell.lower[a] = planes[k - 1], cell.upper[a] = planes[k];
   }
   return cell;
}

// The mean of the closed form over a grid cell, by a 4-point Gauss rule
// along each axis: the element-centre B of the lowest order is a cell mean,
// and next to the magnet's edges, where Bx and By grow as the logarithm of
// the distance, the field at the centre is not.
std::array<double, 3> cell_mean_truth(const _CELL &cell) {
   const double x[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
   const double w[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
   std::array<double, 3> mean = {0, 0, 0};
   for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++)
         for (int k = 0; k < 4; k++) {
            const int at[3] = {i, j, k};
            double    r[3];
            for (int a = 0; a < 3; a++)
               r[a] = 0.5 * (cell.lower[a] + cell.upper[a]) + 0.5 * (cell.upper[a] - cell.lower[a]) * x[at[a]];
            const std::array<double, 3> B = prism_B(MAGNETIZATION, MAGNET_HALF, MAGNET_HALF, MAGNET_HALF, r);
            for (size_t c = 0; c < 3; c++) mean[c] += w[i] * w[j] * w[k] / 8 * B[c];
         }
   return mean;
}

struct _FIELD_ERROR {
   double rms;                   // volume-weighted, T
   double largest;               // T
   double largest_off_the_edges; // T, over the cells a coarse cell or more from the magnet's edges
};

// A cell that reaches within `reach` of an edge of the magnet (the octant
// holds only the edges on its upper faces), in the box metric. Next to an
// edge Bx and By grow as the logarithm of the distance: the field there has
// the same shape at every scale, so its cell error stays whatever the mesh.
bool near_an_edge_of_the_magnet(const _CELL &cell, double reach) {
   int near_a_face = 0;
   for (int a = 0; a < 3; a++) {
      if (cell.lower[a] >= MAGNET_HALF + reach) return false;
      if (cell.upper[a] > MAGNET_HALF - reach) near_a_face++;
   }
   return near_a_face >= 2;
}

// The miss of the element-centre B against the cell mean of the closed
// form over the magnet and the first air layers.
_FIELD_ERROR centre_error(const std::vector<ELEMENT_B> &field, const MAGNET_RUN_CARDS &cards) {
   const double              coarse_cell = MAGNET_HALF / MAGNET_RUN_CARDS().magnet_cells * (1 - 1e-9);
   const double              near = near_region_half_width();
   const std::vector<double> planes = grid_planes(cards);
   double                    square_sum = 0.0, total_volume = 0.0, largest = 0.0, off_the_edges = 0.0;
   for (const ELEMENT_B &e : field) {
      const double *c = e.centre.data();
      if (std::max({c[0], c[1], c[2]}) > near) continue;
      const _CELL                 cell = cell_of(planes, c);
      const std::array<double, 3> truth = cell_mean_truth(cell);
      const double miss = norm({e.B[0] - truth[0], e.B[1] - truth[1], e.B[2] - truth[2]});
      square_sum += miss * miss * cell.volume();
      total_volume += cell.volume();
      largest = std::max(largest, miss);
      if (!near_an_edge_of_the_magnet(cell, coarse_cell)) off_the_edges = std::max(off_the_edges, miss);
   }
   EXPECT_GT(total_volume, 0.0);
   return {std::sqrt(square_sum / total_volume), largest, off_the_edges};
}

// ---- the truth

// mu0 H of a charged face by the midpoint rule, for the closed form's
// components off the axis.
void face_field_by_quadrature(double sigma, double a, double z0, const double r[3], double out[3]) {
   const int    n = 400;
   const double h = 2 * a / n;
   out[0] = out[1] = out[2] = 0.0;
   for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
         const double d[3] = {r[0] - (-a + (i + 0.5) * h), r[1] - (-a + (j + 0.5) * h), r[2] - z0};
         const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
         for (int c = 0; c < 3; c++) out[c] += sigma / (4 * M_PI) * d[c] / (R * R * R) * h * h;
      }
}

TEST(MagnetRun, ClosedFormOfThePrismMeetsTheAxisFormAndTheFaceIntegrals) {
   const double a = MAGNET_HALF;
   const double origin[3] = {0.0, 0.0, 0.0};
   EXPECT_NEAR(prism_B(MAGNETIZATION, a, a, a, origin)[2], B0, 1e-12);
   for (double z : {0.0, 0.02, 0.05, 0.06, 0.12, 0.2}) {
      const double r[3] = {0.0, 0.0, z};
      EXPECT_NEAR(prism_B(MAGNETIZATION, a, a, a, r)[2], cube_axis_Bz(MAGNETIZATION, a, z), 1e-12) << z;
   }
   for (const auto &p : std::vector<std::array<double, 3>>{{0.05, 0.02, 0.03}, {0.01, 0.06, 0.07}}) {
      double top[3], bottom[3];
      face_field_by_quadrature(MAGNETIZATION, a, a, p.data(), top);
      face_field_by_quadrature(-MAGNETIZATION, a, -a, p.data(), bottom);
      const std::array<double, 3> B = prism_B(MAGNETIZATION, a, a, a, p.data());
      for (int c = 0; c < 3; c++) EXPECT_NEAR(B[(size_t)c], top[c] + bottom[c], 1e-4) << c;
   }
}

// ---- the field

// The error over the magnet and the first air layers: its mean, and its
// largest outside the coarse cells along the magnet's edges. There the field
// is singular and looks alike at every scale, so the miss of the cells next
// to an edge does not shrink with them; it is recorded, not bounded.
TEST(MagnetRun, FieldOfTheMagnetMeetsTheClosedFormAndConvergesUnderRefinement) {
   MAGNET_RUN_CARDS cards;
   cards.magnet = uniform_magnet(0, 0, MAGNETIZATION);
   const MAGNET_RESULT    coarse = run_magnet(cards);
   const MAGNET_RUN_CARDS coarse_cards = cards;
   cards.magnet_cells *= 2;
   cards.air_cells *= 2;
   const MAGNET_RESULT fine = run_magnet(cards);
   ASSERT_TRUE(coarse.done && fine.done);
   const _FIELD_ERROR coarse_error = centre_error(coarse.field, coarse_cards);
   const _FIELD_ERROR fine_error = centre_error(fine.field, cards);
   RecordProperty("coarse_rms_of_B0", std::to_string(coarse_error.rms / B0));
   RecordProperty("fine_rms_of_B0", std::to_string(fine_error.rms / B0));
   RecordProperty("coarse_largest_of_B0", std::to_string(coarse_error.largest / B0));
   RecordProperty("fine_largest_of_B0", std::to_string(fine_error.largest / B0));
   RecordProperty("coarse_off_edges_of_B0", std::to_string(coarse_error.largest_off_the_edges / B0));
   RecordProperty("fine_off_edges_of_B0", std::to_string(fine_error.largest_off_the_edges / B0));
   EXPECT_LE(coarse_error.rms, 0.03 * B0);
   EXPECT_LE(fine_error.rms, 0.6 * coarse_error.rms);
   EXPECT_LE(coarse_error.largest_off_the_edges, 0.03 * B0);
   EXPECT_LE(fine_error.largest_off_the_edges, 0.6 * coarse_error.largest_off_the_edges);
}

// The dipoles of the magnet's Gauss points carry S = B - mu0 H = M exactly.
TEST(MagnetRun, BIntegrationOnTheAxisMeetsTheClosedForm) {
   MAGNET_RUN_CARDS cards;
   cards.magnet = uniform_magnet(0, 0, MAGNETIZATION);
   const std::vector<double> heights = {0.06, 0.08, 0.12, 0.2};
   for (double z : heights) cards.B_integ_points += "0 0 " + std::to_string(z) + "\n";
   const MAGNET_RESULT run = run_magnet(cards, false);
   ASSERT_TRUE(run.done);
   ASSERT_EQ(run.B_integ.size(), heights.size());
   for (size_t p = 0; p < heights.size(); p++) {
      EXPECT_NEAR(run.B_integ[p][2], cube_axis_Bz(MAGNETIZATION, MAGNET_HALF, heights[p]), 2e-3)
          << heights[p];
      EXPECT_NEAR(run.B_integ[p][0], 0.0, 1e-9);
      EXPECT_NEAR(run.B_integ[p][1], 0.0, 1e-9);
   }
}

TEST(MagnetRun, BIntegrationIsTheSameOnOneAndOnManyThreads) {
   MAGNET_RUN_CARDS cards;
   cards.magnet = uniform_magnet(0, 0, MAGNETIZATION);
   cards.B_integ_points = "0 0 0.06\n0.05 0.03 0.02\n-0.1 0.07 0.09\n0.02 -0.2 -0.05\n";
   const MAGNET_RESULT one = run_magnet(cards, false);
   cards.parallel = 8;
   const MAGNET_RESULT many = run_magnet(cards, false);
   ASSERT_TRUE(one.done && many.done);
   ASSERT_EQ(one.B_integ.size(), 4u);
   ASSERT_EQ(many.B_integ.size(), 4u);
   for (size_t p = 0; p < 4; p++)
      for (size_t c = 0; c < 3; c++)
         EXPECT_NEAR(many.B_integ[p][c], one.B_integ[p][c], 1e-12 * norm(one.B_integ[p])) << p;
}

// With no conductor every step is the static field at the step's
// amplitude: t = 1 s gives the static run's field, t = 2 s twice it.
TEST(MagnetRun, TransientStepsFollowTheAmplitude) {
   MAGNET_RUN_CARDS cards;
   cards.magnet = uniform_magnet(0, 0, MAGNETIZATION);
   const MAGNET_RESULT static_run = run_magnet(cards);
   cards.transient = true;
   const MAGNET_RESULT first = run_magnet(cards, true, 1), second = run_magnet(cards, true, 2);
   ASSERT_TRUE(static_run.done && first.done && second.done);
   ASSERT_EQ(first.field.size(), static_run.field.size());
   ASSERT_EQ(second.field.size(), static_run.field.size());
   for (size_t k = 0; k < static_run.field.size(); k++)
      for (size_t c = 0; c < 3; c++) {
         EXPECT_NEAR(first.field[k].B[c], static_run.field[k].B[c], 1e-9) << k;
         EXPECT_NEAR(second.field[k].B[c], 2 * static_run.field[k].B[c], 1e-9) << k;
      }
}

// ---- one magnetization, several descriptions

std::string per_element_magnet(int no_elements) {
   std::ostringstream s;
   s << "MAGNET 1 1 " << no_elements << " 1\n* MAT_ID * COORD_ID *\n1 0\n* ELEM_ID * MX * MY * MZ *\n";
   for (int k = 1; k <= no_elements; k++) s << k << " 0 0 " << MAGNETIZATION << "\n";
   return s.str();
}

std::string formula_magnet(const std::string &mx, const std::string &my, const std::string &mz,
                           int coord_id) {
   return "MAGNET 1 1 1 3\n* FUNCTION MX(x,y,z) *\nMX(x,y,z) = " + mx +
          ";;\n* FUNCTION MY(x,y,z) *\nMY(x,y,z) = " + my + ";;\n* FUNCTION MZ(x,y,z) *\nMZ(x,y,z) = " +
          mz + ";;\n* MAT_ID * COORD_ID *\n1 " + std::to_string(coord_id) + "\n";
}

// Every element of the block mesh has a row; those of the air are passed by.
TEST(MagnetRun, PerElementAndFormulaRegionsGiveTheLoadAndFieldOfThePerMaterialOne) {
   MAGNET_RUN_CARDS cards;
   cards.magnet = uniform_magnet(0, 0, MAGNETIZATION);
   const MAGNET_RESULT material = run_magnet(cards, false);
   cards.magnet = per_element_magnet(9 * 9 * 9);
   const MAGNET_RESULT element = run_magnet(cards, false);
   cards.magnet = formula_magnet("0", "0", "1.2", 0);
   const MAGNET_RESULT formula = run_magnet(cards, false);
   ASSERT_TRUE(material.done && element.done && formula.done);
   ASSERT_FALSE(material.load_vector.empty());
   EXPECT_TRUE(element.load_vector == material.load_vector);
   EXPECT_TRUE(formula.load_vector == material.load_vector);
   EXPECT_TRUE(element.solutions == material.solutions);
   EXPECT_TRUE(formula.solutions == material.solutions);
}

std::string harmonic_magnet(double angle, int coord_id) {
   std::ostringstream s;
   s << "MAGNET 1 1 1 2\n* NO_ORDERS * NO_POLES * ANGLE *\n1 4 " << angle
     << "\n* ORDER_NO * AMPLITUDE *\n1 1\n* MAT_ID * COORD_ID * MX * MY * MZ *\n1 " << coord_id << " "
     << MAGNETIZATION << " 0 0\n";
   return s.str();
}

double largest_B_difference(const MAGNET_RESULT &a, const MAGNET_RESULT &b, double *largest_B) {
   EXPECT_EQ(a.field.size(), b.field.size());
   double worst = 0.0;
   *largest_B = 0.0;
   for (size_t k = 0; k < std::min(a.field.size(), b.field.size()); k++) {
      const std::array<double, 3> d = {a.field[k].B[0] - b.field[k].B[0], a.field[k].B[1] - b.field[k].B[1],
                                       a.field[k].B[2] - b.field[k].B[2]};
      worst = std::max(worst, norm(d));
      *largest_B = std::max(*largest_B, norm(a.field[k].B));
   }
   return worst;
}

// Four poles: M = sin(2 (t - angle)) (1.2, 0, 0), t the angle of the
// element centre about z; in the cylindrical frame the vector is radial.
TEST(MagnetRun, HarmonicRegionsMeetTheirFormulaInTheGlobalAndInACylindricalFrame) {
   const char *cylinder = "COORDINATE 1\n3 2 0 0 0\n1 0 0\n0 0 1\n";
   for (int coord_id : {0, 3})
      for (double angle : {0.0, 30.0}) {
         SCOPED_TRACE("COORD_ID " + std::to_string(coord_id) + " ANGLE " + std::to_string(angle));
         MAGNET_RUN_CARDS cards;
         cards.coordinates = coord_id == 0 ? "COORDINATE 0\n" : cylinder;
         cards.magnet = harmonic_magnet(angle, coord_id);
         const MAGNET_RESULT harmonic = run_magnet(cards);
         char alpha[32];
         snprintf(alpha, sizeof alpha, "%.17g", angle * M_PI / 180);
         const std::string theta = coord_id == 0 ? "atan2(y,x)" : "y";
         cards.magnet = formula_magnet("1.2*sin(2*(" + theta + "-" + alpha + "))", "0", "0", coord_id);
         const MAGNET_RESULT formula = run_magnet(cards);
         ASSERT_TRUE(harmonic.done && formula.done);
         double       largest = 0.0;
         const double difference = largest_B_difference(harmonic, formula, &largest);
         EXPECT_GT(largest, 0.01);
         EXPECT_LE(difference, 1e-10 * largest);
      }
}

// ---- the magnetization post file

// The air is a second region of M = 0, so that its elements are written
// too. MAGNETIZATION 1 gives B - mu0 H = M, -1 gives H with
// B = mu0 H + M against the element B of the "magnetic" file, 3 the energy
// terms of a linear law, each B.H / 2, and 4 nothing.
TEST(MagnetRun, MagnetizationPostFileOfEachSetting) {
   MAGNET_RUN_CARDS cards;
   cards.magnet = "MAGNET 1 1 2 0\n1 0 0 0 1.2\n2 0 0 0 0\n";
   cards.magnetization_post = 1;
   const MAGNET_RESULT magnetization = run_magnet(cards, false);
   cards.magnetization_post = -1;
   const MAGNET_RESULT field = run_magnet(cards, false);
   cards.magnetization_post = 3;
   const MAGNET_RESULT energy = run_magnet(cards, false);
   ASSERT_TRUE(magnetization.done && field.done && energy.done);
   const auto M = block_records(magnetization.magnetization, "EVAL   5");
   const auto H = block_records(field.magnetization, "EVAL   5");
   const auto W = block_records(energy.magnetization, "EVAL   5");
   const auto B = block_records(field.magnetic, "EVAL   3");
   ASSERT_EQ(M.size(), 729u);   // every element
   ASSERT_EQ(H.size(), 729u);
   ASSERT_EQ(W.size(), 729u);
   int in_magnet = 0;
   for (const auto &[id, m] : M) {
      ASSERT_GE(m.size(), 3u);
      const bool   magnet = m[2] > 0.6;
      const double Mz = magnet ? MAGNETIZATION : 0.0;
      in_magnet += magnet;
      EXPECT_NEAR(m[0], 0.0, 1e-9) << id;
      EXPECT_NEAR(m[1], 0.0, 1e-9) << id;
      EXPECT_NEAR(m[2], Mz, 1e-9) << id;
      const std::vector<double> &h = H.at(id), &b = B.at(id), &w = W.at(id);
      for (size_t c = 0; c < 3; c++) EXPECT_NEAR(MU0 * h[c] + (c == 2 ? Mz : 0.0), b[c], 1e-9) << id;
      const double half_BH = 0.5 * (b[0] * h[0] + b[1] * h[1] + b[2] * h[2]);
      // The post file keeps nine digits.
      for (size_t c = 0; c < 3; c++) EXPECT_NEAR(w[c], half_BH, 1e-7 * std::fabs(half_BH) + 1e-9) << id;
   }
   EXPECT_EQ(in_magnet, 64);   // the magnet's elements of the octant
   // MAGNETIZATION 2: the linear magnet's remanence is B - mu H = M; the
   // air's is 0, so its elements are left out.
   cards.magnetization_post = 2;
   const MAGNET_RESULT demagnetization = run_magnet(cards, false);
   ASSERT_TRUE(demagnetization.done);
   const auto D = block_records(demagnetization.magnetization, "EVAL   5");
   ASSERT_EQ(D.size(), 64u);
   for (const auto &[id, d] : D) {
      const std::vector<double> &h = H.at(id), &b = B.at(id);
      EXPECT_NEAR(d[0], 1.0 - b[2] / MAGNETIZATION, 1e-7) << id;
      EXPECT_NEAR(d[1], -b[2] / (MU0 * h[2]), 1e-6 * std::fabs(d[1])) << id;
      EXPECT_EQ(d[2], 0.0) << id;
   }
   // MAGNETIZATION 4: a linear law has no differential reluctivity to give;
   // every element is written with 0, 0, 0 and its magnitude 0.
   cards.magnetization_post = 4;
   const MAGNET_RESULT reluctivity = run_magnet(cards, false);
   ASSERT_TRUE(reluctivity.done);
   const auto R = block_records(reluctivity.magnetization, "EVAL   5");
   ASSERT_EQ(R.size(), 729u);
   for (const auto &[id, r] : R) EXPECT_EQ(r, std::vector<double>(4, 0.0)) << id;
}

}   // namespace
