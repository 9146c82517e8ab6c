// io/read_control_input.cpp
// The control input has no keywords at its top level: its content is fixed
// by position. The leading cards come in a fixed order, several only under
// conditions that earlier cards set or in layouts chosen by the input's
// release; every fault stops the run inside the reader that meets it.
#include "io/read_control_input.h"

#include "io/ZDLIO.h"
#include "io/control_cards.h"
#include "io/files.h"
#include "io/input_check.h"
#include "utility/exit.h"

// What follows the time cards is not read by this build: an input that goes
// on is refused rather than half understood.
static void refuse_further_cards(_FFILE *input) {
   char line[ZDLIO::LINE_LENGTH + 2];
   if (FGETS(line, sizeof line, input->stream) != nullptr)
      stop_not_built("the mesh-input card");
}

void read_control_input() {
   initialize_calculation_members(&calculation);
   _FFILE *input = ffile_control_input;
   ffile_open(input, "r");
   text_file_read_start(input);
   ZDLIO::setCheckFile(check_stream());

   read_release_card(input);
   read_job_cards(input);
   read_analysis_card(input);
   read_formulation_cards(input);
   read_solver_cards(input);
   read_integration_card(input);
   read_restart_and_time_cards(input);
   refuse_further_cards(input);

   text_file_read_end(input);
   ffile_close(input);
}
