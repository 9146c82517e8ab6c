// io/IDEAS_convert.cpp
// I-DEAS universal files: datasets between delimiter lines "    -1", the
// nodes of datasets 15, 781 and 2411 in one GRID block and the elements of
// datasets 780 and 2412 in one CONC block. Fields stand in fixed columns;
// node orders are copied, since the KORVA record lists the nodes of every
// kind in the universal order. A file cut off inside a node or element
// dataset, or an element whose node count disagrees with its descriptor,
// stops the conversion at the last line read.
#include <algorithm>
#include <cstring>
#include <string>

#include "io/KORVA_post.h"
#include "io/convert_tools.h"
#include "io/mesh_convert.h"

namespace {

enum { MAX_TOP_LINES = 100000000, LABELS_PER_LINE = 8, LABEL_WIDTH = 10 };

struct element_kind {
   int descriptor, KORVA_code, no_nodes;
   bool in_780;
};

const element_kind kinds[] = {
    {11, 102, 2, true},  {21, 102, 2, true},  {161, 101, 1, true},  {91, 203, 3, true},
    {94, 204, 4, true},  {95, 208, 8, true},  {111, 304, 4, true},  {112, 306, 6, true},
    {113, 305, 5, true}, {115, 308, 8, true}, {116, 320, 20, true}, {118, 310, 10, false},
};

const element_kind *kind_of(int descriptor, bool dataset_780)
{
   for (const element_kind &k : kinds)
      if (k.descriptor == descriptor && (k.in_780 || !dataset_780)) return &k;
   return nullptr;
}

// Beam descriptors carry an orientation record before their node labels.
bool has_beam_record(int descriptor)
{
   return descriptor >= 11 && descriptor <= 32;
}

// The two element datasets differ in where record 1 keeps its fields.
struct record_layout {
   bool is_780;
   size_t min_length;       // a shorter record line is faulty
   size_t material_column;  // from 0
   size_t count_column;     // the record's own node count
};
const record_layout layout_780 = {true, 50, 50, 70};
const record_layout layout_2412 = {false, 30, 30, 50};

// Hexahedra of files marked as written by TOSCA come turned inside out.
const int reversed_308[8] = {1, 4, 3, 2, 5, 8, 7, 6};
const int reversed_320[20] = {1,  8,  7,  6,  5,  4,  3,  2,  9,  12,
                              11, 10, 13, 20, 19, 18, 17, 16, 15, 14};

struct ideas_reader {
   FILE *in, *out;
   std::string line;
   char *card;
   int *status;
   long top_lines;
   bool reverse_hexahedra;  // a header dataset named TOSCA
   int unknown;
};

bool next_line(ideas_reader *r)
{
   if (!read_whole_line(r->in, r->line)) return false;
   set_card_text(r->card, r->line);
   return true;
}

bool fail(ideas_reader *r)
{
   *r->status = 1;
   return false;
}

// The line of the file, or a failure at the end of it.
bool required_line(ideas_reader *r)
{
   return next_line(r) || fail(r);
}

bool is_delimiter(const std::string &line)
{
   return line.compare(0, 6, "    -1") == 0 && line.size() >= 6;
}

bool is_blank(const std::string &line)
{
   return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool starts_with(const std::string &line, const char *text)
{
   return line.compare(0, strlen(text), text) == 0;
}

// ---- nodes ----------------------------------------------------------------------

bool read_nodes_15(ideas_reader *r)
{
   for (;;) {
      if (!required_line(r)) return false;
      if (is_delimiter(r->line)) return true;
      if (!reaches_column(r->line, 66)) return fail(r);
      const double xyz[3] = {column_real(r->line, 40, 13), column_real(r->line, 53, 13),
                             column_real(r->line, 66, 13)};
      KORVA_write_GRID(r->out, column_int(r->line, 0, 10), xyz);
   }
}

bool read_nodes_2411(ideas_reader *r)
{
   for (;;) {
      if (!required_line(r)) return false;
      if (is_delimiter(r->line)) return true;
      const int label = column_int(r->line, 0, 10);
      if (!required_line(r)) return false;
      if (!reaches_column(r->line, 50)) return fail(r);
      const double xyz[3] = {column_real(r->line, 0, 25), column_real(r->line, 25, 25),
                             column_real(r->line, 50, 25)};
      KORVA_write_GRID(r->out, label, xyz);
   }
}

// The header names the program that wrote the file.
void read_header(ideas_reader *r)
{
   while (next_line(r) && !is_delimiter(r->line))
      if (starts_with(r->line, "TOSCA")) {
         r->reverse_hexahedra = true;
         return;
      }
}

// ---- elements -------------------------------------------------------------------

// n node labels, eight to a line, the first line read here; the end of
// the dataset or of the file among them cuts the record short, and a label
// below 1 (blank, or past a cut line's end) names no node. With labels null
// the lines are passed over: the count of an unknown kind sizes nothing.
bool read_labels(ideas_reader *r, int n, int *labels)
{
   for (int i = 0; i < n; i++) {
      if (i % LABELS_PER_LINE == 0 && (!required_line(r) || is_delimiter(r->line))) return fail(r);
      const int label = column_int(r->line, (i % LABELS_PER_LINE) * LABEL_WIDTH, LABEL_WIDTH);
      if (label < 1) return fail(r);
      if (labels != nullptr) labels[i] = label;
   }
   return true;
}

void write_element(ideas_reader *r, int label, const element_kind *kind, const int *labels,
                   int material, bool may_reverse)
{
   const int *order = nullptr;
   if (may_reverse && r->reverse_hexahedra)
      order = kind->KORVA_code == 308   ? reversed_308
              : kind->KORVA_code == 320 ? reversed_320
                                        : nullptr;
   int nodes[20];
   for (int i = 0; i < kind->no_nodes; i++) nodes[i] = order ? labels[order[i] - 1] : labels[i];
   KORVA_write_CONC(r->out, label, kind->KORVA_code, nodes, material);
}

// One element whose record line is in r->line.
bool read_element(ideas_reader *r, const record_layout &layout)
{
   if (r->line.size() < 10 || r->line.size() < layout.min_length) return fail(r);
   const int label = column_int(r->line, 0, 10);
   const int descriptor = column_int(r->line, 10, 10);
   const int material = column_int(r->line, layout.material_column, 10);
   const int count = column_int(r->line, layout.count_column, 10);
   if (material <= 0) return fail(r);
   const element_kind *kind = kind_of(descriptor, layout.is_780);
   if (kind != nullptr && count > 0 && count != kind->no_nodes) return fail(r);
   const int n = kind != nullptr ? kind->no_nodes : count;
   if (n <= 0) return fail(r);  // nothing says how many lines to pass over
   if (has_beam_record(descriptor) && !required_line(r)) return false;
   if (kind == nullptr) {
      if (!read_labels(r, n, nullptr)) return false;
      r->unknown++;
      return true;
   }
   int labels[20];   // the largest kind, the 20-node brick
   if (!read_labels(r, n, labels)) return false;
   write_element(r, label, kind, labels, material, !layout.is_780);
   return true;
}

bool read_elements(ideas_reader *r, const record_layout &layout)
{
   for (;;) {
      if (!required_line(r)) return false;
      if (is_delimiter(r->line)) return true;
      if (!read_element(r, layout)) return false;
   }
}

// ---- the two passes -------------------------------------------------------------

// Reads the line after a delimiter (and another after a second delimiter):
// the dataset number. False at the end of the file.
bool dataset_number(ideas_reader *r, std::string *number)
{
   if (!next_line(r)) return false;
   if (is_delimiter(r->line) && !next_line(r)) return false;
   *number = r->line.substr(0, 6);
   return true;
}

void pass_blank_lines(ideas_reader *r)
{
   while (next_line(r) && is_blank(r->line)) {
   }
}

// Dataset of the node pass; false when the conversion has failed.
bool node_dataset(ideas_reader *r, const std::string &number)
{
   if (number == "    15") return read_nodes_15(r);
   if (number == "   781" || number == "  2411") return read_nodes_2411(r);
   if (number == "   151")
      read_header(r);
   else
      pass_blank_lines(r);
   return true;
}

bool element_dataset(ideas_reader *r, const std::string &number)
{
   if (number == "   780") return read_elements(r, layout_780);
   if (number == "  2412") return read_elements(r, layout_2412);
   pass_blank_lines(r);
   return true;
}

void scan(ideas_reader *r, bool (*dataset)(ideas_reader *, const std::string &))
{
   while (r->top_lines < MAX_TOP_LINES && next_line(r)) {
      r->top_lines++;
      if (!is_delimiter(r->line)) continue;
      std::string number;
      if (!dataset_number(r, &number)) return;
      if (!dataset(r, number)) return;
   }
}

}  // namespace

void IDEAS_to_KORVA(const char *input_name, const char *output_name, int *status, char *card)
{
   _CONVERTER_FILES files;
   open_converter_files(&files, input_name, output_name);
   *status = 0;
   ideas_reader r{files.in, files.out, std::string(), card, status, 0, false, 0};
   KORVA_write_GRID_header(files.out);
   scan(&r, node_dataset);
   if (*status == 0) {
      KORVA_write_terminator(files.out);
      rewind_counted_lines(files.in);
      KORVA_write_CONC_header(files.out);
      scan(&r, element_dataset);
   }
   if (*status == 0) {
      KORVA_write_terminator(files.out);
      report_unknown_kinds_passed_over(r.unknown);
   }
   close_converter_files(&files);
}
