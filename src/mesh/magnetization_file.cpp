// mesh/magnetization_file.cpp
// The KORVA step file of element magnetizations. Every step must list the
// same elements: a block of another length, or a value line short of its
// five numbers, would leave records unset or misread, so either stops the
// run naming the file.
#include "mesh/magnetization_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/strings.h"

// Reads the blocks of a step file into one flat list, noting where each block ends, and cuts the
// list into one array per step once all blocks prove equally long. The number of steps is the
// number of EVAL blocks, not of STEP lines. Damage stops the run before the step arrays are
// allocated.
MULTISTEP_EXTERNAL_MAGNETIZATIONS multistep_ex_mags = {};

namespace {

// One count of lines runs through both reading loops. Reaching the limit between blocks ends the
// reading like the end of the file; inside a block it counts as damage.
const long line_limit = 100000000;

[[noreturn]] void damaged(const _FFILE *file, const char *why) {
   stop_damaged_file(file->name, why);
}

// The value lines of one EVAL block, up to the line whose first integer is
// -1.
void read_block(FILE *in, const _FFILE *file, std::vector<_MAGNETIZATION_RECORD> &records,
                long *lines) {
   char line[1024];
   while (fgets(line, sizeof line, in) != nullptr && ++*lines < line_limit) {
      int first = 0;
      // Tested before the five numbers, as the end line need not have more than its first. A blank
      // line in here is damage, while between blocks it ends the reading.
      if (sscanf(line, "%d", &first) == 1 && first == -1) return;
      _MAGNETIZATION_RECORD r = {};
      if (sscanf(line, "%d %lf %lf %lf %lf", &r.number, &r.value[0], &r.value[1], &r.value[2],
                 &r.value[3]) != 5)
         damaged(file, "a value line does not give five numbers");
      records.push_back(r);
   }
   damaged(file, "an EVAL block has no end line");
}

}  // namespace

void read_KORVA_magnetization_data(MULTISTEP_EXTERNAL_MAGNETIZATIONS *data, _FFILE *file) {
   FILE *in = ffile_open(file, "r");
   std::vector<_MAGNETIZATION_RECORD> records;
   std::vector<size_t>                block_ends;
   char                               line[1024];
   long                               lines = 0;
   while (fgets(line, sizeof line, in) != nullptr && ++lines < line_limit) {
      char keyword[5];
      keyword_of(line, keyword);
      if (keyword[0] == '\0') break;
      if (strcmp(keyword, "STEP") == 0) {
         // The line after STEP is consumed here so that it is not taken for a keyword.
         if (fgets(line, sizeof line, in) == nullptr) damaged(file, "a STEP line is its last");
         lines++;
      } else if (strcmp(keyword, "EVAL") == 0) {
         read_block(in, file, records, &lines);
         // Ends are running totals: three blocks of 4 records give 4, 8 and 12.
         block_ends.push_back(records.size());
      }
   }
   ffile_close(file);

   const int no_steps = (int)block_ends.size();
   const size_t per_step = no_steps > 0 ? block_ends[0] : 0;
   // Blocks of 4 and 5 records end at 4 and 9, and 9 is not 4 * 2, so the run stops. Only lengths
   // are compared, not element numbers.
   for (int s = 0; s < no_steps; s++)
      if (block_ends[(size_t)s] != per_step * (size_t)(s + 1))
         damaged(file, "its EVAL blocks differ in length");
   data->no_steps = no_steps;
   data->no_elements = (int)per_step;
   // At least one slot is requested, so a file without blocks or with empty ones asks for no
   // zero-sized array.
   data->steps = static_cast<_MAGNETIZATION_RECORD **>(
       CALLOC(no_steps > 0 ? no_steps : 1, sizeof(_MAGNETIZATION_RECORD *), "magnetization"));
   for (int s = 0; s < no_steps; s++) {
      data->steps[s] = static_cast<_MAGNETIZATION_RECORD *>(
          CALLOC(per_step > 0 ? per_step : 1, sizeof(_MAGNETIZATION_RECORD), "magnetization"));
      std::copy(records.begin() + (long)(per_step * (size_t)s),
                records.begin() + (long)(per_step * (size_t)(s + 1)), data->steps[s]);
   }
   int smallest = INT_MAX, largest = INT_MIN;
   for (const _MAGNETIZATION_RECORD &r : records)
      smallest = std::min(smallest, r.number), largest = std::max(largest, r.number);
   // Without records the starting extremes would otherwise be printed.
   if (records.empty()) smallest = largest = 0;
   if (FILE *check = check_stream()) {
      fprintf(check, "*** %s file has been read ******************\n", file->name);
      fprintf(check, "    Number of elements    %d : min %d : max %d\n\n", data->no_elements,
              smallest, largest);
   }
}
