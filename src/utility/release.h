// utility/release.h
// The program's own release and the release tag of the control input, and
// the title banner that heads the printed listing.
#ifndef ZENDREL_UTILITY_RELEASE_H
#define ZENDREL_UTILITY_RELEASE_H

#include <cstdio>

struct _RELEASE {
   char        short_name[12];
   const char *release_no;   // decimal text, e.g. "1.0"; the input's tag as given for job_release
   int         build_no;
   char        build_date[20];   // "Mmm dd yyyy"
};

extern const _RELEASE exec_release;
extern _RELEASE       job_release;

// Stores the control input's release tag (when given) and returns the number
// after its first letter; 0 before any tag. A tag that does not begin with r
// or R stops the run.
double get_release(const char *tag);
double get_program_release_no();

void print_title(FILE *stream, const char *date_and_time);
void print_release_infomation();

#endif
