// io/ZDLStock.cpp
// Step list and value stock of the HDF5 result quantities.
#include "io/ZDLStock.h"

#include <algorithm>
#include <string>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

namespace ZDL {

bool ZDLHDFSteps::init(int n) {
   const size_t size = (size_t)std::max(std::max(n, 0), count_);
   steps_.resize(size, 0);
   times_.resize(size, 0.0);
   return true;
}

bool ZDLHDFSteps::add(int step, double time) {
   if (count_ >= (int)steps_.size()) {
      steps_.push_back(0);
      times_.push_back(0.0);
   }
   steps_[count_] = step;
   times_[count_] = time;
   count_++;
   return true;
}

bool ZDLHDFSteps::get(int &step, double &time) const {
   if (count_ <= 0) return false;
   step = steps_[count_ - 1];
   time = times_[count_ - 1];
   return true;
}

void ZDLHDFSteps::clear() {
   count_ = 0;
   steps_.clear();
   times_.clear();
}

// Two groups: each "%d" opens the next group (first, then second count);
// "%lf" columns take the count of the group they follow. With one group
// every column is filled by add, the integer columns after the first too.
static bool make_columns(const char *format, int first, int second, bool two_groups,
                         std::vector<ZDLStock::Column> &columns) {
   std::string text = format != nullptr ? format : "";
   boost::trim(text);
   std::vector<std::string> tokens;
   if (!text.empty())
      boost::split(tokens, text, boost::is_space(), boost::token_compress_on);
   const int counts[2] = {std::max(first, 0), std::max(second, 0)};
   int group = -1;
   for (const std::string &token : tokens) {
      ZDLStock::Column c;
      if (token == "%d") {
         group = two_groups ? std::min(group + 1, 1) : 0;
         c.integer = true;
      } else if (token == "%lf") {
         c.integer = false;
      } else {
         return false;
      }
      c.group = std::max(group, 0);
      if (c.integer) c.ints.assign(counts[c.group], 0);
      else c.doubles.assign(counts[c.group], 0.0);
      columns.push_back(std::move(c));
   }
   return true;
}

// Every output step re-initialises the stock with the same format: its
// columns are then only resized, keeping their memory, so a step costs no
// allocation and no page faults. Rows are read only up to the row counts,
// so what a previous step left beyond them is never seen.
bool ZDLStock::resize_columns(const char *format, int first, int second, bool two_groups) {
   if (columns_.empty() || format == nullptr || format_ != format || two_groups_ != two_groups)
      return false;
   const int counts[2] = {std::max(first, 0), std::max(second, 0)};
   for (Column &c : columns_) {
      if (c.integer) c.ints.resize(counts[c.group]);
      else c.doubles.resize(counts[c.group]);
   }
   rows_[0] = rows_[1] = 0;
   return true;
}

bool ZDLStock::make(const char *format, int first, int second, bool two_groups) {
   if (resize_columns(format, first, second, two_groups)) return true;
   clear();
   const bool made = make_columns(format, first, second, two_groups, columns_);
   if (made && format != nullptr) format_ = format;
   two_groups_ = two_groups;
   return made;
}

bool ZDLStock::init(const char *format, int n) { return make(format, n, n, false); }

bool ZDLStock::init(const char *format, int first, int second) {
   return make(format, first, second, true);
}

void ZDLStock::put(int column, int row, double value) {
   Column &c = columns_[column];
   if (c.integer) c.ints[row] = (int)value;
   else c.doubles[row] = value;
}

// Every column written must exist and have the free row; otherwise nothing
// of the row is stored.
template <typename... VALUES>
bool ZDLStock::store(int group, int first_column, VALUES... values) {
   const int no_values = (int)sizeof...(VALUES);
   const int row = rows_[group];
   if (first_column + no_values > (int)columns_.size()) return false;
   for (int k = first_column; k < first_column + no_values; k++)
      if (row >= columns_[k].rows()) return false;
   int column = first_column;
   (put(column++, row, (double)values), ...);
   rows_[group]++;
   return true;
}

bool ZDLStock::add(int id, double a, double b) { return store(0, 0, id, a, b); }
bool ZDLStock::add(int id, double a, double b, double c) { return store(0, 0, id, a, b, c); }
bool ZDLStock::add(int id, double a, double b, double c, double d) {
   return store(0, 0, id, a, b, c, d);
}
bool ZDLStock::add(int id, double a, double b, double c, double d, double e) {
   return store(0, 0, id, a, b, c, d, e);
}
bool ZDLStock::add(int id, int k, double a, double b, double c, double d) {
   return store(0, 0, id, k, a, b, c, d);
}
bool ZDLStock::nadd(int id, double a) { return store(1, 6, id, a); }
bool ZDLStock::nadd(int id, double a, double b, double c) { return store(1, 4, id, a, b, c); }

void ZDLStock::clear() {
   columns_.clear();
   format_.clear();
   rows_[0] = rows_[1] = 0;
}

void ZDLStock::_init(bool release) {
   if (release) clear();
   rows_[0] = rows_[1] = 0;
}

}   // namespace ZDL
