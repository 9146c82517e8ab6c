// bench/support/deck_edits.h
// Small services of the benchmarks that run whole jobs: the machine's load
// when a run begins (printed beside every time) and the one-place edit of a
// control deck, which stops the benchmark when the deck lacks the text, so
// that a changed deck cannot silently run the unedited job.
#ifndef ZENDREL_BENCH_DECK_EDITS_H
#define ZENDREL_BENCH_DECK_EDITS_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/deck_edits.h"

// The one-minute load average, or -1 when the system does not tell.
inline double load_average() {
   double load[1] = {-1.0};
   return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// `text` with the first `from` replaced by `to`; `bench` names the program
// in the message when `from` is missing.
inline std::string replaced_in_deck(std::string text, const std::string &from,
                                    const std::string &to, const char *bench) {
   const size_t at = text.find(from);
   if (at == std::string::npos) {
      fprintf(stderr, "%s: the deck has no \"%s\"\n", bench, from.c_str());
      exit(2);
   }
   return text.replace(at, from.size(), to);
}

#endif
