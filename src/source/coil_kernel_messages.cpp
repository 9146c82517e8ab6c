// source/coil_kernel_messages.cpp
// The once-per-run lines that tell the user a conductor was evaluated as a
// filament. Kernels may run in many threads at once; the first thread to
// claim a flag prints its line, every other one prints nothing. While a
// pass of many threads holds them, the claimed lines wait for its end and
// then come in one fixed order, so the files do not depend on which thread
// came first.
#include <atomic>
#include <cstdio>

#include "source/coil_kernel_support.h"
#include "utility/files.h"

namespace {

std::atomic<bool> announced[3];
std::atomic<bool> waiting[3];
std::atomic<int>  holding{0};

const char *const conversion_lines[3] = {
   "*** GCE is converted by FGCE\n",
   "*** ARC is converted by FARC\n",
   "*** LOOP is converted by FARC\n",
};

void print_conversion_line(int which) {
   if (ffile_print_out != nullptr && ffile_print_out->state == FFILE_WRITING)
      fputs(conversion_lines[which], ffile_print_out->stream);
   FILE *check = check_stream();
   if (check != nullptr) fputs(conversion_lines[which], check);
}

}  // namespace

void coil::announce_conversion_once(int which) {
   if (announced[which].load(std::memory_order_relaxed)) return;
   if (announced[which].exchange(true)) return;
   if (holding.load() > 0) waiting[which].store(true);
   else print_conversion_line(which);
}

void hold_coil_kernel_messages() { holding++; }

void release_coil_kernel_messages() {
   if (--holding > 0) return;
   for (int which = 0; which < 3; which++)
      if (waiting[which].exchange(false)) print_conversion_line(which);
}

void reset_coil_kernel_messages() {
   for (auto &flag : announced) flag.store(false);
   for (auto &flag : waiting) flag.store(false);
   holding.store(0);
}
