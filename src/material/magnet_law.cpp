// material/magnet_law.cpp
// H(B) of a permanent magnet with a demagnetization curve. Along each axis
// of the region's frame on which the direction has a component, H follows
// the curve (through its secant about the remanence) or, for an
// irreversible magnet whose working point has gone down the curve, the
// recoil line through the remembered remanence; across the direction the
// material is linear with MU. Everything here reads the curve, the record
// and the region only, and writes the memory site of its own evaluation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "element/element_geometry.h"
#include "material/bh_curve.h"
#include "material/magnet_non_linear.h"
#include "material/magnetic_property.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "material/t_depend_magnet.h"
#include "material/temperature.h"
#include "model/mesh.h"
#include "utility/ZDLIO.h"
#include "utility/coordinate.h"
#include "utility/exit.h"

bool has_direction(const _MAGNETIZED_REGION *region) {
   const double *M = region->data.magnetization;
   const double  length = std::sqrt(M[0] * M[0] + M[1] * M[1] + M[2] * M[2]);
   return length > 0.0 && std::isfinite(length);
}

void set_magnetization_direction(MagnetNonlinear *magnet, _MAGNETIZED_REGION *region) {
   double      *M = region->data.magnetization;
   const double length = std::sqrt(M[0] * M[0] + M[1] * M[1] + M[2] * M[2]);
   const double Br = magnet->curve->B[magnet->curve->n - 1];
   for (int c = 0; c < 3; c++) {
      magnet->direction[c] = M[c] / length;
      M[c] = magnet->direction[c] * Br;
   }
}

namespace {

// What both magnet laws keep in their parameter records.
struct _MAGNET_VIEW {
   const _MAGNETIZED_REGION *region;
   int                       TYPE;
   const double             *direction;
   double                    MU;
};

// What one evaluation knows before it picks a law. A magnet whose curve
// follows its temperature answers from the blend of the two curves that
// bracket the element's temperature, with weight w on the upper one; a
// plain magnet is its own bracket with w = 0.
struct _MAGNET_POINT {
   _MAGNET_VIEW            magnet;
   const B_H_CURVE_MAGNET *lo, *hi;
   double                  w;
   bool                    follows_temperature;
   const _COORDINATE      *frame;
   double                  position[3];   // global, for a cylindrical frame
   double                  nu;            // 1/MU, across the direction
   double                  M[3], M_length;   // the remanence along the direction
   double                  M0[3];   // the magnetization the load takes away again
   double                  Bl[3];         // B in the region's frame
   double                  B_par;         // along the direction
   double                  B_M;           // along M
   double                  s;             // the curve's slope dH/dB at B_par
   double                  H_c;           // H on the curve at B_par
   double                  k;             // secant: k (B_par - |M|) = H_c
   double                  recoil_slope;  // dB/dH of the recoil lines
   double                  energy;        // the curve's co-energy at B_par
};

// The law of one evaluation: H_j = factor (Bl_j - K_j) along the direction.
struct _MAGNET_LAW {
   double K[3];
   double factor, slope;
};

// One curve at B_par: its segment's slope, H on it and the co-energy.
struct _CURVE_AT {
   double s, H, energy, B1;
};

}  // namespace

static double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// (1 - w) a + w b, and a itself at w = 0, bit for bit.
static double blend(double a, double b, double w) { return w == 0.0 ? a : (1.0 - w) * a + w * b; }

static _CURVE_AT curve_at(const B_H_CURVE_MAGNET *c, double B_par) {
   const double *cH = c->H, *cB = c->B;
   const int     v = get_pointer_in_B_H_curve(c->n, cB, B_par);
   _CURVE_AT     a;
   a.s = (cH[v] - cH[v - 1]) / (cB[v] - cB[v - 1]);
   a.H = cH[v - 1] + (B_par - cB[v - 1]) * a.s;
   a.energy = c->energy[v - 1] + 0.5 * (cB[v - 1] + B_par) * (a.H - cH[v - 1]);
   a.B1 = cB[1];
   return a;
}

// A point below the curve's second point is no error: its line is written
// whole, from whichever thread.
static void note_below_curve(const char *format, int number, double B_par, bool with_number) {
   FILE *check = ZDLIO::checkfout_;
   if (check == nullptr) return;
   if (with_number) fprintf(check, format, number, B_par);
   else fprintf(check, format, B_par);
}

// The record and the bracketing curves of the element's magnet.
static void magnet_of(const _V_ELEMENT *element, _MAGNET_POINT *p) {
   const _MagneticProperty *property = element->material->magnetic_property;
   if (property->type == MAGNETIC_MAGNET_NONLINEAR) {
      const MagnetNonlinear *m = static_cast<const MagnetNonlinear *>(property->parameter);
      p->magnet = {m->region, m->TYPE, m->direction, m->MU};
      p->lo = p->hi = m->curve;
      p->w = 0.0;
      p->follows_temperature = false;
      return;
   }
   const _TemperatureDepend_MagnetNonlinear *m =
       static_cast<const _TemperatureDepend_MagnetNonlinear *>(property->parameter);
   p->magnet = {m->region, m->TYPE, m->direction, m->MU};
   const _Temperature_Dependent_MagnetNonlinear_B_H_curves *set = m->curve;
   const double t = get_temperature_in_v_element(element);
   // A temperature equal to a curve's lies in the bracket starting there.
   const int k = get_pointer_in_B_H_curve(set->no_curves, set->T, t);
   p->lo = &set->curves[k - 1];
   p->hi = &set->curves[k];
   p->w = (t - set->T[k - 1]) / (set->T[k] - set->T[k - 1]);
   p->follows_temperature = true;
}

B_H_CURVE_MAGNET magnet_curve_at_temperature(const _V_ELEMENT *element, std::vector<double> *H,
                                             std::vector<double> *B) {
   _MAGNET_POINT p;
   magnet_of(element, &p);
   if (p.w == 0.0) return *p.lo;
   const B_H_CURVE_MAGNET *lo = p.lo, *hi = p.hi;
   const double Br = blend(lo->B[lo->n - 1], hi->B[hi->n - 1], p.w);
   B->clear();
   for (const B_H_CURVE_MAGNET *c : {lo, hi})
      for (int v = 0; v < c->n; v++)
         if (c->B[v] < Br) B->push_back(c->B[v]);
   B->push_back(Br);
   std::sort(B->begin(), B->end());
   B->erase(std::unique(B->begin(), B->end()), B->end());
   H->clear();
   for (double b : *B) H->push_back(blend(curve_at(lo, b).H, curve_at(hi, b).H, p.w));
   B_H_CURVE_MAGNET blended = *lo;
   blended.n = (int)B->size();
   blended.H = H->data();
   blended.B = B->data();
   blended.energy = nullptr;
   blended.recoil_slope = blend(lo->recoil_slope, hi->recoil_slope, p.w);
   return blended;
}

static _MAGNET_POINT magnet_point(const double *B, const _V_ELEMENT *element, double x, double y,
                                  double z, bool from_newton) {
   _MAGNET_POINT p;
   magnet_of(element, &p);
   p.nu = 1.0 / p.magnet.MU;
   get_magnetization(element, p.magnet.region, p.M0, &p.frame);
   // A magnet whose curves follow its temperature has the remanence of that
   // temperature; its load keeps the region's vector, whatever its length,
   // and so does the term that balances it.
   if (p.follows_temperature) get_magnetization_at_a_temp(element, p.magnet.region, p.M);
   else for (int c = 0; c < 3; c++) p.M[c] = p.M0[c];
   p.M_length = std::sqrt(dot(p.M, p.M));
   p.position[0] = p.position[1] = p.position[2] = 0.0;
   if (p.frame != nullptr && p.frame->TYPE == COORDINATE_CYLINDRICAL) {
      V_ELEMENT_SHAPE_FUNCTION scratch;
      global_position_in_v_element_struct(element, x, y, z, p.position, &scratch);
   }
   local_vector(p.frame, B, p.Bl, p.position);
   p.B_par = dot(p.magnet.direction, p.Bl);
   p.B_M = p.M_length > 0.0 ? dot(p.Bl, p.M) / p.M_length : 0.0;
   const _CURVE_AT lo = curve_at(p.lo, p.B_par);
   const _CURVE_AT hi = p.w == 0.0 ? lo : curve_at(p.hi, p.B_par);
   p.s = blend(lo.s, hi.s, p.w);
   p.H_c = blend(lo.H, hi.H, p.w);
   p.energy = blend(lo.energy, hi.energy, p.w);
   p.recoil_slope = blend(p.lo->recoil_slope, p.hi->recoil_slope, p.w);
   if (p.B_par < blend(lo.B1, hi.B1, p.w)) {
      if (from_newton) note_below_curve("b[%d]=%lf\n", element->number, p.B_par, true);
      else note_below_curve("b=%lf\n", 0, p.B_par, false);
   }
   // The secant about the remanence reproduces the curve's H everywhere,
   // below its second point too: taking the segment slope there instead
   // would make H jump at that point, and the iteration could land on a
   // magnet reversed by a field it never met. At the remanence point the
   // secant is 0/0; its limit is the segment slope.
   p.k = p.B_par == p.M_length ? p.s : p.H_c / (p.B_par - p.M_length);
   return p;
}

static bool along(const _MAGNET_POINT &p, int j) { return p.magnet.direction[j] != 0.0; }

static _MAGNET_LAW curve_law(const _MAGNET_POINT &p) {
   return {{p.M[0], p.M[1], p.M[2]}, p.k, p.s};
}

static _MAGNET_LAW recoil_law(const _MAGNET_POINT &p, double dBr) {
   const double *d = p.magnet.direction, Br_now = p.M_length - dBr, c = p.recoil_slope;
   return {{d[0] * Br_now, d[1] * Br_now, d[2] * Br_now}, 1.0 / c, 1.0 / c};
}

// The curve while B_par lies below both the last renewed B and the knee.
static _MAGNET_LAW irreversible_law(const _MAGNET_POINT &p, const _MAGNET_MEMORY &memory,
                                    double bmax) {
   if (memory.B > p.B_par && bmax > p.B_par) return curve_law(p);
   return recoil_law(p, memory.dBr);
}

// H along the direction's axes from the law, nu B across them.
static void local_H(const _MAGNET_POINT &p, const _MAGNET_LAW &law, double *H) {
   for (int j = 0; j < 3; j++)
      H[j] = along(p, j) ? law.factor * (p.Bl[j] - law.K[j]) : p.nu * p.Bl[j];
}

// The working point becomes the site's: a B_par below the knee moves the
// knee down and the recoil line through the point.
static void renew(const _MAGNET_POINT &p, double H_d, _MAGNET_MEMORY *memory, double *bmax) {
   memory->B = p.B_par;
   memory->H = H_d;
   if (*bmax > p.B_par) {
      *bmax = p.B_par;
      memory->dBr = p.M_length - (p.B_par - p.recoil_slope * H_d);
   }
}

static bool renews(const _MAGNET_POINT &p) { return memories.renewal != 0 && p.B_M != 0.0; }

static bool irreversible(const _MAGNET_POINT &p) { return p.magnet.TYPE == 1; }

void Magnet_nonlinear_H_and_dHdB(const double *B, const _V_ELEMENT *element, double x, double y,
                                 double z, double *H, double (*dHdB)[3]) {
   const _MAGNET_POINT p = magnet_point(B, element, x, y, z, true);
   _MAGNET_LAW         law = curve_law(p);
   if (irreversible(p)) {
      _MAGNET_MEMORY *memory = nullptr;
      double         *bmax = nullptr;
      magnet_memory_site(element, x, y, z, &memory, &bmax);
      if (renews(p)) {
         double H_renewed[3];
         local_H(p, curve_law(p), H_renewed);
         renew(p, dot(H_renewed, p.magnet.direction), memory, bmax);
      }
      law = irreversible_law(p, *memory, *bmax);
   }
   double H_local[3], D[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
   local_H(p, law, H_local);
   for (int j = 0; j < 3; j++) {
      if (along(p, j)) H_local[j] += p.nu * p.M0[j];
      D[j][j] = along(p, j) ? law.slope : p.nu;
   }
   global_vector(p.frame, H_local, H, p.position);
   global_matrix(p.frame, D, dHdB, p.position);
}

void Magnet_nonlinear_H_and_energy(const double *B, const _V_ELEMENT *element, double x,
                                   double y, double z, double *H, double *energy, double *) {
   const _MAGNET_POINT p = magnet_point(B, element, x, y, z, false);
   *energy = p.energy;
   _MAGNET_LAW     law = curve_law(p);
   _MAGNET_MEMORY *memory = nullptr;
   double         *bmax = nullptr;
   if (irreversible(p)) {
      magnet_memory_site(element, x, y, z, &memory, &bmax);
      law = irreversible_law(p, *memory, *bmax);
   }
   double H_local[3];
   local_H(p, law, H_local);
   if (memory != nullptr && renews(p)) renew(p, dot(H_local, p.magnet.direction), memory, bmax);
   global_vector(p.frame, H_local, H, p.position);
}
