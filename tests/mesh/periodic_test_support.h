// mesh/periodic_test_support.h
// For the tests of meshes with periodic conditions: condition records as
// the card reader would fill them, installed into cyclics for a test, the
// block mesh of unit cells with its material block in the middle, and a
// quarter annulus written as KORVA text.
#ifndef ZENDREL_TESTS_MESH_PERIODIC_TEST_SUPPORT_H
#define ZENDREL_TESTS_MESH_PERIODIC_TEST_SUPPORT_H

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "mesh/block_mesh.h"
#include "mesh/mesh_test_support.h"
#include "settings/boundary_conditions.h"

inline _CYCLIC translation_condition(double dx, double dy, double dz, int symmetricity) {
   _CYCLIC c = {};
   c.type = CYCLIC_TRANSLATION;
   c.symmetricity = symmetricity;
   c.displacement[0] = dx, c.displacement[1] = dy, c.displacement[2] = dz;
   return c;
}

inline _CYCLIC rotation_condition(double degrees, int symmetricity) {
   _CYCLIC c = {};
   c.type = CYCLIC_ROTATION;
   c.symmetricity = symmetricity;
   c.angle = degrees * M_PI / 180.0;
   c.cos_angle = std::cos(c.angle);
   c.sin_angle = std::sin(c.angle);
   return c;
}

// The conditions in cyclics, each indexed by its position, for as long as
// the record lives.
struct InstalledConditions {
   std::vector<_CYCLIC> records;
   explicit InstalledConditions(std::vector<_CYCLIC> conditions) : records(std::move(conditions)) {
      for (size_t k = 0; k < records.size(); k++) records[k].index = (unsigned)k;
      cyclics = {(int)records.size(), records.empty() ? nullptr : records.data()};
   }
   ~InstalledConditions() { cyclics = {0, nullptr}; }
   InstalledConditions(const InstalledConditions &) = delete;
   InstalledConditions &operator=(const InstalledConditions &) = delete;
};

// A block of n_x x n_y x n_z unit hexahedra from the origin, the middle
// cell range of each axis of material 1 and the rest of material 2.
inline void unit_cell_block(int n_x, int n_y, int n_z) {
   static double ones[64];
   for (double &r : ones) r = 1.0;
   auto axis = [](int n) {
      const int lower = n / 3, middle = n - 2 * (n / 3);
      return mesh_of_block{0.0,       (double)lower, (double)(lower + middle), (double)n,
                           lower,     ones,          middle,
                           ones,      n - lower - middle,
                           ones};
   };
   x_mesh = axis(n_x);
   y_mesh = axis(n_y);
   z_mesh = axis(n_z);
   element_type = division_type = hybrid = 0;
}

// KORVA text of a quarter annulus of hexahedra, radii r_inner to r_outer
// and 0 <= z <= height, from the x axis (phi = 0) to the y axis (phi = 90
// degrees), n_r x n_phi x n_z cells, all of material 1; node numbers count
// from 1 with the radius fastest, then phi, then z. With turn_last_layer the
// elements next to the y axis list their corners from the opposite side, so
// the radial edges there run inward while those on the x axis run outward.
inline std::string quarter_annulus(int n_r, int n_phi, int n_z, double r_inner, double r_outer,
                                   double height, bool turn_last_layer = false) {
   auto number = [&](int i, int j, int k) { return 1 + i + (n_r + 1) * (j + (n_phi + 1) * k); };
   std::string text = "GRID    (I8,3E16.8)\n";
   for (int k = 0; k <= n_z; k++)
      for (int j = 0; j <= n_phi; j++)
         for (int i = 0; i <= n_r; i++) {
            const double r = r_inner + (r_outer - r_inner) * i / n_r;
            const double phi = 0.5 * M_PI * j / n_phi;
            text += node_line(number(i, j, k), r * std::cos(phi), r * std::sin(phi),
                              height * k / n_z);
         }
   text += "      -1\nCONC    (8I8)\n";
   int element = 0;
   for (int k = 0; k < n_z; k++)
      for (int j = 0; j < n_phi; j++)
         for (int i = 0; i < n_r; i++) {
            // (r, phi, z) is right-handed, so this is the positive order
            int n[8] = {number(i, j, k),         number(i + 1, j, k),
                        number(i + 1, j + 1, k), number(i, j + 1, k),
                        number(i, j, k + 1),     number(i + 1, j, k + 1),
                        number(i + 1, j + 1, k + 1), number(i, j + 1, k + 1)};
            if (turn_last_layer && j == n_phi - 1)   // the same hexahedron, turned half round
               for (int c = 0; c < 2; c++) std::swap(n[c], n[c + 2]), std::swap(n[c + 4], n[c + 6]);
            char line[160];
            snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d\n%8d%8d%8d\n", ++element, 308, 1,
                     n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
            text += line;
         }
   text += "      -1\n";
   return text;
}

#endif
