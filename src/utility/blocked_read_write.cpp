// utility/blocked_read_write.cpp
// A request is accounted as pieces of 1024 bytes, the last piece holding the
// rest, and a complete read answers with the length of that last piece. The
// bytes themselves move in one C-library call: the result is the same as
// piece by piece, and a large block skips the stream buffer entirely.
// A short read is only an end of data when nothing at all was read; anything
// between nothing and the whole request means the file was cut or damaged.
// No stream is shared between threads, so the calls skip the stream lock,
// which costs as much as the copy for the one-int records of the work files.
#include "utility/blocked_read_write.h"

#include <cstdio>

#include "utility/exit.h"
#include "utility/files.h"
#include "utility/write_behind.h"

static const unsigned long piece_size = 1024;

static unsigned long request_bytes(unsigned long size, unsigned long count, const _FFILE *f,
                                   void (*stop)(const _FFILE *)) {
   unsigned long bytes = 0;
   if (__builtin_mul_overflow(size, count, &bytes)) stop(f);
   return bytes;
}

static long last_piece_length(unsigned long n) {
   return (long)(n - piece_size * ((n - 1) / piece_size));
}

void blocked_write(const void *data, unsigned long size, unsigned long count, _FFILE *f) {
   const unsigned long n = request_bytes(size, count, f, stop_write_error);
   if (n == 0) return;
   if (writes_behind(f)) return queue_behind(f, data, n);
   if (fwrite_unlocked(data, 1, n, f->stream) != n) stop_write_error(f);
}

long blocked_read(void *data, unsigned long size, unsigned long count, _FFILE *f) {
   const unsigned long n = request_bytes(size, count, f, stop_read_error);
   if (n == 0) return -1;
   const size_t got = fread_unlocked(data, 1, n, f->stream);
   if (ferror_unlocked(f->stream)) stop_read_error(f);   // see read_checked
   if (got == 0) return 0;
   if (got < n) stop_read_error(f);
   return last_piece_length(n);
}

int blocked_fseek(_FFILE *f, unsigned long offset, int origin) {
   return fseek(f->stream, (long)offset, origin);
}

void blocked_rewind(_FFILE *f) { rewind(f->stream); }
