// motion/motion_history.cpp
// "motion" holds after its line count and titles one group of lines per
// step (the initial state first): the first system's line starts with the
// time, every further system's line holds only its own numbers, and the
// initial line of a further system follows a title line of its own. The
// readers take whole lines and every system its own line of each group.
#include "motion/motion_history.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "motion/dynamic_motion.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/xy_table.h"

// Keeps the state of the mechanical systems in a text history and a binary record, and restores a
// system from either. For the text file, open_motion_history comes first, then
// output_motion_position once per system and step, in list order, because a line is recognised
// only by its place in its group. On a restart set_dynamic_motion picks one system's lines with
// read_motion_lines, copies the wanted one into the system and renews its mass. The binary pair
// works only when position_iteration is set.
static const double DEGREE = 0.017453292519943295;   // rad
static const char   TITLES[] = "POSITION     VELOCITY       MAG_FORCE\n";

static bool strong_coupling() { return calculation.position_iteration != 0; }

// ---- writing -----------------------------------------------------------------------------

static const char *number_format() { return post_file_out.WIDE != 0 ? "%16.8e" : "%13.5e"; }

// The numbers of one line, two blanks apart; the line of a further system
// starts with the two blanks.
static void write_line(FILE *f, bool leading_blanks, const double *values, int n) {
   for (int i = 0; i < n; i++) {
      if (i > 0 || leading_blanks) fputs("  ", f);
      fprintf(f, number_format(), values[i]);
   }
   fputc('\n', f);
}

void open_motion_history(int no_steps, double start_time, bool with_force) {
   ffile_open(ffile_motion, "w");
   FILE *f = ffile_motion->stream;
   // The initial state counts as a line of its own, so 10 steps give 11.
   fprintf(f, "%d\n", no_steps + 1);
   fputs("*  TIME         ", f);
   fputs(TITLES, f);
   for (int k = 0; k < no_dynamic_motions; k++) {
      const _DYNAMIC_MOTION *d = dynamic_motions[k];
      const double line[4] = {start_time, d->position, d->velocity, d->force};
      if (k > 0) fputs(TITLES, f);
      // The first system prints from line[0], the time, and the others from line + 1. Without the
      // force the first system writes 3 numbers and each further one 2; with it they write 4 and
      // 3.
      const int n = with_force ? 3 : 2;
      write_line(f, k > 0, k == 0 ? line : line + 1, k == 0 ? n + 1 : n);
   }
   fflush(f);
}

void output_motion_position(double t, _DYNAMIC_MOTION *d, int k) {
   if (ffile_motion->stream == nullptr) return;
   const double line[4] = {t, d->position, d->velocity, d->force};
   // Unlike the initial lines, step lines always carry the force.
   write_line(ffile_motion->stream, k > 0, k == 0 ? line : line + 1, k == 0 ? 4 : 3);
   fflush(ffile_motion->stream);
}

void close_motion_history() { ffile_close(ffile_motion); }

void write_dynamic_motion_position(const _DYNAMIC_MOTION *d, _FFILE *f) {
   // The reader tests the same conditions; if the two differed, it would look for records that
   // were never written or skip ones that were.
   if (d == nullptr || calculation.motion == 0 || !strong_coupling()) return;
   const double record[3] = {d->position, d->velocity, d->force};
   blocked_write(record, sizeof(double), 3, f);
   fflush(f->stream);
}

int read_dynamic_motion_position(_DYNAMIC_MOTION *d, _FFILE *f) {
   if (d == nullptr || calculation.motion == 0 || !strong_coupling()) return 0;
   // The numbers go through a local array so that a failed read leaves the system as it was.
   double record[3];
   if (blocked_read(record, sizeof(double), 3, f) == 0) return 0;
   d->position = record[0], d->velocity = record[1], d->force = record[2];
   return 1;
}

// ---- reading -----------------------------------------------------------------------------

// A whole line, however long; false at the end of the file.
static bool read_whole_line(FILE *f, std::string *line) {
   line->clear();
   int c = 0;
   while ((c = fgetc(f)) != EOF) {
      if (c == '\n') return true;
      line->push_back((char)c);
   }
   // A last line without a line end still counts when it holds characters.
   return !line->empty();
}

static std::vector<double> numbers_of(const std::string &line) {
   std::vector<double> v;
   const char *p = line.c_str();
   for (;;) {
      char *end = nullptr;
      const double x = strtod(p, &end);
      // strtod moves nothing when no number follows, which ends the loop at the end of the line or
      // at the first word: "1.0 2.0 abc 3" gives 1 and 2.
      if (end == p) return v;
      v.push_back(x);
      p = end;
   }
}

static bool is_title(const std::string &line) {
   // Number lines start with a blank, a digit or a sign, so these two beginnings are enough to
   // tell the titles apart.
   return line.compare(0, 8, "POSITION") == 0 || line.compare(0, 1, "*") == 0;
}

bool read_motion_lines(_FFILE *file, int k, _MOTION_LINES *lines) {
   FILE       *f = file->stream;
   std::string line;
   if (!read_whole_line(f, &line)) return false;
   const long count = strtol(line.c_str(), nullptr, 10);
   if (count < 1) return false;
   read_whole_line(f, &line);   // the titles
   // At least one system is assumed, which also keeps the modulus below from being zero.
   const int n = no_dynamic_motions > 0 ? no_dynamic_motions : 1;
   std::vector<double> group_time;
   int                 in_group = 0;
   double              time = 0.0;
   // The count limits the lines kept for system k, not the lines read. A shorter file ends the
   // loop early and still returns true, so callers have to compare the size with the step they
   // want.
   while ((long)lines->time.size() < count && read_whole_line(f, &line)) {
      if (is_title(line)) continue;
      std::vector<double> v = numbers_of(line);
      if (in_group == 0) {
         // Only the first line of a group carries the time. It is kept for the other systems and
         // removed from the numbers, so that values start with the position for every k. With two
         // systems and k = 1, the lines "0.01 5 2 7" and "6 3 8" store time 0.01 and the values 6,
         // 3, 8.
         time = v.empty() ? 0.0 : v[0];
         if (!v.empty()) v.erase(v.begin());
      }
      if (in_group == k) {
         lines->time.push_back(time);
         lines->values.push_back(v);
      }
      in_group = (in_group + 1) % n;
   }
   return true;
}

static void stop_on_damaged(const char *name, const char *what) {
   stop_damaged_file(name, what);
}

// ---- restart -------------------------------------------------------------------------------

static int list_index(const _DYNAMIC_MOTION *d) {
   for (int k = 0; k < no_dynamic_motions; k++)
      if (dynamic_motions[k] == d) return k;
   // A system that is not in the list falls back to the place of the first.
   return 0;
}

// Fields missing on a line leave the values before.
static void take_line(_DYNAMIC_MOTION *d, const std::vector<double> &v) {
   double *fields[3] = {&d->position, &d->velocity, &d->force};
   for (size_t i = 0; i < v.size() && i < 3; i++) *fields[i] = v[i];
}

static void print_restart_time(double time) {
   FILE *out = listing_stream();
   if (out == nullptr) return;
   fprintf(out, "\n******** initial_solution is read from file old_motion ************\n");
   fprintf(out, "       time          = %e\n\n", time);
   fflush(out);
}

static void restore_mass(_DYNAMIC_MOTION *d) {
   _MECHANICAL_SYSTEM *s = d->system;
   if (s->mass_table == nullptr) return;
   double slope = 0.0;
   // The table is read at the restored position, so take_line has to come before. The new value
   // replaces a mass that link_driven_motion had scaled to degrees, and the scaling is therefore
   // repeated for a rotation.
   s->mass = linear_interpolate_table(s->mass_table, &s->mass_index, d->position, &slope, 2);
   if (d->direction == MOTION_ROTATION) s->mass *= DEGREE;
}

double set_dynamic_motion(_DYNAMIC_MOTION *d, int step) {
   // This comes before the early returns because runs without a restart need the forces bound too.
   bind_time_const_forces();
   if (step == -1) return 0.0;
   _FFILE *old = ffile_create("old_motion", TEXT_FILE);
   if (ffile_open2(old, "r") == nullptr) {
      ffile_free(&old);
      return 0.0;
   }
   _MOTION_LINES lines;
   const bool    counted = read_motion_lines(old, list_index(d), &lines);
   ffile_free(&old);
   if (!counted) stop_on_damaged("old_motion", "no line count");
   const size_t s = (size_t)step;
   if (s >= lines.time.size()) {
      if (initial_solution_type != 3) {
         error_message(
             "\n******** initial_solution cannot be read from file old_motion ************\n");
         EXIT(1);
      }
      // With initial_solution_type 3 a file that is too short is accepted, and the lines are
      // applied in turn. The last one prevails, and a number it lacks keeps the value from an
      // earlier line.
      for (const std::vector<double> &v : lines.values) take_line(d, v);
      return 0.0;
   }
   take_line(d, lines.values[s]);
   // The force the restart step produced is on the line after it.
   if (!strong_coupling() && s + 1 < lines.values.size() && lines.values[s + 1].size() >= 3)
      d->force = lines.values[s + 1][2];
   print_restart_time(lines.time[s]);
   restore_mass(d);
   // The stored times give the step length: times 0, 0.01 and 0.03 return 0.02 for step 2. Step 0
   // has no line before it and returns its own time.
   return s == 0 ? lines.time[0] : lines.time[s] - lines.time[s - 1];
}
