// The cards of the flux loops, the current surfaces and the B-integration
// points: what each block leaves, the counted lists of ten values a line,
// and the card number of every refused card.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "io/block_reader_run.h"
#include "output/B_integration.h"
#include "output/current_surface.h"
#include "output/flux_loop.h"
#include "settings/run_settings.h"

namespace {

// The title lines the reader itself is expected to put in the echo. They stand there whether the
// input gives a title, gives a different one such as "* comment *", or gives none, so the expected
// echoes are built from these constants and not from the input text.
const std::string flux_header = "* NO_LOOPS *  READ_OPTION *\n";
const std::string surface_header = "* NO_SURFACES *\n";
const std::string symmetry_header = "* XSYMMETRY * YSYMMETRY * ZSYMMETRY * ROTATION *\n";
const std::string control_header =
    "* NO_POINTS * NO_MAT_IDS * NO_COIL_SERIES *   INTEG_OPT *  MESH_INPUT *\n";

// One input line of consecutive ids, single spaces between them and a newline at the end:
// numbers(21, 5) gives "21 22 23 24 25". The same text serves as input and as expected echo, so a
// change of spacing here shifts both together.
std::string numbers(int first, int count) {
   std::string line;
   for (int k = 0; k < count; k++) line += (k ? " " : "") + std::to_string(first + k);
   return line + "\n";
}

// Starts from a switched-on, empty state, so that a printed "output 0" can only come from the read
// itself. What is printed afterwards is compared with the sixth entry of a case; a refused card
// ends the read before the first printf, which is why that entry is empty for CARD_ERROR.
void read_flux_loops_switched_on() {
   flux_loops = FLUX_LOOPS{1, 0, 0, nullptr, nullptr, nullptr};
   read_flux_loop_data();
   printf("output %d option %d loops %d\n", flux_loops.output, flux_loops.read_option,
          flux_loops.no_loops);
   for (int l = 0; l < flux_loops.no_loops; l++) {
      // READ_OPTION 2 leaves its result in surfaces, not in loops, so this branch has to come
      // before the first use of loops[l].
      if (flux_loops.read_option == 2) {
         printf("surface %d\n", flux_loops.surfaces[l].mat_id);
         continue;
      }
      const FLUX_LOOP &loop = flux_loops.loops[l];
      printf("loop nodes %d line %d", loop.no_loop_nodes, loop.line_mat_id);
      if (loop.node_numbers != nullptr)
         printf(" first %d last %d", loop.node_numbers[0], loop.node_numbers[loop.no_loop_nodes - 1]);
      printf("\n");
   }
}

TEST(ResultQuantityCards, FluxLoops) {
   // 25 ids split as 10, 10 and 5. The refused splits below, 9 + 10 + 6 and 11 + 10 + 4, also add
   // up to 25, so it is the length of the first line that is refused and not the total.
   const std::string ids25 = numbers(1, 10) + numbers(11, 10) + numbers(21, 5);
   const std::string node_list = "* NO_NODES *\n25\n* NODE_IDS *\n";
   // The entries of a case are its name, the input, the reader, the outcome, the echo, the printed
   // result and the number of the last card read. Title cards in the input count, the closing NEXT
   // does not: the 25 ids end at 6, from two data cards, one title and three id lines. A refused
   // card is still echoed and gives its own number, so "-1 0" after a comment line is card 2.
   const BlockCase   cases[] = {
       {"no loop clears the switch and keeps READ_OPTION", "* NO_LOOPS * READ_OPTION *\n0 5\nNEXT\n",
        read_flux_loops_switched_on, READ_THROUGH, flux_header + "0 5\n",
        "output 0 option 5 loops 0\n", 2},
       {"twenty-five ids on lines of 10, 10 and 5", "1 0\n25\n* NODE_IDS *\n" + ids25 + "NEXT\n",
        read_flux_loops_switched_on, READ_THROUGH, flux_header + "1 0\n" + node_list + ids25,
        "output 1 option 0 loops 1\nloop nodes 25 line 0 first 1 last 25\n", 6},
       {"a first line of 9 ids", "1 0\n25\n" + numbers(1, 9) + numbers(10, 10) + numbers(20, 6),
        read_flux_loops_switched_on, CARD_ERROR, flux_header + "1 0\n" + node_list + numbers(1, 9), "",
        3},
       {"a first line of 11 ids", "1 0\n25\n" + numbers(1, 11) + numbers(12, 10) + numbers(22, 4),
        read_flux_loops_switched_on, CARD_ERROR, flux_header + "1 0\n" + node_list + numbers(1, 11),
        "", 3},
       {"a loop of one node", "1 0\n1\n5\n", read_flux_loops_switched_on, CARD_ERROR,
        flux_header + "1 0\n* NO_NODES *\n1\n", "", 2},
       {"a node number 0", "1 0\n3\n4 0 6\n", read_flux_loops_switched_on, CARD_ERROR,
        flux_header + "1 0\n* NO_NODES *\n3\n* NODE_IDS *\n4 0 6\n", "", 3},
       {"READ_OPTION 3 reads no further card", "2 3\nNEXT\n", read_flux_loops_switched_on,
        READ_THROUGH, flux_header + "2 3\n",
        "output 1 option 3 loops 2\nloop nodes 0 line 0\nloop nodes 0 line 0\n", 1},
       {"line materials, their title echoed once", "2 1\n* LINE_MAT_IDS *\n5\n6\nNEXT\n",
        read_flux_loops_switched_on, READ_THROUGH,
        flux_header + "2 1\n* LINE_MAT_IDS *\n5\n6\n",
        "output 1 option 1 loops 2\nloop nodes 0 line 5\nloop nodes 0 line 6\n", 4},
       {"surface materials", "2 2\n7\n8\n", read_flux_loops_switched_on, READ_THROUGH,
        flux_header + "2 2\n* MAT_IDS *\n7\n8\n", "output 1 option 2 loops 2\nsurface 7\nsurface 8\n",
        3},
       {"a surface material 0", "1 2\n0\n", read_flux_loops_switched_on, CARD_ERROR,
        flux_header + "1 2\n* MAT_IDS *\n0\n", "", 2},
       {"a negative count", "* comment *\n-1 0\n", read_flux_loops_switched_on, CARD_ERROR,
        flux_header + "-1 0\n", "", 2},
       {"the end of the input", "1 0\n", read_flux_loops_switched_on, CARD_ERROR,
        flux_header + "1 0\n* NO_NODES *\n", "", 1},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// As with the flux loops, the switch is on before the read, so the case without surfaces shows
// that the reader clears it.
void read_current_surfaces_switched_on() {
   current_surfaces = CURRENT_SURFACES{1, 0, nullptr, nullptr};
   read_current_surface_data();
   printf("output %d surfaces %d\n", current_surfaces.output, current_surfaces.no_surfaces);
   // The sign of an entry is split off on reading: 11 is stored as material 11 with direction 1,
   // and -12 as material 12 with direction 0.
   for (int k = 0; k < current_surfaces.no_surfaces; k++)
      printf("%d %d\n", current_surfaces.surfaces[k].mat_id, current_surfaces.surfaces[k].direction);
}

TEST(ResultQuantityCards, CurrentSurfaces) {
   // Only the last entry is negative, so a sign that was lost or applied to a neighbour shows in
   // the printed list.
   const std::string twelve = "1 2 3 4 5 6 7 8 9 10 11 -12\n";
   const std::string read12 = "output 1 surfaces 12\n1 1\n2 1\n3 1\n4 1\n5 1\n6 1\n7 1\n8 1\n9 1\n"
                              "10 1\n11 1\n12 0\n";
   const std::string list_header = surface_header + "12\n* MAT_ID_NOS *\n";
   // Twelve entries may stand on one line or as ten and two, and both must give read12. Any other
   // first line, here of 11 or 9 entries, is refused at card 2 although the entries still add up
   // to twelve; the echo stops with that line and the rest is never read.
   const BlockCase   cases[] = {
       {"no surface clears the switch", "* NO_SURFACES *\n0\nNEXT\n",
        read_current_surfaces_switched_on, READ_THROUGH, surface_header + "0\n",
        "output 0 surfaces 0\n", 2},
       {"twelve entries on one line", "12\n" + twelve, read_current_surfaces_switched_on,
        READ_THROUGH, list_header + twelve, read12, 2},
       {"twelve entries as ten and two", "12\n1 2 3 4 5 6 7 8 9 10\n11 -12\n",
        read_current_surfaces_switched_on, READ_THROUGH,
        list_header + "1 2 3 4 5 6 7 8 9 10\n11 -12\n", read12, 3},
       {"eleven and one", "12\n1 2 3 4 5 6 7 8 9 10 11\n-12\n", read_current_surfaces_switched_on,
        CARD_ERROR, list_header + "1 2 3 4 5 6 7 8 9 10 11\n", "", 2},
       {"nine first", "12\n1 2 3 4 5 6 7 8 9\n10 11 -12\n", read_current_surfaces_switched_on,
        CARD_ERROR, list_header + "1 2 3 4 5 6 7 8 9\n", "", 2},
       {"an entry 0", "2\n3 0\n", read_current_surfaces_switched_on, CARD_ERROR,
        surface_header + "2\n* MAT_ID_NOS *\n3 0\n", "", 2},
       {"a negative count", "-2\n", read_current_surfaces_switched_on, CARD_ERROR,
        surface_header + "-2\n", "", 1},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// Clears both globals first, so that counts and settings left by an earlier read cannot pass for
// values of this block.
void read_B_integration_block() {
   symmetry = SYMMETRY{};
   B_integration_points = _B_INTEGRATION_POINTS{};
   frelease = 12.0;
   read_for_B_by_v_element_integration();
   const _B_INTEGRATION_POINTS &b = B_integration_points;
   printf("sym %d %d %d %d points %d mats %d series %d opt %d mesh %d\n", symmetry.XSYM,
          symmetry.YSYM, symmetry.ZSYM, symmetry.no_rotations, b.no_points, b.no_mat_ids,
          b.no_coil_series, b.integ_opt, b.mesh_input);
   // no_points is the stored count, not the one on the card: with MESH_INPUT 1 the card "5 12 0 0
   // 1" leaves it at 0, and nothing is printed here.
   for (int p = 0; p < b.no_points; p++)
      printf("%g %g %g\n", b.points[p].x, b.points[p].y, b.points[p].z);
   // A count of 0 would index element -1, hence the tests. For twelve ids the last one stands on
   // the second line, so printing it alone shows that the list was read past its first ten.
   if (b.no_mat_ids > 0) printf("last mat %d\n", b.mat_ids[b.no_mat_ids - 1]);
   if (b.no_coil_series > 0) printf("last series %d\n", b.coil_series[b.no_coil_series - 1]);
}

TEST(ResultQuantityCards, BIntegration) {
   // Expected in the echo only where point cards follow; with points from a mesh, or a point count
   // of 0, the material or series title comes straight after the control card.
   const std::string point_title = "*   XP(m) *    YP(m)  *      ZP(m)  *\n";
   // The block runs in a fixed order: symmetry card, control card, points, material ids, coil
   // series. The first case walks through all of it and ends at card 7: two setting cards, two
   // points, one material, the title "* C *" and one series. That title is echoed as the reader's
   // own "* COIL_SERIES *". Faults of the control card are refused at card 2, before any point is
   // read, and a list with a wrong first line at card 3.
   const BlockCase   cases[] = {
       {"two points, a material and a series", "1 0 -1 2\n2 1 1 1 0\n0.1 0 0\n0 0.2 0.3\n4\n* C *\n2\n",
        read_B_integration_block, READ_THROUGH,
        symmetry_header + "1 0 -1 2\n" + control_header + "2 1 1 1 0\n" + point_title +
            "0.1 0 0\n0 0.2 0.3\n* MAT_IDS *\n4\n* COIL_SERIES *\n2\n",
        "sym 1 0 -1 2 points 2 mats 1 series 1 opt 1 mesh 0\n0.1 0 0\n0 0.2 0.3\nlast mat 4\n"
        "last series 2\n",
        7},
       {"three fields: ROTATION 0 is stored as 1; points from a mesh read no point card",
        "0 0 0\n5 12 0 0 1\n1 2 3 4 5 6 7 8 9 10\n11 12\n", read_B_integration_block, READ_THROUGH,
        symmetry_header + "0 0 0\n" + control_header + "5 12 0 0 1\n* MAT_IDS *\n" +
            "1 2 3 4 5 6 7 8 9 10\n11 12\n",
        "sym 0 0 0 1 points 0 mats 12 series 0 opt 0 mesh 1\nlast mat 12\n", 4},
       {"a mirror setting of 2", "2 0 0 1\n", read_B_integration_block, CARD_ERROR,
        symmetry_header + "2 0 0 1\n", "", 1},
       {"no material and no series", "0 0 0 0\n3 0 0 0 0\n", read_B_integration_block, CARD_ERROR,
        symmetry_header + "0 0 0 0\n" + control_header + "3 0 0 0 0\n", "", 2},
       {"INTEG_OPT 2", "0 0 0 0\n3 2 0 2 0\n", read_B_integration_block, CARD_ERROR,
        symmetry_header + "0 0 0 0\n" + control_header + "3 2 0 2 0\n", "", 2},
       {"eleven material ids on the first line", "0 0 0 0\n0 12 0 0 0\n" + numbers(1, 11) + "12\n",
        read_B_integration_block, CARD_ERROR,
        symmetry_header + "0 0 0 0\n" + control_header + "0 12 0 0 0\n* MAT_IDS *\n" + numbers(1, 11),
        "", 3},
       {"a coil series 0", "0 0 0 0\n0 0 1 0 0\n0\n", read_B_integration_block, CARD_ERROR,
        symmetry_header + "0 0 0 0\n" + control_header + "0 0 1 0 0\n* COIL_SERIES *\n0\n", "", 3},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

}  // namespace
