// utility/input_check.cpp
// The helpers of the text-card readers. Input text reaches the check file
// only through %s.
#include "utility/input_check.h"

#include <cstring>

#include "utility/exit.h"
#include "utility/files.h"

int isswitch(int v) { return v == 0 || v == 1; }

void text_file_read_start(_FFILE *f) {
   f->card_count = 0;
   FILE *check = check_stream();
   if (check != nullptr) fprintf(check, "* File %s start. *\n", f->name);
}

void text_file_read_end(const _FFILE *f) {
   FILE *check = check_stream();
   if (check == nullptr) return;
   fprintf(check, "\n* File %s end *  %d cards are read.\n\n\n", f->name, f->card_count);
   fflush(check);
}

// A comment line longer than the caller's buffer is passed over whole, so
// that its tail is not taken for a line of data.
static void skip_rest_of_line(const char *chunk, FILE *stream) {
   if (strchr(chunk, '\n') != nullptr) return;
   int c;
   while ((c = fgetc(stream)) != EOF && c != '\n') {
   }
}

char *FGETS(char *line, int size, FILE *stream) {
   for (;;) {
      char *got = fgets(line, size, stream);
      if (got == nullptr || line[0] != '*') return got;
      skip_rest_of_line(line, stream);
   }
}

int text_file_eof(const _FFILE *f) { return f->stream == nullptr || feof(f->stream) ? 1 : 0; }

// The check file holds the card's echo just above the message; standard
// error gets the message alone, so that a user who reads only the terminal
// still learns which card to mend.
void stop_with_card_error(FILE *stream, const _FFILE *f) {
   static const char message[] = "Error in card No.%d in file %s\n Job stops.\n";
   fprintf(stderr, message, f->card_count, f->name);
   if (stream != nullptr) fprintf(stream, message, f->card_count, f->name);
   EXIT(1);
}

void card_error(const _FFILE *f) { stop_with_card_error(check_stream(), f); }
