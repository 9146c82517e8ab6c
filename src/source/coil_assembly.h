// source/coil_assembly.h
// Coils that one card describes whole and that break themselves down into
// straight bars and arcs: the rectangular coil (RECT) and the racetrack coil
// (RACE). An assembly holds two sets of sub-elements in one array: field
// elements, always the whole coil, whose sums are its A and B; and, when
// the card asks for them, integration elements, the part of the coil inside
// the modelled region of a mirrored model, whose sums are its force and
// inductance. The caller sees one element and never its parts.
#ifndef ZENDREL_SOURCE_COIL_ASSEMBLY_H
#define ZENDREL_SOURCE_COIL_ASSEMBLY_H

#include "settings/b_integration.h"   // SYMMETRY
#include "source/coil_element.h"

class QV_COIL_Assembly : public COIL_ELEMENT {
 public:
   int            no_elements          = 0;   // field plus integration elements
   int            no_field_elements    = 0;   // fixed by the coil kind
   int            no_integral_elements = 0;
   double         current     = 0.0;          // A, of the whole winding section
   MY_POINT       coil_center = {};           // m, in the frame of the COIL source
   double         width       = 0.0;          // m, of the section in the coil plane
   double         height      = 0.0;          // m, of the section along the coil axis
   COIL_ELEMENT **elements    = nullptr;      // field elements first, then integration ones
   bool           integral    = false;        // the card asks for integration elements
   // The mirror flags of the COIL source, copied when the creator hands its
   // record over: a later SYMMETRY card releases that record, and a source
   // without one means no mirror plane.
   SYMMETRY       source_symmetry = {};

   QV_COIL_Assembly() = default;
   QV_COIL_Assembly(const QV_COIL_Assembly &) = delete;   // it owns its sub-elements
   QV_COIL_Assembly &operator=(const QV_COIL_Assembly &) = delete;
   ~QV_COIL_Assembly() override;

   void   A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *parameter) const override;
   void   B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *parameter) const override;
   void   CalcForce(const _FIELD_PARAMETER *parameter, double amplitude, VECTOR *force) override;
   double CalcInductance(const _FIELD_PARAMETER *parameter) override;
   void   GetMeshData(MY_POINT *points, _DISPLAY_BRICK *bricks, int *no_points,
                      int *no_bricks) const override;
   void   PrintForce(FILE *file, int series, int division, const VECTOR *force) const override;

   // Reads the coil's cards (the first already read and split) and builds it.
   virtual void Read(_FFILE *input) = 0;
   virtual int  GetNumIntegralElements() const;
   virtual void SetIntegralElements();
   // Each makes its sub-elements with new into out[0], out[1] ...; centre,
   // current and height come from the arguments, width and lengths from the
   // coil. The halves and the quarter serve coils centred on a mirror plane:
   // the part x >= 0, y >= 0, or both, of the coil.
   virtual void GetFullElements(const MY_POINT &center, double I, double H, COIL_ELEMENT **out) const;
   virtual void GetXHalfElements(const MY_POINT &center, double I, double H, COIL_ELEMENT **out) const;
   virtual void GetYHalfElements(const MY_POINT &center, double I, double H, COIL_ELEMENT **out) const;
   virtual void GetQuarterElements(const MY_POINT &center, double I, double H, COIL_ELEMENT **out) const;

   // Builds the sub-elements of a coil whose members are set.
   void Initialize();
   // Room for n sub-elements, none made yet; what the coil held is released.
   void Allocate(int n);
   // Copies the mirror flags; a null record means none (0, 0, 0).
   void SetSymmetry(const SYMMETRY *record);
   // Releases the sub-elements and the array.
   void Destroy();

 protected:
   // Which part of the coil lies in the modelled region, by the mirror flags
   // and the centre; counting and building take the same decision.
   enum _MODELLED_PART { NO_PART, WHOLE_COIL, X_HALF, Y_HALF, QUARTER };
   _MODELLED_PART modelled_part() const;


 public:
   // One sub-element of the coil's centre line, relative to the centre, in
   // the plane of the coil. Straight: from p to q. Arc: centre p, radius,
   // from the angle q[0] to the larger q[1] (rad).
   struct _COIL_PIECE {
      bool   arc;
      double p[2];
      double q[2];
      double radius;   // m, arcs only
   };

 protected:
   static const int max_pieces = 8;
   // The pieces of one part of this coil, in slot order; returns their count.
   virtual int coil_pieces(_MODELLED_PART part, _COIL_PIECE pieces[max_pieces]) const = 0;
   void build_pieces(_MODELLED_PART part, const MY_POINT &center, double I, double H,
                     COIL_ELEMENT **out) const;

   // Echoes and converts the first card (CURRENT and INTEGRAL) from the line
   // the COIL block reader has already read and split.
   void read_first_card(_FFILE *input, const char *header);
};

class QV_RectangleCOIL : public QV_COIL_Assembly {
 public:
   double half_length_x = 0.0;   // m, A: half length of the sides along x
   double half_length_y = 0.0;   // m, B: half length of the sides along y
   double corner_radius = 0.0;   // m, R: of the centre line of the corners

   const char *Name() const override { return "RECT"; }
   void Read(_FFILE *input) override;
   void Initialize();   // eight field elements

 protected:
   int coil_pieces(_MODELLED_PART part, _COIL_PIECE pieces[max_pieces]) const override;
};

class QV_RaceTrackCOIL : public QV_COIL_Assembly {
 public:
   double half_length = 0.0;   // m, A: half length of the straight sides, along x
   double arc_radius  = 0.0;   // m, R: of the centre line of the end arcs

   const char *Name() const override { return "RACE"; }
   void Read(_FFILE *input) override;
   void Initialize();   // four field elements

 protected:
   int coil_pieces(_MODELLED_PART part, _COIL_PIECE pieces[max_pieces]) const override;
};

#endif
