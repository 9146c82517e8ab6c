// json/json_builder.cpp
// Writes a value tree as compact JSON. All of the text comes from
// boost::format; text cells are escaped with one boost::regex replacement.
// The tree is walked by reference, so only the caller's top cell is copied.
#include "json/json_builder.h"

#include <boost/format.hpp>
#include <boost/regex.hpp>
#include <cmath>

namespace json_builder {

static std::string cell_text(const boost::any &cell, const char *format);

// Joins the element texts with "," (no blank).
template <typename RANGE, typename TEXT_OF>
static std::string joined(const RANGE &range, TEXT_OF text_of) {
   std::string text;
   bool first = true;
   for (const auto &element : range) {
      if (!first) text += ',';
      text += text_of(element);
      first = false;
   }
   return text;
}

static std::string list_text(const json_list &list, const char *format) {
   const std::string elements =
       joined(list, [format](const boost::any &element) { return cell_text(element, format); });
   return (boost::format("[%s]") % elements).str();
}

// Keys are written as stored, without escapes: the summary's keys are fixed
// words and decimal ids.
static std::string object_text(const json_object &object, const char *format) {
   const std::string entries =
       joined(object, [format](const json_object::value_type &entry) {
          return (boost::format("\"%s\":%s") % entry.first % cell_text(entry.second, format))
              .str();
       });
   return (boost::format("{%s}") % entries).str();
}

// printf would write "nan" or "inf", which no JSON reader accepts.
static std::string number_text(double value, const char *format) {
   if (!std::isfinite(value)) return "null";
   return (boost::format(format) % value).str();
}

// Each of " ' \ / gains a backslash in front; every other byte passes.
static std::string quoted_text(const std::string &text) {
   static const boost::regex escaped_characters("[\"'\\\\/]");
   const std::string escaped = boost::regex_replace(text, escaped_characters, "\\\\$&");
   return (boost::format("\"%s\"") % escaped).str();
}

static std::string cell_text(const boost::any &cell, const char *format) {
   if (const json_list *list = boost::any_cast<json_list>(&cell)) return list_text(*list, format);
   if (const json_object *object = boost::any_cast<json_object>(&cell))
      return object_text(*object, format);
   if (const double *number = boost::any_cast<double>(&cell)) return number_text(*number, format);
   if (const int *count = boost::any_cast<int>(&cell)) return (boost::format("%d") % *count).str();
   if (const std::string *text = boost::any_cast<std::string>(&cell)) return quoted_text(*text);
   if (boost::any_cast<json_null>(&cell)) return "null";
   // bool is the last kind a tree may hold: for an empty cell or any other
   // kind this cast raises, so no partial document ever leaves the builder.
   return boost::any_cast<bool>(cell) ? "true" : "false";
}

std::string toJson(boost::any value, const char *format) { return cell_text(value, format); }

}   // namespace json_builder
