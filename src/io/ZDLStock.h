// io/ZDLStock.h
// The in-memory buffers of one result quantity of the HDF5 result file: the
// list of (step, time) pairs of the output steps it was written in, and the
// rows of the current output step kept column by column, so that a column is
// one contiguous block that goes to its dataset row without a copy. No HDF5
// here. Stores beyond the sized rows are refused (false), never written.
#ifndef ZENDREL_IO_ZDLSTOCK_H
#define ZENDREL_IO_ZDLSTOCK_H

#include <string>
#include <vector>

namespace ZDL {

class ZDLHDFSteps {
 public:
   ZDLHDFSteps() = default;
   virtual ~ZDLHDFSteps() = default;
   // Sizes both lists to n entries, never below the entries recorded.
   bool init(int n);
   // Records one more pair; the lists grow when the recorded entries fill
   // them, so two steps before one row never lose the later one.
   bool add(int step, double time);
   // The last recorded pair; false (and nothing set) when none is recorded.
   bool get(int &step, double &time) const;
   void clear();
   void _init(bool) { clear(); }
   int  no_entries() const { return count_; }
   int  size() const { return (int)steps_.size(); }

 private:
   std::vector<int>    steps_;
   std::vector<double> times_;
   int                 count_ = 0;
};

class ZDLStock {
 public:
   struct Column {
      bool                integer;
      int                 group;   // 0 filled by add, 1 by nadd
      std::vector<int>    ints;
      std::vector<double> doubles;
      int         rows() const { return integer ? (int)ints.size() : (int)doubles.size(); }
      const void *data() const {
         return integer ? static_cast<const void *>(ints.data()) : doubles.data();
      }
   };

   ZDLStock() = default;
   virtual ~ZDLStock() = default;
   // One column per "%d" or "%lf" token of the format; false at any other
   // token, with the columns before it made. Both row counts restart at 0;
   // the same format again only resizes the columns, keeping their memory.
   bool init(const char *format, int n);
   bool init(const char *format, int first, int second);

   // A row of the first group; false when the group has no free row.
   bool add(int id, double a, double b);
   bool add(int id, double a, double b, double c);
   bool add(int id, double a, double b, double c, double d);
   bool add(int id, double a, double b, double c, double d, double e);
   bool add(int id, int k, double a, double b, double c, double d);
   // A row of the second group (columns 6, 7 or 4 to 7).
   bool nadd(int id, double a);
   bool nadd(int id, double a, double b, double c);

   void clear();
   void _init(bool release);

   int           no_columns() const { return (int)columns_.size(); }
   const Column &column(int k) const { return columns_[k]; }
   int           no_rows(int group) const { return rows_[group]; }

 private:
   template <typename... VALUES>
   bool store(int group, int first_column, VALUES... values);
   void put(int column, int row, double value);
   bool make(const char *format, int first, int second, bool two_groups);
   bool resize_columns(const char *format, int first, int second, bool two_groups);

   std::vector<Column> columns_;
   std::string         format_;   // of the columns made, when all its tokens were known
   bool                two_groups_ = false;
   int                 rows_[2] = {0, 0};
};

}   // namespace ZDL

#endif
