// bench/main/bench_large_run.cpp
// One whole magnetostatic job of the real program at a size given by hand:
// the coil-and-iron block of support/coil_iron_job.h on tetrahedra (five a
// cell), no tree gauge with the regularized load, ICCG to 1e-8, the B post
// file and the energy printed. Run it on a quiet machine; it prints
//   the unknowns, the wall time with the one-minute load average beside
//   it, the peak resident memory (MB and bytes per unknown), the ICCG
//   iterations of the job's solves (their sum, then each solve's: the
//   regularization potential's, then the field's),
//   and its phases, longest first, each with its wall time and the largest
//   resident memory seen in it.
// The phases are told by the lines the job writes to its "check" file,
// which is read (with the job's resident memory) every 20 ms, so a phase's
// figures are good to that step. The peak of the whole job is the
// kernel's own. Not run by ctest, nor built for anything but by hand.
//
// The unstructured case (--gmsh or --nastran) is the same model on Gmsh
// tetrahedra: bench/main/coil_iron_block.geo meshed by gmsh (Debian gmsh)
// into NASTRAN bulk data, read through INPUT_MESH_FILE 3. Its default size
// h 0.0015 gives about a million unknowns; mesh it once with --keep and
// give the mesh to the later runs with --nastran, so that 1 and 8 threads
// run the same mesh and the meshing is not timed.
//
// Flags:
//   --cells=56      cells per axis (about 6 cells^3 unknowns: 56 for 1M,
//                   81 for 3M, 120 for 10M, 203 for 50M)
//   --threads=8     PARALLEL_NO of the job
//   --hexahedra     hexahedra instead of tetrahedra (about 3 cells^3)
//   --no_post       no post-processing
//   --keep=DIR      run in DIR (made beforehand) and leave its files there
//   --program=PATH  another build of the program, e.g. to set two side by side
//   --gmsh=H        mesh coil_iron_block.geo with size H (0.0015: about 1M
//                   unknowns) instead of the block mesh
//   --nastran=FILE  run on this NASTRAN mesh of coil_iron_block.geo (a
//                   pre_geom.nas an earlier --gmsh run left with --keep)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_child.h"
#include "support/coil_iron_job.h"
#include "support/deck_edits.h"

namespace {

struct SETTINGS {
   int         cells = 56, threads = 8;
   bool        tetrahedra = true, post = true;
   std::string keep, program = ZENDREL_PROGRAM;
   std::string gmsh_size, nastran;   // the unstructured case when either is given
   bool unstructured() const { return !gmsh_size.empty() || !nastran.empty(); }
};

std::string replaced(const std::string &text, const std::string &from, const std::string &to) {
   return replaced_in_deck(text, from, to, "bench_large_run");
}

// The block-mesh deck made to read the NASTRAN mesh: INPUT_MESH_FILE 3 and
// no block-mesh cards (from ELEMENT_TYPE to the material count).
std::string nastran_deck(std::string deck) {
   deck = replaced(deck, "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0",
                   "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n3 0 0 0");
   const size_t from = deck.find("* ELEMENT_TYPE *"), to = deck.find("* NO_MAT_IDS *");
   if (from == std::string::npos || to == std::string::npos || to < from) {
      fprintf(stderr, "bench_large_run: the deck has no block-mesh cards to remove\n");
      exit(2);
   }
   return deck.erase(from, to - from);
}

std::string job_input(const SETTINGS &s) {
   COIL_IRON_JOB job = coil_iron_job(s.cells);
   job.phases = s.post ? "1 1 1 1" : "1 1 1 0";
   job.printed_forces = "0 0 1 0";
   job.parallel = s.threads;
   std::string deck = coil_iron_control_input(job);
   deck = replaced(deck, "COIL_OPTION * POST_FFT *\n0 1 1", "COIL_OPTION * POST_FFT *\n2 1 1");
   deck = replaced(deck, "* COIL_FORCE *\n0 0 0", "* COIL_FORCE *\n0 0 1");
   if (s.unstructured()) return nastran_deck(deck);
   if (s.tetrahedra)
      deck = replaced(deck, "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0",
                      "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n2 0");
   return deck;
}

// Puts the mesh of coil_iron_block.geo ("pre_geom.nas") in the directory:
// gmsh makes it at the given size, or the given file is copied. False,
// with a message, when neither works.
bool place_nastran_mesh(const SETTINGS &s, const std::string &directory) {
   const std::string mesh = directory + "pre_geom.nas";
   if (!s.nastran.empty()) {
      std::error_code error;
      std::filesystem::copy_file(s.nastran, mesh,
                                 std::filesystem::copy_options::overwrite_existing, error);
      if (error) fprintf(stderr, "bench_large_run: cannot copy %s\n", s.nastran.c_str());
      return !error;
   }
   const std::string command = "gmsh -3 '" ZENDREL_GEO "' -setnumber h " + s.gmsh_size +
                               " -format bdf -setnumber Mesh.SaveElementTagType 2"
                               " -setnumber Mesh.BdfFieldFormat 2 -o '" + mesh + "' > '" +
                               directory + "gmsh.log' 2>&1";
   const auto start = std::chrono::steady_clock::now();
   if (system(command.c_str()) != 0) {
      fprintf(stderr, "bench_large_run: gmsh failed, see %sgmsh.log\n", directory.c_str());
      return false;
   }
   printf("gmsh              %.1f s (h %s, not part of the run)\n",
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          s.gmsh_size.c_str());
   return true;
}

// The phases, each ended by the first line of "check" after the last
// phase's end that holds its text; the last ends with the job.
struct PHASE {
   const char *name, *ends_with;
   double      seconds = 0, peak_MB = 0;
};

std::vector<PHASE> job_phases() {
   return {{"pre-processing", "Pre_processing is completed"},
           {"matrix making", "Make_system_matrices is completed"},
           {"solve set-up (matrices read, ordering, factor)", "*** ICCG iteration **"},
           {"ICCG iterations", "Solve_equation is completed"},
           {"post-processing", "Post_processing is completed"},
           {"closing", nullptr}};
}

double resident_MB(pid_t pid) {
   std::ifstream status("/proc/" + std::to_string(pid) + "/status");
   for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return atof(line.c_str() + 6) / 1024.0;
   return 0;
}

// Follows the job's "check" file: the phases its new lines end.
struct CHECK_FOLLOWER {
   std::string path;
   size_t      read = 0;
   std::string partial;

   // The next complete lines of the file.
   std::vector<std::string> new_lines() {
      std::vector<std::string> lines;
      std::ifstream in(path, std::ios::binary);
      if (!in) return lines;
      in.seekg((std::streamoff)read);
      std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      read += chunk.size();
      partial += chunk;
      for (size_t end; (end = partial.find('\n')) != std::string::npos;) {
         lines.push_back(partial.substr(0, end));
         partial.erase(0, end + 1);
      }
      return lines;
   }
};

struct JOB_RESULT {
   PROGRAM_RUN        run;
   std::vector<PHASE> phases = job_phases();
};

JOB_RESULT run_job(const std::string &program, const std::string &directory) {
   JOB_RESULT result;
   const auto start = std::chrono::steady_clock::now();
   const pid_t pid = start_program_run(program, directory);
   CHECK_FOLLOWER check;
   check.path = directory + "check";
   size_t phase = 0;
   double phase_start = 0;
   int status = 0;
   rusage usage = {};
   for (;;) {
      const pid_t done = wait4(pid, &status, WNOHANG, &usage);
      const double now =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (done == 0) {
         PHASE &p = result.phases[phase];
         p.peak_MB = std::max(p.peak_MB, resident_MB(pid));
      }
      for (const std::string &line : check.new_lines())
         if (phase + 1 < result.phases.size() &&
             line.find(result.phases[phase].ends_with) != std::string::npos) {
            result.phases[phase].seconds = now - phase_start;
            phase_start = now;
            phase++;
         }
      if (done == pid) {
         result.run = ended_program_run(now, status, usage);
         result.phases[phase].seconds = now - phase_start;
         break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
   }
   return result;
}

// The unknowns the listing gives, and the iterations of every solve it
// closes with a verdict, in the listing's order.
void listing_figures(const std::string &directory, long *unknowns, std::vector<int> *iterations) {
   std::ifstream in(directory + "output");
   *unknowns = 0;
   iterations->clear();
   for (std::string line; std::getline(in, line);) {
      if (line.find("Number of unknowns") != std::string::npos) {
         const size_t equals = line.find('=');
         if (equals != std::string::npos) *unknowns = atol(line.c_str() + equals + 1);
      }
      if (line.find("*** ICCG converges ***") != std::string::npos ||
          line.find("*** ICCG doesn't converge ***") != std::string::npos) {
         int k = 0;
         if (std::getline(in, line) && sscanf(line.c_str(), "%d", &k) == 1)
            iterations->push_back(k);
      }
   }
}

void print_result(const SETTINGS &s, const JOB_RESULT &r, long unknowns,
                  const std::vector<int> &iterations, double load) {
   const double bytes = r.run.peak_MB * 1024.0 * 1024.0;
   if (s.unstructured())
      printf("%s\nGmsh tetrahedra of coil_iron_block.geo, threads %d, post-processing %s\n",
             s.program.c_str(), s.threads, s.post ? "on" : "off");
   else
      printf("%s\ncells %d (%s), threads %d, post-processing %s\n", s.program.c_str(), s.cells,
             s.tetrahedra ? "tetrahedra" : "hexahedra", s.threads, s.post ? "on" : "off");
   printf("unknowns          %ld\n", unknowns);
   printf("wall              %.2f s (load average %.2f at the start, %.2f at the end)\n",
          r.run.seconds, load, load_average());
   printf("peak RSS          %.1f MB\n", r.run.peak_MB);
   printf("bytes per unknown %.0f\n", unknowns > 0 ? bytes / (double)unknowns : 0.0);
   int total = 0;
   std::string each;
   for (const int k : iterations) {
      total += k;
      each += (each.empty() ? "" : " + ") + std::to_string(k);
   }
   printf("ICCG iterations   %d (%s)\n", total, each.c_str());
   std::vector<PHASE> longest = r.phases;
   std::stable_sort(longest.begin(), longest.end(),
                    [](const PHASE &a, const PHASE &b) { return a.seconds > b.seconds; });
   printf("phases, longest first (wall s, largest RSS seen MB):\n");
   for (const PHASE &p : longest)
      printf("  %-48s %8.2f %9.1f\n", p.name, p.seconds, p.peak_MB);
   if (r.run.status != 0) printf("the job ended with status %d: see its stdout\n", r.run.status);
}

bool take_flag(const char *argument, const char *name, int *value) {
   const size_t length = strlen(name);
   if (strncmp(argument, name, length) != 0 || argument[length] != '=') return false;
   *value = atoi(argument + length + 1);
   return true;
}

SETTINGS parse_flags(int argc, char **argv) {
   SETTINGS s;
   for (int k = 1; k < argc; k++) {
      const char *a = argv[k];
      if (take_flag(a, "--cells", &s.cells) || take_flag(a, "--threads", &s.threads)) continue;
      if (strcmp(a, "--hexahedra") == 0) s.tetrahedra = false;
      else if (strcmp(a, "--no_post") == 0) s.post = false;
      else if (strncmp(a, "--keep=", 7) == 0) s.keep = a + 7;
      else if (strncmp(a, "--program=", 10) == 0) s.program = a + 10;
      else if (strncmp(a, "--gmsh=", 7) == 0) s.gmsh_size = a + 7;
      else if (strncmp(a, "--nastran=", 10) == 0) s.nastran = a + 10;
      else {
         fprintf(stderr, "bench_large_run: unknown flag %s\n", a);
         exit(2);
      }
   }
   if (!s.gmsh_size.empty() && (atof(s.gmsh_size.c_str()) < 2e-4 || !s.nastran.empty())) {
      fprintf(stderr, "bench_large_run: --gmsh takes a size of at least 0.0002, without --nastran\n");
      exit(2);
   }
   if (s.cells < 4 || s.threads < 1) {
      fprintf(stderr, "bench_large_run: --cells must be at least 4, --threads at least 1\n");
      exit(2);
   }
   return s;
}

}   // namespace

int main(int argc, char **argv) {
   const SETTINGS s = parse_flags(argc, argv);
   char pattern[] = "/tmp/zendrel_bench_large_XXXXXX";
   if (s.keep.empty() && mkdtemp(pattern) == nullptr) return 2;
   const std::string directory = (s.keep.empty() ? std::string(pattern) : s.keep) + "/";
   std::ofstream(directory + "input") << job_input(s);
   if (s.unstructured() && !place_nastran_mesh(s, directory)) {
      if (s.keep.empty()) std::filesystem::remove_all(pattern);
      return 2;
   }
   const double load = load_average();
   const JOB_RESULT r = run_job(s.program, directory);
   long unknowns = 0;
   std::vector<int> iterations;
   listing_figures(directory, &unknowns, &iterations);
   print_result(s, r, unknowns, iterations, load);
   if (s.keep.empty()) std::filesystem::remove_all(pattern);
   return r.run.status == 0 ? 0 : 1;
}
