// source/rotor_slip.cpp
#include "source/rotor_slip.h"

#include "model/circuit.h"
#include "model/network.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "source/circuit.h"
#include "source/network.h"
#include "utility/exit.h"

// Supplies the slip by which rotor-side equations are scaled, and stops the run where that slip
// cannot be used. slip_of_rotor_side takes the first rotor motion, or returns 1 without one, then
// compares the slips of the other rotor meshes and last looks for equations that a zero slip would
// divide. An active circuit takes precedence over the network in these searches. Nothing is stored
// between calls, so the motions and the circuit or network must be set up before the first one.
static const _MOTION *first_rotor_motion() {
   if (calculation.AC == 0 || calculation.rotor_motion == 0 || rotor_motions == nullptr)
      return nullptr;
   return rotor_motions[0];
}

// A rotor-side equation divided by a zero slip frequency has no finite
// form: the run stops at the card that gave the slip.
static void refuse_zero_slip(const _MOTION *motion) {
   const _POWER_SUPPLY    *supply = circuit.on != 0 ? rotor_supply_dividing_by_slip() : nullptr;
   const _NETWORK_ELEMENT *element =
       circuit.on == 0 && network != nullptr ? rotor_element_dividing_by_slip() : nullptr;
   // A zero slip that divides no equation is acceptable, and the caller then receives 0.
   if (supply == nullptr && element == nullptr) return;
   if (supply != nullptr)
      error_message("*** Error: SUBERI_S of ROTOR_MOTION_ID %d is 0, and power supply #%d on the "
                    "rotor side has an equation divided by the slip frequency. Give a slip "
                    "other than 0. Job stops.\n",
                    motion->id, supply->id);
   else
      error_message("*** Error: SUBERI_S of ROTOR_MOTION_ID %d is 0, and network element ID=%d "
                    "on the rotor side has an equation divided by the slip frequency. Give a "
                    "slip other than 0. Job stops.\n",
                    motion->id, element->ID);
   EXIT(1);
}

static bool has_rotor_side_terms() {
   bool found = false;
   if (circuit.on != 0)
      for (int i = 0; i < circuit.no_power_supplies; i++)
         found = found || circuit.power_supplies[i].in_rotor != 0;
   else if (network != nullptr)
      for_each_network_element([&](const _NETWORK_ELEMENT *e) {
         // The result is accumulated because the walk visits all elements; an empty network leaves
         // it false.
         found = found || (e->flags & NETWORK_ROTOR_SIDE) != 0;
      });
   return found;
}

// The rotor side of a circuit or network has one slip frequency: rotor
// meshes turning at other slips would feed it at the wrong one.
static void refuse_several_slips(const _MOTION *first) {
   // Entry 0 is the reference itself, so the comparison starts at 1: four meshes compare entries 1
   // and 2, two meshes compare none.
   for (int i = 1; i < number_of_meshes - 1; i++) {
      const _MOTION *other = rotor_motions[i];
      // The scan for rotor-side terms comes last and runs only once a differing slip is found;
      // without such terms, differing slips are accepted.
      if (other == nullptr || other->slip == first->slip || !has_rotor_side_terms()) continue;
      error_message("*** Error: SUBERI_S of ROTOR_MOTION_ID %d is %g and that of ROTOR_MOTION_ID "
                    "%d is %g: the rotor-side supplies and network elements see one slip. Give "
                    "the rotor meshes one slip. Job stops.\n",
                    first->id, first->slip, other->id, other->slip);
      EXIT(1);
   }
}

double slip_of_rotor_side() {
   const _MOTION *motion = first_rotor_motion();
   if (motion == nullptr) return 1.0;
   refuse_several_slips(motion);
   // Only an exact 0 is tested; small or negative slips pass unchanged.
   if (motion->slip == 0.0) refuse_zero_slip(motion);
   return motion->slip;
}
