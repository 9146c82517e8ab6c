// A block in air cut at x = 0 into halves whose faces there do not match,
// joined through the cut's own unknowns (QUAD_TRI 2), through the program.
// A uniform field's potential is linear: the even side's edges take it
// exactly as the cut's unknowns, and the other side's edges read them by
// linear interpolation, which is exact for it. So B is exact in every
// block element on both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>

#include "mesh/c_core_mesh.h"
#include "mesh/nonconformal_edges.h"
#include "mesh/sliding_faces.h"
#include "mesh/split_block_mesh.h"
#include "mesh/topology.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

struct CUT_RUN {
   int         divisions = 8;
   int         cells = 1;
   int         tree_gauge = 0;
   bool        next_to_block = false;
   bool        whole = false;   // the conforming reference: no cut, QUAD_TRI 0
   bool        two_jobs = false;   // one job numbers and makes the matrices, the next solves
   double      mu_r = 1.0;      // of the block
   std::string source = "UNIF 0.3 -0.2 1.0 0";
   double      core_scale = 0;   // not 0: the C-core at this scale instead of the block
   c_core::SETUP core = c_core::COIL;
};

std::string material_lines(const CUT_RUN &r) {
   std::ostringstream s;
   if (r.core_scale == 0) {
      s << "1 0 0 0 " << r.mu_r << " 0 0 0 0 0\n"
        << "2 1 0 0 1 0 0 0 0 0\n";
      return s.str();
   }
   s << c_core::IRON << " 0 0 0 " << r.mu_r << " 0 0 0 0 0\n"
     << c_core::REDUCED_AIR << " 1 0 0 1 0 0 0 0 0\n"
     << c_core::AIR << " 0 0 0 1 0 0 0 0 0\n";
   return s.str();
}

std::string cut_block(const CUT_RUN &r) {
   if (r.whole) return "";
   if (r.core_scale == 0) return split_block::cut_cards(r.divisions);
   return split_block::cut_cards(c_core::divisions(r.core_scale), 2 * c_core::BOX);
}

std::string cut_run_input(const CUT_RUN &r) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   cards.quad_tri = r.whole ? 0 : 2;
   cards.tree_gauge = r.tree_gauge;
   cards.div_iterations = 100000;
   cards.post_processing = 1;
   std::ostringstream s;
   s << static_run_leading_cards(cards)
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
     << cut_block(r) << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n"
     << (r.core_scale == 0 ? 2 : 3) << " 0 0\n"
     << "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << material_lines(r)
     << static_run_closing_cards(r.source == "coil" ? c_core::coil_cards()
                                                    : "COIL 1 1 1 0 0 1 0\n" + r.source + "\n");
   return s.str();
}

struct CUT_FIELD {
   std::vector<ELEMENT_B> elements;
   std::string            check;
   double                 energy = 0;   // J, of the block, or the core's total region
};

std::string mesh_text(const CUT_RUN &r) {
   if (r.core_scale != 0) return c_core::mesh_text(r.core_scale, r.whole, r.core);
   if (r.whole) return split_block::korva_text({split_block::whole(r.divisions, r.cells)});
   return split_block::korva_text(split_block::halves(r.divisions, r.cells, r.next_to_block));
}

// In a child: the model read back, the work file "nonconformal_edges" read
// as the numbering reads it, and its face block written anew to "copy".
struct WORK_FILE {
   std::string file, copy;   // as the run left it; its face block written anew
   std::vector<ChildResult> damaged;   // reading each of DAMAGES
};

// The model read back and the declared surface, as a job that numbers the
// unknowns has them.
void read_back_with_the_surface(const std::string &directory) {
   read_back_model(directory);
   apply_nonconformal_mesh = 2;
   static _CYCLIC own = {};
   own.type = CYCLIC_TRANSLATION;
   own.symmetricity = -1;
   _SLIDING_FACE *face = append_sliding_faces(&nonconformal_faces, 1);
   nonconformal_faces.nonconformal = 1;
   face->nonconformal = 1;
   face->cyclic = &own;
}

const struct {
   const char *what;
   long        cut;        // bytes taken off the end; -1 appends four
   const char *message;
} DAMAGES[] = {
    {"face block cut short", 20, "it ends early"},
    {"bytes after the face block", -1, "it goes on after its last section"},
};

// In children: the work file read as the numbering reads it and its face
// block written anew to "copy"; then the file damaged and read again.
WORK_FILE work_file_round_trip(const std::string &directory, std::string *failure) {
   const ChildResult child = run_in_child([&] {
      read_back_with_the_surface(directory);
      load_nonconformal_edges(edges);
      _FFILE *copy = ffile_create("copy", BINARY_FILE);
      ffile_open(copy, "w");
      output_sliding_surface(copy, global_model, &nonconformal_faces);
      ffile_close(copy);
   });
   if (child.status != 0) *failure = "round trip: " + child.err;
   WORK_FILE w = {read_whole_file(directory + "nonconformal_edges"),
                  read_whole_file(directory + "copy"), {}};
   for (const auto &d : DAMAGES) {
      std::string bytes = w.file;
      if (d.cut < 0) bytes += std::string(4, '\1');
      else bytes.resize(bytes.size() - (size_t)d.cut);
      write_whole_file(directory + "nonconformal_edges", bytes);
      w.damaged.push_back(run_in_child([&] {
         read_back_with_the_surface(directory);
         load_nonconformal_edges(edges);
      }));
   }
   return w;
}

// The job switches of the input set to (PRE_PROCESSING, MAKE_SYSTEM_MATRICES)
// and (SOLVE_EQUATION, POST_PROCESSING).
std::string with_jobs(std::string input, const char *making, const char *solving) {
   const std::string all = "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
                           "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n";
   const size_t at = input.find(all);
   if (at == std::string::npos) return input;
   return input.replace(at, all.size(),
                        std::string("* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n") + making +
                            "\n* SOLVE_EQUATION * POST_PROCESSING *\n" + solving + "\n");
}

// One job, or a job that builds the model and the matrices followed by one
// that reads them back, solves and post-processes.
std::string run_jobs(const CUT_RUN &r, const ScratchDirectory &dir) {
   const std::string input = cut_run_input(r);
   if (!r.two_jobs) {
      write_whole_file(dir.file("input"), input);
      return run_program(dir.path());
   }
   write_whole_file(dir.file("input"), with_jobs(input, "1 1", "0 0"));
   const std::string first = run_program(dir.path());
   if (!first.empty()) return "first job: " + first;
   write_whole_file(dir.file("input"), with_jobs(input, "0 0", "1 1"));
   return run_program(dir.path());
}

CUT_FIELD run_cut(const CUT_RUN &r, std::string *failure, WORK_FILE *work_file = nullptr) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), mesh_text(r));
   CUT_FIELD field;
   *failure = run_jobs(r, dir);
   field.check = read_whole_file(dir.file("check"));
   if (work_file != nullptr && failure->empty()) *work_file = work_file_round_trip(dir.path(), failure);
   if (!failure->empty()) return field;
   const std::string json = read_whole_file(dir.file("output.json"));
   for (const int id : r.core_scale == 0 ? std::vector<int>{1} : std::vector<int>{c_core::IRON, c_core::AIR}) {
      const std::vector<double> energy = json_values(json, "MAGNETIC_ENERGY", "ENERGY", std::to_string(id));
      if (!energy.empty()) field.energy += energy[0];
   }
   field.elements = total_region_B(dir.path(), failure, 0, 1, r.core_scale == 0 ? 2 : 3);
   return field;
}

double distance(const std::array<double, 3> &a, const std::array<double, 3> &b) {
   return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// 8 block hexahedra on the even side, 14 on the other; the tree gauge may
// keep the cut's edges or leave the system without one.
TEST(NonconformalSurfaceRun, UniformFieldIsExactOnBothSidesOfTheCut) {
   const std::array<double, 3> B0 = {0.3, -0.2, 1.0};
   for (const int tree_gauge : {0, -1}) {
      SCOPED_TRACE("TREE_GAUGE " + std::to_string(tree_gauge));
      CUT_RUN r;
      r.tree_gauge = tree_gauge;
      std::string failure;
      const CUT_FIELD f = run_cut(r, &failure);
      ASSERT_EQ(failure, "") << f.check.substr(f.check.size() > 3000 ? f.check.size() - 3000 : 0);
      ASSERT_EQ(f.elements.size(), 22u);
      int left = 0, right = 0;
      for (const ELEMENT_B &e : f.elements) {
         (e.centre[0] < 0 ? left : right)++;
         EXPECT_LT(distance(e.B, B0), 1e-8 * std::abs(B0[2]))
             << "at " << e.centre[0] << " " << e.centre[1] << " " << e.centre[2];
      }
      EXPECT_EQ(left, 8);
      EXPECT_EQ(right, 14);
   }
}

// The second job reads the numbering back and has to find again the cut's
// unknowns that no edge uses (they keep a unit diagonal): it solves to the
// exact field, with the one job's energy and element fields.
TEST(NonconformalSurfaceRun, SolveJobAfterTheMatrixJobMatchesOneJob) {
   const std::array<double, 3> B0 = {0.3, -0.2, 1.0};
   CUT_RUN one;
   CUT_RUN two = one;
   two.two_jobs = true;
   std::string failure;
   const CUT_FIELD a = run_cut(one, &failure);
   ASSERT_EQ(failure, "");
   const CUT_FIELD b = run_cut(two, &failure);
   ASSERT_EQ(failure, "") << b.check.substr(b.check.size() > 3000 ? b.check.size() - 3000 : 0);
   EXPECT_NE(b.check.find("set disconnect variables in matrix ="), std::string::npos)
       << "the cut's unused unknowns are found again";
   ASSERT_GT(a.energy, 0.0);
   EXPECT_LT(std::abs(b.energy - a.energy), 1e-10 * a.energy);
   ASSERT_EQ(b.elements.size(), a.elements.size());
   for (size_t k = 0; k < b.elements.size(); k++) {
      EXPECT_LT(distance(b.elements[k].B, B0), 1e-8 * std::abs(B0[2]));
      EXPECT_LT(distance(b.elements[k].B, a.elements[k].B), 1e-10 * std::abs(B0[2]));
   }
}

std::array<double, 3> mean_B(const CUT_FIELD &f) {
   std::array<double, 3> sum = {0, 0, 0};
   for (const ELEMENT_B &e : f.elements)
      for (int i = 0; i < 3; i++) sum[(size_t)i] += e.B[(size_t)i] / (double)f.elements.size();
   return sum;
}

// An iron block (mu_r 1000) across the cut in a field normal to it: the
// flux crosses the cut. Against the conforming run on the finer side's
// planes, the block's mean B holds within 2 % and its energy within 1 %.
TEST(NonconformalSurfaceRun, IronBlockFollowsTheConformingRun) {
   CUT_RUN cut;
   cut.mu_r = 1000.0;
   cut.source = "UNIF 1.0 0.2 0.1 0";
   CUT_RUN whole = cut;
   whole.whole = true;
   std::string failure;
   const CUT_FIELD c = run_cut(cut, &failure);
   ASSERT_EQ(failure, "");
   const CUT_FIELD w = run_cut(whole, &failure);
   ASSERT_EQ(failure, "");
   ASSERT_GT(w.energy, 0.0);
   const std::array<double, 3> Bc = mean_B(c), Bw = mean_B(w);
   EXPECT_LT(distance(Bc, Bw), 0.02 * std::hypot(Bw[0], Bw[1], Bw[2]));
   EXPECT_LT(std::abs(c.energy - w.energy), 0.01 * w.energy);
   EXPECT_GT(Bw[0], 2.0) << "the iron gathers the flux";
}

int32_t int_at(const std::string &bytes, size_t at) {
   int32_t v = 0;
   if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
   return v;
}

// The work file holds the mesh's relation count (none here), then the face
// block: one face of 4 segments and 8 divisions with the free edges of both
// halves in one list; read as the numbering reads it and written anew, the
// block comes out bit for bit. Cut short, or with bytes after it, the file
// is damaged.
TEST(NonconformalSurfaceRun, WorkFileHoldsTheFaceBlockAfterTheRelations) {
   CUT_RUN r;
   std::string failure;
   WORK_FILE w;
   run_cut(r, &failure, &w);
   ASSERT_EQ(failure, "");
   const std::string &file = w.file, &copy = w.copy;
   ASSERT_EQ(file.size(), copy.size() + 4);
   EXPECT_EQ(int_at(file, 0), 0) << "no quadrilateral lies on triangles";
   EXPECT_EQ(int_at(file, 4), 1) << "one face";
   EXPECT_EQ(int_at(file, 8), 4) << "segments of the base line";
   EXPECT_EQ(int_at(file, 12), 8) << "divisions";
   const int free_edges = int_at(file, 8 + 48);
   EXPECT_EQ(free_edges, 52 + 94) << "the free edges of both halves on the cut";
   EXPECT_EQ(int_at(file, 8 + 48 + 4), 0) << "the mesh of the list";
   EXPECT_EQ(file.size(), 4u + 4 + 48 + 8 + 32u * (size_t)free_edges + 4)
       << "one list and an empty one";
   EXPECT_TRUE(file.substr(4) == copy) << "the face block read back and written again differs";
   ASSERT_EQ(w.damaged.size(), std::size(DAMAGES));
   for (size_t k = 0; k < w.damaged.size(); k++) {
      SCOPED_TRACE(DAMAGES[k].what);
      EXPECT_EQ(w.damaged[k].status, 1);
      EXPECT_NE(w.damaged[k].err.find(std::string("****  file nonconformal_edges is damaged (") +
                                      DAMAGES[k].message + "). Job stops. ****"),
                std::string::npos)
          << w.damaged[k].err;
   }
}

// Next to the block the other side's air edges would be read from the
// block's surface edges, which carry the total potential: the run stops
// and names the face and the edge.
TEST(NonconformalSurfaceRun, AirEdgeReadFromTheBlockSurfaceStops) {
   CUT_RUN r;
   r.next_to_block = true;
   std::string failure;
   run_cut(r, &failure);
   EXPECT_NE(failure.find("status "), std::string::npos) << failure;
   EXPECT_NE(failure.find("*** non-conformal face 1: edge "), std::string::npos) << failure;
   EXPECT_NE(failure.find(" of a reduced region is read from the interface of a total region. Job "
                          "stops.\n"),
             std::string::npos)
       << failure;
}

// The planes of the right half along y that are none of the left half's.
int planes_off_the_left_half(double scale, c_core::SETUP setup) {
   const std::vector<split_block::HALF> p = c_core::parts(scale, false, setup);
   int off = 0;
   for (const double y : p[1].y)
      off += std::none_of(p[0].y.begin(), p[0].y.end(),
                          [y](double l) { return std::fabs(l - y) < 1e-12; });
   return off;
}

// The C-core cut where the right half's planes miss the left half's, in a
// uniform field without a component along the cut's divisions (y): the
// right half's edges read the linear potential exactly from the cut's
// unknowns, and the integrals of the left half's cut functions survive the
// reading, so the core (mu_r 1, total potential) holds B exactly on both
// sides. (A component along y would not: read at the right half's planes,
// the left half's hat functions across the divisions lose part of their
// integral, which acts as a current sheet on the cut.)
TEST(NonconformalSurfaceRun, CCoreHoldsAUniformFieldAcrossPlanesThatMiss) {
   const std::array<double, 3> B0 = {0.3, 0.0, 1.0};
   ASSERT_GE(planes_off_the_left_half(2, c_core::PATCH), 8);
   CUT_RUN r;
   r.core_scale = 2;
   r.core = c_core::PATCH;
   r.source = "UNIF 0.3 0 1.0 0";
   std::string failure;
   const CUT_FIELD f = run_cut(r, &failure);
   ASSERT_EQ(failure, "") << f.check.substr(f.check.size() > 3000 ? f.check.size() - 3000 : 0);
   EXPECT_NE(f.check.find("*** ICCG converges ***"), std::string::npos);
   int left = 0, right = 0;
   for (const ELEMENT_B &e : f.elements) {
      (e.centre[0] < 0 ? left : right)++;
      EXPECT_LT(distance(e.B, B0), 1e-8 * std::abs(B0[2]))
          << "at " << e.centre[0] << " " << e.centre[1] << " " << e.centre[2];
   }
   EXPECT_EQ(left, 384) << "the left half's core";
   EXPECT_EQ(right, 480) << "the right half's core";
}

struct CORE_RESULT {
   double energy = 0, gap_B = 0;
};

// The energy of the total region and the mean B_y of the gap's elements.
CORE_RESULT core_run(double scale, bool whole, std::string *failure) {
   CUT_RUN r;
   r.core_scale = scale;
   r.whole = whole;
   r.mu_r = 1000;
   r.source = "coil";
   const CUT_FIELD f = run_cut(r, failure);
   CORE_RESULT c;
   c.energy = f.energy;
   int n = 0;
   for (const ELEMENT_B &e : f.elements)
      if (c_core::in_gap(e.centre[0], e.centre[1], e.centre[2])) c.gap_B += e.B[1], n++;
   if (n > 0) c.gap_B /= n;
   if (failure->empty() && f.check.find("*** ICCG converges ***") == std::string::npos)
      *failure = "the solver did not converge";
   return c;
}

// The C-core of mu_r 1000 with its 10 mm gap, driven by 1000 A-turns, cut
// into halves that do not match, against the conforming core on the right
// half's planes: the gap's B within 2 % and the energy within 1 %, at
// 13.3 mm steps and at half of them; halving the steps of both halves cuts
// the energy difference at least 1.8 times. The gap's B also meets the
// magnetic circuit, mu0 N I / (gap + iron path / mu_r), within 5 % (the
// fringing lowers it a little).
TEST(NonconformalSurfaceRun, CCoreCoilFollowsTheConformingCore) {
   const double circuit = 1.2566370614359173e-6 * c_core::AMPERE_TURNS / (0.01 + 0.47 / 1000);
   ASSERT_GE(planes_off_the_left_half(1.5, c_core::COIL), 10);
   double difference[2] = {};
   for (const int k : {0, 1}) {
      const double scale = 1.5 * (k + 1);
      SCOPED_TRACE("scale " + std::to_string(scale));
      std::string failure;
      const CORE_RESULT cut = core_run(scale, false, &failure);
      ASSERT_EQ(failure, "");
      const CORE_RESULT whole = core_run(scale, true, &failure);
      ASSERT_EQ(failure, "");
      ASSERT_GT(whole.energy, 0.0);
      EXPECT_LT(std::abs(cut.gap_B - whole.gap_B), 0.02 * whole.gap_B);
      EXPECT_LT(std::abs(cut.gap_B - circuit), 0.05 * circuit);
      difference[k] = std::abs(cut.energy - whole.energy);
      EXPECT_LT(difference[k], 0.01 * whole.energy);
   }
   EXPECT_GE(difference[0], 1.8 * difference[1]);
}

}  // namespace
