// io/convert_tools.cpp
#include "io/convert_tools.h"

#include <cstdlib>
#include <vector>

#include "io/free_format.h"
#include "utility/files.h"
#include "utility/strings.h"

// Opens and closes a converter's pair of files, and takes numbers and node lists out of
// fixed-column records. Both files come from the file table, so a converter that has called open
// must end with close, which closes each record before freeing it.
void open_converter_files(_CONVERTER_FILES *files, const char *input_name, const char *output_name)
{
   files->input_record = ffile_create(input_name, TEXT_FILE);
   files->output_record = ffile_create(output_name, TEXT_FILE);
   files->in = ffile_open(files->input_record, "r");
   files->out = ffile_open(files->output_record, "w");
   rewind_counted_lines(files->in);
}

void close_converter_files(_CONVERTER_FILES *files)
{
   ffile_close(files->input_record);
   ffile_close(files->output_record);
   ffile_free(&files->input_record);
   ffile_free(&files->output_record);
   files->in = files->out = nullptr;
}

static std::string field_text(const std::string &line, size_t first, size_t width)
{
   if (first >= line.size()) return std::string();
   return line.substr(first, width);
}

int column_int(const std::string &line, size_t first, size_t width)
{
   const long v = strtol(field_text(line, first, width).c_str(), nullptr, 10);
   // Where long is wider than int, 9999999999 becomes 2147483647 instead of wrapping.
   return v > 2147483647L ? 2147483647 : v < -2147483647L ? -2147483647 : static_cast<int>(v);
}

double column_real(const std::string &line, size_t first, size_t width)
{
   const std::string text = field_text(line, first, width);
   return text.empty() ? 0.0 : my_atof(text.c_str());
}

bool reaches_column(const std::string &line, size_t first) { return line.size() > first; }

bool names_every_node(const int *nodes, int n)
{
   for (int k = 0; k < n; k++)
      if (nodes[k] < 1) return false;
   return true;
}

void file_order_to_KORVA(const int *file_order, const int *KORVA_order, int no_nodes,
                         const int *foreign_nodes, int *KORVA_nodes)
{
   std::vector<int> element_nodes(no_nodes, 0);
   // Stops once no_nodes places are filled, so file_order must hold that many non-zero entries.
   // For example, file_order 1, 0, 2 with foreign nodes 10, 0, 20 gives element nodes 10, 20, and
   // KORVA_order 2, 1 then writes 20, 10.
   for (int p = 0, placed = 0; placed < no_nodes; p++) {
      if (file_order[p] == 0) continue;
      element_nodes[file_order[p] - 1] = foreign_nodes[p];
      placed++;
   }
   for (int m = 0; m < no_nodes; m++) KORVA_nodes[m] = element_nodes[KORVA_order[m] - 1];
}
