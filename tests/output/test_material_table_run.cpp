// The material table of the detailed mesh listing, through the real
// program: with the MESH print switch on, "output" holds the table once per
// mesh, right before the node table, and its text is the one built here
// from the deck's MAT cards (a tensor conductivity takes three lines).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

const std::string rule =
    "*************************************************************************************************\n";

std::string example_input() {
   return read_whole_file(std::string(ZENDREL_SOURCE_ROOT) + "/examples/basic/input");
}

std::string replaced(std::string s, const std::string &from, const std::string &to) {
   const size_t at = s.find(from);
   EXPECT_NE(at, std::string::npos) << from;
   if (at != std::string::npos) s.replace(at, from.size(), to);
   return s;
}

// The example with the MESH print switch on, stopped after the matrices.
std::string listing_deck(const std::string &material_lines) {
   std::string s = example_input();
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n0 0\n");
   s = replaced(s, "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n",
                "* MESH * A * V * B * B_INTEG * J_Q *\n1 0 0 0 0 0\n");
   return replaced(s, "1 0 0 1e+06 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n", material_lines);
}

struct MATERIAL {
   int    id, potential;
   double sigma[3];   // 0: none; a scalar has three equal values
   bool   tensor;
   double mu_r;
};

std::string number(const char *format, double v) {
   char text[64];
   snprintf(text, sizeof text, format, v);
   return text;
}

std::string expected_table(const std::vector<MATERIAL> &materials) {
   std::string t = rule;
   const std::string side = "*" + std::string(95, ' ') + "*\n";
   char title[128];
   snprintf(title, sizeof title,
            "*                     Material properties           no_mat_propertie = %5d                    *\n",
            (int)materials.size());
   t += side + title + side + rule + "\n";
   t += "                           Potential            Electric                Relative \n";
   t += "             No.           Region No            conductivity            permeability \n";
   for (const MATERIAL &m : materials) {
      char head[64];
      snprintf(head, sizeof head, "            %3d:              %2d", m.id, m.potential);
      t += head;
      t += m.sigma[0] == 0.0 ? std::string(27, ' ') : number("               %12.5e", m.sigma[0]);
      t += number("            %12.5e\n", m.mu_r);
      if (!m.tensor) continue;
      for (int axis = 1; axis <= 2; axis++)
         t += std::string(31, ' ') + number("               %12.5e", m.sigma[axis]) + "\n";
   }
   return t + "\n\n";
}

void expect_table_before_nodes(const std::string &deck, const std::vector<MATERIAL> &materials) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), deck);
   ASSERT_EQ(run_program(dir.path()), "");
   const std::string out = read_whole_file(dir.file("output"));
   const std::string table = expected_table(materials);
   const size_t      at = out.find(table);
   ASSERT_NE(at, std::string::npos) << out.substr(0, 4000);
   EXPECT_EQ(out.find(table, at + 1), std::string::npos);   // one mesh, one table
   EXPECT_EQ(out.compare(at + table.size(), rule.size() + 4, rule + "* \t\t"), 0);
}

}  // namespace

TEST(MaterialTableRun, TheListingPrintsTheDecksMaterialsBeforeTheNodes) {
   expect_table_before_nodes(listing_deck("1 0 0 1e+06 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"),
                             {{1, 0, {1e6, 1e6, 1e6}, false, 1.0}, {2, 1, {0, 0, 0}, false, 1.0}});
   // A negative SIGMA asks for the factors of a tensor.
   expect_table_before_nodes(
       listing_deck("1 0 0 -2.5e+06 1000 0 0 0 0 0\n* COORD_ID * FX * FY * FZ *\n0 1 0.5 2\n"
                    "2 1 0 0 1 0 0 0 0 0\n"),
       {{1, 0, {2.5e6, 1.25e6, 5e6}, true, 1000.0}, {2, 1, {0, 0, 0}, false, 1.0}});
}
