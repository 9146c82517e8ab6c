// material/magnet_memory.cpp
// The memory of irreversible magnets: one record and one knee per site,
// laid out in site order, and the work files that carry the loss of
// remanence from step to step and from run to run. A site is found from
// its element's position and the point, so the threads of the parallel
// assembly each reach only their own elements' sites.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <unistd.h>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "element/element.h"
#include "material/bh_curve.h"
#include "material/magnet_non_linear.h"
#include "material/magnetic_property.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "material/t_depend_magnet.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"

_MAGNET_MEMORIES memories = {nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0};
_FFILE *ffile_demagnetization_solutions = nullptr;
_FFILE *ffile_old_demagnetization_solutions = nullptr;

static const double FRESH_B = 2.0;   // T, above any remanence: a fresh site is on its curve

bool bears_magnet_memory(const _V_ELEMENT *element) {
   const _MAT_PROPERTY *material = element->material;
   if (material == nullptr || material->source_type != 2) return false;
   const _MagneticProperty *p = material->magnetic_property;
   if (p != nullptr && p->type == MAGNETIC_T_DEPEND_MAGNET_NONLINEAR) {
      const _TemperatureDepend_MagnetNonlinear *magnet =
          static_cast<const _TemperatureDepend_MagnetNonlinear *>(p->parameter);
      return magnet->region != nullptr && magnet->TYPE == 1;
   }
   if (p == nullptr || p->type != MAGNETIC_MAGNET_NONLINEAR) return false;
   const MagnetNonlinear *magnet = static_cast<const MagnetNonlinear *>(p->parameter);
   return magnet->region != nullptr && magnet->TYPE == 1;
}

static int sites_of(const _V_ELEMENT *element) {
   if (use_mat_property_at_gauss_points == 0) return 1;
   return (*element->type->gauss)->no_points;
}

void free_Magnet_nonlinear_memory() {
   FREE(&memories.records, "Magnet_nonlinear_memories");
   FREE(&memories.bmax, "Magnet_nonlinear_memories");
   FREE(&memories.first_site, "Magnet_nonlinear first sites");
   memories.cursor = nullptr;
   memories.bmax_cursor = nullptr;
   memories.no_records = 0;
   memories.elements = nullptr;
   memories.no_elements = 0;
}

void initialize_Magnet_nonlinear_memory(int n, const _V_ELEMENT *elements) {
   free_Magnet_nonlinear_memory();
   if (n < 1) return;
   memories.first_site =
       static_cast<int *>(CALLOC((unsigned long)n, sizeof(int), "Magnet_nonlinear first sites"));
   long no_sites = 0;
   for (int e = 0; e < n; e++) {
      memories.first_site[e] = bears_magnet_memory(&elements[e]) ? (int)no_sites : -1;
      if (memories.first_site[e] >= 0) no_sites += sites_of(&elements[e]);
      if (no_sites > INT32_MAX) stop_damaged_file("mesh_data", "more magnet sites than a count holds");
   }
   memories.elements = elements;
   memories.no_elements = n;
   memories.no_records = (int)no_sites;
   if (no_sites > 0) {
      memories.records = static_cast<_MAGNET_MEMORY *>(
          CALLOC((unsigned long)no_sites, sizeof(_MAGNET_MEMORY), "Magnet_nonlinear_memories"));
      memories.bmax = static_cast<double *>(
          CALLOC((unsigned long)no_sites, sizeof(double), "Magnet_nonlinear Bmax_memories"));
   }
   for (long s = 0; s < no_sites; s++) {
      memories.records[s] = {FRESH_B, 0.0, 0.0};
      memories.bmax[s] = FRESH_B;
   }
   reset_Magnet_nonlinear_memory();
}

void reset_Magnet_nonlinear_memory() {
   memories.cursor = memories.records;
   memories.bmax_cursor = memories.bmax;
}

void set_Magnet_nonlinear_renewal(int on) { memories.renewal = on; }

_MAGNET_MEMORY *get_Magnet_nonlinear_memory0() {
   if (memories.cursor == nullptr || memories.cursor == memories.records) return nullptr;
   return memories.cursor - 1;
}

// The Gauss point at (x, y, z): the callers pass the rule's own coordinates;
// any other point takes the nearest.
static int gauss_index(const _V_ELEMENT *element, double x, double y, double z) {
   const GAUSSN *gauss = *element->type->gauss;
   int           nearest = 0;
   double        best = HUGE_VAL;
   for (int g = 0; g < gauss->no_points; g++) {
      const double dx = gauss->p[0][g] - x, dy = gauss->p[1][g] - y, dz = gauss->p[2][g] - z;
      const double d = dx * dx + dy * dy + dz * dz;
      if (d == 0.0) return g;
      if (d < best) best = d, nearest = g;
   }
   return nearest;
}

static bool in_parallel() {
#ifdef _OPENMP
   return omp_in_parallel() != 0;
#else
   return false;
#endif
}

void magnet_memory_site(const _V_ELEMENT *element, double x, double y, double z,
                        _MAGNET_MEMORY **record, double **bmax) {
   const long e = element - memories.elements;
   if (memories.first_site == nullptr || e < 0 || e >= memories.no_elements ||
       memories.first_site[e] < 0) {
      error_message("**** The magnet memory has no site for element %d. Job stops.\n",
                    element->number);
      EXIT(1);
   }
   int site = memories.first_site[e];
   if (use_mat_property_at_gauss_points != 0) site += gauss_index(element, x, y, z);
   *record = &memories.records[site];
   *bmax = &memories.bmax[site];
   // The serial result walks read back the record they have just used.
   if (!in_parallel()) {
      memories.cursor = *record + 1;
      memories.bmax_cursor = *bmax + 1;
   }
}

// ---- rebuilding from a field -------------------------------------------------------

// The knee is where the recoil line B = c H + Br meets the curve again: the
// highest crossing below Br, found segment by segment from the top (the
// first segment reaching on below the curve's first point). Found so, it
// does not depend on where the search starts, so a working point already
// below the knee (the stored step of a run split after its deepest step)
// keeps the knee its recoil line had.
static double recoil_knee(const B_H_CURVE_MAGNET *curve, double Br) {
   const double *H = curve->H, *B = curve->B, c = curve->recoil_slope;
   for (int v = curve->n - 1; v >= 1; v--) {
      const double m = (B[v] - B[v - 1]) / (H[v] - H[v - 1]);
      if (m == c) continue;
      // c H + Br = B[v-1] + m (H - H[v-1])
      const double H_cross = (B[v - 1] - m * H[v - 1] - Br) / (c - m);
      const double B_cross = c * H_cross + Br;
      if (B_cross < Br && B_cross <= B[v] && (B_cross >= B[v - 1] || v == 1)) return B_cross;
   }
   return Br;
}

double get_Bmin_for_restart(const B_H_CURVE_MAGNET *curve, double Br, double Bs) {
   const double eps = non_linear_iteration != nullptr ? non_linear_iteration->NON_LINEAR_CONV : 1e-6;
   // A site that has lost nothing may be renewed anywhere below its
   // remanence: the recoil line is the curve's own straight part, and a
   // working point below its end must still move the remanence. (A knee at
   // the stored working point would refuse exactly the renewal that the
   // uninterrupted run makes from that field.)
   if (std::fabs(curve->B[curve->n - 1] - Br) <= eps || Br <= Bs) return Br;
   return std::fmin(Br, recoil_knee(curve, Br));
}

// What the rebuilding of a site needs of its magnet: the region, the
// direction, and the remanence the recoil law starts from (the region's
// magnetization, or the remanence at the element's temperature).
struct _MAGNET_SITES {
   const _MAGNETIZED_REGION *region;
   const double             *direction;
   bool                      follows_temperature;
};

static _MAGNET_SITES magnet_sites_of(const _V_ELEMENT *element) {
   const _MagneticProperty *p = element->material->magnetic_property;
   if (p->type == MAGNETIC_T_DEPEND_MAGNET_NONLINEAR) {
      const auto *magnet = static_cast<const _TemperatureDepend_MagnetNonlinear *>(p->parameter);
      return {magnet->region, magnet->direction, true};
   }
   const auto *magnet = static_cast<const MagnetNonlinear *>(p->parameter);
   return {magnet->region, magnet->direction, false};
}

// A magnet whose curves follow its temperature finds its knee on the curve
// it answers from at the element's present temperature (the temperature of
// the stored step): the blend of the two curves that bracket it, with the
// blended recoil slope, against the recoil line through the remanence of
// that temperature less the stored loss. The renewal that set the loss put
// the working point on that very curve, so while the element keeps its
// temperature the knee found is that working point, as the uninterrupted
// run remembers it. An element whose temperature changed since its deepest
// point gets the knee its recoil line has at the new temperature; the run
// it continues may hold a slightly different one there.
void set_Magnet_nonlinear_memory(int n, const _V_ELEMENT *elements, B_AT_POINT B_at) {
   std::vector<double> curve_H, curve_B;
   for (int e = 0; e < n; e++) {
      const _V_ELEMENT *element = &elements[e];
      if (!bears_magnet_memory(element)) continue;
      const _MAGNET_SITES magnet = magnet_sites_of(element);
      const B_H_CURVE_MAGNET curve = magnet_curve_at_temperature(element, &curve_H, &curve_B);
      double             M[3];
      const _COORDINATE *frame = nullptr;
      get_magnetization(element, magnet.region, M, &frame);
      if (magnet.follows_temperature) get_magnetization_at_a_temp(element, magnet.region, M);
      const double  M_length = std::sqrt(M[0] * M[0] + M[1] * M[1] + M[2] * M[2]);
      const GAUSSN *gauss = *element->type->gauss;
      for (int g = 0; g < sites_of(element); g++) {
         const double *centre = element->type->center;
         const double  u = use_mat_property_at_gauss_points ? gauss->p[0][g] : centre[0];
         const double  v = use_mat_property_at_gauss_points ? gauss->p[1][g] : centre[1];
         const double  w = use_mat_property_at_gauss_points ? gauss->p[2][g] : centre[2];
         double        B[3], Bl[3], position[3] = {0.0, 0.0, 0.0};
         B_at(element, u, v, w, B, position);
         local_vector(frame, B, Bl, position);
         const double *d = magnet.direction;
         const double  B_par = d[0] * Bl[0] + d[1] * Bl[1] + d[2] * Bl[2];
         _MAGNET_MEMORY *record = nullptr;
         double         *bmax = nullptr;
         magnet_memory_site(element, u, v, w, &record, &bmax);
         if (B_par == 0.0) {
            record->B = FRESH_B;
            *bmax = FRESH_B;
         } else {
            record->B = B_par;
            *bmax = get_Bmin_for_restart(&curve, M_length - record->dBr, B_par);
         }
      }
   }
   reset_Magnet_nonlinear_memory();
}

// ---- the work files --------------------------------------------------------------------

// The losses lie among the other fields of the records: they go through
// the file in blocks of this many values.
enum { LOSS_BLOCK = 2048 };

void write_dBr(_FFILE *file, int step, int, const _V_ELEMENT *) {
   reset_Magnet_nonlinear_memory();
   const int32_t head[2] = {step, memories.no_records};
   blocked_write(head, sizeof(int32_t), 2, file);
   double block[LOSS_BLOCK];
   for (int first = 0; first < memories.no_records; first += LOSS_BLOCK) {
      const int n = std::min((int)LOSS_BLOCK, memories.no_records - first);
      for (int k = 0; k < n; k++) block[k] = memories.records[first + k].dBr;
      blocked_write(block, sizeof(double), (unsigned long)n, file);
   }
   fflush(file->stream);
}

static void read_head(_FFILE *file, int32_t head[2]) {
   read_checked(head, sizeof(int32_t), 2, file, "step and count");
   if (head[1] < 0) stop_damaged_item(file, "count", "below 0");
}

void read_dBr_for_restart(_FFILE *file, int, const _V_ELEMENT *) {
   reset_Magnet_nonlinear_memory();
   int32_t head[2];
   read_head(file, head);
   if (head[1] != memories.no_records) {
      error_message("**** File %s does not match this mesh (%d values, %d sites). Job stops.\n",
                    file->name, head[1], memories.no_records);
      EXIT(1);
   }
   require_bytes_left(file, sizeof(double), (unsigned long)head[1], "remanence losses");
   double block[LOSS_BLOCK];
   for (int first = 0; first < memories.no_records; first += LOSS_BLOCK) {
      const int n = std::min((int)LOSS_BLOCK, memories.no_records - first);
      read_checked(block, sizeof(double), (unsigned long)n, file, "remanence losses");
      for (int k = 0; k < n; k++) memories.records[first + k].dBr = block[k];
   }
}

void skip_read_dBr(_FFILE *file) {
   int32_t head[2];
   read_head(file, head);
   skip_checked(file, sizeof(double), (unsigned long)head[1], "remanence losses");
}

namespace {
// The head of the record at byte `at`, straight from the file: the
// stream's buffer would fetch a whole block at every record passed over.
void read_head_at(_FFILE *file, unsigned long at, int32_t head[2]) {
   if (pread(fileno(file->stream), head, 2 * sizeof(int32_t), (off_t)at) != (ssize_t)(2 * sizeof(int32_t)))
      stop_damaged_item(file, "step and count", "unreadable");
   if (head[1] < 0) stop_damaged_item(file, "count", "below 0");
}

void read_record_at(_FFILE *file, unsigned long at) {
   blocked_fseek(file, at, SEEK_SET);
   read_dBr_for_restart(file, 0, nullptr);
}

// Records of one length in rising step order (a run that did not start
// from a stored step) are found by bisection; true when found so.
bool found_by_bisection(_FFILE *file, unsigned long start, unsigned long end, int step) {
   if (end - start < 2 * sizeof(int32_t)) return false;
   int32_t head[2];
   read_head_at(file, start, head);
   const unsigned long length = 2 * sizeof(int32_t) + (unsigned long)head[1] * sizeof(double);
   if ((end - start) % length != 0) return false;
   long low = 0, high = (long)((end - start) / length) - 1;
   while (low <= high) {
      const long          middle = low + (high - low) / 2;
      const unsigned long at = start + (unsigned long)middle * length;
      read_head_at(file, at, head);
      if (head[0] == step && (unsigned long)head[1] * sizeof(double) + 2 * sizeof(int32_t) == length) {
         read_record_at(file, at);
         return true;
      }
      if (head[0] < step) low = middle + 1;
      else high = middle - 1;
   }
   return false;
}
}   // namespace

// The first record of the step: by bisection where the records allow it,
// else record by record, the bounds taken once from the file's length.
void read_dBr_of_step(_FFILE *file, int step) {
   const unsigned long start = (unsigned long)ftell(file->stream);
   const unsigned long end = start + bytes_left_in_file(file);
   if (found_by_bisection(file, start, end, step)) return;
   for (unsigned long at = start;;) {
      if (end - at < 2 * sizeof(int32_t)) {
         if (at != end) stop_damaged_item(file, "step and count", "cut short");
         error_message("**** File %s holds no record of step %d. Job stops.\n", file->name, step);
         EXIT(1);
      }
      int32_t head[2];
      read_head_at(file, at, head);
      if (head[0] == step) {
         read_record_at(file, at);
         return;
      }
      const unsigned long values = (unsigned long)head[1] * sizeof(double);
      at += 2 * sizeof(int32_t);
      if (end - at < values) stop_damaged_item(file, "remanence losses", "cut short");
      at += values;
   }
}

void open_demagnetization_file(bool write) {
   if (ffile_demagnetization_solutions == nullptr)
      ffile_demagnetization_solutions = ffile_create("demagnetization_solution", BINARY_FILE);
   ffile_open(ffile_demagnetization_solutions, write ? "w" : "r");
}

void close_demagnetization_file() { ffile_free(&ffile_demagnetization_solutions); }

_FFILE *open_old_demagnetization_file() {
   if (ffile_old_demagnetization_solutions == nullptr)
      ffile_old_demagnetization_solutions =
          ffile_create("old_demagnetization_solution", BINARY_FILE);
   if (ffile_open2(ffile_old_demagnetization_solutions, "r") == nullptr) return nullptr;
   return ffile_old_demagnetization_solutions;
}

void close_old_demagnetization_file() { ffile_free(&ffile_old_demagnetization_solutions); }
