// mesh/potential.cpp
// Unknown maps from two pools (map records and term runs). A map's terms
// stay contiguous: growing takes a fresh run and abandons the old one to
// the pool, which reclaims everything at once in free_potentials. A run
// longer than a pool block gets a dedicated block, so no map is capped.
#include "mesh/potential.h"

#include "mesh/periodic_walk.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "utility/blocked_array.h"
#include "utility/exit.h"

// Builds the maps that express a potential as weighted unknowns, and numbers node unknowns so that
// periodic partners share one. Functions that extend a map return it and may create it or move its
// terms, so callers store the result and drop older term pointers. Removed terms stay in the run
// as free slots for later additions. Numbering first searches a node's images for an existing
// unknown, then spreads the found or new one with the sign gathered along the links.
static _BLOCKED_ARRAY_LIST *potentials_block_list = nullptr;
static _BLOCKED_ARRAY_LIST *variables_block_list = nullptr;

// Both pools are made together, so testing one pointer answers for both.
static void make_pools() {
   if (potentials_block_list != nullptr) return;
   potentials_block_list = create_blocked_array_list(sizeof(_POTENTIAL));
   variables_block_list = create_blocked_array_list(sizeof(_VARIABLE));
}

// All maps and runs end here at once. Map pointers still held by nodes are not reset and must not
// be followed afterwards.
void free_potentials() {
   if (potentials_block_list == nullptr) return;
   free_blocked_array_list(&potentials_block_list);
   free_blocked_array_list(&variables_block_list);
}

bool unknown_maps_in_use() { return potentials_block_list != nullptr; }

static _VARIABLE *term_run(int n) {
   make_pools();
   return n > 0 ? (_VARIABLE *)get_element_from_blocked_array(variables_block_list, n) : nullptr;
}

// The terms are not filled in here; the caller must write all n before the map is searched or
// summed.
_POTENTIAL *potential_allocate(int n) {
   make_pools();
   _POTENTIAL *p = (_POTENTIAL *)get_element_from_blocked_array(potentials_block_list, 1);
   p->no_variables = n;
   p->variables = term_run(n);
   return p;
}

// n is the number of terms to add, not the new total: a map of 3 with n = 2 gets a run of 5, the
// first three copied and the last two left for the caller to fill.
_POTENTIAL *potential_reallocate(_POTENTIAL *p, int n) {
   if (p == nullptr) p = potential_allocate(0);
   if (n <= 0) return p;
   _VARIABLE *run = term_run(p->no_variables + n);
   for (int k = 0; k < p->no_variables; k++) run[k] = p->variables[k];
   p->variables = run;
   p->no_variables += n;
   return p;
}

_POTENTIAL *potential_clone(const _POTENTIAL *p) {
   if (p == nullptr) return nullptr;
   _POTENTIAL *copy = potential_allocate(p->no_variables);
   for (int k = 0; k < p->no_variables; k++) copy->variables[k] = p->variables[k];
   return copy;
}

// Appends x times src without merging, so an unknown present in both maps ends up with two terms.
// A source coefficient of 3 with x = -0.5 is appended as -1.5. The two maps must be distinct,
// since growing dst changes the count that the loop reads from src.
_POTENTIAL *potential_copy(_POTENTIAL *dst, const _POTENTIAL *src, double x) {
   if (src == nullptr || src->no_variables == 0 || x == 0.0) return dst;
   // Taken before the growth, which raises the count and may create the map.
   const int first = dst == nullptr ? 0 : dst->no_variables;
   dst = potential_reallocate(dst, src->no_variables);
   for (int k = 0; k < src->no_variables; k++) {
      _VARIABLE v = src->variables[k];
      if (x != 1.0) v.coefficient *= x;
      dst->variables[first + k] = v;
   }
   return dst;
}

// A free slot takes the new term with its own coefficient: the released
// term's old weight belongs to another unknown and must not leak in.
_TERM_ROOM reserve_terms(int n) {
   return {term_run(n), n > 0 ? n : 0};
}

// p's terms copied into a run one longer, from the room when it holds one.
static _POTENTIAL *grow_by_one(_POTENTIAL *p, _TERM_ROOM *room) {
   const int n = p->no_variables + 1;
   // Each growth uses up a whole new run, so bringing an empty map to 4 terms takes 1 + 2 + 3 + 4
   // = 10 places of the room. When too few are left the pool serves instead.
   if (room == nullptr || room->left < n) return potential_reallocate(p, 1);
   _VARIABLE *run = room->next;
   room->next += n;
   room->left -= n;
   for (int k = 0; k < p->no_variables; k++) run[k] = p->variables[k];
   p->variables = run;
   p->no_variables = n;
   return p;
}

// The counter rises only when the map gets longer; merging into a term or reusing a slot leaves it
// alone. A zero x returns p as it came, even null.
_POTENTIAL *add_variable_to_potential_in(_POTENTIAL *p, int k, double x, _VARIABLE_TYPE kind,
                                         int *counter, _TERM_ROOM *room) {
   if (x == 0.0) return p;
   if (p == nullptr) p = potential_allocate(0);
   for (int j = 0; j < p->no_variables; j++) {
      _VARIABLE *v = &p->variables[j];
      if (v->unknown == k && v->type == kind) {
         v->coefficient += x;
         return p;
      }
      if (v->type == FREE_SLOT) {
         *v = {x, k, kind};
         return p;
      }
   }
   p = grow_by_one(p, room);
   p->variables[p->no_variables - 1] = {x, k, kind};
   if (counter != nullptr) (*counter)++;
   return p;
}

// Unlike add_variable_to_potential_in, this stores the term as it is: it does not merge equal
// unknowns or drop a zero coefficient.
_POTENTIAL *put_term_in(_POTENTIAL *p, _VARIABLE term, int *counter, _TERM_ROOM *room) {
   if (p == nullptr) p = potential_allocate(0);
   for (int j = 0; j < p->no_variables; j++)
      if (p->variables[j].type == FREE_SLOT) {
         p->variables[j] = term;
         return p;
      }
   p = grow_by_one(p, room);
   p->variables[p->no_variables - 1] = term;
   if (counter != nullptr) (*counter)++;
   return p;
}

_POTENTIAL *add_variable_to_potential(_POTENTIAL *p, int k, double x, _VARIABLE_TYPE kind,
                                      int *counter) {
   return add_variable_to_potential_in(p, k, x, kind, counter, nullptr);
}

// Adds to an existing term of the same unknown and kind instead of replacing it, so two calls with
// 1 give 2. The numbering below therefore checks find_variable first.
_POTENTIAL *set_variable(_POTENTIAL *p, _VARIABLE_TYPE kind, int k, double x) {
   return add_variable_to_potential(p, k, x, kind, nullptr);
}

// The result points into the map's run; once the map grows, writes through it no longer reach the
// map.
_VARIABLE *find_variable(const _POTENTIAL *p, _VARIABLE_TYPE kind) {
   if (p == nullptr) return nullptr;
   for (int j = 0; j < p->no_variables; j++)
      if (p->variables[j].type == kind) return &p->variables[j];
   return nullptr;
}

void remove_variable(_POTENTIAL *p, _VARIABLE_TYPE kind) {
   if (p == nullptr) return;
   for (int j = 0; j < p->no_variables; j++)
      if (p->variables[j].type == kind) p->variables[j].type = FREE_SLOT;
}

// ---- node unknowns shared along periodic links ----------------------------------

// -1 across the link of an anti-periodic condition, else 1.
static int sign_across(const _CYCLIC_LINK &link) {
   return cyclics.cyclic[link.index].symmetricity == 1 ? -1 : 1;
}

// Depth first along the links to images (link sign 1), in link order.
static _VARIABLE *search_images(const _NODE *node, int *sign, _VARIABLE_TYPE kind,
                                _PERIODIC_WALK *walk) {
   _VARIABLE *own = find_variable(node->potential, kind);
   if (own != nullptr || node->cyclic == nullptr) return own;
   for (unsigned k = 0; k < node->cyclic->no_links; k++) {
      const _CYCLIC_LINK &link = node->cyclic->links[k];
      const _NODE        *image = link.partner.node;
      // Partners link each other, so the sign test must come first: following the link back from
      // an image would meet its source on the path and stop the run as a cycle.
      if (link.sign != 1 || !enter_periodic_walk(walk, image, image->number)) continue;
      // Each branch works on its own copy, so a fruitless one leaves the caller's sign unchanged.
      // Two anti-periodic links in a row give 1, -1, 1.
      int        crossed = *sign * sign_across(link);
      _VARIABLE *found = search_images(image, &crossed, kind, walk);
      if (found != nullptr) {
         *sign = crossed;
         return found;
      }
      leave_periodic_walk(walk);
   }
   return nullptr;
}

_VARIABLE *find_cyclic_node_variable(const _NODE *node, int *sign, _VARIABLE_TYPE kind) {
   _PERIODIC_WALK walk;
   enter_periodic_walk(&walk, node, node->number);
   return search_images(node, sign, kind, &walk);
}

// A node that already has a term of this kind keeps it, but its images are still visited, so gaps
// further along the links are filled.
static void give_to_images(_NODE *node, int k, int s, _VARIABLE_TYPE kind, _PERIODIC_WALK *walk) {
   if (find_variable(node->potential, kind) == nullptr)
      node->potential = set_variable(node->potential, kind, k, (double)s);
   if (node->cyclic == nullptr) return;
   for (unsigned j = 0; j < node->cyclic->no_links; j++) {
      const _CYCLIC_LINK &link = node->cyclic->links[j];
      _NODE              *image = link.partner.node;
      if (link.sign != 1 || !enter_periodic_walk(walk, image, image->number)) continue;
      give_to_images(image, k, s * sign_across(link), kind, walk);
      leave_periodic_walk(walk);
   }
}

void set_cyclic_node_variable(_NODE *node, int k, int s, _VARIABLE_TYPE kind) {
   _PERIODIC_WALK walk;
   enter_periodic_walk(&walk, node, node->number);
   give_to_images(node, k, s, kind, &walk);
}

_POTENTIAL *set_variable_in_cyclic_node(const _CYCLIC *cyclic, _POTENTIAL *p, _VARIABLE_TYPE kind,
                                        int k, double x) {
   return set_variable(p, kind, k, cyclic->symmetricity == 1 ? -x : x);
}

// last is the highest number given so far, and the return value is the new highest; it stays the
// same when an existing unknown is shared.
int define_unknowns_to_node(_NODE *node, int last, _VARIABLE_TYPE kind) {
   if (node->cyclic == nullptr) {
      if (find_variable(node->potential, kind) != nullptr) return last;
      node->potential = set_variable(node->potential, kind, last + 1, 1.0);
      return last + 1;
   }
   int              s = 1;
   const _VARIABLE *found = find_cyclic_node_variable(node, &s, kind);
   if (found != nullptr) {
      // read before the maps grow: the term may move
      const int u = found->unknown;
      // Coefficients here are expected to be 1 or -1, as the cast to int would cut a fraction. If
      // the image holds unknown 5 with -1 across an anti-periodic link, s becomes -1 * -1 = 1, and
      // this node gets 5 with 1.
      s *= (int)found->coefficient;
      set_cyclic_node_variable(node, u, s, kind);
      return last;
   }
   node->potential = set_variable(node->potential, kind, last + 1, 1.0);
   set_cyclic_node_variable(node, last + 1, 1, kind);
   return last + 1;
}

// Unknowns count from 1 and the vector from 0: a term 0.5 on unknown 3 with x = 4 adds 2 to
// vector[2].
void add_value_in_vector_for_potential(double *vector, const _POTENTIAL *p, double x) {
   if (x == 0.0 || p == nullptr) return;
   for (int j = 0; j < p->no_variables; j++)
      vector[p->variables[j].unknown - 1] += p->variables[j].coefficient * x;
}
