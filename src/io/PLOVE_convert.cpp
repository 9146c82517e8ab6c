// io/PLOVE_convert.cpp
// PLOVE files: blocks opened by a code in the first two columns; the node
// block 12 and the element block 13 become the GRID and CONC blocks, the
// others are passed over. Names come with the run directory already in
// front, so the files are opened here and not through the file table.
// A file that ends inside a node or element block stops the conversion at
// its last line; elements of kinds without a KORVA code are passed over
// with their continuation lines and counted.
// The line of a header block (1, 2, 3) may be blank, as the PLOVE post
// writer's third one is: blank lines are passed over with it, but a line
// that opens the node or element block is left to open it.
#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "io/KORVA_post.h"
#include "io/convert_tools.h"
#include "io/mesh_convert.h"
#include "utility/exit.h"

namespace {

enum { FIRST_LINE_NODES = 6, NODES_PER_LINE = 9, FIELD = 8 };

const int known_codes[] = {308, 320, 306, 304, 204, 208, 203, 102, 101};

bool is_known(int code)
{
   for (int k : known_codes)
      if (k == code) return true;
   return false;
}

struct plove_reader {
   FILE *in, *out;
   std::string line;
   char *card;
   int *status;
   int unknown;
   bool held;   // line holds a line still to be taken as a block's first
};

FILE *open_named(const char *name, const char *mode)
{
   FILE *f = fopen(name, mode);
   if (f == nullptr) {
      error_message("****  file %s cannot be opened **** \n", name);
      EXIT(1);
   }
   return f;
}

bool next_line(plove_reader *r)
{
   if (r->held) {
      r->held = false;
      return true;
   }
   if (!read_whole_line(r->in, r->line)) return false;
   set_card_text(r->card, r->line);
   return true;
}

bool fail(plove_reader *r)
{
   *r->status = 1;
   return false;
}

bool required_line(plove_reader *r)
{
   return next_line(r) || fail(r);
}

// The block code in the first two columns (blanks ignored, an all-blank
// field 0); false when they do not hold an integer.
bool code_of(const std::string &line, int *code)
{
   std::string text;
   for (size_t i = 0; i < 2 && i < line.size(); i++)
      if (line[i] != ' ') text.push_back(line[i]);
   if (text.empty()) {
      *code = 0;
      return true;
   }
   char *end = nullptr;
   const long v = strtol(text.c_str(), &end, 10);
   if (*end != '\0' || end == text.c_str()) return false;
   *code = static_cast<int>(v);
   return true;
}

bool ends_block(const std::string &line)
{
   int code;
   return code_of(line, &code) && code == -1;
}

bool node_block(plove_reader *r)
{
   KORVA_write_GRID_header(r->out);
   for (;;) {
      if (!required_line(r)) return false;
      if (ends_block(r->line)) break;
      if (!reaches_column(r->line, 67)) return fail(r);
      const double xyz[3] = {column_real(r->line, 41, 13), column_real(r->line, 54, 13),
                             column_real(r->line, 67, 13)};
      KORVA_write_GRID(r->out, column_int(r->line, 2, 8), xyz);
   }
   KORVA_write_terminator(r->out);
   return true;
}

// Node numbers after the first line: each further line skips eight columns.
bool continuation_nodes(plove_reader *r, int n, int *nodes)
{
   for (int i = FIRST_LINE_NODES; i < n; i++) {
      if ((i - FIRST_LINE_NODES) % NODES_PER_LINE == 0 && !required_line(r)) return false;
      nodes[i] =
          column_int(r->line, FIELD + ((i - FIRST_LINE_NODES) % NODES_PER_LINE) * FIELD, FIELD);
   }
   return true;
}

bool element_line(plove_reader *r)
{
   const int number = column_int(r->line, 2, 8);
   const int code = column_int(r->line, 10, 6);
   const int property = column_int(r->line, 24, 8);
   // Codes of the writer's form (dimension x 100 + node count) tell how
   // many continuation lines an unknown kind has.
   const int n = is_known(code) ? code % 100 : (code > 100 && code < 400 ? code % 100 : 0);
   int nodes[100];
   for (int i = 0; i < n && i < FIRST_LINE_NODES; i++)
      nodes[i] = column_int(r->line, 32 + i * FIELD, FIELD);
   if (!continuation_nodes(r, n, nodes)) return false;
   if (is_known(code) && !names_every_node(nodes, n)) return fail(r);
   if (is_known(code))
      KORVA_write_CONC_with_property_copy(r->out, number, code, nodes, property);
   else
      r->unknown++;
   return true;
}

bool element_block(plove_reader *r)
{
   KORVA_write_CONC_header(r->out);
   for (;;) {
      if (!required_line(r)) return false;
      if (ends_block(r->line)) break;
      if (!element_line(r)) return false;
   }
   KORVA_write_terminator(r->out);
   return true;
}

bool is_blank(const std::string &line)
{
   return line.find_first_not_of(" \t") == std::string::npos;
}

// The first blank-separated item of the next non-blank line.
bool next_item(plove_reader *r, std::string *item)
{
   do
      if (!next_line(r)) return false;
   while (is_blank(r->line));
   const size_t start = r->line.find_first_not_of(" \t");
   const size_t end = r->line.find_first_of(" \t", start);
   *item = r->line.substr(start, std::min<size_t>(4, end - start));
   return true;
}

bool opens_mesh_block(const std::string &line)
{
   int code;
   return code_of(line, &code) && (code == 12 || code == 13);
}

void pass_over_header_line(plove_reader *r)
{
   bool after_blank = false;
   while (next_line(r) && is_blank(r->line)) after_blank = true;
   if (after_blank && opens_mesh_block(r->line)) r->held = true;
}

void pass_to_item_minus_one(plove_reader *r)
{
   std::string item;
   while (next_item(r, &item) && item != "-1") {
   }
}

void pass_to_block_end(plove_reader *r)
{
   while (next_line(r) && !ends_block(r->line)) {
   }
}

void convert(plove_reader *r)
{
   int code;
   while (*r->status == 0 && next_line(r) && code_of(r->line, &code)) {
      switch (code) {
         case 12:
            node_block(r);
            break;
         case 13:
            element_block(r);
            break;
         case 1:
         case 2:
         case 3:
            pass_over_header_line(r);
            break;
         case 5:
            pass_to_item_minus_one(r);
            break;
         case -1:
            break;
         default:
            pass_to_block_end(r);
            break;
      }
   }
}

void plvkrv(const char *input_name, const char *output_name, int *status, char *card)
{
   *status = 0;
   FILE *in = open_named(input_name, "r");
   FILE *out = open_named(output_name, "w");
   rewind_counted_lines(in);
   plove_reader r{in, out, std::string(), card, status, 0, false};
   convert(&r);
   if (*status == 0) report_unknown_kinds_passed_over(r.unknown);
   fclose(in);
   if (fclose(out) != 0) {
      error_message("****  file %s write error **** \n", output_name);
      EXIT(1);
   }
}

}  // namespace

void PLOVE_to_KORVA(const char *input_name, const char *output_name, int *status, char *card)
{
   plvkrv(input_name, output_name, status, card);
}
