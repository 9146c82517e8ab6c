// mesh/field_values.h
// The value of one edge or node from its unknown map and the solution
// vectors of the step or phase being evaluated: A along an edge and its
// time derivatives, the reduced potential Omega, the electric potential V
// and the gauge variable. Each evaluator picks the kinds of its quantity and
// skips all others, so one map can mix edge, source, given, up-wind and
// sliding terms. They only read the vectors and maps and keep their sums in
// locals: any number of threads may call them while nobody writes.
#ifndef ZENDREL_MESH_FIELD_VALUES_H
#define ZENDREL_MESH_FIELD_VALUES_H

struct _EDGE;
struct _VARIABLE;
struct _NODE;

// The vectors the drivers set before fields are evaluated, indexed by
// unknown number - 1. In AC post-processing solution and t_dot_of_solution
// hold the instantaneous value and derivative at the phase.
extern double *solution;
extern double *t_dot_of_solution;
extern double *t_dot2_of_solution;
// The stored step before the one evaluated, and after it (adiabatic
// temperature rise with the midpoint form): set by the post-processing.
extern double *pre_solution;
extern double *post_solution;
extern double *A_source;                   // per source variable (A_EDGE_SOURCE terms)
extern double *given_potentials;           // A_EDGE_GIVEN and PHI_NODE_GIVEN terms
extern double *A_source_time_derivative;   // direct-current mode: per edge of `edges`

// The stored solutions next to the current time that the sliding-face
// forms pair with the maps that held at their times. count 2: vectors[0]
// the previous, vectors[1] the current solution; count 3: a three-point
// stencil centred on vectors[1].
struct _SOLUTIONS_FOR_SLIDE {
   int      count;
   double  *times;     // s, count entries
   double **vectors;   // count solution vectors
};
extern _SOLUTIONS_FOR_SLIDE *t_dot_solutions_for_slide;   // null when none are kept

// Edges. An edge value is the line integral of A from start to end.
double A_on_an_edge(int with_source, const _EDGE *edge);
// The same from a copy of the edge's map terms (count of them; none: 0).
double A_of_edge_terms(int with_source, const _VARIABLE *terms, int count);
double A_on_an_edge_in_total_region(const _EDGE *edge, const double *x);
// X: pairs (re, im) per unknown, or null for (solution, t_dot / -omega).
void   A_on_an_edge_complex(double omega, const double *X, const _EDGE *edge, double *re,
                            double *im);
// The same for `count` edges side by side from `first`, as (re, im) pairs
// in `values`: for walks over every edge of the model.
void   A_on_edges_complex(double omega, const double *X, const _EDGE *first, int count,
                          double *values);
// s: the signed inverse layer-transit time of a moving regular mesh, 0
// elsewhere; read only in steady-current runs.
double A_dot_on_an_edge(const _EDGE *edge, double s);
double A_dot2_on_an_edge(const _EDGE *edge);
double A_dot_on_an_edge_on_slide(const _EDGE *edge, double s);
double A_dt_on_an_edge_on_slide(const _EDGE *edge, double s, int r);

// Nodes. The PHI_NODE unknown is the time integral of V, so V comes from
// t_dot_of_solution and its derivative from t_dot2_of_solution.
double Omega_at_a_node(const _NODE *node);
void   complex_Omega_at_a_node(double omega, const double *X, const _NODE *node, double *re,
                               double *im);
double V_at_a_node(const _NODE *node, double s);
double V_dot_at_a_node(const _NODE *node);
double V_at_a_node_on_slide(const _NODE *node, double s);
double V_at_a_node_electro_static(const _NODE *node);
double V_at_a_node_in_solution(const _NODE *node, const double *x);
void   V_at_a_node_complex(double omega, const double *X, const _NODE *node, double *re,
                           double *im);
// The same for `count` nodes side by side from `first`, as (re, im) pairs
// in `values`.
void   V_at_nodes_complex(double omega, const double *X, const _NODE *first, int count,
                          double *values);
double Gauge_variable_at_a_node(const _NODE *node);

#endif
