// io/file_type.cpp
// The selection of the post format and of the mesh converter. A slot a
// format leaves unfilled is never called by the result writers; should a
// fault of this program call one, it stops as an internal error naming the
// format's writer instead of jumping through a null pointer.
#include "io/file_type.h"

#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/KORVA_post.h"
#include "io/MERIX_post.h"
#include "io/PLOVE_post.h"
#include "io/ZDLHDF5.h"
#include "io/ZDLHDF5Post.h"
#include "io/foreign_post.h"
#include "io/mesh_convert.h"
#include "settings/run_settings.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/processor_load.h"

// Fills the table of writer functions for the run's post format and sends collected value records
// through it, formatting them in parallel where the format permits. The table is built in layers,
// each overwriting the one before: stops, the shared element-values writer, then the format's own
// writers. Value records are gathered first and written later through that table, so set_file_type
// must have run before they are written.
_FILE_TYPE           output_file_type;
_FILE_TYPE_SELECTION file_type_selection;

// The writer of the run's format: "the NASTRAN post writer" and the like.
static char missing_writer[64] = "the post-file writers";

// The argument types are deduced from the slot being assigned, so this one template fits slots of
// differing signatures.
template <typename... ARGUMENTS>
static void writer_slot_left_empty(ARGUMENTS...) {
   char what[128];
   snprintf(what, sizeof what, "%s is called for a slot its format leaves empty", missing_writer);
   stop_internal_error(what);
}

static void fill_with_stops(_FILE_TYPE *t) {
   // Zero keeps value_records_write on its direct path unless the format's setter changes it.
   t->value_records_alone = 0;
   t->write_file_header = writer_slot_left_empty;
   t->write_file_footer = writer_slot_left_empty;
   t->write_terminator = writer_slot_left_empty;
   t->write_terminator2 = writer_slot_left_empty;
   t->write_node_header = writer_slot_left_empty;
   t->write_node = writer_slot_left_empty;
   t->write_v_element_header = writer_slot_left_empty;
   t->write_v_element = writer_slot_left_empty;
   t->write_s_element = writer_slot_left_empty;
   t->write_l_element = writer_slot_left_empty;
   t->write_step = writer_slot_left_empty;
   t->write_eval_header = writer_slot_left_empty;
   t->write_nval_header = writer_slot_left_empty;
   t->write_disp_header = writer_slot_left_empty;
   t->write_nval_data = writer_slot_left_empty;
   t->write_eval_data = writer_slot_left_empty;
   t->write_disp_data = writer_slot_left_empty;
   t->file_terminator = writer_slot_left_empty;
   t->post_data_output = writer_slot_left_empty;
   t->set_stored_area = writer_slot_left_empty;
   t->write_elem_data = writer_slot_left_empty;
}

static const char *post_format_name(int code) {
   switch (code) {
      case 1: case 11: return "IDEAS";
      case 2: case 15: return "KORVA";
      case 3: return "NASTRAN";
      case 4: return "PLOVE";
      case 5: return "FEMAP";
      case 6: return "MERIX";
      case 7: return "ABAQUS";
      case 8: return "HYPERVIEW";
      case 100: return "HDF5";
      default: return nullptr;
   }
}

// The setter of each format; a run without a post format keeps the stops.
static void set_format_writers(int code) {
   // HDF5 is not set here but at the end of set_file_type, since its setter also needs the run
   // directory, the input name and the number of output steps.
   switch (code) {
      case 1: case 11: set_IDEAS_type(&output_file_type); break;
      case 2: case 15: set_KORVA_type(&output_file_type); break;
      case 3: set_NASTRAN_type(&output_file_type); break;
      case 4: set_PLOVE_type(&output_file_type); break;
      case 5: set_FEMAP_type(&output_file_type, 5); break;
      case 6: set_MERIX_type(&output_file_type); break;
      case 7: set_ABAQUS_type(&output_file_type); break;
      case 8: set_HYPERVIEW_type(&output_file_type); break;
      default: break;
   }
}

// The element-values writer every text format shares.
static void write_elem_data(FILE *file, int number, int property, int n, double *values,
                            int comma) {
   // An element whose values are all zero, or that has none, gets no line.
   bool any = false;
   for (int k = 0; k < n && !any; k++) any = !(values[k] == 0.0);   // a NaN counts
   if (!any) return;
   // The two widths are chosen apart: WIDE 1 widens only the values, while WIDE 2 widens the
   // element and property numbers to 12 as well.
   const bool twelve = post_file_out.WIDE == 2;
   if (comma) fprintf(file, twelve ? "%12d, %12d," : "%8d, %8d,", number, property);
   else fprintf(file, twelve ? "%12d %12d" : "%8d %8d", number, property);
   const bool wide = post_file_out.WIDE != 0;
   const char *form = comma ? (wide ? "%16.8e," : "%13.5e,") : (wide ? "%16.8e" : "%13.5e");
   for (int k = 0; k < n; k++) fprintf(file, form, values[k]);
   fputc('\n', file);
}

void set_file_type() {
   _FILE_TYPE_SELECTION &s = file_type_selection;
   memset(&s, 0, sizeof s);
   fill_with_stops(&output_file_type);
   s.format_name = post_format_name(post_data_file);
   if (s.format_name != nullptr)
      snprintf(missing_writer, sizeof missing_writer, "the %s post writer", s.format_name);
   else
      snprintf(missing_writer, sizeof missing_writer, "the post-file writers");
   // Must come after the stops, which would overwrite it, and before the format's setter, which
   // can then still put its own writer here.
   output_file_type.write_elem_data = write_elem_data;
   set_format_writers(post_data_file);
   // A code without a name is recorded as 0, so post_format never holds an unknown code.
   s.post_format = s.format_name != nullptr ? post_data_file : 0;
   set_input_mesh_file_type(pre_mesh_file, unit_of_pre_mesh);
   if (s.post_format == HDF5_POST_FORMAT) {
      const std::string mesh = ZDL::ZDLHDF5Mesh::file_name_of(name_control_input);
      const std::string result = ZDL::ZDLHDF5Post::file_name_of(name_control_input);
      snprintf(s.hdf5_mesh_file, sizeof s.hdf5_mesh_file, "%s", mesh.c_str());
      snprintf(s.hdf5_result_file, sizeof s.hdf5_result_file, "%s", result.c_str());
      s.hdf5_no_output_steps = time_controls.no_output_steps;
      set_HDF5_type(run_directory, name_control_input, time_controls.no_output_steps,
                    &output_file_type);
   }
}

// ---- element records formatted apart --------------------------------------------

void value_records_add(_VALUE_RECORDS *r, int number, int n, const double *values, int type_code) {
   r->numbers.push_back(number);
   r->counts.push_back(n);
   r->codes.push_back(type_code);
   // Taken before the values are appended, so it is the index of the record's first value: after
   // records of 3 and 2 values the next one starts at 5.
   r->starts.push_back(r->values.size());
   r->values.insert(r->values.end(), values, values + n);
}

// Covers the records from first up to but not including end. Threads run this at once on separate
// ranges, so a format that sets value_records_alone needs writers that change nothing shared.
static void write_value_range(FILE *file, _VALUE_RECORDS *r, size_t first, size_t end) {
   const _FILE_TYPE &t = output_file_type;
   for (size_t k = first; k < end; k++) {
      double *values = &r->values[r->starts[k]];
      if (r->nodes) t.write_nval_data(file, r->numbers[k], r->counts[k], values);
      else t.write_eval_data(file, r->numbers[k], r->counts[k], values, r->codes[k]);
   }
}

// Each part of the records into a text of its own; false when a text could
// not be made (then none is kept).
static bool format_in_parts(_VALUE_RECORDS *r, int parts, std::vector<char *> *texts,
                            std::vector<size_t> *lengths) {
   const size_t count = r->numbers.size();
   bool made = true;
#pragma omp parallel for schedule(static, 1) num_threads(parts) reduction(&& : made)
   for (int p = 0; p < parts; p++) {
      // Each part has its own text and length entry, so the threads need no lock.
      FILE *text = open_memstream(&(*texts)[(size_t)p], &(*lengths)[(size_t)p]);
      if (text == nullptr) {
         made = false;
         continue;
      }
      // Neighbouring parts share a boundary, so no record is lost or written twice: 1000 records
      // in 3 parts give 0 to 333, 333 to 666 and 666 to 1000, ends excluded.
      write_value_range(text, r, count * (size_t)p / (size_t)parts,
                       count * (size_t)(p + 1) / (size_t)parts);
      // Closing makes the text pointer and length final. The call stands first in the condition so
      // that the stream is closed even when made is already false.
      made = fclose(text) == 0 && made;
   }
   if (!made)
      for (char *&text : *texts) free(text), text = nullptr;
   return made;
}

// Records the format writes alone go out as whole texts, one large write
// per part instead of a stream buffer's worth at a time.
void value_records_write(FILE *file, _VALUE_RECORDS *r) {
   const size_t count = r->numbers.size();
   const size_t least_per_part = 512;
   const bool   alone = output_file_type.value_records_alone != 0;
   // One part per 512 full records, at most one per thread: 1300 records with 8 threads ask for 2
   // parts, and fewer than 512 records ask for 0.
   const int    parts = working_team(
       (int)std::min<size_t>((size_t)std::max(1, numthreads), count / least_per_part));
   // Holds at least one text even when no parts were asked for, and its size is the part count
   // used below.
   std::vector<char *> texts((size_t)std::max(parts, 1), nullptr);
   std::vector<size_t> lengths(texts.size(), 0);
   // Nothing reaches the file until all texts are made, so after a failure the direct path can
   // write every record without repeating any.
   if (alone && count > 0 && format_in_parts(r, (int)texts.size(), &texts, &lengths)) {
      // Going through the parts in order keeps the records in the order they were added.
      for (size_t p = 0; p < texts.size(); p++) {
         fwrite(texts[p], 1, lengths[p], file);
         free(texts[p]);
      }
   } else {
      write_value_range(file, r, 0, count);
   }
   // The reset empties the records for the next use, but whether they belong to nodes or elements
   // must outlast it.
   const bool nodes = r->nodes;
   *r = _VALUE_RECORDS();
   r->nodes = nodes;
}
