// io/read_control_input.h
// The control input, read whole before any phase starts.
#ifndef ZENDREL_IO_READ_CONTROL_INPUT_H
#define ZENDREL_IO_READ_CONTROL_INPUT_H

void read_control_input();

#endif
