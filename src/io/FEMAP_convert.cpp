// io/FEMAP_convert.cpp
// FEMAP neutral files: the nodes of block 403 and the elements of block 404,
// each record read field by field across lines. Which fields a record holds
// depends on the file's version, read from its header block 100; a file
// without one is read as version 4.5. Volume elements take their node
// places from the element catalogue; topologies without a KORVA kind are
// passed over and counted.
#include <cstring>

#include "element/element_types.h"
#include "io/KORVA_post.h"
#include "io/convert_tools.h"
#include "io/mesh_convert.h"

namespace {

enum { MAX_BLOCK_LINES = 100000000, FEMAP_NODE_PLACES = 20 };

const double DEFAULT_VERSION = 4.5;

struct femap_reader {
   FILE *out;
   int *status;
   char *card;
   double version;
   long block_lines;
   int unknown;
};

bool starts_with(const char *line, const char *text)
{
   return strncmp(line, text, strlen(text)) == 0;
}

const char *block_line(femap_reader *r)
{
   if (r->block_lines >= MAX_BLOCK_LINES) return nullptr;
   r->block_lines++;
   return freeFormatReadLine();
}

void skip_ints(int n)
{
   for (int i = 0; i < n; i++) freeFormatReadInt();
}

// The conversion fails, showing this line.
bool fail_at(femap_reader *r, const std::string &line)
{
   set_card_text(r->card, line);
   *r->status = 1;
   return false;
}

// A record that ran past the end of the file fails at the last line read.
bool record_complete(femap_reader *r)
{
   return !freeFormatAtEnd() || fail_at(r, freeFormatCurrentLine());
}

void read_version(femap_reader *r)
{
   const char *line = freeFormatReadLine();
   if (line == nullptr || !starts_with(line, "   -1")) return;
   line = freeFormatReadLine();
   if (line == nullptr || !starts_with(line, "   100")) return;
   if (freeFormatReadLine() == nullptr || freeFormatReadLine() == nullptr) return;
   freeFormatReset();
   r->version = freeFormatReadDouble();
}

// ---- records --------------------------------------------------------------------

bool node_record(femap_reader *r)
{
   freeFormatReset();
   const int number = freeFormatReadInt();
   skip_ints(4);
   skip_ints(6);
   double xyz[3];
   for (double &c : xyz) c = freeFormatReadDouble();
   if (r->version > 4.41) freeFormatReadInt();
   if (!record_complete(r)) return false;
   KORVA_write_GRID(r->out, number, xyz);
   return true;
}

// Places (from 1) of the FEMAP node list written for the plane and point
// topologies.
struct plain_topology {
   int topology, KORVA_code;
   int places[8];
};
const plain_topology plain_topologies[] = {
    {0, 102, {1, 2}},
    {2, 203, {1, 2, 3}},
    {3, 206, {1, 5, 2, 6, 3, 7}},
    {4, 204, {1, 2, 3, 4}},
    {5, 208, {1, 5, 2, 6, 3, 7, 4, 8}},
    {9, 101, {1}},
};
const int volume_topologies[] = {6, 7, 8, 10, 11, 12, 14, 19};

// The KORVA code and nodes of a FEMAP element; 0 when it has no kind.
int KORVA_element(int topology, const int *femap_nodes, int *nodes)
{
   for (const plain_topology &t : plain_topologies)
      if (t.topology == topology) {
         for (int m = 0; m < t.KORVA_code % 100; m++) nodes[m] = femap_nodes[t.places[m] - 1];
         return t.KORVA_code;
      }
   for (int v : volume_topologies) {
      if (v != topology) continue;
      const _V_ELEMENT_TYPE *kind = get_v_element_type_of_FEMAP_topology(topology);
      if (kind == nullptr) return 0;
      file_order_to_KORVA(kind->FEMAP_nodes, kind->KORVA_nodes, kind->KORVA_type % 100, femap_nodes,
                          nodes);
      return kind->KORVA_type;
   }
   return 0;
}

int fields_of_version(double version)
{
   int n = 0;
   if (version >= 5) n += 1;
   if (version >= 6) n += 3;
   if (version >= 8) n += 1;
   if (version >= 11) n += 1;
   if (version >= 12) n += 13;
   return n;
}

bool element_record(femap_reader *r)
{
   freeFormatReset();
   const std::string first_line = freeFormatCurrentLine();
   const int number = freeFormatReadInt();
   freeFormatReadInt();
   const int property = freeFormatReadInt();
   if (property < 1) return fail_at(r, first_line);
   freeFormatReadInt();
   const int topology = freeFormatReadInt();
   skip_ints(3 + fields_of_version(r->version));
   int femap_nodes[FEMAP_NODE_PLACES];
   for (int &n : femap_nodes) n = freeFormatReadInt();
   for (int i = 0; i < 9; i++) freeFormatReadDouble();
   skip_ints(12);
   if (r->version > 4.1) skip_ints(4);
   if (!record_complete(r)) return false;
   int nodes[FEMAP_NODE_PLACES];
   const int code = KORVA_element(topology, femap_nodes, nodes);
   if (code != 0 && !names_every_node(nodes, code % 100))
      return fail_at(r, freeFormatCurrentLine());
   if (code == 0)
      r->unknown++;
   else
      KORVA_write_CONC(r->out, number, code, nodes, property);
   return true;
}

// ---- blocks ---------------------------------------------------------------------

// Records up to the line opening with "   -1" that ends the block.
bool read_records(femap_reader *r, bool (*record)(femap_reader *))
{
   for (;;) {
      const char *line = freeFormatReadLine();
      if (line == nullptr || starts_with(line, "   -1")) return true;
      if (!record(r)) return false;
   }
}

void pass_block(femap_reader *r)
{
   const char *line;
   while ((line = block_line(r)) != nullptr && !starts_with(line, "   -1")) {
   }
}

// One pass over the blocks; the block `wanted` is read by `record`.
bool scan(femap_reader *r, const char *wanted, bool (*record)(femap_reader *))
{
   const char *line;
   while ((line = block_line(r)) != nullptr) {
      if (!starts_with(line, "   -1")) continue;
      if ((line = block_line(r)) == nullptr) return true;
      if (starts_with(line, wanted)) {
         if (!read_records(r, record)) return false;
      } else {
         pass_block(r);
      }
   }
   return true;
}

}  // namespace

void FEMAP_to_KORVA(const char *input_name, const char *output_name, int *status, char *card)
{
   _CONVERTER_FILES files;
   open_converter_files(&files, input_name, output_name);
   *status = 0;
   femap_reader r{files.out, status, card, DEFAULT_VERSION, 0, 0};
   freeFormatInit(files.in);
   read_version(&r);

   KORVA_write_GRID_header(files.out);
   rewind_counted_lines(files.in);
   freeFormatInit(files.in);
   if (scan(&r, "   403", node_record)) {
      KORVA_write_terminator(files.out);
      rewind_counted_lines(files.in);
      freeFormatInit(files.in);
      KORVA_write_CONC_header(files.out);
      if (scan(&r, "   404", element_record)) {
         KORVA_write_terminator(files.out);
         report_unknown_kinds_passed_over(r.unknown);
      }
   }
   freeFormatInit(nullptr);
   close_converter_files(&files);
}
