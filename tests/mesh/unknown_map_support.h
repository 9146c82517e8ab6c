// mesh/unknown_map_support.h
// Unknown maps written as lists of terms, and the fixture that returns their
// pools after each test.
#ifndef ZENDREL_TESTS_MESH_UNKNOWN_MAP_SUPPORT_H
#define ZENDREL_TESTS_MESH_UNKNOWN_MAP_SUPPORT_H

#include <gtest/gtest.h>

#include <initializer_list>

#include "mesh/potential.h"

struct Term {
   int    unknown;
   int    type;
   double coefficient;
};

inline _POTENTIAL *map_of(std::initializer_list<Term> terms) {
   _POTENTIAL *p = potential_allocate((int)terms.size());
   int         k = 0;
   for (const Term &t : terms) p->variables[k++] = {t.coefficient, t.unknown, t.type};
   return p;
}

class UnknownMaps : public ::testing::Test {
 protected:
   void TearDown() override { free_potentials(); }
};

#endif
