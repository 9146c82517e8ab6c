// output/mesh_listing.cpp
// Mesh tables of the printed listing and the total/reduced interface file.
// Both read the model as the mesh dump restored it: arrays, one slice per
// mesh. The listing's texts and column widths are fixed, so the tables of
// two runs compare line by line.
#include "output/mesh_listing.h"

#include <cstdio>
#include <map>

#include "element/element.h"
#include "io/ZDLHDF5.h"
#include "io/file_type.h"
#include "material/material.h"
#include "mesh/surface.h"
#include "model/meshed_model.h"
#include "output/post_file.h"
#include "output/print_summary.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

// Prints each mesh of a linked list as tables in the run's listing, and writes the meshes'
// generated surface elements, with the coils' display elements, to a post file of their own. The
// listing side goes through one stream and shares its title frame, its partner columns and its
// signed edge numbers between the tables. The post file side walks the list twice: the first pass
// only counts, because some formats need the totals before the first node, and the second writes.
// Both passes use the same node marking, so the announced and the written nodes agree.
enum { FEMAP_FORMAT = 5, MERIX_FORMAT = 6, T_R_INTERFACE_FILE = 2 };

static FILE *listing() { return ffile_print_out->stream; }

// Leaves the line open, so the caller writes the newline that ends the row.
static void stars(FILE *out) {
   for (int k = 0; k < 97; k++) fputc('*', out);
}

// Stars, frame, title, frame, stars and an empty line; the node table has a
// second line of its own.
static void framed_title(FILE *out, const char *second_line, const char *title) {
   static const char frame[] =
       "*                                                                                               *\n";
   stars(out);
   fputc('\n', out);
   // A line passed in replaces only the upper frame line; the one below the title stays the plain
   // frame.
   fputs(second_line != nullptr ? second_line : frame, out);
   // fputs adds no newline, so the title has to bring its own.
   fputs(title, out);
   fputs(frame, out);
   stars(out);
   fputs("\n\n", out);
}

// Ends a table row with the numbers of the cyclic partners, or a dash where there is no link
// record. The caller still ends the line. of_edges must fit the kind of record the links belong
// to, as nothing here checks which partner pointer is meant.
static void print_links(FILE *out, const _CYCLIC_LINKS *cyclic, bool of_edges) {
   if (cyclic == nullptr) {
      fputs("        - ", out);
      return;
   }
   for (unsigned k = 0; k < cyclic->no_links; k++)
      fprintf(
          out, "        %d",
          of_edges ? cyclic->links[k].partner.edge->number : cyclic->links[k].partner.node->number);
}

void print_nodes(const _MESHED_MODEL *model) {
   FILE *out = listing();
   char title[128];
   // snprintf cuts an overlong title instead of overrunning the buffer, but a cut title would lose
   // its closing newline, so a longer text needs a larger buffer.
   snprintf(title, sizeof title,
            "*\t\t\t   NODE\t\tnumber of nodes = %6d                                *\n",
            model->no_nodes);
   framed_title(out,
                "* \t\t                                                         \t\t        *\n",
                title);
   fputs(
       "                                                           on   on   on   on   on \n"
       "        No.         X (m)         Y (m)         Z (m)      cnd  Bn0  Ht0  bnd  int related\n",
       out);
   for (int k = 0; k < model->no_nodes; k++) {
      const _NODE &n = model->nodes[k];
      fprintf(out, "    %6d:  %12.5e  %12.5e  %12.5e       %d    %d    %d    %d    %d", n.number,
              n.x, n.y, n.z, n.cnd, n.Bn0, n.Ht0, n.bnd, n.int_code);
      // false takes the partners as nodes; the flags before it stay on the same line because the
      // row is only ended afterwards.
      print_links(out, n.cyclic, false);
      fputc('\n', out);
   }
   fputs("\n\n", out);
}

static void print_node_connections(FILE *out, const _MESHED_MODEL *model) {
   fputs(
       "                          ---------- Node connection table ---------- \n\n"
       "       No.       1       2       3       4       5       6       7       8       9      10 \n"
       "                11      12      13      14      15      16      17      18      19      20 \n\n",
       out);
   for (int k = 0; k < model->no_v_elements; k++) {
      const _V_ELEMENT &e = model->v_elements[k];
      fprintf(out, "   %6d:", e.number);
      for (int i = 0; i < e.type->no_nodes; i++) {
         // Ten numbers fill a row, and the indent is as wide as the element number with its colon,
         // so the second row stays in the columns. An element of 15 nodes gives rows of 10 and 5;
         // one of exactly 10 gets no second row.
         if (i == 10) fputs("\n          ", out);
         fprintf(out, "  %6d", e.nodes[i]->number);
      }
      fputc('\n', out);
   }
}

// Puts the direction into the sign: edge 37 is listed as 37 when the direction is nonzero and as
// -37 when it is zero.
static int signed_edge_number(const _EDGE *edge, int direction) {
   return direction ? edge->number : -edge->number;
}

static void print_edge_connections(FILE *out, const _MESHED_MODEL *model) {
   fputs(
       "\n                          ---------- Edge connection table ---------- \n\n"
       "       No.      1      2      3      4      5      6      7      8      9     10     11     12 \n"
       "               13     14     15     16     17     18     19     20     21     22     23     24 \n"
       "               25     26     27     28     29     30     31     32     33     34     35     36 \n\n",
       out);
   for (int k = 0; k < model->no_v_elements; k++) {
      const _V_ELEMENT &e = model->v_elements[k];
      // Skipped before the element number is printed, so an element without edges leaves no row at
      // all and this table can be shorter than the node table.
      if (e.edges == nullptr) continue;
      fprintf(out, "   %6d:", e.number);
      for (int j = 0; j < e.type->no_edges; j++) {
         // Breaks after 12 and after 24 edges, matching the three heading rows that reach up to
         // 36.
         if (j == 12 || j == 24) fputs("\n          ", out);
         fprintf(out, "  %5d", signed_edge_number(e.edges[j], edge_direction(&e, j)));
      }
      fputc('\n', out);
   }
   fputs("\n\n", out);
}

void print_v_elements(const _MESHED_MODEL *model) {
   FILE *out = listing();
   char title[128];
   snprintf(
       title, sizeof title,
       "*                        Volume elements        no_v_elements = %5d                           *\n",
       model->no_v_elements);
   framed_title(out, nullptr, title);
   fputs(
       "                        rgn    mat                       Center \n"
       "       No.      Type    No.    No.        X (m)          Y (m)          Z (m)    Volume(m**3)\n",
       out);
   for (int k = 0; k < model->no_v_elements; k++) {
      const _V_ELEMENT &e = model->v_elements[k];
      // The material is read without a test, so each volume element must have one assigned before
      // the listing is printed.
      fprintf(out, "   %6d:       %s     %2d     %2d     %12.5e   %12.5e   %12.5e   %12.5e\n",
              e.number, get_v_element_type_short_name(e.type), e.rgn, e.material->id, e.center[0],
              e.center[1], e.center[2], e.volume);
   }
   fputs("\n\n", out);
   print_node_connections(out, model);
   print_edge_connections(out, model);
   fflush(out);
}

void print_edges(const _MESHED_MODEL *model) {
   FILE *out = listing();
   char title[128];
   snprintf(
       title, sizeof title,
       "*                              Edges        no_edges = %5d                                    *\n",
       model->no_edges);
   framed_title(out, nullptr, title);
   fputs(
       "               Start        End      on      on      on      on     on     on\n"
       "      No.      node         nod      cnd     Bn0     bnd     int    slide  total    tree      related \n",
       out);
   for (int k = 0; k < model->no_edges; k++) {
      const _EDGE &e = model->edges[k];
      fprintf(
          out,
          "   %5d:     %6d     %6d       %d       %d       %d       %d       %d       %d       %d",
          e.number, e.start->number, e.end->number, e.cnd, e.Bn0, e.bnd, e.int_code, e.slide,
          e.total, e.tree);
      print_links(out, e.cyclic, true);
      fputc('\n', out);
   }
   fputs("\n\n", out);
}

// Types are told apart by the address of their descriptor. A type not named here gets an empty
// label, which moves its node numbers ten characters to the left.
static const char *type_label(const _S_ELEMENT_TYPE *kind) {
   if (kind == QUAD_N4E4) return "       LQ ";
   if (kind == QUAD_N8E10) return "       QQ ";
   if (kind == TRIANGLE_N3E3) return "       LP ";
   return "";
}

// The two connection tables of the listed surface elements, in the order
// the caller's iteration gives.
template <typename EACH>
static void print_s_element_tables(FILE *out, EACH each) {
   fputs(
       "                          ---------- Node connection table ---------- \n\n"
       "       No.      Type       1       2       3       4       5       6       7       8 \n",
       out);
   // The iteration runs twice, once for each table, so the callable passed in must be repeatable
   // and give the same order both times.
   each([out](const _S_ELEMENT &s) {
      fprintf(out, "   %6d:%s", s.number, type_label(s.type));
      for (int i = 0; i < s.type->no_nodes; i++) fprintf(out, "  %6d", s.nodes[i]->number);
      fputc('\n', out);
   });
   fputs(
       "\n                          ---------- Edge connection table ---------- \n\n"
       "       No.       1       2       3       4       5       6       7       8       9      10 \n",
       out);
   each([out](const _S_ELEMENT &s) {
      // Leaves only this visit, as a continue would in a plain loop; the elements after it are
      // still listed.
      if (s.edges == nullptr) return;
      fprintf(out, "   %6d:", s.number);
      for (int j = 0; j < s.type->no_edges; j++)
         fprintf(out, "   %5d", signed_edge_number(s.edges[j], edge_direction(&s, j)));
      fputc('\n', out);
   });
   fputs("\n\n", out);
}

void print_s_elements(const _MESHED_MODEL *model) {
   FILE *out = listing();
   char title[128];
   snprintf(
       title, sizeof title,
       "*                        Surface elements (Total Reduce Boundary )       no_s_elements = %5d  *\n",
       model->no_s_elements);
   framed_title(out, nullptr, title);
   print_s_element_tables(out, [model](auto visit) {
      // Runs from the last element down to the first, so three elements come out as 2, 1, 0 by
      // index. Turning it round would reorder the listing and spoil comparison with earlier runs.
      for (int k = model->no_s_elements - 1; k >= 0; k--) visit(model->s_elements[k]);
   });
   // The count is a global and not a member of the model, while the rows below are picked by
   // property from this model's own input elements, in ascending order.
   if (no_impedance_elements != 0) {
      snprintf(
          title, sizeof title,
          "*                    Surface elements (Impedance Boundary )   no_impedance_elements = %5d     *\n",
          no_impedance_elements);
      framed_title(out, nullptr, title);
      print_s_element_tables(out, [model](auto visit) {
         for (int k = 0; k < model->no_input_s_elements; k++)
            if (model->input_s_elements[k].property == S_IMPEDANCE)
               visit(model->input_s_elements[k]);
      });
   }
   fputs("\n\n", out);
}

void print_mesh_data(_MESHED_MODEL *first) {
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next) {
      print_summary(m);
      // Goes on to the next mesh instead of returning, so with the switch off the remaining meshes
      // still get their summaries.
      if (print_out.MESH == 0) continue;
      print_mat_properties();
      print_nodes(m);
      print_v_elements(m);
      print_edges(m);
      print_s_elements(m);
      // Flushed after each mesh, so its tables have left the buffer before the next one starts.
      fflush(listing());
   }
}

// ---- the interface surface file ---------------------------------------------------

// Marks the nodes of the mesh's generated surface elements; returns how many.
static int mark_interface_nodes(const _MESHED_MODEL *m, int *marks) {
   // marks needs one entry per node of this mesh, all zero on entry, since only ones are written
   // here. The index is the node's distance from the start of the mesh's array, so the elements
   // must point into that same array.
   for (int k = 0; k < m->no_s_elements; k++) {
      const _S_ELEMENT &s = m->s_elements[k];
      for (int i = 0; i < s.type->no_nodes; i++) marks[s.nodes[i] - m->nodes] = 1;
   }
   int count = 0;
   // Entries are 0 or 1, so the sum counts a shared node once: two four-node elements with a
   // common edge name 8 nodes but give 6.
   for (int k = 0; k < m->no_nodes; k++) count += marks[k];
   return count;
}

static void write_interface_mesh(FILE *file, const _MESHED_MODEL *m, int number_offset,
                                 std::map<int, int> *property_map) {
   int *marks = int_allocate((unsigned long)m->no_nodes, "output_nodes");
   mark_interface_nodes(m, marks);
   output_file_type.write_node_header(file);
   for (int k = 0; k < m->no_nodes; k++) {
      // Only nodes that a surface element uses are written, under their own numbers, which the
      // element records below refer to.
      if (!marks[k]) continue;
      double xyz[3] = {m->nodes[k].x, m->nodes[k].y, m->nodes[k].z};
      output_file_type.write_node(file, m->nodes[k].number, xyz);
   }
   output_file_type.write_terminator(file);
   output_file_type.write_v_element_header(file);
   for (int k = 0; k < m->no_s_elements; k++) {
      const _S_ELEMENT &s = m->s_elements[k];
      // Sized by the limit for volume elements, so no surface element type may have more nodes
      // than that.
      int node_numbers[MAX_V_ELEMENT_NODES];
      for (int i = 0; i < s.type->no_nodes; i++) node_numbers[i] = s.nodes[i]->number;
      const int code = material_code_of(&s);
      // Only the element number is shifted; node numbers go out as the mesh holds them. The code
      // is then entered in the map, where repeated codes share one entry.
      output_file_type.write_s_element(file, s.number + number_offset, s.type, node_numbers, code);
      (*property_map)[code] = 2;
   }
   output_file_type.write_terminator(file);
   FREE(&marks, "output_nodes");
}

// The display meshes of the analytic coils follow the interface surfaces,
// numbered as in "post_geom".
void output_T_R_interface(_MESHED_MODEL *first) {
   FILE *file = ffile_open(ffile_post_tr_inter, "w");
   output_file_type.write_file_header(file, T_R_INTERFACE_FILE);
   std::map<int, int> property_map;
   int no_interface_nodes = 0, no_interface_elements = 0;
   for (const _MESHED_MODEL *m = first; m != nullptr; m = m->next) {
      int *marks = int_allocate((unsigned long)m->no_nodes, "output_nodes");
      // Marks are made afresh for each mesh because their length and indices belong to its own
      // node array.
      no_interface_nodes += mark_interface_nodes(m, marks);
      FREE(&marks, "output_nodes");
      no_interface_elements += m->no_s_elements;
   }
   int no_coil_elements = 0, no_coil_nodes = 0;
   // The coils' elements go into the same file, so their counts must be in the totals before these
   // are handed to the writers below.
   count_coil_data(&no_coil_elements, &no_coil_nodes);
   no_interface_nodes += no_coil_nodes;
   no_interface_elements += no_coil_elements;
   if (post_data_file == MERIX_FORMAT)
      MERIX_write_model_control_data(file, no_interface_nodes, no_interface_elements);
   if (post_data_file == HDF5_POST_FORMAT)
      set_HDF5Mesh("t_r_interface", no_interface_nodes, no_interface_elements);
   // Grows by each mesh's element count after it is written. With 40 elements in the first mesh,
   // number 1 of the second becomes 41.
   int number_offset = 0;
   for (const _MESHED_MODEL *m = first; m != nullptr; m = m->next) {
      write_interface_mesh(file, m, number_offset, &property_map);
      number_offset += m->no_s_elements;
   }
   // Gets the same property map by address, and so has to run before the property data is written
   // from it.
   output_coil_geom(file, output_file_type, 1, 1, &property_map, first);
   // Comes last because the map is filled only while the elements are being written.
   if (post_data_file == FEMAP_FORMAT) femap_output_property_data(file, property_map);
   ffile_close(ffile_post_tr_inter);
}
