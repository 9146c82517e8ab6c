// boundary/nonconformal.cpp
// The non-conformal surface block. A QUAD_TRI of 2 means the input declares
// such surfaces, so the block has no empty form: a first card with no face
// is a card error. Each face has a periodic condition of its own, read
// right after its card, and, with line input, its lines after that.
#include "boundary/nonconformal.h"

#include "boundary/boundary_cond.h"
#include "mesh/sliding_faces.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"
#include "utility/input_check.h"

using ZDLIO::count_cards_ahead;
using ZDLIO::readInputFile;

namespace {

// One array for the faces' own conditions, sized by the first card.
_CYCLIC *face_conditions = nullptr;

struct face_card {
   int    type = 0, symmetricity = 0, division = 0, surface_mat_id = 0, division_option = 0;
   double fitness = 0.0;
};

bool kind_fits(const face_card &c) {
   return c.type >= 1 && c.type <= 3 && c.symmetricity >= -1 && c.symmetricity <= 1;
}
bool fitness_fits(double fitness) { return fitness >= 0.0 && fitness < 0.5; }

// The first card also sets up the set: line input for every face and the
// face count, which must be met by as many cards ahead.
face_card read_first_card(_FFILE *input, int *line_input, int *no_faces) {
   face_card c;
   readInputFile(input,
                 "* TYPE * SYMMETRICITY * DIVISION * SURFACE_MAT_ID * FITTNESS * LINE_INPUT * "
                 "N_FACES * DIV_OPTION *\n",
                 "%d %d %d %d %lf %d %d %d",
                 [&] {
                    const bool face = c.division > 0 && c.surface_mat_id > 0
                                          ? fitness_fits(c.fitness)
                                          : c.surface_mat_id == -1;
                    return kind_fits(c) && face && isswitch(*line_input) && *no_faces >= 1 &&
                           count_cards_ahead(input, *no_faces) == *no_faces;
                 },
                 &c.type, &c.symmetricity, &c.division, &c.surface_mat_id, &c.fitness, line_input,
                 no_faces, &c.division_option);
   return c;
}

face_card read_further_card(_FFILE *input) {
   face_card c;
   readInputFile(input,
                 "* TYPE * SYMMETRICITY * DIVISION * SURFACE_MAT_ID * FITNESS * DIV_OPTION *\n",
                 "%d %d %d %d %lf %d",
                 [&] {
                    return kind_fits(c) && c.division > 0 && c.surface_mat_id > 0 &&
                           fitness_fits(c.fitness);
                 },
                 &c.type, &c.symmetricity, &c.division, &c.surface_mat_id, &c.fitness,
                 &c.division_option);
   return c;
}

void declare_face(_FFILE *input, int index, const face_card &c) {
   _SLIDING_FACE *face = &nonconformal_faces.faces[index];
   face->no_division = c.division;
   face->surface_mat_id = c.surface_mat_id;
   face->moving_direction_mat_id = c.division_option != 0 ? c.division : 0;
   face->fitness = c.fitness;
   face->nonconformal = 1;
   face->cyclic = &face_conditions[index];
   set_cyclic_condition(index, c.type, &face_conditions[index], c.symmetricity, 0);
   if (nonconformal_faces.LINE_INPUT == 1) read_sliding_face_lines(input, face);
}

}  // namespace

void read_nonconformal_surface_conditions() {
   free_nonconformal_surfaces();
   _FFILE *input = ffile_control_input;
   int line_input = 0, no_faces = 0;
   const face_card first = read_first_card(input, &line_input, &no_faces);
   nonconformal_faces.LINE_INPUT = line_input;
   nonconformal_faces.nonconformal = 1;
   append_sliding_faces(&nonconformal_faces, no_faces);
   face_conditions =
       static_cast<_CYCLIC *>(CALLOC(no_faces, sizeof(_CYCLIC), "nonconformal_face.cyclic"));
   declare_face(input, 0, first);
   for (int k = 1; k < no_faces; k++) declare_face(input, k, read_further_card(input));
}

void free_nonconformal_surfaces() {
   free_sliding_faces(&nonconformal_faces);
   FREE(&face_conditions, "nonconformal_face.cyclic");
}
