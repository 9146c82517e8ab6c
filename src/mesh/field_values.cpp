// mesh/field_values.cpp
// Edge and node values from unknown maps: weighted sums of solution entries
// over the terms of one kind. No allocation, one pass over a term list.
#include "mesh/field_values.h"

#include <cmath>

#include "mesh/potential.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/exit.h"

double *solution = nullptr;
double *t_dot_of_solution = nullptr;
double *t_dot2_of_solution = nullptr;
double *pre_solution = nullptr;
double *post_solution = nullptr;
double *A_source = nullptr;
double *A_source_time_derivative = nullptr;
_SOLUTIONS_FOR_SLIDE *t_dot_solutions_for_slide = nullptr;

static bool has_terms(const _POTENTIAL *p) { return p != nullptr && p->no_variables > 0; }

// Sum of coefficient x x[k - 1] over the terms of one kind.
static double sum_of_kind(const _VARIABLE *terms, int n, _VARIABLE_TYPE kind, const double *x) {
   double sum = 0.0;
   for (int i = 0; i < n; i++)
      if (terms[i].type == kind) sum += terms[i].coefficient * x[terms[i].unknown - 1];
   return sum;
}

static double current_sum(const _POTENTIAL *p, _VARIABLE_TYPE kind, const double *x) {
   return sum_of_kind(p->variables, p->no_variables, kind, x);
}
static double earlier_sum(const _POTENTIAL *p, _VARIABLE_TYPE kind, const double *x) {
   return sum_of_kind(p->earlier_variables, p->no_earlier_variables, kind, x);
}
static double later_sum(const _POTENTIAL *p, _VARIABLE_TYPE kind, const double *x) {
   return sum_of_kind(p->later_variables, p->no_later_variables, kind, x);
}

// The complex value of the terms of one kind: from the pairs of X, or, for
// a sinusoid given by its instantaneous value and derivative, (x, x'/-w).
static void complex_sum(const _POTENTIAL *p, _VARIABLE_TYPE kind, double omega, const double *X,
                        double *re, double *im) {
   *re = *im = 0.0;
   if (!has_terms(p)) return;
   for (int i = 0; i < p->no_variables; i++) {
      const _VARIABLE &v = p->variables[i];
      if (v.type != kind) continue;
      const int k = v.unknown;
      if (X != nullptr) {
         *re += v.coefficient * X[2 * k - 2];
         *im += v.coefficient * X[2 * k - 1];
      } else {
         *re += v.coefficient * solution[k - 1];
         *im += v.coefficient * t_dot_of_solution[k - 1] / (-omega);
      }
   }
}

// The convective derivative of a steady moving conductor: own unknowns
// against those of the neighbouring layer, up-wind in the direction of
// motion, plus the ordinary derivative when the run is transient.
static double upwind_form(const _POTENTIAL *p, _VARIABLE_TYPE own, double s, double f) {
   const bool transient = calculation.TRANSIENT != 0;
   double sum = 0.0;
   for (int i = 0; i < p->no_variables; i++) {
      const _VARIABLE &v = p->variables[i];
      const double c = v.coefficient;
      const int k = v.unknown;
      if (v.type == own) {
         sum += c * solution[k - 1] * f;
         if (transient) sum += c * t_dot_of_solution[k - 1];
      } else if ((v.type == UPWIND && s > 0.0) || (v.type == DOWNWIND && s < 0.0)) {
         sum -= c * solution[k - 1] * f;
      }
   }
   return sum;
}

static double edge_upwind_form(const _POTENTIAL *p, double s) {
   return upwind_form(p, A_EDGE, s, std::fabs(s));
}
static double node_upwind_form(const _POTENTIAL *p, double s) {
   return upwind_form(p, PHI_NODE, s, Phi_option != 0 ? 1.0 : std::fabs(s));
}

static int no_slide_solutions() {
   return t_dot_solutions_for_slide == nullptr ? 0 : t_dot_solutions_for_slide->count;
}

// ---- edges -------------------------------------------------------------------------

double A_on_an_edge(int with_source, const _EDGE *edge) {
   const _POTENTIAL *p = edge->potential;
   if (!has_terms(p)) return 0.0;
   return A_of_edge_terms(with_source, p->variables, p->no_variables);
}

double A_of_edge_terms(int with_source, const _VARIABLE *terms, int count) {
   double sum = 0.0;
   for (int i = 0; i < count; i++) {
      const _VARIABLE &v = terms[i];
      const int k = v.unknown;
      if (v.type == A_EDGE) sum += v.coefficient * solution[k - 1];
      else if (v.type == A_EDGE_SOURCE && with_source != 0) sum += v.coefficient * A_source[k - 1];
      else if (v.type == A_EDGE_GIVEN) sum += given_potentials[k - 1];   // given as it stands
   }
   return sum;
}

double A_on_an_edge_in_total_region(const _EDGE *edge, const double *x) {
   const _POTENTIAL *p = edge->potential;
   return has_terms(p) ? current_sum(p, A_EDGE, x) : 0.0;
}

void A_on_an_edge_complex(double omega, const double *X, const _EDGE *edge, double *re,
                          double *im) {
   complex_sum(edge->potential, A_EDGE, omega, X, re, im);
}

// The solution entry of a map's first term, asked of the memory ahead of
// its use: the numbering scatters the entries of neighbouring edges and
// nodes over the whole vector, and a walk over every map would otherwise
// wait for each in turn. The maps themselves lie in allocation order and
// arrive in time.
static void fetch_first_term(const _POTENTIAL *p, const double *X) {
   if (X != nullptr && has_terms(p)) __builtin_prefetch(X + 2 * (p->variables[0].unknown - 1));
}

static const int TERMS_AHEAD = 16;

void A_on_edges_complex(double omega, const double *X, const _EDGE *first, int count,
                        double *values) {
   for (int i = 0; i < count; i++) {
      if (i + TERMS_AHEAD < count) fetch_first_term(first[i + TERMS_AHEAD].potential, X);
      complex_sum(first[i].potential, A_EDGE, omega, X, &values[2 * i], &values[2 * i + 1]);
   }
}

double A_dot_on_an_edge(const _EDGE *edge, double s) {
   const _POTENTIAL *p = edge->potential;
   if (!has_terms(p)) return 0.0;
   if (calculation.STEADY_CURRENT != 0) return edge_upwind_form(p, s);
   if (Direct_Current != 0) {
      // The direct-current solve and the replay of its steps fill this array
      // before any field is asked for.
      if (A_source_time_derivative == nullptr)
         stop_internal_error("the source derivative of a direct-current run is asked for "
                             "before it is made");
      return A_source_time_derivative[edge - edges];
   }
   return current_sum(p, A_EDGE, t_dot_of_solution);
}

double A_dot2_on_an_edge(const _EDGE *edge) {
   const _POTENTIAL *p = edge->potential;
   if (!has_terms(p) || calculation.STEADY_CURRENT != 0) return 0.0;
   return current_sum(p, A_EDGE, t_dot2_of_solution);
}

// Each difference quotient pairs a stored vector with the map of its time,
// so that the interface moving between the times is not taken for a change
// of potential.
double A_dot_on_an_edge_on_slide(const _EDGE *edge, double s) {
   const _POTENTIAL *p = edge->potential;
   if (!has_terms(p)) return 0.0;
   if (calculation.STEADY_CURRENT != 0) return edge_upwind_form(p, s);
   const _SOLUTIONS_FOR_SLIDE *slide = t_dot_solutions_for_slide;
   const int m = no_slide_solutions();
   if (m == 2) {
      const double *t = slide->times;
      const double difference = current_sum(p, A_EDGE, slide->vectors[1]) -
                                earlier_sum(p, A_EDGE, slide->vectors[0]);
      return t[1] == 0.0 ? difference : difference / (t[1] - t[0]);
   }
   if (m == 3) {
      const double *t = slide->times;
      const double centre = current_sum(p, A_EDGE, slide->vectors[1]);
      const double forward = (later_sum(p, A_EDGE, slide->vectors[2]) - centre) / (t[2] - t[1]);
      const double backward = (centre - earlier_sum(p, A_EDGE, slide->vectors[0])) / (t[1] - t[0]);
      return 0.5 * (forward + backward);
   }
   return 0.0;
}

double A_dt_on_an_edge_on_slide(const _EDGE *edge, double s, int r) {
   const _POTENTIAL *p = edge->potential;
   if (!has_terms(p)) return 0.0;
   if (calculation.STEADY_CURRENT != 0) return edge_upwind_form(p, s);
   const _SOLUTIONS_FOR_SLIDE *slide = t_dot_solutions_for_slide;
   const int m = no_slide_solutions();
   if (r < 0 || r + (m == 3 ? 1 : 0) >= m) return 0.0;   // no stored vector of that index
   if (m == 2) {
      const double *t = slide->times;
      const double sum = current_sum(p, A_EDGE, slide->vectors[r]);
      return t[1] == 0.0 ? sum : sum / (t[1] - t[0]);
   }
   if (m == 3) {
      const double *t = slide->times;
      const double sum = later_sum(p, A_EDGE, slide->vectors[r + 1]) +
                         current_sum(p, A_EDGE, slide->vectors[r]);
      return 0.5 * sum / (t[r + 1] - t[r]);
   }
   return 0.0;
}

// ---- nodes -------------------------------------------------------------------------

double Omega_at_a_node(const _NODE *node) {
   const _POTENTIAL *p = node->potential;
   if (!has_terms(p)) return 0.0;
   const _VARIABLE *v = find_variable(p, OMEGA_NODE);
   return v == nullptr ? 0.0 : v->coefficient * solution[v->unknown - 1];
}

void complex_Omega_at_a_node(double omega, const double *X, const _NODE *node, double *re,
                             double *im) {
   complex_sum(node->potential, OMEGA_NODE, omega, X, re, im);
}

double V_at_a_node(const _NODE *node, double s) {
   const _POTENTIAL *p = node->potential;
   if (!has_terms(p)) return 0.0;
   if (calculation.STEADY_CURRENT != 0) return node_upwind_form(p, s);
   return current_sum(p, PHI_NODE, t_dot_of_solution);
}

double V_dot_at_a_node(const _NODE *node) {
   const _POTENTIAL *p = node->potential;
   if (!has_terms(p) || calculation.STEADY_CURRENT != 0) return 0.0;
   return current_sum(p, PHI_NODE, t_dot2_of_solution);
}

double V_at_a_node_on_slide(const _NODE *node, double s) {
   const _POTENTIAL *p = node->potential;
   if (!has_terms(p)) return 0.0;
   if (calculation.STEADY_CURRENT != 0) return node_upwind_form(p, s);
   const _SOLUTIONS_FOR_SLIDE *slide = t_dot_solutions_for_slide;
   const int m = no_slide_solutions();
   if (m == 2) return current_sum(p, PHI_NODE, slide->vectors[1]);
   if (m == 3)
      return 0.5 * (later_sum(p, PHI_NODE, slide->vectors[2]) +
                    current_sum(p, PHI_NODE, slide->vectors[1]));
   return 0.0;
}

double V_at_a_node_electro_static(const _NODE *node) {
   const _POTENTIAL *p = node->potential;
   if (!has_terms(p)) return 0.0;
   double sum = current_sum(p, PHI_NODE, solution);
   for (int i = 0; i < p->no_variables; i++)
      if (p->variables[i].type == PHI_NODE_GIVEN) sum += given_potentials[p->variables[i].unknown - 1];
   return sum;
}

double V_at_a_node_in_solution(const _NODE *node, const double *x) {
   const _POTENTIAL *p = node->potential;
   return has_terms(p) ? current_sum(p, PHI_NODE, x) : 0.0;
}

// With Phi_option the vector holds the potential itself rather than its
// time integral; times -j it takes the phase of the A terms. One node's
// pair, for the one-node and the many-node forms.
static void V_of_node_terms(double omega, const double *X, const _POTENTIAL *p, double *re,
                            double *im) {
   complex_sum(p, PHI_NODE, omega, X, re, im);
   if (X != nullptr && Phi_option != 0) {
      const double r = *re;
      *re = *im;
      *im = -r;
   }
}

void V_at_a_node_complex(double omega, const double *X, const _NODE *node, double *re,
                         double *im) {
   V_of_node_terms(omega, X, node->potential, re, im);
}

void V_at_nodes_complex(double omega, const double *X, const _NODE *first, int count,
                        double *values) {
   for (int i = 0; i < count; i++) {
      if (i + TERMS_AHEAD < count) fetch_first_term(first[i + TERMS_AHEAD].potential, X);
      V_of_node_terms(omega, X, first[i].potential, &values[2 * i], &values[2 * i + 1]);
   }
}

double Gauge_variable_at_a_node(const _NODE *node) {
   const _POTENTIAL *p = node->potential;
   return has_terms(p) ? current_sum(p, GAUGE_NODE, solution) : 0.0;
}
