// mesh/KORVA_mesh.cpp
// Reads a KORVA mesh file into one mesh in a single pass: node lines and
// element records are gathered in pooled lists, copied once into arrays of
// their final size, the nodes sorted by number and every element node found
// by binary search. Degenerate prisms and hexahedra become pyramids here.
// Every fault of the file ends the run with a message that names the file.
#include "mesh/KORVA_mesh.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "element/element.h"
#include "mesh/sliding_faces.h"
#include "model/meshed_model.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

enum {
   LINE_LENGTH = 2000,      // characters of a line that are read
   MAX_LINES = 100000000,   // lines examined, node lines and records read
   DESCRIPTOR_WORD = 20,    // characters of the GRID descriptor that count
};

struct _NODE_LINE {
   _NODE_LINE *next;
   int number;
   double x, y, z;
};

struct _READER {
   _FFILE *file;
   char line[LINE_LENGTH + 2];
   long line_no;   // of the line in `line`, from 1
   long lines_examined;
   bool ended;          // a blank line or the end of the file was met
   const char *token;   // the CONC reader's place in `line`
   double scale;        // to metres
   bool sliding_lines, nodes_only;
   int mesh_index;
   _BLOCKED_ARRAY_LIST *node_line_pool, *record_pool, *int_pool;
   _NODE_LINE *first_node_line, *last_node_line;
   long no_node_lines;
   _CONC_DATA *first_record, *last_record;
   long no_records;
   int no_volume, no_surface, no_kept;
};

// ---- lines ------------------------------------------------------------------

// The next line into r->line, cut at LINE_LENGTH characters (the rest of a
// longer line is passed over); false at the end of the file.
bool next_line(_READER *r) {
   if (r->lines_examined >= MAX_LINES) return false;
   FILE *stream = r->file->stream;
   if (fgets(r->line, sizeof r->line, stream) == nullptr) return false;
   const size_t length = strlen(r->line);
   if (length > 0 && r->line[length - 1] != '\n' && !feof(stream)) {
      int c;
      do c = fgetc(stream);
      while (c != '\n' && c != EOF);
   }
   r->line_no++;
   r->lines_examined++;
   r->token = r->line;
   return true;
}

bool is_blank(const char *line) {
   for (const char *p = line; *p != '\0'; p++)
      if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f' && *p != '\v')
         return false;
   return true;
}

// The blank-delimited word at p, at most `limit` characters of it, into
// out; returns the position after the whole word.
const char *copy_word(const char *p, char *out, int limit) {
   while (*p == ' ' || *p == '\t') p++;
   int n = 0;
   while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
      if (n < limit) out[n++] = *p;
      p++;
   }
   out[n] = '\0';
   return p;
}

// ---- UNIT and GRID ------------------------------------------------------------

void read_unit_line(_READER *r) {
   char keyword[5], unit[3];
   const char *p = copy_word(r->line, keyword, 4);
   copy_word(p, unit, 2);
   if (strcmp(unit, "MM") == 0) r->scale = 0.001;
}

[[noreturn]] void stop_grid_line(const _READER *r, const char *descriptor) {
   error_message("**** GRID line %ld of file %s does not fit the format %s ****\n", r->line_no,
                 r->file->name, descriptor);
   EXIT(1);
}

void keep_node_line(_READER *r, int number, double x, double y, double z) {
   _NODE_LINE *cell =
       static_cast<_NODE_LINE *>(get_element_from_blocked_array(r->node_line_pool, 1));
   cell->number = number;
   cell->x = x;
   cell->y = y;
   cell->z = z;
   if (r->last_node_line == nullptr)
      r->first_node_line = cell;
   else
      r->last_node_line->next = cell;
   r->last_node_line = cell;
   r->no_node_lines++;
}

// Node lines up to the line whose first integer is -1. The descriptor is
// the word after the keyword (GRID may touch it).
void read_grid_block(_READER *r, const char *after_keyword) {
   char descriptor[DESCRIPTOR_WORD + 1];
   copy_word(after_keyword, descriptor, DESCRIPTOR_WORD);
   _GRID_FORMAT format;
   if (compile_grid_format(descriptor, &format) != 0) stop_grid_line(r, descriptor);
   while (next_line(r)) {
      if (is_blank(r->line)) {
         r->ended = true;
         return;
      }
      int first = 0;
      if (sscanf(r->line, "%d", &first) == 1 && first == -1) return;
      if (r->no_node_lines >= MAX_LINES) continue;
      int number;
      double x, y, z;
      if (read_grid_line(&format, r->line, &number, &x, &y, &z) != 0) stop_grid_line(r, descriptor);
      if (r->scale != 1.0) {
         x *= r->scale;
         y *= r->scale;
         z *= r->scale;
      }
      keep_node_line(r, number, x, y, z);
   }
   r->ended = true;
}

// ---- CONC ---------------------------------------------------------------------

[[noreturn]] void stop_conc_record(const _READER *r, int number) {
   error_message("**** CONC record of element No. %d in file %s cannot be read (line %ld) ****\n",
                 number, r->file->name, r->line_no);
   EXIT(1);
}

// The next integer of the free-format records, over line ends; false at
// the end of the file. A word that is not an integer stops the run.
bool next_integer(_READER *r, int number, int *out) {
   for (;;) {
      const char *p = r->token;
      while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
      if (*p != '\0') {
         char *end = nullptr;
         const long v = strtol(p, &end, 10);
         if (end == p ||
             (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') ||
             v < -2147483647L - 1 || v > 2147483647L)
            stop_conc_record(r, number);
         r->token = end;
         *out = (int)v;
         return true;
      }
      if (!next_line(r)) {
         r->ended = true;
         return false;
      }
   }
}

bool is_volume_code(int code) {
   switch (code) {
      case 304:
      case 305:
      case 306:
      case 308:
      case 310:
      case 313:
      case 315:
      case 320:
         return true;
      default:
         return false;
   }
}

bool is_surface_code(int code) { return code == 203 || code == 204 || code == 206 || code == 208; }

[[noreturn]] void stop_no_material(int number) {
   error_message("**** mat_id is not defined in element No. %d****\n", number);
   EXIT(1);
}

// A control-volume material counts the record for its deforming region
// instead of as a volume element. Returns whether one did.
bool count_control_volume(int material) {
   if (deformed_mesh == nullptr) return false;
   bool taken = false;
   for (int m = 0; m < no_motions; m++) {
      _DEFORMED_MESH *d = deformed_mesh[m];
      if (d != nullptr && d->CONTROL_VOLUME_ID == material) {
         d->no_control_volumes++;
         taken = true;
      }
   }
   return taken;
}

// Whether a record of this code is kept, counting it where it belongs.
bool keep_record(_READER *r, int number, int code, int material) {
   if (r->nodes_only) return false;
   if (is_volume_code(code)) {
      if (material < 1) stop_no_material(number);
      if (!count_control_volume(material)) r->no_volume++;
      return true;
   }
   if (is_surface_code(code)) {
      if (material < 1) stop_no_material(number);
      r->no_surface++;
      return true;
   }
   if (code == 102 && r->sliding_lines &&
       (count_sliding_faces_edges(&sliding_faces, material, r->mesh_index) ||
        count_sliding_faces_edges(&nonconformal_faces, material, r->mesh_index))) {
      if (material < 1) stop_no_material(number);
      return true;
   }
   return false;
}

// The integer in columns [start, start + width) of the line (a shorter line
// ends the field early); false when they hold no integer alone.
bool column_integer(const char *line, int start, int width, int *out) {
   char field[32];
   int  n = 0;
   for (int k = 0; k < start; k++)
      if (line[k] == '\0' || line[k] == '\n') return false;
   for (const char *p = line + start; n < width && *p != '\0' && *p != '\n' && *p != '\r'; p++)
      field[n++] = *p;
   field[n] = '\0';
   char      *end = nullptr;
   const long v = strtol(field, &end, 10);
   if (end == field) return false;
   while (*end == ' ' || *end == '\t') end++;
   if (*end != '\0' || v < -2147483647L - 1 || v > 2147483647L) return false;
   *out = (int)v;
   return true;
}

// The volume form of the CONC card, "(3I8,12X,20I8)" or "(3I12,12X,20I12)":
// its integer width, or 0 for the free-format records of any other card.
int volume_form_width(const char *after_keyword) {
   char descriptor[DESCRIPTOR_WORD + 1];
   copy_word(after_keyword, descriptor, DESCRIPTOR_WORD);
   if (strcmp(descriptor, "(3I8,12X,20I8)") == 0) return 8;
   if (strcmp(descriptor, "(3I12,12X,20I12)") == 0) return 12;
   return 0;
}

// The head of the next record: element number, type code and property.
// Free-format, or in the volume form the three columns of `width` of the
// next line that is not blank. False at the end of the file.
bool read_record_head(_READER *r, int width, int *number, int *code, int *material) {
   if (width == 0) {
      if (!next_integer(r, 0, number)) return false;
      if (*number == -1) return true;
      if (!next_integer(r, *number, code) || !next_integer(r, *number, material))
         stop_conc_record(r, *number);
      return true;
   }
   do {
      if (!next_line(r)) {
         r->ended = true;
         return false;
      }
   } while (is_blank(r->line));
   if (!column_integer(r->line, 0, width, number)) stop_conc_record(r, 0);
   if (*number == -1) return true;
   if (!column_integer(r->line, width, width, code) ||
       !column_integer(r->line, 2 * width, width, material))
      stop_conc_record(r, *number);
   r->token = r->line + 3 * width;
   return true;
}

// Records up to element number -1 or the end of the file. After the last
// node number of a record the rest of its line is passed over. In the
// volume form a volume record holds its element volume in the 12 columns
// after the head and all its nodes on that line in columns of `width`;
// its other records continue free-format after the head.
void read_conc_block(_READER *r, int width) {
   r->token = r->line + strlen(r->line);   // the keyword line holds no record
   for (;;) {
      int number = 0, code = 0, material = 0;
      if (!read_record_head(r, width, &number, &code, &material)) return;
      if (number == -1) {
         r->token = r->line + strlen(r->line);
         return;
      }
      if (code < 0) stop_conc_record(r, number);
      const int  no_record_nodes = code % 100;
      const bool fixed_nodes = width != 0 && is_volume_code(code);
      const bool kept = r->no_records < MAX_LINES && keep_record(r, number, code, material);
      int *numbers = nullptr;
      if (kept && no_record_nodes > 0)
         numbers = static_cast<int *>(get_element_from_blocked_array(r->int_pool, no_record_nodes));
      for (int j = 0; j < no_record_nodes; j++) {
         int v;
         const bool read = fixed_nodes
                               ? column_integer(r->line, 3 * width + 12 + j * width, width, &v)
                               : next_integer(r, number, &v);
         if (!read) stop_conc_record(r, number);
         if (numbers != nullptr) numbers[j] = v;
      }
      r->token = r->line + strlen(r->line);
      if (!kept) continue;
      _CONC_DATA *record =
          static_cast<_CONC_DATA *>(get_element_from_blocked_array(r->record_pool, 1));
      record->number = number;
      record->code = code;
      record->material = material;
      record->node_numbers = numbers;
      if (r->last_record == nullptr)
         r->first_record = record;
      else
         r->last_record->next = record;
      r->last_record = record;
      r->no_records++;
      r->no_kept++;
   }
}

void read_blocks(_READER *r) {
   while (!r->ended && next_line(r)) {
      char keyword[5];
      copy_word(r->line, keyword, 4);
      if (keyword[0] == '\0') return;   // a line without a word ends the file
      const char *after_keyword = strstr(r->line, keyword) + strlen(keyword);
      if (strcmp(keyword, "UNIT") == 0)
         read_unit_line(r);
      else if (strcmp(keyword, "GRID") == 0)
         read_grid_block(r, after_keyword);
      else if (strcmp(keyword, "CONC") == 0)
         read_conc_block(r, volume_form_width(after_keyword));
   }
}

// ---- nodes --------------------------------------------------------------------

struct _NUMBER_AT {
   int number;
   int line;   // position in file order
};

[[noreturn]] void stop_double_node(int number) {
   error_message("**** Node No.%d is input in double ****\n", number);
   EXIT(1);
}

// The number of the first line in file order that repeats an earlier one,
// among the runs of equal numbers of the sorted pairs; 0 and false when none.
bool first_repeat(const _NUMBER_AT *sorted, int count, int *number) {
   int first_line = -1;
   for (int k = 1; k < count; k++)
      if (sorted[k].number == sorted[k - 1].number &&
          (k < 2 || sorted[k - 1].number != sorted[k - 2].number) &&
          (first_line < 0 || sorted[k].line < first_line)) {
         first_line = sorted[k].line;
         *number = sorted[k].number;
      }
   return first_line >= 0;
}

// The node of a record's number: a number not above the first is taken at
// index 0, and the found node must carry the number exactly. Pre-processors
// mostly number their nodes without gaps, so the node is first looked for
// where such a numbering puts it: one read instead of a search through
// millions of nodes for each element corner. Numbers are unique, so the
// node found either way is the same.
_NODE *node_of_number(_NODE *sorted, int count, int number, int element_number) {
   int k = -1;
   if (count > 0) {
      const long gapless = (long)number - (long)sorted[0].number;
      if (gapless > 0 && gapless < count && sorted[gapless].number == number) {
         k = (int)gapless;
      } else if (number <= sorted[0].number) {
         k = 0;
      } else if (number <= sorted[count - 1].number) {
         const int m = (count - 1) / 2;
         k = number > sorted[m].number ? find_node(sorted, m + 1, count - 1, number)
                                       : find_node(sorted, 0, m, number);
      }
   }
   if (k < 0 || sorted[k].number != number) {
      error_message("**** Node %d is not found for element No. %d****\n", number, element_number);
      EXIT(1);
   }
   return &sorted[k];
}

void copy_node_lines(_READER *r, _MESHED_MODEL *model) {
   const int count = (int)r->no_node_lines;
   _NODE *array = static_cast<_NODE *>(CALLOC(count, sizeof(_NODE), "nodes"));
   int k = 0, min_no = 0, max_no = 0;
   for (const _NODE_LINE *cell = r->first_node_line; cell != nullptr; cell = cell->next, k++) {
      array[k].x = cell->x;
      array[k].y = cell->y;
      array[k].z = cell->z;
      array[k].number = cell->number;
      if (k == 0 || cell->number < min_no) min_no = cell->number;
      if (k == 0 || cell->number > max_no) max_no = cell->number;
   }
   model->nodes = array;
   model->no_nodes = count;
   model->min_node_no = min_no;
   model->max_node_no = max_no;
}

// ---- elements -------------------------------------------------------------------

// The first of p1 = p4, p2 = p5, p3 = p6 that holds makes a pyramid; the
// record is turned so that the coincident pair comes first.
bool pyramid_from_prism(int *p) {
   int turned[6];
   if (p[0] == p[3]) return true;
   if (p[1] == p[4]) {
      const int order[6] = {1, 2, 0, 4, 5, 3};
      for (int k = 0; k < 6; k++) turned[k] = p[order[k]];
   } else if (p[2] == p[5]) {
      const int order[6] = {2, 0, 1, 5, 3, 4};
      for (int k = 0; k < 6; k++) turned[k] = p[order[k]];
   } else {
      return false;
   }
   memcpy(p, turned, sizeof turned);
   return true;
}

// The 15-node prism turned by whole corners when a vertical edge collapses.
bool pyramid_from_quadratic_prism(int *p) {
   static const int by_one[15] = {2, 3, 4, 5, 0, 1, 7, 8, 6, 11, 12, 13, 14, 9, 10};
   static const int by_two[15] = {4, 5, 0, 1, 2, 3, 8, 6, 7, 13, 14, 9, 10, 11, 12};
   const int *order = nullptr;
   if (p[0] == p[9]) return true;
   if (p[2] == p[11])
      order = by_one;
   else if (p[4] == p[13])
      order = by_two;
   else
      return false;
   int turned[15];
   for (int k = 0; k < 15; k++) turned[k] = p[order[k]];
   memcpy(p, turned, sizeof turned);
   return true;
}

// The kind of a volume record and the length of its node list, after the
// degenerate forms are recognised.
_V_ELEMENT_TYPE *volume_kind(_CONC_DATA *record, int *no_list_nodes) {
   *no_list_nodes = record->code % 100;
   switch (record->code) {
      case 304:
         return TETRA_N4E6;
      case 305:
         return PYRAMID_N5E8;
      case 306:
         return pyramid_from_prism(record->node_numbers) ? PYRAMID_N5E8_PH : PRISM_N6E9;
      case 308:
         if (!KORVA_pyramid_element_from_hexa(record)) return HEXA_N8E12;
         *no_list_nodes = 6;
         return PYRAMID_N5E8_PH;
      case 310:
         return TETRA_QUAD;
      case 313:
         return PYRAMID_QUAD;
      case 315:
         return pyramid_from_quadratic_prism(record->node_numbers) ? PYRAMID_QUAD_PH : PRISM_QUAD;
      default:
         return HEXA_QUAD;   // 320
   }
}

_S_ELEMENT_TYPE *surface_kind(int code) {
   switch (code) {
      case 203:
         return TRIANGLE_N3E3;
      case 204:
         return QUAD_N4E4;
      case 206:
         return TRIANGLE_QUAD;
      default:
         return QUAD_QUAD;   // 208
   }
}

// Node j of the record goes to the list position entry j of the kind's KORVA
// order names.
_NODE **node_list(const _CONC_DATA *record, int count, const int *KORVA_nodes,
                  _BLOCKED_ARRAY_LIST *pool, _NODE *sorted, int no_sorted) {
   _NODE **list = static_cast<_NODE **>(get_element_from_blocked_array(pool, count));
   for (int j = 0; j < count; j++)
      list[KORVA_nodes[j] - 1] =
          node_of_number(sorted, no_sorted, record->node_numbers[j], record->number);
   return list;
}

// The volume element that receives a record: the next control-volume slot
// of its deforming region, or the next element of the mesh.
_V_ELEMENT *volume_destination(int material, _V_ELEMENT **next_element) {
   if (deformed_mesh != nullptr)
      for (int m = 0; m < no_motions; m++) {
         _DEFORMED_MESH *d = deformed_mesh[m];
         if (d != nullptr && d->CONTROL_VOLUME_ID == material)
            return d->control_volumes[d->no_control_volumes++].element;
      }
   return (*next_element)++;
}

// Two deforming regions with one control-volume material would share its
// elements: one region would keep counted slots that are never filled.
void refuse_shared_control_volumes() {
   if (deformed_mesh == nullptr) return;
   for (int a = 0; a < no_motions; a++)
      for (int b = a + 1; b < no_motions; b++) {
         const _DEFORMED_MESH *p = deformed_mesh[a], *q = deformed_mesh[b];
         if (p != nullptr && q != nullptr && p->CONTROL_VOLUME_ID != 0 &&
             p->CONTROL_VOLUME_ID == q->CONTROL_VOLUME_ID) {
            error_message(
                "**** CONTROL_VOLUME_ID %d is given to more than one deforming region "
                "****\n",
                p->CONTROL_VOLUME_ID);
            EXIT(1);
         }
      }
}

// The control-volume records of every deforming region, pointing at
// consecutive elements of control_v_elements; the counts restart at 0 for
// the filling.
void allocate_control_volumes() {
   if (deformed_mesh == nullptr) return;
   int total = 0;
   for (int m = 0; m < no_motions; m++) {
      _DEFORMED_MESH *d = deformed_mesh[m];
      if (d == nullptr) continue;
      d->control_volumes = static_cast<_CONTROL_VOLUME *>(
          CALLOC(d->no_control_volumes, sizeof(_CONTROL_VOLUME), "control_volumes"));
      total += d->no_control_volumes;
   }
   no_control_volumes += total;
   if (total == 0) return;
   control_v_elements =
       static_cast<_V_ELEMENT *>(CALLOC(total, sizeof(_V_ELEMENT), "control_v_elements"));
   int next = 0;
   for (int m = 0; m < no_motions; m++) {
      _DEFORMED_MESH *d = deformed_mesh[m];
      if (d == nullptr) continue;
      for (int k = 0; k < d->no_control_volumes; k++)
         d->control_volumes[k].element = &control_v_elements[next++];
      d->no_control_volumes = 0;
   }
}

void build_elements(_READER *r, _MESHED_MODEL *model, _BLOCKED_ARRAY_LIST *node_pool) {
   _NODE *sorted = model->nodes;
   const int no_sorted = model->no_nodes;
   _V_ELEMENT *volume =
       static_cast<_V_ELEMENT *>(CALLOC(r->no_volume, sizeof(_V_ELEMENT), "v_elements"));
   _S_ELEMENT *surface =
       static_cast<_S_ELEMENT *>(CALLOC(r->no_surface, sizeof(_S_ELEMENT), "s_elements"));
   model->v_elements = volume;
   model->no_v_elements = r->no_volume;
   model->input_s_elements = surface;
   model->no_input_s_elements = r->no_surface;
   allocate_control_volumes();
   if (r->sliding_lines) {
      allocate_sliding_faces_edges(&sliding_faces, r->mesh_index);
      allocate_sliding_faces_edges(&nonconformal_faces, r->mesh_index);
   }
   const bool linear = order_of_node_shape_functions == 1;
   _V_ELEMENT *next_volume = volume;
   _S_ELEMENT *next_surface = surface;
   bool first = true;
   for (_CONC_DATA *record = r->first_record; record != nullptr; record = record->next) {
      if (first || record->number < model->min_element_no) model->min_element_no = record->number;
      if (first || record->number > model->max_element_no) model->max_element_no = record->number;
      first = false;
      if (is_volume_code(record->code)) {
         int count;
         _V_ELEMENT_TYPE *kind = volume_kind(record, &count);
         _V_ELEMENT *e = volume_destination(record->material, &next_volume);
         e->number = record->number;
         e->type = linear ? kind->linear_type : kind;
         set_material_id(e, record->material);
         e->nodes = node_list(record, count, kind->KORVA_nodes, node_pool, sorted, no_sorted);
      } else if (is_surface_code(record->code)) {
         _S_ELEMENT_TYPE *kind = surface_kind(record->code);
         _S_ELEMENT *e = next_surface++;
         e->number = record->number;
         e->property = S_NO_PROPERTY;
         set_material_code(e, record->material);
         e->type = linear ? kind->linear_type : kind;
         e->nodes =
             node_list(record, record->code % 100, kind->KORVA_nodes, node_pool, sorted, no_sorted);
      } else {
         _NODE *a = node_of_number(sorted, no_sorted, record->node_numbers[0], record->number);
         _NODE *b = node_of_number(sorted, no_sorted, record->node_numbers[1], record->number);
         add_sliding_edges(&sliding_faces, record->material, record->number, a, b, r->mesh_index);
         add_sliding_edges(&nonconformal_faces, record->material, record->number, a, b,
                           r->mesh_index);
      }
   }
}

void report_reading(const _READER *r, const _MESHED_MODEL *model) {
   FILE *check = check_stream();
   if (check == nullptr) return;
   fprintf(check, "*** %s file has been read ******************\n", r->file->name);
   if (!r->nodes_only)
      fprintf(check, "    Number of elements %d : min %d : max %d\n", r->no_kept,
              model->min_element_no, model->max_element_no);
   fprintf(check, "    Number of nodes    %d : min %d : max %d\n\n", model->no_nodes,
           model->min_node_no, model->max_node_no);
}

}   // namespace

int find_node(const _NODE *nodes, int lo, int hi, int number) {
   while (nodes[lo].number < number) {
      if (nodes[hi].number < number) return -1;
      const int mid = lo + (hi - lo) / 2;
      if (nodes[mid].number < number)
         lo = mid + 1;
      else
         hi = mid;
   }
   return lo;
}

void sort_nodes(_NODE *nodes, int count) {
   int k = 1;
   while (k < count && nodes[k].number > nodes[k - 1].number) k++;
   if (k >= count) return;   // ascending: nothing moves
   if (nodes[k].number == nodes[k - 1].number) stop_double_node(nodes[k].number);
   _NUMBER_AT *order = static_cast<_NUMBER_AT *>(CALLOC(count, sizeof(_NUMBER_AT), "sort_nodes"));
   for (int i = 0; i < count; i++) order[i] = {nodes[i].number, i};
   std::sort(order, order + count, [](const _NUMBER_AT &a, const _NUMBER_AT &b) {
      return a.number != b.number ? a.number < b.number : a.line < b.line;
   });
   int repeated = 0;
   if (first_repeat(order, count, &repeated)) stop_double_node(repeated);
   _NODE *copy = static_cast<_NODE *>(CALLOC(count, sizeof(_NODE), "sort_nodes->nodes"));
   memcpy(copy, nodes, sizeof(_NODE) * (size_t)count);
   for (int i = 0; i < count; i++) nodes[i] = copy[order[i].line];
   FREE(&copy, "sort_nodes->nodes");
   FREE(&order, "sort_nodes");
}

int KORVA_pyramid_element_from_hexa(_CONC_DATA *record) {
   // Each row: the four positions that must carry one number, then the new
   // first six (positions from 0). The last row is the edge pattern.
   static const struct {
      int equal[3][2];
      int order[6];
   } patterns[] = {
       {{{0, 1}, {1, 2}, {2, 3}}, {0, 7, 4, 0, 6, 5}},
       {{{4, 5}, {5, 6}, {6, 7}}, {4, 0, 3, 4, 1, 2}},
       {{{0, 1}, {1, 5}, {5, 4}}, {0, 3, 7, 0, 2, 6}},
       {{{1, 2}, {2, 6}, {6, 5}}, {1, 0, 4, 1, 3, 7}},
       {{{2, 3}, {3, 7}, {7, 6}}, {2, 1, 5, 2, 0, 4}},
       {{{3, 7}, {7, 4}, {4, 0}}, {3, 2, 6, 3, 1, 5}},
       {{{0, 3}, {4, 7}, {2, 6}}, {2, 0, 1, 2, 4, 5}},
   };
   int *p = record->node_numbers;
   for (const auto &pattern : patterns) {
      bool holds = true;
      for (const auto &pair : pattern.equal) holds = holds && p[pair[0]] == p[pair[1]];
      if (!holds) continue;
      int first_six[6];
      for (int k = 0; k < 6; k++) first_six[k] = p[pattern.order[k]];
      memcpy(p, first_six, sizeof first_six);
      return 1;
   }
   return 0;
}

void read_KORVA_geom_data(_MESHED_MODEL *model, _FFILE *file, int sliding_lines, int nodes_only,
                          _BLOCKED_ARRAY_LIST *node_pool) {
   if (!nodes_only) refuse_shared_control_volumes();
   _READER r = {};
   r.file = file;
   r.sliding_lines = sliding_lines != 0;
   r.nodes_only = nodes_only != 0;
   r.mesh_index = (int)model->mesh_index;
   r.scale = unit_of_pre_mesh == 1 ? 0.001 : unit_of_pre_mesh == 2 ? 0.000001 : 1.0;
   r.node_line_pool = create_blocked_array_list(sizeof(_NODE_LINE));
   if (!r.nodes_only) {
      r.record_pool = create_blocked_array_list(sizeof(_CONC_DATA));
      r.int_pool = create_blocked_array_list(sizeof(int));
   }
   ffile_open(file, "r");
   read_blocks(&r);
   ffile_close(file);
   copy_node_lines(&r, model);
   free_blocked_array_list(&r.node_line_pool);
   if (!r.nodes_only) {
      sort_nodes(model->nodes, model->no_nodes);
      build_elements(&r, model, node_pool);
      free_blocked_array_list(&r.record_pool);
      free_blocked_array_list(&r.int_pool);
   }
   report_reading(&r, model);
}
