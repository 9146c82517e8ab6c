// The sliding faces in the work files: the face block that closes
// "mesh_data" (a 48-byte record per face, then its fixed and moving edge
// lists of 32-byte records) read back onto the meshes it names, and the
// sliding-edge block that follows a "solutions" record (per face E, V and
// per edge m entries of 16 bytes) read back, skipped byte for byte, and
// refused when it does not fit the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mesh/field_values.h"
#include "mesh/mesh_dump.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/sliding_faces.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/files.h"

namespace {

// Two meshes of four edges each (the stator, index 0, and a rotor, index
// 1) and one face whose fixed list holds stator edges 2 and 4 and whose
// moving list (when asked) holds rotor edges 1 and 3.
class SlidingFaceFiles : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      calculation = CALCULATION{};
      calculation.rotor_motion = 1;
      calculation.TRANSIENT = 1;
      for (int m = 0; m < 2; m++) {
         model[m] = _MESHED_MODEL{};
         model[m].mesh_index = (unsigned)m;
         model[m].no_edges = 4;
         model[m].edges = edge[m];
         for (int k = 0; k < 4; k++) edge[m][k] = _EDGE{}, edge[m][k].number = k + 1;
      }
      model[0].next = &model[1];
      face = append_sliding_faces(&sliding_faces, 1);
      face->no_base_edges = 2;
      face->no_division = 8;
      face->start_has_variables = 1;
      face->end_on_axis = 1;
      face->period = 2 * M_PI;
      face->direction = 0;
      face->pitch = 2 * M_PI / 8;
      face->no_face_unknowns = 20;
   }
   void TearDown() override {
      free_sliding_faces(&sliding_faces);
      ffile_close(ffile_solutions);
      ffile_close(ffile_check);
      calculation = CALCULATION{};
      total_no_unknowns = 0;
      run_directory = "";
   }

   _SLIDING_EDGES *list(int mesh, std::vector<int> numbers) {
      _SLIDING_EDGES *l =
          static_cast<_SLIDING_EDGES *>(CALLOC(1, sizeof(_SLIDING_EDGES), "sliding_edges"));
      l->model = &model[mesh];
      l->no_edges = (int)numbers.size();
      l->edges = static_cast<_SLIDING_EDGE_POSITION *>(
          CALLOC(numbers.size(), sizeof(_SLIDING_EDGE_POSITION), "sliding_edges->edges"));
      for (size_t k = 0; k < numbers.size(); k++) {
         _SLIDING_EDGE_POSITION &p = l->edges[k];
         p.edge = &edge[mesh][numbers[k] - 1];
         p.edge->slide = 1;
         p.start_index = (int)k;
         p.end_index = (int)k + 1;
         p.start_position = 0.25 * (double)k;
         p.end_position = -0.5;
      }
      return l;
   }

   // Writes the face block to "mesh_data" and returns its bytes.
   std::string write_face_block() {
      _FFILE *file = ffile_create("mesh_data", BINARY_FILE);
      ffile_open(file, "w");
      output_sliding_surface(file, model, &sliding_faces);
      ffile_free(&file);
      return read_whole_file(dir.file("mesh_data"));
   }
   void read_face_block() {
      _FFILE *file = ffile_create("mesh_data", BINARY_FILE);
      ffile_open(file, "r");
      begin_mesh_dump_reading(file);
      input_sliding_surface(file, model, &sliding_faces);
      end_mesh_dump_reading(file);
      ffile_free(&file);
   }

   ScratchDirectory dir;
   _MESHED_MODEL    model[2];
   _EDGE            edge[2][4];
   _SLIDING_FACE   *face = nullptr;
};

int int_at(const std::string &bytes, size_t offset) {
   int v;
   std::memcpy(&v, bytes.data() + offset, 4);
   return v;
}

}  // namespace

TEST_F(SlidingFaceFiles, FaceBlockRoundTrip) {
   face->fixed_edges = list(0, {2, 4});
   const std::string bytes = write_face_block();
   // the count, the 48-byte record, c = 2, the mesh, 2 x 32 bytes, c = 0
   ASSERT_EQ(bytes.size(), 4u + 124u);
   EXPECT_EQ(int_at(bytes, 0), 1);
   EXPECT_EQ(int_at(bytes, 4 + 48), 2);
   EXPECT_EQ(int_at(bytes, 4 + 52), 0);
   EXPECT_EQ(int_at(bytes, 4 + 56), 2);   // the first record's edge number
   EXPECT_EQ(int_at(bytes, 4 + 120), 0);
   EXPECT_EQ(face->fixed_edges, nullptr);   // writing releases the lists
   face->no_base_edges = 0;                 // as the cards of a later job leave it
   edge[0][1].slide = edge[0][3].slide = 0;
   read_face_block();
   EXPECT_EQ(face->no_base_edges, 2);
   EXPECT_EQ(face->no_division, 8);
   EXPECT_EQ(face->end_on_axis, 1);
   EXPECT_EQ(face->no_face_unknowns, 20);
   ASSERT_NE(face->fixed_edges, nullptr);
   EXPECT_EQ(face->moving_edges, nullptr);
   const _SLIDING_EDGES *l = face->fixed_edges;
   ASSERT_EQ(l->no_edges, 2);
   EXPECT_EQ(l->model, &model[0]);
   EXPECT_EQ(l->edges[0].edge, &edge[0][1]);   // edge 2 of the stator, not of the model
   EXPECT_EQ(l->edges[1].edge, &edge[0][3]);
   EXPECT_EQ(edge[0][3].slide, 1);
   EXPECT_EQ(l->edges[1].start_index, 1);
   EXPECT_EQ(l->edges[1].end_index, 2);
   EXPECT_EQ(l->edges[1].start_position, 0.25);
   EXPECT_EQ(l->edges[1].end_position, -0.5);
   EXPECT_EQ(l->nodes, nullptr);
   // written again, the same bytes
   EXPECT_EQ(write_face_block(), bytes);
}

TEST_F(SlidingFaceFiles, DamagedFaceBlocksStop) {
   face->fixed_edges = list(1, {1, 3});
   const std::string good = write_face_block();
   const struct {
      const char *name;
      size_t      offset;   // an int set to `value`; npos: the file cut short
      int         value;
   } cases[] = {
      {"another face count", 0, 2},
      {"no divisions", 4 + 4, 0},
      {"a mesh the run does not have", 4 + 52, 5},
      {"an edge past its mesh", 4 + 56, 5},
      {"a layer past the base line", 4 + 56 + 12, 3},
      {"cut short", std::string::npos, 0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      std::string bad = good;
      if (c.offset == std::string::npos) bad.resize(bad.size() - 10);
      else std::memcpy(&bad[c.offset], &c.value, 4);
      write_whole_file(dir.file("mesh_data"), bad);
      const ChildResult child = run_in_child([&] { read_face_block(); });
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err.rfind("****  file mesh_data is damaged (", 0), 0u) << child.err;
   }
}

TEST_F(SlidingFaceFiles, SlidingEdgeBlockReadAndSkipped) {
   face->moving_edges = list(1, {1, 3});
   _POTENTIAL combination = {};
   _VARIABLE terms[2] = {{0.75, 21, A_EDGE}, {-0.25, 22, A_EDGE}};
   combination.no_variables = 2;
   combination.variables = terms;
   _POTENTIAL nothing = {};
   edge[1][0].potential = &combination;
   edge[1][2].potential = &nothing;
   _SLIDING_FACE *second = append_sliding_faces(&sliding_faces, 1);   // no moving list
   face = &sliding_faces.faces[0];
   (void)second;
   ffile_open(ffile_solutions, "w+");
   output_sliding_edge_potentials(&sliding_faces, ffile_solutions);
   ffile_close(ffile_solutions);
   const std::string bytes = read_whole_file(dir.file("solutions"));
   // 4 + 4 + (4 + 2 x 16) + 4 for the face, 4 for the face without a list
   ASSERT_EQ(bytes.size(), 48u + 4u);
   EXPECT_EQ(int_at(bytes, 8), 2);
   EXPECT_EQ(int_at(bytes, 12), A_EDGE);
   EXPECT_EQ(int_at(bytes, 16), 21);
   ffile_open(ffile_solutions, "r");
   skip_read_sliding_edge_potentials(ffile_solutions);
   EXPECT_EQ(ftell(ffile_solutions->stream), (long)bytes.size());
   blocked_rewind(ffile_solutions);
   edge[1][0].potential = edge[1][2].potential = nullptr;
   input_sliding_edge_potentials(&sliding_faces, ffile_solutions, 22);
   ffile_close(ffile_solutions);
   const _POTENTIAL *read = edge[1][0].potential;
   ASSERT_NE(read, nullptr);
   ASSERT_EQ(read->no_variables, 2);
   EXPECT_EQ(read->variables[0].unknown, 21);
   EXPECT_EQ(read->variables[0].coefficient, 0.75);
   EXPECT_EQ(read->variables[1].coefficient, -0.25);
   ASSERT_NE(edge[1][2].potential, nullptr);
   EXPECT_EQ(edge[1][2].potential->no_variables, 0);   // its A is 0
   // refused: an unknown beyond the run's, an edge count of another list,
   // a negative entry count, a cut file
   const struct {
      const char *name;
      size_t      offset;
      int         value;
      int         limit;
   } cases[] = {
      {"unknown out of range", 16, 21, 21},
      {"another edge count", 0, 3, 22},
      {"negative entries", 8, -1, 22},
      {"cut short", std::string::npos, 0, 22},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      std::string bad = bytes;
      if (c.offset == std::string::npos) bad.resize(20);
      else if (c.limit != 21) std::memcpy(&bad[c.offset], &c.value, 4);
      write_whole_file(dir.file("solutions"), bad);
      const ChildResult child = run_in_child([&] {
         ffile_open(ffile_solutions, "r");
         input_sliding_edge_potentials(&sliding_faces, ffile_solutions, c.limit);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err.rfind("****  file solutions is damaged (", 0), 0u) << child.err;
   }
}

// The harmonic pass: two faces of 3 and 2 moving edges (rotor edges 1, 2,
// 3 and 4, 1); with T unknowns the edges become T + 1 .. T + 5 in that
// order, and a step's values land stride apart in the same order, an edge
// without terms giving 0.
TEST_F(SlidingFaceFiles, MovingEdgesAsUnknownsOfTheirOwn) {
   face->moving_edges = list(1, {1, 2, 3});
   _SLIDING_FACE *second = append_sliding_faces(&sliding_faces, 1);
   second->moving_edges = list(0, {4, 1});
   face = &sliding_faces.faces[0];
   EXPECT_EQ(no_moving_sliding_edges(&sliding_faces), 5);
   // a step's maps: each edge of the first face on unknowns 1 .. 3
   _VARIABLE terms[3] = {{2.0, 1, A_EDGE}, {-1.0, 2, A_EDGE}, {0.5, 3, A_EDGE}};
   _POTENTIAL two = {2, terms, 0, 0, nullptr, nullptr}, one = {1, terms + 2, 0, 0, nullptr, nullptr};
   _POTENTIAL none = {};
   edge[1][0].potential = &two;
   edge[1][1].potential = &none;
   edge[1][2].potential = &one;
   edge[0][3].potential = &one;
   edge[0][0].potential = nullptr;
   const double x[3] = {10.0, 3.0, 4.0};
   std::vector<double> values(50, -7.0);
   calculate_sliding_edge_potentials_fft(&sliding_faces, x, values.data() + 1, 10);
   const double want[5] = {17.0, 0.0, 2.0, 2.0, 0.0};
   for (int k = 0; k < 5; k++) {
      EXPECT_EQ(values[(size_t)(1 + 10 * k)], want[k]) << "edge " << k;
      EXPECT_EQ(values[(size_t)(2 + 10 * k)], -7.0) << "only every stride-th slot";
   }
   total_no_unknowns = 40;
   set_sliding_edge_potentials_fft(&sliding_faces);
   const _EDGE *order[5] = {&edge[1][0], &edge[1][1], &edge[1][2], &edge[0][3], &edge[0][0]};
   for (int k = 0; k < 5; k++) {
      const _POTENTIAL *p = order[k]->potential;
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(p->no_variables, 1);
      EXPECT_EQ(p->variables[0].unknown, 41 + k);
      EXPECT_EQ(p->variables[0].coefficient, 1.0);
      EXPECT_EQ(p->variables[0].type, A_EDGE);
   }
   EXPECT_EQ(face->moving_edges->no_variables, 3);
   EXPECT_EQ(sliding_faces.faces[1].moving_edges->no_variables, 2);
}

// Blocks of three steps read with history: the newest map is the last
// step's, the current one the step before and the earlier one the step
// before that; after the first read only the newest exists. Without
// history each read replaces the current map, and the map it replaces
// becomes the earlier one, to pair with the stored step before.
TEST_F(SlidingFaceFiles, HistoryOfStoredCombinations) {
   face->moving_edges = list(1, {1, 3});
   _VARIABLE terms[2];
   _POTENTIAL combination = {1, terms, 0, 0, nullptr, nullptr};
   ffile_open(ffile_solutions, "w+");
   for (int step = 1; step <= 3; step++) {
      terms[0] = {(double)step, step, A_EDGE};
      edge[1][0].potential = edge[1][2].potential = &combination;
      output_sliding_edge_potentials(&sliding_faces, ffile_solutions);
   }
   auto unknown_of = [](const _VARIABLE *v, int n) { return n == 1 ? v[0].unknown : -n; };
   for (bool history : {true, false}) {
      SCOPED_TRACE(history ? "history" : "replaced");
      blocked_rewind(ffile_solutions);
      for (int step = 1; step <= 3; step++) {
         input_sliding_edge_potentials(&sliding_faces, ffile_solutions, 3, history);
         for (const _EDGE *e : {&edge[1][0], &edge[1][2]}) {
            const _POTENTIAL *p = e->potential;
            ASSERT_NE(p, nullptr);
            if (!history) {
               EXPECT_EQ(unknown_of(p->variables, p->no_variables), step);
               EXPECT_EQ(unknown_of(p->earlier_variables, p->no_earlier_variables),
                         step > 1 ? step - 1 : 0);
               EXPECT_EQ(p->no_later_variables, 0);
               continue;
            }
            EXPECT_EQ(unknown_of(p->later_variables, p->no_later_variables), step);
            EXPECT_EQ(unknown_of(p->variables, p->no_variables), step > 1 ? step - 1 : 0);
            EXPECT_EQ(unknown_of(p->earlier_variables, p->no_earlier_variables),
                      step > 2 ? step - 2 : 0);
            if (step == 3) {
               EXPECT_EQ(p->later_variables[0].coefficient, 3.0);
            }
         }
      }
      // the lists' arrays are released with them
      free_sliding_edges(&face->moving_edges);
      face->moving_edges = list(1, {1, 3});
   }
}

// A replay pairs each stored vector with the combination of its own step:
// the rate of a moving edge whose map changed between the steps is the
// change of its value, not of the unknowns under one map. Two stored steps
// with each read's map current, three with each read's map the newest.
TEST_F(SlidingFaceFiles, ReplayWindowPairsEachStepWithItsCombination) {
   face->moving_edges = list(1, {1});
   _VARIABLE  term;
   _POTENTIAL combination = {1, &term, 0, 0, nullptr, nullptr};
   ffile_open(ffile_solutions, "w+");
   // step s: the edge is s times unknown s (the rotor moved on a pitch)
   for (int step = 1; step <= 3; step++) {
      term = {(double)step, step, A_EDGE};
      edge[1][0].potential = &combination;
      output_sliding_edge_potentials(&sliding_faces, ffile_solutions);
   }
   std::vector<double> x[3] = {{1.0, 7.0, -2.0}, {4.0, 3.0, 5.0}, {0.5, -1.0, 6.0}};
   double *vectors[3] = {x[0].data(), x[1].data(), x[2].data()};
   double  times[3] = {0.1, 0.3, 0.4};
   // the edge's value at step s: s x_s[s - 1]
   const double value[3] = {1.0 * 1.0, 2.0 * 3.0, 3.0 * 6.0};
   _SOLUTIONS_FOR_SLIDE window = {2, times, vectors};
   t_dot_solutions_for_slide = &window;
   blocked_rewind(ffile_solutions);
   input_sliding_edge_potentials(&sliding_faces, ffile_solutions, 3);
   input_sliding_edge_potentials(&sliding_faces, ffile_solutions, 3);
   EXPECT_DOUBLE_EQ(A_dot_on_an_edge_on_slide(&edge[1][0], 0.0),
                    (value[1] - value[0]) / (times[1] - times[0]));
   free_sliding_edges(&face->moving_edges);
   face->moving_edges = list(1, {1});
   window = {3, times, vectors};
   blocked_rewind(ffile_solutions);
   for (int step = 1; step <= 3; step++)
      input_sliding_edge_potentials(&sliding_faces, ffile_solutions, 3, true);
   EXPECT_DOUBLE_EQ(A_dot_on_an_edge_on_slide(&edge[1][0], 0.0),
                    0.5 * ((value[2] - value[1]) / (times[2] - times[1]) +
                           (value[1] - value[0]) / (times[1] - times[0])));
   t_dot_solutions_for_slide = nullptr;
}
