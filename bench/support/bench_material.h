// bench/support/bench_material.h
// The one linear material of the matrix benchmarks: mu_r 1000 and, when
// conducting, 5.8e7 S/m (copper's conductivity in iron's permeability, so
// both h and c carry weight).
#ifndef ZENDREL_BENCH_BENCH_MATERIAL_H
#define ZENDREL_BENCH_BENCH_MATERIAL_H

#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"

struct BENCH_MATERIAL {
   _LinearProperty   mu{0, 0, 1, {}}, sigma{0, 0, 1, {}};
   _MagneticProperty magnetic{};
   _MAT_PROPERTY     record{};
};

static inline void make_bench_material(bool conducting, BENCH_MATERIAL *m) {
   m->mu.value.real = 1000 * mu0;
   m->sigma.value.real = 5.8e7;
   m->magnetic.type = MAGNETIC_LINEAR;
   m->magnetic.parameter = &m->mu;
   m->record.id = 1;
   m->record.magnetic_property = &m->magnetic;
   if (conducting) {
      m->record.sigma = &m->sigma;
      m->record.flags = MAT_CONDUCTOR;
   }
}

#endif
