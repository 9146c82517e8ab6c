// io/ZDLHDF5Post.h
// The result writer of the HDF5 post format: owns the result file
// "<control input without extension>.h5" and one value vector per result
// quantity, and forwards each output step of a post file to the quantity
// selected for it. Calls while no quantity is selected (or after close) do
// nothing and return false. Of two quantities that share a group, only the
// first to write a row keeps it; the other's steps are dropped with a warning.
#ifndef ZENDREL_IO_ZDLHDF5POST_H
#define ZENDREL_IO_ZDLHDF5POST_H

#include <hdf5.h>

#include <string>
#include <vector>

namespace ZDL {

class ZDLVectorHDF5;

enum ZDLHDFNowData {
   HDF5_NONE = 0,
   HDF5_MAGNETIC = 1,
   HDF5_CURRENT = 2,
   HDF5_ELECTRIC = 3,
   HDF5_B_INTEG = 4,
   HDF5_COIL_FORCE = 5,
   HDF5_COIL_CUR = 6,
   HDF5_IRON_LOSS = 7,
   HDF5_DISP = 8,
   HDF5_HEAT = 9,
   HDF5_HEAT2 = 10,
   HDF5_MAGNET = 11,
   HDF5_MAGNET2 = 12,
   HDF5_S_HEAT = 13,
   HDF5_S_HEAT2 = 14,
   HDF5_S_CURRENT = 15,
   HDF5_FORCE = 16,
   HDF5_FORCE_JB = 17,
   HDF5_PLAY_MODEL_IRON_LOSS = 18,
   HDF5_ELEM = 19,
   HDF5_NO_QUANTITIES = 20,
};

class ZDLHDF5Post {
 public:
   ZDLHDF5Post();
   virtual ~ZDLHDF5Post();
   ZDLHDF5Post(const ZDLHDF5Post &) = delete;
   ZDLHDF5Post &operator=(const ZDLHDF5Post &) = delete;

   void _init(bool release);
   void init(const std::string &directory, const char *name, int steps);
   void set_stored_area(int elements, int nodes, bool element_output, bool node_output);
   void set_nowData(ZDLHDFNowData index);
   bool write_step(int step, double time);
   bool write_nval_data(int id, int count, double *values);
   bool write_eval_data(int id, int count, double *values);
   bool write_elem_data(int id, int pid, int count, double *values);
   bool post_data_output();
   herr_t close();

   hid_t file() const { return file_; }
   const std::string &file_name() const { return file_name_; }
   // An HDF5 call failed on the open file since it was opened.
   bool hdf5_failed() const;
   ZDLVectorHDF5 *quantity(ZDLHDFNowData index) const;

   // The result file's name for a control input name: its last extension
   // replaced by ".h5" (added when it has none); a directory part stays.
   static std::string file_name_of(const char *control_input_name);

 private:
   // The current quantity unless another of its group already wrote rows.
   bool           shadowed(ZDLHDFNowData index) const;
   ZDLVectorHDF5 *writable();
   void           destroy_quantities();

   std::vector<ZDLVectorHDF5 *> quantities_;
   ZDLVectorHDF5               *now_ = nullptr;
   ZDLHDFNowData                now_index_ = HDF5_NONE;
   ZDLVectorHDF5               *now_open_ = nullptr;   // now_ when its step may be written
   int                          elements_ = 0, nodes_ = 0;
   bool                         element_output_ = false, node_output_ = false;
   hid_t                        file_ = 0;
   int                          steps_ = 0;
   std::string                  file_name_;
   std::vector<bool>            shadow_warned_;
};

}   // namespace ZDL

extern ZDL::ZDLHDF5Post hdf5post;

#endif
