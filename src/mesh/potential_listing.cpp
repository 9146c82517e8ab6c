// mesh/potential_listing.cpp
// The listing of the edge and node maps on "output": one line per mapped
// entity with its terms. Only the kinds an edge or a node is meant to carry
// are named; a term of another kind shows its unknown and coefficient alone.
#include <cstdio>
#include <string>

#include "mesh/potential.h"
#include "mesh/unknown_numbering.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "utility/files.h"

// A frame 97 columns wide with the title centred-left in its middle line.
static void print_frame(FILE *out, const char *title) {
   const std::string stars(97, '*'), blank = "*" + std::string(95, ' ') + "*\n";
   std::string middle = "*" + std::string(30, ' ') + title;
   middle += std::string(96 - middle.size(), ' ') + "*\n";
   fprintf(out, "%s\n%s%s%s%s\n\n", stars.c_str(), blank.c_str(), middle.c_str(), blank.c_str(),
           stars.c_str());
   fprintf(out, "                  Variable\n");
   fprintf(out, "      No.  name         position    coefficient  \n");
}

static const char *edge_kind_name(int kind) {
   switch (kind) {
      case A_EDGE: return "  A_EDGE        ";
      case A_EDGE_SOURCE: return "  A_EDGE_SOURCE ";
      case UPWIND: return "  UPWIND        ";
      case DOWNWIND: return "  DOWNWIND        ";
      case A_EDGE_GIVEN: return "  A_EDGE_GIVEN ";
      default: return "";
   }
}

static const char *node_kind_name(int kind) {
   switch (kind) {
      case PHI_NODE: return "    PHI_NODE    ";
      case GAUGE_NODE: return "    GAUGE_NODE    ";
      case OMEGA_NODE: return "    OMEGA_NODE  ";
      case UPWIND: return "  UPWIND        ";
      default: return "";
   }
}

static void print_map(FILE *out, int number, const _POTENTIAL *p, const char *(*name)(int)) {
   fprintf(out, "   %5d:", number);
   for (int k = 0; k < p->no_variables; k++) {
      const _VARIABLE &v = p->variables[k];
      fprintf(out, "%s  %6d  %5.1f", name(v.type), v.unknown, v.coefficient);
   }
   fprintf(out, " \n");
}

void print_potentials() {
   FILE *out = ffile_print_out->stream;
   print_frame(out, "Edge potentials");
   for (int k = 0; k < no_edges; k++)
      if (edges[k].potential != nullptr)
         print_map(out, edges[k].number, edges[k].potential, edge_kind_name);
   fprintf(out, "\n\n");
   print_frame(out, "Node potentials");
   for (int k = 0; k < no_nodes; k++)
      if (nodes[k].potential != nullptr)
         print_map(out, nodes[k].number, nodes[k].potential, node_kind_name);
   fprintf(out, "\n\n");
}
