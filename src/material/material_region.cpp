// material/material_region.cpp
// Material id lists, the post-file output marks and the source flags. The
// output marks are recomputed from the same list on every call; the source
// flags turn each magnetized region's frame id into its frame and so may
// run once per run only.
#include "material/magnetic_property.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "model/field_sources.h"
#include "model/volume_domain.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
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

static void make_magnet(_MAT_PROPERTY *m, _MAGNETIZED_REGION *region) {
   m->source_type = 2;
   m->magnetized_region = region;
   region->coordinate = coordinate_pointer(region->coordinate_id);
   m->flags |= MAT_MAGNETIC | MAT_FORCE_LISTED;
   const int type = m->magnetic_property != nullptr ? m->magnetic_property->type : 0;
   if (type == MAGNETIC_MAGNET_NONLINEAR) stop_not_built("the non-linear magnet direction");
   if (type == MAGNETIC_T_DEPEND_MAGNET_NONLINEAR)
      stop_not_built("the temperature-dependent magnet direction");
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
         make_magnet(m, domain->region);
         return true;
      }
      default: return false;
   }
}

void set_mat_properties_of_current_and_magnet() {
   static int repeat = 0;
   if (repeat) return;
   repeat = 1;
   for (int i = 0; i < no_mat_properties; i++)
      for (int s = 0; s < field_sources.no_field_sources; s++)
         if (flag_by_source(&mat_properties[i], &field_sources.data[s])) break;
}
