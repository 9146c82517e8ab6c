// The registry of time variations: records appended one by one, lookups by
// TIME_ID and by PSIM_ID with the first match winning, and the stop for a
// TIME_ID that no record carries.
#include <gtest/gtest.h>

#include <string>

#include "source/time_block_fixture.h"

using namespace time_block;

// Two records with TIME_ID 3, PSIM records for PSIM_ID 2 (twice) and 4.
static const std::string registry_block =
    count_card("5 0") + sinusoid("3", "1 0.02 0") + psim("5", "2 0") + sinusoid("3", "2 0.02 0") +
    psim("6", "2 1") + psim("8", "4 0");

TEST(TimeEvolution, LookupsFindTheFirstMatch) {
   const Result result = read_block(registry_block, {}, [](const ScratchDirectory &) {
      const _TIME_EVOLUTION *data = time_evolutions.data;
      const struct {
         const char *what;
         const _TIME_EVOLUTION *found, *expected;
      } cases[] = {
         {"TIME_ID 0", time_evolution_pointer(0), nullptr},
         {"repeated TIME_ID", time_evolution_pointer(3), &data[0]},
         {"TIME_ID 8", time_evolution_pointer(8), &data[4]},
         {"PSIM_ID 0", get_PSIM_time_evolution(0), nullptr},
         {"repeated PSIM_ID", get_PSIM_time_evolution(2), &data[1]},
         {"PSIM_ID 4", get_PSIM_time_evolution(4), &data[4]},
         {"unknown PSIM_ID", get_PSIM_time_evolution(3), nullptr},
         {"TIME_ID is no PSIM_ID", get_PSIM_time_evolution(5), nullptr},
      };
      for (const auto &c : cases) printf("%s = %d\n", c.what, c.found == c.expected);
   });
   ASSERT_EQ(result.child.status, 0) << result.child.err << result.check;
   for (const char *what : {"TIME_ID 0", "repeated TIME_ID", "TIME_ID 8", "PSIM_ID 0",
                            "repeated PSIM_ID", "PSIM_ID 4", "unknown PSIM_ID",
                            "TIME_ID is no PSIM_ID"})
      EXPECT_EQ(result[what], "1") << what;
}

TEST(TimeEvolution, UnknownTimeIdStops) {
   const Result result = read_block(registry_block, {}, [](const ScratchDirectory &) {
      time_evolution_pointer(7);
      puts("not reached");
   });
   const std::string message = "**** Time Evolution ID 7 is not found. *******\n";
   EXPECT_EQ(result.child.status, 1);
   EXPECT_EQ(result.child.out, "job is finished\n");
   EXPECT_EQ(result.child.err, message + stop_line());
   EXPECT_EQ(result.check, registry_block + message + stop_line());
}

// Appended records start zeroed, and those of the block follow them.
TEST(TimeEvolution, AllocatedRecordsComeFirstAndStartEmpty) {
   const ChildResult child = run_in_child([] {
      for (int k = 0; k < 3; k++) {
         _TIME_EVOLUTION *te = allocate_time_evolution();
         printf("zeroed = %d\n", te->id == 0 && te->option == 0 && te->amplitude == 0.0 &&
                                     te->omega == 0.0 && te->phase == 0.0 && te->form == nullptr);
         te->id = 1001 + k;
         te->option = 17;   // dirty the record before the array moves
      }
      printf("no_data = %d\n", time_evolutions.no_data);
      printf("1002 = %d\n", time_evolution_pointer(1002) == &time_evolutions.data[1]);
   });
   EXPECT_EQ(child.status, 0);
   EXPECT_EQ(child.out, "zeroed = 1\nzeroed = 1\nzeroed = 1\nno_data = 3\n1002 = 1\n");
}
