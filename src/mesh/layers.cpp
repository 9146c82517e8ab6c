// mesh/layers.cpp
// Reads the layer file through the card reader: the counts, the level
// positions (listed, or control levels with division ratios between them),
// the base materials, the per-layer material rows and the surface cards.
#include "mesh/layers.h"

#include "mesh/mesh_geometry.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/files.h"
#include "utility/input_check.h"

// Turns the layer cards into one heap record that the global pointer holds until it is released.
// The counts come first and fix the array sizes, so they are checked against the cards still ahead
// before anything is allocated. The levels follow, then the base materials, which fill the whole
// material table, then the layer rows, which overwrite parts of it, and last the surface cards.
// The readers share one open file, so their calls must keep the order of its cards.
_LAYERS *layers = nullptr;

namespace {

// A table past this many entries is no layer description a run can use.
const long long MAX_TABLE_ENTRIES = 100000000;

// Set at the start of the first read and not cleared by the release, so a read after free_layers
// does nothing and layers stays null.
bool layer_file_read = false;

struct _LAYER_COUNTS {
   int no_layers, no_base_mat, no_layer_data, no_z_data, coord_id, no_surfs, ex_direc;
   double pitch, rotor_pitch;
};

// The cards the counts ask for must be there before anything is sized.
int cards_needed(const _LAYER_COUNTS &c) {
   // Listed levels take a card each; control levels take one more than no_z_data. Base materials
   // go ten to a card, rounded up: 23 of them need (23 + 9) / 10 = 3 cards. The sum is made in 64
   // bits so that large counts cannot wrap before the test, and -1 marks a total past the limit.
   const long long levels = c.no_z_data == 0 ? (long long)c.no_layers + 1 : (long long)c.no_z_data + 1;
   const long long total = levels + (c.no_base_mat + 9LL) / 10 + c.no_layer_data + c.no_surfs;
   return total > MAX_TABLE_ENTRIES ? -1 : (int)total;
}

bool counts_fit(const _LAYER_COUNTS &c) {
   if (c.no_layers <= 0 || c.no_base_mat <= 0 || c.no_layer_data <= 0 || c.no_z_data < 0 ||
       c.coord_id < 0 || c.no_surfs < 0 || (c.ex_direc != 0 && c.ex_direc != 1))
      return false;
   // With at least one base material this also holds no_layers to 25000000, so no_layers + 1 stays
   // within an int in the sizes used later.
   if ((long long)c.no_layers * ((long long)c.no_base_mat + 3) > MAX_TABLE_ENTRIES) return false;
   const int needed = cards_needed(c);
   return needed >= 0 && ZDLIO::count_cards_ahead(ffile_mesh_gen, needed) == needed;
}

_LAYER_COUNTS read_counts_card() {
   _LAYER_COUNTS c = {};
   ZDLIO::readInputFile(ffile_mesh_gen,
                        "* NO_LAYERS * NO_BASE_MAT * NO_LAYER_DATA* NO_Z_DATA * COORD_ID * "
                        "NO_SURFS * EX_DIREC * PITCH * ROTOR_PITCH *\n",
                        "%d %d %d %d %d %d %d %lf %lf", [&] { return counts_fit(c); },
                        &c.no_layers, &c.no_base_mat, &c.no_layer_data, &c.no_z_data,
                        &c.coord_id, &c.no_surfs, &c.ex_direc, &c.pitch, &c.rotor_pitch);
   return c;
}

int *int_array(int n, const char *label) {
   return n > 0 ? (int *)CALLOC((unsigned long)n, sizeof(int), label) : nullptr;
}

_LAYERS *allocate_record(const _LAYER_COUNTS &c) {
   _LAYERS *l = (_LAYERS *)CALLOC(1, sizeof(_LAYERS), "layers");
   l->no_layers = c.no_layers;
   l->no_base_mat = c.no_base_mat;
   l->no_surfs = c.no_surfs;
   l->base_material_IDs = int_array(c.no_base_mat, "layers->base_material_IDs");
   l->z_coordinates = (double *)CALLOC((unsigned long)c.no_layers + 1, sizeof(double),
                                       "layers->z_coordinates");
   l->material_IDs =
       (int **)CALLOC((unsigned long)c.no_layers, sizeof(int *), "layers->material_IDs");
   for (int m = 0; m < c.no_layers; m++)
      l->material_IDs[m] = int_array(c.no_base_mat, " *(layers->material_IDs +i)");
   l->surface_base_mat_nos = int_array(c.no_surfs, "layers->surface_base_mat_nos");
   l->surface_mat_nos = int_array(c.no_surfs, "layers->surface_mat_nos");
   l->surface_layer_mat_nos = int_array(c.no_surfs, "layers->surface_layer_mat_nos");
   l->twist = int_array(c.no_layers + 1, "layers->twist");
   // The first level keeps -1: read_control_levels fills entries from 1 up, and listed levels
   // leave those at zero.
   l->twist[0] = -1;
   l->ex_direc = c.ex_direc;
   l->pitch = c.pitch;
   l->rotor_pitch = c.rotor_pitch;
   return l;
}

void read_listed_levels(_LAYERS *l) {
   for (int k = 0; k <= l->no_layers; k++) {
      double z = 0.0;
      // Each level must lie strictly above the one before, so that no layer has zero or negative
      // thickness; the first may lie anywhere.
      const double below = k > 0 ? l->z_coordinates[k - 1] : 0.0;
      ZDLIO::readInputFile(ffile_mesh_gen, k == 0 ? "* Z_COORDINATE *\n" : "", "%lf",
                           [&] { return k == 0 || z > below; }, &z);
      l->z_coordinates[k] = z;
   }
}

struct _CONTROL_LEVEL {
   int level;
   double z, ratio;
   int twist;
};

_CONTROL_LEVEL read_control_level(const _LAYERS *l, const _CONTROL_LEVEL *before, bool last) {
   _CONTROL_LEVEL c = {};
   ZDLIO::readInputFile(
       ffile_mesh_gen,
       before == nullptr ? "* LAYER_NO * Z_COORDINATE * DIVISION_RATIO * TWIST *\n" : "",
       "%d %lf %lf %d",
       [&] {
          const bool twist_ok = c.twist >= -1 && c.twist <= 1;
          // The divisions start from level 1, so the first card must name it. A ratio belongs to
          // the section above its level, which is why only the last card may give zero.
          if (before == nullptr) return c.level == 1 && c.ratio != 0.0 && twist_ok;
          return c.level > before->level && c.level <= l->no_layers + 1 && c.z > before->z &&
                 (last || c.ratio != 0.0) && twist_ok;
       },
       &c.level, &c.z, &c.ratio, &c.twist);
   return c;
}

void read_control_levels(_LAYERS *l, int no_z_data) {
   _CONTROL_LEVEL p = read_control_level(l, nullptr, no_z_data == 0);
   l->z_coordinates[0] = p.z;
   for (int c = 1; c <= no_z_data; c++) {
      const _CONTROL_LEVEL next = read_control_level(l, &p, c == no_z_data);
      // Level numbers count from 1 and the array from 0: control levels 1 and 4 give three layers
      // starting at z_coordinates[0].
      equal_ratio_division(p.z, next.z, next.level - p.level, p.ratio,
                           &l->z_coordinates[p.level - 1]);
      // A section's twist goes to the levels above its lower end, up to and including its upper
      // end: between levels 1 and 4 these are entries 1 to 3. A twist of 0 is stored as 1.
      for (int k = p.level; k < next.level; k++) l->twist[k] = p.twist == 0 ? 1 : p.twist;
      p = next;
   }
}

void read_base_materials(_LAYERS *l) {
   const int n = l->no_base_mat;
   int *ids = l->base_material_IDs;
   ZDLIO::readNInputsFile(
       ffile_mesh_gen, "*  BASE_MAT_IDS *\n", "%d",
       [&] {
          for (int j = 0; j < n; j++)
             if (ids[j] <= 0) return false;
          return true;
       },
       n, ids, 10);
   // Layers that no later row names keep the base materials themselves.
   for (int m = 0; m < l->no_layers; m++)
      for (int j = 0; j < n; j++) l->material_IDs[m][j] = ids[j];
}

// A record that names no layer of the table (LAYER_FROM past the last
// layer) would write its row outside it: it is refused as a faulty card.
void read_layer_materials(_LAYERS *l, int header_needed) {
   // Two layer numbers, then one material per column, all read through the same variable; the
   // check picks its rule by k.
   const int n = l->no_base_mat + 2;
   int from = 0, to = 0, value = 0;
   int *row = nullptr;
   for (int k = 0; k < n; k++) {
      ZDLIO::readNInputsFile(
          ffile_mesh_gen, header_needed ? "*  LAYER_FROM * TO *  MAT_IDS *\n" : "", "%d",
          [&] {
             if (k == 0) return value <= l->no_layers;
             if (k == 1) return value >= from;
             return value >= 0;
          },
          n, k, value, 10, 12);
      // A range may reach past either end of the table: with 10 layers, 0 to 99 becomes 1 to 10.
      if (k == 0) from = value < 1 ? 1 : value;
      else if (k == 1) to = value > l->no_layers ? l->no_layers : value;
      else {
         row = l->material_IDs[from - 1];
         row[k - 2] = value;
      }
   }
   // For layers 2 to 4 the values went into row 1, and this copies them to rows 2 and 3. Where
   // ranges meet, the later record wins.
   for (int m = from; m < to; m++)
      for (int j = 0; j < l->no_base_mat; j++) l->material_IDs[m][j] = row[j];
}

void read_surface_cards(_LAYERS *l) {
   if (FILE *check = check_stream()) fputs("*  BASE_MAT_ID * MAT_ID * LAYER_POSITION *\n", check);
   // The sign of a level tells which way the surface faces, so 0 is refused.
   const int top = l->no_layers + 1;
   for (int s = 0; s < l->no_surfs; s++) {
      int base = 0, mat = 0, level = 0;
      ZDLIO::readInputFile(
          ffile_mesh_gen, "", "%d %d %d",
          [&] { return base > 0 && mat > 0 && level != 0 && level >= -top && level <= top; },
          &base, &mat, &level);
      l->surface_base_mat_nos[s] = base;
      l->surface_mat_nos[s] = mat;
      l->surface_layer_mat_nos[s] = level;
   }
}

}  // namespace

void read_layers() {
   if (layer_file_read) return;
   layer_file_read = true;
   ffile_open(ffile_mesh_gen, "r");
   text_file_read_start(ffile_mesh_gen);
   const _LAYER_COUNTS c = read_counts_card();
   no_layers_2D_to_3D = c.no_layers;
   _LAYERS *l = allocate_record(c);
   layers = l;
   // The record only borrows the frame; free_layers does not release it.
   l->coordinate = coordinate_pointer(c.coord_id);
   if (c.no_z_data == 0) read_listed_levels(l);
   else read_control_levels(l, c.no_z_data);
   read_base_materials(l);
   for (int r = 0; r < c.no_layer_data; r++) read_layer_materials(l, r == 0);
   read_surface_cards(l);
   text_file_read_end(ffile_mesh_gen);
   ffile_close(ffile_mesh_gen);
}

void free_layers() {
   _LAYERS *l = layers;
   if (l == nullptr) return;
   FREE(&l->base_material_IDs, "layers->base_material_IDs");
   FREE(&l->z_coordinates, "layers->z_coordinates");
   FREE(&l->surface_base_mat_nos, "layers->surface_base_mat_nos");
   FREE(&l->surface_mat_nos, "layers->surface_mat_nos");
   FREE(&l->surface_layer_mat_nos, "layers->surface_layer_mat_nos");
   // The rows go before the array that points to them, and the record last, since it holds the
   // count for this loop.
   for (int m = 0; m < l->no_layers; m++) FREE(&l->material_IDs[m], " *(layers->material_IDs +i)");
   FREE(&l->material_IDs, "layers->material_IDs");
   FREE(&l->twist, "layers->twist");
   FREE(&l, "layers");
   // FREE was given the address of the local copy, so the global is set to null here.
   layers = nullptr;
}
