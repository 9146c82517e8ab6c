// material/material.cpp
// The material tables, the lookups by id and the binding of mesh elements.
// Tables hold few records: every lookup is a linear scan in table order and
// the first record with the id wins; the ids were made unique while the
// block was read.
#include "material/material.h"

#include <algorithm>

#include "material/magnetic_property.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/processor_load.h"

_MAT_PROPERTY  *mat_properties = nullptr;
int             no_mat_properties = 0;
_SMAT_PROPERTY *smat_properties = nullptr;
int             no_smat_properties = 0;
int             extend_total_potential_region_switch = 0;
int             PlayModelFlag = 0;
int             J_A_flag = 0;
int             impedance_boundary_condition = 0;
int             use_gap_element = 0;
int             use_thin_conductor = 0;

static _MAT_PROPERTY *find_mat_property(int mat_id) {
   for (int i = 0; i < no_mat_properties; i++)
      if (mat_properties[i].id == mat_id) return &mat_properties[i];
   return nullptr;
}

static _SMAT_PROPERTY *find_smat_property(int smat_id) {
   for (int i = 0; i < no_smat_properties; i++)
      if (smat_properties[i].id == smat_id) return &smat_properties[i];
   return nullptr;
}

_MAT_PROPERTY *get_mat_property_ptr(int mat_id) {
   _MAT_PROPERTY *found = find_mat_property(mat_id);
   if (found != nullptr) return found;
   error_message("***** mat_property %d is not found. \n", mat_id);
   EXIT(1);
}

_SMAT_PROPERTY *get_smat_property_ptr(int smat_id) {
   _SMAT_PROPERTY *found = find_smat_property(smat_id);
   if (found != nullptr) return found;
   error_message("***** smat_property %d is not found. \n", smat_id);
   EXIT(1);
}

// Stops at the first pair (i, j > i) of equal ids, in that order.
static void stop_at_repeated_id(const int *ids, int n, const char *message) {
   for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++)
         if (ids[i] == ids[j]) {
            error_message(message, ids[i]);
            EXIT(1);
         }
}

void check_mat_property_ids() {
   int *mat_ids = int_allocate(no_mat_properties + 1, "check mat_ids");
   int *smat_ids = int_allocate(no_smat_properties + 1, "check smat_ids");
   for (int i = 0; i < no_mat_properties; i++) mat_ids[i] = mat_properties[i].id;
   for (int i = 0; i < no_smat_properties; i++) smat_ids[i] = smat_properties[i].id;
   stop_at_repeated_id(mat_ids, no_mat_properties,
                       "***** mat_property %d is overlapped in input file!\n");
   stop_at_repeated_id(smat_ids, no_smat_properties,
                       "***** smat_property %d is overlapped in input file!\n");
   FREE(&mat_ids, "check mat_ids");
   FREE(&smat_ids, "check smat_ids");
}

// On the team for a large mesh; the first element without a material
// stops the run, as on one thread.
static void bind_v_elements(_MESHED_MODEL *mesh) {
   const int n = mesh->no_v_elements;
   const int team = n >= (1 << 15) ? working_team(std::max(1, numthreads)) : 1;
   int first_unbound = n;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1) \
    reduction(min : first_unbound)
   for (int e = 0; e < n; e++) {
      _V_ELEMENT    *element = &mesh->v_elements[e];
      _MAT_PROPERTY *material = find_mat_property(element->material_id);
      if (material == nullptr) {
         first_unbound = std::min(first_unbound, e);
         continue;
      }
      element->material = material;
      element->rgn = material->flags2 & MAT_POTENTIAL_REGION;
   }
   if (first_unbound == n) return;
   const _V_ELEMENT *element = &mesh->v_elements[first_unbound];
   error_message("***** mat_property %d is not found to v_element %d \n", element->material_id,
                 element->number);
   EXIT(1);
}

// The surface element's kind follows its surface material's kind.
static int s_element_property_of(const _SMAT_PROPERTY *material, int property) {
   switch (material->type) {
      case 1:
      case 2: return 2;   // impedance boundary
      case 3: return 4;   // gap surface
      case 4: return 5;   // thin conductor
      default: return property;
   }
}

// A surface element whose surface material is not defined, or whose
// material makes it no impedance, gap or thin-conductor surface, keeps its
// id: only those three kinds carry the material record (the dump and the
// surface sources read the id of every other kind).
static void bind_input_s_elements(_MESHED_MODEL *mesh) {
   if (no_smat_properties <= 0) return;
   for (int e = 0; e < mesh->no_input_s_elements; e++) {
      _S_ELEMENT     *element = &mesh->input_s_elements[e];
      _SMAT_PROPERTY *material = find_smat_property(element->material_id);
      if (material == nullptr) continue;
      const int property = s_element_property_of(material, element->property);
      if (property != S_IMPEDANCE && property != S_GAP && property != S_THIN_CONDUCTOR)
         continue;
      element->material = material;
      element->property = property;
   }
}

void set_mat_properties_to_elements(_MESHED_MODEL *model) {
   for (_MESHED_MODEL *mesh = model; mesh != nullptr; mesh = mesh->next) {
      bind_v_elements(mesh);
      bind_input_s_elements(mesh);
   }
}

void set_user_defined_magnetic_property_to_mat_properties() {
   for (int i = 0; i < no_mat_properties; i++) {
      const _MagneticProperty *property = mat_properties[i].magnetic_property;
      if (property != nullptr && property->type == MAGNETIC_USER_DEFINED)
         set_user_defined_magnetic_property(&mat_properties[i]);
   }
}
