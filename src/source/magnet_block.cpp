// source/magnet_block.cpp
// The cards of a MAGNET block, one reader per INPUT_TYPE. Each region's
// material is looked up right after the card that names it, so an unknown
// MAT_ID stops the run before the next card is read. The formula lines of
// INPUT_TYPE 3 pass the card reader by; the lines they took are added to the
// card count so that later card errors name the right line.
#include "source/magnet_block.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "formula/parser.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/t_depend_magnet.h"
#include "model/field_sources.h"
#include "model/volume_domain.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

const double MU0 = 1.2566370614359173e-6;

const char *const REGION_TITLE =
    "* MAT_ID   *  COORD_ID   *   MX(MR)    *    MY(MT)   *     MZ    *\n";
const char *const ROW_TITLE = "*  ELEM_ID    *   MX(MR)    *    MY(MT)   *     MZ    *\n";
const char *const HARMONIC_TITLE = "* MAT_ID  *  COORD_ID   *   MX(MR)   *   MY(MT)   *   MZ   *\n";
const char *const DIRECTION_TITLE = "* COORD_ID * MX(MR) * MY(MT) * MZ *\n";

void write_to_check(const char *text) {
   if (ZDLIO::checkfout_ != nullptr) fputs(text, ZDLIO::checkfout_);
}

// Every region, row or harmonic takes a card of two characters at least: a
// count the rest of the control input cannot hold is the fault of the card
// just read, found before anything is allocated for it.
void check_count_fits(_FFILE *input, long count) {
   struct stat file = {};
   const long  here = ftell(input->stream);
   if (here < 0 || fstat(fileno(input->stream), &file) != 0) return;
   if (count > ((long)file.st_size - here) / 2 + 1) ZDLIO::readInputFileError(input);
}

// The domains and regions of a source with n of each, domain i on region i.
struct _MAGNET_REGIONS {
   _VOLUME_DOMAINS    *domains;
   _MAGNETIZED_REGION *regions;
};

_MAGNET_REGIONS allocate_regions(_FIELD_SOURCE *source, int n, int dist_type) {
   _VOLUME_DOMAINS *domains =
       static_cast<_VOLUME_DOMAINS *>(CALLOC(1, sizeof(_VOLUME_DOMAINS), "magnetized_regions"));
   domains->count = n;
   domains->domains = static_cast<_VOLUME_DOMAIN *>(
       CALLOC((size_t)n, sizeof(_VOLUME_DOMAIN), "magnetized_regions->domains"));
   _MAGNETIZED_REGION *regions =
       static_cast<_MAGNETIZED_REGION *>(CALLOC((size_t)n, sizeof(_MAGNETIZED_REGION), "region"));
   for (int i = 0; i < n; i++) {
      regions[i].dist_type = dist_type;
      domains->domains[i].series_no = source->series_no;
   }
   source->field = domains;
   return {domains, regions};
}

void place_region(_VOLUME_DOMAIN *domain, _MAGNETIZED_REGION *region, int mat_id) {
   domain->material = get_mat_property_ptr(mat_id);
   domain->region = region;
}

// MAT_ID, COORD_ID, MX, MY, MZ into the region's frame id and the vector.
void read_region_card(_FFILE *input, const char *title, _VOLUME_DOMAIN *domain,
                      _MAGNETIZED_REGION *region, double M[3]) {
   int mat_id = 0, coord_id = 0;
   ZDLIO::readInputFile(input, title, "%d %d %lf %lf %lf",
                        [&] { return mat_id >= 1 && coord_id >= 0; }, &mat_id, &coord_id, &M[0],
                        &M[1], &M[2]);
   region->coordinate_id = coord_id;
   place_region(domain, region, mat_id);
}

// MAT_ID and COORD_ID alone.
void read_material_card(_FFILE *input, const char *title, _VOLUME_DOMAIN *domain,
                        _MAGNETIZED_REGION *region) {
   int mat_id = 0, coord_id = 0;
   ZDLIO::readInputFile(input, title, "%d %d", [&] { return mat_id >= 1 && coord_id >= 0; },
                        &mat_id, &coord_id);
   region->coordinate_id = coord_id;
   place_region(domain, region, mat_id);
}

// n element rows of a per-element region.
_ELEMENT_MAGNETIZATION *read_element_rows(_FFILE *input, int n) {
   _ELEMENT_MAGNETIZATION *table = static_cast<_ELEMENT_MAGNETIZATION *>(
       CALLOC(1, sizeof(_ELEMENT_MAGNETIZATION), "region->data.element_magetization"));
   table->no_elements = n;
   table->element_data = static_cast<_ELEMENT_MAGNETIZATION_DATA *>(
       CALLOC((size_t)n, sizeof(_ELEMENT_MAGNETIZATION_DATA),
              "magnetized_regions->data.dist->element_data"));
   write_to_check(ROW_TITLE);
   for (int k = 0; k < n; k++) {
      _ELEMENT_MAGNETIZATION_DATA *row = &table->element_data[k];
      double                      *M = row->magnetization;
      ZDLIO::readInputFile(input, "", "%d %lf %lf %lf", [&] { return row->element_id >= 1; },
                           &row->element_id, &M[0], &M[1], &M[2]);
   }
   return table;
}

// ---- the distributions

void read_per_material(_FFILE *input, _FIELD_SOURCE *source, int n) {
   const _MAGNET_REGIONS r = allocate_regions(source, n, 0);
   for (int i = 0; i < n; i++)
      read_region_card(input, i == 0 ? REGION_TITLE : "", &r.domains->domains[i], &r.regions[i],
                       r.regions[i].data.magnetization);
}

void read_per_element(_FFILE *input, _FIELD_SOURCE *source, int n) {
   _VOLUME_DOMAINS *domains =
       static_cast<_VOLUME_DOMAINS *>(CALLOC(1, sizeof(_VOLUME_DOMAINS), "magnetized_regions"));
   domains->count = 1;
   domains->domains = static_cast<_VOLUME_DOMAIN *>(CALLOC(1, sizeof(_VOLUME_DOMAIN), "domain"));
   domains->domains[0].series_no = source->series_no;
   _MAGNETIZED_REGION *region = static_cast<_MAGNETIZED_REGION *>(
       CALLOC(1, sizeof(_MAGNETIZED_REGION), "magnetized_regions->regions"));
   region->dist_type = 1;
   source->field = domains;
   read_material_card(input, "*  MAT_ID   *  COORD_ID   *\n", &domains->domains[0], region);
   region->data.element_magetization = read_element_rows(input, n);
}

_MAGNETIZED_SIN_FUNC *read_harmonics(_FFILE *input) {
   _MAGNETIZED_SIN_FUNC *f = static_cast<_MAGNETIZED_SIN_FUNC *>(
       CALLOC(1, sizeof(_MAGNETIZED_SIN_FUNC), "region->data.magnetized_sin_func"));
   ZDLIO::readInputFile(input, "* NO_ORDERS   *   NO_POLES  *   ANGLE(deg)   *\n", "%d %d %lf",
                        [&] { return f->no_orders >= 1 && f->no_poles >= 1; }, &f->no_orders,
                        &f->no_poles, &f->angle);
   check_count_fits(input, f->no_orders);
   f->mag_amplitudes = static_cast<_MAG_AMPLITUDE *>(
       CALLOC((size_t)f->no_orders, sizeof(_MAG_AMPLITUDE),
              "magnetized_regions->data.magnetized_sin_func->mag_amplitudes"));
   for (int k = 0; k < f->no_orders; k++) {
      _MAG_AMPLITUDE *h = &f->mag_amplitudes[k];
      ZDLIO::readInputFile(input, k == 0 ? "* ORDER_NO * AMPLITUDE *\n" : "", "%d %lf",
                           [&] { return h->order >= 1; }, &h->order, &h->amplitude);
   }
   return f;
}

// Region i's own record: the first region's, or a copy of it whose
// pointers share the first region's harmonics or formulas.
template <typename RECORD>
RECORD *record_of_region(RECORD *first, int i, const char *label) {
   if (i == 0) return first;
   RECORD *copy = static_cast<RECORD *>(CALLOC(1, sizeof(RECORD), label));
   *copy = *first;
   return copy;
}

// Every region has its own record for its vector; the harmonics are the
// first region's.
void read_sinusoidal(_FFILE *input, _FIELD_SOURCE *source, int n) {
   const _MAGNET_REGIONS r = allocate_regions(source, n, 2);
   _MAGNETIZED_SIN_FUNC *const first = read_harmonics(input);
   for (int i = 0; i < n; i++) {
      _MAGNETIZED_SIN_FUNC *f = record_of_region(first, i, "region->data.magnetized_sin_func");
      r.regions[i].data.magnetized_sin_func = f;
      read_region_card(input, HARMONIC_TITLE, &r.domains->domains[i], &r.regions[i],
                       f->magnetization);
   }
}

void read_formulas(_FFILE *input, _FIELD_SOURCE *source, int n) {
   const _MAGNET_REGIONS r = allocate_regions(source, n, 3);
   _MAGNETIZED_MATH_FUNC *first = static_cast<_MAGNETIZED_MATH_FUNC *>(
       CALLOC(1, sizeof(_MAGNETIZED_MATH_FUNC), "region->data.magnetized_math_func"));
   first->mx = read_formula_cards(input, "* FUNCTION MX(x,y,z) * x(m) or x(m) *\n", "x", "y", "z");
   first->my = read_formula_cards(input, "* FUNCTION MY(x,y,z) * y(m) or y(rad) *\n", "x", "y", "z");
   first->mz = read_formula_cards(input, "* FUNCTION MZ(x,y,z) *  z(m) *\n", "x", "y", "z");
   for (int i = 0; i < n; i++) {
      r.regions[i].data.magnetized_math_func =
          record_of_region(first, i, "region->data.magnetized_math_func");
      read_material_card(input, "* MAT_ID  *  COORD_ID  *\n", &r.domains->domains[i], &r.regions[i]);
   }
}

[[noreturn]] void stop_with(const char *message) {
   error_message("%s", message);
   EXIT(1);
}

// A magnet card of INPUT_TYPE 1 ends the source: its n rows follow it and
// the later domains stay empty.
// The region's frame and magnetization vector.
void read_direction(_FFILE *input, _MAGNETIZED_REGION *region) {
   int     coord_id = 0;
   double *M = region->data.magnetization;
   ZDLIO::readInputFile(input, DIRECTION_TITLE, "%d %lf %lf %lf", [&] { return coord_id >= 0; },
                        &coord_id, &M[0], &M[1], &M[2]);
   region->coordinate_id = coord_id;
}

// The magnet law replaces the material card's, keeping its loss data.
void give_magnet_law(_VOLUME_DOMAIN *domain, _MagneticProperty *property) {
   property->loss_property = free_Magnetic_Property(domain->material->magnetic_property);
   domain->material->magnetic_property = property;
}

void read_non_linear_magnets(_FFILE *input, _FIELD_SOURCE *source, int n) {
   if (calculation.NON_LINEAR != 1) stop_with(" Need to NON_LINEAR=1 for MAGNET INPUT_TYPE=4!\n");
   const _MAGNET_REGIONS r = allocate_regions(source, n, 4);
   for (int i = 0; i < n; i++) {
      _MagneticProperty *property = create_Magnetic_Property(MAGNETIC_MAGNET_NONLINEAR);
      MagnetNonlinear   *magnet = static_cast<MagnetNonlinear *>(property->parameter);
      _MAGNETIZED_REGION *region = &r.regions[i];
      _VOLUME_DOMAIN     *domain = &r.domains->domains[i];
      const int mat_id = read_Magnet_nonlinear_Parameters(magnet);
      place_region(domain, region, mat_id);
      // Only a direction row gives the law its direction (a coercivity table
      // is refused by the card check).
      if (magnet->INPUT_TYPE != 0) {
         error_message("**** MAGNET INPUT_TYPE=4: magnet card INPUT_TYPE %d of MAT_ID %d is not "
                       "supported. Job stops.\n",
                       magnet->INPUT_TYPE, mat_id);
         EXIT(1);
      }
      read_direction(input, region);
      magnet->region = region;
      give_magnet_law(domain, property);
   }
   MagnetNonlinearFlag = 1;
}

void read_temperature_dependent_magnets(_FFILE *input, _FIELD_SOURCE *source, int n) {
   if (calculation.NON_LINEAR != 1 || calculation.TEMP_DEPEND == 0)
      stop_with(" Need to NON_LINEAR=1 and TEMP_DEPEND=1 for MAGNET INPUT_TYPE=5!\n");
   const _MAGNET_REGIONS r = allocate_regions(source, n, 5);
   for (int i = 0; i < n; i++) {
      _MagneticProperty *property = create_Magnetic_Property(MAGNETIC_T_DEPEND_MAGNET_NONLINEAR);
      _TemperatureDepend_MagnetNonlinear *magnet =
          static_cast<_TemperatureDepend_MagnetNonlinear *>(property->parameter);
      _MAGNETIZED_REGION *region = &r.regions[i];
      _VOLUME_DOMAIN     *domain = &r.domains->domains[i];
      place_region(domain, region, read_Temparature_Dependent_Magnet_nonlinear_Parameters(magnet));
      read_direction(input, region);
      magnet->region = region;
      give_magnet_law(domain, property);
   }
   MagnetNonlinearFlag = 1;
}

typedef void (*DISTRIBUTION_READER)(_FFILE *, _FIELD_SOURCE *, int);
const DISTRIBUTION_READER distribution_readers[] = {
   read_per_material, read_per_element, read_sinusoidal,
   read_formulas,     read_non_linear_magnets, read_temperature_dependent_magnets,
};

}   // namespace

int read_Magnet_nonlinear_Parameters(MagnetNonlinear *magnet) {
   int    mat_id = 0;
   double mu = 0.0;
   ZDLIO::readInputFile(ffile_control_input,
                        "* MAT_ID * TYPE * BH_MAGNET_CURVE_ID * MU * INPUT_TYPE *\n",
                        "%d %d %d %lf %d",
                        [&] {
                           // TYPE above 1 has no law, MU <= 0 no reluctivity across the
                           // direction, and a coercivity table no direction.
                           return mat_id >= 1 && magnet->TYPE >= 0 && magnet->TYPE <= 1 &&
                                  magnet->curve_id >= 0 && mu > 0.0 && std::isfinite(mu) &&
                                  magnet->INPUT_TYPE != 1;
                        },
                        &mat_id, &magnet->TYPE, &magnet->curve_id, &mu, &magnet->INPUT_TYPE);
   magnet->MU = mu * MU0;
   return mat_id;
}

void read_magnetization(_FIELD_SOURCE *source, int no_data, MAGNETIZATION_DIST_TYPE dist_type) {
   check_count_fits(ffile_control_input, no_data);
   distribution_readers[dist_type](ffile_control_input, source, no_data);
}
