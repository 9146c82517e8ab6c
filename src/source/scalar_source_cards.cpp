// source/scalar_source_cards.cpp
// The records of the electrode, volume-charge, temperature-surface and
// heat-source cards. Only the cards are read here: the numbering gives the
// surfaces their unknowns, the assembly and the load builders their
// vectors. A given-potential electrode or given-temperature surface counts
// one given potential; the numbering counts them again from the start.
#include "source/scalar_source_cards.h"

#include <cmath>

#include "model/field_sources.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"
#include "utility/input_check.h"

// Turns the header cards of four scalar source kinds, already held in the shared i1 to i5, into
// field source records. The validator of a kind has to accept the card before its reader runs,
// because the readers size arrays and store ids without testing them again. A reader copies the
// header values, appends a source and hangs its own record on the source's field. The volume kinds
// then read one line per element, and a temperature surface may read one further card, so the
// control input must stand just behind the header.
static void write_to_check(const char *text) {
   if (ZDLIO::checkfout_ != nullptr) fputs(text, ZDLIO::checkfout_);
}

// Each listed element takes a card: a count beyond the cards left sizes
// nothing.
static bool element_lines_follow(int count) {
   return ZDLIO::count_cards_ahead(ffile_control_input, count) == count;
}

bool electric_surface_card_is_valid() {
   return i1 > 0 && i2 > 0 && isswitch(i3) && isswitch(i5);
}
// The count in i2 is tested for being positive before the look-ahead uses it, so the order of the
// terms matters.
bool charge_in_volume_card_is_valid() {
   return i1 > 0 && i2 > 0 && i3 >= 0 && isswitch(i4) && element_lines_follow(i2);
}
bool temperature_surface_card_is_valid() {
   return i1 > 0 && i2 > 0 && isswitch(i3) && i5 >= 0;
}
// The columns differ from the volume-charge card: here i3 is the type and i4 the time id, there i3
// is the time id and i4 the unit type.
bool heat_in_volume_card_is_valid() {
   return i1 > 0 && i2 > 0 && isswitch(i3) && i4 >= 0 && element_lines_follow(i2);
}

// The source takes the caller's running index and the index moves on by one: called with 7, it
// numbers the source 7 and leaves 8 for the next.
static _FIELD_SOURCE *append_source(int *index, int source_type, int series_no, int time_id) {
   _FIELD_SOURCE *source = allocate_field_source();
   source->source_type = source_type;
   source->series_no = series_no;
   source->time_id = time_id;
   source->index = (*index)++;
   return source;
}

void read_electric_surface_source_data(int *index) {
   const int series_no = i1, surface_mat_id = i2, pot_or_charge = i3, time_id = i4,
             unit_type = i5;
   _ELECTRODE *electrode = static_cast<_ELECTRODE *>(
       CALLOC(1, sizeof(_ELECTRODE), "data->field.electric_potential_surface"));
   electrode->surface_mat_id = surface_mat_id;
   electrode->pot_or_charge = pot_or_charge;
   electrode->unit_type = unit_type;
   append_source(index, EPOTSUF_SOURCE, series_no, time_id)->field = electrode;
   // Only the value 1 counts; an electrode with 0 is recorded without adding a given potential.
   if (pot_or_charge == 1) no_given_potentials++;
}

// The element lines of one source: the title once, then NUM_ELEMENTS lines
// of an element number (> 0) and a value.
static _LISTED_ELEMENTS *read_element_values(int no_elements, int unit_type, const char *title,
                                            const char *label, const char *entries_label) {
   // Entries keep the order of the cards, and an element listed twice stays as two entries. The
   // caller's validator guarantees at least one line.
   _LISTED_ELEMENTS *values = static_cast<_LISTED_ELEMENTS *>(CALLOC(1, sizeof(_LISTED_ELEMENTS), label));
   values->no_elements = no_elements;
   values->unit_type = unit_type;
   values->entries = static_cast<_LISTED_ELEMENT *>(
       CALLOC((unsigned long)no_elements, sizeof(_LISTED_ELEMENT), entries_label));
   write_to_check(title);
   for (int k = 0; k < no_elements; k++) {
      int    elem_id = 0;
      double value = 0.0;
      // The value may be zero or negative; only its being finite is required.
      ZDLIO::readInputFile(
          ffile_control_input, "", "%d %lf", [&] { return elem_id > 0 && std::isfinite(value); },
          &elem_id, &value);
      values->entries[k] = _LISTED_ELEMENT{elem_id, value};
   }
   return values;
}

void read_electric_charge_in_volume_source_data(int *index) {
   const int series_no = i1, no_elements = i2, time_id = i3, unit_type = i4;
   // The position is taken before the append, while the count still equals the slot the new source
   // will fill: with 4 sources present it becomes data[4]. Taken afterwards, it would point one
   // past the new source.
   const int position = field_sources.no_field_sources;
   append_source(index, EPOTVOL_SOURCE, series_no, time_id);
   field_sources.data[position].field = read_element_values(
       no_elements, unit_type,
       unit_type == 1 ? "*  ELEM_ID    *   CHARGE(C/m3)    *\n" : "*  ELEM_ID    *   CHARGE(C)    *\n",
       "data->field.electric_charge_input_data", "region->data.element_charge");
}

void read_temperature_surface_source_data(int *index) {
   const int series_no = i1, surface_mat_id = i2, type = i3, time_id = i4;
   _THERMAL_SURFACE *surface = static_cast<_THERMAL_SURFACE *>(
       CALLOC(1, sizeof(_THERMAL_SURFACE), "data->field.thermal_boundary_surface"));
   surface->surface_mat_id = surface_mat_id;
   surface->type = type;
   append_source(index, TEMPSUF_SOURCE, series_no, time_id)->field = surface;
   // A given-temperature surface has no further card, so returning here keeps the next card for
   // its own reader; the two coefficients stay at the zeros from CALLOC.
   if (type == TEMPERATURE_GIVEN) {
      no_given_potentials++;
      return;
   }
   double h = 0.0, out_temperature = 0.0;
   // The transfer coefficient must be strictly positive, while the outside temperature may be any
   // finite number, negative ones included.
   ZDLIO::readInputFile(
       ffile_control_input, "* TRANSFER_COEFF * OUT_TEMPERATURE *\n", "%lf %lf",
       [&] { return h > 0.0 && std::isfinite(h) && std::isfinite(out_temperature); }, &h,
       &out_temperature);
   surface->transfer_coeff = h;
   surface->out_temperature = out_temperature;
}

void read_heat_in_volume_source_data(int *index) {
   const int series_no = i1, no_elements = i2, type = i3, time_id = i4;
   const int position = field_sources.no_field_sources;
   append_source(index, HEATVOL_SOURCE, series_no, time_id);
   // The type is stored as the list's unit_type, but a density is 0 here and 1 on the
   // volume-charge card. Code that handles both lists has to look at the source type before
   // reading the unit.
   field_sources.data[position].field = read_element_values(
       no_elements, type,
       type == 0 ? "*  ELEM_ID    *   HEAT(W/m3)    *\n" : "*  ELEM_ID    *   HEAT(W)    *\n",
       "data->field.heat_input_data", "region->data.heat_input_data");
}
