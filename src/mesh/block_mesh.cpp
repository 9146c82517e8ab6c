// mesh/block_mesh.cpp
// The block-mesh cards and the grid planes of one axis: seven cards fill the
// three axis records and the switches, then one DIVISION_RATIO card for
// every range whose count was given negative. Also the small stores and the
// grid that both block generators share.
#include "mesh/block_mesh.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "element/element_types.h"
#include "mesh/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/allocate_on_threads.h"
#include "utility/blocked_array.h"
#include "utility/exit.h"
#include "utility/files.h"

// Turns the block cards of the control input into three axis records and switches, and later turns
// those records into the grid planes the generators mesh. read_block_data must come first: it
// stores bounds and signed counts, checks the size they ask for, then attaches the ratio arrays.
// make_block_grid then strips the signs in place and lays out the planes of each axis from its
// bounds, counts and ratios. The axis records are shared globals, and block_cell_material reads
// their counts directly, so it gives right answers only after make_block_grid has run.
mesh_of_block x_mesh, y_mesh, z_mesh;
int           element_type, division_type, hybrid;

// RATIO_TYPE: 0 the ratio card lists every ratio, 1 it gives last/first.
static int division_input;

static const int RATIOS_PER_LINE = 10;

static void read_switch_card() {
   int element = 0, division = 0, ratio = 0, mixed = 0;
   ZDLIO::readInputFile(
       ffile_control_input, "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n",
       "%d %d %d %d",
       [&] {
          // The check covers the first three switches only; HYBRID passes with whatever integer
          // was read, since just zero or non-zero matters later.
          return element >= 0 && element <= 3 && division >= 0 && division <= 2 &&
                 (ratio == 0 || ratio == 1);
       },
       &element, &division, &ratio, &mixed);
   element_type = element;
   division_type = division;
   division_input = ratio;
   hybrid = mixed;
}

static void read_bounds_card(const char *header, mesh_of_block *axis) {
   double b[4] = {0.0, 0.0, 0.0, 0.0};
   ZDLIO::readInputFile(
       ffile_control_input, header, "%lf %lf %lf %lf",
       [&] { return b[0] <= b[1] && b[1] <= b[2] && b[2] <= b[3]; }, &b[0], &b[1], &b[2],
       &b[3]);
   axis->air_lower = b[0];
   axis->mat_lower = b[1];
   axis->mat_upper = b[2];
   axis->air_upper = b[3];
}

// An axis needs at least one division, or the block has no element; the
// sign of a count only says where its ratios come from.
static void read_counts_card(const char *header, mesh_of_block *axis) {
   int n[3] = {0, 0, 0};
   ZDLIO::readInputFile(
       ffile_control_input, header, "%d %d %d",
       [&] {
          // INT_MIN is refused because its negation does not fit an int, and later steps apply -n
          // and abs() to these counts.
          return n[0] != INT_MIN && n[1] != INT_MIN && n[2] != INT_MIN &&
                 (n[0] != 0 || n[1] != 0 || n[2] != 0);
       },
       &n[0], &n[1], &n[2]);
   axis->div_air_lower = n[0];
   axis->div_mat = n[1];
   axis->div_air_upper = n[2];
}

static double *geometric_ratios(int count) {
   double last_over_first = 0.0;
   ZDLIO::readInputFile(ffile_control_input, "* DIVISION_RATIO *\n", "%lf",
                        [&] { return last_over_first > 0.0; }, &last_over_first);
   double *ratios = real_allocate((unsigned long)count, "in read_block_data");
   // The count - 1 steps between first and last share the growth equally: for 3 divisions and
   // last/first 4, q is 4^(1/2) = 2 and the ratios are 1, 2, 4. A single division has no step, so
   // q is fixed at 1 to avoid dividing by zero; its card is read all the same.
   const double q = count > 1 ? pow(last_over_first, 1.0 / (count - 1)) : 1.0;
   ratios[0] = 1.0;
   for (int k = 1; k < count; k++) ratios[k] = ratios[k - 1] * q;
   return ratios;
}

static double *listed_ratios(int count) {
   double *ratios = real_allocate((unsigned long)count, "in read_block_data");
   ZDLIO::readNInputsFile(
       ffile_control_input, "* DIVISION_RATIO *\n", "%lf",
       [&] {
          // Written as a negated "greater than" so that a NaN is refused too. Positive ratios keep
          // the later sum above zero and the planes in ascending order.
          for (int k = 0; k < count; k++)
             if (!(ratios[k] > 0.0)) return false;
          return true;
       },
       count, ratios, RATIOS_PER_LINE);
   return ratios;
}

// The ratios of one range from its count as read: none for 0, equal ones
// for a positive count, a DIVISION_RATIO card for a negative one.
static double *division_ratio(int n) {
   if (n == 0) return nullptr;
   // The sign is dropped here, so both readers receive a count of at least 1.
   if (n < 0) return division_input == 0 ? listed_ratios(-n) : geometric_ratios(-n);
   double *ratios = real_allocate((unsigned long)n, "in read_block_data");
   for (int k = 0; k < n; k++) ratios[k] = 1.0;
   return ratios;
}

static void read_axis_ratios(mesh_of_block *axis) {
   // Each negative count consumes a card from the input, so this order, lower air, material, upper
   // air, is the order the ratio cards must have within an axis.
   axis->ratio_air_lower = division_ratio(axis->div_air_lower);
   axis->ratio_mat = division_ratio(axis->div_mat);
   axis->ratio_air_upper = division_ratio(axis->div_air_upper);
}

// ---- the size the counts ask for -------------------------------------------------

static long long divisions_of(const mesh_of_block *axis) {
   // Counts still carry their signs here, and three large ones can add up past the int range,
   // hence llabs and a long long sum.
   return llabs(axis->div_air_lower) + llabs(axis->div_mat) + llabs(axis->div_air_upper);
}

static long long saturating_product(long long a, long long b) {
   long long product;
   // An overflowing product becomes LLONG_MAX, so an absurd size still compares as too large
   // instead of wrapping to a small number.
   return __builtin_mul_overflow(a, b, &product) ? LLONG_MAX : product;
}

static long long machine_megabytes() {
   const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
   // When the system does not report its memory, the limit becomes LLONG_MAX, which no megabyte
   // figure can exceed, and the memory test is in effect off.
   return pages > 0 && page_size > 0 ? saturating_product(pages, page_size) >> 20 : LLONG_MAX;
}

// Checked once the last count card is read, before any ratio or grid array
// is sized by the counts: a block whose grid nodes or cells pass the int
// range, or whose cells cannot fit the machine's memory even at one element,
// one node and three edges each, stops naming that card.
static void check_block_size() {
   long long cells = 1, grid_nodes = 1;
   for (const mesh_of_block *axis : {&x_mesh, &y_mesh, &z_mesh}) {
      cells = saturating_product(cells, divisions_of(axis));
      // n divisions have n + 1 planes: 10 along each axis give 1000 cells but 1331 grid nodes.
      // Nodes are therefore never fewer than cells, and testing them against INT_MAX covers both.
      grid_nodes = saturating_product(grid_nodes, divisions_of(axis) + 1);
   }
   const long long bytes_per_cell = sizeof(_V_ELEMENT) + sizeof(_NODE) + 3 * sizeof(_EDGE);
   const long long megabytes = saturating_product(cells, bytes_per_cell) >> 20;
   if (grid_nodes > INT_MAX)
      error_message("**** block mesh of %lld cells and %lld grid nodes exceeds %d ****\n", cells,
                    grid_nodes, INT_MAX);
   else if (megabytes > machine_megabytes())
      error_message("**** block mesh of %lld cells and %lld grid nodes needs at least %lld MB, "
                    "more than the %lld MB of this machine ****\n",
                    cells, grid_nodes, megabytes, machine_megabytes());
   else
      return;
   ZDLIO::readInputFileError(ffile_control_input);
}

void read_block_data() {
   read_switch_card();
   read_bounds_card("* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *\n", &x_mesh);
   read_bounds_card("* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *\n", &y_mesh);
   read_bounds_card("* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *\n", &z_mesh);
   read_counts_card("*  XDIV_AIR_LOWER * XDIV_MAT  * XDIV_AIR_UPPER *\n", &x_mesh);
   read_counts_card("*  YDIV_AIR_LOWER * YDIV_MAT  * YDIV_AIR_UPPER *\n", &y_mesh);
   read_counts_card("*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *\n", &z_mesh);
   check_block_size();
   // Ratio cards follow axis by axis, x, y, z. They can only be read now, because the counts
   // decide how many cards there are and how many values each lists.
   read_axis_ratios(&x_mesh);
   read_axis_ratios(&y_mesh);
   read_axis_ratios(&z_mesh);
}

// ---- grid planes -------------------------------------------------------------

// Appends the points of one range after p[*m]; an empty range adds nothing.
static void append_range(double *p, int *m, int count, const double *ratios, double length) {
   // Leaving early also avoids the null ratio array of an empty range and a division by a zero
   // sum.
   if (count <= 0) return;
   double sum = 0.0;
   for (int k = 0; k < count; k++) sum += ratios[k];
   // Ratios are relative widths, scaled to fill the range: 1, 2, 4 over a length of 14 give a unit
   // of 2 and cells of 2, 4 and 8.
   const double unit = length / sum;
   for (int k = 0; k < count; k++, (*m)++) p[*m + 1] = ratios[k] * unit + p[*m];
}

double *one_d_coordinates(int n, mesh_of_block axis) {
   double *p = real_allocate((unsigned long)n + 1, "one_d_coordinates");
   int     m = 0;
   // The first plane must be set before any range is appended, as each new plane is added onto the
   // one before it. m carries the index of the last plane from range to range.
   p[0] = axis.air_lower;
   append_range(p, &m, axis.div_air_lower, axis.ratio_air_lower, axis.mat_lower - axis.air_lower);
   append_range(p, &m, axis.div_mat, axis.ratio_mat, axis.mat_upper - axis.mat_lower);
   append_range(p, &m, axis.div_air_upper, axis.ratio_air_upper, axis.air_upper - axis.mat_upper);
   return p;
}

// ---- shared by the generators ------------------------------------------------

void set_node(_NODE *node, int number, double x, double y, double z) {
   node->number = number;
   node->x = x;
   node->y = y;
   node->z = z;
}

void set_v_element_node_list(_V_ELEMENT *element, _V_ELEMENT_TYPE *kind, int number, int material,
                             _NODE *const *nodes, _NODE **list) {
   element->number = number;
   element->type = kind;
   set_material_id(element, material);
   // The element keeps this list itself, not a copy, so the list must live as long as the element
   // does.
   element->nodes = list;
   for (int k = 0; k < kind->no_nodes; k++) element->nodes[k] = nodes[k];
}

void set_v_element_nodes(_V_ELEMENT *element, _V_ELEMENT_TYPE *kind, int number, int material,
                         _NODE *const *nodes) {
   // Takes a separate piece of the pool on each call, whereas generate_block_mesh reserves one run
   // for all elements and hands out parts of it through set_v_element_node_list.
   set_v_element_node_list(
       element, kind, number, material, nodes,
       (_NODE **)get_element_from_blocked_array(v_element_nodes_list, kind->no_nodes));
}

static void make_counts_non_negative(mesh_of_block *axis) {
   // The sign has done its work once the ratios are read. Repeating this changes nothing, so a
   // grid can be made more than once.
   axis->div_air_lower = abs(axis->div_air_lower);
   axis->div_mat = abs(axis->div_mat);
   axis->div_air_upper = abs(axis->div_air_upper);
}

static int total_divisions(const mesh_of_block *axis) {
   return axis->div_air_lower + axis->div_mat + axis->div_air_upper;
}

void make_block_grid(_BLOCK_GRID *grid) {
   make_counts_non_negative(&x_mesh);
   make_counts_non_negative(&y_mesh);
   make_counts_non_negative(&z_mesh);
   grid->nx = total_divisions(&x_mesh);
   grid->ny = total_divisions(&y_mesh);
   grid->nz = total_divisions(&z_mesh);
   grid->x = one_d_coordinates(grid->nx, x_mesh);
   grid->y = one_d_coordinates(grid->ny, y_mesh);
   grid->z = one_d_coordinates(grid->nz, z_mesh);
}

void free_block_grid(_BLOCK_GRID *grid) {
   // Only the coordinates go; the ratio arrays stay with the axis records.
   FREE(&grid->x, "x_coordinates");
   FREE(&grid->y, "y_coordinates");
   FREE(&grid->z, "z_coordinates");
}

static int in_material_range(int index, const mesh_of_block *axis) {
   // Half-open range: with 2 lower air and 3 material divisions, cells 2, 3 and 4 are material and
   // cell 5 is upper air.
   return axis->div_air_lower <= index && index < axis->div_air_lower + axis->div_mat;
}

int block_cell_material(int i, int j, int k) {
   return in_material_range(i, &x_mesh) && in_material_range(j, &y_mesh) &&
                  in_material_range(k, &z_mesh)
              ? 1
              : 2;
}

double half_step_coordinate(const double *grid, long half_index) {
   const long k = half_index / 2;
   // Index 4 is plane 2 itself, index 5 the middle of planes 2 and 3. The even case never touches
   // grid[k + 1], which at the last plane would lie past the array.
   return half_index % 2 == 0 ? grid[k] : (grid[k] + grid[k + 1]) * 0.5;
}

void allocate_block_model(_MESHED_MODEL *model, long no_nodes, long no_elements) {
   // The card check bounds grid nodes and cells only, while mid-nodes and several elements per
   // cell go beyond that: 400 million cells cut into six make 2.4 billion elements. The counts
   // arrive as long so that this test precedes the narrowing to int.
   if (no_nodes > INT_MAX || no_elements > INT_MAX) {
      error_message("**** block mesh of %ld nodes and %ld elements exceeds %d ****\n", no_nodes,
                    no_elements, INT_MAX);
      EXIT(1);
   }
   model->nodes = static_cast<_NODE *>(
       CALLOC_ON_THREADS((unsigned long)no_nodes, sizeof(_NODE), numthreads, "nodes"));
   model->v_elements = static_cast<_V_ELEMENT *>(
       CALLOC_ON_THREADS((unsigned long)no_elements, sizeof(_V_ELEMENT), numthreads, "v_elements"));
   model->no_nodes = (int)no_nodes;
   model->min_node_no = 1;
   model->max_node_no = (int)no_nodes;
   model->no_v_elements = (int)no_elements;
   model->min_element_no = 1;
   model->max_element_no = (int)no_elements;
}
