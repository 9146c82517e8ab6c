// utility/write_behind.cpp
// One writer thread per marked file, fed pieces of at least a few
// megabytes (small writes gather into the next piece, so the order of the
// bytes is the order of the calls). The queue holds at most a bounded
// number of bytes: a caller that runs ahead waits for the writer, so the
// copies never take more than that much memory. Records are kept by the
// calling thread alone; the writer touches only its own queue and stream.
//
// A file marked to be kept holds on to its written pieces too, while its
// writer is busy: a reader that opens it then reads those pieces through a
// stream of its own instead of waiting for the kernel's copy. The pieces are
// shared, so the writer and any reader release them independently; the
// writer lets go of its hold when it has closed the file.
#include "utility/write_behind.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "utility/files.h"
#include "utility/processor_load.h"

namespace {

const size_t piece_bytes = 4ul << 20;
const size_t most_queued_bytes = 256ul << 20;

typedef std::shared_ptr<const std::vector<char>> PIECE;

struct _WRITER {
   FILE                   *stream = nullptr;
   std::mutex              lock;
   std::condition_variable changed;
   std::deque<PIECE>       pieces;
   size_t                  queued_bytes = 0;
   size_t                  most_queued = most_queued_bytes;
   bool                    closing = false, failed = false, open = true, done = false;
   bool                    keeping = false;   // holds every piece in `kept` until done
   bool                    cut_at_end = false;   // written over old bytes (ffile_open_over)
   std::vector<PIECE>      kept;
   std::vector<char>       gathering;   // the caller's next piece
   // Pieces written and no longer shared, kept for the caller's next ones:
   // their pages are in use already, while fresh ones cost the kernel a
   // zeroed page each (on a virtual machine a good deal more).
   std::vector<std::vector<char>> spare;
   std::thread             thread;
};

const size_t most_spare_pieces = 8;

// Called with the lock held. A kept piece may still be read, so only a
// piece nobody else holds is taken back (made writable: see push_piece).
void keep_spare(_WRITER *w, PIECE &&piece) {
   if (w->keeping || piece.use_count() != 1 || w->spare.size() >= most_spare_pieces) return;
   std::vector<char> &bytes = const_cast<std::vector<char> &>(*piece);
   bytes.clear();
   w->spare.push_back(std::move(bytes));
}

// An empty buffer for the caller's next piece, a spare one when there is.
std::vector<char> next_buffer(_WRITER *w) {
   std::lock_guard<std::mutex> hold(w->lock);
   if (w->spare.empty()) return std::vector<char>();
   std::vector<char> bytes = std::move(w->spare.back());
   w->spare.pop_back();
   return bytes;
}

void run_writer(_WRITER *w) {
   std::unique_lock<std::mutex> hold(w->lock);
   for (;;) {
      w->changed.wait(hold, [&] { return !w->pieces.empty() || w->closing; });
      if (w->pieces.empty()) break;
      PIECE piece = std::move(w->pieces.front());
      w->pieces.pop_front();
      hold.unlock();
      const bool written =
          w->failed || fwrite_unlocked(piece->data(), 1, piece->size(), w->stream) == piece->size();
      hold.lock();
      if (!written) w->failed = true;
      w->queued_bytes -= piece->size();
      keep_spare(w, std::move(piece));
      w->changed.notify_all();
   }
   const bool cut = w->cut_at_end && !w->failed;
   hold.unlock();
   const bool cut_failed = cut && !cut_at_position(w->stream);
   const bool closed = fclose(w->stream) == 0 && !cut_failed;
   hold.lock();
   if (!closed) w->failed = true;
   w->done = true;
   w->kept.clear();   // a reader from now on reads the file itself
}

std::map<_FFILE *, std::unique_ptr<_WRITER>> &writers() {
   static std::map<_FFILE *, std::unique_ptr<_WRITER>> all;
   return all;
}

void push_piece(_WRITER *w, std::vector<char> &&bytes);

// The last piece and the close go to the writer; the record is closed.
void hand_over_close(_WRITER *w, _FFILE *f) {
   push_piece(w, std::move(w->gathering));
   {
      std::lock_guard<std::mutex> hold(w->lock);
      w->closing = true;
      w->open = false;
      w->changed.notify_all();
   }
   f->stream = nullptr;
   f->state = FFILE_CLOSED;
   f->written_behind = 0;
   f->over_old_bytes = 0;
}

// Ends the writer of f and forgets it; true when every byte was written. A
// file still open (a stop meanwhile) is closed as it stands.
bool finish(_FFILE *f) {
   auto found = writers().find(f);
   if (found == writers().end()) return true;
   _WRITER *w = found->second.get();
   if (w->open) hand_over_close(w, f);
   w->thread.join();
   const bool written = !w->failed;
   writers().erase(found);
   return written;
}

// A run that stops meanwhile still leaves its files whole.
void wait_at_exit() {
   while (!writers().empty()) finish(writers().begin()->first);
}

void push_piece(_WRITER *w, std::vector<char> &&bytes) {
   if (bytes.empty()) return;
   // Made writable and held as read-only: the writer may take it back.
   PIECE piece = std::make_shared<std::vector<char>>(std::move(bytes));
   std::unique_lock<std::mutex> hold(w->lock);
   w->changed.wait(hold, [&] { return w->queued_bytes < w->most_queued || w->failed; });
   w->queued_bytes += piece->size();
   if (w->keeping) w->kept.push_back(piece);
   w->pieces.push_back(std::move(piece));
   w->changed.notify_all();
}

// ---- the stream a reader of a kept copy reads

struct _KEPT_COPY {
   std::vector<PIECE> pieces;
   std::vector<long>  starts;   // each piece's first byte in the file; then the length
   long               at = 0;
};

long copy_length(const _KEPT_COPY *c) { return c->starts.back(); }

ssize_t read_kept(void *cookie, char *to, size_t wanted) {
   _KEPT_COPY *c = static_cast<_KEPT_COPY *>(cookie);
   size_t given = 0;
   while (given < wanted && c->at < copy_length(c)) {
      // The piece holding byte `at`: the last start not above it.
      size_t k = (size_t)(std::upper_bound(c->starts.begin(), c->starts.end(), c->at) -
                          c->starts.begin()) - 1;
      const std::vector<char> &piece = *c->pieces[k];
      const size_t offset = (size_t)(c->at - c->starts[k]);
      const size_t n = std::min(wanted - given, piece.size() - offset);
      memcpy(to + given, piece.data() + offset, n);
      given += n;
      c->at += (long)n;
   }
   return (ssize_t)given;
}

int seek_kept(void *cookie, off64_t *offset, int whence) {
   _KEPT_COPY *c = static_cast<_KEPT_COPY *>(cookie);
   const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? c->at : copy_length(c);
   const long to = base + (long)*offset;
   if (to < 0) return -1;
   c->at = to;
   *offset = to;
   return 0;
}

int close_kept(void *cookie) {
   delete static_cast<_KEPT_COPY *>(cookie);
   return 0;
}

FILE *stream_over(std::vector<PIECE> pieces) {
   auto *copy = new _KEPT_COPY;
   copy->pieces = std::move(pieces);
   long at = 0;
   for (const PIECE &p : copy->pieces) {
      copy->starts.push_back(at);
      at += (long)p->size();
   }
   copy->starts.push_back(at);
   cookie_io_functions_t functions = {read_kept, nullptr, seek_kept, close_kept};
   FILE *stream = fopencookie(copy, "r", functions);
   if (stream == nullptr) delete copy;
   return stream;
}

_WRITER *writer_of(const _FFILE *f) {
   auto found = writers().find(const_cast<_FFILE *>(f));
   return found == writers().end() || !found->second->open ? nullptr : found->second.get();
}

}   // namespace

void write_behind(_FFILE *f, bool keep_for_reading) {
   if (f == nullptr || f->state != FFILE_WRITING || writer_of(f) != nullptr) return;
   if (working_team(run_threads()) < 2) return;
   // The table first, so that it outlives the wait at exit.
   static const bool registered = (writers(), std::atexit(wait_at_exit) == 0);
   (void)registered;
   wait_for_writer(f);
   auto w = std::make_unique<_WRITER>();
   w->stream = f->stream;
   w->keeping = keep_for_reading;
   w->cut_at_end = f->over_old_bytes != 0;
   w->thread = std::thread(run_writer, w.get());
   writers()[f] = std::move(w);
   f->written_behind = 1;
}

// Asked at every blocked write: the record's own mark, not the table.
bool writes_behind(const _FFILE *f) { return f != nullptr && f->written_behind != 0; }

void queue_behind(_FFILE *f, const void *data, unsigned long bytes) {
   _WRITER *w = writer_of(f);
   const char *from = static_cast<const char *>(data);
   if (bytes >= piece_bytes) {
      push_piece(w, std::move(w->gathering));
      w->gathering = next_buffer(w);
      std::vector<char> piece = next_buffer(w);
      piece.assign(from, from + bytes);
      push_piece(w, std::move(piece));
      return;
   }
   if (w->gathering.capacity() == 0) w->gathering.reserve(2 * piece_bytes);
   w->gathering.insert(w->gathering.end(), from, from + bytes);
   if (w->gathering.size() >= piece_bytes) {
      push_piece(w, std::move(w->gathering));
      w->gathering = next_buffer(w);
   }
}

void hand_behind(_FFILE *f, std::vector<char> *bytes) {
   _WRITER *w = writer_of(f);
   if (bytes->empty()) return;
   if (!w->gathering.empty()) {
      push_piece(w, std::move(w->gathering));
      w->gathering = next_buffer(w);
   }
   push_piece(w, std::move(*bytes));
   *bytes = next_buffer(w);
}

void hold_queue_behind(_FFILE *f, size_t bytes) {
   _WRITER *w = writer_of(f);
   if (w == nullptr) return;
   std::lock_guard<std::mutex> hold(w->lock);
   w->most_queued = std::max(bytes, piece_bytes);
}

void close_behind(_FFILE *f) { hand_over_close(writer_of(f), f); }

FILE *open_kept_copy(_FFILE *f) {
   auto found = writers().find(f);
   if (found == writers().end()) return nullptr;
   _WRITER *w = found->second.get();
   std::vector<PIECE> pieces;
   {
      std::lock_guard<std::mutex> hold(w->lock);
      // Still in the caller's hands, finished, or failed: the plain way.
      if (!w->keeping || w->open || w->done || w->failed) return nullptr;
      pieces = w->kept;
   }
   return stream_over(std::move(pieces));
}

void wait_for_writer(_FFILE *f) {
   if (!finish(f)) stop_write_error(f);
}

void wait_for_writer_quietly(_FFILE *f) { finish(f); }

void wait_for_all_writers() {
   while (!writers().empty()) {
      _FFILE *f = writers().begin()->first;
      if (!finish(f)) stop_write_error(f);
   }
}
