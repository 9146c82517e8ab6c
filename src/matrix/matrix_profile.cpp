// matrix/matrix_profile.cpp
// A pattern read from a file is trusted by every kernel afterwards (they
// index with its offsets and columns unchecked), so the reader is where a
// damaged file has to be caught.
#include "matrix/matrix_profile.h"

#include <algorithm>
#include <cstdint>

#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"

// Makes, frees, stores and reloads the sparsity pattern, and finds the slot of an entry in it.
// Reading goes from the counts to the sizes, then the arrays, then the offsets and last the
// columns, each step relying on the one before. The lookups search a row by halves, which works
// only because its columns ascend. Row counts are not part of the file form and have to be derived
// from the offsets after a read.
_MATRIX_PROFILE *create_matrix_profile(int n) {
   _MATRIX_PROFILE *profile =
       static_cast<_MATRIX_PROFILE *>(CALLOC(1, sizeof(_MATRIX_PROFILE), "MATRIX_PROFILE"));
   // The record starts zeroed, and its null array pointers are what later tell the reader which
   // arrays it has to allocate.
   profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   profile->no_rows = n;
   return profile;
}

void free_matrix_profile(_MATRIX_PROFILE **profile) {
   _MATRIX_PROFILE *p = *profile;
   if (p == nullptr) return;
   FREE(&p->no_elements_in_rows, "prof->no_elements_in_rows");
   FREE(&p->row_head_pointers, "prof->row_head_pointers");
   FREE(&p->index, "prof->index");
   FREE(&p->no_elements_in_rows_upper, "prof->no_elements_in_rows_upper");
   FREE(&p->row_head_pointers_upper, "prof->row_head_pointers_upper");
   FREE(&p->index_upper, "prof->index_upper");
   // The record goes last because the array pointers are reached through it.
   FREE(profile, "MATRIX_PROFILE");
}

void write_matrix_profile(_FFILE *file, const _MATRIX_PROFILE *profile) {
   // Storage kind, row counts and the transposed pattern are not written. Two rows with three
   // entries give 2 + 3 + 3 = 8 items.
   const int32_t counts[2] = {profile->no_rows, profile->no_entries};
   blocked_write(counts, sizeof(int32_t), 2, file);
   blocked_write(profile->row_head_pointers, sizeof(int32_t), (unsigned long)profile->no_rows + 1,
                 file);
   blocked_write(profile->index, sizeof(int32_t), (unsigned long)profile->no_entries, file);
}

static void check_row_offsets(const _FFILE *file, int no_rows, int no_entries,
                              const int *row_head_pointers) {
   // Starting at 0, rising strictly and ending at the entry count together keep every offset
   // inside the index array and give each row at least one entry. For three entries 0, 1, 3
   // passes, while 0, 3, 3 stops at the empty second row.
   if (row_head_pointers[0] != 0) stop_damaged_item(file, "profile", "does not start at 0");
   for (int i = 0; i < no_rows; i++)
      if (row_head_pointers[i + 1] <= row_head_pointers[i])
         stop_damaged_item(file, "profile", "row offsets do not rise");
   if (row_head_pointers[no_rows] != no_entries)
      stop_damaged_item(file, "profile", "row offsets do not end at the entry count");
}

static void check_columns(const _FFILE *file, int no_rows, const int *row_head_pointers,
                          const int *index) {
   for (int i = 0; i < no_rows; i++) {
      const int last = row_head_pointers[i + 1] - 1;
      if (index[last] != i + 1) stop_damaged_item(file, "profile", "row without its diagonal last");
      // Each column is compared with its successor, the last one with the diagonal, so all columns
      // lie between 1 and the row's own number. In row 4 the columns 1, 3, 4 pass and 3, 3, 4
      // stop.
      for (int k = row_head_pointers[i]; k < last; k++)
         if (index[k] < 1 || index[k] >= index[k + 1])
            stop_damaged_item(file, "profile", "columns out of order");
   }
}

_MATRIX_PROFILE *read_matrix_profile(_FFILE *file, _MATRIX_PROFILE *profile) {
   int32_t counts[2];
   read_checked(counts, sizeof(int32_t), 2, file, "profile counts");
   const int no_rows = counts[0], no_entries = counts[1];
   if (no_rows < 0 || no_entries < 0) stop_damaged_item(file, "profile counts", "negative");
   // The size is tested before anything is allocated, so a damaged count cannot ask for more
   // memory than the file could fill. The counts are widened before adding, since their sum may
   // not fit an int.
   require_bytes_left(file, sizeof(int32_t), (unsigned long)no_rows + 1 + (unsigned long)no_entries,
                      "profile");
   if (profile == nullptr) profile = create_matrix_profile(no_rows);
   // A record made for a system holds arrays of its own size: a file that
   // does not fit them belongs to another run.
   if ((profile->row_head_pointers != nullptr && no_rows > profile->no_rows) ||
       (profile->index != nullptr && no_entries > profile->no_entries))
      stop_damaged_item(file, "profile", "larger than the system it is read into");
   if (profile->row_head_pointers == nullptr)
      profile->row_head_pointers =
          int_allocate((unsigned long)no_rows + 1, "prof->row_head_pointers");
   if (profile->index == nullptr) profile->index = int_allocate(no_entries, "prof->index");
   // This array is only allocated here, not filled; set_numbers_elements_in_rows_without_diagonal
   // gives it values.
   if (profile->no_elements_in_rows == nullptr)
      profile->no_elements_in_rows = int_allocate(no_rows, "prof->no_elements_in_rows");
   read_checked(profile->row_head_pointers, sizeof(int32_t), (unsigned long)no_rows + 1, file,
                "profile row offsets");
   read_checked(profile->index, sizeof(int32_t), no_entries, file, "profile columns");
   // The offsets must be checked first, because the column check uses them as subscripts.
   check_row_offsets(file, no_rows, no_entries, profile->row_head_pointers);
   check_columns(file, no_rows, profile->row_head_pointers, profile->index);
   // The counts change only after the checks. A later read into this record is measured against
   // these counts, even if its arrays were allocated larger.
   profile->no_rows = no_rows;
   profile->no_entries = no_entries;
   return profile;
}

void set_numbers_elements_in_rows_without_diagonal(_MATRIX_PROFILE *profile) {
   // Offsets 0, 1, 3 give the counts 0 and 1. The products add such a count to a row's offset to
   // reach its diagonal.
   for (int i = 0; i < profile->no_rows; i++)
      profile->no_elements_in_rows[i] =
          profile->row_head_pointers[i + 1] - profile->row_head_pointers[i] - 1;
}

// The slot of the column in the row (both from 1); -1 when it is not stored.
static int slot_in_row(int row, int column, const int *row_head_pointers, const int *index) {
   // Only the lower bounds are tested, as the number of rows is not known here; the caller must
   // keep the row within the pattern.
   if (row < 1 || column < 1) return -1;
   const int *first = index + row_head_pointers[row - 1];
   const int *end = index + row_head_pointers[row];
   const int *slot = std::lower_bound(first, end, column);
   // The search stops at the first column not below the one sought, which may be a larger one or
   // the row's end. Looking for 2 among 1, 3, 4 lands on 3 and gives -1.
   return slot != end && *slot == column ? (int)(slot - index) : -1;
}

int location_in_symmetric_matrix(int i, int j, const int *row_head_pointers, const int *index) {
   // Only the lower triangle is stored, so (2, 5) and (5, 2) both look for column 2 in row 5.
   const int slot = slot_in_row(std::max(i, j), std::min(i, j), row_head_pointers, index);
   if (slot >= 0) return slot;
   error_message("*** Location error in matrix i=%d, j=%d\n", i, j);
   EXIT(1);
}

int location_in_general_matrix(int i, int j, const int *row_head_pointers, const int *index) {
   // The pair is not swapped here: i is always the row, and (2, 5) and (5, 2) are different
   // entries.
   const int slot = slot_in_row(i, j, row_head_pointers, index);
   if (slot >= 0) return slot;
   error_message("*** Location error in source matrix i=%d, j=%d\n", i, j);
   EXIT(1);
}

int skip_system_matrix_profile(_FFILE *file) {
   int32_t counts[2];
   read_checked(counts, sizeof(int32_t), 2, file, "profile counts");
   if (counts[0] < 0 || counts[1] < 0) stop_damaged_item(file, "profile counts", "negative");
   // The offsets and columns are passed over unchecked; only the counts and the length are tested.
   skip_checked(file, sizeof(int32_t), (unsigned long)counts[0] + 1 + (unsigned long)counts[1],
                "profile");
   return counts[1];
}
