// material/material_region.cpp
// Material id lists, the post-file output marks and the source flags. The
// output marks are recomputed from the same list on every call; the source
// flags bind every magnetized region (its frame id becomes its frame) and so
// may run once per run only.
#include "material/magnet_non_linear.h"
#include "material/magnetic_property.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "material/t_depend_magnet.h"
#include "model/field_sources.h"
#include "model/volume_domain.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

_MAT_PROPERTY_REGION *read_mat_property_region(int n) {
   _MAT_PROPERTY_REGION *region = static_cast<_MAT_PROPERTY_REGION *>(
       CALLOC(1, sizeof(_MAT_PROPERTY_REGION), "MAT_PROPERTY_REGION"));
   region->no_mat_ids = n;
   region->nos = int_allocate(n, "MAT_PROPERTY_REGION->nos");
   int *ids = region->nos;
   ZDLIO::readNInputsFile(ffile_control_input, "* MAT_IDS *\n", "%d",
                          [&] {
                             for (int k = 0; k < n; k++)
                                if (ids[k] < 1) return false;
                             return true;
                          },
                          n, ids, 10);
   return region;
}

int in_mat_property_region(const _MAT_PROPERTY_REGION *region, int mat_id) {
   for (int k = 0; k < region->no_mat_ids; k++)
      if (region->nos[k] == mat_id) return 1;
   return 0;
}

// ---- output marks ----------------------------------------------------------------

// n > 0: the n listed ids are written; n < 0: all but the -n listed ones;
// n = 0: all.
static bool is_written(int id, int n, const int *list) {
   if (n == 0) return true;
   const int no_listed = n > 0 ? n : -n;
   bool      listed = false;
   for (int k = 0; k < no_listed && !listed; k++) listed = list[k] == id;
   return n > 0 ? listed : !listed;
}

void set_file_output_mats() {
   const int  n = post_file_out.NUMBER_OUTPUT_MATS;
   const int *list = post_file_out.mat_nos;
   for (int i = 0; i < no_mat_properties; i++) {
      _MAT_PROPERTY *m = &mat_properties[i];
      if (is_written(m->id, n, list)) m->flags |= MAT_POST_OUTPUT;
      else m->flags &= (unsigned char)~MAT_POST_OUTPUT;
   }
   for (int i = 0; i < no_smat_properties; i++) {
      _SMAT_PROPERTY *s = &smat_properties[i];
      if (is_written(s->id, n, list)) s->flags |= SMAT_POST_OUTPUT;
      else s->flags &= (unsigned char)~SMAT_POST_OUTPUT;
   }
}

// ---- source flags ----------------------------------------------------------------

// The magnet law reads its direction and remanence from its own record's
// region (a material named by two regions keeps the later one's property).
static void direct_magnet(const _MAT_PROPERTY *m, int series_no) {
   MagnetNonlinear *magnet = static_cast<MagnetNonlinear *>(m->magnetic_property->parameter);
   if (!has_direction(magnet->region)) {
      error_message("**** MAGNET series %d: the direction of MAT_ID %d is zero. Job stops.\n",
                    series_no, m->id);
      EXIT(1);
   }
   set_magnetization_direction(magnet, magnet->region);
}

static void direct_temperature_dependent_magnet(const _MAT_PROPERTY *m, int series_no) {
   _TemperatureDepend_MagnetNonlinear *magnet =
       static_cast<_TemperatureDepend_MagnetNonlinear *>(m->magnetic_property->parameter);
   if (!has_direction(magnet->region)) {
      error_message("**** MAGNET series %d: the direction of MAT_ID %d is zero. Job stops.\n",
                    series_no, m->id);
      EXIT(1);
   }
   set_t_depend_magnetization_direction(magnet, magnet->region);
}

static void make_magnet(_MAT_PROPERTY *m, _MAGNETIZED_REGION *region, int series_no) {
   m->source_type = 2;
   m->magnetized_region = region;
   m->flags |= MAT_MAGNETIC | MAT_FORCE_LISTED;
   const int type = m->magnetic_property != nullptr ? m->magnetic_property->type : 0;
   if (type == MAGNETIC_MAGNET_NONLINEAR) direct_magnet(m, series_no);
   if (type == MAGNETIC_T_DEPEND_MAGNET_NONLINEAR) direct_temperature_dependent_magnet(m, series_no);
}

// The first source that covers the material decides; true when one did.
static bool flag_by_source(_MAT_PROPERTY *m, const _FIELD_SOURCE *source) {
   const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(source->field);
   switch (source->source_type) {
      case ELMCUR_SOURCE:
      case SDEFCOIL_SOURCE:
      case PHICOIL_SOURCE:
         if (in_domains(domains, m) == nullptr) return false;
         m->flags |= MAT_CURRENT_REGION | MAT_FORCE_LISTED;
         return true;
      case DCCURR_SOURCE:
         if (in_domains_DC_current(domains, m) == nullptr) return false;
         m->flags |= MAT_CURRENT_REGION | MAT_FORCE_LISTED;
         return true;
      case MAGNET_SOURCE: {
         _VOLUME_DOMAIN *domain = in_domains(domains, m);
         if (domain == nullptr) return false;
         make_magnet(m, domain->region, source->series_no);
         return true;
      }
      default: return false;
   }
}

static bool is_current_source(int source_type) {
   return source_type == ELMCUR_SOURCE || source_type == SDEFCOIL_SOURCE ||
          source_type == PHICOIL_SOURCE || source_type == DCCURR_SOURCE;
}

// Only the current kinds and MAGNET keep volume domains in their record.
static bool covers(const _FIELD_SOURCE &source, const _MAT_PROPERTY *m) {
   if (!is_current_source(source.source_type) && source.source_type != MAGNET_SOURCE) return false;
   const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(source.field);
   if (domains == nullptr) return false;
   if (source.source_type == DCCURR_SOURCE) return in_domains_DC_current(domains, m) != nullptr;
   return in_domains(domains, m) != nullptr;
}

// A material that is both would have its load assembled while its H law
// follows only the first source: the field would be wrong.
static void refuse_current_magnet(const _MAT_PROPERTY *m) {
   bool current = false, magnet = false;
   for (int s = 0; s < field_sources.no_field_sources; s++) {
      const _FIELD_SOURCE &source = field_sources.data[s];
      if (!covers(source, m)) continue;
      current = current || is_current_source(source.source_type);
      magnet = magnet || source.source_type == MAGNET_SOURCE;
   }
   if (!(current && magnet)) return;
   error_message("**** MAT_ID %d is both a current region and a MAGNET region. Job stops.\n", m->id);
   EXIT(1);
}

// The laws of magnetized materials other than the magnet models subtract
// M only in the linear law, and the load reads a linear permeability.
static void refuse_non_linear_magnetized(const _MAT_PROPERTY *m, int series_no) {
   const _MagneticProperty *p = m->magnetic_property;
   if (p == nullptr || p->type == MAGNETIC_LINEAR) return;
   error_message("**** MAT_ID %d of MAGNET series %d is not a linear material. Job stops.\n", m->id,
                 series_no);
   EXIT(1);
}

// Every region of every MAGNET source gets its frame and element table,
// whichever source the material flags follow.
static void bind_magnet_regions() {
   for (int s = 0; s < field_sources.no_field_sources; s++) {
      const _FIELD_SOURCE &source = field_sources.data[s];
      if (source.source_type != MAGNET_SOURCE || source.field == nullptr) continue;
      const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(source.field);
      for (int d = 0; d < domains->count; d++) {
         const _VOLUME_DOMAIN &domain = domains->domains[d];
         if (domain.material == nullptr || domain.region == nullptr) continue;
         if (domain.region->dist_type <= 3) refuse_non_linear_magnetized(domain.material, source.series_no);
         bind_magnetized_region(domain.region, domain.material, source.series_no);
      }
   }
}

void set_mat_properties_of_current_and_magnet() {
   static int repeat = 0;
   if (repeat) return;
   repeat = 1;
   for (int i = 0; i < no_mat_properties; i++) refuse_current_magnet(&mat_properties[i]);
   bind_magnet_regions();
   for (int i = 0; i < no_mat_properties; i++)
      for (int s = 0; s < field_sources.no_field_sources; s++)
         if (flag_by_source(&mat_properties[i], &field_sources.data[s])) break;
}
