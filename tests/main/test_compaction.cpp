// main/test_compaction.cpp
// Compaction of a generated, numbered block for the solve phase: what each
// kind of run keeps, the kept records against a picture of the full model,
// the kept unknown maps against the originals, the restore, the test
// switch, and the stops on damaged or foreign work files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "element/gauss.h"
#include "main/compaction.h"
#include "material/material.h"
#include "matrix/element_matrix_run.h"
#include "mesh/potentials_file.h"
#include "model/circuit.h"
#include "model/network.h"
#include "output/mesh_listing.h"
#include "settings/run_settings.h"
#include "source/two_element_network.h"
#include "support/test_support.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// The materials of the fixtures, by field name so that new fields of the
// record keep their defaults.
MATERIAL_SPEC conductor() {
   MATERIAL_SPEC m;
   m.sigma = 1e6;
   return m;
}
MATERIAL_SPEC bh_iron() {
   MATERIAL_SPEC m;
   m.non_linear = true;
   return m;
}
MATERIAL_SPEC reduced_air() {
   MATERIAL_SPEC m;
   m.potential_region = 1;
   return m;
}

std::string map_text(const _POTENTIAL *p) {
   if (p == nullptr) return "none";
   std::ostringstream text;
   for (int k = 0; k < p->no_variables; k++)
      text << p->variables[k].type << "/" << p->variables[k].unknown << "/"
           << p->variables[k].coefficient << " ";
   return text.str();
}

// "edge 7" or "node 12" -> its map, over the current arrays.
std::map<std::string, std::string> entity_maps() {
   std::map<std::string, std::string> maps;
   for (int k = 0; k < no_edges; k++)
      maps["edge " + std::to_string(edges[k].number)] = map_text(edges[k].potential);
   for (int k = 0; k < no_nodes; k++)
      maps["node " + std::to_string(nodes[k].number)] = map_text(nodes[k].potential);
   return maps;
}

// The first two words of a picture line: its kind and number.
std::string key_of(const std::string &line) {
   std::istringstream words(line);
   std::string kind, number;
   words >> kind >> number;
   return kind + " " + number;
}

class Compaction : public ElementMatrixRun {
 protected:
   void SetUp() override {
      ElementMatrixRun::SetUp();
      calculation = CALCULATION{};
      compaction_enabled = 1;
      data_compressed = 0;
   }
   void TearDown() override {
      free_compact_potentials();
      circuit = _CIRCUIT{};
      network = nullptr;
      calculation = CALCULATION{};
      data_compressed = 0;
      compaction_enabled = 1;
      delete materials;
      ElementMatrixRun::TearDown();
      // the other tests of this program run jobs that make their own set
      free_gauss(global_gauss);
   }

   // A block of cells^3 elements of material 1 (linear, conducting), those
   // at the given positions of material 2 (B-H), written to "mesh_data",
   // numbered and with its "potentials"; then the full model's picture.
   void build(int cells, const std::set<int> &bh_elements,
              const MATERIAL_SPEC &second = bh_iron()) {
      materials = new RealMaterials({conductor(), second});
      _MESHED_MODEL *m = generate_block(cells, materials);
      for (int k : bh_elements) {
         m->v_elements[k].material = &materials->records[1];
         m->v_elements[k].rgn = (unsigned char)second.potential_region;
      }
      make_files(m);
      no_unknowns = total_no_unknowns = define_unknowns();
      no_source_variables = 0;
   }

   void write_potentials() {
      compress_potentials();
      full_picture = picture(global_model, false);
      full_maps = entity_maps();
   }

   // Sources, a supply and a network beside the mesh's maps: a COIL with
   // circuit quantities, a MAGNET (no map), a SUFCUR surface; a voltage
   // supply; a resistor and a capacitor.
   void add_sources() {
      const int u = no_unknowns;
      const int kinds[3] = {COIL_SOURCE, MAGNET_SOURCE, SUFCUR_SOURCE};
      for (int k = 0; k < 3; k++) {
         source[k] = _FIELD_SOURCE{};
         source[k].series_no = 101 + k;
         source[k].source_type = kinds[k];
      }
      coil_parm = _CIRCUIT_PARM{};
      coil_parm.potential = set_variable(nullptr, LOOP_CURRENT, u + 1, 1.0);
      source[0].circuit_parm = &coil_parm;
      sufcur = {5, set_variable(nullptr, PHI_NODE, u + 2, 1.0), 1.0, 0};
      source[2].field = &sufcur;
      field_sources = {3, source, nullptr};
      supply = _POWER_SUPPLY{};
      supply.id = 3, supply.type = 1;
      supply.potential = set_variable(nullptr, LOOP_CURRENT, u + 3, 1.0);
      circuit = _CIRCUIT{};
      circuit.on = 1, circuit.no_series = 1, circuit.no_power_supplies = 1;
      circuit.power_supplies = &supply;
      net.install(u + 4, u + 5);
      no_unknowns = total_no_unknowns = u + 5;   // the system holds them, as in a run
   }

   std::vector<std::string> source_maps() {
      return {map_text(coil_parm.potential), map_text(sufcur.potential),
              map_text(supply.potential), map_text(net.element[0].potential),
              map_text(net.element[1].potential), map_text(capacitor_potential_of(&net.element[1]))};
   }

   // What a compaction that keeps the volume elements of these numbers
   // (and, with_surfaces, every generated surface element) must leave.
   std::vector<std::string> expected_picture(const std::set<int> &element_numbers,
                                             bool with_surfaces = false) {
      std::set<std::string> kept;
      auto keep = [&](_NODE *const *element_nodes, int n, _EDGE *const *element_edges, int m) {
         for (int i = 0; i < n; i++) kept.insert("node " + std::to_string(element_nodes[i]->number));
         for (int j = 0; element_edges != nullptr && j < m; j++)
            kept.insert("edge " + std::to_string(element_edges[j]->number));
      };
      for (int k = 0; k < no_v_elements; k++) {
         const _V_ELEMENT &e = v_elements[k];
         if (element_numbers.count(e.number) == 0) continue;
         kept.insert("element " + std::to_string(e.number));
         keep(e.nodes, e.type->no_nodes, e.edges, e.type->no_edges);
      }
      for (int k = 0; with_surfaces && k < no_s_elements; k++) {
         const _S_ELEMENT &s = s_elements[k];
         kept.insert("generated " + std::to_string(s.number));
         keep(s.nodes, s.type->no_nodes, s.edges, s.type->no_edges);
      }
      std::vector<std::string> lines = {full_picture[0]};   // the mesh line
      for (const std::string &line : full_picture)
         if (kept.count(key_of(line)) != 0) lines.push_back(line);
      return lines;
   }

   std::string listing_of_model() {
      const long start = ftell(ffile_print_out->stream);
      for (const _MESHED_MODEL *m = global_model; m != nullptr; m = m->next) {
         print_nodes(m);
         print_v_elements(m);
         print_edges(m);
         print_s_elements(m);
      }
      return listing().substr((size_t)start);
   }

   RealMaterials                     *materials = nullptr;
   std::vector<std::string>           full_picture;
   std::map<std::string, std::string> full_maps;
   _FIELD_SOURCE                      source[3];
   _CIRCUIT_PARM                      coil_parm;
   _SURFACE_SOURCE                    sufcur;
   _POWER_SUPPLY                      supply;
   TwoElementNetwork                  net;
};

// ---- what is kept ---------------------------------------------------------------------

TEST_F(Compaction, LinearTransientKeepsOnlyTheSourceMaps) {
   build(2, {});
   add_sources();
   write_potentials();
   const std::vector<std::string> sources_before = source_maps();
   const int unknowns = no_unknowns;
   calculation.TRANSIENT = 1;
   data_compress();
   EXPECT_EQ(data_compressed, 1);
   EXPECT_EQ(no_v_elements, 0);
   EXPECT_EQ(no_s_elements, 0);
   EXPECT_EQ(no_input_s_elements, 0);
   EXPECT_EQ(no_nodes, 0);
   EXPECT_EQ(no_edges, 0);
   EXPECT_EQ(no_node_pointers, 0);
   EXPECT_EQ(no_edge_pointers, 0);
   EXPECT_EQ(std::vector<int>(compressed_data, compressed_data + NO_KEPT_COUNTS),
             (std::vector<int>{0, 0, 0, 0, 6, 6, 0}));
   EXPECT_EQ(total_no_potentials, 6);
   EXPECT_EQ(total_no_variables, 6);
   EXPECT_EQ(no_unknowns, unknowns);
   EXPECT_EQ(source_maps(), sources_before);
   EXPECT_EQ(global_model->no_v_elements, 0);
   field_sources = {0, nullptr, nullptr};
}

// Which elements each kind of run keeps, on eight elements of which 0 and 5
// are of the B-H material; `sigma_t` gives material 1 a conductivity that
// follows the temperature.
TEST_F(Compaction, KeptElementsByKindOfRun) {
   struct Case {
      const char      *name;
      CALCULATION      run;
      bool             sigma_t;
      std::vector<int> kept;   // element numbers
   };
   auto run = [](int STATIC, int static_type, int AC, int TRANSIENT, int TEMP_DEPEND) {
      CALCULATION c{};
      c.STATIC = STATIC, c.static_type = static_type, c.AC = AC, c.TRANSIENT = TRANSIENT;
      c.TEMP_DEPEND = TEMP_DEPEND;
      return c;
   };
   const Case cases[] = {
       {"static", run(1, 0, 0, 0, 0), false, {1, 6}},
       {"transient", run(0, 0, 0, 1, 0), false, {1, 6}},
       {"AC", run(0, 0, 1, 0, 0), false, {1, 6}},
       {"electrostatic", run(1, 1, 0, 0, 0), false, {}},
       {"electrostatic, temperatures", run(1, 1, 0, 0, 1), false, {1, 2, 3, 4, 5, 6, 7, 8}},
       {"transient, sigma(T)", run(0, 0, 0, 1, 1), true, {1, 2, 3, 4, 5, 6, 7, 8}},
   };
   for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      const ChildResult child = run_in_child([&] {
         build(2, {0, 5});
         if (c.sigma_t) materials->records[0].flags2 |= 1 << 2;
         write_potentials();
         calculation = c.run;
         data_compress();
         std::string numbers;
         for (int k = 0; k < no_v_elements; k++)
            numbers += std::to_string(v_elements[k].number) + " ";
         printf("%s", numbers.c_str());
      });
      ASSERT_EQ(child.status, 0) << child.err;
      std::string expected;
      for (int n : c.kept) expected += std::to_string(n) + " ";
      EXPECT_EQ(child.out, expected);
   }
}

TEST_F(Compaction, BHElementsAreKeptInOrderWithTheirRecordsAndMaps) {
   build(3, {0, 5, 13, 26});
   write_potentials();
   const std::vector<std::string> expected = expected_picture({1, 6, 14, 27});
   const int unknowns = no_unknowns;
   calculation.TRANSIENT = 1;
   data_compress();
   ASSERT_EQ(no_v_elements, 4);
   EXPECT_EQ(picture(global_model, false), expected);
   const int kept_nodes = (int)std::count_if(expected.begin(), expected.end(),
                                             [](const std::string &l) { return l.rfind("node", 0) == 0; });
   const int kept_edges = (int)std::count_if(expected.begin(), expected.end(),
                                             [](const std::string &l) { return l.rfind("edge", 0) == 0; });
   EXPECT_EQ(no_nodes, kept_nodes);
   EXPECT_EQ(no_edges, kept_edges);
   EXPECT_EQ(no_node_pointers, 4 * 8);
   EXPECT_EQ(no_edge_pointers, 4 * 12);
   // dense: every kept element points into the kept arrays
   for (int k = 0; k < no_v_elements; k++)
      for (int i = 0; i < 8; i++) {
         EXPECT_GE(v_elements[k].nodes[i], nodes);
         EXPECT_LT(v_elements[k].nodes[i], nodes + no_nodes);
      }
   // the kept maps are the originals; the counts are those of the kept maps
   int maps = 0, terms = 0;
   for (const auto &[key, text] : entity_maps()) {
      EXPECT_EQ(text, full_maps.at(key)) << key;
   }
   for (int k = 0; k < no_edges; k++)
      if (edges[k].potential != nullptr) maps++, terms += edges[k].potential->no_variables;
   for (int k = 0; k < no_nodes; k++)
      if (nodes[k].potential != nullptr) maps++, terms += nodes[k].potential->no_variables;
   EXPECT_GT(maps, 0);
   EXPECT_EQ(total_no_potentials, maps);
   EXPECT_EQ(total_no_variables, terms);
   EXPECT_EQ(compressed_data[KEPT_POTENTIALS], maps);
   EXPECT_EQ(no_unknowns, unknowns);
}

// Coil motion keeps the elements on the interface of a reduced region and
// every generated surface element.
TEST_F(Compaction, CoilMotionKeepsTheInterfaceAndTheSurfaces) {
   build(3, {0, 1, 3, 4, 9, 10, 12, 13}, reduced_air());
   write_potentials();
   ASSERT_GT(no_s_elements, 0);
   std::set<int> interface;
   for (int k = 0; k < no_v_elements; k++)
      if (v_elements[k].interface) interface.insert(v_elements[k].number);
   ASSERT_FALSE(interface.empty());
   ASSERT_LT(interface.size(), 27u);
   const std::vector<std::string> expected = expected_picture(interface, true);
   const int surfaces = no_s_elements;
   calculation.TRANSIENT = calculation.coil_motion = 1;
   data_compress();
   EXPECT_EQ(no_v_elements, (int)interface.size());
   EXPECT_EQ(no_s_elements, surfaces);
   EXPECT_EQ(compressed_data[KEPT_S_ELEMENTS], surfaces);
   EXPECT_EQ(picture(global_model, false), expected);
   for (const auto &[key, text] : entity_maps()) EXPECT_EQ(text, full_maps.at(key)) << key;
}

// AC runs keep the surface-impedance elements of the mesh file, with their
// nodes and edges; other runs, and other surface elements, keep nothing.
TEST_F(Compaction, ACKeepsTheImpedanceElements) {
   const struct {
      const char *name;
      int         AC, property;
      int         kept;   // input surface elements
   } cases[] = {
       {"AC, impedance", 1, S_IMPEDANCE, 1},
       {"transient, impedance", 0, S_IMPEDANCE, 0},
       {"AC, plain face", 1, S_NO_PROPERTY, 0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const ChildResult child = run_in_child([&] {
         _SMAT_PROPERTY impedance = {};
         impedance.id = 7, impedance.type = 1;
         smat_properties = &impedance, no_smat_properties = 1;
         materials = new RealMaterials({conductor()});
         _MESHED_MODEL *m = read_fixture(CUBE_AND_PYRAMID, materials);
         ASSERT_EQ(m->no_input_s_elements, 1);
         m->input_s_elements[0].property = c.property;
         if (c.property == S_IMPEDANCE) m->input_s_elements[0].material = &impedance;
         make_files(m);
         no_unknowns = total_no_unknowns = define_unknowns();
         write_potentials();
         // the face, its nodes 1-4 and its edges
         std::set<std::string> face = {"read 3", "node 1", "node 2", "node 3", "node 4"};
         for (int j = 0; j < 4; j++)
            face.insert("edge " + std::to_string(input_s_elements[0].edges[j]->number));
         std::vector<std::string> expected = {full_picture[0]};
         for (const std::string &line : full_picture)
            if (c.kept == 1 && face.count(key_of(line)) != 0) expected.push_back(line);
         calculation.AC = c.AC, calculation.TRANSIENT = 1 - c.AC;
         data_compress();
         EXPECT_EQ(no_v_elements, 0);
         EXPECT_EQ(no_input_s_elements, c.kept);
         EXPECT_EQ(no_impedance_elements, c.kept);
         EXPECT_EQ(no_node_pointers, 4 * c.kept);
         EXPECT_EQ(picture(global_model, false), expected);
         smat_properties = nullptr, no_smat_properties = 0;
         if (::testing::Test::HasFailure()) EXIT(2);
      });
      EXPECT_EQ(child.status, 0) << child.out << child.err;
   }
}

TEST_F(Compaction, TheTestSwitchLeavesTheFullModel) {
   build(2, {0});
   write_potentials();
   const _NODE *before = nodes;
   compaction_enabled = 0;
   data_compress();
   EXPECT_EQ(data_compressed, 0);
   EXPECT_EQ(nodes, before);
   EXPECT_EQ(picture(global_model, false), full_picture);
}

// ---- the restore ------------------------------------------------------------------------------

TEST_F(Compaction, ExpandWithoutACompactionChangesNothing) {
   build(2, {0});
   write_potentials();
   const std::string listing_before = listing_of_model();
   const _NODE *node_array = nodes;
   const _EDGE *edge_array = edges;
   const int maps = total_no_potentials;
   data_expand();
   EXPECT_EQ(nodes, node_array);
   EXPECT_EQ(edges, edge_array);
   EXPECT_EQ(total_no_potentials, maps);
   EXPECT_EQ(picture(global_model, false), full_picture);
   EXPECT_EQ(entity_maps(), full_maps);
   EXPECT_EQ(listing_of_model(), listing_before);
}

TEST_F(Compaction, ExpandRestoresTheFullModel) {
   build(3, {4, 13});
   write_potentials();
   const std::string listing_before = listing_of_model();
   const int maps = total_no_potentials, terms = total_no_variables;
   calculation.TRANSIENT = 1;
   data_compress();
   ASSERT_EQ(no_v_elements, 2);
   data_expand();
   EXPECT_EQ(data_compressed, 0);
   EXPECT_EQ(no_v_elements, 27);
   EXPECT_EQ(picture(global_model, false), full_picture);
   EXPECT_EQ(entity_maps(), full_maps);
   EXPECT_EQ(total_no_potentials, maps);
   EXPECT_EQ(total_no_variables, terms);
   EXPECT_EQ(listing_of_model(), listing_before);
   // and a second round trip gives the same
   data_compress();
   EXPECT_EQ(no_v_elements, 2);
   data_expand();
   EXPECT_EQ(picture(global_model, false), full_picture);
}

// ---- damaged and foreign files ----------------------------------------------------------------

std::string stop_text(const std::string &file, const std::string &reason) {
   return "****  file " + file + " is damaged (" + reason +
          "). Job stops. ****\n"
          "exception error occured!! no.= 1\n";
}

TEST_F(Compaction, DamagedMeshDataStops) {
   build(2, {0, 5});
   write_potentials();
   calculation.TRANSIENT = 1;
   const std::string good = read_whole_file(dir.file("mesh_data"));
   std::string more_nodes = good;
   more_nodes[0] = (char)(more_nodes[0] + 1);   // the node total of the header
   const struct {
      const char *name;
      std::string bytes;
      std::string reason;
   } cases[] = {
       {"cut in the elements", good.substr(0, good.size() - 200), "it ends early"},
       {"cut in the header", good.substr(0, 20), "it ends early"},
       {"trailing bytes", good + std::string(8, '\0'), "it goes on after its last section"},
       {"another model", more_nodes, "it does not describe the model being compacted"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      write("mesh_data", c.bytes);
      const ChildResult child = run_in_child([] { data_compress(); });
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err, stop_text("mesh_data", c.reason));
   }
}

// A kept element whose record names a node the model in memory does not
// give it: the file is not this model's.
TEST_F(Compaction, AKeptRecordNamingADroppedNodeStops) {
   build(2, {0});
   write_potentials();
   calculation.TRANSIENT = 1;
   const ChildResult child = run_in_child([] {
      v_elements[0].nodes[0] = &nodes[no_nodes - 1];   // corner node 1 is then in no kept element
      data_compress();
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err, stop_text("mesh_data", "a kept record names a dropped node"));
}

// Byte offsets of the index of the first edge and the first node record.
struct RecordOffsets {
   size_t edge, node;
};
RecordOffsets record_offsets(const std::string &bytes) {
   auto int_at = [&](size_t at) {
      int v;
      memcpy(&v, bytes.data() + at, 4);
      return v;
   };
   RecordOffsets r = {0, 0};
   size_t at = 20;
   for (;;) {
      const int kind = int_at(at);
      if (kind == EDGE_RECORD && r.edge == 0) r.edge = at + 4;
      if (kind == NODE_RECORD && r.node == 0) r.node = at + 4;
      if (kind != EDGE_RECORD && kind != NODE_RECORD) return r;
      at += 12 + 16 * (size_t)int_at(at + 8);
   }
}

std::string with_int(std::string bytes, size_t at, int value) {
   memcpy(&bytes[at], &value, 4);
   return bytes;
}

TEST_F(Compaction, DamagedPotentialsStops) {
   build(2, {0});
   write_potentials();
   calculation.TRANSIENT = 1;
   const std::string good = read_whole_file(dir.file("potentials"));
   const RecordOffsets at = record_offsets(good);
   ASSERT_GT(at.edge, 0u);
   ASSERT_GT(at.node, 0u);
   const std::string full_edges = std::to_string(no_edges), full_nodes = std::to_string(no_nodes);
   const struct {
      const char *name;
      std::string bytes;
      std::string err;   // a prefix of standard error
   } cases[] = {
       {"cut", good.substr(0, good.size() / 2), "****  file potentials is damaged ("},
       {"edge beyond", with_int(good, at.edge, 999),
        "Edge number 999 in file potentials is greater than no_edges " + full_edges + "\n"},
       {"node beyond", with_int(good, at.node, 998),
        "Node number 998 in file potentials is greater than no_nodes " + full_nodes + "\n"},
       {"negative index", with_int(good, at.edge, -2), "****  file potentials is damaged ("},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      write("potentials", c.bytes);
      const ChildResult child = run_in_child([] { data_compress(); });
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err.compare(0, c.err.size(), c.err), 0) << child.err;
   }
}

TEST_F(Compaction, AMissingSupplyStops) {
   build(2, {});
   add_sources();
   write_potentials();
   calculation.TRANSIENT = 1;
   const ChildResult child = run_in_child([&] {
      supply.id = 4;   // the table names supply 3
      data_compress();
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err, "Power_supply id_no 3 is not found.\nexception error occured!! no.= 1\n");
   field_sources = {0, nullptr, nullptr};
}

// Rotor meshes and deforming regions are never compacted: the drivers pass
// them by. Mechanical systems carry their force regions over (the runs
// through the program check the forces): the switch alone stops nothing.
TEST_F(Compaction, MechanicalSystemsAreCompacted) {
   build(2, {0});
   write_potentials();
   const ChildResult child = run_in_child([&] {
      calculation.TRANSIENT = 1;
      calculation.dynamic_motion = 1;
      data_compress();
   });
   EXPECT_EQ(child.status, 0) << child.err;
}

}   // namespace
