// io/hdf5_read_back.h
// Reads what the HDF5 writers left in a file, straight through the HDF5 C
// API: the dimensions, the stored type and the values of a dataset by path.
#ifndef ZENDREL_TESTS_IO_HDF5_READ_BACK_H
#define ZENDREL_TESTS_IO_HDF5_READ_BACK_H

#include <hdf5.h>

#include <string>
#include <vector>

// Opens an HDF5 file read-only for the life of the object and answers questions about its contents
// by path. Each query opens and closes its own handles, so the file id is the only state kept. A
// dataset that cannot be opened gives an empty vector or false, so test is_open and has first
// where absence must be told from emptiness.
class Hdf5File {
 public:
   explicit Hdf5File(const std::string &path) {
      // Turns off the library's automatic error printing, so probing for a missing path stays
      // silent. The setting is not restored afterwards.
      H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
      id_ = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
   }
   ~Hdf5File() {
      if (id_ >= 0) H5Fclose(id_);
   }
   // A copy would hold the same id and close it a second time.
   Hdf5File(const Hdf5File &) = delete;
   Hdf5File &operator=(const Hdf5File &) = delete;

   bool  is_open() const { return id_ >= 0; }
   hid_t id() const { return id_; }

   // True when every link along the path exists.
   bool has(const std::string &path) const {
      // H5Lexists fails when an intermediate group is missing, so each prefix is tested in turn:
      // "/a/b" tests "/a", then "/a/b". The empty prefix before a leading slash is skipped.
      std::string head;
      size_t start = 0;
      while (start <= path.size()) {
         const size_t slash = path.find('/', start);
         head = path.substr(0, slash);
         if (!head.empty() && H5Lexists(id_, head.c_str(), H5P_DEFAULT) <= 0) return false;
         if (slash == std::string::npos) break;
         start = slash + 1;
      }
      return true;
   }

   // A scalar dataset has rank 0 and so also gives an empty vector.
   std::vector<hsize_t> dims(const std::string &path) const {
      std::vector<hsize_t> d;
      const hid_t set = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
      if (set < 0) return d;
      const hid_t space = H5Dget_space(set);
      d.resize(H5Sget_simple_extent_ndims(space));
      H5Sget_simple_extent_dims(space, d.data(), nullptr);
      H5Sclose(space);
      H5Dclose(set);
      return d;
   }

   // True when the stored type equals the given one (H5T_STD_I32LE ...).
   bool stored_as(const std::string &path, hid_t expected) const {
      const hid_t set = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
      if (set < 0) return false;
      const hid_t type = H5Dget_type(set);
      // H5Tequal returns a negative value on failure, which must not pass as equal.
      const bool same = H5Tequal(type, expected) > 0;
      H5Tclose(type);
      H5Dclose(set);
      return same;
   }

   // T must be int or double, as the memory type is picked by size alone. The library converts
   // while reading, so matching values do not prove the stored type; stored_as does that.
   // Multidimensional data comes out flat, last index fastest.
   template <typename T>
   std::vector<T> values(const std::string &path) const {
      std::vector<T> v;
      const hid_t set = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
      if (set < 0) return v;
      const hid_t space = H5Dget_space(set);
      v.resize((size_t)H5Sget_simple_extent_npoints(space));
      const hid_t memory_type = sizeof(T) == sizeof(int) ? H5T_NATIVE_INT : H5T_NATIVE_DOUBLE;
      if (!v.empty()) H5Dread(set, memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
      H5Sclose(space);
      H5Dclose(set);
      return v;
   }
   std::vector<int>    ints(const std::string &path) const { return values<int>(path); }
   std::vector<double> doubles(const std::string &path) const { return values<double>(path); }

   // The names directly below a group, in the library's name order.
   std::vector<std::string> members(const std::string &path) const {
      std::vector<std::string> names;
      H5Literate_by_name(id_, path.c_str(), H5_INDEX_NAME, H5_ITER_INC, nullptr, collect, &names,
                         H5P_DEFAULT);
      return names;
   }

 private:
   // Static because the C library calls it without an object; the vector arrives through data.
   // Returning 0 keeps the iteration going.
   static herr_t collect(hid_t, const char *name, const H5L_info_t *, void *data) {
      static_cast<std::vector<std::string> *>(data)->push_back(name);
      return 0;
   }
   hid_t id_ = -1;
};

#endif
