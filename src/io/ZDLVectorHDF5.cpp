// io/ZDLVectorHDF5.cpp
// The value vectors of the HDF5 result file. All layouts share one row
// writer: each step costs one hyperslab write per dataset, of one stock
// column as it lies in memory.
#include "io/ZDLVectorHDF5.h"

#include <algorithm>
#include <limits>

#include "io/ZDLHDF5.h"

namespace ZDL {

// What a vector drops, each warned of once.
enum : unsigned {
   // The values are separate bits, so warned_ can hold any mix of them: 5 means that the first and
   // the third have been reported.
   STEPS_BEYOND_CAPACITY = 1,
   ENTITIES_BEYOND_FIRST = 2,
   ENTITIES_BEYOND_ANNOUNCED = 4,
};

// A handle of 0 means not open. Resetting it makes a repeated close harmless, and a negative
// result of a failed create is not passed to the closer.
static void close_handle(hid_t &h, herr_t (*closer)(hid_t)) {
   if (h > 0) closer(h);
   h = 0;
}

ZDLVectorHDF5::~ZDLVectorHDF5() { _init(true); }

// Closes the handles and zeroes widths, capacity and row counters, so that group and datasets
// would be created anew. The recorded steps, the stock, failed_ and warned_ keep their contents.
void ZDLVectorHDF5::_init(bool) {
   for (hid_t &set : sets_) close_handle(set, H5Dclose);
   close_handle(step_id_, H5Dclose);
   close_handle(step_value_, H5Dclose);
   close_handle(step_group_, H5Gclose);
   close_handle(group_, H5Gclose);
   std::fill(widths_, widths_ + MAX_COLUMNS, 0);
   capacity_ = rows_ = node_rows_ = 0;
}

// Marks an HDF5 or setup failure, which stays set, and returns false so that callers can write
// "return fail()". A plain false without this call means that data was dropped, which does not
// count as a failure.
bool ZDLVectorHDF5::fail() {
   failed_ = true;
   return false;
}

void ZDLVectorHDF5::note_not_stored(unsigned kind, const char *what) {
   if ((warned_ & kind) != 0) return;
   warned_ |= kind;
   const char *path = _subvec_path();
   warn_not_stored(path != nullptr ? path : "", what);
}

// Passes the result of a stock store through and adds the warning, so a refused row reaches the
// caller as false without setting failed_.
bool ZDLVectorHDF5::dropped_entity(bool stored) {
   if (!stored) note_not_stored(ENTITIES_BEYOND_ANNOUNCED, "entities beyond the announced count");
   return stored;
}

const char *ZDLVectorHDF5::column_name(int k) { return k == 0 ? "id" : ""; }

// Opens the vector's group once and takes over the step capacity. A failed creation puts group_
// back to 0, the value for not open, so the handle tests elsewhere stay valid.
bool ZDLVectorHDF5::_first_step(long file, int steps) {
   const char *path = _subvec_path();
   if (path == nullptr) return false;
   if (group_ <= 0) {
      group_ = ZDLHDF5::createGroup(file, path);
      if (group_ < 0) {
         group_ = 0;
         return false;
      }
   }
   // The datasets fix the capacity once they exist.
   if (step_id_ == 0) capacity_ = std::max(steps, 0);
   return true;
}

bool ZDLVectorHDF5::step_into(int step, double time, long file, int steps) {
   // Both counters are tested because a vector writing just its node part advances node_rows_ and
   // leaves rows_ at 0.
   if (rows_ <= 0 && node_rows_ <= 0 && !_first_step(file, steps)) return fail();
   return steps_.add(step, time);
}

static hid_t create_set(hid_t group, const char *name, hid_t type, int rank, int rows,
                        int columns) {
   // With rank 1 HDF5 reads dims[0] alone, so the 0 passed as columns for the step datasets has no
   // effect. The null maximum in the next call fixes the size at creation, which is why a capacity
   // is needed.
   const hsize_t dims[2] = {(hsize_t)rows, (hsize_t)columns};
   const hid_t space = H5Screate_simple(rank, dims, nullptr);
   if (space < 0) return -1;
   const hid_t set = H5Dcreate2(group, name, type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
   H5Sclose(space);
   return set;
}

// Two parallel lists under "step": entry r of "id" and of "value" belongs to row r of the column
// datasets.
bool ZDLVectorHDF5::create_step_sets() {
   step_group_ = ZDLHDF5::createGroup(group_, "step");
   if (step_group_ < 0) return false;
   step_id_ = create_set(step_group_, "id", H5T_NATIVE_INT, 1, capacity_, 0);
   if (step_id_ < 0) return false;
   step_value_ = create_set(step_group_, "value", H5T_NATIVE_DOUBLE, 1, capacity_, 0);
   return step_value_ >= 0;
}

bool ZDLVectorHDF5::create_column_set(int k) {
   const ZDLStock::Column &c = stock_.column(k);
   // The width is the number of rows stored at this first write, not the announced count: with 100
   // announced and 80 stored, the dataset gets 80 columns, and later steps are cut to 80.
   widths_[k] = stock_.no_rows(c.group);
   sets_[k] = create_set(group_, column_name(k), c.integer ? H5T_NATIVE_INT : H5T_NATIVE_DOUBLE, 2,
                         capacity_, widths_[k]);
   return sets_[k] >= 0;
}

// One element (rank 1) or n values (rank 2) at row `row` of the dataset.
static bool write_row(hid_t set, hid_t type, int row, int n, const void *data) {
   // Row 2 with 80 values selects start (2, 0) and count (1, 80). A negative n asks for rank 1,
   // where just the first entry of each array counts and one element is written.
   const hsize_t start[2] = {(hsize_t)row, 0};
   const hsize_t count[2] = {1, (hsize_t)n};
   const int rank = n < 0 ? 1 : 2;
   const hid_t memory = H5Screate_simple(rank, count, nullptr);
   const hid_t file = H5Dget_space(set);
   bool written = false;
   // written stays false if a dataspace is missing or the selection fails, and whichever
   // dataspaces were opened are still closed below.
   if (memory >= 0 && file >= 0 &&
       H5Sselect_hyperslab(file, H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0)
      written = H5Dwrite(set, type, memory, file, H5P_DEFAULT, data) >= 0;
   if (file >= 0) H5Sclose(file);
   if (memory >= 0) H5Sclose(memory);
   return written;
}

// Takes the last recorded pair, so when two steps were announced before one row was written, the
// row carries the later one.
bool ZDLVectorHDF5::write_step_row(int row) {
   int step = 0;
   double time = 0.0;
   steps_.get(step, time);   // a row without a recorded step holds 0
   return write_row(step_id_, H5T_NATIVE_INT, row, -1, &step) &&
          write_row(step_value_, H5T_NATIVE_DOUBLE, row, -1, &time);
}

bool ZDLVectorHDF5::write_column_row(int k, int row) {
   const ZDLStock::Column &c = stock_.column(k);
   int n = stock_.no_rows(c.group);
   if (n > widths_[k]) {
      note_not_stored(ENTITIES_BEYOND_FIRST, "entities beyond those of the first written step");
      n = widths_[k];
   }
   // A column without rows has nothing to select and counts as written; the step's row number
   // still advances.
   if (n == 0) return true;
   return write_row(sets_[k], c.integer ? H5T_NATIVE_INT : H5T_NATIVE_DOUBLE, row, n, c.data());
}

// Writes columns first to end - 1 into one dataset row, creating missing datasets on the way. The
// callers advance their row counter only on true, so a step that was dropped or failed does not
// use up a row.
bool ZDLVectorHDF5::output_part(int first, int end, int row, bool with_step) {
   if (group_ <= 0 || end > stock_.no_columns()) return fail();
   if (with_step && step_id_ == 0 && !create_step_sets()) return fail();
   for (int k = first; k < end; k++)
      if (sets_[k] == 0 && !create_column_set(k)) return fail();
   // Running out of capacity is a drop, not a failure, so this returns false without fail() and
   // the run can go on.
   if (row >= capacity_) {
      note_not_stored(STEPS_BEYOND_CAPACITY, "output steps beyond the step capacity");
      return false;
   }
   if (with_step && !write_step_row(row)) return fail();
   for (int k = first; k < end; k++)
      if (!write_column_row(k, row)) return fail();
   return true;
}

// ZDLHDF5IDD: an entity number and two doubles from the element values.

// A writer hands over as many values as its record has; a column the
// record lacks (the energy density of a four-value B record, say) is
// written as NaN rather than read past the record.
static double given(const double *v, int count, int k) {
   return k < count ? v[k] : std::numeric_limits<double>::quiet_NaN();
}

void ZDLHDF5IDD::init(int steps, int elements, int nodes, bool element_output, bool) {
   steps_.init(steps);
   // Element output decides which count sizes the rows; without it the node count is used.
   // Initialising also restarts the row count for the new step.
   stock_.init("%d %lf %lf", element_output ? elements : nodes);
}

bool ZDLHDF5IDD::write_step(int step, double time, long file, int steps) {
   return step_into(step, time, file, steps);
}

bool ZDLHDF5IDD::write_eval_data(int id, int count, double *v) {
   const auto at = [&](int k) { return given(v, count, k); };
   return dropped_entity(stock_.add(id, at(0), at(1)));
}

bool ZDLHDF5IDD::post_data_output() {
   if (!output_part(0, 3, rows_, true)) return false;
   // Advanced after all three columns are written, so rows_ is both the number of finished rows
   // and the index of the next one.
   rows_++;
   return true;
}

// The tags come from the concrete quantity and name the value columns, while column 0 falls
// through to the base class and becomes "id".
const char *ZDLHDF5IDD::column_name(int k) {
   if (k == 1) return _1st_tag();
   if (k == 2) return _2nd_tag();
   return ZDLVectorHDF5::column_name(k);
}

// ZDLHDF5IDDD and the element-valued layouts that extend it.

void ZDLHDF5IDDD::init(int steps, int, int nodes, bool, bool) {
   steps_.init(steps);
   stock_.init("%d %lf %lf %lf", nodes);
}

bool ZDLHDF5IDDD::write_step(int step, double time, long file, int steps) {
   return step_into(step, time, file, steps);
}

bool ZDLHDF5IDDD::write_nval_data(int id, int count, double *v) {
   const auto at = [&](int k) { return given(v, count, k); };
   return dropped_entity(stock_.add(id, at(0), at(1), at(2)));
}

bool ZDLHDF5IDDD::post_data_output() {
   // The column end is a member rather than a fixed 4, so wider layouts can share this method.
   if (!output_part(0, element_columns_, rows_, true)) return false;
   rows_++;
   return true;
}

const char *ZDLHDF5IDDD::column_name(int k) {
   if (k == 1) return _1st_tag();
   if (k == 2) return _2nd_tag();
   if (k == 3) return _3rd_tag();
   return ZDLVectorHDF5::column_name(k);
}

// The same four columns as the base layout, but sized by elements and filled from element values.
void ZDLHDF5eIDDD::init(int steps, int elements, int, bool, bool) {
   steps_.init(steps);
   stock_.init("%d %lf %lf %lf", elements);
}

bool ZDLHDF5eIDDD::write_eval_data(int id, int count, double *v) {
   const auto at = [&](int k) { return given(v, count, k); };
   return dropped_entity(stock_.add(id, at(0), at(1), at(2)));
}

void ZDLHDF5IDDDD::init(int steps, int elements, int, bool, bool) {
   steps_.init(steps);
   stock_.init("%d %lf %lf %lf %lf", elements);
}

bool ZDLHDF5IDDDD::write_eval_data(int id, int count, double *v) {
   const auto at = [&](int k) { return given(v, count, k); };
   return dropped_entity(stock_.add(id, at(0), at(1), at(2), at(3)));
}

// Each wider layout names just the column it adds and leaves lower numbers to its base, so column
// 2 here still gets _2nd_tag().
const char *ZDLHDF5IDDDD::column_name(int k) {
   return k == 4 ? _4th_tag() : ZDLHDF5IDDD::column_name(k);
}

void ZDLHDF5IDDDDD::init(int steps, int elements, int, bool, bool) {
   steps_.init(steps);
   stock_.init("%d %lf %lf %lf %lf %lf", elements);
}

bool ZDLHDF5IDDDDD::write_eval_data(int id, int count, double *v) {
   const auto at = [&](int k) { return given(v, count, k); };
   return dropped_entity(stock_.add(id, at(0), at(1), at(2), at(3), at(4)));
}

const char *ZDLHDF5IDDDDD::column_name(int k) {
   return k == 5 ? "e" : ZDLHDF5IDDDD::column_name(k);
}

// The element part writes the step's number and time and counts the rows;
// a node part that runs alone does both itself.
bool ZDLVectorHDF5::output_element_and_node_parts(int element_end, bool element_output,
                                                  bool node_output) {
   // Both parts of a step share one row. With element output and rows_ at 3, both write row 3 and
   // both counters end at 4; with nodes alone and node_rows_ at 2, row 2 is written and rows_
   // stays as it is.
   const int row = element_output ? rows_ : node_rows_;
   if (element_output) {
      if (!output_part(0, element_end, row, true)) return false;
      rows_++;
   }
   if (node_output) {
      // The last argument keeps the step's number and time from being written twice when the
      // element part has already stored them.
      if (!output_part(element_end, 8, row, !element_output)) return false;
      node_rows_ = row + 1;
   }
   return true;
}

void ZDLHDF5IDDDDDID::init(int steps, int elements, int nodes, bool element_output,
                           bool node_output) {
   element_output_ = element_output;
   node_output_ = node_output;
   steps_.init(steps);
   // The second "%d" opens the node group: columns 0 to 5 get the element count, columns 6 and 7
   // the node count.
   stock_.init("%d %lf %lf %lf %lf %lf %d %lf", elements, nodes);
}

bool ZDLHDF5IDDDDDID::write_nval_data(int id, int count, double *v) {
   const auto at = [&](int k) { return given(v, count, k); };
   // The node group has a single value column, filled from the fifth value of the record; a record
   // of three values yields NaN there.
   return dropped_entity(stock_.nadd(id, at(4)));
}

bool ZDLHDF5IDDDDDID::post_data_output() {
   // 6 is the first node column, so it has to agree with the format string in init and with the
   // start column nadd uses in the stock.
   return output_element_and_node_parts(6, element_output_, node_output_);
}

const char *ZDLHDF5IDDDDDID::column_name(int k) {
   if (k == 6) return "nid";
   if (k == 7) return "v";
   return ZDLHDF5IDDDDD::column_name(k);
}

void ZDLHDF5IDDDIDDD::init(int steps, int elements, int nodes, bool element_output,
                           bool node_output) {
   element_output_ = element_output;
   node_output_ = node_output;
   steps_.init(steps);
   // Four element columns followed by four node columns, each group with its own entity number and
   // row count.
   stock_.init("%d %lf %lf %lf %d %lf %lf %lf", elements, nodes);
}

bool ZDLHDF5IDDDIDDD::write_eval_data(int id, int count, double *v) {
   const auto at = [&](int k) { return given(v, count, k); };
   return dropped_entity(stock_.add(id, at(0), at(1), at(2)));
}

bool ZDLHDF5IDDDIDDD::write_nval_data(int id, int count, double *v) {
   const auto at = [&](int k) { return given(v, count, k); };
   // The overload with three values starts at column 4, where this layout's node group begins.
   return dropped_entity(stock_.nadd(id, at(0), at(1), at(2)));
}

bool ZDLHDF5IDDDIDDD::post_data_output() {
   return output_element_and_node_parts(4, element_output_, node_output_);
}

const char *ZDLHDF5IDDDIDDD::column_name(int k) {
   static const char *const node_names[] = {"nid", "nx", "ny", "nz"};
   // The node names are fixed, so column 4 is "nid" and column 7 is "nz"; lower columns use the
   // element naming.
   if (k >= 4 && k < 8) return node_names[k - 4];
   return ZDLHDF5IDDD::column_name(k);
}

// ZDLHDF5IIDDDD: entity number, an integer property and four doubles.

void ZDLHDF5IIDDDD::init(int steps, int elements, int nodes, bool element_output, bool) {
   steps_.init(steps);
   // Initialised with one count, the stock keeps both "%d" columns in the same group, so add fills
   // the property column as well.
   stock_.init("%d %d %lf %lf %lf %lf", element_output ? elements : nodes);
}

bool ZDLHDF5IIDDDD::write_step(int step, double time, long file, int steps) {
   return step_into(step, time, file, steps);
}

bool ZDLHDF5IIDDDD::write_elem_data(int id, int pid, int, double *v) {
   // pid lands in column 1, whose "%d" makes the stock keep it as an int.
   return dropped_entity(stock_.add(id, pid, v[0], v[1], v[2], v[3]));
}

bool ZDLHDF5IIDDDD::post_data_output() {
   if (!output_part(0, 6, rows_, true)) return false;
   rows_++;
   return true;
}

// The tags count from the property column here, so _1st_tag() names the integer and _2nd_tag() the
// first double, one place later than in the layouts above.
const char *ZDLHDF5IIDDDD::column_name(int k) {
   switch (k) {
      case 1: return _1st_tag();
      case 2: return _2nd_tag();
      case 3: return _3rd_tag();
      case 4: return _4th_tag();
      case 5: return _5th_tag();
      default: return ZDLVectorHDF5::column_name(k);
   }
}

}   // namespace ZDL
