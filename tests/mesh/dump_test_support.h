// mesh/dump_test_support.h
// For the tests of "mesh_data" and of the listings that read it back: a
// built model (mesh read, materials bound by hand, topology made), a
// readable picture of every stored field of a model, and the release of a
// model restored from the file.
#ifndef ZENDREL_TESTS_MESH_DUMP_TEST_SUPPORT_H
#define ZENDREL_TESTS_MESH_DUMP_TEST_SUPPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "mesh/mesh_dump.h"
#include "mesh/mesh_test_support.h"
#include "mesh/surface.h"
#include "mesh/topology.h"
#include "utility/blocked_array.h"

class DumpRun : public MeshRun {
 protected:
   void TearDown() override {
      if (restored) release_restored_model();
      MeshRun::TearDown();
   }

   // The meshes of the texts, one per text in a chain, bound to materials of
   // their ids; their topology not yet built.
   template <class MATERIALS>
   _MESHED_MODEL *read_meshes(const std::vector<std::string> &texts, MATERIALS *materials) {
      release_read_model();
      number_of_meshes = (int)texts.size();
      _MESHED_MODEL *set = set_meshed_model();
      _MESHED_MODEL *m = set;
      for (size_t k = 0; k < texts.size(); k++, m = m->next) {
         const std::string name = k == 0 ? "pre_geom" : "mesh" + std::to_string(k);
         write(name, texts[k]);
         _FFILE *file = ffile_create(name.c_str(), TEXT_FILE);
         read_KORVA_geom_data(m, file, 0, 0, v_element_nodes_list);
         ffile_free(&file);
         materials->bind(m);
      }
      return set;
   }

   // The same with their topology built.
   template <class MATERIALS>
   _MESHED_MODEL *build(const std::vector<std::string> &texts, MATERIALS *materials) {
      _MESHED_MODEL *set = read_meshes(texts, materials);
      define_mesh(set);
      return set;
   }

   void write_and_read_back(_MESHED_MODEL *set) {
      output_mesh_file(set);
      input_mesh_file(set);
      restored = true;
   }

   long dump_size() { return (long)read_whole_file(dir.file("mesh_data")).size(); }

   // The reader's allocations: one array per kind over all meshes (held by
   // the first mesh), and per mesh its blocks; the link blocks start at the
   // first node or edge that has links.
   void release_restored_model() {
      _MESHED_MODEL *first = global_model;
      for (_MESHED_MODEL *m = first; m != nullptr; m = m->next) {
         _CYCLIC_LINKS *records = nullptr;
         for (int k = 0; k < m->no_nodes && records == nullptr; k++) records = m->nodes[k].cyclic;
         for (int k = 0; k < m->no_edges && records == nullptr; k++) records = m->edges[k].cyclic;
         if (records != nullptr) {
            FREE(&records->links, "p_cyclic");
            FREE(&records, "p_cyclics");
         }
         FREE(&m->node_pointer_block, "node_pointers");
         FREE(&m->edge_pointer_block, "edge_pointers");
         FREE(&m->center_block, "v_element_centers");
         if (m != first) m->nodes = nullptr, m->v_elements = nullptr, m->input_s_elements = nullptr;
      }
      FREE(&first->edges, "edges");
      FREE(&first->s_elements, "s_elements");
      FREE(&first->gap_elements, "total_gap_elements");
      FREE(&boundary_elements, "boundary_elements");
      no_boundary_elements = 0;
      restored = false;
      release_read_model();   // nodes, volume and read surface elements, names, the set
   }

   bool restored = false;
};

// Every stored field of a model, one line per record; edges are followed
// along their chain before the dump and through the array after it.
inline std::vector<std::string> picture(const _MESHED_MODEL *first, bool edges_chained) {
   std::vector<std::string> lines;
   char text[512];
   auto add = [&](const std::string &line) { lines.push_back(line); };
   for (const _MESHED_MODEL *m = first; m != nullptr; m = m->next) {
      snprintf(text, sizeof text, "mesh %u offsets %d %d range %d %d %d %d", m->mesh_index,
               m->node_no_offset, m->element_no_offset, m->min_node_no, m->max_node_no,
               m->min_element_no, m->max_element_no);
      add(text);
      for (int k = 0; k < m->no_nodes; k++) {
         const _NODE &n = m->nodes[k];
         snprintf(
             text, sizeof text,
             "node %d %.17g %.17g %.17g eps %d %d cnd %d Bn0 %d Ht0 %d bnd %d int %d mesh %d slide %d gap %d %d %d",
             n.number, n.x, n.y, n.z, n.eps, n.eps_extra, n.cnd, n.Bn0, n.Ht0, n.bnd, n.int_code,
             n.mesh_index, n.slide, n.gap, n.gap_rim, n.gap_reserved);
         std::string line = text;
         for (unsigned l = 0; n.cyclic != nullptr && l < n.cyclic->no_links; l++)
            line += " link " + std::to_string(n.cyclic->links[l].partner.node->number) + "/" +
                    std::to_string(n.cyclic->links[l].index) + "/" +
                    std::to_string(n.cyclic->links[l].sign);
         add(line);
      }
      const _EDGE *e = m->edges;
      for (int k = 0; k < m->no_edges; k++) {
         const _EDGE &g = edges_chained ? *e : m->edges[k];
         snprintf(text, sizeof text,
                  "edge %d %d-%d cnd %d Bn0 %d bnd %d int %d total %d tree %d nc %d", g.number,
                  g.start->number, g.end->number, g.cnd, g.Bn0, g.bnd, g.int_code, g.total, g.tree,
                  g.nonconformal_edge);
         std::string line = text;
         for (unsigned l = 0; g.cyclic != nullptr && l < g.cyclic->no_links; l++)
            line += " link " + std::to_string(g.cyclic->links[l].partner.edge->number) + "/" +
                    std::to_string(g.cyclic->links[l].index);
         add(line);
         if (edges_chained) e = e->next;
      }
      for (int k = 0; k < m->no_v_elements; k++) {
         const _V_ELEMENT &v = m->v_elements[k];
         snprintf(
             text, sizeof text,
             "element %d %s mat %d rgn %d if %d volume %.17g centre %.17g %.17g %.17g sliding %d mesh %d dir %llx",
             v.number, v.type->name, v.material->id, v.rgn, v.interface, v.volume, v.center[0],
             v.center[1], v.center[2], v.sliding, v.mesh_index, (unsigned long long)v.directions);
         std::string line = text;
         for (int i = 0; i < v.type->no_nodes; i++)
            line += " n" + std::to_string(v.nodes[i]->number);
         for (int j = 0; v.edges != nullptr && j < v.type->no_edges; j++)
            line += " e" + std::to_string(v.edges[j]->number);
         add(line);
      }
      auto surface = [&](const char *what, const _S_ELEMENT &s) {
         snprintf(text, sizeof text, "%s %d %s property %d material %d dir %x", what, s.number,
                  s.type->name, s.property, material_code_of(&s), s.directions);
         std::string line = text;
         for (int i = 0; i < s.type->no_nodes; i++)
            line += " n" + std::to_string(s.nodes[i]->number);
         for (int j = 0; s.edges != nullptr && j < s.type->no_edges; j++)
            line += " e" + std::to_string(s.edges[j]->number);
         add(line);
      };
      const _S_ELEMENT *s = m->s_elements;
      for (int k = 0; k < m->no_s_elements; k++) {
         surface("generated", edges_chained ? *s : m->s_elements[k]);
         if (edges_chained) s = s->next;
      }
      for (int k = 0; k < m->no_input_s_elements; k++) surface("read", m->input_s_elements[k]);
   }
   return lines;
}

#endif
