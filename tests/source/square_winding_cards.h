// source/square_winding_cards.h
// The source and material cards of a square winding of ELMCUR bricks in
// air on a KORVA mesh, whatever its size: materials 1..4 the arms (bottom,
// right, top, left), 5..8 the corners' turning bricks (bottom-left,
// bottom-right, top-right, top-left), 9 the air and the hole, all of air's
// permeability. The current goes round counter-clockwise seen from +z.
#ifndef ZENDREL_TESTS_SOURCE_SQUARE_WINDING_CARDS_H
#define ZENDREL_TESTS_SOURCE_SQUARE_WINDING_CARDS_H

#include <string>

#include "source/program_run_support.h"

// The cards after the leading ones: each part enters its bricks at one
// face and leaves at another (3 y-, 4 x+, 5 y+, 6 x-), `part_values`
// following the faces, series 1 on one current-driven supply.
inline std::string square_winding_cards(const std::string &part_values) {
   const int   faces[8][2] = {{6, 4}, {3, 5}, {4, 6}, {5, 3}, {5, 4}, {6, 5}, {3, 6}, {4, 3}};
   std::string materials, parts;
   for (int k = 1; k <= 9; k++) materials += std::to_string(k) + " 0 0 0 1 0 0 0 0 0\n";
   for (int k = 1; k <= 8; k++)
      parts += std::to_string(k) + " " + std::to_string(faces[k - 1][0]) + " " +
               std::to_string(faces[k - 1][1]) + " " + part_values + "\n";
   return materials_and_sources(9, materials, "ELMCUR 1 8 0 0\n" + parts + ONE_CURRENT_SUPPLY);
}

#endif
