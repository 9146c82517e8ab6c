// element/gauss.h
// Integration points and weights: the Gauss-Legendre line rules, the seven
// tables of one rule set, the global set of the run and the seven slots
// through which every element kind reads the table of its shape, and the
// tensor-product integrators over boxes, lines in z and surface elements.
#ifndef ZENDREL_ELEMENT_GAUSS_H
#define ZENDREL_ELEMENT_GAUSS_H

struct _S_ELEMENT;

// Row n of the line rules: the n-point Gauss-Legendre rule on [-1, 1],
// abscissas ascending.
struct _GAUSS_LINE_RULE {
   int           n;
   const double *x;
   const double *w;
};
extern const _GAUSS_LINE_RULE int1d[12];   // row n at int1d[n - 1]
const int MAX_GAUSS_POINTS_1D = 12;
const _GAUSS_LINE_RULE *gauss_line_rule(int n);   // null outside 1..12

// One table of integration points in the local coordinates of its shape.
struct GAUSSN {
   int      dimension;   // coordinates per point: 1, 2 or 3
   int      no_points;
   double **p;           // p[d][k]: coordinate d of point k
   double  *w;
};

// One rule set: the seven tables made from the three orders.
struct GAUSS {
   int     no_points_1d;
   int     triangle_rule;
   int     tetra_rule;
   GAUSSN *gauss_1d;       // line, n points
   GAUSSN *gauss_2d;       // quadrilateral, n x n
   GAUSSN *gauss_tri;      // triangle, by the triangle rule
   GAUSSN *gauss_3d;       // hexahedron, n x n x n
   GAUSSN *gauss_prism;    // triangle rule x n
   GAUSSN *gauss_tetra;    // tetrahedron, by the tetrahedron rule
   GAUSSN *gauss_pyramid;  // n x n x n, collapsed
};

extern GAUSS   *global_gauss;
// Seven slots: line, quadrilateral, hexahedron, triangle, prism, tetrahedron,
// pyramid. An element kind holds the address of its slot, never a table.
extern GAUSSN **gauss_pointer;
extern GAUSSN **G1, **G2, **G3, **G_TRI, **G_PRISM, **G_TETRA, **G_PYRAMID;

// Builds the set, makes it global and puts its tables into the slots (the
// slots are made by the first call and kept for the run).
GAUSS *create_global_gauss(int points_1d, int triangle_rule, int tetra_rule);
GAUSS *create_gauss(int points_1d, int triangle_rule, int tetra_rule);
void   set_gauss(const GAUSS *gauss);   // every element kind now uses this set
void   free_gauss(GAUSS *gauss);        // the slots are left as they are

// Single tables, the same as the members of create_gauss. Line orders
// outside 1..12 and unknown triangle or tetrahedron rules give tables whose
// points and weights are all zero (none at all for a count of 0).
GAUSSN *create_1d_gauss(int n);
GAUSSN *create_2d_gauss(int n);
GAUSSN *create_3d_gauss(int n);
GAUSSN *create_tri_gauss(int rule);
GAUSSN *create_prism_gauss(int n, int triangle_rule);
GAUSSN *create_tetra_gauss(int rule);
GAUSSN *create_pyramid_gauss(int n);
void    free_gaussN(GAUSSN *table);

GAUSSN **get_1d_gauss();
GAUSSN **get_2d_gauss();
GAUSSN **get_tri_gauss();
GAUSSN **get_3d_gauss();
GAUSSN **get_prism_gauss();
GAUSSN **get_tetra_gauss();
GAUSSN **get_pyramid_gauss();

// Integrators. Each clears its n result components first and allocates
// nothing; a point count outside 1..12 contributes nothing.
typedef void (*GAUSS_LINE_INTEGRAND)(double x, double *out);
typedef void (*GAUSS_POINT_INTEGRAND)(double *point, double *out);
typedef void (*S_ELEMENT_INTEGRAND)(_S_ELEMENT *s_element, double s, double t, double *out,
                                    void *user);

// work: n doubles for each callback output.
void gauss_1D_integration(int n, GAUSS_LINE_INTEGRAND f, double a, double b, int npts,
                          double *result, double *work);
// Over lo[0..1]..hi[0..1] at the third coordinate z; y outer, x inner.
void gauss_2D_integration(int n, GAUSS_POINT_INTEGRAND f, const double lo[2], const double hi[2],
                          int nx, int ny, double *result, double *work, double z);
// Over the box lo..hi; z outer, x inner. At most 10 components: more stops
// the run, since the callback writes into a local array of 10.
const int MAX_GAUSS_3D_COMPONENTS = 10;
void gauss_3D_integration(int n, GAUSS_POINT_INTEGRAND f, const double lo[3], const double hi[3],
                          int nx, int ny, int nz, double *result);
// Along z from z0 to z1 at point[0], point[1]; each abscissa goes into point[2].
void gauss_z_integration(double *point, int n, GAUSS_POINT_INTEGRAND f, double z0, double z1,
                         int nz, double *result, double *work);
// Sum over the current table of the element's kind of weight times callback;
// the callback applies the surface Jacobian itself.
void s_element_integration(_S_ELEMENT *s_element, S_ELEMENT_INTEGRAND f, int n, double *result,
                           double *work, void *user);

#endif
