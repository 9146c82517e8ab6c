// mesh/plane.cpp
// Plane records, the plane-list card reader and the on-plane tests. Every
// test stops at the first node that fails; list tests return the first plane
// in list order, so an edge on two planes belongs to the earlier one.
#include "mesh/plane.h"

#include <cmath>

#include "element/element_types.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"

// Planes are built from cards or from given numbers, then geometry is tested against them. The
// tests narrow down to one comparison: an edge or node set goes node by node through node_on_plane
// to point_on_plane, and the list variants run the same tests through first_plane. Planes returned
// by list tests are pointers into the list's own array, so they last only until add_plane resizes
// it or free_planes releases it.
_PLANES *Bn0_planes = nullptr;
_PLANES *Ht0_planes = nullptr;

// The normal is stored as given, without scaling, so the residual is a distance only if the caller
// passes a unit normal.
_PLANE *create_plane(const double normal[3], double C) {
   _PLANE *plane = (_PLANE *)CALLOC(1, sizeof(_PLANE), "planes");
   *plane = {normal[0], normal[1], normal[2], C};
   return plane;
}

// Keep the returned pointer: a null list is replaced by a new one, and the zeroed record supplies
// the starting count of 0.
_PLANES *add_plane(_PLANES *list, double CX, double CY, double CZ, double C) {
   if (list == nullptr) list = (_PLANES *)CALLOC(1, sizeof(_PLANES), "planes");
   list->planes = (_PLANE *)REALLOC(list->planes, (list->no_planes + 1) * sizeof(_PLANE),
                                    "planes->planes");
   list->planes[list->no_planes++] = {CX, CY, CZ, C};
   return list;
}

// The card has C on the right-hand side and the record has it on the left, hence the sign change.
// A card 0 0 2 6 has length 2 and is stored as 0, 0, 1, -3, the plane z = 3.
static void read_one_plane(_FFILE *file, const char *header, _PLANE *plane) {
   double cx = 0.0, cy = 0.0, cz = 0.0, c = 0.0;
   // The length without squaring: a normal too long or too short to square
   // in doubles is still a direction, and an infinite one is none.
   ZDLIO::readInputFile(
       file, header, "%lf %lf %lf %lf",
       [&] {
          const double length = std::hypot(cx, cy, cz);
          return std::isfinite(length) && length > 0.0 && std::isfinite(c);
       },
       &cx, &cy, &cz, &c);
   const double n = std::hypot(cx, cy, cz);
   *plane = {cx / n, cy / n, cz / n, -c / n};
}

_PLANES *read_planes(_FFILE *file, const char *title) {
   int count = 0;
   // The count must equal what count_cards_ahead reports before it sizes the array.
   ZDLIO::readInputFile(
       file, title, "%d",
       [&] { return count >= 0 && ZDLIO::count_cards_ahead(file, count) == count; }, &count);
   _PLANES *list = (_PLANES *)CALLOC(1, sizeof(_PLANES), "planes");
   list->no_planes = count;
   if (count != 0) list->planes = (_PLANE *)CALLOC(count, sizeof(_PLANE), "planes->planes");
   for (int k = 0; k < count; k++)
      read_one_plane(file,
                     k == 0 ? "*     CX        *       CY        *      CZ       *      C(m)   *\n"
                            : "",
                     &list->planes[k]);
   return list;
}

void free_planes(_PLANES **list) {
   if (*list == nullptr) return;
   // The array goes first, because its pointer is held in the list record.
   FREE(&(*list)->planes, "planes->planes");
   FREE(list, "planes");
}

// With the record 0, 0, 1, -3, a point at z = 3.001 has r = 0.001 and compares 1e-6. The same
// plane scaled to 0, 0, 2, -6 gives r = 0.002, so a longer normal narrows the accepted band.
bool point_on_plane(const double point[3], const _PLANE *plane) {
   const double r = plane->CX * point[0] + plane->CY * point[1] + plane->CZ * point[2] + plane->C;
   return r * r < distance_for_judgement2;
}

bool node_on_plane(const _NODE *node, const _PLANE *plane) {
   const double point[3] = {node->x, node->y, node->z};
   return point_on_plane(point, plane);
}

bool edge_on_plane(const _EDGE *edge, const _PLANE *plane) {
   return node_on_plane(edge->start, plane) && node_on_plane(edge->end, plane);
}

// An empty set (n = 0) passes for any plane, so surface_nodes_on_planes then returns the first
// plane of a non-empty list.
bool surface_nodes_on_plane(_NODE *const *nodes, int n, const _PLANE *plane) {
   for (int k = 0; k < n; k++)
      if (!node_on_plane(nodes[k], plane)) return false;
   return true;
}

// Higher-order faces are flat through their corners, so the first four
// nodes decide.
bool s_element_on_plane(const _S_ELEMENT *element, const _PLANE *plane) {
   // A three-node face tests three nodes, an eight-node face four.
   const int n = element->type->no_nodes < 4 ? element->type->no_nodes : 4;
   return surface_nodes_on_plane(element->nodes, n, plane);
}

template <typename TEST>
static _PLANE *first_plane(const _PLANES *list, TEST &&passes) {
   if (list == nullptr) return nullptr;
   for (int k = 0; k < list->no_planes; k++)
      if (passes(&list->planes[k])) return &list->planes[k];
   return nullptr;
}

_PLANE *point_on_planes(const double point[3], const _PLANES *list) {
   return first_plane(list, [&](const _PLANE *p) { return point_on_plane(point, p); });
}

_PLANE *node_on_planes(const _NODE *node, const _PLANES *list) {
   return first_plane(list, [&](const _PLANE *p) { return node_on_plane(node, p); });
}

_PLANE *findPlaneWithEdge(const _PLANES *list, const _EDGE *edge) {
   return first_plane(list, [&](const _PLANE *p) { return edge_on_plane(edge, p); });
}

_PLANE *s_element_on_planes(const _S_ELEMENT *element, const _PLANES *list) {
   return first_plane(list, [&](const _PLANE *p) { return s_element_on_plane(element, p); });
}

_PLANE *surface_nodes_on_planes(_NODE *const *nodes, int n, const _PLANES *list) {
   return first_plane(list, [&](const _PLANE *p) { return surface_nodes_on_plane(nodes, n, p); });
}
