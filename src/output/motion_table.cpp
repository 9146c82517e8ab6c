// output/motion_table.cpp
// The replay of mechanical systems: each system's own lines of "motion"
// (time from the first system's line of each step) become its table.
#include <cstddef>

#include "motion/dynamic_motion.h"
#include "motion/motion_history.h"
#include "output/motion_force.h"
#include "source/time_function.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

static int list_index(const _DYNAMIC_MOTION *d) {
   for (int k = 0; k < no_dynamic_motions; k++)
      if (dynamic_motions[k] == d) return k;
   return 0;
}

static void stop_on_damaged_motion(const char *what) {
   stop_damaged_file("motion", what);
}

static _TIME_TABLE *table_of(const _MOTION_LINES &lines) {
   const int n = (int)lines.time.size();
   _TIME_TABLE *table = static_cast<_TIME_TABLE *>(CALLOC(1, sizeof(_TIME_TABLE), "time_table"));
   table->no_time_points = n;
   table->time = real_allocate((unsigned long)n, "time_table->time");
   table->value = real_allocate((unsigned long)n, "time_table->value");
   for (int r = 0; r < n; r++) {
      table->time[r] = lines.time[(size_t)r];
      table->value[r] = lines.values[(size_t)r].empty() ? 0.0 : lines.values[(size_t)r][0];
   }
   set_time_table_order(table);
   return table;
}

// The system records stay: the list still names them, and nothing of the
// equation of motion runs after this.
void read_motion_table() {
   free_motion_force_regions();
   for (int i = 0; i < time_evolutions.no_data; i++) {
      _TIME_EVOLUTION *te = &time_evolutions.data[i];
      if (te->option != OPTION_DRIVEN_MOTION) continue;
      const _DYNAMIC_MOTION *d = static_cast<const _DYNAMIC_MOTION *>(te->form);
      ffile_open(ffile_motion, "r");
      _MOTION_LINES lines;
      const bool    counted = read_motion_lines(ffile_motion, list_index(d), &lines);
      ffile_close(ffile_motion);
      if (!counted) stop_on_damaged_motion("no line count");
      if (lines.time.empty()) stop_on_damaged_motion("no data line");
      te->form = table_of(lines);
      te->option = OPTION_TIME_TABLE;
   }
}
