// Three-dimensional meshes made from two-dimensional sections, through the
// real program: a planar and a layered extrusion against the same bricks
// written as a KORVA mesh, a section turned about the z axis in a uniform
// field and under a filament ring (closed forms), and the faults of
// sections and layer files.
#include <gtest/gtest.h>

#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/ellint_2.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/korva_bricks.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const std::array<double, 3> B0 = {0.3, -0.2, 1.0};

// ---- files the tests write --------------------------------------------------------

// A section of quadrilaterals on the grid xs by ys (in its first two
// coordinates a, b), node numbers a fastest from 1; material(i, j) of each
// cell. Turned sections use (a, b) as (x, z).
struct SECTION {
   std::vector<double> a, b;
   std::function<int(int, int)> material;
   bool turned = false;
   std::vector<std::string> extra_records;   // written after the cells

   int node(int i, int j) const { return 1 + i + (int)a.size() * j; }
   std::string text() const {
      std::string s = "GRID    (I12,3E16.8)\n";
      char line[160];
      for (size_t j = 0; j < b.size(); j++)
         for (size_t i = 0; i < a.size(); i++) {
            const double x = a[i], y = turned ? 0.0 : b[j], z = turned ? b[j] : 0.0;
            snprintf(line, sizeof line, "%12d%16.8E%16.8E%16.8E\n", node((int)i, (int)j), x, y, z);
            s += line;
         }
      s += "      -1\nCONC    (8I12)\n";
      int number = 0;
      for (int j = 0; j + 1 < (int)b.size(); j++)
         for (int i = 0; i + 1 < (int)a.size(); i++) {
            snprintf(line, sizeof line, "%d 204 %d %d %d %d %d\n", ++number, material(i, j),
                     node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1));
            s += line;
         }
      for (const std::string &r : extra_records) s += r + "\n";
      return s + "      -1\n";
   }
};

std::vector<double> grid(double from, double to, int n) {
   std::vector<double> g;
   for (int k = 0; k <= n; k++) g.push_back(from + (to - from) * k / n);
   return g;
}

// A static run of two materials (1 total potential of mu_r, 2 reduced air)
// whose mesh input card asks for the KORVA file and whose geometry card is
// the one given.
std::string control_input(const std::string &geometry_card, const std::string &coil,
                          double mu_r = 100.0) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   cards.iccg_conv = "1.e-13";
   std::ostringstream materials;
   materials << "1 0 0 0 " << mu_r << " 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n";
   std::string s = static_run_leading_cards(cards) + NO_PERIODIC_CARDS +
                   material_cards(2, materials.str()) +
                   static_run_closing_cards("COIL 1 1 1 0 0 1 0\n" + coil + "\n");
   const std::string plain = "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n";
   s.replace(s.find(plain), plain.size(),
             "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n" + geometry_card + "\n");
   return s;
}

struct RUN_FILES {
   std::map<std::string, std::string> files;   // name in the run directory, text
};

// Runs the program; "" and the field of the total region when it finishes.
std::vector<ELEMENT_B> run_and_read(const RUN_FILES &run, std::string *failure,
                                    std::string *mesh_3D = nullptr) {
   ScratchDirectory dir;
   for (const auto &f : run.files) write_whole_file(dir.file(f.first), f.second);
   *failure = run_program(dir.path());
   if (mesh_3D != nullptr) *mesh_3D = read_whole_file(dir.file("pre_geom"));
   if (!failure->empty()) return {};
   return total_region_B(dir.path(), failure);
}

// ---- reading the meshes back --------------------------------------------------------

struct MESH_TEXT {
   std::map<int, std::array<double, 3>> nodes;
   std::map<int, int> records_per_id_and_dimension;   // id * 10 + dimension
};

MESH_TEXT parse_mesh(const std::string &text) {
   MESH_TEXT m;
   std::istringstream in(text);
   std::string line;
   double scale = 1.0;
   while (std::getline(in, line)) {
      if (line.rfind("UNIT MM", 0) == 0) scale = 0.001;
      if (line.rfind("GRID", 0) == 0) {
         while (std::getline(in, line) && line.find("-1") != line.find_first_not_of(' ')) {
            int n;
            double x, y, z;
            if (sscanf(line.c_str(), "%d %lf %lf %lf", &n, &x, &y, &z) == 4)
               m.nodes[n] = {x * scale, y * scale, z * scale};
         }
      }
      if (line.rfind("CONC", 0) == 0) {
         int number, code, id;
         while (in >> number && number != -1) {
            in >> code >> id;
            for (int k = 0; k < code % 100; k++) in >> number;
            m.records_per_id_and_dimension[id * 10 + code / 100]++;
         }
      }
   }
   return m;
}

// The element of `field` whose centre lies within 1e-9 m of c, or null.
const ELEMENT_B *at_centre(const std::vector<ELEMENT_B> &field, const std::array<double, 3> &c) {
   for (const ELEMENT_B &e : field)
      if (std::hypot(e.centre[0] - c[0], e.centre[1] - c[1], e.centre[2] - c[2]) < 1e-9) return &e;
   return nullptr;
}

// Every element of a is in b at the same centre with B within tol.
void expect_same_field(const std::vector<ELEMENT_B> &a, const std::vector<ELEMENT_B> &b,
                       double tol) {
   ASSERT_FALSE(a.empty());
   ASSERT_EQ(a.size(), b.size());
   for (const ELEMENT_B &e : a) {
      const ELEMENT_B *o = at_centre(b, e.centre);
      ASSERT_NE(o, nullptr) << e.centre[0] << " " << e.centre[1] << " " << e.centre[2];
      for (int c = 0; c < 3; c++) EXPECT_NEAR(e.B[c], o->B[c], tol);
   }
}

// ---- planar and layered extrusions ---------------------------------------------------

const std::vector<double> X = grid(0.0, 0.06, 6), Y = grid(0.0, 0.04, 4);
int block_cell(int i, int j) { return i >= 2 && i <= 3 && j >= 1 && j <= 2 ? 1 : 2; }

SECTION rectangle_section() {
   SECTION s;
   s.a = X, s.b = Y;
   s.material = block_cell;
   return s;
}

// The same cells written as KORVA bricks, the section's quadrilaterals on
// the bottom as surface elements of their materials.
KORVA_BRICKS rectangle_bricks(const std::vector<double> &z,
                              std::function<int(int, int, int)> material) {
   KORVA_BRICKS m;
   m.x = X, m.y = Y, m.z = z;
   m.material = std::move(material);
   m.bottom_surface = [](int i, int j) { return block_cell(i, j); };
   return m;
}

const char *UNIF = "UNIF 0.3 -0.2 1.0 0";

TEST(ExtrusionRun, PlanarSectionGivesTheBricksAndTheirField) {
   RUN_FILES section;
   section.files["input"] = control_input("1 0.01 0 0 0", UNIF);
   section.files["pre_geom2D"] = rectangle_section().text();
   RUN_FILES bricks;
   bricks.files["input"] = control_input("0 0 0 0 0", UNIF);
   bricks.files["pre_geom"] =
       rectangle_bricks({0.0, 0.01}, [](int i, int j, int) { return block_cell(i, j); }).text();
   std::string failure, made, given;
   const std::vector<ELEMENT_B> extruded = run_and_read(section, &failure, &made);
   ASSERT_EQ(failure, "");
   const std::vector<ELEMENT_B> direct = run_and_read(bricks, &failure, &given);
   ASSERT_EQ(failure, "");

   const MESH_TEXT a = parse_mesh(made), b = parse_mesh(given);
   ASSERT_EQ(a.nodes.size(), b.nodes.size());
   for (const auto &n : a.nodes) {
      bool found = false;
      for (const auto &o : b.nodes)
         found = found || std::hypot(n.second[0] - o.second[0], n.second[1] - o.second[1],
                                     n.second[2] - o.second[2]) < 1e-12;
      EXPECT_TRUE(found) << "node " << n.first;
   }
   EXPECT_EQ(a.records_per_id_and_dimension, b.records_per_id_and_dimension);
   expect_same_field(extruded, direct, 1e-10);
}

// Five levels at uneven heights; the block's material becomes air in the
// third layer; a surface of id 7 on level 2 under the block.
TEST(ExtrusionRun, LayeredSectionGivesTheLayeredBricks) {
   const std::vector<double> z = {0.0, 0.01, 0.015, 0.02, 0.03};
   RUN_FILES section;
   section.files["input"] = control_input("4 0 0 0 0", UNIF);
   section.files["pre_geom2D"] = rectangle_section().text();
   section.files["2D_to_3D"] =
       "* NO_LAYERS * NO_BASE_MAT * NO_LAYER_DATA* NO_Z_DATA * COORD_ID * NO_SURFS * EX_DIREC *\n"
       "4 2 1 0 0 1 0\n* Z_COORDINATE *\n0.0\n0.01\n0.015\n0.02\n0.03\n"
       "* BASE_MAT_IDS *\n1 2\n* LAYER_FROM * TO * MAT_IDS *\n3 3 2 2\n"
       "* BASE_MAT_ID * MAT_ID * LAYER_POSITION *\n1 7 2\n";
   KORVA_BRICKS m = rectangle_bricks(z, [](int i, int j, int k) {
      return k == 2 ? 2 : block_cell(i, j);
   });
   for (int j = 1; j <= 2; j++)
      for (int i = 2; i <= 3; i++)
         m.quads.push_back({7, m.node(i, j, 1), m.node(i + 1, j, 1), m.node(i + 1, j + 1, 1),
                            m.node(i, j + 1, 1)});
   RUN_FILES bricks;
   bricks.files["input"] = control_input("0 0 0 0 0", UNIF);
   bricks.files["pre_geom"] = m.text();
   std::string failure, made, given;
   const std::vector<ELEMENT_B> extruded = run_and_read(section, &failure, &made);
   ASSERT_EQ(failure, "");
   const std::vector<ELEMENT_B> direct = run_and_read(bricks, &failure, &given);
   ASSERT_EQ(failure, "");
   EXPECT_EQ(parse_mesh(made).records_per_id_and_dimension,
             parse_mesh(given).records_per_id_and_dimension);
   expect_same_field(extruded, direct, 1e-10);
}

// ---- sections turned about the z axis ------------------------------------------------

// The total region (material 1, mu_r 1) is the part of the section within
// r_total and |z| <= z_total; the rest is air. Every cell edge is divided
// `scale` times.
SECTION turned_section(const std::vector<double> &r, const std::vector<double> &z, double r_total,
                       double z_total, int scale) {
   SECTION s;
   s.turned = true;
   for (size_t k = 0; k + 1 < r.size(); k++)
      for (int d = 0; d < scale; d++) s.a.push_back(r[k] + (r[k + 1] - r[k]) * d / scale);
   s.a.push_back(r.back());
   for (size_t k = 0; k + 1 < z.size(); k++)
      for (int d = 0; d < scale; d++) s.b.push_back(z[k] + (z[k + 1] - z[k]) * d / scale);
   s.b.push_back(z.back());
   const std::vector<double> a = s.a, b = s.b;
   s.material = [a, b, r_total, z_total](int i, int j) {
      const double rc = 0.5 * (a[(size_t)i] + a[(size_t)i + 1]);
      const double zc = 0.5 * (b[(size_t)j] + b[(size_t)j + 1]);
      return rc < r_total && std::fabs(zc) < z_total ? 1 : 2;
   };
   return s;
}

std::string turned_geometry(double degrees) {
   char card[64];
   snprintf(card, sizeof card, "3 %g 0 0 0", degrees);
   return card;
}

// The sum of the element volumes of a finished run, from its "mesh_data".
double total_volume(const std::string &directory, std::string *failure) {
   const ChildResult child = run_in_child([&] {
      read_back_model(directory);
      double sum = 0.0;
      for (int k = 0; k < no_v_elements; k++) sum += v_elements[k].volume;
      FILE *out = fopen((directory + "volume").c_str(), "w");
      fprintf(out, "%.17g\n", sum);
      fclose(out);
   });
   if (child.status != 0) *failure = "read back: " + child.err;
   return child.status == 0 ? std::stod(read_whole_file(directory + "volume")) : -1.0;
}

double distance(const std::array<double, 3> &a, const std::array<double, 3> &b) {
   return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

struct UNIFORM_RUN {
   double worst_across;   // largest |(Bx, By) - (B0x, B0y)| over the total region
   double worst_along;    // largest |Bz - B0z|
   double volume;   // of all elements
   size_t elements;
};

// The section [0, R] x [-H/2, H/2] turned a full turn in 10-degree layers
// with straight-sided elements (METRIC_MOD -1), every division `scale`
// times.
UNIFORM_RUN uniform_field_in_turned_section(int scale) {
   UNIFORM_RUN u = {-1.0, -1.0, -1.0, 0};
   ScratchDirectory dir;
   std::string input = control_input(turned_geometry(10.0), UNIF, 1.0);
   const std::string metric = "\n1 1 0 0 0 0 1 0\n";
   input.replace(input.find(metric), metric.size(), "\n1 1 -1 0 0 0 1 0\n");
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("pre_geom2D"), turned_section({0.0, 0.03, 0.06, 0.1},
                                                           {-0.05, -0.02, 0.02, 0.05}, 0.06,
                                                           0.03, scale)
                                                .text());
   std::string failure = run_program(dir.path());
   EXPECT_EQ(failure, "");
   const std::vector<ELEMENT_B> field = total_region_B(dir.path(), &failure);
   EXPECT_EQ(failure, "");
   u.elements = field.size();
   u.worst_across = u.worst_along = 0.0;
   for (const ELEMENT_B &e : field) {
      u.worst_across = std::max(u.worst_across, std::hypot(e.B[0] - B0[0], e.B[1] - B0[1]));
      u.worst_along = std::max(u.worst_along, std::fabs(e.B[2] - B0[2]));
   }
   u.volume = total_volume(dir.path(), &failure);
   EXPECT_EQ(failure, "");
   return u;
}

// A ring about the z axis through the axis: 36 layers of 10 degrees, a
// closed turn; the uniform field crosses the axis. The volumes add up to
// the 36-sided polygon's area times H. The wedge-shaped elements are no
// parallelepipeds, so B at their centres is off by their distortion (which
// halving the divisions does not lessen: it is the ratio of the radii),
// within 3 %; the elements on the axis hold it as well as the others.
// (The filament ring below shows the error falling under refinement.)
TEST(ExtrusionRun, TurnedSectionHoldsAUniformFieldAcrossTheAxis) {
   const double R = 0.1, H = 0.1, polygon = 18.0 * std::sin(10.0 * M_PI / 180.0) * R * R * H;
   const UNIFORM_RUN u = uniform_field_in_turned_section(1);
   EXPECT_EQ(u.elements, 36u * 2);
   EXPECT_NEAR(u.volume, polygon, 1e-10);
   EXPECT_LT(u.worst_across, 0.03 * B0[2]);
   EXPECT_LT(u.worst_along, 0.03 * B0[2]);
}

// B of a filament ring of radius R about the z axis at z = 0 carrying I.
std::array<double, 3> loop_B(double R, double I, const std::array<double, 3> &x) {
   const double rho = std::hypot(x[0], x[1]), z = x[2];
   const double alpha2 = R * R + rho * rho - 2 * R * rho + z * z;
   const double beta2 = R * R + rho * rho + 2 * R * rho + z * z;
   const double k = std::sqrt(1 - alpha2 / beta2);
   const double K = boost::math::ellint_1(k), E = boost::math::ellint_2(k);
   const double C = MU0 * I / M_PI;
   const double Bz =
       C / (2 * alpha2 * std::sqrt(beta2)) * ((R * R - rho * rho - z * z) * E + alpha2 * K);
   if (rho < 1e-12) return {0.0, 0.0, Bz};
   const double Brho = C * z / (2 * alpha2 * std::sqrt(beta2) * rho) *
                       ((R * R + rho * rho + z * z) * E - alpha2 * K);
   return {Brho * x[0] / rho, Brho * x[1] / rho, Bz};
}

double largest_loop_error(double degrees, int scale) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"),
                    control_input(turned_geometry(degrees), "LOOP 1000 0.1 0 0 0", 1.0));
   write_whole_file(dir.file("pre_geom2D"),
                    turned_section({0.0, 0.02, 0.04, 0.25}, {-0.25, -0.04, -0.02, 0.0, 0.02, 0.04, 0.25},
                                   0.04, 0.04, scale)
                        .text());
   std::string failure = run_program(dir.path());
   EXPECT_EQ(failure, "");
   const std::vector<ELEMENT_B> field = total_region_B(dir.path(), &failure);
   EXPECT_EQ(failure, "");
   EXPECT_FALSE(field.empty());
   double worst = 0.0;
   for (const ELEMENT_B &e : field) worst = std::max(worst, distance(e.B, loop_B(0.1, 1000.0, e.centre)));
   return worst;
}

// A filament ring round the total region of a turned section, its elements
// following the angle (the cylindrical metric): within 3 % of B(0), and
// nearer when the angle and every section division halve. A full turn puts
// elements across the negative x axis, where the angle changes branch.
TEST(ExtrusionRun, TurnedSectionUnderAFilamentRing) {
   const double B_centre = MU0 * 1000.0 / (2 * 0.1);
   const double coarse = largest_loop_error(20.0, 1);
   EXPECT_LT(coarse, 0.03 * B_centre);
   const double fine = largest_loop_error(10.0, 2);
   EXPECT_LT(fine, 0.6 * coarse) << coarse << " " << fine;
}

// ---- faults ----------------------------------------------------------------------------

std::string layer_file(const std::string &card_1, const std::string &levels,
                       const std::string &rows, const std::string &surfaces) {
   return "* NO_LAYERS * NO_BASE_MAT * NO_LAYER_DATA* NO_Z_DATA * COORD_ID * NO_SURFS * "
          "EX_DIREC *\n" +
          card_1 + "\n* Z_COORDINATE *\n" + levels + "* BASE_MAT_IDS *\n1 2\n" +
          "* LAYER_FROM * TO * MAT_IDS *\n" + rows + "* BASE_MAT_ID * MAT_ID * LAYER_POSITION *\n" +
          surfaces;
}

const std::string TWO_LEVELS = "0.0\n0.01\n";
const std::string ONE_ROW = "1 1 1 2\n";

TEST(ExtrusionRun, FaultySectionsAndLayerFilesStopWithTheirMessage) {
   const std::string section = rectangle_section().text();
   SECTION quadratic = rectangle_section();
   quadratic.extra_records = {"40 206 1 1 2 3 4 5 6"};
   SECTION loose = rectangle_section();
   loose.extra_records = {"40 203 1 1 2 99"};
   const std::string card_error = " in file 2D_to_3D\n Job stops.";
   const struct {
      const char *what, *geometry;
      std::string section, layers, message;
   } cases[] = {
       {"no section", "1 0.01 0 0 0", "", "", "****  file pre_geom2D cannot be opened"},
       {"no layer file", "4 0 0 0 0", section, "", "****  file 2D_to_3D cannot be opened"},
       {"no layers", "4 0 0 0 0", section,
        layer_file("0 2 1 0 0 0 0", TWO_LEVELS, ONE_ROW, ""), card_error},
       {"a repeated level", "4 0 0 0 0", section,
        layer_file("2 2 1 0 0 0 0", "0.0\n0.01\n0.01\n", ONE_ROW, ""), card_error},
       {"a surface on level 0", "4 0 0 0 0", section,
        layer_file("1 2 1 0 0 1 0", TWO_LEVELS, ONE_ROW, "1 7 0\n"), card_error},
       {"a row past the last layer", "4 0 0 0 0", section,
        layer_file("1 2 1 0 0 0 0", TWO_LEVELS, "2 2 1 2\n", ""), card_error},
       {"more rows than the file holds", "4 0 0 0 0", section,
        layer_file("1 2 5 0 0 0 0", TWO_LEVELS, ONE_ROW, ""), card_error},
       {"a quadratic triangle", "1 0.01 0 0 0", quadratic.text(), "",
        "*** Element No.40, type 206 is not allowable. ***\nJob is stopped. \n"},
       {"a node no GRID line defines", "1 0.01 0 0 0", loose.text(), "",
        "**** Node 99 is not found for element No. 40 in translate_2D_to_3D ****"},
       {"a record cut short", "1 0.01 0 0 0", "GRID (I12,3E16.8)\n1 0 0 0\n-1\nCONC\n1 204 1 1\n",
        "", "**** file pre_geom2D ends before all its nodes and elements are read. Job stops. ****"},
       {"more than a turn", "3 10 37 0 0", section, "",
        "**** GEOMETRY 3: NO_LAYERS 37 and DELTA_THETA 10 do not fit in one turn. Job stops. ****"},
       {"a negative layer count", "3 10 -1 0 0", section, "",
        "**** GEOMETRY 3: NO_LAYERS -1 and DELTA_THETA 10 do not fit in one turn. Job stops. ****"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      ScratchDirectory dir;
      write_whole_file(dir.file("input"), control_input(c.geometry, UNIF));
      if (!c.section.empty()) write_whole_file(dir.file("pre_geom2D"), c.section);
      if (!c.layers.empty()) write_whole_file(dir.file("2D_to_3D"), c.layers);
      const std::string said = run_program(dir.path());
      EXPECT_EQ(said.rfind("status 256: ", 0), 0u) << said;
      EXPECT_NE(said.find(c.message), std::string::npos) << said;
   }
}

}  // namespace
