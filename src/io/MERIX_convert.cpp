// io/MERIX_convert.cpp
// MERIX mesh files: a header whose columns 77-80 choose 13- or 24-column
// coordinates, a line with the node and element counts, the node lines and
// the element records (number, code, property, then nine node numbers to a
// line). The KORVA code is the MERIX code over ten. Node places come from
// the element catalogue, the same tables the MERIX writer uses, so every
// kind it writes comes back with its mid-nodes on their edges. A file that
// ends before its counts are read, or a code that gives no node count,
// stops the conversion at the last line read.
#include <string>

#include "element/element_types.h"
#include "io/KORVA_post.h"
#include "io/convert_tools.h"
#include "io/mesh_convert.h"

namespace {

enum { FIELD = 8, NODES_PER_LINE = 9, NARROW = 13, WIDE = 24 };

struct merix_reader {
   FILE *in, *out;
   std::string line;
   char *card;
   int *status;
};

bool fail(merix_reader *r)
{
   *r->status = 1;
   return false;
}

bool required_line(merix_reader *r)
{
   if (!read_whole_line(r->in, r->line)) return fail(r);
   set_card_text(r->card, r->line);
   return true;
}

// The node count of a KORVA code; 0 when the code gives none (the KORVA
// record holds code % 100 nodes, so larger counts give none either).
int node_count(int k)
{
   const int n = k <= 102 ? k - 100 : k <= 208 ? k - 200 : k > 300 ? k - 300 : 0;
   return n > 0 && n < 100 ? n : 0;
}

// The catalogue's MERIX and KORVA places of the kind with code k.
bool catalogue_orders(int k, const int **merix, const int **korva)
{
   if (const _V_ELEMENT_TYPE *v = get_v_element_type_of_KORVA_type(k)) {
      *merix = v->MERIX_nodes;
      *korva = v->KORVA_nodes;
      return *merix != nullptr && *korva != nullptr;
   }
   for (int i = 0; i < NO_OF_S_ELEMENT_TYPES; i++) {
      const _S_ELEMENT_TYPE *s = S_ELEMENT_TYPE_SET[i];
      if (s->KORVA_type != k) continue;
      *merix = s->MERIX_nodes;
      *korva = s->KORVA_nodes;
      return *merix != nullptr && *korva != nullptr;
   }
   return false;
}

bool read_nodes(merix_reader *r, int count, int width)
{
   KORVA_write_GRID_header(r->out);
   for (int i = 0; i < count; i++) {
      if (!required_line(r)) return false;
      if (!reaches_column(r->line, FIELD + 2 * width)) return fail(r);
      const double xyz[3] = {column_real(r->line, FIELD, width),
                             column_real(r->line, FIELD + width, width),
                             column_real(r->line, FIELD + 2 * width, width)};
      KORVA_write_GRID(r->out, column_int(r->line, 0, FIELD), xyz);
   }
   KORVA_write_terminator(r->out);
   return true;
}

bool read_element(merix_reader *r)
{
   if (!required_line(r)) return false;
   const int number = column_int(r->line, 0, FIELD);
   const int k = column_int(r->line, FIELD, FIELD) / 10;
   const int property = column_int(r->line, 2 * FIELD, FIELD);
   const int n = node_count(k);
   if (n == 0) return fail(r);
   int merix[100], nodes[100];
   for (int i = 0; i < n; i++) {
      if (i % NODES_PER_LINE == 0 && !required_line(r)) return false;
      merix[i] = column_int(r->line, (i % NODES_PER_LINE) * FIELD, FIELD);
   }
   if (!names_every_node(merix, n)) return fail(r);
   const int *merix_order, *korva_order;
   if (catalogue_orders(k, &merix_order, &korva_order))
      file_order_to_KORVA(merix_order, korva_order, n, merix, nodes);
   else
      for (int i = 0; i < n; i++) nodes[i] = merix[i];
   KORVA_write_CONC(r->out, number, k, nodes, property);
   return true;
}

bool readElements(merix_reader *r, int count)
{
   KORVA_write_CONC_header(r->out);
   for (int i = 0; i < count; i++)
      if (!read_element(r)) return false;
   KORVA_write_terminator(r->out);
   return true;
}

void convert(merix_reader *r)
{
   if (!required_line(r)) return;
   const int width = r->line.size() >= 80 && r->line.compare(76, 4, "EX8D") == 0 ? WIDE : NARROW;
   if (!required_line(r)) return;
   const int no_nodes = column_int(r->line, 0, FIELD);
   const int no_elements = column_int(r->line, FIELD, FIELD);
   if (no_nodes < 0 || no_elements < 0) {
      fail(r);
      return;
   }
   if (read_nodes(r, no_nodes, width)) readElements(r, no_elements);
}

}  // namespace

void MERIX_to_KORVA(const char *input_name, const char *output_name, int *status, char *card)
{
   _CONVERTER_FILES files;
   open_converter_files(&files, input_name, output_name);
   *status = 0;
   merix_reader r{files.in, files.out, std::string(), card, status};
   convert(&r);
   close_converter_files(&files);
}
