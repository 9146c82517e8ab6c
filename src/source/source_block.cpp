// source/source_block.cpp
// The frame of the SOURCE block: the search for the SOURCE card, the keyword
// loop, the restrictions by analysis kind and the keyword cards with their
// checks. The keyword card of every kind is converted here, as the full
// block does, so a faulty card is a card error even though the kind's own
// cards are not built; the four kinds whose readers convert their keyword
// card themselves stop before it.
#include "source/source_block.h"

#include "io/ZDLIO.h"
#include "io/files.h"
#include "io/input_check.h"
#include "io/read_control_input.h"
#include "utility/exit.h"
#include "utility/strings.h"

using ZDLIO::_CARD_CHECK;

struct _KEYWORD_CARD {
   const char *keyword;
   const char *block;                       // the name the not-built stop gives
   const char *header;                      // null: the kind's reader converts the card
   const char *format;
   bool (*check)();                         // over the shared temporaries i1..., r1...
   void (*convert)(_FFILE *, const _KEYWORD_CARD &);
   bool (*refused)();                       // null: every analysis may hold the kind
   const char *refusal;                     // written to the check file before the card error
};

static bool coil_card_is_valid() {
   return i1 >= 1 && i2 >= 0 && i3 >= 1 && i4 >= 0 && isswitch(i5) && i6 >= 0;
}
static bool elmcur_card_is_valid() {
   return i1 >= 1 && i2 >= 1 && isswitch(i3) && isswitch(i4);
}
static bool parts_card_is_valid() { return i1 >= 1 && i2 >= 1 && isswitch(i3); }
static bool magnet_card_is_valid() {
   return i1 >= 1 && i2 >= 0 && i3 >= 1 && i4 >= 0 && i4 <= 5;
}
static bool wgmode_card_is_valid() {
   return i1 >= 1 && i2 >= 1 && i3 >= 0 && i4 >= 0 && isswitch(i5);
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
static void convert_iter(_FFILE *f, const _KEYWORD_CARD &c) {
   static char file_name[24];   // a longer name is a card error
   convert_card(f, c, ZDLIO::text_destination(file_name, sizeof file_name));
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
   {"COIL", "the COIL block",
    "*COIL   * SERIES_NO  *  TIME_ID * NO_ELEMENTS * MOTIN_ID * IN_ROTOR * POTENTIAL * "
    "INTO_MESHED_COIL *\n",
    "%s %d %d %d %d %d %d %d", coil_card_is_valid, convert_7, nullptr, nullptr},
   {"WGMODE", "the WGMODE block",
    "*WGMODE  *SERIES_NO * SURFACE_MAT_ID * COORD_ID * TYPE * MATCHING *\n",
    "%s %d %d %d %d %d %d", wgmode_card_is_valid, convert_5, nullptr, nullptr},
   {"ELMCUR", "the ELMCUR block", "*ELMCUR  *SERIES_NO *NO_MAT_IDS *OPTION * IN_ROTOR *\n",
    "%s %d %d %d %d", elmcur_card_is_valid, convert_4, nullptr, nullptr},
   {"SDEFCOIL", "the SDEFCOIL block", "*SDEFCOIL  *SERIES_NO *NO_PARTS * IN_ROTOR *\n",
    "%s %d %d %d", parts_card_is_valid, convert_3, nullptr, nullptr},
   {"PHICOIL", "the PHICOIL block", "*PHICOIL  *SERIES_NO * NO_PARTS * IN_ROTOR *\n",
    "%s %d %d %d", parts_card_is_valid, convert_3, nullptr, nullptr},
   {"DCCURR", "the DCCURR block", "*DCCURR  * SERIES_NO * NO_PARTS * IN_ROTOR *\n",
    "%s %d %d %d", parts_card_is_valid, convert_3, nullptr, nullptr},
   {"MAGNET", "the MAGNET block", "* MAGNET *  SERIES_NO * TIME_ID *  NO_DATA * INPUT_TYPE *\n",
    "%s %d %d %d %d", magnet_card_is_valid, convert_4, nullptr, nullptr},
   {"SUFCUR", "the SUFCUR block",
    "*SUFCUR  *  SERIES_NO * TIME_ID * SURFACE_MAT_ID * CURRENT * IN_ROTOR *\n",
    "%s %d %d %d %lf %d %d", sufcur_card_is_valid, convert_sufcur, static_without_steady_current,
    "**** SUFCUR cannot be used in static calculation.****\n"},
   {"MPOTSUF", "the MPOTSUF block", "*MPOTSUF  *  SERIES_NO  * SURFACE_MAT_ID * TIME_ID *\n",
    "%s %d %d %d", mpotsuf_card_is_valid, convert_3, not_magnetic,
    "**** MPOTSUF can be used only in magnetic calculation.****\n"},
   {"EPOTSUF", "the EPOTSUF block", nullptr, nullptr, nullptr, nullptr, not_electric,
    "**** EPOTSUF can be used only in electro_static calculation.****\n"},
   {"EPOTVOL", "the EPOTVOL block", nullptr, nullptr, nullptr, nullptr, not_electric, nullptr},
   {"TEMPSUF", "the TEMPSUF block", nullptr, nullptr, nullptr, nullptr, not_thermal,
    "**** TEMPSUF can be used only in thermal_static calculation.****\n"},
   {"HEATVOL", "the HEATVOL block", nullptr, nullptr, nullptr, nullptr, not_thermal,
    "**** HEATVOL can be used only in thermal_static calculation.****\n"},
   {"CIRCUIT", "the CIRCUIT block", "*CIRCUIT *\n", "%s", ZDLIO::no_check, convert_keyword,
    nullptr, nullptr},
   {"NETWORK", "the NETWORK block", "*NETWORK * REGION_FACTOR * REGION_PARALLEL *\n",
    "%s %lf %lf", network_card_is_valid, convert_network, nullptr, nullptr},
   {"ITER", "the ITER block", "*ITER * FILE_NAME *\n", "%s %s", ZDLIO::no_check, convert_iter,
    nullptr, nullptr},
};

static const _KEYWORD_CARD end_card = {"END", "", "*END of SOURCE *\n", "%s", ZDLIO::no_check,
                                       convert_keyword, nullptr, nullptr};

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

// The first keyword card after SOURCE either closes the block (END) or
// names a source, which this build does not read: so the loop over the
// sources never comes to a second turn.
void read_source_data() {
   _FFILE *input = ffile_control_input;
   find_source_card(input);
   char keyword[ZDLIO::LINE_LENGTH + 1];
   ZDLIO::readInputFileLine(input, keyword);
   const _KEYWORD_CARD *card = keyword_card(keyword);
   if (card == nullptr) ZDLIO::readInputFileError(input);   // an empty card included
   if (card->refused != nullptr && card->refused()) {
      if (card->refusal != nullptr) write_to_check(card->refusal);
      ZDLIO::readInputFileError(input);
   }
   if (card->header != nullptr) convert_keyword_card(input, *card);
   // With no source read there is no coil to load or convert at the END card.
   if (card != &end_card) stop_not_built(card->block);
}
