// Sparse vectors: what counts as zero, the adding operations and their zero
// factor, the matrix slot lookup, and the file form with its damaged-file
// stops and the resize of a vector read into.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "matrix/profile_fixture.h"
#include "matrix/sparse_vector.h"
#include "support/test_support.h"
#include "utility/files.h"

// Positions come in stored order, which need not be ascending.
static std::vector<int> positions(const SPARSE_VECTOR *v) {
   return std::vector<int>(v->index, v->index + v->count);
}
static std::vector<double> values(const SPARSE_VECTOR *v) {
   return std::vector<double>(v->values, v->values + v->count);
}

TEST(SparseVector, ShrinkKeepsWhatIsNotEqualToZero) {
   const double dense[] = {0, 2.5, 0, -0.0, 1e-300, std::nan("")};
   // Length 5 leaves the NaN out. -0.0 equals zero and is dropped, while 1e-300 is kept however
   // small. With length 6 the NaN, which compares unequal to zero, becomes a third entry.
   SPARSE_VECTOR *v = shrink_vector_to_sparse(5, dense);
   EXPECT_EQ(positions(v), (std::vector<int>{1, 4}));
   EXPECT_EQ(values(v), (std::vector<double>{2.5, 1e-300}));
   free_sparse_vector(v);
   SPARSE_VECTOR *with_nan = shrink_vector_to_sparse(6, dense);
   EXPECT_EQ(with_nan->count, 3);
   free_sparse_vector(with_nan);
   free_sparse_vector(nullptr);
}

TEST(SparseVector, AddingExpandingAndDotProducts) {
   SPARSE_VECTOR *v = allocate_sparse_vector(2);
   v->index[0] = 2;
   // Infinity shows that a factor of 0 skips the work: 0 x infinity would put a NaN into dense[2].
   v->values[0] = std::numeric_limits<double>::infinity();
   v->index[1] = 0;
   v->values[1] = 3.0;
   std::vector<double> dense(3, 1.0);
   add_sparse_vector(v, 0.0, dense.data());
   EXPECT_EQ(dense, (std::vector<double>{1, 1, 1}));
   v->values[0] = 2.0;
   // Position 2 gets 1 + 2 x 2 = 5 and position 0 gets 1 + 2 x 3 = 7; position 1 is not stored and
   // stays at 1.
   add_sparse_vector(v, 2.0, dense.data());
   EXPECT_EQ(dense, (std::vector<double>{7, 1, 5}));
   EXPECT_EQ(dot_product_between_sparse_vector_and_vector(v, dense.data()), 2 * 5 + 3 * 7.0);
   const double parallel[] = {10, 100};
   // Here the dense side is read by storage order, not by position: 2 x 10 + 3 x 100. Using
   // position 2 would read past the two entries.
   EXPECT_EQ(dot_product_between_sparse_vector_and_A_source_vector(v, parallel), 320.0);
   EXPECT_EQ(get_value_from_sparse_vector(v, 0), 3.0);
   EXPECT_EQ(get_value_from_sparse_vector(v, 1), 0.0);
   // The expansion overwrites the old 7, 1, 5, puts 0 where nothing is stored, and returns the
   // start of the buffer, used here as the first iterator.
   EXPECT_EQ(std::vector<double>(expand_sparse_vector(v, 3, dense.data()), dense.data() + 3),
             (std::vector<double>{3, 0, 2}));
   std::vector<COMPLEX> z(3, COMPLEX{0, 0});
   add_sparse_vector_in_complex(v, 0.0, 0.0, z.data());
   add_sparse_vector_in_complex(v, 1.0, -1.0, z.data());
   EXPECT_TRUE(z[0] == (COMPLEX{3, -3}));
   EXPECT_TRUE(z[2] == (COMPLEX{2, -2}));
   // Clearing zeroes the values but keeps the count and the positions.
   clear_sparse_vector(v);
   EXPECT_EQ(values(v), (std::vector<double>{0, 0}));
   EXPECT_EQ(positions(v), (std::vector<int>{2, 0}));
   free_sparse_vector(v);
}

TEST(SparseVector, AddingToAMatrixRowUsesTheProfileSlots) {
   // Only the lower triangle is stored, in the slots (1,1), (2,1), (2,2), (3,2), (3,3). The
   // vector's position 0 is column 1, while the row argument already counts from 1.
   ProfileMatrix a = profile_from_dense({{1, 1, 0}, {1, 1, 1}, {0, 1, 1}});
   std::vector<double> m(a.no_entries(), 0.0), c(2 * a.no_entries(), 0.0);
   SPARSE_VECTOR *v = one_component_sparse_vector(0, 2.0);
   add_sparse_vector_to_matrix(v, 3.0, 2, m.data(), a.row_head_pointers.data(), a.index.data());
   // Row 3 has no slot for column 1. A factor of 0 returns without needing one, where the same
   // call with 1.0 below ends the process.
   add_sparse_vector_to_matrix(v, 0.0, 3, m.data(), a.row_head_pointers.data(), a.index.data());
   EXPECT_EQ(m, (std::vector<double>{0, 6, 0, 0, 0}));
   // A zero real part alone must not skip the call: 2 x 2i lands in the imaginary half of the
   // first slot, c[1].
   add_sparse_vector_to_matrix_in_complex(v, 0.0, 2.0, 1, c.data(), a.row_head_pointers.data(),
                                          a.index.data());
   EXPECT_EQ(c[0], 0.0);
   EXPECT_EQ(c[1], 4.0);
   const ChildResult child = run_in_child([&] {
      add_sparse_vector_to_matrix(v, 1.0, 3, m.data(), a.row_head_pointers.data(), a.index.data());
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** Location error in matrix i=3, j=1\n"), std::string::npos);
   free_sparse_vector(v);
}

TEST(SparseVector, TimeDerivativesByKind) {
   SPARSE_VECTOR *a = one_component_sparse_vector(4, 1.0), *b = one_component_sparse_vector(4, 3.0),
                 *c = one_component_sparse_vector(4, 7.0);
   // The 2 agrees with (3 - 1) / (1 - 0) and the 3 with (7 - 1) / (2 - 0). Kind 1 still gives an
   // entry at position 4, with value 0.
   static const struct { int kind; double value; } kinds[] = {{2, 2.0}, {3, 3.0}, {1, 0.0}};
   for (const auto &k : kinds) {
      SPARSE_VECTOR *d = time_differentiation_for_sparse_vector(k.kind, 0.0, 1.0, 2.0, a, b, c);
      EXPECT_EQ(positions(d), (std::vector<int>{4}));
      EXPECT_EQ(d->values[0], k.value) << k.kind;
      free_sparse_vector(d);
   }
   for (SPARSE_VECTOR *v : {a, b, c}) free_sparse_vector(v);
}

class SparseVectorFile : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      file = ffile_create("load_vector", BINARY_FILE);
   }
   void TearDown() override {
      ffile_free(&file);
      // dir is destroyed only after TearDown, so the global is taken off its path first.
      run_directory = "";
   }
   // Opening with wb drops what an earlier call wrote, and closing before the read puts buffered
   // bytes into the file.
   std::string written(const SPARSE_VECTOR *v) {
      ffile_open(file, "wb");
      output_sparse_vector(v, file);
      ffile_close(file);
      return read_whole_file(dir.file("load_vector"));
   }
   ScratchDirectory dir;
   _FFILE *file = nullptr;
};

TEST_F(SparseVectorFile, LayoutRoundTripAndResizeOnRead) {
   const double dense[] = {0, 2.5, 0, -0.0, 1e-300};
   SPARSE_VECTOR *v = shrink_vector_to_sparse(5, dense);
   // 12 bytes of count and positions, then 16 bytes of values.
   std::string expected;
   append_ints(expected, {2, 1, 4});
   append_doubles(expected, {2.5, 1e-300});
   EXPECT_EQ(written(v), expected);
   ffile_open(file, "rb");
   SPARSE_VECTOR *back = input_sparse_vector(file);
   ffile_close(file);
   EXPECT_EQ(positions(back), positions(v));
   EXPECT_EQ(0, memcmp(back->values, v->values, 2 * sizeof(double)));
   // A vector of another count takes the stored one.
   SPARSE_VECTOR *other = allocate_sparse_vector(5);
   ffile_open(file, "rb");
   // The resize from 5 to 2 keeps the record itself, so the caller's pointer stays valid.
   EXPECT_EQ(read_sparse_vector(other, file), other);
   ffile_close(file);
   EXPECT_EQ(other->count, 2);
   EXPECT_EQ(values(other), values(v));
   for (SPARSE_VECTOR *w : {v, back, other}) free_sparse_vector(w);

   const double zeros[] = {0, 0};
   SPARSE_VECTOR *empty = shrink_vector_to_sparse(2, zeros);
   // An empty vector is written as its count alone.
   EXPECT_EQ(written(empty).size(), 4u);
   free_sparse_vector(empty);
}

TEST_F(SparseVectorFile, DamagedVectorsStop) {
   // The last case has its full length: count 1, one position, and two zero ints that fill the 8
   // bytes of one double. Only the sign of -4 can stop it.
   static const struct {
      const char         *fault;
      std::vector<int32_t> ints;
      const char         *message;
   } cases[] = {
       {"negative count", {-1}, "(sparse vector count negative)"},
       {"count past the end", {3, 0, 1}, "(sparse vector cut short)"},
       {"no count", {}, "(sparse vector count cut short)"},
       {"negative position", {1, -4, 0, 0}, "(sparse vector positions negative)"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.fault);
      std::string bytes;
      append_ints(bytes, c.ints);
      write_whole_file(dir.file("load_vector"), bytes);
      // The reader ends the process on damage, so each case is read in a child.
      const ChildResult child = run_in_child([&] {
         ffile_open(file, "rb");
         read_sparse_vector(nullptr, file);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("****  file load_vector is damaged "), std::string::npos);
      EXPECT_NE(child.err.find(c.message), std::string::npos) << child.err;
   }
}
