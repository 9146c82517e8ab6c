// utility/coordinate.h
// Local coordinate systems: the record of one system, the table the
// COORDINATE block of the control input declares, the lookup by id, the
// transforms of vectors, points, 3x3 tensors and cylindrical (r, theta, z)
// coordinates, and the constructors that build a system from a direction.
//
// Conventions of every transform, for a system S with origin O and a global
// point P:
//    local cartesian coordinates of P   x' = (P-O).EX, y' = (P-O).EY, z' = (P-O).EZ
//    local components of a vector v     (v.EX, v.EY, v.EZ)
//    cylindrical basis of TYPE 2 at P   e_r = cos t EX + sin t EY,
//                                       e_t = -sin t EX + cos t EY, e_z = EZ,
//                                       cos t = x'/rho, sin t = y'/rho, and
//                                       e_r = EX on the axis (rho = 0)
// Angles are radians. A transform that takes a point P treats a TYPE 2
// system as cartesian when P is null.
//
// The transforms read only their arguments and the system, write only their
// outputs, allocate nothing and call no trigonometric function (the two rtz
// conversions excepted), so element loops call them from many threads at
// once. The table and the constructors that allocate are for the input
// reading, before any parallel region.
#ifndef ZENDREL_UTILITY_COORDINATE_H
#define ZENDREL_UTILITY_COORDINATE_H

struct _COORDINATE {
   int    COORD_ID;   // as the input names it, 1 or more; 0 for the global and built systems
   int    TYPE;       // COORDINATE_GLOBAL, COORDINATE_CARTESIAN or COORDINATE_CYLINDRICAL
   double X0, Y0, Z0; // origin in global coordinates, m
   double EX[3];      // unit axes, global components; EY = EZ x EX
   double EY[3];
   double EZ[3];      // the cylinder axis of a TYPE 2 system
};

enum {
   COORDINATE_GLOBAL      = 0,   // vector, point and tensor transforms copy their input
   COORDINATE_CARTESIAN   = 1,
   COORDINATE_CYLINDRICAL = 2,
};

// Id 0, the global frame. Nothing writes into it; any system reference may
// point at it.
extern const _COORDINATE GLOBAL_COORD;

// Reads the COORDINATE block of the control input (ffile_control_input) into
// the table: the keyword and count card, then per system its id-and-origin,
// x-axis and z-axis cards. Called once. A faulty card, an axis without a
// direction or the end of the input inside the block stops the run with the
// card error.
void read_coordinate();

// GLOBAL_COORD for id 0, else the first declared system with this id. An
// unknown id stops the run with "**** Coordinate ID %d is not found. *******".
const _COORDINATE *coordinate_pointer(int id);

// out = local components of the global vector v; at P the cylindrical ones.
// out must not be v.
void local_vector(const _COORDINATE *S, const double *v, double *out, const double *P);
// The inverse of local_vector. A null S copies. out may be v.
void global_vector(const _COORDINATE *S, const double *v, double *out, const double *P);
// out = O + p[0] EX + p[1] EY + p[2] EZ for p in local cartesian coordinates.
void global_position(const _COORDINATE *S, const double *p, double *out);
// out = (x', y', z') of the global point P. out may be P.
void local_position(const _COORDINATE *S, const double *P, double *out);
// Tg = R Tl R^T: the global components of a tensor given in local ones, R
// with the columns EX, EY, EZ, or e_r, e_t, e_z at P. Tg must not be Tl.
void global_matrix(const _COORDINATE *S, const double Tl[3][3], double Tg[3][3], const double *P);

// In place: global point -> (r, theta in [-pi, pi], z) of S, theta 0 on the
// axis; and back. Both use the origin and axes whatever the TYPE, so
// GLOBAL_COORD gives the global cylindrical coordinates.
void translate_xyz_to_rtz(const _COORDINATE *S, double *p);
void translate_rtz_to_xyz(const _COORDINATE *S, double *p);

// Fills the caller's R as a cartesian system whose z axis is the direction d
// given in S (null S: d is global), at P for a cylindrical S. EZ is d in
// global components, not normalised: d is a unit direction. R's COORD_ID and
// origin are left alone. Allocation-free, for per-point use.
void local_coordinate_of_a_direction(const _COORDINATE *S, const double *d, _COORDINATE *R,
                                     const double *P);

// S itself when S is cylindrical (the caller then builds a system per point
// with local_coordinate_of_a_direction); otherwise a new cartesian system,
// labelled "COORDINATE", with S's origin and the z axis d given in S. A
// direction without length stops the run.
const _COORDINATE *to_local_coordinate_of_a_direction(const _COORDINATE *S, const double *d);

// A system with origin (x0, y0, z0) and z axis along (nx, ny, nz); GLOBAL_COORD
// itself for the origin and a positive z axis, otherwise a new record labelled
// "COORDINATE" with COORD_ID and TYPE 0: its users read the origin and axes
// directly or through the rtz conversions. An axis without length stops the
// run.
const _COORDINATE *create_coordinate_with_z_axis(double x0, double y0, double z0, double nx,
                                                 double ny, double nz);

#endif
