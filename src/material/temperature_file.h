// material/temperature_file.h
// The "temperature" result file of runs with adiabatic temperature rise:
// line 1 "R N 0", line 2 the element numbers, then one record per state
// (the start of the time stepping, then each step with the temperatures it
// was solved with). It lists every element that needs a temperature, so
// that post-processing, in this job or a later one, replays all of them.
#ifndef ZENDREL_MATERIAL_TEMPERATURE_FILE_H
#define ZENDREL_MATERIAL_TEMPERATURE_FILE_H

struct _FFILE;

// mode 1: writes lines 1 to 3 to a new file; any other mode opens it for
// reading.
_FFILE *open_temperature_file(int mode);
void    write_temperature_file();
void    close_temperature_file();
// Rereads the file into the element temperatures and binds the elements;
// a file cut short by an interrupted run gives the records it holds.
void read_temperature_file_for_post_processing();

#endif
