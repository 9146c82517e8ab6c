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
