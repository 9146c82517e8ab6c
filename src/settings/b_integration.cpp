// settings/b_integration.cpp
// The model symmetry and the B-integration points, empty until their cards
// are read.
#include "settings/b_integration.h"

SYMMETRY              symmetry = {0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
_B_INTEGRATION_POINTS B_integration_points = {0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, 0};

SYMMETRY mirror_symmetry(int xsym, int ysym, int zsym) {
   SYMMETRY s = {};
   s.XSYM = xsym;
   s.YSYM = ysym;
   s.ZSYM = zsym;
   return s;
}

int int_included(int n, const int *list, int key) {
   for (int k = 0; k < n; k++)
      if (list[k] == key) return 1;
   return 0;
}
