// io/IDEAS_post.cpp
// I-DEAS universal files as post files: the model as datasets 2411 (nodes)
// and 2412 (elements), each result block as dataset 56 (element data) or 55
// (node data) of six values per entity. The writers keep no state.
//
// pro-STAR overlays the header, terminator, step and element-value slots
// with its START ... END blocks and keeps the I-DEAS geometry writers, so
// its geometry file is the I-DEAS one.
#include "io/foreign_post.h"

#include "element/element_types.h"
#include "io/file_type.h"
#include "io/line_format.h"
#include "io/post_value_writers.h"
#include "utility/files.h"

namespace {

const int VALUES_PER_ENTITY = 6;
const int COLOUR = 15;
const int LINE_DESCRIPTOR = 11;

void nothing_at_header(FILE *, postfile_type) {}
void nothing(FILE *) {}
void write_delimiter(FILE *file) { fputs("    -1\n", file); }
void write_node_header(FILE *file) { fputs("    -1\n  2411\n", file); }
void write_element_header(FILE *file) { fputs("    -1\n  2412\n", file); }

void write_node(FILE *file, int node, double *xyz) {
   using namespace line_format;
   char  line[128];
   char *end = put_text(put_int(line, node, 10), "         0         0        15\n");
   for (int c = 0; c < 3; c++) end = put_exp(end, xyz[c], 25, 12);
   *end++ = '\n';
   write_line(file, line, end);
}

// The record line, then the nodes in the kind's KORVA order, eight to a
// line.
void element_record(FILE *file, int element, int descriptor, int property, const int *order,
                    const int *nodes, int n) {
   using namespace line_format;
   char      line[512];
   char     *end = line;
   const int record[] = {element, descriptor, property, property, COLOUR, n};
   for (const int field : record) end = put_int(end, field, 10);
   *end++ = '\n';
   for (int p = 0; p < n; p++) {
      end = put_int(end, nodes[order[p] - 1], 10);
      if (p == 7 || p == 15 || p == n - 1) *end++ = '\n';
   }
   write_line(file, line, end);
}

void write_v_element(FILE *file, int element, const _V_ELEMENT_TYPE *kind, int *nodes,
                     int property, double) {
   element_record(file, element, kind->IDEAS_type, property, kind->KORVA_nodes, nodes,
                  kind->KORVA_type % 100);
}

void write_s_element(FILE *file, int element, const _S_ELEMENT_TYPE *kind, int *nodes,
                     int property) {
   element_record(file, element, kind->IDEAS_type, property, kind->KORVA_nodes, nodes,
                  kind->KORVA_type % 100);
}

// A beam: the record line, the beam record line, the two nodes.
void write_l_element(FILE *file, int element, int *nodes, int property) {
   fprintf(file, "%10d%10d%10d%10d%10d%10d\n         0\n", element, LINE_DESCRIPTOR, property,
           property, COLOUR, 2);
   fprintf(file, "%10d%10d\n", nodes[0], nodes[1]);
}

void no_step(FILE *, int, int, double) {}

// Records 1 to 8 of datasets 55 and 56: the title, the data kind, three
// empty records, the data characteristics, the load case (the step code)
// and time step (the output step), and the time.
void dataset_header(FILE *file, const char *dataset, const char *kind, int step, int step_code,
                    double time, const char *title) {
   fprintf(file, "    -1\n%s\n%s\n%s\n\n\n\n", dataset, title, kind);
   fprintf(file, "         1         4         3         8         2  %8d\n", VALUES_PER_ENTITY);
   fprintf(file, "         2         1  %8d  %8d\n", step_code, step);
   fprintf(file, "%13.5e\n", time);
}

void write_eval_header(FILE *file, int step, int step_code, double time, const char *title,
                       int) {
   dataset_header(file, "    56", "Element Data ", step, step_code, time, title);
}
void write_nval_header(FILE *file, int step, int step_code, double time, const char *title,
                       int) {
   dataset_header(file, "    55", "Node Data", step, step_code, time, title);
}

// The number and 6, then the values padded with zeros to six on one line.
// A post step writes one record per element and node, so the two lines go
// out with one fwrite; a longer list goes out a few values at a time.
void value_record(FILE *file, int number, int n, const double *values) {
   using namespace line_format;
   const int VALUES_PER_WRITE = 8;
   char      line[2 * 10 + 2 + VALUES_PER_WRITE * NATURAL_MAX];
   char     *end = put_int(put_int(line, number, 10), VALUES_PER_ENTITY, 10);
   *end++ = '\n';
   const int padded = n > VALUES_PER_ENTITY ? n : VALUES_PER_ENTITY;
   for (int k = 0; k < padded; k++) {
      if (k > 0 && k % VALUES_PER_WRITE == 0) write_line(file, line, end), end = line;
      end = put_exp(end, k < n ? values[k] : 0.0, 13, 5);
   }
   *end++ = '\n';
   write_line(file, line, end);
}


// ---- pro-STAR blocks

void write_END(FILE *file) { fputs("END\n", file); }

void write_START(FILE *file, int, int, double time, const char *title, int n) {
   fprintf(file, "START %16.9G %4d %s\n", time, n, title);
}

void write_STAR_values(FILE *file, int element, int n, double *values, int) {
   fprintf(file, "%9d ", element);
   for (int k = 0; k < n; k++) fprintf(file, "%16.9G ", values[k]);
   fputc('\n', file);
}

}  // namespace

void set_IDEAS_type(_FILE_TYPE *t) {
   t->write_file_header = nothing_at_header;
   t->write_file_footer = nothing;
   t->write_terminator = write_delimiter;
   t->write_terminator2 = write_delimiter;
   t->write_node_header = write_node_header;
   t->write_node = write_node;
   t->write_v_element_header = write_element_header;
   t->write_v_element = write_v_element;
   t->write_s_element = write_s_element;
   t->write_l_element = write_l_element;
   t->write_step = no_step;
   t->write_eval_header = write_eval_header;
   t->write_nval_header = write_nval_header;
   t->write_disp_header = write_nval_header;
   set_value_writers<value_record>(t);
   t->file_terminator = close_post_file;
   t->post_data_output = no_post_data_output;
   t->set_stored_area = no_stored_area;
}

void set_PROSTAR_type(_FILE_TYPE *t) {
   t->write_file_header = nothing_at_header;
   t->write_file_footer = nothing;
   t->write_terminator = nothing;
   t->write_terminator2 = write_END;
   t->write_step = no_step;
   t->write_eval_header = write_START;
   t->write_eval_data = write_STAR_values;
   t->file_terminator = close_post_file;
   t->post_data_output = no_post_data_output;
   t->set_stored_area = no_stored_area;
}
