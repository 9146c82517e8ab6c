// output/flux_loop_lines.cpp
// The line elements of the KORVA mesh files, read only for the flux loops:
// the mesh reader passes them over. Only CONC blocks are read; their
// records are free-format integers that may run across lines.
#include "output/flux_loop_lines.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "model/meshed_model.h"
#include "output/flux_loop.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

const int LINE_CODE = 102;
const int MAX_RECORD_NODES = 99;

struct _LINE_RECORD {
   int material;
   int first, second;   // node numbers, offset by their mesh
};

bool is_blank(const char *line) {
   for (const char *p = line; *p != '\0'; p++)
      if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
   return true;
}

bool is_conc_line(const char *line) {
   while (*line == ' ') line++;
   return strncmp(line, "CONC", 4) == 0;
}

// The records of one CONC block, up to and including its -1; false when
// the block ends without it (end of file or a field that is no number).
bool read_conc_block(FILE *in, int offset, std::vector<_LINE_RECORD> *lines) {
   for (;;) {
      int number = 0, code = 0, material = 0;
      if (fscanf(in, "%d", &number) != 1) return false;
      if (number == -1) {
         char rest[256];
         if (fgets(rest, sizeof rest, in) == nullptr) return false;
         return true;
      }
      if (fscanf(in, "%d %d", &code, &material) != 2) return false;
      const int no_record_nodes = code % 100;
      if (no_record_nodes < 0 || no_record_nodes > MAX_RECORD_NODES) return false;
      int node_numbers[MAX_RECORD_NODES];
      for (int k = 0; k < no_record_nodes; k++)
         if (fscanf(in, "%d", &node_numbers[k]) != 1) return false;
      if (code == LINE_CODE)
         lines->push_back({material, node_numbers[0] + offset, node_numbers[1] + offset});
   }
}

void read_line_records(_FFILE *file, int offset, std::vector<_LINE_RECORD> *lines) {
   FILE *in = ffile_open(file, "r");
   char  line[2048];
   while (fgets(line, sizeof line, in) != nullptr && !is_blank(line))
      if (is_conc_line(line) && !read_conc_block(in, offset, lines)) break;
   ffile_close(file);
}

void give_loop_its_lines(FLUX_LOOP *loop, const std::vector<_LINE_RECORD> &lines,
                         const _EDGE_PAIR_INDEX *index) {
   int count = 0;
   for (const _LINE_RECORD &r : lines) count += r.material == loop->line_mat_id;
   loop->no_loop_nodes = count + 1;
   loop->edges = (_EDGE **)CALLOC((unsigned long)count, sizeof(_EDGE *), "loop->edges");
   loop->directions = int_allocate((unsigned long)count, "loop->directions");
   int slot = 0;
   for (const _LINE_RECORD &r : lines) {
      if (r.material != loop->line_mat_id) continue;
      int direction = 0;
      _EDGE *edge = find_edge_in_index(index, r.first, r.second, &direction);
      if (edge == nullptr)
         error_message("**** Line in flux loops with %d and %d nodes is omotted. ****\n", r.first,
                       r.second);
      loop->edges[slot] = edge;
      loop->directions[slot] = edge != nullptr ? direction : 0;
      slot++;
   }
}

}  // namespace

void read_lines_of_flux_loops(FLUX_LOOPS *loops, _MESHED_MODEL *first) {
   std::vector<_LINE_RECORD> lines;
   int                       i = 0;
   for (_MESHED_MODEL *m = first; m != nullptr; m = m->next, i++) {
      _FFILE *file = get_KORVA_mesh_ffile(i);
      read_line_records(file, m->node_no_offset, &lines);
      ffile_free(&file);
   }
   std::vector<int> numbers;
   for (const _LINE_RECORD &r : lines) numbers.insert(numbers.end(), {r.first, r.second});
   _EDGE_PAIR_INDEX *index = create_edge_pair_index((int)numbers.size(), numbers.data());
   for (int l = 0; l < loops->no_loops; l++)
      give_loop_its_lines(&loops->loops[l], lines, index);
   free_edge_pair_index(&index);
}
