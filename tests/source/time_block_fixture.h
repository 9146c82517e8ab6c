// source/time_block_fixture.h
// Time-variation blocks for tests, and a reader that runs one in a child.
// Every comment line of a fixture is the very header the reader writes to
// the check file, so a block read whole leaves in "check" exactly its own
// text, and a card error at card n leaves the first n lines of it.
#ifndef ZENDREL_TESTS_SOURCE_TIME_BLOCK_FIXTURE_H
#define ZENDREL_TESTS_SOURCE_TIME_BLOCK_FIXTURE_H

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>

#include "io/card_input.h"
#include "settings/run_settings.h"
#include "source/time_function.h"
#include "utility/allocate.h"
#include "utility/release.h"

namespace time_block {

const char NO_DATA[] = "* NO_DATA *\n";
const char TIME_ID[] = "* TIME_ID * OPTION *\n";
const char COEFFICIENTS[] =
    "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n";
const char TEXP_TCYCLE[] = "*  TEXP   *   TCYCLE  *    PHASE4   *\n";
const char TABLE[] = "* NO_TIME_POINTS * CYCLE *\n";
const char TIME_VALUE[] = "*   Time (sec)   *   Value  *\n";
const char SINUSOID[] = "*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n";
const char PSIM[] = "* PSIM_ID* PSIM_OUT_ID \n";
const char FUNCTION[] = "* FUNCTION f(t) * t(sec) *\n";

inline std::string card(const char *header, const std::string &line) {
   return header + line + "\n";
}
inline std::string count_card(const std::string &line) { return card(NO_DATA, line); }
inline std::string wave(const std::string &id, const std::string &coefficients,
                        const std::string &texp_tcycle_phase4) {
   return card(TIME_ID, id + " 0") + card(COEFFICIENTS, coefficients) +
          card(TEXP_TCYCLE, texp_tcycle_phase4);
}
inline std::string table(const std::string &id, const std::string &points_cycle,
                         std::initializer_list<const char *> pairs) {
   std::string text = card(TIME_ID, id + " 1") + card(TABLE, points_cycle) + TIME_VALUE;
   for (const char *pair : pairs) text += std::string(pair) + "\n";
   return text;
}
inline std::string sinusoid(const std::string &id, const std::string &amplitude_tcycle_phase) {
   return card(TIME_ID, id + " 2") + card(SINUSOID, amplitude_tcycle_phase);
}
inline std::string psim(const std::string &id, const std::string &psim_ids) {
   return card(TIME_ID, id + " 4") + card(PSIM, psim_ids);
}

// The analysis the block is read in; an AC run gets an OMEGA_CONTROL as the
// frequency card leaves it: FREQUENCY given from release 7.9, else all zero.
struct Run {
   int         AC = 0;
   const char *release = "r12.0";
   double      frequency = 0.0;   // Hz
};

struct Result {
   ChildResult child;
   std::string check;
   std::string operator[](const std::string &name) const {
      std::istringstream lines(child.out);
      for (std::string line; std::getline(lines, line);)
         if (line.rfind(name + " = ", 0) == 0) return line.substr(name.size() + 3);
      return "";
   }
   double number(const std::string &name) const {
      const std::string text = (*this)[name];
      return text.empty() ? NAN : strtod(text.c_str(), nullptr);
   }
};

inline void set_analysis(const Run &run) {
   calculation.AC = run.AC;
   calculation.TRANSIENT = run.AC ? 0 : 1;
   get_release(run.release);
   if (!run.AC) return;
   omega_control = static_cast<OMEGA_CONTROL *>(CALLOC(1, sizeof(OMEGA_CONTROL), "OMEGA_CONTROL"));
   omega_control->FREQUENCY = run.frequency;
   omega_control->omega = 2.0 * M_PI * run.frequency;
}

// Reads text as the control input through read_time_variation in a child,
// runs after (when given) and writes the registry, the AC frequency and the
// input's card count to standard output.
inline Result read_block(const std::string &text, const Run &run = {},
                         const std::function<void(const ScratchDirectory &)> &after = nullptr) {
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] {
      setenv("ZENDREL_TEST_RUN_LOG_DIR", dir.path().c_str(), 1);
      _FFILE *input = open_card_input(dir, text);
      set_analysis(run);
      read_time_variation(input);
      if (after) after(dir);
      dump_time_evolutions(stdout);
      if (omega_control != nullptr)
         printf("FREQUENCY = %.17g\nomega = %.17g\n", omega_control->FREQUENCY,
                omega_control->omega);
      printf("card_count = %d\n", input->card_count);
   });
   return {child, read_whole_file(dir.file("check"))};
}

// The first n lines of text.
inline std::string first_lines(const std::string &text, int n) {
   size_t end = 0;
   for (int k = 0; k < n && end != std::string::npos; k++) {
      end = text.find('\n', end);
      if (end != std::string::npos) end++;
   }
   return end == std::string::npos ? text : text.substr(0, end);
}

inline const char *stop_line() { return "exception error occured!! no.= 1\n"; }

}  // namespace time_block

#endif
