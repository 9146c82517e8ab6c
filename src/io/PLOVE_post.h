// io/PLOVE_post.h
// The PLOVE post format (POST_DATA_FILE 4): fixed-column text files of a
// header, a node block (12), an element block (13) and per output step
// result blocks of the record types 92 to 95, ended by "99". The writer
// table's operations write the model and collect a quantity's values; the
// quantity writers then print the result blocks of what was collected and
// end the quantity's step with PLOVE_write_step_end.
#ifndef ZENDREL_IO_PLOVE_POST_H
#define ZENDREL_IO_PLOVE_POST_H

#include <cstdio>
#include <initializer_list>

struct _FILE_TYPE;

// Fills slots 0 and 2 to 19; the footer (slot 1) is never called and keeps
// its stop, slot 20 keeps what the caller stored.
void set_PLOVE_type(_FILE_TYPE *table);

// Record types of the result blocks.
enum {
   PLOVE_NODE_SCALAR = 92, PLOVE_NODE_VECTOR = 93, PLOVE_ELEMENT_SCALAR = 94,
   PLOVE_ELEMENT_VECTOR = 95,
};

// The three header lines of a result block: the record type (92 node
// scalar, 93 node vector, 94 element scalar, 95 element vector), the
// quantity code with its name ("B -E-" for 3) and the time (s).
void PLOVE_write_index_header(FILE *file, int code, double time, int record);
// One line per collected node (92, 93) or element (94, 95): value index of
// its record (92, 94), or the values index to index + 2 (93, 95). A value
// past the record's count prints as 0.
void PLOVE_write_92_data(FILE *file, int index);
void PLOVE_write_93_data(FILE *file, int index);
void PLOVE_write_94_data(FILE *file, int index);
void PLOVE_write_95_data(FILE *file, int index);

// One result block of a step's end: quantity code, record type and the
// first value it prints.
struct _PLOVE_BLOCK {
   int code, record, index;
};
// The end of a quantity's step: with ELEM_OUT the element blocks, with
// NODE_OUT the node blocks, each closed by write_terminator; then
// write_terminator2 and the post_data_output that frees the collected
// values.
void PLOVE_write_step_end(FILE *file, double time, std::initializer_list<_PLOVE_BLOCK> elements,
                          std::initializer_list<_PLOVE_BLOCK> nodes);
// The ends of the J x B force step (coil forces included) and of the
// magnetization step.
void PLOVE_force_J_B(FILE *file, double time);
void PLOVE_magnetization(FILE *file, double time);

#endif
