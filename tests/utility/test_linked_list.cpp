// General lists and arrays of lists on a shared buffer: order after pushes,
// reversal and removal, `last` kept right, reuse of given-back cells, a
// buffer outliving its first user, and the stop on a size conflict.
#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/files.h"
#include "utility/linked_list.h"

// Checks lists whose cells come from a buffer that several lists, or several arrays of lists, may
// share. Addresses inside this array serve as cell values and the integers themselves are never
// read, so an index must stay within 0 to 15. After an operation, contents turns a list back into
// indices and checks its last pointer on the way. Removed cells go to the buffer's free list and
// are handed out again from there. The closing tests use cells allocated singly or taken from a
// pool instead.
static int values_storage[16];
static void *value_of(int k) { return &values_storage[k]; }

// The list as value indices, checking that last is the final cell.
static std::vector<int> contents(const _LINKED_LIST *l) {
   // Each value must point into values_storage, because the index is a pointer difference. Tests
   // therefore give a cell its value before calling this. For an empty list final_cell stays null,
   // so last has to be null too.
   std::vector<int> out;
   const _LINKABLE *final_cell = nullptr;
   for (const _LINKABLE *c = get_first(l); c != nullptr; c = get_next(c)) {
      out.push_back(static_cast<int *>(get_value(c)) - values_storage);
      final_cell = c;
   }
   EXPECT_EQ(l->last, final_cell);
   return out;
}

class BufferedLists : public ::testing::Test {
 protected:
   // The fixture's lists are the buffer's only user, so this also releases cells that a test left
   // in a local list or in none.
   void TearDown() override { free_linked_list_with_buffer(lists); }
   // Must stay declared ahead of list0 and buffer, which are initialised from it in order of
   // declaration.
   _LINKED_LIST_WITH_BUFFER *lists = create_linked_list_with_buffer(3, sizeof(_LINKABLE), nullptr);
   _LINKED_LIST &list0 = lists->lists[0];
   _ARRAY_LIST *buffer = lists->array_list;

   // Appends cells holding values, in order.
   void fill(_LINKED_LIST *l, std::initializer_list<int> values) {
      for (int v : values) {
         _LINKABLE *c = get_linkable(buffer);
         c->value = value_of(v);
         put_linkable_bottom(c, l);
      }
   }
};

TEST_F(BufferedLists, NewArrayHoldsEmptyListsOnItsOwnBuffer) {
   EXPECT_EQ(lists->no_lists, 3);
   for (int i = 0; i < 3; i++) EXPECT_TRUE(contents(&lists->lists[i]).empty());
   EXPECT_EQ(buffer->no_users, 1);
   EXPECT_EQ(buffer->element_size, (int)sizeof(_LINKABLE));
   // The free list holds only cells that were given back, so it starts empty.
   EXPECT_EQ(buffer->free_list->first, nullptr);
}

TEST_F(BufferedLists, PushesGoOnTheFrontAndAppendsOnTheBack) {
   put_first(&list0, value_of(2), buffer);
   put_first(&list0, value_of(1), buffer);
   put_linkable_bottom(get_linkable(buffer), &list0);
   // Setting the value through last also shows that last already points at the appended cell.
   list0.last->value = value_of(3);
   EXPECT_EQ(contents(&list0), (std::vector<int>{1, 2, 3}));
}

TEST_F(BufferedLists, ReversedListAppendsAfterItsFormerFirst) {
   fill(&list0, {1, 2, 3});
   inverse_list_order(&list0);
   EXPECT_EQ(contents(&list0), (std::vector<int>{3, 2, 1}));
   // An append goes behind last, which must now be the cell of 1. Were it still the cell of 3, the
   // new cell would follow 3 directly, and 2 and 1 would be lost.
   put_linkable_bottom(get_linkable(buffer), &list0);
   list0.last->value = value_of(4);
   EXPECT_EQ(contents(&list0), (std::vector<int>{3, 2, 1, 4}));

   _LINKED_LIST empty = {nullptr, nullptr};
   inverse_list_order(&empty);
   EXPECT_TRUE(contents(&empty).empty());
}

TEST_F(BufferedLists, RemovalKeepsFirstAndLastRight) {
   static const struct {
      std::initializer_list<int> before;
      int removed;   // position, or -1 for a cell of another list
      std::vector<int> after;
   } cases[] = {
      {{1}, 0, {}},
      {{1, 2, 3}, 2, {1, 2}},
      {{1, 2, 3}, 0, {2, 3}},
      {{1, 2, 3}, 1, {1, 3}},
      {{1, 2, 3}, -1, {1, 2, 3}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.removed);
      _LINKED_LIST l = {nullptr, nullptr};
      fill(&l, c.before);
      // Stays in use for the case of -1, where removing a cell the list does not hold must change
      // nothing.
      _LINKABLE *cell = get_linkable(buffer);   // in no list
      if (c.removed >= 0) {
         cell = get_first(&l);
         for (int k = 0; k < c.removed; k++) cell = get_next(cell);
      }
      my_remove(&l, cell);
      EXPECT_EQ(contents(&l), c.after);
      if (c.after.empty()) {
         EXPECT_EQ(l.first, nullptr);
         EXPECT_EQ(l.last, nullptr);
      }
   }
}

TEST_F(BufferedLists, GivenBackCellIsHandedOutNextCleared) {
   put_first(&lists->lists[1], value_of(5), buffer);
   put_first(&lists->lists[1], value_of(6), buffer);
   // Pushing 5 and then 6 gives the order 6, 5, so the last cell is the one holding 5.
   _LINKABLE *holding_5 = lists->lists[1].last;

   remove_n_linkable(lists, value_of(9), 1);   // absent: nothing happens
   EXPECT_EQ(contents(&lists->lists[1]), (std::vector<int>{6, 5}));
   remove_n_linkable(lists, value_of(5), 1);
   EXPECT_EQ(contents(&lists->lists[1]), (std::vector<int>{6}));

   _LINKABLE *again = get_linkable_from_buffer(lists);
   // A given-back cell is preferred to a fresh one. It must come out cleared, or its old value
   // would show up in the next list that takes it.
   EXPECT_EQ(again, holding_5);
   EXPECT_EQ(again->next, nullptr);
   EXPECT_EQ(again->value, nullptr);
   EXPECT_NE(get_linkable_from_buffer(lists), holding_5);   // the free list is empty again
}

TEST_F(BufferedLists, RemoveLinkableTakesTheFirstCellOfThatValue) {
   fill(&list0, {4, 7, 4});
   // Saved before the removal, because 4 occurs twice and only the cell's address tells which of
   // the two went to the free list.
   _LINKABLE *first_4 = get_first(&list0);
   remove_linkable(&list0, value_of(4), buffer);
   EXPECT_EQ(contents(&list0), (std::vector<int>{7, 4}));
   EXPECT_EQ(buffer->free_list->first, first_4);
}

TEST_F(BufferedLists, PutNTopPushesOnTheChosenList) {
   _LINKABLE *c = get_linkable_from_buffer(lists);
   c->value = value_of(8);
   put_n_top(lists, c, 2);
   EXPECT_EQ(contents(&lists->lists[2]), (std::vector<int>{8}));
   EXPECT_TRUE(contents(&lists->lists[0]).empty());
}

// Doubly linked cells A <-> B <-> C in list 0.
TEST(BiLinkedList, UnlinkingMendsBothDirectionsAndReturnsTheFormerFreeHead) {
   _LINKED_LIST_WITH_BUFFER *lists = create_linked_list_with_buffer(1, 32, nullptr);
   _BI_LINKABLE *cell[3];
   for (auto &c : cell) c = reinterpret_cast<_BI_LINKABLE *>(get_linkable_from_buffer(lists));
   // The links are set by hand, and C's next is left alone. Since list 0 must end with a null
   // first, cells have to be handed out with null links.
   cell[0]->next = cell[1], cell[1]->next = cell[2];
   cell[1]->previous = cell[0], cell[2]->previous = cell[1];
   lists->lists[0].first = reinterpret_cast<_LINKABLE *>(cell[0]);

   // Null, as nothing had been given back before. Each later call returns the cell released just
   // before it.
   EXPECT_EQ(remove_bi_linkable(cell[1], lists), nullptr);
   EXPECT_EQ(cell[0]->next, cell[2]);
   EXPECT_EQ(cell[2]->previous, cell[0]);

   // Removing the head must also move the list's first on to C and clear C's link back.
   EXPECT_EQ(remove_bi_linkable(cell[0], lists), reinterpret_cast<_LINKABLE *>(cell[1]));
   EXPECT_EQ(lists->lists[0].first, reinterpret_cast<_LINKABLE *>(cell[2]));
   EXPECT_EQ(cell[2]->previous, nullptr);

   EXPECT_EQ(remove_bi_linkable(cell[2], lists), reinterpret_cast<_LINKABLE *>(cell[0]));
   EXPECT_EQ(lists->lists[0].first, nullptr);
   // The free list is a stack: the last given back comes out first.
   _LINKED_LIST *free_list = lists->array_list->free_list;
   // B was given back first and so lies at the bottom. From the top the free list now reads C, A,
   // B, the order in which the cells come out below.
   EXPECT_EQ(free_list->last, reinterpret_cast<_LINKABLE *>(cell[1]));
   EXPECT_EQ(get_linkable_from_buffer(lists), reinterpret_cast<_LINKABLE *>(cell[2]));
   EXPECT_EQ(get_linkable_from_buffer(lists), reinterpret_cast<_LINKABLE *>(cell[0]));
   EXPECT_EQ(get_linkable_from_buffer(lists), reinterpret_cast<_LINKABLE *>(cell[1]));
   EXPECT_EQ(free_list->first, nullptr);
   EXPECT_EQ(free_list->last, nullptr);
   free_linked_list_with_buffer(lists);
}

// The leak checker of the sanitizer build sees whether the buffer goes with
// its last user.
TEST(SharedBuffer, OutlivesTheFirstFreeAndGoesWithTheLast) {
   _LINKED_LIST_WITH_BUFFER *first = create_linked_list_with_buffer(2, 24, nullptr);
   _ARRAY_LIST *buffer = first->array_list;
   _LINKED_LIST_WITH_BUFFER *second = create_linked_list_with_buffer(4, 24, buffer);
   EXPECT_EQ(second->array_list, buffer);
   EXPECT_EQ(buffer->no_users, 2);

   // Leaves a cell in use in the first array, so that its release happens with a list that is not
   // empty.
   put_n_top(first, get_linkable_from_buffer(first), 0);
   free_linked_list_with_buffer(first);
   EXPECT_EQ(buffer->no_users, 1);
   // The buffer must go on serving cells after its creator is gone. They are dealt in turn to the
   // four lists.
   for (int k = 0; k < 50000; k++) put_n_top(second, get_linkable_from_buffer(second), k % 4);
   // These cells never got a value, so null matches one in list 3 and puts it on the free list.
   remove_n_linkable(second, nullptr, 3);
   EXPECT_NE(buffer->free_list->first, nullptr);
   // The count drops to zero here and the buffer goes too, so it must not be read afterwards.
   free_linked_list_with_buffer(second);
   free_linked_list_with_buffer(nullptr);   // does nothing
}

// Reachable from a global, so the leak checker does not report the array
// the stopped run still held.
_LINKED_LIST_WITH_BUFFER *held_at_the_stop;

TEST(SharedBuffer, SizeConflictStopsWithBothSizes) {
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] {
      // Set inside the child process, which has its own copy of the global, so the parent has
      // nothing to restore.
      run_directory = dir.path().c_str();
      open_files();
      held_at_the_stop = create_linked_list_with_buffer(2, 24, nullptr);
      // Asks for 32-byte cells on a buffer laid out for 24. The message names the requested size
      // first, then the buffer's.
      create_linked_list_with_buffer(2, 32, held_at_the_stop->array_list);
   });
   const std::string message =
       "*** error in create_linked_list_with_buffer: size conflict **********\n"
       " size = 32, buffer->size = 24\n"
       "exception error occured!! no.= 1\n";
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err, message);
   EXPECT_EQ(child.out, "job is finished\n");
   EXPECT_EQ(read_whole_file(dir.file("check")), message);
}

TEST(SharedBuffer, CellsTooSmallForTheLinksStop) {
   // A cell needs room for both next and value; with 8-byte pointers, 8 bytes hold only one of
   // them.
   const ChildResult child = run_in_child([] { create_linked_list_with_buffer(1, 8, nullptr); });
   EXPECT_EQ(child.status, 1);
}

// Cells and record allocated one by one; the leak checker confirms delete_all
// releases them all.
TEST(OwnCellList, PutValuePushesAndDeleteAllReleases) {
   // Zeroed memory is already an empty list. The record has to come from the heap, because
   // delete_all releases it along with the cells.
   _LINKED_LIST *l = static_cast<_LINKED_LIST *>(CALLOC(1, sizeof(_LINKED_LIST), "linked_list"));
   for (int v : {1, 2, 3}) put_value(l, value_of(v));
   EXPECT_EQ(contents(l), (std::vector<int>{3, 2, 1}));
   delete_all(l);
}

TEST(PoolCellList, PutLinkablePushesCellsFromThePool) {
   _BLOCKED_ARRAY_LIST *pool = create_blocked_array_list(sizeof(_LINKABLE));
   _LINKED_LIST l;
   // A local record starts with indeterminate pointers, so it must be initialised before the first
   // push.
   initialize_linked_list(&l);
   for (int v : {1, 2}) put_linkable(&l, value_of(v), pool);
   EXPECT_EQ(contents(&l), (std::vector<int>{2, 1}));
   // Only forgets the cells. They still belong to the pool and are released with it below.
   initialize_linked_list(&l);
   EXPECT_TRUE(contents(&l).empty());
   free_blocked_array_list(&pool);
}
