// element/element_geometry.h
// Geometry of a volume element at a local point: Jacobian, determinant and
// inverse, global gradients of the nodal functions, curls of the edge
// functions and the global position. Three forms: the plain operations
// write the shared scratch below and belong to one thread outside parallel
// regions; the _openmp forms keep their intermediate values on their own
// stack; the _struct forms work in a caller-owned V_ELEMENT_SHAPE_FUNCTION.
// The last two serve parallel element loops. The determinant is never
// tested: a flat element gives 0 and a non-finite inverse, a mirrored one a
// negative determinant, without a message.
#ifndef ZENDREL_ELEMENT_ELEMENT_GEOMETRY_H
#define ZENDREL_ELEMENT_ELEMENT_GEOMETRY_H

struct _V_ELEMENT;

const int MAX_V_ELEMENT_NODES = 27;
const int MAX_V_ELEMENT_EDGES = 54;

// Shared scratch of the plain operations; callers read it after the call.
extern double local_gradients[MAX_V_ELEMENT_NODES][3];
extern double nodal_shape_functions[MAX_V_ELEMENT_NODES];
extern double edge_shape_functions[MAX_V_ELEMENT_EDGES][3];
extern double rotations[MAX_V_ELEMENT_EDGES][3];
extern double gradients[MAX_V_ELEMENT_NODES][3];
extern double xjacob[3][3];   // inverse Jacobian: row a is grad of local coordinate a
extern double djacob;         // Jacobian determinant

struct V_ELEMENT_SHAPE_FUNCTION {
   double local_gradients[MAX_V_ELEMENT_NODES][3];
   double nodal_shape_functions[MAX_V_ELEMENT_NODES];
   double edge_shape_functions[MAX_V_ELEMENT_EDGES][3];
   double rotations[MAX_V_ELEMENT_EDGES][3];
   double gradients[MAX_V_ELEMENT_NODES][3];
   double djacob;
   double xjacob[3][3];
};

// The Jacobian J[3c + a] = d x_c / d xi_a from the local gradients. The
// hook is installed once at start-up; it runs in every thread that uses the
// _openmp and _struct forms, so an installed hook keeps its values per call.
typedef void (*METRIC_MATRIX)(const _V_ELEMENT *element, double xi, double eta, double zeta,
                              const double (*local_gradients)[3], double J[9]);
extern METRIC_MATRIX metric_matrix;
void metric_matrix_in_Cartecian(const _V_ELEMENT *element, double xi, double eta, double zeta,
                                const double (*local_gradients)[3], double J[9]);

// From local gradients the caller has evaluated: J, determinant (returned,
// and stored in djacob by the plain form) and inverse into X.
double v_jacobian(const _V_ELEMENT *element, double xi, double eta, double zeta,
                  const double (*local_gradients)[3], double X[3][3]);
// v_jacobian under the Cartesian metric from the element's node
// coordinates, gathered by the caller (no_nodes rows of x, y, z), bit for
// bit; the shared scratch is left alone.
double v_jacobian_of_coordinates(int no_nodes, const double (*coordinates)[3],
                                 const double (*dN)[3], double X[3][3]);
double v_jacobian_openmp(const _V_ELEMENT *element, double xi, double eta, double zeta,
                         const double (*local_gradients)[3], double X[3][3]);
double v_jacobian_struct(const _V_ELEMENT *element, double xi, double eta, double zeta,
                         V_ELEMENT_SHAPE_FUNCTION *s);

// J, djacob and xjacob, then out = X in: a global displacement in local
// coordinate increments.
void jacobian_inverse(const _V_ELEMENT *element, double xi, double eta, double zeta,
                      const double (*local_gradients)[3], double out[3], const double in[3]);

// Local gradients, J, djacob, xjacob, then the global gradients of the nodal
// functions; returns the determinant.
double Jacobian_and_gradients(const _V_ELEMENT *element, double xi, double eta, double zeta,
                              double (*gradients)[3]);
// Local gradients, J, djacob, xjacob, then the curls of all edge functions;
// returns the determinant.
double Jacobian_and_rotations(const _V_ELEMENT *element, double xi, double eta, double zeta,
                              double (*rotations)[3]);
double Jacobian_and_rotations_openmp(const _V_ELEMENT *element, double xi, double eta,
                                     double zeta, double (*rotations)[3]);
double Jacobian_and_rotations_struct(const _V_ELEMENT *element, double xi, double eta,
                                     double zeta, V_ELEMENT_SHAPE_FUNCTION *s);

// Sum of the geometry shape functions times the node coordinates.
void global_position_in_v_element(const _V_ELEMENT *element, double xi, double eta, double zeta,
                                  double out[3]);
void global_position_in_v_element_struct(const _V_ELEMENT *element, double xi, double eta,
                                         double zeta, double out[3],
                                         V_ELEMENT_SHAPE_FUNCTION *s);

// gradients[i][c] = sum over a of local_gradients[i][a] X[a][c], i < n.
void gradient_func_of_v_element(int n, const double (*local_gradients)[3], const double X[3][3],
                                double (*gradients)[3]);
// Cofactor rows: row 1 of dst = row 2 x row 3 of src, row 2 = row 3 x row 1,
// row 3 = row 1 x row 2. dst must not be src.
void cross_product(const double src[9], double dst[9]);

#endif
