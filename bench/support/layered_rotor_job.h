// bench/support/layered_rotor_job.h
// The non-linear rotor job of the benchmarks, at any size: the saturating
// two-pole iron bar of the tests' rotor runs (tests/boundary/
// rotor_run_support.h, tests/boundary/test_non_linear_rotor_run.cpp), its
// iron conducting, in the stator's transverse field, rotor and stator
// meshes joined by the sliding face. The tests' meshes have two layers
// between the Bn0 planes; here the layers, the rings and the divisions
// around are free, so that the cells stay about as long as wide when the
// job grows to a few hundred thousand unknowns. The meshes, the curve and
// the deck are the tests' own, written by their generator.
//
// Three jobs of the same size and the same field:
//   TURNING        the rotor turns one pitch of the face a step;
//   HELD           the rotor stands still in the standing field;
//   FIELD_TURNING  the rotor stands still in a field that turns at the
//                  rotor's speed (two UNIF sources in quadrature): its iron
//                  and its conductors see what the turning rotor's see.
#ifndef ZENDREL_BENCH_SUPPORT_LAYERED_ROTOR_JOB_H
#define ZENDREL_BENCH_SUPPORT_LAYERED_ROTOR_JOB_H

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "../../tests/boundary/rotor_run_support.h"

namespace layered_rotor {

enum JOB_KIND { TURNING, HELD, FIELD_TURNING };

inline const char *job_kind_name(JOB_KIND kind) {
   return kind == TURNING ? "turning" : kind == HELD ? "held" : "field_turning";
}

struct SIZE {
   int around = 96;   // divisions around, of both meshes and of the face
   int radial = 2;    // every ring of the tests' meshes cut into this many
   int layers = 32;   // layers between the Bn0 planes
};

struct JOB {
   SIZE     size;
   JOB_KIND kind = TURNING;
   int      no_steps = 20;
   int      threads = 1;       // PARALLEL_NO
   double   pitches_a_step = 1.0;
   double   field = 0.6;       // T of the stator's UNIF source: drives the bar past the knee
   double   sigma = 1e5;       // S/m of the bar's iron
   int      renumbering = -1;  // RENUMBERING: the meshes' own order serves IC best
};

// The two-pole bar (iron, material 1, within |y| < a / 2, air up to the
// gap) and the stator, of the size's rings, divisions and layers.
inline std::string rotor_mesh(const SIZE &size) {
   return rotor_run::rotor_mesh(size.around, 0.0, true, size.radial, false, size.layers);
}

inline std::string stator_mesh(const SIZE &size) {
   return rotor_run::stator_mesh(size.around, size.radial, size.layers);
}

// The unknowns the job will have, about: an edge of every mesh's edge,
// no gauge; the bar's nodes add its potential.
inline long estimated_unknowns(const SIZE &s) {
   const long d = s.around, L = s.layers, rotor_rings = 9L * s.radial, stator_rings = 6L * s.radial;
   const long rotor_level = 1 + rotor_rings * d, stator_level = (stator_rings + 1) * d;
   const long rotor_edges = (L + 1) * 2 * rotor_rings * d + L * rotor_level;
   const long stator_edges = (L + 1) * (2 * stator_rings + 1) * d + L * stator_level;
   return rotor_edges + stator_edges;
}

// Replaces the one place `from` stands; a deck without it is a fault of
// this benchmark.
inline void replace_in_deck(std::string &text, const std::string &from, const std::string &to) {
   const size_t at = text.find(from);
   if (at == std::string::npos) {
      std::fprintf(stderr, "layered_rotor_job: the deck has no \"%s\"\n", from.c_str());
      std::exit(2);
   }
   text.replace(at, from.size(), to);
}

// The line after the card whose title starts with `title`.
inline void replace_line_after(std::string &text, const std::string &title,
                               const std::string &line) {
   replace_in_deck(text, title, title);
   const size_t at = text.find(title);
   const size_t from = text.find('\n', at) + 1, to = text.find('\n', from) + 1;
   text.replace(from, to - from, line + "\n");
}

// As the tests' decks print their numbers (six digits), or to the last bit.
inline std::string number(double v, int digits = 6) {
   std::ostringstream s;
   s.precision(digits);
   s << v;
   return s.str();
}

inline std::string control_input(const JOB &job) {
   rotor_run::RUN run;
   run.divisions = job.size.around;
   run.no_steps = job.no_steps;
   run.dt = job.pitches_a_step / job.size.around;   // at one turn a second
   run.speed_deg = job.kind == TURNING ? 360.0 : 0.0;
   run.sigma = job.sigma;
   run.renumbering = job.renumbering;
   run.post = 0;
   std::string s;
   if (job.kind == FIELD_TURNING) {
      run.speed_deg = 360.0;
      s = rotor_run::turning_field_control_input(run);
      replace_in_deck(s, "UNIF 0 " + number(rotor_run::B0) + " 0 2",
                      "UNIF 0 " + number(job.field) + " 0 2");
   } else {
      s = rotor_run::control_input(run);
   }
   replace_in_deck(s, "UNIF " + number(rotor_run::B0) + " 0 0 1",
                   "UNIF " + number(job.field) + " 0 0 1");
   replace_in_deck(s, "0 0 0 1 2 0 0 0\n", "0 0 0 1 2 1 0 0\n");
   // diagonal scaling and the line search, as a user of saturating iron sets them
   replace_line_after(s, "* TREE_GAUGE *", "-1 1 " + std::to_string(job.renumbering) + " 0 1 0");
   replace_line_after(s, "* NODE_ORDER *", "1 1 0 0 0 0 " + std::to_string(job.threads) + " 0");
   replace_line_after(s, "* ICCG_CONV *", "1.e-8 1.1 10.0 100 0 1.0 0 0 0");
   replace_line_after(s, "* NON_LINEAR_CONV *", "1.e-4 1.0 40 0 0 0 0 0");
   // the step to the last bit: one pitch a step lies on the face's grid
   replace_line_after(s, "* NO_STEPS *",
                      std::to_string(job.no_steps) + " 0 " + number(run.dt, 17) +
                          " 0 0 0 0 0 0 0");
   replace_line_after(s, "* MAT_ID * POTENTIAL *", "1 0 1 " + number(job.sigma) + " 1 0 0 0 0 0");
   replace_in_deck(s, "NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 0 0 0 0\n",
                   rotor_run::soft_iron_curve_card());
   return s;
}

}  // namespace layered_rotor

#endif
