// mesh/meshed_model.cpp
// The mesh set: "Global Mesh" alone, or "Stator Mesh" followed by "Rotor
// Mesh1", "Rotor Mesh2" ... in a run whose rotor meshes slide against the
// stator. The mesh index is three bits wide, so a set holds at most eight.
#include "mesh/meshed_model.h"

#include <cstdio>

#include "io/read_control_input.h"
#include "utility/allocate.h"

_MESHED_MODEL *global_model = nullptr, *stator_model = nullptr, *rotor_model = nullptr;

static char *mesh_name(const char *text) {
   char *name = static_cast<char *>(CALLOC(32, 1, "meshed_model->name"));
   snprintf(name, 32, "%s", text);
   return name;
}

_MESHED_MODEL *set_meshed_model() {
   const int no_meshes = number_of_meshes < 1 ? 1 : number_of_meshes;
   _MESHED_MODEL *set =
       static_cast<_MESHED_MODEL *>(CALLOC(no_meshes, sizeof(_MESHED_MODEL), "global_model"));
   for (int i = 0; i < no_meshes; i++) {
      set[i].next = i + 1 < no_meshes ? &set[i + 1] : nullptr;
      set[i].mesh_index = (unsigned)i;
   }
   global_model = set;
   stator_model = rotor_model = nullptr;
   if (!calculation.rotor_motion) {
      set[0].name = mesh_name("Global Mesh");
      return set;
   }
   set[0].name = mesh_name("Stator Mesh");
   char rotor_name[32];
   for (int i = 1; i < no_meshes; i++) {
      snprintf(rotor_name, sizeof rotor_name, "Rotor Mesh%d", i);
      set[i].name = mesh_name(rotor_name);
   }
   stator_model = &set[0];
   rotor_model = &set[no_meshes - 1];
   return set;
}
