// source/source_block.cpp
// The SOURCE block: the search for the SOURCE card, the keyword loop, the
// restrictions by analysis kind, the keyword cards with their checks, and
// the records of COIL, SUFCUR, MPOTSUF and MAGNET sources, appended in card
// order (the scalar-potential kinds: source/scalar_source_cards.cpp).
// Every kind has its reader: the conductor and scalar-potential kinds are
// handed the cards after the keyword card.
#include "source/source_block.h"

#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "source/circuit.h"
#include "source/coil_block.h"
#include "source/conductor_sources.h"
#include "source/ITER_plasma.h"
#include "source/field_sources.h"
#include "source/magnet_block.h"
#include "source/network.h"
#include "source/scalar_source_cards.h"
#include "source/wave_guide_port.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/input_check.h"
#include "utility/strings.h"

using ZDLIO::_CARD_CHECK;

// What the block counts while it is read.
struct _SOURCE_COUNTS {
   int no_sources;   // the index of the next record
   // The parts of each kind, numbered from 1 across its sources.
   int DC_current_parts, PHICOIL_parts, SDEFCOIL_parts;
};

struct _KEYWORD_CARD;
static void read_coil_source(const _KEYWORD_CARD &, _SOURCE_COUNTS *);
static void read_surface_current(const _KEYWORD_CARD &, _SOURCE_COUNTS *);
static void read_given_potential_surface(const _KEYWORD_CARD &, _SOURCE_COUNTS *);
static void read_network_factors(const _KEYWORD_CARD &, _SOURCE_COUNTS *);
static void read_elmcur_source(const _KEYWORD_CARD &, _SOURCE_COUNTS *);
static void read_phicoil_source(const _KEYWORD_CARD &, _SOURCE_COUNTS *);
static void read_dccurr_source(const _KEYWORD_CARD &, _SOURCE_COUNTS *);
static void read_sdefcoil_source(const _KEYWORD_CARD &, _SOURCE_COUNTS *);
static void read_magnet_source(const _KEYWORD_CARD &, _SOURCE_COUNTS *);
static void read_wave_guide_port(const _KEYWORD_CARD &, _SOURCE_COUNTS *);
static void read_circuit_block(const _KEYWORD_CARD &, _SOURCE_COUNTS *) { read_circuit_data(); }
static void read_electrode(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   read_electric_surface_source_data(&counts->no_sources);
}
static void read_volume_charge(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   read_electric_charge_in_volume_source_data(&counts->no_sources);
}
static void read_temperature_surface(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   read_temperature_surface_source_data(&counts->no_sources);
}
static void read_heat_source(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   read_heat_in_volume_source_data(&counts->no_sources);
}

struct _KEYWORD_CARD {
   const char *keyword;
   const char *header;                      // null: the kind's reader converts the card
   const char *format;
   bool (*check)();                         // over the shared temporaries i1..., r1...
   void (*convert)(_FFILE *, const _KEYWORD_CARD &);
   bool (*refused)();                       // null: every analysis may hold the kind
   const char *refusal;                     // written to the check file before the card error
   // What follows the converted card; null for END alone.
   void (*build)(const _KEYWORD_CARD &, _SOURCE_COUNTS *);
};

// Each coil element and each part takes a card at least: a count beyond the
// cards left sizes nothing.
static bool cards_follow(int count) {
   return ZDLIO::count_cards_ahead(ffile_control_input, count) == count;
}
static bool coil_card_is_valid() {
   return i1 >= 1 && i2 >= 0 && i3 >= 1 && i4 >= 0 && isswitch(i5) && i6 >= 0 &&
          cards_follow(i3);
}
// With REGULARIZATION on a regularized source's variable kind grows with
// its index; past the limit it would run into the SDEFCOIL kinds.
static bool index_fits_regularization() {
   return cg_iteration == nullptr || cg_iteration->regularization == 0 ||
          field_sources.no_field_sources <= MAX_REGULARIZED_SOURCE_INDEX;
}
static bool elmcur_card_is_valid() {
   return i1 >= 1 && i2 >= 1 && isswitch(i3) && isswitch(i4) && index_fits_regularization() &&
          cards_follow(i2);
}
static bool parts_card_is_valid() {
   return i1 >= 1 && i2 >= 1 && isswitch(i3) && cards_follow(i2);
}
static bool sdefcoil_card_is_valid() { return parts_card_is_valid() && index_fits_regularization(); }
static bool dccurr_card_is_valid() {
   return parts_card_is_valid() && i1 <= MAX_DC_CURRENT_SERIES_NO;
}
static bool magnet_card_is_valid() {
   return i1 >= 1 && i2 >= 0 && i3 >= 1 && i4 >= 0 && i4 <= 5;
}
// Only the rectangular (1) and coaxial (2) guides have a mode card and
// patterns: another TYPE would leave the port without any.
static bool wgmode_card_is_valid() {
   return i1 >= 1 && i2 >= 1 && i3 >= 0 && (i4 == WG_RECTANGULAR || i4 == WG_COAXIAL) &&
          isswitch(i5);
}
static bool sufcur_card_is_valid() { return i1 >= 1 && i2 >= 0 && i3 >= 1 && isswitch(i4); }
static bool mpotsuf_card_is_valid() { return i1 >= 1 && i2 >= 1 && i3 >= 0; }
static bool network_card_is_valid() { return r1 >= 0.0; }   // a NaN fails

// The keyword goes to STR, the numbers to the shared temporaries in order.
template <typename... DESTINATIONS>
static void convert_card(_FFILE *input, const _KEYWORD_CARD &card, DESTINATIONS... destinations) {
   ZDLIO::_readInputFile(input, card.header, card.format, _CARD_CHECK(card.check), STR,
                         destinations...);
}
static void convert_keyword(_FFILE *f, const _KEYWORD_CARD &c) { convert_card(f, c); }
static void convert_3(_FFILE *f, const _KEYWORD_CARD &c) { convert_card(f, c, &i1, &i2, &i3); }
static void convert_4(_FFILE *f, const _KEYWORD_CARD &c) {
   convert_card(f, c, &i1, &i2, &i3, &i4);
}
static void convert_5(_FFILE *f, const _KEYWORD_CARD &c) {
   convert_card(f, c, &i1, &i2, &i3, &i4, &i5);
}
static void convert_7(_FFILE *f, const _KEYWORD_CARD &c) {
   convert_card(f, c, &i1, &i2, &i3, &i4, &i5, &i6, &i7);
}
static void convert_sufcur(_FFILE *f, const _KEYWORD_CARD &c) {
   convert_card(f, c, &i1, &i2, &i3, &r1, &i4, &i5);
}
static void convert_network(_FFILE *f, const _KEYWORD_CARD &c) { convert_card(f, c, &r1, &r2); }
static char ITER_file_name[24];   // a longer name is a card error
static void convert_iter(_FFILE *f, const _KEYWORD_CARD &c) {
   convert_card(f, c, ZDLIO::text_destination(ITER_file_name, sizeof ITER_file_name));
}
static void read_ITER_plasma(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   read_ITER_plasma_position_data(ITER_file_name, &counts->no_sources);
}

static bool static_without_steady_current() {
   return calculation.STATIC != 0 && calculation.STEADY_CURRENT == 0;
}
static bool not_magnetic() {
   return calculation.static_type != 0 || calculation.heat_conduction != 0;
}
static bool not_electric() { return calculation.static_type == 0; }
static bool not_thermal() { return calculation.heat_conduction == 0; }

static const _KEYWORD_CARD keyword_cards[] = {
   {"COIL", "*COIL   * SERIES_NO  *  TIME_ID * NO_ELEMENTS * MOTIN_ID * IN_ROTOR * POTENTIAL * "
    "INTO_MESHED_COIL *\n",
    "%s %d %d %d %d %d %d %d", coil_card_is_valid, convert_7, nullptr, nullptr, read_coil_source},
   {"WGMODE", "*WGMODE  *SERIES_NO * SURFACE_MAT_ID * COORD_ID * TYPE * MATCHING *\n",
    "%s %d %d %d %d %d %d", wgmode_card_is_valid, convert_5, nullptr, nullptr,
    read_wave_guide_port},
   {"ELMCUR", "*ELMCUR  *SERIES_NO *NO_MAT_IDS *OPTION * IN_ROTOR *\n",
    "%s %d %d %d %d", elmcur_card_is_valid, convert_4, nullptr, nullptr, read_elmcur_source},
   {"SDEFCOIL", "*SDEFCOIL  *SERIES_NO *NO_PARTS * IN_ROTOR *\n",
    "%s %d %d %d", sdefcoil_card_is_valid, convert_3, nullptr, nullptr, read_sdefcoil_source},
   {"PHICOIL", "*PHICOIL  *SERIES_NO * NO_PARTS * IN_ROTOR *\n",
    "%s %d %d %d", parts_card_is_valid, convert_3, nullptr, nullptr, read_phicoil_source},
   {"DCCURR", "*DCCURR  * SERIES_NO * NO_PARTS * IN_ROTOR *\n",
    "%s %d %d %d", dccurr_card_is_valid, convert_3, nullptr, nullptr, read_dccurr_source},
   {"MAGNET", "* MAGNET *  SERIES_NO * TIME_ID *  NO_DATA * INPUT_TYPE *\n",
    "%s %d %d %d %d", magnet_card_is_valid, convert_4, nullptr, nullptr, read_magnet_source},
   {"SUFCUR", "*SUFCUR  *  SERIES_NO * TIME_ID * SURFACE_MAT_ID * CURRENT * IN_ROTOR *\n",
    "%s %d %d %d %lf %d %d", sufcur_card_is_valid, convert_sufcur, static_without_steady_current,
    "**** SUFCUR cannot be used in static calculation.****\n", read_surface_current},
   {"MPOTSUF", "*MPOTSUF  *  SERIES_NO  * SURFACE_MAT_ID * TIME_ID *\n",
    "%s %d %d %d", mpotsuf_card_is_valid, convert_3, not_magnetic,
    "**** MPOTSUF can be used only in magnetic calculation.****\n", read_given_potential_surface},
   {"EPOTSUF", "*EPOTSUF  *  SERIES_NO  * SURFACE_MAT_ID * POT_OR_CHARGE * TIME_ID * UNIT_TYPE * \n",
    "%s %d %d %d %d %d", electric_surface_card_is_valid, convert_5, not_electric,
    "**** EPOTSUF can be used only in electro_static calculation.****\n", read_electrode},
   {"EPOTVOL", "* EPOTVOL  * SERIES_NO *  NUM_ELEMENTS * TIME_ID * UNIT_TYPE *\n", "%s %d %d %d %d",
    charge_in_volume_card_is_valid, convert_4, not_electric,
    "**** EPOTSUF can be used only in electro_static calculation.****\n", read_volume_charge},
   {"TEMPSUF", "* TEMPSUF  *  SERIES_NO  * SURFACE_MAT_ID * TYPE * TIME_ID *\n", "%s %d %d %d %d %d",
    temperature_surface_card_is_valid, convert_5, not_thermal,
    "**** TEMPSUF can be used only in thermal_static calculation.****\n",
    read_temperature_surface},
   {"HEATVOL", "* HEATVOL  * SERIES_NO *  NUM_ELEMENTS * TYPE * TIME_ID *\n", "%s %d %d %d %d",
    heat_in_volume_card_is_valid, convert_4, not_thermal,
    "**** HEATVOL can be used only in thermal_static calculation.****\n", read_heat_source},
   {"CIRCUIT", "*CIRCUIT *\n", "%s", ZDLIO::no_check, convert_keyword,
    nullptr, nullptr, read_circuit_block},
   {"NETWORK", "*NETWORK * REGION_FACTOR * REGION_PARALLEL *\n",
    "%s %lf %lf", network_card_is_valid, convert_network, nullptr, nullptr,
    read_network_factors},
   {"ITER", "*ITER * FILE_NAME *\n", "%s %s", ZDLIO::no_check, convert_iter,
    nullptr, nullptr, read_ITER_plasma},
};

static const _KEYWORD_CARD end_card = {"END", "*END of SOURCE *\n", "%s", ZDLIO::no_check,
                                       convert_keyword, nullptr, nullptr, nullptr};

static const _KEYWORD_CARD *keyword_card(const char *keyword) {
   if (equal_string(keyword, end_card.keyword)) return &end_card;
   for (const _KEYWORD_CARD &card : keyword_cards)
      if (equal_string(keyword, card.keyword)) return &card;
   return nullptr;
}

static void write_to_check(const char *text) {
   if (ZDLIO::checkfout_ != nullptr) fputs(text, ZDLIO::checkfout_);
}

// The card has been read by readInputFileLine; its header and line go to the
// check file as for any card, then its fields are converted and checked.
static void convert_keyword_card(_FFILE *input, const _KEYWORD_CARD &card) {
   write_to_check(card.header);
   write_to_check(ZDLIO::BUF);
   ZDLIO::_setfmt(card.format);
   card.convert(input, card);
}

// One-word cards may stand before the block; they are echoed and passed over.
static void find_source_card(_FFILE *input) {
   char word[ZDLIO::LINE_LENGTH + 1];
   do ZDLIO::readInputFileSingleString(input, "* SOURCE *\n", word);
   while (!equal_string(word, "SOURCE"));
}

static void give_circuit_parm(_FIELD_SOURCE *source) {
   source->circuit_parm =
       static_cast<_CIRCUIT_PARM *>(CALLOC(1, sizeof(_CIRCUIT_PARM), "data->circuit_parm"));
}

// Appends the record of a keyword card; its index is the running count.
static _FIELD_SOURCE *append_source(_SOURCE_COUNTS *counts, int source_type, int series_no,
                                    int time_id, int in_rotor) {
   _FIELD_SOURCE *source = allocate_field_source();
   source->source_type = source_type;
   source->series_no = series_no;
   source->time_id = time_id;
   source->in_rotor = (short)in_rotor;
   source->index = counts->no_sources++;
   return source;
}

static _SURFACE_SOURCE *new_surface(const char *label, int surface_mat_id, double value,
                                    int fixed) {
   _SURFACE_SOURCE *s = static_cast<_SURFACE_SOURCE *>(CALLOC(1, sizeof(_SURFACE_SOURCE), label));
   s->surface_mat_id = surface_mat_id;
   s->value = value;
   s->fixed = fixed;
   return s;
}

// The header card is in i1..i7: SERIES_NO, TIME_ID, NO_ELEMENTS, MOTIN_ID,
// IN_ROTOR, POTENTIAL, INTO_MESHED_COIL. The COIL block reader appends no
// record, so the record may be filled after it.
static void read_coil_source(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   const int series_no = i1, time_id = i2, no_elements = i3, motion_id = i4, in_rotor = i5,
             potential = i6, into_meshed_coil = i7;
   no_COIL += no_elements;
   _EXTERNAL_FIELD *external =
       static_cast<_EXTERNAL_FIELD *>(CALLOC(1, sizeof(_EXTERNAL_FIELD), "external_field"));
   external->no_elements = no_elements;
   external->motion_id = calculation.coil_motion ? motion_id : 0;
   external->potential_region = potential == 0 ? 1 : potential & 3;
   external->into_meshed_coil = into_meshed_coil;
   const int position = field_sources.no_field_sources;
   append_source(counts, COIL_SOURCE, series_no, time_id, in_rotor)->field = external;
   read_coil_data(external);
   give_circuit_parm(&field_sources.data[position]);
   field_sources.coil_present = 1;
}

// i1..i5: SERIES_NO, TIME_ID, SURFACE_MAT_ID, IN_ROTOR and the integer after
// it; r1: CURRENT, 0 read as 1. A surface current needs the electric scalar
// potential, whatever the gauge asked for. Where the potential card left the
// potential out, a tree gauge would then take the conductors' tree edges
// while their nodes had no potential to stand for them (the bar fed by the
// surface carried a quarter of its loss), so with a tree every conductor
// node gets its potential, as beside a gap.
static void read_surface_current(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   const double current = r1 == 0.0 ? 1.0 : r1;
   _FIELD_SOURCE *source = append_source(counts, SUFCUR_SOURCE, i1, i2, i4);
   source->field = new_surface("data->field.current_fix", i3, current, i5);
   give_circuit_parm(source);
   Phi_gauge = 0;
   if (gauge_of_tree_edges != -1) Phi_gauge0 = 0;
}

// i1..i3: SERIES_NO, SURFACE_MAT_ID, TIME_ID. The surface is one given
// potential whose value is the source's amplitude.
static void read_given_potential_surface(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   _FIELD_SOURCE *source = append_source(counts, MPOTSUF_SOURCE, i1, i3, 0);
   source->field = new_surface("data->field.electric_potential_surface", i2, 0.0, 1);
   no_given_potentials++;
}

// r1, r2: REGION_FACTOR and REGION_PARALLEL, 0 read as 1.
static void read_network_factors(const _KEYWORD_CARD &, _SOURCE_COUNTS *) {
   const double factor = r1 == 0.0 ? 1.0 : r1;
   const double parallel = r2 == 0.0 ? 1.0 : r2;
   region_parallel = 1.0 / parallel;
   region_multi = region_parallel * factor;
   read_network_data();
}

// The circuit takes the sources wherever the two could compete, and the
// network's time variations would stay unbound: the two do not mix.
static void refuse_circuit_with_network() {
   if (circuit.on == 0 || network == nullptr) return;
   error_message("*** CIRCUIT and NETWORK cannot be used in one run. Job stops.\n");
   EXIT(1);
}

// i1..i4: SERIES_NO, NO_MAT_IDS, OPTION, IN_ROTOR.
// The header card is in i1..i5: SERIES_NO, SURFACE_MAT_ID, COORD_ID, TYPE,
// MATCHING. A port has no time function; a circuit drives its current.
static void read_wave_guide_port(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   const int series_no = i1, surface_mat_id = i2, coord_id = i3, type = i4, matching = i5;
   const int position = field_sources.no_field_sources;
   append_source(counts, WGMODE_SOURCE, series_no, 0, 0);
   give_circuit_parm(&field_sources.data[position]);
   read_wave_guide_mode(&field_sources.data[position], surface_mat_id, coord_id,
                        (WG_MODE_TYPE)type, (WG_IN_OUT)matching);
}

static void read_elmcur_source(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   const int no_mat_ids = i2, option = i3;
   const int position = field_sources.no_field_sources;
   append_source(counts, ELMCUR_SOURCE, i1, 0, i4);
   read_internal_current(&field_sources.data[position], no_mat_ids, option);
   give_circuit_parm(&field_sources.data[position]);
   field_sources.data[position].operations = &ELMCUR_FUNC;
}

// i1..i3: SERIES_NO, NO_PARTS, IN_ROTOR.
static void read_phicoil_source(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   const int no_parts = i2;
   const int position = field_sources.no_field_sources;
   append_source(counts, PHICOIL_SOURCE, i1, 0, i3);
   read_phi_coil(&field_sources.data[position], no_parts, &counts->PHICOIL_parts);
   give_circuit_parm(&field_sources.data[position]);
   field_sources.data[position].operations = &PHICOIL_FUNC;
}

// i1..i3: SERIES_NO, NO_PARTS, IN_ROTOR.
static void read_sdefcoil_source(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   const int no_parts = i2;
   const int position = field_sources.no_field_sources;
   append_source(counts, SDEFCOIL_SOURCE, i1, 0, i3);
   read_s_def_coil(&field_sources.data[position], no_parts, &counts->SDEFCOIL_parts);
   give_circuit_parm(&field_sources.data[position]);
   field_sources.data[position].operations = &SDEFCOIL_FUNC;
}

static void read_dccurr_source(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   const int series_no = i1, no_parts = i2;
   const int position = field_sources.no_field_sources;
   append_source(counts, DCCURR_SOURCE, series_no, 0, i3);
   read_DC_current(&field_sources.data[position], series_no, no_parts, &counts->DC_current_parts);
   give_circuit_parm(&field_sources.data[position]);
   field_sources.data[position].operations = &DCCURR_FUNC;
}

// i1..i4: SERIES_NO, TIME_ID, NO_DATA, INPUT_TYPE. A magnet has no
// circuit quantities: no circuit or network drives it.
static void read_magnet_source(const _KEYWORD_CARD &, _SOURCE_COUNTS *counts) {
   const int no_data = i3, input_type = i4;
   const int position = field_sources.no_field_sources;
   append_source(counts, MAGNET_SOURCE, i1, i2, 0);
   read_magnetization(&field_sources.data[position], no_data, input_type);
   field_sources.data[position].operations = &MAGNETIZTION_FUNC;
}

static const _KEYWORD_CARD *refuse_or_accept(_FFILE *input, const char *keyword) {
   const _KEYWORD_CARD *card = keyword_card(keyword);
   if (card == nullptr) ZDLIO::readInputFileError(input);   // an empty card included
   if (card->refused != nullptr && card->refused()) {
      if (card->refusal != nullptr) write_to_check(card->refusal);
      ZDLIO::readInputFileError(input);
   }
   return card;
}

void read_source_data() {
   _FFILE *input = ffile_control_input;
   _SOURCE_COUNTS counts = {};
   circuit.on = 0;
   free_network();
   field_sources.coil_present = 0;
   no_COIL = 0;
   forget_ITER_plasma_data();
   find_source_card(input);
   fill_source_operations();
   field_sources.meshed_coil_present = 0;
   no_given_potentials = 0;
   char keyword[ZDLIO::LINE_LENGTH + 1];
   for (;;) {
      ZDLIO::readInputFileLine(input, keyword);
      const _KEYWORD_CARD *card = refuse_or_accept(input, keyword);
      if (card->header != nullptr) convert_keyword_card(input, *card);
      if (card == &end_card) break;
      card->build(*card, &counts);
   }
   set_Meshed_COILs(&field_sources);
   convert_COILs_into_Meshed_COILs(&field_sources);
   relink_circuit_series();   // the table has stopped growing
   relink_network_series();
   refuse_circuit_with_network();
}
