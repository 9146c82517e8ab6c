// source/block_run_support.h
// The coil-driven magnetostatic runs of the program on the generated block
// mesh: the block |x|, |y|, |z| <= 0.04 m (material 1, total potential) in
// graded air to +-0.3 m (material 2, reduced), one static step, and B at
// the centre of every block element read back from the run's files.
#ifndef ZENDREL_TESTS_SOURCE_BLOCK_RUN_SUPPORT_H
#define ZENDREL_TESTS_SOURCE_BLOCK_RUN_SUPPORT_H

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/test_support.h"

// One run of the block fixture.
struct RUN {
   std::string coil = "UNIF 0.3 -0.2 1.0 0";
   int         potential = 0;
   int         tree_gauge = 0;
   int         regularization = 0;
   int         element_type = 0;
   int         air_cells = 5, block_cells = 8;
   double      mu_r = 1.0;
   int         parallel = 1;   // PARALLEL_NO
   int         solver = 0;     // SOLVER
   int         div_iterations = 100;   // DIV_ITERATIONS
   std::string iccg_conv = "1.e-10";   // ICCG_CONV
   int         hybrid = 0;       // HYBRID: hexahedra in the block, tetrahedra in the air
   int         quad_tri = 0;     // QUAD_TRI
   int         post_processing = 0;   // POST_PROCESSING, for the energy of output.json
};

inline std::string axis_cards(const char *axis) {
   std::ostringstream s;
   s << "* " << axis << "_AIR_LOWER * " << axis << "_MAT_LOWER * " << axis << "_MAT_UPPER * "
     << axis << "_AIR_UPPER *\n-0.3 -0.04 0.04 0.3\n";
   return s.str();
}

inline std::string control_input(const RUN &r) {
   std::ostringstream s;
   STATIC_RUN_CARDS cards;
   cards.potential = r.potential;
   cards.tree_gauge = r.tree_gauge, cards.regularization = r.regularization;
   cards.parallel = r.parallel, cards.solver = r.solver, cards.div_iterations = r.div_iterations;
   cards.iccg_conv = r.iccg_conv;
   cards.quad_tri = r.quad_tri, cards.post_processing = r.post_processing;
   s << static_run_leading_cards(cards)
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n"
     << r.element_type << " 0 0 " << r.hybrid << "\n"
     << axis_cards("X") << axis_cards("Y") << axis_cards("Z");
   for (const char *axis : {"X", "Y", "Z"})
      s << "*  " << axis << "DIV_AIR_LOWER * " << axis << "DIV_MAT  * " << axis
        << "DIV_AIR_UPPER *\n-" << r.air_cells << " " << r.block_cells << " -" << r.air_cells
        << "\n";
   // Graded air: each cell 1.6^(1/scale) times the one nearer the block.
   const double scale = r.air_cells / 5.0;
   for (const char *axis : {"X", "Y", "Z"}) {
      (void)axis;
      for (int side = 0; side < 2; side++) {
         s << "* DIVISION_RATIO *\n";
         for (int k = 0; k < r.air_cells; k++) {
            const int step = side == 0 ? r.air_cells - 1 - k : k;
            s << std::pow(1.6, step / scale) << (k + 1 < r.air_cells ? " " : "\n");
         }
      }
   }
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 0 0 " << r.mu_r << " 0 0 0 0 0\n"
     << "2 1 0 0 1 0 0 0 0 0\n"
     << static_run_closing_cards("COIL 1 1 1 0 0 1 0\n" + r.coil + "\n");
   return s.str();
}

// The element-centre B of every total-region element and its centre,
// read back from the run's files in a child process.
// With post-processing, also the block's energy from output.json.
struct BLOCK_FIELD {
   std::vector<std::array<double, 3>> centre, B;
   double                             energy = 0;   // J
};

inline BLOCK_FIELD run_and_read_back(const RUN &r, std::string *failure, std::string *check = nullptr) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(r));
   BLOCK_FIELD field;
   *failure = run_program(dir.path());
   if (check != nullptr) *check = read_whole_file(dir.file("check"));
   if (!failure->empty()) return field;
   if (r.post_processing != 0) {
      const std::vector<double> energy =
          json_values(read_whole_file(dir.file("output.json")), "MAGNETIC_ENERGY", "ENERGY", "1");
      if (!energy.empty()) field.energy = energy[0];
   }
   for (const ELEMENT_B &e : total_region_B(dir.path(), failure)) {
      field.centre.push_back(e.centre);
      field.B.push_back(e.B);
   }
   return field;
}

#endif
