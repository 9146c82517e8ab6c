// io/mesh_convert.h
// Foreign mesh files become native KORVA mesh files before any mesh reader
// sees them. Every converter keeps one contract: it reads input_name, writes
// the whole KORVA file output_name (GRID block, CONC block, each closed by
// its terminator), and on failure sets *status non-zero and leaves in card
// (CONVERTER_CARD_SIZE characters) the text of the line it stopped at.
#ifndef ZENDREL_IO_MESH_CONVERT_H
#define ZENDREL_IO_MESH_CONVERT_H

#include "io/free_format.h"

typedef void (*mesh_converter)(const char *input_name, const char *output_name, int *status,
                               char *card);

void IDEAS_to_KORVA(const char *input_name, const char *output_name, int *status, char *card);
void NASTRAN_to_KORVA(const char *input_name, const char *output_name, int *status, char *card);
void PLOVE_to_KORVA(const char *input_name, const char *output_name, int *status, char *card);
void FEMAP_to_KORVA(const char *input_name, const char *output_name, int *status, char *card);
void MERIX_to_KORVA(const char *input_name, const char *output_name, int *status, char *card);
void ABAQUS_to_KORVA(const char *input_name, const char *output_name, int *status, char *card);
void Adventture_TetMesh_to_KORVA(const char *input_name, const char *output_name, int *status,
                                 char *card);

// Every converter passes over the element kinds it does not know and says so
// once, in the check file, when it has passed any: "*** n elements of unknown
// kinds were passed over ***". Nothing is written for a count of 0.
void report_unknown_kinds_passed_over(int count);

#endif
