// output/B_integration.cpp
// B at points by integrating the sources of the solved model: the
// magnetization mu0 M = B - mu0 H of magnetic elements as dipoles, the
// current density of conductors and sheets by Biot-Savart, and the analytic fields of
// the listed COIL series. Every element source point is repeated over the
// images of the model symmetry.
//
// A result point that coincides with a source point (or an image) has no
// finite contribution: pairs closer than 1e-12 of the model's size are
// skipped, and the check file says how many were.
#include "output/B_integration.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "boundary/boundary_cond.h"
#include "element/element.h"
#include "io/file_type.h"
#include "io/mesh_convert.h"
#include "json/libZDLOJson.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "mesh/KORVA_mesh.h"
#include "mesh/field_values.h"
#include "mesh/meshed_model.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "output/result_services.h"
#include "output/thin_conductor.h"
#include "settings/run_settings.h"
#include "source/source_current_density.h"
#include "motion/motion.h"
#include "source/source_fields.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/processor_load.h"

long                  magnetization_dipole_budget = 1l << 20;

namespace {

const double MU0 = 1.2566370614359173e-6;
const double FOUR_PI = 12.566370614359172;
const double TWO_PI = 6.283185307179586;
const double MU0_OVER_4PI = 1e-7;
const int    MERIX_FORMAT = 6, HDF5_FORMAT = 100;
const int    B_INTEG_KIND = 104, B_NODES = 4;

bool is_mirror(int setting) { return setting >= -1 && setting <= 1; }

void apply(const double *matrix, const double *v, double *out) {
   for (int r = 0; r < 3; r++)
      out[r] = matrix[3 * r] * v[0] + matrix[3 * r + 1] * v[1] + matrix[3 * r + 2] * v[2];
}

void cross(const double *a, const double *b, double *out) {
   out[0] = a[1] * b[2] - a[2] * b[1];
   out[1] = a[2] * b[0] - a[0] * b[2];
   out[2] = a[0] * b[1] - a[1] * b[0];
}

// ---- the shared part of the kernels

// One source point with its vector and weight, repeated over the images:
// `add` turns (r, R^2, image vector) into the contribution at one point.
struct _PAIR_LIMIT {
   double min_R2;    // pairs closer than this are skipped, m^2
   long  *skipped;   // counted here
};

template <typename CONTRIBUTION>
void add_over_images(const double x[3], const double S[3], const double *vector_images, int n,
                     const MY_POINT *points, double *B, const _PAIR_LIMIT &limit,
                     CONTRIBUTION contribution) {
   for (int i = 0; i < symmetry.no_images; i++) {
      double xi[3], Si[3];
      apply(symmetry.Position_symmetry + 9 * i, x, xi);
      apply(vector_images + 9 * i, S, Si);
      for (int p = 0; p < n; p++) {
         const double r[3] = {points[p].x - xi[0], points[p].y - xi[1], points[p].z - xi[2]};
         const double R2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
         if (R2 < limit.min_R2) {
            (*limit.skipped)++;
            continue;
         }
         contribution(r, R2, Si, B + 3 * p);
      }
   }
}

// A rotor mesh (and a stator with a motion of its own) turns against the
// others: its source points go where its motion takes them and its source
// vectors turn with them. The single mesh of MOTION 1 moves as a whole,
// which the points follow instead (B_by_v_element_integration).
const _MOTION *motion_of_sources(const _V_ELEMENT *e) {
   return calculation.rotor_motion != 0 ? get_motion_of_element(e) : nullptr;
}

void move_source(double x[3], double S[3], const _MOTION *motion) {
   if (motion == nullptr) return;
   move_point_global(x, motion);
   vector_rotation(S, motion);
}

void signed_edge_values(const _V_ELEMENT *e, double *a) {
   for (int j = 0; j < e->type->no_edges; j++)
      a[j] = e->edges != nullptr && e->edges[j] != nullptr
                 ? (edge_direction(e, j) ? 1.0 : -1.0) * A_on_an_edge(0, e->edges[j])
                 : 0.0;
}

// One Gauss point of a magnetic element as a dipole: its position, its
// mu0 M and its weight.
struct _DIPOLE_SOURCE {
   double x[3];
   double S[3];
   double W;
};

int gauss_points_of(const _V_ELEMENT *e) { return (*e->type->gauss)->no_points; }

// The dipoles of the element's magnetization, one per Gauss point; touches
// only its arguments (and the material's B-integration history of the
// calling thread), so the blocks of the parallel pass run side by side.
void magnetization_of_element(const _V_ELEMENT *e, _DIPOLE_SOURCE *dipoles,
                              V_ELEMENT_SHAPE_FUNCTION *shape) {
   double        a[MAX_V_ELEMENT_EDGES];
   const GAUSSN *rule = *e->type->gauss;
   signed_edge_values(e, a);
   for (int k = 0; k < rule->no_points; k++) {
      const double u = rule->p[0][k], v = rule->p[1][k], w = rule->p[2][k];
      const double det = Jacobian_and_rotations_struct(e, u, v, w, shape);
      _DIPOLE_SOURCE &d = dipoles[k];
      double          Bg[3] = {0, 0, 0}, H[3] = {0, 0, 0}, w1 = 0.0, w2 = 0.0;
      global_position_in_v_element_struct(e, u, v, w, d.x, shape);
      for (int j = 0; j < e->type->no_edges; j++)
         for (int c = 0; c < 3; c++) Bg[c] += a[j] * shape->rotations[j][c];
      e->material->magnetic_property->H_and_energy(Bg, e, u, v, w, H, &w1, &w2);
      for (int c = 0; c < 3; c++) d.S[c] = Bg[c] - MU0 * H[c];
      move_source(d.x, d.S, motion_of_sources(e));
      d.W = rule->w[k] * det / FOUR_PI;
   }
}

// The dipoles' fields at n points, each point summed in dipole order.
void add_dipoles(const _DIPOLE_SOURCE *dipoles, long count, int n, const MY_POINT *points, double *B,
                 const _PAIR_LIMIT &limit) {
   for (long s = 0; s < count; s++) {
      const double W = dipoles[s].W;
      add_over_images(dipoles[s].x, dipoles[s].S, symmetry.B_symmetry, n, points, B, limit,
                      // W (3 r (S.r) / R^5 - S / R^3) with two divisions, not six.
                      [W](const double *r, double R2, const double *Si, double *b) {
                         const double W_R3 = W / (R2 * std::sqrt(R2));
                         const double t = 3.0 * (Si[0] * r[0] + Si[1] * r[1] + Si[2] * r[2]) / R2;
                         for (int c = 0; c < 3; c++) b[c] += W_R3 * (t * r[c] - Si[c]);
                      });
   }
}

// Biot-Savart of the element's current density. The current density goes
// through the shared scratch of the field evaluation: serial only.
void add_current_of_element(const _V_ELEMENT *e, int n, const MY_POINT *points, double *B,
                            const _PAIR_LIMIT &limit, V_ELEMENT_SHAPE_FUNCTION *shape) {
   const GAUSSN *rule = *e->type->gauss;
   for (int k = 0; k < rule->no_points; k++) {
      const double u = rule->p[0][k], v = rule->p[1][k], w = rule->p[2][k];
      double       J[3], Q, x[3];
      // Weight 0: the sources' loss sums belong to the loss pass, not to this one.
      current_density_of_distributed_type(const_cast<_V_ELEMENT *>(e), u, v, w, 0.0, J, &Q);
      const double det = Jacobian_and_rotations_struct(e, u, v, w, shape);
      global_position_in_v_element_struct(e, u, v, w, x, shape);
      move_source(x, J, motion_of_sources(e));
      const double W = MU0_OVER_4PI * det * rule->w[k];
      add_over_images(x, J, symmetry.J_symmetry, n, points, B, limit,
                      [W](const double *r, double R2, const double *Ji, double *b) {
                         double JxR[3];
                         cross(Ji, r, JxR);
                         const double R3 = R2 * std::sqrt(R2);
                         for (int c = 0; c < 3; c++) b[c] += W * JxR[c] / R3;
                      });
   }
}

bool listed(const _V_ELEMENT *e) {
   return int_included(B_integration_points.no_mat_ids, B_integration_points.mat_ids,
                       e->material->id) != 0;
}

std::vector<const _V_ELEMENT *> magnetic_source_elements() {
   std::vector<const _V_ELEMENT *> list;
   for (int i = 0; i < no_v_elements; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      if (listed(e) && (e->material->flags & MAT_MAGNETIC) != 0) list.push_back(e);
   }
   return list;
}

// The square of 1e-12 times the diagonal of the box around the mesh nodes
// and the points.
double coincidence_limit(int n, const MY_POINT *points) {
   double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
   auto   take = [&](double x, double y, double z) {
      const double p[3] = {x, y, z};
      for (int c = 0; c < 3; c++) {
         lo[c] = std::fmin(lo[c], p[c]);
         hi[c] = std::fmax(hi[c], p[c]);
      }
   };
   for (int i = 0; i < no_nodes; i++) take(nodes[i].x, nodes[i].y, nodes[i].z);
   for (int p = 0; p < n; p++) take(points[p].x, points[p].y, points[p].z);
   double diagonal2 = 0.0;
   for (int c = 0; c < 3; c++)
      if (hi[c] >= lo[c]) diagonal2 += (hi[c] - lo[c]) * (hi[c] - lo[c]);
   return 1e-24 * diagonal2;
}

// The motion of the whole model, null when it stands.
const _MOTION *moving_model_motion() {
   if (calculation.rotor_motion != 0 || global_model == nullptr) return nullptr;
   return global_model->motion;
}

// The sheets' currents by Biot-Savart, as the volume currents; a static
// run has none. Serial: the sheet's E goes through the shared surface scratch.
struct _SHEET_TARGETS {
   int                n;
   const MY_POINT    *points;
   double            *B;
   const _PAIR_LIMIT *limit;
   const _MOTION     *motion;   // of the sheet's mesh in a rotor-mesh run
};

void add_sheet_point(const _SHEET_CURRENT_POINT &source, void *context) {
   const _SHEET_TARGETS &t = *static_cast<const _SHEET_TARGETS *>(context);
   double x[3] = {source.x[0], source.x[1], source.x[2]};
   double K[3] = {source.K_dA[0], source.K_dA[1], source.K_dA[2]};
   move_source(x, K, t.motion);
   add_over_images(x, K, symmetry.J_symmetry, t.n, t.points, t.B, *t.limit,
                   [](const double *r, double R2, const double *Ki, double *b) {
                      double KxR[3];
                      cross(Ki, r, KxR);
                      const double R3 = R2 * std::sqrt(R2);
                      for (int c = 0; c < 3; c++) b[c] += MU0_OVER_4PI * KxR[c] / R3;
                   });
}

void sheet_current_pass(int n, const MY_POINT *points, double *B, const _PAIR_LIMIT &limit) {
   if (no_thin_conductor_elements == 0 || calculation.STATIC != 0) return;
   for (int k = 0; k < no_input_s_elements; k++) {
      _S_ELEMENT *s = &input_s_elements[k];
      if (s->property != S_THIN_CONDUCTOR ||
          !int_included(B_integration_points.no_mat_ids, B_integration_points.mat_ids,
                        s->material->id))
         continue;
      const _MOTION *motion =
          calculation.rotor_motion != 0 ? get_motion_of_node(s->nodes[0]) : nullptr;
      _SHEET_TARGETS targets = {n, points, B, &limit, motion};
      sheet_current_points(s, add_sheet_point, &targets);
   }
}

// The magnetization pass, in rounds. In a round, thread t turns the next
// elements of block t of the element list into dipoles (the split the
// materials' per-thread B-integration histories follow); then the points
// share the threads in chunks handed out as threads come free, each chunk
// adding the round's dipoles in list order, so a thread slowed by the
// machine holds up no one. When one round holds every dipole, each point's
// B is the serial sum whatever the thread count; a model too large for that
// takes several rounds, and its sums are grouped by the split.
const int POINT_CHUNK = 16;

void magnetization_pass(int n, const MY_POINT *points, double *B, const _PAIR_LIMIT &limit) {
   const std::vector<const _V_ELEMENT *> list = magnetic_source_elements();
   const int N = (int)list.size(), T = no_parallel_calculation > 0 ? no_parallel_calculation : 1;
   int       most_points = 1;
   for (const _V_ELEMENT *e : list) most_points = std::max(most_points, gauss_points_of(e));
   const int  block = magnetization_block(0, T, N).end;   // elements in a block
   const long fit = std::max(1l, magnetization_dipole_budget / ((long)T * most_points));
   const int  per_round = (int)std::min((long)block, fit);
   const int  rounds = per_round > 0 ? (block + per_round - 1) / per_round : 0;
   const long room = (long)per_round * most_points;   // dipoles of one thread in a round
   _DIPOLE_SOURCE *dipoles =
       (_DIPOLE_SOURCE *)CALLOC((unsigned long)(room * T), sizeof(_DIPOLE_SOURCE), "Bdipoles");
   std::vector<long> filled((size_t)T, 0);
   for (long i = 0; i < 3l * n; i++) B[i] = 0.0;
   const int chunks = (n + POINT_CHUNK - 1) / POINT_CHUNK;
   long      skipped = 0;
   for (int round = 0; round < rounds; round++) {
#pragma omp parallel for schedule(static) num_threads(working_team(T))
      for (int t = 0; t < T; t++) {
         V_ELEMENT_SHAPE_FUNCTION shape;
         const _ELEMENT_RANGE     range = magnetization_block(t, T, N);
         const int first = std::min(range.first + round * per_round, range.end);
         const int end = std::min(first + per_round, range.end);
         long      m = 0;
         for (int k = first; k < end; k++) {
            magnetization_of_element(list[(size_t)k], dipoles + room * t + m, &shape);
            m += gauss_points_of(list[(size_t)k]);
         }
         filled[(size_t)t] = m;
      }
#pragma omp parallel for schedule(dynamic, 1) num_threads(working_team(T)) reduction(+ : skipped)
      for (int c = 0; c < chunks; c++) {
         const int         p0 = c * POINT_CHUNK, m = std::min(POINT_CHUNK, n - p0);
         long              mine = 0;
         const _PAIR_LIMIT chunk_limit = {limit.min_R2, &mine};
         // The chunk sums in a private copy: the ends of neighbouring chunks
         // share cache lines, and other threads write them at every dipole.
         double sums[3 * POINT_CHUNK];
         std::copy(B + 3l * p0, B + 3l * (p0 + m), sums);
         for (int t = 0; t < T; t++)
            add_dipoles(dipoles + room * t, filled[(size_t)t], m, points + p0, sums, chunk_limit);
         std::copy(sums, sums + 3 * m, B + 3l * p0);
         skipped += mine;
      }
   }
   *limit.skipped += skipped;
   FREE(&dipoles, "Bdipoles");
}

// A steady moving-conductor run is static, yet its conductors carry the
// currents of their motion.
bool carries_current(const _V_ELEMENT *e) {
   if (calculation.STEADY_CURRENT != 0 && e->material->sigma != nullptr) return true;
   return in_current_flow_region(e) != 0;
}

void current_pass(int n, const MY_POINT *points, double *B, const _PAIR_LIMIT &limit) {
   V_ELEMENT_SHAPE_FUNCTION shape;
   for (int i = 0; i < no_v_elements; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      if (listed(e) && carries_current(e)) add_current_of_element(e, n, points, B, limit, &shape);
   }
}

// The motion of rotor mesh k (from 1), null when the set has no such mesh.
const _MOTION *motion_of_rotor_mesh(int k) {
   const _MESHED_MODEL *m = global_model;
   for (int i = 0; m != nullptr && i < k; i++) m = m->next;
   return m != nullptr ? m->motion : nullptr;
}

// The points are in the frame of the unmoved mesh, as the source fields
// take them. A coil of a rotor mesh turns with that mesh: its field is
// taken at the point seen from the rotor's frame and turned back.
void add_coil_series(int n, const MY_POINT *points, double *B) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      if (source.source_type != COIL_SOURCE ||
          !int_included(B_integration_points.no_coil_series, B_integration_points.coil_series,
                        source.series_no))
         continue;
      const double           amplitude = source.amplitude;
      const _EXTERNAL_FIELD *field = static_cast<const _EXTERNAL_FIELD *>(source.field);
      const _MOTION         *rotor = calculation.rotor_motion != 0 && source.in_rotor != 0
                                         ? motion_of_rotor_mesh(source.in_rotor)
                                         : nullptr;
#pragma omp parallel for schedule(static) num_threads(working_team(no_parallel_calculation))
      for (int p = 0; p < n; p++) {
         const double x[3] = {points[p].x, points[p].y, points[p].z};
         double       q[3], b[3];
         translated_position_by_motion(x, q, rotor);
         B_source_field_at_a_point(field, q, b);
         vector_rotation(b, rotor);
         for (int c = 0; c < 3; c++) B[3 * p + c] += amplitude * b[c];
      }
   }
}

void print_B_by_v_element_integration(const double *B) {
   FILE             *out = ffile_print_out->stream;
   const std::string stars(97, '*'), frame = "*" + std::string(95, ' ') + "*\n";
   fprintf(out, "%s\n%s", stars.c_str(), frame.c_str());
   fputs("*   B by v_element integration (T)                                                              *\n", out);
   fprintf(out, "%s%s\n\n", frame.c_str(), stars.c_str());
   static const char *const headers[3] = {
       "  No.        x           y           z            Bx            By            Bz            |B| ",
       "  No.        x           y           z            Bx               By               Bz               |B| ",
       "  No.        x           y           z            Bx                      By                       Bz                      |B| "};
   static const char *const rows[3] = {
       "%5d  %11.3e %11.3e %11.3e %13.5e %13.5e %13.5e %13.5e\n",
       "%5d  %11.3e %11.3e %11.3e %16.8e %16.8e %16.8e %16.8e\n",
       "%5d  %11.3e %11.3e %11.3e %23.15e %23.15e %23.15e %23.15e\n"};
   const int P = print_out.B_INTEG_FORMAT >= 0 && print_out.B_INTEG_FORMAT <= 2 ? print_out.B_INTEG_FORMAT : 0;
   fprintf(out, "%s\n", headers[P]);
   std::vector<std::vector<double>> json;
   for (int i = 0; i < B_integration_points.no_points; i++) {
      const MY_POINT &p = B_integration_points.points[i];
      const double   *b = B + 3 * i;
      const double    magnitude = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
      fprintf(out, rows[P], i + 1, p.x, p.y, p.z, b[0], b[1], b[2], magnitude);
      json.push_back({p.x, p.y, p.z, b[0], b[1], b[2], magnitude});
   }
   _addZDLOJson_TagVecVec("B_INTEG", json);
   fputs("\n\n", out);
}

// "B_integ_mesh" is read as a native KORVA file, converted first when the
// run's meshes come in a foreign format.
_FFILE *B_integ_mesh_file() {
   if (input_mesh_file_type.code != 2) mesh_file_convertor("B_integ_mesh");
   return ffile_create("B_integ_mesh", TEXT_FILE);
}

}  // namespace

_ELEMENT_RANGE magnetization_block(int t, int T, int N) {
   const int b = (N + T - 1) / T;
   const int first = t * b < N ? t * b : N;
   return {first, (t + 1) * b < N ? (t + 1) * b : N};
}

// Every image is a set of transforms and a pass over the sources at every
// point: a ROTATION beyond this many images (a sector of a tenth of a
// degree) is a slip, not a model.
static const int MAX_ROTATIONS = 3600;
static const int MAX_CYCLIC_IMAGES = 1000000;   // a period of 0.00036 degrees

void read_symmetry(SYMMETRY &record) {
   int x = 0, y = 0, z = 0, rotation = 0;
   ZDLIO::readInputFile(ffile_control_input,
                        "* XSYMMETRY * YSYMMETRY * ZSYMMETRY * ROTATION *\n", "%d %d %d %d",
                        [&] {
                           return is_mirror(x) && is_mirror(y) && is_mirror(z) &&
                                  rotation >= -MAX_ROTATIONS && rotation <= MAX_ROTATIONS;
                        },
                        &x, &y, &z, &rotation);
   record.XSYM = x;
   record.YSYM = y;
   record.ZSYM = z;
   record.rotation_type = 0;
   record.no_rotations = rotation != 0 ? rotation : 1;
}

void read_for_B_by_v_element_integration() {
   _FFILE *input = ffile_control_input;
   read_symmetry(symmetry);
   int no_points = 0, no_mat_ids = 0, no_coil_series = 0, integ_opt = 0, mesh_input = 0;
   ZDLIO::readInputFile(
       input, "* NO_POINTS * NO_MAT_IDS * NO_COIL_SERIES *   INTEG_OPT *  MESH_INPUT *\n",
       "%d %d %d %d %d",
       [&] {
          // The points and both lists must be there before they are given room.
          const long long cards = (mesh_input == 0 ? (long long)no_points : 0LL) +
                                  ZDLIO::cards_of_list(no_mat_ids, 10) +
                                  ZDLIO::cards_of_list(no_coil_series, 10);
          return no_points >= 0 && no_mat_ids >= 0 && no_coil_series >= 0 &&
                 (long long)no_mat_ids + no_coil_series >= 1 && (integ_opt == 0 || integ_opt == 1) &&
                 (mesh_input == 0 || mesh_input == 1) && ZDLIO::cards_ahead_hold(input, cards);
       },
       &no_points, &no_mat_ids, &no_coil_series, &integ_opt, &mesh_input);
   _B_INTEGRATION_POINTS &b = B_integration_points;
   b.no_mat_ids = no_mat_ids;
   b.no_coil_series = no_coil_series;
   b.integ_opt = integ_opt;
   b.mesh_input = mesh_input;
   b.no_points = mesh_input == 1 ? 0 : no_points;
   b.points = (MY_POINT *)CALLOC((unsigned long)b.no_points, sizeof(MY_POINT),
                                 "B_integration_points.points");
   b.mat_ids = int_allocate((unsigned long)no_mat_ids, "B_integration_points.mat_ids");
   b.coil_series = int_allocate((unsigned long)no_coil_series, "B_integration_points.coil_series");
   for (int p = 0; p < b.no_points; p++)
      ZDLIO::readInputFile(input, p == 0 ? "*   XP(m) *    YP(m)  *      ZP(m)  *\n" : "",
                           "%lf %lf %lf", &b.points[p].x, &b.points[p].y, &b.points[p].z);
   int *ids = b.mat_ids, *series = b.coil_series;
   ZDLIO::readNInputsFile(
       input, "* MAT_IDS *\n", "%d",
       [&] {
          for (int k = 0; k < no_mat_ids; k++)
             if (ids[k] < 1) return false;
          return true;
       },
       no_mat_ids, ids, 10);
   ZDLIO::readNInputsFile(
       input, "* COIL_SERIES *\n", "%d",
       [&] {
          for (int k = 0; k < no_coil_series; k++)
             if (series[k] < 1) return false;
          return true;
       },
       no_coil_series, series, 10);
   if (frelease < 8.2) set_symmetry_matrix();
}

void set_symmetry_matrix() {
   SYMMETRY &s = symmetry;
   const int n = s.no_rotations < 0 ? -s.no_rotations : s.no_rotations;
   const int nx = std::abs(s.XSYM) + 1, ny = std::abs(s.YSYM) + 1, nz = std::abs(s.ZSYM) + 1;
   s.no_images = nx * ny * nz * n;
   FREE(&s.Position_symmetry, "symmetry.Position_symmetry");
   FREE(&s.B_symmetry, "symmetry.B_symmetry");
   FREE(&s.J_symmetry, "symmetry.J_symmetry");
   const unsigned long size = 9ul * (unsigned long)s.no_images;
   s.Position_symmetry = real_allocate(size, "symmetry.Position_symmetry");
   s.B_symmetry = real_allocate(size, "symmetry.B_symmetry");
   s.J_symmetry = real_allocate(size, "symmetry.J_symmetry");
   if (s.no_images > 0 && (s.Position_symmetry == nullptr || s.B_symmetry == nullptr)) {
      error_message("*** symmetry matrices in symmetry  cannot be allocated ****\n");
      EXIT(1);
   }
   for (int k = 0; k < n; k++)
      for (int j = 0; j < nz; j++)
         for (int m = 0; m < ny; m++)
            for (int l = 0; l < nx; l++) {
               const int    image = ((k * nz + j) * ny + m) * nx + l;
               const double sx = l == 0 ? 1 : -1, sy = m == 0 ? 1 : -1, sz = j == 0 ? 1 : -1;
               const double fx = l == 0 ? 1 : -s.XSYM, fy = m == 0 ? 1 : -s.YSYM;
               const double fz = j == 0 ? 1 : -s.ZSYM;
               const double odd = k % 2 == 0 ? 1 : -1;
               const double v = s.no_rotations < 0 ? odd : 1, a = s.rotation_type == 1 ? odd : 1;
               const double c = std::cos(TWO_PI * k / n), sn = std::sin(TWO_PI * k / n);
               const double q = v * fx * fy * fz;
               const double P[9] = {sx * c, -sy * sn, 0, sx * sn, sy * c, 0, 0, 0, sz * a};
               const double Bm[9] = {sy * sz * a * c, -sx * sz * a * sn, 0, sy * sz * a * sn,
                                     sx * sz * a * c,  0, 0, 0, sx * sy};
               for (int e = 0; e < 9; e++) {
                  s.Position_symmetry[9 * image + e] = P[e];
                  s.J_symmetry[9 * image + e] = q * P[e];
                  s.B_symmetry[9 * image + e] = q * Bm[e];
               }
            }
}

void set_symmetry_from_cyclic_conditions() {
   if (frelease < 8.2 || (print_out.B_INTEG == 0 && post_file_out.COIL_FORCE == 0)) return;
   const _CYCLIC_IMAGE_SYMMETRY c = cyclic_image_symmetry(&cyclics, frelease, 1);
   if (c.applies) {
      // Each image is a pass over the sources at every point: a period
      // this thin makes more images than any integration could sum.
      if (std::abs((long long)c.rotation_count) > MAX_CYCLIC_IMAGES) {
         error_message("*** the first periodic condition makes %d rotational images for the B "
                       "integration, more than %d. Job stops.\n",
                       std::abs(c.rotation_count), MAX_CYCLIC_IMAGES);
         EXIT(1);
      }
      symmetry.no_rotations = c.rotation_count;
      symmetry.XSYM = symmetry.YSYM = 0;
      symmetry.rotation_type = c.rotation_kind;
      if (c.clears_z) symmetry.ZSYM = 0;
   }
   set_symmetry_matrix();
}

void read_nodes_for_B_integration() {
   _FFILE        *file = B_integ_mesh_file();
   _MESHED_MODEL *mesh = (_MESHED_MODEL *)CALLOC(1, sizeof(_MESHED_MODEL), "mesh for B_integration");
   read_KORVA_geom_data(mesh, file, 0, 1, nullptr);
   ffile_free(&file);
   sort_nodes(mesh->nodes, mesh->no_nodes);
   _B_INTEGRATION_POINTS &b = B_integration_points;
   FREE(&b.points, "B_integration.points");
   FREE(&b.point_nos, "B_integration.point_nos");
   b.no_points = mesh->no_nodes;
   b.points = (MY_POINT *)CALLOC((unsigned long)b.no_points, sizeof(MY_POINT), "B_integration.points");
   b.point_nos = int_allocate((unsigned long)b.no_points, "B_integration.point_nos");
   for (int i = 0; i < b.no_points; i++) {
      b.points[i] = MY_POINT{mesh->nodes[i].x, mesh->nodes[i].y, mesh->nodes[i].z};
      b.point_nos[i] = mesh->nodes[i].number;
   }
   FREE(&mesh->nodes, "mesh->nodes");
   FREE(&mesh, "mesh for B_integration");
}

void B_integration_by_v_elements(int n, const MY_POINT *points, double *B) {
   FILE *check = ffile_check->stream;
   fputs("openmp start\n", check);
   fprintf(check, "no_parallel=%d\n", no_parallel_calculation);
   long              skipped = 0;
   const _PAIR_LIMIT limit = {coincidence_limit(n, points), &skipped};
   magnetization_pass(n, points, B, limit);
   current_pass(n, points, B, limit);
   sheet_current_pass(n, points, B, limit);
   fprintf(check, "**** B integration: %ld source and result points closer than %.3e m skipped ****\n",
           skipped, std::sqrt(limit.min_R2));
}

void B_integration_by_v_elements_at_a_point(const double *point, double *B) {
   const MY_POINT p = {point[0], point[1], point[2]};
   B_integration_by_v_elements(1, &p, B);
}

void B_by_v_element_integration(double *B) {
   const _B_INTEGRATION_POINTS &b = B_integration_points;
   // A moving model is integrated where it stands in its own frame: the
   // points go into that frame and the sums turn back with the motion.
   const _MOTION        *motion = moving_model_motion();
   std::vector<MY_POINT> in_mesh_frame;
   const MY_POINT       *points = b.points;
   if (motion != nullptr) {
      for (int p = 0; p < b.no_points; p++) {
         const double x[3] = {b.points[p].x, b.points[p].y, b.points[p].z};
         double       q[3];
         translated_position_by_motion(x, q, motion);
         in_mesh_frame.push_back({q[0], q[1], q[2]});
      }
      points = in_mesh_frame.data();
   }
   if (without_mesh == 0) {
      GAUSS *one_point = nullptr;
      if (b.integ_opt == 1) {
         one_point = create_gauss(1, 1, 1);
         set_gauss(one_point);
      }
      B_integration_by_v_elements(b.no_points, points, B);
      if (one_point != nullptr) {
         free_gauss(one_point);
         set_gauss(global_gauss);
      }
   }
   add_coil_series(b.no_points, points, B);
   if (motion != nullptr)
      for (int p = 0; p < b.no_points; p++) vector_rotation(B + 3 * p, motion);
   if (b.mesh_input == 0) print_B_by_v_element_integration(B);
}

void output_B_integration_on_mesh(FILE *file, int step, double time, double *B) {
   const _FILE_TYPE &t = output_file_type;
   const int         n = B_integration_points.no_points;
   if (post_data_file == HDF5_FORMAT) t.write_file_header(file, B_INTEG_KIND);
   t.set_stored_area(0, 0, n, 4, post_file_out.ELEM_OUT, post_file_out.NODE_OUT);
   if (post_data_file == MERIX_FORMAT) result_services.MERIX_write_step_header(file, step, time);
   t.write_step(file, step, B_NODES, time);
   t.write_nval_header(file, step, B_NODES, time, "NODE - BX, BY, BZ, |B|, FLUX", 4);
   for (int i = 0; i < n; i++) {
      const double *b = B + 3 * i;
      double values[4] = {b[0], b[1], b[2], std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2])};
      t.write_nval_data(file, B_integration_points.point_nos[i], 4, values);
   }
   t.write_terminator2(file);
   t.post_data_output(file, step, "BMAG", 30, 2, time);
   if (post_data_file == MERIX_FORMAT) result_services.MERIX_write_step_end(file);
   fflush(file);
}
