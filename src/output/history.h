// output/history.h
// The history file "history": one column per quantity the user names after a
// HISTORY line of the control input, one row per output step. The result
// computations bind each column to the place where they keep its value; a
// column nobody binds is written as 0.0. Without a HISTORY line there is no
// history and every call here does nothing.
#ifndef ZENDREL_OUTPUT_HISTORY_H
#define ZENDREL_OUTPUT_HISTORY_H

struct _HIST_TERM {
   char       *name;    // as written in the control input
   char       *unit;    // 20 characters and the terminator: "" until bound, then sec, N or W
   double     *value;   // the caller's place of the value, read at every row; null until bound
   double      scale;   // 0 until bound, then 1.0
   _HIST_TERM *next;
};

struct _HISTORY {
   int         no_terms;
   _HIST_TERM *term;        // the first column
   _HIST_TERM *last_term;
};

extern _HISTORY *history;   // null without a HISTORY line

// Looks for a line beginning with HISTORY (any case) in the control input and
// reads the column names after it up to END; opens "history" for writing.
// 1 when the line was found, else 0.
int set_history_file();

// Binds the columns of key ("TIME", "FORCT", "FORC", "QT" or "Q") to places
// in values: the time at values, the total force at values + c (c = 0, 1, 2
// for X, Y, Z), the force on the i-th material at values + 3i + c, the total
// heat at values, the heat of the i-th material at values + i.
void set_hist_term(double *values, const char *key);

// The heading on the first call, then one row.
void output_history();

void free_history();

#endif
