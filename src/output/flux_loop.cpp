// output/flux_loop.cpp
// Flux loops and flux surfaces. A loop's flux is the circulation of the
// total vector potential along its edges: the solved edge value, plus the
// analytic coil potential on edges outside the total-potential region. A
// surface's flux is the sum of the circulations around its elements.
//
// The edges of a loop are found through an index of the edges among the
// loop nodes, built with one pass over the edge array; it keeps, for every
// node pair, the first edge in array order, the edge a plain scan finds.
#include "output/flux_loop.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "element/element_types.h"
#include "json/libZDLOJson.h"
#include "mesh/field_values.h"
#include "mesh/surface_geometry.h"
#include "model/meshed_model.h"
#include "output/flux_loop_lines.h"
#include "settings/run_settings.h"
#include "source/source_fields.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/exit.h"
#include "utility/files.h"

// Computes magnetic flux through loops or surfaces picked in the control input and reports it to
// the print file, the JSON output and, for surfaces, a separate flux file. The calls must come in
// order: read_flux_loop_data reads the cards and allocates, set_edges_to_flux_loops ties the
// entries to mesh edges or surface elements, and magnetic_fluxes evaluates and writes them for a
// given time. They share this global, whose read_option decides whether loops or surfaces is
// allocated; no_loops counts the entries of either one. Both kinds end in total_A_on_edge, summed
// with a sign for each edge.
FLUX_LOOPS flux_loops = {0, 0, 0, nullptr, nullptr, nullptr};

struct _EDGE_PAIR_INDEX {
   // Holds pointers into the global edge array, so an index must not outlive that array or a
   // reallocation of it.
   std::unordered_map<uint64_t, _EDGE *> first_edge;   // by the ordered pair (low, high)
};

namespace {

enum { NODE_LISTS = 0, LINE_ELEMENTS = 1, FLUX_SURFACES = 2 };

// Storage for the centers that the surface elements point to. It is created when elements are
// assigned to surfaces and must live until the last flux file output.
_BLOCKED_ARRAY_LIST *s_element_centers_list = nullptr;

// Packs an unordered node pair into one key, smaller number in the upper 32 bits. Nodes 7 and 3
// give low 3 and high 7, so the key is 3 * 2^32 + 7 = 12884901895, the same as for 3 and 7. The
// direction is lost here and has to be recovered from the edge itself.
uint64_t pair_key(int a, int b) {
   const uint32_t low = (uint32_t)(a < b ? a : b), high = (uint32_t)(a < b ? b : a);
   return (uint64_t)low << 32 | high;
}

bool wide() { return post_file_out.WIDE != 0; }

// ---- cards

void read_node_list(FLUX_LOOP *loop) {
   // The list is an open chain: n nodes give n - 1 edges, and no closing edge is added. A closed
   // loop therefore repeats its first node at the end, as in 1 2 3 1, which is four nodes and
   // three edges.
   _FFILE *input = ffile_control_input;
   int     n = 0;
   ZDLIO::readInputFile(input, "* NO_NODES *\n", "%d", [&] { return n >= 2; }, &n);
   loop->no_loop_nodes = n;
   loop->node_numbers = int_allocate((unsigned long)n, "loop->node_numbers");
   loop->edges = (_EDGE **)CALLOC((unsigned long)(n - 1), sizeof(_EDGE *), "loop->edges");
   loop->directions = int_allocate((unsigned long)(n - 1), "loop->directions");
   int *numbers = loop->node_numbers;
   ZDLIO::readNInputsFile(
       input, "* NODE_IDS *\n", "%d",
       [&] {
          // A list is accepted only when all n numbers are positive.
          for (int k = 0; k < n; k++)
             if (numbers[k] <= 0) return false;
          return true;
       },
       n, numbers, 10);
}

// One id per line; the title is echoed before the first line only.
int read_positive_id(const char *title, int k) {
   int id = 0;
   ZDLIO::readInputFile(ffile_control_input, k == 0 ? title : "", "%d", [&] { return id > 0; },
                        &id);
   return id;
}

// ---- the edges of node lists

void tie_loop_to_edges(FLUX_LOOP *loop, int loop_no, const _EDGE_PAIR_INDEX *index) {
   // With fewer than two nodes there is no edge; a count of 1 makes the later sums over
   // no_loop_nodes - 1 edges empty.
   if (loop->no_loop_nodes < 2) {
      loop->no_loop_nodes = 1;
      return;
   }
   int found = 0;
   for (int j = 0; j + 1 < loop->no_loop_nodes; j++) {
      const int a = loop->node_numbers[j], b = loop->node_numbers[j + 1];
      int       direction = 0;
      _EDGE    *edge = find_edge_in_index(index, a, b, &direction);
      // A pair without a mesh edge is reported and left out, and the loop goes on with the
      // remaining pairs.
      if (edge == nullptr) {
         error_message(
             "**** Edge for flux_loop No.%d with %d and %d nodes is not found and omotted. ****\n",
             loop_no, a, b);
         continue;
      }
      // Found edges are packed to the front, so edge j need not belong to node pair j any more.
      // With nodes 5 6 7 8 and no edge 6-7, slots 0 and 1 hold 5-6 and 7-8.
      loop->edges[found] = edge;
      loop->directions[found] = direction;
      found++;
   }
   // From here on the count means edges plus one, not the length of node_numbers, which is left
   // unpacked. In the example above it becomes 3.
   loop->no_loop_nodes = found + 1;
}

// Gathers the nodes of all loops first so that a single index, and a single pass over the edges,
// serves every loop. The gathering must precede tie_loop_to_edges, which changes no_loop_nodes.
void tie_node_lists_to_edges() {
   std::vector<int> numbers;
   for (int l = 0; l < flux_loops.no_loops; l++) {
      const FLUX_LOOP &loop = flux_loops.loops[l];
      if (loop.node_numbers == nullptr) continue;
      numbers.insert(numbers.end(), loop.node_numbers, loop.node_numbers + loop.no_loop_nodes);
   }
   _EDGE_PAIR_INDEX *index = create_edge_pair_index((int)numbers.size(), numbers.data());
   for (int l = 0; l < flux_loops.no_loops; l++)
      tie_loop_to_edges(&flux_loops.loops[l], l + 1, index);
   free_edge_pair_index(&index);
}

// ---- flux surfaces

// The mesh file's material number of an input surface element; the
// impedance, gap and thin-conductor elements hold their surface material
// there instead and belong to no flux surface.
bool has_material_number(const _S_ELEMENT *s) {
   return s->property != S_IMPEDANCE && s->property != S_GAP && s->property != S_THIN_CONDUCTOR;
}

// The first surface in input order with the element's material, or -1.
int surface_of(const _S_ELEMENT *s, const std::unordered_map<int, int> &first_surface) {
   // This test has to come before the lookup: for the excluded kinds the stored number is a
   // surface material and could match a surface id by accident.
   if (!has_material_number(s)) return -1;
   const auto found = first_surface.find(material_code_of(s));
   return found == first_surface.end() ? -1 : found->second;
}

// Sizes each surface's element array from one count per material. An id without elements ends the
// run. A repeated id gets a full-size array too, though surface_of later sends every element to
// the first surface with that id.
void count_surface_elements() {
   std::unordered_map<int, int> count_of_id;
   for (int k = 0; k < no_input_s_elements; k++)
      if (has_material_number(&input_s_elements[k]))
         count_of_id[material_code_of(&input_s_elements[k])]++;
   for (int s = 0; s < flux_loops.no_loops; s++) {
      FLUX_SURFACE *surface = &flux_loops.surfaces[s];
      const auto    found = count_of_id.find(surface->mat_id);
      const int     count = found == count_of_id.end() ? 0 : found->second;
      if (no_input_s_elements == 0 || count == 0) {
         error_message("**** Surface Element for flux_loop No.%d is not found. ****\n", s + 1);
         EXIT(1);
      }
      surface->s_elements =
          (_S_ELEMENT **)CALLOC((unsigned long)count, sizeof(_S_ELEMENT *), "surface->s_elements");
      // Serves as the fill position while elements are assigned, so it starts at 0 and ends as the
      // number stored.
      surface->no_s_elements = 0;
   }
}

// Sign of edge k in the element's own circulation.
int surface_edge_sign(const _S_ELEMENT *s, int k) {
   // For a four-edge quad the local edge directions do not run head to tail, so edges 1 and 2 are
   // flipped to make one turn around the element. If edge_direction is false for edge 1, the sign
   // is -1 * -1 = 1. Other element types use the edge direction alone.
   static const int quad_orientation[4] = {1, -1, -1, 1};
   const int sign = edge_direction(s, k) ? 1 : -1;
   return s->type == QUAD_N4E4 ? sign * quad_orientation[k] : sign;
}

// The edge value of the total potential: the solved value, and the coil
// sources' line integral where the solved value is a reduced potential.
double total_A_on_edge(const _EDGE *edge) {
   // The coil part is added only where edge->total is false; adding it to a total value would
   // count the source field twice.
   double a = A_on_an_edge(0, edge);
   if (!edge->total) a += source_A_on_an_edge(edge);
   return a;
}

// By Stokes' theorem the signed sum of the edge values is the flux through the element. Missing
// edges add nothing, and an element without an edge array gives 0.
double circulation_around(const _S_ELEMENT *s) {
   if (s->edges == nullptr) return 0.0;
   double phi = 0.0;
   for (int k = 0; k < s->type->no_edges; k++) {
      const _EDGE *edge = s->edges[k];
      if (edge != nullptr) phi += surface_edge_sign(s, k) * total_A_on_edge(edge);
   }
   return phi;
}

void print_banner(FILE *out) {
   const std::string stars(97, '*'), frame = "*" + std::string(95, ' ') + "*\n";
   std::string       title = "*            Magnetic fluxes of flux loops";
   // Padding to 96 characters puts the closing star in column 97, in line with the star rows and
   // the frame.
   title.resize(96, ' ');
   fprintf(out, "%s\n%s%s*\n%s%s\n\n", stars.c_str(), frame.c_str(), title.c_str(), frame.c_str(),
           stars.c_str());
}

void loop_fluxes(FILE *out) {
   std::vector<double> list;
   for (int l = 0; l < flux_loops.no_loops; l++) {
      const FLUX_LOOP &loop = flux_loops.loops[l];
      double           flux = 0.0;
      // Each edge value is turned into the loop's direction of travel. Values 0.5 and 0.2 with
      // directions 1 and -1 give a flux of 0.3.
      for (int j = 0; j + 1 < loop.no_loop_nodes; j++)
         if (loop.edges[j] != nullptr) flux += loop.directions[j] * total_A_on_edge(loop.edges[j]);
      flux_loops.fluxes[l] = flux;
      fprintf(out, wide() ? "             %2d  :        %16.8e\n" : "             %2d  :        %12.5e\n",
              l + 1, flux);
      list.push_back(flux);
   }
   _addZDLOJson_TagVec("MAG_FLUX", list);
}

// Adds up element circulations and keeps the flux density of each element for
// write_B_normal_on_surfaces. Between neighbours of equal orientation a shared edge enters with
// opposite signs and cancels, leaving the outer boundary. The average is total flux over total
// area, so large elements weigh more than small ones.
void surface_fluxes(FILE *out) {
   for (int s = 0; s < flux_loops.no_loops; s++) {
      FLUX_SURFACE *surface = &flux_loops.surfaces[s];
      // Allocated on the first evaluation and reused by later ones, which overwrite the values.
      if (surface->flux_on_s_elements == nullptr && surface->no_s_elements > 0)
         surface->flux_on_s_elements =
             real_allocate((unsigned long)surface->no_s_elements, "surface->flux_on_s_elements");
      double flux = 0.0, area = 0.0;
      for (int k = 0; k < surface->no_s_elements; k++) {
         const _S_ELEMENT *element = surface->s_elements[k];
         const double      phi = circulation_around(element);
         // Mean normal flux density of the element: a circulation of 0.02 over an area of 0.5
         // gives 0.04. An element without positive area gets 0 instead of a division by zero.
         surface->flux_on_s_elements[k] = element->area > 0.0 ? phi / element->area : 0.0;
         flux += phi;
         area += element->area;
      }
      // A surface that gathered nothing (its id repeats an earlier one) has
      // no area: its average is 0, not 0/0.
      const double B_average = area > 0.0 ? flux / area : 0.0;
      flux_loops.fluxes[s] = flux;
      fprintf(out,
              wide() ? "             %2d  :        %16.8e        %16.8e\n"
                     : "             %2d  :        %12.5e        %12.5e\n",
              surface->mat_id, flux, B_average);
      std::vector<double> pair = {flux, B_average};
      _addZDLOJson_TagTag2IDVec("MAG_FLUX", "B", surface->mat_id, pair);
   }
}

}  // namespace

// ---- the index

_EDGE_PAIR_INDEX *create_edge_pair_index(int no_numbers, const int *node_numbers) {
   // The caller owns the index and releases it with free_edge_pair_index. It knows only edges with
   // both ends among the given numbers, so a lookup with any other node fails even if the mesh has
   // that edge.
   _EDGE_PAIR_INDEX             *index = new _EDGE_PAIR_INDEX;
   const std::unordered_set<int> wanted(node_numbers, node_numbers + no_numbers);
   std::vector<unsigned char>    marked((size_t)no_nodes, 0);
   // Marks are kept by position in the node array, so the edge pass needs just a pointer
   // difference per end instead of a hash lookup.
   for (int i = 0; i < no_nodes; i++) marked[(size_t)i] = wanted.count(nodes[i].number) != 0;
   for (int k = 0; k < no_edges; k++) {
      _EDGE *edge = &edges[k];
      if (!marked[(size_t)(edge->start - nodes)] || !marked[(size_t)(edge->end - nodes)]) continue;
      // emplace leaves an existing entry alone, which is what keeps the first edge when a pair
      // occurs again.
      index->first_edge.emplace(pair_key(edge->start->number, edge->end->number), edge);
   }
   return index;
}

// Direction is 1 when the edge runs from first to second and -1 when it runs back. When nothing is
// found it is left unwritten, so callers must test the returned pointer first.
_EDGE *find_edge_in_index(const _EDGE_PAIR_INDEX *index, int first, int second, int *direction) {
   const auto found = index->first_edge.find(pair_key(first, second));
   if (found == index->first_edge.end()) return nullptr;
   _EDGE *edge = found->second;
   // A pair of one node twice names no edge.
   if (edge->start->number == first && edge->end->number == second) *direction = 1;
   else if (edge->start->number == second && edge->end->number == first) *direction = -1;
   else return nullptr;
   return edge;
}

void free_edge_pair_index(_EDGE_PAIR_INDEX **index) {
   delete *index;
   *index = nullptr;
}

// Scans the whole edge array on each call and needs no index, which suits single lookups; for many
// pairs the index is cheaper. The direction follows the same convention as find_edge_in_index.
_EDGE *get_edge_with_node_nos(int first, int second, int *direction) {
   for (int k = 0; k < no_edges; k++) {
      _EDGE *edge = &edges[k];
      if (edge->start->number == first && edge->end->number == second) {
         *direction = 1;
         return edge;
      }
      if (edge->start->number == second && edge->end->number == first) {
         *direction = -1;
         return edge;
      }
   }
   return nullptr;
}

// ---- operations

void read_flux_loop_data() {
   int no_loops = 0, read_option = 0;
   ZDLIO::readInputFile(ffile_control_input, "* NO_LOOPS *  READ_OPTION *\n", "%d %d",
                        [&] { return no_loops >= 0; }, &no_loops, &read_option);
   flux_loops.no_loops = no_loops;
   flux_loops.read_option = read_option;
   // Without loops nothing is allocated, and the output flag is cleared.
   if (no_loops == 0) {
      flux_loops.output = 0;
      return;
   }
   const unsigned long n = (unsigned long)no_loops;
   if (read_option == FLUX_SURFACES)
      flux_loops.surfaces = (FLUX_SURFACE *)CALLOC(n, sizeof(FLUX_SURFACE), "flux_loops.surfaces");
   else flux_loops.loops = (FLUX_LOOP *)CALLOC(n, sizeof(FLUX_LOOP), "flux_loops.loops");
   flux_loops.fluxes = real_allocate(n, "flux_loops.fluxes");
   for (int l = 0; l < no_loops; l++) {
      if (read_option == NODE_LISTS) read_node_list(&flux_loops.loops[l]);
      else if (read_option == LINE_ELEMENTS)
         flux_loops.loops[l].line_mat_id = read_positive_id("* LINE_MAT_IDS *\n", l);
      else if (read_option == FLUX_SURFACES)
         flux_loops.surfaces[l].mat_id = read_positive_id("* MAT_IDS *\n", l);
   }
}

void set_s_elements_to_flux_surfaces() {
   s_element_centers_list = create_blocked_array_list(3 * sizeof(double));
   std::unordered_map<int, int> first_surface;
   // emplace keeps the first surface of a repeated id, matching the rule of surface_of.
   for (int s = 0; s < flux_loops.no_loops; s++)
      first_surface.emplace(flux_loops.surfaces[s].mat_id, s);
   // Must run before the elements are assigned, since it allocates the arrays and resets the
   // counters used below.
   count_surface_elements();
   for (int k = 0; k < no_input_s_elements; k++) {
      _S_ELEMENT *element = &input_s_elements[k];
      const int   s = surface_of(element, first_surface);
      if (s < 0) continue;
      element->area = area_of_surface_element(element);
      // The element keeps a pointer into the list, not a copy of the coordinates.
      element->center = (double *)get_element_from_blocked_array(s_element_centers_list, 1);
      global_position_in_s_element(element, element->center);
      FLUX_SURFACE *surface = &flux_loops.surfaces[s];
      surface->s_elements[surface->no_s_elements++] = element;
   }
}

void set_edges_to_flux_loops() {
   if (flux_loops.read_option == LINE_ELEMENTS) {
      read_lines_of_flux_loops(&flux_loops, global_model);
   } else if (flux_loops.read_option == FLUX_SURFACES) {
      set_s_elements_to_flux_surfaces();
      // Only the surface option opens the flux file, and it stays open so that each evaluation
      // appends its own time block.
      ffile_open(ffile_flux, "w");
   } else {
      tie_node_lists_to_edges();
   }
}

void write_flux_file(FILE *file, int first, int second, int n, const double *values) {
   bool any = false;
   // A row whose values are all exactly zero is not written, so row counts can differ between time
   // blocks. One nonzero value is enough to keep the row.
   for (int k = 0; k < n; k++) any = any || values[k] != 0.0;
   if (!any) return;
   fprintf(file, "%8d %8d", first, second);
   for (int k = 0; k < n; k++) fprintf(file, wide() ? "%16.8e" : "%13.5e", values[k]);
   fputc('\n', file);
}

// Uses the element values left by surface_fluxes and the centers set during assignment, so both
// must have run before.
void write_B_normal_on_surfaces(double t) {
   FILE *file = ffile_flux->stream;
   fprintf(file, "Time=%12.5e\n", t);
   fputs("   No.Loop  No    X(m)         Y(m)        Z(m)        B_normal(T)\n", file);
   for (int s = 0; s < flux_loops.no_loops; s++) {
      const FLUX_SURFACE &surface = flux_loops.surfaces[s];
      for (int k = 0; k < surface.no_s_elements; k++) {
         const _S_ELEMENT *element = surface.s_elements[k];
         const double values[4] = {element->center[0], element->center[1], element->center[2],
                                   surface.flux_on_s_elements[k]};
         write_flux_file(file, surface.mat_id, element->number, 4, values);
      }
   }
   fputc('\n', file);
}

void magnetic_fluxes(double t) {
   FILE *out = ffile_print_out->stream;
   print_banner(out);
   const bool surfaces = flux_loops.read_option == FLUX_SURFACES;
   fputs(surfaces ? "          Loop No         Magnetic flux (Wb)            Average of B on "
                    "surface (T)\n"
                  : "          Loop No         Magnetic flux (Wb)            \n",
         out);
   // The fluxes come before the flux file because surface_fluxes fills the element values written
   // there.
   if (surfaces) surface_fluxes(out);
   else loop_fluxes(out);
   fputs("\n\n", out);
   if (surfaces) write_B_normal_on_surfaces(t);
}

// Counterpart of the surface branch of set_edges_to_flux_loops. The element centers must not be
// read after this call.
void free_flux_surfaces() {
   free_blocked_array_list(&s_element_centers_list);
   ffile_close(ffile_flux);
}
