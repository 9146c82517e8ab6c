// io/NASTRAN_post.cpp
// NASTRAN bulk data as a post file: only the model (GRID and element cards
// between "BEGIN BULK" and "ENDDATA") and, in heat runs, QVOL* cards. WIDE 0
// writes small-field cards of eight columns, any other WIDE large-field
// cards of sixteen. Every card that continues carries its number in base 36
// as the continuation mark, so the mark of each line pair is unique.
//
// A small-field coordinate stays in its eight columns: "%8.5f" while that
// fits with five significant digits, otherwise the short exponent form
// ("1.2346-4", "-1.235+2") that bulk-data readers take for a real.
#include "io/foreign_post.h"

#include <cstdlib>
#include <cstring>

#include "element/element_types.h"
#include "io/file_type.h"
#include "io/line_format.h"
#include "io/post_value_writers.h"
#include "settings/run_settings.h"
#include "utility/files.h"

namespace {

bool large_field() { return post_file_out.WIDE != 0; }

// ---- fields

const int SMALL_FIELD = 8;
const int SIGNIFICANT_DIGITS = 5;

int significant_digits(const char *text) {
   const char *p = text;
   while (*p != '\0' && (*p < '1' || *p > '9')) p++;
   int count = 0;
   for (; *p != '\0'; p++) count += (*p >= '0' && *p <= '9') ? 1 : 0;
   return count;
}

// The shortest-exponent text with as many mantissa digits as eight columns
// hold: "%.De" with its "e" and leading exponent zeros dropped.
void short_exponent(double value, char *out) {
   for (int decimals = SIGNIFICANT_DIGITS; decimals >= 1; decimals--) {
      char text[40];
      *line_format::put_exp(text, value, 0, decimals) = '\0';
      char     *e = strchr(text, 'e');
      const int exponent = atoi(e + 1);
      char      field[40];
      snprintf(field, sizeof field, "%.*s%+d", (int)(e - text), text, exponent);
      if ((int)strlen(field) <= SMALL_FIELD) {
         snprintf(out, SMALL_FIELD + 1, "%8.8s", field);
         return;
      }
   }
   snprintf(out, SMALL_FIELD + 1, "%8.1e", value);   // not reached for finite values
}

// One small-field real in exactly eight columns.
void small_real(double value, char *out) {
   if (value == 0.0) value = 0.0;   // no "-0.00000"
   char text[400];
   *line_format::put_fixed(text, value, SMALL_FIELD, SIGNIFICANT_DIGITS) = '\0';
   if (strlen(text) <= SMALL_FIELD &&
       (value == 0.0 || significant_digits(text) >= SIGNIFICANT_DIGITS)) {
      memcpy(out, text, SMALL_FIELD + 1);
      return;
   }
   short_exponent(value, out);
}

// The continuation mark: the number in base 36, right-aligned in six
// columns; large-field cards leave it empty past four digits.
void continuation_tag(int number, char *tag) {
   const int LARGE_FIELD_LIMIT = 36 * 36 * 36 * 36;
   if (large_field() && number >= LARGE_FIELD_LIMIT) {
      tag[0] = '\0';
      return;
   }
   char     digits[16];
   int      n = 0;
   unsigned u = (unsigned)number;
   do {
      const unsigned d = u % 36;
      digits[n++] = (char)(d < 10 ? '0' + d : 'A' + d - 10);
      u /= 36;
   } while (u != 0);
   for (int k = 0; k < 6 - n; k++) *tag++ = ' ';
   while (n > 0) *tag++ = digits[--n];
   *tag = '\0';
}

// ---- cards

const char *card_name(int KORVA_type) {
   const bool large = large_field();
   switch (KORVA_type) {
      case 304: case 310: return large ? "CTETRA* " : "CTETRA  ";
      case 305: case 313: return large ? "CPYRAM* " : "CPYRAM  ";
      case 306: case 315: return large ? "CPENTA* " : "CPENTA  ";
      case 308: case 320: return large ? "CHEXA*  " : "CHEXA   ";
      case 203: return large ? "CTRIA3* " : "CTRIA3  ";
      case 204: return large ? "CQUAD4* " : "CQUAD4  ";
      case 208: return large ? "CQUAD8* " : "CQUAD8  ";
      case 102: return large ? "CBAR*   " : "CBAR    ";
      default: return large ? "NULL*   " : "NULL    ";
   }
}

// A card of n nodes: small field breaks after the 6th and 14th node, large
// field after the 2nd, 6th, 10th, 14th and 18th, each break closing the
// line with the mark and opening the next with it.
void write_card(FILE *file, const char *name, int number, int property, const int *nodes,
                int n) {
   using namespace line_format;
   char tag[8];
   continuation_tag(number, tag);
   const bool large = large_field();
   const int  width = large ? 16 : 8;
   const char mark = large ? '*' : '+';
   char       line[1024];
   char      *end = put_padded(line, name, (int)strlen(name), 8);
   end = put_int(put_int(end, number, width), property, width);
   for (int p = 0; p < n; p++) {
      end = put_int(end, nodes[p], width);
      const bool breaks = large ? (p == 1 || p == 5 || p == 9 || p == 13 || p == 17)
                                : (p == 5 || p == 13);
      if (!breaks) continue;
      *end++ = mark, *end++ = 'E', end = put_text(end, tag), *end++ = '\n';
      *end++ = mark, *end++ = 'E', end = put_text(end, tag);
   }
   *end++ = '\n';
   write_line(file, line, end);
}

void write_file_header(FILE *, postfile_type) {}
void write_ENDDATA(FILE *file) { fputs("ENDDATA\n", file); }
void nothing(FILE *) {}
void write_BEGIN_BULK(FILE *file) { fputs("BEGIN BULK\n", file); }

void write_GRID(FILE *file, int node, double *xyz) {
   using namespace line_format;
   char  line[256];
   char *end;
   if (large_field()) {
      char tag[8];
      continuation_tag(node, tag);
      end = put_int(put_int(put_text(line, "GRID*   "), node, 16), 0, 16);
      end = put_exp(put_exp(end, xyz[0], 16, 7), xyz[1], 16, 7);
      end = put_text(put_text(put_text(put_text(end, "*G"), tag), "\n*G"), tag);
      end = put_int(put_exp(end, xyz[2], 16, 7), 0, 16);
   } else {
      end = put_int(put_int(put_text(line, "GRID    "), node, 8), 0, 8);
      for (int c = 0; c < 3; c++) small_real(xyz[c], end), end += strlen(end);
      end = put_int(put_int(end, 0, 8), 0, 8);
   }
   *end++ = '\n';
   write_line(file, line, end);
}

// Volume kinds in their NASTRAN order (corners, then mid-side nodes).
void write_v_element(FILE *file, int element, const _V_ELEMENT_TYPE *kind, int *nodes,
                     int property, double) {
   const int n = kind->KORVA_type % 100;
   int       ordered[32];
   for (int p = 0; p < n; p++) ordered[p] = nodes[kind->NASTRAN_nodes[p] - 1];
   write_card(file, card_name(kind->KORVA_type), element, property, ordered, n);
}

// Surface kinds in their KORVA ring order, except the eight-node
// quadrilateral, which CQUAD8 wants corners first and then the mid-nodes of
// the edges 1-2, 2-3, 3-4 and 4-1.
void write_s_element(FILE *file, int element, const _S_ELEMENT_TYPE *kind, int *nodes,
                     int property) {
   const int code = kind->KORVA_type;
   const int n = code % 100;
   int       ring[16], ordered[16];
   for (int p = 0; p < n; p++) ring[p] = nodes[kind->KORVA_nodes[p] - 1];
   if (code == 208) {
      for (int c = 0; c < 4; c++) ordered[c] = ring[2 * c], ordered[4 + c] = ring[2 * c + 1];
   } else {
      memcpy(ordered, ring, sizeof(int) * (size_t)n);
   }
   write_card(file, card_name(code), element, property, ordered, n);
}

void write_CBAR(FILE *file, int element, int *nodes, int property) {
   if (large_field())
      fprintf(file, "%8s%16d%16d%16d%16d\n", card_name(102), element, property, nodes[0],
              nodes[1]);
   else
      fprintf(file, "%8s%8d%8d%8d%8d\n", card_name(102), element, property, nodes[0], nodes[1]);
}

void no_step(FILE *, int, int, double) {}
void no_header(FILE *, int, int, double, const char *, int) {}
void no_nval(FILE *, int, int, double *) {}
void no_eval(FILE *, int, int, double *, int) {}
void no_disp(FILE *, int, double *) {}

// A heat run appends QVOL* cards after the model; the output close ends
// the file then.
void file_terminator(_FFILE *file) {
   if (post_file_out.HEAT == 0 && file->stream != nullptr) write_ENDDATA(file->stream);
   ffile_close(file);
}

}  // namespace

void NASTRAN_QVAL_data_output(FILE *file, int set, int element, double value) {
   fprintf(file, "QVOL*   %16d%16.8e%16d%16d\n", set, value, 0, element);
}

void NASTRAN_write_end(FILE *file) { write_ENDDATA(file); }

void set_NASTRAN_type(_FILE_TYPE *t) {
   t->write_file_header = write_file_header;
   t->write_file_footer = write_ENDDATA;
   t->write_terminator = nothing;
   t->write_terminator2 = nothing;
   t->write_node_header = write_BEGIN_BULK;
   t->write_node = write_GRID;
   t->write_v_element_header = nothing;
   t->write_v_element = write_v_element;
   t->write_s_element = write_s_element;
   t->write_l_element = write_CBAR;
   t->write_step = no_step;
   t->write_eval_header = no_header;
   t->write_nval_header = no_header;
   t->write_disp_header = no_header;
   t->write_nval_data = no_nval;
   t->write_eval_data = no_eval;
   t->write_disp_data = no_disp;
   t->file_terminator = file_terminator;
   t->post_data_output = no_post_data_output;
   t->set_stored_area = no_stored_area;
}
