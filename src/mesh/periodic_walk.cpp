// mesh/periodic_walk.cpp
// Paths along periodic links are a few steps long (a link per condition,
// at most three conditions), so the entered entities are kept in plain
// lists and searched linearly.
#include "mesh/periodic_walk.h"

#include <algorithm>

#include "utility/exit.h"

static bool holds(const std::vector<const void *> &list, const void *entity) {
   return std::find(list.begin(), list.end(), entity) != list.end();
}

bool enter_periodic_walk(_PERIODIC_WALK *walk, const void *entity, int node_number) {
   if (holds(walk->path, entity)) {
      error_message("**** periodic links of node %d form a cycle. Job stops. ****\n", node_number);
      EXIT(1);
   }
   if (holds(walk->finished, entity)) return false;
   walk->path.push_back(entity);
   return true;
}

void leave_periodic_walk(_PERIODIC_WALK *walk) {
   walk->finished.push_back(walk->path.back());
   walk->path.pop_back();
}
