// mesh/sliding_faces.cpp
// The sliding and non-conformal face records from their declaration to their
// base line: the line elements the mesh reader hands over, the edges found on
// the straight lines of a line-input face, the chain of base-line edges with
// the face's period and pitch, the division table of a moving-direction
// line, and the point lookups the surface builder and the edge lists use.
// Every broken definition stops the run with the message naming the face.
#include "mesh/sliding_faces.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/mesh_geometry.h"
#include "mesh/periodic_faces.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "motion/motion.h"
#include "settings/boundary_conditions.h"
#include "utility/allocate.h"
#include "utility/exit.h"

// Both sets start empty, with LINE_INPUT at 0, and differ only in the last initializer, the
// nonconformal flag. The null array lets the first append go through REALLOC like the later ones.
_SLIDING_FACES sliding_faces = {0, nullptr, 0, 0, 0, nullptr, 0};
_SLIDING_FACES nonconformal_faces = {0, nullptr, 0, 0, 0, nullptr, 1};

// With 2 faces present and k = 3, the new records get face_no 3, 4 and 5, and the result points at
// index 2. Pointers to records taken before the call must be fetched again afterwards.
_SLIDING_FACE *append_sliding_faces(_SLIDING_FACES *faces, int k) {
   const int old = faces->count;
   faces->faces = static_cast<_SLIDING_FACE *>(
       REALLOC(faces->faces, (unsigned long)(old + k) * sizeof(_SLIDING_FACE), "sliding_face"));
   // Only the new tail is zeroed. The rest of the code relies on it: a null line_nodes marks a
   // face without a base line, and the counters start at 0.
   memset(faces->faces + old, 0, (size_t)k * sizeof(_SLIDING_FACE));
   faces->count = old + k;
   for (int i = old; i < old + k; i++) faces->faces[i].face_no = i + 1;
   return faces->faces + old;
}

// Releases what each record owns before the record array itself, since the pointers are read from
// the records. The set's LINE_INPUT, matrix_length, face_list and nonconformal flag keep their
// values.
void free_sliding_faces(_SLIDING_FACES *faces) {
   for (int i = 0; i < faces->count; i++) {
      _SLIDING_FACE *f = &faces->faces[i];
      FREE(&f->edges, "face->edges");
      FREE(&f->moving_direction_input_edges, "face->edges");
      FREE(&f->line_nodes, "sliding_face->line_nodes");
      FREE(&f->moving_direction_line_points, "sliding_face->moving_direction_line_points");
      FREE(&f->variables, "variable in set_variables_to_sliding_face");
      FREE(&f->h_variables, "sliding_face->h_variables");
      // These two get no FREE of their own here, so a block allocated separately for them would be
      // lost at this point.
      f->segment_variables = f->node_variables = nullptr;
      FREE(&f->line, "sliding_face->line");
      free_sliding_edges(&f->fixed_edges);
      free_sliding_edges(&f->moving_edges);
      FREE(&f->disconnect_variables, "disconnect_sliding_variables");
      FREE(&f->disconnect_work, "disconnect_sliding_variables");
   }
   FREE(&faces->faces, "sliding_face");
   faces->count = 0;
   faces->no_sliding_unknowns = 0;
}

// ---- the line elements of the mesh files --------------------------------------------

void clear_count_sliding_faces_edge_nos(_SLIDING_FACES *faces) {
   // The line elements are taken in two passes over the same counters. They are cleared here,
   // raised by count_sliding_faces_edges, used as sizes and set back to zero by
   // allocate_sliding_faces_edges, then used as fill positions by add_sliding_edges.
   for (int i = 0; i < faces->count; i++)
      faces->faces[i].no_base_edges = faces->faces[i].no_moving_direction_edges = 0;
}

// The first face that matches takes the element, so a later face declared with the same material
// gets nothing from it.
int count_sliding_faces_edges(_SLIDING_FACES *faces, int material, int mesh_index) {
   for (int i = 0; i < faces->count; i++) {
      _SLIDING_FACE *f = &faces->faces[i];
      // The base line is tested first: if both ids of a face are the same material, its elements
      // count as base-line edges. A moving-direction id of 0 means equal divisions and must not
      // match material 0.
      if (f->surface_mat_id == material) f->no_base_edges++;
      else if (f->moving_direction_mat_id != 0 && f->moving_direction_mat_id == material)
         f->no_moving_direction_edges++;
      else continue;
      // The low three bits of the index are kept, giving 0 to 7. The allocation and fill steps
      // find the face again by this number.
      f->mesh_no = mesh_index & 7;
      return 1;
   }
   return 0;
}

void allocate_sliding_faces_edges(_SLIDING_FACES *faces, int mesh_index) {
   for (int i = 0; i < faces->count; i++) {
      _SLIDING_FACE *f = &faces->faces[i];
      // A face that took no element still has the mesh number it was given before, 0 for a fresh
      // record, and so can reach the allocation with counts of zero.
      if (f->mesh_no != mesh_index) continue;
      FREE(&f->edges, "face->edges");
      FREE(&f->moving_direction_input_edges, "face->edges");
      // At least one slot is requested, so a face without elements does not ask for an empty
      // block.
      f->edges = static_cast<_EDGE *>(
          CALLOC((unsigned long)(f->no_base_edges > 0 ? f->no_base_edges : 1), sizeof(_EDGE),
                 "face->edges"));
      f->moving_direction_input_edges = static_cast<_EDGE *>(
          CALLOC((unsigned long)(f->no_moving_direction_edges > 0 ? f->no_moving_direction_edges
                                                                  : 1),
                 sizeof(_EDGE), "face->edges"));
      // From here on the counters are the next free slots. After the fill pass they are back at
      // the number of edges stored.
      f->no_base_edges = f->no_moving_direction_edges = 0;
   }
}

// Builds a bare edge copy with every other field zero. The nodes are referenced, not copied, which
// matters because chain_points joins edges by comparing node pointers.
static void put_edge(_EDGE *slot, int number, _NODE *a, _NODE *b) {
   memset(slot, 0, sizeof *slot);
   slot->number = number;
   slot->start = a;
   slot->end = b;
}

// Must be given the same elements as the counting pass, since the arrays hold just the counted
// number of slots. The order of the elements is free because chain_points sorts them later. An
// element no face wants is ignored.
void add_sliding_edges(_SLIDING_FACES *faces, int material, int number, _NODE *node1, _NODE *node2,
                       int mesh_index) {
   for (int i = 0; i < faces->count; i++) {
      _SLIDING_FACE *f = &faces->faces[i];
      if (f->mesh_no != mesh_index) continue;
      if (f->surface_mat_id == material && f->edges != nullptr) {
         put_edge(&f->edges[f->no_base_edges++], number, node1, node2);
         return;
      }
      if (f->moving_direction_mat_id != 0 && f->moving_direction_mat_id == material &&
          f->moving_direction_input_edges != nullptr) {
         put_edge(&f->moving_direction_input_edges[f->no_moving_direction_edges++], number, node1,
                  node2);
         return;
      }
   }
}

// ---- points on a face ----------------------------------------------------------------

void point_on_sliding_face(const _SLIDING_FACE *face, const double x[3], double out[3]) {
   // A face without a condition is treated as CYCLIC_NONE and falls to the last branch, where each
   // point maps to the origin.
   const int kind = face->cyclic != nullptr ? face->cyclic->type : CYCLIC_NONE;
   if (kind == CYCLIC_TRANSLATION) {
      // The axes follow the motion: direction 0 gives (z, y, x) and direction 2 gives (y, x, z).
      // The direction comes from set_period, which therefore has to run before points are
      // converted.
      const int d = face->direction;
      out[0] = x[(d + 2) % 3];
      out[1] = x[(d + 1) % 3];
      out[2] = x[d];
   } else if (kind == CYCLIC_ROTATION || kind == CYCLIC_ROTATION_MIRROR) {
      // Rotation is about z, so a point becomes (radius, z, angle): (0, 2, 5) gives (2, 5, pi/2).
      // The angle lies between -pi and pi and jumps where the negative x axis is crossed.
      out[0] = std::sqrt(x[0] * x[0] + x[1] * x[1]);
      out[1] = x[2];
      out[2] = std::atan2(x[1], x[0]);
   } else {
      out[0] = out[1] = out[2] = 0.0;
   }
}

static void node_point(const _SLIDING_FACE *face, const _NODE *node, double out[3]) {
   const double x[3] = {node->x, node->y, node->z};
   point_on_sliding_face(face, x, out);
}

// Compares only the two coordinates across the motion, so a point matches a base-line point
// wherever it has been carried along s. The lowest matching index wins: on a closed base line,
// where the last point repeats the first, the answer is 0 and not n.
int position_in_base_plane(const double x[3], const _SLIDING_FACE *face) {
   double p[3];
   point_on_sliding_face(face, x, p);
   // Only a non-conformal face whose condition has symmetricity -1 also limits s.
   const bool bounded = face->nonconformal && face->cyclic != nullptr &&
                        face->cyclic->symmetricity == -1;
   for (int i = 0; i <= face->no_base_edges; i++) {
      const double *q = face->line_nodes[i];
      const double d0 = p[0] - q[0], d1 = p[1] - q[1];
      // Squared distances are compared with the squared tolerance, which saves the root. Written
      // as a negated "less than", the test also rejects a point that is not a number.
      if (!(d0 * d0 + d1 * d1 < distance_for_judgement2)) continue;
      // The point must lie within one period ahead of the base-line point, both limits included:
      // with q[2] = 0.1 and a period of 0.5, s from 0.1 to 0.6 is accepted.
      if (bounded && !(q[2] <= p[2] && p[2] <= q[2] + face->period)) continue;
      return i;
   }
   return -1;
}

// The nodes may lie on different layers, but they must all belong to the same face. Faces are
// tried in order, and one whose base line has not been built is passed over.
int on_sliding_faces(const _SLIDING_FACES *faces, _NODE *const *nodes_of, int count) {
   for (int i = 0; i < faces->count; i++) {
      const _SLIDING_FACE *f = &faces->faces[i];
      if (f->line_nodes == nullptr) continue;
      bool all = true;
      for (int k = 0; k < count && all; k++) {
         const double x[3] = {nodes_of[k]->x, nodes_of[k]->y, nodes_of[k]->z};
         all = position_in_base_plane(x, f) >= 0;
      }
      if (all) return i + 1;
   }
   return 0;
}

// Distance in (t0, t1) from p to the base line's segment i; the first and
// last segments reach on beyond the line's ends.
static double distance_to_segment(const _SLIDING_FACE *f, const double p[3], int i) {
   const double *a = f->line_nodes[i], *b = f->line_nodes[i + 1];
   const double d0 = b[0] - a[0], d1 = b[1] - a[1], length2 = d0 * d0 + d1 * d1;
   // u is the foot of the perpendicular as a fraction of the segment, 0 at a and 1 at b. A segment
   // of zero length takes u = 0, which gives the distance to its start and avoids a division by
   // zero.
   double u = length2 > 0.0 ? ((p[0] - a[0]) * d0 + (p[1] - a[1]) * d1) / length2 : 0.0;
   // Clamping is left out at the free ends of the line. With a = (0, 0), b = (2, 0) and p = (3,
   // 1), u is 1.5: an inner segment clamps it to 1 and gives a distance of 1.414, while the last
   // segment keeps it and gives 1. A line of one segment is unbounded both ways.
   if (i > 0) u = std::max(u, 0.0);
   if (i + 1 < f->no_base_edges) u = std::min(u, 1.0);
   const double e0 = a[0] + u * d0 - p[0], e1 = a[1] + u * d1 - p[1];
   return std::sqrt(e0 * e0 + e1 * e1);
}

// The coordinate s plays no part here, so the face counts as swept without limit along the motion.
static bool on_swept_surface(const _SLIDING_FACE *f, const _NODE *node) {
   double p[3];
   node_point(f, node, p);
   for (int i = 0; i < f->no_base_edges; i++)
      if (distance_to_segment(f, p, i) < distance_for_judgement) return true;
   return false;
}

// Looser than on_sliding_faces: a node may lie anywhere along a segment, not just on the layer of
// a base-line point, and each node may be near a different segment.
int on_sliding_face_surface(const _SLIDING_FACES *faces, _NODE *const *nodes_of, int count) {
   for (int i = 0; i < faces->count; i++) {
      const _SLIDING_FACE *f = &faces->faces[i];
      if (f->line_nodes == nullptr || f->no_base_edges < 1) continue;
      bool all = true;
      for (int k = 0; k < count && all; k++) all = on_swept_surface(f, nodes_of[k]);
      if (all) return i + 1;
   }
   return 0;
}

// ---- edges from lines ----------------------------------------------------------------

static _MESHED_MODEL *mesh_at(_MESHED_MODEL *model, int index) {
   // Walks the chain from its first mesh, index 0, and yields null when the chain is shorter than
   // the index.
   for (int i = 0; model != nullptr && i < index; i++) model = model->next;
   return model;
}

[[noreturn]] static void stop_no_line_edges() {
   error_message("Sliding edges do not detect from line. Job is quited \n");
   EXIT(1);
}

// Makes the same walk twice: the first pass counts the matches and allocates the array, the second
// fills it. Both passes must apply the same tests, or the count and the fill would disagree.
static void edges_from_lines(_MESHED_MODEL *model, _SLIDING_FACE *f) {
   _MESHED_MODEL *m = mesh_at(model, f->mesh_no);
   if (m == nullptr || m->no_edges == 0 || m->edges == nullptr) stop_no_line_edges();
   int found = 0;
   for (int pass = 0; pass < 2; pass++) {
      int k = 0;
      _EDGE *e = m->edges;
      for (int j = 0; j < m->no_edges && e != nullptr; j++, e = e->next) {
         for (int l = 0; l < f->no_lines; l++) {
            const int on = edge_on_line(e, &f->line[l], 1);
            if (on == 0) continue;
            if (pass == 1) {
               // An edge reported as 1 is stored as it stands, any other nonzero answer with its
               // ends swapped. The orientation matters because chain_points links an edge only to
               // one that starts at its end node.
               if (on == 1) put_edge(&f->edges[k], e->number, e->start, e->end);
               else put_edge(&f->edges[k], e->number, e->end, e->start);
            }
            k++;
         }
      }
      if (pass == 0) {
         if (k == 0) stop_no_line_edges();
         found = k;
         FREE(&f->edges, "face->edges");
         f->edges = static_cast<_EDGE *>(CALLOC((unsigned long)k, sizeof(_EDGE), "face->edges"));
      }
   }
   f->no_base_edges = found;
}

void get_sliding_edge_from_line(_MESHED_MODEL *model, _SLIDING_FACES *faces) {
   for (int i = 0; i < faces->count; i++) edges_from_lines(model, &faces->faces[i]);
}

// ---- chains --------------------------------------------------------------------------

struct _CHAIN_MESSAGES {
   const char *no_edges;      // with the material
   const char *not_connected;
   const char *circulating;
};

// The first message is itself the format string and needs the material number as its argument; the
// other two are printed through "%s". A closed chain only warns, while the other two cases end the
// run.
static const _CHAIN_MESSAGES base_line_messages = {
    "Sliding edges do not detect by MAT_ID=%d. Job is quited \n",
    "Sliding edges do not connect. Job is quited \n",
    "** Warning ** Sliding edges are circulating. Job continues. \n"};
static const _CHAIN_MESSAGES moving_direction_messages = {
    "Sliding edges of moving direction do not detect by MAT_ID=%d. Job is quited \n",
    "Sliding edges of moving direction do not connect. Job is quited \n",
    "** Warning ** Sliding edges of moving direction are circulating. Job continues. \n"};

// Frees the work array of chain_points, whose second half holds the is_successor flags, and then
// ends the run.
[[noreturn]] static void stop_not_connected(const _CHAIN_MESSAGES &m, int *successor) {
   FREE(&successor, "successor");
   error_message("%s", m.not_connected);
   EXIT(1);
}

// Orders the n edges into one chain and writes its n + 1 points and its
// two end nodes; returns 1 for a closed chain.
static int chain_points(const _SLIDING_FACE *face, const _EDGE *edges_of, int n,
                        const _CHAIN_MESSAGES &m, double (*points)[3], const _NODE **first,
                        const _NODE **last) {
   // One block holds two arrays of n ints. The flags are only ever set to 1 here, so int_allocate
   // has to deliver zeroed memory.
   int *successor = int_allocate((unsigned long)(2 * n), "successor");
   int *is_successor = successor + n;
   for (int a = 0; a < n; a++) {
      successor[a] = -1;
      // Links each edge to the first one that starts at the very node it ends on. Nodes at equal
      // coordinates but with different records do not connect.
      for (int b = 0; b < n; b++)
         if (edges_of[b].start == edges_of[a].end) {
            successor[a] = b;
            break;
         }
      if (successor[a] >= 0) is_successor[successor[a]] = 1;
   }
   // The head is the edge no other leads to. For edges 2-3, 1-2, 3-4 the successors are 2, 0 and
   // -1, so edge 1 is the head, the walk goes 1, 0, 2 and the points come out as nodes 1, 2, 3, 4.
   int head = -1, no_heads = 0;
   for (int a = 0; a < n; a++)
      if (!is_successor[a]) {
         if (no_heads++ == 0) head = a;
      }
   // Two or more heads mean separate pieces, or edges pointing against each other.
   if (no_heads > 1) stop_not_connected(m, successor);
   int closed = 0;
   // Without a head each edge follows another, so the line closes and the walk may start anywhere;
   // edge 0 is taken.
   if (no_heads == 0) {
      closed = 1;
      head = 0;
      error_message("%s", m.circulating);
   }
   int e = head;
   const _NODE *previous_end = nullptr;
   for (int i = 0; i < n; i++) {
      // e is negative when the walk runs out before n edges, as when an open piece stands beside a
      // separate loop: there is one head, but the loop's edges are not reached from it.
      if (e < 0 || (previous_end != nullptr && edges_of[e].start != previous_end))
         stop_not_connected(m, successor);
      node_point(face, edges_of[e].start, points[i]);
      if (i == 0) *first = edges_of[e].start;
      previous_end = edges_of[e].end;
      // Each edge contributes its start, and only the last also its end, which makes n + 1 points.
      if (i == n - 1) node_point(face, edges_of[e].end, points[n]);
      e = successor[e];
   }
   *last = previous_end;
   FREE(&successor, "successor");
   return closed;
}

// For a translation the first nonzero displacement component gives both axis and signed period:
// (0, 0.2, 0) sets direction 1 and period 0.2. A rotation sets the period to the condition's angle
// and leaves the direction alone. Without a condition nothing changes.
static void set_period(_SLIDING_FACE *f) {
   const _CYCLIC *c = f->cyclic;
   if (c == nullptr) return;
   if (c->type == CYCLIC_TRANSLATION) {
      for (int d = 0; d < 3; d++)
         if (c->displacement[d] != 0.0) {
            f->direction = d;
            f->period = c->displacement[d];
            return;
         }
   } else if (c->type == CYCLIC_ROTATION || c->type == CYCLIC_ROTATION_MIRROR) {
      f->period = c->angle;
   }
}

static bool is_link_image(const _CYCLIC *c, const _NODE *from, const _NODE *to) {
   double image[3];
   cyclic_position_of_node(c, from, image);
   const double q[3] = {to->x, to->y, to->z};
   return same_position(image, q);
}

// +1 / -1 when the chain's two ends are (anti-)periodic images under the
// condition, else 0.
static int end_link(const _CYCLIC *c, const _NODE *first, const _NODE *last) {
   // Both ways round are tried because the chain may run with the condition or against it. Any
   // nonzero symmetricity then counts as anti-periodic.
   if (!is_link_image(c, first, last) && !is_link_image(c, last, first)) return 0;
   return c->symmetricity != 0 ? -1 : 1;
}

// The condition whose images tie the base line's two ends.
static const _CYCLIC *end_condition(const _SLIDING_FACE *f) {
   // A sliding face uses the second condition in the list, a non-conformal face the first. If that
   // one is not declared the result is null, and the callers leave end_sign at 0.
   if (!f->nonconformal && cyclics.count >= 2) return &cyclics.cyclic[1];
   if (f->nonconformal && cyclics.count >= 1) return &cyclics.cyclic[0];
   return nullptr;
}

// Takes the edge copies from either kind of input and consumes them, so the edges must be supplied
// anew before a second call.
static void set_base_line(_SLIDING_FACE *f) {
   if (f->no_base_edges == 0 || f->edges == nullptr) {
      error_message(base_line_messages.no_edges, f->surface_mat_id);
      EXIT(1);
   }
   // Has to come before chain_points, which converts nodes with the direction set here.
   set_period(f);
   // A division count of 0 gives an infinite pitch, or not a number for a zero period, because the
   // division is done in double. The check at the end of the function catches both.
   f->pitch = f->period / f->no_division;
   const int n = f->no_base_edges;
   // The face's unknowns and their lists are counted in ints, about three
   // per grid point of DIVISION + 1 by n + 2.
   if (3.0 * ((double)f->no_division + 1.0) * ((double)n + 2.0) > (double)INT_MAX) {
      // The estimate is formed in double, as the same product in int could overflow before being
      // compared. DIVISION 1000 with 10 base edges gives 3 * 1001 * 12 = 36036.
      error_message("*** sliding face %d: DIVISION %d with %d base edges gives more unknowns than a "
                    "run can hold. Job is stopped.\n",
                    f->face_no, f->no_division, n);
      EXIT(1);
   }
   FREE(&f->line_nodes, "sliding_face->line_nodes");
   f->line_nodes = static_cast<double(*)[3]>(
       CALLOC((unsigned long)(n + 1), 3 * sizeof(double), "sliding_face->line_nodes"));
   const _NODE *first = nullptr, *last = nullptr;
   f->circulating = chain_points(f, f->edges, n, base_line_messages, f->line_nodes, &first, &last);
   const _CYCLIC *tie = end_condition(f);
   f->end_sign = tie != nullptr ? end_link(tie, first, last) : 0;
   FREE(&f->edges, "face->edges");
   // The negated comparisons also catch values that are not numbers. A negative displacement in
   // the condition gives a negative period and stops here too.
   if (!(f->period > 0.0) || !std::isfinite(f->pitch) || !(f->pitch > 0.0)) {
      error_message("*** sliding face %d has no positive period and pitch. Job is stopped.\n",
                    f->face_no);
      EXIT(1);
   }
}

// The nodes of the face's edges on the first (index 0) and last (index n)
// layers of the base line.
static void end_layer_nodes(const _SLIDING_EDGES *l, int n, std::vector<const _NODE *> *first,
                            std::vector<const _NODE *> *last) {
   // A face may have no list for one of its two sides; the other then supplies the nodes alone.
   if (l == nullptr) return;
   for (int k = 0; k < l->no_edges; k++) {
      const _SLIDING_EDGE_POSITION &p = l->edges[k];
      const _NODE *ends[2] = {p.edge->start, p.edge->end};
      const int    at[2] = {p.start_index, p.end_index};
      for (int e = 0; e < 2; e++) {
         if (at[e] == 0) first->push_back(ends[e]);
         if (at[e] == n) last->push_back(ends[e]);
      }
   }
}

// A closed base line puts its one end layer at index 0 for the edges
// within it and at n for the edges that reach it from layer n - 1: a node
// on both marks the loop. Otherwise the ends are tied when a node of the
// first layer has its image on the last.
void restore_base_line_ends(_SLIDING_FACE *f) {
   std::vector<const _NODE *> first, last;
   end_layer_nodes(f->fixed_edges, f->no_base_edges, &first, &last);
   end_layer_nodes(f->moving_edges, f->no_base_edges, &first, &last);
   // Sorting by address allows the binary search below, and removing repeats matters because a
   // node is entered once for each edge end that touches the layer.
   std::sort(last.begin(), last.end());
   last.erase(std::unique(last.begin(), last.end()), last.end());
   // Both results are reset first, so each early return leaves a definite answer: a closed line
   // has end_sign 0, and a line whose ends do not match has 0 in both.
   f->circulating = 0;
   f->end_sign = 0;
   for (const _NODE *a : first)
      if (std::binary_search(last.begin(), last.end(), a)) {
         f->circulating = 1;
         return;
      }
   const _CYCLIC *tie = end_condition(f);
   if (tie == nullptr || first.empty()) return;
   // One node of the first layer stands for the whole layer and is tried against each node of the
   // last, until one proves to be its image.
   for (const _NODE *b : last) {
      f->end_sign = end_link(tie, first.front(), b);
      if (f->end_sign != 0) return;
   }
}

void set_sliding_face(_SLIDING_FACES *faces) {
   for (int i = 0; i < faces->count; i++) set_base_line(&faces->faces[i]);
}

static void set_division_table(_SLIDING_FACE *f) {
   const int m = f->no_moving_direction_edges;
   if (m == 0 || f->moving_direction_input_edges == nullptr) {
      error_message(moving_direction_messages.no_edges, f->moving_direction_mat_id);
      EXIT(1);
   }
   // The number of edges along the motion replaces any division count the face had, and the pitch
   // computed from it is the mean one.
   f->no_division = m;
   set_period(f);
   f->pitch = f->period / m;
   double(*points)[3] = static_cast<double(*)[3]>(CALLOC(
       (unsigned long)(m + 1), 3 * sizeof(double), "sliding_face->moving_direction_line_points"));
   const _NODE *first = nullptr, *last = nullptr;
   // The closure result and the end nodes are not used here; a closed chain merely prints its
   // warning.
   chain_points(f, f->moving_direction_input_edges, m, moving_direction_messages, points, &first,
                &last);
   double(*table)[3] = static_cast<double(*)[3]>(CALLOC(
       (unsigned long)(m + 1), 3 * sizeof(double), "sliding_face->moving_direction_line_points"));
   int k = 0;
   for (int i = 0; i <= m; i++)
      if (points[i][2] >= 0.0) memcpy(table[k++], points[i], sizeof table[0]);
   for (int i = 0; i <= m && points[i][2] < 0.0 && k <= m; i++, k++)
      for (int c = 0; c < 3; c++) table[k][c] = points[m][c] - points[i][c];
   FREE(&points, "point_tmp");
   FREE(&f->moving_direction_line_points, "sliding_face->moving_direction_line_points");
   f->moving_direction_line_points = table;
   FREE(&f->moving_direction_input_edges, "face->edges");
   // The pitch needs no test of its own for being positive: m is at least 1 here, so its sign is
   // that of the period.
   if (!(f->period > 0.0) || !std::isfinite(f->pitch)) {
      error_message("*** sliding face %d has no positive period and pitch. Job is stopped.\n",
                    f->face_no);
      EXIT(1);
   }
}

// Faces with id 0 keep their declared no_division. For the others this should run before
// set_sliding_face, whose size check and pitch use no_division as it stands at that time.
void set_sliding_face_moving_direction_by_edges(_SLIDING_FACES *faces) {
   for (int i = 0; i < faces->count; i++)
      if (faces->faces[i].moving_direction_mat_id != 0) set_division_table(&faces->faces[i]);
}

// ---- displacements -------------------------------------------------------------------

// The face's unknowns are placed by the displacement reduced to a couple of
// periods: past this many periods a double no longer tells the pitches
// apart, and the reduction itself would take as long.
static const double MAX_PERIODS_DISPLACED = 1e6;

// Returns d unchanged or ends the run. The period may be signed, hence the absolute value; with a
// period of 0.5 the limit is 500000. A face with no period yet is checked only for a finite
// displacement.
static double checked_displacement(const _SLIDING_FACE *face, double d) {
   const double period = std::fabs(face->period);
   if (std::isfinite(d) && !(period > 0.0 && std::fabs(d) > MAX_PERIODS_DISPLACED * period))
      return d;
   error_message("*** sliding face %d: its moving side is displaced by %e, not a number or more "
                 "than a million periods: the time plan or the motion is out of range. Job is "
                 "stopped.\n",
                 face->face_no, d);
   EXIT(1);
}

double sliding_face_displacement(const _SLIDING_FACE *face, const _MOTION *motion) {
   if (motion == nullptr) return 0.0;
   // A set phi_time marks a rotating motion. phi is in degrees and becomes radians to match s on a
   // rotating face, so 90 gives about 1.5708.
   if (motion->phi_time != nullptr) return checked_displacement(face, motion->phi * M_PI / 180.0);
   const double p[3] = {motion->x, motion->y, motion->z};
   return checked_displacement(face, p[face->direction]);
}

// move_point_global changes its argument in place, so a copy is moved and the caller's point stays
// as it was. Without a motion the result is zero.
void node_displacement_by_sliding(const double point[3], double out[3], const _MOTION *motion) {
   double moved[3] = {point[0], point[1], point[2]};
   if (motion != nullptr) move_point_global(moved, motion);
   for (int c = 0; c < 3; c++) out[c] = moved[c] - point[c];
}

// The same displacement with the opposite sign, as seen from the moving side: where a motion
// carries a point by +0.01 in x, this gives -0.01.
void node_stator_displacement_by_sliding(const double point[3], double out[3],
                                         const _MOTION *motion) {
   double moved[3] = {point[0], point[1], point[2]};
   if (motion != nullptr) move_point_global(moved, motion);
   for (int c = 0; c < 3; c++) out[c] = point[c] - moved[c];
}
