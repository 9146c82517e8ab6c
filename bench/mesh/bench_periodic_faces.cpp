// bench/mesh/bench_periodic_faces.cpp
// The pairing of periodic faces on hexahedral blocks two cells long in x
// and m x m cells across, with a translation by the length: m^2 face pairs
// (10^3, 10^4 and 10^5). Reported: ns per pair for find_periodic_faces on
// the block's outer faces, the same for the whole define_surface (which
// pairs as one of its steps) and the pairing's share of it, and at 10^4
// pairs the literal scan of every later face for the ratio literal / ours.
// The face list comes in the block's element order, where each end face
// sits next to its partner, and shuffled, as a mesh file may list them.
// One thread; run from the Release tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "element/element_types.h"
#include "material/material.h"
#include "mesh/block_mesh.h"
#include "mesh/meshed_model.h"
#include "mesh/periodic_faces.h"
#include "mesh/surface.h"
#include "mesh/surface_element.h"
#include "mesh/topology.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "support/block_cube.h"
#include "utility/allocate.h"

namespace {

_MAT_PROPERTY air = {};
_CYCLIC       shift = {};
std::vector<double> ones;

// The block with its topology built, the condition in force.
struct PeriodicBlock {
   _MESHED_MODEL model = {};
   std::vector<_FACE> faces;   // the outer faces, element order

   PeriodicBlock(int m, bool shuffled) {
      prepare_element_kinds();
      element_type = division_type = hybrid = 0;
      ones.assign((size_t)m, 1.0);
      x_mesh = {0.0, 0.0, 2.0, 2.0, 0, nullptr, 2, ones.data(), 0, nullptr};
      y_mesh = z_mesh = {0.0, 0.0, (double)m, (double)m, 0, nullptr, m, ones.data(), 0, nullptr};
      distance_for_judgement = 1e-4;
      distance_for_judgement2 = 1e-8;
      far_boundary_condition = 1;
      gauge_of_tree_edges = -1;
      shift = {};
      shift.type = CYCLIC_TRANSLATION;
      shift.displacement[0] = 2.0;
      cyclics = {1, &shift};
      create_mesh_pools();
      generate_block_mesh(&model);
      for (int k = 0; k < model.no_v_elements; k++) model.v_elements[k].material = &air;
      define_mesh(&model);
      collect_outer_faces((double)m);
      // A mesh file lists its elements in any order; in element order of
      // the block each end face would sit next to its partner in the list.
      if (shuffled) std::shuffle(faces.begin(), faces.end(), std::mt19937(12345));
   }
   ~PeriodicBlock() {
      cyclics = {0, nullptr};
      free_mesh_pools();
      FREE(&model.nodes, "nodes");
      FREE(&model.v_elements, "v_elements");
      nodes = nullptr;
      v_elements = nullptr;
   }

   void collect_outer_faces(double m) {
      for (int k = 0; k < model.no_v_elements; k++) {
         _V_ELEMENT *element = &model.v_elements[k];
         for (int f = 0; f < element->type->no_faces; f++) {
            _FACE face = {};
            face.kind = set_surface_vertecs(element, f, 0, FACE_OUTWARD, face.corners);
            face.element = element;
            face.face_index = f;
            if (on_outside(face, m)) faces.push_back(face);
         }
      }
   }
   static bool on_outside(const _FACE &face, double m) {
      const double high[3] = {2.0, m, m};
      for (int axis = 0; axis < 3; axis++) {
         int low = 0, top = 0;
         for (int i = 0; i < face.kind->no_corners; i++) {
            const double v[3] = {face.corners[i]->x, face.corners[i]->y, face.corners[i]->z};
            low += v[axis] == 0.0, top += v[axis] == high[axis];
         }
         if (low == face.kind->no_corners || top == face.kind->no_corners) return true;
      }
      return false;
   }
   _FACE *open_list() {
      for (size_t k = 0; k < faces.size(); k++) {
         faces[k].next = k + 1 < faces.size() ? &faces[k + 1] : nullptr;
         faces[k].previous = k > 0 ? &faces[k - 1] : nullptr;
      }
      return &faces[0];
   }
};

// The side of the square for about 10^3, 10^4 and 10^5 pairs.
int side_of(long pairs) { return pairs <= 1000 ? 32 : pairs <= 10000 ? 100 : 316; }

double seconds_since(std::chrono::steady_clock::time_point start) {
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_find_periodic_faces(benchmark::State &state) {
   const int m = side_of(state.range(0));
   PeriodicBlock block(m, state.range(1) != 0);
   double pairing = 0.0, surfaces = 0.0;
   for (auto _ : state) {
      _FACE *open = block.open_list(), *boundary = nullptr;
      auto start = std::chrono::steady_clock::now();
      find_periodic_faces(&shift, &open, &boundary, 0);
      pairing += seconds_since(start);
      benchmark::DoNotOptimize(boundary);
      _PROPERTY_MAP map;
      start = std::chrono::steady_clock::now();
      define_surface(&block.model, &map);
      surfaces += seconds_since(start);
   }
   const double pairs = (double)m * m, n = (double)state.iterations();
   state.counters["pairs"] = pairs;
   state.counters["ns_per_pair"] = pairing / n / pairs * 1e9;
   state.counters["surface_ns_per_pair"] = surfaces / n / pairs * 1e9;
   state.counters["pairing_share"] = pairing / surfaces;
   state.SetLabel(state.range(1) != 0 ? "shuffled" : "element order");
}
BENCHMARK(BM_find_periodic_faces)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The literal scan: every face against every later face, forward then
// reverse, on the open faces of the 10^4-pair block.
bool literal_match(const _FACE *a, const _FACE *b) {
   if (a->kind != b->kind) return false;
   const int n = a->kind->no_corners;
   double image[4][3];
   for (int i = 0; i < n; i++) cyclic_position_of_node(&shift, a->corners[i], image[i]);
   auto at = [&](int j, int i) {
      const double p[3] = {b->corners[j]->x, b->corners[j]->y, b->corners[j]->z};
      return same_position(p, image[i]);
   };
   int j0 = 0;
   while (j0 < n && !at(j0, 0)) j0++;
   if (j0 == n) return false;
   for (int i = 1; i < n; i++)
      if (!at((j0 - i + n) % n, i)) return false;
   return true;
}

void BM_literal_scan(benchmark::State &state) {
   const int m = side_of(state.range(0));
   PeriodicBlock block(m, true);
   int found = 0;
   double seconds = 0.0;
   for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      std::vector<char> taken(block.faces.size(), 0);
      found = 0;
      for (size_t a = 0; a < block.faces.size(); a++) {
         if (taken[a]) continue;
         for (size_t b = a + 1; b < block.faces.size(); b++) {
            if (taken[b]) continue;
            if (literal_match(&block.faces[a], &block.faces[b]) ||
                literal_match(&block.faces[b], &block.faces[a])) {
               taken[a] = taken[b] = 1;
               found++;
               break;
            }
         }
      }
      seconds += seconds_since(start);
   }
   state.counters["pairs"] = found;
   state.counters["ns_per_pair"] = seconds / (double)state.iterations() / found * 1e9;
}
BENCHMARK(BM_literal_scan)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
