// io/MERIX_post.cpp
// MERIX as a post format: fixed-column geometry records behind a model
// control line, and results collected per quantity and written at its end
// as one block per component of (number, value) pairs, three to a line.
// The results of every output step go into the one combined file, framed
// by a step header and the line "!".
#include "io/MERIX_post.h"

#include <cmath>
#include <cstring>
#include <string>

#include "element/element_types.h"
#include "io/collected_values.h"
#include "io/file_type.h"
#include "io/line_format.h"
#include "io/post_value_writers.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/files.h"

namespace {

// The code printed on a block's title line, telling element results from node results.
enum { ELEMENT_BLOCK = 11, NODE_BLOCK = 10 };
const int NAME_WIDTH = 8;
const int PAIRS_PER_LINE = 3;

// The records of the quantity being collected.
_COLLECTED_VALUES element_store = {}, node_store = {};

// The two stores are shared by the whole table and hold one quantity at a time: set_stored_area
// makes them, the collecting writers fill them, and post_data_output writes and frees them. That
// order must be kept for each quantity.
void free_stores() {
   collected_values_free(&element_store);
   collected_values_free(&node_store);
}

// ---- component names

struct _TAG_NAMES {
   const char *tag;
   // Places without a name are null, such as the fifth of DISP, and component_name then makes one
   // up.
   const char *names[5];
};
const _TAG_NAMES tag_names[] = {
    {"DISP", {"disp-x", "disp-y", "disp-z", "disp-sqr"}},
    {"BMAG", {"B-X", "B-Y", "B-Z", "B-SQR", "FLUX"}},
    {"CURR", {"J-X", "J-Y", "J-Z", "J-SQR", "Q"}},
    {"ELEC", {"E-X", "E-Y", "E-Z", "E-SQR", "V"}},
    {"SCUR", {"JS-X", "JS-Y", "JS-Z", "JS-SQR"}},
    {"LFOR", {"LFOR-X", "LFOR-Y", "LFOR-Z", "LFOR-SQR"}},
    {"NFOR", {"NFOR-X", "NFOR-Y", "NFOR-Z", "NFOR-SQR"}},
    {"HEAT", {"HEAT-DEN", "HEAT-VOL"}},
    {"SHET", {"SHET-DEN", "SHET-SUF"}},
    {"MAGNET", {"M-X", "M-Y", "M-Z", "M-SQR"}},
    {"IRON_LOSS", {"EL-DEN", "EL-VOL", "HL-DEN", "HL-VOL"}},
};

// The name of component k (from 0) padded to eight columns. A tag outside
// the table, or a component past its names, is named by the tag's first
// five characters and the component number ("HEAT-3  ").
void component_name(const char *tag, int k, char *name) {
   const char *known = nullptr;
   // The k < 5 test guards the array's end. A known tag with no name at k leaves the pointer null,
   // just as an unknown tag does.
   for (const _TAG_NAMES &t : tag_names)
      if (tag != nullptr && strcmp(tag, t.tag) == 0 && k < 5) known = t.names[k];
   const std::string made =
       std::string(tag != nullptr ? tag : "").substr(0, 5) + "-" + std::to_string(k + 1);
   // The precision cuts and the width pads, so the result is exactly eight characters, and name
   // needs nine bytes. The fifth component of IRON_LOSS becomes "IRON_-5 ".
   snprintf(name, NAME_WIDTH + 1, "%-8.8s", known != nullptr ? known : made.c_str());
}

// ---- blocks

double magnitude_of(const double *v) { return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void write_block(FILE *file, const _COLLECTED_VALUES &s, const char *tag, int k, int code) {
   char name[NAME_WIDTH + 1];
   component_name(tag, k, name);
   fprintf(file, "%s  %8d%13.5e\n", name, code, 0.0);
   for (int p = 0; p < s.no_points; p++) {
      const double *record = collected_values_record(&s, p);
      // A k past the stored components means the magnitude, which reads three values. write_blocks
      // lets this happen only with three components stored: a record of 3, 4, 0 gives 5 in its
      // fourth block.
      const double  value = k < s.no_data ? record[k] : magnitude_of(record);
      fprintf(file, "%8d%13.5e", s.numbers[p], value);
      if ((p + 1) % PAIRS_PER_LINE == 0) fputc('\n', file);
   }
   // Ends a last line that is not full. Seven points give lines of 3, 3 and 1 pairs; with six the
   // loop has already ended the second line, and another end here would add a stray blank one.
   if (s.no_points % PAIRS_PER_LINE != 0) fputc('\n', file);
   // A blank line closes the block.
   fputc('\n', file);
}

// Three components get a fourth block of their magnitudes.
void write_blocks(FILE *file, const _COLLECTED_VALUES &s, const char *tag, int code) {
   if (s.no_points == 0 || s.no_data <= 0) return;
   // Three or four stored components both give four blocks, the fourth being computed in the first
   // case and stored in the second. Other counts are written as they are, so five give five.
   const int blocks = s.no_data == 3 || s.no_data == 4 ? 4 : s.no_data;
   for (int k = 0; k < blocks; k++) write_block(file, s, tag, k, code);
}

// ---- the table's operations

void write_file_header(FILE *file, postfile_type) {
   // The title has 15 characters and the padded word 65, so the word ends in column 80 and fills
   // columns 77 to 80, where the MERIX converter looks for EX8D. A change to the title's length
   // needs the opposite change to the width.
   fprintf(file, "VLT3D-PQ OUTPUT%65s\n", post_file_out.WIDE != 0 ? "EX8D" : "EXPA");
}
void nothing(FILE *) {}

void write_node(FILE *file, int node, double *xyz) {
   using namespace line_format;
   const bool wide = post_file_out.WIDE != 0;
   char       line[128];
   char      *end = put_int(line, node, 8);
   // The widths 24 and 13 are those the converter picks from the header word, so this test of WIDE
   // must agree with the one in write_file_header.
   for (int c = 0; c < 3; c++) end = wide ? put_exp(end, xyz[c], 24, 15) : put_exp(end, xyz[c], 13, 5);
   *end++ = '\n';
   write_line(file, line, end);
}

void write_v_element(FILE *file, int element, const _V_ELEMENT_TYPE *kind, int *nodes,
                     int property, double) {
   const int n = kind->KORVA_type % 100;
   using namespace line_format;
   char  line[512];
   // The type is ten times the KORVA code: 20 nodes give 3200 and 8 give 3080, which the converter
   // divides by ten to get 320 and 308.
   char *end = put_int(put_int(put_int(line, element, 8), 3000 + 10 * n, 8), property, 8);
   *end++ = '\n';
   for (int p = 0; p < n; p++) {
      // MERIX_nodes holds places counted from 1 into the model's own node order.
      end = put_int(end, nodes[kind->MERIX_nodes[p] - 1], 8);
      // Nine numbers to a line: 20 nodes go out as 9, 9 and 2. A count of 9 or 18 meets two tests
      // at once but still gets one line end.
      if (p == 8 || p == 17 || p == n - 1) *end++ = '\n';
   }
   write_line(file, line, end);
}

void write_s_element(FILE *file, int element, const _S_ELEMENT_TYPE *kind, int *nodes,
                     int property) {
   // The count comes from the kind itself here, not from its code. The nodes stay on one line,
   // which agrees with the nine-to-a-line reading for up to nine of them.
   const int n = kind->no_nodes;
   fprintf(file, "%8d%8d%8d\n", element, 2000 + 10 * n, property);
   for (int p = 0; p < n; p++) fprintf(file, "%8d", nodes[kind->MERIX_nodes[p] - 1]);
   fputc('\n', file);
}

void write_l_element(FILE *file, int element, int *nodes, int property) {
   // 1020 is ten times the KORVA line code 102, in keeping with the other element types.
   fprintf(file, "%8d%8d%8d\n%8d%8d\n", element, 1020, property, nodes[0], nodes[1]);
}

// Steps are framed by MERIX_write_step_header and MERIX_write_step_end, which are called directly
// and not through the table.
void no_step(FILE *, int, int, double) {}
// The title lines come from write_block once the quantity is complete, so there is nothing to
// print before the values.
void no_header(FILE *, int, int, double, const char *, int) {}



// The tag of the quantity arrives only now, and a block holds one component of all points, so
// nothing could be written while the records came in. Freeing the stores afterwards keeps these
// values out of the next quantity.
void post_data_output(FILE *file, int, const char *tag, int, int, double) {
   write_blocks(file, element_store, tag, ELEMENT_BLOCK);
   write_blocks(file, node_store, tag, NODE_BLOCK);
   free_stores();
}

// Must run before the first value of a quantity is collected. The last two arguments are not used.
void set_stored_area(int element_records, int element_components, int node_records,
                     int node_components, int, int) {
   collected_values_create(&element_store, element_records, element_components,
                           "stored_element_noo", "stored_element_data");
   collected_values_create(&node_store, node_records, node_components, "stored_node_no",
                           "stored_node_dat");
}

// ---- blocks per step

// 1 for each of ELEM_OUT and NODE_OUT that is set.
int output_blocks() { return (post_file_out.ELEM_OUT != 0) + (post_file_out.NODE_OUT != 0); }

// Five per block: three components, their magnitude and Q. With both ELEM_OUT and NODE_OUT set
// this gives 10.
int output_current_data_no() { return post_file_out.CURRENT != 0 ? 5 * output_blocks() : 0; }

// Node records of a two-dimensional run carry the flux function too.
int output_magnetic_data_no() {
   const _POST_FILE_OUT &p = post_file_out;
   if (p.MAGNETIC == 0) return 0;
   // With both outputs set, a two-dimensional run gives 4 + 5 = 9 and a three-dimensional one 4 +
   // 4 = 8.
   const int node_blocks = two_dimensional_run() ? 5 : 4;
   return (p.ELEM_OUT != 0 ? 4 : 0) + (p.NODE_OUT != 0 ? node_blocks : 0);
}

// Three components and their magnitude.
int output_displacement_data_no() { return post_file_out.DISP != 0 ? 4 : 0; }
int output_force_J_B_data_no() { return post_file_out.FORCE_J_B != 0 ? 4 * output_blocks() : 0; }
int output_force_nodal_data_no() {
   return post_file_out.FORCE_NODAL != 0 ? 4 * output_blocks() : 0;
}
// CURRENT alone is not enough: a model without impedance elements adds nothing here.
int output_surface_current_data_no() {
   return post_file_out.CURRENT != 0 && no_impedance_elements != 0 ? 4 * output_blocks() : 0;
}

}  // namespace

// Keeps the last result of get_MERIX_output_data_no and is 0 until that has been called.
int no_of_output_data = 0;

// Worked out afresh from the settings at each call, so the settings and the model's impedance
// elements must be known by then. CURRENT and MAGNETIC with ELEM_OUT alone and no impedance
// elements give 5 + 4 = 9.
int get_MERIX_output_data_no() {
   no_of_output_data = output_current_data_no() + output_magnetic_data_no() +
                       output_displacement_data_no() + output_force_J_B_data_no() +
                       output_force_nodal_data_no() + output_surface_current_data_no();
   return no_of_output_data;
}

void MERIX_write_step_header(FILE *file, int step, double time) {
   // The 2 is part of the format text, right-aligned in eight columns like the numbers around it.
   fprintf(file, "%8d%13.5e%8d       2%13.5e\n", step, time, 0, 0.0);
}

void MERIX_write_step_end(FILE *file) { fputs("!\n", file); }

void MERIX_write_model_control_data(FILE *file, int no_nodes, int no_elements) {
   // The converter takes the two counts from columns 1 to 8 and 9 to 16 and reads that many nodes
   // and elements, so they must equal the records that follow. max_no_nodes_in_v_element has to be
   // set before the call.
   fprintf(file, "%8d%8d%8d%8d%8d%8d%8d\n", no_nodes, no_elements, max_no_nodes_in_v_element, 999,
           0, 2, 1);
}

void set_MERIX_type(_FILE_TYPE *t) {
   t->write_file_header = write_file_header;
   t->write_file_footer = nothing;
   // The geometry needs no end marks, since the counts on the control line tell a reader where the
   // nodes stop and the elements begin.
   t->write_terminator = nothing;
   t->write_terminator2 = nothing;
   t->write_node_header = nothing;
   t->write_node = write_node;
   t->write_v_element_header = nothing;
   t->write_v_element = write_v_element;
   t->write_s_element = write_s_element;
   t->write_l_element = write_l_element;
   t->write_step = no_step;
   t->write_eval_header = no_header;
   t->write_nval_header = no_header;
   t->write_disp_header = no_header;
   // The node store comes first. Swapping the two would send node values out under the element
   // block code.
   set_collecting_writers<&node_store, &element_store>(t);
   t->file_terminator = close_post_file;
   t->post_data_output = post_data_output;
   t->set_stored_area = set_stored_area;
}
