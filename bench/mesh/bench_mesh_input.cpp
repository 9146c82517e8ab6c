// bench/mesh/bench_mesh_input.cpp
// Meshes that do not come as a KORVA file, and the element-order passes,
// against the work they ride on, in one run:
// - a section of n x n quadrilaterals extruded through a layer record of m
//   levels against reading the 3-D file it writes: at most 1.5;
// - the same hexahedra written as a QRT file, and the section cut into
//   triangles as a MORVENTA file (one layer of prisms), against reading the
//   same elements as a KORVA file: at most 1.2 each;
// - the second-order conversion of about 10^6 conducting tetrahedra (every
//   edge takes a mid-node) against building the edges of that mesh: at
//   most 0.5;
// - the thin-element groups of a plate of about 10^5 flat hexahedra (in a
//   block mesh with air above and below) against numbering the unknowns of
//   the whole mesh: at most 0.3, so merging groups must not grow faster
//   than the pairs. Beside it, without a bound, the least work any way of
//   forming those groups must do, against the same numbering: the pair
//   search alone (every element's material, the plate's edge lengths and
//   its kind's answer for each candidate, no group formed), and the group
//   terms alone (each grouped edge's own-unknown test and one term put in
//   its map, the list of edges and terms given).
// Subject and peer alternate within each repetition; the least thread CPU
// time of each over the repetitions gives the row's ratio, printed in a
// table at the end beside the ratio of user-space instructions where the
// processor counts them. Freed memory is kept as the program keeps it. One
// thread; files in a scratch directory removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "element/element.h"
#include "element/element_hooks.h"
#include "material/material.h"
#include "material/thin_element_region.h"
#include "mesh/block_mesh.h"
#include "mesh/KORVA_mesh.h"
#include "mesh/extrusion.h"
#include "mesh/layers.h"
#include "mesh/meshed_model.h"
#include "mesh/partner_mesh.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/second_order.h"
#include "mesh/thin_elements.h"
#include "mesh/topology.h"
#include "mesh/unknown_numbering.h"
#include "settings/run_settings.h"
#include "support/block_cube.h"
#include "support/thread_cost.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {

const int N = 200;        // quadrilaterals along each side of the section
const int LEVELS = 50;    // levels of the layer record

std::string scratch;

// One row: the least cost of its subject and of its peer.
struct _ROW {
   const char  *subject, *peer;
   double       bound;
   _THREAD_COST best_subject, best_peer;
};

enum { EXTRUSION, QRT, MORVENTA, CONVERSION, THIN_GROUPS, THIN_PAIRS, THIN_TERMS, NO_ROWS };
_ROW rows[NO_ROWS] = {
    {"extrusion", "KORVA read", 1.5, {}, {}},
    {"QRT read", "KORVA read", 1.2, {}, {}},
    {"MORVENTA read", "KORVA read of its prisms", 1.2, {}, {}},
    {"second-order conversion", "edge build", 0.5, {}, {}},
    {"thin groups", "numbering", 0.3, {}, {}},
    {"  its pair search alone", "numbering", 0.0, {}, {}},   // no bound: a part of the row above
    {"  its group terms alone", "numbering", 0.0, {}, {}},
};

void keep_least(_THREAD_COST *best, const _THREAD_COST &cost) {
   if (best->seconds == 0.0 || cost.seconds < best->seconds) best->seconds = cost.seconds;
   if (cost.instructions >= 0.0 && (best->instructions < 0.0 || cost.instructions < best->instructions))
      best->instructions = cost.instructions;
}

template <typename WORK>
void time_subject(int row, WORK work) {
   keep_least(&rows[row].best_subject, thread_cost_of(work));
}

template <typename WORK>
void time_peer(int row, WORK work) {
   keep_least(&rows[row].best_peer, thread_cost_of(work));
}

void make_scratch() {
   if (!scratch.empty()) return;
   char pattern[] = "/tmp/zendrel-bench-mesh-input-XXXXXX";
   if (mkdtemp(pattern) == nullptr) {
      perror("mkdtemp");
      std::exit(2);
   }
   scratch = std::string(pattern) + "/";
   run_directory = scratch.c_str();
   ffile_set();
   create_global_gauss(2, 3, 5);
   set_v_element_types();
}

int section_node(int i, int j) { return 1 + i + (N + 1) * j; }

void write_section() {
   FILE *out = fopen((scratch + "pre_geom2D").c_str(), "w");
   fprintf(out, "GRID    (I12,3E16.8)\n");
   for (int j = 0; j <= N; j++)
      for (int i = 0; i <= N; i++)
         fprintf(out, "%12d%16.8E%16.8E%16.8E\n", section_node(i, j), 0.001 * i, 0.001 * j, 0.0);
   fprintf(out, "      -1\nCONC    (8I12)\n");
   int number = 0;
   for (int j = 0; j < N; j++)
      for (int i = 0; i < N; i++)
         fprintf(out, "%d 204 1 %d %d %d %d\n", ++number, section_node(i, j),
                 section_node(i + 1, j), section_node(i + 1, j + 1), section_node(i, j + 1));
   fprintf(out, "      -1\n");
   fclose(out);
}

_LAYERS *make_layers() {
   _LAYERS *l = (_LAYERS *)CALLOC(1, sizeof(_LAYERS), "layers");
   l->no_layers = LEVELS - 1;
   l->no_base_mat = 1;
   l->base_material_IDs = (int *)CALLOC(1, sizeof(int), "layers->base_material_IDs");
   l->base_material_IDs[0] = 1;
   l->z_coordinates = (double *)CALLOC(LEVELS, sizeof(double), "layers->z_coordinates");
   l->twist = (int *)CALLOC(LEVELS, sizeof(int), "layers->twist");
   l->material_IDs = (int **)CALLOC(LEVELS - 1, sizeof(int *), "layers->material_IDs");
   for (int k = 0; k < LEVELS; k++) l->z_coordinates[k] = 0.001 * k;
   for (int k = 0; k + 1 < LEVELS; k++) {
      l->material_IDs[k] = (int *)CALLOC(1, sizeof(int), " *(layers->material_IDs +i)");
      l->material_IDs[k][0] = 1;
   }
   l->coordinate = coordinate_pointer(0);
   return l;
}

// The QRT form of the written 3-D file's hexahedra.
void write_qrt() {
   const std::string path = scratch + "qrt_geom";
   FILE *out = fopen(path.c_str(), "w");
   const int step = ((N + 1) * (N + 1) / 1000) * 1000 + 1000;
   fprintf(out, "%d\n", (N + 1) * (N + 1) * LEVELS);
   for (int k = 0; k < LEVELS; k++)
      for (int j = 0; j <= N; j++)
         for (int i = 0; i <= N; i++)
            fprintf(out, "%d 0 %.8e %.8e %.8e\n", section_node(i, j) + k * step, 0.001 * i,
                    0.001 * j, 0.001 * k);
   fprintf(out, "%d 0 0\n", N * N * (LEVELS - 1));
   int number = 0;
   for (int k = 0; k + 1 < LEVELS; k++)
      for (int j = 0; j < N; j++)
         for (int i = 0; i < N; i++) {
            const int b = k * step, t = (k + 1) * step;
            const int c[4] = {section_node(i, j), section_node(i + 1, j),
                              section_node(i + 1, j + 1), section_node(i, j + 1)};
            fprintf(out, "%d 8 1 0 %d %d %d %d %d %d %d %d\n", ++number, c[0] + b, c[1] + b,
                    c[2] + b, c[3] + b, c[0] + t, c[1] + t, c[2] + t, c[3] + t);
         }
   fclose(out);
}

// The section's squares cut into two triangles each, as MORVENTA writes
// them, and the prisms the reader makes of them as a KORVA file.
void write_morventa_and_prisms() {
   const int n = (N + 1) * (N + 1), m = 2 * N * N;
   FILE *out = fopen((scratch + "morventa_geom").c_str(), "w");
   FILE *korva = fopen((scratch + "prisms_geom").c_str(), "w");
   fprintf(out, "%d %d\n", n, m);
   fprintf(korva, "GRID    (I12,3E16.8)\n");
   for (int level = 0; level < 2; level++)
      for (int j = 0; j <= N; j++)
         for (int i = 0; i <= N; i++) {
            if (level == 0) fprintf(out, "%.8e %.8e\n", 1.0 * i, 1.0 * j);
            fprintf(korva, "%12d%16.8E%16.8E%16.8E\n", section_node(i, j) + level * n, 0.001 * i,
                    0.001 * j, 1.0 * level);
         }
   fprintf(korva, "      -1\nCONC    (8I12)\n");
   int number = 0;
   for (int j = 0; j < N; j++)
      for (int i = 0; i < N; i++) {
         const int a = section_node(i, j), b = section_node(i + 1, j),
                   c = section_node(i + 1, j + 1), d = section_node(i, j + 1);
         const int triangles[2][3] = {{a, b, c}, {a, c, d}};
         for (const int *t : triangles) {
            fprintf(out, "%d %d %d\n", t[0], t[1], t[2]);
            fprintf(korva, "%d 306 1 %d %d %d %d %d %d\n", ++number, t[0], t[1], t[2], t[0] + n,
                    t[1] + n, t[2] + n);
         }
      }
   fprintf(out, "0 0\n0 0\n");
   fprintf(korva, "      -1\n");
   fclose(out);
   fclose(korva);
}

void free_model(_MESHED_MODEL *m) {
   FREE(&m->nodes, "nodes");
   FREE(&m->v_elements, "v_elements");
   FREE(&m->input_s_elements, "s_elements");
}

// One read of a mesh file through a reader, timed into a row's subject or
// peer; the model and the pool runs it took are given back.
template <typename READ>
_THREAD_COST read_cost(const char *name, READ read) {
   _MESHED_MODEL model = {};
   _FFILE *file = ffile_create(name, TEXT_FILE);
   const _THREAD_COST cost = thread_cost_of([&] { read(&model, file); });
   ffile_free(&file);
   free_model(&model);
   reuse_blocked_array_list(v_element_nodes_list);
   return cost;
}

void read_korva(_MESHED_MODEL *m, _FFILE *f) {
   read_KORVA_geom_data(m, f, 0, 0, v_element_nodes_list);
}

void prepare_extrusion() {
   make_scratch();
   write_section();
   geometry_2D = _GEOMETRY_2D{};
   geometry_2D.GEOMETRY = 4;
   layers = make_layers();
}

void extrude() { translate_2D_to_3D("pre_geom2D", "pre_geom", 0); }

void BM_extrusion_and_korva_read(benchmark::State &state) {
   prepare_extrusion();
   create_mesh_pools();
   for (auto _ : state) {
      time_subject(EXTRUSION, extrude);
      const _THREAD_COST korva = read_cost("pre_geom", read_korva);
      keep_least(&rows[EXTRUSION].best_peer, korva);
      keep_least(&rows[QRT].best_peer, korva);
   }
   free_mesh_pools();
   free_layers();
}

void BM_qrt_and_korva_read(benchmark::State &state) {
   make_scratch();
   if (!std::filesystem::exists(scratch + "pre_geom")) {   // the extrusion row was left out
      prepare_extrusion();
      extrude();
      free_layers();
   }
   write_qrt();
   create_mesh_pools();
   for (auto _ : state) {
      keep_least(&rows[QRT].best_subject, read_cost("qrt_geom", [](_MESHED_MODEL *m, _FFILE *f) {
                    read_QRT_geom_data(m, f, 0);
                 }));
      keep_least(&rows[QRT].best_peer, read_cost("pre_geom", read_korva));
   }
   free_mesh_pools();
}

void BM_morventa_and_korva_read(benchmark::State &state) {
   make_scratch();
   write_morventa_and_prisms();
   create_mesh_pools();
   for (auto _ : state) {
      keep_least(&rows[MORVENTA].best_subject,
                 read_cost("morventa_geom",
                           [](_MESHED_MODEL *m, _FFILE *f) { read_MORVENTA_geom_data(m, f, 0); }));
      keep_least(&rows[MORVENTA].best_peer, read_cost("prisms_geom", read_korva));
   }
   free_mesh_pools();
}

// ---- element orders -----------------------------------------------------------------

void use_model(const _MESHED_MODEL &model) {
   nodes = model.nodes;
   no_nodes = model.no_nodes;
   v_elements = model.v_elements;
   no_v_elements = model.no_v_elements;
   no_input_s_elements = 0;
}

void free_block_model(_MESHED_MODEL *model) {
   free_mesh_pools();
   FREE(&model->nodes, "nodes");
   FREE(&model->v_elements, "v_elements");
   nodes = nullptr;
   v_elements = nullptr;
}

// The numbering walks the edges as the array the mesh dump leaves behind;
// here the topology's chain is copied into one and the elements pointed at
// the copies.
std::vector<_EDGE> edge_array() {
   std::vector<_EDGE> array;
   std::unordered_map<const _EDGE *, size_t> index;
   for (_EDGE *e = edges; e != nullptr; e = e->next) {
      index[e] = array.size();
      array.push_back(*e);
   }
   for (int k = 0; k < no_v_elements; k++) {
      _V_ELEMENT *v = &v_elements[k];
      for (int j = 0; v->edges != nullptr && j < v->type->no_edges; j++)
         v->edges[j] = &array[index[v->edges[j]]];
   }
   edges = array.data();
   no_edges = (int)array.size();
   return array;
}

// 55^3 cells of six tetrahedra: 998 250 elements, all conducting.
void BM_edges_and_second_order_conversion(benchmark::State &state) {
   prepare_element_kinds();
   set_cube_mode(&cube_modes[2]);
   static _MAT_PROPERTY conductor = {};
   conductor.id = 1;
   conductor.flags = MAT_CONDUCTOR;
   calculation.static_type = 0;
   Phi_gauge = 0;
   long elements = 0;
   for (auto _ : state) {
      set_cube(55);
      create_mesh_pools();
      _MESHED_MODEL model = {};
      generate_block_mesh(&model);
      for (int k = 0; k < model.no_v_elements; k++) model.v_elements[k].material = &conductor;
      use_model(model);
      time_peer(CONVERSION, [] { define_edges(); });
      model.edges = edges;
      model.no_edges = no_edges;
      time_subject(CONVERSION, [&] { convert_to_second_order(&model); });
      elements = model.no_v_elements;
      free_block_model(&model);
   }
   state.counters["elements"] = (double)elements;
}

// The pair search stripped of everything else: the pairs are counted, no
// group is formed. Kept out of line, as the parts below, so that a profile
// names it.
__attribute__((noinline)) int count_thin_pairs() {
   int pairs = 0;
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *v = &v_elements[k];
      if (!in_mat_property_region(thin_element_region, v->material->id)) continue;
      const _V_ELEMENT_TYPE *kind = v->type;
      double lengths[12];
      for (int j = 0; j < kind->no_edges && j < 12; j++) {
         const _NODE *a = v->nodes[kind->edge_nodes[j][0] - 1];
         const _NODE *b = v->nodes[kind->edge_nodes[j][1] - 1];
         const double dx = b->x - a->x, dy = b->y - a->y, dz = b->z - a->z;
         lengths[j] = std::sqrt(dx * dx + dy * dy + dz * dz);
      }
      for (int t = 0; t < kind->no_long_edge_pairs; t++) {
         int a = 0, b = 0;
         if (kind->long_edge_pair(lengths, t, &a, &b) != 0) pairs++;
      }
   }
   return pairs;
}

// A grouped edge and the term its group gave it.
struct _GROUP_TERM {
   int       edge;
   _VARIABLE term;
};

// The terms the groups gave, read off the maps: those of unknowns above last.
std::vector<_GROUP_TERM> group_terms(int last) {
   std::vector<_GROUP_TERM> terms;
   for (int e = 0; e < no_edges; e++) {
      const _POTENTIAL *p = edges[e].potential;
      for (int v = 0; p != nullptr && v < p->no_variables; v++)
         if (p->variables[v].type == A_EDGE && p->variables[v].unknown > last)
            terms.push_back({e, p->variables[v]});
   }
   return terms;
}

// The group terms stripped of the grouping: each listed edge's own-unknown
// test and its term put in its map, room for all of them taken beforehand.
// Each edge's record, map and terms are asked for ahead of their turn, as
// the numbering of the groups does.
__attribute__((noinline)) void put_group_terms(const std::vector<_GROUP_TERM> &terms,
                                               _TERM_ROOM room) {
   const size_t ahead = 16, n = terms.size();
   for (size_t i = 0; i < n; i++) {
      if (i + 3 * ahead < n) __builtin_prefetch(&edges[terms[i + 3 * ahead].edge]);
      if (i + 2 * ahead < n && edges[terms[i + 2 * ahead].edge].potential != nullptr)
         __builtin_prefetch(edges[terms[i + 2 * ahead].edge].potential);
      if (i + ahead < n && edges[terms[i + ahead].edge].potential != nullptr)
         __builtin_prefetch(edges[terms[i + ahead].edge].potential->variables);
      _EDGE *edge = &edges[terms[i].edge];
      if (unknown_A_edge(edge) != 0)
         edge->potential = put_term_in(edge->potential, terms[i].term, &total_no_variables, &room);
   }
}

// A plate of 320 x 320 hexahedra, 0.0002 thick against cells about 0.003
// wide, between two layers of air cells: 1 + 320 + 1 cells across. The
// numbering is done twice in each repetition: once before the groups, once
// before their terms alone.
void BM_numbering_and_thin_groups(benchmark::State &state) {
   prepare_element_kinds();
   set_cube_mode(&cube_modes[0]);
   static _MAT_PROPERTY air = {}, plate = {};
   air.id = 1;
   plate.id = 2;
   static int plate_ids[1] = {2};
   static _MAT_PROPERTY_REGION region = {1, plate_ids};
   thin_element_region = &region;
   thin_element_criterion = long_edge_pair_criterion = 2.0;
   long elements = 0;
   for (auto _ : state) {
      static double ones[320];
      for (double &w : ones) w = 1.0;
      x_mesh = y_mesh = {0.0, 0.001, 0.999, 1.0, 1, ones, 320, ones, 1, ones};
      z_mesh = {0.0, 0.4999, 0.5001, 1.0, 1, ones, 1, ones, 1, ones};
      create_mesh_pools();
      _MESHED_MODEL model = {};
      generate_block_mesh(&model);
      for (int k = 0; k < model.no_v_elements; k++) {
         _V_ELEMENT *v = &model.v_elements[k];
         double z = 0.0;
         for (int j = 0; j < 8; j++) z += v->nodes[j]->z / 8;
         v->material = z > 0.4999 && z < 0.5001 ? &plate : &air;
      }
      define_mesh(&model);
      std::vector<_EDGE> array = edge_array();
      no_s_elements = 0;   // the surfaces still point at the chain
      thin_element_calculation = 0.0;
      int last = 0;
      const auto numbering = [&] { last = define_unknowns(); };
      const _THREAD_COST numbered = thread_cost_of(numbering);
      for (int row : {THIN_GROUPS, THIN_PAIRS, THIN_TERMS}) keep_least(&rows[row].best_peer, numbered);
      int thin_last = 0;
      time_subject(THIN_GROUPS, [&] {
         thin_last = add_unkowns_to_thin_elements(no_v_elements, v_elements, no_edges, edges, last);
      });
      // the parts alone after the whole, so they find what it left in the caches
      int pairs = 0;
      time_subject(THIN_PAIRS, [&] { pairs = count_thin_pairs(); });
      const std::vector<_GROUP_TERM> terms = group_terms(last);
      free_potentials();
      const _THREAD_COST renumbered = thread_cost_of(numbering);
      for (int row : {THIN_GROUPS, THIN_PAIRS, THIN_TERMS}) keep_least(&rows[row].best_peer, renumbered);
      long long room = 0;
      for (const _GROUP_TERM &t : terms) {
         const _POTENTIAL *p = edges[t.edge].potential;
         room += p == nullptr ? 1 : p->no_variables + 1;
      }
      const _TERM_ROOM reserved = reserve_terms((int)room);
      time_subject(THIN_TERMS, [&] { put_group_terms(terms, reserved); });
      state.counters["thin_unknowns"] = (double)(thin_last - last);
      state.counters["pairs"] = (double)pairs;
      state.counters["group_terms"] = (double)terms.size();
      elements = model.no_v_elements;
      free_potentials();
      free_block_model(&model);
   }
   thin_element_region = nullptr;
   state.counters["elements"] = (double)elements;
}

void print_rows() {
   printf("\n%-26s %-26s %10s %10s %7s %6s %12s\n", "subject", "peer", "subject s", "peer s",
          "ratio", "bound", "instr ratio");
   for (const _ROW &row : rows) {
      if (row.best_peer.seconds <= 0.0) continue;
      const double ratio = row.best_subject.seconds / row.best_peer.seconds;
      printf("%-26s %-26s %10.4f %10.4f %7.2f", row.subject, row.peer, row.best_subject.seconds,
             row.best_peer.seconds, ratio);
      if (row.bound > 0.0)
         printf(" %6.2f", row.bound);
      else
         printf(" %6s", "-");
      if (row.best_subject.instructions >= 0.0 && row.best_peer.instructions > 0.0)
         printf(" %12.2f", row.best_subject.instructions / row.best_peer.instructions);
      else
         printf(" %12s", "n/a");
      if (row.bound > 0.0)
         printf("  %s\n", ratio <= row.bound ? "holds" : "misses");
      else
         printf("  (part of the row above)\n");
   }
   printf("least thread CPU time of each over the repetitions; %d x %d section through %d levels, "
          "%d triangles; threads=1\n",
          N, N, LEVELS, 2 * N * N);
}

}   // namespace

BENCHMARK(BM_extrusion_and_korva_read)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_qrt_and_korva_read)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_morventa_and_korva_read)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_edges_and_second_order_conversion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_numbering_and_thin_groups)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
   keep_freed_memory();   // as the program does
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   print_rows();
   benchmark::Shutdown();
   if (!scratch.empty()) std::filesystem::remove_all(scratch);
   return 0;
}
