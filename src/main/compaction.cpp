// main/compaction.cpp
// Compaction of the model for the solve phase and its undoing. The choice
// of what to keep is made on the full model in memory; the kept records are
// then read straight from "mesh_data" and "potentials" into arrays of the
// kept sizes, so the full model and the compacted one never live side by
// side. The old-to-new tables live only during data_compress. The files
// must describe the model in memory: a count that differs, or a kept record
// that names a dropped node or edge, is the damaged-file stop.
#include "main/compaction.h"

#include <functional>
#include <vector>

#include "element/element.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "mesh/mesh_dump.h"
#include "mesh/meshed_model.h"
#include "mesh/network_potentials.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/surface.h"
#include "model/circuit.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/network.h"
#include "motion/dynamic_motion.h"
#include "output/nodal_force_region.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

int compressed_data[NO_KEPT_COUNTS];
int no_node_pointers = 0, no_edge_pointers = 0;
int data_compressed = 0;
int compaction_enabled = 1;

// Old-to-new tables over the full model, -1 for a dropped record; 0 marks
// a kept one until the numbering pass gives it its new number.
struct _COMPACTION_TABLES {
   int *v_elements, *s_elements, *input_s_elements, *nodes, *edges;
   int *potentials, *variables;   // over the compact store of unknown maps
   int  no_potentials, no_variables;
};
static _COMPACTION_TABLES tables;   // all null outside data_compress

// The full model's counts, which bound the record indexes of the files.
struct _FULL_COUNTS {
   int v_elements, s_elements, input_s_elements, nodes, edges;
};

static int *dropped_table(int n, const char *label) {
   int *table = int_allocate((unsigned long)n + 1, label);
   for (int k = 0; k < n; k++) table[k] = -1;
   return table;
}

static void free_tables();

// Tables left by a compaction that was stopped go first.
static void allocate_tables(const _FULL_COUNTS &full) {
   free_tables();
   tables.v_elements = dropped_table(full.v_elements, "f_v_elements");
   tables.s_elements = dropped_table(full.s_elements, "f_s_elements");
   tables.input_s_elements = dropped_table(full.input_s_elements, "f_input_s_elements");
   tables.nodes = dropped_table(full.nodes, "f_nodes");
   tables.edges = dropped_table(full.edges, "f_edges");
   // the maps and terms live in the compact store once "potentials" was read
   const bool store = potential_pointers != nullptr && variable_pointers != nullptr;
   tables.no_potentials = store ? total_no_potentials : 0;
   tables.no_variables = store ? total_no_variables : 0;
   tables.potentials = dropped_table(tables.no_potentials, "f_potentials");
   tables.variables = dropped_table(tables.no_variables, "f_variables");
}

static void free_tables() {
   FREE(&tables.v_elements, "f_v_elements");
   FREE(&tables.s_elements, "f_s_elements");
   FREE(&tables.input_s_elements, "f_input_s_elements");
   FREE(&tables.nodes, "f_nodes");
   FREE(&tables.edges, "f_edges");
   FREE(&tables.potentials, "f_potentials");
   FREE(&tables.variables, "f_variables");
}

// ---- selection -----------------------------------------------------------------------

// The nodes and edges of a kept element, and its share of the pointer blocks.
static void keep_nodes_and_edges(_NODE *const *element_nodes, int n, _EDGE *const *element_edges,
                                 int m) {
   for (int i = 0; i < n; i++) tables.nodes[element_nodes[i] - nodes] = 0;
   no_node_pointers += n;
   if (element_edges == nullptr) return;
   for (int j = 0; j < m; j++) tables.edges[element_edges[j] - edges] = 0;
   no_edge_pointers += m;
}

static void keep_v_element(int k) {
   if (tables.v_elements[k] == 0) return;   // already kept
   tables.v_elements[k] = 0;
   const _V_ELEMENT &e = v_elements[k];
   keep_nodes_and_edges(e.nodes, e.type->no_nodes, e.edges, e.type->no_edges);
}

static void keep_s_element(int *table, const _S_ELEMENT *all, int k) {
   if (table[k] == 0) return;
   table[k] = 0;
   const _S_ELEMENT &s = all[k];
   keep_nodes_and_edges(s.nodes, s.type->no_nodes, s.edges, s.type->no_edges);
}

// Electrostatic and heat-conduction static runs have no magnetic unknowns.
static bool magnetic_run() {
   return !(calculation.STATIC && (calculation.static_type == 1 || calculation.heat_conduction));
}

static bool has_t_dependent_sigma(const _MAT_PROPERTY *material) {
   return (material->flags2 & MAT_TEMPERATURE_MODE) >> 2 == 1;
}

// Elements whose matrices the solve phase assembles again: a B-H law, a
// temperature-dependent conductivity, a moving coil's interface.
static bool re_assembled(const _V_ELEMENT &e) {
   const _MAT_PROPERTY *material = e.material;
   const _MagneticProperty *magnetic = material->magnetic_property;
   if (magnetic != nullptr && magnetic->type != MAGNETIC_LINEAR) return true;
   if (has_t_dependent_sigma(material)) return true;
   return calculation.coil_motion && e.interface;
}

// The elements round the force regions of the mechanical systems: the
// steps take the systems' forces from them.
static void keep_force_regions() {
   for (int k = 0; k < no_dynamic_motions; k++) {
      const _NODAL_FORCE_REGION *region = dynamic_motions[k]->region;
      if (region == nullptr || region->integrated_elements == nullptr) continue;
      for (int e = 0; e < region->no_integrated_elements; e++)
         keep_v_element((int)(region->integrated_elements[e].element - v_elements));
   }
}

// The region lists hold indexes while the arrays are replaced.
static void force_regions_to_indexes() {
   for (int k = 0; k < no_dynamic_motions; k++)
      change_pointer_to_number_in_nodal_force_region(dynamic_motions[k]->region, v_elements, nodes);
}

static void force_regions_to_kept_records() {
   for (int k = 0; k < no_dynamic_motions; k++)
      change_number_to_pointer_in_nodal_force_region(dynamic_motions[k]->region, v_elements, nodes,
                                                     tables.v_elements, tables.nodes);
}

static void select_elements() {
   keep_force_regions();
   if (magnetic_run())
      for (int k = 0; k < no_v_elements; k++)
         if (re_assembled(v_elements[k])) keep_v_element(k);
   if (potential_run_with_temperatures())
      for (int k = 0; k < no_v_elements; k++) keep_v_element(k);
   if (calculation.coil_motion)
      for (int k = 0; k < no_s_elements; k++) keep_s_element(tables.s_elements, s_elements, k);
   if (calculation.AC)
      for (int k = 0; k < no_input_s_elements; k++)
         if (input_s_elements[k].property == S_IMPEDANCE)
            keep_s_element(tables.input_s_elements, input_s_elements, k);
}

// Kept entries get 0, 1, 2 ... in their order; gives the kept count.
static int number_kept(int *table, int n) {
   int next = 0;
   for (int k = 0; k < n; k++)
      if (table[k] == 0) table[k] = next++;
   return next;
}

// Kept nodes or edges in their order, each with its unknown map.
template <typename RECORD>
static int number_kept_with_maps(int *table, const RECORD *records, int n) {
   int next = 0;
   for (int k = 0; k < n; k++)
      if (table[k] == 0) {
         table[k] = next++;
         necessary_potential(records[k].potential);
      }
   return next;
}

// Every source, supply and network map stays: their unknowns take part in
// every step whatever the mesh keeps.
static void keep_source_maps() {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE *source = &field_sources.data[k];
      _POTENTIAL **slot = unknown_map_of_source(source);
      if (slot != nullptr) necessary_potential(*slot);
   }
   if (circuit.on != 0)
      for (int k = 0; k < circuit.no_power_supplies; k++)
         necessary_potential(circuit.power_supplies[k].potential);
   // the network counts its maps as it writes them: one per element map and
   // one of one term per capacitor
   count_potentials_of_network(&compressed_data[KEPT_POTENTIALS],
                               &compressed_data[KEPT_VARIABLES]);
}

// The position of p in [start, start + n), or -1 for a map or term that is
// not in the compact store (numbered without "potentials" being read).
template <typename T>
static long position_in(const T *p, const T *start, int n) {
   const std::less<const T *> before;
   if (start == nullptr || before(p, start) || !before(p, start + n)) return -1;
   return p - start;
}

void necessary_potential(const _POTENTIAL *map) {
   if (tables.potentials == nullptr || map == nullptr || map->no_variables == 0) return;
   const long at = position_in<_POTENTIAL>(map, potential_pointers, tables.no_potentials);
   if (at >= 0 && tables.potentials[at] >= 0) return;   // counted already
   if (at >= 0) tables.potentials[at] = compressed_data[KEPT_POTENTIALS];
   compressed_data[KEPT_POTENTIALS]++;
   const long first = position_in<_VARIABLE>(map->variables, variable_pointers, tables.no_variables);
   for (int k = 0; k < map->no_variables; k++) {
      if (first >= 0 && first + k < tables.no_variables)
         tables.variables[first + k] = compressed_data[KEPT_VARIABLES];
      compressed_data[KEPT_VARIABLES]++;
   }
}

static void select_and_number(const _FULL_COUNTS &full) {
   for (int &count : compressed_data) count = 0;
   no_node_pointers = no_edge_pointers = 0;
   select_elements();
   compressed_data[KEPT_V_ELEMENTS] = number_kept(tables.v_elements, full.v_elements);
   compressed_data[KEPT_S_ELEMENTS] = number_kept(tables.s_elements, full.s_elements);
   compressed_data[KEPT_INPUT_S_ELEMENTS] =
       number_kept(tables.input_s_elements, full.input_s_elements);
   compressed_data[KEPT_NODES] = number_kept_with_maps(tables.nodes, nodes, full.nodes);
   compressed_data[KEPT_EDGES] = number_kept_with_maps(tables.edges, edges, full.edges);
   keep_source_maps();
}

// ---- the model's arrays -----------------------------------------------------------------

// The dump reader's periodic-link blocks of a mesh start at the first node,
// else the first edge, that has links.
static void free_link_blocks(_MESHED_MODEL *m) {
   _CYCLIC_LINKS *records = nullptr;
   for (int k = 0; k < m->no_nodes && records == nullptr; k++) records = m->nodes[k].cyclic;
   for (int k = 0; k < m->no_edges && records == nullptr; k++) records = m->edges[k].cyclic;
   if (records == nullptr) return;
   FREE(&records->links, "p_cyclic");
   FREE(&records, "p_cyclics");
}

// The arrays of all meshes are held by the first; each mesh has its blocks.
static void free_model_arrays(_MESHED_MODEL *first) {
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next) {
      free_link_blocks(m);
      FREE(&m->node_pointer_block, "node_pointers");
      FREE(&m->edge_pointer_block, "edge_pointers");
      FREE(&m->center_block, "v_element_centers");
   }
   FREE(&first->nodes, "nodes");
   FREE(&first->edges, "edges");
   FREE(&first->v_elements, "v_elements");
   FREE(&first->s_elements, "s_elements");
   FREE(&first->input_s_elements, "input_s_elements");
   FREE(&first->gap_elements, "total_gap_elements");
   FREE(&boundary_elements, "boundary_elements");
   no_boundary_elements = 0;
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next) {
      m->nodes = nullptr, m->edges = nullptr, m->v_elements = nullptr;
      m->s_elements = nullptr, m->input_s_elements = nullptr, m->gap_elements = nullptr;
   }
}

// ---- reading the kept mesh -----------------------------------------------------------------

// The arrays of the kept model, and the blocks its elements point into.
struct _KEPT_MESH {
   _NODE      *nodes;
   _EDGE      *edges;
   _V_ELEMENT *v_elements;
   _S_ELEMENT *s_elements, *input_s_elements;
   _NODE     **node_block;
   _EDGE     **edge_block;
   double     *center_block;
};

// How far into the full arrays the mesh being read starts.
struct _OFFSETS {
   int nodes, edges, v_elements, s_elements, input_s_elements;
};

static _KEPT_MESH allocate_kept_mesh() {
   const int *c = compressed_data;
   _KEPT_MESH k;
   k.nodes = static_cast<_NODE *>(CALLOC(c[KEPT_NODES], sizeof(_NODE), "nodes"));
   k.edges = static_cast<_EDGE *>(CALLOC(c[KEPT_EDGES], sizeof(_EDGE), "edges"));
   k.v_elements =
       static_cast<_V_ELEMENT *>(CALLOC(c[KEPT_V_ELEMENTS], sizeof(_V_ELEMENT), "v_elements"));
   k.s_elements =
       static_cast<_S_ELEMENT *>(CALLOC(c[KEPT_S_ELEMENTS], sizeof(_S_ELEMENT), "s_elements"));
   k.input_s_elements = static_cast<_S_ELEMENT *>(
       CALLOC(c[KEPT_INPUT_S_ELEMENTS], sizeof(_S_ELEMENT), "input_s_elements"));
   k.node_block =
       static_cast<_NODE **>(CALLOC(no_node_pointers, sizeof(_NODE *), "node_pointers"));
   k.edge_block =
       static_cast<_EDGE **>(CALLOC(no_edge_pointers, sizeof(_EDGE *), "edge_pointers"));
   k.center_block = real_allocate(3UL * (unsigned long)c[KEPT_V_ELEMENTS], "v_element_centers");
   _MESH_DUMP_CURSORS &cursors = mesh_dump_cursors;
   cursors = _MESH_DUMP_CURSORS{};
   cursors.node_pointers = k.node_block;
   cursors.node_pointers_end = k.node_block + no_node_pointers;
   cursors.edge_pointers = k.edge_block;
   cursors.edge_pointers_end = k.edge_block + no_edge_pointers;
   cursors.v_element_centers = k.center_block;
   cursors.v_element_centers_end = k.center_block + 3L * c[KEPT_V_ELEMENTS];
   return k;
}

[[noreturn]] static void stop_mismatch(const _FFILE *file) {
   stop_damaged_file(file->name, "it does not describe the model being compacted");
}

// The counts of every mesh in memory, on which the tables were built, in
// the order of the dump.
static std::vector<_MESH_DUMP_COUNTS> mesh_counts(const _MESHED_MODEL *first) {
   std::vector<_MESH_DUMP_COUNTS> counts;
   for (const _MESHED_MODEL *m = first; m != nullptr; m = m->next)
      counts.push_back({m->no_nodes, m->no_edges, m->no_v_elements, m->no_s_elements,
                        m->no_input_s_elements, 0, 0, 0});
   return counts;
}

static void check_mesh_counts(_FFILE *file, const _MESH_DUMP_COUNTS &h,
                              const _MESH_DUMP_COUNTS &m) {
   if (h.no_node_records != m.no_node_records || h.no_edges != m.no_edges ||
       h.no_v_elements != m.no_v_elements || h.no_s_elements != m.no_s_elements ||
       h.no_input_s_elements != m.no_input_s_elements)
      stop_mismatch(file);
}

static void read_kept_nodes(_FFILE *file, const _KEPT_MESH &k, const _OFFSETS &at, int n) {
   for (int i = 0; i < n; i++) {
      const int slot = tables.nodes[at.nodes + i];
      if (slot < 0) skip_a_node(file);
      else input_a_node(&k.nodes[slot], k.nodes, file, 1);   // periodic links are not kept
   }
}

static void read_kept_edges(_FFILE *file, const _KEPT_MESH &k, const _OFFSETS &at, int n) {
   for (int i = 0; i < n; i++) {
      const int slot = tables.edges[at.edges + i];
      if (slot < 0) {
         skip_an_edge(file);
         continue;
      }
      input_an_edge(&k.edges[slot], k.nodes, file, 1, tables.nodes + at.nodes);
      if (k.edges[slot].number != i + 1) stop_mismatch(file);
   }
}

static void read_kept_v_elements(_FFILE *file, const _KEPT_MESH &k, const _OFFSETS &at, int n) {
   for (int i = 0; i < n; i++) {
      const int slot = tables.v_elements[at.v_elements + i];
      if (slot < 0) skip_v_element(file);
      else
         input_v_element(&k.v_elements[slot], file, k.nodes, k.edges, tables.nodes + at.nodes,
                         tables.edges + at.edges);
   }
}

static void read_kept_s_elements(_FFILE *file, const _KEPT_MESH &k, const _OFFSETS &at,
                                 const int *table, _S_ELEMENT *kept, int n) {
   _MESH_DUMP_CURSORS &c = mesh_dump_cursors;
   for (int i = 0; i < n; i++) {
      if (table[i] < 0) skip_s_element(file);
      else
         input_s_element(&kept[table[i]], k.nodes, k.edges, file, &c.node_pointers,
                         &c.edge_pointers, tables.nodes + at.nodes, tables.edges + at.edges);
   }
}

static void read_kept_records(_FFILE *file, const _KEPT_MESH &k, _OFFSETS *at,
                              const _MESH_DUMP_COUNTS &h, bool first) {
   read_kept_nodes(file, k, *at, h.no_node_records);
   read_kept_edges(file, k, *at, h.no_edges);
   read_kept_v_elements(file, k, *at, h.no_v_elements);
   read_kept_s_elements(file, k, *at, tables.s_elements + at->s_elements, k.s_elements,
                        h.no_s_elements);
   read_kept_s_elements(file, k, *at, tables.input_s_elements + at->input_s_elements,
                        k.input_s_elements, h.no_input_s_elements);
   for (int i = 0; i < h.no_gap_elements; i++) skip_gap_element(file);
   if (first) skip_boundary_elements(file);
   at->nodes += h.no_node_records;
   at->edges += h.no_edges;
   at->v_elements += h.no_v_elements;
   at->s_elements += h.no_s_elements;
   at->input_s_elements += h.no_input_s_elements;
}

static void input_necessary_mesh(const _KEPT_MESH &kept, const _FULL_COUNTS &full,
                                 const std::vector<_MESH_DUMP_COUNTS> &meshes) {
   _FFILE *file = ffile_mesh_data;
   ffile_open(file, "r");
   begin_mesh_dump_reading(file);
   const _MESH_DUMP_COUNTS totals = read_mesh_dump_totals(file);
   if (totals.no_node_records != full.nodes || totals.no_edges != full.edges ||
       totals.no_v_elements != full.v_elements || totals.no_s_elements != full.s_elements ||
       totals.no_input_s_elements != full.input_s_elements)
      stop_mismatch(file);
   _OFFSETS at = {0, 0, 0, 0, 0};
   for (size_t k = 0; k < meshes.size(); k++) {
      const _MESH_DUMP_COUNTS h = read_mesh_dump_counts(file);
      check_mesh_counts(file, h, meshes[k]);
      read_kept_records(file, kept, &at, h, k == 0);
   }
   end_mesh_dump_reading(file);
   ffile_close(file);
}

static int count_impedance_elements(const _S_ELEMENT *elements, int n) {
   int count = 0;
   for (int k = 0; k < n; k++) count += elements[k].property == S_IMPEDANCE;
   return count;
}

// The kept model becomes the first mesh's, before its records are read so
// that a stop leaves arrays and counts that agree; the others hold nothing.
static void install_kept_mesh(_MESHED_MODEL *first, const _KEPT_MESH &k) {
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next) {
      m->no_nodes = m->no_edges = m->no_v_elements = m->no_s_elements = 0;
      m->no_input_s_elements = m->no_impedance_elements = 0;
      m->no_thin_conductor_elements = m->no_gap_elements = 0;
   }
   first->nodes = k.nodes;
   first->edges = k.edges;
   first->v_elements = k.v_elements;
   first->s_elements = k.s_elements;
   first->input_s_elements = k.input_s_elements;
   first->node_pointer_block = k.node_block;
   first->edge_pointer_block = k.edge_block;
   first->center_block = k.center_block;
   first->no_nodes = compressed_data[KEPT_NODES];
   first->no_edges = compressed_data[KEPT_EDGES];
   first->no_v_elements = compressed_data[KEPT_V_ELEMENTS];
   first->no_s_elements = compressed_data[KEPT_S_ELEMENTS];
   first->no_input_s_elements = compressed_data[KEPT_INPUT_S_ELEMENTS];
   get_global_mesh(first);
}

static void input_necessary_potentials(const _FULL_COUNTS &full) {
   const _KEPT_POTENTIALS kept = {tables.edges, full.edges, tables.nodes, full.nodes,
                                  compressed_data[KEPT_POTENTIALS],
                                  compressed_data[KEPT_VARIABLES]};
   _FFILE *file = ffile_potentials;
   ffile_open(file, "r");
   input_kept_potentials(file, &kept);
   ffile_close(file);
}

// ---- the two calls ---------------------------------------------------------------------------

void data_compress() {
   if (!compaction_enabled || data_compressed) return;
   const _FULL_COUNTS full = {no_v_elements, no_s_elements, no_input_s_elements, no_nodes,
                              no_edges};
   allocate_tables(full);
   select_and_number(full);
   _MESHED_MODEL *first = global_model;
   const std::vector<_MESH_DUMP_COUNTS> meshes = mesh_counts(first);
   force_regions_to_indexes();
   free_model_arrays(first);
   const _KEPT_MESH kept = allocate_kept_mesh();
   install_kept_mesh(first, kept);
   input_necessary_mesh(kept, full, meshes);
   force_regions_to_kept_records();
   first->no_impedance_elements = no_impedance_elements =
       count_impedance_elements(kept.input_s_elements, no_input_s_elements);
   input_necessary_potentials(full);
   free_tables();
   data_compressed = 1;
}

void data_expand() {
   if (!data_compressed) return;
   free_model_arrays(global_model);
   input_mesh_file(global_model);
   _FFILE *file = ffile_potentials;
   ffile_open(file, "r");
   input_potentials(file);
   ffile_close(file);
   data_compressed = 0;
}
