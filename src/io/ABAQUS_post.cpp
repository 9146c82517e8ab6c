// io/ABAQUS_post.cpp
// ABAQUS as a post format: the model as input data ("*NODE" and "*ELEMENT"
// blocks, one element set P<property> per property), results as 80-column
// card images of the punch style, every result line numbered in columns
// 73-80. Quadratic kinds list their nodes in ABAQUS numbering (corners
// first), so the file reads back as the same elements. The keyword state
// starts afresh with each file, so every file names its element types.
#include "io/foreign_post.h"

#include <cstring>

#include "element/element_types.h"
#include "io/file_type.h"
#include "io/line_format.h"
#include "io/post_value_writers.h"
#include "settings/run_settings.h"
#include "utility/files.h"

namespace {

const int TEXT_COLUMNS = 72;

// The line counter of the result lines, zeroed by set_stored_area.
long line_number = 0;
// "$TIME STEP = ..." of the last write_step, 72 columns.
char time_text[TEXT_COLUMNS + 8] = "";

// The last keyword written, per element family: type code and property.
struct _KEYWORD_STATE {
   int volume_code, volume_property;
   int surface_code, surface_property;
   int line_property;
};
_KEYWORD_STATE keywords;

void reset_keywords() { keywords = _KEYWORD_STATE{-1, -1, -1, -1, -1}; }

// One numbered line: the text padded to 72 columns, then the number.
void numbered_line(FILE *file, const char *text) {
   fprintf(file, "%-72.72s%8ld\n", text, ++line_number);
}

const char *type_name(int code) {
   switch (code) {
      case 102: return "B31";
      case 203: return "S3R";
      case 204: return "S4";
      case 208: return "S8R";
      case 304: return "C3D4";
      case 305: return "C3D5";
      case 306: return "C3D6";
      case 308: return "C3D8";
      case 320: return "C3D20";
      default: return "NULL";
   }
}

const char *block_label(int step_code) {
   switch (step_code) {
      case 1: case 2: return "$CURRENT";
      case 3: case 4: return "$MAGNETIC";
      case 5: return "$MAGNETIZATION";
      case 6: case 7: return "$LORENTZ FORCE";
      case 8: case 9: return "$NODAL FORCE";
      case 10: return "$DISPLACEMENT";
      case 11: case 12: return "$SURFACE CURRENT";
      case 13: return "$HEAT";
      case 14: return "$SURFACE HEAT";
      case 15: case 16: return "";
      case 17: case 18: return "$ELECTRIC";
      case 19: return "$IRON_LOSS";
      default: return "$";
   }
}

// ABAQUS position of each KORVA place (from 1) of the quadratic kinds.
const int S8R_of_KORVA[8] = {1, 5, 2, 6, 3, 7, 4, 8};
const int C3D20_of_KORVA[20] = {1, 9, 2, 10, 3, 11, 4, 12, 17, 18,
                                19, 20, 5, 13, 6, 14, 7, 15, 8, 16};

// The element's nodes in the file's order from the nodes in the system's.
void file_order(int code, const int *KORVA_nodes, const int *nodes, int n, int *out) {
   const int *abaqus = code == 208 ? S8R_of_KORVA : code == 320 ? C3D20_of_KORVA : nullptr;
   for (int p = 0; p < n; p++) {
      const int node = nodes[KORVA_nodes[p] - 1];
      if (abaqus != nullptr) out[abaqus[p] - 1] = node;
      else out[p] = node;
   }
}

// The element number and at most 15 nodes on the first line, the rest on
// the next; a comma after every node but the last.
void element_line(FILE *file, int element, const int *nodes, int n) {
   using namespace line_format;
   const int FIRST_LINE_NODES = 15;
   char      line[512];
   char     *end = put_int(line, element, 8);
   *end++ = ',';
   for (int p = 0; p < n; p++) {
      end = put_int(end, nodes[p], 8);
      if (p < n - 1) *end++ = ',';
      if (p == FIRST_LINE_NODES - 1 && p < n - 1) *end++ = '\n';
   }
   *end++ = '\n';
   write_line(file, line, end);
}

void keyword_if_due(FILE *file, int code, int property, int *last_code, int *last_property) {
   if (code == *last_code && property == *last_property) return;
   fprintf(file, "*ELEMENT, TYPE=%s, ELSET=P%d\n", type_name(code), property);
   *last_code = code, *last_property = property;
}

void write_file_header(FILE *file, postfile_type) {
   reset_keywords();
   fputs("**\n", file);
}
void nothing(FILE *) {}
void write_node_header(FILE *file) { fputs("*NODE, NSET=GLOBAL\n", file); }

void write_node(FILE *file, int node, double *xyz) {
   using namespace line_format;
   const bool wide = post_file_out.WIDE != 0;
   char       line[128];
   char      *end = put_int(line, node, 8);
   for (int c = 0; c < 3; c++) {
      *end++ = ',';
      end = wide ? put_exp(end, xyz[c], 16, 8) : put_exp(end, xyz[c], 13, 5);
   }
   *end++ = '\n';
   write_line(file, line, end);
}

void write_v_element(FILE *file, int element, const _V_ELEMENT_TYPE *kind, int *nodes,
                     int property, double) {
   const int code = kind->KORVA_type, n = code % 100;
   keyword_if_due(file, code, property, &keywords.volume_code, &keywords.volume_property);
   int ordered[32];
   file_order(code, kind->KORVA_nodes, nodes, n, ordered);
   element_line(file, element, ordered, n);
}

void write_s_element(FILE *file, int element, const _S_ELEMENT_TYPE *kind, int *nodes,
                     int property) {
   const int code = kind->KORVA_type, n = code % 100;
   keyword_if_due(file, code, property, &keywords.surface_code, &keywords.surface_property);
   int ordered[16];
   file_order(code, kind->KORVA_nodes, nodes, n, ordered);
   element_line(file, element, ordered, n);
}

void write_l_element(FILE *file, int element, int *nodes, int property) {
   if (property != keywords.line_property) {
      fprintf(file, "*ELEMENT, TYPE=%s, ELSET=P%d\n", type_name(102), property);
      keywords.line_property = property;
   }
   fprintf(file, "%8d,%8d,%8d\n", element, nodes[0], nodes[1]);
}

void write_step(FILE *, int, int, double time) {
   snprintf(time_text, sizeof time_text, "$TIME STEP = %13.5e%46s", time, "");
}

void block_header(FILE *file, int step_code, const char *title, bool element) {
   char text[256];
   numbered_line(file, "$TITLE = MAGNETIC ANALYSIS BY ZENDREL");
   snprintf(text, sizeof text, "$SUBTITLE = %s", title);
   numbered_line(file, text);
   numbered_line(file, "$LABEL");
   numbered_line(file, block_label(step_code));
   numbered_line(file, "$REAL OUTPUT");
   numbered_line(file, "$SUBCASE ID = 1");
   if (element) {
      snprintf(text, sizeof text, "$ELEMENT TYPE = %d", 0);
      numbered_line(file, text);
   }
   numbered_line(file, time_text);
}

void write_eval_header(FILE *file, int, int step_code, double, const char *title, int) {
   block_header(file, step_code, title, true);
}
void write_nval_header(FILE *file, int, int step_code, double, const char *title, int) {
   block_header(file, step_code, title, false);
}
void write_disp_header(FILE *file, int, int, double, const char *title, int) {
   char text[256];
   snprintf(text, sizeof text, "$TITLE %s", title);
   numbered_line(file, text);
   numbered_line(file, "$SUBTITLE");
   numbered_line(file, "$LABEL");
   numbered_line(file, "$REAL OUTPUT");
   numbered_line(file, "$SUBCASE ID = 1");
   numbered_line(file, "$DISPLACEMENT");
}

// Two numbered lines: the number and values 1 to 3, then "-CONT-" and
// values 4 to 6, zeros where the record has fewer.
void value_lines(FILE *file, int number, int n, const double *values) {
   using namespace line_format;
   double six[6] = {0, 0, 0, 0, 0, 0};
   for (int k = 0; k < n && k < 6; k++) six[k] = values[k];
   char  lines[2 * (24 + 3 * NATURAL_MAX + 24)];
   char *end = put_text(put_int(lines, number, 12), "           G");
   for (int k = 0; k < 3; k++) end = put_exp(end, six[k], 16, 5);
   end = put_int(end, ++line_number, 8);
   end = put_text(end, "\n-CONT-                  ");
   for (int k = 3; k < 6; k++) end = put_exp(end, six[k], 16, 5);
   end = put_int(end, ++line_number, 8);
   *end++ = '\n';
   write_line(file, lines, end);
}

void post_data_output(FILE *, int, const char *, int, int, double) {}
void set_stored_area(int, int, int, int, int, int) { line_number = 0; }

}  // namespace

void set_ABAQUS_type(_FILE_TYPE *t) {
   reset_keywords();
   t->write_file_header = write_file_header;
   t->write_file_footer = nothing;
   t->write_terminator = nothing;
   t->write_terminator2 = nothing;
   t->write_node_header = write_node_header;
   t->write_node = write_node;
   t->write_v_element_header = nothing;
   t->write_v_element = write_v_element;
   t->write_s_element = write_s_element;
   t->write_l_element = write_l_element;
   t->write_step = write_step;
   t->write_eval_header = write_eval_header;
   t->write_nval_header = write_nval_header;
   t->write_disp_header = write_disp_header;
   set_value_writers<value_lines>(t);
   t->file_terminator = close_post_file;
   t->post_data_output = post_data_output;
   t->set_stored_area = set_stored_area;
}
