// utility/checked_read.cpp
// The bytes left are the file's size (from its descriptor) minus the stream
// position, which accounts for what the stream has buffered already. Asking
// that costs two system calls, while most reads here are one int or one
// double out of the stream's buffer; so a read, and a short skip, is checked
// by its outcome instead: fewer bytes than asked for is the cut file. The
// reads skip the stream lock, as blocked reads do (no stream is shared).
#include "utility/checked_read.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/files.h"

void stop_damaged_item(const _FFILE *file, const char *item, const char *fault) {
   char what[256];
   snprintf(what, sizeof what, "%s %s", item, fault);
   stop_damaged_file(file->name, what);
}

// A stream without a descriptor (one over memory) is measured by
// seeking, which costs it no system call.
static long stream_length(FILE *stream, long position) {
   struct stat status;
   if (fileno(stream) >= 0) return fstat(fileno(stream), &status) == 0 ? (long)status.st_size : -1;
   if (fseek(stream, 0, SEEK_END) != 0) return -1;
   const long length = ftell(stream);
   return fseek(stream, position, SEEK_SET) == 0 ? length : -1;
}

unsigned long bytes_left_in_file(_FFILE *file) {
   const long position = ftell(file->stream);
   if (position < 0) return 0;
   const long length = stream_length(file->stream, position);
   if (length <= position) return 0;
   return (unsigned long)(length - position);
}

void require_bytes_left(_FFILE *file, unsigned long size, unsigned long count, const char *item) {
   unsigned long bytes = 0;
   if (__builtin_mul_overflow(size, count, &bytes) || bytes > bytes_left_in_file(file))
      stop_damaged_item(file, item, "cut short");
}

// A few bytes the stream's buffer holds already are taken from it in place,
// as getc_unlocked takes one: the tables of a large model are millions of
// such reads, and the library call around each costs more than its bytes.
static bool taken_from_buffer(void *data, unsigned long bytes, FILE *stream) {
#if defined(__GLIBC__)
   if (stream->_IO_read_ptr == nullptr || stream->_IO_read_end - stream->_IO_read_ptr < (long)bytes)
      return false;
   memcpy(data, stream->_IO_read_ptr, bytes);
   stream->_IO_read_ptr += bytes;
   return true;
#else
   (void)data, (void)bytes, (void)stream;
   return false;
#endif
}

void read_checked(void *data, unsigned long size, unsigned long count, _FFILE *file,
                  const char *item) {
   unsigned long bytes = 0;
   if (__builtin_mul_overflow(size, count, &bytes)) stop_damaged_item(file, item, "cut short");
   if (bytes == 0) return;
   const unsigned long few_bytes = 4096;
   if (bytes <= few_bytes && taken_from_buffer(data, bytes, file->stream)) return;
   // Unlocked as the read: a run's streams belong to one thread, and once
   // the solver's threads exist every locked call takes the stream's lock.
   const size_t got = read_bytes(data, bytes, file->stream);
   if (ferror_unlocked(file->stream)) stop_read_error(file);
   if (got < bytes) stop_damaged_item(file, item, "cut short");
}

// A skip within one stream buffer is read over, which costs no system call.
void skip_checked(_FFILE *file, unsigned long size, unsigned long count, const char *item) {
   unsigned char over[BUFSIZ];
   unsigned long bytes = 0;
   if (!__builtin_mul_overflow(size, count, &bytes) && bytes <= sizeof over) {
      read_checked(over, 1, bytes, file, item);
      return;
   }
   require_bytes_left(file, size, count, item);
   blocked_fseek(file, size * count, SEEK_CUR);
}
