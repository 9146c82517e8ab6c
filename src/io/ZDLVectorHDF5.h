// io/ZDLVectorHDF5.h
// One value vector per result quantity of the HDF5 result file. A vector owns
// its group (such as "/vector/magnetic"), records the output steps it was
// written in, collects the rows of the current step in its stock and writes
// them as row r of datasets sized, at its first written step, to all output
// steps by the entities of that step. The layouts are named by their columns
// (I an integer, D a double); the quantities add only their group and names.
//
// No operation prints an HDF5 failure or stops: it returns false and raises
// hdf5_failed(), which the result writer turns into the run's stop. Rows that
// do not fit the sizes fixed at the first step are dropped with one warning
// per quantity and kind.
#ifndef ZENDREL_IO_ZDLVECTORHDF5_H
#define ZENDREL_IO_ZDLVECTORHDF5_H

#include <hdf5.h>

#include "io/ZDLStock.h"

namespace ZDL {

class ZDLVectorHDF5 {
 public:
   ZDLVectorHDF5() = default;
   ZDLVectorHDF5(const ZDLVectorHDF5 &) = delete;
   ZDLVectorHDF5 &operator=(const ZDLVectorHDF5 &) = delete;

   virtual const char *_subvec_path() const { return nullptr; }
   virtual bool        _first_step(long file, int steps);
   virtual ~ZDLVectorHDF5();
   virtual void init(int, int, int, bool, bool) {}
   virtual bool write_step(int, double, long, int) { return false; }
   virtual bool write_nval_data(int, int, double *) { return false; }
   virtual bool write_eval_data(int, int, double *) { return false; }
   virtual bool write_elem_data(int, int, int, double *) { return false; }
   virtual bool post_data_output() { return false; }

   // Closes every handle of the vector (the file is the writer's) and
   // forgets the rows written; the step list and stock stay.
   void _init(bool release);

   bool               hdf5_failed() const { return failed_; }
   int                rows_written() const { return rows_; }
   const ZDLHDFSteps &steps() const { return steps_; }
   const ZDLStock    &stock() const { return stock_; }

 protected:
   static const int MAX_COLUMNS = 8;

   // The dataset name of stock column k (0 is "id").
   virtual const char *column_name(int k);
   // Shared by the layouts: records the step after opening the group.
   bool step_into(int step, double time, long file, int steps);
   // Writes row `row` of the stock columns [first, end) (with the step's
   // number and time when with_step), creating their datasets first when
   // missing, with as many columns as the stock's group holds rows now.
   bool output_part(int first, int end, int row, bool with_step);
   // The element part [0, element_end) and the node part [element_end, 8).
   bool output_element_and_node_parts(int element_end, bool element_output, bool node_output);
   // A stock store that found no free row.
   bool dropped_entity(bool stored);
   void note_not_stored(unsigned kind, const char *what);
   bool fail();

   hid_t       group_ = 0;
   hid_t       step_group_ = 0;
   hid_t       step_id_ = 0;
   hid_t       step_value_ = 0;
   hid_t       sets_[MAX_COLUMNS] = {};   // by stock column; 0 not yet made
   int         widths_[MAX_COLUMNS] = {};
   int         capacity_ = 0;
   int         rows_ = 0;
   int         node_rows_ = 0;   // rows of a node part that writes alone
   ZDLHDFSteps steps_;
   ZDLStock    stock_;

 private:
   bool create_step_sets();
   bool create_column_set(int k);
   bool write_step_row(int row);
   bool write_column_row(int k, int row);

   bool     failed_ = false;
   unsigned warned_ = 0;
};

class ZDLHDF5IDD : public ZDLVectorHDF5 {
 public:
   void init(int steps, int elements, int nodes, bool element_output, bool node_output) override;
   bool write_step(int step, double time, long file, int steps) override;
   bool write_nval_data(int, int, double *) override { return true; }
   bool write_eval_data(int id, int count, double *values) override;
   bool post_data_output() override;
   virtual const char *_1st_tag() { return "x"; }
   virtual const char *_2nd_tag() { return "y"; }

 protected:
   const char *column_name(int k) override;
};

class ZDLHDF5IDDD : public ZDLVectorHDF5 {
 public:
   void init(int steps, int elements, int nodes, bool element_output, bool node_output) override;
   bool write_step(int step, double time, long file, int steps) override;
   bool write_nval_data(int id, int count, double *values) override;
   bool write_eval_data(int, int, double *) override { return true; }
   bool post_data_output() override;
   virtual const char *_1st_tag() { return "x"; }
   virtual const char *_2nd_tag() { return "y"; }
   virtual const char *_3rd_tag() { return "z"; }

 protected:
   const char *column_name(int k) override;
   int         element_columns_ = 4;   // the columns of the first group
};

class ZDLHDF5eIDDD : public ZDLHDF5IDDD {
 public:
   void init(int steps, int elements, int nodes, bool element_output, bool node_output) override;
   bool write_nval_data(int, int, double *) override { return true; }
   bool write_eval_data(int id, int count, double *values) override;
};

class ZDLHDF5IDDDD : public ZDLHDF5IDDD {
 public:
   ZDLHDF5IDDDD() { element_columns_ = 5; }
   void init(int steps, int elements, int nodes, bool element_output, bool node_output) override;
   bool write_nval_data(int, int, double *) override { return true; }
   bool write_eval_data(int id, int count, double *values) override;
   virtual const char *_4th_tag() { return "norm"; }

 protected:
   const char *column_name(int k) override;
};

class ZDLHDF5IDDDDD : public ZDLHDF5IDDDD {
 public:
   ZDLHDF5IDDDDD() { element_columns_ = 6; }
   void init(int steps, int elements, int nodes, bool element_output, bool node_output) override;
   bool write_eval_data(int id, int count, double *values) override;

 protected:
   const char *column_name(int k) override;
};

// Element and node parts: the element part writes the step's number and
// time; with node output only, the node part writes them and counts its own
// rows, so every output step gets its row.
class ZDLHDF5IDDDDDID : public ZDLHDF5IDDDDD {
 public:
   void init(int steps, int elements, int nodes, bool element_output, bool node_output) override;
   bool write_nval_data(int id, int count, double *values) override;
   bool post_data_output() override;

 protected:
   const char *column_name(int k) override;
   bool element_output_ = false, node_output_ = false;
};

class ZDLHDF5IDDDIDDD : public ZDLHDF5IDDD {
 public:
   void init(int steps, int elements, int nodes, bool element_output, bool node_output) override;
   bool write_nval_data(int id, int count, double *values) override;
   bool write_eval_data(int id, int count, double *values) override;
   bool post_data_output() override;

 protected:
   const char *column_name(int k) override;
   bool element_output_ = false, node_output_ = false;
};

class ZDLHDF5IIDDDD : public ZDLVectorHDF5 {
 public:
   void init(int steps, int elements, int nodes, bool element_output, bool node_output) override;
   bool write_step(int step, double time, long file, int steps) override;
   bool write_elem_data(int id, int pid, int count, double *values) override;
   bool post_data_output() override;
   virtual const char *_1st_tag() { return "pid"; }
   virtual const char *_2nd_tag() { return "x"; }
   virtual const char *_3rd_tag() { return "y"; }
   virtual const char *_4th_tag() { return "z"; }
   virtual const char *_5th_tag() { return "vol"; }

 protected:
   const char *column_name(int k) override;
};

// The quantities: a group path and the names that differ from the layout's.
#define ZDL_QUANTITY(NAME, LAYOUT, PATH, ...)                       \
   class NAME : public LAYOUT {                                     \
    public:                                                         \
      ~NAME() override = default;                                   \
      const char *_subvec_path() const override { return PATH; }    \
      __VA_ARGS__                                                   \
   };

ZDL_QUANTITY(ZDLHDF5Magnetic, ZDLHDF5IDDDDD, "/vector/magnetic")
ZDL_QUANTITY(ZDLHDF5Current, ZDLHDF5IDDDDD, "/vector/current")
ZDL_QUANTITY(ZDLHDF5Electric, ZDLHDF5IDDDDDID, "/vector/electric")
ZDL_QUANTITY(ZDLHDF5B_Integ, ZDLHDF5IDDD, "/vector/b_integ")
ZDL_QUANTITY(ZDLHDF5Coil_Force, ZDLHDF5eIDDD, "/vector/coil_force")
ZDL_QUANTITY(ZDLHDF5Coil_Cur, ZDLHDF5IDDDD, "/vector/coil_cur")
ZDL_QUANTITY(ZDLHDF5Iron_Loss, ZDLHDF5IDDDD, "/vector/iron_loss",
             const char *_1st_tag() override { return "el_den"; }
             const char *_2nd_tag() override { return "el_vol"; }
             const char *_3rd_tag() override { return "hl_den"; }
             const char *_4th_tag() override { return "hl_vol"; })
ZDL_QUANTITY(ZDLHDF5Disp, ZDLHDF5IDDD, "/vector/disp")
ZDL_QUANTITY(ZDLHDF5Heat, ZDLHDF5IDD, "/vector/heat",
             const char *_1st_tag() override { return "heat_den"; }
             const char *_2nd_tag() override { return "heat_vol"; })
ZDL_QUANTITY(ZDLHDF5Heat2, ZDLHDF5IIDDDD, "/vector/heat",
             const char *_5th_tag() override { return "heat_den"; })
ZDL_QUANTITY(ZDLHDF5Magnet, ZDLHDF5IDDDD, "/vector/magnet")
ZDL_QUANTITY(ZDLHDF5Magnet2, ZDLHDF5eIDDD, "/vector/magnet",
             const char *_1st_tag() override { return "mag_demag"; }
             const char *_2nd_tag() override { return "mag_perm"; }
             const char *_3rd_tag() override { return "mag_dbr"; })
ZDL_QUANTITY(ZDLHDF5S_Heat, ZDLHDF5IDD, "/vector/s_heat",
             const char *_1st_tag() override { return "heat_den"; }
             const char *_2nd_tag() override { return "heat_vol"; })
ZDL_QUANTITY(ZDLHDF5S_Heat2, ZDLHDF5IIDDDD, "/vector/s_heat",
             const char *_5th_tag() override { return "heat_den"; })
ZDL_QUANTITY(ZDLHDF5S_Current, ZDLHDF5IDDDD, "/vector/s_current")
ZDL_QUANTITY(ZDLHDF5Force, ZDLHDF5IDDD, "/vector/force")
ZDL_QUANTITY(ZDLHDF5Force_JB, ZDLHDF5IDDDIDDD, "/vector/force_jb")
ZDL_QUANTITY(ZDLHDF5PlayModelIron_Loss, ZDLHDF5IDD, "/vector/iron_loss",
             const char *_1st_tag() override { return "hl_den"; }
             const char *_2nd_tag() override { return "hl_vol"; })
ZDL_QUANTITY(ZDLHDF5Elem, ZDLHDF5IIDDDD, "/vector/elem",
             const char *_2nd_tag() override { return "vol"; }
             const char *_3rd_tag() override { return "x"; }
             const char *_4th_tag() override { return "y"; }
             const char *_5th_tag() override { return "z"; })

#undef ZDL_QUANTITY

}   // namespace ZDL

#endif
