// utility/allocate.h
// Labelled memory requests. Every block the system holds comes from these
// wrappers; a request that cannot be met stops the run with the label and the
// byte count, so no caller ever tests for failure (the IF_ forms excepted).
// The wrappers also track the used region: the span from the first block of
// the run to the highest block end seen, a rough measure of touched memory.
#ifndef ZENDREL_UTILITY_ALLOCATE_H
#define ZENDREL_UTILITY_ALLOCATE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int    *int_allocate(unsigned long n, const char *label);
double *real_allocate(unsigned long n, const char *label);
double *double_allocate(unsigned long n, const char *label);
void   *CALLOC(unsigned long n, unsigned long size, const char *label);
void   *IF_CALLOC(unsigned long n, unsigned long size, const char *label);  // null on failure
void   *REALLOC(void *p, unsigned long size, const char *label);
void   *IF_REALLOC(void *p, unsigned long size, const char *label);         // null on failure

// Frees *p when it is not null and nulls the caller's pointer.
template <typename T>
inline void FREE(T **p, const char * /*label*/) {
   if (*p == nullptr) return;
   std::free(const_cast<void *>(static_cast<const void *>(*p)));
   *p = nullptr;
}

// Freed memory stays with the process for the next requests instead of
// going back to the kernel: a fresh page costs a fault and a clearing by
// the kernel (on a virtual machine often the host's too), many times the
// cost of the library clearing a page it already holds. All threads share
// one heap, so a block a team thread frees serves the next request of any.
// Called once at the start of a run, before any thread starts; the process
// then holds its largest heap until it ends, or until give_back_free_memory.
// Does nothing where the allocator is not the C library's own.
void keep_freed_memory();

// The 2 MiB pages wholly inside a block go back to the system while the
// block stays the caller's: they read as zeros when next touched, which
// maps them anew; the bytes at both ends keep their values. For a large
// array whose contents no longer serve but whose place is kept. Whole huge
// pages only, so the heap's huge pages are not split.
void give_back_pages(void *block, unsigned long bytes);

// The heap's free pages go back to the system (the heap keeps them
// otherwise, see keep_freed_memory): between the phases of a run, so that
// a phase's peak is its own arrays' and not the blocks that earlier phases
// left free in other places. A few faults for the next phase, once a phase.
// Does nothing where the allocator is not the C library's own.
void give_back_free_memory();

// Used region, in bytes, from the first zero-filled block to the highest end.
long      used_region_bytes();
uintptr_t maximum_used_address();
void      print_used_region(FILE *stream);

// Test hook: after n more labelled requests succeed, the next one fails as if
// the C library had returned null. A negative n switches the hook off.
void fail_allocation_after(long n);

// Peak live bytes read back from an allocation log of "A address size" and
// "F address" lines; 0 when no log is open.
struct Node {
   long  address;
   long  size;   // bytes
   Node *next;
};
extern FILE *file_alloc_out;
long count_alloc();
void CreateList();
int  AddNodeAscend(const Node *node);
int  DeleteNode(const Node *node);
long NodeCmp(const Node *first, const Node *second);
void FreeNode(Node *node);
int  DuplicateNode(Node *kept, Node *dropped);

#endif
