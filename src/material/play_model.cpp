// material/play_model.cpp
// The "shape" file and the play-model material card. A model block is an id
// line (id, optionally the dimension), a header card, the shape tables in the
// simple or the general format, the rotational-loss rows and the anisotropic
// curves. Every count is held against the lines the file still has before
// it sizes anything, so a damaged file stops at its card instead of asking
// for memory first.
#include "material/play_model.h"

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "material/play_hysteresis.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/input_check.h"

const char *filenameShape = "shape";
_FFILE     *ffile_playmodel_shape = nullptr;
BaseModel  *playModels = nullptr;
double      bMinRotLossCorrection = 0.0;
int         PlayModelConvFlag = 0;

void Exit(int) { EXIT(1); }

BaseModel *find_play_model(int id) {
   for (BaseModel *m = playModels; m != nullptr; m = m->next)
      if (m->getId() == id) return m;
   return nullptr;
}

void free_play_models() {
   delete playModels;
   playModels = nullptr;
}

// ---- the material card ---------------------------------------------------------------

void readPlayModel(PlayModel2DParameter *parameter) {
   int    coord_id = 0, play_id = 0, material = 0;
   double mu_z = 0.0, db_cal = 0.0, db_factor = 0.0, b_min = 0.0;
   ZDLIO::readInputFile(
       ffile_control_input,
       "* COORD_ID  *  MU_z  *  DB_CAL * PLAY_ID * DB_FACTOR *MATERIAL * B_MIN_LOSS_CORRECTION  *\n",
       "%d %lf %lf %d %lf %d %lf",
       [&] {
          return coord_id >= 0 && mu_z >= 1.0 && std::isfinite(mu_z) && db_cal > 0.0 &&
                 std::isfinite(db_cal) && play_id > 0 && std::isfinite(db_factor) &&
                 std::isfinite(b_min);
       },
       &coord_id, &mu_z, &db_cal, &play_id, &db_factor, &material, &b_min);
   PlayModel2DParameter &p = *parameter;
   p.coordinate = coordinate_pointer(coord_id);
   p.MU_z = mu_z * mu0;
   p.DB_CAL = db_cal;
   p.PLAY_ID = play_id;
   p.MATERIAL = material;
   p.DB_FACTOR = db_factor == 0.0 ? 1.0 : db_factor;
   if (db_factor <= 0.0) PlayModelConvFlag = -1;
   bMinRotLossCorrection = b_min > 0.0 ? b_min : 0.0;
}

// ---- the shape file ------------------------------------------------------------------

namespace {
const int PER_LINE = 10;

long long lines_of_list(long long values) { return (values + PER_LINE - 1) / PER_LINE; }

class FileReaderForShapeFunctions {
 public:
   explicit FileReaderForShapeFunctions(_FFILE *f) : file(f) {}
   bool       readPlayModelID(int &id, int &dimension);
   template <typename T>
   BaseModel *createPlayModel(int dimension);

 private:
   _FFILE    *file;
   BaseModel *model = nullptr;
   int        numberOfAngles = 1;
   bool       angleDependent = false;
   // A shape value beyond a thousand times the model's saturation output
   // (Hs) is a slip of the file, not a material: it would drive the
   // non-linear iterations to nonsense or keep them from ever settling.
   double     largestOutput = 0.0;
   bool       isOutput(double y) const { return std::isfinite(y) && std::fabs(y) <= largestOutput; }

   [[noreturn]] void cardError() const { ZDLIO::readInputFileError(file); }
   // Stops at the last card read unless the file holds `lines` more cards.
   void requireLines(long long lines) const {
      if (lines > INT_MAX || ZDLIO::count_cards_ahead(file, (int)lines) < lines) cardError();
   }
   void readShapeFunctions();
   void readShapeFunctions2();
   void checkRisingBranch(int headerCard) const;
   void readRotLossData(double bLow);
   void readAnisotropicFunction();
   void fillSlopes(PlayHysteron &h, int angle, double spacing);
   void readPoints(PlayHysteron &h, int angle, int count);
};

bool FileReaderForShapeFunctions::readPlayModelID(int &id, int &dimension) {
   char line[ZDLIO::LINE_LENGTH + 2];
   if (fgets(line, sizeof line, file->stream) == nullptr) {
      id = -1, dimension = 2;
      return false;
   }
   // A longer line is passed over whole.
   if (strchr(line, '\n') == nullptr) {
      int c;
      while ((c = fgetc(file->stream)) != EOF && c != '\n') {
      }
   }
   line[126] = '\0';
   int       a = 0, b = 0;
   const int found = sscanf(line, "%d %d", &a, &b);
   if (found >= 1) id = a, dimension = found == 2 ? b : 2;
   if (FILE *check = ZDLIO::checkfout_) fprintf(check, "* PlayModel_ID * dimension*\n%d   %d\n", id, dimension);
   return true;
}

template <typename T>
BaseModel *FileReaderForShapeFunctions::createPlayModel(int dimension) {
   int    io = 0, n = 0, general = 0, no_angles = 0, sym = 0;
   double bs = 0.0, hs = 0.0, br = 0.0;
   ZDLIO::readInputFile(
       file, "*IO_v * Bs *Hs *No.Hysteron *isGeneralFormat *br *No.Angles *symmetryMode *\n",
       "%d %lf %lf %d %d %lf %d %d",
       [&] {
          return io > 0 && bs > 0.0 && std::isfinite(bs) && hs > 0.0 && std::isfinite(hs) &&
                 n > 0 && no_angles >= 0 && std::isfinite(br) && (general == 0 || n >= 2);
       },
       &io, &bs, &hs, &n, &general, &br, &no_angles, &sym);
   const int headerCard = file->card_count;
   largestOutput = 1000.0 * hs;
   numberOfAngles = no_angles == 0 ? 1 : no_angles;
   angleDependent = no_angles != 0;
   const long long A = numberOfAngles, N = n;
   if (general == 0)
      requireLines((angleDependent ? lines_of_list(A) : 0) + N * (N + 3) / 2 * lines_of_list(A + 1));
   else
      requireLines(A * (N + 2) + 1 + A * N);
   std::unique_ptr<BaseModel> made(new PlayModel<T>(numberOfAngles, dimension,
                                                    static_cast<BaseModel::IoVariables>(io), bs, hs, n));
   model = made.get();
   model->setSymMode(sym);
   model->setAngDependent(angleDependent);
   if (general == 0) {
      readShapeFunctions();
      checkRisingBranch(headerCard);
   } else {
      readShapeFunctions2();
      model->setBr(br);
   }
   // One workspace for every thread a parallel loop of the run may use.
   const int threads = std::max(numthreads, omp_get_max_threads());
   model->setHysteronValues(threads, n, dimension);
   model->setAngleDependentValues(threads);
   readRotLossData(bs / n);
   readAnisotropicFunction();
   return made.release();
}

void FileReaderForShapeFunctions::fillSlopes(PlayHysteron &h, int angle, double spacing) {
   const int m = h.numberOfPoints;
   for (int j = 0; j < m - 1; j++) h.row(angle, j)[2] = (h.row(angle, j + 1)[1] - h.row(angle, j)[1]) / spacing;
   h.row(angle, m - 1)[2] = h.isZeroWidth ? h.outerSlope : 0.0;
}

void FileReaderForShapeFunctions::readShapeFunctions() {
   const int N = model->getNumberOfHysterons(), A = numberOfAngles;
   if (FILE *check = ZDLIO::checkfout_) fputs("* Shape functions *\n", check);
   if (angleDependent) {
      std::vector<double> angles((size_t)A);
      ZDLIO::readNInputsFile(file, "", "%lf", ZDLIO::no_check, A, angles.data(), PER_LINE);
      for (int k = 0; k < A; k++) {
         // The blending between neighbouring tables needs rising angles.
         if (!std::isfinite(angles[(size_t)k])) cardError();
         if (k > 0 && !(angles[(size_t)k] > angles[(size_t)k - 1])) cardError();
         model->setDataAngle(k, angles[(size_t)k]);
      }
   } else {
      model->setDataAngle(0, 0.0);
   }
   std::vector<double> values((size_t)A + 1);
   for (int i = 0; i < N; i++) {
      PlayHysteron &h = model->hysteron(i);
      for (int j = 0; j < h.numberOfPoints; j++) {
         // The lookup finds a row by its place on the uniform grid from
         // -range to +range, two width steps apart: a row off its grid
         // point (by more than a twentieth of a step, what a short print
         // of the abscissa can cost) or a value that is not finite would be
         // read as something else.
         const double step = 2.0 * h.widthStep, grid_x = -h.range + step * j;
         ZDLIO::readNInputsFile(file, "", "%lf",
                                [&] {
                                   if (!(std::fabs(values[0] - grid_x) <= 0.05 * step)) return false;
                                   for (size_t k = 1; k < values.size(); k++)
                                      if (!isOutput(values[k])) return false;
                                   return true;
                                },
                                A + 1, values.data(), PER_LINE);
         for (int k = 0; k < A; k++) {
            h.row(k, j)[0] = values[0];
            h.row(k, j)[1] = values[(size_t)k + 1];
         }
      }
      for (int k = 0; k < A; k++) fillSlopes(h, k, 2.0 * h.widthStep);
   }
   model->setAngleSpan();
}

// The rows of a table rise in x: the lookup and the slopes divide by the
// steps between them.
// The rising branch of the major loop, from negative saturation up, at the
// input points -Bs + k e (e = Bs / N): there the state of hysteron i is
// max(-range_i, X - zeta_i), on its grid or half-way between two rows. A
// branch that falls gives a negative differential permeability, on which
// Newton's method cannot settle: such tables (a slipped value, a row in
// the wrong place) are refused, naming the model's header card.
void FileReaderForShapeFunctions::checkRisingBranch(int headerCard) const {
   const int N = model->getNumberOfHysterons();
   for (int a = 0; a < numberOfAngles; a++) {
      std::vector<double> branch((size_t)2 * N + 1, 0.0);
      for (int i = 0; i < N; i++) {
         PlayHysteron &h = model->hysteron(i);
         for (int k = 0; k <= 2 * N; k++) {
            const int half_steps = k - 2 * i;   // from -range_i, in units of e
            double    f = h.row(a, 0)[1];
            if (half_steps > 0)
               f = half_steps % 2 == 0
                       ? h.row(a, half_steps / 2)[1]
                       : 0.5 * (h.row(a, half_steps / 2)[1] + h.row(a, half_steps / 2 + 1)[1]);
            branch[(size_t)k] += f;
         }
      }
      const auto   extremes = std::minmax_element(branch.begin(), branch.end());
      const double tolerance = 1e-6 * (*extremes.second - *extremes.first);
      for (int k = 0; k < 2 * N; k++) {
         if (branch[(size_t)k + 1] >= branch[(size_t)k] - tolerance) continue;
         const double e = model->getBs() / N;
         error_message("*** file %s, play model of card No.%d: its rising major branch falls from %g "
                       "to %g between %g and %g (data angle %d). Job stops.\n",
                       file->name, headerCard, branch[(size_t)k], branch[(size_t)k + 1],
                       -model->getBs() + k * e, -model->getBs() + (k + 1) * e, a + 1);
         EXIT(1);
      }
   }
}

void FileReaderForShapeFunctions::readPoints(PlayHysteron &h, int angle, int count) {
   for (int j = 0; j < count; j++) {
      double x = 0.0, y = 0.0;
      ZDLIO::readInputFile(file, "", "%lf %lf",
                           [&] {
                              return std::isfinite(x) && isOutput(y) &&
                                     (j == 0 || x > h.row(angle, j - 1)[0]);
                           },
                           &x, &y);
      h.row(angle, j)[0] = x;
      h.row(angle, j)[1] = y;
   }
}

// The general format gives the first two hysterons their own widths; their
// counts must be the rows the model made for them (N + 1 and N).
void FileReaderForShapeFunctions::readShapeFunctions2() {
   const int     A = numberOfAngles, N = model->getNumberOfHysterons();
   PlayHysteron &first = model->hysteron(0), &second = model->hysteron(1);
   const auto    header = [&](int rows, double &zeta) {
      int count = 0;
      if (FILE *check = ZDLIO::checkfout_) fputs("* No.ShapeFunction * Zeta *", check);
      // A width outside 0 .. Bs leaves the hysteron no range.
      ZDLIO::readInputFile(file, "", "%d %lf",
                           [&] {
                              return count == rows && std::isfinite(zeta) && zeta >= 0.0 &&
                                     zeta < model->getBs();
                           },
                           &count, &zeta);
   };
   double zeta = 0.0;
   for (int k = 0; k < A; k++) {
      header(N + 1, zeta);
      readPoints(first, k, N + 1);
   }
   first.zeta = zeta;
   first.range = first.Xs - zeta;
   for (int k = 0; k < A; k++) fillSlopes(first, k, first.row(k, 2)[0]);
   header(N, zeta);
   for (int k = 0; k < A; k++) readPoints(second, k, N);
   second.zeta = zeta;
   second.range = second.Xs - zeta;
   for (int k = 0; k < A; k++) fillSlopes(second, k, 2.0 * second.row(k, 1)[0]);
   for (int k = 0; k < A; k++) model->setDataAngle(k, 0.0);
   model->setAngleSpan();
}

void FileReaderForShapeFunctions::readRotLossData(double bLow) {
   int n = 0;
   if (FILE *check = ZDLIO::checkfout_) fputs("* Rotational losses *\n", check);
   ZDLIO::readInputFile(file, "", "%d", [&] { return n >= 0; }, &n);
   if (n == 0) return;
   requireLines(n);
   std::unique_ptr<LossData> table(new LossData(n));
   // The ratios are interpolated between rising flux densities; a loss is
   // not negative, and its ratio to the model's own estimate must exist.
   for (int i = 0; i < n; i++) {
      double b = 0.0, w = 0.0, ratio = 1.0;
      ZDLIO::readInputFile(file, "", "%lf %lf",
                           [&] {
                              if (!std::isfinite(b) || !(b >= 0.0) || !std::isfinite(w) || !(w >= 0.0))
                                 return false;
                              if (i > 0 && !(b > table->x[(size_t)i - 1])) return false;
                              if (bLow < b && b < model->getBs()) ratio = w / model->calculateRotLossMod(0, b);
                              return std::isfinite(ratio);
                           },
                           &b, &w);
      table->x[(size_t)i] = b;
      table->y[(size_t)i] = ratio;
   }
   model->setRotLossDataPointer(table.release());
}

void FileReaderForShapeFunctions::readAnisotropicFunction() {
   int K = 0, M = 0;
   if (FILE *check = ZDLIO::checkfout_) fputs("* Anisotropic functions *\n", check);
   ZDLIO::readInputFile(file, "", "%d %d", [&] { return K >= 0 && M >= 0; }, &K, &M);
   if (K == 0) return;
   requireLines((long long)K * (1 + (long long)M));
   std::unique_ptr<AnisoInitialCurves> set(new AnisoInitialCurves(K));
   for (int i = 0; i < K; i++) {
      AnisoInitialCurves::InitialCurve &curve = set->curves[(size_t)i];
      curve.setNumberOfRows(M);
      double angle = 0.0;
      // An angle outside 0 .. 180 would pick a wrong curve: refused.
      // The curves are blended between rising angles.
      ZDLIO::readInputFile(file, "", "%lf",
                           [&] {
                              return angle >= 0.0 && angle <= 180.0 &&
                                     (i == 0 || angle > set->curves[(size_t)i - 1].angle);
                           },
                           &angle);
      curve.angle = angle;
      for (int j = 0; j < M; j++) {
         double b = 0.0, u = 0.0, v = 0.0;
         // Rows of rising flux density from 0 up: the factors are
         // interpolated between them.
         ZDLIO::readInputFile(file, "", "%lf %lf %lf",
                              [&] {
                                 return std::isfinite(b) && b >= 0.0 && std::isfinite(u) &&
                                        std::isfinite(v) && (j == 0 || b > curve.x[(size_t)j - 1]);
                              },
                              &b, &u, &v);
         curve.x[(size_t)j] = b, curve.y[(size_t)j] = u, curve.v[(size_t)j] = v;
      }
   }
   model->setAnisoCurvesPointer(set.release());
}

void append_model(BaseModel *model, BaseModel *&tail) {
   if (playModels == nullptr) playModels = model;
   else tail->next = model;
   tail = model;
}

void check_material_models() {
   for (int m = 0; m < no_mat_properties; m++) {
      const _MagneticProperty *p = mat_properties[m].magnetic_property;
      if (p == nullptr || p->type != MAGNETIC_PLAY_MODEL) continue;
      const int id = static_cast<const PlayModel2DParameter *>(p->parameter)->PLAY_ID;
      if (find_play_model(id) == nullptr) {
         fputs("  Error : PlayModel ID doesn't exist in shape file!\n", stderr);
         Exit(1);
      }
   }
}
}  // namespace

void readShapeFile() {
   if (ffile_playmodel_shape == nullptr) ffile_playmodel_shape = ffile_create(filenameShape, TEXT_FILE);
   ffile_open(ffile_playmodel_shape, "r");
   text_file_read_start(ffile_playmodel_shape);
   if (ffile_playmodel_shape->stream == nullptr) {
      fputs("  Error : shape file doesn't exist!\n", stderr);
      Exit(1);
   }
   FileReaderForShapeFunctions reader(ffile_playmodel_shape);
   BaseModel                  *tail = nullptr;
   for (BaseModel *m = playModels; m != nullptr; m = m->next) tail = m;
   for (;;) {
      int id = 0, dimension = 0;
      reader.readPlayModelID(id, dimension);
      if (id < 0) break;
      BaseModel *model = nullptr;
      if (dimension == 2) model = reader.createPlayModel<PlayHysteron2d>(2);
      else if (dimension == 3) model = reader.createPlayModel<PlayHysteron3d>(3);
      if (model == nullptr) continue;
      append_model(model, tail);
      model->setId(id);
      model->setBminRotLossCorrection(bMinRotLossCorrection);
   }
   text_file_read_end(ffile_playmodel_shape);
   ffile_close(ffile_playmodel_shape);
   check_material_models();
}
