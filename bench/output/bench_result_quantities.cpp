// bench/output/bench_result_quantities.cpp
// The result quantities of an output step on hexahedral grids:
//   - the magnetic energy table (total_magnetic_energy) on 0.1M, 0.5M and
//     1M elements, MAT_POINTS 0 and 1 (counter ns_per_element: flat when the
//     work is linear in the elements);
//   - the magnetization pass of the B integration, 10^4 magnetic elements
//     and 10^3 points, on 1 and 8 threads (target: >= 6x at 8 threads);
//   - the edge search of a 10^3-node flux loop among 10^6 edges (<= 10 ms);
//   - the face search of 10^4 current-surface elements among 10^6
//     elements (<= 1 s).
// Elements take their edges from a pool of 4096 edges with one unknown
// each, so the edge values cost what they cost in a model.
#include <benchmark/benchmark.h>

#include <vector>

#include "element/element.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "model/meshed_model.h"
#include "output/B_integration.h"
#include "output/current_surface.h"
#include "output/energy.h"
#include "output/flux_loop.h"
#include "settings/run_settings.h"
#include "support/B_integration_setup.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

// Size of the shared edge pool. It is also the modulus of the pick in make_grid and the length of
// the solution vector, so the three stay in step through this constant.
const int POOL = 4096;

// Owns everything an element points to: the elements hold raw pointers into nodes, pool,
// node_pointers and edge_pointers, so none of these vectors may be resized or copied away once
// make_grid has filled them.
struct GRID_MESH {
   int                     n = 0;   // cells per direction
   std::vector<_NODE>      nodes;
   std::vector<_EDGE>      pool;
   std::vector<_NODE *>    node_pointers;
   std::vector<_EDGE *>    edge_pointers;
   std::vector<_V_ELEMENT> elements;
   std::vector<double>     x;
   // Zero-based index with i running fastest over n + 1 nodes per direction. For n = 2, node (1,
   // 1, 1) is (1 * 3 + 1) * 3 + 1 = 13; the number stored in the node is one more.
   int node(int i, int j, int k) const { return (k * (n + 1) + j) * (n + 1) + i; }
};

_MAT_PROPERTY     material{};
_MagneticProperty *linear_property() {
   static _MagneticProperty *p = [] {
      _MagneticProperty *q = create_Magnetic_Property(MAGNETIC_LINEAR);
      auto              *mu = static_cast<_LinearProperty *>(q->parameter);
      mu->kind = 1;
      mu->value.real = 1000 * 1.2566370614359173e-6;
      return q;
   }();
   return p;
}

// Process-wide set-up, done by the first make_grid. Later grids share the one material record, so
// a change to it in one benchmark is seen by the elements of all grids.
void prepare() {
   static bool ready = false;
   if (ready) return;
   create_global_gauss(2, 3, 5);
   set_v_element_types();
   material.id = 1;
   material.magnetic_property = linear_property();
   material.flags = MAT_MAGNETIC;
   mat_properties = &material;
   no_mat_properties = 1;
   ready = true;
}

// n^3 unit cubes (n = cells per direction), edges from the pool.
GRID_MESH *make_grid(int n) {
   prepare();
   GRID_MESH *g = new GRID_MESH;
   g->n = n;
   g->nodes.resize((size_t)(n + 1) * (n + 1) * (n + 1));
   for (int k = 0; k <= n; k++)
      for (int j = 0; j <= n; j++)
         for (int i = 0; i <= n; i++) {
            _NODE &p = g->nodes[(size_t)g->node(i, j, k)];
            p = _NODE{};
            // Cells are 0.01 on a side, which is where the element volume of 1e-6 below comes
            // from; change the two together.
            p.x = 0.01 * i, p.y = 0.01 * j, p.z = 0.01 * k;
            p.number = g->node(i, j, k) + 1;
         }
   g->pool.resize(POOL);
   g->x.resize(POOL);
   for (int e = 0; e < POOL; e++) {
      g->pool[(size_t)e] = _EDGE{};
      g->pool[(size_t)e].potential = set_variable(nullptr, A_EDGE, e + 1, 1.0);
      // Since 37 and 101 have no common factor, 101 successive edges take every value from -50e-6
      // to 50e-6 once: edge 0 gets -50e-6, edge 1 gets -13e-6.
      g->x[(size_t)e] = 1e-6 * ((e * 37) % 101 - 50);
   }
   const size_t count = (size_t)n * n * n;
   g->elements.resize(count);
   // Both pointer arrays get their final size before any element takes the address of its slice, 8
   // node and 12 edge slots each; growing them later would leave the slices dangling.
   g->node_pointers.resize(8 * count);
   g->edge_pointers.resize(12 * count);
   size_t e = 0;
   for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++, e++) {
            _V_ELEMENT &v = g->elements[e];
            v = _V_ELEMENT{};
            v.number = (int)e + 1;
            v.type = HEXA_N8E12;
            v.material = &material;
            v.volume = 1e-6;
            v.nodes = &g->node_pointers[8 * e];
            v.edges = &g->edge_pointers[12 * e];
            // One bit per local edge: 0xAAA sets the odd ones, so the elements mix both edge
            // directions.
            v.directions = 0xAAAu;
            for (int c = 0; c < 8; c++) {
               const double *xi = HEXA_N8E12->node_local_coordinates[c];
               // The sign of each local coordinate picks the lower or upper node, so the corners
               // follow the element type's own numbering. In cell (2, 3, 4), a corner with only
               // the second coordinate positive is node (2, 4, 4).
               v.nodes[c] = &g->nodes[(size_t)g->node(i + (xi[0] > 0), j + (xi[1] > 0), k + (xi[2] > 0))];
            }
            // The offsets of one element reach at most 11 * 131 = 1441, below POOL, so its 12
            // edges are distinct. Element 1, edge 2 takes 7 + 262 = 269. Sharing follows this
            // arithmetic, not the geometry.
            for (int c = 0; c < 12; c++) v.edges[c] = &g->pool[(e * 7 + (size_t)c * 131) % POOL];
         }
   return g;
}

// Points the global mesh and solution at this grid without copying. The benchmarks share these
// globals, so each one must call this before its timed loop.
void use_grid(GRID_MESH *g) {
   v_elements = g->elements.data();
   no_v_elements = (int)g->elements.size();
   nodes = g->nodes.data();
   no_nodes = (int)g->nodes.size();
   solution = g->x.data();
}

void BM_energy_table(benchmark::State &state) {
   static GRID_MESH *grids[3] = {};
   // Every size other than 46 and 79 lands in slot 2, so a further size needs a slot of its own or
   // it would reuse the grid of 100.
   const int         n = (int)state.range(0), slot = n == 46 ? 0 : n == 79 ? 1 : 2;
   if (grids[slot] == nullptr) grids[slot] = make_grid(n);
   use_grid(grids[slot]);
   use_mat_property_at_gauss_points = (int)state.range(1);
   double W = 0.0, Wc = 0.0;
   for (auto _ : state) {
      total_magnetic_energy(&W, &Wc);
      benchmark::DoNotOptimize(W);
   }
   // The rate is elements * 1e-9 * iterations / time, and kInvert turns it into nanoseconds per
   // element: 10^6 elements in 0.05 s give 0.02, inverted 50.
   state.counters["ns_per_element"] =
       benchmark::Counter((double)no_v_elements * 1e-9,
                          benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
   state.counters["elements"] = no_v_elements;
}
BENCHMARK(BM_energy_table)
    ->Args({46, 0})->Args({79, 0})->Args({100, 0})->Args({46, 1})->Args({100, 1})
    ->Unit(benchmark::kMillisecond);

void BM_magnetization_pass(benchmark::State &state) {
   static GRID_MESH *g = make_grid(22);   // 10648 elements
   use_grid(g);
   set_up_B_integration(1);
   std::vector<MY_POINT> points;
   // The block spans 0 to 0.22 in each direction and x starts at 0.5, so every point lies outside
   // the magnetic elements.
   for (int p = 0; p < 1000; p++) points.push_back({0.5 + 0.001 * p, 0.3, -0.2 + 0.0005 * p});
   std::vector<double> B(3 * points.size());
   no_parallel_calculation = (int)state.range(0);
   for (auto _ : state) {
      B_integration_by_v_elements((int)points.size(), points.data(), B.data());
      benchmark::DoNotOptimize(B.data());
   }
   state.counters["threads"] = no_parallel_calculation;
}
// Wall-clock time is needed here: the default CPU time covers the main thread only and would not
// show what the worker threads contribute.
BENCHMARK(BM_magnetization_pass)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10^6 edges: the x, y and z edges of a 69^3 grid of nodes.
struct EDGE_GRID {
   // Nodes per direction, unlike the cells counted in GRID_MESH, so the index below uses n and not
   // n + 1. The grid has 3 * 68 * 69^2 = 971,244 edges.
   int                n = 69;
   std::vector<_NODE> nodes;
   std::vector<_EDGE> edges;
   int                node(int i, int j, int k) const { return (k * n + j) * n + i; }
};

EDGE_GRID *make_edge_grid() {
   EDGE_GRID *g = new EDGE_GRID;
   const int  n = g->n;
   g->nodes.resize((size_t)n * n * n);
   for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++) {
            _NODE &p = g->nodes[(size_t)g->node(i, j, k)];
            p = _NODE{};
            p.number = g->node(i, j, k) + 1;
         }
   for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++) {
            const int here = g->node(i, j, k);
            // Each node adds only the edges towards its higher neighbours, so every edge is stored
            // once, from the lower to the higher node; -1 marks a neighbour beyond the upper face.
            const int next[3] = {i + 1 < n ? g->node(i + 1, j, k) : -1,
                                 j + 1 < n ? g->node(i, j + 1, k) : -1,
                                 k + 1 < n ? g->node(i, j, k + 1) : -1};
            for (int there : next) {
               if (there < 0) continue;
               _EDGE e = {};
               e.start = &g->nodes[(size_t)here];
               e.end = &g->nodes[(size_t)there];
               g->edges.push_back(e);
            }
         }
   return g;
}

void BM_flux_loop_edge_search(benchmark::State &state) {
   static EDGE_GRID *g = make_edge_grid();
   edges = g->edges.data();
   no_edges = (int)g->edges.size();
   nodes = g->nodes.data();
   no_nodes = (int)g->nodes.size();
   // a 10^3-node snake along the rows of the plane k = 0
   std::vector<int> loop;
   for (int s = 0; s < 1000; s++) {
      const int row = s / g->n, along = s % g->n;
      // Odd rows run backwards so that the step between rows is an edge too: s = 68 is i = 68 in
      // row 0, and s = 69 is i = 68 in row 1. All 999 successive pairs are thus edges of the grid.
      loop.push_back(g->node(row % 2 == 0 ? along : g->n - 1 - along, row, 0) + 1);
   }
   int found = 0;
   for (auto _ : state) {
      // Building and freeing the index belong to the timed work, as they are part of the cost of a
      // search.
      _EDGE_PAIR_INDEX *index = create_edge_pair_index((int)loop.size(), loop.data());
      found = 0;
      for (size_t p = 0; p + 1 < loop.size(); p++) {
         int direction = 0;
         found += find_edge_in_index(index, loop[p], loop[p + 1], &direction) != nullptr;
      }
      free_edge_pair_index(&index);
      benchmark::DoNotOptimize(found);
   }
   state.counters["edges"] = no_edges;
   state.counters["found"] = found;
}
BENCHMARK(BM_flux_loop_edge_search)->Unit(benchmark::kMillisecond);

void BM_current_surface_face_search(benchmark::State &state) {
   static GRID_MESH *g = make_grid(100);
   use_grid(g);
   static _LinearProperty sigma = {};
   sigma.kind = 1;
   sigma.value.real = 1e6;
   material.sigma = &sigma;
   // 10^4 quadrilaterals on the plane k = 50, normal +z
   std::vector<_S_ELEMENT> quads(10000);
   std::vector<_NODE *>    corners(4 * quads.size());
   for (int j = 0; j < 100; j++)
      for (int i = 0; i < 100; i++) {
         const size_t q = (size_t)(j * 100 + i);
         _S_ELEMENT  &s = quads[q];
         s = _S_ELEMENT{};
         s.number = (int)q + 1;
         s.type = QUAD_N4E4;
         s.nodes = &corners[4 * q];
         // The plane lies inside the block, so each quadrilateral is a face of two hexahedra, one
         // in layer 49 and one in layer 50.
         s.nodes[0] = &g->nodes[(size_t)g->node(i, j, 50)];
         s.nodes[1] = &g->nodes[(size_t)g->node(i + 1, j, 50)];
         s.nodes[2] = &g->nodes[(size_t)g->node(i + 1, j + 1, 50)];
         s.nodes[3] = &g->nodes[(size_t)g->node(i, j + 1, 50)];
         // The code must equal surface.mat_id below, which ties these quadrilaterals to the
         // surface.
         set_material_code(&s, 7);
      }
   input_s_elements = quads.data();
   no_input_s_elements = (int)quads.size();
   CURRENT_SURFACE surface = {};
   surface.mat_id = 7;
   surface.direction = 1;
   current_surfaces.no_surfaces = 1;
   current_surfaces.surfaces = &surface;
   int found = 0;
   for (auto _ : state) {
      set_v_elements_to_current_surfaces();
      // The count is read before the lists are released; both are freed in every iteration so that
      // the next search starts without them.
      found = surface.no_v_elements;
      FREE(&surface.v_elements, "surface->v_elements");
      FREE(&surface.surface_nos, "surface->surface_nos");
   }
   state.counters["pairs"] = found;
   // The material is shared by all grids and the surface is a local variable, so both pointers are
   // cleared before returning.
   material.sigma = nullptr;
   current_surfaces.surfaces = nullptr;
}
BENCHMARK(BM_current_surface_face_search)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
