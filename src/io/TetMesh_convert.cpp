// io/TetMesh_convert.cpp
// ADVENTURE TetMesh files: the tetrahedra (four node indices from 0), the
// nodes, then groups of element indices that give the properties. Every
// count and index is checked before it is used, so a file of another kind
// (a Gmsh ".msh" opening with "$MeshFormat") or a cut-off file stops the
// conversion at the line where it goes wrong instead of writing nonsense.
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "io/KORVA_post.h"
#include "io/convert_tools.h"
#include "io/mesh_convert.h"

namespace {

struct tet_reader {
   int *status;
   char *card;
};

// Marks the conversion failed at the current line.
bool fail(tet_reader *r)
{
   set_card_text(r->card, freeFormatCurrentLine());
   *r->status = 1;
   return false;
}

// The next line of the file; at its end the last line read is reported.
bool next_line(tet_reader *r)
{
   if (freeFormatReadLine() == nullptr) return fail(r);
   return true;
}

bool whole_long(const char *text, long *value)
{
   if (*text == '\0') return false;
   char *end = nullptr;
   errno = 0;
   *value = strtol(text, &end, 10);
   return *end == '\0' && errno == 0;
}

// The next field of the current line as an integer in [low, high].
bool field_int(tet_reader *r, long low, long high, int *value)
{
   long v;
   if (!whole_long(freeFormatReadString_CheckEnd(), &v) || v < low || v > high) return fail(r);
   *value = static_cast<int>(v);
   return true;
}

bool field_double(tet_reader *r, double *value)
{
   const char *text = freeFormatReadString_CheckEnd();
   char *end = nullptr;
   *value = strtod(text, &end);
   if (*text == '\0' || *end != '\0') return fail(r);
   return true;
}

// A line whose first value is a count.
bool count_line(tet_reader *r, int *count)
{
   return next_line(r) && field_int(r, 0, 2147483647L, count);
}

bool skip_lines(tet_reader *r, int n)
{
   for (int i = 0; i < n; i++)
      if (!next_line(r)) return false;
   return true;
}

bool convert_nodes(tet_reader *r, FILE *out, int *no_nodes)
{
   KORVA_write_GRID_header(out);
   if (!count_line(r, no_nodes)) return false;
   for (int i = 1; i <= *no_nodes; i++) {
      double xyz[3];
      if (!next_line(r) || !field_double(r, &xyz[0]) || !field_double(r, &xyz[1]) ||
          !field_double(r, &xyz[2]))
         return false;
      KORVA_write_GRID(out, i, xyz);
   }
   KORVA_write_terminator(out);
   return true;
}

// property[k] is the last group (from 1) that names element k, else 0.
bool read_groups(tet_reader *r, std::vector<int> &property)
{
   int no_groups;
   if (!count_line(r, &no_groups)) return false;
   const long last_element = static_cast<long>(property.size()) - 1;
   for (int g = 1; g <= no_groups; g++) {
      int members;
      if (!count_line(r, &members)) return false;
      for (int m = 0; m < members; m++) {
         int k;
         if (!next_line(r) || !field_int(r, 0, last_element, &k)) return false;
         property[k] = g;
      }
   }
   return true;
}

bool convert_elements(tet_reader *r, FILE *out, int no_nodes, const std::vector<int> &property)
{
   KORVA_write_CONC_header(out);
   int no_elements;
   if (!count_line(r, &no_elements)) return false;
   for (int i = 1; i <= no_elements; i++) {
      int nodes[4];
      if (!next_line(r)) return false;
      for (int &node : nodes) {
         if (!field_int(r, 0, static_cast<long>(no_nodes) - 1, &node)) return false;
         node += 1;
      }
      KORVA_write_CONC(out, i, 304, nodes, property[i - 1]);
   }
   KORVA_write_terminator(out);
   return true;
}

bool convert(tet_reader *r, FILE *in, FILE *out)
{
   int no_elements, no_nodes;
   if (!count_line(r, &no_elements) || !skip_lines(r, no_elements) ||
       !convert_nodes(r, out, &no_nodes))
      return false;
   std::vector<int> property(no_elements, 0);
   if (!read_groups(r, property)) return false;
   rewind_counted_lines(in);
   freeFormatInit(in);
   return convert_elements(r, out, no_nodes, property);
}

}  // namespace

void Adventture_TetMesh_to_KORVA(const char *input_name, const char *output_name, int *status,
                                 char *card)
{
   _CONVERTER_FILES files;
   open_converter_files(&files, input_name, output_name);
   *status = 0;
   freeFormatInit(files.in);
   tet_reader r{status, card};
   convert(&r, files.in, files.out);
   freeFormatInit(nullptr);
   close_converter_files(&files);
}
