// output/play_model_replay.h
// The play-model states of a replay: built demagnetized for the volume
// elements, or taken from "playmodel_solutions" when the run started from
// a stored solution, stepped along every replayed step and released.
#ifndef ZENDREL_OUTPUT_PLAY_MODEL_REPLAY_H
#define ZENDREL_OUTPUT_PLAY_MODEL_REPLAY_H

// Nothing without a play-model material.
void start_play_model_replay();
// The step's solution, unless an output of the step has already advanced
// the states, becomes their new history; the post flag is cleared.
void advance_play_model_history();
void end_play_model_replay();

#endif
