// matrix/profile_rows.h
// The columns of every row of a built pattern, with the checks every
// pattern must pass: row lengths and head pointers agree with the index.
#ifndef ZENDREL_TESTS_MATRIX_PROFILE_ROWS_H
#define ZENDREL_TESTS_MATRIX_PROFILE_ROWS_H

#include <gtest/gtest.h>

#include <vector>

#include "matrix/matrix_profile.h"

typedef std::vector<std::vector<int>> Rows;   // columns of every row, from 1

inline Rows profile_rows(const _MATRIX_PROFILE *p) {
   Rows rows(p->no_rows);
   for (int i = 0; i < p->no_rows; i++) {
      rows[i].assign(p->index + p->row_head_pointers[i], p->index + p->row_head_pointers[i + 1]);
      EXPECT_EQ(p->no_elements_in_rows[i], (int)rows[i].size()) << "row " << i + 1;
   }
   EXPECT_EQ(p->row_head_pointers[0], 0);
   EXPECT_EQ(p->row_head_pointers[p->no_rows], p->no_entries);
   return rows;
}

#endif
