// bench/mesh/bench_quad_tri.cpp
// The hybrid block mesh: n^3 hexahedra in the block (n = 8, 16, 32) against
// tetrahedra in two layers of air cells round it, so 6 n^2 quadrilaterals
// of the block's surface each lie on two triangles. Reported: ns per
// quadrilateral for the matching of the block surface's open faces (flat
// from 8^3 to 32^3 when the search stays local), the same for the whole
// define_surface, and the matching's share of it, in CPU time of the thread.
// One thread; run from the Release tree.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "element/element_types.h"
#include "material/material.h"
#include "mesh/block_mesh.h"
#include "mesh/meshed_model.h"
#include "mesh/nonconformal_edges.h"
#include "mesh/surface.h"
#include "mesh/surface_element.h"
#include "mesh/topology.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "support/block_cube.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

_MAT_PROPERTY air = {};
std::vector<double> ones;
std::string work_directory;

enum { AIR_CELLS = 2 };

// The block's surface faces of every element, quadrilaterals and triangles.
struct HybridBlock {
   _MESHED_MODEL model = {};
   std::vector<_FACE> faces;
   double low, high;   // the block's bounds on every axis

   explicit HybridBlock(int n) {
      prepare_element_kinds();
      element_type = 0, division_type = 0, hybrid = 1;
      ones.assign((size_t)n, 1.0);
      low = AIR_CELLS, high = AIR_CELLS + n;
      for (mesh_of_block *a : {&x_mesh, &y_mesh, &z_mesh})
         *a = {0.0, low, high, high + AIR_CELLS, AIR_CELLS, ones.data(), n, ones.data(),
               AIR_CELLS, ones.data()};
      distance_for_judgement = 1e-4;
      distance_for_judgement2 = 1e-8;
      far_boundary_condition = 1;
      gauge_of_tree_edges = -1;
      apply_nonconformal_mesh = 1;
      run_directory = work_directory.c_str();
      create_mesh_pools();
      generate_block_mesh(&model);
      for (int k = 0; k < model.no_v_elements; k++) model.v_elements[k].material = &air;
      define_mesh(&model);
      collect_block_faces();
   }
   ~HybridBlock() {
      ffile_free(&ffile_nonconformal_edges);
      free_mesh_pools();
      FREE(&model.nodes, "nodes");
      FREE(&model.v_elements, "v_elements");
      nodes = nullptr;
      v_elements = nullptr;
   }

   bool on_block_surface(const _FACE &face) const {
      for (int axis = 0; axis < 3; axis++)
         for (const double plane : {low, high}) {
            int on = 0;
            for (int i = 0; i < face.kind->no_corners; i++) {
               const double v[3] = {face.corners[i]->x, face.corners[i]->y, face.corners[i]->z};
               on += v[axis] == plane;
            }
            if (on == face.kind->no_corners) return true;
         }
      return false;
   }
   void collect_block_faces() {
      for (int k = 0; k < model.no_v_elements; k++) {
         _V_ELEMENT *element = &model.v_elements[k];
         for (int f = 0; f < element->type->no_faces; f++) {
            _FACE face = {};
            face.kind = set_surface_vertecs(element, f, 0, FACE_OUTWARD, face.corners);
            face.element = element;
            face.face_index = f;
            if (on_block_surface(face)) faces.push_back(face);
         }
      }
   }
   _FACE *open_list() {
      for (size_t k = 0; k < faces.size(); k++) {
         faces[k].next = k + 1 < faces.size() ? &faces[k + 1] : nullptr;
         faces[k].previous = k > 0 ? &faces[k - 1] : nullptr;
      }
      return &faces[0];
   }
};

// CPU time of this thread: the machine may be shared while the benchmark runs.
double thread_seconds() {
   timespec t;
   clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

void BM_quad_tri_matching(benchmark::State &state) {
   const int n = (int)state.range(0);
   HybridBlock block(n);
   double matching = 0.0, surfaces = 0.0;
   size_t matched = 0;
   for (auto _ : state) {
      _FACE *open = block.open_list();
      double start = thread_seconds();
      const std::vector<_QUAD_ON_TRIANGLES> matches = quads_on_triangles(open);
      matching += thread_seconds() - start;
      matched = matches.size();
      _PROPERTY_MAP map;
      start = thread_seconds();
      define_surface(&block.model, &map);
      surfaces += thread_seconds() - start;
   }
   const double quads = 6.0 * n * n, runs = (double)state.iterations();
   state.counters["quads"] = quads;
   state.counters["matched"] = (double)matched;
   state.counters["ns_per_quad"] = matching / runs / quads * 1e9;
   state.counters["surface_ns_per_quad"] = surfaces / runs / quads * 1e9;
   state.counters["matching_share"] = matching / surfaces;
}
BENCHMARK(BM_quad_tri_matching)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char **argv) {
   char pattern[] = "/tmp/bench_quad_tri_XXXXXX";
   if (mkdtemp(pattern) == nullptr) return 1;
   work_directory = std::string(pattern) + "/";
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   const std::string file = work_directory + "nonconformal_edges";
   std::remove(file.c_str());
   std::remove(pattern);
   return 0;
}
