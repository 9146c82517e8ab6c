// mesh/test_solutions_file.cpp
// The "solutions" file of a hexahedron's 12 edges and 8 nodes: its layout
// and a bit-exact replay, the step searches, restarts onto another
// numbering of the same mesh (values must land on the unknowns of the same
// entity), the power-supply and network records, the stops on damaged and
// conflicting files, and the printed listings of A, V and the gauge.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/circuit.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/network.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "support/test_support.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// Raw bytes in the file's layout.
struct Bytes {
   // Grows as i, d and record append to it. The calls return the same object, so a whole expected
   // file can be written as one chain and compared with the file's bytes through s.
   std::string s;
   // Appends the four bytes of v as they lie in memory, with no padding and in the machine's own
   // byte order. The expected bytes therefore match a file written on the same machine.
   Bytes      &i(int v) {
      s.append(reinterpret_cast<const char *>(&v), 4);
      return *this;
   }
   Bytes &d(double v) {
      s.append(reinterpret_cast<const char *>(&v), 8);
      return *this;
   }
   // A map record: kind, index, count and (kind, unknown, coefficient) terms.
   Bytes &record(int kind, int index, const std::vector<_VARIABLE> &terms) {
      // The file puts a term's kind first, then its unknown, then its coefficient, whereas a
      // _VARIABLE initializer starts with the coefficient: {1.0, 3, LOOP_CURRENT} is stored as
      // LOOP_CURRENT, 3, 1.0. The leading three ints take 12 bytes and each term 16, so a record
      // of one term is 28 bytes long. The byte offsets used by the damage tests rest on these
      // sizes.
      i(kind).i(index).i((int)terms.size());
      for (const _VARIABLE &t : terms) i(t.type).i(t.unknown).d(t.coefficient);
      return *this;
   }
};

// Takes the bytes by value, so the caller's good file stays whole and can be damaged afresh for
// the next case. The offset is not checked: the four bytes from there on must lie inside the
// string.
std::string with_int(std::string bytes, size_t offset, int value) {
   std::memcpy(&bytes[offset], &value, 4);
   return bytes;
}

// Old values that tell their unknowns apart: entry k holds 100 + k (+ i/2
// for an imaginary part).
double old_entry(int k) { return 100.0 + k; }

// Holds a small mesh in its own vectors and points the program's globals at it. The tests number
// the unknowns, store a run as "solutions", keep it as "old_solutions" and then start another run
// from it. Since the state is global, SetUp must give each setting its starting value and TearDown
// must take back the pointers before the vectors go.
class SolutionsFile : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      ffile_open(ffile_print_out, "w");
      // Both vectors get their final size here, before addresses into them are taken. Growing
      // either one later would leave the edges' end pointers and the globals edges and nodes
      // dangling.
      node.assign(8, _NODE{});
      edge.assign(12, _EDGE{});
      // Node numbers run from 101 to 108 so that they differ from the indices 0 to 7. A text that
      // names a node then shows which of the two it uses: the listings print the number, the
      // conflict messages the index.
      for (int k = 0; k < 8; k++) node[k].number = 101 + k;
      // Both indices wrap at 8, so edges 8 to 11 get the same pairs of nodes as edges 0 to 3. Edge
      // 7 runs from node 7 back to node 0.
      for (int k = 0; k < 12; k++) edge[k].start = &node[k % 8], edge[k].end = &node[(k + 1) % 8];
      edges = edge.data(), no_edges = 12;
      nodes = node.data(), no_nodes = 8;
      calculation = CALCULATION{};
      calculation.TRANSIENT = 1;
      // With initial_solution_no at -1 a start reads no old solution and just begins a new
      // "solutions" file. Tests of a restart store their old run first and set the step
      // afterwards.
      initial_solution_no = -1, initial_solution_type = 0, initial_solution_phase = 0.0;
      initial_solution_multi = 0;
      no_source_variables = 0;
   }
   void TearDown() override {
      ffile_close(ffile_solutions);
      ffile_close(ffile_old_solutions);
      ffile_close(ffile_print_out);
      ffile_close(ffile_check);
      // The potentials are released while edges and nodes still point at the mesh. The globals are
      // cleared after that, because the vectors behind them are destroyed with the fixture.
      free_potentials();
      free_compact_potentials();
      edges = nullptr, nodes = nullptr, no_edges = no_nodes = 0;
      total_no_unknowns = no_unknowns = 0;
      circuit = _CIRCUIT{};
      network = nullptr;
      calculation = CALCULATION{};
      initial_solution_no = -1, initial_solution_type = 0;
      // run_directory was set to the characters of dir's path, which end with the fixture, so it
      // must not keep pointing at them.
      run_directory = "";
   }

   // The first numbering: node k PHI_NODE k + 1, edge k A_EDGE k + 9.
   void number_first_way() {
      // Releases the maps of an earlier numbering before new ones are set, so a test may switch
      // numberings at will. Nodes take unknowns 1 to 8 and edges 9 to 20; the edge at index 8, for
      // example, gets unknown 17, which is entry 16 of a solution vector.
      free_potentials();
      for (int k = 0; k < 8; k++) node[k].potential = set_variable(nullptr, PHI_NODE, k + 1, 1.0);
      for (int k = 0; k < 12; k++) edge[k].potential = set_variable(nullptr, A_EDGE, k + 9, 1.0);
      no_unknowns = total_no_unknowns = 20;
   }
   // The second: edge k A_EDGE 12 - k, node k PHI_NODE k + 13.
   void number_second_way() {
      // Edges now come first and in reverse, nodes after them, so no entity keeps its unknown. The
      // edge at index 8 moves from unknown 17 to 12 - 8 = 4, and the node at index 0 from 1 to 13.
      // A restart that copied by position instead of by entity would show up at once.
      free_potentials();
      for (int k = 0; k < 12; k++) edge[k].potential = set_variable(nullptr, A_EDGE, 12 - k, 1.0);
      for (int k = 0; k < 8; k++) node[k].potential = set_variable(nullptr, PHI_NODE, k + 13, 1.0);
      no_unknowns = total_no_unknowns = 20;
   }

   // A run of the current numbering that stores the given steps, its file
   // kept as "old_solutions".
   void store_old_run(const std::vector<int> &steps, int width = 1) {
      // n counts unknowns and n * width the doubles of one record. set_initial_solution2 is given
      // the first, file_solutions_write_1 the second.
      const int           n = total_no_unknowns;
      std::vector<double> x(n * width);
      double              time = 0.0;
      // Opens "solutions" and writes the table of the present numbering with the two moving-source
      // words, so it has to come before the steps. It must run while initial_solution_no is still
      // -1, or it would look for an old run itself.
      set_initial_solution2(n, &time, x.data());
      for (int step : steps) {
         // The value tells both the entry and the step: entry 16 of step 2 holds 100 + 16 + 2000 =
         // 2116. A value taken from the wrong unknown or the wrong record cannot pass for the
         // right one.
         for (int k = 0; k < n * width; k++) x[k] = old_entry(k) + 1000.0 * step;
         file_solutions_write_1(step, 1e-3 * step, n * width, x.data(), ffile_solutions);
      }
      // The file is closed before it is copied, and the next start can then open "solutions" anew
      // without touching the copy.
      ffile_close(ffile_solutions);
      write_whole_file(dir.file("old_solutions"), read_whole_file(dir.file("solutions")));
   }

   std::string listing() {
      // The listing is read back through a second handle, which does not see what still waits in
      // the stream's buffer. Without the flush the last lines could be missing.
      fflush(ffile_print_out->stream);
      return read_whole_file(dir.file("output"));
   }
   std::string check_text() {
      // Flushed for the same reason as the listing. The check file is opened once per test, so its
      // text keeps growing over the cases of a loop, and the tests search it for a message instead
      // of comparing the whole.
      fflush(ffile_check->stream);
      return read_whole_file(dir.file("check"));
   }

   // Declared before the vectors and so destroyed after them. TearDown has closed the files in it
   // by then.
   ScratchDirectory   dir;
   std::vector<_NODE> node;
   std::vector<_EDGE> edge;
};

// ------------------------------------------------------------- layout

TEST_F(SolutionsFile, LayoutFlushedAppendsAndBitExactReplay) {
   // unknowns 1-5 on edges 12, 11, 10, 8 and 6: a 344-byte table
   const int numbered[5] = {11, 10, 9, 7, 5};
   // The table has a record for each of the 12 edges and 8 nodes, with a count of 0 where no
   // unknown is set. That makes 20 bytes of header, 20 x 12 of record heads, 5 x 16 of terms and 4
   // for the end mark: 344.
   for (int u = 1; u <= 5; u++)
      edge[numbered[u - 1]].potential = set_variable(nullptr, A_EDGE, u, 1.0);
   no_unknowns = total_no_unknowns = 5;
   double x[5] = {0.0};
   double time = 0.0;
   EXPECT_EQ(set_initial_solution2(5, &time, x), 0);
   // Values that a conversion or a plain comparison could lose: a negative zero, a subnormal
   // number, a NaN, and magnitudes near both ends of the range. They are checked with memcmp
   // below, since a NaN is unequal to itself and -0.0 equals 0.0.
   const double stored[3][5] = {{1.0, -0.0, 1e-310, NAN, -3.5},
                                {M_PI, -M_E, 1e300, -1e-300, 0.1},
                                {2.0, 4.0, 8.0, 16.0, 32.0}};
   for (int k = 0; k < 3; k++) {
      // A step takes 4 bytes for its number, 8 for its time and 5 x 8 for the values, 52 together.
      // The size is read while the stream is still open, so it is right just when the write has
      // been flushed.
      file_solutions_write_1(k, 0.25 * k, 5, stored[k], ffile_solutions);
      // on disk at once, before the file is closed
      EXPECT_EQ(read_whole_file(dir.file("solutions")).size(), 344u + 8u + 52u * (k + 1));
   }
   ffile_close(ffile_solutions);
   const std::string bytes = read_whole_file(dir.file("solutions"));
   EXPECT_EQ(bytes.substr(344, 8), Bytes().i(0).i(0).s);   // F, C

   ffile_open(ffile_solutions, "r");
   int n = -1;
   // Replay goes in a fixed order: pass the table, read the two moving-source words, then for each
   // step the source block and the record. The skip stops right behind the end mark at byte 344,
   // where the first of the two words begins.
   EXPECT_EQ(file_solutions_skip(ffile_solutions, &n), 5);
   EXPECT_EQ(n, 5);
   EXPECT_EQ(ftell(ffile_solutions->stream), 344);
   int moving = -1, count = -1;
   read_moving_source_words(ffile_solutions, &moving, &count);
   EXPECT_EQ(moving, 0);
   EXPECT_EQ(count, 0);
   for (int k = 0; k < 3; k++) {
      int    step = -1;
      double got[5], t = -1.0;
      // With a source count of 0 there is nothing to read, and the call reports success without
      // moving in the file. The loop can therefore have the same form with and without a moving
      // source.
      EXPECT_EQ(file_solutions_read_4_1(0, nullptr), 1);
      ASSERT_EQ(file_solutions_read_4(&step, &t, 5, got), 1);
      EXPECT_EQ(step, k);
      EXPECT_EQ(t, 0.25 * k);
      EXPECT_EQ(std::memcmp(got, stored[k], sizeof got), 0) << "step " << k;
   }
   int    step = -1;
   double t = 0.0, got[5];
   // The end is met exactly between two records, so the reader answers 0 and does not stop the
   // job. The source read after it still answers 1, because no values were asked for; with count 0
   // it is the record read that finds the end.
   EXPECT_EQ(file_solutions_read_4(&step, &t, 5, got), 0);   // the clean end
   EXPECT_EQ(file_solutions_read_4_1(0, nullptr), 1);
}

TEST_F(SolutionsFile, MovingCoilRunsCarryTheSourceVectorBeforeEachRecord) {
   edge[0].potential = set_variable(nullptr, A_EDGE, 1, 1.0);
   no_unknowns = total_no_unknowns = 1;
   // Must be set before the start below, which writes the moving-source flag into the file: it is
   // the first of the two words expected as 1.
   calculation.coil_motion = 1;
   double x[1] = {0.0}, time = 0.0;
   set_initial_solution2(1, &time, x);
   // The size is taken after the start has written the table and the two words. The words are thus
   // the last 8 bytes counted, and the comparison below begins at table - 8.
   const size_t table = read_whole_file(dir.file("solutions")).size();
   // no source variables: F = 1, C = 1 and nothing before the record
   file_solutions_write_2(nullptr, 0);
   x[0] = 7.0;
   file_solutions_write_1(0, 0.0, 1, x, ffile_solutions);
   const double source[2] = {0.5, -0.5};
   // The source block carries no count or mark of its own. It is 16 bare bytes in front of the
   // step it belongs to, so writing it after the step would attach it to the next one.
   file_solutions_write_2(source, 2);
   file_solutions_write_1(1, 1.0, 1, x, ffile_solutions);
   ffile_close(ffile_solutions);
   const std::string bytes = read_whole_file(dir.file("solutions"));
   EXPECT_EQ(bytes.substr(table - 8),
             Bytes().i(1).i(1).i(0).d(0.0).d(7.0).d(0.5).d(-0.5).i(1).d(1.0).d(7.0).s);

   ffile_open(ffile_solutions, "r");
   int n;
   file_solutions_skip(ffile_solutions, &n);
   int moving, count;
   read_moving_source_words(ffile_solutions, &moving, &count);
   int    step;
   double t, value, got[2];
   // The reader is told how many source values to expect, and the count must match what was
   // written before that step: 0 for the first and 2 for the second. Another count would shift
   // each later read.
   EXPECT_EQ(file_solutions_read_4_1(0, got), 1);
   EXPECT_EQ(file_solutions_read_4(&step, &t, 1, &value), 1);
   EXPECT_EQ(step, 0);
   EXPECT_EQ(file_solutions_read_4_1(2, got), 1);
   EXPECT_EQ(got[1], -0.5);
   EXPECT_EQ(file_solutions_read_4(&step, &t, 1, &value), 1);
   EXPECT_EQ(step, 1);
   // Two values are wanted here and the file has none left, so the answer is 0. This differs from
   // the call with count 0, which succeeds at the end too.
   EXPECT_EQ(file_solutions_read_4_1(2, nullptr), 0);   // the end
}

TEST_F(SolutionsFile, DamagedReplayStops) {
   number_first_way();
   store_old_run({0, 1});
   const std::string good = read_whole_file(dir.file("solutions"));
   // Finds the first moving-source word by counting back from the end: two records of 12 + 8 x 20
   // = 172 bytes and the two words of 8 bytes. The file has 936 bytes, so the word is at 584.
   const size_t      table = good.size() - 8 - 2 * (12 + 8 * 20);
   const struct {
      std::string bytes;
      std::string message;
   } cases[] = {
       {good.substr(0, good.size() - 5), "(solution cut short)"},
       {good.substr(0, good.size() - (12 + 8 * 20) + 2), "(step number cut short)"},
       {good.substr(0, good.size() - (12 + 8 * 20) + 6), "(time cut short)"},
       {good.substr(0, 14), "(header cut short)"},
       {with_int(good, 4, -3), "(header count below 0)"},
       {with_int(good, 20, 42), "(record kind unknown)"},
       {with_int(good, 28, -1), "(term count below 0)"},
       {with_int(good, 28, 1 << 28), "(terms cut short)"},
       {with_int(good, table, 2), "(moving-source flag not 0 or 1)"},
   };
   // The cuts leave part of the last record: 2 bytes fall inside its step number, 6 bytes inside
   // its time. Among the changed ints, 20 is the kind of the first record and 28 its term count.
   // The count 1 << 28 would mean 4 GiB of terms and has to end as a file cut short.
   for (const auto &c : cases) {
      SCOPED_TRACE(c.message);
      write_whole_file(dir.file("solutions"), c.bytes);
      // A damaged file ends the process, so the reading is done in a child and judged by its
      // status and its standard error. If the damage went unnoticed, the loop would run to the end
      // and the child would not return status 1.
      const ChildResult child = run_in_child([] {
         ffile_open(ffile_solutions, "r");
         int n, moving, count, step;
         file_solutions_skip(ffile_solutions, &n);
         read_moving_source_words(ffile_solutions, &moving, &count);
         std::vector<double> x(20);
         double              t;
         while (file_solutions_read_4(&step, &t, 20, x.data()) == 1) {
         }
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("****  file solutions is damaged " + c.message + ". Job stops."),
                std::string::npos)
          << child.err;
   }
}

// ------------------------------------------------------------- search

TEST_F(SolutionsFile, StepSearch) {
   number_first_way();
   store_old_run({0, 1, 2, 3, 4});
   ffile_open(ffile_old_solutions, "r");
   const _SOLUTIONS_HEADER header = pass_over_solutions_table(ffile_old_solutions);
   EXPECT_EQ(header.no_unknowns, 20);
   EXPECT_EQ(header.total_no_unknowns, 20);
   EXPECT_EQ(header.no_source_variables, 0);
   std::vector<double> x(20);
   int                 found = -1;
   double              time = 0.0;
   // The search is called straight after the table has been passed and gets past the two
   // moving-source words itself. The forward search differs: its caller reads the words first and
   // hands over the flag.
   file_solutions_read_2(3, &found, &time, 20, x.data(), 0);
   EXPECT_EQ(found, 3);
   EXPECT_EQ(time, 3e-3);
   for (int k = 0; k < 20; k++) EXPECT_EQ(x[k], old_entry(k) + 3000.0);
   EXPECT_EQ(listing(),
             "\n******** initial_solution is read from file old_solutions ************\n"
             "       time step no. = 3\n"
             "       time          = 3.000000e-03\n\n");
}

TEST_F(SolutionsFile, StepSearchFailuresStopNamingTheLastStepRead) {
   number_first_way();
   const struct {
      std::vector<int> stored;
      int              wanted;
      std::string      message;
   } cases[] = {
       {{0, 1, 2, 3, 4},
        5,
        "FREAD error!\n\n******** initial_solution cannot be read from file old_solutions 4, 5 "
        "************\n"},
       {{0, 2, 4},
        3,
        "\n******** initial_solution cannot be read from file old_solutions 4, 3 ************\n"},
       {{},
        0,
        "FREAD error!\n\n******** initial_solution cannot be read from file old_solutions -1, 0"},
   };
   // The three cases fail in different ways. Step 5 lies beyond the last record, so the read hits
   // the end. Step 3 is missing between 2 and 4, so the search gives up on meeting 4, without a
   // read error. An empty run leaves the last step read at its starting value, -1.
   for (const auto &c : cases) {
      SCOPED_TRACE(c.wanted);
      store_old_run(c.stored);
      const ChildResult child = run_in_child([&] {
         ffile_open(ffile_old_solutions, "r");
         pass_over_solutions_table(ffile_old_solutions);
         std::vector<double> x(20);
         int                 found;
         double              time;
         file_solutions_read_2(c.wanted, &found, &time, 20, x.data(), 0);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err.rfind(c.message, 0), 0u) << child.err;
      // The stop writes its message to the check file as well as to standard error. The pair of
      // last and wanted step differs from case to case, so an earlier case's message in the
      // growing file cannot satisfy a later one.
      EXPECT_NE(check_text().find(c.message), std::string::npos);
   }
}

TEST_F(SolutionsFile, ForwardSearchReadsWantedStepsInTurn) {
   number_first_way();
   store_old_run({0, 1, 3, 4});
   ffile_open(ffile_old_solutions, "r");
   const _SOLUTIONS_HEADER header = pass_over_solutions_table(ffile_old_solutions);
   // The forward search begins at the first record, so the two words must be read here before the
   // first call. The flag then goes along with each call.
   int moving, count;
   read_moving_source_words(ffile_old_solutions, &moving, &count);
   // a current run of 15 unknowns takes the first 15 of every record
   std::vector<double> x(15, -1.0);
   int                 found = -1;
   double              time = -1.0;
   const struct {
      int wanted, found;
      double value0;
   } steps[] = {{-1, -1, -1.0}, {0, 0, 100.0},    {1, 1, 1100.0}, {2, 1, 1100.0},
                {3, 3, 3100.0}, {4, 4, 4100.0}, {5, 4, 4100.0}};
   // The calls share one open file and ask for rising steps. Step 2 is not stored, so found and
   // the values stay those of step 1, and step 3, which lies next in the file, must still be there
   // for the following call. Wanting -1 reads nothing, and wanting 5 keeps step 4.
   for (const auto &s : steps) {
      SCOPED_TRACE(s.wanted);
      // The record length comes from the old header, 20 values, while 15 are stored into x. Both
      // numbers are needed: with the shorter one alone the next record would be looked for too
      // early.
      file_solutions_read_2_1(s.wanted, &found, &time, 15, x.data(), header.total_no_unknowns, 0,
                              moving, ffile_old_solutions);
      EXPECT_EQ(found, s.found);
      EXPECT_EQ(x[0], s.value0);
      EXPECT_EQ(x[14], s.found < 0 ? -1.0 : old_entry(14) + 1000.0 * s.found);
   }
   const std::string text = listing();
   EXPECT_NE(text.find("\n******** previous_solution is read from file old_solutions ************\n"
                       "       time step no. = 3\n"
                       "       time          = 3.000000e-03\n\n"),
             std::string::npos);
   // A wanted step that is not in the file is not announced, so the listing names just the steps
   // that were really taken over.
   EXPECT_EQ(text.find("time step no. = 2"), std::string::npos);
}

// A moving-coil run stopped between a step's two appends leaves a source
// block without its step: both searches take it for the end of the file,
// as replay does, rather than for damage.
TEST_F(SolutionsFile, SearchesTakeATrailingSourceBlockForTheEnd) {
   edge[0].potential = set_variable(nullptr, A_EDGE, 1, 1.0);
   no_unknowns = total_no_unknowns = 1;
   calculation.coil_motion = 1;
   double x[1] = {0.0}, time = 0.0;
   set_initial_solution2(1, &time, x);
   const double source[2] = {0.5, -0.5};
   for (int step : {0, 1}) {
      // Each step is two appends, the source block first and then the record. The file ends up as
      // source, step 0, source, step 1, source.
      file_solutions_write_2(source, 2);
      x[0] = 10.0 + step;
      file_solutions_write_1(step, 1e-3 * step, 1, x, ffile_solutions);
   }
   file_solutions_write_2(source, 2);   // the run stopped here
   ffile_close(ffile_solutions);
   write_whole_file(dir.file("old_solutions"), read_whole_file(dir.file("solutions")));

   ffile_open(ffile_old_solutions, "r");
   const _SOLUTIONS_HEADER header = pass_over_solutions_table(ffile_old_solutions);
   int moving, count;
   read_moving_source_words(ffile_old_solutions, &moving, &count);
   ASSERT_EQ(moving, 1);
   int found = -1;
   for (int wanted : {0, 1, 2}) {
      // For step 2 the search finds 16 more bytes of source values and then no step number. It
      // keeps step 1 and its value 11, just as it does when a file ends cleanly.
      file_solutions_read_2_1(wanted, &found, &time, 1, x, header.total_no_unknowns, 2, moving,
                              ffile_old_solutions);
      EXPECT_EQ(found, wanted < 2 ? wanted : 1);
      EXPECT_EQ(x[0], wanted < 2 ? 10.0 + wanted : 11.0);
   }
   ffile_close(ffile_old_solutions);

   const ChildResult child = run_in_child([&] {
      ffile_open(ffile_old_solutions, "r");
      pass_over_solutions_table(ffile_old_solutions);
      double value;
      int    step;
      // This search must find its step, so the same end is a failure here. The message gives 1 as
      // the last step read, and it is the text for a step not found, not the one for a damaged
      // file.
      file_solutions_read_2(2, &step, &time, 1, &value, 2);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err.rfind("FREAD error!\n\n******** initial_solution cannot be read from file "
                             "old_solutions 1, 2 ************\n",
                             0),
             0u)
       << child.err;
}

TEST_F(SolutionsFile, ForwardSearchRefusesAnOldRunWithFewerUnknowns) {
   number_first_way();
   store_old_run({0});
   const ChildResult child = run_in_child([] {
      ffile_open(ffile_old_solutions, "r");
      const _SOLUTIONS_HEADER header = pass_over_solutions_table(ffile_old_solutions);
      int moving, count, found;
      read_moving_source_words(ffile_old_solutions, &moving, &count);
      // The current run wants 21 values and the old records hold 20. A shorter current run is
      // served from the front of the record, but a longer one would leave an entry without a value
      // and is refused.
      std::vector<double> x(21);
      double              time;
      file_solutions_read_2_1(0, &found, &time, 21, x.data(), header.total_no_unknowns, 0, moving,
                              ffile_old_solutions);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("****  file old_solutions is damaged (solution shorter than the "
                            "current one). Job stops. ****\n"),
             std::string::npos)
       << child.err;
}

// ------------------------------------------------------------ restart

TEST_F(SolutionsFile, RestartOntoAnotherNumberingFollowsTheEntities) {
   number_first_way();
   store_old_run({0, 1, 2});
   // Renumbers after the old run has been stored, so the table in "old_solutions" still describes
   // the first numbering while the mesh carries the second. The restart links the two through the
   // record's kind and index.
   number_second_way();
   initial_solution_no = 2;
   std::vector<double> x(20, -1.0);
   double              time = -1.0;
   // Returns the number of unknowns of the old run, 20. A start without an old solution returns 0.
   EXPECT_EQ(set_initial_solution2(20, &time, x.data()), 20);
   EXPECT_EQ(time, 2e-3);
   // the worked case: edge 9 (index 8) was unknown 17 and is now 4
   EXPECT_EQ(x[3], old_entry(16) + 2000.0);
   for (int k = 0; k < 12; k++) EXPECT_EQ(x[11 - k], old_entry(k + 8) + 2000.0) << "edge " << k;
   for (int k = 0; k < 8; k++) EXPECT_EQ(x[k + 12], old_entry(k) + 2000.0) << "node " << k;
   EXPECT_NE(listing().find("\n******** initial_solution is read from file old_solutions "
                            "************\n       time step no. = 2\n"),
             std::string::npos);
   // and "solutions" is started anew with the current table
   ffile_close(ffile_solutions);
   // Header 20, twelve edge and eight node records of 12 + 16 bytes, the end mark 4 and the two
   // words 8 give 592 bytes. There is no step record yet: the values taken over are not written by
   // the start.
   const std::string started = read_whole_file(dir.file("solutions"));
   EXPECT_EQ(started.size(), 20u + 12u * 20u + 16u * 20u + 4u + 8u);
   EXPECT_EQ(started.substr(20, 12), Bytes().i(0).i(0).i(1).s);
   // Edge 0 is stored with unknown 12, its place in the second numbering. The old table would have
   // 9 here.
   EXPECT_EQ(started.substr(32, 8), Bytes().i(A_EDGE).i(12).s);
}

TEST_F(SolutionsFile, RestartDataTypes) {
   // old run of AC: one record of 20 complex values, (100 + k, -(100 + k) / 2)
   const struct {
      int    AC, data_type, multi;
      double phase_degrees;
   } cases[] = {{0, 1, 0, 90.0}, {0, 1, 0, 0.0}, {1, 1, 0, 0.0}, {0, 2, 0, 0.0}, {0, 0, 0, 0.0}};
   for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << "AC " << c.AC << " type " << c.data_type << " phase "
                                      << c.phase_degrees);
      // Each pass writes its own old run first, so the numbering, the kind of analysis and
      // initial_solution_no all go back from what the previous pass left. With the step still at 0
      // the start would try to restart.
      number_first_way();
      calculation.AC = c.data_type == 1, calculation.TRANSIENT = !calculation.AC;
      initial_solution_no = -1;
      std::vector<double> value(c.data_type == 1 ? 40 : 20);
      for (size_t k = 0; k < value.size(); k++)
         value[k] = c.data_type == 1 ? (k % 2 ? -old_entry(k / 2) / 2 : old_entry(k / 2))
                                     : old_entry(k);
      double time = 0.0;
      // Room for two doubles per unknown, because an AC run clears or fills complex values
      // although it is told of 20 unknowns.
      std::vector<double> scratch(40);
      set_initial_solution2(20, &time, scratch.data());
      file_solutions_write_1(0, 0.0, (int)value.size(), value.data(), ffile_solutions);
      ffile_close(ffile_solutions);
      write_whole_file(dir.file("old_solutions"), read_whole_file(dir.file("solutions")));

      number_second_way();
      calculation.AC = c.AC, calculation.TRANSIENT = !c.AC;
      initial_solution_type = c.data_type, initial_solution_no = 0;
      // The cases give the phase in degrees, while the setting is in radians.
      initial_solution_phase = c.phase_degrees * M_PI / 180.0;
      const int           width = c.AC ? 2 : 1;
      std::vector<double> x(20 * width, -1.0);
      set_initial_solution2(20, &time, x.data());
      for (int k = 0; k < 12; k++) {
         const double re = old_entry(k + 8), im = -re / 2;
         // Edge k has unknown 12 - k, which is place 11 - k, and each place is two doubles wide in
         // an AC run. Edge 0 of an AC run is therefore found at entries 22 and 23.
         const int    at = width * (11 - k);
         if (c.AC) {
            EXPECT_EQ(x[at], re);
            EXPECT_EQ(x[at + 1], im);
         } else if (c.data_type == 1) {
            // at 90 degrees the instantaneous value is minus the imaginary part
            EXPECT_NEAR(x[at], c.phase_degrees == 90.0 ? -im : re, 1e-12 * re);
         } else {
            EXPECT_EQ(x[at], re);
         }
      }
      // nodes: PHI taken over except with DATA_TYPE 2
      const double node0 = c.data_type == 2 ? 0.0 : old_entry(0);
      if (c.data_type != 1) {
         EXPECT_EQ(x[12], node0);
      }
      // Closed so that the next pass can start "solutions" from nothing.
      ffile_close(ffile_solutions);
   }
}

TEST_F(SolutionsFile, DataTypeTwoTakesNoPotentialsAndSeesNoConflictOnNodes) {
   number_first_way();
   store_old_run({0});
   number_second_way();
   // node 1 now carries a reduced potential only: a conflict unless PHI is left out
   free_potentials();
   // The edges get the same unknowns as in the second numbering, since releasing the potentials
   // took theirs away as well. The nodes are left without a map except for the one at index 1.
   for (int k = 0; k < 12; k++) edge[k].potential = set_variable(nullptr, A_EDGE, 12 - k, 1.0);
   for (int k = 0; k < 8; k++) node[k].potential = nullptr;
   node[1].potential = set_variable(nullptr, OMEGA_NODE, 13, 1.0);
   initial_solution_no = 0;
   for (int data_type : {0, 2}) {
      SCOPED_TRACE(data_type);
      initial_solution_type = data_type;
      const ChildResult child = run_in_child([] {
         std::vector<double> x(20, -1.0);
         double              time;
         set_initial_solution2(20, &time, x.data());
         // x begins at -1, so the zeros show that the start clears the vector before it takes
         // values over. x[0] belongs to edge 11, which was unknown 20 in the old run and so brings
         // entry 19. The exit codes 2 and 3 tell the two checks apart and differ from the 1 of a
         // regular stop.
         for (int k = 12; k < 20; k++)
            if (x[k] != 0.0) EXIT(2);
         if (x[0] != old_entry(19)) EXIT(3);
      });
      if (data_type == 0) {
         EXPECT_EQ(child.status, 1);
         EXPECT_NE(child.err.find("Node data in old_solutions is conflict for Node No.1.\n"),
                   std::string::npos)
             << child.err;
      } else {
         EXPECT_EQ(child.status, 0) << child.err;
      }
   }
}

TEST_F(SolutionsFile, DataTypeThreeCopiesOneToOne) {
   number_first_way();
   store_old_run({0, 1});
   initial_solution_type = 3, initial_solution_no = 1;
   // a static run without the play model only starts "solutions"
   calculation.TRANSIENT = 0, calculation.STATIC = 1;
   std::vector<double> x(20, -1.0);
   double              time = -1.0;
   // The old solution is not read at all in this case: the return value is 0, and x and the time
   // keep the -1 they came with.
   EXPECT_EQ(set_initial_solution2(20, &time, x.data()), 0);
   EXPECT_EQ(x[0], -1.0);
   EXPECT_EQ(time, -1.0);
   ffile_close(ffile_solutions);
   EXPECT_EQ(read_whole_file(dir.file("solutions")).size(), 20u + 20u * 28u + 4u + 8u);

   calculation.STATIC = 0, calculation.TRANSIENT = 1;
   // Type 3 goes by position and ignores the table's entities, so it takes the first 18 of the 20
   // stored values. The return value is still the old run's 20, and x[18] keeps its -1.
   EXPECT_EQ(set_initial_solution2(18, &time, x.data()), 20);
   EXPECT_EQ(time, 1e-3);
   for (int k = 0; k < 18; k++) EXPECT_EQ(x[k], old_entry(k) + 1000.0);
   EXPECT_EQ(x[18], -1.0);

   const ChildResult child = run_in_child([] {
      std::vector<double> y(21);
      double              t;
      set_initial_solution2(21, &t, y.data());
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("****  file old_solutions is damaged (solution shorter than the "
                            "current one). Job stops. ****\n"),
             std::string::npos)
       << child.err;
}

TEST_F(SolutionsFile, BadOldTablesStop) {
   number_first_way();
   store_old_run({0});
   const std::string good = read_whole_file(dir.file("old_solutions"));
   // edge records start at byte 20, 28 bytes each; node records follow
   const size_t first_node = 20 + 12 * 28;
   const struct {
      std::string bytes;
      int         no_edges, no_nodes;
      std::string message;
   } cases[] = {
       {good, 11, 8, "Edge number 11 in file old_solutions is greater than no_edges 11.\n"},
       {good, 12, 7, "Node number 7 in file potentials is greater than no_nodes 7\n"},
       {with_int(good, 24, -2), 12, 8,
        "****  file old_solutions is damaged (record index below 0)"},
       {with_int(good, 36, 21), 12, 8,
        "****  file old_solutions is damaged (terms unknown beyond the stored solution)"},
       {with_int(good, 32, PHI_NODE), 12, 8,
        "Edge data in old_solutions is conflict for Edge No.0.\n"},
       {with_int(good, first_node + 12, A_EDGE), 12, 8,
        "Node data in old_solutions is conflict for Node No.0.\n"},
       {good.substr(0, good.size() - 9), 12, 8,
        "****  file old_solutions is damaged (solution cut short)"},
       {with_int(good, 4, 1 << 26), 12, 8,
        "****  file old_solutions is damaged (solution cut short)"},
   };
   number_second_way();
   initial_solution_no = 0;
   for (const auto &c : cases) {
      SCOPED_TRACE(c.message);
      write_whole_file(dir.file("old_solutions"), c.bytes);
      // The first two cases leave the file good and shrink the mesh instead. Indices start at 0,
      // so index 11 is already one too many for 11 edges.
      no_edges = c.no_edges, no_nodes = c.no_nodes;
      const ChildResult child = run_in_child([] {
         std::vector<double> x(20);
         double              time;
         set_initial_solution2(20, &time, x.data());
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find(c.message), std::string::npos) << child.err;
      EXPECT_NE(check_text().find(c.message), std::string::npos);
   }
   // Back to the true sizes of the vectors before TearDown releases the potentials.
   no_edges = 12, no_nodes = 8;
}

// ---------------------------------------- power supplies and networks

// An old table of three unknowns (one edge and two loop currents) with the
// given extra records, then one record of old values (101, 102, 103) or
// complex ones (1 + 11i, 2 + 12i, 3 + 13i).
std::string old_file_with(const Bytes &records, bool complex_values) {
   Bytes b;
   // The header has five ints, the first two of them the unknown counts. The extra records go
   // between the edge's record and the end mark, and after the mark come the two moving-source
   // words, both 0, and the single step 0 at time 0.
   b.i(3).i(3).i(0).i(0).i(0);
   b.record(EDGE_RECORD, 0, {{1.0, 1, A_EDGE}});
   b.s += records.s;
   b.i(END_RECORD).i(0).i(0);
   b.i(0).d(0.0);
   for (int u = 1; u <= 3; u++) {
      // A complex value is two doubles side by side, real part first, so the one record grows from
      // 24 to 48 bytes of values while the header still says 3 unknowns.
      if (complex_values) b.d(u).d(10.0 + u);
      else b.d(100.0 + u);
   }
   return b.s;
}

TEST_F(SolutionsFile, PowerSupplyRestartAndGivenInitialCurrents) {
   edge[0].potential = set_variable(nullptr, A_EDGE, 1, 1.0);
   _POWER_SUPPLY supplies[2] = {};
   // The first supply has an unknown of its own, number 2, and can take a current over. The second
   // has none, so an old current for it can just be reported in the listing.
   supplies[0].id = 7, supplies[0].type = 1, supplies[0].current = NO_INITIAL_CURRENT;
   supplies[0].potential = set_variable(nullptr, LOOP_CURRENT, 2, 1.0);
   supplies[1].id = 8, supplies[1].type = 0, supplies[1].current = NO_INITIAL_CURRENT;
   circuit.on = 1, circuit.no_power_supplies = 2, circuit.power_supplies = supplies;
   initial_solution_no = 0;
   const struct {
      Bytes       records;
      double      initial_current;
      int         status;
      double      x1;
      std::string text;   // in the listing, or the stop on standard error
   } cases[] = {
       {Bytes().record(POWER_SUPPLY_RECORD, 7, {{1.0, 3, LOOP_CURRENT}}), NO_INITIAL_CURRENT, 0,
        103.0, ""},
       {Bytes().record(POWER_SUPPLY_RECORD, 7, {{1.0, 3, LOOP_CURRENT}}), 2.5, 0, 2.5, ""},
       {Bytes().record(POWER_SUPPLY_RECORD, 8, {{1.0, 2, LOOP_CURRENT}}), NO_INITIAL_CURRENT, 0,
        0.0, "Initial current of Power supply No.8 should be   1.02000e+02 A.\n"},
       {Bytes().record(POWER_SUPPLY_RECORD, 9, {{1.0, 2, LOOP_CURRENT}, {1.0, 3, A_EDGE}}),
        NO_INITIAL_CURRENT, 0, 0.0, ""},
       {Bytes().record(POWER_SUPPLY_RECORD, 7, {}), NO_INITIAL_CURRENT, 0, 0.0, ""},
       {Bytes().record(POWER_SUPPLY_RECORD, 7, {{1.0, 2, A_EDGE}}), NO_INITIAL_CURRENT, 1, 0.0,
        "Power supply data in old_solutions is conflict for Power supply No.7.\n"},
       {Bytes().record(POWER_SUPPLY_RECORD, 7, {{1.0, 2, LOOP_CURRENT}, {1.0, 3, LOOP_CURRENT}}),
        NO_INITIAL_CURRENT, 1, 0.0,
        "Power supply data in old_solutions is conflict for Power supply No.7.\n"},
       {Bytes().record(POWER_SUPPLY_RECORD, 7, {{1.0, 4, LOOP_CURRENT}}), NO_INITIAL_CURRENT, 1,
        0.0, "****  file old_solutions is damaged (terms unknown outside the stored solution)"},
   };
   // Supplies are matched by id. Old unknown 3 gives 103 at the current unknown 2, but a given
   // initial current of 2.5 wins over it. A record for id 9, which the run does not have, is
   // passed over whatever its terms are. For supply 7 a term of another kind or a second term is a
   // conflict, while no term at all means 0.
   for (const auto &c : cases) {
      SCOPED_TRACE(c.text + std::to_string(c.initial_current));
      write_whole_file(dir.file("old_solutions"), old_file_with(c.records, false));
      supplies[0].current = c.initial_current;
      const ChildResult child = run_in_child([&] {
         double x[3] = {-1.0, -1.0, -1.0}, time;
         set_initial_solution2(3, &time, x);
         if (x[0] != 101.0) EXIT(2);
         if (x[1] != c.x1) EXIT(3);
         // The parent's flush does not reach the child's copy of the stream buffer, so the child
         // must flush its own before it ends, or the listing read below could lack the text.
         fflush(ffile_print_out->stream);
      });
      EXPECT_EQ(child.status, c.status) << child.err;
      if (c.status == 0 && !c.text.empty()) {
         EXPECT_NE(listing().find(c.text), std::string::npos);
      }
      if (c.status == 1) {
         EXPECT_NE(child.err.find(c.text), std::string::npos) << child.err;
      }
   }
}

TEST_F(SolutionsFile, NetworkRestartInAnACRun) {
   calculation.TRANSIENT = 0, calculation.AC = 1;
   initial_solution_type = 1, initial_solution_no = 0;
   edge[0].potential = set_variable(nullptr, A_EDGE, 1, 1.0);
   _NETWORK_CAPACITOR capacitor = {1e-6, set_variable(nullptr, CAPACITOR_VOLTAGE, 3, 1.0)};
   _NETWORK_ELEMENT   elements[2] = {};
   elements[0].ID = 3, elements[0].kind = 1;
   elements[0].potential = set_variable(nullptr, LOOP_CURRENT, 2, 1.0);
   elements[1].ID = 4, elements[1].kind = NETWORK_CAPACITOR, elements[1].data = &capacitor;
   // A cell can be linked into one list at a time, and the first element belongs to both lists. It
   // therefore needs two cells, both pointing at the same element.
   _LINKABLE cells[3] = {{nullptr, &elements[0]}, {nullptr, &elements[1]}, {nullptr, &elements[0]}};
   _NETWORK  net = {};
   put_linkable_bottom(&cells[0], &net.elements);
   put_linkable_bottom(&cells[1], &net.elements);
   put_linkable_bottom(&cells[2], &net.independent_elements);
   // The counts are kept apart from the lists and have to agree with the cells put in above.
   net.no_elements = 2, net.no_independent_elements = 1;
   network = &net;
   const struct {
      Bytes       records;
      std::string stop;
   } cases[] = {
       {Bytes()
            .record(NETWORK_RECORD, 3, {{1.0, 2, LOOP_CURRENT}, {-1.0, 3, LOOP_CURRENT}})
            .record(CAPACITOR_RECORD, 4, {{1.0, 2, CAPACITOR_VOLTAGE}})
            .record(NETWORK_RECORD, 4, {{1.0, 1, LOOP_CURRENT}})
            .record(CAPACITOR_RECORD, 5, {{1.0, 1, CAPACITOR_VOLTAGE}}),
        ""},
       {Bytes().record(NETWORK_RECORD, 3, {{1.0, 2, A_EDGE}}),
        "Network element data in old_solutions is conflict for No.3.\n"},
       {Bytes().record(CAPACITOR_RECORD, 4, {{1.0, 2, PHI_NODE}}),
        "Capacitor voltage data in old_solutions is conflict for Elem No.4.\n"},
   };
   // A network record may combine several loop currents, unlike a power supply's. The last two
   // records of the first case fit nothing that can take them: element 4 is not among the
   // independent elements, and there is no capacitor 5. They must leave the result as it is.
   for (const auto &c : cases) {
      SCOPED_TRACE(c.stop);
      write_whole_file(dir.file("old_solutions"), old_file_with(c.records, true));
      const ChildResult child = run_in_child([] {
         double x[6], time;
         set_initial_solution2(3, &time, x);
         // element 3: (2 + 12i) - (3 + 13i); capacitor 4: 2 + 12i
         const double expected[6] = {1.0, 11.0, -1.0, -1.0, 2.0, 12.0};
         for (int k = 0; k < 6; k++)
            if (x[k] != expected[k]) EXIT(10 + k);
      });
      EXPECT_EQ(child.status, c.stop.empty() ? 0 : 1) << child.err;
      if (!c.stop.empty()) {
         EXPECT_NE(child.err.find(c.stop), std::string::npos) << child.err;
      }
   }
}

// A transient run with a network and no circuit starts from the network's
// given values: a voltage source's initial current at its loop current, a
// capacitor's initial voltage at its capacitor unknown; nothing else moves.
TEST_F(SolutionsFile, TransientNetworkRunStartsFromItsGivenValues) {
   _NETWORK_CAPACITOR given = {1e-6, set_variable(nullptr, CAPACITOR_VOLTAGE, 3, 1.0)};
   _NETWORK_CAPACITOR open = {1e-6, set_variable(nullptr, CAPACITOR_VOLTAGE, 4, 1.0)};
   _NETWORK_ELEMENT   elements[4] = {};
   elements[0].kind = NETWORK_VOLTAGE_SOURCE, elements[0].current = 3.5;
   // The flag decides whether the current counts. The next source has a current of 9.0 but no
   // flag, so its unknown 1 starts from 0.
   elements[0].flags = NETWORK_INITIAL_CURRENT_GIVEN;
   elements[0].potential = set_variable(nullptr, LOOP_CURRENT, 2, 1.0);
   elements[1].kind = NETWORK_VOLTAGE_SOURCE, elements[1].current = 9.0;   // no SETI
   elements[1].potential = set_variable(nullptr, LOOP_CURRENT, 1, 1.0);
   elements[2].kind = NETWORK_CAPACITOR, elements[2].data = &given;
   elements[2].initial_voltage = 7.0;
   elements[3].kind = NETWORK_CAPACITOR, elements[3].data = &open;
   // A capacitor has no such flag; this special value marks a voltage that was not given, and
   // unknown 4 starts from 0.
   elements[3].initial_voltage = NO_INITIAL_VOLTAGE;
   _LINKABLE cells[4] = {{nullptr, &elements[0]}, {nullptr, &elements[1]}, {nullptr, &elements[2]},
                         {nullptr, &elements[3]}};
   _NETWORK  net = {};
   for (_LINKABLE &cell : cells) put_linkable_bottom(&cell, &net.elements);
   net.no_elements = 4;
   network = &net;
   no_unknowns = total_no_unknowns = 4;
   // Filled with -1 so that the zeros expected at unknowns 1 and 4 must have been written by the
   // start.
   double x[4] = {-1.0, -1.0, -1.0, -1.0}, time;
   set_initial_solution2(4, &time, x);
   EXPECT_EQ(x[0], 0.0);
   EXPECT_EQ(x[1], 3.5);
   EXPECT_EQ(x[2], 7.0);
   EXPECT_EQ(x[3], 0.0);
   // net and its cells live on this function's stack, so the global must not outlast them.
   network = nullptr;
}

// ------------------------------------------------------------ listings

double edge_values[12];
// These arrays carry the values to the functions below, which receive just an edge or a node and
// have no other way to get at a test's data.
double node_values[8];
double gauge_values[8];

// The index is the distance from the start of the global array, so e must point into the fixture's
// mesh. V_of and gauge_of work the same way for nodes.
double A_of(const _EDGE *e) { return edge_values[e - edges]; }
double V_of(const _NODE *n) { return node_values[n - nodes]; }
double gauge_of(const _NODE *n) { return gauge_values[n - nodes]; }

TEST_F(SolutionsFile, ListingsOfAVAndGauge) {
   const double a[12] = {0, 1.5, 0, -2.25e-3, 3, 4, 5, 6, 0, 7, 8e10, 0};
   const double v[8] = {0, 0, 1, 0, -2, 0, 0, 3};
   const double g[8] = {1, 2, 0, 0, 3, 0, 4, 0};
   std::memcpy(edge_values, a, sizeof a);
   std::memcpy(node_values, v, sizeof v);
   std::memcpy(gauge_values, g, sizeof g);
   print_A_on_edges(A_of);
   print_V_at_nodes(V_of, gauge_of);
   // Zero values are left out and lines break after five entries. Edges are shown as index + 1,
   // nodes by their number. The gauge list breaks after two entries: the V list had printed three,
   // and the count of five runs on from there.
   EXPECT_EQ(listing(),
             "***    A ( Line integral of magnetic vector potential along edges )  (Tm)       "
             "************\n"
             "   No.      A         No.      A         No.      A         No.      A         No.  "
             "    A         \n"
             "    2:  1.5000e+00     4: -2.2500e-03     5:  3.0000e+00     6:  4.0000e+00     7:  "
             "5.0000e+00 \n"
             "    8:  6.0000e+00    10:  7.0000e+00    11:  8.0000e+10 \n\n\n"
             "***    V (  Electric scalar potential at nodes    )  (Volt)     "
             "*********************************\n"
             "   No.      V         No.      V         No.      V         No.      V         No.  "
             "    V         \n"
             "  103:  1.0000e+00   105: -2.0000e+00   108:  3.0000e+00 \n\n\n"
             "***    Gauge (  Gauge variable at nodes    )  (-)     "
             "*********************************\n"
             "   No.      C         No.      C         No.      C         No.      C         No.  "
             "    C         \n"
             "  101:  1.0000e+00   102:  2.0000e+00 \n"
             "  105:  3.0000e+00   107:  4.0000e+00 \n\n\n");
}

// The plain forms list what the evaluators read from the current solution:
// an edge's A from its A_EDGE terms (source terms left out), a node's V.
TEST_F(SolutionsFile, ListingsReadTheCurrentSolution) {
   double x[3] = {0.5, -4.0, 2.0};
   double x_dot[3] = {0.0, 0.0, 0.25};
   // In this transient run V comes from the time derivative and A from the solution itself. Node 2
   // therefore lists 0.25 from x_dot and not 2.0 from x.
   solution = x, t_dot_of_solution = x_dot;
   edge[1].potential = set_variable(nullptr, A_EDGE, 1, 1.0);
   // Passing the existing map adds a term to it. Edge 1 becomes 1.0 x 0.5 + 0.5 x (-4.0) = -1.5,
   // and edge 6 below is -1.0 x 0.5 = -0.5.
   edge[1].potential = set_variable(edge[1].potential, A_EDGE, 2, 0.5);
   edge[6].potential = set_variable(nullptr, A_EDGE, 1, -1.0);
   node[2].potential = set_variable(nullptr, PHI_NODE, 3, 1.0);
   print_A_on_edges();
   print_V_at_nodes();
   // Both globals point at arrays local to this test and are cleared before these go out of scope.
   solution = t_dot_of_solution = nullptr;
   const std::string text = listing();
   EXPECT_NE(text.find("    2: -1.5000e+00     7: -5.0000e-01 \n\n\n"), std::string::npos) << text;
   EXPECT_NE(text.find("  103:  2.5000e-01 \n\n\n"), std::string::npos) << text;
}

TEST_F(SolutionsFile, DebugWriteGoesToTheCheckFile) {
   // The function gets a bare pointer, so the number of values it writes comes from this global.
   total_no_unknowns = 2;
   const double x[2] = {1.0, -0.5};
   DebugWrite_file_solutions(x);
   // Each value has 15 decimals and is set right in 30 columns: 9 blanks before the 21 characters
   // of 1.0, and 8 before the negative number.
   EXPECT_EQ(check_text(), "\nsolution\n" + std::string(9, ' ') + "1.000000000000000e+00\n" +
                               std::string(8, ' ') + "-5.000000000000000e-01\n\n");
}

// DATA_TYPE 2 with MULTI starts from the regular-mesh potentials: a run
// without regular meshes starts from zero and reads no other file.
TEST_F(SolutionsFile, RegularMeshPotentialsWithoutMeshesStartFromZero) {
   number_first_way();
   // An old run with values from 100 up lies ready, so the zeros expected below also show that it
   // was not read.
   store_old_run({0});
   const ChildResult child = run_in_child([] {
      // Set inside the child, so the parent's settings stay as SetUp left them. x starts at 7.0 to
      // show that the zeros are written and not just left over.
      initial_solution_type = 2, initial_solution_multi = 1;
      std::vector<double> x(20, 7.0);
      double              t;
      if (set_initial_solution2(20, &t, x.data()) != 0) std::exit(2);
      for (double v : x)
         if (v != 0.0) std::exit(3);
   });
   EXPECT_EQ(child.status, 0) << child.err;
}

}  // namespace
