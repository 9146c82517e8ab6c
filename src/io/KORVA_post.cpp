// io/KORVA_post.cpp
// The KORVA writer: each operation prints its card or line under the WIDE
// setting read at the call. WIDE 1 and 2 widen the cards and node lines;
// any other non-zero value keeps the narrow cards but widens the values.
// The STEP card of WIDE 2 is the WIDE 1 card, and POST_DATA_FILE 15 with
// WIDE 2 announces twelve-column element records on its CONC card, so that
// every card describes the lines under it.
#include "io/KORVA_post.h"

#include <algorithm>

#include "element/element_types.h"
#include "io/file_type.h"
#include "settings/run_settings.h"
#include "utility/files.h"
#include "utility/fixed_format.h"

namespace {

// The volume layout is chosen by comparing post_data_file with this value, once for the CONC card
// and again for the element lines, so both tests must stay alike.
enum { KORVA_WITH_VOLUMES = 15 };

bool twelve_column_numbers() { return post_file_out.WIDE == 2; }
bool wide_cards() { return post_file_out.WIDE == 1 || post_file_out.WIDE == 2; }
bool wide_values() { return post_file_out.WIDE != 0; }
// The width has to match the I8 or I12 of the card printed before the lines. WIDE 1 still gives 8
// here, as that setting widens the coordinates and values but not the numbers.
int number_width() { return twelve_column_numbers() ? 12 : 8; }

// The lines of one call, gathered and written with one fwrite; fields are
// formatted without printf (byte for byte its "%8d", "%12.5e" ...).
struct _LINES {
   FILE *file;
   char  text[1024];
   // One past the last character gathered; text has no closing zero, so the length is end minus
   // text. The pointer leads into the struct's own array, so a copied _LINES would still point
   // into the first one.
   char *end;
};
// The formatters are given no limit, so this much must be free before a field is started. The
// widest field asked for here is 16 columns.
const long ROOM_FOR_A_FIELD = 64;

// Must come before the first put, since a new _LINES has neither its file nor its end set.
void lines_start(_LINES *l, FILE *file) { l->file = file, l->end = l->text; }
// Nothing flushes on leaving scope, so each user ends with this call or loses its last characters.
// Resetting end lets the same buffer be filled again.
void lines_flush(_LINES *l) {
   fwrite(l->text, 1, (size_t)(l->end - l->text), l->file);
   l->end = l->text;
}
// With 1024 characters of text, a flush happens once more than 960 are in use. A long line then
// goes out in several pieces but stays one line in the file.
void make_room(_LINES *l) {
   if (l->text + sizeof l->text - l->end < ROOM_FOR_A_FIELD) lines_flush(l);
}
void put_int(_LINES *l, int value, int width) {
   make_room(l);
   l->end = format_int(l->end, value, width);
}
// "%W.Pe" as printf gives it.
void put_e(_LINES *l, double value, int width, int precision) {
   make_room(l);
   l->end = format_e(l->end, value, width, precision);
}
void put_char(_LINES *l, char c) {
   make_room(l);
   *l->end++ = c;
}

// Node numbers of an element record: a line ends after the 5th, the 13th
// and the last number (once when they coincide).
void put_record(_LINES *l, int width, int element, int code, int property, int n,
                const int *nodes) {
   // These three numbers share the first line with up to five nodes, which makes the eight fields
   // that the (8I8) and (8I12) cards announce.
   put_int(l, element, width);
   put_int(l, code, width);
   put_int(l, property, width);
   for (int p = 0; p < n; p++) {
      put_int(l, nodes[p], width);
      // Twenty nodes break into 5, 8 and 7 numbers; eight nodes into 5 and 3. With n of 5 or 13
      // two of the tests hold at once, and the single condition still gives one line end. With n
      // of 0 no line end is written.
      if (p == 4 || p == 12 || p == n - 1) put_char(l, '\n');
   }
}

void write_record(FILE *file, int width, int element, int code, int property, int n,
                  const int *nodes) {
   _LINES l;
   lines_start(&l, file);
   put_record(&l, width, element, code, property, n, nodes);
   lines_flush(&l);
}

// A node or displacement line: the number, then three coordinates each
// after a blank.
void write_point(FILE *file, int number, int width, const double *xyz, int field,
                 int precision) {
   // The blank belongs to the field the card describes: 1 + 15 columns make its E16.8 and 1 + 12
   // its E13.5. It also keeps a negative coordinate, which can fill its field, apart from the
   // number before it.
   _LINES l;
   lines_start(&l, file);
   put_int(&l, number, width);
   for (int c = 0; c < 3; c++) {
      put_char(&l, ' ');
      put_e(&l, xyz[c], field, precision);
   }
   put_char(&l, '\n');
   lines_flush(&l);
}

// The element's node numbers at the kind's KORVA positions.
void in_KORVA_order(const int *KORVA_nodes, int n, const int *nodes, int *out) {
   // The positions count from 1, hence the - 1: a first position of 3 puts nodes[2] in out[0]. The
   // output must not be the input array, as later positions may still need the entries
   // overwritten.
   for (int p = 0; p < n; p++) out[p] = nodes[KORVA_nodes[p] - 1];
}

void write_file_header(FILE *, postfile_type) {}
void write_file_footer(FILE *) {}
void write_node_header(FILE *file) {
   // write_node reads WIDE again for its own lines, so the setting must not change between this
   // card and the end of the block.
   const char *card = post_file_out.WIDE == 2   ? "GRID    (I12,3E16.8)\n"
                      : post_file_out.WIDE == 1 ? "GRID    (I8,3E16.8)\n"
                                                : "GRID    (I8,3E13.5)\n";
   fputs(card, file);
}

void write_node(FILE *file, int node, double *xyz) {
   if (post_file_out.WIDE == 2) write_point(file, node, 12, xyz, 15, 8);
   else if (post_file_out.WIDE == 1) write_point(file, node, 8, xyz, 15, 8);
   else write_point(file, node, 8, xyz, 12, 5);
}

void write_v_element_header(FILE *file) {
   // The 12X passes over the twelve columns in which write_v_element puts the volume, so a reader
   // following the card sees three numbers and then the nodes.
   const char *card = post_data_file == KORVA_WITH_VOLUMES
                          ? (twelve_column_numbers() ? "CONC    (3I12,12X,20I12)\n"
                                                     : "CONC    (3I8,12X,20I8)\n")
                          : (twelve_column_numbers() ? "CONC    (8I12)\n" : "CONC    (8I8)\n");
   fputs(card, file);
}

void write_v_element(FILE *file, int element, const _V_ELEMENT_TYPE *kind, int *nodes,
                     int property, double volume) {
   const int code = kind->KORVA_type;
   // The last two digits of the code are the node count: 308 has 8 nodes, 320 has 20. The count
   // must not exceed the 32 places of ordered.
   const int n = code % 100;
   int       ordered[32];
   in_KORVA_order(kind->KORVA_nodes, n, nodes, ordered);
   if (post_data_file != KORVA_WITH_VOLUMES) {
      write_record(file, number_width(), element, code, property, n, ordered);
      return;
   }
   // The volume layout keeps the whole element on one line, so it can't go through put_record and
   // its line breaks. Twenty nodes at twelve columns take 36 + 12 + 240 characters and a line end,
   // well inside the buffer.
   _LINES l;
   lines_start(&l, file);
   put_int(&l, element, number_width());
   put_int(&l, code, number_width());
   put_int(&l, property, number_width());
   put_e(&l, volume, 12, 5);
   for (int p = 0; p < n; p++) put_int(&l, ordered[p], number_width());
   put_char(&l, '\n');
   lines_flush(&l);
}

void write_s_element(FILE *file, int element, const _S_ELEMENT_TYPE *kind, int *nodes,
                     int property) {
   const int code = kind->KORVA_type;
   const int n = code % 100;
   // Room for 16 nodes, so the last two digits of a surface kind's code must stay within that.
   int       ordered[16];
   in_KORVA_order(kind->KORVA_nodes, n, nodes, ordered);
   write_record(file, number_width(), element, code, property, n, ordered);
}

void write_l_element(FILE *file, int element, int *nodes, int property) {
   // Code 102 follows the same rule, two nodes in its last digits. They are written in the order
   // given, with no catalogue places applied.
   write_record(file, number_width(), element, 102, property, 2, nodes);
}

void write_step(FILE *file, int step, int, double time) {
   // The printed width equals the card's, 17 or 11 columns. The .0 does no harm, because a decimal
   // point present in the data overrides it in Fortran input. The step code is not printed here;
   // the value cards carry it.
   if (wide_cards()) fprintf(file, "STEP    (2I5,E17.0)\n%5d%5d%17.9e\n", step, 1, time);
   else fprintf(file, "STEP    (2I5,E11.0)\n%5d%5d%11.3e\n", step, 1, time);
}

void write_value_card(FILE *file, const char *name, int step_code) {
   // A four-letter name and the four-column step code fill eight columns, so the layout starts in
   // column 9 as on the other cards: "EVAL  12(I8,6E13.0)". A step code above 9999 would push it
   // to the right.
   const char *layout = post_file_out.WIDE == 2   ? "(I12,6E16.0)"
                        : post_file_out.WIDE == 1 ? "(I8,6E16.0)"
                                                  : "(I8,6E13.0)";
   fprintf(file, "%s%4d%s\n", name, step_code, layout);
}

void write_EVAL_header(FILE *file, int, int step_code, double, const char *, int) {
   write_value_card(file, "EVAL", step_code);
}
void write_STRE_header(FILE *file, int, int step_code, double, const char *, int) {
   write_value_card(file, "STRE", step_code);
}
void write_DISP_header(FILE *file, int, int, double, const char *, int) {
   // Three values, not six, because the displacement slot holds write_node, which prints a number
   // and three components of a blank plus 15 or 12 columns.
   const char *card = post_file_out.WIDE == 2   ? "DISP    (I12,3E16.0)\n"
                      : post_file_out.WIDE == 1 ? "DISP    (I8,3E16.0)\n"
                                                : "DISP    (I8,3E13.0)\n";
   fputs(card, file);
}

void write_nval_data(FILE *file, int node, int n, double *values) {
   KORVA_write_eval_data(file, node, n, values, 0);
}

void file_terminator(_FFILE *file) { ffile_close(file); }
void post_data_output(FILE *, int, const char *, int, int, double) {}
void set_stored_area(int, int, int, int, int, int) {}

}  // namespace

void KORVA_write_eval_data(FILE *file, int element, int n, double *values, int) {
   _LINES l;
   lines_start(&l, file);
   put_int(&l, element, number_width());
   // No blank is put between values: the usual two-digit exponent needs at most 15 of the 16
   // columns, or 12 of the 13, sign included, so one stays free.
   const int width = wide_values() ? 16 : 13, precision = wide_values() ? 8 : 5;
   for (int k = 0; k < n; k++) put_e(&l, values[k], width, precision);
   put_char(&l, '\n');
   lines_flush(&l);
}

// The -1 ends in column 8 even when the numbers of the block are twelve columns wide.
void KORVA_write_terminator(FILE *file) { fputs("      -1\n", file); }

void KORVA_write_GRID_header(FILE *file) { fputs("GRID    (I12,3E16.8)\n", file); }

void KORVA_write_GRID(FILE *file, int node, const double xyz[3]) {
   write_point(file, node, 12, xyz, 15, 8);
}

void KORVA_write_CONC_header(FILE *file) { fputs("CONC    (8I12)\n", file); }

// Nothing sets this back to zero, so a caller judging one conversion has to compare the count
// before and after it.
static long no_volume_records_written = 0;

long KORVA_volume_records_written() { return no_volume_records_written; }

static void count_volume_record(int code) {
   // 308 / 100 is 3 and counts; surface codes such as 208 and the line code 102 do not.
   if (code / 100 == 3) no_volume_records_written++;
}

void KORVA_write_CONC(FILE *file, int element, int code, const int *nodes, int property) {
   count_volume_record(code);
   write_record(file, 12, element, code, property, code % 100, nodes);
}

void KORVA_write_CONC_with_property_copy(FILE *file, int element, int code, const int *nodes,
                                         int property) {
   count_volume_record(code);
   const int n = code % 100;
   // code % 100 is at most 99, so the nodes and the added property always fit.
   int       values[101];
   std::copy(nodes, nodes + n, values);
   values[n] = property;
   // The property passes as one more node, so it takes part in the line breaks: 20 nodes give
   // lines of 5, 8 and 8. The code printed still names 20, which is how a reader can tell the copy
   // from a node.
   write_record(file, 12, element, code, property, n + 1, values);
}

void set_KORVA_type(_FILE_TYPE *t) {
   t->write_file_header = write_file_header;
   t->write_file_footer = write_file_footer;
   t->write_terminator = KORVA_write_terminator;
   t->write_terminator2 = KORVA_write_terminator;
   t->write_node_header = write_node_header;
   t->write_node = write_node;
   t->write_v_element_header = write_v_element_header;
   t->write_v_element = write_v_element;
   t->write_s_element = write_s_element;
   t->write_l_element = write_l_element;
   t->write_step = write_step;
   t->write_eval_header = write_EVAL_header;
   t->write_nval_header = write_STRE_header;
   t->write_disp_header = write_DISP_header;
   t->write_nval_data = write_nval_data;
   t->write_eval_data = KORVA_write_eval_data;
   t->value_records_alone = 1;
   // Displacements are three components per node, so the coordinate writer serves them unchanged
   // under the DISP card.
   t->write_disp_data = write_node;
   t->file_terminator = file_terminator;
   t->post_data_output = post_data_output;
   t->set_stored_area = set_stored_area;
}
