// material/material_constants.h
// The physical constants every material law is written in. The reluctivity
// of vacuum is kept as its own literal: it is the ceiling of the slope and
// reluctivity clamps of the B-H lookups, compared against exactly.
#ifndef ZENDREL_MATERIAL_MATERIAL_CONSTANTS_H
#define ZENDREL_MATERIAL_MATERIAL_CONSTANTS_H

constexpr double mu0 = 1.2566370614359173e-6;   // H/m
constexpr double eps0 = 8.854187817e-12;         // F/m
constexpr double nu0 = 795774.7154594767;        // 1/mu0, m/H

#endif
