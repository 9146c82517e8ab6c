// mesh/tetra_cube_mesh.h
// A KORVA mesh of tetrahedra for the program runs: the cube |x|, |y|, |z|
// <= 0.1 m on the grid -0.1, -0.04, 0, 0.04, 0.1 in each direction (or
// that grid with its cells halved, or any grid), every cell cut into six
// tetrahedra round its main diagonal; the cells within |x|, |y|, |z| <=
// 0.04 m (or a box) are material 1, the rest material 2. Written with 4-node records, or with
// 10-node ones (mid-nodes numbered from 5000: two halvings at most).
#ifndef ZENDREL_TESTS_MESH_TETRA_CUBE_MESH_H
#define ZENDREL_TESTS_MESH_TETRA_CUBE_MESH_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "element/element_types.h"
#include "mesh/mesh_test_support.h"

// The grid lines, each cell of the base grid halved `level` times.
inline std::vector<double> cube_grid(int level) {
   std::vector<double> g = {-0.1, -0.04, 0.0, 0.04, 0.1};
   for (int l = 0; l < level; l++) {
      std::vector<double> finer;
      for (size_t k = 0; k + 1 < g.size(); k++)
         finer.insert(finer.end(), {g[k], 0.5 * (g[k] + g[k + 1])});
      finer.push_back(g.back());
      g = finer;
   }
   return g;
}

// A grid of cells along x, y and z, nodes numbered x fastest from 1; the
// cells within the box are the conductor. By default the cube of one level.
struct TETRA_CUBE {
   std::vector<double> grid[3];
   double box_low[3] = {-0.04, -0.04, -0.04}, box_high[3] = {0.04, 0.04, 0.04};
   explicit TETRA_CUBE(int level = 0) { grid[0] = grid[1] = grid[2] = cube_grid(level); }
   TETRA_CUBE(const std::vector<double> &x, const std::vector<double> &y,
              const std::vector<double> &z) : grid{x, y, z} {}
   int lines(int axis) const { return (int)grid[axis].size(); }
   int no_grid_nodes() const { return lines(0) * lines(1) * lines(2); }
   int node_of(int i, int j, int k) const { return 1 + i + lines(0) * (j + lines(1) * k); }
   bool in_block(int i, int j, int k) const {
      const int at[3] = {i, j, k};
      for (int a = 0; a < 3; a++)
         if (grid[a][(size_t)at[a]] < box_low[a] - 1e-12 ||
             grid[a][(size_t)at[a] + 1] > box_high[a] + 1e-12)
            return false;
      return true;
   }
   std::array<double, 3> position(int n) const {
      const int i = (n - 1) % lines(0), j = (n - 1) / lines(0) % lines(1);
      const int k = (n - 1) / (lines(0) * lines(1));
      return {grid[0][(size_t)i], grid[1][(size_t)j], grid[2][(size_t)k]};
   }
   double signed_volume(const int t[4]) const {
      const std::array<double, 3> a = position(t[0]), b = position(t[1]), c = position(t[2]),
                                  d = position(t[3]);
      double u[3], v[3], w[3];
      for (int q = 0; q < 3; q++) u[q] = b[q] - a[q], v[q] = c[q] - a[q], w[q] = d[q] - a[q];
      return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
             u[2] * (v[0] * w[1] - v[1] * w[0]);
   }
};

struct TETRA {
   int nodes[4];
   int material;
};

// Every cell cut into the six tetrahedra round its main diagonal, each
// with a positive volume.
inline std::vector<TETRA> tetrahedra(const TETRA_CUBE &cube = TETRA_CUBE()) {
   std::vector<TETRA> list;

   const int paths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
   for (int k = 0; k + 1 < cube.lines(2); k++)
      for (int j = 0; j + 1 < cube.lines(1); j++)
         for (int i = 0; i + 1 < cube.lines(0); i++)
            for (const auto &p : paths) {
               int at[3] = {i, j, k};
               TETRA t = {{cube.node_of(i, j, k), 0, 0, 0}, cube.in_block(i, j, k) ? 1 : 2};
               for (int s = 0; s < 3; s++) {
                  at[p[s]]++;
                  t.nodes[s + 1] = cube.node_of(at[0], at[1], at[2]);
               }
               if (cube.signed_volume(t.nodes) < 0) std::swap(t.nodes[2], t.nodes[3]);
               list.push_back(t);
            }
   return list;
}

inline std::string grid_block(const std::map<int, std::array<double, 3>> &extra,
                              const TETRA_CUBE &cube = TETRA_CUBE()) {
   std::string s = "GRID (I8,3E24.16)\n";
   char line[120];
   for (int n = 1; n <= cube.no_grid_nodes(); n++) {
      const std::array<double, 3> p = cube.position(n);
      snprintf(line, sizeof line, "%8d%24.16E%24.16E%24.16E\n", n, p[0], p[1], p[2]);
      s += line;
   }
   for (const auto &e : extra) {
      snprintf(line, sizeof line, "%8d%24.16E%24.16E%24.16E\n", e.first, e.second[0],
               e.second[1], e.second[2]);
      s += line;
   }
   return s + "-1\nCONC\n";
}

inline std::string linear_mesh(const TETRA_CUBE &cube = TETRA_CUBE()) {
   std::string s = grid_block({}, cube);
   int number = 0;
   for (const TETRA &t : tetrahedra(cube))
      s += std::to_string(++number) + " 304 " + std::to_string(t.material) + " " +
           std::to_string(t.nodes[0]) + " " + std::to_string(t.nodes[1]) + " " +
           std::to_string(t.nodes[2]) + " " + std::to_string(t.nodes[3]) + "\n";
   return s + "-1\n";
}

// The same tetrahedra as 10-node records with the mid-node of each edge
// where the element kinds put it: all of them, or those of the conductor
// only (the elements the program converts, those that carry the electric
// potential).
inline std::string quadratic_mesh(bool all, const TETRA_CUBE &cube = TETRA_CUBE()) {
   prepare_element_kinds();
   const _V_ELEMENT_TYPE *linear = TETRA_N4E6, *quadratic = TETRA_N10E6;
   std::map<std::pair<int, int>, int> mid_of;
   std::map<int, std::array<double, 3>> mids;
   std::string records;
   int number = 0;
   for (const TETRA &t : tetrahedra(cube)) {
      if (!all && t.material != 1) {
         records += std::to_string(++number) + " 304 " + std::to_string(t.material) + " " +
                    std::to_string(t.nodes[0]) + " " + std::to_string(t.nodes[1]) + " " +
                    std::to_string(t.nodes[2]) + " " + std::to_string(t.nodes[3]) + "\n";
         continue;
      }
      int list[10];
      for (int c = 0; c < 4; c++) list[c] = t.nodes[c];
      for (int e = 0; e < linear->no_edges; e++) {
         const int a = t.nodes[linear->edge_nodes[e][0] - 1], b = t.nodes[linear->edge_nodes[e][1] - 1];
         const std::pair<int, int> key = {std::min(a, b), std::max(a, b)};
         if (mid_of.count(key) == 0) {
            const int m = 5000 + (int)mid_of.size();
            mid_of[key] = m;
            const std::array<double, 3> p = cube.position(a), q = cube.position(b);
            mids[m] = {0.5 * (p[0] + q[0]), 0.5 * (p[1] + q[1]), 0.5 * (p[2] + q[2])};
         }
         list[linear->mid_node[e] - 1] = mid_of[key];
      }
      records += std::to_string(++number) + " 310 " + std::to_string(t.material);
      for (int f = 0; f < 10; f++) records += " " + std::to_string(list[quadratic->KORVA_nodes[f] - 1]);
      records += "\n";
   }
   return grid_block(mids, cube) + records + "-1\n";
}

#endif
