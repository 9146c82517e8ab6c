// io/PLOVE_post.cpp
// PLOVE as a post format. The model goes through the table as fixed-column
// node and element lines; a quantity's values are collected through the
// table and printed by the quantity writer as result blocks, each a header
// of three lines, one line per collected entity and "-1".
#include "io/PLOVE_post.h"

#include <ctime>

#include "element/element_types.h"
#include "io/collected_values.h"
#include "io/file_type.h"
#include "io/post_value_writers.h"
#include "settings/run_settings.h"
#include "utility/clock.h"
#include "utility/files.h"

namespace {

// Node numbers: six on an element's first line, nine on each further one,
// which starts with eight blanks.
const int FIRST_LINE_NODES = 6, NODES_PER_LINE = 9;
// Follows the same coding as the solid and surface kinds: 1 x 100 + 2 is dimension one with two
// nodes.
enum { LINE_ELEMENT_CODE = 102 };

// Shared by the whole file: set_stored_area sizes them, the collecting writers fill them, the
// record writers print them and free_stores releases them. They hold one quantity at a time, so
// its blocks must be printed before post_data_output runs.
_COLLECTED_VALUES element_store = {}, node_store = {};

// ---- model

void write_file_header(FILE *file, postfile_type) {
   struct tm now;
   post_file_date_and_time(&now);
   // struct tm counts years from 1900 and months from 0, hence the two offsets.
   fprintf(file, " 1\nVERSION %5.1f DATE %4d/%02d/%02d TIME %2d:%02d:%02d\n", frelease,
           1900 + now.tm_year, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
   fputs(" 2\n ***** Zendrel Results *****\n 3\n \n", file);
}

void write_terminator(FILE *file) { fputs("-1\n", file); }
// Fills the write_terminator2 slot, which PLOVE_write_step_end calls without testing it.
void nothing(FILE *) {}
void write_node_header(FILE *file) { fputs("12\n", file); }
void write_element_header(FILE *file) { fputs("13\n", file); }

// The coordinates have no separator between them. Width 13 leaves one blank before a negative
// value with a two-digit exponent; a negative value with a three-digit exponent fills the field.
void write_node(FILE *file, int node, double *xyz) {
   fprintf(file, "  %8d       0       0  000000       %13.5e%13.5e%13.5e\n", node, xyz[0], xyz[1],
           xyz[2]);
}

// The element line: number, type code (dimension x 100 + node count), the
// property twice, then the nodes in the kind's KORVA order.
void element_lines(FILE *file, int element, int code, int property, const int *KORVA_nodes,
                   const int *nodes) {
   fprintf(file, "  %8d%6d%8d%8d", element, code, property, property);
   // The node count comes from the code alone, so KORVA_nodes must have at least that many
   // entries: 304 reads four.
   const int n = code % 100;
   for (int p = 0; p < n; p++) {
      // Breaks before p = 6, 15, 24 and so on; 20 nodes are printed as lines of 6, 9 and 5.
      if (p >= FIRST_LINE_NODES && (p - FIRST_LINE_NODES) % NODES_PER_LINE == 0)
         fputs("\n        ", file);
      // KORVA_nodes counts positions from 1, so an entry of 1 picks nodes[0].
      fprintf(file, "%8d", nodes[KORVA_nodes[p] - 1]);
   }
   fputc('\n', file);
}

void write_v_element(FILE *file, int element, const _V_ELEMENT_TYPE *kind, int *nodes,
                     int property, double) {
   element_lines(file, element, kind->KORVA_type, property, kind->KORVA_nodes, nodes);
}

void write_s_element(FILE *file, int element, const _S_ELEMENT_TYPE *kind, int *nodes,
                     int property) {
   element_lines(file, element, kind->KORVA_type, property, kind->KORVA_nodes, nodes);
}

// Two nodes fit on the first line, so there is no wrapping, and they keep the caller's order
// without a KORVA table.
void write_l_element(FILE *file, int element, int *nodes, int property) {
   fprintf(file, "  %8d%6d%8d%8d%8d%8d\n", element, LINE_ELEMENT_CODE, property, property,
           nodes[0], nodes[1]);
}

// Steps and value headers print nothing while values are collected; the time and quantity appear
// later, in the header of each result block.
void no_step(FILE *, int, int, double) {}
void no_header(FILE *, int, int, double, const char *, int) {}

// A file already closed gets no second end.
void file_terminator(_FFILE *file) {
   if (file == nullptr || file->state != FFILE_WRITING) return;
   // The end mark needs the open stream, so it is written before the close.
   fputs("99\n", file->stream);
   ffile_close(file);
}

// ---- collected values

void set_stored_area(int element_records, int element_components, int node_records,
                     int node_components, int, int) {
   // Only the element store is given a name for types, which write_element_records prints beside
   // each number.
   collected_values_create(&element_store, element_records, element_components,
                           "stored_element_no", "stored_element_data", "stored_element_type");
   collected_values_create(&node_store, node_records, node_components, "stored_node_no",
                           "stored_node_dat");
}

// Takes the arguments of the post_data_output slot but uses none of them; both stores are released
// whichever blocks were printed.
void free_stores(FILE *, int, const char *, int, int, double) {
   collected_values_free(&element_store);
   collected_values_free(&node_store);
}

// ---- result blocks

const struct {
   int         code;
   const char *name;
} quantity_names[] = {
    {1, "J -E-"},
    {2, "J -N-"},
    {3, "B -E-"},
    {4, "B -N-"},
    {5, "M -E-"},
    {6, "JxB -E-"},
    {7, "JxB -N-"},
    {8, "ForceNodal -E-"},
    {9, "ForceNodal -N-"},
    {10, "Dispacement -N-"},
    {11, "JSurface -E-"},
    {12, "JSurface -N-"},
    {13, "Joule Heat -E-"},
    {14, "Joule HeatSurface-E-"},
    {15, "RegPotential -N-"},
    {16, "RegField -E-"},
    {17, "E -E-"},
    {18, "E -N-"},
    {19, "Joule Heat t -E-"},
    {20, "Joule Heat t -N-"},
    {101, "Phi -N-"},
    {102, "Q -E-"},
    {103, "Q -N-"},
    {104, "QSurface -E-"},
    {105, "Qvol -E-"},
    {106, "QSurfacevol-E-"},
    {107, "QSurfacevol-E-"},
    {108, "Joule Heat tvol -E-"},
    {109, "Hysteresis  -E-"},
    {110, "Hysteresisvol -E-"},
    {111, "Joule Heat tvol -N-"},
    {112, "Hysteresis  -N-"},
    {113, "Hysteresisvol -N-"},
};

// Searches the table from the top. A code without an entry still gets a string, so the header's %s
// never receives a null pointer.
const char *quantity_name(int code) {
   for (const auto &q : quantity_names)
      if (q.code == code) return q.name;
   return "";
}

// The values index to index + count - 1 of record k.
void write_values(FILE *file, const _COLLECTED_VALUES &s, int k, int index, int count) {
   const double *record = collected_values_record(&s, k);
   // Indices outside the record print as zero instead of being read, so the line keeps its number
   // of columns: with no_data 2, index 1 and count 3 it shows value 1 and then two zeros.
   for (int v = index; v < index + count; v++)
      fprintf(file, "%13.5e", v >= 0 && v < s.no_data ? record[v] : 0.0);
   fputc('\n', file);
}

// Lines follow the order of the store, not of the node numbers. An empty store prints none,
// leaving a block of header and terminator.
void write_node_records(FILE *file, int index, int count) {
   for (int k = 0; k < node_store.no_points; k++) {
      fprintf(file, "  %8d     ", node_store.numbers[k]);
      write_values(file, node_store, k, index, count);
   }
}

void write_element_records(FILE *file, int index, int count) {
   for (int k = 0; k < element_store.no_points; k++) {
      fprintf(file, "  %8d%6d            ", element_store.numbers[k], element_store.types[k]);
      write_values(file, element_store, k, index, count);
   }
}

}  // namespace

// Code 3 with record 95 opens with "95", then 3 right-aligned in eight columns, then "B -E-".
void PLOVE_write_index_header(FILE *file, int code, double time, int record) {
   fprintf(file, "%2d%8d %s\n         1     4\n  %13.5e\n", record, code, quantity_name(code),
           time);
}

void PLOVE_write_92_data(FILE *file, int index) { write_node_records(file, index, 1); }
void PLOVE_write_93_data(FILE *file, int index) { write_node_records(file, index, 3); }
void PLOVE_write_94_data(FILE *file, int index) { write_element_records(file, index, 1); }
void PLOVE_write_95_data(FILE *file, int index) { write_element_records(file, index, 3); }

// The record writers by record type, from 92.
static void (*const record_writers[])(FILE *, int) = {PLOVE_write_92_data, PLOVE_write_93_data,
                                                      PLOVE_write_94_data, PLOVE_write_95_data};

// b.record must lie between 92 and 95, as it is not checked before it selects the writer.
static void write_block(FILE *file, double time, const _PLOVE_BLOCK &b) {
   PLOVE_write_index_header(file, b.code, time, b.record);
   // The subtraction turns the record type into a table position: 92 gives 0 and 95 gives 3, so
   // the order of record_writers must follow the enum.
   record_writers[b.record - PLOVE_NODE_SCALAR](file, b.index);
   output_file_type.write_terminator(file);
}

void PLOVE_write_step_end(FILE *file, double time, std::initializer_list<_PLOVE_BLOCK> elements,
                          std::initializer_list<_PLOVE_BLOCK> nodes) {
   if (post_file_out.ELEM_OUT != 0)
      for (const _PLOVE_BLOCK &b : elements) write_block(file, time, b);
   if (post_file_out.NODE_OUT != 0)
      for (const _PLOVE_BLOCK &b : nodes) write_block(file, time, b);
   output_file_type.write_terminator2(file);
   // Runs even when both output switches are off, so values collected for a suppressed quantity
   // are still released.
   output_file_type.post_data_output(file, 0, nullptr, 0, 0, 0.0);
}

// Both blocks start at value 0, but quantity 6 reads the element store and quantity 7 the node
// store.
void PLOVE_force_J_B(FILE *file, double time) {
   PLOVE_write_step_end(file, time, {{6, PLOVE_ELEMENT_VECTOR, 0}}, {{7, PLOVE_NODE_VECTOR, 0}});
}

// The empty node list means no node block is printed, even with NODE_OUT set.
void PLOVE_magnetization(FILE *file, double time) {
   PLOVE_write_step_end(file, time, {{5, PLOVE_ELEMENT_VECTOR, 0}}, {});
}

void set_PLOVE_type(_FILE_TYPE *t) {
   t->write_file_header = write_file_header;
   t->write_terminator = write_terminator;
   t->write_terminator2 = nothing;
   t->write_node_header = write_node_header;
   t->write_node = write_node;
   t->write_v_element_header = write_element_header;
   t->write_v_element = write_v_element;
   t->write_s_element = write_s_element;
   t->write_l_element = write_l_element;
   t->write_step = no_step;
   t->write_eval_header = no_header;
   t->write_nval_header = no_header;
   t->write_disp_header = no_header;
   // The stores are bound as template arguments, so the collecting writers fill the same two
   // objects that the record writers read.
   set_collecting_writers<&node_store, &element_store>(t);
   t->file_terminator = file_terminator;
   t->post_data_output = free_stores;
   t->set_stored_area = set_stored_area;
}
