// source/phi_coil.cpp
// PHICOIL sources: one domain and one unit-conductivity conduction solve
// per part, so the current of a part follows its shape and terminal only;
// the part's SIGMA serves its Joule loss alone.
#include <cmath>
#include <cstdio>

#include "material/material.h"
#include "mesh/volume_domain.h"
#include "model/field_sources.h"
#include "source/conduction_solve.h"
#include "source/conductor_sources.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

// CURRENT may be zero or negative, and a SIGMA of 0 stands for a part without Joule loss. The
// counter is tested before the part is numbered, so with one number left below MAX_PHICOIL_PARTS
// the card still passes and takes MAX_PHICOIL_PARTS itself.
bool valid_part_card(int mat_id, int s_mat_id_in, double current, double sigma, int cal_je,
                     int part_counter) {
   return mat_id > 0 && s_mat_id_in > 0 && std::isfinite(current) && sigma >= 0.0 &&
          std::isfinite(sigma) && (cal_je == 0 || cal_je == 1) &&
          part_counter < MAX_PHICOIL_PARTS;
}

}   // namespace

void read_phi_coil(_FIELD_SOURCE *source, int no_parts, int *part_counter) {
   _FFILE          *input = ffile_control_input;
   _VOLUME_DOMAINS *domains =
       static_cast<_VOLUME_DOMAINS *>(CALLOC(1, sizeof(_VOLUME_DOMAINS), "phi_coil"));
   domains->count = no_parts;
   domains->domains =
       static_cast<_VOLUME_DOMAIN *>(CALLOC((size_t)no_parts, sizeof(_VOLUME_DOMAIN), "domain"));
   // All parts of the series share this one block and each domain's data points into it, so a part
   // cannot be released on its own.
   _PHICOIL_PART *parts = static_cast<_PHICOIL_PART *>(
       CALLOC((size_t)no_parts, sizeof(_PHICOIL_PART), "phi_coil_parts"));
   source->field = domains;
   source->has_sigma = 0;
   if (ZDLIO::checkfout_ != nullptr)
      fputs("* MAT_ID * S_MAT_ID_IN * CURRENT *  SIGMA  * CAL_Je *\n", ZDLIO::checkfout_);
   for (int p = 0; p < no_parts; p++) {
      int    mat_id = 0, s_mat_id_in = 0, cal_je = 0;
      double current = 0.0, sigma = 0.0;
      // The check captures by reference because it must see the values just read; copies would
      // hold the initial zeros and fail on mat_id.
      ZDLIO::readInputFile(
          input, "", "%d %d %lf %lf %d",
          [&] {
             return valid_part_card(mat_id, s_mat_id_in, current, sigma, cal_je, *part_counter);
          },
          &mat_id, &s_mat_id_in, &current, &sigma, &cal_je);
      _VOLUME_DOMAIN *domain = &domains->domains[p];
      domain->material = get_mat_property_ptr(mat_id);
      // The number comes from the caller's counter, not from p: a counter of 4 on entry gives a
      // series of two parts the numbers 5 and 6.
      parts[p].part_no = ++*part_counter;
      parts[p].s_mat_id_in = s_mat_id_in;
      parts[p].current = current;
      parts[p].sigma = sigma;
      domain->data = &parts[p];
      // One part with a nonzero SIGMA marks the whole source; later parts with 0 do not clear the
      // mark.
      if (sigma != 0.0) source->has_sigma = 1;
      source->joule_loss = 0.0;
      remove_conductivity_for_source(domain->material, cal_je, "PHICOIL");
   }
}

void calculate_PHICOIL_potential(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain) {
   const _PHICOIL_PART *part = static_cast<const _PHICOIL_PART *>(domain->data);
   domain_nodes_and_elements(domain);
   _CONDUCTION_DRIVE drive = {};
   // Each part number gives a node variable kind of its own, so parts that share nodes keep their
   // potentials apart: part 3 solves under PHICOIL_NODE + 3.
   drive.kind = PHICOIL_NODE + part->part_no;
   drive.terminal = part->s_mat_id_in;
   drive.current = part->current;
   // Null asks for the unit-conductivity solve; the part's SIGMA is deliberately not passed on.
   drive.conductivity = nullptr;
   drive.source_name = "PHICOIL";
   drive.series_no = source->series_no;
   drive.part_no = part->part_no;
   solve_conduction_of_domain(domain, drive);
}

void set_PHICOIL() {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE *source = &field_sources.data[k];
      // The type is tested before the cast because field points to a different record for other
      // source types.
      if (source->source_type != PHICOIL_SOURCE) continue;
      _VOLUME_DOMAINS *domains = static_cast<_VOLUME_DOMAINS *>(source->field);
      for (int d = 0; d < domains->count; d++)
         calculate_PHICOIL_potential(source, &domains->domains[d]);
   }
}
