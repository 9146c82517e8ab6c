// mesh/adiabatic_heating.cpp
#include "mesh/adiabatic_heating.h"

#include "material/t_depend_sigma.h"
#include "mesh/electric_field.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/xy_table.h"

// Walks the volume elements and, where the sigma curve has a three-column table, passes Q per unit
// volume and dt on to the element's temperature rise; one scratch array serves them all.
void calculateAdiabaticTemperatureRise(double dt) {
   const int m = max_no_edges_in_v_element + (Phi_gauge == 1 ? 0 : max_no_nodes_in_v_element);
   // Node unknowns enlarge m unless Phi_gauge is 1.
   const int size = m * (m + 1) / 2;
   // Room for one triangle of an m by m matrix: m = 6 gives 21, plus one.
   double   *scratch = real_allocate((unsigned long)size + 1, "element_matrix in Q_average_in_elements");
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT                   *element = &v_elements[e];
      _Temperature_Dependent_Sigma_curve *curve = sigma_curve_of(element);
      if (curve == nullptr || curve->table->no_columns != 3) continue;
      curve->dt = dt;
      const double q = Q_in_a_v_element(element, scratch, size) / element->volume;
      calculateAdiabaticTemperatureRise_in_a_v_element(element, q, dt);
   }
   FREE(&scratch, "element_matrix");
}
