// io/ZDLHDF5_table.cpp
// The HDF5 slots of the post-file writer table and the three doors through
// which the rest of the system reaches the HDF5 writers. Node and element
// calls go to the mesh writer, value calls to the result writer; the step
// code, with the last header kind and the values per element, picks the
// result quantity. A file that cannot be created or a lost write stops the
// run with the message every other file of the run uses; HDF5's own error
// printing stays off.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "element/element_types.h"
#include "io/ZDLHDF5.h"
#include "io/ZDLHDF5Post.h"
#include "io/file_type.h"
#include "utility/exit.h"

ZDL::ZDLHDF5Mesh hdf5mesh;
ZDL::ZDLHDF5Post hdf5post;

namespace {

using ZDL::ZDLHDFNowData;

postfile_type file_type_ = 0;   // the kind of the last write_file_header, until a step
int           necomps_ = 0;     // values per element of the last announced block
bool          library_ends_itself = false;   // HDF5 was in use before the first file
bool          write_lost = false;

[[noreturn]] void stop_cannot_open(const std::string &name) {
   error_message("****  file %s cannot be opened **** \n", name.c_str());
   EXIT(1);
}

[[noreturn]] void stop_write_error(const std::string &name) {
   error_message("****  file %s write error **** \n", name.c_str());
   write_lost = true;
   EXIT(1);
}

bool checked_post(bool result) {
   if (hdf5post.hdf5_failed()) stop_write_error(hdf5post.file_name());
   return result;
}

// The result quantity of a step code; 0 for codes of no quantity.
ZDLHDFNowData quantity_of_step(int code, postfile_type kind, int values_per_element) {
   using namespace ZDL;
   switch (code) {
      case 1: case 2: return kind == 106 ? HDF5_COIL_CUR : HDF5_CURRENT;
      case 3: case 4: return kind == 104 ? HDF5_B_INTEG : HDF5_MAGNETIC;
      case 5: return values_per_element == 3 ? HDF5_MAGNET2 : HDF5_MAGNET;
      case 6: return kind == 105 ? HDF5_COIL_FORCE : HDF5_FORCE_JB;
      case 7: return HDF5_FORCE_JB;
      case 8: case 9: return HDF5_FORCE;
      case 10: return HDF5_DISP;
      case 11: case 12: return HDF5_S_CURRENT;
      case 13: return values_per_element == 2 ? HDF5_HEAT : HDF5_HEAT2;
      case 14: return values_per_element == 2 ? HDF5_S_HEAT : HDF5_S_HEAT2;
      case 17: case 18: return HDF5_ELECTRIC;
      case 19: case 20: return values_per_element == 2 ? HDF5_PLAY_MODEL_IRON_LOSS : HDF5_IRON_LOSS;
      case 23: return HDF5_ELEM;
      default: return HDF5_NONE;
   }
}

void _write_file_header(FILE *, postfile_type kind) { file_type_ = kind; }
void _write_file_footer(FILE *) {}
void _write_terminator2(FILE *) {}
void _write_node_header(FILE *) {}
void _write_v_element_header(FILE *) {}
void _write_eval_header(FILE *, int, int, double, const char *, int) {}
void _write_nval_header(FILE *, int, int, double, const char *, int) {}
void _write_disp_header(FILE *, int, int, double, const char *, int) {}
void _file_terminator(_FFILE *) {}

void _write_terminator(FILE *) {
   const bool nodes_written = !hdf5mesh.node_on() || hdf5mesh.writenodes();
   const bool elements_written = !hdf5mesh.elem_on() || hdf5mesh.writeelems();
   if (!nodes_written || !elements_written) stop_write_error(hdf5mesh.file_name());
}

void _write_node(FILE *, int node, double *xyz) { hdf5mesh.nadd(node, xyz); }

void _write_v_element(FILE *, int element, const _V_ELEMENT_TYPE *kind, int *nodes, int property,
                      double) {
   hdf5mesh.eadd(element, property, kind->FEMAP_topology, nodes, kind->no_nodes);
}

void _write_s_element(FILE *, int element, const _S_ELEMENT_TYPE *kind, int *nodes,
                      int property) {
   hdf5mesh.eadd(element, property, kind->FEMAP_topology, nodes, kind->no_nodes);
}

void _write_l_element(FILE *, int element, int *nodes, int property) {
   hdf5mesh.eadd(element, property, 0, nodes, 2);
}

void _write_step(FILE *, int step, int step_code, double time) {
   hdf5post.set_nowData(quantity_of_step(step_code, file_type_, necomps_));
   file_type_ = 0;
   checked_post(hdf5post.write_step(step, time));
}

void _write_nval_data(FILE *, int node, int n, double *values) {
   checked_post(hdf5post.write_nval_data(node, n, values));
}

void _write_eval_data(FILE *, int element, int n, double *values, int) {
   checked_post(hdf5post.write_eval_data(element, n, values));
}

void _write_disp_data(FILE *, int node, double *values) {
   checked_post(hdf5post.write_nval_data(node, 3, values));
}

void _post_data_output(FILE *, int, const char *, int, int, double) {
   checked_post(hdf5post.post_data_output());
}

void _set_stored_area(int elements, int values_per_element, int nodes, int, int elem_out,
                      int node_out) {
   necomps_ = values_per_element;
   hdf5post.set_stored_area(elements, nodes, elem_out > 0, node_out > 0);
}

void _write_elem_data(FILE *, int element, int property, int n, double *values, int) {
   checked_post(hdf5post.write_elem_data(element, property, n, values));
}

// HDF5 would end itself from an exit handler registered at its first use,
// which runs before the writers' destructors and, after a lost write, trips
// over the file it could not close. The library is told to leave that to us
// (before its first use), and this handler closes both files on every exit,
// EXIT(1) included, so they are whole.
void close_files_at_exit() {
   hdf5mesh.close();
   hdf5post.close();
   // HDF5's own handler, when it got registered after all, crashes on a file
   // whose writes were lost; the run ends here with the stop's status.
   if (library_ends_itself && write_lost) {
      fflush(nullptr);
      _exit(1);
   }
}

}   // namespace

void set_HDF5_type(const char *run_directory, const char *control_input_name,
                   int output_step_count, _FILE_TYPE *table) {
   static bool first_files = true;
   if (first_files) {
      first_files = false;
      library_ends_itself = H5dont_atexit() < 0;   // refused once the library is in use
      atexit(close_files_at_exit);
   }
   ZDL::ZDLHDF5::start();
   const std::string directory = run_directory != nullptr ? run_directory : "";
   hdf5mesh.init(directory, control_input_name, output_step_count);
   if (hdf5mesh.fid() < 0) stop_cannot_open(hdf5mesh.file_name());
   hdf5post.init(directory, control_input_name, output_step_count);
   if (hdf5post.file() < 0) stop_cannot_open(hdf5post.file_name());
   file_type_ = 0;
   necomps_ = 0;

   table->write_file_header = _write_file_header;
   table->write_file_footer = _write_file_footer;
   table->write_terminator = _write_terminator;
   table->write_terminator2 = _write_terminator2;
   table->write_node_header = _write_node_header;
   table->write_node = _write_node;
   table->write_v_element_header = _write_v_element_header;
   table->write_v_element = _write_v_element;
   table->write_s_element = _write_s_element;
   table->write_l_element = _write_l_element;
   table->write_step = _write_step;
   table->write_eval_header = _write_eval_header;
   table->write_nval_header = _write_nval_header;
   table->write_disp_header = _write_disp_header;
   table->write_nval_data = _write_nval_data;
   table->write_eval_data = _write_eval_data;
   table->write_disp_data = _write_disp_data;
   table->file_terminator = _file_terminator;
   table->post_data_output = _post_data_output;
   table->set_stored_area = _set_stored_area;
   table->write_elem_data = _write_elem_data;
}

int set_HDF5Mesh(const char *name, int no_nodes, int no_elements) {
   return hdf5mesh.setMesh(name, no_nodes, no_elements);
}

int quit_HDF5() {
   if (hdf5mesh.close() < 0) stop_write_error(hdf5mesh.file_name());
   const herr_t status = hdf5post.close();
   if (status < 0) stop_write_error(hdf5post.file_name());
   return status;
}
