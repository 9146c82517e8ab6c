// io/ZDLHDF5Mesh.cpp
// The mesh writer of the HDF5 post format. The buffers are sized once per
// mesh from the counts its caller announces, so a store is an indexed write;
// stores beyond those counts are dropped with a warning rather than written
// past the buffers.
#include "io/ZDLHDF5.h"

#include <algorithm>
#include <cstdio>

#include <boost/filesystem/path.hpp>

#include "utility/files.h"

namespace ZDL {

// Collects the nodes and elements of a mesh in memory and writes them to an HDF5 file as tables of
// ids, coordinates and element rows. init opens a fresh file, setMesh sizes the buffers, nadd and
// eadd fill them, and writenodes and writeelems store a block once it is full. nnode_ and nelem_
// serve both as the next free slot and as the fill count those two write methods test. setMesh
// discards whatever the buffers still hold, so a block has to be written before the next mesh is
// announced.
static const int ROW_WIDTH = 11;   // number, property, code, eight node slots

// The node slots a topology code fills; 0 for shapes whose rows are not
// stored (the second-order kinds).
static int node_slots_of_code(int code) {
   switch (code) {
      case 0: return 2;    // line
      case 2: return 3;    // triangle
      case 4: return 4;    // quadrilateral
      case 6: return 4;    // tetrahedron
      case 7: return 6;    // wedge
      case 8: return 8;    // brick
      case 9: return 1;    // point
      case 14: return 5;   // pyramid
      default: return 0;
   }
}

void warn_not_stored(const char *group, const char *what) {
   if (FILE *check = check_stream())
      fprintf(check, "*** warning *** HDF5 %s: %s are not stored ***\n", group, what);
}

ZDLHDF5Mesh::~ZDLHDF5Mesh() { close(); }

// Keeps just the stem: "runs/motor.dat" gives "motor_msh.h5". The directory part is dropped and
// has to come from the directory argument of init.
std::string ZDLHDF5Mesh::file_name_of(const char *control_input_name) {
   return boost::filesystem::path(control_input_name).stem().string() + "_msh.h5";
}

void ZDLHDF5Mesh::init(const std::string &directory, const char *control_input_name, int steps) {
   _init(directory, file_name_of(control_input_name).c_str(), steps);
}

void ZDLHDF5Mesh::_init(const std::string &directory, const char *file_name, int) {
   // A reused writer gives up its previous file here, before fid_ is overwritten and the old
   // handle is lost.
   close();
   file_name_ = file_name;
   fid_ = ZDLHDF5::open(directory, file_name, H5F_ACC_TRUNC);
   node_on_ = elem_on_ = false;
   nid_.clear();
   xyz_.clear();
   elem_.clear();
}

int ZDLHDF5Mesh::setMesh(const char *name, int node_count, int element_count) {
   name_ = name;
   node_on_ = elem_on_ = true;
   node_count = std::max(node_count, 0);
   element_count = std::max(element_count, 0);
   nid_.assign(node_count, 0);
   // Widening to size_t before the multiplication keeps the product from overflowing int for large
   // meshes.
   xyz_.assign(3 * (size_t)node_count, 0.0);
   elem_.assign(ROW_WIDTH * (size_t)element_count, 0);
   nnode_ = nelem_ = 0;
   nodes_dropped_ = elements_dropped_ = false;
   return 0;
}

void ZDLHDF5Mesh::warn_dropped(const char *what) {
   const std::string group = "mesh/" + name_;
   warn_not_stored(group.c_str(), what);
}

int ZDLHDF5Mesh::nadd(int number, const double *xyz) {
   if (nnode_ >= (int)nid_.size()) {
      if (!nodes_dropped_) warn_dropped("nodes beyond the announced count");
      nodes_dropped_ = true;
      return 0;
   }
   nid_[nnode_] = number;
   std::copy(xyz, xyz + 3, xyz_.begin() + 3 * (size_t)nnode_);
   nnode_++;
   return 1;
}

int ZDLHDF5Mesh::eadd(int number, int property, int code, const int *nodes, int no_nodes) {
   if (node_slots_of_code(code) == 0) return 0;
   const int slots = std::max(std::min(node_slots_of_code(code), no_nodes), 0);
   if ((size_t)nelem_ >= elem_.size() / ROW_WIDTH) {
      if (!elements_dropped_) warn_dropped("elements beyond the announced count");
      elements_dropped_ = true;
      return 0;
   }
   // Triangle 12 with property 3 and nodes 5, 6, 7 becomes 12 3 2 5 6 7 0 0 0 0 0: three leading
   // fields, three filled slots and five zeros.
   int *row = &elem_[ROW_WIDTH * (size_t)nelem_];
   row[0] = number;
   row[1] = property;
   row[2] = code;
   std::copy(nodes, nodes + slots, row + 3);
   std::fill(row + 3 + slots, row + ROW_WIDTH, 0);
   nelem_++;
   return 1;
}

hid_t ZDLHDF5Mesh::_createGroup(hid_t file, const char *first, std::string &second,
                                std::string &third) {
   const std::string path = std::string(first) + "/" + second + "/" + third;
   return ZDLHDF5::createGroup(file, path.c_str());
}

bool ZDLHDF5Mesh::writenodes() {
   // An empty block, or one short of its announced count, stays pending: true here means no
   // failure, and node_on_ stays set so that a later call can still write it.
   if (nnode_ == 0 || nnode_ != (int)nid_.size()) return true;
   node_on_ = false;
   std::string mesh = name_, node = "node";
   const hid_t group = _createGroup(fid_, "mesh", mesh, node);
   if (group < 0) return false;
   const bool written = ZDLHDF5::appendDataSet(group, "id", nnode_, nid_.data(), 1) >= 0 &&
                        ZDLHDF5::appendDataSet(group, "xyz", 3 * nnode_, xyz_.data(), 3) >= 0;
   H5Gclose(group);
   return written;
}

bool ZDLHDF5Mesh::writeelems() {
   // The quotient is the announced element count, since 33 ints make 3 rows. As with the nodes, an
   // incomplete block is left pending.
   if (nelem_ == 0 || (size_t)nelem_ != elem_.size() / ROW_WIDTH) return true;
   elem_on_ = false;
   std::string mesh = name_, element = "element";
   const hid_t group = _createGroup(fid_, "mesh", mesh, element);
   if (group < 0) return false;
   const bool written =
       ZDLHDF5::appendDataSet(group, "node", ROW_WIDTH * nelem_, elem_.data(), ROW_WIDTH) >= 0;
   H5Gclose(group);
   return written;
}

herr_t ZDLHDF5Mesh::close() {
   herr_t status = 0;
   // A handle of 0 means no file, and a negative one a failed open, which is reported as -1. The
   // reset below makes a second close return 0.
   if (fid_ != 0) status = fid_ > 0 ? ZDLHDF5::close(fid_) : -1;
   fid_ = 0;
   return status;
}

}   // namespace ZDL
