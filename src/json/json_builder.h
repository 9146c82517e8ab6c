// json/json_builder.h
// Compact JSON text of a boost::any value tree: lists, ordered objects,
// doubles in the caller's printf-style format, ints, texts, null markers and
// bools. One line, no blanks but those the number format makes. The builder
// knows nothing of the summary's tags; it writes whatever tree it is given.
#ifndef ZENDREL_JSON_JSON_BUILDER_H
#define ZENDREL_JSON_JSON_BUILDER_H

#include <boost/any.hpp>
#include <map>
#include <string>
#include <vector>

namespace json_builder {

// The cell kind written as null.
struct json_null {};

typedef std::vector<boost::any>            json_list;
typedef std::map<std::string, boost::any> json_object;   // written in byte order of the keys

// The JSON text of value. format holds exactly one floating-point conversion
// and is applied to every double of the tree; a NaN or an infinity is
// written as null. An empty cell or a kind outside the list above raises
// boost::bad_any_cast (a std::exception), and no text is returned.
std::string toJson(boost::any value, const char *format);

}   // namespace json_builder

#endif
