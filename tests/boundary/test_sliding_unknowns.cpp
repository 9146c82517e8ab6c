// The unknowns of a sliding face and the combinations that tie a sliding
// edge to them: how many a face numbers and which ones repeat, and, on a
// face of 8 divisions of pitch 1, the combination of parallel, transverse
// and slant edges at their places, snapped, wrapped across the period and
// shifted into the second period of a periodic, anti-periodic or mirrored
// condition. The expected terms are worked out by hand from the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "boundary/sliding_unknowns.h"
#include "mesh/potential.h"
#include "mesh/sliding_faces.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "motion/dynamic_motion.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "settings/boundary_conditions.h"
#include "utility/allocate.h"

namespace {

// One face with n segments and D divisions of pitch 1, numbered from 100.
struct FaceFixture {
   _CYCLIC       cyclic = {};
   _SLIDING_FACES set = {};
   _SLIDING_FACE *face = nullptr;
   int           last = 0;

   FaceFixture(int n, int D, int type, int symmetricity, int end_sign = 0, double fitness = 0.1) {
      cyclic.type = type;
      cyclic.symmetricity = symmetricity;
      cyclic.angle = D;
      face = append_sliding_faces(&set, 1);
      face->no_base_edges = n;
      face->no_division = D;
      face->period = D;
      face->pitch = 1.0;
      face->fitness = fitness;
      face->cyclic = &cyclic;
      face->start_has_variables = face->end_has_variables = 1;
      face->end_sign = end_sign;
      last = set_variables_to_sliding_faces(100, &set);
   }
   ~FaceFixture() { free_sliding_faces(&set); }

   int P(int i, int k) const { return face->h_variables[i][k].unknown; }
   int T(int j, int k) const { return face->segment_variables[j][k].unknown; }
};

typedef std::map<int, double> Terms;   // unknown -> coefficient

Terms combination(const FaceFixture &f, int i1, double s1, int i2, double s2, double d = 0.0) {
   _SLIDING_EDGE_POSITION place = {};
   place.start_index = i1;
   place.end_index = i2;
   place.start_position = s1;
   place.end_position = s2;
   _VARIABLE out[32];
   const int n = sliding_edge_combination(f.face, &place, d, out, 32);
   Terms terms;
   for (int k = 0; k < n && k < 32; k++) {
      EXPECT_EQ(out[k].type, A_EDGE);
      terms[out[k].unknown] += out[k].coefficient;
   }
   return terms;
}

std::string show(const Terms &t) {
   std::string s;
   for (const auto &kv : t) s += std::to_string(kv.second) + " x " + std::to_string(kv.first) + "; ";
   return s;
}

void expect_terms(const Terms &got, const Terms &want, const std::string &name) {
   EXPECT_EQ(got.size(), want.size()) << name << ": " << show(got);
   for (const auto &kv : want) {
      const auto it = got.find(kv.first);
      ASSERT_TRUE(it != got.end()) << name << ": no term on " << kv.first << " in " << show(got);
      EXPECT_NEAR(it->second, kv.second, 1e-12) << name << " on " << kv.first;
   }
}

}  // namespace

TEST(SlidingUnknowns, NumberingOfAFace) {
   {
      FaceFixture f(2, 4, CYCLIC_ROTATION, 0);
      EXPECT_EQ(f.last, 120);
      EXPECT_EQ(f.face->no_face_unknowns, 20);
      EXPECT_EQ(f.P(0, 0), 101);   // layers first, division by division
      EXPECT_EQ(f.P(2, 3), 112);
      EXPECT_EQ(f.T(0, 0), 113);   // then the segments
      EXPECT_EQ(f.T(1, 3), 120);
      EXPECT_EQ(f.T(1, 4), f.T(1, 0));   // the wrap slot continues the period
      EXPECT_EQ(f.face->segment_variables[1][4].coefficient, 1.0);
   }
   {
      // The base line's ends are anti-periodic images: layer 2 is layer 0
      // with its sign changed and numbers nothing.
      FaceFixture f(2, 4, CYCLIC_ROTATION, 0, -1);
      EXPECT_EQ(f.last, 116);
      for (int k = 0; k < 4; k++) {
         EXPECT_EQ(f.P(2, k), f.P(0, k));
         EXPECT_EQ(f.face->h_variables[2][k].coefficient, -1.0);
      }
   }
   {
      FaceFixture f(2, 4, CYCLIC_ROTATION, 1);   // anti-periodic: the wrap slot flips
      EXPECT_EQ(f.T(0, 4), f.T(0, 0));
      EXPECT_EQ(f.face->segment_variables[0][4].coefficient, -1.0);
   }
   {
      FaceFixture f(2, 4, CYCLIC_ROTATION_MIRROR, 0);   // mirrored: from the other segment
      EXPECT_EQ(f.T(0, 4), f.T(1, 0));
      EXPECT_EQ(f.face->segment_variables[0][4].coefficient, -1.0);
   }
}

TEST(SlidingUnknowns, CombinationsOfEdges) {
   FaceFixture periodic(2, 8, CYCLIC_ROTATION, 0);
   FaceFixture anti(2, 8, CYCLIC_ROTATION, 1);
   FaceFixture mirrored(2, 8, CYCLIC_ROTATION_MIRROR, 0);
   FaceFixture exact(2, 8, CYCLIC_ROTATION, 0, 0, 0.0);
   const FaceFixture &f = periodic;
   struct Case {
      const char *name;
      Terms       got, want;
   };
   const Case cases[] = {
      {"parallel over one division", combination(f, 1, 2.0, 1, 3.0), {{f.P(1, 2), 1.0}}},
      {"parallel stored backwards", combination(f, 1, 3.0, 1, 2.0), {{f.P(1, 2), -1.0}}},
      {"parallel over half a division", combination(f, 1, 2.25, 1, 2.75), {{f.P(1, 2), 0.5}}},
      {"parallel over two divisions", combination(f, 1, 1.5, 1, 3.5),
       {{f.P(1, 1), 0.5}, {f.P(1, 2), 1.0}, {f.P(1, 3), 0.5}}},
      {"transverse between boundaries", combination(f, 0, 2.3, 1, 2.3),
       {{f.T(0, 2), 0.7}, {f.T(0, 3), 0.3}}},
      {"transverse run backwards", combination(f, 1, 2.3, 0, 2.3),
       {{f.T(0, 2), -0.7}, {f.T(0, 3), -0.3}}},
      {"transverse snapped up", combination(f, 0, 2.96, 1, 2.96), {{f.T(0, 3), 1.0}}},
      {"transverse snapped down", combination(f, 0, 2.04, 1, 2.04), {{f.T(0, 2), 1.0}}},
      {"transverse across the period's end", combination(f, 0, 7.5, 1, 7.5),
       {{f.T(0, 7), 0.5}, {f.T(0, 0), 0.5}}},
      {"second period, periodic", combination(f, 0, 2.3, 1, 2.3, 8.0),
       {{f.T(0, 2), 0.7}, {f.T(0, 3), 0.3}}},
      {"second period, anti-periodic", combination(anti, 0, 2.3, 1, 2.3, 8.0),
       {{anti.T(0, 2), -0.7}, {anti.T(0, 3), -0.3}}},
      {"second period, mirrored", combination(mirrored, 0, 2.3, 1, 2.3, 8.0),
       {{mirrored.T(1, 2), -0.7}, {mirrored.T(1, 3), -0.3}}},
      {"shifted below zero", combination(f, 0, 0.5, 1, 0.5, -1.0),
       {{f.T(0, 7), 0.5}, {f.T(0, 0), 0.5}}},
      {"anti-periodic, shifted below zero", combination(anti, 0, 0.5, 1, 0.5, -1.0),
       {{anti.T(0, 7), -0.5}, {anti.T(0, 0), 0.5}}},
      {"fitness 0 snaps within 4.9e-11", combination(exact, 0, 3.0 - 4e-11, 1, 3.0 - 4e-11),
       {{exact.T(0, 3), 1.0}}},
      {"fitness 0 does not snap at 1e-9", combination(exact, 0, 3.0 - 1e-9, 1, 3.0 - 1e-9),
       {{exact.T(0, 2), 1e-9}, {exact.T(0, 3), 1.0 - 1e-9}}},
      {"slant across a segment", combination(f, 0, 2.0, 1, 3.0),
       {{f.P(0, 2), 0.5}, {f.P(1, 2), 0.5}, {f.T(0, 2), 0.5}, {f.T(0, 3), 0.5}}},
   };
   for (const Case &c : cases) expect_terms(c.got, c.want, c.name);
}

// The weights a moving edge spreads over the grid add up to its extent: a
// parallel edge's to its length in divisions, a slant edge's across the
// segment to 1, wherever the edge lies (no snapping, FITNESS 0).
TEST(SlidingUnknowns, WeightsAddUpAtAnyShift) {
   FaceFixture f(2, 8, CYCLIC_ROTATION, 0, 0, 0.0);
   for (double d = -9.0; d <= 17.0; d += 0.37) {
      double along = 0.0, across = 0.0;
      for (const auto &kv : combination(f, 1, 1.2, 1, 2.9, d)) along += kv.second;
      EXPECT_NEAR(along, 1.7, 1e-9) << "parallel at shift " << d;
      for (const auto &kv : combination(f, 0, 1.2, 1, 2.9, d))
         if (kv.first >= f.T(0, 0)) across += kv.second;
      EXPECT_NEAR(across, 1.0, 1e-9) << "slant at shift " << d;
   }
}

// A rotor that the J x B force drives keeps, beside each moving edge's
// combination, the one of the step before: the first binding of a step
// makes the combination in force the previous one, a binding again within
// the step (the parts moved once more) keeps it. Other runs keep none.
TEST(SlidingUnknowns, HistoryOfTheMovingEdges) {
   for (int force_type : {J_B_FORCE, NODAL_FORCE}) {
      SCOPED_TRACE(force_type == J_B_FORCE ? "J x B" : "nodal force");
      FaceFixture f(2, 8, CYCLIC_ROTATION, 0);
      _MOTION motion = {};
      _MESHED_MODEL stator = {}, rotor = {};
      rotor.motion = &motion;
      _EDGE edges[2] = {};
      auto one_edge_list = [](_MESHED_MODEL *model, _EDGE *edge, int layer) {
         _SLIDING_EDGES *l =
             static_cast<_SLIDING_EDGES *>(CALLOC(1, sizeof(_SLIDING_EDGES), "sliding_edges"));
         l->model = model;
         l->no_edges = 1;
         l->edges = static_cast<_SLIDING_EDGE_POSITION *>(
             CALLOC(1, sizeof(_SLIDING_EDGE_POSITION), "sliding_edges->edges"));
         l->edges[0] = {edge, layer, layer, 0.0, 1.0, 0.0, 0.0};   // along the layer, 1 pitch
         return l;
      };
      f.face->fixed_edges = one_edge_list(&stator, &edges[0], 0);
      f.face->moving_edges = one_edge_list(&rotor, &edges[1], 1);
      _DYNAMIC_MOTION driven = {};
      driven.force_type = force_type;
      _DYNAMIC_MOTION *systems[1] = {&driven};
      dynamic_motions = systems;
      no_dynamic_motions = 1;
      calculation = CALCULATION{};
      calculation.TRANSIENT = 1;
      auto bind_at = [&](double d, bool new_step) {
         motion.x = d;
         set_potentials_to_edges_on_sliding_faces(&f.set, false, new_step, false);
      };
      auto terms_of = [](const _VARIABLE *v, int n) {
         Terms t;
         for (int k = 0; k < n; k++) t[v[k].unknown] += v[k].coefficient;
         return t;
      };
      const bool kept = force_type == J_B_FORCE;
      bind_at(0.0, false);
      const _POTENTIAL *p = edges[1].potential;
      expect_terms(terms_of(p->variables, p->no_variables), {{f.P(1, 0), 1.0}}, "start");
      EXPECT_EQ(p->no_earlier_variables, 0);
      bind_at(1.0, true);
      p = edges[1].potential;
      expect_terms(terms_of(p->variables, p->no_variables), {{f.P(1, 1), 1.0}}, "step 1");
      expect_terms(terms_of(p->earlier_variables, p->no_earlier_variables),
                   kept ? Terms{{f.P(1, 0), 1.0}} : Terms{}, "before step 1");
      bind_at(1.5, false);   // moved again within the step
      p = edges[1].potential;
      expect_terms(terms_of(p->variables, p->no_variables), {{f.P(1, 1), 0.5}, {f.P(1, 2), 0.5}},
                   "step 1 again");
      expect_terms(terms_of(p->earlier_variables, p->no_earlier_variables),
                   kept ? Terms{{f.P(1, 0), 1.0}} : Terms{}, "still before step 1");
      bind_at(2.0, true);
      p = edges[1].potential;
      expect_terms(terms_of(p->earlier_variables, p->no_earlier_variables),
                   kept ? Terms{{f.P(1, 1), 0.5}, {f.P(1, 2), 0.5}} : Terms{}, "before step 2");
      free_sliding_edge_variables_t_dot_solutions(&f.set);
      EXPECT_EQ(edges[1].potential, nullptr);
      EXPECT_EQ(f.face->moving_edges->variables0, nullptr);
      dynamic_motions = nullptr;
      no_dynamic_motions = 0;
      calculation = CALCULATION{};
   }
}
