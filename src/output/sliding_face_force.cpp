// output/sliding_face_force.cpp
// Face nodes are grouped by face, side (mesh) and layer (their place across
// the motion); along a layer they are ordered by their place s along the
// motion, reduced to one period of the face so that the nodes near its
// ends find their partners among the other ends' images.
#include "output/sliding_face_force.h"

#include <algorithm>
#include <cmath>

#include "mesh/meshed_model.h"
#include "mesh/sliding_faces.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"

namespace {

struct FACE_NODE {
   long   node;
   int    mesh;
   double across[2];   // (t0, t1): the layer
   double s;           // along the motion, reduced to [0, period)
   double turns;       // how many periods were taken off s
};

struct LAYER {
   double                 across[2];
   std::vector<FACE_NODE> nodes;   // of one side, by s
};

double face_period(const _SLIDING_FACE &face) {
   const double p = std::fabs(face.period);
   return std::isfinite(p) && p > 0.0 ? p : 0.0;
}

bool rotating(const _SLIDING_FACE &face) {
   return face.cyclic != nullptr && face.cyclic->type != CYCLIC_TRANSLATION;
}

FACE_NODE face_node(long i, const _SLIDING_FACE &face, double period,
                    void (*position)(const _NODE *, double *)) {
   double x[3], t[3];
   position(&nodes[i], x);
   point_on_sliding_face(&face, x, t);
   FACE_NODE n{i, nodes[i].mesh_index, {t[0], t[1]}, t[2], 0.0};
   n.turns = std::floor(n.s / period);
   n.s -= n.turns * period;
   if (n.s >= period) n.s = 0.0, n.turns += 1.0;
   return n;
}

bool same_layer(const double *a, const double *b) {
   const double d0 = a[0] - b[0], d1 = a[1] - b[1];
   return d0 * d0 + d1 * d1 < distance_for_judgement2;
}

LAYER *layer_of(std::vector<LAYER> &layers, const FACE_NODE &n) {
   for (LAYER &l : layers)
      if (same_layer(l.across, n.across)) return &l;
   layers.push_back(LAYER{{n.across[0], n.across[1]}, {}});
   return &layers.back();
}

// The partner b of node a at the image of b taken `wrap` periods on.
FACE_PARTNER partner(const FACE_NODE &a, const FACE_NODE &b, double weight, double wrap,
                     double period, bool turning) {
   const double shift = (wrap + a.turns - b.turns) * period;
   // whole turns of a circulating face leave a force as it is
   const bool whole_turns = std::fabs(std::remainder(shift, 2.0 * M_PI)) < 1e-9;
   return FACE_PARTNER{a.node, b.node, weight, turning && !whole_turns ? shift : 0.0};
}

// The two nodes of the layer around a (one where a meets a node).
void add_partners(const FACE_NODE &a, const LAYER &other, double period, bool turning,
                  std::vector<FACE_PARTNER> &out) {
   const std::vector<FACE_NODE> &line = other.nodes;
   if (line.empty()) return;
   auto above = std::lower_bound(line.begin(), line.end(), a.s,
                                 [](const FACE_NODE &n, double s) { return n.s < s; });
   const double tolerance = 1e-12 * period;
   const FACE_NODE &hi = above == line.end() ? line.front() : *above;
   const double     hi_wrap = above == line.end() ? 1.0 : 0.0;
   const double     hi_s = hi.s + hi_wrap * period;
   if (hi_s - a.s <= tolerance) {
      out.push_back(partner(a, hi, 1.0, hi_wrap, period, turning));
      return;
   }
   const FACE_NODE &lo = above == line.begin() ? line.back() : *(above - 1);
   const double     lo_wrap = above == line.begin() ? -1.0 : 0.0;
   const double     lo_s = lo.s + lo_wrap * period;
   if (a.s - lo_s <= tolerance) {
      out.push_back(partner(a, lo, 1.0, lo_wrap, period, turning));
      return;
   }
   const double w_hi = (a.s - lo_s) / (hi_s - lo_s);
   out.push_back(partner(a, lo, 1.0 - w_hi, lo_wrap, period, turning));
   out.push_back(partner(a, hi, w_hi, hi_wrap, period, turning));
}

void face_partners(int f, void (*position)(const _NODE *, double *),
                   std::vector<FACE_PARTNER> &out) {
   const _SLIDING_FACE &face = sliding_faces.faces[f];
   const double period = face_period(face);
   if (period == 0.0) return;
   std::vector<FACE_NODE> on_face;
   for (long i = 0; i < no_nodes; i++)
      if (nodes[i].slide == f + 1) on_face.push_back(face_node(i, face, period, position));
   // the layers of each side, then every node's partners on the other sides
   std::vector<std::vector<LAYER>> sides(8);
   for (const FACE_NODE &n : on_face) layer_of(sides[(size_t)n.mesh], n)->nodes.push_back(n);
   for (std::vector<LAYER> &side : sides)
      for (LAYER &l : side)
         std::sort(l.nodes.begin(), l.nodes.end(),
                   [](const FACE_NODE &a, const FACE_NODE &b) { return a.s < b.s; });
   for (const FACE_NODE &a : on_face)
      for (size_t m = 0; m < sides.size(); m++) {
         if ((int)m == a.mesh) continue;
         for (const LAYER &l : sides[m])
            if (same_layer(l.across, a.across)) add_partners(a, l, period, rotating(face), out);
      }
}

}  // namespace

std::vector<FACE_PARTNER> sliding_face_partners(void (*position)(const _NODE *, double *)) {
   std::vector<FACE_PARTNER> out;
   for (int f = 0; f < sliding_faces.count; f++) face_partners(f, position, out);
   return out;
}
