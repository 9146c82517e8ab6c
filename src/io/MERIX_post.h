// io/MERIX_post.h
// The MERIX post format (POST_DATA_FILE 6): the writer table's operations,
// which collect each quantity of a step and write it at post_data_output,
// and the step frame of the combined file "post.mrx". The model control
// line before a geometry is MERIX_write_model_control_data (io/file_type.h).
#ifndef ZENDREL_IO_MERIX_POST_H
#define ZENDREL_IO_MERIX_POST_H

#include <cstdio>

struct _FILE_TYPE;

// Fills slots 0 to 19; slot 20 keeps what the caller stored.
void set_MERIX_type(_FILE_TYPE *table);

void MERIX_write_step_header(FILE *file, int step, double time);
void MERIX_write_step_end(FILE *file);

// The component blocks one output step of the magnetic, current, surface
// current, displacement and force quantities writes under the post
// switches, ELEM_OUT and NODE_OUT; kept in no_of_output_data.
int get_MERIX_output_data_no();
extern int no_of_output_data;

#endif
