// io/ZDLHDF5.cpp
// File, group and whole-dataset operations of the HDF5 writers. They keep no
// state and report failure only by a negative result; the writers above
// decide what a failure costs the run.
#include "io/ZDLHDF5.h"

#include <algorithm>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

namespace ZDL {
namespace ZDLHDF5 {

herr_t start() { return H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

// The file is named by its path below the run directory instead of by
// changing into it: the working directory is process-wide and a directory
// that cannot be entered must not end the run here.
hid_t open(const std::string &directory, const char *name, unsigned mode) {
   std::string path = directory;
   if (!path.empty() && path.back() != '/') path += '/';
   path += name;
   if (mode == 0) return H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
   if (mode == 1) return H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
   return H5Fcreate(path.c_str(), mode, H5P_DEFAULT, H5P_DEFAULT);
}

herr_t close(hid_t file) {
   const herr_t flushed = H5Fflush(file, H5F_SCOPE_LOCAL);
   const herr_t closed = H5Fclose(file);
   return flushed < 0 ? flushed : closed;
}

std::string _split(const char *path, std::vector<std::string> &parts, bool keep_last) {
   parts.clear();
   std::string text = path != nullptr ? path : "";
   boost::trim_if(text, boost::is_any_of("/"));
   boost::split(parts, text, boost::is_any_of("/"), boost::token_compress_on);
   const std::string last = parts.back();
   if (!keep_last) parts.pop_back();
   return last;
}

// Each level is opened before it is created, so paths with a common head
// share their groups. The groups passed on the way are closed at once.
static hid_t open_or_create_groups(hid_t location, const std::vector<std::string> &parts) {
   hid_t current = location;
   for (const std::string &part : parts) {
      hid_t next = -1;
      if (current >= 0) {
         next = H5Lexists(current, part.c_str(), H5P_DEFAULT) > 0
                    ? H5Gopen2(current, part.c_str(), H5P_DEFAULT)
                    : H5Gcreate2(current, part.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
      }
      if (current != location && current >= 0) H5Gclose(current);
      current = next;
   }
   return current;
}

hid_t createGroup(hid_t location, const char *path) {
   std::vector<std::string> parts;
   _split(path, parts, true);
   return open_or_create_groups(location, parts);
}

hid_t createDataSetGroup(hid_t location, const char *path, std::string &name) {
   std::vector<std::string> parts;
   name = _split(path, parts, false);
   return open_or_create_groups(location, parts);
}

template <typename T> static hid_t native_type();
template <> hid_t native_type<int>() { return H5T_NATIVE_INT; }
template <> hid_t native_type<double>() { return H5T_NATIVE_DOUBLE; }

template <typename T>
hid_t writeDataSet(hid_t location, const char *path, int count, T *data, int columns) {
   std::string name;
   const hid_t group = createDataSetGroup(location, path, name);
   if (group < 0) return -1;
   hsize_t dims[2] = {(hsize_t)count, 0};
   int rank = 1;
   if (columns >= 2) {
      dims[0] = (hsize_t)(count / columns);
      dims[1] = (hsize_t)columns;
      rank = 2;
   }
   hid_t result = -1;
   const hid_t space = H5Screate_simple(rank, dims, nullptr);
   const hid_t set = space < 0 ? -1
                               : H5Dcreate2(group, name.c_str(), native_type<T>(), space,
                                            H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
   if (set >= 0 && H5Dwrite(set, native_type<T>(), H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0)
      result = set;
   if (set >= 0) H5Dclose(set);
   if (space >= 0) H5Sclose(space);
   if (group != location) H5Gclose(group);
   return result;
}

template hid_t writeDataSet<int>(hid_t, const char *, int, int *, int);
template hid_t writeDataSet<double>(hid_t, const char *, int, double *, int);

// The values of the dataset `name` below group, when its shape is the one
// writeDataSet gives `columns`; false otherwise or when it cannot be read.
template <typename T>
static bool read_whole(hid_t group, const char *name, int columns, std::vector<T> &values) {
   const hid_t set = H5Dopen2(group, name, H5P_DEFAULT);
   if (set < 0) return false;
   const hid_t space = H5Dget_space(set);
   hsize_t dims[2] = {0, 0};
   const int rank = space < 0 ? -1 : H5Sget_simple_extent_dims(space, dims, nullptr);
   const bool shaped = columns >= 2 ? rank == 2 && dims[1] == (hsize_t)columns : rank == 1;
   bool read = false;
   if (shaped) {
      values.resize((size_t)(rank == 2 ? dims[0] * dims[1] : dims[0]));
      read = values.empty() ||
             H5Dread(set, native_type<T>(), H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0;
   }
   if (space >= 0) H5Sclose(space);
   H5Dclose(set);
   return read;
}

template <typename T>
hid_t appendDataSet(hid_t location, const char *path, int count, const T *data, int columns) {
   std::string name;
   const hid_t group = createDataSetGroup(location, path, name);
   if (group < 0) return -1;
   std::vector<T> values;
   const htri_t exists = H5Lexists(group, name.c_str(), H5P_DEFAULT);
   bool ready = exists == 0;
   if (exists > 0)
      ready = read_whole(group, name.c_str(), columns, values) &&
              H5Ldelete(group, name.c_str(), H5P_DEFAULT) >= 0;
   hid_t result = -1;
   if (ready) {
      values.insert(values.end(), data, data + std::max(count, 0));
      result = writeDataSet(group, name.c_str(), (int)values.size(), values.data(), columns);
   }
   if (group != location) H5Gclose(group);
   return result;
}

template hid_t appendDataSet<int>(hid_t, const char *, int, const int *, int);
template hid_t appendDataSet<double>(hid_t, const char *, int, const double *, int);

}   // namespace ZDLHDF5
}   // namespace ZDL
