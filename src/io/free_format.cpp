// io/free_format.cpp
// The field reader keeps one state for the program: the file, its current
// line and the position of the next character to look at. Fields of one
// record may run over several lines; two adjacent commas give an empty field,
// while blanks between commas or a comma opening a line do not.
#include "io/free_format.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "utility/strings.h"

namespace {
struct line_count {
   FILE *file = nullptr;
   long  no_lines = 0;
};
line_count counted;
}  // namespace

void rewind_counted_lines(FILE *file)
{
   rewind(file);
   counted.file = file;
   counted.no_lines = 0;
}

long counted_lines() { return counted.no_lines; }

bool read_whole_line(FILE *file, std::string &line)
{
   // Unlocked reads: the converters read files of millions of lines, and
   // no other thread touches a file a converter reads.
   int c = getc_unlocked(file);
   if (c == EOF) return false;
   if (file == counted.file) counted.no_lines++;
   line.clear();
   while (c != EOF && c != '\n') {
      line.push_back(static_cast<char>(c));
      c = getc_unlocked(file);
   }
   if (!line.empty() && line.back() == '\r') line.pop_back();
   return true;
}

void set_card_text(char *card, const std::string &line)
{
   const size_t n = line.size() < CONVERTER_CARD_SIZE - 1 ? line.size() : CONVERTER_CARD_SIZE - 1;
   memcpy(card, line.data(), n);
   card[n] = '\0';
}

namespace {

struct token_reader {
   FILE       *file = nullptr;
   std::string line;
   size_t      position = 0;
   int         line_no = 0;
   bool        at_end = false;
   std::string field;
};

token_reader reader;

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\n' || c == '\r' || c == '\t'; }

bool empty_field_between_commas()
{
   const std::string &s = reader.line;
   if (reader.position + 1 < s.size() && s[reader.position] == ',' && s[reader.position + 1] == ',') {
      ++reader.position;
      return true;
   }
   return false;
}

void collect_field()
{
   const std::string &s = reader.line;
   const size_t start = reader.position;
   while (reader.position < s.size() && !is_separator(s[reader.position])) ++reader.position;
   reader.field.assign(s, start, reader.position - start);
}

// Moves to the first character of the next field, reading lines as needed.
// False when the file ends before one is found.
bool skip_to_field()
{
   for (;;) {
      while (reader.position < reader.line.size() && is_separator(reader.line[reader.position]))
         ++reader.position;
      if (reader.position < reader.line.size()) return true;
      if (!freeFormatReadLine()) {
         // The file has ended: every further field is empty. Without this the
         // reader would look at the same last line for ever.
         reader.at_end = true;
         reader.position = reader.line.size();
         return false;
      }
   }
}

const std::string &next_field()
{
   reader.field.clear();
   if (reader.position >= reader.line.size() && !freeFormatReadLine()) {
      reader.at_end = true;
      return reader.field;
   }
   if (empty_field_between_commas()) return reader.field;
   if (skip_to_field()) collect_field();
   return reader.field;
}

int integer_of(const std::string &text)
{
   errno = 0;
   const long v = strtol(text.c_str(), nullptr, 10);
   if (v > INT_MAX) return INT_MAX;
   if (v < INT_MIN) return INT_MIN;
   return static_cast<int>(v);
}

}  // namespace

void freeFormatInit(FILE *file)
{
   reader = token_reader();
   reader.file = file;
}

const char *freeFormatReadLine()
{
   if (!reader.file || !read_whole_line(reader.file, reader.line)) return nullptr;
   ++reader.line_no;
   reader.position = 0;
   return reader.line.c_str();
}

void freeFormatReset() { reader.position = 0; }

int freeFormatReadInt() { return integer_of(next_field()); }

double freeFormatReadDouble()
{
   const std::string &text = next_field();
   return text.empty() ? 0.0 : my_atof(text.c_str());
}

const char *freeFormatReadString() { return next_field().c_str(); }

const char *freeFormatReadString_CheckEnd()
{
   reader.field.clear();
   const std::string &s = reader.line;
   if (reader.position >= s.size() || empty_field_between_commas()) return reader.field.c_str();
   while (reader.position < s.size() && is_separator(s[reader.position])) ++reader.position;
   collect_field();
   return reader.field.c_str();
}

const std::string &freeFormatCurrentLine() { return reader.line; }
int                freeFormatLineNo() { return reader.line_no; }
bool               freeFormatAtEnd() { return reader.at_end; }
