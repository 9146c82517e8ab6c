// output/play_model_replay.cpp
#include "output/play_model_replay.h"

#include <cstdio>

#include "material/material.h"
#include "material/play_model_material.h"
#include "mesh/play_model_fields.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/files.h"

// The memory must exist before the states are set in it, and both must precede the file read,
// which replaces those states with the stored ones.
void start_play_model_replay() {
   if (PlayModelFlag == 0) return;
   initializePlayModelmemoryPost(no_v_elements, v_elements);
   setPlayModelmemoryPost(no_v_elements, v_elements);
   PlayModelPostFlag = 0;
   if (initial_solution_no == -1) return;
   _FFILE *file = playmodel_solutions_file();
   if (ffile_open2(file, "r") == nullptr) {
      // A missing file does not stop the run: the replay goes on from the states set above.
      fputs(" playmodel_solutions doesn't exist. PlayModel calculation for POST_PROCESSING only.\n",
            ffile_print_out->stream);
      return;
   }
   file_solutions_read_playModels2(file);
   ffile_close(file);
}

// The flag is tested before it is cleared: a step that finds it at 1 skips storeB, and the next
// step stores again unless the flag has been raised anew.
void advance_play_model_history() {
   if (PlayModelFlag == 0) return;
   if (PlayModelPostFlag == 0) storeB(no_v_elements, v_elements);
   PlayModelPostFlag = 0;
}

void end_play_model_replay() {
   if (PlayModelFlag == 0) return;
   freePlayModelmemoryPost();
   PlayModelPostFlag = 0;
}
