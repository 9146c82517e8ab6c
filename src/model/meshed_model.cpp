// model/meshed_model.cpp
// The mesh set and the current-mesh globals, empty until pre-processing
// makes the meshes.
#include "model/meshed_model.h"

_MESHED_MODEL *global_model = nullptr, *stator_model = nullptr, *rotor_model = nullptr;

_NODE        *nodes = nullptr;
_EDGE        *edges = nullptr;
_V_ELEMENT   *v_elements = nullptr;
_S_ELEMENT   *s_elements = nullptr, *input_s_elements = nullptr;
_GAP_ELEMENT *gap_elements = nullptr;
int no_nodes, no_edges, no_v_elements, no_s_elements, no_input_s_elements;
int no_impedance_elements, no_thin_conductor_elements, no_gap_elements;
