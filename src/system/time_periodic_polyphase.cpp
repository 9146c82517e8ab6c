// system/time_periodic_polyphase.cpp
// The correspondence of the phase regions of the polyphase corrections:
// entry e of phase k is the unknown that the phase-0 unknown of entry e
// becomes when the field is shifted by k phases along the first periodic
// condition (element form), or the unknown of the k-th phase's source at
// the same position (source form); `rotor_potential_index` keeps the sign
// of every matched unknown. Also the phase matrices: the +-1 matrix of the
// m-phase forms and the dq0 matrix of the three-phase form.
#include <cmath>
#include <cstdio>
#include <vector>

#include "mesh/coincidence.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "motion/motion.h"
#include "material/material.h"
#include "element/element_types.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "settings/time_periodic_correction.h"
#include "mesh/potentials_file.h"
#include "source/external_field.h"
#include "source/source_fields.h"
#include "system/time_periodic_correction.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// The factors of the dq0 rows: sqrt(2/3) and 1/sqrt(3) give every row length 1, since the squared
// cosines of three angles 120 degrees apart sum to 3/2 and 2/3 * 3/2 = 1, while the constant row
// gives 3 * 1/3 = 1.
const double SQRT_2_3 = 0.816496580927726, INV_SQRT_3 = 0.5773502691896257;
const double TWO_PI_3 = 2.0943951023931953, FOUR_PI_3 = 4.1887902047863905;

// ---- messages ------------------------------------------------------------------------

void to_both(const char *format, int a = 0, int b = 0, int c = 0) {
   // All three integers are passed whatever the format holds; fprintf ignores those that no
   // conversion consumes, so a format may use none to three %d and nothing else.
   fprintf(stderr, format, a, b, c);
   if (FILE *check = check_stream()) {
      fprintf(check, format, a, b, c);
      // Flushed at once because the callers end the job right after the message.
      fflush(check);
   }
}

// Reached when a phase holds another number of elements (element form) or of sources (source form)
// than phase 0.
[[noreturn]] void stop_unequal_phases() {
   to_both("**** elements in properties are not polynominal. ***\n");
   EXIT(1);
}

[[noreturn]] void stop_missing_phase_id(int id) {
   to_both("*** TP-EEC phase id %d is not in the model. Job stops.\n", id);
   EXIT(1);
}

// ---- the shift of one phase step ----------------------------------------------------------

const _MOTION *first_motion() { return no_motions > 0 ? &motions[0] : nullptr; }

// Kind 1 moves along x, y or z, kind 2 turns about z; 0: no shift.
struct _PHASE_SHIFT {
   int    kind;
   int    axis;     // kind 1
   double amount;   // m, or rad
   // -1 when the shift ends on the image where the field is reversed, so that a matched edge
   // carries the opposite value.
   int    sign;     // of the edges
};

// The shift that carries phase 0 onto phase k. Every case without a usable shift returns with kind
// 0, which the three tests below report as "no match"; for k = 0 the amount is 0 and a point is
// compared with its own position.
_PHASE_SHIFT phase_shift(int k) {
   _PHASE_SHIFT shift = {0, 0, 0.0, 1};
   const _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   if (cyclics.count == 0 || c == nullptr || c->polynominal_index == nullptr) return shift;
   const _CYCLIC &cyclic = cyclics.cyclic[0];
   const int      m = c->polynominal_index->no_phases;
   const _MOTION *motion = first_motion();
   double         period = 0.0;
   if (cyclic.type == 1) {
      // The direction is that of the first motion, taken in the order x, y, z; without a motion,
      // or with none of the three time functions, it is x.
      shift.axis = motion == nullptr || motion->x_time != nullptr ? 0
                   : motion->y_time != nullptr                    ? 1
                   : motion->z_time != nullptr                    ? 2
                                                                  : 0;
      period = cyclic.displacement[shift.axis];
   } else if (cyclic.type == 2) {
      // A rotational condition is used only together with a motion that turns; otherwise kind is
      // still 0 here.
      if (motion == nullptr || motion->phi_time == nullptr) return shift;
      period = cyclic.angle;
   } else {
      return shift;
   }
   // Under an anti-periodic condition the field repeats only after twice the condition's span, so
   // the full period is double the stored one.
   const bool three_phase_anti = c->TP_EEC_OPTION == 3 && cyclic.symmetricity == 1;
   if (three_phase_anti) period *= 2.0;
   shift.kind = cyclic.type;
   // The phases divide the period evenly: with a period of 180 degrees and m = 3, phase 1 lies at
   // 60 and phase 2 at 120 degrees.
   shift.amount = period / m * k;
   // With m = 3 the shift of phase 2 is 4/3 of the condition's span P, which leaves the modelled
   // part. One span back, at P/3, lies the same field with reversed sign. For P = 90 degrees: 180
   // / 3 * 2 = 120, divided by 4 gives 30 = 120 - 90, with sign -1.
   if (three_phase_anti && k == 2) {
      shift.amount /= 4.0;
      shift.sign = -1;
   }
   return shift;
}

// Kind 1 adds the amount to one coordinate, kind 2 turns the point about the z axis and leaves z
// alone, and kind 0 gives the point back unchanged.
MY_POINT shifted(const _PHASE_SHIFT &s, double x, double y, double z) {
   MY_POINT p = {x, y, z};
   if (s.kind == 1) {
      double *axis[3] = {&p.x, &p.y, &p.z};
      *axis[s.axis] += s.amount;
   } else if (s.kind == 2) {
      const double c = std::cos(s.amount), si = std::sin(s.amount);
      // Both lines read the arguments x and y, not p, so p.x may be overwritten before p.y is
      // formed.
      p.x = x * c - y * si;
      p.y = x * si + y * c;
   }
   return p;
}

// Works on a copy: the mesh's node stays where it is, and the copy keeps all its other members for
// the comparison that follows.
_NODE shifted_node(const _PHASE_SHIFT &s, const _NODE *node) {
   _NODE copy = *node;
   const MY_POINT p = shifted(s, node->x, node->y, node->z);
   copy.x = p.x, copy.y = p.y, copy.z = p.z;
   return copy;
}

// ---- the record's arrays -------------------------------------------------------------------

void clear_correspondence(_POLYNOMINAL_INDEX *index) {
   // The rows are freed by no_phases, which must therefore still be the count they were allocated
   // with. The signs are not touched here: they belong to the correction record, and the builders
   // free them.
   if (index->potential_index != nullptr)
      for (int a = 0; a < index->no_phases; a++)
         FREE(&index->potential_index[a], "polynominal_index->potential_index");
   FREE(&index->potential_index, "polynominal_index->potential_index");
   FREE(&index->elem_index, "polynominal_index->elem_index");
   FREE(&index->matrix0, "polynominal_index->matrix0");
   index->entries_per_phase = 0;
}

// Makes one row of `entries` places per phase. An earlier set of rows must have been cleared
// first, since the pointer is overwritten.
void allocate_potential_index(_POLYNOMINAL_INDEX *index, int entries) {
   const int m = index->no_phases;
   index->entries_per_phase = entries;
   index->potential_index = static_cast<long **>(
       CALLOC((unsigned long)m, sizeof(long *), "polynominal_index->potential_index"));
   for (int a = 0; a < m; a++) {
      index->potential_index[a] = static_cast<long *>(CALLOC(
          (unsigned long)(entries > 0 ? entries : 1), sizeof(long), "polynominal_index->potential_index"));
      // The entries are unknowns counted from 0, so 0 is a valid one; -1 marks a place that
      // nothing has filled.
      for (int e = 0; e < entries; e++) index->potential_index[a][e] = -1;
   }
}

signed char *new_sign_index(int n) {
   return static_cast<signed char *>(
       CALLOC((unsigned long)(n > 0 ? n : 1), 1, "rotor_potential_index"));
}

// The ids of all phases stand in one array, phase after phase: with 2 ids per phase, phase 2 owns
// prop_index[4] and prop_index[5].
bool in_phase(const _POLYNOMINAL_INDEX *index, int phase, int id) {
   const int *ids = index->prop_index + (size_t)phase * index->no_ids_in_phase;
   for (int j = 0; j < index->no_ids_in_phase; j++)
      if (ids[j] == id) return true;
   return false;
}

void set_phase_matrix(_POLYNOMINAL_INDEX *index, int option) {
   const int m = index->no_phases;
   index->matrix0 = static_cast<double *>(
       CALLOC((unsigned long)(m * m), sizeof(double), "polynominal_index->matrix0"));
   if (option == 3) {
      // The values of dq0_matrix at angle 0, row by row; the two tables must stay in the same row
      // order and sign convention.
      static const double at_zero[9] = {SQRT_2_3, -0.40824829046386285, -0.4082482904638634,
                                        -0.0,     0.7071067811865476,   -0.7071067811865474,
                                        INV_SQRT_3, INV_SQRT_3,         INV_SQRT_3};
      // The second bound keeps the copy inside matrix0 when m is less than 3.
      for (int k = 0; k < 9 && k < m * m; k++) index->matrix0[k] = at_zero[k];
      return;
   }
   // +1 on and above the diagonal, -1 below it. For m = 3 the rows are (1, 1, 1), (-1, 1, 1) and
   // (-1, -1, 1).
   for (int r = 0; r < m; r++)
      for (int col = 0; col < m; col++) index->matrix0[r * m + col] = col >= r ? 1.0 : -1.0;
}

void print_phase_matrix(const _POLYNOMINAL_INDEX *index) {
   FILE *check = check_stream();
   if (check == nullptr) return;
   const int m = index->no_phases;
   fputs("\npolynominal-matrix\n", check);
   for (int r = 0; r < m; r++) {
      for (int col = 0; col < m; col++) fprintf(check, "%lf   ", index->matrix0[r * m + col]);
      fputc('\n', check);
   }
   fflush(check);
}

// ---- the element form ---------------------------------------------------------------------

int material_id(const _V_ELEMENT *element) {
   // An element without a material counts as id 0, so it joins a phase only if 0 is among that
   // phase's ids.
   return element->material != nullptr ? element->material->id : 0;
}

// Appends the edge's free unknowns to the phase's row at *filled and moves *filled on. The place
// is the meaning of an entry, so every phase must be filled by walking the edges in the same
// order. An edge shared by two elements of the phase is entered once for each of them.
void append_edge_unknowns(const _EDGE *edge, int sign, _POLYNOMINAL_INDEX *index, int phase,
                          int *filled, signed char *signs, int n) {
   const _POTENTIAL *map = edge != nullptr ? edge->potential : nullptr;
   for (int j = 0; map != nullptr && j < map->no_variables; j++) {
      const _VARIABLE &v = map->variables[j];
      // Given and source terms have no place in the solution vector; the unknowns of the map count
      // from 1, the stored entries from 0.
      if (v.type != A_EDGE || v.unknown < 1 || v.unknown > n) continue;
      if (*filled >= index->entries_per_phase) return;
      index->potential_index[phase][(*filled)++] = v.unknown - 1;
      signs[v.unknown - 1] = (signed char)sign;
   }
}

// The first element of phase k whose center lies where phase k's shift puts the center of
// `element`, or null. The search is linear, so the pairing of a phase costs the square of its
// element count.
const _V_ELEMENT *corresponding_element(int k, const _V_ELEMENT *element,
                                        const std::vector<const _V_ELEMENT *> &phase) {
   const double *c = element->center;
   for (const _V_ELEMENT *candidate : phase) {
      const MY_POINT q = {candidate->center[0], candidate->center[1], candidate->center[2]};
      if (check_polynominal_elements(k, MY_POINT{c[0], c[1], c[2]}, q)) return candidate;
   }
   return nullptr;
}

void print_correspondence(const _POLYNOMINAL_INDEX *index, const signed char *signs, int n) {
   FILE *check = check_stream();
   if (check == nullptr) return;
   fputs("rotor_potential_index\n", check);
   for (int i = 0; i < n; i++) fprintf(check, "%d\n", signs[i]);
   fputs("\npotential_index\n", check);
   for (int a = 0; a < index->no_phases; a++)
      for (int e = 0; e < index->entries_per_phase; e++)
         fprintf(check, " %d   %ld\n", a, index->potential_index[a][e]);
   fflush(check);
}

// Fills the rows of all phases by geometry. Phase 0 is written in its own element and edge order;
// each other phase is written by walking phase 0 again and appending the partner found at the
// shifted position, so entry e means the same place in every row. The caller must have allocated
// the sign array and cleared the old rows.
void build_element_form(_TIME_PERIODIC_CORRECTION *c, int n, int no_v_elements,
                        const _V_ELEMENT *v_elements) {
   _POLYNOMINAL_INDEX *index = c->polynominal_index;
   const int           m = index->no_phases;
   std::vector<std::vector<const _V_ELEMENT *>> phases((size_t)m);
   for (int e = 0; e < no_v_elements; e++)
      for (int a = 0; a < m; a++)
         if (in_phase(index, a, material_id(&v_elements[e]))) phases[(size_t)a].push_back(&v_elements[e]);
   // Every id is looked for before the phases are compared, so that a mistyped id is named and
   // does not show up as unequal phases.
   for (int j = 0; j < m * index->no_ids_in_phase; j++) {
      bool found = false;
      for (int e = 0; e < no_v_elements && !found; e++)
         found = material_id(&v_elements[e]) == index->prop_index[j];
      if (!found) stop_missing_phase_id(index->prop_index[j]);
   }
   for (int a = 1; a < m; a++)
      if (phases[(size_t)a].size() != phases[0].size()) stop_unequal_phases();
   const size_t per_phase = phases[0].size();
   int          entries = 0;
   // Room for the edges and nodes of each element, though only edges are entered here. A
   // hexahedron with 12 edges and 8 nodes reserves 20 places; with one free unknown per edge 12
   // are used, and the unused places at the end of the row stay -1.
   for (const _V_ELEMENT *e : phases[0]) entries += e->type->no_edges + e->type->no_nodes;
   index->elem_index = static_cast<long *>(CALLOC((unsigned long)(m * per_phase + 1), sizeof(long),
                                                  "polynominal_index->elem_index"));
   // Phase a starts at a * per_phase. Each phase keeps the model's element order, so element k of
   // one phase need not be the shifted image of element k of another.
   for (int a = 0; a < m; a++)
      for (size_t k = 0; k < per_phase; k++)
         index->elem_index[(size_t)a * per_phase + k] = phases[(size_t)a][k] - v_elements;
   allocate_potential_index(index, entries);
   signed char      *signs = c->rotor_potential_index;
   std::vector<int> filled((size_t)m, 0);
   for (const _V_ELEMENT *e : phases[0])
      for (int j = 0; e->edges != nullptr && j < e->type->no_edges; j++)
         append_edge_unknowns(e->edges[j], 1, index, 0, &filled[0], signs, n);
   int matches = 0;
   for (int k = 1; k < m; k++)
      for (const _V_ELEMENT *e : phases[0]) {
         const _V_ELEMENT *partner = corresponding_element(k, e, phases[(size_t)k]);
         // A skipped element leaves its phase's count short, which the comparison of the counts
         // below turns into a stop.
         if (partner == nullptr || e->edges == nullptr || partner->edges == nullptr) continue;
         matches++;
         // The outer loop follows the edges of the phase-0 element, so the partner's unknowns are
         // appended in that order even if its local edge numbering differs.
         for (int j = 0; j < e->type->no_edges; j++)
            for (int q = 0; q < partner->type->no_edges; q++) {
               // 0 for no match, otherwise the sign of the shift, which is stored with the
               // partner's unknowns.
               const int s = check_polynominal_edges(k, e->edges[j], partner->edges[q]);
               if (s == 0) continue;
               append_edge_unknowns(partner->edges[q], s, index, k, &filled[(size_t)k], signs, n);
               break;
            }
      }
   if (FILE *check = check_stream()) {
      fprintf(check, "\npotential_index0 No.=%d\n", matches);
      for (int a = 0; a < m; a++) fprintf(check, "%d\n", filled[(size_t)a]);
   }
   // A different count means that from some place on the entries of the two rows no longer belong
   // together, so the job ends.
   for (int a = 1; a < m; a++)
      if (filled[(size_t)a] != filled[0]) {
         fprintf(stderr, "**** potentials in elements are not polynominal. [0]:%d != [%d]:%d,***\n",
                 filled[0], a, filled[(size_t)a]);
         if (FILE *check = check_stream())
            fprintf(check, "**** potentials in elements are not polynominal.[0]:%d != [%d]:%d,***\n",
                    filled[0], a, filled[(size_t)a]);
         EXIT(1);
      }
   print_correspondence(index, signs, n);
}

// ---- the source form ----------------------------------------------------------------------

bool phase_source_kind(int type) {
   // Used both for the check of the ids and for the lists of sources: an id carried only by a
   // source of another type counts as missing.
   return type == COIL_SOURCE || type == ELMCUR_SOURCE || type == SUFCUR_SOURCE ||
          type == SDEFCOIL_SOURCE || type == PHICOIL_SOURCE || type == DCCURR_SOURCE;
}

const _POTENTIAL *source_unknowns(const _FIELD_SOURCE *source) {
   return source->circuit_parm != nullptr ? source->circuit_parm->potential : nullptr;
}

int source_entries(const _FIELD_SOURCE *source) {
   // A COIL gets one place, for its loop current, the one kind of term append_source_unknowns
   // takes from it; another source gets a place for each variable of its map.
   if (source->source_type == COIL_SOURCE) return 1;
   const _POTENTIAL *map = source_unknowns(source);
   return map != nullptr ? map->no_variables : 0;
}

// The sources come in the order of the model's list. The source form pairs them by this order
// alone, without a test of position: the second source of phase 1 answers to the second of phase
// 0.
std::vector<const _FIELD_SOURCE *> sources_of_phase(const _POLYNOMINAL_INDEX *index, int phase) {
   std::vector<const _FIELD_SOURCE *> list;
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE *s = &field_sources.data[i];
      if (phase_source_kind(s->source_type) && in_phase(index, phase, s->series_no))
         list.push_back(s);
   }
   return list;
}

// One A_EDGE term is enough; an edge with only given or source terms is not free.
bool has_free_term(const _EDGE &edge) {
   const _POTENTIAL *map = edge.potential;
   for (int j = 0; map != nullptr && j < map->no_variables; j++)
      if (map->variables[j].type == A_EDGE) return true;
   return false;
}

// The interface edges through which the COIL sources couple into the
// reduced region, each once in edge order: listing an edge once per COIL
// source of phase 0, or once per free term, would add its share of a
// current correction as many times. Empty without a COIL source in phase 0.
std::vector<long> coil_source_edges(const std::vector<const _FIELD_SOURCE *> &phase0) {
   std::vector<long> list;
   bool              coil = false;
   for (const _FIELD_SOURCE *s : phase0) coil = coil || s->source_type == COIL_SOURCE;
   if (!coil) return list;
   // Reads the edges as one array, so the model must already be stored; before that,
   // some_chained_interface_edge_is_free makes the same test along the chain.
   for (int e = 0; e < no_edges; e++)
      if (edges[e].int_code == 1 && has_free_term(edges[e])) list.push_back(e);
   return list;
}

// Appends a source's unknowns with sign 1, as no shift and so no reversal is involved in this
// form.
void append_source_unknowns(const _FIELD_SOURCE *source, _POLYNOMINAL_INDEX *index, int phase,
                            int *filled, signed char *signs, int n) {
   const _POTENTIAL *map = source_unknowns(source);
   for (int j = 0; map != nullptr && j < map->no_variables; j++) {
      const _VARIABLE &v = map->variables[j];
      if (source->source_type == COIL_SOURCE && v.type != LOOP_CURRENT) continue;
      // A term without a valid unknown takes no place: the next one moves up, and the places left
      // over at the end stay -1.
      if (v.unknown < 1 || v.unknown > n || *filled >= index->entries_per_phase) continue;
      index->potential_index[phase][(*filled)++] = v.unknown - 1;
      signs[v.unknown - 1] = 1;
   }
}

// The coil's source potential on the interface edges would have the
// reduced side's free unknowns moved by a fixed share of the current's
// correction, while the field the total region carries is left as it was:
// no share is right once that region is permeable (with mu_r 1000 round
// the coil the corrected run stays further from its steady state than
// the uncorrected one, in air the half share diverges), so such a coil
// is not offered to the source form.
[[noreturn]] void stop_for_coil_on_the_interface() {
   stop_combination("SOURCE_CORRECTION 1 of a negative TP_EEC_OPTION",
                    "a COIL whose source potential reaches the interface of the reduced region");
}

void refuse_coil_on_the_interface(const std::vector<const _FIELD_SOURCE *> &phase0) {
   if (!coil_source_edges(phase0).empty()) stop_for_coil_on_the_interface();
}

// The model in hand before it is stored has its edges in a chain, not yet
// in one array.
bool some_chained_interface_edge_is_free() {
   // The walk ends at the end of the chain or after no_edges edges, whichever comes first.
   int k = 0;
   for (const _EDGE *e = edges; e != nullptr && k < no_edges; e = e->next, k++)
      if (e->int_code == 1 && has_free_term(*e)) return true;
   return false;
}

// Keeps the first of equal entries and sets later ones to -1 without closing the gap, so the
// others hold their places: 5, 7, 5, 9 becomes 5, 7, -1, 9. Entries that are already -1 are passed
// over.
void drop_repeated_entries(_POLYNOMINAL_INDEX *index, int phase) {
   long *entries = index->potential_index[phase];
   for (int e = 0; e < index->entries_per_phase; e++)
      for (int f = 0; f < e && entries[e] >= 0; f++)
         if (entries[f] == entries[e]) entries[e] = -1;
}

}  // namespace

// ---- the correspondence tests ---------------------------------------------------------------

int check_polynominal_elements(int k, const MY_POINT &point, const MY_POINT &point2) {
   const _PHASE_SHIFT s = phase_shift(k);
   if (s.kind == 0) return 0;
   const MY_POINT moved = shifted(s, point.x, point.y, point.z);
   return nearly_equal_MY_POINTS(&moved, &point2);
}

int check_polynominal_nodes(int k, const _NODE *node, const _NODE *node2) {
   const _PHASE_SHIFT s = phase_shift(k);
   if (s.kind == 0 || node == nullptr || node2 == nullptr) return 0;
   const _NODE moved = shifted_node(s, node);
   return nearly_equal_NODE(&moved, node2);
}

// Returns the sign of the shift, not just 1, for a match: -1 tells the caller that the second edge
// carries the reversed value of the first.
int check_polynominal_edges(int k, const _EDGE *edge, const _EDGE *edge2) {
   const _PHASE_SHIFT s = phase_shift(k);
   if (s.kind == 0 || edge == nullptr || edge2 == nullptr) return 0;
   _NODE start = shifted_node(s, edge->start), end = shifted_node(s, edge->end);
   _EDGE moved = *edge;
   // The copied edge points to the two local nodes, so it is valid only within this call.
   moved.start = &start, moved.end = &end;
   return nearly_equal_EDGE(&moved, edge2) != 0 ? s.sign : 0;
}

// ---- the builders --------------------------------------------------------------------------

void set_polynominal_source_index(_TIME_PERIODIC_CORRECTION *c, int n) {
   // Expects rows and matrix already cleared, as set_polynominal_rotor_potential_index does before
   // calling; only the sign array is replaced here.
   _POLYNOMINAL_INDEX *index = c->polynominal_index;
   const int           m = index->no_phases;
   FREE(&c->rotor_potential_index, "rotor_potential_index");
   c->rotor_potential_index = new_sign_index(n);
   for (int j = 0; j < m * index->no_ids_in_phase; j++) {
      bool found = false;
      for (int i = 0; i < field_sources.no_field_sources && !found; i++)
         found = field_sources.data[i].series_no == index->prop_index[j] &&
                 phase_source_kind(field_sources.data[i].source_type);
      if (!found) stop_missing_phase_id(index->prop_index[j]);
   }
   std::vector<std::vector<const _FIELD_SOURCE *>> phases;
   for (int a = 0; a < m; a++) phases.push_back(sources_of_phase(index, a));
   for (int a = 1; a < m; a++)
      if (phases[(size_t)a].size() != phases[0].size()) stop_unequal_phases();
   int entries = 0;
   // The room is counted on phase 0 and used for all phases; unknowns of another phase beyond it
   // are not entered.
   for (const _FIELD_SOURCE *s : phases[0]) entries += source_entries(s);
   if (FILE *check = check_stream())
      fprintf(check, "polynomial source\n %d   %d\n", (int)phases[0].size(), entries);
   allocate_potential_index(index, entries);
   // Refused when the unknowns were numbered, unless this job took an
   // earlier job's numbering.
   refuse_coil_on_the_interface(phases[0]);
   for (int a = 0; a < m; a++) {
      int filled = 0;
      for (const _FIELD_SOURCE *s : phases[(size_t)a])
         append_source_unknowns(s, index, a, &filled, c->rotor_potential_index, n);
      // Done after all sources of the phase are in, because two sources may share an unknown,
      // which would otherwise stand in the row twice.
      drop_repeated_entries(index, a);
   }
   set_phase_matrix(index, c->TP_EEC_OPTION);
   print_phase_matrix(index);
}

// An AC run takes no correction.
bool source_form_takes_coils(const _TIME_PERIODIC_CORRECTION *c) {
   // The test for null comes first, so both refusals below may be called for a run without a
   // correction.
   if (c == nullptr || c->polynominal_index == nullptr ||
       c->polynominal_index->source_correction == 0 || calculation.AC != 0)
      return false;
   for (const _FIELD_SOURCE *s : sources_of_phase(c->polynominal_index, 0))
      if (s->source_type == COIL_SOURCE) return true;
   return false;
}

void refuse_coil_sources_of_the_interface(const _TIME_PERIODIC_CORRECTION *c) {
   if (source_form_takes_coils(c)) refuse_coil_on_the_interface(sources_of_phase(c->polynominal_index, 0));
}

void refuse_coil_sources_of_the_interface_in_hand(const _TIME_PERIODIC_CORRECTION *c) {
   // The chain of edges is walked only when the source form does take a COIL.
   if (source_form_takes_coils(c) && some_chained_interface_edge_is_free())
      stop_for_coil_on_the_interface();
}

// Rebuilds the correspondence for the current numbering of n unknowns. The old arrays go first, so
// that a run needing neither form ends with none and not with entries of an earlier numbering.
void set_polynominal_rotor_potential_index(_TIME_PERIODIC_CORRECTION *c, int n,
                                           int no_v_elements, const _V_ELEMENT *v_elements) {
   _POLYNOMINAL_INDEX *index = c->polynominal_index;
   if (index == nullptr) return;
   clear_correspondence(index);
   FREE(&c->rotor_potential_index, "rotor_potential_index");
   if (index->source_correction != 0) {
      set_polynominal_source_index(c, n);
      return;
   }
   // The element form serves two cases: a moving rotor with correction sign -1, and the
   // three-phase option with sign +1. In every other case the function returns with the arrays
   // cleared.
   const bool anti_rotor = calculation.rotor_motion != 0 && c->N_CORRECT_sign == -1;
   const bool three_phase_periodic = c->TP_EEC_OPTION == 3 && c->N_CORRECT_sign == 1;
   if (!anti_rotor && !three_phase_periodic) return;
   // Must precede build_element_form, which writes the signs through this pointer.
   c->rotor_potential_index = new_sign_index(n);
   build_element_form(c, n, no_v_elements, v_elements);
   set_phase_matrix(index, c->TP_EEC_OPTION);
   print_phase_matrix(index);
}

// Writes 9 values row by row for an angle in radians: the cosine row, the negative sine row, the
// constant row. The rows are orthonormal, so the transpose is the inverse. At angle 0 the first
// row is 0.816, -0.408, -0.408.
void dq0_matrix(double angle, double *matrix) {
   const double shifts[3] = {0.0, TWO_PI_3, FOUR_PI_3};
   for (int b = 0; b < 3; b++) {
      matrix[b] = SQRT_2_3 * std::cos(angle - shifts[b]);
      matrix[3 + b] = -SQRT_2_3 * std::sin(angle - shifts[b]);
      matrix[6 + b] = INV_SQRT_3;
   }
}

void free_polynominal_correspondence(_TIME_PERIODIC_CORRECTION *c) {
   if (c->polynominal_index == nullptr) return;
   clear_correspondence(c->polynominal_index);
   // Freed here and not in clear_correspondence, since that also runs at every rebuild, which
   // leaves sum_solution in place.
   FREE(&c->polynominal_index->sum_solution, "polynominal_index->sum_solution");
}


