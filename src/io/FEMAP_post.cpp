// io/FEMAP_post.cpp
// FEMAP neutral files (version 4.41) as post files: the model as node and
// element blocks with one material and a property per material number, and
// each quantity of an output step as an output set (block 450) with its
// result vectors (block 1051). Values are collected per quantity and
// written at its end in runs of consecutive entity numbers.
#include <cmath>
#include <map>
#include <vector>

#include "element/element_types.h"
#include "io/collected_values.h"
#include "io/file_type.h"
#include "io/foreign_post.h"
#include "io/line_format.h"
#include "io/post_value_writers.h"
#include "settings/run_settings.h"
#include "utility/files.h"

namespace {

// The twenty node positions of an element fill two lines of ten, and empty positions still have to
// be written as 0.
const int FEMAP_POSITIONS = 20, POSITIONS_PER_LINE = 10;
const int LONGEST_RUN = 1000;
// A run's first line already holds its first and last entity number, so eight values bring it to
// the ten fields of the lines after it.
const int FIRST_LINE_VALUES = 8, VALUES_PER_LINE = 10;
enum { VOLUME_KIND = 3, SURFACE_KIND = 2, LINE_KIND = 1 };

// Shared by the whole output path: set_stored_area creates both stores, the writers installed in
// set_FEMAP_type fill them, and post_data_output1051 writes and frees them. They hold one quantity
// at a time.
_COLLECTED_VALUES element_store = {}, node_store = {};

void write_delimiter(FILE *file) { fputs("   -1\n", file); }

// The version decides which fields a reader expects. The converter, for one, takes an extra
// element field from version 5 on, so changing 4.41 means changing the node and element records
// too.
void write_file_header(FILE *file, postfile_type) {
   fputs("   -1\n   100\n<NULL>\n4.41,\n   -1\n", file);
}
void nothing(FILE *) {}
// Opens the block only; its closing delimiter comes from write_terminator. The same holds for the
// element header.
void write_node_header(FILE *file) { fputs("   -1\n   403\n", file); }
void write_element_header(FILE *file) { fputs("   -1\n   404\n", file); }

// Number, ten integers, three coordinates and a closing 0. The converter's node_record reads the
// same layout, but takes the last field only for versions above 4.41.
void write_node(FILE *file, int node, double *xyz) {
   using namespace line_format;
   char  line[128];
   char *end = put_text(put_int(line, node), ",0,0,1,46,0,0,0,0,0,0,");
   for (int c = 0; c < 3; c++) end = put_exp(end, xyz[c], 12, 5), *end++ = ',';
   end = put_text(end, "0,\n");
   write_line(file, line, end);
}

// The element type follows from the topology alone: the four-node quadrilateral (4) gives 17, the
// eight-node one (5) gives 18. A topology without a case gives 0.
int element_type_of(int topology) {
   switch (topology) {
      case 0: return 1;
      case 2: case 4: return 17;
      case 5: return 18;
      case 6: case 7: case 8: case 14: return 25;
      case 9: return 27;
      case 10: case 11: case 12: case 19: return 26;
      default: return 0;
   }
}

void repeat(FILE *file, const char *text, int times) {
   for (int k = 0; k < times; k++) fputs(text, file);
}

// Lines 4 to 7 of every element record.
const char RECORD_END[] = "0.,0.,0.,\n0.,0.,0.,\n0.,0.,0.,\n"
                          "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\n";
void element_record_end(FILE *file) { fputs(RECORD_END, file); }

// The record of an element of n nodes: its 20 FEMAP positions from the
// kind's table (0 for an empty position, and every position after the n-th
// node).
void element_record(FILE *file, int element, int property, int topology, const int *table,
                    const int *nodes, int n) {
   using namespace line_format;
   // Twenty node numbers of up to eleven characters with their commas take 240 bytes, and the
   // other lines about 120 more. Check this size before lengthening the record.
   char  line[512];
   char *end = put_text(put_int(line, element), ",124,");
   end = put_text(put_int(end, property), ",");
   end = put_text(put_int(end, element_type_of(topology)), ",");
   end = put_text(put_int(end, topology), ",1,0,0,\n");
   int written = 0;
   for (int p = 0; p < FEMAP_POSITIONS; p++) {
      // Table entries count from 1 and must not exceed n. Only filled positions advance the count,
      // so a gap uses up no node: with n = 4 and a table starting 1,2,3,0,4 the output is three
      // nodes, a 0, the fourth node, then zeros to the end.
      const int position = written < n ? table[p] : 0;
      if (position == 0) *end++ = '0';
      else end = put_int(end, nodes[position - 1]), written++;
      *end++ = ',';
      if ((p + 1) % POSITIONS_PER_LINE == 0) *end++ = '\n';
   }
   // Nine reals and sixteen integers, as many as the converter's element_record reads after the
   // nodes for versions above 4.1.
   end = put_text(end, RECORD_END);
   write_line(file, line, end);
}

// The last two digits of the KORVA type are the node count: 308 has 8 nodes, 320 has 20.
void write_v_element(FILE *file, int element, const _V_ELEMENT_TYPE *kind, int *nodes,
                     int property, double) {
   element_record(file, element, property, kind->FEMAP_topology, kind->FEMAP_nodes, nodes,
                  kind->KORVA_type % 100);
}

void write_s_element(FILE *file, int element, const _S_ELEMENT_TYPE *kind, int *nodes,
                     int property) {
   element_record(file, element, property, kind->FEMAP_topology, kind->FEMAP_nodes, nodes,
                  kind->no_nodes);
}

// The same record with type 1 and topology 0 fixed. Two nodes and eight zeros, then ten zeros,
// make up the twenty positions.
void write_l_element(FILE *file, int element, int *nodes, int property) {
   fprintf(file, "%d,124,%d,1,0,1,0,0,\n%d,%d,", element, property, nodes[0], nodes[1]);
   repeat(file, "0,", 8);
   fputc('\n', file);
   repeat(file, "0,", 10);
   fputc('\n', file);
   element_record_end(file);
}

// The step number serves as both set number and title. The block is closed here, so that the
// result vectors can open their own.
void write_step(FILE *file, int step, int, double time) {
   fprintf(file, "   -1\n   450\n%d,\nSTEP:%d Time:%12.5e\n0,3,\n%12.5e,\n1,\n<NULL>\n   -1\n",
           step, step, time, time);
}

// Nothing can be written when a quantity starts, since its values are still being collected;
// vector_title writes the headings later.
void no_header(FILE *, int, int, double, const char *, int) {}



// ---- output data

double magnitude_of(const double *v) { return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Value k of every record (k = no_data: the magnitude of the first three),
// in runs of consecutive numbers of at most LONGEST_RUN records.
void write_value_runs(FILE *file, const _COLLECTED_VALUES &s, int k) {
   const char *form = post_file_out.WIDE != 0 ? "%.8e," : "%.5e,";
   // Numbers 5, 6, 7, 10 give a run "5,7," with three values and a run "10,10," with one. A
   // repeated or descending number also starts a new run.
   for (int first = 0; first < s.no_points;) {
      int last = first;
      while (last + 1 < s.no_points && s.numbers[last + 1] == s.numbers[last] + 1 &&
             last + 1 - first < LONGEST_RUN)
         last++;
      fprintf(file, "%d,%d,", s.numbers[first], s.numbers[last]);
      for (int r = first, on_line = 0, room = FIRST_LINE_VALUES; r <= last; r++) {
         const double *record = collected_values_record(&s, r);
         fprintf(file, form, k < s.no_data ? record[k] : magnitude_of(record));
         // The line breaks when full or at the end of the run, and later lines have room for ten:
         // 20 values are split 8, 10, 2.
         if (++on_line == room || r == last) fputc('\n', file), on_line = 0, room = VALUES_PER_LINE;
      }
      first = last + 1;
   }
   // Ends the vector's data, and is written even if there were no records.
   fputs("-1,0.,\n", file);
}

void vector_title(FILE *file, int set, int id, const char *tag, const char *where, int i) {
   fprintf(file, "%d, %d,1,\n%s-%s-%d\n0.,-1.,0.,\n", set, id, tag, where, i + 1);
}

// With base 0 the element vectors start at 60001 and the node vectors at 1, which keeps the two
// apart within a set.
void write_element_vectors(FILE *file, int set, const char *tag, int base) {
   for (int i = 0; i < element_store.no_data; i++) {
      const int id = base + 60001 + i;
      vector_title(file, set, id, tag, "elem", i);
      fprintf(file, "%d,0,0,0,0,0,0,0,0,0,\n0,0,0,0,0,0,0,0,0,0,\n0,0,3,8,\n0,1,1,\n", id);
      write_value_runs(file, element_store, i);
   }
}

// A fourth vector of a vector quantity points to its three components; a
// scalar set takes the plain header.
void write_node_vectors(FILE *file, int set, const char *tag, int base, int kind) {
   // Three components get a fourth vector, their magnitude: i = 3 equals no_data, which
   // write_value_runs takes as the request for it. Other counts get one vector per component.
   const int count = node_store.no_data == 3 ? 4 : node_store.no_data;
   for (int i = 0; i < count; i++) {
      const int id = base + 1 + i;
      vector_title(file, set, id, tag, "node", i);
      if (i == 3 && (kind == 1 || kind == 2))
         fprintf(file, "%d,%d,%d,0,0,0,0,0,0,0,\n0,0,0,0,0,0,0,0,0,0,\n0,0,3,7,\n%s\n", base + 1,
                 base + 2, base + 3, kind == 1 ? "1,1,1," : "0,1,1,");
      else fprintf(file, "%d,0,0,0,0,0,0,0,0,0,\n0,0,0,0,0,0,0,0,0,0,\n0,0,3,7,\n0,1,1,\n", id);
      write_value_runs(file, node_store, i);
   }
}

// Runs once all values of the quantity are stored. An empty store adds no vectors, but the block
// is still opened and closed.
void post_data_output1051(FILE *file, int set, const char *tag, int base, int kind, double) {
   const char *name = tag != nullptr ? tag : "";
   fputs("   -1\n  1051\n", file);
   if (element_store.no_points > 0) write_element_vectors(file, set, name, base);
   if (node_store.no_points > 0) write_node_vectors(file, set, name, base, kind);
   fputs("   -1\n", file);
   // Freed only after both have been written; set_stored_area has to create them again before the
   // next quantity is collected.
   collected_values_free(&element_store);
   collected_values_free(&node_store);
}

void set_stored_area(int element_records, int element_components, int node_records,
                     int node_components, int, int) {
   collected_values_create(&element_store, element_records, element_components,
                           "stored_element_no", "stored_element_data");
   collected_values_create(&node_store, node_records, node_components, "stored_node_no",
                           "stored_node_dat");
}

// ---- properties

void counted_zeros(FILE *file, int count, const char *zero) {
   // The count stands on its own line before the zeros, ten to a line: 25 gives lines of 10, 10
   // and 5.
   fprintf(file, "%d,\n", count);
   for (int k = 0; k < count; k++) {
      fprintf(file, "%s,", zero);
      if ((k + 1) % 10 == 0 || k == count - 1) fputc('\n', file);
   }
}

// One material, number 1, with all its lists zero. The 200-entry list is real, hence "0." there.
void write_material(FILE *file) {
   fputs("   -1\n   601\n", file);
   fprintf(file, "%d,%d,%d,%d,%d,%d,%d,\n<NULL>\n", 1, -601, 55, 0, 0, 1, 0);
   counted_zeros(file, 10, "0");
   counted_zeros(file, 25, "0");
   counted_zeros(file, 200, "0.");
   counted_zeros(file, 50, "0");
   counted_zeros(file, 70, "0");
   fputs("   -1\n", file);
}

}  // namespace

// The map goes from property number to kind. Walking it once per kind puts volumes first, then
// surfaces, then lines, each in ascending number: 1 surface, 2 volume, 5 line comes out as 2, 1,
// 5. A number of another kind gets no property.
void FEMAP_write_Properties(FILE *file, const std::map<int, int> &map) {
   struct _PROPERTY {
      int         number, element_type;
      const char *name;
   };
   std::vector<_PROPERTY> properties;
   std::map<int, bool>    collected;
   const struct {
      int         kind, element_type;
      const char *name;
   } order[] = {{VOLUME_KIND, 25, "Solid"}, {SURFACE_KIND, 17, "Plate"}, {LINE_KIND, 1, "Rod"}};
   for (const auto &o : order)
      for (const auto &[number, kind] : map)
         if (kind == o.kind && !collected[number]) {
            collected[number] = true;
            properties.push_back({number, o.element_type, o.name});
         }
   write_material(file);
   fputs("   -1\n   402\n", file);
   // The 8 and the 5 announce how many values follow, so each must change together with its list.
   for (const _PROPERTY &p : properties)
      fprintf(file,
              "%d,%d,%d,%d,%d,%d,\n%s\n0,0,0,0,\n8,\n0,0,0,0,0,0,0,0,\n5,\n0.,0.,0.,0.,0.,\n",
              p.number, 24, 1, p.element_type, 1, 0, p.name);
   fputs("   -1\n", file);
}

// Volume and surface elements share one block 404 header, and write_terminator closes what the
// node and element headers open.
void set_FEMAP_type(_FILE_TYPE *t, int) {
   t->write_file_header = write_file_header;
   t->write_file_footer = nothing;
   t->write_terminator = write_delimiter;
   t->write_terminator2 = nothing;
   t->write_node_header = write_node_header;
   t->write_node = write_node;
   t->write_v_element_header = write_element_header;
   t->write_v_element = write_v_element;
   t->write_s_element = write_s_element;
   t->write_l_element = write_l_element;
   t->write_step = write_step;
   t->write_eval_header = no_header;
   t->write_nval_header = no_header;
   t->write_disp_header = no_header;
   // The value writers only store, node store named first; output happens in post_data_output.
   set_collecting_writers<&node_store, &element_store>(t);
   t->file_terminator = close_post_file;
   t->post_data_output = post_data_output1051;
   t->set_stored_area = set_stored_area;
}
