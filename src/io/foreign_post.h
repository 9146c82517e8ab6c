// io/foreign_post.h
// The post formats of outside viewers and pre-processors as operations of
// the writer table: I-DEAS universal files (POST_DATA_FILE 1 and 11, the
// latter with pro-STAR result blocks), NASTRAN bulk data (3), ABAQUS input
// and result cards (7), FEMAP neutral files (5) and HyperView ASCII results
// with a NASTRAN model (8).
// Each setter fills slots 0 to 19 (pro-STAR only the slots it overlays);
// slot 20 keeps what the caller stored.
#ifndef ZENDREL_IO_FOREIGN_POST_H
#define ZENDREL_IO_FOREIGN_POST_H

#include <cstdio>

struct _FILE_TYPE;

void set_IDEAS_type(_FILE_TYPE *table);
// Over an I-DEAS table: the header, terminator, step, element-value, close
// and collecting slots of pro-STAR's START ... END blocks.
void set_PROSTAR_type(_FILE_TYPE *table);
void set_NASTRAN_type(_FILE_TYPE *table);
void set_ABAQUS_type(_FILE_TYPE *table);
void set_HYPERVIEW_type(_FILE_TYPE *table);
// The FEMAP table; the code (5) chooses the output-data block 1051.
void set_FEMAP_type(_FILE_TYPE *table, int code);

// The three header lines of "post.hwascii".
void HYPERVIEW_write_post_file_header(FILE *file);

// One QVOL* card of a heat run: load set (the output step), heat per unit
// volume (W/m3) and the element.
void NASTRAN_QVAL_data_output(FILE *file, int set, int element, double value);
// The last line of a NASTRAN file whose heat cards follow the model.
void NASTRAN_write_end(FILE *file);

#endif
