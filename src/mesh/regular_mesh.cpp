// mesh/regular_mesh.cpp
// The regular-mesh block, the material links and the up-wind rate of an
// element. The record is made for every run that reads the block, so that
// "read, and empty" differs from "not asked for" (null).
#include "mesh/regular_mesh.h"

#include <cmath>

#include "material/material.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

REGULAR_MESHES *regular_meshes = nullptr;

static const double DEGREE = 0.017453292519943295;
// A rotation period this close to a whole turn closes on itself.
static const double WHOLE_TURN = 6.280043714525997;

// The layers are cut along the first periodic condition; without one of a
// kind that has a length or an angle the layer size has no value.
static const _CYCLIC *layering_condition() {
   if (cyclics.count > 0 && (cyclics.cyclic[0].type == CYCLIC_TRANSLATION ||
                             cyclics.cyclic[0].type == CYCLIC_ROTATION))
      return &cyclics.cyclic[0];
   error_message("*** a regular mesh needs a first periodic condition of type 1 or 2. Job stops.\n");
   EXIT(1);
}

static double period_of(const _CYCLIC *c) {
   if (c->type == CYCLIC_ROTATION) return c->angle;
   const double *d = c->displacement;
   return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

static void read_one_mesh(_REGULAR_MESH *mesh) {
   double velocity = 0.0;
   int no_layers = 0, no_ids = 0;
   ZDLIO::readInputFile(ffile_control_input, "* VELOCITY * REGULAR_NDIV * REGULAR_NMAT *\n",
                        "%lf %d %d",
                        [&] { return std::isfinite(velocity) && no_layers > 0 && no_ids > 0; },
                        &velocity, &no_layers, &no_ids);
   const _CYCLIC *c = layering_condition();
   // The ids must be there before they are given room.
   if (!ZDLIO::cards_ahead_hold(ffile_control_input, ZDLIO::cards_of_list(no_ids, 10)))
      ZDLIO::readInputFileError(ffile_control_input);
   mesh->velocity = c->type == CYCLIC_ROTATION ? velocity * DEGREE : velocity;
   mesh->no_layers = no_layers;
   mesh->no_region_ids = no_ids;
   mesh->region_ids = int_allocate((unsigned long)no_ids, "mesh->region_ids");
   int *ids = mesh->region_ids;
   ZDLIO::readNInputsFile(
       ffile_control_input, "* MAT_ID_NOS *\n", "%d",
       [&] {
          for (int k = 0; k < no_ids; k++)
             if (ids[k] <= 0) return false;
          return true;
       },
       no_ids, ids, 10);
   mesh->pitch = period_of(c) / no_layers;
   mesh->full_circle = c->type == CYCLIC_ROTATION && c->angle > WHOLE_TURN ? 1 : 0;
   mesh->delta_time_inverse = mesh->velocity / mesh->pitch;
}

void read_regular_mesh() {
   regular_meshes =
       static_cast<REGULAR_MESHES *>(CALLOC(1, sizeof(REGULAR_MESHES), "regular_meshes"));
   int no_meshes = 0;
   // Each mesh takes a card at least.
   ZDLIO::readInputFile(ffile_control_input, "* NO_REGULAR_MESH *\n", "%d",
                        [&] {
                           return no_meshes >= 0 &&
                                  ZDLIO::cards_ahead_hold(ffile_control_input, no_meshes);
                        },
                        &no_meshes);
   regular_meshes->no_meshes = no_meshes;
   if (no_meshes == 0) return;
   regular_meshes->meshes = static_cast<_REGULAR_MESH *>(
       CALLOC((unsigned long)no_meshes, sizeof(_REGULAR_MESH), "regular_meshes->meshes"));
   for (int i = 0; i < no_meshes; i++) read_one_mesh(&regular_meshes->meshes[i]);
}

void set_regular_mesh_in_mat_properties() {
   if (regular_meshes == nullptr) return;
   for (int i = 0; i < regular_meshes->no_meshes; i++) {
      _REGULAR_MESH *mesh = &regular_meshes->meshes[i];
      for (int k = 0; k < mesh->no_region_ids; k++)
         get_mat_property_ptr(mesh->region_ids[k])->regular_mesh = mesh;
   }
}

double get_delta_time_inverse(const _V_ELEMENT *element) {
   if (element->material == nullptr || element->material->regular_mesh == nullptr) return 0.0;
   return element->material->regular_mesh->delta_time_inverse;
}
