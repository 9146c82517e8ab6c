// bench/support/coil_iron_job.h
// The coil-and-iron magnetostatic job of the whole-job benchmarks on a
// generated block mesh: a filament ring (R 0.1 m, 1000 A) round an iron
// block (mu_r 1000, |x|, |y|, |z| <= 0.04 m) in air to +-0.3 m, no tree
// gauge with the regularized load, renumbering on; `block` cells across the
// block and `air` graded cells per side (31 cells per axis in all: about
// 84k unknowns). The job's phases and its result switches are the caller's.
#ifndef ZENDREL_BENCH_COIL_IRON_JOB_H
#define ZENDREL_BENCH_COIL_IRON_JOB_H

#include <sstream>
#include <string>

#include "support/block_mesh_deck.h"

struct COIL_IRON_JOB {
   int block = 11, air = 10;
   // PRE_PROCESSING, MAKE_SYSTEM_MATRICES, SOLVE_EQUATION, POST_PROCESSING
   const char *phases = "1 1 1 0";
   // The printed forces and energy (FORCE_J_B ... IRON_LOSS) and the cards
   // that follow them.
   const char *printed_forces = "0 0 0 0";
   int         parallel = 1;   // PARALLEL_NO
};

inline std::string coil_iron_axis_cards(const char *axis) {
   return std::string("* ") + axis + "_AIR_LOWER * " + axis + "_MAT_LOWER * " + axis +
          "_MAT_UPPER * " + axis + "_AIR_UPPER *\n-0.3 -0.04 0.04 0.3\n";
}

inline std::string coil_iron_control_input(const COIL_IRON_JOB &job) {
   std::istringstream phases(job.phases);
   int pre = 1, make = 1, solve = 1, post = 0;
   phases >> pre >> make >> solve >> post;
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n" << pre << " " << make
     << "\n* SOLVE_EQUATION * POST_PROCESSING *\n" << solve << " " << post << "\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "1 0 0 0 0 0 0 0\n* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n"
        "0 0 0 0\n* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 "
     << job.parallel << " 0\n"
     << static_one_step_cards()
     << block_mesh_output_cards(job.printed_forces, 1)
     << coil_iron_axis_cards("X") << coil_iron_axis_cards("Y") << coil_iron_axis_cards("Z");
   for (const char *axis : {"X", "Y", "Z"})
      s << "*  " << axis << "DIV_AIR_LOWER * " << axis << "DIV_MAT  * " << axis
        << "DIV_AIR_UPPER *\n-" << job.air << " " << job.block << " -" << job.air << "\n";
   // RATIO_TYPE 1: last over first, the cells growing away from the block.
   for (int k = 0; k < 3; k++) s << "* DIVISION_RATIO *\n0.15\n* DIVISION_RATIO *\n6.5\n";
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1000 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nLOOP 1000 0.1 0 0 0\nEND\n* END *\nEND\n"
        "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

// The split of `cells` per axis into block and air cells.
inline COIL_IRON_JOB coil_iron_job(int cells) {
   COIL_IRON_JOB job;
   job.air = cells * 10 / 31;
   job.block = cells - 2 * job.air;
   return job;
}

#endif
