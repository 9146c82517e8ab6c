// io/free_format.h
// Reading foreign mesh files: whole text lines of any length, and one
// program-wide reader of blank- or comma-separated fields that runs across
// lines. Only one file is tokenised at a time; the converters that use it
// start it on their input and leave it when they return.
#ifndef ZENDREL_IO_FREE_FORMAT_H
#define ZENDREL_IO_FREE_FORMAT_H

#include <cstdio>
#include <string>

// The next line of file, whatever its length, without its line end (a
// carriage return before the line feed is dropped too). False at the end of
// the file, with line left as it was.
bool read_whole_line(FILE *file, std::string &line);

// Line numbers for the converters' reports. read_whole_line counts the lines
// it reads from one stream: the one last given to rewind_counted_lines, which
// puts the stream back to its start with no line counted. A converter calls
// it on its input when it opens it and whenever it reads it again from the
// start; counted_lines is then the number of the last line read.
void rewind_counted_lines(FILE *file);
long counted_lines();

// The card buffer of a converter holds at most this many characters and the
// terminating NUL; an error report shows the first 99 characters of a line.
enum { CONVERTER_CARD_SIZE = 100 };
void set_card_text(char *card, const std::string &line);

void        freeFormatInit(FILE *file);
const char *freeFormatReadLine();   // null at the end of the file; the current line stays
void        freeFormatReset();      // tokenise the current line again from its start
int         freeFormatReadInt();    // leading integer part; 0 for an empty or non-numeric field
double      freeFormatReadDouble(); // 0.0 for an empty field
const char *freeFormatReadString(); // valid until the next read
const char *freeFormatReadString_CheckEnd();  // next field of the current line only; "" at its end

// What a converter needs for its reports and its checks of short files.
const std::string &freeFormatCurrentLine();
int                freeFormatLineNo();
bool               freeFormatAtEnd();   // a field was asked for after the last line

#endif
