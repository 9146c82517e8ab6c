// mesh/partner_mesh.cpp
// The two partner readers share one number reader and one model builder:
// each format is read into plain node and element records, which are then
// copied into the model, sorted and resolved as a KORVA file's are. No
// degenerate element is recognised and no kind is replaced by its linear
// one: a partner file's elements are taken as they are given.
#include "mesh/partner_mesh.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "element/element_types.h"
#include "mesh/KORVA_mesh.h"
#include "mesh/meshed_model.h"
#include "model/mesh.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// ---- numbers ---------------------------------------------------------------------

struct _NUMBER_READER {
   FILE *stream;
   const char *name;
   // Measured once on opening; checked_count derives from it how much is left to read.
   long size;   // bytes of the whole file
};

// Finds the size by seeking to the end, then rewinds so that reading starts at the first number.
// If the seek fails the size stays 0, and a positive count is later refused as more than the file
// holds.
_NUMBER_READER open_numbers(_FFILE *file) {
   _NUMBER_READER r = {ffile_open(file, "r"), file->name, 0};
   if (fseek(r.stream, 0, SEEK_END) == 0) r.size = ftell(r.stream);
   rewind(r.stream);
   return r;
}

[[noreturn]] void stop_ends_early(const _NUMBER_READER &r) {
   error_message("**** file %s ends before all its nodes and elements are read. Job stops. ****\n",
                 r.name);
   EXIT(1);
}

// The next blank-separated word; the end of the file stops the run.
void next_word(_NUMBER_READER &r, char *word, size_t size) {
   int c;
   while ((c = fgetc(r.stream)) != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                                           c == '\f' || c == '\v')) {
   }
   if (c == EOF) stop_ends_early(r);
   size_t n = 0;
   do {
      // Characters that do not fit are still read but dropped, so the buffer cannot overflow and
      // the next call starts at the next word. With 64 bytes, 63 characters are kept.
      if (n + 1 < size) word[n++] = (char)c;
      c = fgetc(r.stream);
   } while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v');
   word[n] = '\0';
}

[[noreturn]] void stop_not_a_number(const _NUMBER_READER &r, const char *word) {
   error_message("**** file %s holds \"%s\" where a number is due. Job stops. ****\n", r.name,
                 word);
   EXIT(1);
}

int next_int(_NUMBER_READER &r) {
   char word[64];
   next_word(r, word, sizeof word);
   char *end = nullptr;
   // strtol sets errno on overflow but does not clear it on success, so an old value would look
   // like a failure.
   errno = 0;
   const long value = strtol(word, &end, 10);
   // The whole word must be one integer: "12.0" and "7a" both stop the run. The limits matter
   // where long is wider than int.
   if (end == word || *end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX)
      stop_not_a_number(r, word);
   return (int)value;
}

double next_real(_NUMBER_READER &r) {
   char word[64];
   next_word(r, word, sizeof word);
   char *end = nullptr;
   const double value = strtod(word, &end);
   // An exponent written with D, as in "1.5D3", ends the conversion at the D and stops the run.
   if (end == word || *end != '\0') stop_not_a_number(r, word);
   return value;
}

// A count read from the file must be one the rest of the file can hold,
// each record of `numbers` numbers taking at least one character and one
// separator per number, before anything is sized by it.
int checked_count(_NUMBER_READER &r, int count, int numbers) {
   if (count < 0) {
      error_message("**** file %s gives the count %d, which cannot be. Job stops. ****\n", r.name,
                    count);
      EXIT(1);
   }
   const long left = r.size - ftell(r.stream);
   // The last number may lack its separator, hence the one added: 10 records of 5 numbers need at
   // least 99 characters. The product is formed in long long because it could overflow an int.
   if ((long long)count * numbers * 2 > (long long)left + 1) stop_ends_early(r);
   return count;
}

// ---- records ---------------------------------------------------------------------

struct _RAW_ELEMENT {
   int number, code, material;
   // An index into node_numbers, where the element's run of code % 100 entries starts.
   int first;   // of its node numbers
};

// Elements refer to nodes by number, not by pointer, because the nodes are copied and sorted only
// after the reading is done.
struct _RAW_MESH {
   std::vector<_NODE> nodes;   // in file order
   std::vector<_RAW_ELEMENT> elements;
   std::vector<int> node_numbers;   // in KORVA order
};

void add_node(_RAW_MESH *m, int number, double x, double y, double z) {
   _NODE n = {};
   n.number = number;
   n.x = x, n.y = y, n.z = z;
   m->nodes.push_back(n);
}

// A code is 300 plus the number of nodes, so 306 is the prism of 6. Null means that no kind fits;
// read_QRT relies on it to refuse an element.
_V_ELEMENT_TYPE *kind_of_code(int code) {
   switch (code) {
   case 304: return TETRA_N4E6;
   case 306: return PRISM_N6E9;
   case 308: return HEXA_N8E12;
   case 320: return HEXA_QUAD;
   default: return nullptr;
   }
}

// ---- the model -------------------------------------------------------------------

void copy_nodes(const _RAW_MESH &m, _MESHED_MODEL *model) {
   const int n = (int)m.nodes.size();
   model->no_nodes = n;
   model->nodes = n > 0 ? (_NODE *)CALLOC((unsigned long)n, sizeof(_NODE), "nodes") : nullptr;
   for (int k = 0; k < n; k++) {
      model->nodes[k] = m.nodes[(size_t)k];
      const int number = m.nodes[(size_t)k].number;
      // The first node sets both limits, so whatever the model held before does not count. With no
      // nodes the limits are left alone.
      if (k == 0 || number < model->min_node_no) model->min_node_no = number;
      if (k == 0 || number > model->max_node_no) model->max_node_no = number;
   }
   // Must be done before build_elements takes pointers into this array, since sorting moves the
   // records; the search by number also needs the order.
   if (n > 0) sort_nodes(model->nodes, n);
}

_NODE *node_of_number(const _MESHED_MODEL *model, int number, int element) {
   const int n = model->no_nodes;
   const int at = n > 0 ? find_node(model->nodes, 0, n - 1, number) : -1;
   // The number is compared again because the place found is accepted only if it holds exactly the
   // node asked for. With no nodes the search is skipped and the run stops here.
   if (at < 0 || model->nodes[at].number != number) {
      error_message("**** Node %d is not found for element No. %d****\n", number, element);
      EXIT(1);
   }
   return &model->nodes[at];
}

// Needs the nodes copied and sorted already. Each code must have a kind, as the kind is used
// without a test: read_MORVENTA writes only 306, and read_QRT refuses codes without one.
void build_elements(const _RAW_MESH &m, _MESHED_MODEL *model) {
   const int count = (int)m.elements.size();
   model->no_v_elements = count;
   model->v_elements =
       count > 0 ? (_V_ELEMENT *)CALLOC((unsigned long)count, sizeof(_V_ELEMENT), "v_elements")
                 : nullptr;
   model->input_s_elements = nullptr;
   model->no_input_s_elements = 0;
   for (int k = 0; k < count; k++) {
      const _RAW_ELEMENT &r = m.elements[(size_t)k];
      _V_ELEMENT *e = &model->v_elements[k];
      _V_ELEMENT_TYPE *kind = kind_of_code(r.code);
      const int no_nodes = r.code % 100;
      e->number = r.number;
      e->type = kind;
      set_material_id(e, r.material);
      e->nodes = (_NODE **)get_element_from_blocked_array(v_element_nodes_list, no_nodes);
      // KORVA_nodes gives, counted from 1, the place in the element of each node in file order: an
      // entry of 3 for j = 0 puts the first number's node into e->nodes[2].
      for (int j = 0; j < no_nodes; j++)
         e->nodes[kind->KORVA_nodes[j] - 1] =
             node_of_number(model, m.node_numbers[(size_t)(r.first + j)], r.number);
      if (k == 0 || r.number < model->min_element_no) model->min_element_no = r.number;
      if (k == 0 || r.number > model->max_element_no) model->max_element_no = r.number;
   }
}

void report_reading(const char *name, const _MESHED_MODEL *model) {
   FILE *check = check_stream();
   if (check == nullptr) return;
   fprintf(check, "*** %s file has been read ******************\n", name);
   fprintf(check, "    Number of elements %d : min %d : max %d\n", model->no_v_elements,
           model->min_element_no, model->max_element_no);
   fprintf(check, "    Number of nodes    %d : min %d : max %d\n\n", model->no_nodes,
           model->min_node_no, model->max_node_no);
}

// The order is fixed: elements point into the node array, and the report prints the counts and
// limits that both steps set.
void fill_model(const _RAW_MESH &m, _MESHED_MODEL *model, const char *name) {
   copy_nodes(m, model);
   build_elements(m, model);
   report_reading(name, model);
}

// ---- MORVENTA --------------------------------------------------------------------

void read_material_list(_NUMBER_READER &r, _RAW_MESH *m, int material) {
   // The number ahead of the count is read only to get past it.
   next_int(r);
   const int count = checked_count(r, next_int(r), 1);
   for (int k = 0; k < count; k++) {
      const int element = next_int(r);
      if (element < 1 || element > (int)m->elements.size()) {
         error_message("**** MORVENTA material list names element %d, which does not exist. Job "
                       "stops. ****\n",
                       element);
         EXIT(1);
      }
      // Elements are numbered from 1 in the order they were added, so number 8 is entry 7. The
      // triangles must all be read before any list.
      m->elements[(size_t)element - 1].material = material;
   }
}

void read_MORVENTA(_NUMBER_READER &r, _RAW_MESH *m) {
   int n = next_int(r), triangles = next_int(r);
   // If the first number is -1, that pair is dropped and the counts are the next two: "-1 7 500
   // 900" gives 500 nodes and 900 triangles.
   if (n == -1) n = next_int(r), triangles = next_int(r);
   checked_count(r, n, 2);
   checked_count(r, triangles, 3);
   // Each node is doubled, so the highest node number is 2n and must fit an int.
   if (n > INT_MAX / 2) stop_ends_early(r);
   for (int i = 1; i <= n; i++) {
      const double x = next_real(r) / 1000.0, y = next_real(r) / 1000.0;
      add_node(m, i, x, y, 0.0);
      // The twin on the upper level is numbered n higher: with n = 100, node 7 at z = 0 has node
      // 107 at z = 1.
      add_node(m, n + i, x, y, 1.0);
   }
   for (int k = 1; k <= triangles; k++) {
      int corner[3];
      for (int &c : corner) c = next_int(r);
      // Takes the start of the run before its six numbers are added, so the third triangle starts
      // at 12. Material 1 holds unless a list below changes it.
      m->elements.push_back({k, 306, 1, (int)m->node_numbers.size()});
      for (int level = 0; level < 2; level++)
         for (int c : corner) m->node_numbers.push_back(level == 0 || c > INT_MAX - n ? c : c + n);
   }
   // The lists come in this order in the file. An element named in both ends with material 3.
   read_material_list(r, m, 2);
   read_material_list(r, m, 3);
}

// ---- QRT -------------------------------------------------------------------------

void read_QRT(_NUMBER_READER &r, _RAW_MESH *m) {
   // Five numbers per node: its number, one that is skipped, and the coordinates, which are taken
   // without scaling.
   const int n = checked_count(r, next_int(r), 5);
   for (int k = 0; k < n; k++) {
      const int number = next_int(r);
      next_int(r);
      const double x = next_real(r), y = next_real(r), z = next_real(r);
      add_node(m, number, x, y, z);
   }
   // Five is a lower bound, four leading numbers and at least one node; the true length is known
   // only once each record's node count is read.
   const int count = checked_count(r, next_int(r), 5);
   next_int(r);
   next_int(r);
   for (int k = 0; k < count; k++) {
      _RAW_ELEMENT e = {};
      e.number = next_int(r);
      const int no_nodes = next_int(r);
      e.material = next_int(r);
      next_int(r);
      // A node count beyond two digits names no kind, and 300 + it could overflow.
      e.code = no_nodes >= 0 && no_nodes < 100 ? 300 + no_nodes : 0;
      // Refused before its node numbers are read: 10 nodes give code 310, which has no kind, while
      // 20 give 320, which has.
      if (kind_of_code(e.code) == nullptr) {
         error_message("**** QRT element No. %d has %d nodes, which no element kind takes. Job "
                       "stops. ****\n",
                       e.number, no_nodes);
         EXIT(1);
      }
      e.first = (int)m->node_numbers.size();
      for (int j = 0; j < no_nodes; j++) m->node_numbers.push_back(next_int(r));
      m->elements.push_back(e);
   }
}

void read_partner(_MESHED_MODEL *model, _FFILE *file, void (*read)(_NUMBER_READER &, _RAW_MESH *)) {
   _NUMBER_READER r = open_numbers(file);
   _RAW_MESH m;
   // Damage found here ends the run, so the model is filled only from a mesh that was read to its
   // end.
   read(r, &m);
   // The records in m hold all that the model needs, so the file can be closed before the model is
   // built.
   ffile_close(file);
   fill_model(m, model, file->name);
}

}  // namespace

void read_MORVENTA_geom_data(_MESHED_MODEL *model, _FFILE *file, int /*sliding_lines*/) {
   read_partner(model, file, read_MORVENTA);
}

void read_QRT_geom_data(_MESHED_MODEL *model, _FFILE *file, int /*sliding_lines*/) {
   read_partner(model, file, read_QRT);
}
