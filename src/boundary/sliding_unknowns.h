// boundary/sliding_unknowns.h
// The unknowns a sliding face carries on its regular grid of layers and
// divisions, and the binding of each side's edges and nodes to them: the
// fixed side once at its own place, the moving side anew at every position,
// each edge as the interpolated combination of the grid unknowns its shifted
// place covers. The edge's map is replaced by that combination, so assembly
// and field evaluation see the moving side through the fixed side's grid.
#ifndef ZENDREL_BOUNDARY_SLIDING_UNKNOWNS_H
#define ZENDREL_BOUNDARY_SLIDING_UNKNOWNS_H

struct _SLIDING_FACE;
struct _SLIDING_FACES;
struct _SLIDING_EDGE_POSITION;
struct _VARIABLE;

// Numbers the face unknowns b + 1 onward, face after face: per face the
// layers' parallel unknowns, then the segments' transverse ones, then the
// node ones. Returns b plus the count.
int set_variables_to_sliding_faces(int b, _SLIDING_FACES *faces);

// Binds one side of every face: initial binds the fixed side at no
// displacement; otherwise the moving side at the displacement of its mesh's
// motion against the fixed side's (keep_previous: at the previous binding's
// displacement). A face whose model cannot be bound stops the run.
//
// In transient runs whose first mechanical system is driven by the J x B
// force, every moving edge's map also keeps the combination of the step
// before (its earlier list, which the rate of a sliding edge pairs with the
// previous solution): rotate is the first binding of a new step, which
// makes the combination in force the previous one; the other bindings of a
// step (iterations that move the parts again) keep the previous one.
void set_potentials_to_edges_on_sliding_faces(_SLIDING_FACES *faces, bool initial, bool rotate,
                                              bool keep_previous);

// One edge's combination at displacement d, appended to out (merged by
// unknown); returns the number of entries. The face must be numbered.
int sliding_edge_combination(const _SLIDING_FACE *face, const _SLIDING_EDGE_POSITION *place,
                             double d, _VARIABLE *out, int room);

void free_sliding_edge_potentials(_SLIDING_FACES *faces);
// The end of a transient run: every moving list's combinations and their
// history; the moving edges keep no map.
void free_sliding_edge_variables_t_dot_solutions(_SLIDING_FACES *faces);

#endif
