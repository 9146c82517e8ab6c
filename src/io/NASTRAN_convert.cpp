// io/NASTRAN_convert.cpp
// NASTRAN bulk data (GRID and element cards) into a KORVA mesh file. Fixed
// format comes in small fields (8 columns) or large fields (16 columns, the
// card name ending in "*"), with continuation lines matched by their marks;
// a file whose first GRID card is comma-separated is read field by field.
// Lines are read whole: fixed format uses columns 1-80, free field has no
// limit. Nodes and elements keep their numbers, the property id of a card
// becomes the element's property, and quadratic elements get the KORVA
// node order.
#include "io/mesh_convert.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "element/element_types.h"
#include "io/KORVA_post.h"
#include "io/convert_tools.h"
#include "utility/files.h"
#include "utility/strings.h"

namespace {

enum { MAX_CARD_NODES = 20 };

// How a card decides between its linear and its quadratic kind.
enum kind_rule {
   FIXED_COUNT,        // always the linear count
   NEXT_FIELD,         // quadratic when the node field after the linear count is not 0
   CONTINUATION,       // quadratic when a continuation line follows the linear nodes
   PASSED_OVER,        // a one-node card the mesh has no kind for
};

struct element_card {
   const char *name;
   int         linear_nodes, quadratic_nodes;
   int         linear_code, quadratic_code;
   kind_rule   rule;
};

const element_card element_cards[] = {
    {"CHEXA", 8, 20, 308, 320, NEXT_FIELD},
    {"CPENTA", 6, 15, 306, 315, CONTINUATION},
    {"CPYRAM", 5, 13, 305, 313, NEXT_FIELD},
    {"CTETRA", 4, 10, 304, 310, NEXT_FIELD},
    {"CQUAD4", 4, 4, 204, 204, FIXED_COUNT},
    {"CQUAD8", 8, 8, 208, 208, FIXED_COUNT},
    {"CTRIA3", 3, 3, 203, 203, FIXED_COUNT},
    {"CTRIA6", 6, 6, 206, 206, FIXED_COUNT},
    {"CBAR", 2, 2, 102, 102, FIXED_COUNT},
    {"CBEAM", 2, 2, 102, 102, FIXED_COUNT},
    {"CROD", 2, 2, 102, 102, FIXED_COUNT},
    {"CMASS1", 1, 1, 101, 101, PASSED_OVER},
    {"CONM2", 1, 1, 101, 101, PASSED_OVER},
};

bool begins_with(const std::string &line, const char *name)
{
   const size_t n = strlen(name);
   if (line.size() < n) return false;
   for (size_t k = 0; k < n; k++)
      if (toupper(static_cast<unsigned char>(line[k])) != name[k]) return false;
   return true;
}

bool begins_with_letter(const std::string &line, char upper)
{
   return !line.empty() && toupper(static_cast<unsigned char>(line[0])) == upper;
}

// The large-field card when the name is followed by "*".
const element_card *element_card_of(const std::string &line, bool *large)
{
   for (const element_card &c : element_cards) {
      if (!begins_with(line, c.name)) continue;
      const size_t n = strlen(c.name);
      *large = line.size() > n && line[n] == '*';
      return &c;
   }
   return nullptr;
}

// ---- node orders ---------------------------------------------------------------

// Surface kinds have no NASTRAN table in the catalogue: corners first on the
// card, mid-side nodes after them.
const int triangle6_from_NASTRAN[6] = {1, 4, 2, 5, 3, 6};
const int quad8_from_NASTRAN[8] = {1, 5, 2, 6, 3, 7, 4, 8};

void reorder(int *nodes, const int *positions, int n)
{
   int ordered[MAX_CARD_NODES];
   for (int k = 0; k < n; k++) ordered[k] = nodes[positions[k] - 1];
   memcpy(nodes, ordered, n * sizeof(int));
}

void put_in_KORVA_order(int code, int *nodes)
{
   if (code == 206) reorder(nodes, triangle6_from_NASTRAN, 6);
   else if (code == 208) reorder(nodes, quad8_from_NASTRAN, 8);
   else convert_V_element_nodes_Nastran_to_KORVA(code, nodes);
}

// ---- the converted file ----------------------------------------------------------

enum block_state { NO_BLOCK, GRID_BLOCK, CONC_BLOCK };

struct korva_output {
   FILE       *file;
   block_state block = NO_BLOCK;
   int         passed_over = 0;
};

void write_node(korva_output *out, int id, int cp, double x1, double x2, double x3)
{
   if (out->block == CONC_BLOCK) KORVA_write_terminator(out->file);
   if (out->block != GRID_BLOCK) KORVA_write_GRID_header(out->file);
   out->block = GRID_BLOCK;
   double xyz[3] = {x1, x2, x3};
   if (cp == 1) {   // the fixed cylindrical system: R, theta in degrees, Z
      const double theta = x2 * M_PI / 180.0;
      xyz[0] = x1 * cos(theta);
      xyz[1] = x1 * sin(theta);
   }
   KORVA_write_GRID(out->file, id, xyz);
}

void write_element(korva_output *out, int id, int code, int *nodes, int property)
{
   if (out->block == GRID_BLOCK) KORVA_write_terminator(out->file);
   if (out->block != CONC_BLOCK) KORVA_write_CONC_header(out->file);
   out->block = CONC_BLOCK;
   put_in_KORVA_order(code, nodes);
   KORVA_write_CONC(out->file, id, code, nodes, property);
}

void close_block(korva_output *out)
{
   if (out->block != NO_BLOCK) KORVA_write_terminator(out->file);
   out->block = NO_BLOCK;
}

// ---- fixed format ----------------------------------------------------------------

enum { CARD_COLUMNS = 80, MARK_START = 73 };

// The characters at columns start+1 .. start+width, cut at the line's end.
const char *field_text(const std::string &line, int start, int width, char *text)
{
   int n = 0;
   for (int k = start; k < start + width && k < (int)line.size(); k++) text[n++] = line[k];
   text[n] = '\0';
   return text;
}

int int_read(const std::string &line, int start, int width)
{
   char text[32];
   const char *s = field_text(line, start, width, text);
   while (*s == ' ') s++;
   int sign = 1;
   if (*s == '+' || *s == '-') sign = *s++ == '-' ? -1 : 1;
   long value = 0;
   while (isdigit(static_cast<unsigned char>(*s)) && value < 1000000000000L)
      value = value * 10 + (*s++ - '0');
   return static_cast<int>(sign * (value > 2147483647L ? 2147483647L : value));
}

double real_read(const std::string &line, int start, int width)
{
   char text[32];
   return my_atof(field_text(line, start, width, text));
}

struct fixed_reader {
   FILE       *in;
   std::string line;
   bool        held = false;   // line is a new card left by a continuation test
};

// 0: the next line continues the card (width set to its field width);
// 2: the next line is a new card, held; 1: anything else, also the end.
int data_continue(fixed_reader *r, int *width)
{
   std::string mark;
   if ((int)r->line.size() > MARK_START)
      mark = r->line.substr(MARK_START, CARD_COLUMNS - MARK_START);
   if (!read_whole_line(r->in, r->line)) return 1;
   const std::string &next = r->line;
   if (!next.empty() && next.compare(1, mark.size(), mark) == 0) {
      if (next[0] == ' ' || next[0] == '+') {
         *width = 8;
         return 0;
      }
      if (next[0] == '*') {
         *width = 16;
         return 0;
      }
   }
   if (begins_with_letter(next, 'C') || begins_with_letter(next, 'G')) {
      r->held = true;
      return 2;
   }
   return 1;
}

// The node fields of one card, across its continuation lines.
struct node_fields {
   int start, width, left;
};

node_fields first_line_fields(bool large)
{
   return large ? node_fields{40, 16, 2} : node_fields{24, 8, 6};
}

// The next node field; a missing continuation gives the test's result.
int next_node(fixed_reader *r, node_fields *f, int *node)
{
   if (f->left == 0) {
      int width = 8;
      const int result = data_continue(r, &width);
      if (result != 0) return result;
      *f = node_fields{8, width, width == 16 ? 4 : 8};
   }
   *node = int_read(r->line, f->start, f->width);
   f->start += f->width;
   f->left--;
   return 0;
}

int peek_node(const fixed_reader *r, const node_fields *f)
{
   return f->left > 0 ? int_read(r->line, f->start, f->width) : 0;
}

// A node field that is blank, cut off by the line's end or not above 0
// names no node: the card stops the conversion at the line that holds it.
int read_nodes(fixed_reader *r, node_fields *f, int *nodes, int from, int to)
{
   for (int k = from; k < to; k++) {
      const int result = next_node(r, f, &nodes[k]);
      if (result != 0) return result;
      if (nodes[k] < 1) return 1;
   }
   return 0;
}

// A six-node prism ends where no continuation follows (at a new card or at
// ENDDATA, or the end of the file after it) or where its continuation holds
// no node.
int prism_node_count(fixed_reader *r, node_fields *f, const element_card &c)
{
   if (f->left > 0) return peek_node(r, f) != 0 ? c.quadratic_nodes : c.linear_nodes;
   int width = 8;
   const int result = data_continue(r, &width);
   if (result == 0) {   // a continuation that holds only its mark closes a linear card
      *f = node_fields{8, width, width == 16 ? 4 : 8};
      return peek_node(r, f) != 0 ? c.quadratic_nodes : c.linear_nodes;
   }
   if (result == 2 || begins_with(r->line, "ENDDATA")) return c.linear_nodes;
   return -1;
}

// Converts one element card (two-node cards fit on their first line, so their
// continuation lines are passed over as unknown lines); the status of a failure, else 0.
int convert_element(fixed_reader *r, korva_output *out, const element_card &c, bool large)
{
   const int width = large ? 16 : 8;
   const int id = int_read(r->line, 8, width);
   const int property = int_read(r->line, 8 + width, width);
   if (c.rule == PASSED_OVER) {
      out->passed_over++;
      return 0;
   }
   if (property < 1) return 1;
   int         nodes[MAX_CARD_NODES] = {0};
   node_fields f = first_line_fields(large);
   int         result = read_nodes(r, &f, nodes, 0, c.linear_nodes);
   if (result != 0) return result;
   int count = c.linear_nodes;
   if (c.rule == NEXT_FIELD && peek_node(r, &f) != 0) count = c.quadratic_nodes;
   if (c.rule == CONTINUATION) {
      count = prism_node_count(r, &f, c);
      if (count < 0) return 1;
   }
   result = read_nodes(r, &f, nodes, c.linear_nodes, count);
   if (result != 0) return result;
   const int code = count == c.linear_nodes ? c.linear_code : c.quadratic_code;
   write_element(out, id, code, nodes, property);
   return 0;
}

int convert_large_grid(fixed_reader *r, korva_output *out)
{
   const int    id = int_read(r->line, 8, 16);
   const int    cp = int_read(r->line, 24, 16);
   const double x1 = real_read(r->line, 40, 16);
   const double x2 = real_read(r->line, 56, 16);
   int          width = 16;
   const int    result = data_continue(r, &width);
   if (result != 0) return result;
   if (!reaches_column(r->line, 8)) return 1;   // a continuation cut before its X3 field
   write_node(out, id, cp, x1, x2, real_read(r->line, 8, width));
   return 0;
}

void convert_small_grid(const fixed_reader *r, korva_output *out)
{
   const std::string &l = r->line;
   write_node(out, int_read(l, 8, 8), int_read(l, 16, 8), real_read(l, 24, 8),
              real_read(l, 32, 8), real_read(l, 40, 8));
}

int convert_fixed_card(fixed_reader *r, korva_output *out)
{
   if (begins_with(r->line, "GRID*")) return convert_large_grid(r, out);
   if (begins_with(r->line, "GRID")) {
      convert_small_grid(r, out);
      return 0;
   }
   bool                large = false;
   const element_card *c = element_card_of(r->line, &large);
   return c ? convert_element(r, out, *c, large) : 0;
}

int read_fixed_format(FILE *in, korva_output *out, char *card)
{
   fixed_reader r;
   r.in = in;
   for (;;) {
      if (r.held) r.held = false;
      else if (!read_whole_line(in, r.line)) break;
      const int status = convert_fixed_card(&r, out);
      if (status != 0) {
         set_card_text(card, r.line);
         return status;
      }
   }
   close_block(out);
   return 0;
}

// ---- free field ----------------------------------------------------------------

// The next node of a comma-separated card: empty fields and continuation
// marks read as 0 and are passed over, across lines. False at the end.
bool next_free_node(int *node)
{
   for (;;) {
      const char *text = freeFormatReadString();
      if (freeFormatAtEnd()) return false;
      if (text[0] != '\0' && (*node = atoi(text)) != 0) return true;
   }
}

bool read_free_nodes(int *nodes, int from, int to)
{
   for (int k = from; k < to; k++)
      if (!next_free_node(&nodes[k])) return false;
   return true;
}

// The first further node on the current line, or on the lines after it
// when the line ends in a continuation mark; 0 when the card ends here.
int further_free_node()
{
   const char *text = freeFormatReadString_CheckEnd();
   if (text[0] == '\0') return 0;
   const int node = atoi(text);
   if (node != 0) return node;
   int next = 0;
   return next_free_node(&next) ? next : 0;
}

bool comment_line(const char *line) { return line[0] == '$'; }

// After six prism nodes with nothing more on the line: the next line
// continues the card unless it begins with a letter (a new card, held) or
// the file ends.
int free_prism_node_count(const element_card &c, int *nodes, bool *held)
{
   const int further = further_free_node();
   if (further != 0) {
      nodes[c.linear_nodes] = further;
      return c.quadratic_nodes;
   }
   const char *line = freeFormatReadLine();
   while (line && comment_line(line)) line = freeFormatReadLine();
   if (!line || isalpha(static_cast<unsigned char>(line[0]))) {
      *held = line != nullptr;
      return c.linear_nodes;
   }
   int mark = 0;
   if (!next_free_node(&mark)) return -1;   // the continuation's first node
   nodes[c.linear_nodes] = mark;
   return c.quadratic_nodes;
}

int convert_free_element(korva_output *out, const element_card &c, bool *held)
{
   const int id = freeFormatReadInt();
   const int property = freeFormatReadInt();
   if (c.rule == PASSED_OVER) {
      out->passed_over++;
      return 0;
   }
   if (property < 1) return 1;
   int nodes[MAX_CARD_NODES] = {0};
   if (!read_free_nodes(nodes, 0, c.linear_nodes)) return 1;
   int count = c.linear_nodes, first_further = c.linear_nodes;
   if (c.rule == NEXT_FIELD) {
      const int further = further_free_node();
      if (further != 0) {
         nodes[c.linear_nodes] = further;
         count = c.quadratic_nodes;
         first_further++;
      }
   } else if (c.rule == CONTINUATION) {
      count = free_prism_node_count(c, nodes, held);
      if (count < 0) return 1;
      if (count > c.linear_nodes) first_further++;
   }
   if (!read_free_nodes(nodes, first_further, count)) return 1;
   write_element(out, id, count == c.linear_nodes ? c.linear_code : c.quadratic_code, nodes,
                 property);
   return 0;
}

void convert_free_grid(korva_output *out)
{
   const int    id = freeFormatReadInt();
   const int    cp = freeFormatReadInt();
   const double x1 = freeFormatReadDouble();
   const double x2 = freeFormatReadDouble();
   const double x3 = freeFormatReadDouble();
   write_node(out, id, cp, x1, x2, x3);
}

int convert_free_card(korva_output *out, bool *held)
{
   const std::string &line = freeFormatCurrentLine();
   bool               large = false;
   const element_card *c = nullptr;
   if (begins_with(line, "GRID")) {
      freeFormatReadString();
      convert_free_grid(out);
   } else if ((c = element_card_of(line, &large)) != nullptr) {
      freeFormatReadString();
      return convert_free_element(out, *c, held);
   }
   return 0;
}

void read_FreeField_format(FILE *in, korva_output *out, int *status, char *card)
{
   freeFormatInit(in);
   bool held = false;
   for (;;) {
      if (held) {
         held = false;
         freeFormatReset();
      } else {
         const char *line = freeFormatReadLine();
         while (line && comment_line(line)) line = freeFormatReadLine();
         if (!line) break;
      }
      const int result = convert_free_card(out, &held);
      if (result != 0) {
         *status = result;
         set_card_text(card, freeFormatCurrentLine());
         return;
      }
   }
   close_block(out);
}

// Free field when the first GRID card is comma-separated.
bool free_field_file(FILE *in)
{
   std::string line;
   bool        free_field = false;
   while (read_whole_line(in, line)) {
      if (!begins_with(line, "GRID")) continue;
      free_field = line.size() > 4 && line[4] == ',';
      break;
   }
   rewind_counted_lines(in);
   return free_field;
}

}  // namespace

void convert_V_element_nodes_Nastran_to_KORVA(int KORVA_type, int *nodes)
{
   if (KORVA_type != 310 && KORVA_type != 313 && KORVA_type != 315 && KORVA_type != 320) return;
   const _V_ELEMENT_TYPE *kind = get_v_element_type_of_KORVA_type(KORVA_type);
   if (kind == nullptr) {   // the catalogue is registered by the control input
      set_v_element_types();
      kind = get_v_element_type_of_KORVA_type(KORVA_type);
   }
   const int n = kind->no_nodes;
   int       local[MAX_CARD_NODES] = {0};
   for (int k = 0; k < n; k++)
      if (kind->NASTRAN_nodes[k] != 0) local[kind->NASTRAN_nodes[k] - 1] = nodes[k];
   for (int k = 0; k < n; k++) nodes[k] = local[kind->KORVA_nodes[k] - 1];
}

void NASTRAN_to_KORVA(const char *input_name, const char *output_name, int *status, char *card)
{
   *status = 0;
   _FFILE *input = ffile_create(input_name, TEXT_FILE);
   _FFILE *output = ffile_create(output_name, TEXT_FILE);
   FILE   *in = ffile_open(input, "r");
   korva_output out;
   out.file = ffile_open(output, "w");
   if (free_field_file(in)) read_FreeField_format(in, &out, status, card);
   else *status = read_fixed_format(in, &out, card);
   report_unknown_kinds_passed_over(out.passed_over);
   ffile_free(&input);
   ffile_free(&output);
}
