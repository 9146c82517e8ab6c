// Mechanical systems through the real program, on a small block mesh that
// moves with the system's motion (MOTION 1). Without a field the systems
// meet closed forms: a spring and a mass oscillate with the period
// 2 pi sqrt(m/k) and keep their energy (the trapezoidal rule is exact for
// a linear force), a constant force from rest gives x = F t^2 / (2m), a
// part running into a fully elastic stop leaves with the mirrored position
// and the opposite speed. "motion" is read back by its layout. The card
// errors stop the run with the card named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

std::string replaced(std::string s, const std::string &from, const std::string &to) {
   const size_t at = s.find(from);
   if (at != std::string::npos) s.replace(at, from.size(), to);
   return s;
}

// One mechanical system: its cards after "* TIME_ID * OPTION *".
struct SYSTEM {
   double      x0 = 0, v0 = 0, position_error = 0;
   std::string limits = "-999 999 0 0";
   double      mass = 1, const_force = 0, friction = 0;
   int         time_const_force = 0;
   std::string springs;   // the spring and damper cards
   int         no_springs = 0, no_dampers = 0;
   std::string force_cards = "1 1 0 0\n";   // MOTION_TYPE .. FORCE_TYPE, and MAT_IDS
   std::string extra_mass_cards;            // after the mass card
};

std::string system_cards(int id, const SYSTEM &s) {
   std::ostringstream c;
   c.precision(17);
   c << "* TIME_ID * OPTION *\n" << id << " 3\n"
     << "*  INITIAL_POSITION  * INITIAL_VELOCITY  * POSITION_ERROR * PSIM_IN * PSIM_FORCE_OUT * "
        "PSIM_POS_OUT * PSIM_V_OUT * PSIM_CONST_F_IN *\n"
     << s.x0 << " " << s.v0 << " " << s.position_error << " 0 0 0 0 0\n"
     << "*  LOWER_LIMIT  * UPPER_LIMIT * LOWER_REFLECTION * UPPER_REFRECTION *\n"
     << s.limits << "\n"
     << "*    MASS    * CONST_FORCE  * STATIC_FRICTION * TIME_CONST_FORCE * MASS_ACCELERATION * "
        "CONST_DISPLACEMENT *\n"
     << s.mass << " " << s.const_force << " " << s.friction << " " << s.time_const_force
     << " 0 0\n"
     << s.extra_mass_cards << "* NO_SPRINGS * NO_DAMPERS * MATH_EQ *\n"
     << s.no_springs << " " << s.no_dampers << " 0\n"
     << s.springs << "* MOTION_TYPE   *  REGION_FACTOR  *  NO_MAT_IDS * FORCE_TYPE *\n"
     << s.force_cards;
   return c.str();
}

std::string linear_spring(double k, double x0) {
   std::ostringstream c;
   c << "* SPRING_TYPE  * LOWER_RANGE * UPPER_RANGE * \n0 -999 999\n"
     << "* SPRING_CONST *  EQUIL_POSITION * \n" << k << " " << x0 << "\n";
   return c.str();
}

std::string motion_card(int id, int x, int y, int z) {
   std::ostringstream s;
   s << "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n"
     << id << " " << x << " " << y << " " << z << " 0 0\n";
   return s.str();
}

struct RUN {
   int         no_steps = 1;
   double      dt = 1.0;
   double      theta_motion = 0.5;
   std::vector<SYSTEM> systems;   // time variations 2, 3, ...
   // The motions: each drives one of the systems; the first moves the mesh.
   std::string motions;
   int         no_motions = 0;
   int         global_motion = 1;
   std::string sources;   // the source cards, each kind with its END
   double      block_mu = 1.0;
   bool        force_region = false;   // post-processing prints the force on material 1
   std::string time_variations;        // further time variations after the systems
   int         no_time_variations = 0;
   int         initial_step = -1;   // a restart from "old_solutions" and "old_motion"
   double      initial_time = 0.0;
};

std::string axis_cards(const char *axis) {
   std::ostringstream s;
   s << "* " << axis << "_AIR_LOWER * " << axis << "_MAT_LOWER * " << axis << "_MAT_UPPER * "
     << axis << "_AIR_UPPER *\n-0.3 -0.04 0.04 0.3\n";
   return s.str();
}

std::string control_input(const RUN &r) {
   STATIC_RUN_CARDS cards;
   cards.tree_gauge = -1, cards.regularization = 1;
   std::string s = static_run_leading_cards(cards);
   if (r.no_motions > 0)
      s = replaced(s, "STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n", "STEADY_CURRENT *\n1 0 0 0 1 0 0 0\n");
   std::ostringstream steps;
   steps.precision(17);
   steps << "CYCLE_OPTION *\n" << r.no_steps << " " << r.initial_time << " " << r.dt
         << " 0 0 0 0 0 0 0\n";
   s = replaced(s, "CYCLE_OPTION *\n1 0.0 1.0 0 0 0 0 0 0 0\n", steps.str());
   s = replaced(s, "MAX_ITERATIONS *\n1.e-10 1.1 10.0 100 0 0 0 0 0\n",
                "MAX_ITERATIONS *\n1.e-10 1.1 10.0 100 0 0 0 " + std::to_string(r.theta_motion) +
                    " 0\n");
   s = replaced(s, "* MULTI *\n-1 0 0 0\n",
                "* MULTI *\n" + std::to_string(r.initial_step) + " 0 0 0\n");
   if (r.force_region) {
      s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                   "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
      s = replaced(s, "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                   "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 2 1 0\n"
                   "* NO_FORCE_REGIONS *\n1\n* NO_MAT_IDS *\n1\n* MAT_IDS *\n1\n");
      s = replaced(s, "* CONT *\n1 1 1 0 0 0 0\n",
                   "* CONT *\n1 " + std::to_string(r.no_steps) + " 1 0 0 0 0\n");
   }
   // WIDE "motion" lines.
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n0 1 1 0 0 1 0 0 0 0\n");
   std::ostringstream m;
   m << s
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
     << axis_cards("X") << axis_cards("Y") << axis_cards("Z");
   for (const char *axis : {"X", "Y", "Z"})
      m << "*  " << axis << "DIV_AIR_LOWER * " << axis << "DIV_MAT  * " << axis
        << "DIV_AIR_UPPER *\n1 1 1\n";
   m << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
     << "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 0 0 " << r.block_mu << " 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
     << "* SOURCE *\nSOURCE\n" << r.sources << "* END *\nEND\n"
     << "* NO_DATA *\n" << r.systems.size() + 1 + r.no_time_variations << " 0\n"
     << "* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
   for (size_t k = 0; k < r.systems.size(); k++) m << system_cards((int)k + 2, r.systems[k]);
   m << r.time_variations;
   if (r.no_motions > 0)
      m << "* MOTION * NO_MOTIONS *\nMOTION " << r.no_motions << "\n" << r.motions
        << "* GLOBAL_MOTION_ID *\n" << r.global_motion << "\n";
   m << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return m.str();
}

// "motion" as read by its layout: per system, per line, its numbers (the
// first system's lines start with the time).
struct HISTORY {
   int                                           count = 0;   // line 1
   std::string                                   titles;      // line 2
   std::vector<std::string>                      lines;       // every line after line 2
   std::vector<std::vector<std::vector<double>>> systems;     // [system][line][number]
};

std::vector<double> numbers(const std::string &line) {
   std::vector<double> v;
   std::istringstream in(line);
   double x = 0;
   while (in >> x) v.push_back(x);
   return v;
}

HISTORY read_history(const std::string &text, int no_systems) {
   HISTORY h;
   std::istringstream in(text);
   std::string line;
   std::getline(in, line);
   h.count = std::atoi(line.c_str());
   std::getline(in, h.titles);
   h.systems.resize((size_t)no_systems);
   int k = 0;
   while (std::getline(in, line)) {
      h.lines.push_back(line);
      if (line.rfind("POSITION", 0) == 0) continue;
      h.systems[(size_t)k].push_back(numbers(line));
      k = (k + 1) % no_systems;
   }
   return h;
}

HISTORY run_history(const RUN &r, std::string *failure, ScratchDirectory *keep = nullptr) {
   ScratchDirectory local;
   ScratchDirectory &dir = keep != nullptr ? *keep : local;
   write_whole_file(dir.file("input"), control_input(r));
   *failure = run_program(dir.path());
   if (!failure->empty()) return {};
   if (!file_exists(dir.file("motion"))) {
      *failure = "status 0: no motion file";
      return {};
   }
   return read_history(read_whole_file(dir.file("motion")), (int)r.systems.size());
}

// ---- three systems without a field ------------------------------------------------------

const double SPRING_MASS = 0.5, SPRING_K = 200.0, SPRING_X0 = 0.01;
const double FORCE = 2.0, FORCE_MASS = 0.25;
const double STOP = -0.0105, SPEED = -1.0;

RUN three_systems(int no_steps, double dt) {
   RUN r;
   r.no_steps = no_steps;
   r.dt = dt;
   SYSTEM spring;
   spring.x0 = SPRING_X0, spring.mass = SPRING_MASS;
   spring.springs = linear_spring(SPRING_K, 0.0), spring.no_springs = 1;
   SYSTEM pushed;
   pushed.mass = FORCE_MASS, pushed.const_force = FORCE;
   SYSTEM bouncing;
   bouncing.v0 = SPEED;
   bouncing.limits = std::to_string(STOP) + " 999 1 0";
   r.systems = {spring, pushed, bouncing};
   r.motions = motion_card(1, 0, 0, 2) + motion_card(2, 3, 0, 0) + motion_card(3, 0, 4, 0);
   r.no_motions = 3;
   return r;
}

TEST(MechanicalSystemRun, ThreeSystemsWithoutFieldMeetTheirClosedForms) {
   const double period = 2 * M_PI * std::sqrt(SPRING_MASS / SPRING_K);
   const double dt = period / 64;
   const int    no_steps = 140;
   std::string  failure;
   const HISTORY h = run_history(three_systems(no_steps, dt), &failure);
   ASSERT_EQ(failure, "");
   ASSERT_EQ(h.count, no_steps + 1);
   ASSERT_EQ(h.systems[0].size(), (size_t)no_steps + 1);
   for (int k = 0; k < 3; k++) ASSERT_EQ(h.systems[(size_t)k].size(), (size_t)no_steps + 1);

   // The spring and the mass: zero crossings a half period apart, the
   // energy of the start.
   const auto &spring = h.systems[0];
   std::vector<double> crossings;
   double worst_energy = 0;
   const double energy0 = 0.5 * SPRING_K * SPRING_X0 * SPRING_X0;
   for (size_t i = 1; i < spring.size(); i++) {
      const double t0 = spring[i - 1][0], x0 = spring[i - 1][1], t1 = spring[i][0], x1 = spring[i][1];
      if ((x0 > 0) != (x1 > 0)) crossings.push_back(t0 + (t1 - t0) * x0 / (x0 - x1));
      const double v = spring[i][2];
      const double energy = 0.5 * SPRING_K * x1 * x1 + 0.5 * SPRING_MASS * v * v;
      worst_energy = std::max(worst_energy, std::fabs(energy / energy0 - 1));
   }
   ASSERT_GE(crossings.size(), 4u);
   const double measured = 2 * (crossings.back() - crossings.front()) / (double)(crossings.size() - 1);
   EXPECT_LT(std::fabs(measured / period - 1), 0.005);
   EXPECT_LT(worst_energy, 3e-8);   // the print's nine digits

   // A constant force from rest: x = F t^2 / (2 m), v = F t / m.
   const auto &pushed = h.systems[1];
   double worst_push = 0;
   for (size_t i = 0; i < pushed.size(); i++) {
      const double t = spring[i][0], x = FORCE * t * t / (2 * FORCE_MASS);
      const std::vector<double> &line = pushed[i];
      worst_push = std::max(worst_push, std::fabs(line[0] - x) / std::max(x, 1e-300));
      EXPECT_NEAR(line[1], FORCE * t / FORCE_MASS, 1e-8 * (1 + FORCE * t / FORCE_MASS));
   }
   EXPECT_LT(worst_push, 1e-8);

   // At constant speed into a fully elastic stop: mirrored position,
   // opposite speed.
   const auto &bouncing = h.systems[2];
   for (size_t i = 0; i < bouncing.size(); i++) {
      const double t = spring[i][0], free = SPEED * t;
      const double x = free >= STOP ? free : 2 * STOP - free;
      EXPECT_NEAR(bouncing[i][0], x, 1e-9) << "line " << i;
      EXPECT_EQ(bouncing[i][1], free > STOP || i == 0 ? SPEED : -SPEED) << "line " << i;
   }
   std::printf("spring and mass: period %.6e s (closed form %.6e), energy within %.1e\n",
               measured, period, worst_energy);
}

// The layout of "motion" with three systems: the count, the titles, the
// initial lines (the first with the time, the others after their own
// titles) and the step lines, every number in the wide form.
TEST(MechanicalSystemRun, MotionFileLayout) {
   std::string failure;
   const HISTORY h = run_history(three_systems(2, 0.01), &failure);
   ASSERT_EQ(failure, "");
   EXPECT_EQ(h.count, 3);
   EXPECT_EQ(h.titles, "*  TIME         POSITION     VELOCITY       MAG_FORCE");
   ASSERT_EQ(h.lines.size(), 5u + 6u);
   char expected[200];
   std::snprintf(expected, sizeof expected, "%16.8e  %16.8e  %16.8e", 0.0, SPRING_X0, 0.0);
   EXPECT_EQ(h.lines[0], expected);
   EXPECT_EQ(h.lines[1], "POSITION     VELOCITY       MAG_FORCE");
   std::snprintf(expected, sizeof expected, "  %16.8e  %16.8e", 0.0, 0.0);
   EXPECT_EQ(h.lines[2], expected);
   EXPECT_EQ(h.lines[3], "POSITION     VELOCITY       MAG_FORCE");
   std::snprintf(expected, sizeof expected, "  %16.8e  %16.8e", 0.0, SPEED);
   EXPECT_EQ(h.lines[4], expected);
   // Step 1: four numbers for the first system, three for the others.
   EXPECT_EQ(numbers(h.lines[5]).size(), 4u);
   EXPECT_EQ(h.lines[6].substr(0, 2), "  ");
   EXPECT_EQ(numbers(h.lines[6]).size(), 3u);
   EXPECT_EQ(h.lines[5].size(), 4u * 16 + 3 * 2);
}

// ---- a plunger pulled into a coil ---------------------------------------------------------

// The block (material 1, linear iron) on the mesh that moves along z, a
// loop of 0.1 m at z = 0 carrying CURRENT; the block starts below it.
const double PLUNGER_MU = 1000, CURRENT = 20000, PLUNGER_MASS = 0.05;
const double PLUNGER_START = -0.08, PLUNGER_STOP = -0.02;

std::string loop_source() {
   return "COIL 1 1 1 0 0 1 0\nLOOP " + std::to_string(CURRENT) + " 0.1 0 0 0\nEND\n";
}

// Fz of the force region in every step's table of the listing.
std::vector<double> region_forces(const ScratchDirectory &dir) {
   const std::string listing = read_whole_file(dir.file("output"));
   const std::string key = "   RGN No.   1 ";
   std::vector<double> F;
   for (size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1)) {
      std::istringstream row(listing.substr(at + key.size(), 200));
      double fx = 0, fy = 0, fz = 0;
      row >> fx >> fy >> fz;
      F.push_back(fz);
   }
   return F;
}

// The force on the block at prescribed positions: the mesh at
// PLUNGER_START + speed t, the force of each step from post-processing.
std::vector<double> prescribed_forces(int no_positions, double spacing, std::string *failure) {
   RUN r;
   r.no_steps = no_positions;
   r.dt = 1.0;
   r.sources = loop_source();
   r.block_mu = PLUNGER_MU;
   r.force_region = true;
   std::ostringstream table;
   table.precision(17);
   table << "* TIME_ID * OPTION *\n2 0\n"
         << "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
         << PLUNGER_START - spacing << " " << spacing << " 0 0 0 0 0\n"
         << "*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
   r.time_variations = table.str();
   r.no_time_variations = 1;
   r.motions = motion_card(1, 0, 0, 2);
   r.no_motions = 1;
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(r));
   *failure = run_program(dir.path());
   if (!failure->empty()) return {};
   return region_forces(dir);
}

// A natural cubic spline through (x_i, y_i), x ascending and evenly spaced.
struct SPLINE {
   std::vector<double> x, y, m;   // m: second derivatives
   SPLINE(std::vector<double> xs, std::vector<double> ys) : x(xs), y(ys), m(xs.size(), 0.0) {
      const size_t n = x.size();
      std::vector<double> c(n, 0.0), d(n, 0.0);
      const double h = x[1] - x[0];
      for (size_t i = 1; i + 1 < n; i++) {   // Thomas algorithm on h/6, 2h/3, h/6
         const double rhs = (y[i + 1] - 2 * y[i] + y[i - 1]) / h;
         const double pivot = 2 * h / 3 - h / 6 * c[i - 1];
         c[i] = h / 6 / pivot;
         d[i] = (rhs - h / 6 * d[i - 1]) / pivot;
      }
      for (size_t i = n - 2; i >= 1; i--) m[i] = d[i] - c[i] * m[i + 1];
   }
   double operator()(double at) const {
      const double h = x[1] - x[0];
      size_t i = (size_t)std::min(std::max((at - x[0]) / h, 0.0), (double)x.size() - 2);
      const double a = (x[i + 1] - at) / h, b = (at - x[i]) / h;
      return a * y[i] + b * y[i + 1] + ((a * a * a - a) * m[i] + (b * b * b - b) * m[i + 1]) * h * h / 6;
   }
};

// The time at which x'' = F(x)/m from rest at start reaches stop, by RK4.
double closing_time_by_RK4(const SPLINE &F, double h) {
   double x = PLUNGER_START, v = 0, t = 0;
   for (;;) {
      auto a = [&](double at) { return F(at) / PLUNGER_MASS; };
      const double k1x = v, k1v = a(x);
      const double k2x = v + h / 2 * k1v, k2v = a(x + h / 2 * k1x);
      const double k3x = v + h / 2 * k2v, k3v = a(x + h / 2 * k2x);
      const double k4x = v + h * k3v, k4v = a(x + h * k3x);
      const double x1 = x + h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
      const double v1 = v + h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
      if (x1 >= PLUNGER_STOP) return t + h * (PLUNGER_STOP - x) / (x1 - x);
      x = x1, v = v1, t += h;
   }
}

SYSTEM plunger(double position_error) {
   SYSTEM s;
   s.x0 = PLUNGER_START, s.mass = PLUNGER_MASS, s.position_error = position_error;
   s.limits = "-999 " + std::to_string(PLUNGER_STOP) + " 0 0";
   s.force_cards = "0 1 1 0\n* MAT_IDS *\n1\n";
   return s;
}

// The closing time of the run: from the last step before the stop at the
// speed of that step; the part rests on the stop afterwards.
double closing_time(const std::vector<std::vector<double>> &lines, std::string *failure) {
   for (size_t i = 1; i < lines.size(); i++) {
      if (lines[i][1] < PLUNGER_STOP) continue;
      for (size_t j = i; j < lines.size(); j++)
         if (lines[j][1] != PLUNGER_STOP) *failure = "leaves the stop at line " + std::to_string(j);
      const std::vector<double> &before = lines[i - 1];
      return before[0] + (PLUNGER_STOP - before[1]) / before[2];
   }
   *failure = "never closes";
   return 0;
}

// The plunger's magnetic force drives it up to the stop; the closing time
// agrees with RK4 on the spline of the force from prescribed positions.
TEST(MechanicalSystemRun, PlungerClosesInTheTimeOfTheForceCurve) {
   std::string failure;
   const int no_positions = 11;
   const double spacing = (PLUNGER_STOP - PLUNGER_START) / (no_positions - 1);
   const std::vector<double> F = prescribed_forces(no_positions, spacing, &failure);
   ASSERT_EQ(failure, "");
   ASSERT_EQ(F.size(), (size_t)no_positions);
   std::vector<double> z;
   for (int k = 0; k < no_positions; k++) z.push_back(PLUNGER_START + k * spacing);
   const SPLINE curve(z, F);
   const double dt = 1.25e-4;
   const double truth = closing_time_by_RK4(curve, dt / 10);

   RUN r;
   r.no_steps = 200;
   r.dt = dt;
   r.sources = loop_source();
   r.block_mu = PLUNGER_MU;
   r.systems = {plunger(0.0)};
   r.motions = motion_card(1, 0, 0, 2);
   r.no_motions = 1;
   r.force_region = true;
   ScratchDirectory weak_dir;
   const HISTORY h = run_history(r, &failure, &weak_dir);
   ASSERT_EQ(failure, "");
   // Post-processing replays every step at the position the run wrote for
   // it: the force it prints is the one the next line of "motion" holds.
   const std::vector<double> replayed = region_forces(weak_dir);
   ASSERT_EQ(replayed.size(), (size_t)r.no_steps);
   for (size_t k = 1; k + 1 < h.systems[0].size(); k++)
      EXPECT_NEAR(replayed[k - 1], h.systems[0][k + 1][3], 1e-7 * std::fabs(replayed[k - 1]))
          << "step " << k;
   r.force_region = false;
   const double weak = closing_time(h.systems[0], &failure);
   EXPECT_EQ(failure, "");
   EXPECT_LT(std::fabs(weak / truth - 1), 0.02);
   // The force on each line is the one of the position before, which the
   // step used: the first step moves without one.
   for (size_t i = 2; i < h.systems[0].size(); i++) {
      const double x = h.systems[0][i - 1][1];
      if (x >= PLUNGER_STOP) break;
      EXPECT_NEAR(h.systems[0][i][3], curve(x), 0.01 * curve(x)) << "line " << i;
   }

   // Strong coupling: each step iterates until the position settles to
   // 1e-7 m; its line holds the force of the last iterate, which is the
   // force at the line's own position.
   r.systems = {plunger(1e-7)};
   ScratchDirectory dir;
   const HISTORY strong_history = run_history(r, &failure, &dir);
   ASSERT_EQ(failure, "");
   const double strong = closing_time(strong_history.systems[0], &failure);
   EXPECT_EQ(failure, "");
   EXPECT_LT(std::fabs(strong / truth - 1), 0.02);
   EXPECT_LT(std::fabs(strong / weak - 1), 0.02);
   for (size_t i = 1; i < strong_history.systems[0].size(); i++) {
      const double x = strong_history.systems[0][i][1];
      if (x >= PLUNGER_STOP) break;
      EXPECT_NEAR(strong_history.systems[0][i][3], curve(x), 0.01 * curve(x)) << "line " << i;
   }
   const std::string listing = read_whole_file(dir.file("output"));
   EXPECT_NE(listing.find("Non_linear iteration No.    3   error = "), std::string::npos);
   std::printf("plunger: closes at %.5e s in weak coupling, %.5e s in strong coupling, %.5e s by "
               "RK4 on the force curve\n", weak, strong, truth);
}

// A run of 40 steps, and one of 20 steps restarted from step 20 of it
// (its "motion" as "old_motion", its "solutions" as "old_solutions"),
// meet at every step after the restart, to the digits "motion" keeps; in
// weak coupling the restart takes the force from the line after its step.
TEST(MechanicalSystemRun, ARestartedRunContinuesTheWholeRun) {
   for (double position_error : {0.0, 1e-7}) {
      RUN whole;
      whole.no_steps = 40;
      whole.dt = 1.25e-4;
      whole.sources = loop_source();
      whole.block_mu = PLUNGER_MU;
      whole.systems = {plunger(position_error)};
      whole.motions = motion_card(1, 0, 0, 2);
      whole.no_motions = 1;
      ScratchDirectory first;
      std::string failure;
      const HISTORY uninterrupted = run_history(whole, &failure, &first);
      ASSERT_EQ(failure, "");
      RUN second_half = whole;
      second_half.initial_step = 20;
      second_half.initial_time = 20 * whole.dt;
      second_half.no_steps = 20;
      ScratchDirectory again;
      write_whole_file(again.file("old_solutions"), read_whole_file(first.file("solutions")));
      write_whole_file(again.file("old_motion"), read_whole_file(first.file("motion")));
      const HISTORY restarted = run_history(second_half, &failure, &again);
      ASSERT_EQ(failure, "") << position_error;
      ASSERT_EQ(restarted.systems[0].size(), 21u);
      for (size_t k = 0; k <= 20; k++) {
         const std::vector<double> &a = restarted.systems[0][k], &b = uninterrupted.systems[0][20 + k];
         EXPECT_NEAR(a[0], b[0], 1e-12) << k;
         EXPECT_NEAR(a[1], b[1], 1e-9) << k;
         EXPECT_NEAR(a[2], b[2], 1e-7 * std::fabs(b[2])) << k;
      }
      EXPECT_NE(read_whole_file(again.file("output"))
                    .find("******** initial_solution is read from file old_motion ************"),
                std::string::npos);
      // A step the file does not hold stops the run.
      RUN beyond = second_half;
      beyond.initial_step = 41;
      ScratchDirectory missing;
      write_whole_file(missing.file("old_solutions"), read_whole_file(first.file("solutions")));
      write_whole_file(missing.file("old_motion"), read_whole_file(first.file("motion")));
      write_whole_file(missing.file("input"), control_input(beyond));
      EXPECT_NE(run_program(missing.path()).find("initial_solution cannot be read"), std::string::npos);
   }
}

// A post-processing job on the steps of a run: a "motion" without its
// line count stops it by name; the whole file replays.
TEST(MechanicalSystemRun, PostProcessingJobNeedsTheHistory) {
   RUN r = three_systems(2, 0.01);
   r.force_region = true;
   ScratchDirectory dir;
   std::string failure;
   run_history(r, &failure, &dir);
   ASSERT_EQ(failure, "");
   std::string post = control_input(r);
   post = replaced(post, "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n",
                   "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n0 0\n");
   post = replaced(post, "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n",
                   "* SOLVE_EQUATION * POST_PROCESSING *\n0 1\n");
   write_whole_file(dir.file("input"), post);
   EXPECT_EQ(run_program(dir.path()), "");
   write_whole_file(dir.file("motion"), "0\n");
   EXPECT_NE(run_program(dir.path()).find("****  file motion is damaged (no line count). Job stops. ****"),
             std::string::npos);
}

// A system in a run without motions drives nothing: a warning, no history.
TEST(MechanicalSystemRun, WithoutMotionsASystemIsNotUsed) {
   RUN r;
   r.systems = {three_systems(1, 1).systems[0]};
   ScratchDirectory dir;
   std::string failure;
   run_history(r, &failure, &dir);
   EXPECT_EQ(failure, "status 0: no motion file");
   const std::string check = read_whole_file(dir.file("check"));
   const std::string warning = "*** warning *** mechanical system 1 is not used: MOTION is 0.\n";
   ASSERT_NE(check.find(warning), std::string::npos);
   EXPECT_EQ(check.find(warning, check.find(warning) + 1), std::string::npos);
}

// ---- card errors -------------------------------------------------------------------------

struct BAD_CARD {
   const char *name;
   std::string from, to;   // the change to the system's cards
   std::string said;       // on standard error
};

TEST(MechanicalSystemRun, FaultyCardsStopNamingTheCard) {
   const std::string card_error = "Error in card No.";
   const std::vector<BAD_CARD> cases = {
       {"mass 0", "\n1 0 0 0 0 0\n", "\n0 0 0 0 0 0\n", card_error},
       {"start below the lower stop", "\n-999 999 0 0\n", "\n0.01 999 0 0\n", card_error},
       {"reflection above 1", "\n-999 999 0 0\n", "\n-999 999 1.01 0\n", card_error},
       {"reflection below 0", "\n-999 999 0 0\n", "\n-999 999 0 -0.1\n", card_error},
       {"spring type 2", "* SPRING_TYPE  * LOWER_RANGE * UPPER_RANGE * \n0",
        "* SPRING_TYPE  * LOWER_RANGE * UPPER_RANGE * \n2", card_error},
       {"spring range reversed", "\n0 -999 999\n", "\n0 1 0\n", card_error},
       {"region of no materials", "\n1 1 0 0\n", "\n0 1 0 0\n", card_error},
       {"unknown material", "\n1 1 0 0\n", "\n0 1 1 0\n* MAT_IDS *\n7\n",
        "***** mat_property 7 is not found. \n"},
       {"tabulated mass not positive", "\n1 0 0 0 0 0\n",
        "\n-1 0 0 0 0 0\n* NO_POINTS * OPTION *\n2 1\n* POSITION * MASS *\n0 1\n1 -1\n", card_error},
       {"two directions", "1 0 0 2 0 0\n", "1 0 3 2 0 0\n",
        "MOTION data is invalid. Motion must be one directional. Job is stopped.\n"},
       {"damper type 3", "\n1 0 0\n",
        "\n0 1 0\n* DAMPER_TYPE * LOWER_RANGE * UPPER_RANGE * \n3 -999 999\n", card_error},
       {"unknown force variation", "\n1 0 0 0 0 0\n", "\n1 0 0 9 0 0\n",
        "**** Time Evolution ID 9 is not found. *******\n"},
       {"input ends in the system", "\n1 0 0 0 0 0\n", "\n1 0 0 0 0 0\nEND_OF_TEST",
        card_error},
   };
   for (const BAD_CARD &c : cases) {
      RUN r;
      SYSTEM s;
      s.springs = linear_spring(1, 0), s.no_springs = 1;
      r.systems = {s, SYSTEM()};
      r.motions = motion_card(1, 0, 0, 2);
      r.no_motions = 1;
      std::string input = control_input(r);
      const size_t at = input.find(c.from, input.find("* TIME_ID * OPTION *\n2 3\n"));
      ASSERT_NE(at, std::string::npos) << c.name;
      input.replace(at, c.from.size(), c.to);
      const size_t cut = input.find("END_OF_TEST");
      if (cut != std::string::npos) input.erase(cut);
      ScratchDirectory dir;
      write_whole_file(dir.file("input"), input);
      const std::string said = run_program(dir.path());
      EXPECT_EQ(said.rfind("status 256", 0), 0u) << c.name << ": " << said;
      EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
   }
}

}   // namespace
