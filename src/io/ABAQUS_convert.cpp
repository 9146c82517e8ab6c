// io/ABAQUS_convert.cpp
// ABAQUS input files: the nodes of "*NODE," blocks and the elements of
// "*ELEMENT, TYPE=..., ELSET=P<n>" blocks, where n is the property. Fields
// are read as blank-, tab- or comma-separated tokens. Any other keyword
// ends a block and its data lines are passed over, so node sets and the
// like never turn into nodes or elements; element blocks of types without
// a KORVA kind are passed over and counted.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "io/KORVA_post.h"
#include "io/convert_tools.h"
#include "io/mesh_convert.h"
#include "utility/strings.h"

namespace {

enum { MAX_LINES = 100000000 };

struct abaqus_type {
   const char *token;
   int KORVA_code;
   const int *order;  // KORVA place m takes the node at this place (from 1); null: as read
};

const int order_208[8] = {1, 5, 2, 6, 3, 7, 4, 8};
const int order_320[20] = {1, 9, 2, 10, 3, 11, 4, 12, 17, 18, 19, 20, 5, 13, 6, 14, 7, 15, 8, 16};

const abaqus_type types[] = {
    {"TYPE=MASS", 101, nullptr}, {"TYPE=B31", 102, nullptr},     {"TYPE=S3", 203, nullptr},
    {"TYPE=S3R", 203, nullptr},  {"TYPE=S4", 204, nullptr},      {"TYPE=S8R", 208, order_208},
    {"TYPE=C3D4", 304, nullptr}, {"TYPE=C3D5", 305, nullptr},    {"TYPE=C3D6", 306, nullptr},
    {"TYPE=C3D8", 308, nullptr}, {"TYPE=C3D20", 320, order_320},
};

const abaqus_type *type_of(const char *token)
{
   for (const abaqus_type &t : types)
      if (strcasecmp(token, t.token) == 0) return &t;
   return nullptr;
}

struct abaqus_writer {
   FILE *out;
   int *status;
   char *card;
   bool grid_open, conc_open;
   long lines;
   int unknown;
};

bool starts_with(const char *line, const char *text)
{
   return strncmp(line, text, strlen(text)) == 0;
}

bool is_blank(const char *line)
{
   for (; *line != '\0'; line++)
      if (*line != ' ' && *line != '\t') return false;
   return true;
}

const char *next_line(abaqus_writer *w)
{
   if (w->lines >= MAX_LINES) return nullptr;
   w->lines++;
   return freeFormatReadLine();
}

void open_grid(abaqus_writer *w)
{
   if (w->conc_open) KORVA_write_terminator(w->out);
   w->conc_open = false;
   if (!w->grid_open) KORVA_write_GRID_header(w->out);
   w->grid_open = true;
}

void open_conc(abaqus_writer *w)
{
   if (w->grid_open) KORVA_write_terminator(w->out);
   w->grid_open = false;
   if (!w->conc_open) KORVA_write_CONC_header(w->out);
   w->conc_open = true;
}

void close_blocks(abaqus_writer *w)
{
   if (w->grid_open || w->conc_open) KORVA_write_terminator(w->out);
   w->grid_open = w->conc_open = false;
}

void fail(abaqus_writer *w, const std::string &line)
{
   set_card_text(w->card, line);
   *w->status = 1;
}

// Node lines (comments and repeated "*NODE," lines aside) up to the next
// other keyword line, which is returned; null at the end of the file.
const char *node_block(abaqus_writer *w)
{
   open_grid(w);
   for (;;) {
      const char *line = next_line(w);
      if (line == nullptr) return nullptr;
      if (starts_with(line, "**") || starts_with(line, "*NODE,") || is_blank(line)) continue;
      if (line[0] == '*') return line;
      const int number = atoi(freeFormatReadString_CheckEnd());
      double xyz[3];
      for (double &c : xyz) {
         const char *text = freeFormatReadString_CheckEnd();
         c = *text != '\0' ? my_atof(text) : 0.0;
      }
      KORVA_write_GRID(w->out, number, xyz);
   }
}

// The next token as an integer, across line ends; a token that is not
// an integer, or the end of the file, fails at the current line.
bool record_int(abaqus_writer *w, int *value)
{
   const char *text = freeFormatReadString();
   char *end = nullptr;
   errno = 0;
   const long v = strtol(text, &end, 10);
   if (*text == '\0' || *end != '\0' || errno != 0 || v != static_cast<int>(v)) {
      fail(w, freeFormatCurrentLine());
      return false;
   }
   *value = static_cast<int>(v);
   return true;
}

bool write_record(abaqus_writer *w, const abaqus_type *type, int property)
{
   const int n = type->KORVA_code % 100;
   int number, read[20], nodes[20];
   if (!record_int(w, &number)) return false;
   for (int i = 0; i < n; i++)
      if (!record_int(w, &read[i])) return false;
   if (!names_every_node(read, n)) {
      fail(w, freeFormatCurrentLine());
      return false;
   }
   for (int i = 0; i < n; i++) nodes[i] = type->order ? read[type->order[i] - 1] : read[i];
   KORVA_write_CONC(w->out, number, type->KORVA_code, nodes, property);
   return true;
}

// The property is the number after the first letter P of the set name.
int property_of(const char *elset)
{
   const char *p = strchr(elset, 'P');
   return p == nullptr ? 0 : atoi(p + 1);
}

bool ends_with_comma(const char *line)
{
   size_t n = strlen(line);
   while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) n--;
   return n > 0 && line[n - 1] == ',';
}

// Data lines of a block up to the next keyword line (returned) or the end
// of the file. Known types write their records; the records of other
// types (a line ending in a comma continues on the next) are counted.
const char *element_block(abaqus_writer *w, std::string keyword_line)
{
   freeFormatReset();
   freeFormatReadString_CheckEnd();
   const abaqus_type *type = type_of(freeFormatReadString_CheckEnd());
   const int property = type ? property_of(freeFormatReadString_CheckEnd()) : 0;
   if (type != nullptr && property <= 0) {
      fail(w, keyword_line);
      return nullptr;
   }
   open_conc(w);
   bool continued = false;
   for (;;) {
      const char *line = next_line(w);
      if (line == nullptr || line[0] == '*') return line;
      if (is_blank(line)) continue;
      if (type == nullptr) {
         if (!continued) w->unknown++;
         continued = ends_with_comma(line);
         continue;
      }
      freeFormatReset();
      if (!write_record(w, type, property)) return nullptr;
   }
}

}  // namespace

void ABAQUS_to_KORVA(const char *input_name, const char *output_name, int *status, char *card)
{
   _CONVERTER_FILES files;
   open_converter_files(&files, input_name, output_name);
   *status = 0;
   freeFormatInit(files.in);
   abaqus_writer w{files.out, status, card, false, false, 0, 0};
   next_line(&w);  // the heading
   const char *line = next_line(&w);
   while (line != nullptr && *status == 0) {
      if (starts_with(line, "*NODE,"))
         line = node_block(&w);
      else if (starts_with(line, "*ELEMENT,"))
         line = element_block(&w, freeFormatCurrentLine());
      else
         line = next_line(&w);
   }
   if (*status == 0) {
      close_blocks(&w);
      report_unknown_kinds_passed_over(w.unknown);
   }
   freeFormatInit(nullptr);
   close_converter_files(&files);
}
