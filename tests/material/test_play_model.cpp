// The play-model iron against closed forms. Model 1 of the fixture has a
// zero-width hysteron with y = 100 x and one of width 1 T (range +-1 T) with
// y = 400 x, both linear, so H = 100 B + 400 p with p the play state:
// - first rise: H = 100 B + 400 max(0, B - 1);
// - alternating B = Bm sin wt: a parallelogram of area 4 c zeta (Bm - zeta);
// - rotating |B| = Bm: the state lags at radius rho = sqrt(Bm^2 - zeta^2)
//   and the loop integral is 2 pi c zeta rho.
// The state trails the input, so with c > 0 the loops run against the
// dissipating sense and the integral of H dB is the negative of these
// areas, as the model's own loss estimates (-4 zeta f, -2 pi zeta f) say.
// Then the shape-file reader: what it makes, and every way a file is refused.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "material/play_hysteresis.h"
#include "material/play_model.h"
#include "material/play_model_material.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/ZDLIO.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {

const double NU0 = 100.0, C = 400.0, ZETA = 1.0;
const double PI = 3.141592653589793;

const char *const MODEL_1 =
    "1\n"
    "* IO_v Bs Hs N general br angles sym\n"
    "1 2 1000 2 0 0 0 0\n"
    "-2 -200\n0 0\n2 200\n"
    "-1 -400\n1 400\n"
    "0\n"
    "0 0\n";

// A three-dimensional model with two data angles, a loss table and two
// anisotropic curves: every section of the simple format.
const char *const MODEL_7 =
    "7 3\n"
    "1 2 1000 2 0 0 2 1\n"
    "0 90\n"
    "-2 -200 -400\n0 0 0\n2 200 400\n"
    "-1 -400 -200\n1 400 200\n"
    "2\n1.2 1000\n1.5 2000\n"
    "2 2\n0\n0 1 1\n2 1 1\n180\n0 1 1\n2 1 1\n";

// Reads text as the "shape" file of a scratch run directory.
void read_shape(const std::string &text) {
   ScratchDirectory dir;
   write_whole_file(dir.file("shape"), text);
   run_directory = dir.path().c_str();
   readShapeFile();
   run_directory = "";
}

// One element of play-model iron in the global frame, with its main and
// post records.
struct PLAY_IRON {
   PlayModel2DParameter q = {};
   _MagneticProperty    property = {};
   _MAT_PROPERTY        material = {};
   std::vector<_V_ELEMENT> elements;
   explicit PLAY_IRON(int n = 1, double db_cal = 0.001) : elements((size_t)n) {
      q.coordinate = &GLOBAL_COORD;
      q.MU_z = 1000 * mu0;
      q.DB_CAL = db_cal;
      q.PLAY_ID = 1;
      q.DB_FACTOR = 1.0;
      property.type = MAGNETIC_PLAY_MODEL;
      property.parameter = &q;
      property.H_and_dHdB = playModelH_and_dHdB;
      property.H_and_energy = playModelH_and_energy;
      material.magnetic_property = &property;
      for (_V_ELEMENT &e : elements) e.material = &material;
      setPlayModelmemory(n, elements.data());
      initializePlayModelmemoryPost(n, elements.data());
   }
   ~PLAY_IRON() {
      freePlayModelmemory();
      freePlayModelmemoryPost();
   }
   // One renewing evaluation, as the first assembly of a step.
   void step(const double *B, double *H, double (*D)[3] = nullptr, int element = 0) {
      double scratch[3][3];
      resetPlayModelmemory();
      setPlayModelrenewal(1);
      playModelH_and_dHdB(B, &elements[(size_t)element], 0, 0, 0, H, D != nullptr ? D : scratch);
      setPlayModelrenewal(0);
   }
   double energy_step(const double *B, double *H) {
      double w1 = 0.0, w2 = 0.0;
      resetPlayModelmemoryPost();
      playModelH_and_energy(B, &elements[0], 0, 0, 0, H, &w1, &w2);
      return w2;
   }
};

class PlayModelLaw : public ::testing::Test {
 protected:
   void SetUp() override {
      saved_threads = numthreads;
      numthreads = 8;
      read_shape(MODEL_1);
      PlayModelConvFlag = -1;
      use_mat_property_at_gauss_points = 0;
   }
   void TearDown() override {
      free_play_models();
      numthreads = saved_threads;
      PlayModelConvFlag = 0;
   }
   int saved_threads = 1;
};

double trapezoid(const std::vector<double> &B, const std::vector<double> &H) {
   double area = 0.0;
   for (size_t k = 1; k < B.size(); k++) area += 0.5 * (H[k] + H[k - 1]) * (B[k] - B[k - 1]);
   return area;
}

}  // namespace

TEST_F(PlayModelLaw, FirstRiseFollowsTheClosedForm) {
   PLAY_IRON iron;
   for (int k = 1; k <= 1500; k++) {
      const double B[3] = {0.001 * k, 0.0, 0.0};
      double       H[3];
      iron.step(B, H);
      const double expected = NU0 * B[0] + C * std::max(0.0, B[0] - ZETA);
      ASSERT_NEAR(H[0], expected, 1e-12 * expected) << "B = " << B[0];
      ASSERT_EQ(H[1], 0.0);
   }
   EXPECT_NEAR(play_model_records(false)[0].states[2], 0.5, 1e-12);   // hysteron 1 at B - zeta
}

TEST_F(PlayModelLaw, AlternatingLoopIsTheParallelogram) {
   PLAY_IRON    iron;
   const double Bm = 1.5, exact = -4 * C * ZETA * (Bm - ZETA);   // -800 J/m^3
   const int    K = 400;
   std::vector<double> B, H;
   double              energy_at_start = 0.0, energy = 0.0;
   for (int k = 0; k <= 3 * K; k++) {
      const double b[3] = {Bm * std::sin(2 * PI * k / K), 0.0, 0.0};
      double       h[3], h_post[3];
      iron.step(b, h);
      energy = iron.energy_step(b, h_post);
      if (k == 2 * K) energy_at_start = energy;
      if (k >= 2 * K) {
         B.push_back(b[0]);
         H.push_back(h[0]);
         EXPECT_NEAR(h_post[0], h[0], 1e-9 * std::fabs(h[0]) + 1e-9);
      }
   }
   EXPECT_NEAR(trapezoid(B, H), exact, 0.005 * -exact);
   EXPECT_NEAR(energy - energy_at_start, exact, 0.005 * -exact);
   EXPECT_NEAR(find_play_model(1)->calculateAltLoss(0, Bm), exact, 1e-9);
}

TEST_F(PlayModelLaw, RotatingLoopLagsAtRho) {
   PLAY_IRON    iron;
   const double Bm = 1.2, rho = std::sqrt(Bm * Bm - ZETA * ZETA);
   const double exact = -2 * PI * C * ZETA * rho;   // -1667 J/m^3
   for (int k = 1; k <= 120; k++) {
      const double b[3] = {0.01 * k, 0.0, 0.0};
      double       h[3];
      iron.step(b, h);
   }
   const int K = 400;
   double    area = 0.0, previous_B[2] = {Bm, 0.0}, previous_H[2] = {0.0, 0.0};
   for (int k = 0; k <= 3 * K; k++) {
      const double b[3] = {Bm * std::cos(2 * PI * k / K), Bm * std::sin(2 * PI * k / K), 0.0};
      double       h[3];
      iron.step(b, h);
      if (k > 2 * K)
         for (int c = 0; c < 2; c++) area += 0.5 * (h[c] + previous_H[c]) * (b[c] - previous_B[c]);
      previous_B[0] = b[0], previous_B[1] = b[1], previous_H[0] = h[0], previous_H[1] = h[1];
   }
   EXPECT_NEAR(area, exact, 0.01 * -exact);
   EXPECT_NEAR(find_play_model(1)->calculateRotLoss(0, Bm), exact, 1e-9);
   const double *p = play_model_records(false)[0].states + 2;
   EXPECT_NEAR(std::hypot(p[0], p[1]), rho, 1e-3);
}

// The tangent of a dragged state is the derivative of H one sub-step on;
// the material hands it on symmetric.
TEST_F(PlayModelLaw, TangentIsTheDerivativeOneSubStepOn) {
   PLAY_IRON iron;
   double    H[3], D[3][3];
   for (int k = 1; k <= 100; k++) {
      const double b[3] = {0.012 * k, 0.004 * k, 0.0};
      iron.step(b, H);
   }
   BaseModel *model = find_play_model(1);
   const PlayModelMemory &r = play_model_records(false)[0];
   const double step[2] = {0.0007, 0.0009};
   double       X[3] = {r.B[0] + step[0], r.B[1] + step[1], 0.0}, F[3] = {0, 0, 0};
   double       T[3][3] = {};
   model->setHysterons(0, r.states);
   model->updateDerivative(0, X, F, T);
   const double eps = 1e-7;
   for (int j = 0; j < 2; j++) {
      double Fp[3], Fm[3], Xp[3] = {X[0], X[1], 0}, Xm[3] = {X[0], X[1], 0};
      Xp[j] += eps, Xm[j] -= eps;
      model->setHysterons(0, r.states);
      model->update(0, Xp, Fp);
      model->setHysterons(0, r.states);
      model->update(0, Xm, Fm);
      for (int i = 0; i < 2; i++) EXPECT_NEAR(T[i][j], (Fp[i] - Fm[i]) / (2 * eps), 1e-6 * (NU0 + C));
   }
   EXPECT_GT(std::fabs(T[0][1]), 1.0);   // the dragged hysteron couples the axes
   const int saved = matrix_asymmetry;
   matrix_asymmetry = 0;
   const double b[3] = {r.B[0] + 0.01, r.B[1] + 0.02, 0.3};
   resetPlayModelmemory();
   playModelH_and_dHdB(b, &iron.elements[0], 0, 0, 0, H, D);
   matrix_asymmetry = saved;
   EXPECT_EQ(D[0][1], D[1][0]);
   EXPECT_NEAR(D[2][2], 1.0 / (1000 * mu0), 1e-6);
   EXPECT_EQ(D[0][2], 0.0);
   EXPECT_NEAR(H[2], 0.3 / (1000 * mu0), 1e-6);
}

// A model's field and tangent at rest are those of its demagnetized state
// evaluated at B = 0, whatever the thread evaluated before, and follow a
// change to the model's tables.
TEST(PlayModelRest, RestResponseIsTheDemagnetizedEvaluation) {
   const int saved_threads = numthreads;
   numthreads = 2;
   for (const char *text : {MODEL_1, MODEL_7}) {
      read_shape(text);
      BaseModel *model = playModels;
      const int  d = model->getDimension();
      const auto direct = [&](double *F, double (*D)[3]) {
         const std::vector<double> zeros((size_t)model->getNumberOfHysterons() * d, 0.0);
         double                    X[3] = {0, 0, 0};
         model->setHysterons(1, zeros.data());
         model->calculateF(1, X, F);
         model->updateDerivative(1, X, F, D);
      };
      for (int change = 0; change < 2; change++) {
         if (change == 1)
            for (int a = 0; a < model->getNumberOfAngles(); a++)
               for (int j = 0; j < model->hysteron(0).numberOfPoints; j++) model->hysteron(0).row(a, j)[2] *= 3.0;
         double F[3] = {0, 0, 0}, D[3][3] = {}, Fr[3] = {0, 0, 0}, Dr[3][3] = {};
         direct(F, D);
         // The thread moved away from rest first: the answer must not see it.
         double X[3] = {0.7, -0.4, 0.2}, Fx[3], Dx[3][3];
         model->updateWithDerivative(0, X, Fx, Dx);
         model->restResponse(0, Fr, Dr);
         for (int a = 0; a < d; a++) {
            EXPECT_EQ(Fr[a], F[a]) << text;
            for (int c = 0; c < d; c++) EXPECT_EQ(Dr[a][c], D[a][c]) << text << change;
         }
         EXPECT_NEAR(Dr[0][0], (change == 1 ? 3.0 : 1.0) * NU0, 1e-9 * NU0) << text;
      }
      free_play_models();
   }
   numthreads = saved_threads;
}

TEST_F(PlayModelLaw, SubStepCounts) {
   PlayModel2DParameter q = {};
   q.DB_CAL = 0.1;
   q.DB_FACTOR = -4;
   EXPECT_EQ(play_model_sub_steps(&q, 0.25), 4);
   q.DB_FACTOR = -0.5;   // no count below one
   EXPECT_EQ(play_model_sub_steps(&q, 0.25), 1);
   q.DB_FACTOR = 1.0;
   EXPECT_EQ(play_model_sub_steps(&q, 0.25), 3);
   EXPECT_EQ(play_model_sub_steps(&q, 0.0), 1);
   q.DB_CAL = 0.01, q.DB_FACTOR = 5;
   PlayModelConvFlag = 0;   // the coarse phase
   EXPECT_EQ(play_model_sub_steps(&q, 0.12), 3);
   PlayModelConvFlag = 1;
   EXPECT_EQ(play_model_sub_steps(&q, 0.12), 13);
}

// Each thread walks its own block of elements with its own workspace: the
// states after a renewing pass are the same bits for 1, 3 and 8 threads.
TEST_F(PlayModelLaw, ThreadsAgree) {
   const int           n = 24;
   std::vector<double> first;
   for (int threads : {1, 3, 8}) {
      PLAY_IRON iron(n, 0.01);
      for (int pass = 1; pass <= 30; pass++) {
         resetPlayModelmemory();
         setPlayModelrenewal(1);
#pragma omp parallel for num_threads(threads) schedule(static)
         for (int e = 0; e < n; e++) {
            const double b[3] = {0.05 * pass * std::cos(0.3 * e), 0.05 * pass * std::sin(0.3 * e) - 0.002 * e * pass, 0};
            double       H[3], D[3][3];
            playModelH_and_dHdB(b, &iron.elements[(size_t)e], 0, 0, 0, H, D);
         }
         setPlayModelrenewal(0);
      }
      std::vector<double> states;
      for (int r = 0; r < n; r++)
         for (int k = 0; k < 4; k++) states.push_back(play_model_records(false)[r].states[k]);
      if (first.empty()) first = states;
      for (size_t k = 0; k < states.size(); k++) ASSERT_NEAR(states[k], first[k], 1e-12) << threads;
   }
}


namespace {
// Seven planar hysterons of width i Bs / 7 (Bs = 2 T) with curved tables,
// y = (50 + 10 i) x + 20 x^3: the slopes differ from segment to segment.
std::string seven_curved_hysterons() {
   const int    N = 7;
   const double Bs = 2.0, w = Bs / N;
   std::string  text = "1\n1 2 1000 7 0 0 0 0\n";
   char         line[96];
   for (int i = 0; i < N; i++)
      for (int j = 0; j <= N - i; j++) {
         const double x = -(Bs - i * w) + 2 * w * j;
         snprintf(line, sizeof line, "%.17g %.17g\n", x, (50.0 + 10.0 * i) * x + 20.0 * x * x * x);
         text += line;
      }
   return text + "0\n0 0\n";
}
}  // namespace

// The sub-steps and the last input move and evaluate several hysterons at a
// time where the processor allows; the walk must give, bit for bit, what one
// update per sub-step and the tangent one sub-step on give. The path rises,
// turns, runs past saturation, circles, and comes back near zero, where the
// states are shorter than half a table step.
TEST(PlayModelSteps, AlongAgreesWithOneUpdatePerSubStep) {
   const int saved_threads = numthreads;
   numthreads = 2;
   read_shape(seven_curved_hysterons());
   BaseModel *model = playModels;
   ASSERT_EQ(model->getNumberOfHysterons(), 7);
   std::vector<std::vector<double>> corners = {{0.3, 0.1},  {1.2, 0.5},   {2.5, 0.3},   {-0.2, -0.1},
                                               {0.02, 0.01}, {-2.4, 1.9}, {0.001, -0.002}};
   for (int k = 0; k <= 12; k++)
      corners.insert(corners.end() - 2, {1.5 * std::cos(0.5 * k), 1.5 * std::sin(0.5 * k)});
   std::vector<double> states(14, 0.0), single(14);
   double              from[2] = {0.0, 0.0};
   int                 moved = 0;
   for (const std::vector<double> &to : corners) {
      const int    count = 3;
      const double step[3] = {(to[0] - from[0]) / count, (to[1] - from[1]) / count, 0.0};
      double       X[3] = {from[0], from[1], 0.0}, F[3] = {0, 0, 0}, D[3][3] = {};
      model->setHysterons(0, states.data());
      model->updateAlong(0, X, step, count, F, D);
      double x[3] = {from[0], from[1], 0.0}, Fs[3] = {0, 0, 0}, Ds[3][3] = {};
      model->setHysterons(1, states.data());
      for (int k = 0; k < count; k++) {
         for (int a = 0; a < 2; a++) x[a] += step[a];
         model->update(1, x, Fs);
      }
      double next[3] = {x[0] + step[0], x[1] + step[1], 0.0};
      model->updateDerivative(1, next, Fs, Ds);
      model->getHysterons(0, states.data());
      model->getHysterons(1, single.data());
      for (size_t k = 0; k < states.size(); k++) EXPECT_EQ(states[k], single[k]) << to[0] << " " << k;
      for (int a = 0; a < 2; a++) {
         EXPECT_EQ(X[a], x[a]);
         EXPECT_EQ(F[a], Fs[a]) << to[0];
         for (int c = 0; c < 2; c++) EXPECT_EQ(D[a][c], Ds[a][c]) << to[0] << " " << a << c;
      }
      moved += D[0][1] != 0.0;
      from[0] = to[0], from[1] = to[1];
   }
   EXPECT_GT(moved, 10);   // the walk drags hysterons sideways, not only along the axes
   free_play_models();
   numthreads = saved_threads;
}


// "playmodel_solutions": a post set read back holds the main set's B,
// energies and states bit for bit and keeps its own H; a file of another
// mesh stops the run.
TEST_F(PlayModelLaw, StoredStatesReadBackIntoThePostSet) {
   ScratchDirectory dir;
   run_directory = dir.path().c_str();
   {
      PLAY_IRON iron(3);
      for (int k = 1; k <= 3; k++) {
         const double b[3] = {0.4 * k, -0.1 * k, 0.05};
         restart_play_model_walk();
         for (int e = 0; e < 3; e++) play_model_store_point(false, &iron.elements[(size_t)e], 0, 0, 0, b);
      }
      _FFILE *file = playmodel_solutions_file();
      ffile_open(file, "w");
      file_solutions_write_playModels(file, 7);
      ffile_close(file);
      for (int r = 0; r < 3; r++) play_model_records(true)[r].H[0] = 5.0;
      ffile_open(file, "r");
      EXPECT_EQ(file_solutions_read_playModels2(file), 1);
      ffile_close(file);
      for (int r = 0; r < 3; r++) {
         const PlayModelMemory &main = play_model_records(false)[r], &post = play_model_records(true)[r];
         for (int c = 0; c < 3; c++) EXPECT_EQ(post.B[c], main.B[c]);
         for (int k = 0; k < 4; k++) EXPECT_EQ(post.states[k], main.states[k]);
         EXPECT_EQ(post.energy, main.energy);
         EXPECT_EQ(post.coenergy, main.coenergy);
         EXPECT_NE(post.energy, 0.0);
         EXPECT_EQ(post.H[0], 5.0);
      }
      EXPECT_EQ(read_whole_file(dir.file("playmodel_solutions")).size(),
                8 + 3 * (8 + 8 * (3 + 2 + 2 + 4)));
   }
   const std::string whole = read_whole_file(dir.file("playmodel_solutions"));
   for (const std::string &damaged : {whole.substr(0, whole.size() - 4), whole}) {
      const ChildResult child = run_in_child([&] {
         write_whole_file(dir.file("playmodel_solutions"), damaged);
         PLAY_IRON iron(damaged.size() == whole.size() ? 2 : 3);   // fewer records, or a short file
         _FFILE   *file = playmodel_solutions_file();
         ffile_open(file, "r");
         file_solutions_read_playModels2(file);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("**** File playmodel_solutions does not match the mesh (record "),
                std::string::npos)
          << child.err;
   }
   run_directory = "";
}

// ---- the shape file ---------------------------------------------------------------------

TEST(PlayModelShapeFile, TwoModelsAndTheirSections) {
   const int saved = numthreads;
   numthreads = 2;
   const ChildResult child = run_in_child([] {
      ScratchDirectory dir;
      run_directory = dir.path().c_str();
      open_files();
      ZDLIO::setCheckFile(check_stream());
      write_whole_file(dir.file("shape"), std::string(MODEL_1) + "* the next model\n" + MODEL_7 + "-1\nnot read\n");
      readShapeFile();
      ffile_close(ffile_check);
      ZDLIO::setCheckFile(nullptr);
      const std::string check = read_whole_file(dir.file("check"));
      BaseModel *seven = find_play_model(7);
      printf("%d %d %d %d %d\n", find_play_model(1)->getDimension(), seven->getDimension(),
             seven->getNumberOfAngles(), (int)seven->getIsVectorIdentified(),
             (int)(check.find("* PlayModel_ID * dimension*\n1   2\n") != std::string::npos &&
                   check.find("* PlayModel_ID * dimension*\n7   3\n") != std::string::npos));
      // Below the width of hysteron 1 only the zero-width one answers: along
      // 0 degrees its first table (100 x), along 90 its second (200 x), and
      // halfway the mean of the two.
      const double half = 0.5 / std::sqrt(2.0);
      double       X0[3] = {0.5, 0.0, 0.0}, X90[3] = {0.0, 0.5, 0.0}, X45[3] = {half, half, 0.0};
      double       F0[3], F90[3], F45[3];
      seven->update(0, X0, F0);
      seven->update(0, X90, F90);
      seven->update(0, X45, F45);
      printf("%.12g %.12g %.12g\n", F0[0], F90[1], std::hypot(F45[0], F45[1]));
      free_play_models();
   });
   numthreads = saved;
   EXPECT_EQ(child.status, 0) << child.err;
   EXPECT_EQ(child.out.substr(0, child.out.find('\n')), "2 3 2 1 1");
   EXPECT_NE(child.out.find("\n50 100 75\n"), std::string::npos) << child.out;
}

namespace {
struct SHAPE_CASE {
   const char *name;
   std::string text;   // "" : no file at all
   std::string message;
};
}  // namespace

TEST(PlayModelShapeFile, RefusedFiles) {
   const std::string card = " in file shape\n Job stops.\n";
   const std::string missing_id = "  Error : PlayModel ID doesn't exist in shape file!\n";
   const std::string rows = "-2 -200\n0 0\n2 200\n-1 -400\n1 400\n0\n0 0\n";
   const SHAPE_CASE  cases[] = {
      {"no file", "", "cannot be opened"},
      {"Bs 0", "1\n1 0 1000 2 0 0 0 0\n" + rows, "Error in card No.1" + card},
      {"Hs 0", "1\n1 2 0 2 0 0 0 0\n" + rows, "Error in card No.1" + card},
      {"no hysterons", "1\n1 2 1000 0 0 0 0 0\n0\n0 0\n", "Error in card No.1" + card},
      {"negative angle count", "1\n1 2 1000 2 0 0 -2 0\n" + rows, "Error in card No.1" + card},
      {"rows missing", "1\n1 2 1000 2 0 0 0 0\n-2 -200\n0 0\n", "Error in card No.1" + card},
      {"a row of the wrong length", "1\n1 2 1000 2 0 0 0 0\n-2 -200\n0 0 5\n2 200\n-1 -400\n1 400\n0\n0 0\n",
       "Error in card No.3" + card},
      {"angles not rising", "1\n1 2 1000 2 0 0 2 0\n90 0\n-2 -200 -200\n0 0 0\n2 200 200\n-1 -400 -400\n1 400 400\n0\n0 0\n",
       "Error in card No.2" + card},
      {"general format counts", "1\n1 2 1000 2 1 0 0 0\n4 1\n-2 -200\n0 0\n1 100\n2 200\n2 1\n-1 -400\n1 400\n0\n0 0\n",
       "Error in card No.2" + card},
      {"general format with one hysteron", "1\n1 2 1000 1 1 0 0 0\n2 0\n-2 -200\n2 200\n0\n0 0\n",
       "Error in card No.1" + card},
      {"negative loss count", "1\n1 2 1000 2 0 0 0 0\n-2 -200\n0 0\n2 200\n-1 -400\n1 400\n-1\n0 0\n",
       "Error in card No.7" + card},
      {"negative curve rows", "1\n1 2 1000 2 0 0 0 0\n" + rows.substr(0, rows.size() - 4) + "1 -3\n",
       "Error in card No.8" + card},
      {"curve angle above 180", "1\n1 2 1000 2 0 0 0 0\n" + rows.substr(0, rows.size() - 4) + "1 1\n190\n0 1 1\n",
       "Error in card No.9" + card},
      {"negative curve angle", "1\n1 2 1000 2 0 0 0 0\n" + rows.substr(0, rows.size() - 4) + "1 1\n-5\n0 1 1\n",
       "Error in card No.9" + card},
      {"a row off its grid point", "1\n1 2 1000 2 0 0 0 0\n-2 -200\n0.5 0\n2 200\n-1 -400\n1 400\n0\n0 0\n",
       "Error in card No.3" + card},
      {"a point that is not a number", "1\n1 2 1000 2 0 0 0 0\n-2 -200\n0 nan\n2 200\n-1 -400\n1 400\n0\n0 0\n",
       "Error in card No.3" + card},
      {"rows in the wrong order", "1\n1 2 1000 2 0 0 0 0\n2 200\n0 0\n-2 -200\n-1 -400\n1 400\n0\n0 0\n",
       "Error in card No.2" + card},
      {"an angle that is not a number", "1\n1 2 1000 2 0 0 2 0\nnan 90\n-2 -200 -200\n0 0 0\n2 200 200\n-1 -400 -400\n1 400 400\n0\n0 0\n",
       "Error in card No.2" + card},
      {"a value beyond a thousand times Hs", "1\n1 2 1000 2 0 0 0 0\n-2 -200\n0 0\n2 200\n-1 -400\n1 2000000\n0\n0 0\n",
       "Error in card No.6" + card},
      {"a rising branch that falls", "1\n1 2 1000 2 0 0 0 0\n-2 -200\n0 0\n2 200\n-1 400\n1 -400\n0\n0 0\n",
       "*** file shape, play model of card No.1: its rising major branch falls from 400 to 100 between 0 and 1"},
      {"general format points not rising", "1\n1 2 1000 2 1 0 0 0\n3 0\n-2 -200\n2 200\n0 0\n2 1\n-1 -400\n1 400\n0\n0 0\n",
       "Error in card No.5" + card},
      {"general format width of Bs", "1\n1 2 1000 2 1 0 0 0\n3 2\n-2 -200\n0 0\n2 200\n2 1\n-1 -400\n1 400\n0\n0 0\n",
       "Error in card No.2" + card},
      {"loss flux densities falling", "1\n1 2 1000 2 0 0 0 0\n" + rows.substr(0, rows.size() - 6) + "2\n1.5 1000\n1.2 2000\n0 0\n",
       "Error in card No.9" + card},
      {"a negative loss", "1\n1 2 1000 2 0 0 0 0\n" + rows.substr(0, rows.size() - 6) + "1\n1.2 -5\n0 0\n",
       "Error in card No.8" + card},
      {"curve angles falling", "1\n1 2 1000 2 0 0 0 0\n" + rows.substr(0, rows.size() - 4) + "2 1\n90\n0 1 1\n45\n0 1 1\n",
       "Error in card No.11" + card},
      {"curve flux densities falling", "1\n1 2 1000 2 0 0 0 0\n" + rows.substr(0, rows.size() - 4) + "1 2\n0\n1 1 1\n0.5 1 1\n",
       "Error in card No.11" + card},
      {"an empty file", "\n", missing_id},
      {"another id", std::string(MODEL_1), missing_id},
   };
   for (const SHAPE_CASE &c : cases) {
      SCOPED_TRACE(c.name);
      const ChildResult child = run_in_child([&] {
         ScratchDirectory dir;
         run_directory = dir.path().c_str();
         if (!c.text.empty()) write_whole_file(dir.file("shape"), c.text);
         // One play-model material asking for model 5.
         static PlayModel2DParameter q = {};
         static _MagneticProperty    property = {};
         static _MAT_PROPERTY        material = {};
         q.PLAY_ID = 5;
         property.type = MAGNETIC_PLAY_MODEL;
         property.parameter = &q;
         material.magnetic_property = &property;
         mat_properties = &material;
         no_mat_properties = 1;
         readShapeFile();
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find(c.message), std::string::npos) << child.err;
   }
}
