// material/play_model_material.cpp
// The play-model operations over the records of hysteresis_memory. Each
// record's hysteron states lie in one pool per set. An evaluation writes
// only its own record (when it may), its outputs and the calling thread's
// workspace of the model.
#include "material/play_model_material.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "material/hysteresis_memory.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/play_hysteresis.h"
#include "material/play_model.h"
#include "material/point_position.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/blocked_read_write.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"

int PlayModelPostFlag = 0;

namespace {
// A wild iterate far from the record's flux density would otherwise cost
// sub-steps without bound; beyond this many they grow longer than DB_CAL.
constexpr double MAX_SUB_STEPS = 100000.0;

struct _PLAY_SET {
   _HYSTERESIS_MEMORY  memory;
   std::vector<double> states;
};
_PLAY_SET main_set, post_set;

const PlayModel2DParameter *parameter_of(const _V_ELEMENT *element) {
   return static_cast<const PlayModel2DParameter *>(element->material->magnetic_property->parameter);
}

BaseModel *model_of(const PlayModel2DParameter *q) { return find_play_model(q->PLAY_ID); }

double model_norm(const double *v, int d) {
   double s = 0.0;
   for (int a = 0; a < d; a++) s += v[a] * v[a];
   return std::sqrt(s);
}

// A point without a record (no set built, or a law's tangent at rest): it
// starts demagnetized and keeps nothing. Its states lie on the stack unless
// the model is unusually large.
struct _SCRATCH_RECORD {
   static const size_t HELD = 256;
   PlayModelMemory     record;
   double              held[HELD];
   std::vector<double> large;
   _SCRATCH_RECORD(const BaseModel &model) : record{} {
      record.no_hysterons = model.getNumberOfHysterons();
      record.dim = model.getDimension();
      const size_t n = (size_t)record.no_hysterons * (size_t)record.dim;
      if (n <= HELD) {
         std::fill_n(held, n, 0.0);
         record.states = held;
      } else {
         large.assign(n, 0.0);
         record.states = large.data();
      }
   }
};

void build_set(_PLAY_SET *set, const char *label, int n, const _V_ELEMENT *elements) {
   build_hysteresis_memory(&set->memory, MAGNETIC_PLAY_MODEL, sizeof(PlayModelMemory), label, n,
                           elements);
   auto  *records = reinterpret_cast<PlayModelMemory *>(set->memory.records);
   size_t total = 0;
   for (int e = 0; e < set->memory.no_elements; e++) {
      const int first = set->memory.offsets[e], last = set->memory.offsets[e + 1];
      if (first == last) continue;
      const BaseModel *model = model_of(parameter_of(&elements[e]));
      for (int r = first; r < last; r++) {
         records[r].no_hysterons = model->getNumberOfHysterons();
         records[r].dim = model->getDimension();
         total += (size_t)records[r].no_hysterons * (size_t)records[r].dim;
      }
   }
   set->states.assign(total, 0.0);
   size_t at = 0;
   for (int r = 0; r < set->memory.no_records; r++) {
      records[r].states = set->states.data() + at;
      at += (size_t)records[r].no_hysterons * (size_t)records[r].dim;
   }
}

void free_set(_PLAY_SET *set) {
   free_hysteresis_memory(&set->memory);
   std::vector<double>().swap(set->states);
}

// ---- one evaluation ----

struct _PLAY_POINT {
   const PlayModel2DParameter *q;
   BaseModel                  *model;
   int                         thread, dim;
   const double               *P;       // position for a cylindrical frame
   double                      B1[3];   // asked flux density, local
};

_PLAY_POINT start_point(const double *B, const _V_ELEMENT *element, POINT_POSITION *where) {
   _PLAY_POINT p;
   p.q = parameter_of(element);
   p.model = model_of(p.q);
   p.thread = omp_get_thread_num();
   p.dim = p.model->getDimension();
   p.P = where->for_frame(p.q->coordinate);
   local_vector(p.q->coordinate, B, p.B1, p.P);
   return p;
}

// Local H: the model's components, the rest linear with MU_z.
void local_field(const _PLAY_POINT &p, const double *Hm, const double *B, double *H) {
   for (int c = 0; c < 3; c++) H[c] = c < p.dim ? Hm[c] : B[c] / p.q->MU_z;
}

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Steps the record to the local B1 in all three components, summing the
// energies by trapezoids in global components; Hg gets the final global H.
void energy_step(const _PLAY_POINT &p, PlayModelMemory *r, double *Hg) {
   double B0[3] = {r->B[0], r->B[1], r->B[2]}, Hm[3] = {0, 0, 0}, Hl[3];
   double Bold[3], Hold[3];
   global_vector(p.q->coordinate, B0, Bold, p.P);
   p.model->setHysterons(p.thread, r->states);
   p.model->calculateF(p.thread, B0, Hm);
   local_field(p, Hm, B0, Hl);
   global_vector(p.q->coordinate, Hl, Hold, p.P);
   double dB[3];
   for (int c = 0; c < 3; c++) dB[c] = p.B1[c] - B0[c];
   const double length = model_norm(dB, p.dim);
   const int    n = play_model_sub_steps(p.q, length);
   double       Bc[3] = {B0[0], B0[1], B0[2]}, Bg[3] = {Bold[0], Bold[1], Bold[2]};
   for (int c = 0; c < 3; c++) Hg[c] = Hold[c];
   double sum = 0.0;
   if (length != 0.0)
      for (int k = 0; k < n; k++) {
         const double Bp[3] = {Bg[0], Bg[1], Bg[2]}, Hp[3] = {Hg[0], Hg[1], Hg[2]};
         for (int c = 0; c < 3; c++) Bc[c] += dB[c] / n;
         global_vector(p.q->coordinate, Bc, Bg, p.P);
         p.model->update(p.thread, Bc, Hm);
         local_field(p, Hm, Bc, Hl);
         global_vector(p.q->coordinate, Hl, Hg, p.P);
         for (int c = 0; c < 3; c++) sum += 0.5 * (Bp[c] + Bg[c]) * (Hg[c] - Hp[c]);
      }
   const double change = dot3(Bg, Hg) - dot3(Bold, Hold);
   for (int c = 0; c < 3; c++) r->B[c] = Bc[c];
   p.model->getHysterons(p.thread, r->states);
   r->coenergy += sum;
   r->energy += change - sum;
}
}  // namespace

int play_model_sub_steps(const PlayModel2DParameter *q, double dB) {
   if (dB == 0.0) return 1;
   // A fixed count; a factor above -1 would give none, so one at least.
   if (q->DB_FACTOR < 0.0) return -q->DB_FACTOR >= 2.0 ? (int)std::fmin(-q->DB_FACTOR, MAX_SUB_STEPS) : 1;
   const double step =
       q->DB_FACTOR > 0.0 && PlayModelConvFlag == 0 ? q->DB_CAL * q->DB_FACTOR : q->DB_CAL;
   const double count = std::floor(dB / step) + 1.0;
   return count < MAX_SUB_STEPS ? (int)count : (int)MAX_SUB_STEPS;
}

namespace {
// A point without a record asked for B = 0 stays at rest: the model's rest
// response, computed once per model.
bool demagnetized_at_rest(const _PLAY_POINT &p, const PlayModelMemory *record) {
   if (record != nullptr) return false;
   for (int c = 0; c < p.dim; c++)
      if (p.B1[c] != 0.0) return false;
   return true;
}

// Moves the record (kept when the set renews) to the asked B in sub-steps;
// Hm and J get the model's field and its tangent one sub-step on, so that
// the hysterons this step drags count as moving.
void step_record(const _PLAY_POINT &p, PlayModelMemory *record, bool keep, double *Hm, double (*J)[3]) {
   p.model->setHysterons(p.thread, record->states);
   double dB[3] = {0, 0, 0}, Bw[3] = {record->B[0], record->B[1], record->B[2]};
   for (int c = 0; c < p.dim; c++) dB[c] = p.B1[c] - record->B[c];
   const double length = model_norm(dB, p.dim);
   const int    n = play_model_sub_steps(p.q, length);
   if (length == 0.0) {
      // No move: the field of the stored state.
      p.model->calculateF(p.thread, Bw, Hm);
      double ahead[3] = {Bw[0], Bw[1], Bw[2]};
      for (int c = 0; c < p.dim; c++) ahead[c] += dB[c] / n;
      p.model->updateDerivative(p.thread, ahead, Hm, J);
   } else {
      double step[3] = {0, 0, 0};
      for (int c = 0; c < p.dim; c++) step[c] = dB[c] / n;
      p.model->updateAlong(p.thread, Bw, step, n, Hm, J);
   }
   if (keep) {
      for (int c = 0; c < 3; c++) record->B[c] = c < p.dim ? Bw[c] : p.B1[c];
      p.model->getHysterons(p.thread, record->states);
   }
}
}  // namespace

void playModelH_and_dHdB(const double *B, const _V_ELEMENT *element, double u, double v, double w,
                         double *H, double (*dHdB)[3]) {
   POINT_POSITION    where = point_of(element, u, v, w);
   const _PLAY_POINT p = start_point(B, element, &where);
   auto *record = static_cast<PlayModelMemory *>(next_hysteresis_record(&main_set.memory, element));
   double Hm[3] = {0, 0, 0}, J[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, D[3][3];
   if (demagnetized_at_rest(p, record)) {
      p.model->restResponse(p.thread, Hm, J);
   } else if (record == nullptr) {
      _SCRATCH_RECORD scratch(*p.model);
      step_record(p, &scratch.record, false, Hm, J);
   } else {
      step_record(p, record, main_set.memory.renewal != 0, Hm, J);
   }
   double H_local[3];
   local_field(p, Hm, p.B1, H_local);
   for (int a = 0; a < 3; a++)
      for (int c = 0; c < 3; c++)
         D[a][c] = a < p.dim && c < p.dim ? J[a][c] : (a == c ? 1.0 / p.q->MU_z : 0.0);
   if (matrix_asymmetry == 0)
      for (int a = 0; a < 3; a++)
         for (int c = a + 1; c < 3; c++) D[a][c] = D[c][a] = 0.5 * (D[a][c] + D[c][a]);
   global_vector(p.q->coordinate, H_local, H, p.P);
   global_matrix(p.q->coordinate, D, dHdB, p.P);
}

void playModelH_and_energy(const double *B, const _V_ELEMENT *element, double u, double v,
                           double w, double *H, double *coenergy, double *energy) {
   POINT_POSITION    where = point_of(element, u, v, w);
   const _PLAY_POINT p = start_point(B, element, &where);
   auto *record = static_cast<PlayModelMemory *>(next_hysteresis_record(&post_set.memory, element));
   std::optional<_SCRATCH_RECORD> scratch;
   if (record == nullptr) record = &scratch.emplace(*p.model).record;
   double discard[3];
   p.model->demagnetization(p.thread, discard);
   if (PlayModelPostFlag == 0) {
      energy_step(p, record, record->H);
   }
   for (int c = 0; c < 3; c++) H[c] = record->H[c];
   *coenergy = record->coenergy;
   *energy = record->energy;
}

void play_model_store_point(bool post, const _V_ELEMENT *element, double u, double v, double w,
                            const double *B) {
   _PLAY_SET     &set = post ? post_set : main_set;
   POINT_POSITION where = point_of(element, u, v, w);
   _PLAY_POINT    p = start_point(B, element, &where);
   p.thread = 0;
   auto *record = static_cast<PlayModelMemory *>(next_hysteresis_record(&set.memory, element));
   if (record == nullptr) return;
   double H[3];
   energy_step(p, record, H);
}

void restart_play_model_walk() { restart_hysteresis_passes(); }

// ---- the sets ------------------------------------------------------------------------

void setPlayModelmemory(int n, const _V_ELEMENT *elements) {
   build_set(&main_set, "PlayModelMemories", n, elements);
}
void setPlayModelrenewal(int renewal) { main_set.memory.renewal = renewal; }
void resetPlayModelmemory() { restart_hysteresis_passes(); }
void freePlayModelmemory() { free_set(&main_set); }

void initializePlayModelmemoryPost(int n, const _V_ELEMENT *elements) {
   build_set(&post_set, "PlayModelMemories", n, elements);
   if (post_set.memory.no_records == 0) {
      free_set(&post_set);
      fputs("  Warning : v_element of PlayModel doesn't exist! :initializePlayModelmemoryPost\n", stderr);
      EXIT(1);
   }
}
void setPlayModelmemoryPost(int, const _V_ELEMENT *) { restart_hysteresis_passes(); }
void setPlayModelmemory_BINTEG_flag(int) { restart_hysteresis_passes(); }
void resetPlayModelmemoryPost() { restart_hysteresis_passes(); }
void freePlayModelmemoryPost() { free_set(&post_set); }

int no_play_model_records(bool post) { return (post ? post_set : main_set).memory.no_records; }
PlayModelMemory *play_model_records(bool post) {
   return reinterpret_cast<PlayModelMemory *>((post ? post_set : main_set).memory.records);
}

// ---- "playmodel_solutions" -------------------------------------------------------------

_FFILE *ffile_playmodel_solutions = nullptr;

_FFILE *playmodel_solutions_file() {
   if (ffile_playmodel_solutions == nullptr)
      ffile_playmodel_solutions = ffile_create("playmodel_solutions", BINARY_FILE);
   return ffile_playmodel_solutions;
}

// The records go out through one buffer: a write per field cost three
// times the bytes' own time. The buffer is filled by plain copies at a
// cursor and written whenever the next field would not fit; a field larger
// than the whole buffer goes out on its own.
namespace {
struct RECORD_BUFFER {
   std::unique_ptr<unsigned char[]> bytes;
   size_t                           capacity, used = 0;
   _FFILE                          *file;
   RECORD_BUFFER(_FFILE *f, size_t n) : bytes(new unsigned char[n]), capacity(n), file(f) {}
   void put(const void *data, size_t size) {
      if (used + size > capacity) flush();
      if (size > capacity) {
         blocked_write(data, 1, (unsigned long)size, file);
         return;
      }
      std::memcpy(bytes.get() + used, data, size);
      used += size;
   }
   void flush() {
      if (used != 0) blocked_write(bytes.get(), 1, (unsigned long)used, file);
      used = 0;
   }
};
const size_t RECORD_BUFFER_BYTES = 1u << 20;
}  // namespace

void file_solutions_write_playModels(_FFILE *file, int step) {
   const int        count = main_set.memory.no_records;
   PlayModelMemory *records = play_model_records(false);
   RECORD_BUFFER    out(file, RECORD_BUFFER_BYTES);
   out.put(&step, sizeof(int));
   out.put(&count, sizeof(int));
   for (int i = 0; i < count; i++) {
      const PlayModelMemory &r = records[i];
      out.put(&r.no_hysterons, sizeof(int));
      out.put(&r.dim, sizeof(int));
      out.put(r.B, 3 * sizeof(double));
      out.put(r.H, (size_t)r.dim * sizeof(double));
      out.put(&r.coenergy, sizeof(double));
      out.put(&r.energy, sizeof(double));
      out.put(r.states, (size_t)r.no_hysterons * (size_t)r.dim * sizeof(double));
   }
   out.flush();
}

static void stop_misfit(int record) {
   error_message("**** File playmodel_solutions does not match the mesh (record %d). Job stops. ****\n",
                 record);
   EXIT(1);
}

static void read_exactly(void *data, size_t size, size_t count, _FFILE *file, int record) {
   if (count != 0 && fread(data, size, count, file->stream) != count) stop_misfit(record);
}

// The file was written by a run on the same mesh and shape file: its count
// and every record's size must be those of the post set.
int file_solutions_read_playModels2(_FFILE *file) {
   int step = 0, count = 0;
   read_exactly(&step, sizeof(int), 1, file, 0);
   read_exactly(&count, sizeof(int), 1, file, 0);
   if (count != post_set.memory.no_records) stop_misfit(0);
   PlayModelMemory *records = play_model_records(true);
   for (int i = 0; i < count; i++) {
      PlayModelMemory &r = records[i];
      int              no_hysterons = 0, dim = 0;
      read_exactly(&no_hysterons, sizeof(int), 1, file, i + 1);
      read_exactly(&dim, sizeof(int), 1, file, i + 1);
      if (no_hysterons != r.no_hysterons || dim != r.dim) stop_misfit(i + 1);
      double H[3];
      read_exactly(r.B, sizeof(double), 3, file, i + 1);
      read_exactly(H, sizeof(double), (size_t)dim, file, i + 1);
      read_exactly(&r.coenergy, sizeof(double), 1, file, i + 1);
      read_exactly(&r.energy, sizeof(double), 1, file, i + 1);
      read_exactly(r.states, sizeof(double), (size_t)no_hysterons * dim, file, i + 1);
   }
   return 1;
}
