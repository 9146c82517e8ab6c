// bench/mesh/bench_quad_tri.cpp
// The hybrid block mesh: n^3 hexahedra in the block (n = 8, 16, 32) against
// tetrahedra in two layers of air cells round it, so 6 n^2 quadrilaterals
// of the block's surface each lie on two triangles. Reported: ns per
// quadrilateral for the matching of the block surface's open faces (flat
// from 8^3 to 32^3 when the search stays local), the same for the whole
// define_surface, and the matching's share of it, in CPU time of the thread.
// Then whole jobs on the coil-and-iron block deck: hexahedra in the block
// against tetrahedra in the air (QUAD_TRI 1), the same grid all in the same
// six tetrahedra a cell that the hybrid air uses, and all in five, each in
// its own child: the phases' CPU seconds, the solver's iterations and the
// ratios (same node count), and in the hybrid child the numbering of the
// unknowns against the ties of the quadrilaterals' diagonals alone. The six
// tetrahedra round a cell's diagonal need about twice the iterations of
// the five: against those the ratio shows the mesh, not the ties.
// One thread; run from the Release tree.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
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
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/topology.h"
#include "mesh/unknown_numbering.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "main/phases.h"
#include "support/bench_job.h"
#include "support/block_cube.h"
#include "support/coil_iron_job.h"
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

// The meshes of the whole-job rows: the hybrid one (its air cells in the
// six tetrahedra round the cell's diagonal), the same grid all in those six
// tetrahedra (the peer: the same air elements, so the rows see what the
// hexahedra and the ties cost), and all in five tetrahedra a cell.
enum JOB_MESH { HYBRID_MESH, SIX_TETRAHEDRA, FIVE_TETRAHEDRA };
const char *const JOB_MESH_NAMES[] = {"hybrid", "six_tetrahedra", "five_tetrahedra"};

// The coil-and-iron deck on `cells` per axis in one of those meshes.
std::string job_deck(int cells, JOB_MESH mesh) {
   COIL_IRON_JOB job = coil_iron_job(cells);
   std::string deck = coil_iron_control_input(job);
   const std::string mesh_card = "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 1 0\n";
   const std::string quad_tri_row = "\n1 1 0 0 0 0 1 0\n";
   const size_t m = deck.find(mesh_card), q = deck.find(quad_tri_row);
   if (m == std::string::npos || q == std::string::npos) return "";
   const char *kind = mesh == HYBRID_MESH ? "2 1 1 1" : mesh == SIX_TETRAHEDRA ? "2 1 1 0" : "2 0 1 0";
   deck.replace(m, mesh_card.size(),
                std::string("* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n") + kind +
                    "\n");
   deck.replace(deck.find(quad_tri_row), quad_tri_row.size(),
                mesh == HYBRID_MESH ? "\n1 1 0 1 0 0 1 0\n" : quad_tri_row);
   return deck;
}

double process_seconds() {
   timespec t;
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

std::string write_deck(int cells, JOB_MESH mesh) {
   const std::string directory = work_directory + JOB_MESH_NAMES[mesh] + "/";
   mkdir(directory.c_str(), 0755);
   FILE *input = fopen((directory + "input").c_str(), "w");
   if (input == nullptr) return "";
   fputs(job_deck(cells, mesh).c_str(), input);
   fclose(input);
   return directory;
}

// The job in its own directory: pre-processing, matrices and solution.
Figures run_whole_job(const std::string &directory) {
   return run_in_bench_child([&](Figures *out) {
      const double start = process_seconds();
      run_job_to_matrices(directory, out);
      (*out)["nodes"] = no_nodes;
      (*out)["unknowns"] = no_unknowns;
      const double solving = process_seconds();
      solve_equation();
      (*out)["solve_cpu_s"] = process_seconds() - solving;
      (*out)["job_cpu_s"] = process_seconds() - start;
   });
}

// After the pre-processing of the job in directory: the numbering of the
// unknowns, whole and its ties alone, best of three.
Figures time_numbering(const std::string &directory) {
   return run_in_bench_child([&](Figures *out) {
      run_directory = directory.c_str();
      name_control_input = "input";
      open_files();
      initiallize_global_quantities();
      read_control_input();
      pre_processing();
      double numbering = 1e30, ties = 1e30;
      for (int repeat = 0; repeat < 3; repeat++) {
         double t = thread_seconds();
         const int last = define_unknowns();
         numbering = std::min(numbering, thread_seconds() - t);
         load_nonconformal_edges(edges);
         t = thread_seconds();
         set_nonconformal_edge_potential(edges, last);
         ties = std::min(ties, thread_seconds() - t);
         free_potentials();
      }
      (*out)["numbering_s"] = numbering;
      (*out)["ties_s"] = ties;
   });
}

// The iterations of the job's last solve: the count on the line after its
// last "*** ICCG converges ***" in the check file; -1 when there is none.
double solver_iterations(const std::string &directory) {
   FILE *check = fopen((directory + "check").c_str(), "r");
   if (check == nullptr) return -1;
   char line[512];
   bool after = false;
   double count = -1;
   while (fgets(line, sizeof line, check) != nullptr) {
      if (after) count = std::atof(line);
      after = std::string(line).find("*** ICCG converges ***") != std::string::npos;
   }
   fclose(check);
   return count;
}

// ZENDREL_BENCH_KEEP set: the jobs' directories stay for a look.
void remove_job_files(const char *name) {
   if (std::getenv("ZENDREL_BENCH_KEEP") != nullptr) return;
   const std::string command = "rm -rf '" + work_directory + name + "'";
   if (std::system(command.c_str()) != 0) return;
}

void BM_quad_tri_job(benchmark::State &state) {
   const int cells = (int)state.range(0);
   Figures hybrid, tetrahedra, five;
   for (auto _ : state) {
      const std::string mixed = write_deck(cells, HYBRID_MESH);
      const std::string tets = write_deck(cells, SIX_TETRAHEDRA);
      const std::string five_tets = write_deck(cells, FIVE_TETRAHEDRA);
      hybrid = run_whole_job(mixed);
      tetrahedra = run_whole_job(tets);
      five = run_whole_job(five_tets);
      hybrid["iterations"] = solver_iterations(mixed);
      tetrahedra["iterations"] = solver_iterations(tets);
      five["iterations"] = solver_iterations(five_tets);
      const Figures numbering = time_numbering(mixed);
      hybrid.insert(numbering.begin(), numbering.end());
      for (const char *name : JOB_MESH_NAMES) remove_job_files(name);
   }
   if (hybrid.count("failed") || tetrahedra.count("failed") || five.count("failed") ||
       !hybrid.count("ties_s")) {
      state.SkipWithError("a job failed");
      return;
   }
   double load[3] = {0, 0, 0};
   if (getloadavg(load, 3) < 1) load[0] = -1;
   state.counters["nodes"] = hybrid["nodes"];
   state.counters["nodes_tet"] = tetrahedra["nodes"];
   state.counters["hybrid_s"] = hybrid["job_cpu_s"];
   state.counters["tet_s"] = tetrahedra["job_cpu_s"];
   state.counters["unknowns"] = hybrid["unknowns"];
   state.counters["unknowns_tet"] = tetrahedra["unknowns"];
   state.counters["make_ratio"] = hybrid["make_s"] / tetrahedra["make_s"];
   state.counters["solve_ratio"] = hybrid["solve_cpu_s"] / tetrahedra["solve_cpu_s"];
   state.counters["run_ratio"] = hybrid["job_cpu_s"] / tetrahedra["job_cpu_s"];
   state.counters["iterations"] = hybrid["iterations"];
   state.counters["iterations_tet"] = tetrahedra["iterations"];
   state.counters["five_tet_s"] = five["job_cpu_s"];
   state.counters["unknowns_five_tet"] = five["unknowns"];
   state.counters["iterations_five_tet"] = five["iterations"];
   state.counters["run_ratio_five_tet"] = hybrid["job_cpu_s"] / five["job_cpu_s"];
   state.counters["ties_share"] = hybrid["ties_s"] / hybrid["numbering_s"];
   state.counters["numbering_ms"] = 1e3 * hybrid["numbering_s"];
   state.counters["ties_ms"] = 1e3 * hybrid["ties_s"];
   state.counters["load_1min"] = load[0];
}
BENCHMARK(BM_quad_tri_job)->Arg(16)->Arg(24)->Unit(benchmark::kSecond)->Iterations(1);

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
   if (std::getenv("ZENDREL_BENCH_KEEP") != nullptr) std::printf("jobs kept in %s\n", pattern);
   std::remove(pattern);
   return 0;
}
