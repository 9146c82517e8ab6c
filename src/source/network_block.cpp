// source/network_block.cpp
// The NETWORK block: one card per element, coupling, initial value or table
// set, up to END. Every element is built whole as its card is read, so a
// card that names another element (M, TR, SETV, SETI) follows it. FEM
// elements keep their series number and are linked to the field-source
// table once the SOURCE block has ended, when the table no longer moves.
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/network.h"
#include "source/network_nonlinear.h"
#include "source/network_switch.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/strings.h"
#include "utility/xy_table.h"

namespace {

// What the build functions share while one block is read. The FEM cards are counted so that
// end_block can compare them with the coils among the field sources, and the flag keeps the TR
// warning to one line however many TR cards follow.
struct _BLOCK_STATE {
   _FFILE *input;
   int     no_fem_cards;
   bool    transformer_warned;
};

// One row of the keyword table. convert scans the card into the globals i1 to i5, r1 and r2 under
// the test in check, and build then takes its values from those globals. A row with a null title
// has no check or convert either: its build function reads the cards itself.
struct _NETWORK_CARD {
   const char *keyword;
   const char *title;
   const char *format;
   bool (*check)();
   void (*convert)(_FFILE *, const _NETWORK_CARD &);
   void (*build)(_BLOCK_STATE *);
};

// Without an open check file the text is dropped, so callers need no test of their own.
void write_to_check(const char *text) {
   if (ZDLIO::checkfout_ != nullptr) fputs(text, ZDLIO::checkfout_);
}

// i1..i3: ID, NODE1, NODE2 of every two-terminal card.
bool ends_are_valid() { return i1 >= 1 && i2 >= 1 && i3 >= 1 && i2 != i3; }
bool real_card_is_valid() { return ends_are_valid() && r1 >= 0.0; }   // a NaN fails
// TIME_ID may be 0 here, while the series number of a FEM card and the table number of a TAB card
// start at 1.
bool timed_card_is_valid() { return ends_are_valid() && i4 >= 0; }
bool fem_card_is_valid() { return ends_are_valid() && i4 >= 1; }
// i4 is the TIME_ID, r1 the internal resistance and i5 the write option, which must be exactly 0
// or 1.
bool cps1_card_is_valid() {
   return ends_are_valid() && i4 >= 0 && r1 >= 0.0 && (i5 == 0 || i5 == 1);
}
bool diode1_card_is_valid() { return ends_are_valid() && r1 >= 0.0 && r2 >= 0.0; }
// Stricter than D1: V0 and I0 must both be above zero here, while D1 also takes zeros.
bool diode2_card_is_valid() { return ends_are_valid() && r1 > 0.0 && r2 > 0.0; }
bool table_element_card_is_valid() { return ends_are_valid() && i4 >= 1; }
bool initial_value_card_is_valid() { return i1 >= 1; }
// Each table takes three cards at least: a count beyond the cards left
// sizes nothing.
bool table_card_is_valid() {
   // The sign is tested first, so a negative count never reaches the look-ahead.
   return i1 >= 0 && ZDLIO::count_cards_ahead(ffile_control_input, i1) == i1;
}

// The targets must stand in the order of the row's format, here "%s %d %d %d %lf": keyword, three
// integers, one real. A row that pairs this converter with another format would fill the wrong
// globals. The same holds for the converters below.
void convert_ids_real(_FFILE *f, const _NETWORK_CARD &c) {
   ZDLIO::_readInputFile(f, c.title, c.format, ZDLIO::_CARD_CHECK(c.check), STR, &i1, &i2, &i3,
                         &r1);
}
void convert_ids_int(_FFILE *f, const _NETWORK_CARD &c) {
   ZDLIO::_readInputFile(f, c.title, c.format, ZDLIO::_CARD_CHECK(c.check), STR, &i1, &i2, &i3,
                         &i4);
}
void convert_cps1(_FFILE *f, const _NETWORK_CARD &c) {
   ZDLIO::_readInputFile(f, c.title, c.format, ZDLIO::_CARD_CHECK(c.check), STR, &i1, &i2, &i3, &i4,
                         &r1, &i5);
}
void convert_diode(_FFILE *f, const _NETWORK_CARD &c) {
   ZDLIO::_readInputFile(f, c.title, c.format, ZDLIO::_CARD_CHECK(c.check), STR, &i1, &i2, &i3, &r1,
                         &r2);
}
void convert_ids(_FFILE *f, const _NETWORK_CARD &c) {
   ZDLIO::_readInputFile(f, c.title, c.format, ZDLIO::_CARD_CHECK(c.check), STR, &i1, &i2, &i3);
}
void convert_id_real(_FFILE *f, const _NETWORK_CARD &c) {
   ZDLIO::_readInputFile(f, c.title, c.format, ZDLIO::_CARD_CHECK(c.check), STR, &i1, &r1);
}
void convert_count(_FFILE *f, const _NETWORK_CARD &c) {
   ZDLIO::_readInputFile(f, c.title, c.format, ZDLIO::_CARD_CHECK(c.check), STR, &i1);
}
void convert_keyword(_FFILE *f, const _NETWORK_CARD &c) {
   ZDLIO::_readInputFile(f, c.title, c.format, ZDLIO::_CARD_CHECK(c.check), STR);
}

// Kinds whose starting voltage can be left open: they begin with the marker NO_INITIAL_VOLTAGE, so
// that a given 0 V differs from none given. Other kinds begin at plain 0.0.
bool gives_initial_voltage(int kind) {
   return kind == NETWORK_RESISTOR || kind == NETWORK_CAPACITOR || kind == NETWORK_NON_LINEAR ||
          kind == NETWORK_SWITCH || kind == NETWORK_VARIABLE_RESISTOR;
}

// A new element, put first in `elements`, its result printed.
_NETWORK_ELEMENT *enter_element(_NETWORK_ELEMENT *e) {
   put_value(&network->elements, e);
   e->flags |= NETWORK_PRINTED;
   // The index counts in card order from 0, while the list has the newest element in front: after
   // three elements the list runs 2, 1, 0. Code that walks the list must not take its position for
   // the index.
   e->index = network->no_elements++;
   return e;
}

// The element of the current card (ID and ends in i1..i3), put first in
// `elements` with its data record.
_NETWORK_ELEMENT *append_element(int id, int kind, void *data) {
   // The record has to start zeroed, because enter_element only ors its flag into flags and the
   // current is left unset for most kinds.
   _NETWORK_ELEMENT *e =
       static_cast<_NETWORK_ELEMENT *>(CALLOC(1, sizeof(_NETWORK_ELEMENT), "elem"));
   e->ID = id;
   e->kind = kind;
   e->initial_voltage = gives_initial_voltage(kind) ? NO_INITIAL_VOLTAGE : 0.0;
   e->loop_index = -1;
   // The ends come from the globals i2 and i3, not from arguments, so the values of the card must
   // still stand there when this runs.
   set_nodes_to_element(e, i2, i3);
   e->data = data;
   return enter_element(e);
}

// Gives raw memory a type without running a constructor, so it suits plain records only, whose
// members may all start at zero.
template <typename RECORD>
RECORD *new_record(const char *label) {
   return static_cast<RECORD *>(CALLOC(1, sizeof(RECORD), label));
}

// Keeps only the TIME_ID; the time function itself is bound later by
// set_time_evolution_to_network.
_NETWORK_TIMED *timed_record(const char *label, int time_id) {
   _NETWORK_TIMED *timed = new_record<_NETWORK_TIMED>(label);
   timed->time_id = time_id;
   return timed;
}

void build_resistor(_BLOCK_STATE *) {
   _NETWORK_RESISTOR *r = new_record<_NETWORK_RESISTOR>("resistor");
   r->resistance = r1;
   append_element(i1, NETWORK_RESISTOR, r);
}
void build_variable_resistor(_BLOCK_STATE *) {
   append_element(i1, NETWORK_VARIABLE_RESISTOR, timed_record("var_resistor", i4));
   network->time_dependent_elements = 1;
}
void build_inductor(_BLOCK_STATE *) {
   _NETWORK_INDUCTOR *l = new_record<_NETWORK_INDUCTOR>("inductor");
   l->inductance = r1;
   append_element(i1, NETWORK_INDUCTOR, l);
}
void build_capacitor(_BLOCK_STATE *) {
   _NETWORK_CAPACITOR *c = new_record<_NETWORK_CAPACITOR>("capacitor");
   c->capacitance = r1;
   append_element(i1, NETWORK_CAPACITOR, c);
}
void build_fem(_BLOCK_STATE *state) {
   _NETWORK_FEM_SERIES *fem = new_record<_NETWORK_FEM_SERIES>("fem_serie");
   fem->series_no = i4;
   // No position in the field-source table yet; relink_network_series replaces the -1 and sets the
   // pointer to the source.
   fem->position = -1;
   append_element(i1, NETWORK_FEM, fem);
   state->no_fem_cards++;
}
void build_voltage_source(_BLOCK_STATE *) {
   _NETWORK_ELEMENT *e = append_element(i1, NETWORK_VOLTAGE_SOURCE, timed_record("voltage_PS", i4));
   e->current = 0.0;
}
void build_current_source(_BLOCK_STATE *) {
   append_element(i1, NETWORK_CURRENT_SOURCE, timed_record("current_PS", i4));
}
// The source and its internal resistor lie in parallel between the same
// nodes; the resistor carries the negated ID.
void build_current_source_with_resistor(_BLOCK_STATE *state) {
   // The ID, option and resistance are held in locals across the building of the source, while i2
   // and i3 are read again by append_element, which puts the resistor on the same two nodes. A
   // card with ID 7 gives elements 7 and -7. SETV, M and TR accept IDs from 1 up, so no such card
   // can name the resistor.
   const int    id = i1, write_option = i5;
   const double resistance = r1;
   build_current_source(state);
   _NETWORK_RESISTOR *r = new_record<_NETWORK_RESISTOR>("resistor");
   r->resistance = resistance;
   _NETWORK_ELEMENT *e = append_element(-id, NETWORK_RESISTOR, r);
   // enter_element has just marked the resistor as printed; option 0 takes that mark off again.
   // The source keeps its own mark either way.
   if (write_option == 0) e->flags &= (unsigned char)~NETWORK_PRINTED;
}
// A non-linear element makes the network a Newton problem: static runs
// iterate the network alone, transient runs every step with the field.
void append_non_linear(_NONLINEAR_NETWORK_ELEMENT *characteristic) {
   append_element(i1, NETWORK_NON_LINEAR, characteristic);
   calculation.network_non_linear = 1;
   // TRANSIENT is tested while the card is read, so the run type must be settled before the
   // NETWORK block.
   if (calculation.TRANSIENT == 1) calculation.iterate_non_linear = 1;
}
void build_diode1(_BLOCK_STATE *) { append_non_linear(create_diode1(r1, r2)); }
void build_diode2(_BLOCK_STATE *) { append_non_linear(create_diode2(r1, r2)); }
// The law follows on further cards, which are taken from the same input before the main loop reads
// its next keyword.
void build_equation(_BLOCK_STATE *state) {
   append_non_linear(create_equation_input_element(state->input));
}

// The last table of that ID; a TAB card must follow its TABLE card.
_XY_TABLE *network_table(int id) {
   _XY_TABLE *found = nullptr;
   // The search runs on after a hit, so the later of two equal IDs wins. Entries can be null while
   // a TABLE card is still filling the array.
   for (int k = 0; k < network->no_tables; k++)
      if (network->xy_table[k] != nullptr && network->xy_table[k]->table_id == (unsigned)id)
         found = network->xy_table[k];
   if (found != nullptr) return found;
   error_message("*** Network table ID=%d cannot be found. Job is stopped.\n", id);
   EXIT(1);
}
void build_table_element(_BLOCK_STATE *) {
   append_non_linear(create_table_input_element(network_table(i4)));
}

void build_switch(_BLOCK_STATE *state) {
   // readSwitch returns a whole element, so it goes straight to enter_element for its list place,
   // index and print mark and does not pass through append_element.
   enter_element(readSwitch(state->input));
   network->time_dependent_elements = 1;
}

// Finds only elements whose cards came earlier. Callers use the result without a null test,
// because an unknown ID ends the run here.
_NETWORK_ELEMENT *element_named(int id) {
   _NETWORK_ELEMENT *e = get_network_element_with_ID(id);
   if (e != nullptr) return e;
   error_message("*** Network element ID=%d cannot be found. Job is stopped.\n", id);
   EXIT(1);
}

// The second and third numbers are element IDs here, although the card titles call them nodes. "M
// 3 1 2 0.05" couples elements 1 and 2 with the value 0.05, and the 3 is not stored. Since
// ends_are_valid wants i2 and i3 to differ, an element cannot be coupled with itself; the sign of
// the value is free.
_NETWORK_COUPLING *coupling_of_card(const char *label) {
   _NETWORK_COUPLING *m = new_record<_NETWORK_COUPLING>(label);
   m->element1 = element_named(i2);
   m->element2 = element_named(i3);
   m->value = r1;
   return m;
}
void build_mutual(_BLOCK_STATE *) {
   put_value(&network->muutual_inductance_list, coupling_of_card("mutual"));
}
void build_transformer(_BLOCK_STATE *state) {
   put_value(&network->transformer_list, coupling_of_card("trans"));
   if (!state->transformer_warned)
      write_to_check("*** warning *** TR couplings are not used in the network equations.\n");
   state->transformer_warned = true;
}
void build_initial_voltage(_BLOCK_STATE *) {
   _NETWORK_ELEMENT *e = element_named(i1);
   // Narrower than gives_initial_voltage: a VR or SWITCH element is refused here although its kind
   // is listed there.
   if (e->kind != NETWORK_RESISTOR && e->kind != NETWORK_CAPACITOR &&
       e->kind != NETWORK_NON_LINEAR) {
      error_message("*** Voltage cannot be assigned to network element ID=%d.\n", i1);
      EXIT(1);
   }
   e->initial_voltage = r1;
}
void build_initial_current(_BLOCK_STATE *) {
   _NETWORK_ELEMENT *e = element_named(i1);
   if (e->kind != NETWORK_VOLTAGE_SOURCE) {
      error_message("*** Current cannot be assigned to network element ID=%d.\n", i1);
      EXIT(1);
   }
   e->current = r1;
   // The flag tells a given current of 0 from the 0.0 that build_voltage_source sets.
   e->flags |= NETWORK_INITIAL_CURRENT_GIVEN;
}

// The interval search of a lookup needs strictly rising currents.
bool currents_rise(const _XY_TABLE *table) {
   // Written as a negated "greater" so that a NaN fails as well as an equal or falling value.
   // Currents 0, 1, 1 fail at k = 2. Tables with fewer than two rows pass without a comparison.
   for (unsigned int k = 1; k < table->no_rows; k++)
      if (!(table->x[k] > table->x[k - 1])) return false;
   return true;
}

void build_tables(_BLOCK_STATE *state) {
   // The count must be copied, because every table header read in the loop overwrites i1 with the
   // table's ID and i2 with its number of rows.
   const int number = i1;
   // A further TABLE card replaces the whole set: later TAB cards find only the new tables. Only
   // the array of pointers is released here, not the tables it points to.
   FREE(&network->xy_table, "network->xy_table");
   network->no_tables = number;
   network->xy_table =
       static_cast<_XY_TABLE **>(CALLOC(number, sizeof(_XY_TABLE *), "network->xy_table"));
   for (int k = 0; k < number; k++) {
      // Two rows are the least that form an interval, and the look-ahead refuses a row count
      // larger than the cards left before read_table is given it.
      ZDLIO::readInputFile(
          state->input, "*ID  * NO_DATA *\n", "%d %d",
          [] {
             return i1 >= 1 && i2 >= 2 && ZDLIO::count_cards_ahead(ffile_control_input, i2) == i2;
          },
          &i1, &i2);
      network->xy_table[k] =
          read_table(state->input, (unsigned)i1, i2, "* CURRENT * VOLTAGE *\n", 2);
      if (!currents_rise(network->xy_table[k])) ZDLIO::readInputFileError(state->input);
   }
}

// END has a row of its own so that it is echoed and converted like other cards, with nothing left
// to build.
void build_nothing(_BLOCK_STATE *) {}

// The reading loop recognises END by this pointer, not by its text, so the table row must use this
// same object and not a second "END" literal.
const char *const end_keyword = "END";

// The keyword is tested in this order; "CPS1" before "CPS", the whole
// keyword only.
const _NETWORK_CARD network_cards[] = {
    {"R", "*R   * ID * NODE1 * NODE2 * RESISTANCE *\n", "%s %d %d %d %lf", real_card_is_valid,
     convert_ids_real, build_resistor},
    {"SWITCH", nullptr, nullptr, nullptr, nullptr, build_switch},
    {"VR", "*VR   * ID * NODE1 * NODE2 * TIME_ID *\n", "%s %d %d %d %d", timed_card_is_valid,
     convert_ids_int, build_variable_resistor},
    {"L", "*L   * ID * NODE1 * NODE2 * INDUCTANCE *\n", "%s %d %d %d %lf", real_card_is_valid,
     convert_ids_real, build_inductor},
    {"C", "*C   * ID * NODE1 * NODE2 * CAPACITANCE *\n", "%s %d %d %d %lf", real_card_is_valid,
     convert_ids_real, build_capacitor},
    {"FEM", "*FEM * ID * NODE1 * NODE2 * SERIED_ID *\n", "%s %d %d %d %d", fem_card_is_valid,
     convert_ids_int, build_fem},
    {"VPS", "*VPS * ID * NODE1 * NODE2 * TIME_ID *\n", "%s %d %d %d %d", timed_card_is_valid,
     convert_ids_int, build_voltage_source},
    {"CPS1", "*CPS * ID * NODE1 * NODE2 * TIME_ID * INTERNAL_RESISTANCE * WRITE_OPTION *\n",
     "%s %d %d %d %d %lf %d", cps1_card_is_valid, convert_cps1, build_current_source_with_resistor},
    {"CPS", "*CPS * ID * NODE1 * NODE2 * TIME_ID *\n", "%s %d %d %d %d", timed_card_is_valid,
     convert_ids_int, build_current_source},
    {"D1", "*DIODE  * ID * NODE1 * NODE2 *  V0   *   I0  *\n", "%s %d %d %d %lf %lf",
     diode1_card_is_valid, convert_diode, build_diode1},
    {"D2", "*DIODE  * ID * NODE1 * NODE2 *  V0   *   I0  *\n", "%s %d %d %d %lf %lf",
     diode2_card_is_valid, convert_diode, build_diode2},
    {"EQ", "*EQ  * ID * NODE1 * NODE2 *\n", "%s %d %d %d", ends_are_valid, convert_ids,
     build_equation},
    {"TAB", "*TAB  * ID * NODE1 * NODE2 * TABLE_ID *\n", "%s %d %d %d %d",
     table_element_card_is_valid, convert_ids_int, build_table_element},
    {"M", "*M   * ID * NODE1 * NODE2 * MUTUAL_INDUCTANCE *\n", "%s %d %d %d %lf", ends_are_valid,
     convert_ids_real, build_mutual},
    {"TR", "*TR  * ID * NODE1 * NODE2 * MUTUAL_INDUCTANCE *\n", "%s %d %d %d %lf", ends_are_valid,
     convert_ids_real, build_transformer},
    {"SETV", "*SETV  * ID * INITIAL_VOLTAGE *\n", "%s %d %lf", initial_value_card_is_valid,
     convert_id_real, build_initial_voltage},
    {"SETI", "*SETI  * ID * INITIAL_CURRENT *\n", "%s %d %lf", initial_value_card_is_valid,
     convert_id_real, build_initial_current},
    {"TABLE", "*TABLE  * NUMBER *\n", "%s %d", table_card_is_valid, convert_count, build_tables},
    {end_keyword, "*END *\n", "%s", ZDLIO::no_check, convert_keyword, build_nothing},
};

const _NETWORK_CARD *card_of(const char *keyword) {
   for (const _NETWORK_CARD &card : network_cards)
      if (equal_string(keyword, card.keyword)) return &card;
   return nullptr;
}

// Must run before the first card: the build functions put their elements and couplings into these
// lists and count in this network.
void start_network() {
   new_network();
   network_on = 1;
   initialize_linked_list(&network->nodes);
   initialize_linked_list(&network->elements);
   initialize_linked_list(&network->independent_elements);
   initialize_linked_list(&network->muutual_inductance_list);
   initialize_linked_list(&network->transformer_list);
}

// A misspelt keyword would drop its element silently and leave wrong
// currents: the line is still skipped, but the check file says so.
void warn_of_unknown_card(const char *keyword) {
   if (ZDLIO::checkfout_ != nullptr)
      fprintf(ZDLIO::checkfout_,
              "*** warning *** NETWORK card \"%s\" is not known and is skipped.\n", keyword);
}

// An AC run has no phasor of a switch or of a non-linear law: such an
// element would stand in its loop as a short circuit.
void refuse_in_AC_runs() {
   // Called once the block has ended, so one pass covers the elements of all cards, whatever their
   // order.
   if (calculation.AC == 0) return;
   for_each_network_element([](const _NETWORK_ELEMENT *e) {
      if (e->kind != NETWORK_SWITCH && e->kind != NETWORK_NON_LINEAR) return;
      error_message(
          "*** Network element ID=%d (SWITCH, D1, D2, EQ or TAB) cannot be used in an AC run. "
          "Job is stopped.\n",
          e->ID);
      EXIT(1);
   });
}

void end_block(const _BLOCK_STATE &state) {
   if (state.no_fem_cards != no_coils_in_field_sources())
      write_to_check("*** warning *** No. of field sources != no. of coils in network.****\n");
   // Flushed before the two checks below, which can stop the run, so that the echoed cards and
   // warnings are already on file by then.
   if (ZDLIO::checkfout_ != nullptr) fflush(ZDLIO::checkfout_);
   check_network_ids();
   refuse_in_AC_runs();
}

}   // namespace

// Each turn reads one keyword, finds its row, echoes and converts the card, and builds from it.
// The build has to finish before the next turn, since the next card reuses the same globals.
void read_network_data() {
   start_network();
   _BLOCK_STATE state = {ffile_control_input, 0, false};
   char         keyword[ZDLIO::LINE_LENGTH + 1];
   for (;;) {
      ZDLIO::readInputFileLine(state.input, keyword);
      const _NETWORK_CARD *card = card_of(keyword);
      if (card == nullptr) {
         warn_of_unknown_card(keyword);
         continue;
      }
      // A switch reads and echoes its own cards.
      if (card->title != nullptr) {
         // The echo comes before the conversion, so a card that fails its check has already been
         // written to the check file.
         write_to_check(card->title);
         write_to_check(ZDLIO::BUF);
         ZDLIO::_setfmt(card->format);
         card->convert(state.input, *card);
      }
      card->build(&state);
      // Tested after the build, so END itself is still echoed and converted before the loop is
      // left.
      if (card->keyword == end_keyword) break;
   }
   end_block(state);
}

// A series that no current can flow in (a magnet, a given potential) has no
// circuit quantities to carry the element current.
void relink_network_series() {
   // Without a network there is nothing to link, so the SOURCE block may call this in every run.
   if (network == nullptr) return;
   for_each_network_element([](_NETWORK_ELEMENT *e) {
      if (e->kind != NETWORK_FEM) return;
      _NETWORK_FEM_SERIES *fem = static_cast<_NETWORK_FEM_SERIES *>(e->data);
      _FIELD_SOURCE       *source = pointer_of_field_source(fem->series_no);
      if (source->circuit_parm == nullptr) {
         error_message("****  Field source ID %d cannot be driven by a network.****\n",
                       fem->series_no);
         EXIT(1);
      }
      source->in_circuit = 1;
      if (source->source_type == COIL_SOURCE)
         external_field_source_is_used_in_circuit_or_network = 1;
      // Both the index and a direct pointer are kept. The pointer holds only while the table stays
      // where it is, so the linking must be done again if the table is ever moved or enlarged
      // afterwards.
      fem->position = source->index;
      fem->field_source = source;
   });
}
