// io/ZDLHDF5Post.cpp
// The HDF5 result writer.
#include "io/ZDLHDF5Post.h"

#include <cstring>

#include <boost/filesystem/path.hpp>

#include "io/ZDLHDF5.h"
#include "io/ZDLVectorHDF5.h"

namespace ZDL {

// Routes the output steps of a run to one value vector per result quantity, all writing into a
// single HDF5 file. init opens the file and builds the vectors, set_nowData selects one,
// write_step opens a step on it, the write_*_data calls fill its rows and post_data_output sends
// them to the file. now_ is the selected vector, while now_open_ is set just when its step may be
// written, so the value calls need a preceding write_step. set_stored_area has to come before
// write_step, which passes the stored counts on.
ZDLHDF5Post::ZDLHDF5Post() { _init(false); }

ZDLHDF5Post::~ZDLHDF5Post() { _init(true); }

// The caller owns the returned object; destroy_quantities deletes it. An index without a quantity
// gives null.
static ZDLVectorHDF5 *make_quantity(int index) {
   switch (index) {
      case HDF5_MAGNETIC: return new ZDLHDF5Magnetic;
      case HDF5_CURRENT: return new ZDLHDF5Current;
      case HDF5_ELECTRIC: return new ZDLHDF5Electric;
      case HDF5_B_INTEG: return new ZDLHDF5B_Integ;
      case HDF5_COIL_FORCE: return new ZDLHDF5Coil_Force;
      case HDF5_COIL_CUR: return new ZDLHDF5Coil_Cur;
      case HDF5_IRON_LOSS: return new ZDLHDF5Iron_Loss;
      case HDF5_DISP: return new ZDLHDF5Disp;
      case HDF5_HEAT: return new ZDLHDF5Heat;
      case HDF5_HEAT2: return new ZDLHDF5Heat2;
      case HDF5_MAGNET: return new ZDLHDF5Magnet;
      case HDF5_MAGNET2: return new ZDLHDF5Magnet2;
      case HDF5_S_HEAT: return new ZDLHDF5S_Heat;
      case HDF5_S_HEAT2: return new ZDLHDF5S_Heat2;
      case HDF5_S_CURRENT: return new ZDLHDF5S_Current;
      case HDF5_FORCE: return new ZDLHDF5Force;
      case HDF5_FORCE_JB: return new ZDLHDF5Force_JB;
      case HDF5_PLAY_MODEL_IRON_LOSS: return new ZDLHDF5PlayModelIron_Loss;
      case HDF5_ELEM: return new ZDLHDF5Elem;
      default: return nullptr;
   }
}

// The vectors' handles go first: HDF5 keeps a file open while any of its
// objects is.
void ZDLHDF5Post::destroy_quantities() {
   for (ZDLVectorHDF5 *&q : quantities_) {
      delete q;
      q = nullptr;
   }
   quantities_.clear();
   now_ = now_open_ = nullptr;
   now_index_ = HDF5_NONE;
}

// With release the vectors and the file are closed; without it the vectors are built anew and
// file_ is merely zeroed. An open file therefore needs the release call first, as init does it.
void ZDLHDF5Post::_init(bool release) {
   if (release) {
      destroy_quantities();
      if (file_ > 0) ZDLHDF5::close(file_);
   } else {
      destroy_quantities();
      quantities_.resize(HDF5_NO_QUANTITIES, nullptr);
      // Slot 0 stays null because it stands for HDF5_NONE, so an enum value is directly its slot
      // number.
      for (int k = 1; k < HDF5_NO_QUANTITIES; k++) quantities_[k] = make_quantity(k);
   }
   shadow_warned_.assign(HDF5_NO_QUANTITIES, false);
   file_ = 0;
   element_output_ = node_output_ = false;
}

std::string ZDLHDF5Post::file_name_of(const char *control_input_name) {
   return boost::filesystem::path(control_input_name).replace_extension(".h5").string();
}

void ZDLHDF5Post::init(const std::string &directory, const char *name, int steps) {
   // A writer reused in one process starts from fresh quantities.
   _init(true);
   _init(false);
   file_name_ = file_name_of(name);
   file_ = ZDLHDF5::open(directory, file_name_.c_str(), H5F_ACC_TRUNC);
   steps_ = steps;
}

void ZDLHDF5Post::set_stored_area(int elements, int nodes, bool element_output,
                                  bool node_output) {
   elements_ = elements;
   nodes_ = nodes;
   element_output_ = element_output;
   node_output_ = node_output;
}

// After close the list is empty, so each index gives null here and selecting a quantity then
// selects nothing.
ZDLVectorHDF5 *ZDLHDF5Post::quantity(ZDLHDFNowData index) const {
   if (index <= HDF5_NONE || index >= (int)quantities_.size()) return nullptr;
   return quantities_[index];
}

// now_index_ falls back to HDF5_NONE along with a null now_, which lets writable index
// shadow_warned_ without a further check. Clearing now_open_ refuses values until the next
// write_step.
void ZDLHDF5Post::set_nowData(ZDLHDFNowData index) {
   now_ = quantity(index);
   now_index_ = now_ != nullptr ? index : HDF5_NONE;
   now_open_ = nullptr;
}

// A quantity whose group another quantity has already filled keeps out of
// it: their datasets have the same names.
bool ZDLHDF5Post::shadowed(ZDLHDFNowData index) const {
   const ZDLVectorHDF5 *q = quantity(index);
   // A quantity that already has rows owns its group and is not shadowed, whatever the others
   // hold.
   if (q == nullptr || q->rows_written() > 0) return false;
   for (size_t k = 1; k < quantities_.size(); k++) {
      const ZDLVectorHDF5 *other = quantities_[k];
      if (other != q && other->rows_written() > 0 &&
          strcmp(other->_subvec_path(), q->_subvec_path()) == 0)
         return true;
   }
   return false;
}

// Gives the selected vector, or null when nothing is selected or its group is taken. The warning
// comes once per quantity, not once per step.
ZDLVectorHDF5 *ZDLHDF5Post::writable() {
   if (now_index_ == HDF5_NONE || !shadowed(now_index_)) return now_;
   if (!shadow_warned_[now_index_])
      warn_not_stored(now_->_subvec_path(), "the values of a second quantity of this group");
   shadow_warned_[now_index_] = true;
   return nullptr;
}

bool ZDLHDF5Post::write_step(int step, double time) {
   now_open_ = writable();
   if (now_open_ == nullptr) return false;
   // Runs for each step, so the vector's buffers are sized to the latest stored area and its row
   // counts restart before values arrive.
   now_open_->init(steps_, elements_, nodes_, element_output_, node_output_);
   return now_open_->write_step(step, time, file_, steps_);
}

bool ZDLHDF5Post::write_nval_data(int id, int count, double *values) {
   return now_open_ != nullptr && now_open_->write_nval_data(id, count, values);
}

bool ZDLHDF5Post::write_eval_data(int id, int count, double *values) {
   return now_open_ != nullptr && now_open_->write_eval_data(id, count, values);
}

bool ZDLHDF5Post::write_elem_data(int id, int pid, int count, double *values) {
   return now_open_ != nullptr && now_open_->write_elem_data(id, pid, count, values);
}

bool ZDLHDF5Post::post_data_output() {
   // Checked again because another quantity of the group may have written its first row since
   // write_step; the step is then dropped here.
   now_open_ = writable();
   return now_open_ != nullptr && now_open_->post_data_output();
}

// Asks now_ rather than now_open_, so a failure of the selected vector still shows when its step
// is not open.
bool ZDLHDF5Post::hdf5_failed() const { return now_ != nullptr && now_->hdf5_failed(); }

herr_t ZDLHDF5Post::close() {
   herr_t status = 0;
   destroy_quantities();
   // A file that failed to open has a negative handle and reports -1; with no file the status is
   // 0.
   if (file_ != 0) status = file_ > 0 ? ZDLHDF5::close(file_) : -1;
   file_ = 0;
   return status;
}

}   // namespace ZDL
