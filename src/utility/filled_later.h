// utility/filled_later.h
// An allocator for vectors whose elements are all written right after they
// are sized, on a team: sizing leaves them unwritten, so the first touch of
// their pages (and the kernel's clearing of fresh ones) falls to the
// threads that fill them instead of the thread that sizes them.
#ifndef ZENDREL_UTILITY_FILLED_LATER_H
#define ZENDREL_UTILITY_FILLED_LATER_H

#include <memory>
#include <utility>
#include <vector>

template <typename T>
struct _FILLED_LATER : std::allocator<T> {
   template <typename U>
   struct rebind {
      using other = _FILLED_LATER<U>;
   };
   template <typename U>
   void construct(U *p) noexcept {
      ::new (static_cast<void *>(p)) U;
   }
   template <typename U, typename... ARGS>
   void construct(U *p, ARGS &&...args) {
      ::new (static_cast<void *>(p)) U(std::forward<ARGS>(args)...);
   }
};

template <typename T>
using _FILLED_LATER_VECTOR = std::vector<T, _FILLED_LATER<T>>;

typedef _FILLED_LATER_VECTOR<double> _FILLED_LATER_DOUBLES;

#endif
