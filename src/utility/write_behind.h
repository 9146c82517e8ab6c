// utility/write_behind.h
// Writing a large work file behind the run. A matrix file of a few hundred
// megabytes costs the writing thread the kernel's copy of every byte into
// the page cache, about a second on a million unknowns, while the run has
// threads with nothing to do: a file marked here hands its writes to a
// thread of its own, in order, and its close too, so the run goes on while
// the bytes reach the file. The file is whole again before anything opens
// it anew (ffile_open waits for its writer), and a lost byte stops the run
// with the file's write error there or at the end of the run.
//
// Only a file written forward with blocked_write and then closed may be
// marked: its stream belongs to the writer until the close.
#ifndef ZENDREL_UTILITY_WRITE_BEHIND_H
#define ZENDREL_UTILITY_WRITE_BEHIND_H

#include <cstdio>
#include <vector>

struct _FFILE;

// Marks f, just opened for writing, when the run's threads allow a second
// one now (see run_threads); otherwise its writes stay on the caller.
void write_behind(_FFILE *f);

// Whether f's writes go to its writer now.
bool writes_behind(const _FFILE *f);

// Queues a copy of the bytes for f's writer (blocked_write's path for a
// marked file).
void queue_behind(_FFILE *f, const void *data, unsigned long bytes);

// Hands the bytes to f's writer as they are, after every byte written
// before them, without a copy; `bytes` comes back empty, with the room of a
// piece the writer is done with when it has one, to be filled again.
void hand_behind(_FFILE *f, std::vector<char> *bytes);

// Holds the bytes queued for f's writer to about `bytes` (one piece at
// least; 16 MB unless held).
void hold_queue_behind(_FFILE *f, size_t bytes);

// Hands the close of f to its writer; the record is closed for the caller.
void close_behind(_FFILE *f);

// Waits for f's writer, if it has one; stops the run with f's write error
// when a byte was lost (quietly: only waits).
void wait_for_writer(_FFILE *f);
void wait_for_writer_quietly(_FFILE *f);

// Waits for every writer; stops the run at the first lost byte.
void wait_for_all_writers();

#endif
