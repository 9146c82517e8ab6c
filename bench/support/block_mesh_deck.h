// bench/support/block_mesh_deck.h
// The whole-job benchmarks model on the block-mesh generator and print no
// results: the cards from the mesh-file card to the block-mesh title are
// the same in each but for the printed force rows and the grading.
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

#endif
