// output/quantity_run_support.h
// What the result-quantity tests share: a run directory with "check" and
// "output" open, the field-test mesh pipeline (dump, read back, one unknown
// per edge), and a KORVA grid of n x n x n cubes of side h from the origin,
// with quadrilaterals of chosen materials in a plane z = k h and line
// elements around a rectangle of that plane. Fields come as exact edge
// values: A = B0 x r / 2 (uniform B0) and dA/dt uniform (uniform E).
#ifndef ZENDREL_TESTS_OUTPUT_QUANTITY_RUN_SUPPORT_H
#define ZENDREL_TESTS_OUTPUT_QUANTITY_RUN_SUPPORT_H

#include <string>
#include <vector>

#include "json/libZDLOJson.h"
#include "mesh/field_test_support.h"

struct GRID {
   int    n = 2;
   double h = 0.1;
   int    node(int i, int j, int k) const { return 1 + i + (n + 1) * (j + (n + 1) * k); }
};

// One quadrilateral of the plane z = k h over cell (i, j); reversed: its
// normal points down.
struct GRID_QUAD {
   int  i, j, k, material;
   bool reversed;
};

inline std::string grid_text(const GRID &g, int material, const std::vector<GRID_QUAD> &quads,
                             const std::vector<std::vector<int>> &lines_of_material5) {
   std::string grid = "GRID    (I8,3E16.8)\n", conc = "CONC\n";
   for (int k = 0; k <= g.n; k++)
      for (int j = 0; j <= g.n; j++)
         for (int i = 0; i <= g.n; i++) grid += node_line(g.node(i, j, k), i * g.h, j * g.h, k * g.h);
   int number = 1;
   for (int k = 0; k < g.n; k++)
      for (int j = 0; j < g.n; j++)
         for (int i = 0; i < g.n; i++, number++) {
            conc += std::to_string(number) + " 308 " + std::to_string(material);
            for (int p = 0; p < 8; p++) {
               const double *xi = HEXA_N8E12->node_local_coordinates[HEXA_N8E12->KORVA_nodes[p] - 1];
               conc += " " + std::to_string(g.node(i + (xi[0] > 0), j + (xi[1] > 0), k + (xi[2] > 0)));
            }
            conc += "\n";
         }
   for (const GRID_QUAD &q : quads) {
      int ring[4] = {g.node(q.i, q.j, q.k), g.node(q.i + 1, q.j, q.k), g.node(q.i + 1, q.j + 1, q.k),
                     g.node(q.i, q.j + 1, q.k)};
      if (q.reversed) std::swap(ring[1], ring[3]);
      conc += std::to_string(number++) + " 204 " + std::to_string(q.material);
      for (int p : ring) conc += " " + std::to_string(p);
      conc += "\n";
   }
   for (const std::vector<int> &chain : lines_of_material5)
      for (size_t p = 0; p + 1 < chain.size(); p++)
         conc += std::to_string(number++) + " 102 5 " + std::to_string(chain[p]) + " " +
                 std::to_string(chain[p + 1]) + "\n";
   return grid + "      -1\n" + conc + "      -1\n";
}

class QuantityRun : public FieldRun {
 protected:
   void SetUp() override {
      FieldRun::SetUp();
      initZDLOJson();
      post_file_out.WIDE = 0;
   }
   void TearDown() override {
      post_file_out.WIDE = 0;
      FieldRun::TearDown();
   }

   std::string json() { return toJSONZDLOJson("%13.5e"); }
};

#endif
