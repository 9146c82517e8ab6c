// The grid of regular meshes as the real program prints it to "check",
// on the moving-sheet model cut into a few layers and stopped once the
// matrices are made. The node table is known from the mesh numbering
// (nodes x fastest): row r of a base column is the base node moved r
// layers along x. Each edge of the region must stand in exactly one entry
// of the edge tables, and every entry must be filled.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/moving_sheet_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

namespace {

using namespace moving_sheet;

std::string replaced(std::string text, const std::string &from, const std::string &to) {
   const size_t at = text.find(from);
   if (at != std::string::npos) text.replace(at, from.size(), to);
   return text;
}

struct GRID_CASE {
   const char *name;
   int         layers;
   double      first_line;        // x of the second grid line, in pitches
   bool        second_mesh;       // a second conductor (material 5) on top of the sheet
   int         fixed_coordinate;
   const char *stop;              // the message of a refused grid; null when it is accepted
};

// The sheet model with matrices made and nothing solved; with a second
// mesh the row above the sheet is a conductor of its own, sharing the
// sheet's upper base nodes.
struct GRID_RUN {
   std::string check, said;
   int         status = 0;
};

GRID_RUN run_grid(const GRID_CASE &g) {
   SHEET_CASE c;
   c.layers = g.layers;
   c.fixed_coordinate = g.fixed_coordinate;
   c.no_regular_meshes = g.second_mesh ? 2 : 1;
   KORVA_BRICKS mesh = sheet_mesh(c);
   mesh.x[1] = g.first_line * LAMBDA / g.layers;
   if (g.second_mesh) {
      const auto sheet = mesh.material;
      mesh.material = [sheet](int i, int j, int k) { return j == SHEET_ROW + 1 ? 5 : sheet(i, j, k); };
   }
   std::string input = replaced(sheet_input(c), "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n",
                                "* SOLVE_EQUATION * POST_PROCESSING *\n0 0\n");
   if (g.second_mesh) {
      std::ostringstream block;
      block << "* MAT_ID_NOS *\n2\n* VELOCITY * REGULAR_NDIV * REGULAR_NMAT *\n" << c.velocity
            << " " << g.layers << " 1\n* MAT_ID_NOS *\n5\n";
      input = replaced(input, "* MAT_ID_NOS *\n2\n", block.str());
      input = replaced(input, "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n4 0 0\n",
                       "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n5 0 0\n");
      input = replaced(input, "4 0 0 0 1 0 0 0 0 0\n", "4 0 0 0 1 0 0 0 0 0\n5 0 0 1e5 1 0 0 0 0 0\n");
   }
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), mesh.text());
   write_whole_file(dir.file("input"), input);
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " input > " +
                               dir.path() + "said 2>&1";
   GRID_RUN run;
   run.status = std::system(command.c_str());
   run.said = read_whole_file(dir.file("said"));
   if (file_exists(dir.file("check"))) run.check = read_whole_file(dir.file("check"));
   return run;
}

// The printed grid of the sheet cell row j0..j0+1 (one cell in y and z):
// base nodes ordered by number, the rows moving one node along x.
std::string expected_nodes(int layers, int j0) {
   KORVA_BRICKS m;
   m.x.resize((size_t)layers + 1);
   m.y.resize(18);
   m.z.resize(2);
   const int base[4] = {m.node(0, j0, 0), m.node(0, j0 + 1, 0), m.node(0, j0, 1), m.node(0, j0 + 1, 1)};
   std::ostringstream s;
   s << "\n\n*********** Regular mesh **********************************************\n"
     << "     number of layers     = " << layers << "\n"
     << "     number of base_nodes = 4\n     number of base_edges = 4\n"
     << "------------ nodes ----------------------\n";
   for (int r = 0; r <= layers; r++) {
      for (int n : base) s << n + r << "  ";
      s << "\n";
   }
   return s.str() + "\n------------ transverse edges  ----------------------\n";
}

// The rows of a printed edge table, from the line after its title.
std::vector<std::vector<long>> edge_rows(const std::string &check, size_t from, const char *title,
                                         int rows) {
   std::vector<std::vector<long>> table;
   size_t at = check.find(title, from);
   if (at == std::string::npos) return table;
   std::istringstream in(check.substr(at + std::string(title).size()));
   std::string line;
   for (int r = 0; r < rows && std::getline(in, line); r++) {
      std::istringstream numbers(line);
      std::vector<long> row;
      for (long v; numbers >> v;) row.push_back(v);
      table.push_back(row);
   }
   return table;
}

// Each printed grid: the node table as expected, four entries a row in
// L + 1 transverse and L parallel rows, all filled and no edge twice.
void expect_grid(const std::string &check, size_t at, int layers, int j0, const char *name) {
   const std::string nodes = expected_nodes(layers, j0);
   ASSERT_EQ(check.compare(at, nodes.size(), nodes), 0)
       << name << ":\n" << check.substr(at, nodes.size());
   const auto transverse = edge_rows(check, at, "transverse edges  ----------------------\n", layers + 1);
   const auto parallel = edge_rows(check, at, "parallel edges  ----------------------\n", layers);
   ASSERT_EQ(transverse.size(), (size_t)layers + 1) << name;
   ASSERT_EQ(parallel.size(), (size_t)layers) << name;
   std::set<long> seen;
   for (const auto *table : {&transverse, &parallel})
      for (const std::vector<long> &row : *table) {
         ASSERT_EQ(row.size(), 4u) << name;
         for (long e : row) {
            EXPECT_NE(e, 0) << name;
            EXPECT_TRUE(seen.insert(std::labs(e)).second) << name << ": edge " << e << " twice";
         }
      }
   // The region of L x 1 x 1 bricks has 4(L + 1) edges across x and 4L along it.
   EXPECT_EQ(seen.size(), (size_t)(8 * layers + 4)) << name;
   // Edges along x run from layer r to r + 1 in a block mesh numbered x fastest.
   for (const std::vector<long> &row : parallel)
      for (long e : row) EXPECT_GT(e, 0) << name;
}

TEST(RegularMeshGridRun, PrintedGridsAndRefusedLayers) {
   const char *const not_layered = "*** the region of regular mesh 1 is not layered along its period (node ";
   const GRID_CASE cases[] = {
       {"three translation layers", 3, 1.0, false, 0, nullptr},
       {"a node at 0.95 pitch", 3, 0.95, false, 0, nullptr},
       {"a node at 0.85 pitch", 3, 0.85, false, 0, not_layered},
       {"two meshes sharing base nodes", 3, 1.0, true, 0, nullptr},
       {"two meshes sharing base nodes, fixed coordinates", 3, 1.0, true, 1, nullptr},
   };
   for (const GRID_CASE &g : cases) {
      const GRID_RUN run = run_grid(g);
      if (g.stop != nullptr) {
         EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << g.name << ": " << run.said;
         EXPECT_NE(run.said.find(g.stop), std::string::npos) << g.name << ": " << run.said;
         continue;
      }
      ASSERT_EQ(run.said, "job is finished\n") << g.name;
      const char *const title = "\n\n*********** Regular mesh ****";
      const size_t first = run.check.find(title);
      ASSERT_NE(first, std::string::npos) << g.name;
      expect_grid(run.check, first, g.layers, SHEET_ROW, g.name);
      const size_t second = run.check.find(title, first + 1);
      if (!g.second_mesh) {
         EXPECT_EQ(second, std::string::npos) << g.name;
         continue;
      }
      ASSERT_NE(second, std::string::npos) << g.name;
      expect_grid(run.check, second, g.layers, SHEET_ROW + 1, g.name);
   }
}

}   // namespace

namespace {

// A ring closed round the z axis (radius 0.1 m, one brick deep, four
// bricks round) whose conductor turns a whole turn in four layers: the
// base nodes are those on the starting ray (angle 0), layer 4 is layer 0
// again, and the edges from the layer-3 images back to the base nodes
// close the parallel table.
std::string run_full_turn(int *status) {
   KORVA_BRICKS m;
   const double h = THICKNESS / 2;
   m.x = {0.05, 0.1 - h, 0.1 + h, 0.2};
   for (int j = 0; j <= 4; j++) m.y.push_back(2.0 * 3.14159265358979323846 * j / 4);
   m.z = {0.0, DEPTH};
   m.closed_y = true;
   m.material = [](int i, int j, int) { return i == 1 ? 2 : (i == 2 && j == 0 ? 3 : (i == 2 && j == 2 ? 4 : 1)); };
   m.place = [](double *x, double *y, double *) {
      const double r = *x, theta = *y;
      *x = r * std::cos(theta);
      *y = r * std::sin(theta);
   };
   SHEET_CASE c;
   c.layers = 4;
   c.velocity = 3600.0;
   std::string input = replaced(sheet_input(c), "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n",
                                "* SOLVE_EQUATION * POST_PROCESSING *\n0 0\n");
   input = replaced(input, "1 0 0 0 0 0 0 0\n* DX(m) * DY(m) * DZ(m) *\n0.2 0 0\n",
                    "2 0 0 0 0 0 0 0\n*   ANGLE(deg) *\n360\n");
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), m.text());
   write_whole_file(dir.file("input"), input);
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " input > " +
                               dir.path() + "said 2>&1";
   *status = std::system(command.c_str());
   const std::string said = read_whole_file(dir.file("said"));
   EXPECT_EQ(said, "job is finished\n");
   return file_exists(dir.file("check")) ? read_whole_file(dir.file("check")) : std::string();
}

TEST(RegularMeshGridRun, FullTurnInFourLayers) {
   int status = 0;
   const std::string check = run_full_turn(&status);
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
   const size_t at = check.find("\n\n*********** Regular mesh ****");
   ASSERT_NE(at, std::string::npos);
   // Nodes x fastest over four x lines: the base nodes on the starting ray
   // are 2, 3 (z = 0) and 18, 19 (z = depth); layer r adds 4 r; layer 4
   // is layer 0.
   std::ostringstream nodes;
   nodes << "\n\n*********** Regular mesh **********************************************\n"
         << "     number of layers     = 4\n     number of base_nodes = 4\n"
         << "     number of base_edges = 4\n------------ nodes ----------------------\n";
   for (int r = 0; r <= 4; r++) {
      for (int base : {2, 3, 18, 19}) nodes << base + 4 * (r % 4) << "  ";
      nodes << "\n";
   }
   nodes << "\n------------ transverse edges  ----------------------\n";
   ASSERT_EQ(check.compare(at, nodes.str().size(), nodes.str()), 0)
       << check.substr(at, nodes.str().size());
   // Four transverse rows (row 4 would repeat row 0), then four parallel rows.
   const auto transverse = edge_rows(check, at, "transverse edges  ----------------------\n", 5);
   const auto parallel = edge_rows(check, at, "parallel edges  ----------------------\n", 4);
   ASSERT_EQ(transverse.size(), 5u);
   EXPECT_TRUE(transverse[4].empty()) << "a fifth transverse row";
   ASSERT_EQ(parallel.size(), 4u);
   std::set<long> seen;
   for (int r = 0; r < 4; r++)
      for (const auto *row : {&transverse[(size_t)r], &parallel[(size_t)r]}) {
         ASSERT_EQ(row->size(), 4u) << r;
         for (long e : *row) {
            EXPECT_NE(e, 0) << r;
            EXPECT_TRUE(seen.insert(std::labs(e)).second) << "edge " << e << " twice";
         }
      }
   // Four bricks of twelve edges, each transverse edge shared by two.
   EXPECT_EQ(seen.size(), 32u);
   // Every brick names its edges along the turn the same way round, so the
   // closing edges (from a layer-3 image to its base node) keep the sign of
   // the others: each runs from layer r to layer r + 1, row 3 to layer 4.
   for (int r = 0; r < 4; r++)
      for (size_t c = 0; c < 4; c++)
         EXPECT_EQ(parallel[(size_t)r][c] > 0, parallel[0][c] > 0) << "row " << r << ", column " << c;
}

}   // namespace

namespace {

// A quarter-turn sector (rotation by 90 degrees about z) whose conductor
// reaches the z axis: three prisms of 30 degrees round the axis out to
// radius 0.1 m, air and the two magnets in bricks out to 0.2 m, one brick
// deep. Nodes: per height k, the axis node, then by angle j the nodes at
// radius 0.1 and 0.2 m; node(k, j, 0) is the axis node.
struct AXIS_SECTOR {
   static const int layers = 3;
   static int node(int k, int j, int ring) {
      return ring == 0 ? 1 + k * (1 + 2 * (layers + 1)) : 1 + k * (1 + 2 * (layers + 1)) + 2 * j + ring;
   }
   static std::string mesh() {
      std::string s = "UNIT MM\nGRID    (I8,3E16.8)\n";
      char line[160];
      for (int k = 0; k < 2; k++) {
         const double z = k * DEPTH * 1e3;
         snprintf(line, sizeof line, "%8d%16.8E%16.8E%16.8E\n", node(k, 0, 0), 0.0, 0.0, z);
         s += line;
         for (int j = 0; j <= layers; j++)
            for (int ring = 1; ring <= 2; ring++) {
               const double r = 100.0 * ring, angle = 0.5 * 3.14159265358979323846 * j / layers;
               snprintf(line, sizeof line, "%8d%16.8E%16.8E%16.8E\n", node(k, j, ring),
                        r * std::cos(angle), r * std::sin(angle), z);
               s += line;
            }
      }
      s += "      -1\nCONC    (8I8)\n";
      int number = 0;
      for (int j = 0; j < layers; j++) {
         snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d\n%8d\n", ++number, 306, 2,
                  node(0, 0, 0), node(0, j, 1), node(0, j + 1, 1), node(1, 0, 0), node(1, j, 1),
                  node(1, j + 1, 1));
         s += line;
      }
      for (int j = 0; j < layers; j++) {
         const int material = j == 0 ? 3 : j == layers - 1 ? 4 : 1;
         snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d\n%8d%8d%8d\n", ++number, 308,
                  material, node(0, j, 1), node(0, j, 2), node(0, j + 1, 2), node(0, j + 1, 1),
                  node(1, j, 1), node(1, j, 2), node(1, j + 1, 2), node(1, j + 1, 1));
         s += line;
      }
      return s + "      -1\n";
   }
};

std::string run_axis_sector(int *status) {
   SHEET_CASE c;
   c.layers = AXIS_SECTOR::layers;
   c.velocity = 3600.0;
   std::string input = replaced(sheet_input(c), "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n",
                                "* SOLVE_EQUATION * POST_PROCESSING *\n0 0\n");
   input = replaced(input, "1 0 0 0 0 0 0 0\n* DX(m) * DY(m) * DZ(m) *\n0.2 0 0\n",
                    "2 0 0 0 0 0 0 0\n*   ANGLE(deg) *\n90\n");
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), AXIS_SECTOR::mesh());
   write_whole_file(dir.file("input"), input);
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " input > " +
                               dir.path() + "said 2>&1";
   *status = std::system(command.c_str());
   EXPECT_EQ(read_whole_file(dir.file("said")), "job is finished\n");
   return file_exists(dir.file("check")) ? read_whole_file(dir.file("check")) : std::string();
}

// The axis nodes are base nodes with no images: their columns are empty in
// rows 1..L and in the parallel table. An edge from the axis to a node of
// layer r is the row-r image of the base edge from the axis to that node's
// base node, so every row of the transverse table but the axis edge's own
// column is filled.
TEST(RegularMeshGridRun, SectorReachingTheAxis) {
   const int L = AXIS_SECTOR::layers;
   int status = 0;
   const std::string check = run_axis_sector(&status);
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
   const size_t at = check.find("\n\n*********** Regular mesh ****");
   ASSERT_NE(at, std::string::npos);
   std::ostringstream nodes;
   nodes << "\n\n*********** Regular mesh **********************************************\n"
         << "     number of layers     = " << L << "\n     number of base_nodes = 4\n"
         << "     number of base_edges = 4\n------------ nodes ----------------------\n";
   for (int r = 0; r <= L; r++) {
      for (int k = 0; k < 2; k++)
         nodes << (r == 0 ? AXIS_SECTOR::node(k, 0, 0) : 0) << "  " << AXIS_SECTOR::node(k, r, 1)
               << "  ";
      nodes << "\n";
   }
   nodes << "\n------------ transverse edges  ----------------------\n";
   ASSERT_EQ(check.compare(at, nodes.str().size(), nodes.str()), 0)
       << check.substr(at, nodes.str().size());
   const auto transverse = edge_rows(check, at, "transverse edges  ----------------------\n", L + 1);
   const auto parallel = edge_rows(check, at, "parallel edges  ----------------------\n", L);
   ASSERT_EQ(transverse.size(), (size_t)L + 1);
   ASSERT_EQ(parallel.size(), (size_t)L);
   std::set<long> seen;
   int axis_column = -1;
   for (int r = 0; r <= L; r++) {
      ASSERT_EQ(transverse[(size_t)r].size(), 4u) << r;
      for (int b = 0; b < 4; b++) {
         const long e = transverse[(size_t)r][(size_t)b];
         if (e == 0) {
            // Only the axis edge has no image, in every row past the first.
            EXPECT_NE(r, 0);
            if (axis_column < 0) axis_column = b;
            EXPECT_EQ(b, axis_column) << "row " << r;
            continue;
         }
         EXPECT_TRUE(seen.insert(std::labs(e)).second) << "edge " << e << " twice";
      }
   }
   EXPECT_GE(axis_column, 0);
   for (int r = 0; r < L; r++) {
      ASSERT_EQ(parallel[(size_t)r].size(), 4u) << r;
      for (int c = 0; c < 4; c++) {
         const long e = parallel[(size_t)r][(size_t)c];
         // Columns 0 and 2 are the axis nodes.
         if (c % 2 == 0) {
            EXPECT_EQ(e, 0) << "row " << r << ", axis column " << c;
            continue;
         }
         EXPECT_NE(e, 0) << "row " << r << ", column " << c;
         EXPECT_TRUE(seen.insert(std::labs(e)).second) << "edge " << e << " twice";
      }
   }
   // The prisms' 19 edges: the axis edge, 4 x 3 across the turn (two from
   // the axis and one along it per angle), 2 x 3 round it.
   EXPECT_EQ(seen.size(), (size_t)(1 + 3 * (L + 1) + 2 * L));
}

}   // namespace
