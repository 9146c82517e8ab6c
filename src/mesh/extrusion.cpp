// mesh/extrusion.cpp
// The section reader, the levels of each kind of extrusion, the node block
// and the element block of the three-dimensional file. Node n of the
// section is numbered n + i s on level i, s the smallest multiple of 1000
// above the largest section node number; elements made from the section
// are numbered on from its largest element number.
#include "mesh/extrusion.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "io/KORVA_post.h"
#include "mesh/KORVA_mesh.h"
#include "mesh/layers.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// Turns a two-dimensional section mesh into a three-dimensional one by repeating its nodes on
// levels and joining neighbouring levels with elements. The section is read whole, its nodes are
// sorted and the element records resolved to node indices; the number ranges are checked before
// the output file is opened. For each level set_level fills the shared level state, which
// coordinate_in_3D then reads, so the two must be called in that order. The section's own elements
// are written before the layers, because that pass also orients them, splits quadrilaterals at the
// axis and fixes the number from which new elements count on.
enum {
   LINE_LENGTH = 2000,
   MAX_BLOCK_LINES = 100000000,
   DESCRIPTOR_WORD = 20,
};

// ---- the section -----------------------------------------------------------------

struct _SECTION_ELEMENT {
   int number, code, material;
   int first;   // of its entries in node_numbers and node_at
   int count;
};

// node_numbers and node_at run in parallel and are shared by all elements through first and count;
// a change to one must be made to the other. node_at holds indices, so it is valid only once nodes
// is sorted and must be built again if the order changes.
struct _SECTION {
   const char *name;
   std::vector<_NODE> nodes;   // sorted by number
   std::vector<_SECTION_ELEMENT> elements;
   std::vector<int> node_numbers;
   std::vector<int> node_at;   // index into nodes of each entry of node_numbers
   int largest_node = 0;
   int largest_element = 0;
};

// ended is sticky: once set, by the end of the file or by a blank line in a GRID block, next_line
// gives no further line, and the outer reading loop stops too.
struct _LINE_READER {
   FILE *stream;
   const char *name;
   char line[LINE_LENGTH + 2];
   const char *token;   // the free-format reader's place in line
   bool ended;
};

// On failure line is left empty with token on its terminator, so a caller that looks at either
// finds nothing to read.
bool next_line(_LINE_READER *r) {
   if (r->ended || fgets(r->line, sizeof r->line, r->stream) == nullptr) {
      r->ended = true;
      r->line[0] = '\0';
      r->token = r->line;
      return false;
   }
   const size_t n = strlen(r->line);
   // No newline in the buffer means a line longer than the buffer or a last line without one. The
   // first case must be drained, or its tail would be taken for the next record; the second just
   // meets the end of the file.
   if (n > 0 && r->line[n - 1] != '\n') {   // pass over the rest of a long line
      int c;
      while ((c = fgetc(r->stream)) != EOF && c != '\n') {
      }
   }
   r->token = r->line;
   return true;
}

bool is_blank(const char *line) {
   for (const char *p = line; *p != '\0'; p++)
      if (!isspace((unsigned char)*p)) return false;
   return true;
}

// Copies the next word in upper case, cut to limit characters, and returns the place behind the
// whole word; out needs limit + 1 places. With limit 4 the word "grids" gives "GRID".
const char *copy_word(const char *p, char *out, int limit) {
   while (*p != '\0' && isspace((unsigned char)*p)) p++;
   int n = 0;
   while (*p != '\0' && !isspace((unsigned char)*p)) {
      if (n < limit) out[n++] = (char)toupper((unsigned char)*p);
      p++;
   }
   out[n] = '\0';
   return p;
}

[[noreturn]] void stop_file_ends_early(const char *name) {
   error_message("**** file %s ends before all its nodes and elements are read. Job stops. ****\n",
                 name);
   EXIT(1);
}

// Node lines up to the one whose first integer is -1, or the end of the
// file; a blank line ends the file's reading.
void read_grid_block(_LINE_READER *r, _SECTION *s, const char *after_keyword, double factor) {
   char descriptor[DESCRIPTOR_WORD + 1];
   copy_word(after_keyword, descriptor, DESCRIPTOR_WORD);
   for (long k = 0; k < MAX_BLOCK_LINES && next_line(r); k++) {
      if (is_blank(r->line)) {
         r->ended = true;
         return;
      }
      char *end = nullptr;
      // The end mark is looked for before the formatted read, which would otherwise take the -1
      // line for a node.
      if (strtol(r->line, &end, 10) == -1 && end != r->line) return;
      _NODE node = {};
      if (gridrd_(r->line, descriptor, &node.number, &node.x, &node.y, &node.z) != 0) {
         error_message("**** GRID line of node block in file %s does not fit the format %s ****\n",
                       r->name, descriptor);
         EXIT(1);
      }
      if (factor != 1.0) node.x *= factor, node.y *= factor, node.z *= factor;
      if (node.number > s->largest_node) s->largest_node = node.number;
      s->nodes.push_back(node);
   }
}

// The next integer of the free-format records, over line ends; false at
// the end of the file.
bool next_integer(_LINE_READER *r, int *out) {
   for (;;) {
      while (*r->token != '\0' && isspace((unsigned char)*r->token)) r->token++;
      if (*r->token != '\0') break;
      if (!next_line(r)) return false;
   }
   char *end = nullptr;
   const long value = strtol(r->token, &end, 10);
   if (end == r->token || (*end != '\0' && !isspace((unsigned char)*end)) || value < INT_MIN ||
       value > INT_MAX) {
      error_message("**** CONC record in file %s holds \"%.20s\", which is no integer. Job "
                    "stops. ****\n",
                    r->name, r->token);
      EXIT(1);
   }
   r->token = end;
   *out = (int)value;
   return true;
}

// Puts the reading place on the line's terminator, so that the next call of next_integer fetches a
// new line.
void skip_rest_of_line(_LINE_READER *r) { r->token = r->line + strlen(r->line); }

void read_conc_block(_LINE_READER *r, _SECTION *s) {
   // The rest of the keyword line is no data; the first record starts on the line below.
   skip_rest_of_line(r);
   for (long k = 0; k < MAX_BLOCK_LINES; k++) {
      _SECTION_ELEMENT e = {};
      // The file may end before an element number, which closes the block like -1 does; an end
      // inside a record stops the run.
      if (!next_integer(r, &e.number)) return;
      if (e.number == -1) {
         skip_rest_of_line(r);
         return;
      }
      if (!next_integer(r, &e.code) || !next_integer(r, &e.material)) stop_file_ends_early(r->name);
      // The last two digits of the code are the node count: 203 has 3 nodes, 204 has 4.
      e.count = e.code % 100;
      if (e.code <= 0 || e.count == 0) {
         error_message("*** Element No.%d, type %d is not allowable. ***\n", e.number, e.code);
         error_message("Job is stopped. \n");
         EXIT(1);
      }
      e.first = (int)s->node_numbers.size();
      for (int j = 0; j < e.count; j++) {
         int n = 0;
         if (!next_integer(r, &n)) stop_file_ends_early(r->name);
         s->node_numbers.push_back(n);
      }
      // Each record starts on a fresh line, so what follows its last node number is passed over.
      skip_rest_of_line(r);
      s->elements.push_back(e);
   }
}

// Needs the nodes sorted for find_node. Its result is compared with the number sought, so an index
// of some other node is not accepted; with no nodes at all the first element entry stops the run.
void resolve_element_nodes(_SECTION *s) {
   const int n = (int)s->nodes.size();
   s->node_at.assign(s->node_numbers.size(), 0);
   for (const _SECTION_ELEMENT &e : s->elements) {
      if (e.number > s->largest_element) s->largest_element = e.number;
      for (int j = 0; j < e.count; j++) {
         const int number = s->node_numbers[(size_t)(e.first + j)];
         const int at = n > 0 ? find_node(s->nodes.data(), 0, n - 1, number) : -1;
         if (at < 0 || s->nodes[(size_t)at].number != number) {
            error_message("**** Node %d is not found for element No. %d in translate_2D_to_3D ****\n",
                          number, e.number);
            EXIT(1);
         }
         s->node_at[(size_t)(e.first + j)] = at;
      }
   }
}

// The section keeps the name pointer itself, not a copy, so name must outlive it. UNIT acts on the
// GRID blocks after it, as the factor is handed over when a block begins.
void read_2D_data(const char *name, _SECTION *s) {
   _FFILE *file = ffile_create(name, TEXT_FILE);
   _LINE_READER r = {};
   r.stream = ffile_open(file, "r");
   r.name = file->name;
   s->name = name;
   double factor = 1.0;
   while (next_line(&r)) {
      if (is_blank(r.line)) break;
      char keyword[5];
      const char *rest = copy_word(r.line, keyword, 4);
      if (strcmp(keyword, "UNIT") == 0) {
         char unit[3];
         copy_word(rest, unit, 2);
         if (strcmp(unit, "MM") == 0) factor = 0.001;
      } else if (strcmp(keyword, "GRID") == 0) {
         read_grid_block(&r, s, rest, factor);
      } else if (strcmp(keyword, "CONC") == 0) {
         read_conc_block(&r, s);
      }
   }
   // Blocks may give nodes in any order, and elements may come before their nodes, so sorting and
   // resolving wait until the whole file is read.
   if (!s->nodes.empty()) sort_nodes(s->nodes.data(), (int)s->nodes.size());
   resolve_element_nodes(s);
   ffile_free(&file);
}

const _NODE &node_of(const _SECTION &s, const _SECTION_ELEMENT &e, int j) {
   return s.nodes[(size_t)s.node_at[(size_t)(e.first + j)]];
}
int number_of(const _SECTION &s, const _SECTION_ELEMENT &e, int j) {
   return s.node_numbers[(size_t)(e.first + j)];
}
void swap_nodes(_SECTION *s, const _SECTION_ELEMENT &e, int a, int b) {
   std::swap(s->node_numbers[(size_t)(e.first + a)], s->node_numbers[(size_t)(e.first + b)]);
   std::swap(s->node_at[(size_t)(e.first + a)], s->node_at[(size_t)(e.first + b)]);
}

// ---- levels ------------------------------------------------------------------------

struct _LEVEL_STATE {
   double z_offset;   // mesh units; degrees for levels turning about the local axis
   double cos_theta, sin_theta;
   double cos_twist, sin_twist;
};

// Shared by set_level, which writes it, and coordinate_in_3D, which reads it; it describes one
// level at a time and lasts between calls.
_LEVEL_STATE level;
_COORDINATE working_frame;   // the layer frame with its origin in mesh units
// Kept from one mesh to the next so that translate_nodes_2D_to_3D numbers its nodes like the mesh
// made last.
int node_step_of_last_mesh = 1000;

// Brings level heights and the frame origin to mesh units: with unit_of_pre_mesh 1 a height of
// 0.05 becomes 50.
double unit_factor() {
   return unit_of_pre_mesh == 1 ? 1000.0 : unit_of_pre_mesh == 2 ? 1000000.0 : 1.0;
}

bool turns_about_axis() {
   const int g = geometry_2D.GEOMETRY;
   return g == 2 || g == 3 || (g == 4 && layers->ex_direc == 1);
}

// Tests x alone, since x is the radius in the turned extrusions; callers ask this only where
// levels turn about the axis.
bool on_axis(const _NODE &n) { return fabs(n.x) < distance_for_judgement; }

struct _LEVELS {
   int no_levels, no_layers;
   bool closed;
};

// The 0.1 guards the cut to an integer: a step of 10 degrees may give 35.9999999, which must count
// as 36.
int full_turn_levels() { return (int)(2.0 * M_PI / geometry_2D.DELTA_THETA + 0.1); }

// A closed turn has as many levels as layers, because its last layer ends on level 0. With steps
// of 10 degrees, NO_LAYERS 0 or 36 gives 36 levels and 36 layers, while 9 gives 10 levels and 9
// layers.
_LEVELS levels_of_run() {
   switch (geometry_2D.GEOMETRY) {
   case 3: {
      const int n = full_turn_levels(), asked = geometry_2D.NO_LAYERS;
      if (asked == 0 || asked == n) return {n, n, true};
      return {asked + 1, asked, false};
   }
   case 4:
      return {layers->no_layers + 1, layers->no_layers, false};
   default:
      return {2, 1, false};
   }
}

// The pitch is the height of one full turn: z at a quarter of the pitch turns the section by 90
// degrees.
void set_twist(double z, double pitch) {
   const double a = 2.0 * M_PI * z / pitch;
   level.cos_twist = cos(a);
   level.sin_twist = sin(a);
}

void set_level(int i, int mesh_index) {
   const _GEOMETRY_2D &g = geometry_2D;
   switch (g.GEOMETRY) {
   case 1: {
      const double z = i * g.DELTA_Z;
      if (g.PITCH != 0.0) set_twist(z, g.PITCH);
      level.z_offset = z * unit_factor();
      break;
   }
   case 2:
   case 3: {
      // Geometry 2 has two levels, half a step to either side of the section's plane; geometry 3
      // starts in that plane.
      const double theta = g.GEOMETRY == 2 ? (i - 0.5) * g.DELTA_THETA : i * g.DELTA_THETA;
      level.cos_theta = cos(theta);
      level.sin_theta = sin(theta);
      break;
   }
   case 4:
      if (layers->ex_direc == 1) {
         // Here the coordinates are angles in degrees, so no unit factor is applied.
         level.z_offset = layers->z_coordinates[i];
         break;
      } else {
         const double z = layers->z_coordinates[i];
         const double pitch = mesh_index == 0 ? layers->pitch : layers->rotor_pitch;
         // A level whose twist mark is not 1 keeps the angle of the last level that set one.
         // Levels must therefore be visited in rising order after start_levels.
         if (layers->twist[i] == 1 && pitch != 0.0) set_twist(z, pitch);
         level.z_offset = z * unit_factor();
      }
      break;
   default:
      break;
   }
}

// Clears what an earlier mesh left in the level state. The zeroed state is no identity turn, so
// the cosine is set to 1; otherwise levels without a twist of their own would collapse onto the
// axis.
void start_levels() {
   level = {};
   level.cos_twist = 1.0;
   level.sin_twist = 0.0;
   if (geometry_2D.GEOMETRY != 4) return;
   // Works on a copy, so the layers' own frame keeps its units. The type becomes Cartesian because
   // coordinate_in_3D has already turned angles into x and y.
   working_frame = *layers->coordinate;
   const double f = unit_factor();
   working_frame.X0 *= f, working_frame.Y0 *= f, working_frame.Z0 *= f;
   working_frame.TYPE = COORDINATE_CARTESIAN;
}

void twisted(double *x, double *y) {
   const double a = *x, b = *y;
   *x = a * level.cos_twist - b * level.sin_twist;
   *y = a * level.sin_twist + b * level.cos_twist;
}

// ---- numbers -----------------------------------------------------------------------

[[noreturn]] void stop_numbers_too_large(const char *name) {
   error_message("**** the three-dimensional mesh of file %s would number past %d. Job stops. "
                 "****\n",
                 name, INT_MAX);
   EXIT(1);
}

// Gives 1000 for a largest number of 999 and 3000 for 2000 or 2345, so the numbers of different
// levels cannot meet. The sum is formed in long long, since the overflow it looks for would spoil
// an int.
int node_step(const _SECTION &s, const _LEVELS &lv) {
   const long long step = (long long)(s.largest_node / 1000) * 1000 + 1000;
   if ((long long)s.largest_node + step * (lv.no_levels - 1) > INT_MAX)
      stop_numbers_too_large(s.name);
   return (int)step;
}

void check_element_numbers(const _SECTION &s, const _LEVELS &lv) {
   const long long n = (long long)s.elements.size();
   // the axis split adds at most one triangle per element; surfaces one per card and element
   const long long surfaces = geometry_2D.GEOMETRY == 4 ? (long long)layers->no_surfs * 2 * n : 0;
   // An upper bound: after splitting there are at most 2 n section elements, written once as they
   // are and at most once per layer. With n = 100, largest number 100 and 10 layers it is 100 +
   // 200 * 11 = 2300.
   if ((long long)s.largest_element + 2 * n * (lv.no_layers + 1) + surfaces > INT_MAX)
      stop_numbers_too_large(s.name);
}

// ---- the node block -----------------------------------------------------------------

void write_node_block(FILE *out, const _SECTION &s, const _LEVELS &lv, int step, int mesh_index) {
   KORVA_write_GRID_header(out);
   start_levels();
   const bool axis = turns_about_axis();
   for (int i = 0; i < lv.no_levels; i++) {
      set_level(i, mesh_index);
      for (const _NODE &n : s.nodes) {
         // A node on the axis stays in place as the section turns, so it is written on level 0
         // alone; elements at the axis must use that number without a level offset.
         if (i > 0 && axis && on_axis(n)) continue;
         const double p[3] = {n.x, n.y, n.z};
         double xyz[3];
         coordinate_in_3D(p, xyz, mesh_index);
         KORVA_write_GRID(out, n.number + i * step, xyz);
      }
   }
   KORVA_write_terminator(out);
}

// ---- the element block --------------------------------------------------------------

[[noreturn]] void stop_not_allowable(const _SECTION_ELEMENT &e, const char *more) {
   error_message("*** Element No.%d, type %d is not allowable.%s ***\n", e.number, e.code, more);
   error_message("Job is stopped. \n");
   EXIT(1);
}

// element_no is the last number given out; write_element raises it before use.
struct _WRITER {
   FILE *out;
   _SECTION *section;
   int element_no;
   int step;
};

void write_element(_WRITER *w, int code, const int *nodes, int material) {
   KORVA_write_CONC(w->out, ++w->element_no, code, nodes, material);
}

// Counter-clockwise in the plane of the section: x-y for the planar
// extrusions, z-x for the turned ones.
void orient(_SECTION *s, const _SECTION_ELEMENT &e, bool axis) {
   if (e.code != 203 && e.code != 204) return;
   const _NODE &p0 = node_of(*s, e, 0), &p1 = node_of(*s, e, 1);
   const int last = e.code == 203 ? 2 : 3;
   const _NODE &p2 = node_of(*s, e, last);
   const double d = axis ? (p1.z - p0.z) * (p2.x - p0.x) - (p1.x - p0.x) * (p2.z - p0.z)
                         : (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
   if (d < 0.0) swap_nodes(s, e, 1, last);
}

double distance(const _NODE &a, const _NODE &b) {
   return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

// A quadrilateral with one corner on the axis becomes two triangles, cut
// along the shorter diagonal (the one through the corner when both are
// equal); the new triangle goes to the end of the list.
void divide_quadrilateral_on_axis(int *largest, _SECTION *s, size_t index) {
   // A copy, because the push_back at the end may move the list's storage.
   const _SECTION_ELEMENT e = s->elements[index];
   if (e.code != 204) return;
   int a = -1;
   for (int j = 0; j < 4 && a < 0; j++)
      if (on_axis(node_of(*s, e, j))) a = j;
   // With a neighbouring corner on the axis too, the element has a whole edge there and can be
   // turned into a prism undivided.
   if (a < 0 || on_axis(node_of(*s, e, (a + 1) % 4)) || on_axis(node_of(*s, e, (a + 3) % 4)))
      return;
   const int b = (a + 1) % 4, c = (a + 2) % 4, d = (a + 3) % 4;
   const bool through_a = distance(node_of(*s, e, a), node_of(*s, e, c)) <=
                          distance(node_of(*s, e, b), node_of(*s, e, d));
   // For corners a, b, c, d the cut through a gives a, b, c and a, c, d; the other gives a, b, d
   // and b, c, d. Both keep the sense of the quadrilateral.
   const int kept[3] = {a, b, through_a ? c : d};
   const int added[3] = {through_a ? a : b, c, d};
   // Both triangles are gathered before anything is stored, as the kept one overwrites the entries
   // they are read from.
   int kept_numbers[3], kept_at[3], added_numbers[3], added_at[3];
   for (int j = 0; j < 3; j++) {
      kept_numbers[j] = s->node_numbers[(size_t)(e.first + kept[j])];
      kept_at[j] = s->node_at[(size_t)(e.first + kept[j])];
      added_numbers[j] = s->node_numbers[(size_t)(e.first + added[j])];
      added_at[j] = s->node_at[(size_t)(e.first + added[j])];
   }
   for (int j = 0; j < 3; j++) {
      s->node_numbers[(size_t)(e.first + j)] = kept_numbers[j];
      s->node_at[(size_t)(e.first + j)] = kept_at[j];
   }
   // The record shrinks to three entries in place; its fourth entry stays in the arrays unused, so
   // the first index of other elements still holds.
   s->elements[index].code = 203;
   s->elements[index].count = 3;
   _SECTION_ELEMENT t = {++*largest, 203, e.material, (int)s->node_numbers.size(), 3};
   for (int j = 0; j < 3; j++) {
      s->node_numbers.push_back(added_numbers[j]);
      s->node_at.push_back(added_at[j]);
   }
   s->elements.push_back(t);
}

void write_section_elements(_WRITER *w) {
   _SECTION *s = w->section;
   const bool axis = turns_about_axis();
   int largest = s->largest_element;
   // The size is read anew each round, so triangles added by a split are reached, oriented and
   // written in the same loop.
   for (size_t k = 0; k < s->elements.size(); k++) {
      orient(s, s->elements[k], axis);
      if (axis) divide_quadrilateral_on_axis(&largest, s, k);
      // Taken only after the split, which may have moved the elements and changed this one's code.
      const _SECTION_ELEMENT &e = s->elements[k];
      KORVA_write_CONC(w->out, e.number, e.code, &s->node_numbers[(size_t)e.first], e.material);
   }
   w->element_no = largest;
}

// The degenerate element of a record that touches the axis, its axis nodes
// kept at their level-0 numbers; false when it does not touch the axis.
bool element_contacting_z_axis(_WRITER *w, const _SECTION_ELEMENT &e, int b, int t, int material) {
   if (e.code != 102 && e.code != 203 && e.code != 204) return false;
   const _SECTION &s = *w->section;
   int first = -1;
   for (int j = 0; j < e.count && first < 0; j++)
      if (on_axis(node_of(s, e, j))) first = j;
   if (first < 0) return false;
   const int n = e.count;
   // Cyclic access: N(-1) is the last node and N(n) the first.
   auto N = [&](int j) { return number_of(s, e, ((j % n) + n) % n); };
   if (e.code == 102) {
      const int o = 1 - first;
      // The quadrilateral that a line sweeps out, with its two axis nodes merged into one. The
      // order of b and t depends on which end is on the axis, so that the sense stays that of
      // write_extruded.
      const int tri[3] = {N(first), N(o) + (first == 0 ? b : t), N(o) + (first == 0 ? t : b)};
      write_element(w, 203, tri, material);
      return true;
   }
   int second = -1;
   for (int j = first + 1; j < n && second < 0; j++)
      if (on_axis(node_of(s, e, j))) second = j;
   int a = first;
   if (second >= 0) {
      // The axis edge may run from the last node back to node 0. Then a is the last node and
      // second is 0, so that second follows a in the cycle as in the plain case.
      if (first == 0 && second == n - 1) {
         a = n - 1;
         second = 0;
      } else if (second != first + 1) {
         stop_not_allowable(e, "");
      }
      // p comes before the axis edge and q after it; in a triangle they are the same node. With
      // nodes 5 and 6 on the axis, node 7 off it, b = 0 and t = 1000, the tetrahedron is 5, 7,
      // 1007, 6.
      const int p = N(a - 1), d = N(second), q = N(second + 1);
      if (e.code == 203) {
         const int tet[4] = {N(a), p + b, p + t, d};
         write_element(w, 304, tet, material);
      } else {
         const int prism[6] = {N(a), p + b, p + t, d, q + b, q + t};
         write_element(w, 306, prism, material);
      }
      return true;
   }
   if (e.code == 204) stop_not_allowable(e, " The element contacting to the axis in one point.");
   const int u = N(a + 1), v = N(a + 2);
   // A triangle with one node on the axis sweeps a prism in which that node stands in both end
   // faces.
   const int prism[6] = {N(a), u + b, v + b, N(a), u + t, v + t};
   write_element(w, 306, prism, material);
   return true;
}

int layer_material(const _SECTION_ELEMENT &e, int k) {
   if (geometry_2D.GEOMETRY != 4) return e.material;
   for (int j = 0; j < layers->no_base_mat; j++)
      if (layers->base_material_IDs[j] == e.material) return layers->material_IDs[k][j];
   // A base material the layer table does not list gives 0, so its elements are left out of the
   // layer.
   return 0;
}

void write_extruded(_WRITER *w, const _SECTION_ELEMENT &e, int b, int t, int material) {
   int nodes[8];
   const int n = e.count;
   int code = 0;
   switch (e.code) {
   case 101: code = 102; break;
   case 102: code = 204; break;
   case 203: code = 306; break;
   case 204: code = 308; break;
   default: stop_not_allowable(e, "");
   }
   const _SECTION &s = *w->section;
   if (e.code == 102) {
      // Runs round the quadrilateral, so the upper two nodes come in reverse; the other kinds list
      // the whole lower face and then the upper one in the same order.
      const int quad[4] = {number_of(s, e, 0) + b, number_of(s, e, 1) + b,
                           number_of(s, e, 1) + t, number_of(s, e, 0) + t};
      write_element(w, code, quad, material);
      return;
   }
   for (int j = 0; j < n; j++) {
      nodes[j] = number_of(s, e, j) + b;
      nodes[n + j] = number_of(s, e, j) + t;
   }
   write_element(w, code, nodes, material);
}

// An element that touches the axis with no material in the layer makes
// nothing, as any other: a material of 0 means no element there.
void write_layer_elements(_WRITER *w, const _LEVELS &lv) {
   const bool axis = turns_about_axis();
   for (int k = 0; k < lv.no_layers; k++) {
      const int b = k * w->step;
      // The last layer of a closed turn ends on level 0: with 36 layers and a step of 1000 it
      // joins offset 35000 to offset 0.
      const int t = lv.closed && k == lv.no_layers - 1 ? 0 : (k + 1) * w->step;
      for (const _SECTION_ELEMENT &e : w->section->elements) {
         const int material = layer_material(e, k);
         if (material == 0) continue;
         if (axis && element_contacting_z_axis(w, e, b, t, material)) continue;
         write_extruded(w, e, b, t, material);
      }
   }
}

void write_surface_card(_WRITER *w, int card) {
   const int position = layers->surface_layer_mat_nos[card];
   const int material = layers->surface_mat_nos[card];
   const int base = layers->surface_base_mat_nos[card];
   // The size of position is a level counted from 1 and its sign the sense of the surface: 3 and
   // -3 both give an offset of 2000 with a step of 1000, the latter with the nodes reversed.
   const int o = (abs(position) - 1) * w->step;
   const bool reversed = position < 0;
   const _SECTION &s = *w->section;
   for (const _SECTION_ELEMENT &e : s.elements) {
      if (e.number == 0 || e.material != base) continue;
      if (e.code != 102 && e.code != 203 && e.code != 204) continue;
      const int n = e.count;
      int nodes[4];
      const bool line = e.code == 102;
      for (int j = 0; j < n; j++) {
         const int from = reversed && !line ? n - 1 - j : j;
         // Nodes on the axis exist on level 0 alone when the layers turn, so their number takes no
         // offset.
         const bool keep = layers->ex_direc == 1 && !line && on_axis(node_of(s, e, from));
         nodes[j] = number_of(s, e, from) + (keep ? 0 : o);
      }
      write_element(w, e.code, nodes, material);
   }
}

void write_surface_elements(_WRITER *w) {
   if (geometry_2D.GEOMETRY != 4) return;
   for (int c = 0; c < layers->no_surfs; c++) write_surface_card(w, c);
}

void check_turn_fits() {
   const _GEOMETRY_2D &g = geometry_2D;
   if (g.GEOMETRY != 3) return;
   // The small margin lets a full turn pass when rounding puts the product just above 2 pi.
   if (g.NO_LAYERS < 0 || g.NO_LAYERS * g.DELTA_THETA > 2.0 * M_PI * (1.0 + 1e-12)) {
      error_message("**** GEOMETRY 3: NO_LAYERS %d and DELTA_THETA %g do not fit in one turn. "
                    "Job stops. ****\n",
                    g.NO_LAYERS, g.DELTA_THETA * 180.0 / M_PI);
      EXIT(1);
   }
}

}  // namespace

// Places a section point on the level set last. For geometries 2 and 3, x is the radius and y is
// not used. Otherwise the point is shifted or turned and twisted in the local frame first, and
// geometry 4 then carries it into the global one.
void coordinate_in_3D(const double p[3], double out[3], int mesh_index) {
   const int g = geometry_2D.GEOMETRY;
   if (g == 2 || g == 3) {
      out[0] = p[0] * level.cos_theta;
      out[1] = p[0] * level.sin_theta;
      out[2] = p[2];
      return;
   }
   double local[3] = {p[0], p[1], p[2] + level.z_offset};
   if (g == 4 && layers->ex_direc == 1) {
      const double phi = level.z_offset * M_PI / 180.0;
      local[0] = p[0] * cos(phi);
      local[1] = p[0] * sin(phi);
      local[2] = p[2];
   } else {
      const double pitch = g == 1 ? geometry_2D.PITCH
                           : mesh_index == 0 ? layers->pitch
                                             : layers->rotor_pitch;
      // Without a pitch set_level leaves the twist alone, so the turn is skipped here by the same
      // test.
      if (pitch != 0.0) twisted(&local[0], &local[1]);
   }
   if (g == 4) global_position(&working_frame, local, out);
   else out[0] = local[0], out[1] = local[1], out[2] = local[2];
}

// mesh_index chooses the pitch of geometry 4: 0 takes pitch, any other value rotor_pitch.
void translate_2D_to_3D(const char *name_2D, const char *name_3D, int mesh_index) {
   check_turn_fits();
   _SECTION section;
   read_2D_data(name_2D, &section);
   const _LEVELS lv = levels_of_run();
   const int step = node_step(section, lv);
   node_step_of_last_mesh = step;
   check_element_numbers(section, lv);
   _FFILE *file = ffile_create(name_3D, TEXT_FILE);
   _WRITER w = {ffile_open(file, "w"), &section, 0, step};
   write_node_block(w.out, section, lv, step, mesh_index);
   KORVA_write_CONC_header(w.out);
   write_section_elements(&w);
   write_layer_elements(&w, lv);
   write_surface_elements(&w);
   KORVA_write_terminator(w.out);
   ffile_close(file);
   ffile_free(&file);
}

// Writes nodes without elements, using the step of the last full mesh rather than one from this
// section. Run it after translate_2D_to_3D, so that equal section numbers give equal numbers on
// every level; the range is checked again because the largest node may differ.
void translate_nodes_2D_to_3D(const char *name_2D, const char *name_3D) {
   check_turn_fits();
   _SECTION section;
   read_2D_data(name_2D, &section);
   const _LEVELS lv = levels_of_run();
   if ((long long)section.largest_node + (long long)node_step_of_last_mesh * (lv.no_levels - 1) >
       INT_MAX)
      stop_numbers_too_large(name_2D);
   _FFILE *file = ffile_create(name_3D, TEXT_FILE);
   FILE *out = ffile_open(file, "w");
   write_node_block(out, section, lv, node_step_of_last_mesh, 0);
   KORVA_write_CONC_header(out);
   ffile_close(file);
   ffile_free(&file);
}
