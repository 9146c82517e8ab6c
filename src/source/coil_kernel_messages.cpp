// source/coil_kernel_messages.cpp
// The once-per-run lines that tell the user a conductor was evaluated as a
// filament. Kernels may run in many threads at once; the first thread to
// claim a flag prints its line, every other one prints nothing.
#include <atomic>
#include <cstdio>

#include "source/coil_kernel_support.h"
#include "utility/files.h"

namespace {

std::atomic<bool> announced[3];

const char *const conversion_lines[3] = {
   "*** GCE is converted by FGCE\n",
   "*** ARC is converted by FARC\n",
   "*** LOOP is converted by FARC\n",
};

}  // namespace

void coil::announce_conversion_once(int which) {
   if (announced[which].load(std::memory_order_relaxed)) return;
   if (announced[which].exchange(true)) return;
   if (ffile_print_out != nullptr && ffile_print_out->state == FFILE_WRITING)
      fputs(conversion_lines[which], ffile_print_out->stream);
   FILE *check = check_stream();
   if (check != nullptr) fputs(conversion_lines[which], check);
}

void reset_coil_kernel_messages() {
   for (auto &flag : announced) flag.store(false);
}
