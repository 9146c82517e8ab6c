// material/bh_curve.cpp
// The B-H curve block. It is the one block a control input may simply leave
// out, so the reader first looks ahead for a card: when only comment lines
// (or nothing) remain, they are counted as read and the block is empty.
// With a card ahead the count card is read and checked in full. Linear runs
// read no table whatever the counts say; in a non-linear run any table stops
// the run as not built.
#include "material/bh_curve.h"

#include <cstdio>

#include "io/ZDLIO.h"
#include "io/files.h"
#include "io/input_check.h"
#include "io/read_control_input.h"
#include "utility/exit.h"

int no_b_h_curves = 0;
int no_T_dependent_B_H_curves = 0;
int no_b_h_curves2D = 0;
int no_b_h_magnet_curves = 0;
int no_T_depend_b_h_magnet_curves = 0;

static bool is_comment(const char *line) {
   while (*line == ' ' || *line == '\t' || *line == '\v' || *line == '\f' || *line == '\r')
      line++;
   return *line == '*';
}

// True when a card (a line that is no comment) lies ahead; the stream is then
// left where it was, for the card reader to read the comments and the card
// itself. False at the end of the file, with the comment lines on the way
// read and counted. The lines are taken in the card reader's pieces, so a
// long line splits the same way here as there.
static bool card_ahead(_FFILE *input) {
   FILE *stream = input->stream;
   if (stream == nullptr) stop_read_error(input);
   const long start = ftell(stream);
   if (start < 0) stop_read_error(input);
   char piece[ZDLIO::LINE_LENGTH + 1];
   int  no_comments = 0;
   while (fgets(piece, sizeof piece, stream) != nullptr) {
      if (!is_comment(piece)) {
         if (fseek(stream, start, SEEK_SET) != 0) stop_read_error(input);
         return true;
      }
      no_comments++;
   }
   if (ferror(stream)) stop_read_error(input);
   input->card_count += no_comments;
   return false;
}

static void stop_at_tables(int no_curves, int no_t_curves, int no_2d, int no_magnet,
                           int no_t_magnet) {
   if (no_curves > 0) stop_not_built("the B-H curves");
   if (no_t_curves > 0) stop_not_built("the temperature-dependent B-H curves");
   if (no_2d > 0) stop_not_built("the two-dimensional B-H data");
   if (no_magnet > 0) stop_not_built("the magnet B-H curves");
   if (no_t_magnet > 0) stop_not_built("the temperature-dependent magnet B-H curves");
}

void read_B_H_curves() {
   _FFILE *input = ffile_control_input;
   if (text_file_eof(input) || !card_ahead(input)) return;
   int no_curves = 0, no_t_curves = 0, no_2d = 0, no_magnet = 0, no_t_magnet = 0;
   ZDLIO::readInputFile(input,
                        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * "
                        "NO_T_DEPEND_B_H_MAGNET_CURVES *\n",
                        "%d %d %d %d %d",
                        [&] {
                           return no_curves >= 0 && no_t_curves >= 0 && no_2d >= 0 &&
                                  no_magnet >= 0 && no_t_magnet >= 0;
                        },
                        &no_curves, &no_t_curves, &no_2d, &no_magnet, &no_t_magnet);
   const bool temperature_dependent = calculation.TEMP_DEPEND != 0;
   no_b_h_curves = no_curves;
   no_b_h_curves2D = no_2d;
   no_b_h_magnet_curves = no_magnet;
   if (temperature_dependent) {
      no_T_dependent_B_H_curves = no_t_curves;
      no_T_depend_b_h_magnet_curves = no_t_magnet;
   }
   if (calculation.NON_LINEAR == 0) return;
   // The temperature-dependent sets exist only in TEMP_DEPEND runs; elsewhere
   // their counts are read and ignored.
   stop_at_tables(no_curves, temperature_dependent ? no_t_curves : 0, no_2d, no_magnet,
                  temperature_dependent ? no_t_magnet : 0);
   // With no table there is no curve to bind: every material that names a
   // curve has already stopped the run as not built.
}
