// utility/release.cpp
// Release numbers and the banner. The input's tag is kept whole in its own
// allocation: an old input may carry a longer tag than the record's fixed
// fields were sized for.
#include "utility/release.h"

#include <cstdlib>
#include <cstring>

#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/release_config.h"

// Keeps two release records, the program's own and the one given by the control input, and prints
// the title banner from the first. get_release alone changes job_release here: it swaps in a copy
// of the tag, checks its first letter and parses the number after it, while a null tag just reads
// back the number stored earlier. print_title sends its block letters and framed text through
// print_framed and print_border, whose rows share one width.
const _RELEASE exec_release = {"ZNDRL", ZENDREL_RELEASE_TEXT, ZENDREL_BUILD_NUMBER,
                               ZENDREL_BUILD_DATE};
// The null release_no means no tag yet, for which get_release returns 0. Later it points to heap
// memory that get_release owns and replaces.
_RELEASE job_release = {"", nullptr, 0, ""};

double get_release(const char *tag) {
   if (tag != nullptr) {
      // Copied before the old tag is freed, so the caller may pass job_release.release_no itself.
      char *stored = static_cast<char *>(CALLOC(strlen(tag) + 1, 1, "job_release->release_no"));
      strcpy(stored, tag);
      char *previous = const_cast<char *>(job_release.release_no);
      FREE(&previous, "job_release->release_no");
      job_release.release_no = stored;
      // An empty tag fails here too, its first character being the terminator.
      if (tag[0] != 'r' && tag[0] != 'R') {
         error_message("**** Please add release Number r?.? at initial of input file\n");
         EXIT(1);
      }
   }
   if (job_release.release_no == nullptr || job_release.release_no[0] == '\0') return 0.0;
   // Skips the letter: "r2.5" gives 2.5. strtod stops at the first character that cannot belong to
   // the number, so "r1.2.3" gives 1.2.
   return strtod(job_release.release_no + 1, nullptr);
}

double get_program_release_no() { return strtod(exec_release.release_no, nullptr); }

enum { TITLE_WIDTH = 91, FRAME_INSIDE = 82 };

// The short name in block capitals, ten rows, centred inside the frame.
static const char *const block_letters[10] = {
   "##########   ###     ##   #########    ##########    ##       ",
   "##########   ####    ##   ##########   ###########   ##       ",
   "       ###   #####   ##   ##      ###  ##       ##   ##       ",
   "      ###    ## ###  ##   ##       ##  ##       ##   ##       ",
   "     ###     ##  ### ##   ##       ##  ##########    ##       ",
   "    ###      ##   #####   ##       ##  #########     ##       ",
   "   ###       ##    ####   ##       ##  ##    ###     ##       ",
   "  ###        ##     ###   ##      ###  ##     ###    ##       ",
   "##########   ##      ##   ##########   ##      ###   #########",
   "##########   ##       #   #########    ##       ###  #########",
};

// Text may be at most FRAME_INSIDE characters, or a padding width turns negative. An odd spare
// blank goes to the right: 53 characters leave 29 blanks, 14 before and 15 after.
static void print_framed(FILE *stream, const char *inside) {
   const int length = (int)strlen(inside);
   const int left = (FRAME_INSIDE - length) / 2;
   fprintf(stream, "    **%*s%s%*s** \n", left, "", inside, FRAME_INSIDE - length - left, "");
}

// One star, 84 letters and one star make 86 columns, matching the 2 + 82 + 2 of a framed row.
static void print_border(FILE *stream) {
   fputs("    *", stream);
   for (int k = 0; k < 12; k++) fputs("Zendrel", stream);   // 84 characters
   fputs("* \n", stream);
}

void print_title(FILE *stream, const char *date_and_time) {
   fputs("\n\n", stream);
   print_border(stream);
   print_framed(stream, "");
   for (const char *row : block_letters) print_framed(stream, row);
   print_framed(stream, "");
   print_border(stream);
   print_framed(stream, "");
   print_framed(stream, "Zendrel is advanced electro-magnetic analysis system,");
   fputs("    **************************************************************************************"
         " \n",
         stream);
   fprintf(stream, "%*s\n", TITLE_WIDTH, "");
   fprintf(stream,
           "                        %s r%s.%d %s  %s                                           \n",
           exec_release.short_name, exec_release.release_no, exec_release.build_no, " 64bit",
           exec_release.build_date);
   fprintf(stream, "  %s has started at %s \n\n", exec_release.short_name, date_and_time);
}

void print_release_infomation() {
   printf("Zendrel r%s.%d\n", exec_release.release_no, exec_release.build_no);
   printf("   Release Date:%s\n", exec_release.build_date);
}
