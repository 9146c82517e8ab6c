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

// Which converter turns the mesh files of this run into KORVA files: filled
// once by set_file_type from the INPUT_MESH_FILE card. A code without a
// converter (2 native, 0 block mesh, 13 and 14 partner formats) leaves
// convertor null and suffix empty.
struct _INPUT_MESH_FILE_TYPE {
   int            code;                 // the INPUT_MESH_FILE code
   int            unit;                 // 1 millimetres, 2 micrometres, else metres
   mesh_converter convertor;
   char           suffix[8];            // ".nas" ... with its NUL, the rest zero
   int            with_run_directory;   // 1: the dispatch itself puts the run directory in front
};
extern _INPUT_MESH_FILE_TYPE input_mesh_file_type;

void set_input_mesh_file_type(int code, int unit);

// The metres per length unit of the mesh files.
double mesh_unit_scale(int unit);

// Converts the foreign file name + suffix into the KORVA file name. The
// converter writes under a temporary name that is renamed to name only when
// it succeeds and has written a volume element, so a failed conversion never
// leaves a partial file where the native reader looks, nor replaces a mesh
// already there. A failure stops the run with the file's base name, the text
// and number of the line the converter stopped at; a file without volume
// elements stops it with stop_without_volume_elements. Without a converter
// nothing happens and name is read as a native file.
void mesh_file_convertor(const char *name);

// "**** no volume element found in <file_name>: is INPUT_MESH_FILE <code>
// the format of this file? ****", then EXIT(1).
[[noreturn]] void stop_without_volume_elements(const char *file_name, int code);

// The temporary name a converter writes under: name followed by this.
extern const char *const CONVERSION_TEMPORARY_SUFFIX;

// The nodes of a NASTRAN card of the volume kind with this KORVA type code
// (310, 313, 315, 320) put into the KORVA order, through the kind's NASTRAN
// and KORVA node tables. Other codes keep the order of the card.
void convert_V_element_nodes_Nastran_to_KORVA(int KORVA_type, int *nodes);

// Every converter passes over the element kinds it does not know and says so
// once, in the check file, when it has passed any: "*** n elements of unknown
// kinds were passed over ***". Nothing is written for a count of 0.
void report_unknown_kinds_passed_over(int count);

#endif
