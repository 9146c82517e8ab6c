// utility/blocked_read_write.h
// Raw binary transfer between memory and a file record: bytes go as they lie
// in memory, with no header, padding or checksum. The owner of each binary
// file decides its layout and reads it back in the order it wrote it.
#ifndef ZENDREL_UTILITY_BLOCKED_READ_WRITE_H
#define ZENDREL_UTILITY_BLOCKED_READ_WRITE_H

#include <cstddef>
#include <cstdio>

struct _FFILE;

// Writes size x count bytes; a lost byte stops the run with a write error.
void blocked_write(const void *data, unsigned long size, unsigned long count, _FFILE *f);

// Reads size x count bytes. Returns the length of the last 1024-byte piece
// when everything was there, 0 when the file had ended before the first byte
// (the clean end of the stored records) and -1 for a request of 0 bytes.
// A request only partly present, or a stream error, stops the run.
long blocked_read(void *data, unsigned long size, unsigned long count, _FFILE *f);

// fread of `bytes` from the stream's position; a read of many megabytes
// that the file holds goes in pieces on the run's free threads (the kernel
// copies each piece in the thread that asks for it), the stream then after
// the bytes. Returns the bytes read, as fread.
size_t read_bytes(void *data, size_t bytes, FILE *stream);

// The descriptor of the plain file behind `stream`, or -1 when there is
// none (a pipe, a copy held in memory).
int plain_file_descriptor(FILE *stream);

// Reads `bytes` at `offset` of the plain file behind `descriptor` without
// moving any stream, so that several threads may each read a piece of one
// file at once; false when the file ends first or the read fails.
bool read_piece_at(int descriptor, void *data, size_t bytes, long offset);

int  blocked_fseek(_FFILE *f, unsigned long offset, int origin);
void blocked_rewind(_FFILE *f);

#endif
