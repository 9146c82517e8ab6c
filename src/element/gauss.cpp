// element/gauss.cpp
// The Gauss-Legendre line rules, the seven point tables of a rule set, the
// global set and its slots. Tables are built once and never changed; the
// element kinds read them through the slots, so set_gauss switches the
// integration order of every kind at once. Runs outside parallel regions.
#include "element/gauss.h"

#include <cstdlib>

#include "utility/allocate.h"

// The n-point Gauss-Legendre rules, to full double precision.
static const double x1[] = {0.0};
// The weights of a rule pair up with its abscissas by index and add up to 2, the length of [-1,
// 1]. Both arrays are symmetric about the middle, so odd powers of x integrate to zero. An n-point
// rule is exact for polynomials up to degree 2n - 1.
static const double w1[] = {2.0};
// The two abscissas are -1/sqrt 3 and 1/sqrt 3. With weights 1 they give 1/3 + 1/3 = 2/3 for x^2,
// its exact integral over [-1, 1].
static const double x2[] = {-0.57735026918962576451, 0.57735026918962576451};
static const double w2[] = {1.0, 1.0};
static const double x3[] = {-0.77459666924148337704, 0.0, 0.77459666924148337704};
// These are 5/9, 8/9 and 5/9, which belong to the abscissas -sqrt(3/5), 0 and sqrt(3/5) in that
// order.
static const double w3[] = {0.55555555555555555556, 0.88888888888888888889, 0.55555555555555555556};
static const double x4[] = {
   -0.86113631159405257522, -0.3399810435848562648, 0.3399810435848562648, 0.86113631159405257522,
};
static const double w4[] = {
   0.34785484513745385737, 0.65214515486254614263, 0.65214515486254614263, 0.34785484513745385737,
};
static const double x5[] = {
   -0.9061798459386639928, -0.53846931010568309104, 0.0, 0.53846931010568309104,
   0.9061798459386639928,
};
static const double w5[] = {
   0.23692688505618908751, 0.47862867049936646804, 0.56888888888888888889, 0.47862867049936646804,
   0.23692688505618908751,
};
static const double x6[] = {
   -0.93246951420315202781, -0.66120938646626451366, -0.23861918608319690863,
   0.23861918608319690863, 0.66120938646626451366, 0.93246951420315202781,
};
static const double w6[] = {
   0.17132449237917034504, 0.36076157304813860757, 0.46791393457269104739, 0.46791393457269104739,
   0.36076157304813860757, 0.17132449237917034504,
};
static const double x7[] = {
   -0.94910791234275852453, -0.74153118559939443986, -0.40584515137739716691, 0.0,
   0.40584515137739716691, 0.74153118559939443986, 0.94910791234275852453,
};
static const double w7[] = {
   0.12948496616886969327, 0.2797053914892766679, 0.38183005050511894495, 0.41795918367346938776,
   0.38183005050511894495, 0.2797053914892766679, 0.12948496616886969327,
};
static const double x8[] = {
   -0.96028985649753623168, -0.79666647741362673959, -0.52553240991632898582,
   -0.18343464249564980494, 0.18343464249564980494, 0.52553240991632898582,
   0.79666647741362673959, 0.96028985649753623168,
};
static const double w8[] = {
   0.10122853629037625915, 0.22238103445337447054, 0.31370664587788728734, 0.36268378337836198297,
   0.36268378337836198297, 0.31370664587788728734, 0.22238103445337447054, 0.10122853629037625915,
};
static const double x9[] = {
   -0.96816023950762608984, -0.8360311073266357943, -0.61337143270059039731,
   -0.32425342340380892904, 0.0, 0.32425342340380892904, 0.61337143270059039731,
   0.8360311073266357943, 0.96816023950762608984,
};
static const double w9[] = {
   0.081274388361574411972, 0.18064816069485740406, 0.26061069640293546232,
   0.31234707704000284007, 0.33023935500125976316, 0.31234707704000284007, 0.26061069640293546232,
   0.18064816069485740406, 0.081274388361574411972,
};
static const double x10[] = {
   -0.97390652851717172008, -0.86506336668898451073, -0.67940956829902440623,
   -0.4333953941292471908, -0.14887433898163121088, 0.14887433898163121088, 0.4333953941292471908,
   0.67940956829902440623, 0.86506336668898451073, 0.97390652851717172008,
};
static const double w10[] = {
   0.066671344308688137594, 0.14945134915058059315, 0.219086362515982044, 0.26926671930999635509,
   0.29552422471475287017, 0.29552422471475287017, 0.26926671930999635509, 0.219086362515982044,
   0.14945134915058059315, 0.066671344308688137594,
};
static const double x11[] = {
   -0.9782286581460569928, -0.88706259976809529908, -0.73015200557404932409,
   -0.51909612920681181593, -0.26954315595234497233, 0.0, 0.26954315595234497233,
   0.51909612920681181593, 0.73015200557404932409, 0.88706259976809529908, 0.9782286581460569928,
};
static const double w11[] = {
   0.055668567116173666483, 0.12558036946490462463, 0.18629021092773425143,
   0.23319376459199047992, 0.26280454451024666218, 0.27292508677790063071, 0.26280454451024666218,
   0.23319376459199047992, 0.18629021092773425143, 0.12558036946490462463,
   0.055668567116173666483,
};
static const double x12[] = {
   -0.98156063424671925069, -0.90411725637047485668, -0.76990267419430468704,
   -0.5873179542866174473, -0.36783149899818019375, -0.12523340851146891547,
   0.12523340851146891547, 0.36783149899818019375, 0.5873179542866174473, 0.76990267419430468704,
   0.90411725637047485668, 0.98156063424671925069,
};
static const double w12[] = {
   0.047175336386511827195, 0.10693932599531843096, 0.16007832854334622633,
   0.20316742672306592175, 0.23349253653835480876, 0.249147045813402785, 0.249147045813402785,
   0.23349253653835480876, 0.20316742672306592175, 0.16007832854334622633, 0.10693932599531843096,
   0.047175336386511827195,
};

// The count in a row must equal the length of both its arrays, since the loops over a rule run to
// n without another check. A further rule needs a new row here, the array size in the header and
// MAX_GAUSS_POINTS_1D raised together.
const _GAUSS_LINE_RULE int1d[12] = {
   {1, x1, w1},   {2, x2, w2},   {3, x3, w3},   {4, x4, w4},
   {5, x5, w5},   {6, x6, w6},   {7, x7, w7},   {8, x8, w8},
   {9, x9, w9},   {10, x10, w10}, {11, x11, w11}, {12, x12, w12},
};

// Set by create_global_gauss and reset by free_gauss when that same set is freed. Calling
// set_gauss with another set changes the slots but not this pointer.
GAUSS   *global_gauss = nullptr;
// Null until make_slots has run, which it uses as its test for whether the slots exist.
GAUSSN **gauss_pointer = nullptr;
// Addresses of single slots inside gauss_pointer, filled by make_slots. One dereference gives the
// slot's current table, so a holder of the address follows each set_gauss without being told.
GAUSSN **G1, **G2, **G3, **G_TRI, **G_PRISM, **G_TETRA, **G_PYRAMID;

// Indices into gauss_pointer. NO_SLOTS comes last so that it equals the number of slots, here 7; a
// new shape goes before it and also needs a line in make_slots and in set_gauss.
enum { SLOT_LINE, SLOT_QUAD, SLOT_HEXA, SLOT_TRIANGLE, SLOT_PRISM, SLOT_TETRA, SLOT_PYRAMID,
       NO_SLOTS };

// Maps a point count to its row, for example n = 3 to int1d[2]. The null result for other counts
// is what the table builders and the integrators test before they touch a rule.
const _GAUSS_LINE_RULE *gauss_line_rule(int n) {
   return (n >= 1 && n <= MAX_GAUSS_POINTS_1D) ? &int1d[n - 1] : nullptr;
}

// A table of zero points and weights; a count of 0 gives null arrays.
static GAUSSN *new_table(int dimension, int no_points) {
   // The table owns its coordinate arrays, the array of pointers to them and its weights;
   // free_gaussN releases them again.
   GAUSSN *table = static_cast<GAUSSN *>(CALLOC(1, sizeof(GAUSSN), "gauss"));
   table->dimension = dimension;
   table->no_points = no_points;
   table->p = static_cast<double **>(CALLOC(dimension, sizeof(double *), "gauss->p"));
   for (int d = 0; d < dimension; d++) table->p[d] = real_allocate(no_points, "gauss->p[i]");
   table->w = real_allocate(no_points, "gauss->w");
   return table;
}

// Releases one table and accepts null. The argument is a copy of the caller's pointer, so the
// caller must drop its own copy, and any slot that still holds this address must be given another
// table before it is read.
void free_gaussN(GAUSSN *table) {
   if (table == nullptr) return;
   // The coordinate arrays go first, while table->p and table->dimension can still be read.
   for (int d = 0; d < table->dimension; d++) FREE(&table->p[d], "gauss->p[i]");
   FREE(&table->p, "gauss->p");
   FREE(&table->w, "gauss->w");
   FREE(&table, "gauss");
}

GAUSSN *create_1d_gauss(int n) {
   const _GAUSS_LINE_RULE *line = gauss_line_rule(n);
   // The count follows n even when no such rule exists: n = 13 gives 13 points of zero weight,
   // while n = 0 or n = -2 gives a table without points.
   GAUSSN *table = new_table(1, n > 0 ? n : 0);
   // The null test stands in the loop condition, so for an unknown order the body never runs and
   // the table keeps its zeros.
   for (int i = 0; line != nullptr && i < n; i++) {
      table->p[0][i] = line->x[i];
      table->w[i] = line->w[i];
   }
   return table;
}

// The first coordinate varies fastest.
GAUSSN *create_2d_gauss(int n) {
   const _GAUSS_LINE_RULE *line = gauss_line_rule(n);
   GAUSSN *table = new_table(2, n > 0 ? n * n : 0);
   for (int i = 0; line != nullptr && i < n; i++)
      for (int j = 0; j < n; j++) {
         // With n = 2, the step i = 1, j = 0 fills k = 2 with the point (-0.577, 0.577) and the
         // weight 1 * 1. The weights add up to 4, the area of the square.
         const int k = i * n + j;
         table->p[0][k] = line->x[j];
         table->p[1][k] = line->x[i];
         table->w[k] = line->w[j] * line->w[i];
      }
   return table;
}

// x fastest, then y, then z.
GAUSSN *create_3d_gauss(int n) {
   const _GAUSS_LINE_RULE *line = gauss_line_rule(n);
   GAUSSN *table = new_table(3, n > 0 ? n * n * n : 0);
   for (int i = 0; line != nullptr && i < n; i++)
      for (int j = 0; j < n; j++)
         for (int l = 0; l < n; l++) {
            // With n = 3, the step i = 1, j = 2, l = 0 gives k = (1 * 3 + 2) * 3 + 0 = 15. The
            // weights add up to 8, the volume of the cube.
            const int k = (i * n + j) * n + l;
            table->p[0][k] = line->x[l];
            table->p[1][k] = line->x[j];
            table->p[2][k] = line->x[i];
            table->w[k] = line->w[l] * line->w[j] * line->w[i];
         }
   return table;
}

// Symmetric triangle rules: the published weights times the area 1/2.
struct _TRIANGLE_POINT {
   double s, t, w;
};

// Writes the three points that share one weight under the symmetry of the triangle: two of the
// area coordinates are a and the third is 1 - 2a. For a = 1/6 they are (1/6, 1/6), (2/3, 1/6) and
// (1/6, 2/3). The caller provides room for three entries at p.
static int fill_triangle_orbit3(_TRIANGLE_POINT *p, double a, double w) {
   p[0] = {a, a, w};
   p[1] = {1 - 2 * a, a, w};
   p[2] = {a, 1 - 2 * a, w};
   return 3;
}

// The points of a known rule into p (room for 12); false for other rules.
static bool triangle_rule_points(int rule, _TRIANGLE_POINT *p) {
   // The absolute value of a rule is its number of points, and create_tri_gauss sizes its table by
   // that. The sign tells apart two rules of the same size, 3 with interior points and -3 with
   // points on the edges. The weights of every rule add up to 1/2.
   switch (rule) {
   case 1: p[0] = {1.0 / 3, 1.0 / 3, 0.5}; return true;
   case 3: fill_triangle_orbit3(p, 1.0 / 6, 1.0 / 6); return true;
   case -3:   // the edge midpoints
      p[0] = {0.5, 0.5, 1.0 / 6};
      p[1] = {0.0, 0.5, 1.0 / 6};
      p[2] = {0.5, 0.0, 1.0 / 6};
      return true;
   case 4:
      // The centroid has a negative weight here: -27/96 + 3 * 25/96 = 48/96 = 1/2. An integrand
      // that is positive everywhere can therefore still have negative terms in its sum.
      p[0] = {1.0 / 3, 1.0 / 3, -27.0 / 96};
      fill_triangle_orbit3(p + 1, 0.2, 25.0 / 96);
      return true;
   case 6:
      // Two orbits of three points make the six: 3 * (0.11169 + 0.05498) = 0.5.
      fill_triangle_orbit3(p, 0.445948490915965, 0.111690794839005);
      fill_triangle_orbit3(p + 3, 0.091576213509771, 0.054975871827661);
      return true;
   case 7:
      // The centroid stands first, so the two orbits start at entries 1 and 4.
      p[0] = {1.0 / 3, 1.0 / 3, 0.1125};
      fill_triangle_orbit3(p + 1, 0.47014206410511505, 0.06619707639425308);
      fill_triangle_orbit3(p + 4, 0.10128650732345634, 0.0629695902724136);
      return true;
   case 12: {
      fill_triangle_orbit3(p, 0.063089014491502, 0.025422453185103);
      fill_triangle_orbit3(p + 3, 0.24928674517091, 0.058393137863189);
      // The three area coordinates e, f and g differ and add up to 1. Their six ordered pairs, all
      // with weight w, form the last orbit, entries 6 to 11.
      const double e = 0.310352451033785, f = 0.053145049844816, g = 0.636502499121399;
      const double w = 0.041425537809187;
      p[6] = {e, f, w}, p[7] = {f, e, w}, p[8] = {g, e, w};
      p[9] = {g, f, w}, p[10] = {e, g, w}, p[11] = {f, g, w};
      return true;
   }
   default: return false;
   }
}

GAUSSN *create_tri_gauss(int rule) {
   // The table is sized before the rule is looked up, so an unknown rule such as 5 still gives
   // five points at the origin with zero weight.
   const int no_points = std::abs(rule);
   GAUSSN *table = new_table(2, no_points);
   _TRIANGLE_POINT points[12];
   // The local array is not initialised. An unknown rule has to leave here, before the copy loop
   // would read it.
   if (!triangle_rule_points(rule, points)) return table;
   for (int k = 0; k < no_points; k++) {
      table->p[0][k] = points[k].s;
      table->p[1][k] = points[k].t;
      table->w[k] = points[k].w;
   }
   return table;
}

// Line point outer, triangle point inner.
GAUSSN *create_prism_gauss(int n, int triangle_rule) {
   const _GAUSS_LINE_RULE *line = gauss_line_rule(n);
   // A temporary triangle table, used for its points and freed below. An unknown triangle rule
   // passes its zero weights on to the products.
   GAUSSN *triangle = create_tri_gauss(triangle_rule);
   const int no_triangle = triangle->no_points;
   GAUSSN *table = new_table(3, n > 0 ? no_triangle * n : 0);
   for (int i = 0; line != nullptr && i < n; i++)
      for (int m = 0; m < no_triangle; m++) {
         // With a triangle rule of 3 points and n = 2, the step i = 1, m = 2 gives k = 5. The
         // weights then add up to 1/2 * 2 = 1, the volume of a prism of height 2.
         const int k = i * no_triangle + m;
         table->p[0][k] = triangle->p[0][m];
         table->p[1][k] = triangle->p[1][m];
         table->p[2][k] = line->x[i];
         table->w[k] = triangle->w[m] * line->w[i];
      }
   // The values have been copied into the prism's own arrays, so the result does not refer to the
   // triangle table any more.
   free_gaussN(triangle);
   return table;
}

GAUSSN *create_tetra_gauss(int rule) {
   // For the known rules 1, 4 and 5 the rule number is also the point count. Another positive
   // number gives that many zero points, and zero or a negative number gives none.
   GAUSSN *table = new_table(3, rule > 0 ? rule : 0);
   // Captures the table pointer by value and writes one point with its weight. The index k must
   // stay below the rule number, as the table has just that many entries.
   const auto put = [table](int k, double u, double v, double w, double weight) {
      table->p[0][k] = u, table->p[1][k] = v, table->p[2][k] = w;
      table->w[k] = weight;
   };
   if (rule == 1) {
      put(0, 0.25, 0.25, 0.25, 1.0 / 6);
   } else if (rule == 4) {
      // a = (5 - sqrt 5)/20, b = (5 + 3 sqrt 5)/20
      const double a = 0.1381966011250105, b = 0.5854101966249685;
      // The four points are the places where one of the volume coordinates is b and the other
      // three are a, and 3a + b = 1. The weights add up to 4/24 = 1/6, the volume of the
      // tetrahedron.
      put(0, a, a, a, 1.0 / 24);
      put(1, a, a, b, 1.0 / 24);
      put(2, a, b, a, 1.0 / 24);
      put(3, b, a, a, 1.0 / 24);
   } else if (rule == 5) {
      // The centroid's weight is negative; the sum -2/15 + 4 * 3/40 is again 1/6.
      put(0, 0.25, 0.25, 0.25, -2.0 / 15);
      put(1, 1.0 / 6, 1.0 / 6, 1.0 / 6, 3.0 / 40);
      put(2, 1.0 / 6, 1.0 / 6, 0.5, 3.0 / 40);
      put(3, 1.0 / 6, 0.5, 1.0 / 6, 3.0 / 40);
      put(4, 0.5, 1.0 / 6, 1.0 / 6, 3.0 / 40);
   }
   return table;
}

// The hexahedron's line rule collapsed onto the apex: each z layer is a
// square of half-width r = 1 - zeta, so the weight carries r^2 and the
// factor 1/2 of zeta's map from [-1, 1] to [0, 1]. i fastest, then j, then k.
GAUSSN *create_pyramid_gauss(int n) {
   const _GAUSS_LINE_RULE *line = gauss_line_rule(n);
   GAUSSN *table = new_table(3, n > 0 ? n * n * n : 0);
   for (int k = 0; line != nullptr && k < n; k++) {
      // The abscissas lie strictly inside (-1, 1), so zeta stays below 1 and no point falls on the
      // apex. For n = 1, zeta = 0.5 and r = 0.5.
      const double zeta = (1 + line->x[k]) / 2, r = 1 - zeta;
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++) {
            const int point = (k * n + j) * n + i;
            table->p[0][point] = line->x[i] * r;
            table->p[1][point] = line->x[j] * r;
            table->p[2][point] = zeta;
            // From n = 2 on the weights add up to the volume 4/3, because r^2 is quadratic in zeta
            // and the line rule integrates it exactly: 4 * 1/3.
            table->w[point] = line->w[i] * line->w[j] * line->w[k] * r * r / 2;
         }
   }
   return table;
}

// Builds each table separately, so the set owns all seven and free_gauss can release them one by
// one. The set has no effect on the element kinds until set_gauss puts it into the slots.
GAUSS *create_gauss(int points_1d, int triangle_rule, int tetra_rule) {
   GAUSS *gauss = static_cast<GAUSS *>(CALLOC(1, sizeof(GAUSS), "gauss"));
   gauss->no_points_1d = points_1d;
   gauss->triangle_rule = triangle_rule;
   gauss->tetra_rule = tetra_rule;
   gauss->gauss_1d = create_1d_gauss(points_1d);
   gauss->gauss_2d = create_2d_gauss(points_1d);
   gauss->gauss_tri = create_tri_gauss(triangle_rule);
   gauss->gauss_3d = create_3d_gauss(points_1d);
   gauss->gauss_prism = create_prism_gauss(points_1d, triangle_rule);
   gauss->gauss_tetra = create_tetra_gauss(tetra_rule);
   gauss->gauss_pyramid = create_pyramid_gauss(points_1d);
   return gauss;
}

// Releases the set with its tables and accepts null. If its tables are in the slots, another set
// has to be put there before an element kind reads them again.
void free_gauss(GAUSS *gauss) {
   if (gauss == nullptr) return;
   free_gaussN(gauss->gauss_1d);
   free_gaussN(gauss->gauss_2d);
   free_gaussN(gauss->gauss_tri);
   free_gaussN(gauss->gauss_3d);
   free_gaussN(gauss->gauss_prism);
   free_gaussN(gauss->gauss_tetra);
   free_gaussN(gauss->gauss_pyramid);
   // The comparison comes before the free because the pointer's value may not be used afterwards.
   if (gauss == global_gauss) global_gauss = nullptr;
   FREE(&gauss, "gauss");
}

static void make_slots();

// Copies table pointers only, so the set keeps ownership and must live as long as its tables are
// in the slots. The argument must not be null.
void set_gauss(const GAUSS *gauss) {
   // The slots may not exist yet if this is the first call to reach them; later calls find them
   // and return at once.
   make_slots();
   gauss_pointer[SLOT_LINE] = gauss->gauss_1d;
   gauss_pointer[SLOT_QUAD] = gauss->gauss_2d;
   gauss_pointer[SLOT_HEXA] = gauss->gauss_3d;
   gauss_pointer[SLOT_TRIANGLE] = gauss->gauss_tri;
   gauss_pointer[SLOT_PRISM] = gauss->gauss_prism;
   gauss_pointer[SLOT_TETRA] = gauss->gauss_tetra;
   gauss_pointer[SLOT_PYRAMID] = gauss->gauss_pyramid;
}

// The slots outlive every set: the element kinds hold their addresses.
static void make_slots() {
   // A second allocation would leave the slot addresses already handed out pointing at the old
   // array, where set_gauss no longer writes.
   if (gauss_pointer != nullptr) return;
   gauss_pointer = static_cast<GAUSSN **>(CALLOC(NO_SLOTS, sizeof(GAUSSN *), "gauus_pointer"));
   G1 = &gauss_pointer[SLOT_LINE];
   G2 = &gauss_pointer[SLOT_QUAD];
   G3 = &gauss_pointer[SLOT_HEXA];
   G_TRI = &gauss_pointer[SLOT_TRIANGLE];
   G_PRISM = &gauss_pointer[SLOT_PRISM];
   G_TETRA = &gauss_pointer[SLOT_TETRA];
   G_PYRAMID = &gauss_pointer[SLOT_PYRAMID];
}

GAUSS *create_global_gauss(int points_1d, int triangle_rule, int tetra_rule) {
   global_gauss = create_gauss(points_1d, triangle_rule, tetra_rule);
   make_slots();
   // From here on the slots deliver the new tables, also to holders that asked for an address
   // before any set existed.
   set_gauss(global_gauss);
   return global_gauss;
}

// A getter called before the global set exists makes the (empty) slots, so
// a kind never holds a null slot address.
GAUSSN **get_1d_gauss() { make_slots(); return G1; }
GAUSSN **get_2d_gauss() { make_slots(); return G2; }
GAUSSN **get_tri_gauss() { make_slots(); return G_TRI; }
GAUSSN **get_3d_gauss() { make_slots(); return G3; }
GAUSSN **get_prism_gauss() { make_slots(); return G_PRISM; }
GAUSSN **get_tetra_gauss() { make_slots(); return G_TETRA; }
GAUSSN **get_pyramid_gauss() { make_slots(); return G_PYRAMID; }
