// source/c_core_mesh.h
// The iron C-core of the magnet runs as a KORVA mesh of bricks: a 20 x 20 mm
// section round a 60 x 60 mm window, the magnet (material 2) filling
// l_m = 10 mm of the right leg (y from -l_m to 0) with the gap (material 4)
// above it, iron 1 and air 3. Half of the depth is meshed (z >= 0). And the
// cards of its materials, and of the magnet driving the core alone.
#ifndef ZENDREL_TESTS_SOURCE_C_CORE_MESH_H
#define ZENDREL_TESTS_SOURCE_C_CORE_MESH_H

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/korva_bricks.h"

namespace core_mesh {

const double MAGNET_LENGTH = 0.010;
enum { IRON = 1, MAGNET = 2, AIR = 3, GAP = 4 };

// Graded planes from a to b, n cells whose sizes grow by q.
inline void add_planes(std::vector<double> &planes, double a, double b, int n, double q = 1.0) {
   double sum = 0.0, size = 1.0;
   for (int k = 0; k < n; k++, size *= q) sum += size;
   size = (b - a) / sum;
   double at = a;
   for (int k = 0; k < n; k++, size *= q) {
      at += size;
      planes.push_back(k + 1 == n ? b : at);
   }
}

// The right leg holds the magnet (y from -l_m to 0) and above it the gap
// (y from 0 to g): the rest of the core is one piece of iron. coarse_air
// keeps the core's and the magnet's cells and takes fewer in the air
// round the core, for runs of many non-linear steps.
inline KORVA_BRICKS c_core(double gap, bool coarse_air = false) {
   const int outer = coarse_air ? 2 : 3, above_gap = coarse_air ? 4 : 6;
   KORVA_BRICKS m;
   m.x = {-0.15};
   add_planes(m.x, -0.15, -0.05, outer, 0.5);
   add_planes(m.x, -0.05, -0.03, 3);
   add_planes(m.x, -0.03, 0.03, 4);
   add_planes(m.x, 0.03, 0.05, 4);
   add_planes(m.x, 0.05, 0.15, outer, 2.0);
   m.y = {-0.15};
   add_planes(m.y, -0.15, -0.05, outer, 0.5);
   add_planes(m.y, -0.05, -0.03, 3);
   add_planes(m.y, -0.03, -MAGNET_LENGTH, 3);
   add_planes(m.y, -MAGNET_LENGTH, 0.0, 4, 1.0 / 1.4);
   add_planes(m.y, 0.0, gap, 1);
   add_planes(m.y, gap, 0.03, above_gap, coarse_air ? 1.8 : 1.5);
   add_planes(m.y, 0.03, 0.05, 3);
   add_planes(m.y, 0.05, 0.15, outer, 2.0);
   m.z = {0.0};
   add_planes(m.z, 0.0, 0.01, 3);
   add_planes(m.z, 0.01, 0.1, outer, 2.0);
   const std::vector<double> x = m.x, y = m.y, z = m.z;
   m.material = [x, y, z, gap](int i, int j, int k) {
      const double cx = (x[(size_t)i] + x[(size_t)i + 1]) / 2, cy = (y[(size_t)j] + y[(size_t)j + 1]) / 2,
                   cz = (z[(size_t)k] + z[(size_t)k + 1]) / 2;
      const bool in_section = cz < 0.01 && std::fabs(cx) < 0.05 && std::fabs(cy) < 0.05;
      if (!in_section || (std::fabs(cx) < 0.03 && std::fabs(cy) < 0.03)) return (int)AIR;
      if (cx > 0.03 && cy > -MAGNET_LENGTH && cy < 0.0) return (int)MAGNET;
      if (cx > 0.03 && cy > 0.0 && cy < gap) return (int)GAP;
      return (int)IRON;
   };
   return m;
}

// The material lines of the core: the iron's and the magnet's relative
// permeabilities, and the POTENTIAL of the air and of the gap.
inline std::string c_core_material_lines(double mu_iron, double mu_magnet, int air_potential = 0) {
   std::ostringstream lines;
   lines << IRON << " 0 0 0 " << mu_iron << " 0 0 0 0 0\n"
         << MAGNET << " 0 0 0 " << mu_magnet << " 0 0 0 0 0\n"
         << AIR << " " << air_potential << " 0 0 1 0 0 0 0 0\n"
         << GAP << " " << air_potential << " 0 0 1 0 0 0 0 0\n";
   return lines.str();
}

// The cards after the leading ones of a run of the magnet alone, magnetized
// along its leg with the remanence br (T): the materials and the MAGNET
// source, series 1.
inline std::string c_core_magnet_cards(double br, double mu_iron, double mu_magnet) {
   std::ostringstream magnet;
   magnet << "MAGNET 1 1 1 0\n* MAT_ID * COORD_ID * MX * MY * MZ *\n" << MAGNET << " 0 0 " << br << " 0\n";
   return materials_and_sources(4, c_core_material_lines(mu_iron, mu_magnet), magnet.str());
}

}  // namespace core_mesh

#endif
