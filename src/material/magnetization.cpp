// material/magnetization.cpp
// The binding of magnetized regions and the magnetization of a region at an
// element. A per-material region (and a non-linear magnet, whose vector the
// binding scales) gives its one vector everywhere. The per-element, harmonic
// and formula regions are turned at binding, on the main thread, into one
// table of element values sorted by element number: the formulas run on a
// machine with shared state, and a lookup must be safe in the parallel
// passes and cheap at every Gauss point.
#include "material/magnetization.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "element/element.h"
#include "element/element_geometry.h"
#include "formula/parser.h"
#include "material/material.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/exit.h"

int MagnetNonlinearFlag = 0;

namespace {

const double PI = 3.14159265358979323846;

bool by_element_number(const _ELEMENT_MAGNETIZATION_DATA &a, const _ELEMENT_MAGNETIZATION_DATA &b) {
   return a.element_id < b.element_id;
}

// The global position of the element kind's centre point.
void centre_of(const _V_ELEMENT *element, double c[3]) {
   V_ELEMENT_SHAPE_FUNCTION scratch;
   const double            *local = element->type->center;
   global_position_in_v_element_struct(element, local[0], local[1], local[2], c, &scratch);
}

// The angle of the point about the frame's z axis, rad.
double angle_about_axis(const _COORDINATE *frame, const double c[3]) {
   double p[3] = {c[0], c[1], c[2]};
   if (frame != nullptr && frame->TYPE == COORDINATE_CYLINDRICAL) {
      translate_xyz_to_rtz(frame, p);
      return p[1];
   }
   local_position(frame, c, p);
   return std::atan2(p[1], p[0]);
}

// The formulas' variables: (r, theta, z) in a cylindrical frame, else the
// local cartesian coordinates, m.
void formula_variables(const _COORDINATE *frame, const double c[3], double p[3]) {
   for (int k = 0; k < 3; k++) p[k] = c[k];
   if (frame != nullptr && frame->TYPE == COORDINATE_CYLINDRICAL) translate_xyz_to_rtz(frame, p);
   else local_position(frame, c, p);
}

double harmonic_factor(const _MAGNETIZED_SIN_FUNC *f, double theta) {
   const int    pole_pairs = (int)(f->no_poles * 0.5);
   const double alpha = f->angle != 0.0 ? PI / (180.0 / f->angle) : 0.0;
   double       S = 0.0;
   for (int i = 0; i < f->no_orders; i++) {
      const _MAG_AMPLITUDE &h = f->mag_amplitudes[i];
      S += h.amplitude * std::sin((double)(pole_pairs * h.order) * (theta - alpha));
   }
   return S;
}

void harmonic_value(const _MAGNETIZED_REGION *region, const _V_ELEMENT *element, double M[3]) {
   const _MAGNETIZED_SIN_FUNC *f = region->data.magnetized_sin_func;
   double                      c[3];
   centre_of(element, c);
   const double S = harmonic_factor(f, angle_about_axis(region->coordinate, c));
   for (int k = 0; k < 3; k++) M[k] = S * f->magnetization[k];
}

void formula_value(const _MAGNETIZED_REGION *region, const _V_ELEMENT *element, double M[3]) {
   const _MAGNETIZED_MATH_FUNC *f = region->data.magnetized_math_func;
   double                       c[3], p[3];
   centre_of(element, c);
   formula_variables(region->coordinate, c, p);
   _UD *formulas[3] = {f->mx, f->my, f->mz};
   for (int k = 0; k < 3; k++)
      M[k] = parser_get_value(formulas[k], &p[0], &p[1], &p[2], nullptr, nullptr, nullptr);
}

typedef void (*CENTRE_VALUE)(const _MAGNETIZED_REGION *, const _V_ELEMENT *, double M[3]);

bool in_material(const _V_ELEMENT *element, const _MAT_PROPERTY *material) {
   return element->material == material;
}

// The rows of a harmonic or formula region: one per element of the material.
std::vector<_ELEMENT_MAGNETIZATION_DATA> rows_at_centres(const _MAGNETIZED_REGION *region,
                                                         const _MAT_PROPERTY *material,
                                                         CENTRE_VALUE value) {
   std::vector<_ELEMENT_MAGNETIZATION_DATA> rows;
   for (int e = 0; e < no_v_elements; e++) {
      if (!in_material(&v_elements[e], material)) continue;
      _ELEMENT_MAGNETIZATION_DATA row = {v_elements[e].number, {0.0, 0.0, 0.0}};
      value(region, &v_elements[e], row.magnetization);
      rows.push_back(row);
   }
   return rows;
}

// The input rows of a per-element region; a number listed twice keeps its
// first row.
std::vector<_ELEMENT_MAGNETIZATION_DATA> listed_rows(const _MAGNETIZED_REGION *region) {
   const _ELEMENT_MAGNETIZATION *table = region->data.element_magetization;
   std::vector<_ELEMENT_MAGNETIZATION_DATA> rows(table->element_data,
                                                 table->element_data + table->no_elements);
   std::stable_sort(rows.begin(), rows.end(), by_element_number);
   rows.erase(std::unique(rows.begin(), rows.end(),
                          [](const auto &a, const auto &b) { return a.element_id == b.element_id; }),
              rows.end());
   return rows;
}

const _ELEMENT_MAGNETIZATION_DATA *row_of(const _BOUND_MAGNETIZATION *bound, int number) {
   const _ELEMENT_MAGNETIZATION_DATA key = {number, {0.0, 0.0, 0.0}};
   const _ELEMENT_MAGNETIZATION_DATA *first = bound->rows, *end = bound->rows + bound->no_rows;
   const _ELEMENT_MAGNETIZATION_DATA *row = std::lower_bound(first, end, key, by_element_number);
   return row != end && row->element_id == number ? row : nullptr;
}

[[noreturn]] void stop_without_row(const _BOUND_MAGNETIZATION *bound, int number) {
   error_message("**** MAGNET series %d: element %d of MAT_ID %d has no magnetization row. Job stops.\n",
                 bound->series_no, number, bound->mat_id);
   EXIT(1);
}

_BOUND_MAGNETIZATION *bound_table(const std::vector<_ELEMENT_MAGNETIZATION_DATA> &rows,
                                  const _MAT_PROPERTY *material, int series_no) {
   _BOUND_MAGNETIZATION *bound = static_cast<_BOUND_MAGNETIZATION *>(
       CALLOC(1, sizeof(_BOUND_MAGNETIZATION), "region->bound"));
   bound->series_no = series_no;
   bound->mat_id = material->id;
   bound->no_rows = (int)rows.size();
   bound->rows = static_cast<_ELEMENT_MAGNETIZATION_DATA *>(
       CALLOC(rows.size(), sizeof(_ELEMENT_MAGNETIZATION_DATA), "region->bound->rows"));
   std::copy(rows.begin(), rows.end(), bound->rows);
   return bound;
}

// Every element of the material needs its row: without one its M would be
// undefined.
void check_every_element_has_a_row(const _BOUND_MAGNETIZATION *bound, const _MAT_PROPERTY *material) {
   for (int e = 0; e < no_v_elements; e++)
      if (in_material(&v_elements[e], material) && row_of(bound, v_elements[e].number) == nullptr)
         stop_without_row(bound, v_elements[e].number);
}

// The element rows of a region of the distributions 1 to 3, sorted by
// element number.
std::vector<_ELEMENT_MAGNETIZATION_DATA> rows_of(const _MAGNETIZED_REGION *region,
                                                 const _MAT_PROPERTY *material) {
   if (region->dist_type == 1) return listed_rows(region);
   std::vector<_ELEMENT_MAGNETIZATION_DATA> rows =
       rows_at_centres(region, material, region->dist_type == 2 ? harmonic_value : formula_value);
   std::sort(rows.begin(), rows.end(), by_element_number);
   return rows;
}

}   // namespace

void bind_magnetized_region(_MAGNETIZED_REGION *region, const _MAT_PROPERTY *material,
                            int series_no) {
   region->coordinate = coordinate_pointer(region->coordinate_id);
   if (region->dist_type < 1 || region->dist_type > 3) return;
   region->bound = bound_table(rows_of(region, material), material, series_no);
   check_every_element_has_a_row(region->bound, material);
}

void get_magnetization(const _V_ELEMENT *element, const _MAGNETIZED_REGION *region, double M[3],
                       const _COORDINATE **frame) {
   *frame = region->coordinate;
   switch (region->dist_type) {
      case 0:
      case 4:
      case 5:
         for (int c = 0; c < 3; c++) M[c] = region->data.magnetization[c];
         return;
      case 1:
      case 2:
      case 3: {
         if (region->bound == nullptr)
            stop_internal_error("a magnetized region is read before its binding");
         const _ELEMENT_MAGNETIZATION_DATA *row = row_of(region->bound, element->number);
         if (row == nullptr) stop_without_row(region->bound, element->number);
         for (int c = 0; c < 3; c++) M[c] = row->magnetization[c];
         return;
      }
      default: return;   // any other distribution leaves M as the caller gave it
   }
}
