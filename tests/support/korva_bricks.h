// support/korva_bricks.h
// A KORVA "pre_geom" of axis-aligned bricks for the end-to-end tests: the
// grid lines along x, y and z (metres), a material per cell chosen by the
// test, and quadrilaterals of a given id on chosen cell faces (terminal
// surfaces of conductors) or through any four grid nodes in a given order
// (bounding surfaces, whose node order turns their normal). Nodes are numbered x fastest from 1; a cell's
// eight nodes go bottom face counter-clockwise, then the top face.
#ifndef ZENDREL_TESTS_SUPPORT_KORVA_BRICKS_H
#define ZENDREL_TESTS_SUPPORT_KORVA_BRICKS_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Grid lines from -wall to wall: five air cells growing from the core out
// to each wall, the core's `core_cells` equal cells from -core to core
// between them.
inline std::vector<double> graded_air_lines(double wall, double core, int core_cells) {
   const double ratios[] = {5.0, 3.4, 2.25, 1.5, 1.0};
   double       sum = 0.0;
   for (double r : ratios) sum += r;
   std::vector<double> lines = {-wall};
   for (double r : ratios) lines.push_back(lines.back() + r / sum * (wall - core));
   lines.back() = -core;
   for (int k = 1; k <= core_cells; k++) lines.push_back(-core + 2 * core * k / core_cells);
   for (int k = 4; k >= 0; k--) lines.push_back(lines.back() + ratios[k] / sum * (wall - core));
   lines.back() = wall;
   return lines;
}

struct KORVA_BRICKS {
   std::vector<double> x, y, z;   // grid lines, m, increasing
   // Material of cell (i, j, k); 0 leaves the cell out.
   std::function<int(int, int, int)> material;
   // The id of the quadrilateral under cell (i, j, 0) on z = z[0]; 0: none.
   std::function<int(int, int)> bottom_surface = [](int, int) { return 0; };
   // Further quadrilaterals: the id, then four node numbers (node()).
   std::vector<std::vector<int>> quads;
   // Where a grid point goes (identity: the grid is Cartesian); a map such
   // as (r, theta, z) to (x, y, z) bends the bricks.
   std::function<void(double *, double *, double *)> place = [](double *, double *, double *) {};
   // The last y line is the first one again (a ring closed round the z
   // axis when y is an angle): its nodes are those of the first line.
   bool closed_y = false;

   int y_lines() const { return (int)y.size() - (closed_y ? 1 : 0); }
   int node(int i, int j, int k) const {
      if (closed_y && j == y_lines()) j = 0;
      return 1 + i + (int)x.size() * (j + y_lines() * k);
   }
   int cell_nodes(int i, int j, int k, int *n) const {
      const int c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
      for (int a = 0; a < 8; a++) n[a] = node(i + c[a][0], j + c[a][1], k + c[a][2]);
      return 8;
   }

   // The file text, coordinates in metres written as millimetres.
   std::string text() const {
      std::string s = "UNIT MM\nGRID    (I8,3E16.8)\n";
      char line[128];   // eleven numbers of up to 11 characters, two line ends
      for (size_t k = 0; k < z.size(); k++)
         for (size_t j = 0; j < (size_t)y_lines(); j++)
            for (size_t i = 0; i < x.size(); i++) {
               double px = x[i], py = y[j], pz = z[k];
               place(&px, &py, &pz);
               snprintf(line, sizeof line, "%8d%16.8E%16.8E%16.8E\n", node((int)i, (int)j, (int)k),
                        px * 1e3, py * 1e3, pz * 1e3);
               s += line;
            }
      s += "      -1\nCONC    (8I8)\n";
      int number = 0;
      for (int k = 0; k + 1 < (int)z.size(); k++)
         for (int j = 0; j + 1 < (int)y.size(); j++)
            for (int i = 0; i + 1 < (int)x.size(); i++) {
               const int m = material(i, j, k);
               if (m == 0) continue;
               int n[8];
               cell_nodes(i, j, k, n);
               snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d\n%8d%8d%8d\n", ++number, 308,
                        m, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
               s += line;
            }
      for (int j = 0; j + 1 < (int)y.size(); j++)
         for (int i = 0; i + 1 < (int)x.size(); i++) {
            const int id = bottom_surface(i, j);
            if (id == 0) continue;
            int n[8];
            cell_nodes(i, j, 0, n);
            snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d\n", ++number, 204, id, n[0], n[3],
                     n[2], n[1]);
            s += line;
         }
      for (const std::vector<int> &q : quads) {
         snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d\n", ++number, 204, q[0], q[1], q[2],
                  q[3], q[4]);
         s += line;
      }
      return s + "      -1\n";
   }
};

#endif
