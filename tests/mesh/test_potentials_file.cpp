// mesh/test_potentials_file.cpp
// The "potentials" table of a hexahedron's 12 edges and 8 nodes: its size
// and header against the layout, a byte-exact round trip through the
// compact store, the records of sources, power supplies and network
// elements, the stops on damaged and out-of-range tables, and the mapping
// of stored maps onto current ones for a restart.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "material/material.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "model/circuit.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/network.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "source/two_element_network.h"
#include "support/test_support.h"
#include "utility/blocked_read_write.h"
#include "utility/files.h"
#include "utility/processor_load.h"

namespace {

class PotentialsFile : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      node.assign(8, _NODE{});
      edge.assign(12, _EDGE{});
      for (int k = 0; k < 12; k++) edge[k].start = &node[k % 8], edge[k].end = &node[(k + 1) % 8];
      edges = edge.data();
      no_edges = 12;
      nodes = node.data();
      no_nodes = 8;
      // unknowns 1-5 on edges 12, 11, 10, 8 and 6
      const int numbered[5] = {11, 10, 9, 7, 5};
      for (int u = 1; u <= 5; u++)
         edge[numbered[u - 1]].potential = set_variable(nullptr, A_EDGE, u, 1.0);
      no_unknowns = 5;
      total_no_unknowns = 5;
      no_source_variables = 0;
      calculation = CALCULATION{};
   }
   void TearDown() override {
      mat_properties = nullptr, no_mat_properties = 0;
      free_potentials();
      free_compact_potentials();
      edges = nullptr, nodes = nullptr, no_edges = no_nodes = 0;
      total_no_unknowns = 0;
      ffile_close(ffile_check);
      run_directory = "";
   }
   std::string potentials() { return read_whole_file(dir.file("potentials")); }
   // Reads text as "potentials" in a child.
   ChildResult read_in_child(const std::string &text) {
      write_whole_file(dir.file("potentials"), text);
      return run_in_child([] {
         _FFILE *file = ffile_create("potentials", BINARY_FILE);
         ffile_open(file, "r");
         input_potentials(file);
      });
   }

   ScratchDirectory   dir;
   std::vector<_NODE> node;
   std::vector<_EDGE> edge;
};

// The record of the cards behind the numbering that ends the file of a
// run without materials: the count 0 and the tag.
const size_t NO_MATERIALS_RECORD = 8;

int int_at(const std::string &bytes, size_t word) {
   int value;
   std::memcpy(&value, bytes.data() + 4 * word, 4);
   return value;
}

std::string with_int(std::string bytes, size_t offset, int value) {
   std::memcpy(&bytes[offset], &value, 4);
   return bytes;
}

TEST_F(PotentialsFile, LayoutAndByteExactRoundTrip) {
   compress_potentials();
   const std::string first = potentials();
   // the table (344 bytes), then the record of no materials: count, tag
   ASSERT_EQ(first.size(), 20u + 12u * 20u + 16u * 5u + 4u + NO_MATERIALS_RECORD);
   const int header[5] = {5, 5, 0, 5, 5};
   for (int k = 0; k < 5; k++) EXPECT_EQ(int_at(first, k), header[k]);
   EXPECT_EQ(int_at(first, first.size() / 4 - 3), 9);
   EXPECT_EQ(int_at(first, first.size() / 4 - 2), 0);
   // a map-less edge is (0, index, 0) and reads back as no map
   EXPECT_EQ(int_at(first, 5), 0);
   EXPECT_EQ(int_at(first, 6), 0);
   EXPECT_EQ(int_at(first, 7), 0);
   EXPECT_EQ(edge[0].potential, nullptr);
   ASSERT_NE(edge[11].potential, nullptr);
   // the maps fill the store in record order: edge 6 first, edge 12 last
   EXPECT_EQ(edge[5].potential, &potential_pointers[0]);
   EXPECT_EQ(edge[11].potential, &potential_pointers[4]);
   EXPECT_EQ(edge[11].potential->variables[0].unknown, 1);
   EXPECT_EQ(edge[11].potential->variables, &variable_pointers[4]);
   compress_potentials();
   EXPECT_EQ(potentials(), first);
}

// A map of more terms than one read takes comes back term for term, and a
// term damaged in a later read still stops the table.
TEST_F(PotentialsFile, LongMapsRoundTripAndTheirLaterTermsAreChecked) {
   const int terms = 150;
   for (int k = 0; k < terms; k++)
      edge[0].potential =
          put_term_in(edge[0].potential, {0.5 + k, 1 + k % 5, A_EDGE}, nullptr, nullptr);
   compress_potentials();
   const std::string first = potentials();
   ASSERT_NE(edge[0].potential, nullptr);
   ASSERT_EQ(edge[0].potential->no_variables, terms);
   for (int k = 0; k < terms; k++) {
      EXPECT_EQ(edge[0].potential->variables[k].unknown, 1 + k % 5);
      EXPECT_EQ(edge[0].potential->variables[k].coefficient, 0.5 + k);
      EXPECT_EQ(edge[0].potential->variables[k].type, A_EDGE);
   }
   compress_potentials();
   EXPECT_EQ(potentials(), first);
   // the unknown of edge 1's term 130: header, record head, 130 terms, kind
   const size_t unknown_130 = 20 + 12 + 16 * 130 + 4;
   ASSERT_EQ(int_at(first, unknown_130 / 4), 1 + 130 % 5);
   const ChildResult child = read_in_child(with_int(first, unknown_130, 6));
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("(terms unknown beyond the run's unknowns)"), std::string::npos)
       << child.err;
}

TEST_F(PotentialsFile, DamagedAndOutOfRangeTablesStop) {
   compress_potentials();
   const std::string good = potentials();
   const struct {
      std::string bytes;
      std::string message;
   } cases[] = {
       {good.substr(0, good.size() - NO_MATERIALS_RECORD - 3),
        "****  file potentials is damaged ("},
       {good.substr(0, 12), "****  file potentials is damaged ("},
       {with_int(good, 20 + 4, 12),
        "Edge number 12 in file potentials is greater than no_edges 12\n"},
       {with_int(good, 20 + 12 * 12 + 16 * 5 + 4, 8),
        "Node number 8 in file potentials is greater than no_nodes 8\n"},
       {with_int(good, 20 + 8, -1), "****  file potentials is damaged (term count below 0)"},
       {with_int(good, 12, 4), "****  file potentials is damaged (maps beyond the header count)"},
       {with_int(good, 16, 4), "****  file potentials is damaged (terms beyond the header count)"},
       {with_int(good, 20, 4), "Field source data series_no 0 is not found.\n"},
       {with_int(good, 20, 5), "Power_supply id_no 0 is not found.\n"},
       {with_int(good, 20, 6), "*** Network element ID=0 cannot be found. Job is stopped.\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.message);
      const ChildResult child = read_in_child(c.bytes);
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find(c.message), std::string::npos) << child.err;
   }
}

// The file ends with each material's MAT_ID, POTENTIAL and whether its
// SIGMA is 0; a later job whose materials read otherwise stops naming the
// card and the file, and a file cut before that record is damaged.
TEST_F(PotentialsFile, ALaterJobChecksTheMaterialsOfTheNumbering) {
   std::vector<_MAT_PROPERTY> mats(2, _MAT_PROPERTY{});
   mats[0].id = 1, mats[0].flags = MAT_CONDUCTOR;
   mats[1].id = 7, mats[1].flags2 = 2;
   mat_properties = mats.data(), no_mat_properties = 2;
   compress_potentials();
   const std::string good = potentials();
   const auto check_in_child = [&](const std::string &bytes) {
      write_whole_file(dir.file("potentials"), bytes);
      return run_in_child([] {
         _FFILE *file = ffile_create("potentials", BINARY_FILE);
         check_numbering_cards(file);
      });
   };
   EXPECT_EQ(check_in_child(good).status, 0);
   const std::string differs =
       " differs from the job that numbered the unknowns (file potentials: ";
   const struct {
      const char *what;
      int         mat, flags, flags2;
      std::string message;
   } cases[] = {
       {"a reduced region", 0, MAT_CONDUCTOR, 1,
        "*** Error: MAT_ID 1 POTENTIAL 1" + differs + "0)"},
       {"the total potential", 1, 0, 0, "*** Error: MAT_ID 7 POTENTIAL 0" + differs + "2)"},
       {"SIGMA 0", 0, 0, 0, "*** Error: MAT_ID 1 SIGMA 0" + differs + "not 0)"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      const _MAT_PROPERTY kept = mats[(size_t)c.mat];
      mats[(size_t)c.mat].flags = (unsigned char)c.flags;
      mats[(size_t)c.mat].flags2 = (unsigned char)c.flags2;
      const ChildResult child = check_in_child(good);
      mats[(size_t)c.mat] = kept;
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find(c.message), std::string::npos) << child.err;
   }
   no_mat_properties = 1;
   ChildResult child = check_in_child(good);
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** Error: no MAT_ID 7" + differs + "MAT_ID 7)"), std::string::npos)
       << child.err;
   no_mat_properties = 2;
   child = check_in_child(good.substr(0, good.size() - 4 * 3 * 2 - NO_MATERIALS_RECORD));
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("****  file potentials is damaged (record of the numbering's cards"),
             std::string::npos)
       << child.err;
}

// A term's kind and unknown are used as read, as indexes into the vectors
// of the run, so each must fit before a later job evaluates a field: the
// first term of the file (edge 6's, unknown 5) damaged one way or another.
TEST_F(PotentialsFile, TermsOfNoKindOrBeyondTheUnknownsStop) {
   compress_potentials();
   const std::string good = potentials();
   const size_t type_at = 20 + 5 * 12 + 12, unknown_at = type_at + 4;
   ASSERT_EQ(int_at(good, type_at / 4), A_EDGE);
   ASSERT_EQ(int_at(good, unknown_at / 4), 5);
   const std::string damaged = "****  file potentials is damaged (terms ";
   const struct {
      const char *what;
      std::string bytes;
      std::string fault;
   } cases[] = {
       {"a high bit of the kind flipped", with_int(good, type_at, 1 << 20), "of no known kind"},
       {"a negative kind", with_int(good, type_at, -7), "of no known kind"},
       {"a source term in a run without source variables", with_int(good, type_at, A_EDGE_SOURCE),
        "unknown beyond the run's unknowns"},
       {"unknown above the system's", with_int(good, unknown_at, 6),
        "unknown beyond the run's unknowns"},
       {"unknown a high bit away", with_int(good, unknown_at, 5 | (1 << 24)),
        "unknown beyond the run's unknowns"},
       {"unknown 0", with_int(good, unknown_at, 0), "unknown below 1"},
       {"unknown negative", with_int(good, unknown_at, -5), "unknown below 1"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      const ChildResult child = read_in_child(c.bytes);
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err, damaged + c.fault + "). Job stops. ****\n" +
                               "exception error occured!! no.= 1\n");
   }
}

// Stored maps are written as the file holds them, then mapped.
TEST_F(PotentialsFile, StoredMapsOntoCurrentMaps) {
   const struct {
      std::vector<_VARIABLE> stored, current;
      int                    data_type, result;
      int                    new_position;   // where old[16] lands; -1 none
   } cases[] = {
       {{{1.0, 17, A_EDGE}}, {{-1.0, 4, A_EDGE}, {1.0, 9, A_EDGE}}, 0, 0, 8},
       {{{1.0, 5, PHI_NODE}}, {{1.0, 5, OMEGA_NODE}}, 0, 2, -1},
       {{{1.0, 5, PHI_NODE}}, {{1.0, 5, OMEGA_NODE}}, 2, 0, -1},
   };
   for (const auto &c : cases) {
      _FFILE *file = ffile_create("stored", BINARY_FILE);
      ffile_open(file, "w");
      _POTENTIAL stored = {(int)c.stored.size(), const_cast<_VARIABLE *>(c.stored.data()), 0, 0,
                           nullptr, nullptr};
      output_a_potential(file, &stored);
      output_a_potential(file, &stored);
      output_a_potential(file, nullptr);
      ffile_close(file);
      ffile_open(file, "r");
      initial_solution_type = c.data_type;
      std::vector<double> old_vector(20), new_vector(20, 0.0);
      for (int k = 0; k < 20; k++) old_vector[k] = 100 + k;
      _POTENTIAL current = {(int)c.current.size(), const_cast<_VARIABLE *>(c.current.data()), 0,
                            0, nullptr, nullptr};
      // an entity without a map now: its stored terms are passed over
      EXPECT_EQ(set_new_potential_from_old(file, 1, nullptr, old_vector.data(), 20,
                                           new_vector.data()),
                0);
      EXPECT_EQ(set_new_potential_from_old(file, 1, &current, old_vector.data(), 20,
                                           new_vector.data()),
                c.result);
      if (c.new_position >= 0) {
         EXPECT_EQ(new_vector[c.new_position], 116.0);
      }
      if (c.result == 0) {
         int count = -1;
         blocked_read(&count, 4, 1, file);
         EXPECT_EQ(count, 0);   // the next record is where it should be
      }
      ffile_free(&file);
      initial_solution_type = 0;
   }
}

// The sources, supplies and network of a circuit run beside the cube's
// maps: a COIL series and an ELMCUR source without circuit quantities, a
// MAGNET (no record), a SUFCUR and an MPOTSUF surface; two supplies, one
// voltage-driven; a resistor and a capacitor in a network.
class PotentialsOfSources : public PotentialsFile {
 protected:
   void SetUp() override {
      PotentialsFile::SetUp();
      const int kinds[5] = {COIL_SOURCE, MAGNET_SOURCE, SUFCUR_SOURCE, ELMCUR_SOURCE,
                            MPOTSUF_SOURCE};
      for (int k = 0; k < 5; k++) {
         source[k] = _FIELD_SOURCE{};
         source[k].series_no = 101 + k;
         source[k].source_type = kinds[k];
      }
      coil_parm = _CIRCUIT_PARM{};
      coil_parm.potential = set_variable(nullptr, LOOP_CURRENT, 6, 1.0);
      source[0].circuit_parm = &coil_parm;
      sufcur = {5, set_variable(nullptr, PHI_NODE, 7, 1.0), 1.0, 0};
      mpotsuf = {6, set_variable(nullptr, A_EDGE_GIVEN, 1, 1.0), 0.0, 1};
      source[2].field = &sufcur;
      source[4].field = &mpotsuf;
      field_sources = {5, source, nullptr};
      supply[0] = _POWER_SUPPLY{};
      supply[1] = _POWER_SUPPLY{};
      supply[0].id = 3, supply[0].type = 1;
      supply[0].potential = set_variable(nullptr, LOOP_CURRENT, 8, 1.0);
      supply[1].id = 4;
      circuit = _CIRCUIT{};
      circuit.on = 1, circuit.no_series = 1, circuit.no_power_supplies = 2;
      circuit.power_supplies = supply;
      net.install(9, 10);
      // as a run numbers them: the source unknowns follow the edges' in the
      // system, and the MPOTSUF surface is the one given potential
      no_unknowns = total_no_unknowns = 10;
      no_given_potentials = 1;
   }
   void TearDown() override {
      no_given_potentials = 0;
      field_sources = {0, nullptr, nullptr};
      circuit = _CIRCUIT{};
      network = nullptr;
      PotentialsFile::TearDown();
   }

   _FIELD_SOURCE      source[5];
   _CIRCUIT_PARM      coil_parm;
   _SURFACE_SOURCE    sufcur, mpotsuf;
   _POWER_SUPPLY      supply[2];
   TwoElementNetwork  net;
};

// (kind, index) of every record after the edges and nodes, walked by the
// layout: kind, index, count, count terms of 16 bytes.
std::vector<std::pair<int, int>> records_after_nodes(const std::string &bytes) {
   size_t word = 5;
   std::vector<std::pair<int, int>> records;
   for (;;) {
      const int kind = int_at(bytes, word);
      if (kind == 9) break;
      const int index = int_at(bytes, word + 1), count = int_at(bytes, word + 2);
      if (kind != 0 && kind != 1) records.push_back({kind, index});
      word += 3 + 4 * (size_t)count;
   }
   return records;
}

void expect_one_term(const _POTENTIAL *p, int unknown, int kind, double coefficient) {
   ASSERT_NE(p, nullptr);
   ASSERT_EQ(p->no_variables, 1);
   EXPECT_EQ(p->variables[0].unknown, unknown);
   EXPECT_EQ(p->variables[0].type, kind);
   EXPECT_EQ(p->variables[0].coefficient, coefficient);
}

TEST_F(PotentialsOfSources, RecordsInTheirOrderAndBack) {
   compress_potentials();
   const std::string bytes = potentials();
   // 5 edge maps, the COIL series, the two surfaces, one supply, two
   // element maps and the capacitor: one term each
   EXPECT_EQ(int_at(bytes, 3), 12);
   EXPECT_EQ(int_at(bytes, 4), 12);
   const std::vector<std::pair<int, int>> expected = {
       {4, 101}, {2, 103}, {4, 104}, {11, 105}, {5, 3}, {5, 4}, {6, 10}, {6, 11}, {7, 11}};
   EXPECT_EQ(records_after_nodes(bytes), expected);
   EXPECT_EQ(bytes.size(), 20u + 20u * 12u + 12u * 16u + 9u * 12u + 4u + NO_MATERIALS_RECORD);
   // every map now lives in the compact store, attached where it was
   expect_one_term(coil_parm.potential, 6, LOOP_CURRENT, 1.0);
   expect_one_term(sufcur.potential, 7, PHI_NODE, 1.0);
   expect_one_term(mpotsuf.potential, 1, A_EDGE_GIVEN, 1.0);
   expect_one_term(supply[0].potential, 8, LOOP_CURRENT, 1.0);
   EXPECT_EQ(supply[1].potential, nullptr);
   expect_one_term(net.element[0].potential, 9, LOOP_CURRENT, -1.0);
   expect_one_term(net.element[1].potential, 9, LOOP_CURRENT, 1.0);
   expect_one_term(net.capacitor.potential, 10, CAPACITOR_VOLTAGE, 1.0);
   EXPECT_GE(net.capacitor.potential, potential_pointers);
   EXPECT_LT(net.capacitor.potential, potential_pointers + total_no_potentials);
   compress_potentials();
   EXPECT_EQ(potentials(), bytes);
}

// A record whose entity is missing or of another kind stops the run: the
// lookups with their own messages, a mismatched kind as a damaged table.
TEST_F(PotentialsOfSources, RecordsOfMissingOrMismatchedEntitiesStop) {
   compress_potentials();
   const std::string good = potentials();
   const size_t first_source = 20 + 20 * 12 + 5 * 16;   // the COIL series record
   const size_t sufcur_record = first_source + 12 + 16;
   const size_t first_supply = first_source + 4 * 12 + 3 * 16;
   const size_t capacitor_record = first_supply + 2 * 12 + 16 + 2 * (12 + 16);
   const struct {
      std::string bytes;
      std::string message;
   } cases[] = {
       {with_int(good, first_source + 4, 999), "Field source data series_no 999 is not found.\n"},
       {with_int(good, sufcur_record + 4, 105),
        "****  file potentials is damaged (source record of another source kind)"},
       {with_int(good, first_supply + 4, 7), "Power_supply id_no 7 is not found.\n"},
       {with_int(good, capacitor_record + 4, 12),
        "*** Network element ID=12 cannot be found. Job is stopped.\n"},
       {with_int(good, capacitor_record + 4, 10),
        "****  file potentials is damaged (capacitor record of no capacitor)"},
   };
   ASSERT_EQ(int_at(good, sufcur_record / 4), 2);
   ASSERT_EQ(int_at(good, first_supply / 4), 5);
   ASSERT_EQ(int_at(good, capacitor_record / 4), 7);
   for (const auto &c : cases) {
      SCOPED_TRACE(c.message);
      const ChildResult child = read_in_child(c.bytes);
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find(c.message), std::string::npos) << child.err;
   }
}

}  // namespace

// A table of a large model, read on a team: 200,000 edges with none, one
// or two terms and 40,000 nodes with one (6.7 MB, so the records run over
// the team's first block into its second).
class TeamPotentials : public ::testing::Test {
 protected:
   enum { EDGES = 200000, NODES = 40000 };

   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      saved_threads = numthreads;
      saved_follow = follow_processor_load;
      follow_processor_load = false;
      node.assign(NODES, _NODE{});
      edge.assign(EDGES, _EDGE{});
      edges = edge.data(), no_edges = EDGES;
      nodes = node.data(), no_nodes = NODES;
      for (int k = 0; k < EDGES; k++)
         for (int j = 0; j < k % 3; j++)
            edge[k].potential = put_term_in(
                edge[k].potential, {0.5 + j + 1e-3 * k, 1 + (7 * k + j) % EDGES, A_EDGE}, nullptr,
                nullptr);
      for (int k = 0; k < NODES; k++)
         node[k].potential = set_variable(nullptr, OMEGA_NODE, 1 + (3 * k) % EDGES, -1.0 - k);
      no_unknowns = total_no_unknowns = EDGES;
      no_source_variables = 0;
      calculation = CALCULATION{};
      numthreads = 1;
      compress_potentials();
      good = read_whole_file(dir.file("potentials"));
      one_thread = picture();
   }
   void TearDown() override {
      numthreads = saved_threads;
      follow_processor_load = saved_follow;
      free_potentials();
      free_compact_potentials();
      edges = nullptr, nodes = nullptr, no_edges = no_nodes = 0;
      total_no_unknowns = no_unknowns = 0;
      ffile_close(ffile_check);
      run_directory = "";
   }

   // Every map as its store slot, its first term's slot and its terms.
   std::vector<double> picture() const {
      std::vector<double> lines;
      auto add = [&](const _POTENTIAL *p) {
         if (p == nullptr) return lines.push_back(-1);
         lines.push_back((double)(p - potential_pointers));
         lines.push_back((double)(p->variables - variable_pointers));
         for (int j = 0; j < p->no_variables; j++) {
            const _VARIABLE &v = p->variables[j];
            lines.insert(lines.end(), {v.coefficient, (double)v.unknown, (double)v.type});
         }
      };
      for (int k = 0; k < EDGES; k++) add(edges[k].potential);
      for (int k = 0; k < NODES; k++) add(nodes[k].potential);
      return lines;
   }

   std::vector<double> read_on(int threads, const std::string &bytes,
                               const _KEPT_POTENTIALS *kept = nullptr) {
      write_whole_file(dir.file("potentials"), bytes);
      numthreads = threads;
      _FFILE *file = ffile_create("potentials", BINARY_FILE);
      ffile_open(file, "r");
      if (kept != nullptr) input_kept_potentials(file, kept);
      else input_potentials(file);
      ffile_close(file);
      ffile_free(&file);
      return picture();
   }

   // Where each record starts: the edges', then the nodes'.
   std::vector<size_t> record_starts() const {
      std::vector<size_t> starts;
      for (size_t at = 20; int_at(good, at / 4) != END_RECORD;
           at += 12 + 16 * (size_t)int_at(good, at / 4 + 2))
         starts.push_back(at);
      return starts;
   }

   ScratchDirectory    dir;
   std::vector<_NODE>  node;
   std::vector<_EDGE>  edge;
   std::string         good;
   std::vector<double> one_thread;
   int                 saved_threads = 1;
   bool                saved_follow = true;
};

TEST_F(TeamPotentials, EveryMapComesBackInItsSlotAtAnyTeam) {
   ASSERT_GT(good.size(), 6u << 20);
   for (int threads : {3, 8}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(read_on(threads, good), one_thread);
   }
}

// The table written on a team is the one-thread table, byte for byte: the
// edges' records run over many chunks, the nodes' over a few.
TEST_F(TeamPotentials, TheTableWrittenOnATeamIsTheOneThreadTable) {
   for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(threads);
      numthreads = threads;
      _FFILE *file = ffile_create("written", BINARY_FILE);
      ffile_open(file, "w");
      output_potentials(file);
      ffile_close(file);
      ffile_free(&file);
      // the table alone: the record of no materials that ends the file is not its part
      EXPECT_TRUE(read_whole_file(dir.file("written")) ==
                  good.substr(0, good.size() - NO_MATERIALS_RECORD));
   }
}

// Part of the model held: every fourth edge and every fifth node passed
// over, the rest put in reverse order, the store sized to the held maps.
TEST_F(TeamPotentials, HeldRecordsFillTheKeptStoreAsOneThreadDoes) {
   std::vector<int> edge_map(EDGES), node_map(NODES);
   int maps = 0, terms = 0;
   for (int k = 0; k < EDGES; k++) {
      edge_map[(size_t)k] = k % 4 == 1 ? -1 : EDGES - 1 - k;
      if (edge_map[(size_t)k] >= 0 && k % 3 > 0) maps++, terms += k % 3;
   }
   for (int k = 0; k < NODES; k++) {
      node_map[(size_t)k] = k % 5 == 2 ? -1 : k;
      if (node_map[(size_t)k] >= 0) maps++, terms++;
   }
   const _KEPT_POTENTIALS kept = {edge_map.data(), EDGES, node_map.data(), NODES, maps, terms};
   const std::vector<double> serial = read_on(1, good, &kept);
   EXPECT_EQ(read_on(3, good, &kept), serial);
   EXPECT_EQ(read_on(8, good, &kept), serial);
}

// A record out of order is read, with all after it, by the one-thread
// reader: edge 100,001's record repeated in the place of edge 30,002's, in
// another thread's run (one thread keeps the later map, as it comes last).
TEST_F(TeamPotentials, RecordsOutOfOrderAreReadAsOneThreadReadsThem) {
   const std::vector<size_t> starts = record_starts();
   const size_t early = starts[30002], late = starts[100001], length = 12 + 2 * 16;
   ASSERT_EQ(int_at(good, early / 4 + 2), 2);
   ASSERT_EQ(int_at(good, late / 4 + 2), 2);
   std::string repeated = good;
   repeated.replace(early, length, good, late, length);
   const std::vector<double> serial = read_on(1, repeated);
   EXPECT_NE(serial, one_thread);
   EXPECT_EQ(read_on(3, repeated), serial);
}

// Damage a thread meets stops the run with the one-thread reader's message
// for the earliest damaged record; a record the sizing pass does not take
// (an index out of range, a cut file) is the one-thread reader's to judge.
TEST_F(TeamPotentials, DamageStopsWithTheFirstDamagedRecordsMessage) {
   const std::vector<size_t> starts = record_starts();
   auto term_kind = [&](int record) { return starts[(size_t)record] + 12; };
   auto term_unknown = [&](int record) { return starts[(size_t)record] + 16; };
   const struct {
      const char *name;
      std::vector<std::pair<size_t, int>> changes;
      size_t cut;   // bytes kept; 0 for all
      const char *message;
   } cases[] = {
       {"an unknown beyond the run's, in the second block",
        {{term_unknown(190001), EDGES + 1}}, 0, "terms unknown beyond the run's unknowns"},
       {"an edge's kind, then an earlier edge's unknown",
        {{term_kind(110002), 77}, {term_unknown(20002), 0}}, 0, "terms unknown below 1"},
       {"an edge index beyond the edges",
        {{starts[120000] + 4, EDGES}}, 0,
        "Edge number 200000 in file potentials is greater than no_edges 200000"},
       {"the file cut inside a record of the second block", {}, starts[199999] + 20,
        "potentials is damaged \\("},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      std::string bytes = c.cut > 0 ? good.substr(0, c.cut) : good;
      for (const auto &[offset, value] : c.changes) std::memcpy(&bytes[offset], &value, 4);
      write_whole_file(dir.file("potentials"), bytes);
      EXPECT_EXIT(
          {
             numthreads = 3;
             _FFILE *file = ffile_create("potentials", BINARY_FILE);
             ffile_open(file, "r");
             input_potentials(file);
          },
          ::testing::ExitedWithCode(1), c.message);
   }
}
