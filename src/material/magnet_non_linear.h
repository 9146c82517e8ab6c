// material/magnet_non_linear.h
// Permanent magnets with a demagnetization curve: the curves of the B-H
// block, the magnet law (reversible on the curve, or irreversible with
// recoil lines) and the memory of the irreversible magnets with its work
// files. The law runs in the threads of the parallel assembly: it reads the
// curve, the parameter record and the region, and writes only the memory
// site of its own element and point.
//
// A magnet's memory has one site per element (its centre) or, with
// MAT_POINTS, one per Gauss point, numbered in element order. Each
// evaluation finds its site from the element's position and the point, so
// no cursor is shared between threads; the cursor below only remembers the
// last site evaluated outside a parallel region, for the serial result walks
// that read the record just used.
#ifndef ZENDREL_MATERIAL_MAGNET_NON_LINEAR_H
#define ZENDREL_MATERIAL_MAGNET_NON_LINEAR_H

#include <vector>

struct _V_ELEMENT;
struct _FFILE;
struct _MAGNETIZED_REGION;
struct MagnetNonlinear;

// ---- demagnetization curves ------------------------------------------------------

// A curve from the lowest flux density up to the remanence point (H = 0).
struct B_H_CURVE_MAGNET {
   int     id;                 // BH_MAGNET_CURVE_ID, >= 1
   int     n;                  // points: NO_DATA, or NO_DATA + 2 with the extension
   double *H;                  // A/m
   double *B;                  // T, strictly rising
   double *energy;             // J/m^3, from the last point down
   double  recoil_slope;       // dB/dH of the last segment, H/m
   int     add_extend_point;   // 1: two points constructed below the knee
};

extern B_H_CURVE_MAGNET *b_h_magnet_curves;   // in card order; null without magnet curves

// Reads `no_curves` curves (head card and points each) from the control input.
void read_B_H_magnet_curves(int no_curves);
void read_B_H_magnet_table(B_H_CURVE_MAGNET *curve);
// Checks and completes a curve whose id, n, H, B, energy (n entries, owned
// by the curve) and add_extend_point are set: recoil slope, extension,
// energy column and their check-file lines. A curve no law could use (B not
// rising, last H not 0, a vertical end segment, an undefined extension)
// stops the run naming the curve.
void make_demag_curve(B_H_CURVE_MAGNET *curve);
// The first curve with the id; none stops the run with the not-found line
// in the check file.
B_H_CURVE_MAGNET *get_b_h_curve_magnet_pointer(int id);
void free_B_H_magnet_curves();

// ---- the magnet law --------------------------------------------------------------

// Unit direction from the region's vector as read, then the region's
// magnetization = Br of the bound curve along it. The vector must have a
// length (has_direction).
bool has_direction(const _MAGNETIZED_REGION *region);
void set_magnetization_direction(MagnetNonlinear *magnet, _MAGNETIZED_REGION *region);

// The two operations of MagneticType 8 (see magnetic_property.h for the
// argument conventions). H_and_dHdB adds nu M along the direction, which
// the magnetization load takes away again; H_and_energy gives the true H.
void Magnet_nonlinear_H_and_dHdB(const double *B, const _V_ELEMENT *element, double x, double y,
                                 double z, double *H, double (*dHdB)[3]);
void Magnet_nonlinear_H_and_energy(const double *B, const _V_ELEMENT *element, double x,
                                   double y, double z, double *H, double *energy, double *unused);

// The curve an element's magnet answers from at the element's present
// temperature, with its recoil slope: a plain magnet's own curve, or the
// blend of the two curves of the set that bracket the temperature. The
// blend is straight between the points of both curves, so it is written on
// their union below the blended remanence, ending there; the points go to
// H and B, which the returned curve points into (its energy column is
// left out).
B_H_CURVE_MAGNET magnet_curve_at_temperature(const _V_ELEMENT *element, std::vector<double> *H,
                                             std::vector<double> *B);

// ---- the memory of irreversible magnets --------------------------------------------

struct _MAGNET_MEMORY {
   double B;     // T, along the direction at the last renewal
   double H;     // A/m, along the direction at the last renewal
   double dBr;   // T, loss of remanence: the recoil line meets H = 0 at |M| - dBr
};

struct _MAGNET_MEMORIES {
   _MAGNET_MEMORY *records;       // one per site
   _MAGNET_MEMORY *cursor;        // the site after the last serial evaluation
   double         *bmax;          // T, the knee of each site's recoil line
   double         *bmax_cursor;
   int             renewal;       // evaluations write their site
   int             no_records;
   // Where each element's sites start: first_site[e] for v_elements[e], -1
   // for an element without memory.
   int               *first_site;
   const _V_ELEMENT  *elements;
   int                no_elements;
};

extern _MAGNET_MEMORIES memories;

// True for an element of an irreversible (TYPE 1) magnet.
bool bears_magnet_memory(const _V_ELEMENT *element);
// Sites of the n elements, all at their allocation values (B = Bmax = 2 T).
void initialize_Magnet_nonlinear_memory(int n, const _V_ELEMENT *elements);
void reset_Magnet_nonlinear_memory();
void set_Magnet_nonlinear_renewal(int on);
// The record of the last serial evaluation; null before any.
_MAGNET_MEMORY *get_Magnet_nonlinear_memory0();
void free_Magnet_nonlinear_memory();
// B (global) and the global position at a local point of an element, from
// the present solution.
typedef void (*B_AT_POINT)(const _V_ELEMENT *element, double u, double v, double w, double B[3],
                           double position[3]);
// Rebuilds B and Bmax of every site from the field B_at gives; dBr stays.
void set_Magnet_nonlinear_memory(int n, const _V_ELEMENT *elements, B_AT_POINT B_at);
// Where the recoil line B = c H + Br meets the curve, searched from Bs.
double get_Bmin_for_restart(const B_H_CURVE_MAGNET *curve, double Br, double Bs);
// The memory record and Bmax of the site of an evaluation at local point
// (x, y, z) of the element.
void magnet_memory_site(const _V_ELEMENT *element, double x, double y, double z,
                        _MAGNET_MEMORY **record, double **bmax);

// ---- the work files -----------------------------------------------------------------

extern _FFILE *ffile_demagnetization_solutions, *ffile_old_demagnetization_solutions;

// One record: int32 step, int32 count, count float64 dBr in site order.
void write_dBr(_FFILE *file, int step, int n, const _V_ELEMENT *elements);
// The next record into dBr; its count must equal the sites.
void read_dBr_for_restart(_FFILE *file, int n, const _V_ELEMENT *elements);
// Moves over the next record.
void skip_read_dBr(_FFILE *file);
// The record of `step` of the old file into dBr, the records before it
// skipped; a missing step or file stops the run.
void read_dBr_of_step(_FFILE *file, int step);
void open_demagnetization_file(bool write);
void close_demagnetization_file();
// Null when the file cannot be opened.
_FFILE *open_old_demagnetization_file();
void close_old_demagnetization_file();

#endif
