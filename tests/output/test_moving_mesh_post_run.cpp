// The post-processing of moving meshes through the real program, on the
// rotor of rotor_run_support.h (a rotor mesh joined to the stator across a
// sliding air gap) and on a block with a coil both moved by translations:
// - B by integration at points, from the rotor's magnetization (an iron
//   bar) or from its eddy currents (a steady moving conductor), with the
//   rotor turned by its motion, equals B at the same points when the rotor
//   mesh is turned in its file and held;
// - the displacement file: a rotor node goes along the circle of its
//   radius by the motion's angle, a stator node seen from the rotor goes
//   back by it, a coil of the rotor turns with it, and under translations
//   every node of the mesh and of a coil moves by its own motion.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/rotor_run_support.h"
#include "io/hdf5_read_back.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

using namespace rotor_run;

namespace {

const std::vector<double> ROTOR_RINGS = {0.0,     0.00625, 0.0125,  0.01875, 0.025,
                                         0.03125, 0.0375,  0.04375, RADIUS,  GAP};
const std::vector<double> STATOR_RINGS = {GAP, 0.06, 0.08, 0.1, 0.14, 0.2, 0.3};

// The mesh text with its node lines written again to full precision: each
// node's radius, angle and height taken back to the exact values of the
// polar grid (turned by `turn` rad). The runs below compare a rotor turned
// by its motion with one turned in its file, which the nine digits of the
// usual lines would part by 1e-9.
std::string at_full_precision(const std::string &mesh, const std::vector<double> &rings,
                              int around, double turn) {
   std::istringstream in(mesh);
   std::string        line, out;
   bool               grid = false;
   while (std::getline(in, line)) {
      if (line.rfind("GRID", 0) == 0) {
         out += "GRID    (I8,3E24.16)\n";
         grid = true;
         continue;
      }
      if (line.rfind("      -1", 0) == 0) grid = false;
      if (!grid) {
         out += line + "\n";
         continue;
      }
      int    n = 0;
      double x = 0, y = 0, z = 0;
      std::sscanf(line.c_str(), "%d %lf %lf %lf", &n, &x, &y, &z);
      const double r = std::hypot(x, y) * 1e-3;
      double       ring = rings[0];
      for (double q : rings)
         if (std::fabs(q - r) < std::fabs(ring - r)) ring = q;
      const long j = std::lround((std::atan2(y, x) - turn) / (2.0 * M_PI / around));
      const double phi = 2.0 * M_PI * (double)((j % around + around) % around) / around + turn;
      char         record[120];
      std::snprintf(record, sizeof record, "%8d%24.16E%24.16E%24.16E\n", n,
                    ring * std::cos(phi) * 1e3, ring * std::sin(phi) * 1e3,
                    std::round(z / 50.0) * 50.0);
      out += record;
   }
   return out;
}

// ---- B by integration -----------------------------------------------------------------

// Inside the rotor, in the gap ring, in the stator air and beyond it.
const std::vector<std::array<double, 3>> POINTS = {
    {0.011, 0.017, 0.013}, {-0.031, 0.02, -0.021}, {0.051, 0.0102, 0.004}, {-0.07, -0.09, 0.03}};

enum SOURCE_KIND { IRON_BAR, STEADY_CONDUCTOR };

// One step of the rotor with B integrated from material 1 at POINTS; the
// linear solves are taken far below the differences looked for.
std::string b_integration_input(SOURCE_KIND kind, double motion_deg) {
   RUN run;
   run.no_steps = 1;
   run.dt = 1.0;
   run.speed_deg = 0.0;
   run.start_deg = motion_deg;
   run.sigma = kind == IRON_BAR ? 0.0 : 1e6;
   run.mu = kind == IRON_BAR ? 1000.0 : 1.0;
   std::string s = control_input(run);
   replace_once(s, "\n1.e-10 1.1 10.0 100 0 1.0 0 0 0\n", "\n1.e-14 1.1 10.0 100 0 1.0 0 0 0\n");
   if (kind == STEADY_CONDUCTOR) {
      // The cylinder turns at 360 degrees a second as a regular mesh of 48
      // layers, the rotor mesh standing at its motion's angle.
      replace_once(s, "0 0 0 1 2 0 0 0\n", "1 0 0 0 2 0 0 1\n");
      // Node unknowns that stand for the potential (PHI_OPTION 1): the
      // steady equation is regular.
      replace_once(s, "FIXED_COORDINATE *\n0 0 0 0\n", "FIXED_COORDINATE *\n2 0 1 0\n");
      replace_once(s, "*   ANGLE(deg) *\n360\n",
                   "*   ANGLE(deg) *\n360\n* NO_REGULAR_MESH *\n1\n"
                   "* VELOCITY * REGULAR_NDIV * REGULAR_NMAT *\n360 48 1\n* MAT_ID_NOS *\n1\n");
   }
   replace_once(s, "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n",
                "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 3 0\n");
   std::ostringstream block;
   block << "* XSYMMETRY * YSYMMETRY * ZSYMMETRY * ROTATION *\n0 0 0 1\n"
         << "* NO_POINTS * NO_MAT_IDS * NO_COIL_SERIES * INTEG_OPT * MESH_INPUT *\n"
         << POINTS.size() << " 1 0 0 0\n*   XP(m) *    YP(m)  *      ZP(m)  *\n";
   for (const auto &p : POINTS) block << p[0] << " " << p[1] << " " << p[2] << "\n";
   block << "* MAT_IDS *\n1\n";
   const std::string energy = "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n1 1 1 0\n";
   replace_once(s, energy, energy + block.str());
   return s;
}

// Bx, By, Bz of every point from the printed table.
std::vector<std::array<double, 3>> integrated_B(const std::string &listing) {
   std::vector<std::array<double, 3>> rows;
   const size_t table = listing.find("|B| \n", listing.find("B by v_element integration (T)"));
   if (table == std::string::npos) return rows;
   std::istringstream in(listing.substr(table + 5));
   for (size_t p = 0; p < POINTS.size(); p++) {
      double n, x, y, z, b[4];
      if (!(in >> n >> x >> y >> z >> b[0] >> b[1] >> b[2] >> b[3])) break;
      rows.push_back({b[0], b[1], b[2]});
   }
   return rows;
}

// The rotor turned by its motion to motion_deg, its mesh turned by mesh_deg.
std::vector<std::array<double, 3>> run_b_integration(SOURCE_KIND kind, double motion_deg,
                                                     double mesh_deg) {
   ScratchDirectory dir;
   const int        around = RUN().divisions;
   const double     turn = mesh_deg * M_PI / 180.0;
   write_whole_file(dir.file("pre_geom"),
                    at_full_precision(stator_mesh(around), STATOR_RINGS, around, 0.0));
   write_whole_file(dir.file("rotor_mesh"),
                    at_full_precision(rotor_mesh(around, turn, kind == IRON_BAR), ROTOR_RINGS,
                                      around, turn));
   write_whole_file(dir.file("input"), b_integration_input(kind, motion_deg));
   const std::string failure = run_program(dir.path());
   EXPECT_EQ(failure, "") << read_whole_file(dir.file("check"));
   return integrated_B(read_whole_file(dir.file("output")));
}

}  // namespace

// The angles are whole pitches of the 48-division face, where the held
// rotor's grid meets the stator's as the turned one's does. Sources left
// where the mesh file puts them would part the runs by the whole field.
TEST(MovingMeshPostRun, IntegratedBOfATurnedRotorIsThatOfTheRotorMeshedThere) {
   static const struct {
      SOURCE_KIND kind;
      double      deg;
   } cases[] = {{IRON_BAR, 22.5}, {IRON_BAR, 30.0}, {STEADY_CONDUCTOR, 30.0}};
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << (c.kind == IRON_BAR ? "iron bar" : "steady conductor")
                                        << " at " << c.deg << " degrees");
      const auto turned = run_b_integration(c.kind, c.deg, 0.0);
      const auto held = run_b_integration(c.kind, 0.0, c.deg);
      ASSERT_EQ(turned.size(), POINTS.size());
      ASSERT_EQ(held.size(), POINTS.size());
      double largest = 0.0;
      for (const auto &b : held) largest = std::fmax(largest, std::hypot(b[0], b[1], b[2]));
      ASSERT_GT(largest, 1e-4);   // tesla: the sources are there
      for (size_t p = 0; p < POINTS.size(); p++)
         for (int k = 0; k < 3; k++)
            EXPECT_NEAR(turned[p][(size_t)k], held[p][(size_t)k], 1e-10 * largest)
                << "point " << p + 1 << " component " << k;
      // The turned bar's field is not the standing bar's. (The cylinder's
      // currents stand in space however it turns; what is at stake there is
      // the turn of its own frame, in which they are solved.)
      if (c.kind != IRON_BAR) continue;
      const auto standing = run_b_integration(c.kind, 0.0, 0.0);
      ASSERT_EQ(standing.size(), POINTS.size());
      EXPECT_GT(std::fabs(standing[0][0] - held[0][0]) + std::fabs(standing[0][1] - held[0][1]),
                1e-3 * largest);
   }
}

namespace {

// Two infinite line currents along z: one of the rotor (IN_ROTOR 1) at
// (0.02, 0.01) in the rotor's frame, one of the stator at (-0.2, 0); B is
// integrated from their series alone.
const double LINE_CURRENT = 1000.0;   // A
const double ROTOR_LINE[2] = {0.02, 0.01}, STATOR_LINE[2] = {-0.2, 0.0};

std::string coil_lines_input(double motion_deg) {
   RUN run;
   run.no_steps = 1;
   run.dt = 1.0;
   run.speed_deg = 0.0;
   run.start_deg = motion_deg;
   run.sigma = 0.0;
   std::string s = control_input(run);
   std::ostringstream lines;
   lines << "END\nCOIL 2 1 1 0 1 1 0\nLINE " << LINE_CURRENT << "\n" << ROTOR_LINE[0] << " "
         << ROTOR_LINE[1] << " 0 0 0 1\nEND\nCOIL 3 1 1 0 0 1 0\nLINE " << LINE_CURRENT << "\n"
         << STATOR_LINE[0] << " " << STATOR_LINE[1] << " 0 0 0 1\nEND\n* END *\n";
   replace_once(s, "END\n* END *\n", lines.str());
   replace_once(s, "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n",
                "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 3 0\n");
   std::ostringstream block;
   block << "* XSYMMETRY * YSYMMETRY * ZSYMMETRY * ROTATION *\n0 0 0 1\n"
         << "* NO_POINTS * NO_MAT_IDS * NO_COIL_SERIES * INTEG_OPT * MESH_INPUT *\n"
         << POINTS.size() << " 0 2 0 0\n*   XP(m) *    YP(m)  *      ZP(m)  *\n";
   for (const auto &p : POINTS) block << p[0] << " " << p[1] << " " << p[2] << "\n";
   block << "* COIL_SERIES *\n2 3\n";
   const std::string energy = "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n1 1 1 0\n";
   replace_once(s, energy, energy + block.str());
   return s;
}

// B of an infinite line current along z through (x0, y0) at p.
std::array<double, 3> line_B(double x0, double y0, const std::array<double, 3> &p) {
   const double dx = p[0] - x0, dy = p[1] - y0, rho2 = dx * dx + dy * dy;
   const double k = 2e-7 * LINE_CURRENT / rho2;
   return {-k * dy, k * dx, 0.0};
}

}  // namespace

// A coil of the rotor turns with it: B by integration from the two lines
// is the closed form with the rotor's line where the motion takes it and
// the stator's where it stands, on the face's grid and off it.
TEST(MovingMeshPostRun, IntegratedBOfACoilOfTheRotorFollowsTheRotor) {
   for (double deg : {30.0, 11.0}) {
      SCOPED_TRACE(::testing::Message() << deg << " degrees");
      ScratchDirectory dir;
      write_whole_file(dir.file("pre_geom"), stator_mesh(RUN().divisions));
      write_whole_file(dir.file("rotor_mesh"), rotor_mesh(RUN().divisions));
      write_whole_file(dir.file("input"), coil_lines_input(deg));
      ASSERT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("check"));
      const auto B = integrated_B(read_whole_file(dir.file("output")));
      ASSERT_EQ(B.size(), POINTS.size());
      const double a = deg * M_PI / 180.0;
      const double x0 = std::cos(a) * ROTOR_LINE[0] - std::sin(a) * ROTOR_LINE[1];
      const double y0 = std::sin(a) * ROTOR_LINE[0] + std::cos(a) * ROTOR_LINE[1];
      for (size_t p = 0; p < POINTS.size(); p++) {
         const auto rotor = line_B(x0, y0, POINTS[p]);
         const auto stator = line_B(STATOR_LINE[0], STATOR_LINE[1], POINTS[p]);
         const double size = std::hypot(rotor[0] + stator[0], rotor[1] + stator[1]);
         for (int k = 0; k < 3; k++)
            EXPECT_NEAR(B[p][(size_t)k], rotor[(size_t)k] + stator[(size_t)k], 1e-10 * size)
                << "point " << p + 1 << " component " << k;
      }
   }
}

namespace {

// ---- the displacement file ------------------------------------------------------------

struct POINT {
   double x, y, z;
};

// The node lines of a KORVA mesh text (the first GRID block), by number.
std::map<int, POINT> grid_nodes(const std::string &mesh) {
   std::map<int, POINT> nodes;
   std::istringstream   in(mesh.substr(mesh.find("GRID")));
   std::string          line;
   std::getline(in, line);
   while (std::getline(in, line) && line.rfind("      -1", 0) != 0) {
      int   n = 0;
      POINT p{};
      if (std::sscanf(line.c_str(), "%d %lf %lf %lf", &n, &p.x, &p.y, &p.z) == 4) nodes[n] = p;
   }
   return nodes;
}

// The records of each step's DISP block, by node number.
std::vector<std::map<int, std::vector<double>>> displacement_steps(const std::string &disp) {
   std::vector<std::map<int, std::vector<double>>> steps;
   for (size_t at = disp.find("\nDISP"); at != std::string::npos; at = disp.find("\nDISP", at + 1))
      steps.push_back(block_records(disp.substr(at + 1), "DISP"));
   return steps;
}

// A KORVA record holds nine digits: a value is its exact one to half a unit
// of its last digit (and to 1e-15 m where it is exactly 0).
void expect_printed(double printed, double exact, const std::string &what) {
   EXPECT_NEAR(printed, exact, 0.5e-8 * std::fabs(exact) + 1e-15) << what;
}

struct ROTOR_DISPLACEMENT {
   std::map<int, std::vector<double>> records;   // of the one step
   std::map<int, POINT>               rotor, stator, coil;   // reference places (m) by number
};

// The displacement of the HDF5 result file "input.h5" (one output step):
// every node's record by its number.
std::map<int, std::vector<double>> hdf5_displacement(const std::string &path) {
   std::map<int, std::vector<double>> records;
   const Hdf5File file(path);
   EXPECT_TRUE(file.is_open()) << path;
   if (!file.is_open()) return records;
   const std::vector<int>    id = file.ints("vector/disp/id");
   const std::vector<double> x = file.doubles("vector/disp/x"), y = file.doubles("vector/disp/y"),
                             z = file.doubles("vector/disp/z");
   EXPECT_EQ(file.dims("vector/disp/id"), (std::vector<hsize_t>{1, (hsize_t)id.size()}));
   EXPECT_EQ(x.size(), id.size());
   EXPECT_EQ(y.size(), id.size());
   EXPECT_EQ(z.size(), id.size());
   if (x.size() != id.size() || y.size() != id.size() || z.size() != id.size()) return records;
   for (size_t k = 0; k < id.size(); k++) records[id[k]] = {x[k], y[k], z[k]};
   return records;
}

// One step of the rotor turned by its motion to `deg`, the displacement
// file in the KORVA form (or, with hdf5, the HDF5 result file), with DISP
// `disp`; with_coil adds a LOOP coil of the rotor (IN_ROTOR 1) about the
// axis, whose display nodes (off the axis) the geometry file gives.
ROTOR_DISPLACEMENT run_rotor_displacement(double deg, int disp, bool with_coil,
                                          bool hdf5 = false) {
   RUN run;
   run.no_steps = 1;
   run.dt = 1.0;
   run.speed_deg = 0.0;
   run.start_deg = deg;
   run.sigma = 0.0;
   std::string s = control_input(run);
   replace_once(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 1 0 0 0 0\n",
                std::string("COIL_OPTION * POST_FFT *\n") + (hdf5 ? "100" : "2") +
                    " 1 1 0 0 1 0 0 0 0\n");
   replace_once(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                std::string("* COIL_FORCE *\n") + (with_coil ? "1" : "0") + " 0 0 0 0 " +
                    std::to_string(disp) + " 0 0 0 0 0 0\n");
   if (with_coil)
      replace_once(s, "END\n* END *\n", "END\nCOIL 2 1 1 0 1 1 0\nLOOP 0 0.03 0.01 0 0\nEND\n* END *\n");
   ScratchDirectory  dir;
   const std::string rotor = rotor_mesh(run.divisions), stator = stator_mesh(run.divisions);
   write_whole_file(dir.file("pre_geom"), stator);
   write_whole_file(dir.file("rotor_mesh"), rotor);
   write_whole_file(dir.file("input"), s);
   ROTOR_DISPLACEMENT r;
   const std::string failure = run_program(dir.path());
   EXPECT_EQ(failure, "") << read_whole_file(dir.file("check"));
   if (hdf5) {
      r.records = hdf5_displacement(dir.file("input.h5"));
   } else {
      const auto steps = displacement_steps(read_whole_file(dir.file("disp")));
      EXPECT_EQ(steps.size(), 1u);
      if (!steps.empty()) r.records = steps[0];
   }
   // Millimetres in the mesh files.
   for (auto [table, text] : {std::pair{&r.rotor, rotor}, std::pair{&r.stator, stator}})
      for (const auto &[n, p] : grid_nodes(text)) (*table)[n] = {p.x * 1e-3, p.y * 1e-3, p.z * 1e-3};
   if (with_coil) {
      // The coil's block of the geometry file is its last GRID block.
      const std::string geometry = read_whole_file(dir.file("post_geom"));
      r.coil = grid_nodes(geometry.substr(geometry.rfind("GRID")));
   }
   return r;
}

// Where node p of a mesh file goes when turned by deg about the z axis.
POINT turned(const POINT &p, double deg) {
   const double a = deg * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
   return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

}  // namespace

// DISP 1 writes the rotor's nodes, each carried along the circle of its
// radius by the motion's angle (on the face's grid and off it); the
// stator, which does not move, has no records. The rotor's numbers follow
// the stator's in the file: the offset is the first record's.
TEST(MovingMeshPostRun, RotorNodesGoAlongTheirCirclesByTheMotionsAngle) {
   for (double deg : {30.0, 11.0}) {
      SCOPED_TRACE(::testing::Message() << deg << " degrees");
      const ROTOR_DISPLACEMENT r = run_rotor_displacement(deg, 1, false);
      ASSERT_EQ(r.records.size(), r.rotor.size());
      const int offset = r.records.begin()->first - r.rotor.begin()->first;
      ASSERT_GE(offset, (int)r.stator.size());
      double    largest = 0.0;
      for (const auto &[n, p] : r.rotor) {
         const auto record = r.records.find(n + offset);
         ASSERT_NE(record, r.records.end()) << "rotor node " << n;
         const std::vector<double> &d = record->second;
         ASSERT_EQ(d.size(), 3u);
         const POINT goal = turned(p, deg);
         expect_printed(d[0], goal.x - p.x, "dx of rotor node " + std::to_string(n));
         expect_printed(d[1], goal.y - p.y, "dy of rotor node " + std::to_string(n));
         EXPECT_EQ(d[2], 0.0);
         // On its circle at the angle: the radius kept to what the printed
         // digits of the displacement allow, the turn made.
         const double x = p.x + d[0], y = p.y + d[1], radius = std::hypot(p.x, p.y);
         const double printed_error = 0.5e-8 * (std::fabs(d[0]) + std::fabs(d[1]));
         EXPECT_NEAR(std::hypot(x, y), radius, printed_error + 1e-15);
         if (radius > 1e-9) {
            EXPECT_NEAR(std::remainder(std::atan2(y, x) - std::atan2(p.y, p.x), 2 * M_PI),
                        deg * M_PI / 180.0, 2e-9);
         }
         largest = std::fmax(largest, std::hypot(d[0], d[1]));
      }
      EXPECT_NEAR(largest, 2.0 * GAP * std::sin(deg * M_PI / 360.0), 1e-9);
   }
}

// The HDF5 result file keeps the displacement in binary: there each rotor
// node lies on the circle of its radius at the motion's angle to 1e-12, as
// double arithmetic leaves it (the text file's nine digits allow 1e-9).
TEST(MovingMeshPostRun, RotorNodesOfTheBinaryFileLieOnTheirCirclesAtTheAngle) {
   for (double deg : {30.0, 11.0}) {
      SCOPED_TRACE(::testing::Message() << deg << " degrees");
      const ROTOR_DISPLACEMENT r = run_rotor_displacement(deg, 1, false, true);
      ASSERT_EQ(r.records.size(), r.rotor.size());
      const int offset = r.records.begin()->first - r.rotor.begin()->first;
      ASSERT_GE(offset, (int)r.stator.size());
      int off_axis = 0;
      for (const auto &[n, p] : r.rotor) {
         const auto record = r.records.find(n + offset);
         ASSERT_NE(record, r.records.end()) << "rotor node " << n;
         const std::vector<double> &d = record->second;
         ASSERT_EQ(d.size(), 3u);
         EXPECT_EQ(d[2], 0.0) << "rotor node " << n;
         const double x = p.x + d[0], y = p.y + d[1], radius = std::hypot(p.x, p.y);
         if (radius < 1e-9) {   // the axis stays put
            EXPECT_LE(std::hypot(d[0], d[1]), 1e-15) << "rotor node " << n;
            continue;
         }
         off_axis++;
         EXPECT_NEAR(std::hypot(x, y), radius, 1e-12 * radius) << "rotor node " << n;
         EXPECT_NEAR(std::remainder(std::atan2(y, x) - std::atan2(p.y, p.x), 2 * M_PI),
                     deg * M_PI / 180.0, 1e-12)
             << "rotor node " << n;
      }
      EXPECT_GT(off_axis, 0);
   }
}

// DISP -1: seen across the sliding surface. A stator node moves against the
// rotor's motion, by the turn back; the rotor, whose other side (the
// stator) has no motion, has no records.
TEST(MovingMeshPostRun, StatorNodesSeenFromTheRotorGoBackByItsAngle) {
   const double             deg = 30.0;
   const ROTOR_DISPLACEMENT r = run_rotor_displacement(deg, -1, false);
   ASSERT_EQ(r.records.size(), r.stator.size());
   for (const auto &[n, p] : r.stator) {
      const auto record = r.records.find(n);
      ASSERT_NE(record, r.records.end()) << "stator node " << n;
      const std::vector<double> &d = record->second;
      ASSERT_EQ(d.size(), 3u);
      const POINT goal = turned(p, deg);
      expect_printed(d[0], p.x - goal.x, "dx of stator node " + std::to_string(n));
      expect_printed(d[1], p.y - goal.y, "dy of stator node " + std::to_string(n));
      EXPECT_EQ(d[2], 0.0);
   }
}

// A coil of the rotor mesh (IN_ROTOR 1) turns with the rotor: each of its
// display nodes, numbered as in the geometry file, goes along its circle.
TEST(MovingMeshPostRun, CoilOfTheRotorTurnsWithIt) {
   const double             deg = 30.0;
   const ROTOR_DISPLACEMENT r = run_rotor_displacement(deg, 1, true);
   ASSERT_FALSE(r.coil.empty());
   ASSERT_EQ(r.records.size(), r.rotor.size() + r.coil.size());
   for (const auto &[n, p] : r.coil) {
      const auto record = r.records.find(n);
      ASSERT_NE(record, r.records.end()) << "coil node " << n;
      const std::vector<double> &d = record->second;
      ASSERT_EQ(d.size(), 3u);
      // The geometry file's nine digits stand for the place.
      const POINT  goal = turned(p, deg);
      const double tolerance = 1e-8 * std::hypot(p.x, p.y) + 1e-15;
      EXPECT_NEAR(d[0], goal.x - p.x, tolerance) << "coil node " << n;
      EXPECT_NEAR(d[1], goal.y - p.y, tolerance) << "coil node " << n;
      EXPECT_EQ(d[2], 0.0);
      EXPECT_GT(std::hypot(d[0], d[1]), 1e-3);   // off the axis: it moves
   }
}

namespace {

// The coil moving past the block of tests/cases, the block's mesh now
// carried along z by motion 1 (-0.1 + 0.05 t m) and the coil along x by
// motion 2 (0.02 t m): three steps at t = 1, 2, 3 s.
std::string translation_input() {
   std::string s = read_whole_file(std::string(ZENDREL_FIXTURE_DIR) +
                                   "/../cases/coil_loop_moving_past_block/work/run/input");
   replace_once(s, "COIL 1 1 1 1 0 1 0\n", "COIL 1 1 1 2 0 1 0\n");
   replace_once(s, "* NO_DATA *\n2 0\n", "* NO_DATA *\n3 0\n");
   replace_once(s,
                "* MOTION * NO_MOTIONS *\nMOTION 1\n"
                "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n"
                "1 0 0 2 0 0\n* GLOBAL_MOTION_ID *\n0\n",
                "* TIME_ID * OPTION *\n3 0\n"
                "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
                "0 0.02 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
                "* MOTION * NO_MOTIONS *\nMOTION 2\n"
                "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n"
                "1 0 0 2 0 0\n2 3 0 0 0 0\n* GLOBAL_MOTION_ID *\n1\n");
   replace_once(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n2 1 1 0 0 1 0 0 0 0\n");
   replace_once(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                "* COIL_FORCE *\n1 0 0 0 0 1 0 0 0 0 0 0\n");
   return s;
}

}  // namespace

// MOTION 1: every node of the block's mesh moves by the mesh's translation,
// every display node of the coil by the coil's own.
TEST(MovingMeshPostRun, TranslatedMeshAndCoilMoveByTheirOwnMotions) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), translation_input());
   ASSERT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("check"));
   const auto steps = displacement_steps(read_whole_file(dir.file("disp")));
   ASSERT_EQ(steps.size(), 3u);
   const std::string geometry = read_whole_file(dir.file("post_geom"));
   const auto        mesh_nodes = grid_nodes(geometry);
   const auto        coil_nodes = grid_nodes(geometry.substr(geometry.rfind("GRID")));
   ASSERT_FALSE(coil_nodes.empty());
   ASSERT_NE(mesh_nodes.begin()->first, coil_nodes.begin()->first);
   for (size_t k = 0; k < steps.size(); k++) {
      SCOPED_TRACE("step " + std::to_string(k + 1));
      const double t = (double)(k + 1), z = -0.1 + 0.05 * t, x = 0.02 * t;
      ASSERT_EQ(steps[k].size(), mesh_nodes.size() + coil_nodes.size());
      for (const auto &[n, d] : steps[k]) {
         ASSERT_EQ(d.size(), 3u);
         const bool   coil = coil_nodes.count(n) != 0;
         const double goal[3] = {coil ? x : 0.0, 0.0, coil ? 0.0 : z};
         for (int c = 0; c < 3; c++)
            expect_printed(d[(size_t)c], goal[c], "node " + std::to_string(n));
      }
   }
}
