// io/mesh_convert.cpp
// What every mesh converter shares.
#include "io/mesh_convert.h"

#include "io/files.h"

void report_unknown_kinds_passed_over(int count)
{
   if (count <= 0) return;
   FILE *check = check_stream();
   if (check) fprintf(check, "*** %d elements of unknown kinds were passed over ***\n", count);
}
