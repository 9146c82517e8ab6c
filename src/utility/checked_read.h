// utility/checked_read.h
// Reads of the binary work files that carry matrices and vectors between
// phases. Every count is checked against the bytes the file still holds
// before anything is allocated or read, so a cut or bit-flipped file ends in
// the damaged-file stop naming the file and the item instead of a huge
// request, a short read or an overrun.
#ifndef ZENDREL_UTILITY_CHECKED_READ_H
#define ZENDREL_UTILITY_CHECKED_READ_H

struct _FFILE;

// Bytes from the current position to the end of the file; 0 at the end.
unsigned long bytes_left_in_file(_FFILE *file);

// Stops with "file ... is damaged (<item> cut short)" unless the file holds
// at least size x count more bytes from its current position.
void require_bytes_left(_FFILE *file, unsigned long size, unsigned long count, const char *item);

// require_bytes_left, then the raw read of size x count bytes.
void read_checked(void *data, unsigned long size, unsigned long count, _FFILE *file,
                  const char *item);

// require_bytes_left, then moves the position on by size x count bytes.
void skip_checked(_FFILE *file, unsigned long size, unsigned long count, const char *item);

// The damaged-file stop for a fault in the content: "(<item> <fault>)".
[[noreturn]] void stop_damaged_item(const _FFILE *file, const char *item, const char *fault);

#endif
