// utility/count_alloc.cpp
// Reads an allocation log back and returns the peak of live bytes. The live
// blocks are kept in a list ordered by address; the list lives only for one
// call, while the running and peak byte counts carry over between calls.
#include <cstring>

#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

FILE *file_alloc_out = nullptr;

static Node *Head = nullptr;
static long  count = 0;
static long  max_count = 0;

void CreateList() { Head = nullptr; }

long NodeCmp(const Node *first, const Node *second) { return first->address - second->address; }

void FreeNode(Node *node) { std::free(node); }

int DuplicateNode(Node * /*kept*/, Node *dropped) {
   FreeNode(dropped);
   return 0;
}

int AddNodeAscend(const Node *node) {
   Node *copy = static_cast<Node *>(std::malloc(sizeof(Node)));
   if (copy == nullptr) return 0;
   *copy = *node;
   copy->next = nullptr;

   Node **link = &Head;
   while (*link != nullptr && NodeCmp(*link, copy) < 0) link = &(*link)->next;
   if (*link != nullptr && NodeCmp(*link, copy) == 0) {
      DuplicateNode(*link, copy);   // the address is listed already: the line changes nothing
      return 1;
   }

   copy->next = *link;
   *link = copy;
   count += copy->size;
   if (count > max_count) max_count = count;
   return 1;
}

int DeleteNode(const Node *node) {
   for (Node **link = &Head; *link != nullptr; link = &(*link)->next) {
      if (NodeCmp(*link, node) != 0) continue;
      Node *found = *link;
      *link = found->next;
      count -= found->size;
      FreeNode(found);
      return 1;
   }
   return 0;
}

static void free_list() {
   while (Head != nullptr) {
      Node *next = Head->next;
      FreeNode(Head);
      Head = next;
   }
}

static void add_logged_block(const char *text) {
   Node node = {0, 0, nullptr};
   if (sscanf(text, "%ld %ld", &node.address, &node.size) != 2) return;
   if (AddNodeAscend(&node)) return;
   // The list is outside the labelled funnel, so this stop is outside it too.
   error_message("Error adding node. aborting\n");
   std::exit(1);
}

static void free_logged_block(const char *text) {
   Node node = {0, 0, nullptr};
   if (sscanf(text, "%ld", &node.address) == 1) DeleteNode(&node);
}

long count_alloc() {
   if (file_alloc_out == nullptr) return 0;
   rewind(file_alloc_out);
   CreateList();
   char line[127];
   while (fgets(line, sizeof line, file_alloc_out) != nullptr) {
      const size_t length = strlen(line);
      if (length > 0) line[length - 1] = '\0';
      if (line[0] == 'A') add_logged_block(line + 1);
      else if (line[0] == 'F') free_logged_block(line + 1);
   }
   free_list();
   return max_count;
}
