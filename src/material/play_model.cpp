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

   [[noreturn]] void cardError() const { ZDLIO::readInputFileError(file); }
   // Stops at the last card read unless the file holds `lines` more cards.
   void requireLines(long long lines) const {
      if (lines > INT_MAX || ZDLIO::count_cards_ahead(file, (int)lines) < lines) cardError();
   }
   void readShapeFunctions();
   void readShapeFunctions2();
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
         ZDLIO::readNInputsFile(file, "", "%lf", ZDLIO::no_check, A + 1, values.data(), PER_LINE);
         for (int k = 0; k < A; k++) {
            h.row(k, j)[0] = values[0];
            h.row(k, j)[1] = values[(size_t)k + 1];
         }
      }
      for (int k = 0; k < A; k++) fillSlopes(h, k, 2.0 * h.widthStep);
   }
   model->setAngleSpan();
}

void FileReaderForShapeFunctions::readPoints(PlayHysteron &h, int angle, int count) {
   for (int j = 0; j < count; j++) {
      double x = 0.0, y = 0.0;
      ZDLIO::readInputFile(file, "", "%lf %lf",
                           [&] { return std::isfinite(x) && std::isfinite(y); }, &x, &y);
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
      ZDLIO::readInputFile(file, "", "%d %lf",
                           [&] { return count == rows && std::isfinite(zeta); }, &count, &zeta);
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
   for (int i = 0; i < n; i++) {
      double b = 0.0, w = 0.0;
      ZDLIO::readInputFile(file, "", "%lf %lf",
                           [&] { return std::isfinite(b) && std::isfinite(w); }, &b, &w);
      table->x[(size_t)i] = b;
      table->y[(size_t)i] = bLow < b && b < model->getBs() ? w / model->calculateRotLossMod(0, b) : 1.0;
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
      ZDLIO::readInputFile(file, "", "%lf", [&] { return angle >= 0.0 && angle <= 180.0; }, &angle);
      curve.angle = angle;
      for (int j = 0; j < M; j++) {
         double b = 0.0, u = 0.0, v = 0.0;
         ZDLIO::readInputFile(file, "", "%lf %lf %lf",
                              [&] { return std::isfinite(b) && std::isfinite(u) && std::isfinite(v); },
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
