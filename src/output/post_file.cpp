// output/post_file.cpp
// Opening and closing post files, the common element-record writer, the
// output-element tests and the node sums of the node blocks.
#include "output/post_file.h"

#include <cmath>
#include <cstring>

#include "material/material.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {
enum { NASTRAN_FORMAT = 3, PLOVE_FORMAT = 4, MERIX_FORMAT = 6, HYPERVIEW_FORMAT = 8 };

bool combined_format() {
   return post_data_file == MERIX_FORMAT || post_data_file == HYPERVIEW_FORMAT;
}
}  // namespace

// A combined format gets its record back unopened and without a header; otherwise the header is
// the first thing written to the fresh stream.
_FFILE *post_file_open(_FFILE *file, postfile_type kind) {
   if (combined_format()) return file;
   FILE *stream = ffile_open(file, "w");
   output_file_type.write_file_header(stream, kind);
   return file;
}

// Every path returns null, so a caller can assign the result to its pointer and keep no stale
// record.
_FFILE *post_file_close(_FFILE *file) {
   if (combined_format()) return nullptr;
   if (file == nullptr) return nullptr;
   // The terminator still needs the open record, so it comes before the release.
   if (post_data_file == NASTRAN_FORMAT || post_data_file == PLOVE_FORMAT)
      output_file_type.file_terminator(file);
   ffile_free(&file);
   return nullptr;
}

// No run of this build moves, so the point needs no rotation by a motion.
void post_system_components(double v[3], const double position[3]) {
   const _COORDINATE *system = post_file_out.POST_COORDINATE;
   if (system == nullptr || system->COORD_ID == 0) return;
   // The result goes to a separate array because v is still the input of the conversion.
   double local[3];
   local_vector(system, v, local, position);
   for (int k = 0; k < 3; k++) v[k] = local[k];
}

bool is_output_v_element(const _V_ELEMENT *element) {
   return (element->material->flags & MAT_POST_OUTPUT) != 0;
}

// The property is compared first, so the material is looked up only for elements of that property.
bool is_output_s_element(const _S_ELEMENT *element, int property) {
   return element->property == property &&
          (element->material->flags & SMAT_POST_OUTPUT) != 0;
}

// Sums lie node by node in one flat array: with 3 components, node 4 starts at entry 12. The
// product is formed in unsigned long, not int.
void node_sums_create(_NODE_SUMS *s, int no_nodes, int no_components, const char *label) {
   s->no_nodes = no_nodes;
   s->no_components = no_components;
   s->sums = real_allocate((unsigned long)no_nodes * (unsigned long)no_components, label);
   s->counts = int_allocate((unsigned long)no_nodes, "no_summations");
}

// Keeps the arrays for another round of sums; sums and counts must be reset together or the means
// go wrong.
void node_sums_clear(_NODE_SUMS *s) {
   memset(s->sums, 0, sizeof(double) * (size_t)s->no_nodes * (size_t)s->no_components);
   memset(s->counts, 0, sizeof(int) * (size_t)s->no_nodes);
}

// One call is one contribution: values must hold no_components entries, since a single count
// serves them all. The index is zero-based and not checked.
void node_sums_add(_NODE_SUMS *s, int node_index, const double *values) {
   double *sum = s->sums + (size_t)node_index * (size_t)s->no_components;
   for (int c = 0; c < s->no_components; c++) sum[c] += values[c];
   s->counts[node_index]++;
}

// On false, mean is left untouched, which also avoids a division by zero. Contributions 2 and 5
// give 7 / 2 = 3.5.
bool node_sums_mean(const _NODE_SUMS *s, int node_index, double *mean) {
   const int count = s->counts[node_index];
   if (count == 0) return false;
   const double *sum = s->sums + (size_t)node_index * (size_t)s->no_components;
   for (int c = 0; c < s->no_components; c++) mean[c] = sum[c] / count;
   return true;
}

// Releases only the two arrays; the record itself stays with the caller.
void node_sums_free(_NODE_SUMS *s) {
   FREE(&s->sums, "node sums");
   FREE(&s->counts, "no_summations");
}
