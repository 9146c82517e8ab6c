// The rectangular and racetrack coils: their cards, the integration
// elements each mirror setting gives, the geometry of the pieces (a closed
// counter-clockwise centre line, halves and quarters inside the modelled
// region), the sums over field and integration elements, the force rows of
// a slot with several divisions, the force line and the display mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "io/card_input.h"
#include "source/coil_assembly.h"
#include "source/coil_integrals.h"

static const double pi = 3.141592653589793;

struct _COIL_SHAPE {
   double x, y, z;   // centre
   int    integral;
};

// A coil of the shape the test sets, with the current, cross-section and
// mirror every test coil shares, made ready.
template <class COIL, class SHAPE>
static std::unique_ptr<COIL> test_coil(const _COIL_SHAPE &s, const SYMMETRY *mirror, SHAPE shape) {
   auto c         = std::make_unique<COIL>();
   c->current     = 120.0;
   c->coil_center = {s.x, s.y, s.z};
   c->width       = 0.04;
   c->height      = 0.08;
   c->integral    = s.integral != 0;
   shape(*c);
   c->SetSymmetry(mirror);
   c->Initialize();
   return c;
}

static std::unique_ptr<QV_RectangleCOIL> rectangle(const _COIL_SHAPE &s, const SYMMETRY *mirror) {
   return test_coil<QV_RectangleCOIL>(s, mirror, [](QV_RectangleCOIL &c) {
      c.half_length_x = 0.3;
      c.half_length_y = 0.2;
      c.corner_radius = 0.1;
   });
}

static std::unique_ptr<QV_RaceTrackCOIL> racetrack(const _COIL_SHAPE &s, const SYMMETRY *mirror) {
   return test_coil<QV_RaceTrackCOIL>(s, mirror, [](QV_RaceTrackCOIL &c) {
      c.half_length = 0.3;
      c.arc_radius  = 0.15;
   });
}

static void expect_flags(const QV_COIL_Assembly &c, int no_field, int no_integral) {
   EXPECT_EQ(c.no_field_elements, no_field);
   EXPECT_EQ(c.no_integral_elements, no_integral);
   ASSERT_EQ(c.no_elements, no_field + no_integral);
   for (int k = 0; k < c.no_elements; k++)
      EXPECT_EQ(c.elements[k]->field_element, k < no_field) << k;
}

TEST(CoilAssembly, IntegrationElementsByMirrorSetting) {
   static const SYMMETRY none = mirror_symmetry(0, 0, 0), x_mirror = mirror_symmetry(1, 0, 0),
                         y_mirror = mirror_symmetry(0, 1, 0), xy_mirror = mirror_symmetry(1, 1, 0),
                         z_normal = mirror_symmetry(0, 0, 1), z_tangent = mirror_symmetry(0, 0, -1),
                         x_tangent = mirror_symmetry(-1, 0, 0), y_tangent = mirror_symmetry(0, -1, 0);
   const struct {
      const char     *name;
      _COIL_SHAPE     shape;
      const SYMMETRY *mirror;
      int             rect, race;   // elements in all
   } cases[] = {
      {"INTEGRAL 0", {0, 0, 0, 0}, &none, 8, 4},
      {"no SYMMETRY card", {0, 0, 0, 1}, nullptr, 16, 8},
      {"no mirror", {0.7, -0.2, 0.1, 1}, &none, 16, 8},
      {"XSYM 1, x = 0", {0, 0.4, 0, 1}, &x_mirror, 13, 7},
      {"XSYM 1, x = -0.5", {-0.5, 0, 0, 1}, &x_mirror, 8, 4},
      {"XSYM 1, x = 0.5", {0.5, 0, 0, 1}, &x_mirror, 16, 8},
      {"XSYM 1, x = eps counts as on the plane", {1e-4, 0, 0, 1}, &x_mirror, 13, 7},
      {"YSYM 1, y = 0", {0.3, 0, 0, 1}, &y_mirror, 13, 7},
      {"YSYM 1, y = -0.5", {0, -0.5, 0, 1}, &y_mirror, 8, 4},
      {"XSYM = YSYM = 1 at (0.2, 0, 0)", {0.2, 0, 0, 1}, &xy_mirror, 11, 6},
      {"XSYM = YSYM = 1 at (0.2, 0.3, 0)", {0.2, 0.3, 0, 1}, &xy_mirror, 16, 8},
      {"XSYM = YSYM = 1 at (0, 0, 0)", {0, 0, 0, 1}, &xy_mirror, 11, 6},
      {"XSYM = YSYM = 1 at (0.2, -0.3, 0)", {0.2, -0.3, 0, 1}, &xy_mirror, 8, 4},
      {"ZSYM 1", {0, 0, 0, 1}, &z_normal, 8, 4},
      {"XSYM -1", {0.5, 0, 0, 1}, &x_tangent, 8, 4},
      {"YSYM -1", {0, 0.5, 0, 1}, &y_tangent, 8, 4},
      {"ZSYM -1, z = 0", {0, 0, 0, 1}, &z_tangent, 16, 8},
      {"ZSYM -1, z = 1e-6", {0, 0, 1e-6, 1}, &z_tangent, 16, 8},
      {"ZSYM -1, z = -0.1", {0, 0, -0.1, 1}, &z_tangent, 8, 4},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      expect_flags(*rectangle(c.shape, c.mirror), 8, c.rect - 8);
      expect_flags(*racetrack(c.shape, c.mirror), 4, c.race - 4);
   }
}

// The mirror flags are taken when the coil is handed the record: releasing
// the record afterwards (as a later SYMMETRY card does) changes nothing.
TEST(CoilAssembly, MirrorFlagsAreCopied) {
   SYMMETRY *record = new SYMMETRY(mirror_symmetry(1, 0, 0));
   QV_RectangleCOIL coil;
   coil.current = 1.0;
   coil.half_length_x = coil.half_length_y = coil.corner_radius = 0.1;
   coil.width = coil.height = 0.01;
   coil.integral = true;
   coil.SetSymmetry(record);
   delete record;
   coil.Initialize();
   expect_flags(coil, 8, 5);
   // Built again without a record: no mirror, and nothing of the first build kept.
   coil.SetSymmetry(nullptr);
   coil.Initialize();
   expect_flags(coil, 8, 8);
}

// End points of a bar or an arc of an assembly, in the coil plane.
struct _ENDS {
   double start[2], end[2];
   double z, current, height;
};

static _ENDS ends_of(const COIL_ELEMENT *e) {
   if (const auto *bar = dynamic_cast<const GENERAL_CURRENT_ELEMENT *>(e))
      return {{bar->start[0], bar->start[1]}, {bar->end[0], bar->end[1]}, bar->start[2],
              bar->current, 2.0 * bar->W2[2]};
   const auto *arc = dynamic_cast<const ARC_ELEMENT *>(e);
   EXPECT_NE(arc, nullptr);
   EXPECT_GT(arc->phi2, arc->phi1);   // counter-clockwise about its own centre
   const double R = arc->radius;
   return {{arc->center[0] + R * std::cos(arc->phi1), arc->center[1] + R * std::sin(arc->phi1)},
           {arc->center[0] + R * std::cos(arc->phi2), arc->center[1] + R * std::sin(arc->phi2)},
           arc->center[2], arc->current, arc->axial_w};
}

static bool same(const double a[2], const double b[2]) {
   return std::fabs(a[0] - b[0]) < 1e-12 && std::fabs(a[1] - b[1]) < 1e-12;
}

// The pieces [first, first + n) form one chain of the centre line. Returns
// the number of loose ends: 0 for a closed line, 2 for an open one, whose
// ends go to loose[].
static int loose_ends(const QV_COIL_Assembly &c, int first, int n, double loose[2][2]) {
   int no_loose = 0;
   for (int i = first; i < first + n; i++) {
      const _ENDS a = ends_of(c.elements[i]);
      int         followers = 0, leaders = 0;
      for (int j = first; j < first + n; j++) {
         const _ENDS b = ends_of(c.elements[j]);
         if (j != i && same(a.end, b.start)) followers++;
         if (j != i && same(a.start, b.end)) leaders++;
      }
      EXPECT_LE(followers, 1);
      EXPECT_LE(leaders, 1);
      if (followers == 0 && no_loose < 2) {
         loose[no_loose][0] = a.end[0];
         loose[no_loose][1] = a.end[1];
      }
      if (followers == 0) no_loose++;
      if (leaders == 0 && no_loose < 2) {
         loose[no_loose][0] = a.start[0];
         loose[no_loose][1] = a.start[1];
      }
      if (leaders == 0) no_loose++;
   }
   return no_loose;
}

TEST(CoilAssembly, FieldElementsFollowAClosedCounterClockwiseLine) {
   const _COIL_SHAPE shape = {0.5, -0.25, 0.125, 0};
   const std::unique_ptr<QV_COIL_Assembly> coils[] = {rectangle(shape, nullptr),
                                                      racetrack(shape, nullptr)};
   for (const auto &coil : coils) {
      SCOPED_TRACE(coil->Name());
      double loose[2][2];
      EXPECT_EQ(loose_ends(*coil, 0, coil->no_field_elements, loose), 0);
      for (int k = 0; k < coil->no_field_elements; k++) {
         const _ENDS e = ends_of(coil->elements[k]);
         EXPECT_EQ(e.z, 0.125);
         EXPECT_EQ(e.current, 120.0);
         EXPECT_EQ(e.height, 0.08);
         // Seen from +z the current turns counter-clockwise about the centre.
         const double mx = (e.start[0] + e.end[0]) / 2 - 0.5, my = (e.start[1] + e.end[1]) / 2 + 0.25;
         const double dx = e.end[0] - e.start[0], dy = e.end[1] - e.start[1];
         EXPECT_GT(mx * dy - my * dx, 0.0) << k;
      }
   }
   // The corner arcs sit on the corners of the straight sides.
   const auto rect = rectangle(shape, nullptr);
   const _ENDS top = ends_of(rect->elements[0]);
   EXPECT_NEAR(top.start[1], -0.25 + 0.2 + 0.1, 1e-15);
   EXPECT_NEAR(top.start[0] - top.end[0], 0.6, 1e-15);
}

// Each part of a coil centred on its mirror planes is one open chain inside
// the modelled region whose two loose ends lie on the planes.
TEST(CoilAssembly, HalvesAndQuartersLieInTheModelledRegion) {
   static const SYMMETRY x_mirror = mirror_symmetry(1, 0, 0), y_mirror = mirror_symmetry(0, 1, 0),
                         xy_mirror = mirror_symmetry(1, 1, 0);
   const struct {
      const SYMMETRY *mirror;
      bool            x_plane, y_plane;
   } parts[] = {{&x_mirror, true, false}, {&y_mirror, false, true}, {&xy_mirror, true, true}};
   const _COIL_SHAPE on_planes = {0, 0, 0, 1};
   for (const auto &p : parts) {
      const std::unique_ptr<QV_COIL_Assembly> coils[] = {rectangle(on_planes, p.mirror),
                                                         racetrack(on_planes, p.mirror)};
      for (const auto &coil : coils) {
         SCOPED_TRACE(std::string(coil->Name()) + (p.x_plane ? " x" : "") + (p.y_plane ? " y" : ""));
         double loose[2][2];
         ASSERT_EQ(loose_ends(*coil, coil->no_field_elements, coil->no_integral_elements, loose), 2);
         for (int k = coil->no_field_elements; k < coil->no_elements; k++) {
            const _ENDS e = ends_of(coil->elements[k]);
            for (const double *point : {e.start, e.end}) {
               if (p.x_plane) {
                  EXPECT_GE(point[0], -1e-15);
               }
               if (p.y_plane) {
                  EXPECT_GE(point[1], -1e-15);
               }
            }
         }
         const bool on_x0 = std::fabs(loose[0][0]) < 1e-15, on_x1 = std::fabs(loose[1][0]) < 1e-15;
         const bool on_y0 = std::fabs(loose[0][1]) < 1e-15, on_y1 = std::fabs(loose[1][1]) < 1e-15;
         if (p.x_plane && p.y_plane)
            EXPECT_TRUE((on_x0 && on_y1) || (on_y0 && on_x1));
         else if (p.x_plane)
            EXPECT_TRUE(on_x0 && on_x1);
         else
            EXPECT_TRUE(on_y0 && on_y1);
      }
   }
}

// A coil centred on the plane z = 0 of an anti-symmetric model is
// integrated over the upper half of its section, with half its current.
TEST(CoilAssembly, UpperHalfOfTheSectionOnAnAntisymmetricPlane) {
   static const SYMMETRY z_tangent = mirror_symmetry(0, 0, -1);
   const std::unique_ptr<QV_COIL_Assembly> coils[] = {rectangle({0, 0, 0, 1}, &z_tangent),
                                                      racetrack({0, 0, 0, 1}, &z_tangent)};
   for (const auto &coil : coils) {
      SCOPED_TRACE(coil->Name());
      for (int k = 0; k < coil->no_elements; k++) {
         const bool  integration = k >= coil->no_field_elements;
         const _ENDS e           = ends_of(coil->elements[k]);
         EXPECT_EQ(e.z, integration ? 0.02 : 0.0);
         EXPECT_EQ(e.height, integration ? 0.04 : 0.08);
         EXPECT_EQ(e.current, integration ? 60.0 : 120.0);
      }
   }
   // Off the plane by less than the judgement distance, the whole section.
   const auto near = rectangle({0, 0, 1e-6, 1}, &z_tangent);
   const _ENDS e   = ends_of(near->elements[8]);
   EXPECT_EQ(e.z, 1e-6);
   EXPECT_EQ(e.height, 0.08);
   EXPECT_EQ(e.current, 120.0);
}

// The coil's field is that of its field elements alone, whatever integration
// elements it holds: the same bars and arcs built one by one give the same sums.
TEST(CoilAssembly, FieldIsTheSumOfTheFieldElements) {
   const auto coil = rectangle({0.1, -0.2, 0.05, 1}, nullptr);
   ASSERT_EQ(coil->no_elements, 16);
   const double A = 0.3, B = 0.2, R = 0.1, cx = 0.1, cy = -0.2, cz = 0.05;
   std::vector<std::unique_ptr<COIL_ELEMENT>> parts;
   const double sides[4][4] = {{A, B + R, -A, B + R}, {-A - R, B, -A - R, -B},
                               {-A, -B - R, A, -B - R}, {A + R, -B, A + R, B}};
   for (const auto &s : sides) {
      auto bar = std::make_unique<GENERAL_CURRENT_ELEMENT>();
      const double S[3] = {cx + s[0], cy + s[1], cz}, E[3] = {cx + s[2], cy + s[3], cz};
      bar->Initialize(120.0, S, E, 0.04, 0.08);
      bar->SetGCE();
      parts.push_back(std::move(bar));
   }
   const double corners[4][4] = {{A, B, 0, pi / 2}, {-A, B, pi / 2, pi},
                                 {-A, -B, -pi, -pi / 2}, {A, -B, -pi / 2, 0}};
   for (const auto &c : corners) {
      auto arc = std::make_unique<ARC_ELEMENT>();
      const double C[3] = {cx + c[0], cy + c[1], cz};
      arc->Initialize(120.0, C, R, 0.04, 0.08, c[2], c[3]);
      parts.push_back(std::move(arc));
   }
   static const double points[][3] = {{0.1, -0.2, 0.05}, {0.55, 0.1, 0.3}, {-2.0, 1.0, -0.4}};
   for (const auto &x : points) {
      double sum_A[3] = {0, 0, 0}, sum_B[3] = {0, 0, 0}, A_coil[3], B_coil[3];
      for (const auto &p : parts) {
         double a[3], b[3];
         p->A_Field(x, a, nullptr);
         p->B_Field(x, b, nullptr);
         for (int k = 0; k < 3; k++) {
            sum_A[k] += a[k];
            sum_B[k] += b[k];
         }
      }
      coil->A_Field(x, A_coil, nullptr);
      coil->B_Field(x, B_coil, nullptr);
      for (int k = 0; k < 3; k++) {
         EXPECT_EQ(A_coil[k], sum_A[k]);
         EXPECT_EQ(B_coil[k], sum_B[k]);
      }
   }
}

// An integration element that writes one force row per division of its slot.
class RowWriter : public COIL_ELEMENT {
 public:
   void A_Field(const double *, double A[3], const _FIELD_PARAMETER *) const override {
      clear_vector(A);
   }
   void B_Field(const double *, double B[3], const _FIELD_PARAMETER *) const override {
      clear_vector(B);
   }
   void CalcForce(const _FIELD_PARAMETER *slot, double amplitude, VECTOR *rows) override {
      const int no_rows = slot->NDIV > 0 ? slot->NDIV : 1;
      for (int k = 0; k < no_rows; k++) {
         rows[k].x += amplitude * (k + 1);
         rows[k].y += 1.0;
         rows[k].z -= k;
      }
   }
   double CalcInductance(const _FIELD_PARAMETER *) override { return 0.25; }
};

class RowWritingCoil : public QV_RectangleCOIL {
 public:
   void GetFullElements(const MY_POINT &, double, double, COIL_ELEMENT **out) const override {
      for (int k = 0; k < 8; k++) out[k] = new RowWriter;
   }
};

// With several divisions each integration element fills the slot's rows and
// no more: its rows are added row by row to the coil's.
TEST(CoilAssembly, ForceRowsOfASlotWithDivisions) {
   for (const int ndiv : {0, 1, 3}) {
      SCOPED_TRACE(ndiv);
      RowWritingCoil coil;
      coil.integral = true;
      coil.Initialize();
      ASSERT_EQ(coil.no_integral_elements, 8);
      const int               no_rows = ndiv > 0 ? ndiv : 1;
      std::unique_ptr<VECTOR[]> rows(new VECTOR[no_rows]);   // exactly the slot's rows
      for (int k = 0; k < no_rows; k++) rows[k] = {1.0, 2.0, 3.0};
      const _FIELD_PARAMETER slot = {&coil, nullptr, ndiv, 2, 2, 2};
      coil.CalcForce(&slot, 0.5, rows.get());
      for (int k = 0; k < no_rows; k++) {
         EXPECT_EQ(rows[k].x, 1.0 + 8 * 0.5 * (k + 1));
         EXPECT_EQ(rows[k].y, 2.0 + 8);
         EXPECT_EQ(rows[k].z, 3.0 - 8 * k);
      }
      EXPECT_EQ(coil.CalcInductance(&slot), 8 * 0.25);
   }
}

TEST(CoilAssembly, WithoutIntegrationElementsNoForceNoInductance) {
   const auto             coil  = rectangle({0, 0, 0, 0}, nullptr);
   VECTOR                 row   = {1.0, -2.0, 3.0};
   const _FIELD_PARAMETER slot  = {coil.get(), nullptr, 1, 2, 2, 2};
   coil->CalcForce(&slot, 1.0, &row);
   EXPECT_EQ(row.x, 1.0);
   EXPECT_EQ(row.y, -2.0);
   EXPECT_EQ(row.z, 3.0);
   EXPECT_EQ(coil->CalcInductance(&slot), 0.0);

   // Integration elements of bars and arcs reach the force of each part:
   // without a field none, and in a uniform field the closed coil feels no
   // net force while each side does.
   const auto integrated = rectangle({0, 0, 0, 1}, nullptr);
   VECTOR net = {0.0, 0.0, 0.0};
   integrated->CalcForce(&slot, 1.0, &net);
   EXPECT_EQ(net.x, 0.0);
   setBfunc([](const double *, double *B) { B[0] = 0.7, B[1] = -0.3, B[2] = 0.0; });
   integrated->CalcForce(&slot, 1.0, &net);
   const double side = 120.0 * 0.6 * 0.7;   // I x straight length x B across it
   EXPECT_LT(std::fabs(net.x) + std::fabs(net.y), 1e-9 * side);
   EXPECT_LT(std::fabs(net.z), 1e-9 * side);
   setBfunc(nullptr);
}

static std::string printed_force(const QV_COIL_Assembly &coil, int series, int division,
                                 const VECTOR &force) {
   FILE *file = tmpfile();
   coil.PrintForce(file, series, division, &force);
   rewind(file);
   char line[256] = "";
   if (fgets(line, sizeof line, file) == nullptr) line[0] = '\0';
   fclose(file);
   return line;
}

TEST(CoilAssembly, ForceLine) {
   const VECTOR force = {1.25, -0.5, 3e-7};
   EXPECT_EQ(printed_force(*rectangle({0, 0, 0, 0}, nullptr), 3, 0, force),
             std::string("    3  RECT 1") + "    1.25000e+00" + "    -5.00000e-01" +
                 "    3.00000e-07\n");
   EXPECT_EQ(printed_force(*racetrack({0, 0, 0, 0}, nullptr), 12, 4, force),
             std::string("   12  RACE 5") + "    1.25000e+00" + "    -5.00000e-01" +
                 "    3.00000e-07\n");
}

// With integration elements and no mirror, the display shows the coil twice.
TEST(CoilAssembly, DisplayMeshOfAllSubElements) {
   std::vector<MY_POINT>       points(400);
   std::vector<_DISPLAY_BRICK> bricks(80);
   const struct {
      std::unique_ptr<QV_COIL_Assembly> coil;
      int                               no_points, no_bricks;
   } cases[] = {
      // Four bars of 8 points; four quarter arcs of 6 sections, 28 points.
      {rectangle({0, 0, 0, 1}, nullptr), 2 * (4 * 8 + 4 * 28), 2 * (4 + 4 * 6)},
      // Two bars; two half circles of 12 sections, 52 points.
      {racetrack({0, 0, 0, 1}, nullptr), 2 * (2 * 8 + 2 * 52), 2 * (2 + 2 * 12)},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.coil->Name());
      int no_points = 7, no_bricks = 9;   // the counts start again from 0
      c.coil->GetMeshData(points.data(), bricks.data(), &no_points, &no_bricks);
      EXPECT_EQ(no_points, c.no_points);
      EXPECT_EQ(no_bricks, c.no_bricks);
      EXPECT_EQ(bricks[no_bricks - 1][7], no_points - 1);
   }
}

// ------------------------------------------------------------------ the cards

static const char *rect_header  = "*RECT    *  VARIABLE::CURRENT(A)  * INTEGRAL *\n";
static const char *rect_header2 = "*   X(m)   *   Y(m)   *   Z(m)   *   A(m)   *   B(m)   *   R(m)   "
                                  "*   W(m)   *   H(m)   *\n";
static const char *race_header  = "*RACE    *  current(A)  * INTEGRAL *\n";
static const char *race_header2 =
    "*   X(m)   *   Y(m)   *   Z(m)   *   A(m)   *   R(m)   *   W(m)   *   H(m)   *\n";

// The COIL block reader has read and split the keyword line before Read.
template <typename COIL>
static CardRun read_coil(const std::string &text) {
   return run_cards_in_child(text, [](_FFILE *input) {
      char keyword[16];
      ZDLIO::readInputFileLine(input, keyword);
      COIL coil;
      coil.Read(input);
      printf("%g %d (%g %g %g) %g %g %d\n", coil.current, (int)coil.integral,
             coil.coil_center.x, coil.coil_center.y, coil.coil_center.z, coil.width,
             coil.height, coil.no_elements);
   });
}

TEST(CoilAssemblyCards, ReadAndBuilt) {
   const std::string rect = "RECT  250.0  1\n* X Y Z A B R W H *\n0.5 0 0.25 0.3 0.2 0.1 0.04 0.08\n";
   CardRun run = read_coil<QV_RectangleCOIL>(rect);
   EXPECT_EQ(run.child.status, 0) << run.child.err;
   EXPECT_EQ(run.child.out, "250 1 (0.5 0 0.25) 0.04 0.08 16\n");
   EXPECT_EQ(run.check, std::string(rect_header) + "RECT  250.0  1\n" + rect_header2 +
                            "0.5 0 0.25 0.3 0.2 0.1 0.04 0.08\n");

   // A missing INTEGRAL reads as 0.
   run = read_coil<QV_RaceTrackCOIL>("race -40\n0 0 0 0.3 0.15 0.04 0.08\n");
   EXPECT_EQ(run.child.status, 0) << run.child.err;
   EXPECT_EQ(run.child.out, "-40 0 (0 0 0) 0.04 0.08 4\n");
   EXPECT_EQ(run.check, std::string(race_header) + "race -40\n" + race_header2 +
                            "0 0 0 0.3 0.15 0.04 0.08\n");
}

TEST(CoilAssemblyCards, LengthsMustBePositive) {
   const struct {
      bool        rectangle;
      const char *geometry;
   } cases[] = {
      {true, "0 0 0 0 0.2 0.1 0.04 0.08"},     {true, "0 0 0 0.3 -0.2 0.1 0.04 0.08"},
      {true, "0 0 0 0.3 0.2 0 0.04 0.08"},     {true, "0 0 0 0.3 0.2 0.1 0 0.08"},
      {true, "0 0 0 0.3 0.2 0.1 0.04 -1"},     {true, "0 0 0 0.3 0.2 0.1 0.04"},   // H missing
      {false, "0 0 0 0 0.15 0.04 0.08"},       {false, "0 0 0 0.3 0 0.04 0.08"},
      {false, "0 0 0 0.3 0.15 -0.04 0.08"},    {false, "0 0 0 0.3 0.15 0.04"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.geometry);
      const std::string first = c.rectangle ? "RECT 10 1" : "RACE 10 1";
      const std::string text  = first + "\n* comment *\n" + c.geometry + "\n";
      const CardRun     run   = c.rectangle ? read_coil<QV_RectangleCOIL>(text)
                                            : read_coil<QV_RaceTrackCOIL>(text);
      const std::string before = std::string(c.rectangle ? rect_header : race_header) + first +
                                 "\n" + (c.rectangle ? rect_header2 : race_header2) +
                                 c.geometry + "\n";
      expect_card_error(run, before, 3);
   }
}

TEST(CoilAssemblyCards, FirstCardThatDoesNotConvert) {
   const CardRun run = read_coil<QV_RectangleCOIL>("RECT ten 1\n0 0 0 0.3 0.2 0.1 0.04 0.08\n");
   expect_card_error(run, std::string(rect_header) + "RECT ten 1\n", 1);
}
