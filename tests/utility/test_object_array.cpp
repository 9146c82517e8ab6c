// Object arrays: growth keeps the old objects in order, new objects are
// zeros, and growth beyond one block stays within its memory.
#include <gtest/gtest.h>

#include "utility/object_array.h"

// Grows object arrays from a pool made for one object size and checks position, content and count
// after each growth. An array starts as a zero count and a null pointer; allocate_object adds
// several objects and returns the first new one, add_object appends one from a given source. The
// objects are read before delete_object_allocator ends the pool.
struct _PAIR {
   int    tag;
   double weight;
};

TEST(ObjectArray, ThreeGrowthsOfThreeHoldNineInOrder) {
   _BLOCKED_ARRAY_LIST *pool = create_object_allocator(sizeof(_PAIR));
   _OBJECT_ARRAY a = {0, nullptr};
   for (int growth = 0; growth < 3; growth++) {
      _PAIR *fresh = static_cast<_PAIR *>(allocate_object(&a, pool, 3));
      // a.objects is read after the call, so the check also holds if growth moved the array. The
      // second growth must return index 3, the third index 6.
      EXPECT_EQ(fresh, static_cast<_PAIR *>(a.objects) + 3 * growth);
      for (int k = 0; k < 3; k++) {
         EXPECT_EQ(fresh[k].tag, 0);
         EXPECT_EQ(fresh[k].weight, 0.0);
         // Every object gets its running number: growth 2 with k 1 stores tag 7 and weight 3.5.
         fresh[k] = {3 * growth + k, 0.5 * (3 * growth + k)};
      }
   }
   // A wrong count ends the test here, before the loop reads nine objects.
   ASSERT_EQ(a.no_objects, 9);
   const _PAIR *objects = static_cast<const _PAIR *>(a.objects);
   for (int k = 0; k < 9; k++) {
      EXPECT_EQ(objects[k].tag, k);
      EXPECT_EQ(objects[k].weight, 0.5 * k);
   }
   delete_object_allocator(&pool);
   EXPECT_EQ(pool, nullptr);
}

TEST(ObjectArray, AddObjectAppendsACopy) {
   _BLOCKED_ARRAY_LIST *pool = create_object_allocator(sizeof(_PAIR));
   _OBJECT_ARRAY a = {0, nullptr};
   _PAIR first = {7, 1.5}, second = {8, 2.5};
   add_object(&first, &a, pool);
   add_object(&second, &a, pool);
   first.tag = 99;   // the array holds copies
   ASSERT_EQ(a.no_objects, 2);
   const _PAIR *objects = static_cast<const _PAIR *>(a.objects);
   EXPECT_EQ(objects[0].tag, 7);
   EXPECT_EQ(objects[1].tag, 8);
   EXPECT_EQ(objects[1].weight, 2.5);
   delete_object_allocator(&pool);
}

// 30000 + 30000 objects exceed one block; the sanitizers see every copy.
TEST(ObjectArray, GrowthBeyondOneBlockKeepsEveryObject) {
   _BLOCKED_ARRAY_LIST *pool = create_object_allocator(sizeof(int));
   _OBJECT_ARRAY a = {0, nullptr};
   for (int growth = 0; growth < 2; growth++) {
      int *fresh = static_cast<int *>(allocate_object(&a, pool, 30000));
      for (int k = 0; k < 30000; k++) fresh[k] = 30000 * growth + k;
   }
   ASSERT_EQ(a.no_objects, 60000);
   const int *objects = static_cast<const int *>(a.objects);
   // ASSERT stops at the first wrong object instead of reporting up to 60000 failures.
   for (int k = 0; k < 60000; k++) ASSERT_EQ(objects[k], k);
   delete_object_allocator(&pool);
}
