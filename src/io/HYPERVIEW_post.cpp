// io/HYPERVIEW_post.cpp
// HyperView ASCII results: the model goes into the geometry post file as
// NASTRAN bulk data (without ENDDATA), every result block of the run into
// the one combined file "post.hwascii": a binding, the column info, the
// result type of the step code and the time, then one line per entity.
#include "io/foreign_post.h"

#include "io/file_type.h"
#include "io/line_format.h"
#include "io/post_value_writers.h"
#include "settings/run_settings.h"
#include "utility/files.h"

namespace {

bool wide() { return post_file_out.WIDE != 0; }

// The time line of the last write_step; every block header ends with it.
char time_line[64] = "$TIME = \n";

const char *result_type(int step_code) {
   switch (step_code) {
      case 1: return "$RESULT_TYPE = J-elem(v), J-elem-abs(s), Q-elem(s)\n";
      case 2: return "$RESULT_TYPE = J-node(v), J-node-abs(s), Q-node(s)\n";
      case 3: return "$RESULT_TYPE = B-elem(v), B-elem-abs(s)\n";
      case 4: return "$RESULT_TYPE = B-node(v), B-node-abs(s), FLUX(s)\n";
      case 5: return "$RESULT_TYPE = M-elem(v), M-elem-abs(s)\n";
      case 6: return "$RESULT_TYPE = JXB_F-elem(v), JXB_F-elem-abs(s)\n";
      case 7: return "$RESULT_TYPE = JXB_F-node(v), JXB_F-node-abs(s)\n";
      case 8: return "$RESULT_TYPE = NODAL_F-elem(v), NODAL_F-elem-abs(s)\n";
      case 9: return "$RESULT_TYPE = NODAL_F-node(v), NODAL_F-node-abs(s)\n";
      case 10: return "$RESULT_TYPE = DISP(v)(Anim Source)\n";
      case 11: return "$RESULT_TYPE = J-elem(v), J-elem-abs(s)\n";
      case 12: return "$RESULT_TYPE = J-node(v), J-node-abs(s)\n";
      case 13: case 14: return "$RESULT_TYPE = Q-elem(s), Q*V-elem-abs(s)\n";
      case 15: case 16: return "";
      case 17: return "$RESULT_TYPE = E-elem(v), E-elem-abs(s)\n";
      case 18: return "$RESULT_TYPE = E-node(v), E-node-abs(s), PHI(s)\n";
      case 19:
         return "$RESULT_TYPE = Q_J-elem(s), Q_H-elem(s), Q_J-elem-dens(s), "
                "Q_H-elem-dens(s)\n";
      default: return "$RESULT_TYPE = \n";
   }
}

void nothing_at_header(FILE *, postfile_type) {}
void nothing(FILE *) {}

void write_step(FILE *, int, int, double time) {
   snprintf(time_line, sizeof time_line, wide() ? "$TIME = %18.9e\n" : "$TIME = %12.3e\n", time);
}

void block_header(FILE *file, const char *binding, const char *type) {
   fprintf(file, "$BINDING = %s\n$COLUMN_INFO = ENTITY_ID\n%s%s", binding, type, time_line);
}

void write_eval_header(FILE *file, int, int step_code, double, const char *, int) {
   block_header(file, "ELEMENT", result_type(step_code));
}
void write_nval_header(FILE *file, int, int step_code, double, const char *, int) {
   block_header(file, "NODE", result_type(step_code));
}
void write_disp_header(FILE *file, int, int, double, const char *, int) {
   block_header(file, "NODE", "$RESULT_TYPE = DISP(v)(Anim Source)\n");
}

// "%8d " and the values, formatted into a line and written a few values
// at a time (one fwrite for a record of up to eight values).
void value_line(FILE *file, int number, int n, const double *values) {
   using namespace line_format;
   const int VALUES_PER_WRITE = 8;
   const int width = wide() ? 17 : 14, precision = wide() ? 8 : 5;
   char      line[8 + 2 + VALUES_PER_WRITE * NATURAL_MAX];
   char     *end = put_int(line, number, 8);
   *end++ = ' ';
   for (int k = 0; k < n; k++) {
      if (k > 0 && k % VALUES_PER_WRITE == 0) write_line(file, line, end), end = line;
      end = put_exp(end, values[k], width, precision);
   }
   *end++ = '\n';
   write_line(file, line, end);
}


}  // namespace

void HYPERVIEW_write_post_file_header(FILE *file) {
   fputs("ALTAIR ASCII FILE\n"
         "$TITLE   = $TITLE = ELECTROMAGNETIC ANALYSIS BY ZENDREL\n"
         "$SUBCASE = 1\tSubcase 1\n",
         file);
}

// The NASTRAN table for the model, the HyperView operations for the rest.
void set_HYPERVIEW_type(_FILE_TYPE *t) {
   set_NASTRAN_type(t);
   t->write_file_header = nothing_at_header;
   t->write_file_footer = nothing;
   t->write_terminator = nothing;
   t->write_terminator2 = nothing;
   t->write_step = write_step;
   t->write_eval_header = write_eval_header;
   t->write_nval_header = write_nval_header;
   t->write_disp_header = write_disp_header;
   set_value_writers<value_line>(t);
   t->file_terminator = close_post_file;
   t->post_data_output = no_post_data_output;
   t->set_stored_area = no_stored_area;
}
