// utility/write_behind.cpp
// One writer thread per marked file, fed pieces of at least a few
// megabytes (small writes gather into the next piece, so the order of the
// bytes is the order of the calls; a large write goes in pieces of that
// size). The queue holds at most a bounded number of bytes: a caller that
// runs ahead waits for the writer, so the copies never take more than that
// much memory. Records are kept by the calling thread alone; the writer
// touches only its own queue and stream.
#include "utility/write_behind.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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
// A few pieces: enough to keep the writer busy while the caller makes the
// next ones, never a phase's worth of a file (a caller that runs ahead of
// the kernel's copy gains nothing but the memory).
const size_t most_queued_bytes = 16ul << 20;

typedef std::vector<char> PIECE;

struct _WRITER {
   FILE                   *stream = nullptr;
   std::mutex              lock;
   std::condition_variable changed;
   std::deque<PIECE>       pieces;
   size_t                  queued_bytes = 0;
   size_t                  most_queued = most_queued_bytes;
   bool                    closing = false, failed = false, open = true;
   bool                    cut_at_end = false;   // written over old bytes (ffile_open_over)
   std::vector<char>       gathering;   // the caller's next piece
   // Pieces written, kept for the caller's next ones:
   // their pages are in use already, while fresh ones cost the kernel a
   // zeroed page each (on a virtual machine a good deal more).
   std::vector<std::vector<char>> spare;
   std::thread             thread;
};

const size_t most_spare_pieces = 8;

// Called with the lock held.
void keep_spare(_WRITER *w, PIECE &&piece) {
   if (w->spare.size() >= most_spare_pieces) return;
   piece.clear();
   w->spare.push_back(std::move(piece));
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
          w->failed || fwrite_unlocked(piece.data(), 1, piece.size(), w->stream) == piece.size();
      hold.lock();
      if (!written) w->failed = true;
      w->queued_bytes -= piece.size();
      keep_spare(w, std::move(piece));
      w->changed.notify_all();
   }
   const bool cut = w->cut_at_end && !w->failed;
   hold.unlock();
   const bool cut_failed = cut && !cut_at_position(w->stream);
   const bool closed = fclose(w->stream) == 0 && !cut_failed;
   hold.lock();
   if (!closed) w->failed = true;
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
   std::unique_lock<std::mutex> hold(w->lock);
   w->changed.wait(hold, [&] { return w->queued_bytes < w->most_queued || w->failed; });
   w->queued_bytes += bytes.size();
   w->pieces.push_back(std::move(bytes));
   w->changed.notify_all();
}

_WRITER *writer_of(const _FFILE *f) {
   auto found = writers().find(const_cast<_FFILE *>(f));
   return found == writers().end() || !found->second->open ? nullptr : found->second.get();
}

}   // namespace

void write_behind(_FFILE *f) {
   if (f == nullptr || f->state != FFILE_WRITING || writer_of(f) != nullptr) return;
   if (working_team(run_threads()) < 2) return;
   // The table first, so that it outlives the wait at exit.
   static const bool registered = (writers(), std::atexit(wait_at_exit) == 0);
   (void)registered;
   wait_for_writer(f);
   auto w = std::make_unique<_WRITER>();
   w->stream = f->stream;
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
      // Piece by piece: the queue's bound holds for the copies of a large
      // array too.
      for (unsigned long at = 0; at < bytes; at += piece_bytes) {
         std::vector<char> piece = next_buffer(w);
         piece.assign(from + at, from + std::min(bytes, at + piece_bytes));
         push_piece(w, std::move(piece));
      }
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
