// io/ZDLHDF5.h
// The HDF5 mesh and result files of the HDF5 post format (POST_DATA_FILE
// 100). The rest of the system reaches them only through the post-file writer
// table, which set_HDF5_type fills, and through set_HDF5Mesh and quit_HDF5.
// Below them: the stateless file, group and whole-dataset operations every
// HDF5 writer builds on, and the mesh writer.
#ifndef ZENDREL_IO_ZDLHDF5_H
#define ZENDREL_IO_ZDLHDF5_H

#include <hdf5.h>

#include <string>
#include <vector>

struct _FILE_TYPE;

namespace ZDL {

// Identifiers are HDF5's; a negative one means failure. None of these prints
// (once start has switched HDF5's error printing off) or stops the run.
namespace ZDLHDF5 {
herr_t start();
// The file name joined to the run directory ("/" added when the directory
// lacks it); the working directory is never changed. Mode 0 read-only, 1
// read-write, otherwise created with the mode as creation flags (2 truncates).
hid_t  open(const std::string &directory, const char *name, unsigned mode);
herr_t close(hid_t file);   // flushes (local scope), then closes
// Splits at runs of "/" after trimming "/" at both ends; returns the last
// name, which stays in parts only with keep_last.
std::string _split(const char *path, std::vector<std::string> &parts, bool keep_last);
// Opens, or creates when missing, each group along the path below location.
// The caller closes the group returned (unless it is location itself).
hid_t createGroup(hid_t location, const char *path);
hid_t createDataSetGroup(hid_t location, const char *path, std::string &name);
// The whole array as one dataset: rank 1 of count values when columns is
// below 2, else count / columns rows of columns values. Returns the (closed)
// dataset's identifier as a mark of success, or -1.
template <typename T>
hid_t writeDataSet(hid_t location, const char *path, int count, T *data, int columns);
// As writeDataSet, but a dataset of that path that exists already keeps its
// rows and gets these after them (it is written again whole: datasets are
// contiguous). Fails when the existing one has another rank or width.
template <typename T>
hid_t appendDataSet(hid_t location, const char *path, int count, const T *data, int columns);
}   // namespace ZDLHDF5

// The mesh file "<stem>_msh.h5": each output mesh as mesh/<name>/node/id,
// mesh/<name>/node/xyz and mesh/<name>/element/node (rows of number,
// property, FEMAP topology code and eight node slots). The buffers hold
// exactly the announced counts; a dataset is written by the first
// write_terminator that finds its buffer complete. A name announced again
// (the boundary surfaces come mesh by mesh: stator, then each rotor) adds
// its rows after those already in the file.
class ZDLHDF5Mesh {
 public:
   ZDLHDF5Mesh() = default;
   virtual ~ZDLHDF5Mesh();
   ZDLHDF5Mesh(const ZDLHDF5Mesh &) = delete;
   ZDLHDF5Mesh &operator=(const ZDLHDF5Mesh &) = delete;

   void init(const std::string &directory, const char *control_input_name, int);
   void _init(const std::string &directory, const char *file_name, int);
   int  setMesh(const char *name, int node_count, int element_count);
   // 0 when the store is refused: a node or element beyond the announced
   // count, or an element of a kind whose rows are not stored.
   int  nadd(int number, const double *xyz);
   // A row holds at most no_nodes of the element's nodes, even when its
   // code has more slots (a five-node pyramid under the wedge code).
   int  eadd(int number, int property, int code, const int *nodes, int no_nodes = 8);
   // False only when an HDF5 call failed on the file.
   bool writenodes();
   bool writeelems();
   herr_t close();

   bool  node_on() const { return node_on_; }
   bool  elem_on() const { return elem_on_; }
   hid_t fid() const { return fid_; }
   int   no_nodes() const { return nnode_; }
   int   no_elements() const { return nelem_; }
   const std::string &file_name() const { return file_name_; }

   // The file name of the mesh file for a control input name: its stem
   // (no directory, no last extension) with "_msh.h5".
   static std::string file_name_of(const char *control_input_name);

 private:
   hid_t _createGroup(hid_t file, const char *first, std::string &second,
                      std::string &third);
   void  warn_dropped(const char *what);

   int                 nnode_ = 0;
   int                 nelem_ = 0;
   std::string         name_;
   hid_t               fid_ = 0;
   bool                node_on_ = false;
   bool                elem_on_ = false;
   std::vector<int>    nid_;
   std::vector<double> xyz_;
   std::vector<int>    elem_;
   std::string         file_name_;      // in the run directory
   bool                nodes_dropped_ = false;
   bool                elements_dropped_ = false;
};

// Writes "*** warning *** HDF5 <group>: <what> are not stored ***" to the
// check file: results that did not fit the sizes fixed in advance.
void warn_not_stored(const char *group, const char *what);

}   // namespace ZDL

extern ZDL::ZDLHDF5Mesh hdf5mesh;

// Creates both HDF5 files anew in the run directory and fills the writer
// table with the HDF5 slots. A file that cannot be created stops the run.
void set_HDF5_type(const char *run_directory, const char *control_input_name,
                   int output_step_count, _FILE_TYPE *table);

// Begins an output mesh (a group such as "boundary_surface") of the mesh
// file with the exact numbers of nodes and elements the caller will write.
int set_HDF5Mesh(const char *name, int no_nodes, int no_elements);

// Flushes and closes the mesh file and closes the result file, when they are
// open; a write lost on closing stops the run.
int quit_HDF5();

#endif
