// material/play_hysteresis.cpp
// The play hysterons and the model's evaluations. Vectors carry the model's
// d components; tangents are 3 x 3 arrays of which the leading d x d block
// is used. Nothing here allocates once the workspaces are made.
#include "material/play_hysteresis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Multiplying by 1.0 leaves a double as it is, so the comparisons in tableSlope and the moving
// tests are exact. The two-lane tangent compares with plain one instead, so a different value here
// would break its agreement with the scalar forms.
constexpr double HIGH = 1.0;   // the moving test and the abscissa comparisons
constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;

// Zeros with a cache line of spare capacity behind them.
std::vector<double> padded_zeros(size_t n) {
   // The reserve comes before the assign so that filling the n zeros does not reallocate. With
   // 8-byte doubles the spare room is 8 entries, which keeps the next heap block off the last
   // cache line of these states. The size stays n.
   std::vector<double> v;
   v.reserve(n + 64 / sizeof(double));
   v.assign(n, 0.0);
   return v;
}

double squared(const double *v, int d) {
   double s = 0.0;
   for (int a = 0; a < d; a++) s += v[a] * v[a];
   return s;
}

double norm(const double *v, int d) { return std::sqrt(squared(v, d)); }

// True when sqrt(length2) * inverse is surely at most 1, so that
// max(1, sqrt(length2) * inverse) is 1 without the root: the margin lies far
// above the roundings of either form. False for any non-finite value.
bool surelyInside(double length2, double inverse) {
   // Squares are compared, so no root is needed: length 0.5 with inverse 1 gives 0.25 and passes.
   // A value between 1 - 1e-9 and 1 fails here, and the caller's slower form then still arrives at
   // the factor 1.
   return length2 * inverse * inverse < 1.0 - 1e-9;
}

// 1 / max(1, x), without the division when x is at most 1 (a NaN gives 1 in both).
double shrink(double x) { return x > 1.0 ? 1.0 / x : 1.0; }

// The pull-back factor c1 = 1 / max(1, |p| / R) of a state with |p|^2 = norm2.
template <typename H>
double pullBack(const H &h, double norm2) {
   // With a range of 0.8 and a state of norm 1.0 the quotient is 1.25 and the factor 0.8, which
   // brings the state back onto the range. The stored state itself is not clamped; the factor is
   // worked out afresh at the next step.
   return surelyInside(norm2, h.invRange) ? 1.0 : shrink(std::sqrt(norm2) * h.invRange);
}

#if defined(__SSE2__)
// One step of two planar hysterons of non-zero width, states (x0, y0, x1,
// y1) at p, side by side in the lanes of the processor's vectors. Every
// lane does what the one-hysteron step does, to the bit: 1 / max(x, 1) of
// the vector maximum is 1 for x <= 1 or NaN, as both scalar forms give, and
// a pull-back or drag surely inside gives 1 either way.
void playPair2d(const PlayHysteron &h0, const PlayHysteron &h1, double *p, const double *X) {
   const __m128d one = _mm_set1_pd(1.0);
   const __m128d first = _mm_loadu_pd(p), second = _mm_loadu_pd(p + 2);
   // The states are stored as x0, y0, x1, y1. Unpacking gathers x0 and x1 in one vector and y0 and
   // y1 in the other, so lane 0 belongs to h0 and lane 1 to h1 from here on.
   const __m128d px = _mm_unpacklo_pd(first, second), py = _mm_unpackhi_pd(first, second);
   // _mm_set_pd takes the upper lane first, hence h1 before h0.
   const __m128d invRange = _mm_set_pd(h1.invRange, h0.invRange);
   const __m128d invZeta = _mm_set_pd(h1.invZeta, h0.invZeta);
   const __m128d x = _mm_set1_pd(X[0]), y = _mm_set1_pd(X[1]);
   const __m128d norm2 = _mm_add_pd(_mm_mul_pd(px, px), _mm_mul_pd(py, py));
   // The operand order matters: the processor's maximum returns its second operand when either is
   // NaN, so one has to stand second for a NaN to give the factor 1.
   const __m128d c1 = _mm_div_pd(one, _mm_max_pd(_mm_mul_pd(_mm_sqrt_pd(norm2), invRange), one));
   const __m128d dx = _mm_sub_pd(x, _mm_mul_pd(c1, px)), dy = _mm_sub_pd(y, _mm_mul_pd(c1, py));
   const __m128d length2 = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
   const __m128d c2 = _mm_div_pd(one, _mm_max_pd(_mm_mul_pd(_mm_sqrt_pd(length2), invZeta), one));
   const __m128d qx = _mm_sub_pd(x, _mm_mul_pd(c2, dx)), qy = _mm_sub_pd(y, _mm_mul_pd(c2, dy));
   // The lanes are interleaved back into the x0, y0, x1, y1 order that the scalar functions read.
   _mm_storeu_pd(p, _mm_unpacklo_pd(qx, qy));
   _mm_storeu_pd(p + 2, _mm_unpackhi_pd(qx, qy));
}

double lane(__m128d v, int k) {
   alignas(16) double x[2];
   _mm_store_pd(x, v);
   return x[k];
}

// The mask must have its lanes fully set or fully clear, as the compare intrinsics give. Since
// this works on bits, a NaN or infinity in the lane not chosen leaves no trace in the result.
__m128d select(__m128d mask, __m128d yes, __m128d no) {
   return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

// The output and the tangent of two planar hysterons of non-zero width from
// one table, states at p, next input X, added to F and D in the order of
// the hysterons: each lane does the one-hysteron arithmetic to the bit (a
// hysteron moves when |delta| / zeta > 1, which the sure-inside test only
// decides sooner).
void addOutputAndTangentPair2d(const PlayHysteron &h0, const PlayHysteron &h1, int table,
                               const double *p, const double *X, double *F, double (*D)[3]) {
   const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd();
   const __m128d first = _mm_loadu_pd(p), second = _mm_loadu_pd(p + 2);
   const __m128d px = _mm_unpacklo_pd(first, second), py = _mm_unpackhi_pd(first, second);
   const __m128d r = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(px, px), _mm_mul_pd(py, py)));
   const double  r0 = lane(r, 0), r1 = lane(r, 1);
   const __m128d v = _mm_set_pd(h1.tableValue(table, r1), h0.tableValue(table, r0));
   // At r = 0 the quotient is not finite; the mask turns that lane into zero, the same result as
   // the scalar test on MINIMUM.
   const __m128d scale =
       _mm_and_pd(_mm_cmpgt_pd(r, _mm_set1_pd(ConstantParameter::MINIMUM)), _mm_div_pd(v, r));
   const __m128d fx = _mm_mul_pd(px, scale), fy = _mm_mul_pd(py, scale);
   // Lane 0 is added before lane 1 in separate additions. Adding their sum at once could round
   // differently from the one-hysteron loop.
   F[0] += lane(fx, 0), F[1] += lane(fy, 0);
   F[0] += lane(fx, 1), F[1] += lane(fy, 1);
   const __m128d invRange = _mm_set_pd(h1.invRange, h0.invRange);
   const __m128d invZeta = _mm_set_pd(h1.invZeta, h0.invZeta);
   const __m128d c1 = _mm_div_pd(one, _mm_max_pd(_mm_mul_pd(r, invRange), one));
   const __m128d dx = _mm_sub_pd(_mm_set1_pd(X[0]), _mm_mul_pd(c1, px));
   const __m128d dy = _mm_sub_pd(_mm_set1_pd(X[1]), _mm_mul_pd(c1, py));
   const __m128d length = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
   // Bit 0 tells whether h0 moves and bit 1 whether h1 does. When neither is set the outputs are
   // already in F and D gets nothing, so the function can leave.
   const int     moving = _mm_movemask_pd(_mm_cmpgt_pd(_mm_mul_pd(length, invZeta), one));
   if (moving == 0) return;
   const __m128d length2 = _mm_mul_pd(length, length);
   // A lane that is not moving may divide by a zero length here. Its values are computed along
   // with the other lane's but are kept out of D by the test on the moving bits at the end.
   const __m128d f = _mm_div_pd(_mm_set_pd(h1.zeta, h0.zeta), _mm_mul_pd(length2, length));
   const __m128d M00 = _mm_sub_pd(one, _mm_mul_pd(f, _mm_sub_pd(length2, _mm_mul_pd(dx, dx))));
   // The zero minus zero form repeats the scalar off-diagonal arithmetic step by step. M is
   // symmetric, so M01 also serves as the entry of row 1, column 0 in the products below.
   const __m128d M01 = _mm_sub_pd(zero, _mm_mul_pd(f, _mm_sub_pd(zero, _mm_mul_pd(dx, dy))));
   const __m128d M11 = _mm_sub_pd(one, _mm_mul_pd(f, _mm_sub_pd(length2, _mm_mul_pd(dy, dy))));
   // The slope search runs for moving lanes alone; the 0.0 of the other lane never reaches D.
   const __m128d slope = _mm_set_pd(moving & 2 ? h1.tableSlope(table, r1) : 0.0,
                                    moving & 1 ? h0.tableSlope(table, r0) : 0.0);
   const __m128d r2 = _mm_mul_pd(r, r), r3 = _mm_mul_pd(r2, r);
   const __m128d rx = _mm_mul_pd(r, px), ry = _mm_mul_pd(r, py);
   // This is the derivative of p v / r with respect to p: the table slope acts along p and v / r
   // across it. A01 and A10 are equal on paper but are formed in different orders, as in the
   // scalar loop, so they may round apart.
   const __m128d A00 = _mm_div_pd(_mm_add_pd(_mm_mul_pd(_mm_mul_pd(rx, px), slope),
                                             _mm_mul_pd(v, _mm_sub_pd(r2, _mm_mul_pd(px, px)))), r3);
   const __m128d A01 = _mm_div_pd(_mm_add_pd(_mm_mul_pd(_mm_mul_pd(rx, py), slope),
                                             _mm_mul_pd(v, _mm_sub_pd(zero, _mm_mul_pd(px, py)))), r3);
   const __m128d A10 = _mm_div_pd(_mm_add_pd(_mm_mul_pd(_mm_mul_pd(ry, px), slope),
                                             _mm_mul_pd(v, _mm_sub_pd(zero, _mm_mul_pd(py, px)))), r3);
   const __m128d A11 = _mm_div_pd(_mm_add_pd(_mm_mul_pd(_mm_mul_pd(ry, py), slope),
                                             _mm_mul_pd(v, _mm_sub_pd(r2, _mm_mul_pd(py, py)))), r3);
   // Close to the origin the quotients by r3 lose their meaning, down to 0 / 0 at r = 0. Up to
   // half a width step the derivative is therefore taken as the slope times the identity.
   const __m128d small = _mm_cmple_pd(r, _mm_set_pd(0.5 * h1.widthStep, 0.5 * h0.widthStep));
   const __m128d a00 = select(small, slope, A00), a01 = select(small, zero, A01);
   const __m128d a10 = select(small, zero, A10), a11 = select(small, slope, A11);
   const __m128d sum[2][2] = {
       {_mm_add_pd(_mm_add_pd(zero, _mm_mul_pd(a00, M00)), _mm_mul_pd(a01, M01)),
        _mm_add_pd(_mm_add_pd(zero, _mm_mul_pd(a00, M01)), _mm_mul_pd(a01, M11))},
       {_mm_add_pd(_mm_add_pd(zero, _mm_mul_pd(a10, M00)), _mm_mul_pd(a11, M01)),
        _mm_add_pd(_mm_add_pd(zero, _mm_mul_pd(a10, M01)), _mm_mul_pd(a11, M11))}};
   // The lanes are added one after the other, h0 first, to keep the summation order of the scalar
   // loop.
   for (int k = 0; k < 2; k++)
      if (moving >> k & 1)
         for (int a = 0; a < 2; a++)
            for (int c = 0; c < 2; c++) D[a][c] += lane(sum[a][c], k);
}
#endif
}  // namespace

// A count of zero or less gives an empty table, for which lossRatio answers 1, so the correction
// leaves the output's size and direction in place. The x values have to be filled in ascending
// order for lossRatio's search.
LossData::LossData(int entries) {
   n = entries > 0 ? entries : 0;
   x.assign((size_t)n, 0.0);
   y.assign((size_t)n, 0.0);
}

// A curve can be sized once: a second call after a positive count reports an error, returns false
// and keeps the data. In scaleAnisotropic x is the abscissa, y the factor of component 0 and v the
// factor of component 1.
bool AnisoInitialCurves::InitialCurve::setNumberOfRows(int rows) {
   if (n != 0) {
      fputs("  Error : 既に初磁化曲線内のデータ数は設定されています．\n\n", stderr);
      return false;
   }
   n = rows > 0 ? rows : 0;
   x.assign((size_t)n, 0.0);
   y.assign((size_t)n, 0.0);
   v.assign((size_t)n, 0.0);
   return true;
}

// ---- hysterons -----------------------------------------------------------------------

[[gnu::always_inline]] inline double PlayHysteron::tableValue(int angle, double r) const {
   // k is the position of r on a uniform grid from -range to range, in rows. With 5 points and
   // range 1, halfIndex is 2 and r = 0.3 gives k = 2.6, so the value is interpolated between rows
   // 2 and 3. The grid only finds the segment; the interpolation uses the abscissas stored in the
   // rows.
   const int    m = numberOfPoints;
   const double k = (r * invRange + 1.0) * halfIndex;
   if (k < m - 1 && k >= 0.0) {
      const int     j = (int)k;
      const double *a = row(angle, j), *b = row(angle, j + 1);
      return ((r - a[0]) * b[1] + (b[0] - r) * a[1]) / (b[0] - a[0]);
   }
   // From the last row on, a hysteron of non-zero width holds its last value, while the zero-width
   // one continues in a straight line with the outer slope. This is how the model keeps a slope
   // beyond saturation.
   const double *last = row(angle, m - 1);
   return (r - last[0]) * (isZeroWidth ? outerSlope : 0.0) + last[1];
}

// The weight belongs to index0: 0.25 takes a quarter of its table and three quarters of the other.
// With equal indices the weight is not read, so a leftover value in the record does no harm.
[[gnu::always_inline]] inline double PlayHysteron::value(double r, const AngleDependentValues &a) const {
   const double g0 = tableValue(a.index0, r);
   if (a.index1 == a.index0) return g0;
   return a.weight * g0 + (1.0 - a.weight) * tableValue(a.index1, r);
}

// The first abscissa not below r, found from the segment the uniform grid
// gives and confirmed against the rows themselves (the bisection's answer
// on ascending rows).
[[gnu::always_inline]] inline double PlayHysteron::tableSlope(int angle, double r) const {
   const int    m = numberOfPoints;
   const double k = (r * invRange + 1.0) * halfIndex;
   // The start is capped at m before the cast, so a large r cannot overflow the int; j = m stands
   // for beyond the last row. A NaN starts at 0.
   int          j = k >= 0.0 ? (k < m ? (int)k : m) : 0;
   while (j > 0 && !(r > row(angle, j - 1)[0] * HIGH)) j--;
   while (j < m && r > row(angle, j)[0] * HIGH) j++;
   // At a knot the segment to its left decides: with rows at 0 and 0.5, r = 0.5 returns the slope
   // stored in the row at 0. Beyond the last abscissa the last row's slope is used, and at or
   // below the first the first row's.
   return row(angle, j > 0 ? j - 1 : 0)[2];
}

// ---- the model: construction -------------------------------------------------------

BaseModel::~BaseModel() {
   // The list is released iteratively: a long list must not nest destructors.
   while (next != nullptr) {
      // The next pointer is moved on before the node is deleted, and the node's own link is
      // cleared so that its destructor does not release the nodes still held here. The model owns
      // the list that follows it.
      BaseModel *rest = next;
      next = rest->next;
      rest->next = nullptr;
      delete rest;
   }
}

// Beyond the tables the material gains no more than vacuum does, so the slope is 1/mu0 from B to H
// and mu0 from H to B. Other pairings continue flat.
static double outer_slope_of(BaseModel::IoVariables io) {
   if (io == BaseModel::B_TO_H) return 1.0 / ConstantParameter::mu0;
   if (io == BaseModel::H_TO_B) return ConstantParameter::mu0;
   return 0.0;
}

template <typename T>
PlayModel<T>::PlayModel(int A, int d, IoVariables io, double xs, double fs, int n)
    : dimension(d), ioVariables(io), Xs(xs), Fs(fs), outerSlope(outer_slope_of(io)),
      numberOfHysterons(n), hysterons((size_t)(n > 0 ? n : 0)), dataAngles((size_t)(A > 0 ? A : 0)),
      numberOfAngles(A) {
   if (d < 1 || d > 3) fprintf(stderr, "  Error : dimension = %d が小さすぎか大きすぎます．\n\n", d);
   // The widths are 0, e, 2e and so on. For Xs = 2 and n = 4, e is 0.5; hysteron 1 has width 0.5,
   // range 1.5 and 4 points, at -1.5, -0.5, 0.5 and 1.5 on a uniform grid. The spacing is 2e in
   // each hysteron.
   const double e = Xs / n;
   double       zeta = 0.0;
   for (int i = 0; i < n; i++) {
      T &h = hysterons[(size_t)i];
      h.Xs = Xs;
      h.zeta = zeta;
      // This is infinite for the first hysteron, whose width is 0. The step and derivative
      // functions branch on isZeroWidth before they use it, and that order has to stay.
      h.invZeta = 1.0 / zeta;
      h.range = Xs - zeta;
      h.invRange = 1.0 / (Xs - zeta);
      h.outerSlope = outerSlope;
      h.widthStep = e;
      h.numberOfPoints = n + 1 - i;
      h.halfIndex = (h.numberOfPoints - 1) * 0.5;
      h.isZeroWidth = !(zeta > 0.0);
      h.numberOfAngles = A;
      // A row holds three numbers: abscissa, value and slope. There is one table per data angle,
      // and the zeros stand until the tables are filled.
      h.shapeTables.assign((size_t)A, std::vector<double>(3 * (size_t)h.numberOfPoints, 0.0));
      zeta += e;
   }
}

template <typename T>
void PlayModel<T>::setIoVariables(IoVariables io) {
   // restResponse keeps its answer between calls, and that answer depends on the model's settings.
   // The setters therefore begin with forgetRest; a new setter that affects the response at zero
   // input needs the same call.
   forgetRest();
   ioVariables = io;
   outerSlope = outer_slope_of(io);
}

template <typename T>
void PlayModel<T>::setBAtRotLoss0(double b) {
   forgetRest();
   // Zero means that no limit is given and selects the default upper limit; another value is
   // raised to Xs when it lies below it.
   BAtRotLoss0 = b == 0.0 ? ConstantParameter::UPPERLIMITDEFAULT : std::max(b, Xs);
}

template <typename T>
void PlayModel<T>::setNumberOfHysterons(int n) {
   forgetRest();
   // A smaller count keeps the narrowest hysterons, with the widths they were built with. The
   // others stay in storage, so the count can be raised again up to the number constructed; a
   // request outside that range is ignored.
   if (n >= 0 && n <= (int)hysterons.size()) numberOfHysterons = n;
}

template <typename T>
void PlayModel<T>::setRotLossDataPointer(LossData *data) {
   forgetRest();
   // The model takes ownership, so the caller must not delete the table, and a table set earlier
   // is released. The flag switches on the corrections of output and tangent.
   rotLossData.reset(data);
   isVectorIdentified = true;
}

template <typename T>
void PlayModel<T>::setAnisoCurvesPointer(AnisoInitialCurves *curves) {
   forgetRest();
   anisoCurves.reset(curves);
   hasAnisoCurves = true;
}

template <typename T>
void PlayModel<T>::setHysteronValues(int threads, int n, int d) {
   forgetRest();
   // At least one workspace is made. The old ones are dropped together with their states, so the
   // new ones start demagnetized, with n * d zeros. The evaluations index this list by thread
   // number without a check, so it must be made before them.
   const size_t count = (size_t)(threads > 0 ? threads : 1);
   const size_t nd = (size_t)n * (size_t)d;
   workspaces.clear();
   workspaces.reserve(count);
   for (size_t t = 0; t < count; t++) workspaces.push_back(PlayWorkspace{padded_zeros(nd)});
}

template <typename T>
void PlayModel<T>::setAngleDependentValues(int threads) {
   forgetRest();
   // The evaluations read this record even when the tables do not depend on the angle, so it is
   // needed for such models too.
   threadAngles.assign((size_t)(threads > 0 ? threads : 1), ThreadAngles{});
}

template <typename T>
void PlayModel<T>::setHysterons(int thread, const double *states) {
   std::vector<double> &s = workspaces[(size_t)thread].states;
   // The states lie hysteron after hysteron, d components each. The caller's array must hold the
   // active count times the dimension, and the workspace must have been made at least that large.
   std::copy(states, states + (size_t)numberOfHysterons * dimension, s.begin());
}

template <typename T>
void PlayModel<T>::getHysterons(int thread, double *states) const {
   const std::vector<double> &s = workspaces[(size_t)thread].states;
   std::copy(s.begin(), s.begin() + (long)numberOfHysterons * dimension, states);
}

// ---- angle dependence ----------------------------------------------------------------

template <typename T>
void PlayModel<T>::setAngleSpan() {
   forgetRest();
   // The data angles must be filled in, ascending and at least one, before this is called;
   // setAngIndexAndWeight folds directions with these three values.
   minDataAngle = dataAngles.front();
   maxDataAngle = dataAngles[(size_t)numberOfAngles - 1];
   angleSpan = maxDataAngle - minDataAngle;
}

// The result is in degrees, and opposite inputs share it: (1, -1) and (-1, 1) both give 180 - 45 =
// 135. The zero vector gives 0. In three dimensions the x and y components decide.
static double input_direction(const double *X, int d) {
   if (norm(X, d) == 0.0) return 0.0;
   if (X[0] == 0.0) return 90.0;
   if (X[1] == 0.0) return 0.0;
   if (X[0] * X[1] > 0.0) return std::atan(X[1] / X[0]) * 180.0 / PI;
   return 180.0 - std::atan(-X[1] / X[0]) * 180.0 / PI;
}

template <typename T>
void PlayModel<T>::setAngIndexAndWeight(const double *X, AngleDependentValues *record) const {
   double theta = input_direction(X, dimension);
   if (theta > maxDataAngle) {
      if (symMode == 0) {
         // The tables repeat with the span: for data from 0 to 90, a direction of 120 becomes 30.
         theta = std::fmod(theta, angleSpan) + minDataAngle;
      } else {
         // Here the tables are mirrored at the largest angle. For data from 0 to 90, 120 becomes
         // 180 - 120 = 60. For data from 0 to 45, 120 is first reduced by the double span of 90 to
         // 30, which needs no mirroring.
         if (theta > 2.0 * maxDataAngle) theta = std::fmod(theta, 2.0 * angleSpan) + minDataAngle;
         if (theta > maxDataAngle) theta = 2.0 * maxDataAngle - theta;
      }
   }
   const int A = numberOfAngles;
   int       i = 0;
   while (i < A - 1 && theta > dataAngles[(size_t)i + 1]) i++;
   const double alpha0 = dataAngles[(size_t)i];
   double       alpha1;
   if (i < A - 1) {
      record->index0 = i, record->index1 = i + 1;
      alpha1 = dataAngles[(size_t)i + 1];
   } else {
      record->index0 = A - 1, record->index1 = 0;
      alpha1 = dataAngles[0] + 180.0;
   }
   // Between 0 and 30 degrees a direction of 10 gives index0 the weight (30 - 10) / 30 = 2/3. With
   // one data angle both indices are 0 and the weight is 1. When two different indices have equal
   // angles the record's old weight stays, so the result can depend on the input before.
   if (record->index0 == record->index1) record->weight = 1.0;
   else if (alpha1 != alpha0) record->weight = (alpha1 - theta) / (alpha1 - alpha0);
}

template <typename T>
void PlayModel<T>::selectAngles(int thread, const double *X) {
   if (angDependent) setAngIndexAndWeight(X, &anglesOf(thread));
}

// ---- one hysteron --------------------------------------------------------------------

template <typename T>
inline void PlayModel<T>::playStep(int i, PlayWorkspace &w, const double *X) const {
   const T &h = hysterons[(size_t)i];
   // The states are strided by the hysteron type's own dimension here but by the model's dimension
   // in setHysterons, so the two must agree.
   constexpr int d = T::DIM;
   double   *p = &w.states[(size_t)i * d];
   // A hysteron without width has no play: its state is the input itself, whatever it was before.
   if (h.isZeroWidth) {
      for (int a = 0; a < d; a++) p[a] = X[a];
      return;
   }
   const double c1 = pullBack(h, squared(p, d));
   double       delta[3];
   for (int a = 0; a < d; a++) delta[a] = X[a] - c1 * p[a];
   const double length2 = squared(delta, d);
   // Most hysterons stay inside their play: no root and no division for them.
   const double c2 = surelyInside(length2, h.invZeta) ? 1.0 : 1.0 / std::max(1.0, std::sqrt(length2) * h.invZeta);
   // While the input stays within zeta of the pulled-back state, c2 is 1 and the state stays
   // there. Otherwise it is dragged along: with zeta 0.2 and a distance of 0.5, c2 is 1 / 2.5 =
   // 0.4, and the new state lies 0.4 * 0.5 = 0.2 from X.
   for (int a = 0; a < d; a++) p[a] = X[a] - c2 * delta[a];
}

// Two planar hysterons at a time where the processor has two-lane vectors:
// the sub-steps spend most of their time here.
template <typename T>
void PlayModel<T>::playSteps(PlayWorkspace &w, const double *X) const {
   int i = 0;
#if defined(__SSE2__)
   if constexpr (T::DIM == 2)
      for (; i + 1 < numberOfHysterons; i += 2) {
         const T &h0 = hysterons[(size_t)i], &h1 = hysterons[(size_t)i + 1];
         // The zero-width hysteron comes first, so it and its neighbour take the scalar path; the
         // vector step would otherwise use an infinite inverse width. A hysteron's step reads no
         // other state, so pairing does not change the result.
         if (h0.isZeroWidth || h1.isZeroWidth) {
            playStep(i, w, X);
            playStep(i + 1, w, X);
         } else {
            playPair2d(h0, h1, &w.states[2 * (size_t)i], X);
         }
      }
#endif
   // This finishes an odd last hysteron, or does the whole list where no pairs are taken.
   for (; i < numberOfHysterons; i++) playStep(i, w, X);
}

template <typename T>
[[gnu::always_inline]] inline double PlayModel<T>::stateNorm(int i, const PlayWorkspace &w) const {
   return norm(&w.states[(size_t)i * T::DIM], T::DIM);
}

// F_i = p v / r from the state's norm r and its shape value v.
template <typename T>
[[gnu::always_inline]] inline void PlayModel<T>::addOutput(int i, PlayWorkspace &w, double r, double v, double *F) const {
   constexpr int     d = T::DIM;
   const double *p = &w.states[(size_t)i * d];
   // A state at the origin has no direction, so it gives no output and the division is avoided. F
   // is added to; the caller clears it first.
   const double  scale = r > ConstantParameter::MINIMUM ? v / r : 0.0;
   for (int a = 0; a < d; a++) F[a] += p[a] * scale;
}

template <typename T>
void PlayModel<T>::addOutput(int i, PlayWorkspace &w, const AngleDependentValues &angles,
                             double *F) const {
   const double r = stateNorm(i, w);
   const double v = r > ConstantParameter::MINIMUM ? hysterons[(size_t)i].value(r, angles) : 0.0;
   addOutput(i, w, r, v, F);
}

// M (d x d, by rows) = dp_i/dX at the current state for an input at X;
// false, with M left alone, when the input lies inside the hysteron's play:
// then the hysteron adds nothing to D.
template <typename T>
[[gnu::always_inline]] inline bool PlayModel<T>::playDerivative(int i, const PlayWorkspace &w, const double *X, double *M) const {
   const T      &h = hysterons[(size_t)i];
   constexpr int d = T::DIM;
   const double *p = &w.states[(size_t)i * d];
   const auto    identity = [&] {
      for (int a = 0; a < d; a++)
         for (int c = 0; c < d; c++) M[a * d + c] = a == c ? 1.0 : 0.0;
   };
   if (h.isZeroWidth) {
      identity();
      return true;
   }
   // The same pull-back and distance as in playStep are formed, but the state is only read. The
   // tangent is that of a step about to be made to X from the current state.
   const double c1 = pullBack(h, squared(p, d));
   double       delta[3];
   for (int a = 0; a < d; a++) delta[a] = X[a] - c1 * p[a];
   const double length2 = squared(delta, d);
   if (!surelyInside(length2, h.invZeta)) {
      const double length = std::sqrt(length2);
      if (std::max(1.0, length * h.invZeta) > HIGH) {
         identity();
         // M is the identity less zeta / L^3 times (L^2 I - delta delta^T). With delta = (0.4, 0)
         // and zeta = 0.2, f is 3.125 and M is diag(1, 0.5): the state follows the input fully
         // along the drag but by 1 - zeta / L across it.
         const double f = h.zeta / (length * length * length);
         for (int a = 0; a < d; a++)
            for (int c = 0; c < d; c++)
               M[a * d + c] -= f * ((a == c ? length * length : 0.0) - delta[a] * delta[c]);
         return true;
      }
   }
   return false;
}

// dF_i/dX = (dF_i/dp) M at the current state, for an input at X.
template <typename T>
void PlayModel<T>::addTangent(int i, PlayWorkspace &w, const AngleDependentValues &angles,
                              const double *X, double (*D)[3]) const {
   double M[T::DIM * T::DIM];
   // An input inside the play leaves before the table lookups, since its contribution is zero.
   if (!playDerivative(i, w, X, M)) return;
   const double r = stateNorm(i, w);
   addMovingTangent(i, w, angles, r, hysterons[(size_t)i].value(r, angles), M, D);
}

// (dF_i/dp) M added to D, with the play derivative M, the state's norm r
// and its shape value v.
template <typename T>
[[gnu::always_inline]] inline void PlayModel<T>::addMovingTangent(int i, const PlayWorkspace &w, const AngleDependentValues &angles,
                                    double r, double v, const double *M, double (*D)[3]) const {
   const T      &h = hysterons[(size_t)i];
   constexpr int     d = T::DIM;
   const double *p = &w.states[(size_t)i * d];
   double        A[3][3];
   // The first call writes A and the second adds to it, so A needs no clearing but the call with
   // first set must come first. For p = (r, 0) the result is diag(slope, v / r).
   const auto    output_derivative = [&](double slope, double share, bool first) {
      for (int a = 0; a < d; a++)
         for (int c = 0; c < d; c++) {
            double e;
            if (r <= 0.5 * h.widthStep) e = a == c ? slope : 0.0;
            else e = (r * p[a] * p[c] * slope + v * ((a == c ? r * r : 0.0) - p[a] * p[c])) / (r * r * r);
            A[a][c] = first ? share * e : A[a][c] + share * e;
         }
   };
   if (angles.index1 == angles.index0) {
      output_derivative(h.tableSlope(angles.index0, r), 1.0, true);
   } else {
      output_derivative(h.tableSlope(angles.index0, r), angles.weight, true);
      output_derivative(h.tableSlope(angles.index1, r), 1.0 - angles.weight, false);
   }
   for (int a = 0; a < d; a++)
      for (int c = 0; c < d; c++) {
         double s = 0.0;
         // This is the chain rule: the output's derivative by the state times the state's
         // derivative by the input.
         for (int k = 0; k < d; k++) s += A[a][k] * M[k * d + c];
         D[a][c] += s;
      }
}

// What addOutput, playDerivative and addMovingTangent give together, to the
// bit, when one table serves the output and the tangent: the state's norm
// and the pull-back's squared norm are the same sum, the quotients by r^3
// share their divisor.
template <typename T>
void PlayModel<T>::addOutputAndTangent(int i, const PlayWorkspace &w, int table, const double *X,
                                       double *F, double (*D)[3]) const {
   const T      &h = hysterons[(size_t)i];
   constexpr int d = T::DIM;
   const double *p = &w.states[(size_t)i * d];
   const double  norm2 = squared(p, d), r = std::sqrt(norm2);
   const double  v = h.tableValue(table, r);
   const double  scale = r > ConstantParameter::MINIMUM ? v / r : 0.0;
   for (int a = 0; a < d; a++) F[a] += p[a] * scale;
   double M[d][d];
   if (h.isZeroWidth) {
      for (int a = 0; a < d; a++)
         for (int c = 0; c < d; c++) M[a][c] = a == c ? 1.0 : 0.0;
   } else {
      const double c1 = pullBack(h, norm2);
      double       delta[d];
      for (int a = 0; a < d; a++) delta[a] = X[a] - c1 * p[a];
      const double length2 = squared(delta, d);
      // The output is already in F at this point, so the early returns skip the tangent alone.
      if (surelyInside(length2, h.invZeta)) return;
      const double length = std::sqrt(length2);
      if (!(std::max(1.0, length * h.invZeta) > HIGH)) return;
      const double f = h.zeta / (length * length * length);
      for (int a = 0; a < d; a++)
         for (int c = 0; c < d; c++)
            M[a][c] = (a == c ? 1.0 : 0.0) - f * ((a == c ? length * length : 0.0) - delta[a] * delta[c]);
   }
   const double slope = h.tableSlope(table, r);
   double       A[d][d];
   if (r <= 0.5 * h.widthStep) {
      for (int a = 0; a < d; a++)
         for (int c = 0; c < d; c++) A[a][c] = a == c ? slope : 0.0;
   } else {
      const double r2 = r * r, r3 = r2 * r;
      for (int a = 0; a < d; a++)
         for (int c = 0; c < d; c++)
            A[a][c] = (r * p[a] * p[c] * slope + v * ((a == c ? r2 : 0.0) - p[a] * p[c])) / r3;
   }
   for (int a = 0; a < d; a++)
      for (int c = 0; c < d; c++) {
         double sum = 0.0;
         for (int k = 0; k < d; k++) sum += A[a][k] * M[k][c];
         D[a][c] += sum;
      }
}

// ---- corrections ---------------------------------------------------------------------

// Below the first flux density of the table the first ratio holds.
template <typename T>
double PlayModel<T>::lossRatio(double b) const {
   const LossData &t = *rotLossData;
   // With ratios 0.8 at 1.0 and 1.0 at 1.5, b = 1.25 gives 0.9. An empty table gives 1, and so
   // does b from the last entry on.
   if (t.n == 0) return 1.0;
   if (b < t.x[0]) return t.y[0];
   for (int k = 1; k < t.n; k++)
      if (b < t.x[(size_t)k])
         return t.y[(size_t)k - 1] +
                (t.y[(size_t)k] - t.y[(size_t)k - 1]) / (t.x[(size_t)k] - t.x[(size_t)k - 1]) *
                    (b - t.x[(size_t)k - 1]);
   return 1.0;
}

template <typename T>
void PlayModel<T>::correctOutput(const double *X, double *F) const {
   const int    d = dimension;
   const double b = norm(X, d), h = norm(F, d);
   if (!(b > 0.0 && b >= BminRotLossCorrection && h > 0.0)) return;
   double dot = 0.0;
   for (int a = 0; a < d; a++) dot += X[a] * F[a];
   // F is split into the part along X, which is kept, and the part across it, which is scaled.
   // With X = (1, 0), F = (10, 4) and a ratio of 0.5 the result is (10, 2). The guard above keeps
   // b = 0 out of these divisions.
   const double rho = dot / b / b, c = lossRatio(b);
   for (int a = 0; a < d; a++) {
      const double parallel = rho * X[a];
      F[a] = c * (F[a] - parallel) + parallel;
   }
}

template <typename T>
void PlayModel<T>::correctTangent(const double *X, const double *F, double (*D)[3]) const {
   const int    d = dimension;
   const double b = norm(X, d), h = norm(F, d);
   if (!(b > 0.0 && b >= BminRotLossCorrection && h > 0.0)) return;
   // P = c I + (1 - c) X X^T / b^2 is the same splitting written as a matrix. It is applied with
   // the ratio and direction held fixed, so their own change with X is not part of the tangent. F
   // serves only in the test for a zero output.
   const double c = lossRatio(b), kappa = (1.0 - c) / b / b;
   double       P[3][3], old[3][3];
   for (int a = 0; a < d; a++)
      for (int e = 0; e < d; e++) {
         P[a][e] = kappa * X[a] * X[e] + (a == e ? c : 0.0);
         // The product reads whole columns of D while its rows are being overwritten, so it works
         // from a copy.
         old[a][e] = D[a][e];
      }
   for (int a = 0; a < d; a++)
      for (int e = 0; e < d; e++) {
         double s = 0.0;
         for (int k = 0; k < d; k++) s += P[a][k] * old[k][e];
         D[a][e] = s;
      }
}

// Scales F_0 and F_1 by the factors at |X| and the direction of X; with D,
// also the tangent: k_a D[a][.] + F~_a grad k_a, the gradient from the
// slopes of the factor along |X| and along the direction.
template <typename T>
void PlayModel<T>::scaleAnisotropic(const double *X, double *F, double (*D)[3]) const {
   const AnisoInitialCurves &set = *anisoCurves;
   const int                 K = set.count();
   if (K == 0 || set.curves[0].n == 0) return;
   const int    d = dimension;
   const double b = norm(X, d);
   double       theta = b == 0.0 ? 0.0 : std::atan2(X[1], X[0]) * 180.0 / PI;
   // Opposite inputs share a factor, so negative directions are moved up by half a turn.
   if (theta < 0.0) theta += 180.0;
   // These defaults, with a zero weight, select curve 0 alone, as needed for a single curve or a
   // direction at or below the first angle. Between curves at 0 and 45 degrees, a direction of 30
   // gives e = 1, wa = 2/3 and dwa = 1/45.
   int    e = 1;
   double wa = 0.0, dwa = 0.0;   // dwa: per degree
   if (K > 1 && set.curves[0].angle < theta)
      for (int j = 1; j < K; j++)
         if (theta < set.curves[(size_t)j].angle) {
            const double span = set.curves[(size_t)j].angle - set.curves[(size_t)j - 1].angle;
            e = j, wa = (theta - set.curves[(size_t)j - 1].angle) / span, dwa = 1.0 / span;
            break;
         }
   // The first curve's abscissas are used for the other curves as well, so the curves must share
   // one grid and one number of rows.
   const std::vector<double> &grid = set.curves[0].x;
   const int                  N = set.curves[0].n;
   int                        l = 1;
   double                     wb = 0.0, dwb = 0.0;   // dwb: per T
   if (N == 1) {
      l = 0;
   } else if (b > grid[0]) {
      // Past the last abscissa the last segment is extended: on a grid of 0, 1, 2, b = 2.5 gives l
      // = 2 and wb = 1.5. At or below the first abscissa wb stays 0 and the first row holds.
      l = N - 1;
      for (int k = 1; k < N; k++)
         if (b < grid[(size_t)k]) {
            l = k;
            break;
         }
      const double span = grid[(size_t)l] - grid[(size_t)l - 1];
      wb = (b - grid[(size_t)l - 1]) / span, dwb = 1.0 / span;
   }
   const int  lower = l > 0 ? l - 1 : 0;
   const auto curve = [&](int j) -> const AnisoInitialCurves::InitialCurve & {
      return set.curves[(size_t)(K == 1 ? 0 : j)];
   };
   // The factor is interpolated linearly in direction by alpha and in |X| by beta. A single row or
   // a single curve makes both neighbours the same entry, and the weights then add up to 1.
   const auto factor = [&](int component, double alpha, double beta) {
      const auto &hi = curve(e), &lo = curve(e - 1);
      const auto &u_hi = component == 0 ? hi.y : hi.v, &u_lo = component == 0 ? lo.y : lo.v;
      return u_hi[(size_t)l] * alpha * beta + u_lo[(size_t)l] * (1.0 - alpha) * beta +
             u_hi[(size_t)lower] * alpha * (1.0 - beta) + u_lo[(size_t)lower] * (1.0 - alpha) * (1.0 - beta);
   };
   for (int a = 0; a < 2; a++) {
      const double k = factor(a, wa, wb);
      if (D != nullptr && b != 0.0) {
         // The factor is linear in each weight, so its difference between weights 1 and 0 is its
         // exact slope within the cell. Multiplying by dwb or dwa turns that into a slope per unit
         // of |X| or per degree.
         const double dk_db = factor(a, wa, 1.0) - factor(a, wa, 0.0);
         const double dk_dtheta = factor(a, 1.0, wb) - factor(a, 0.0, wb);
         const double r2 = X[0] * X[0] + X[1] * X[1];
         double       grad[3] = {0.0, 0.0, 0.0};
         for (int c = 0; c < d; c++) grad[c] = dk_db * dwb * X[c] / b;
         if (r2 > 0.0) {
            // The derivative of the direction by X is (-X1, X0) / r2 in radians, while dwa counts
            // degrees, hence the factor 180 / PI.
            const double per_radian = dk_dtheta * dwa * 180.0 / PI;
            grad[0] += per_radian * (-X[1] / r2);
            grad[1] += per_radian * (X[0] / r2);
         }
         // The product rule needs F[a] before it is scaled, so this line has to come before the
         // multiplication of F.
         for (int c = 0; c < 2; c++) D[a][c] = k * D[a][c] + F[a] * grad[c];
      }
      F[a] *= k;
   }
}

// ---- evaluations ---------------------------------------------------------------------

template <typename T>
void PlayModel<T>::update(int thread, double *X, double *F) {
   PlayWorkspace &w = workspaces[(size_t)thread];
   for (int a = 0; a < dimension; a++) F[a] = 0.0;
   selectAngles(thread, X);
   const AngleDependentValues &angles = anglesOf(thread);
   for (int i = 0; i < numberOfHysterons; i++) {
      // The state moves first and gives its output afterwards. The loss correction then precedes
      // the anisotropic scaling; both act on the complete sum, so they cannot go inside the loop.
      playStep(i, w, X);
      addOutput(i, w, angles, F);
   }
   if (isVectorIdentified) correctOutput(X, F);
   if (hasAnisoCurves) scaleAnisotropic(X, F, nullptr);
}

template <typename T>
void PlayModel<T>::update(int thread, double *F) {
   // This sums the outputs of the states as they stand, with the angle record of the last
   // evaluation. Nothing moves and no correction is applied.
   PlayWorkspace &w = workspaces[(size_t)thread];
   for (int a = 0; a < dimension; a++) F[a] = 0.0;
   for (int i = 0; i < numberOfHysterons; i++) addOutput(i, w, anglesOf(thread), F);
}

template <typename T>
void PlayModel<T>::calculateF(int thread, double *X, double *F) {
   // The hysterons do not move here: X only selects the angle record and feeds the corrections.
   PlayWorkspace &w = workspaces[(size_t)thread];
   for (int a = 0; a < dimension; a++) F[a] = 0.0;
   selectAngles(thread, X);
   for (int i = 0; i < numberOfHysterons; i++) addOutput(i, w, anglesOf(thread), F);
   if (isVectorIdentified) correctOutput(X, F);
   if (hasAnisoCurves) scaleAnisotropic(X, F, nullptr);
}

// The evaluations the rest response stands for, in the thread's workspace.
template <typename T>
void PlayModel<T>::evaluateAtRest(int thread, double *F, double (*D)[3]) {
   const std::vector<double> demagnetized((size_t)numberOfHysterons * (size_t)dimension, 0.0);
   double                    X[3] = {0.0, 0.0, 0.0};
   // This overwrites the thread's states with zeros, so a caller that still needs them must save
   // them first. At zero input and zero state the hysterons of non-zero width lie inside their
   // play, and the tangent comes from the zero-width one.
   setHysterons(thread, demagnetized.data());
   calculateF(thread, X, F);
   updateDerivative(thread, X, F, D);
}

// Whether the angle record at X = 0 is the same whatever record came
// before: a blend between two equal angles keeps the weight it had.
template <typename T>
bool PlayModel<T>::restAnglesFixed() const {
   if (!angDependent) return true;
   const double         X[3] = {0.0, 0.0, 0.0};
   AngleDependentValues a, b;
   // The two records start with different weights. If the selection sets the weight, both end
   // equal; if it leaves it alone, 0 and 1 remain and the answer is false.
   a.weight = 0.0, b.weight = 1.0;
   setAngIndexAndWeight(X, &a);
   setAngIndexAndWeight(X, &b);
   return a.weight == b.weight;
}

template <typename T>
void PlayModel<T>::restResponse(int thread, double *F, double (*D)[3]) {
   // The acquire pairs with the release store below: a thread that sees known set also sees the
   // finished F, D, angles and fixed flag without taking the lock.
   if (!rest.known.load(std::memory_order_acquire)) {
      const std::lock_guard<std::mutex> hold(rest.lock);
      // Another thread may have done the work while this one waited for the lock. The mutex
      // already orders the memory, so a relaxed load is enough.
      if (!rest.known.load(std::memory_order_relaxed)) {
         rest.fixed = restAnglesFixed();
         if (rest.fixed) {
            evaluateAtRest(thread, rest.F, rest.D);
            rest.angles = anglesOf(thread);
         }
         rest.known.store(true, std::memory_order_release);
      }
   }
   // The weight then depends on this thread's previous record, so a shared answer would be wrong
   // and the evaluation is repeated on each call.
   if (!rest.fixed) {
      evaluateAtRest(thread, F, D);
      return;
   }
   for (int a = 0; a < dimension; a++) {
      // Copying leaves the thread's hysteron states as they were, unlike the evaluating paths,
      // which zero them. A caller must not count on either.
      F[a] = rest.F[a];
      for (int c = 0; c < dimension; c++) D[a][c] = rest.D[a][c];
   }
   // The record is left as the evaluation would have left it, for later calls that reuse it
   // without selecting.
   if (angDependent) anglesOf(thread) = rest.angles;
}

template <typename T>
void PlayModel<T>::updateDerivative(int thread, double *X, double *F, double (*D)[3]) {
   PlayWorkspace &w = workspaces[(size_t)thread];
   for (int a = 0; a < dimension; a++)
      for (int c = 0; c < dimension; c++) D[a][c] = 0.0;
   selectAngles(thread, X);
   for (int i = 0; i < numberOfHysterons; i++) addTangent(i, w, anglesOf(thread), X, D);
   // F is an input here: it must already hold the output at X, whose norm the correction tests.
   if (isVectorIdentified) correctTangent(X, F, D);
}

// The sub-steps move the hysterons alone: their outputs would be
// discarded. At the last input every hysteron gives its output, and its
// tangent one step on; the state's norm and shape value serve both when the
// two inputs select the same angle record.
template <typename T>
void PlayModel<T>::updateAlong(int thread, double *X, const double *step, int count, double *F,
                               double (*D)[3]) {
   PlayWorkspace &w = workspaces[(size_t)thread];
   constexpr int      d = T::DIM;
   // Three components are read from X even for a planar model, so the caller's array must have
   // them.
   double         last[3] = {X[0], X[1], X[2]};
   for (int k = 0; k < count; k++) {
      for (int a = 0; a < d; a++) last[a] += step[a];
      // A record may keep the weight of the one before: each input in turn.
      selectAngles(thread, last);
      playSteps(w, last);
   }
   double next[3] = {last[0], last[1], last[2]};
   for (int a = 0; a < d; a++) next[a] += step[a];
   for (int a = 0; a < d; a++) {
      F[a] = 0.0;
      for (int c = 0; c < d; c++) D[a][c] = 0.0;
   }
   const AngleDependentValues angles = anglesOf(thread);
   AngleDependentValues       ahead = angles;
   if (angDependent) setAngIndexAndWeight(next, &ahead);
   // The weights are compared only when two tables are blended; with a single table they have no
   // effect.
   const bool same = ahead.index0 == angles.index0 && ahead.index1 == angles.index1 &&
                     (ahead.index0 == ahead.index1 || ahead.weight == angles.weight);
   // One common table is what the combined functions need, since they take a table number and do
   // no blending.
   const bool oneTable = same && angles.index0 == angles.index1;
   int        i = 0;
#if defined(__SSE2__)
   if constexpr (d == 2)
      for (; oneTable && i + 1 < numberOfHysterons; i += 2) {
         const T &h0 = hysterons[(size_t)i], &h1 = hysterons[(size_t)i + 1];
         if (h0.isZeroWidth || h1.isZeroWidth) {
            addOutputAndTangent(i, w, angles.index0, next, F, D);
            addOutputAndTangent(i + 1, w, angles.index0, next, F, D);
         } else {
            addOutputAndTangentPair2d(h0, h1, angles.index0, &w.states[2 * (size_t)i], next, F, D);
         }
      }
#endif
   for (; i < numberOfHysterons; i++) {
      if (oneTable) {
         addOutputAndTangent(i, w, angles.index0, next, F, D);
         continue;
      }
      const T     &h = hysterons[(size_t)i];
      const double r = stateNorm(i, w);
      const double v = h.value(r, angles);
      addOutput(i, w, r, v, F);
      double       M[d * d];
      // The value at the last input is reused when the record ahead matches; otherwise the same
      // state is looked up again with the new blend.
      if (playDerivative(i, w, next, M)) addMovingTangent(i, w, ahead, r, same ? v : h.value(r, ahead), M, D);
   }
   // The output is corrected at the last input reached, the tangent at the input one step on. F
   // must be complete before correctTangent reads it.
   if (isVectorIdentified) correctOutput(last, F);
   if (hasAnisoCurves) scaleAnisotropic(last, F, nullptr);
   if (isVectorIdentified) correctTangent(next, F, D);
   // The thread keeps the record of the input ahead, while X returns the last input actually
   // reached. With count = 0 the hysterons and X stay as they were.
   anglesOf(thread) = ahead;
   for (int a = 0; a < d; a++) X[a] = last[a];
}

template <typename T>
void PlayModel<T>::updateWithDerivative(int thread, double *X, double *F, double (*D)[3]) {
   PlayWorkspace &w = workspaces[(size_t)thread];
   for (int a = 0; a < dimension; a++) {
      F[a] = 0.0;
      for (int c = 0; c < dimension; c++) D[a][c] = 0.0;
   }
   selectAngles(thread, X);
   const AngleDependentValues &angles = anglesOf(thread);
   for (int i = 0; i < numberOfHysterons; i++) {
      // No play step is made: tangent and output both belong to the state on entry. The tangent is
      // corrected before the output, and the scaling comes last because it needs the unscaled F
      // for the product rule.
      addTangent(i, w, angles, X, D);
      addOutput(i, w, angles, F);
   }
   if (isVectorIdentified) {
      correctTangent(X, F, D);
      correctOutput(X, F);
   }
   if (hasAnisoCurves) scaleAnisotropic(X, F, D);
}

template <typename T>
void PlayModel<T>::magnetization(int thread, double *X, double *F) {
   PlayWorkspace &w = workspaces[(size_t)thread];
   const int      d = dimension;
   selectAngles(thread, X);
   const double b = norm(X, d);
   for (int i = 0; i < numberOfHysterons; i++) {
      double      *p = &w.states[(size_t)i * d];
      const double zeta = hysterons[(size_t)i].zeta;
      // The state is placed zeta beyond X, where a hysteron stands after coming down from a larger
      // input. With Xs = 1, zeta = 0.2 and b = 0.5 it stays at 0.7; with b = 0.7 it would be 0.9,
      // and the step pulls it back to the range of 0.8. F is added to, so the caller sets its
      // starting value.
      for (int a = 0; a < d; a++) p[a] = b > ConstantParameter::MINIMUM ? X[a] + zeta * X[a] / b : 0.0;
      playStep(i, w, X);
      addOutput(i, w, anglesOf(thread), F);
   }
}

template <typename T>
void PlayModel<T>::demagnetization(int thread, double *X) {
   (void)thread;
   for (int a = 0; a < dimension; a++) X[a] = 0.0;
}

// ---- loss per cycle ------------------------------------------------------------------

// F_x of hysteron i with its state (r, 0, ...), table `angle` alone or,
// with angle < 0, blended by the thread's record.
template <typename T>
double PlayModel<T>::loopValue(int thread, int i, double r, int angle) {
   const T      &h = hysterons[(size_t)i];
   const double  g = angle < 0 ? h.value(r, anglesOf(thread)) : h.tableValue(angle, r);
   // For a state (r, 0, ...) the quotient p / r is 1 in x, so the shape value is itself the
   // output.
   const double  Fx = r > ConstantParameter::MINIMUM ? g : 0.0;
   return Fx;
}

template <typename T>
double PlayModel<T>::calculateAltLoss(int thread, double Xm) {
   double loss = 0.0;
   for (int i = 0; i < numberOfHysterons; i++) {
      const double zeta = hysterons[(size_t)i].zeta;
      // Between -Xm and Xm the state swings over Xm - zeta either way. The two branches lie 2 zeta
      // apart and, for an odd shape function, the output spans twice its peak, which gives the
      // area 4 zeta f. A hysteron wider than Xm does not move and adds nothing. The blend uses the
      // record the thread already has.
      if (zeta <= Xm) loss += -4.0 * zeta * loopValue(thread, i, Xm - zeta, -1);
   }
   return loss;
}

template <typename T>
double PlayModel<T>::calculateRotLoss(int thread, double Xm) {
   double loss = 0.0;
   for (int i = 0; i < numberOfHysterons; i++) {
      const double zeta = hysterons[(size_t)i].zeta;
      if (zeta > Xm) continue;
      // Under a rotating input the dragged state trails at a right angle to its distance from X,
      // so Xm is the hypotenuse: Xm = 1 and zeta = 0.6 give r = 0.8. The loss is then averaged
      // over the data angles.
      const double r = std::sqrt(Xm * Xm - zeta * zeta);
      double       sum = 0.0;
      for (int a = 0; a < numberOfAngles; a++) sum += -TWO_PI * zeta * loopValue(thread, i, r, a);
      loss += sum / numberOfAngles;
   }
   return loss;
}

template <typename T>
double PlayModel<T>::calculateRotLossMod(int thread, double Xm) {
   double loss = 0.0;
   for (int i = 0; i < numberOfHysterons; i++) {
      const T     &h = hysterons[(size_t)i];
      const double zeta = h.zeta, R = h.range;
      if (zeta > Xm) continue;
      double sum = 0.0;
      // This holds once the right-angled state would reach or pass the hysteron's range R; below
      // that the plain rotational formula applies.
      if (std::sqrt(R * R + zeta * zeta) <= Xm) {
         // The state is now held at R, and the law of cosines for the sides R, Xm and zeta gives
         // the lag angle. At the switch-over Xm * s equals zeta, so both branches join. At Xm = Xs
         // the cosine is 1 and the loss vanishes; beyond it the clamp keeps it at zero.
         const double c = std::min(1.0, ((R * R + Xm * Xm - zeta * zeta) * 0.5 / Xm) * h.invRange);
         const double s = std::sqrt(std::max(0.0, 1.0 - c * c));
         const double top = std::min(Xm, Xs);
         const double r = std::sqrt(std::max(0.0, top * top - zeta * zeta));
         for (int a = 0; a < numberOfAngles; a++) sum += -TWO_PI * Xm * s * loopValue(thread, i, r, a);
      } else {
         const double r = std::sqrt(Xm * Xm - zeta * zeta);
         for (int a = 0; a < numberOfAngles; a++) sum += -TWO_PI * zeta * loopValue(thread, i, r, a);
      }
      loss += sum / numberOfAngles;
   }
   return loss;
}

// The member templates are defined in this source file, so other sources can link only against the
// types instantiated here; a further hysteron type needs its own line.
template class PlayModel<PlayHysteron2d>;
template class PlayModel<PlayHysteron3d>;
