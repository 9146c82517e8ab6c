// The HDF5 files of a rotor run (a stator mesh and a rotor mesh joined by a
// sliding air gap, rotor_run_support.h) through the real program:
// - the mesh file holds the boundary surfaces of both meshes, the stator's
//   and the rotor's, whose faces and nodes are counted here from the polar
//   grids the meshes are made of, and the whole geometry; the result file
//   holds every output step;
// - a write to either HDF5 file that cannot be made stops the run with
//   status 1 and the file's own message, never a run reported as whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "boundary/rotor_run_support.h"
#include "io/hdf5_read_back.h"
#include "support/test_support.h"

using namespace rotor_run;

namespace {

const int AROUND = 12;   // divisions of the polar grids and of the sliding face
const int NO_STEPS = 2;
// Radii of the grids: the rotor from its centre to the gap, the stator from
// the gap out (rotor_run_support.h).
const int ROTOR_RADII = 10, STATOR_RADII = 7;

void replace_once(std::string &text, const std::string &from, const std::string &to) {
   const size_t at = text.find(from);
   ASSERT_NE(at, std::string::npos) << from;
   text.replace(at, from.size(), to);
}

// The rotor run with the HDF5 post format, the geometry and B written; a
// geometry-only job writes the geometry of the model an earlier job stored.
std::string hdf5_control_input(bool geometry_only = false) {
   RUN run;
   run.divisions = AROUND;
   run.no_steps = NO_STEPS;
   run.element_B = true;
   if (geometry_only) run.pre = run.make = run.solve = run.post = 0;
   std::string s = control_input(run);
   replace_once(s, "\n2 1 0 0 0 1 0 0 0 0\n", "\n100 1 0 0 0 1 0 0 0 0\n");
   return s;
}

struct RUN_END {
   int         status;   // exit status; 128 + n for a signal n
   std::string said;     // standard output and error
};

// The program on `directory`; with file_limit > 0 no file may grow beyond
// that many bytes (a write past it fails, as on a full disk).
RUN_END run_zendrel(const std::string &directory, long file_limit = 0) {
   const std::string said = directory + "said";
   const pid_t child = fork();
   if (child == 0) {
      if (file_limit > 0) {
         const rlimit limit = {(rlim_t)file_limit, (rlim_t)file_limit};
         setrlimit(RLIMIT_FSIZE, &limit);
         signal(SIGXFSZ, SIG_IGN);
      }
      if (freopen(said.c_str(), "w", stdout) == nullptr) _exit(120);
      dup2(fileno(stdout), STDERR_FILENO);
      execl(ZENDREL_PROGRAM, ZENDREL_PROGRAM, "-d", directory.c_str(), "input", (char *)nullptr);
      _exit(121);
   }
   int status = 0;
   waitpid(child, &status, 0);
   const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
   return {code, read_whole_file(said)};
}

struct ROTOR_RUN {
   ROTOR_RUN() {
      write_whole_file(dir.file("pre_geom"), stator_mesh(AROUND));
      write_whole_file(dir.file("rotor_mesh"), rotor_mesh(AROUND));
      write_whole_file(dir.file("input"), hdf5_control_input());
   }
   ScratchDirectory dir;
};

// Faces and nodes of the outer surface of a polar grid of `radii` radii
// over NO_LAYERS layers: the two end planes, the outer cylinder and, for a
// ring without a centre, the inner cylinder.
struct SURFACE_COUNTS {
   int quads, triangles, nodes;
};

SURFACE_COUNTS polar_surface(int radii, bool centre) {
   const int cells = radii - 1;
   SURFACE_COUNTS c = {};
   const int plane_quads = (centre ? cells - 1 : cells) * AROUND;
   c.triangles = centre ? 2 * AROUND : 0;
   c.quads = 2 * plane_quads + (centre ? 1 : 2) * AROUND * NO_LAYERS;
   const int plane_nodes = centre ? 1 + cells * AROUND : radii * AROUND;
   c.nodes = 2 * plane_nodes + (centre ? 1 : 2) * AROUND * (NO_LAYERS - 1);
   return c;
}

}   // namespace

// Both meshes' boundaries in the one group "boundary_surface", nothing lost,
// with the geometry of both meshes and B of every step beside them.
TEST(HDF5RotorRun, MeshFileHoldsTheBoundariesOfStatorAndRotor) {
   ROTOR_RUN run;
   const RUN_END end = run_zendrel(run.dir.path());
   ASSERT_EQ(end.status, 0) << end.said << read_whole_file(run.dir.file("check"));
   EXPECT_EQ(end.said, "job is finished\n");

   const Hdf5File mesh(run.dir.file("input_msh.h5"));
   ASSERT_TRUE(mesh.is_open());
   const SURFACE_COUNTS stator = polar_surface(STATOR_RADII, false);
   const SURFACE_COUNTS rotor = polar_surface(ROTOR_RADII, true);
   const int faces = stator.quads + stator.triangles + rotor.quads + rotor.triangles;
   const int nodes = stator.nodes + rotor.nodes;
   const std::string surface = "mesh/boundary_surface/";
   ASSERT_EQ(mesh.dims(surface + "element/node"), (std::vector<hsize_t>{(hsize_t)faces, 11}));
   ASSERT_EQ(mesh.dims(surface + "node/id"), (std::vector<hsize_t>{(hsize_t)nodes}));
   ASSERT_EQ(mesh.dims(surface + "node/xyz"), (std::vector<hsize_t>{(hsize_t)nodes, 3}));

   // Node numbers unique; the rotor's lie on or inside the gap circle, the
   // stator's on or outside it, in the counts of each grid.
   const std::vector<int>    ids = mesh.ints(surface + "node/id");
   const std::vector<double> xyz = mesh.doubles(surface + "node/xyz");
   EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
   int inside = 0, outside = 0;
   for (size_t k = 0; k < ids.size(); k++) {
      const double r = std::hypot(xyz[3 * k], xyz[3 * k + 1]);
      inside += r < GAP * (1 + 1e-6);
      outside += r > GAP * (1 - 1e-6);
   }
   EXPECT_EQ(inside, rotor.nodes + AROUND * (NO_LAYERS + 1));   // the stator's gap ring too
   EXPECT_EQ(outside, stator.nodes + AROUND * (NO_LAYERS + 1));

   // Every face row names nodes of the group; triangles only at the rotor's
   // centre, numbers of faces all different.
   const std::set<int> known(ids.begin(), ids.end());
   const std::vector<int> rows = mesh.ints(surface + "element/node");
   std::set<int> numbers;
   int triangles = 0, quads = 0, unknown = 0;
   for (int f = 0; f < faces; f++) {
      const int *row = &rows[11 * (size_t)f];
      numbers.insert(row[0]);
      triangles += row[2] == 2;
      quads += row[2] == 4;
      const int corners = row[2] == 2 ? 3 : 4;
      for (int i = 0; i < corners; i++) unknown += known.count(row[3 + i]) == 0;
   }
   EXPECT_EQ(triangles, rotor.triangles);
   EXPECT_EQ(quads, stator.quads + rotor.quads);
   EXPECT_EQ(unknown, 0);
   EXPECT_EQ(numbers.size(), (size_t)faces);

   // The whole geometry: every node and volume element of both grids.
   const int stator_nodes = STATOR_RADII * AROUND * (NO_LAYERS + 1);
   const int rotor_nodes = (1 + (ROTOR_RADII - 1) * AROUND) * (NO_LAYERS + 1);
   const int elements = (STATOR_RADII - 1 + ROTOR_RADII - 1) * AROUND * NO_LAYERS;
   EXPECT_EQ(mesh.dims("mesh/post_geom/node/id"),
             (std::vector<hsize_t>{(hsize_t)(stator_nodes + rotor_nodes)}));
   EXPECT_EQ(mesh.dims("mesh/post_geom/element/node"),
             (std::vector<hsize_t>{(hsize_t)elements, 11}));

   // B of every volume element of both meshes at every step, the elements
   // those of the geometry.
   const Hdf5File results(run.dir.file("input.h5"));
   ASSERT_TRUE(results.is_open());
   EXPECT_EQ(results.ints("vector/magnetic/step/id"), (std::vector<int>{1, 2}));
   ASSERT_EQ(results.dims("vector/magnetic/id"),
             (std::vector<hsize_t>{(hsize_t)NO_STEPS, (hsize_t)elements}));
   const std::vector<int> b_ids = results.ints("vector/magnetic/id");
   const std::vector<int> geometry = mesh.ints("mesh/post_geom/element/node");
   std::set<int> geometry_numbers;
   for (int e = 0; e < elements; e++) geometry_numbers.insert(geometry[11 * (size_t)e]);
   for (int step = 0; step < NO_STEPS; step++)
      EXPECT_EQ(std::set<int>(b_ids.begin() + step * elements,
                              b_ids.begin() + (step + 1) * elements),
                geometry_numbers)
          << "step " << step + 1;
}

// A directory standing where an HDF5 file is to be made, and a disk that
// fills while the mesh file is written: the run stops with status 1 and
// names the file, whether or not the one running it may write anything.
// The disk fills in a job that writes only the geometry of the model an
// earlier job stored (the mesh file grows past a limit that no other file
// of that job reaches); such a job closes the mesh file only at its end,
// where the library writes what it held back.
TEST(HDF5RotorRun, FileThatCannotBeWrittenStopsTheRun) {
   static const struct {
      const char *blocked;   // a directory made in its place
      long        file_limit;
      const char *message;
   } cases[] = {
       {"input_msh.h5", 0, "****  file input_msh.h5 cannot be opened **** \n"},
       {"input.h5", 0, "****  file input.h5 cannot be opened **** \n"},
       {nullptr, 20000, "****  file input_msh.h5 write error **** \n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.blocked != nullptr ? c.blocked : "file limit");
      ROTOR_RUN run;
      if (c.blocked != nullptr) {
         ASSERT_EQ(mkdir(run.dir.file(c.blocked).c_str(), 0755), 0);
      } else {
         const RUN_END model = run_zendrel(run.dir.path());
         ASSERT_EQ(model.status, 0) << model.said;
         write_whole_file(run.dir.file("input"), hdf5_control_input(true));
      }
      const RUN_END end = run_zendrel(run.dir.path(), c.file_limit);
      EXPECT_EQ(end.status, 1) << end.said;
      EXPECT_NE(end.said.find(c.message), std::string::npos) << end.said;
      EXPECT_NE(read_whole_file(run.dir.file("check")).find(c.message), std::string::npos);
      if (c.blocked != nullptr) rmdir(run.dir.file(c.blocked).c_str());
   }
}
