// material/hysteresis_memory.cpp
// Record addressing by element. Each thread remembers the element it is
// walking and the pass it walks it in; a new element or a new pass starts at
// the element's first record. An element asked for more points than it owns
// stays on its last record.
#include "material/hysteresis_memory.h"

#include <climits>

#include "element/element_types.h"
#include "material/material.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"

namespace {
// Each walk stores the pass it began in, so a single increment here makes the walks of all threads
// stale without reaching into their thread-local state.
unsigned pass_number = 0;   // changed only outside parallel regions

struct _WALK {
   const _HYSTERESIS_MEMORY *memory;
   const _V_ELEMENT         *element;
   unsigned                  pass;
   int                       point;
};
// A thread holds one walk only: turning to another element or another memory and back starts again
// at record 0, so an element's points must be asked for in one unbroken run.
thread_local _WALK walk = {nullptr, nullptr, 0, 0};
// While set, this thread gets no record and its walk does not advance.
thread_local bool  at_rest = false;
}  // namespace

// The earlier flag is kept and put back, so nested scopes end correctly.
HYSTERESIS_AT_REST::HYSTERESIS_AT_REST() : was_at_rest(at_rest) { at_rest = true; }
HYSTERESIS_AT_REST::~HYSTERESIS_AT_REST() { at_rest = was_at_rest; }

int no_hysteresis_records(const _V_ELEMENT *element, MagneticType type) {
   const _MagneticProperty *p =
       element->material != nullptr ? element->material->magnetic_property : nullptr;
   if (p == nullptr || p->type != type) return 0;
   if (use_mat_property_at_gauss_points == 0) return 1;
   const GAUSSN *rule = element->type->gauss != nullptr ? *element->type->gauss : nullptr;
   return rule != nullptr ? rule->no_points : 0;
}

void build_hysteresis_memory(_HYSTERESIS_MEMORY *memory, MagneticType type, size_t record_size,
                             const char *label, int n, const _V_ELEMENT *elements) {
   free_hysteresis_memory(memory);
   const int count = n > 0 ? n : 0;
   memory->type = type;
   memory->elements = elements;
   memory->no_elements = count;
   memory->record_size = record_size;
   memory->label = label;
   memory->offsets = static_cast<int *>(CALLOC(count + 1, sizeof(int), "hysteresis offsets"));
   long total = 0;
   // Running sums: elements owning 1, 0 and 4 records give offsets 0, 1, 1, 5. The extra last
   // entry lets every element's count be the difference of two neighbours.
   for (int e = 0; e < count; e++) {
      memory->offsets[e] = (int)total;
      total += no_hysteresis_records(&elements[e], type);
      if (total > INT_MAX) {
         error_message("**** Too many hysteresis records. Job stops. ****\n");
         EXIT(1);
      }
   }
   memory->offsets[count] = (int)total;
   memory->no_records = (int)total;
   memory->records = static_cast<unsigned char *>(CALLOC(total, record_size, label));
   // A rebuilt memory can keep its address and its elements, so an old walk would otherwise still
   // match and go on mid-element.
   restart_hysteresis_passes();
}

void free_hysteresis_memory(_HYSTERESIS_MEMORY *memory) {
   FREE(&memory->offsets, "hysteresis offsets");
   FREE(&memory->records, memory->label != nullptr ? memory->label : "hysteresis records");
   // The renewal value outlives the clearing, and so a rebuild too.
   const int renewal = memory->renewal;
   *memory = _HYSTERESIS_MEMORY{};
   memory->renewal = renewal;
}

void restart_hysteresis_passes() { pass_number++; }

void *next_hysteresis_record(const _HYSTERESIS_MEMORY *memory, const _V_ELEMENT *element) {
   if (at_rest || memory->records == nullptr || element < memory->elements ||
       element >= memory->elements + memory->no_elements)
      return nullptr;
   const long e = element - memory->elements;
   const int  first = memory->offsets[e], count = memory->offsets[e + 1] - first;
   if (count <= 0) return nullptr;
   if (walk.memory == memory && walk.element == element && walk.pass == pass_number) {
      // With 4 records, successive calls in one pass give 0, 1, 2, 3, 3.
      if (walk.point < count - 1) walk.point++;
   } else {
      walk = _WALK{memory, element, pass_number, 0};
   }
   return memory->records + (size_t)(first + walk.point) * memory->record_size;
}
