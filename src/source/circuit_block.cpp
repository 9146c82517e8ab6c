// source/circuit_block.cpp
// The CIRCUIT block: header, series list, external inductances and
// resistances, connection matrix, power-supply cards (two layouts by input
// release) and END; the linking of the series to their field sources, the
// rotor-side rule of the supplies, and the circuit in the settings dump. A
// header card after a complete definition starts a new one that replaces it.
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/circuit.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/input_check.h"
#include "utility/release.h"
#include "utility/strings.h"

namespace {

const int VALUES_PER_LINE = 10;
// Input releases from this one on derive IN_ROTOR instead of reading it.
const double ROTOR_DERIVED_RELEASE = 7.9;

const char *const header_title =
    "* NO_SERIES * NO_POWER_SUPPLIES *  REGION_FACTOR *  IN_IND *  IN_RES * IN_CON * "
    "REGION_PARALLEL *\n";
const char *const series_title = "* SERIES_IDS *\n";
const char *const inductance_title = "* SERIES_EXTERNAL_INDUCTANCE *\n";
const char *const resistance_title = "* SERIES_EXTERNAL_RESISTANCE *\n";
const char *const connection_title = "*  CONNECTION_MATRIX *\n";
const char *const old_supply_title =
    "* PS_ID    *    TYPE  * TIME_ID *   INITIAL_CURRENT * IN_ROTOR *\n";
const char *const supply_title = "* PS_ID    *    TYPE  * TIME_ID *   INITIAL_CURRENT *\n";
const char *const end_title = "* END of CIRCUIT\n";

// Does nothing when no check file is open, so the readers below can echo titles and cards without
// testing for one.
void write_to_check(const char *text) {
   if (ZDLIO::checkfout_ != nullptr) fputs(text, ZDLIO::checkfout_);
}

// The header card, i1..i6 and r1, r2: NO_SERIES, NO_POWER_SUPPLIES,
// REGION_FACTOR, IN_IND, IN_RES, IN_CON, REGION_PARALLEL. Series k fed by
// supply k alone needs as many supplies as series.
bool header_is_valid() {
   // Zero passes for r1 and r2 because read_one_definition turns it into a factor of 1. i5 is 0
   // when a connection matrix follows; only then may the counts differ, so 3 series on 2 supplies
   // pass with i5 = 0 and fail with i5 = 1.
   return i1 >= 1 && i2 >= 1 && r1 >= 0.0 && i3 >= 0 && i3 <= 2 && i4 >= 0 && i4 <= 2 &&
          isswitch(i5) && r2 >= 0.0 && (i5 == 0 || i1 == i2);
}

// Runs before each definition's allocation, so a later header card replaces the earlier arrays.
// Clearing `given` along with the matrix restores the rule that supply k feeds series k, which
// holds unless read_connection_matrix sets it again.
void free_circuit_arrays() {
   FREE(&circuit.coil_ids, "circuit.coil_ids");
   FREE(&circuit.field_sources, "circuit.field_sources");
   FREE(&circuit.source_positions, "circuit.source_positions");
   FREE(&circuit.inductance, "circuit.inductance");
   FREE(&circuit.external_inductance, "circuit.external_inductance");
   FREE(&circuit.resistance, "circuit.resistance");
   FREE(&circuit.external_resistance, "circuit.external_resistance");
   FREE(&circuit.power_supplies, "circuit.power_supplies");
   FREE(&circuit.power_supply_inductance, "circuit.power_supply_inductance");
   FREE(&circuit.power_supply_resistance, "circuit.power_supply_resistance");
   FREE(&circuit.connection_matrix.matrix, "circuit.connection_matrix.matrix");
   circuit.connection_matrix.given = 0;
}

// The connection matrix is left to read_connection_matrix, since only some definitions have one.
// The two supply matrices are only reserved here; power_supply_matrix fills them from the series
// matrices.
void allocate_circuit_arrays(int n_s, int n_p) {
   circuit.coil_ids = int_allocate(n_s, "circuit.coil_ids");
   circuit.field_sources = static_cast<_FIELD_SOURCE **>(
       CALLOC(n_s, sizeof(_FIELD_SOURCE *), "circuit.field_sources"));
   circuit.source_positions = int_allocate(n_s, "circuit.source_positions");
   circuit.power_supplies = static_cast<_POWER_SUPPLY *>(
       CALLOC(n_p, sizeof(_POWER_SUPPLY), "circuit.power_supplies"));
   // The cast comes before the product, so the element count is not formed in int: 50000 series
   // would need 2.5e9 elements, more than a 32-bit int holds.
   const unsigned long ss = (unsigned long)n_s * n_s, pp = (unsigned long)n_p * n_p;
   circuit.external_inductance = double_allocate(ss, "circuit.external_inductance");
   circuit.external_resistance = double_allocate(ss, "circuit.external_resistance");
   circuit.inductance = double_allocate(ss, "circuit.inductance");
   circuit.resistance = double_allocate(ss, "circuit.resistance");
   circuit.power_supply_inductance = double_allocate(pp, "circuit.power_supply_inductance");
   circuit.power_supply_resistance = double_allocate(pp, "circuit.power_supply_resistance");
}

// A list of n reals on lines of at most ten values, read with an empty title.
void read_value_list(_FFILE *input, int n, double *values) {
   ZDLIO::readNInputsFileStrict(input, "", "%lf", ZDLIO::no_check, n, values, VALUES_PER_LINE);
}

// IN_IND / IN_RES: 0 the lower triangle row by row, 1 the diagonal, 2
// nothing. The matrix arrives zero-filled, so only given entries are set.
void read_external_matrix(_FFILE *input, int layout, double *matrix) {
   const int n = circuit.no_series;
   // One buffer of n values serves both layouts, because the longest triangle row and the diagonal
   // each have n entries.
   double   *row = double_allocate(n, "circuit external row");
   if (layout == 0)
      for (int k = 0; k < n; k++) {
         // Each triangle row is a separate list, so with n = 3 the cards hold lists of 1, 2 and 3
         // values, and row 2 lands in elements 6, 7 and 8.
         read_value_list(input, k + 1, row);
         for (int m = 0; m <= k; m++) matrix[k * n + m] = row[m];
      }
   else if (layout == 1) {
      read_value_list(input, n, row);
      for (int k = 0; k < n; k++) matrix[k * n + k] = row[k];
   }
   FREE(&row, "circuit external row");
}

// The cards give the lower triangle; the upper one mirrors it.
void mirror_lower_triangle(double *matrix) {
   // Needs the lower triangle complete, so it runs after read_external_matrix. With n = 3, element
   // 2 (row 0, column 2) takes element 6 (row 2, column 0). For the diagonal and empty layouts it
   // only copies zeros.
   const int n = circuit.no_series;
   for (int k = 0; k < n; k++)
      for (int m = k + 1; m < n; m++) matrix[k * n + m] = matrix[m * n + k];
}

// IN_CON and `given` have opposite senses: 0 on the card means a matrix follows and sets `given`
// to 1. The title goes to the check file in both cases.
void read_connection_matrix(_FFILE *input, int in_con) {
   write_to_check(connection_title);
   if (in_con != 0) return;
   const int n_s = circuit.no_series, n_p = circuit.no_power_supplies;
   circuit.connection_matrix.given = 1;
   circuit.connection_matrix.matrix =
       double_allocate((unsigned long)n_s * n_p, "circuit.connection_matrix.matrix");
   // One list per series, one value per supply, stored by rows: element k * n_p + j is the share
   // of supply j's current in series k. Other readers of the matrix rely on this layout.
   for (int k = 0; k < n_s; k++)
      read_value_list(input, n_p, circuit.connection_matrix.matrix + (size_t)k * n_p);
}

// The type switch chooses the drive: 1 is a supply with a given voltage and an unknown current, 0
// one with a given current.
bool supply_is_valid() { return i1 >= 1 && isswitch(i2) && i3 >= 0; }
bool old_supply_is_valid() { return supply_is_valid() && isswitch(i4); }

void read_power_supplies(_FFILE *input) {
   // The comparison is strict, so an input of release 7.9 itself already uses the cards without
   // IN_ROTOR.
   const bool with_rotor = get_release(nullptr) < ROTOR_DERIVED_RELEASE;
   for (int j = 0; j < circuit.no_power_supplies; j++) {
      const char *title = j == 0 ? (with_rotor ? old_supply_title : supply_title) : "";
      // Clears the value left by an earlier card, as the i and r variables are shared by the card
      // readers.
      i4 = 0;
      if (with_rotor)
         ZDLIO::readInputFile(input, title, "%d %d %d %lf %d", old_supply_is_valid, &i1, &i2, &i3,
                              &r1, &i4);
      else
         ZDLIO::readInputFile(input, title, "%d %d %d %lf", supply_is_valid, &i1, &i2, &i3, &r1);
      _POWER_SUPPLY &supply = circuit.power_supplies[j];
      supply.id = i1;
      supply.type = i2;
      supply.time_id = i3;
      supply.current = r1;
      // With the newer layout the bit starts at 0 and stays so until
      // search_power_supply_connection_to_rotor derives it from the series.
      supply.in_rotor = with_rotor ? (unsigned)i4 : 0u;
   }
}

// The kinds that keep no circuit quantities cannot carry a series current.
bool can_be_driven(const _FIELD_SOURCE &source) {
   // The list names the exclusions, so a source kind added later counts as drivable unless it is
   // entered here.
   switch (source.source_type) {
      case MAGNET_SOURCE:
      case MPOTSUF_SOURCE:
      case EPOTSUF_SOURCE:
      case EPOTVOL_SOURCE:
      case TEMPSUF_SOURCE:
      case HEATVOL_SOURCE: return false;
      default: return true;
   }
}

// Matches the source's series_no, not its place in the table, and returns the first match. An ID
// without a source stops the run, so callers need not test the result.
int position_of_series(int series_no) {
   for (int k = 0; k < field_sources.no_field_sources; k++)
      if (field_sources.data[k].series_no == series_no) return k;
   error_message("****  Field source is not found for Field_source ID %d.****\n", series_no);
   EXIT(1);
}

// The table holds the sources read so far; a series keeps its source's
// position, which stays valid when later sources are appended.
void link_series_to_sources() {
   // Cleared for each definition, so a COIL series of a replaced circuit does not keep the flag
   // set.
   external_field_source_is_used_in_circuit_or_network = 0;
   for (int k = 0; k < circuit.no_series; k++) {
      const int position = position_of_series(circuit.coil_ids[k]);
      _FIELD_SOURCE &source = field_sources.data[position];
      if (!can_be_driven(source)) {
         error_message("****  Field source ID %d cannot be driven by a circuit.****\n",
                       circuit.coil_ids[k]);
         EXIT(1);
      }
      source.in_circuit = 1;
      // Both the position and the pointer are kept: the pointer can go stale when the table grows,
      // and relink_circuit_series rebuilds it from the position.
      circuit.source_positions[k] = position;
      circuit.field_sources[k] = &source;
      if (source.source_type == COIL_SOURCE)
         external_field_source_is_used_in_circuit_or_network = 1;
   }
}

// The header card is in BUF; the rest of one definition follows it.
void read_one_definition(_FFILE *input) {
   write_to_check(header_title);
   write_to_check(ZDLIO::BUF);
   ZDLIO::_setfmt("%d %d %lf %d %d %d %lf");
   ZDLIO::_readInputFile(input, header_title, "", header_is_valid, &i1, &i2, &r1, &i3, &i4, &i5,
                         &r2);
   // The header values are copied at once because the supply cards read into the same i and r
   // variables.
   const int n_s = i1, n_p = i2, in_ind = i3, in_res = i4, in_con = i5;
   const double factor = r1 == 0.0 ? 1.0 : r1, parallel = r2 == 0.0 ? 1.0 : r2;
   free_circuit_arrays();
   circuit.on = 1;
   circuit.no_series = n_s;
   circuit.no_power_supplies = n_p;
   region_parallel = 1.0 / parallel;
   // Combines both factors: REGION_FACTOR 4 with REGION_PARALLEL 2 gives region_parallel = 0.5 and
   // region_multi = 2. A zero on the card counts as 1, which also keeps the division defined.
   region_multi = factor * region_parallel;
   allocate_circuit_arrays(n_s, n_p);

   const int *ids = circuit.coil_ids;
   // The lambda holds the pointer, not the values, so it tests the IDs as they stand in
   // circuit.coil_ids when the reader calls it.
   const auto ids_are_valid = [ids, n_s] {
      for (int k = 0; k < n_s; k++)
         if (ids[k] < 1) return false;
      return true;
   };
   ZDLIO::readNInputsFileStrict(input, series_title, "%d", ids_are_valid, n_s, circuit.coil_ids,
                                VALUES_PER_LINE);
   write_to_check(inductance_title);
   read_external_matrix(input, in_ind, circuit.external_inductance);
   write_to_check(resistance_title);
   read_external_matrix(input, in_res, circuit.external_resistance);
   mirror_lower_triangle(circuit.external_inductance);
   mirror_lower_triangle(circuit.external_resistance);
   read_connection_matrix(input, in_con);
   read_power_supplies(input);
   // Comes last because it needs the series IDs and the arrays allocated above.
   link_series_to_sources();
}

void read_end_card(_FFILE *input) {
   write_to_check(end_title);
   write_to_check(ZDLIO::BUF);
   ZDLIO::_setfmt("%s");
   ZDLIO::_readInputFile(input, end_title, "%s", ZDLIO::no_check, STR);
}

// Matrix rows are series and columns supplies: with 3 supplies, supply 1 and series 2 meet at
// element 7. A negative coefficient counts as feeding too; only an exact zero does not.
bool supply_feeds_series(int j, int k) {
   const _CONNECTION_MATRIX &c = circuit.connection_matrix;
   if (c.given == 1) return c.matrix[(size_t)k * circuit.no_power_supplies + j] != 0.0;
   return c.given == 0 && k == j;
}

void dump_matrix(FILE *out, const char *name, const double *matrix, int rows, int columns) {
   if (matrix == nullptr) return;
   for (int r = 0; r < rows; r++) {
      fprintf(out, "circuit.%s[%d] =", name, r);
      // Seventeen significant digits are enough to recover a double exactly from the dump.
      for (int c = 0; c < columns; c++) fprintf(out, " %.17g", matrix[(size_t)r * columns + c]);
      fputc('\n', out);
   }
}

}  // namespace

void read_circuit_data() {
   _FFILE *input = ffile_control_input;
   char    first[ZDLIO::LINE_LENGTH + 1];
   // Each pass reads one whole definition, so the last one before END is the circuit that stands.
   for (;;) {
      ZDLIO::readInputFileLine(input, first);
      if (equal_string(first, "END")) break;
      read_one_definition(input);
   }
   read_end_card(input);
   // Waits until the last definition is linked, as it reads the sources' in_rotor values. Older
   // releases are left out because the search would overwrite the IN_ROTOR given on their cards.
   if (circuit.on && calculation.AC != 0 && calculation.rotor_motion &&
       get_release(nullptr) >= ROTOR_DERIVED_RELEASE)
      search_power_supply_connection_to_rotor();
   // A differing count only gives a warning, and the run goes on.
   if (no_coils_in_field_sources() != circuit.no_series)
      write_to_check("*** warning *** No. of field sources != no. of coils in circuit.****\n");
}

void relink_circuit_series() {
   // Testing circuit.on in the loop condition makes the call harmless in a run without a circuit.
   for (int k = 0; circuit.on && k < circuit.no_series; k++)
      circuit.field_sources[k] = &field_sources.data[circuit.source_positions[k]];
}

void search_power_supply_connection_to_rotor() {
   for (int j = 0; j < circuit.no_power_supplies; j++) {
      _POWER_SUPPLY &supply = circuit.power_supplies[j];
      supply.in_rotor = 0;
      // One rotor series is enough to set the bit. The second pass can therefore find a mismatch
      // only when the supply also feeds a stator series: feeding rotor series 0 and stator series
      // 1 sets the bit at 0 and stops the run at 1.
      for (int k = 0; k < circuit.no_series; k++)
         if (supply_feeds_series(j, k) && circuit.field_sources[k]->in_rotor != 0) {
            supply.in_rotor = 1;
            break;
         }
      // Without a matrix a supply feeds at most one series, so it cannot span both sides.
      if (circuit.connection_matrix.given != 1) continue;
      for (int k = 0; k < circuit.no_series; k++)
         if (supply_feeds_series(j, k) &&
             (circuit.field_sources[k]->in_rotor != 0) != (supply.in_rotor != 0)) {
            error_message("Power supply #%d is connected to sources in rotor and stator regions. "
                          "Job is stopped.\n",
                          supply.id);
            EXIT(1);
         }
   }
}

void dump_circuit(FILE *out) {
   if (!circuit.on) return;
   const int n_s = circuit.no_series, n_p = circuit.no_power_supplies;
   fprintf(out, "circuit.on = %d\n", circuit.on);
   fprintf(out, "circuit.no_series = %d\n", n_s);
   fprintf(out, "circuit.no_power_supplies = %d\n", n_p);
   fputs("circuit.coil_ids =", out);
   for (int k = 0; k < n_s; k++) fprintf(out, " %d", circuit.coil_ids[k]);
   fputc('\n', out);
   fputs("circuit.source_positions =", out);
   for (int k = 0; k < n_s; k++) fprintf(out, " %d", circuit.source_positions[k]);
   fputc('\n', out);
   // The external matrices are written after mirroring, so both triangles appear even though the
   // cards give only the lower one.
   dump_matrix(out, "external_inductance", circuit.external_inductance, n_s, n_s);
   dump_matrix(out, "external_resistance", circuit.external_resistance, n_s, n_s);
   fprintf(out, "circuit.connection_matrix.given = %d\n", circuit.connection_matrix.given);
   dump_matrix(out, "connection_matrix.matrix", circuit.connection_matrix.matrix, n_s, n_p);
   for (int j = 0; j < n_p; j++) {
      const _POWER_SUPPLY &s = circuit.power_supplies[j];
      fprintf(out, "circuit.power_supply[%d] = id %d type %d time %d current %.17g in_rotor %d\n",
              j, s.id, s.type, s.time_id, s.current, (int)s.in_rotor);
   }
}
