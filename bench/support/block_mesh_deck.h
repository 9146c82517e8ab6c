// bench/support/block_mesh_deck.h
// The whole-job benchmarks model on the block-mesh generator and print no
// results: the cards from the mesh-file card to the block-mesh title are
// the same in each but for the printed force rows and the grading, and a
// static job of one step sets its solver cards alike.
#ifndef ZENDREL_BENCH_BLOCK_MESH_DECK_H
#define ZENDREL_BENCH_BLOCK_MESH_DECK_H

#include <string>

// printed_forces: the row under the FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY
// * IRON_LOSS title; ratio_type: the block mesh's RATIO_TYPE (1: graded
// cells, DIVISION_RATIO cards follow the divisions).
inline std::string block_mesh_output_cards(const std::string &printed_forces, int ratio_type) {
   return "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
          "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
          "0 1 1 0 0 0 0 0 0 0\n"
          "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
          "0 0 0 0 0 0 0 0 0 0 0 0\n* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
          "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
          "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n" + printed_forces + "\n"
          "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
          "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n* FAR_BOUNDARY_CONDITION *\n0\n"
          "* DISTANCE_JUDGE(m) *\n1.e-6\n* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n"
          "* NO_A0_LINES *\n0\n"
          "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
          "0 0 0 0 0 0 0 0\n* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 " +
          std::to_string(ratio_type) + " 0\n";
}

// The solver cards of a static job (ICCG_CONV 1e-8, no non-linear
// iteration to speak of) and its one step.
inline std::string static_one_step_cards() {
   return "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
          "1.e-8 1.1 10.0 100 0 0 0 0 0\n"
          "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
          "1.e-4 1.0 30 0 0 0 0 0\n* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
          "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
          "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
          "1 0.0 1.0 0 0 0 0 0 0 0\n"
          "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
          "1 1 1 0 0 0 0\n";
}

#endif
