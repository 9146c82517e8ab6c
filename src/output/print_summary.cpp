// output/print_summary.cpp
// The head of a mesh summary: the mesh's name and its four totals. The
// counts of boundary, conductor, periodic and region members below them
// come with the printed result tables.
#include "output/print_summary.h"

#include <cstdio>

#include "io/files.h"
#include "mesh/meshed_model.h"

void print_summary(const _MESHED_MODEL *model) {
   if (ffile_print_out == nullptr || ffile_print_out->state != FFILE_WRITING) return;
   FILE *out = ffile_print_out->stream;
   fprintf(
       out,
       "*************************************** %s ***************************************** \n\n",
       model->name);
   fprintf(out, "                      *****************  Summary of mesh  ***************** \n\n");
   fprintf(out, "                         total number of nodes                   = %6d\n",
           model->no_nodes);
   fprintf(out, "                         total number of volume elements         = %6d\n",
           model->no_v_elements);
   fprintf(out, "                         total number of surface elements        = %6d\n",
           model->no_s_elements);
   fprintf(out, "                         total number of edges                   = %6d\n\n\n",
           model->no_edges);
   fflush(out);
}
