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

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "utility/exit.h"
#include "utility/files.h"
#include "utility/processor_load.h"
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

int plain_file_descriptor(FILE *stream) {
   const int   descriptor = stream != nullptr ? fileno(stream) : -1;
   struct stat status;
   if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
   return descriptor;
}

bool read_piece_at(int descriptor, void *data, size_t bytes, long offset) {
   char *to = static_cast<char *>(data);
   for (size_t at = 0; at < bytes;) {
      const ssize_t got = pread(descriptor, to + at, bytes - at, (off_t)(offset + (long)at));
      if (got <= 0) return false;
      at += (size_t)got;
   }
   return true;
}

// A large read of bytes the file holds, in pieces on the run's free
// threads; false (nothing read, the stream where it was) when the read is
// small, the threads are busy or the file does not hold the bytes. Pieces
// of a megabyte: the mesh file comes back in blocks of a few megabytes,
// each read while the team that parses it waits.
static bool read_on_threads(void *data, size_t bytes, FILE *stream) {
   const size_t least = 4ul << 20, piece = 1ul << 20;
   if (bytes < least || run_threads() < 2) return false;
   const int team = working_team(run_threads());
   if (team < 2) return false;
   struct stat status;
   const off_t from = ftello(stream);
   const int descriptor = plain_file_descriptor(stream);
   if (from < 0 || descriptor < 0 || fstat(descriptor, &status) != 0 ||
       (size_t)status.st_size < (size_t)from + bytes)
      return false;
   const long pieces = (long)((bytes + piece - 1) / piece);
   char *const to = static_cast<char *>(data);
   bool whole = true;
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) reduction(&& : whole)
   for (long p = 0; p < pieces; p++) {
      const size_t at = (size_t)p * piece;
      whole = read_piece_at(descriptor, to + at, std::min(bytes, at + piece) - at,
                            (long)from + (long)at) &&
              whole;
   }
   // The stream goes on after the bytes; a failed piece is read again by
   // the stream itself, which reports the error.
   if (!whole) {
      fseeko(stream, from, SEEK_SET);
      return false;
   }
   return fseeko(stream, from + (off_t)bytes, SEEK_SET) == 0;
}

size_t read_bytes(void *data, size_t bytes, FILE *stream) {
   if (read_on_threads(data, bytes, stream)) return bytes;
   return fread_unlocked(data, 1, bytes, stream);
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
   const size_t got = read_bytes(data, n, f->stream);
   if (ferror_unlocked(f->stream)) stop_read_error(f);   // see read_checked
   if (got == 0) return 0;
   if (got < n) stop_read_error(f);
   return last_piece_length(n);
}

int blocked_fseek(_FFILE *f, unsigned long offset, int origin) {
   return fseek(f->stream, (long)offset, origin);
}

void blocked_rewind(_FFILE *f) { rewind(f->stream); }
