// source/coil_element.h
// The analytic coil elements as a COIL source sees them: one object per
// element card, reached only through the virtual operations of COIL_ELEMENT
// (A and B at a point, force, inductance, integration volumes, display mesh,
// force line). Points and results are in the element's own frame, for the
// current written on its card; the source applies its amplitude and frame.
// The closed forms live beside the classes; bars, arcs and loops call the
// field kernels of coil_kernels.h. The assemblies are in coil_assembly.h.
#ifndef ZENDREL_SOURCE_COIL_ELEMENT_H
#define ZENDREL_SOURCE_COIL_ELEMENT_H

#include <cstdio>

#include "source/coil_kernels.h"   // the records of bars and arcs, the kernel choice
#include "utility/point_vector.h"     // VECTOR, MY_POINT

struct _COORDINATE;
struct _FFILE;
class COIL_ELEMENT;

// One element slot of a COIL source. Every operation of the element gets its
// slot; an assembly hands its own slot on to each of its sub-elements.
struct _FIELD_PARAMETER {
   COIL_ELEMENT      *type;
   const _COORDINATE *coordinate;   // the frame the element's card is written in
   int                NDIV;         // integration divisions; 0: a field element only
   int                INT_X, INT_Y, INT_Z;   // Gauss points per division and direction
};

// A display brick: eight indices into the point array, from 0. The first four
// lie in one cross-section, node k + 4 follows node k along the current. A
// filament writes a line as the first two entries.
typedef int _DISPLAY_BRICK[8];

class COIL_ELEMENT {
 public:
   // True for every element made from a card and for an assembly's field
   // sub-elements; false for an assembly's integration sub-elements, which
   // serve forces and inductances and take no part in field sums.
   bool field_element = true;

   // Elements are released through the base when a meshed coil replaces them.
   virtual ~COIL_ELEMENT() = default;

   virtual const char *Name() const { return " "; }
   // x: the field point; the result is overwritten. Safe in many threads at
   // once: nothing in the element changes.
   virtual void A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *parameter) const = 0;
   virtual void B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *parameter) const = 0;
   // Adds the element's force, for the source amplitude, to its NDIV rows.
   virtual void CalcForce(const _FIELD_PARAMETER * /*parameter*/, double /*amplitude*/,
                          VECTOR * /*force*/) {}
   virtual double CalcInductance(const _FIELD_PARAMETER * /*parameter*/) { return 0.0; }
   virtual int    NumIntegralVolume() const { return field_element ? 0 : 1; }
   // Appends the display points and bricks after the counts found and raises
   // the counts; the caller's arrays are large enough.
   virtual void GetMeshData(MY_POINT * /*points*/, _DISPLAY_BRICK * /*bricks*/,
                            int * /*no_points*/, int * /*no_bricks*/) const {}
   // One line of the force table for the row of one division.
   virtual void PrintForce(FILE * /*file*/, int /*series*/, int /*division*/,
                           const VECTOR * /*force*/) const {}
};

// Uniform flux density; A_FORM picks one of three gauges of its potential.
class UNIFORM_FIELD : public COIL_ELEMENT {
 public:
   double B[3] = {0.0, 0.0, 0.0};   // T
   int    A_form = 0;               // 0: B x r / 2; 1: (BY z, BZ x, BX y); 2: -(BZ y, BX z, BY x)
   const char *Name() const override { return "UINF"; }
   void A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const override;
   void B_Field(const double x[3], double B_out[3], const _FIELD_PARAMETER *) const override;
};

// The linear gradient field B = (g z, 0, g x).
class DIPOLE_FIELD : public COIL_ELEMENT {
 public:
   double dBz_dx = 0.0;   // T/m
   const char *Name() const override { return "DIPO"; }
   void A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const override;
   void B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const override;
};

class INFINITE_LINE : public COIL_ELEMENT {
 public:
   double current      = 0.0;                // A
   double point[3]     = {0.0, 0.0, 0.0};    // m, a point of the line
   double direction[3] = {0.0, 0.0, 1.0};    // unit vector along the current
   int    A_gauge      = 0;                  // 0: the logarithmic potential along the line
   const char *Name() const override { return "LINE"; }
   void A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const override;
   void B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const override;
};

// A ring of rectangular section about the local z axis; a zero width makes
// it a filament.
class Z_SYMMETRIC_LOOP : public COIL_ELEMENT {
 public:
   double current      = 0.0;   // A
   double radius       = 0.0;   // m, of the section's centre
   double center_z     = 0.0;   // m
   double radial_width = 0.0;   // m
   double axial_width  = 0.0;   // m
   const char *Name() const override { return "LOOP"; }
   void   A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const override;
   void   B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const override;
   void   CalcForce(const _FIELD_PARAMETER *, double, VECTOR *) override;
   double CalcInductance(const _FIELD_PARAMETER *) override;
   void   PrintForce(FILE *, int, int, const VECTOR *) const override;
};

// A straight bar whose section spans start/end +- W1 +- W2. Its data is the
// record the bar kernel reads: the card values, then the frame SetGCE derives.
class GENERAL_CURRENT_ELEMENT : public COIL_ELEMENT, public _GCE_RECORD {
 public:
   GENERAL_CURRENT_ELEMENT() : _GCE_RECORD() {}

   // A bar in the plane of a coil: W1 = (ez x d) width/2, W2 = ez height/2,
   // d the unit axis. The derived geometry is left to SetGCE.
   void Initialize(double I, const double S[3], const double E[3], double width, double height);
   void SetGCE() { ::SetGCE(this); }

   const char *Name() const override { return "GCE"; }
   void   A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const override;
   void   B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const override;
   void   CalcForce(const _FIELD_PARAMETER *, double, VECTOR *) override;
   double CalcInductance(const _FIELD_PARAMETER *) override;
   void   GetMeshData(MY_POINT *, _DISPLAY_BRICK *, int *, int *) const override;
   void   PrintForce(FILE *, int, int, const VECTOR *) const override;
};

// A circular arc of rectangular section, in the plane turned by beta about x
// and then by alpha about z, from phi1 to phi2 counter-clockwise. Its data is
// the record the arc kernel reads.
class ARC_ELEMENT : public COIL_ELEMENT, public _ARC_RECORD {
 public:
   ARC_ELEMENT() : _ARC_RECORD() {}

   // An arc in the plane z = C[2]; note the order: radial width, then axial.
   void Initialize(double I, const double C[3], double R, double RW, double AW, double PHI1,
                   double PHI2);

   const char *Name() const override { return "ARC"; }
   void   A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const override;
   void   B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const override;
   void   CalcForce(const _FIELD_PARAMETER *, double, VECTOR *) override;
   double CalcInductance(const _FIELD_PARAMETER *) override;
   void   GetMeshData(MY_POINT *, _DISPLAY_BRICK *, int *, int *) const override;
   void   PrintForce(FILE *, int, int, const VECTOR *) const override;
};

class FGENERAL_CURRENT_ELEMENT : public COIL_ELEMENT {
 public:
   double current = 0.0;                // A
   double start[3] = {0.0, 0.0, 0.0};   // m
   double end[3]   = {0.0, 0.0, 0.0};   // m
   const char *Name() const override { return "FGCE"; }
   void A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const override;
   void B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const override;
   // Points 0 and 1 and the line (0, 1), written from the start of the
   // arrays; the counts are left alone (a filament is always two points).
   void GetMeshData(MY_POINT *, _DISPLAY_BRICK *, int *, int *) const override;
};

class FARC_ELEMENT : public COIL_ELEMENT {
 public:
   double current = 0.0;                 // A
   double center[3] = {0.0, 0.0, 0.0};   // m
   double radius = 0.0;                  // m
   double alpha = 0.0, beta = 0.0;       // rad
   double phi1 = 0.0, phi2 = 0.0;        // rad
   const char *Name() const override { return "FARC"; }
   void A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const override;
   void B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const override;
   // A polyline written from the start of the arrays; sets the counts to its
   // points and lines.
   void GetMeshData(MY_POINT *, _DISPLAY_BRICK *, int *, int *) const override;
};

class CONST_A_FIELD : public COIL_ELEMENT {
 public:
   double A[3] = {0.0, 0.0, 0.0};   // T m
   const char *Name() const override { return "CONSTA"; }
   void A_Field(const double x[3], double A_out[3], const _FIELD_PARAMETER *) const override;
   void B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const override;
};

struct _V_ELEMENT;
struct _NODE;

// One hexahedron of a meshed coil. The current flows from the face of
// nodes 0-3 to the face of nodes 4-7.
struct _MESHED_COIL_ELEMENT {
   _V_ELEMENT *element;
   double      J[6][3];   // A/m^2: kinds 0 and 1 the first; kind 2 one per tetrahedron
   int         kind;      // 0 prism, 1 warped prism, 2 distorted hexahedron
};

// A coil made of hexahedra carrying one current: the elements of a coil
// mesh of one material, or the bricks a conversion made.
class MESHED_COIL : public COIL_ELEMENT {
 public:
   int                   mesh_id  = 0;
   double                current  = 0.0;   // A
   int                   no_elems = 0;
   _MESHED_COIL_ELEMENT *elems    = nullptr;
   // Made by a conversion: the hexahedra and nodes the coil owns; null for
   // the elements of the coil mesh.
   _V_ELEMENT           *own_elements = nullptr;
   _NODE                *own_nodes    = nullptr;
   MESHED_COIL() = default;
   MESHED_COIL(const MESHED_COIL &) = delete;
   MESHED_COIL &operator=(const MESHED_COIL &) = delete;
   ~MESHED_COIL() override;
   const char *Name() const override { return "MESHED"; }
   void   A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const override;
   void   B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const override;
   void   CalcForce(const _FIELD_PARAMETER *, double, VECTOR *) override;
   double CalcInductance(const _FIELD_PARAMETER *) override;
   void   PrintForce(FILE *, int, int, const VECTOR *) const override;
};

// A hexahedral conductor. As a brick it has no field: every source holding
// one is turned into meshed coils before any field is asked for.
class BRICK_ELEMENT : public COIL_ELEMENT {
 public:
   double   current = 0.0;    // A
   MY_POINT start_face[4] = {};   // m, where the current enters
   MY_POINT end_face[4]   = {};   // m, where it leaves
   const char *Name() const override { return "BRICK"; }
   void A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const override;
   void B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const override;
   void GetMeshData(MY_POINT *, _DISPLAY_BRICK *, int *, int *) const override;
};

// The field of a magnetization given on its own mesh.
class EXMAG_FIELD : public COIL_ELEMENT {
 public:
   const char *Name() const override { return "EXMAG"; }
   void A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const override;
   void B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const override;
   void Read(_FFILE *input);
};

// Sections of the display mesh of an arc spanning delta radians: one per
// started 15 degrees, doubled until there are at least six; at least one
// section before doubling, however short the span. A span that is not
// positive (or not a number) gets six sections.
int arc_display_sections(double delta);

#endif
