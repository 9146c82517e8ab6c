// mesh/deformed_mesh.cpp
// "deform_mesh" holds one block per motion: an optional "UNIT" line, a
// "GRID" line with the field format of the node lines that follow, the node
// lines, and a line whose first number is -1. Node numbers not listed for
// the motion are passed over.
#include "mesh/deformed_mesh.h"

#include <array>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "element/element.h"
#include "element/element_geometry.h"
#include "element/gauss.h"
#include "material/material.h"
#include "mesh/KORVA_mesh.h"
#include "model/meshed_model.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"

static const double PI = 3.141592653589793;

static unsigned mark_of(const _V_ELEMENT *e) { return (e->material->flags & MAT_DEFORMATION) >> 6; }
static bool     rotates(const _MOTION *m) { return m->phi_time != nullptr; }

static const _COORDINATE *axis_of(const _MOTION *m) {
   return m->coordinate != nullptr ? m->coordinate : &GLOBAL_COORD;
}

// Nodes joined by a gap move only together: a face node moves when the
// nodes of both sides do, and where it stays, so do they.
static void join_gap_sides() {
   for (int g = 0; g < no_gap_elements; g++) {
      const _GAP_ELEMENT &gap = gap_elements[g];
      const int           n = gap.s_element->type->no_nodes;
      _NODE *const       *face = gap.s_element->nodes;
      if (gap.v_element1 != nullptr && gap.v_element2 != nullptr)
         for (int k = 0; k < n; k++)
            face[k]->deformed = gap.nodes1[k]->deformed && gap.nodes2[k]->deformed ? 1 : 0;
      // A side without a volume element has no node list.
      for (int k = 0; k < n; k++) {
         if (face[k]->deformed != 0) continue;
         if (gap.nodes1 != nullptr) gap.nodes1[k]->deformed = 0;
         if (gap.nodes2 != nullptr) gap.nodes2[k]->deformed = 0;
      }
   }
}

void set_deform_motion_to_nodes(int no_v, _V_ELEMENT *v, int no_n, _NODE *n) {
   for (int i = 0; i < no_n; i++) n[i].deformed = 0;
   for (int pass = 0; pass < 2; pass++)
      for (int k = 0; k < no_v; k++) {
         const bool moves = mark_of(&v[k]) != 0;
         if (moves != (pass == 0)) continue;
         for (int j = 0; j < v[k].type->no_nodes; j++) v[k].nodes[j]->deformed = moves ? 1 : 0;
      }
   join_gap_sides();
}

// ---- the node lists --------------------------------------------------------------------

static bool listed_material(const _DEFORMED_MESH *d, int id) {
   for (int k = 0; k < d->no_rigid_properties; k++)
      if (d->rigid_properties[k] == id) return true;
   for (int k = 0; k < d->no_deform_properties; k++)
      if (d->deform_properties[k] == id) return true;
   return false;
}

static void list_nodes(_DEFORMED_MESH *d, int no_v, _V_ELEMENT *v, int no_n, _NODE *n) {
   std::vector<char>    listed((size_t)no_n, 0);
   std::vector<_NODE *> order;
   for (int k = 0; k < no_v; k++) {
      if (mark_of(&v[k]) == 0 || !listed_material(d, v[k].material->id)) continue;
      for (int j = 0; j < v[k].type->no_nodes; j++) {
         _NODE *node = v[k].nodes[j];
         const size_t at = (size_t)(node - n);
         if (node->deformed == 0 || listed[at] != 0) continue;
         listed[at] = 1;
         order.push_back(node);
      }
   }
   d->no_nodes = (int)order.size();
   const unsigned long count = (unsigned long)order.size() + 1;
   d->nodes = static_cast<_NODE **>(CALLOC(count, sizeof(_NODE *), "deformed_mesh->nodes"));
   d->nodes1 = static_cast<double *>(CALLOC(3 * count, sizeof(double), "deformed_mesh->nodes1"));
   d->nodes2 = static_cast<double *>(CALLOC(3 * count, sizeof(double), "deformed_mesh->nodes2"));
   for (size_t i = 0; i < order.size(); i++) {
      d->nodes[i] = order[i];
      const double p[3] = {order[i]->x, order[i]->y, order[i]->z};
      for (int c = 0; c < 3; c++) d->nodes1[3 * i + c] = d->nodes2[3 * i + c] = p[c];
   }
}

// ---- the file ----------------------------------------------------------------------------

static bool read_line(FILE *f, std::string *line) {
   line->clear();
   int c = 0;
   while ((c = fgetc(f)) != EOF && c != '\n') line->push_back((char)c);
   return c != EOF || !line->empty();
}

static bool blank(const std::string &line) {
   for (char c : line)
      if (c != ' ' && c != '\t' && c != '\r') return false;
   return true;
}

static double mesh_unit() {
   return unit_of_pre_mesh == 1 ? 0.001 : unit_of_pre_mesh == 2 ? 1e-6 : 1.0;
}

static void stop_on_file(const char *what) {
   stop_damaged_file("deform_mesh", what);
}

// What the file gives for node numbers that are not listed: the face nodes
// of gaps, whose sides carry copies numbered anew, are among them.
using _OTHER_NODES = std::unordered_map<int, std::array<double, 3>>;

// The block of one motion: false for a block that gives no coordinates.
static void read_block(FILE *f, _DEFORMED_MESH *d, std::vector<char> *given, _OTHER_NODES *others) {
   std::unordered_map<int, int> index;
   for (int i = d->no_nodes - 1; i >= 0; i--) index[d->nodes[i]->number] = i;
   double      unit = mesh_unit();
   std::string line, descriptor;
   while (descriptor.empty()) {
      if (!read_line(f, &line)) stop_on_file("no GRID line");
      if (blank(line)) return;
      if (strncasecmp(line.c_str(), "UNIT", 4) == 0) {
         char name[16] = "";
         if (sscanf(line.c_str() + 4, "%15s", name) == 1 && strcasecmp(name, "MM") == 0) unit = 0.001;
      } else if (line.compare(0, 4, "GRID") == 0) {
         descriptor = line.substr(4);
      }
   }
   while (descriptor[0] == ' ') descriptor.erase(0, 1);
   for (;;) {
      if (!read_line(f, &line)) stop_on_file("no end of a node block");
      if (atoi(line.c_str()) == -1) return;
      int    number = 0;
      double x = 0, y = 0, z = 0;
      if (gridrd_(line.c_str(), descriptor.c_str(), &number, &x, &y, &z) != 0)
         stop_on_file("a node line");
      const auto at = index.find(number);
      if (at == index.end()) {
         if (no_gap_elements != 0) (*others)[number] = {x * unit, y * unit, z * unit};
         continue;
      }
      double *p = &d->nodes2[3 * at->second];
      p[0] = x * unit, p[1] = y * unit, p[2] = z * unit;
      (*given)[(size_t)at->second] = 1;
   }
}

// The short way in the direction of the motion.
static void to_cylindrical(_DEFORMED_MESH *d) {
   const _COORDINATE *axis = axis_of(d->motion);
   const double       direction = d->position1 - d->position0;
   for (int i = 0; i < d->no_nodes; i++) {
      double *p1 = &d->nodes1[3 * i], *p2 = &d->nodes2[3 * i];
      translate_xyz_to_rtz(axis, p1);
      translate_xyz_to_rtz(axis, p2);
      if (direction > 0 && p2[1] - p1[1] < -PI) p2[1] += 2 * PI;
      if (direction < 0 && p2[1] - p1[1] > PI) p2[1] -= 2 * PI;
   }
}

// A node the file leaves out stands on one side of a gap: the first gap
// element with a node of its number on either side names the face node at
// that place, and the node goes where that one goes: a listed face node's
// place at POSITION1, else what the file gives for the face node's number.
// False when no gap names the node or neither place is known.
static bool gap_partner_place(const _DEFORMED_MESH *d, int number, const _OTHER_NODES &others,
                              double *place) {
   for (int g = 0; g < no_gap_elements; g++) {
      const _GAP_ELEMENT &gap = gap_elements[g];
      for (int k = 0; k < gap.s_element->type->no_nodes; k++) {
         const bool on_side1 = gap.nodes1 != nullptr && gap.nodes1[k]->number == number;
         const bool on_side2 = gap.nodes2 != nullptr && gap.nodes2[k]->number == number;
         if (!on_side1 && !on_side2) continue;
         const _NODE *face = gap.s_element->nodes[k];
         for (int i = 0; i < d->no_nodes; i++)
            if (d->nodes[i] == face) {
               for (int c = 0; c < 3; c++) place[c] = d->nodes2[3 * i + c];
               return true;
            }
         const auto given = others.find(face->number);
         if (given == others.end()) return false;
         for (int c = 0; c < 3; c++) place[c] = given->second[(size_t)c];
         return true;
      }
   }
   return false;
}

void read_deformed_nodes(int no_v, _V_ELEMENT *v, int no_n, _NODE *n) {
   if (deformed_mesh == nullptr) return;
   _FFILE *file = ffile_create("deform_mesh", TEXT_FILE);
   FILE   *f = ffile_open(file, "r");
   for (int k = 0; k < no_motions; k++) {
      _DEFORMED_MESH *d = deformed_mesh[k];
      list_nodes(d, no_v, v, no_n, n);
      std::vector<char> given((size_t)d->no_nodes, 0);
      _OTHER_NODES      others;
      read_block(f, d, &given, &others);
      for (int i = 0; i < d->no_nodes; i++) {
         if (given[(size_t)i] != 0 ||
             gap_partner_place(d, d->nodes[i]->number, others, &d->nodes2[3 * i]))
            continue;
         ffile_free(&file);
         error_message("Node data for ID=%d in not found in deform_mesh\n", d->nodes[i]->number);
         EXIT(1);
      }
      if (rotates(d->motion)) to_cylindrical(d);
   }
   ffile_free(&file);
}

// ---- positions -----------------------------------------------------------------------------

static void to_global(const _DEFORMED_MESH *d, const double *p, double *q) {
   for (int c = 0; c < 3; c++) q[c] = p[c];
   if (rotates(d->motion)) translate_rtz_to_xyz(axis_of(d->motion), q);
}

static void put_node(const _DEFORMED_MESH *d, int i, const double *p) {
   double q[3];
   to_global(d, p, q);
   _NODE *node = d->nodes[i];
   node->x = q[0], node->y = q[1], node->z = q[2];
}

void deformed_node_reference(const _DEFORMED_MESH *d, int i, double xyz[3]) {
   to_global(d, &d->nodes1[3 * i], xyz);
}

// The volume and centre of a deforming element follow its shape. An
// element turned inside out (by extrapolated or badly given positions)
// would give a wrong field without a word: it stops the run.
static void reshape_element(_V_ELEMENT *e) {
   double        gradients[64][3];
   const GAUSSN *rule = *e->type->gauss;
   double        volume = 0.0, smallest = 1.0;
   for (int k = 0; k < rule->no_points; k++) {
      const double det = Jacobian_and_gradients(e, rule->p[0][k], rule->p[1][k], rule->p[2][k], gradients);
      volume += det * rule->w[k];
      if (k == 0 || det < smallest) smallest = det;
   }
   if (smallest <= 0.0) {
      const _MOTION *m = nullptr;
      for (int i = 0; i < no_motions && m == nullptr; i++)
         if (listed_material(deformed_mesh[i], e->material->id)) m = deformed_mesh[i]->motion;
      error_message("*** deforming element %d is inverted at motion position %g. Job stops.\n",
                    e->number, m != nullptr ? get_motion_position(m) : 0.0);
      EXIT(1);
   }
   e->volume = volume;
}

static void move_centres(int no_v, _V_ELEMENT *v) {
   for (int k = 0; k < no_v; k++) {
      _V_ELEMENT *e = &v[k];
      if (mark_of(e) == 0) continue;
      if (e->center != nullptr) {
         const double *c = e->type->center;
         global_position_in_v_element(e, c[0], c[1], c[2], e->center);
      }
      if (mark_of(e) == 2) reshape_element(e);
   }
}

void set_deformed_node_position(int no_v, _V_ELEMENT *v, int, _NODE *) {
   if (deformed_mesh == nullptr) return;
   for (int k = 0; k < no_motions; k++) {
      const _DEFORMED_MESH *d = deformed_mesh[k];
      if (d->nodes == nullptr) continue;
      const double f = (get_motion_position(d->motion) - d->position0) / (d->position1 - d->position0);
      for (int i = 0; i < d->no_nodes; i++) {
         double p[3];
         for (int c = 0; c < 3; c++)
            p[c] = (1.0 - f) * d->nodes1[3 * i + c] + f * d->nodes2[3 * i + c];
         put_node(d, i, p);
      }
   }
   move_centres(no_v, v);
}

void free_deformed_mesh() {
   if (deformed_mesh == nullptr) return;
   for (int k = 0; k < no_motions; k++) {
      _DEFORMED_MESH *d = deformed_mesh[k];
      if (d->nodes == nullptr) continue;
      for (int i = 0; i < d->no_nodes; i++) put_node(d, i, &d->nodes1[3 * i]);
      FREE(&d->nodes, "deformed_mesh->nodes");
      FREE(&d->nodes1, "deformed_mesh->nodes1");
      FREE(&d->nodes2, "deformed_mesh->nodes2");
      d->no_nodes = 0;
   }
   move_centres(no_v_elements, v_elements);
}
