// io/convert_tools.h
// What the converters of foreign mesh files share: their two files through
// the file table, fixed-column fields and node orders taken from the
// element catalogue.
#ifndef ZENDREL_IO_CONVERT_TOOLS_H
#define ZENDREL_IO_CONVERT_TOOLS_H

#include <cstdio>
#include <string>

struct _FFILE;

// The foreign file open for reading and the KORVA file for writing, both
// named without the run directory (the file table puts it in front).
struct _CONVERTER_FILES {
   _FFILE *input_record, *output_record;
   FILE *in, *out;
};
void open_converter_files(_CONVERTER_FILES *files, const char *input_name, const char *output_name);
void close_converter_files(_CONVERTER_FILES *files);

// A field of `width` characters from column `first` (counted from 0); a
// field that begins beyond the end of the line reads as 0. The integer is
// the leading decimal number after blanks (0 when there are no digits); the
// real is converted as the system converts numbers (D exponents read).
int column_int(const std::string &line, size_t first, size_t width);
double column_real(const std::string &line, size_t first, size_t width);

// Whether the line reaches into the field that starts at column `first`: a
// shorter line was cut before a field it must hold.
bool reaches_column(const std::string &line, size_t first);

// Whether every one of the n node numbers names a node (is 1 or more): a
// blank, cut or zero node field leaves the element without that node.
bool names_every_node(const int *nodes, int n);

// Writes the nodes of one element in KORVA order. file_order[p] is the
// element node (from 1) at place p of the foreign list, 0 for a place that
// holds none; KORVA_order[m] the element node at place m of the KORVA record.
void file_order_to_KORVA(const int *file_order, const int *KORVA_order, int no_nodes,
                         const int *foreign_nodes, int *KORVA_nodes);

#endif
