// The non-conformal surface block: what each face takes from its card, its
// own periodic condition read right after it, its lines with line input,
// the order of the cards with several faces, and the cards refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "boundary/nonconformal.h"
#include "io/block_reader_run.h"
#include "mesh/sliding_faces.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"

namespace {

// The headers are joined to cards by echo_of alone; input_of writes another title in their place.
// The spelling is part of the text compared: FITTNESS on the first face's card, FITNESS on the
// later ones. Only this first card holds LINE_INPUT and N_FACES, so both apply to the whole block.
const std::string first_header =
    "* TYPE * SYMMETRICITY * DIVISION * SURFACE_MAT_ID * FITTNESS * LINE_INPUT * N_FACES * "
    "DIV_OPTION *\n";
const std::string further_header =
    "* TYPE * SYMMETRICITY * DIVISION * SURFACE_MAT_ID * FITNESS * DIV_OPTION *\n";
// One card gives the first line's two end points and, in NO_LINES, how many lines the face has;
// the further lines follow as bare cards. "0 0 0 1 0 0 0 2" is the line from (0 0 0) to (1 0 0)
// with one bare card to come.
const std::string line_header =
    "*    SX(m) *    SY(m)  *    SZ(m)  *    EX(m)  *    EY(m)  *    EZ(m)  * MESH_NO * "
    "NO_LINES *\n";
// Follows a face of TYPE 1 in these cases; TYPE 2 and 3 are followed by the angle card instead.
const std::string displacement_header = "*   DX(m) *   DY(m) *   DZ(m) *\n";
const std::string angle_header = "*   ANGLE(deg) *\n";

// A card as the echo shows it: the header ends with its own newline, the data does not.
struct Card {
   std::string header, data;
};
Card first(const std::string &d) { return {first_header, d}; }
Card further(const std::string &d) { return {further_header, d}; }
Card line(const std::string &d) { return {line_header, d}; }
// A face's second and later lines: the echo shows their data without a header, yet in the input
// they still take a title line like any other card.
Card bare(const std::string &d) { return {"", d}; }
Card shift(const std::string &d) { return {displacement_header, d}; }
Card angle(const std::string &d) { return {angle_header, d}; }

// Every card gets the same neutral title, so the headers expected in the echo cannot come from
// copying the input's title lines.
std::string input_of(const std::vector<Card> &cards) {
   std::string text;
   for (const Card &c : cards) text += "* card *\n" + c.data + "\n";
   return text + "NEXT\n";
}
std::string echo_of(const std::vector<Card> &cards) {
   std::string text;
   for (const Card &c : cards) text += c.header + c.data + "\n";
   return text;
}

// The expected strings of the cases repeat this format character for character, so a change here
// must be made there too.
void print_faces() {
   printf("faces %d line input %d marker %d\n", nonconformal_faces.count,
          nonconformal_faces.LINE_INPUT, nonconformal_faces.nonconformal);
   for (int k = 0; k < nonconformal_faces.count; k++) {
      const _SLIDING_FACE &f = nonconformal_faces.faces[k];
      // "option" shows what DIV_OPTION turned into: 0 stays 0, while 1 gives the face's own
      // division, as 4 and 6 in the two-face case. "cyclic" is index/type/symmetricity; the index
      // counts the conditions in the order read, so 1/3/1 is the second one, of TYPE 3.
      printf("%d: div %d mat %d option %d fit %g nc %d cyclic %u/%d/%d", f.face_no, f.no_division,
             f.surface_mat_id, f.moving_direction_mat_id, f.fitness, f.nonconformal,
             (unsigned)f.cyclic->index, f.cyclic->type, f.cyclic->symmetricity);
      printf(" mesh %d lines %d", f.mesh_no, f.no_lines);
      for (int l = 0; l < f.no_lines; l++)
         printf(" (%g %g %g - %g %g %g)", f.line[l].x0, f.line[l].y0, f.line[l].z0, f.line[l].x1,
                f.line[l].y1, f.line[l].z1);
      printf("\n");
   }
}

// Reading, printing and freeing share the global nonconformal_faces, so the print has to come
// before the release.
std::function<void()> reader() {
   return [] {
      number_of_meshes = 1;
      read_nonconformal_surface_conditions();
      print_faces();
      free_nonconformal_surfaces();
   };
}

// The last number is two lines a card, title and data: 24 for the twelve cards of the three-face
// case. The closing NEXT is not counted.
BlockCase taken(const char *name, const std::vector<Card> &cards, const std::string &left) {
   return {name, input_of(cards), reader(), READ_THROUGH, echo_of(cards), left,
           2 * (int)cards.size()};
}
// The refused card is echoed and counted like those before it, so it must be the last of its case.
// Nothing is expected from print_faces.
BlockCase refused(const char *name, const std::vector<Card> &cards) {
   return {name, input_of(cards), reader(), CARD_ERROR, echo_of(cards), "", 2 * (int)cards.size()};
}

// Omitted trailing fields read as 0, as DIV_OPTION in the first case, but an omitted NO_LINES
// still gives one line. A fitness of 0.7 passes only beside DIVISION 0 with SURFACE_MAT_ID -1.
TEST(NonconformalCards, FacesTheirConditionsAndLines) {
   const BlockCase cases[] = {
       taken("missing trailing fields read as 0", {first("1 0 4 7 0.2 0 1"), shift("0.1 0 0")},
             "faces 1 line input 0 marker 1\n"
             "1: div 4 mat 7 option 0 fit 0.2 nc 1 cyclic 0/1/0 mesh 0 lines 0\n"),
       taken("DIVISION 0 with SURFACE_MAT_ID -1 whatever the fitness",
             {first("2 -1 0 -1 0.7 0 1 0"), angle("90")},
             "faces 1 line input 0 marker 1\n"
             "1: div 0 mat -1 option 0 fit 0.7 nc 1 cyclic 0/2/-1 mesh 0 lines 0\n"),
       taken("faces one after another; FITNESS 0 and DIV_OPTION taken",
             {first("1 0 4 7 0.2 0 2 1"), shift("0.1 0 0"), further("3 1 6 8 0 1"),
              angle("45")},
             "faces 2 line input 0 marker 1\n"
             "1: div 4 mat 7 option 4 fit 0.2 nc 1 cyclic 0/1/0 mesh 0 lines 0\n"
             "2: div 6 mat 8 option 6 fit 0 nc 1 cyclic 1/3/1 mesh 0 lines 0\n"),
       taken("line input: A, sub-card, L, B, then C, sub-card, L, B twice",
             {first("1 0 4 7 0.2 1 3 0"), shift("0.1 0 0"), line("0 0 0 1 0 0 0 2"),
              bare("1 0 0 1 1 0"), further("1 0 5 8 0.1 0"), shift("0.2 0 0"),
              line("0 0 1 1 0 1 0 2"), bare("1 0 1 1 1 1"), further("1 0 6 9 0.1 0"),
              shift("0.3 0 0"), line("0 0 2 1 0 2 0 2"), bare("1 0 2 1 1 2")},
             "faces 3 line input 1 marker 1\n"
             "1: div 4 mat 7 option 0 fit 0.2 nc 1 cyclic 0/1/0 mesh 0 lines 2 (0 0 0 - 1 0 0) "
             "(1 0 0 - 1 1 0)\n"
             "2: div 5 mat 8 option 0 fit 0.1 nc 1 cyclic 1/1/0 mesh 0 lines 2 (0 0 1 - 1 0 1) "
             "(1 0 1 - 1 1 1)\n"
             "3: div 6 mat 9 option 0 fit 0.1 nc 1 cyclic 2/1/0 mesh 0 lines 2 (0 0 2 - 1 0 2) "
             "(1 0 2 - 1 1 2)\n"),
       taken("a line card without NO_LINES gives one line",
             {first("1 0 4 7 0.2 1 1 0"), shift("0.1 0 0"), line("0 0 0 1 0 0 0")},
             "faces 1 line input 1 marker 1\n"
             "1: div 4 mat 7 option 0 fit 0.2 nc 1 cyclic 0/1/0 mesh 0 lines 1 (0 0 0 - 1 0 0)\n"),
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// Each case spoils one field of a card that is otherwise taken, "1 0 4 7 0.2 0 1 0" or its later
// form, so the refusal can be laid to that field. Later faces come after a valid first face and
// its displacement, which shows that their cards are checked too.
TEST(NonconformalCards, RefusedCards) {
   const BlockCase cases[] = {
       refused("TYPE 0", {first("0 0 4 7 0.2 0 1 0")}),
       refused("TYPE 4", {first("4 0 4 7 0.2 0 1 0")}),
       refused("TYPE 5", {first("5 0 4 7 0.2 0 1 0")}),
       refused("SYMMETRICITY 2", {first("1 2 4 7 0.2 0 1 0")}),
       refused("FITTNESS 0.5", {first("1 0 4 7 0.5 0 1 0")}),
       refused("FITTNESS below 0", {first("1 0 4 7 -0.1 0 1 0")}),
       refused("DIVISION 0 without SURFACE_MAT_ID -1", {first("1 0 0 7 0.2 0 1 0")}),
       refused("LINE_INPUT 2", {first("1 0 4 7 0.2 2 1 0")}),
       refused("N_FACES -1", {first("1 0 4 7 0.2 0 -1 0")}),
       refused("N_FACES 0", {first("1 0 4 7 0.2 0 0 0")}),
       refused("N_FACES beyond the cards left", {first("1 0 4 7 0.2 0 1000000 0")}),
       refused("a field that does not convert", {first("1 0 4 x 0.2 0 1 0")}),
       refused("a later TYPE 4",
               {first("1 0 4 7 0.2 0 2 0"), shift("0.1 0 0"), further("4 0 4 7 0.2 0")}),
       refused("a later DIVISION 0",
               {first("1 0 4 7 0.2 0 2 0"), shift("0.1 0 0"), further("1 0 0 7 0.2 0")}),
       refused("a later SURFACE_MAT_ID -1",
               {first("1 0 4 7 0.2 0 2 0"), shift("0.1 0 0"), further("1 0 4 -1 0.2 0")}),
       refused("a later FITNESS 0.5",
               {first("1 0 4 7 0.2 0 2 0"), shift("0.1 0 0"), further("1 0 4 7 0.5 0")}),
       refused("MESH_NO -1",
               {first("1 0 4 7 0.2 1 1 0"), shift("0.1 0 0"), line("0 0 0 1 0 0 -1 1")}),
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

}  // namespace
