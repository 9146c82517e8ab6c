// "mesh_data": what goes in comes back (numbers, coordinates, flags,
// lists, direction bits, materials, centres, volumes, links), the layout
// byte for byte where the format fixes it, several meshes laid end to end,
// the skippers, and the damaged-file stop for every kind of misfit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "mesh/dump_test_support.h"
#include "utility/processor_load.h"
#include "utility/write_behind.h"

using MeshDump = DumpRun;

namespace {

// Offsets of the cube-and-pyramid dump: the headers, then 9 node records of
// 72 bytes, 16 edge records of 44, the hexahedron's record.
enum {
   MESH_HEADER = 32,
   NODES = MESH_HEADER + 80,
   NODE_BYTES = 72,
   EDGES = NODES + 9 * NODE_BYTES,
   EDGE_BYTES = 44,
   HEXAHEDRON = EDGES + 16 * EDGE_BYTES,
};

_S_ELEMENT *pooled_s_element(_NODE *a, _NODE *b, _NODE *c, _NODE *d, int code) {
   _S_ELEMENT *s =
       static_cast<_S_ELEMENT *>(get_element_from_blocked_array(s_elements_block_list, 1));
   s->type = QUAD_N4E4;
   s->nodes = static_cast<_NODE **>(get_element_from_blocked_array(s_element_nodes_list, 4));
   s->nodes[0] = a, s->nodes[1] = b, s->nodes[2] = c, s->nodes[3] = d;
   set_material_code(s, code);
   return s;
}

std::string bytes_of(const std::string &file) { return read_whole_file(file); }

void put_int_at(std::string *bytes, long offset, int32_t v) { memcpy(&(*bytes)[offset], &v, 4); }

int32_t int_at(const std::string &bytes, long offset) {
   int32_t v;
   memcpy(&v, &bytes[offset], 4);
   return v;
}

// One periodic link from edge e to the mesh's first edge, by hand.
void link_to_first_edge(_EDGE *e, const _MESHED_MODEL *m) {
   e->cyclic = static_cast<_CYCLIC_LINKS *>(get_element_from_blocked_array(cyclics_block_list, 1));
   e->cyclic->links =
       static_cast<_CYCLIC_LINK *>(get_element_from_blocked_array(cyclic_block_list, 1));
   e->cyclic->links[0].partner.edge = m->edges;
   e->cyclic->links[0].index = 2;
   e->cyclic->no_links = 1;
}

}   // namespace

TEST_F(MeshDump, RoundTripKeepsEveryStoredField) {
   TestMaterials materials({true, false});
   _MESHED_MODEL *m = build({CUBE_AND_PYRAMID}, &materials);
   // Fields the topology leaves clear, set by hand so that each travels.
   m->nodes[1].Bn0 = m->nodes[2].Ht0 = m->nodes[3].bnd = m->nodes[4].gap = 1;
   m->nodes[5].gap_rim = m->nodes[6].gap_reserved = 1;
   m->nodes[7].int_code = 3;
   _CYCLIC condition = {};
   condition.index = 2;
   add_cyclic_node(&m->nodes[0], &m->nodes[8], &condition, 1);
   add_cyclic_node(&m->nodes[8], &m->nodes[0], &condition, 0);
   _EDGE *e = m->edges;
   e->Bn0 = e->bnd = e->tree = 1;
   e->next->int_code = 2;
   e->next->nonconformal_edge = 1;
   e->cyclic = static_cast<_CYCLIC_LINKS *>(get_element_from_blocked_array(cyclics_block_list, 1));
   e->cyclic->links =
       static_cast<_CYCLIC_LINK *>(get_element_from_blocked_array(cyclic_block_list, 1));
   e->cyclic->links[0].partner.edge = e->next->next;
   e->cyclic->links[0].index = 1;
   e->cyclic->no_links = 1;
   m->v_elements[0].volume = 1.0e-6;
   m->v_elements[1].volume = 1.0e-6 / 6;
   m->v_elements[1].rgn = 2;
   m->v_elements[1].interface = 1;
   // Two generated elements on the cube's sides, chained as the surfaces
   // leave them, and one far-boundary element.
   _S_ELEMENT *g1 = pooled_s_element(&m->nodes[0], &m->nodes[1], &m->nodes[5], &m->nodes[4], 2);
   _S_ELEMENT *g2 = pooled_s_element(&m->nodes[1], &m->nodes[2], &m->nodes[6], &m->nodes[5], 3);
   g1->number = 11, g2->number = 12;
   g1->next = g2;
   m->s_elements = g1;
   m->no_s_elements = 2;
   _S_ELEMENT *far = pooled_s_element(&m->nodes[3], &m->nodes[0], &m->nodes[4], &m->nodes[7], 21);
   far->number = 31;
   boundary_elements = far;
   no_boundary_elements = 1;

   std::vector<std::string> before = picture(m, true);
   for (std::string &line : before)
      if (line.compare(0, 9, "generated") == 0)
         line.replace(line.find("property 0"), 10, "property 1");
   write_and_read_back(m);
   EXPECT_EQ(picture(global_model, false), before);
   EXPECT_EQ(m->v_elements[0].material, &materials.records[0]);
   EXPECT_EQ(m->s_elements[0].number, 11);
   EXPECT_EQ(m->s_elements[1].property, S_GENERATED);
   ASSERT_EQ(no_boundary_elements, 1);
   EXPECT_EQ(boundary_elements[0].number, 31);
   EXPECT_EQ(boundary_elements[0].nodes[0]->number, 4);
   EXPECT_EQ(boundary_elements[0].next, nullptr);
   EXPECT_EQ(no_nodes, 9);
   EXPECT_EQ(no_edges, 16);
   EXPECT_EQ(nodes, m->nodes);
}

TEST_F(MeshDump, SizesFollowTheLayout) {
   static const struct {
      const char *what;
      std::string text;
      int high_frequency;
      long size;
   } cases[] = {
       {"cube and pyramid", CUBE_AND_PYRAMID, 0, 1800},
       {"hexahedron alone", hexahedron_only(), 0, 1372},
       {"displacement currents", CUBE_AND_PYRAMID, 1, 1800 + 9 * 8},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      TestMaterials materials({false});
      calculation.AC = c.high_frequency;
      calculation.high_frequency = c.high_frequency;
      _MESHED_MODEL *m = build({c.text}, &materials);
      write_and_read_back(m);
      EXPECT_EQ(dump_size(), c.size);
      release_restored_model();
   }
}

TEST_F(MeshDump, PermittivityMarksTravelInDisplacementRuns) {
   TestMaterials materials({false}, {true});
   calculation.AC = calculation.high_frequency = 1;
   _MESHED_MODEL *m = build({hexahedron_only()}, &materials);
   m->nodes[2].eps_extra = 1;
   const std::vector<std::string> before = picture(m, true);
   write_and_read_back(m);
   EXPECT_EQ(picture(global_model, false), before);
   EXPECT_EQ(m->nodes[0].eps, 1);
   EXPECT_EQ(m->nodes[2].eps_extra, 1);
}

// The file a pass writes beside its element matrices, the element records
// handed in pieces after the nodes and edges and before the surfaces, is
// the file written whole, and reads back the same. The generated surface
// elements and the far boundary ride along, since they follow the pieces.
TEST_F(MeshDump, WrittenBesideTheElementPassItIsTheWholeFile) {
   TestMaterials materials({true, false});
   auto model = [&] {
      _MESHED_MODEL *m = build({CUBE_AND_PYRAMID}, &materials);
      m->v_elements[0].volume = 1.0e-6;
      m->v_elements[1].volume = 1.0e-6 / 6;
      m->s_elements = pooled_s_element(&m->nodes[0], &m->nodes[1], &m->nodes[5], &m->nodes[4], 2);
      m->s_elements->number = 11;
      m->no_s_elements = 1;
      boundary_elements =
          pooled_s_element(&m->nodes[3], &m->nodes[0], &m->nodes[4], &m->nodes[7], 21);
      boundary_elements->number = 31;
      no_boundary_elements = 1;
      return m;
   };
   output_mesh_file(model());
   const std::string whole = bytes_of(dir.file("mesh_data"));

   _MESHED_MODEL *m = model();
   std::vector<std::string> before = picture(m, true);
   for (std::string &line : before)
      if (line.compare(0, 9, "generated") == 0)
         line.replace(line.find("property 0"), 10, "property 1");
   begin_mesh_file(m);
   std::vector<char> piece;
   for (long first : {0, 1}) {
      format_v_element_records(m, first, 1, &piece);
      hand_mesh_file_records(&piece);
   }
   finish_mesh_file(m);
   EXPECT_TRUE(bytes_of(dir.file("mesh_data")) == whole);
   input_mesh_file(m);
   restored = true;
   EXPECT_EQ(picture(global_model, false), before);
}

TEST_F(MeshDump, LinkCodesAndGapNodePartners) {
   TestMaterials materials({false});
   _MESHED_MODEL *m = build({hexahedron_only()}, &materials);
   m->new_gap_nodes = static_cast<_NODE *>(CALLOC(1, sizeof(_NODE), "new_gap_nodes"));
   m->new_gap_nodes[0].number = 100;
   m->no_coincident_nodes = 1;
   _CYCLIC condition = {};
   condition.index = 2;
   add_cyclic_node(&m->nodes[7], &m->nodes[2], &condition, 1);
   add_cyclic_node(&m->nodes[7 - 1], &m->new_gap_nodes[0], &condition, 0);
   output_mesh_file(m);
   const std::string bytes = bytes_of(dir.file("mesh_data"));
   // Node 7 (position 6) and node 8 (position 7) follow six plain records.
   const long seventh = NODES + 6 * NODE_BYTES;
   EXPECT_EQ(int_at(bytes, seventh + 68), 1);
   EXPECT_EQ(int_at(bytes, seventh + 72), 8 + 1 + 0);   // no_nodes + 1 + gap position
   EXPECT_EQ(int_at(bytes, seventh + 76), -3);          // sign 0, index 2
   const long eighth = seventh + NODE_BYTES + 8;
   EXPECT_EQ(int_at(bytes, eighth), 8);
   EXPECT_EQ(int_at(bytes, eighth + 72), 3);   // node 3
   EXPECT_EQ(int_at(bytes, eighth + 76), 3);   // sign 1, index 2
   EXPECT_EQ(int_at(bytes, 0), 9);             // the gap node is a node record
   input_mesh_file(m);
   restored = true;
   ASSERT_EQ(m->no_nodes, 9);
   EXPECT_EQ(m->nodes[8].number, 100);
   EXPECT_EQ(get_cyclic_node(&m->nodes[6], 2, 0), &m->nodes[8]);
   EXPECT_EQ(get_cyclic_node(&m->nodes[7], 2, 1), &m->nodes[2]);
}

TEST_F(MeshDump, MeshesLieEndToEnd) {
   TestMaterials materials({false, false});
   std::string second = hexahedron_only();
   second.replace(second.find("308       1"), 11, "308       2");
   _MESHED_MODEL *set = build({CUBE_AND_PYRAMID, second}, &materials);
   const std::vector<std::string> before = picture(set, true);
   write_and_read_back(set);
   EXPECT_EQ(picture(global_model, false), before);
   const _MESHED_MODEL *a = set, *b = set->next;
   EXPECT_EQ(b->nodes, a->nodes + 9);
   EXPECT_EQ(b->edges, a->edges + 16);
   EXPECT_EQ(b->v_elements, a->v_elements + 2);
   EXPECT_EQ(no_nodes, 17);
   EXPECT_EQ(no_edges, 28);
   EXPECT_EQ(no_v_elements, 3);
   EXPECT_EQ(no_input_s_elements, 1);
   EXPECT_EQ(nodes, a->nodes);
   const _V_ELEMENT &e = b->v_elements[0];
   for (int i = 0; i < 8; i++) EXPECT_EQ(e.nodes[i], b->nodes + i);
   EXPECT_EQ(e.edges[0], b->edges + 11);
   EXPECT_EQ(e.mesh_index, 1u);
   EXPECT_EQ(e.material, &materials.records[1]);
}

TEST_F(MeshDump, SkippersPassOverTheirRecords) {
   static const struct {
      int displacement;
      long node_record;
   } cases[] = {{0, 68 + 4 + 16}, {1, 76 + 4 + 16}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.displacement);
      TestMaterials materials({false});
      calculation.AC = calculation.high_frequency = c.displacement;
      _MESHED_MODEL *m = build({CUBE_AND_PYRAMID}, &materials);
      _CYCLIC conditions[2] = {};
      conditions[1].index = 1;
      add_cyclic_node(&m->nodes[0], &m->nodes[1], &conditions[0], 1);
      add_cyclic_node(&m->nodes[0], &m->nodes[2], &conditions[1], 1);
      output_mesh_file(m);
      release_read_model();
      FILE *stream = ffile_open(ffile_mesh_data, "r");
      fseek(stream, NODES, SEEK_SET);
      skip_a_node(ffile_mesh_data);
      EXPECT_EQ(ftell(stream), NODES + c.node_record);
      for (int k = 1; k < 9; k++) skip_a_node(ffile_mesh_data);
      const long edges_at = ftell(stream);
      skip_an_edge(ffile_mesh_data);
      EXPECT_EQ(ftell(stream), edges_at + EDGE_BYTES);
      for (int k = 1; k < 16; k++) skip_an_edge(ffile_mesh_data);
      fseek(stream, 152 + 124, SEEK_CUR);   // the two volume elements
      skip_s_element(ffile_mesh_data);
      EXPECT_EQ(ftell(stream), edges_at + 16 * EDGE_BYTES + 152 + 124 + 56);
      ffile_close(ffile_mesh_data);
   }
}

// ---- damaged files ----------------------------------------------------------------

class DamagedDump : public DumpRun {
 protected:
   // The cube and pyramid written once; each case reads a changed copy.
   void SetUp() override {
      DumpRun::SetUp();
      materials = new TestMaterials({false});
      output_mesh_file(build({CUBE_AND_PYRAMID}, materials));
      release_read_model();
      good = bytes_of(dir.file("mesh_data"));
      // Empty pools keep each reading child small.
      free_mesh_pools();
      create_mesh_pools();
   }
   void TearDown() override {
      delete materials;
      DumpRun::TearDown();
   }
   ChildResult read_back(const std::string &bytes, int no_meshes = 1) {
      write("mesh_data", bytes);
      return run_in_child([&] {
         number_of_meshes = no_meshes;
         input_mesh_file(set_meshed_model());
      });
   }
   TestMaterials *materials = nullptr;
   std::string good;
};

static std::string damaged(const std::string &reason) {
   return "****  file mesh_data is damaged (" + reason +
          "). Job stops. ****\n"
          "exception error occured!! no.= 1\n";
}

TEST_F(DamagedDump, TruncatedFiles) {
   for (long length : {0L, 3L, 31L, 40L, (long)NODES, (long)EDGES + 10, (long)HEXAHEDRON, 1799L}) {
      SCOPED_TRACE(length);
      const ChildResult child = read_back(good.substr(0, (size_t)length));
      EXPECT_EQ(child.status, 1);
      if (length >= 32)
         EXPECT_EQ(child.err.compare(0, 33, "****  file mesh_data is damaged ("), 0) << child.err;
      else
         EXPECT_EQ(child.err, damaged("it ends early"));
   }
   EXPECT_EQ(read_back(good.substr(0, 1799)).err, damaged("it ends early"));
}

TEST_F(DamagedDump, ChangedValues) {
   static const struct {
      long offset;
      int32_t value;
      const char *reason;
   } cases[] = {
       {0, 10, "its mesh counts do not add up to its header"},
       {0, 1000000, "its counts do not fit its length"},
       {4, -1, "a count of its header is negative"},
       {MESH_HEADER + 6 * 4, 3, "it was written for another material table"},
       {MESH_HEADER + 16 * 4, 10, "the node lists overrun their block"},
       {MESH_HEADER + 17 * 4, 100000, "its counts do not fit its length"},
       {MESH_HEADER + 15 * 4, 10, "a mesh count is out of range"},
       {NODES + 28, 2, "a flag is not 0 or 1"},   // cnd of node 1
       {NODES + 44, 4, "an interface code is out of range"},
       {NODES + 48, 8, "a mesh index is out of range"},
       {NODES + 52, 1, "a sliding face number is out of range"},
       {NODES + 68, 4, "a node or edge has more than three periodic links"},
       {EDGES, 17, "an edge number is out of range"},
       {EDGES, 2, "its edges are out of order"},
       {EDGES + 4, 9, "a node position is out of range"},
       {EDGES + 8, -1, "a node position is out of range"},
       {EDGES + 36, 4, "a node or edge has more than three periodic links"},
       {EDGES + 40, 5, "a flag is not 0 or 1"},   // nonconformal_edge
       {HEXAHEDRON + 4, 99, "an element kind is unknown"},
       {HEXAHEDRON + 8, 9, "a node position is out of range"},
       {HEXAHEDRON + 40, 2, "a flag is not 0 or 1"},   // the has-edges word
       {HEXAHEDRON + 44, 0, "an edge number is out of range"},
       {HEXAHEDRON + 100, 1, "a material position is out of range"},
       {HEXAHEDRON + 104, 4, "a region code is out of range"},
       {1800 - 4 - 56 + 4, 3, "a surface property is unknown"},
       {1800 - 4 - 56 + 12, 77, "a surface element kind is unknown"},
       {1800 - 4, 1, "its counts do not fit its length"},   // a boundary element announced
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.reason);
      std::string bytes = good;
      put_int_at(&bytes, c.offset, c.value);
      const ChildResult child = read_back(bytes);
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err, damaged(c.reason));
   }
}

TEST_F(DamagedDump, SurfaceMaterialPositionIsHeldAgainstItsTable) {
   std::string bytes = good;
   put_int_at(&bytes, 1800 - 4 - 56 + 4, S_IMPEDANCE);   // the quadrilateral
   EXPECT_EQ(read_back(bytes).err, damaged("a surface material position is out of range"));
}

TEST_F(DamagedDump, TrailingBytesAndOtherMeshCounts) {
   EXPECT_EQ(read_back(good + std::string(4, '\0')).err,
             damaged("it goes on after its last section"));
   EXPECT_EQ(read_back(good, 2).err, damaged("it ends early"));
   EXPECT_EQ(read_back(good).status, 0);
}

TEST_F(DamagedDump, DisplacementCurrentsOfAnotherRun) {
   write("mesh_data", good);
   const ChildResult child = run_in_child([&] {
      calculation.AC = calculation.high_frequency = 1;   // expects 8 more bytes per node
      input_mesh_file(set_meshed_model());
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err.compare(0, 33, "****  file mesh_data is damaged ("), 0) << child.err;
}

TEST_F(MeshDump, TwoMeshesReadAsOneAreDamaged) {
   TestMaterials materials({false});
   output_mesh_file(build({hexahedron_only(), hexahedron_only()}, &materials));
   release_read_model();
   const ChildResult child = run_in_child([&] {
      number_of_meshes = 1;
      input_mesh_file(set_meshed_model());
   });
   EXPECT_EQ(child.err, damaged("its mesh counts do not add up to its header"));
}

// ---- sections read on a team -------------------------------------------------------------

// A block of 16^3 hexahedra with links on its last nodes and edges: its
// node and edge sections lie in the dump's first block of reading, its
// element section mostly in the second, so the team reads whole runs of
// records, and the calling thread the few at the first block's end and
// the one that block cuts.
class TeamDump : public DumpRun {
 protected:
   enum { CELLS = 16, HEXAHEDRON_BYTES = 152, MATERIAL_AT = 100, REGION_AT = 104 };

   void SetUp() override {
      DumpRun::SetUp();
      saved_threads = numthreads;
      saved_follow = follow_processor_load;
      follow_processor_load = false;
      materials = new TestMaterials({false, true});
      _MESHED_MODEL *m = build({hexahedron_block(CELLS)}, materials);
      for (int k = 0; k < m->no_v_elements; k++) {
         m->v_elements[k].rgn = (unsigned char)(k % 4);
         m->v_elements[k].interface = (unsigned char)(k % 3 == 0);
         m->v_elements[k].volume = 1.0 + k;
         m->v_elements[k].material = &materials->records[(size_t)(k % 2)];
      }
      for (int k = 0; k < m->no_nodes; k++) m->nodes[k].bnd = (unsigned char)(k % 2);
      _CYCLIC condition = {};
      condition.index = 1;
      const int last = m->no_nodes - 1;
      add_cyclic_node(&m->nodes[last], &m->nodes[0], &condition, 1);
      add_cyclic_node(&m->nodes[last - 1], &m->nodes[1], &condition, 0);
      _EDGE *e = m->edges;
      while (e->next != nullptr) e = e->next;
      link_to_first_edge(e, m);
      written = picture(m, true);
      no_nodes_written = m->no_nodes;
      no_edges_written = m->no_edges;
      numthreads = 1;
      output_mesh_file(m);
      release_read_model();
      good = read_whole_file(dir.file("mesh_data"));
   }
   void TearDown() override {
      numthreads = saved_threads;
      follow_processor_load = saved_follow;
      delete materials;
      DumpRun::TearDown();
   }

   std::vector<std::string> read_on(int threads) {
      numthreads = threads;
      input_mesh_file(set_meshed_model());
      restored = true;
      std::vector<std::string> lines = picture(global_model, false);
      release_restored_model();
      return lines;
   }

   // Where element k's record starts: after the headers, the nodes (the
   // last two with one link each) and the edges (the last with one).
   long hexahedron_at(int k) const {
      return 32 + 80 + 72L * no_nodes_written + 16 + 44L * no_edges_written + 8 +
             (long)HEXAHEDRON_BYTES * k;
   }

   TestMaterials           *materials = nullptr;
   std::vector<std::string> written;
   std::string              good;
   int no_nodes_written = 0, no_edges_written = 0, saved_threads = 1;
   bool saved_follow = true;
};

TEST_F(TeamDump, EveryFieldComesBackAtAnyTeam) {
   // the layout as the offsets assume it: the boundary count ends the file
   ASSERT_EQ(hexahedron_at(CELLS * CELLS * CELLS), (long)good.size() - 4);
   for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(read_on(threads), written);
   }
}

// Damage in a record that a thread of the team reads stops the run with the
// message one thread gives: of the earliest damaged record when several
// are; a record the sizing pass cannot size is left to the calling thread.
TEST_F(TeamDump, DamageOnTheTeamStopsWithTheFirstRecordsMessage) {
   const int elements = CELLS * CELLS * CELLS;
   const long node_cnd = 32 + 80 + 72L * 2000 + 28;
   const long edge_number = 32 + 80 + 72L * no_nodes_written + 16 + 44L * 7000;
   const struct {
      const char *name;
      std::vector<std::pair<long, int32_t>> changes;
      const char *reason;
   } cases[] = {
       {"a node's flag", {{node_cnd, 2}}, "a flag is not 0 or 1"},
       {"an edge's number", {{edge_number, 3}}, "its edges are out of order"},
       {"an element's material", {{hexahedron_at(elements * 3 / 5) + MATERIAL_AT, 2}},
        "a material position is out of range"},
       {"two elements, the region first",
        {{hexahedron_at(elements * 4 / 5) + MATERIAL_AT, 2},
         {hexahedron_at(elements * 3 / 10) + REGION_AT, 4}},
        "a region code is out of range"},
       {"an element's kind", {{hexahedron_at(elements / 2) + 4, 99}}, "an element kind is unknown"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      std::string bytes = good;
      for (const auto &[offset, value] : c.changes) put_int_at(&bytes, offset, value);
      write("mesh_data", bytes);
      EXPECT_EXIT(
          {
             numthreads = 3;
             input_mesh_file(set_meshed_model());
          },
          ::testing::ExitedWithCode(1),
          std::string("mesh_data is damaged \\(") + c.reason + "\\)");
   }
}

// ---- sections written on a team -----------------------------------------------------------

// A mesh whose node, edge and element sections each run to several chunks
// of records, with links on nodes and an edge of later chunks: built,
// counted and formatted on a team, and handed to a writer behind or
// written by the caller, the file is the one one thread writes.
TEST_F(MeshDump, SectionsWrittenOnATeamAreTheOneThreadFile) {
   const int saved_threads = numthreads, saved_run_threads = run_threads();
   const bool saved_follow = follow_processor_load;
   follow_processor_load = false;
   TestMaterials materials({false, true});
   const struct {
      int  threads;
      bool behind;
   } cases[] = {{1, false}, {3, false}, {3, true}, {8, true}};
   std::string one;
   for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(c.threads) + (c.behind ? " behind" : ""));
      // Built on the team too: its edges then lie in one block.
      numthreads = c.threads;
      _MESHED_MODEL *m = build({hexahedron_block(28)}, &materials);
      ASSERT_GE(m->no_nodes, 2 * 8192);
      ASSERT_GE(m->no_v_elements, 2 * 8192);
      for (int k = 0; k < m->no_v_elements; k++)
         m->v_elements[k].material = &materials.records[(size_t)(k % 2)];
      _CYCLIC condition = {};
      condition.index = 1;
      add_cyclic_node(&m->nodes[m->no_nodes - 1], &m->nodes[0], &condition, 1);
      add_cyclic_node(&m->nodes[9000], &m->nodes[1], &condition, 0);
      _EDGE *e = m->edges;
      for (int k = 0; k < 3 * 8192 + 5; k++) e = e->next;
      link_to_first_edge(e, m);
      numthreads = c.threads;
      set_run_threads(c.behind ? c.threads : 1);
      output_mesh_file(m);
      wait_for_all_writers();
      const std::string bytes = read_whole_file(dir.file("mesh_data"));
      if (c.threads == 1) one = bytes;
      else EXPECT_TRUE(bytes == one);
   }
   numthreads = saved_threads;
   set_run_threads(saved_run_threads);
   follow_processor_load = saved_follow;
}
