// mesh/interior_faces.cpp
// Open faces are grouped by the plane they lie in, with the normal turned
// to one fixed side and the side it was turned from kept. Only a plane that
// holds faces looking both ways can hold two faces face to face, so the
// outer boundary of a sound mesh (each of its planes looking one way) costs
// one sort; within such a plane each pair that looks both ways is clipped
// in the plane's coordinates.
#include "mesh/interior_faces.h"

#include <parallel/algorithm>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "element/element_types.h"
#include "material/material.h"
#include "mesh/meshed_model.h"
#include "mesh/surface_element.h"
#include "settings/run_settings.h"
#include "utility/exit.h"
#include "utility/point_vector.h"
#include "utility/processor_load.h"

namespace {

struct point2 {
   double u, v;
};

struct open_face {
   const _FACE *face;
   long long    plane[4];   // the turned normal and offset, rounded
   int          side;       // +1 or -1: whether the normal was turned
   int          axis;       // the normal's largest component: the one dropped
   double       area;       // m^2
   point2       corners[4];
   int          no_corners;
   double       u_min, u_max, v_min, v_max;
};

void position(const _NODE *n, double *out) {
   out[0] = n->x;
   out[1] = n->y;
   out[2] = n->z;
}

// Twice the signed area of a polygon in the plane.
double twice_area(const point2 *p, int n) {
   double sum = 0.0;
   for (int k = 0; k < n; k++) {
      const point2 &a = p[k], &b = p[(k + 1) % n];
      sum += a.u * b.v - b.u * a.v;
   }
   return sum;
}

// The face's normal from its diagonals (its edges for a triangle), the
// plane it lies in, and its corners in that plane, anticlockwise.
bool describe(const _FACE *f, double tolerance, open_face *o) {
   const int n = f->kind->no_corners;
   double p[4][3];
   for (int k = 0; k < n; k++) position(f->corners[k], p[k]);
   double a[3], b[3], normal[3];
   points_vector(p[0], n == 3 ? p[1] : p[2], a);
   points_vector(n == 3 ? p[0] : p[1], n == 3 ? p[2] : p[3], b);
   vector_product(a, b, normal);
   const double length = vector_length(normal);
   if (!(length > 0.0)) return false;
   int axis = 0;
   for (int i = 1; i < 3; i++)
      if (std::fabs(normal[i]) > std::fabs(normal[axis])) axis = i;
   o->face = f;
   o->side = normal[axis] > 0.0 ? 1 : -1;
   o->axis = axis;
   o->area = 0.5 * length;
   double offset = 0.0;
   for (int i = 0; i < 3; i++) {
      const double turned = o->side * normal[i] / length;
      offset += turned * p[0][i];
      o->plane[i] = std::llround(turned * 1e6);
   }
   o->plane[3] = std::llround(offset / tolerance);
   o->no_corners = n;
   const int iu = (axis + 1) % 3, iv = (axis + 2) % 3;
   for (int k = 0; k < n; k++) o->corners[k] = {p[k][iu], p[k][iv]};
   if (twice_area(o->corners, n) < 0.0) std::reverse(o->corners, o->corners + n);
   o->u_min = o->u_max = o->corners[0].u;
   o->v_min = o->v_max = o->corners[0].v;
   for (int k = 1; k < n; k++) {
      o->u_min = std::min(o->u_min, o->corners[k].u);
      o->u_max = std::max(o->u_max, o->corners[k].u);
      o->v_min = std::min(o->v_min, o->corners[k].v);
      o->v_max = std::max(o->v_max, o->corners[k].v);
   }
   return true;
}

// The part of the polygon on the left of the directed line a-b.
std::vector<point2> clip(const std::vector<point2> &polygon, point2 a, point2 b) {
   auto left = [&](point2 p) { return (b.u - a.u) * (p.v - a.v) - (b.v - a.v) * (p.u - a.u); };
   std::vector<point2> kept;
   for (size_t k = 0; k < polygon.size(); k++) {
      const point2 p = polygon[k], q = polygon[(k + 1) % polygon.size()];
      const double sp = left(p), sq = left(q);
      if (sp >= 0.0) kept.push_back(p);
      if ((sp >= 0.0) != (sq >= 0.0)) {
         const double t = sp / (sp - sq);
         kept.push_back({p.u + t * (q.u - p.u), p.v + t * (q.v - p.v)});
      }
   }
   return kept;
}

// Whether two faces of one plane share an area larger than a rounding
// error of the smaller one.
bool overlap(const open_face &a, const open_face &b) {
   if (a.u_max <= b.u_min || b.u_max <= a.u_min || a.v_max <= b.v_min || b.v_max <= a.v_min)
      return false;
   std::vector<point2> common(a.corners, a.corners + a.no_corners);
   for (int k = 0; k < b.no_corners && !common.empty(); k++)
      common = clip(common, b.corners[k], b.corners[(k + 1) % b.no_corners]);
   if (common.size() < 3) return false;
   const double smaller = std::min(twice_area(a.corners, a.no_corners),
                                   twice_area(b.corners, b.no_corners));
   return twice_area(common.data(), (int)common.size()) > 1e-6 * smaller;
}

// A triangle whose corners are all corners of a quadrilateral: the hybrid
// block mesh meets the tetrahedra of the air with the hexahedra of its
// block this way, nodes and edges shared, and reads the pair as outer
// faces, as it always has.
bool hexahedron_to_tetrahedra(const _FACE *quadrilateral, const _FACE *triangle) {
   if (quadrilateral->kind->no_corners != 4 || triangle->kind->no_corners != 3) return false;
   for (int k = 0; k < 3; k++)
      if (std::find(quadrilateral->corners, quadrilateral->corners + 4, triangle->corners[k]) ==
          quadrilateral->corners + 4)
         return false;
   return true;
}

// Faces that overlap with no fault of the interface: two faces of one
// element (a flat element, stopped by the volume check later) and the
// transition above.
bool exempt(const _FACE *a, const _FACE *b) {
   return a->element == b->element || hexahedron_to_tetrahedra(a, b) ||
          hexahedron_to_tetrahedra(b, a);
}

// The list's faces in list order: the walk is the one step that cannot be
// shared.
std::vector<const _FACE *> listed(const _FACE *open) {
   std::vector<const _FACE *> faces;
   for (const _FACE *f = open; f != nullptr; f = f->next) faces.push_back(f);
   return faces;
}

// Below this many open faces the team costs more than the walk.
const size_t least_faces_for_team = 1 << 14;

int team_for(const std::vector<const _FACE *> &faces) {
   return faces.size() >= least_faces_for_team ? working_team(std::max(1, numthreads)) : 1;
}

// Lengths below this part of the model's extent count as rounding.
double length_tolerance(const std::vector<const _FACE *> &faces, int team) {
   double extent = 0.0;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1) reduction(max : extent)
   for (size_t k = 0; k < faces.size(); k++)
      for (int c = 0; c < faces[k]->kind->no_corners; c++) {
         const _NODE *n = faces[k]->corners[c];
         extent = std::max({extent, std::fabs(n->x), std::fabs(n->y), std::fabs(n->z)});
      }
   return extent > 0.0 ? 1e-9 * extent : 1e-12;
}

// Every face described in its place, first touched by the thread that
// describes it; a face of no area has no plane and is left out of the
// planes.
struct described_faces {
   std::unique_ptr<open_face[]> faces;
   std::unique_ptr<char[]>      flat;
   size_t                       count;
};

described_faces described(const std::vector<const _FACE *> &list, double tolerance, int team) {
   described_faces d = {std::unique_ptr<open_face[]>(new open_face[list.size()]),
                        std::unique_ptr<char[]>(new char[list.size()]), list.size()};
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
   for (size_t k = 0; k < list.size(); k++)
      d.flat[k] = describe(list[k], tolerance, &d.faces[k]) ? 0 : 1;
   return d;
}

struct finding {
   int          count = 0;
   const _FACE *first = nullptr, *partner = nullptr;
};

long order_of(const _FACE *f) { return (long)(f->element - v_elements) * 8 + f->face_index; }

// The face of the lowest element and face number is the one reported.
void keep_first(finding *found, const _FACE *face, const _FACE *partner) {
   if (found->first == nullptr || order_of(face) < order_of(found->first)) {
      found->first = face;
      found->partner = partner;
   }
}

void note(finding *found, const _FACE *face, const _FACE *partner) {
   found->count++;
   keep_first(found, face, partner);
}

void add_finding(finding *to, const finding &more) {
   to->count += more.count;
   if (more.count > 0) keep_first(to, more.first, more.partner);
}

// The faces by plane, in list order within one plane: their positions,
// sorted on the team by the planes' keys (a face being many times the
// size of its key, the faces themselves stay put).
struct keyed {
   long long plane[4];
   int       at;
};

bool before(const keyed &a, const keyed &b) {
   if (!std::equal(a.plane, a.plane + 4, b.plane))
      return std::lexicographical_compare(a.plane, a.plane + 4, b.plane, b.plane + 4);
   return a.at < b.at;
}

std::vector<keyed> by_plane(const described_faces &d, int team) {
   std::vector<keyed> keys;
   keys.reserve(d.count);
   for (size_t k = 0; k < d.count; k++)
      if (!d.flat[k]) {
         keyed key;
         std::copy(d.faces[k].plane, d.faces[k].plane + 4, key.plane);
         key.at = (int)k;
         keys.push_back(key);
      }
   if (team > 1)
      __gnu_parallel::sort(keys.begin(), keys.end(), before,
                           __gnu_parallel::multiway_mergesort_tag(team));
   else std::sort(keys.begin(), keys.end(), before);
   return keys;
}

// Each face of the plane's run [from, to) of keys that overlaps a face
// looking the other way.
void search_plane(const open_face *faces, const keyed *from, const keyed *to, finding *found) {
   const int side = faces[(size_t)from->at].side;
   bool both_sides = false;
   for (const keyed *k = from + 1; k < to && !both_sides; k++)
      both_sides = faces[(size_t)k->at].side != side;
   if (!both_sides) return;
   for (const keyed *i = from; i < to; i++) {
      const open_face &a = faces[(size_t)i->at];
      for (const keyed *j = from; j < to; j++) {
         const open_face &b = faces[(size_t)j->at];
         if (b.side == a.side || exempt(a.face, b.face) || !overlap(a, b)) continue;
         note(found, a.face, b.face);
         break;
      }
   }
}

// Where each plane's run of keys begins, then the end.
std::vector<size_t> plane_starts(const std::vector<keyed> &keys) {
   std::vector<size_t> starts;
   for (size_t k = 0; k < keys.size(); k++)
      if (k == 0 || !std::equal(keys[k].plane, keys[k].plane + 4, keys[k - 1].plane))
         starts.push_back(k);
   starts.push_back(keys.size());
   return starts;
}

}  // namespace

void stop_on_unmatched_interior_faces(const _FACE *open) {
   const std::vector<const _FACE *> list = listed(open);
   const int team = team_for(list);
   const described_faces d = described(list, length_tolerance(list, team), team);
   const std::vector<keyed> keys = by_plane(d, team);
   const std::vector<size_t> starts = plane_starts(keys);
   const long planes = (long)starts.size() - 1;
   finding found;
#pragma omp parallel num_threads(team) if (team > 1)
   {
      finding mine;
#pragma omp for schedule(dynamic, 16) nowait
      for (long p = 0; p < planes; p++)
         search_plane(d.faces.get(), &keys[starts[(size_t)p]], keys.data() + starts[(size_t)p + 1],
                      &mine);
#pragma omp critical(unmatched_faces)
      add_finding(&found, mine);
   }
   if (found.count == 0) return;
   const _NODE *const *c = found.first->corners;
   error_message("**** %d faces inside the model have no matching face (first: nodes %d %d %d, "
                 "materials %d/%d): the mesh is not conforming there. Job stops. ****\n",
                 found.count, c[0]->number, c[1]->number, c[2]->number,
                 found.first->element->material->id, found.partner->element->material->id);
   EXIT(1);
}
