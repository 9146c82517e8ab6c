// io/KORVA_post.h
// The native KORVA text format as a post file: the operations of the writer
// table for POST_DATA_FILE 2 and 15 (GRID, CONC, STEP, EVAL, STRE and DISP
// blocks), and the fixed twelve-column helpers that write native mesh files
// whatever the WIDE setting. Every line these print is part of the format
// that the native mesh reader reads back.
#ifndef ZENDREL_IO_KORVA_POST_H
#define ZENDREL_IO_KORVA_POST_H

#include <cstdio>

struct _FILE_TYPE;

// Fills slots 0 to 19; slot 20 keeps what the caller stored.
void set_KORVA_type(_FILE_TYPE *table);

// One value line: the number, then every value, whatever the format (the
// element listing writes through it directly). type_code is not printed.
void KORVA_write_eval_data(FILE *file, int element, int n, double *values, int type_code);
void KORVA_write_terminator(FILE *file);

// Mesh-file helpers with twelve-column numbers. KORVA_write_CONC takes the
// nodes already in KORVA order and writes (code % 100) of them.
void KORVA_write_GRID_header(FILE *file);
void KORVA_write_GRID(FILE *file, int node, const double xyz[3]);
void KORVA_write_CONC_header(FILE *file);
void KORVA_write_CONC(FILE *file, int element, int code, const int *nodes, int property);
// The same record with the property once more after the last node, as the
// PLOVE conversion writes it; the native reader passes over the copy.
void KORVA_write_CONC_with_property_copy(FILE *file, int element, int code, const int *nodes,
                                         int property);
// The volume-element records (codes 3xx) the two writers above have written
// since the program started: a conversion that adds none found no mesh.
long KORVA_volume_records_written();

#endif
