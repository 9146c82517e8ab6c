// output/test_combined_post_run.cpp
// The combined result files of MERIX ("post.mrx") and HyperView
// ("post.hwascii") from a transient run of the real program: the slab of
// slab_run_support.h on a coarse grid, three output steps with the magnetic,
// current, heat and J x B force quantities at elements and nodes. Each step
// must come as one frame holding every quantity in the order of the output
// pass. The slab is one cell thick, so every node of it lies on the
// interface to the reduced-potential air, where the force completion clears
// the nodal forces: the J x B node records are empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "io/MERIX_post.h"
#include "output/slab_run_support.h"
#include "settings/run_settings.h"

namespace {

using namespace slab;

const int    NO_STEPS = 3;
const double DELTA_TIME = 1e-4;

std::vector<std::string> lines_of(const std::string &text) {
   std::vector<std::string> lines;
   std::istringstream       in(text);
   for (std::string line; std::getline(in, line);) lines.push_back(line);
   return lines;
}

// A block head of a MERIX step: the component name padded to eight
// columns, two blanks, 11 (elements) or 10 (nodes) in eight columns and
// 0.0 in "%13.5e"; gives "name code".
bool block_head(const std::string &line, std::string *head) {
   if (line.size() != 31 || line.compare(8, 2, "  ") != 0 || line.substr(18) != "  0.00000e+00")
      return false;
   const std::string code = line.substr(10, 8);
   if (code != "      10" && code != "      11") return false;
   *head = line.substr(0, line.find(' ')) + " " + code.substr(6);
   return true;
}

// One to three (number, value) pairs in "%8d%13.5e".
bool pair_line(const std::string &line) {
   if (line.empty() || line.size() % 21 != 0 || line.size() > 63) return false;
   for (size_t at = 0; at < line.size(); at += 21) {
      const std::string number = line.substr(at, 8), value = line.substr(at + 8, 13);
      char             *end = nullptr;
      if (std::atoi(number.c_str()) <= 0 || number.back() == ' ') return false;
      std::strtod(value.c_str(), &end);
      if (*end != '\0' || value.find('e') != 9) return false;
   }
   return true;
}

// A run writing every step into the combined file of the format.
std::string run_with_format(const ScratchDirectory &dir, int code) {
   SLAB_RUN r;
   r.air_cells = 2;
   r.no_steps = r.last_output = NO_STEPS;
   r.delta_time = DELTA_TIME;
   r.time_diff = 1;
   r.post_card = std::to_string(code) + " 1 1 0 0 0 0 0 0 0";
   // CURRENT, MAGNETIC, FORCE_J_B and HEAT
   r.post_switches = "0 1 1 1 0 0 0 1 0 0 0 0";
   const RUN_RESULT run = run_in(dir, r);
   EXPECT_EQ(run.failure, "");
   return read_whole_file(dir.file(code == 6 ? "post.mrx" : "post.hwascii"));
}

// The blocks of one quantity: names of its element blocks (code 11), then
// of its node blocks (code 10).
std::vector<std::string> blocks(const std::vector<std::string> &names, bool nodes) {
   std::vector<std::string> all;
   for (const std::string &name : names) all.push_back(name + " 11");
   if (nodes)
      for (const std::string &name : names) all.push_back(name + " 10");
   return all;
}

// MERIX: per step the header line, the blocks of magnetic, current, heat
// and J x B forces, and "!"; no file header. A quantity without records
// writes no block. The magnetic and current blocks are as many as
// get_MERIX_output_data_no counts for their switches.
TEST(CombinedPostRun, MerixFramesEachStep) {
   ScratchDirectory               dir;
   const std::vector<std::string> lines = lines_of(run_with_format(dir, 6));
   ASSERT_FALSE(lines.empty());

   std::vector<std::string> order;
   for (const auto &quantity : std::vector<std::pair<std::vector<std::string>, bool>>{
            {{"B-X", "B-Y", "B-Z", "B-SQR"}, true},
            {{"J-X", "J-Y", "J-Z", "J-SQR", "Q"}, true},
            {{"HEAT-DEN", "HEAT-VOL"}, false},
            {{"LFOR-X", "LFOR-Y", "LFOR-Z", "LFOR-SQR"}, false}})
      for (const std::string &b : blocks(quantity.first, quantity.second)) order.push_back(b);

   const _POST_FILE_OUT kept = post_file_out;
   post_file_out = _POST_FILE_OUT{};
   post_file_out.CURRENT = post_file_out.MAGNETIC = 1;
   post_file_out.ELEM_OUT = post_file_out.NODE_OUT = 1;
   EXPECT_EQ(get_MERIX_output_data_no(), (int)order.size() - 2 - 4);
   post_file_out = kept;

   size_t           k = 0;
   for (int step = 1; step <= NO_STEPS; step++) {
      SCOPED_TRACE("step " + std::to_string(step));
      char header[64];
      snprintf(header, sizeof header, "%8d%13.5e%8d       2%13.5e", step, step * DELTA_TIME, 0,
               0.0);
      ASSERT_LT(k, lines.size());
      EXPECT_EQ(lines[k++], header);
      std::vector<std::string> seen;
      for (; k < lines.size() && lines[k] != "!"; k++) {
         std::string head;
         if (block_head(lines[k], &head)) {
            seen.push_back(head);
         } else if (!lines[k].empty()) {
            EXPECT_TRUE(pair_line(lines[k])) << lines[k];
         }
      }
      EXPECT_EQ(seen, order);
      ASSERT_LT(k, lines.size());
      k++;   // "!"
   }
   EXPECT_EQ(k, lines.size());
}

// HyperView: the three header lines once, then per step an element and a
// node block of each quantity (the heat at elements only), each with its
// binding, result type and time, and rows of equal width; every block but
// the J x B node block has rows.
TEST(CombinedPostRun, HyperviewBlocksFollowItsHeader) {
   ScratchDirectory               dir;
   const std::vector<std::string> lines = lines_of(run_with_format(dir, 8));
   ASSERT_GT(lines.size(), 3u);
   EXPECT_EQ(lines[0], "ALTAIR ASCII FILE");
   EXPECT_EQ(lines[1], "$TITLE   = $TITLE = ELECTROMAGNETIC ANALYSIS BY ZENDREL");
   EXPECT_EQ(lines[2], "$SUBCASE = 1\tSubcase 1");

   const std::vector<std::string> step_blocks = {
       "ELEMENT B-elem(v), B-elem-abs(s)",
       "NODE B-node(v), B-node-abs(s), FLUX(s)",
       "ELEMENT J-elem(v), J-elem-abs(s), Q-elem(s)",
       "NODE J-node(v), J-node-abs(s), Q-node(s)",
       "ELEMENT Q-elem(s), Q*V-elem-abs(s)",
       "ELEMENT JXB_F-elem(v), JXB_F-elem-abs(s)",
       "NODE JXB_F-node(v), JXB_F-node-abs(s)"};
   std::vector<std::string> expected, seen;
   for (int step = 1; step <= NO_STEPS; step++) {
      char time[32];
      snprintf(time, sizeof time, "%12.3e", step * DELTA_TIME);
      for (const std::string &b : step_blocks) expected.push_back(b + " at" + time);
   }
   size_t k = 3;
   while (k < lines.size()) {
      ASSERT_LE(k + 4, lines.size());
      ASSERT_EQ(lines[k].rfind("$BINDING = ", 0), 0u) << "line " << k + 1 << ": " << lines[k];
      EXPECT_EQ(lines[k + 1], "$COLUMN_INFO = ENTITY_ID");
      ASSERT_EQ(lines[k + 2].rfind("$RESULT_TYPE = ", 0), 0u) << lines[k + 2];
      ASSERT_EQ(lines[k + 3].rfind("$TIME = ", 0), 0u) << lines[k + 3];
      seen.push_back(lines[k].substr(11) + " " + lines[k + 2].substr(15) + " at" +
                     lines[k + 3].substr(8));
      k += 4;
      const size_t first = k;
      for (; k < lines.size() && lines[k][0] != '$'; k++) {
         EXPECT_EQ(lines[k].size(), lines[first].size()) << lines[k];
         EXPECT_EQ((lines[k].size() - 9) % 14, 0u) << lines[k];
      }
      if (seen.back().rfind("NODE JXB_F", 0) != 0) {
         EXPECT_GT(k, first) << seen.back();
      }
   }
   EXPECT_EQ(seen, expected);
}

}  // namespace
