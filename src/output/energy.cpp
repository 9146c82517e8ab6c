// output/energy.cpp
// Magnetic and electric energies. The magnetic energy density is B . H less
// the co-energy density w1 (the integral of B dH) that the material law
// returns; a linear magnet counts |B|^2 / mu less w1, so that its remanence
// stores nothing; the hysteresis laws give their own energy density.
#include "output/energy.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "element/element.h"
#include "json/libZDLOJson.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "io/MERIX_post.h"
#include "io/file_type.h"
#include "matrix/element_matrix_files.h"
#include "mesh/electric_field.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "output/iron_loss.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/ordered_parallel.h"

// Integrates magnetic and electric energy over the elements, gathers it per material and writes
// the tables to the print file and the JSON output. Static results go through region arrays that
// the prepare functions allocate and the close functions free, while the AC printers use arrays of
// their own. For play-model materials the file also follows the energy change of each element from
// step to step. That path needs a fixed order: prepare, store the starting energies, accumulate at
// each step, output the loss at the end of a cycle, and close last.
double *energy_in_regions = nullptr, *co_energy_in_regions = nullptr;
double *electric_energy_in_regions = nullptr, *co_electric_energy_in_regions = nullptr;

namespace {

// Upper bound for the edge and node unknowns of one element together; it sizes both the stack
// arrays and the buffer for a packed element matrix.
const int MAX_UNKNOWNS = MAX_V_ELEMENT_EDGES + MAX_V_ELEMENT_NODES;

int edge_sign(const _V_ELEMENT *e, int j) { return edge_direction(e, j) ? 1 : -1; }

bool in_total_region(const _V_ELEMENT *e) { return e->rgn == 0; }
// The material's counterpart of in_total_region: tables use it to leave out materials flagged for
// the potential region.
bool total_region_material(const _MAT_PROPERTY &m) { return (m.flags2 & MAT_POTENTIAL_REGION) == 0; }
bool wide() { return post_file_out.WIDE != 0; }
// The subtraction yields an index only because element materials point into the mat_properties
// array; the energy arrays are laid out in that same order.
int  material_index(const _V_ELEMENT *e) { return (int)(e->material - mat_properties); }

// a_j: the solved value of edge j, signed by the element's direction bit.
void signed_edge_values(const _V_ELEMENT *e, double *a) {
   // An element without an edge list, or with a gap in it, gets zeros in those places, so a is
   // filled for the full edge count and curl_sum needs no special case.
   for (int j = 0; j < e->type->no_edges; j++)
      a[j] = e->edges != nullptr && e->edges[j] != nullptr
                 ? edge_sign(e, j) * A_on_an_edge(0, e->edges[j])
                 : 0.0;
}

void signed_complex_edge_values(double omega, const double *X, const _V_ELEMENT *e, double *re,
                                double *im) {
   for (int j = 0; j < e->type->no_edges; j++) {
      // Both parts are zeroed before the test, so a missing edge contributes nothing instead of
      // leaving stale values in the arrays.
      re[j] = im[j] = 0.0;
      if (e->edges == nullptr || e->edges[j] == nullptr) continue;
      A_on_an_edge_complex(omega, X, e->edges[j], &re[j], &im[j]);
      re[j] *= edge_sign(e, j);
      im[j] *= edge_sign(e, j);
   }
}

void curl_sum(int n, const double *a, const double (*curls)[3], double B[3]) {
   // B is reset here, so callers may reuse one array from point to point without clearing it.
   B[0] = B[1] = B[2] = 0.0;
   for (int j = 0; j < n; j++)
      for (int c = 0; c < 3; c++) B[c] += a[j] * curls[j][c];
}

double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// For a linear law with mu = 2 and B = 4, H is 2 and w1 is 2 x 2 x 2 / 2 = 4, so B . H - w1 = 8 -
// 4 = 4: energy and co-energy agree, as they must for a linear medium.
double energy_density(const _V_ELEMENT *e, const double B[3], const double H[3], double w1,
                      double w2) {
   const _MagneticProperty *p = e->material->magnetic_property;
   if (e->material->source_type == MAGNET_SOURCE && p->type == MAGNETIC_LINEAR) {
      // The parameter may be read as a _LinearProperty only because the type was tested just
      // above; other laws keep something else behind that pointer.
      const double mu = static_cast<const _LinearProperty *>(p->parameter)->value.real;
      return dot(B, B) / mu - w1;
   }
   if (p->type == MAGNETIC_JILES_ATHERTON || p->type == MAGNETIC_PLAY_MODEL) return w2;
   return dot(B, H) - w1;
}

// B at a point: the energy density (into *w) and the co-energy density.
double co_energy_density_at(const _V_ELEMENT *e, const double B[3], const double *local,
                            double *w) {
   // Both densities come from a single evaluation of the law, which keeps them consistent and
   // avoids calling a law with memory twice for one point.
   double H[3] = {0, 0, 0}, w1 = 0.0, w2 = 0.0;
   e->material->magnetic_property->H_and_energy(B, e, local[0], local[1], local[2], H, &w1, &w2);
   *w = energy_density(e, B, H, w1, w2);
   return w1;
}

// E . D / 2 at a point; position only for a cylindrical tensor.
double electric_energy_density(const _V_ELEMENT *e, const double *local) {
   // The permittivity must exist here; electric_energy_in_a_element returns early for materials
   // without one.
   const _LinearProperty *eps = e->material->eps;
   double                 E[3], D[3], position[3] = {0, 0, 0};
   E_in_a_v_element(e, local[0], local[1], local[2], E);
   if (eps->cylindrical == 1) global_position_in_v_element(e, local[0], local[1], local[2], position);
   tensor_vector(eps, E, position, D);
   return 0.5 * dot(E, D);
}

// The rows of a table: MAT_ID and its values, then the totals.
void print_table(const char *title, const char *header, const char *tag, int no_columns,
                 const double *const *columns, bool total_region_only) {
   FILE *out = ffile_print_out->stream;
   fputs(title, out);
   fputs(header, out);
   // The totals are built from the rows actually printed, so a material skipped below is missing
   // from the total as well.
   std::vector<double> totals((size_t)no_columns, 0.0);
   // WIDE changes only the printed digits; the JSON output receives the full values either way.
   const char         *number = wide() ? "      %16.8e" : "      %11.4e";
   for (int m = 0; m < no_mat_properties; m++) {
      if (total_region_only && !total_region_material(mat_properties[m])) continue;
      std::vector<double> values;
      fprintf(out, "         %4d", mat_properties[m].id);
      for (int c = 0; c < no_columns; c++) {
         const double v = columns[c][m];
         fprintf(out, number, v);
         values.push_back(v);
         totals[(size_t)c] += v;
      }
      fputc('\n', out);
      // The JSON entry repeats the printed row under the material's id; id 0 is used further down
      // for the totals.
      _addZDLOJson_TagTag2IDVec(tag, "ENERGY", mat_properties[m].id, values);
   }
   fputs("        Total     ", out);
   // Adding 6 skips the six leading blanks of the format for the first column, because the label
   // before it brings its own padding. Both formats must therefore keep exactly six blanks in
   // front.
   for (int c = 0; c < no_columns; c++) fprintf(out, c == 0 ? number + 6 : number, totals[(size_t)c]);
   fputs("\n\n", out);
   _addZDLOJson_TagTag2IDVec(tag, "ENERGY", 0, totals);
}

// The AC table: every material, the short form whatever WIDE says.
void print_AC_table(const char *title, const char *tag, const double *energies) {
   FILE *out = ffile_print_out->stream;
   fputs(title, out);
   fputs("        MAT No.       energy (J) \n", out);
   double total = 0.0;
   // Unlike print_table this loop has no region filter, which matches the AC sums: they too run
   // over all elements.
   for (int m = 0; m < no_mat_properties; m++) {
      fprintf(out, "         %4d      %11.4e\n", mat_properties[m].id, energies[m]);
      std::vector<double> one = {energies[m]};
      _addZDLOJson_TagTag2IDVec(tag, "ENERGY", mat_properties[m].id, one);
      total += energies[m];
   }
   fprintf(out, "         Total     %11.4e\n\n", total);
   std::vector<double> one = {total};
   _addZDLOJson_TagTag2IDVec(tag, "ENERGY", 0, one);
}

// One record of "element_e_matrices" into energies: the quadratic form of
// the complex potentials, rows walked in the stored packed order.
void add_electric_AC_record(double omega, const double *X, const _V_ELEMENT *e,
                            const double *values, double *energies) {
   const int ne = e->type->no_edges, nn = e->type->no_nodes;
   double    ar[MAX_UNKNOWNS], ai[MAX_UNKNOWNS], vr[MAX_V_ELEMENT_NODES], vi[MAX_V_ELEMENT_NODES];
   // The edge values must carry the element's signs, because the stored matrix is combined with
   // them in the element's local edge directions.
   signed_complex_edge_values(omega, X, e, ar, ai);
   for (int i = 0; i < nn; i++) V_at_a_node_complex(omega, X, e->nodes[i], &vr[i], &vi[i]);
   // The quarter is one half for the energy and one half for the time average of a squared
   // sinusoid. Each edge value brings a factor omega, a node value only when Phi_option is 0, and
   // the coupling is doubled because it is stored once. For omega = 10 the edge, coupling and node
   // factors are 25, 50 and 25 with Phi_option 0, else 25, 5 and 0.25.
   const double edge_factor = omega * omega * 0.25;
   const double coupling = (Phi_option != 0 ? 2.0 * omega : 2.0 * omega * omega) * 0.25;
   const double node_factor = Phi_option != 0 ? 0.25 : omega * omega * 0.25;
   double       sum = 0.0;
   // The index runs through all three loops without a reset, so their nesting has to follow the
   // record. With 2 edges and 2 nodes, 0 to 2 are the edge triangle, 3 and 4 the coupling of the
   // first node, 5 its diagonal, 6 and 7 the coupling of the second node, and 8 and 9 its node
   // terms: 10 values in all.
   int          index = 0;
   // Only the lower triangle is stored, so an off-diagonal value stands for two equal terms and
   // counts double.
   for (int i = 0; i < ne; i++)
      for (int j = 0; j <= i; j++, index++)
         sum += (ar[i] * ar[j] + ai[i] * ai[j]) * values[index] * (i == j ? 1.0 : 2.0) * edge_factor;
   for (int i = 0; i < nn; i++) {
      for (int j = 0; j < ne; j++, index++)
         sum += (ar[j] * vr[i] + ai[j] * vi[i]) * values[index] * coupling;
      for (int j = 0; j <= i; j++, index++)
         sum += (vr[i] * vr[j] + vi[i] * vi[j]) * values[index] * (i == j ? 1.0 : 2.0) * node_factor;
   }
   energies[material_index(e)] += sum;
}

}  // namespace

// The geometry goes through the caller's own arrays, so that elements may
// be evaluated on several threads at once.
void magnetic_energy_in_a_element(const _V_ELEMENT *e, double *energy, double *co_energy) {
   *energy = *co_energy = 0.0;
   // The curls are kept in a local array instead of the shared one, which is what lets
   // total_magnetic_energy call this from several threads.
   double a[MAX_V_ELEMENT_EDGES], B[3], w = 0.0, curls[MAX_V_ELEMENT_EDGES][3];
   signed_edge_values(e, a);
   if (use_mat_property_at_gauss_points != 0) {
      const GAUSSN *rule = *e->type->gauss;
      // Each pass refills curls before B is formed from them; B, and with it both densities,
      // belongs to that point alone.
      for (int k = 0; k < rule->no_points; k++) {
         const double local[3] = {rule->p[0][k], rule->p[1][k], rule->p[2][k]};
         const double dV =
             Jacobian_and_rotations_openmp(e, local[0], local[1], local[2], curls) * rule->w[k];
         curl_sum(e->type->no_edges, a, curls, B);
         *co_energy += dV * co_energy_density_at(e, B, local, &w);
         *energy += dV * w;
      }
      return;
   }
   // In centre mode one evaluation stands for the whole element: the densities at the centre times
   // the stored volume, with the determinant unused.
   const double *centre = e->type->center;
   Jacobian_and_rotations_openmp(e, centre[0], centre[1], centre[2], curls);
   curl_sum(e->type->no_edges, a, curls, B);
   *co_energy = e->volume * co_energy_density_at(e, B, centre, &w);
   *energy = e->volume * w;
}

// Time-averaged energy for complex potentials X. With a real B of 2 and an H of 3 the peak energy
// density is 2 x 3 / 2 = 3 and its average over a period 1.5, which is the factor 0.25 applied to
// B . H.
double magnetic_energy_in_AC_in_a_element(double omega, const double *X, const _V_ELEMENT *e) {
   double        ar[MAX_V_ELEMENT_EDGES], ai[MAX_V_ELEMENT_EDGES];
   double        curls[MAX_V_ELEMENT_EDGES][3], energy = 0.0;
   const GAUSSN *rule = *e->type->gauss;
   signed_complex_edge_values(omega, X, e, ar, ai);
   const H_AND_ENERGY H_and_energy = e->material->magnetic_property->H_and_energy;
   for (int k = 0; k < rule->no_points; k++) {
      // Here w is the third local coordinate, not an energy density as in the functions above.
      const double u = rule->p[0][k], v = rule->p[1][k], w = rule->p[2][k];
      const double dV = Jacobian_and_rotations(e, u, v, w, curls) * rule->w[k];
      double       Br[3], Bi[3], Hr[3] = {0, 0, 0}, Hi[3] = {0, 0, 0}, w1, w2;
      curl_sum(e->type->no_edges, ar, curls, Br);
      curl_sum(e->type->no_edges, ai, curls, Bi);
      // The law is applied to the real and the imaginary part separately and only H is used; w1
      // and w2 merely satisfy the signature. Adding the two products presumes a law in which H is
      // proportional to B.
      H_and_energy(Br, e, u, v, w, Hr, &w1, &w2);
      H_and_energy(Bi, e, u, v, w, Hi, &w1, &w2);
      energy += dV * 0.25 * (dot(Br, Hr) + dot(Bi, Hi));
   }
   return energy;
}

void electric_energy_in_a_element(const _V_ELEMENT *e, double *energy, double *co_energy) {
   *energy = *co_energy = 0.0;
   // A material without a permittivity stores no electric energy in these tables; both results
   // stay at the zero set above.
   if (e->material->eps == nullptr) return;
   if (use_mat_property_at_gauss_points != 0) {
      const GAUSSN *rule = *e->type->gauss;
      // Only the determinant is wanted from the call below. The gradients go into a local array
      // and are not read, since electric_energy_density finds E by itself.
      double        grads[MAX_V_ELEMENT_NODES][3];
      for (int k = 0; k < rule->no_points; k++) {
         const double local[3] = {rule->p[0][k], rule->p[1][k], rule->p[2][k]};
         const double dV = Jacobian_and_gradients(e, local[0], local[1], local[2], grads) * rule->w[k];
         *energy += dV * electric_energy_density(e, local);
      }
   } else {
      *energy = e->volume * electric_energy_density(e, e->type->center);
   }
   *co_energy = *energy;   // linear materials
}

// Whether every material law gives its energy from B alone, touching no
// shared scratch, so that the elements may be evaluated on several threads
// at once: plain linear media and isotropic B-H curves. Magnets and
// cylindrical tensors find the point's position through the shared shape
// functions, and the hysteresis and user-defined laws keep state: with any
// of them the sum stays on one thread.
static bool energy_laws_are_pure() {
   for (int m = 0; m < no_mat_properties; m++) {
      const _MAT_PROPERTY     &material = mat_properties[m];
      const _MagneticProperty *p = material.magnetic_property;
      // A material without a magnetic law cannot hinder threading, and an isotropic curve is
      // accepted at once, so the lines below deal only with the remaining types.
      if (p == nullptr || p->type == MAGNETIC_ISOTROPIC_NONLINEAR) continue;
      if (p->type != MAGNETIC_LINEAR || material.source_type == MAGNET_SOURCE) return false;
      // The cast is valid because any type other than linear has already returned.
      if (static_cast<const _LinearProperty *>(p->parameter)->cylindrical == 1) return false;
   }
   return true;
}

// The elements' energies are found on the run's threads and summed in
// element order, so the sums are those of one thread at any thread count.
void total_magnetic_energy(double *energies, double *co_energies) {
   // The defaults matter: an element outside the total region is never computed and hands over a
   // plain zero record.
   struct ENERGIES {
      double W = 0.0, Wc = 0.0;
   };
   // The arrays are cleared here, so the caller need not do so and repeated calls do not add up.
   for (int m = 0; m < no_mat_properties; m++) energies[m] = co_energies[m] = 0.0;
   // A thread setting of 0 or less still gives one thread.
   const int threads = energy_laws_are_pure() ? std::max(1, no_parallel_calculation) : 1;
   // The first function writes only its own record and the second alone touches the material sums.
   // Adding in the first would let threads collide and would make the rounding depend on their
   // timing.
   compute_in_parallel_take_in_order<ENERGIES>(
       no_v_elements, threads,
       [](int i, ENERGIES &value) {
          if (in_total_region(&v_elements[i]))
             magnetic_energy_in_a_element(&v_elements[i], &value.W, &value.Wc);
       },
       [&](int i, const ENERGIES &value) {
          const _V_ELEMENT *e = &v_elements[i];
          if (!in_total_region(e)) return;
          energies[material_index(e)] += value.W;
          co_energies[material_index(e)] += value.Wc;
       });
}

// Elements of one material share a slot; the arrays need room for no_mat_properties values and are
// cleared first.
void total_electric_energy(double *energies, double *co_energies) {
   for (int m = 0; m < no_mat_properties; m++) energies[m] = co_energies[m] = 0.0;
   for (int i = 0; i < no_v_elements; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      if (!in_total_region(e)) continue;
      double W, Wc;
      electric_energy_in_a_element(e, &W, &Wc);
      energies[material_index(e)] += W;
      co_energies[material_index(e)] += Wc;
   }
}

// Every element counts here, whatever its region, in contrast to the static sums.
void total_magnetic_energy_in_AC(double omega, const double *X, double *energies) {
   for (int m = 0; m < no_mat_properties; m++) energies[m] = 0.0;
   for (int i = 0; i < no_v_elements; i++)
      energies[material_index(&v_elements[i])] +=
          magnetic_energy_in_AC_in_a_element(omega, X, &v_elements[i]);
}

void total_electric_energy_in_AC(double omega, const double *X, double *energies) {
   for (int m = 0; m < no_mat_properties; m++) energies[m] = 0.0;
   // A symmetric matrix of n unknowns is stored as n (n + 1) / 2 values, so this buffer holds the
   // record of the largest element.
   const int capacity = MAX_UNKNOWNS * (MAX_UNKNOWNS + 1) / 2;
   double   *values = real_allocate((unsigned long)capacity, "element_e_matrix");
   // The matrices are read back from the file, so it must have been written for the current mesh
   // before this is called.
   ffile_open(ffile_element_e_matrices, "r");
   _ELEMENT_MATRIX_READER reader;
   begin_element_matrix_section(&reader, ffile_element_e_matrices, no_v_elements, values, capacity);
   int number = 0, n = 0;
   while (next_element_matrix_record(&reader, &number, &n)) {
      // Records number the elements from 1, the array from 0.
      const _V_ELEMENT *e = &v_elements[number - 1];
      const int         ne = e->type->no_edges, nn = e->type->no_nodes;
      // The size is checked before use because add_electric_AC_record walks the buffer by the
      // element's own counts. An element with 6 edges and 4 nodes needs 10 x 11 / 2 = 55 values.
      if (n != (ne + nn) * (ne + nn + 1) / 2) stop_element_matrix_misfit(&reader, number, n, (ne + nn) * (ne + nn + 1) / 2);
      add_electric_AC_record(omega, X, e, values, energies);
   }
   ffile_close(ffile_element_e_matrices);
   FREE(&values, "element_e_matrix");
}

void print_magnetic_energy() {
   // The region arrays must have been allocated by prepare_PlayModel_iron_loss_files, which does
   // so even when no play-model loss is wanted. Their earlier contents are overwritten.
   total_magnetic_energy(energy_in_regions, co_energy_in_regions);
   // Where the energy density is B . H - w1, energy and co-energy add up to the integral of B . H,
   // so half their sum is the BH/2 column. With 5 J and 3 J it shows 4 J.
   std::vector<double> half((size_t)no_mat_properties);
   for (int m = 0; m < no_mat_properties; m++)
      half[(size_t)m] = 0.5 * (energy_in_regions[m] + co_energy_in_regions[m]);
   const double *columns[3] = {energy_in_regions, co_energy_in_regions, half.data()};
   print_table("*** Total magnetic energy in regions  **********************\n",
               "        MAT No.       energy (J)        co_energy (J)     BH/2 (J)\n",
               "MAGNETIC_ENERGY", 3, columns, true);
}

void print_electric_energy() {
   // Needs the arrays of electric_energy_output_prepare; the sums clear them first.
   total_electric_energy(electric_energy_in_regions, co_electric_energy_in_regions);
   const double *columns[2] = {electric_energy_in_regions, co_electric_energy_in_regions};
   print_table("*** Total electric energy in regions  **********************\n",
               "        MAT No.       energy (J)        co_energy (J)\n", "ELECTRIC_ENERGY", 2,
               columns, true);
}

void print_magnetic_energy_in_AC(double omega, const double *X) {
   // A temporary array serves this table, so the AC output neither needs the prepare functions nor
   // disturbs the static region sums.
   double *energies = real_allocate((unsigned long)no_mat_properties, "energy_in_regions");
   total_magnetic_energy_in_AC(omega, X, energies);
   print_AC_table("*** Average magnetic energy in regions  **********************\n",
                  "MAGNETIC_ENERGY", energies);
   FREE(&energies, "energy_in_regions");
}

void print_electric_energy_in_AC(double omega, const double *X) {
   double *energies = real_allocate((unsigned long)no_mat_properties, "energy_in_regions");
   // Reads the element matrix file through total_electric_energy_in_AC, so that file has to exist
   // at this point.
   total_electric_energy_in_AC(omega, X, energies);
   print_AC_table("*** Average electric energy in regions  **********************\n",
                  "ELECTRIC_ENERGY", energies);
   FREE(&energies, "energy_in_regions");
}

// ---- the play-model loss over a cycle ---------------------------------------------------

namespace {
enum { PLOVE_FORMAT = 4, MERIX_FORMAT = 6, HYPERVIEW_FORMAT = 8 };
enum { IRON_LOSS_CODE = 19, IRON_LOSS_TAG_CODE = 190 };
// Each array holds three blocks of no_v_elements values: W, Wc and their mean. With 100 elements,
// element 7 has its values at 7, 107 and 207. The first array sums the changes of the cycle, the
// second keeps the energies of the last visited step.
double *energy_in_elements = nullptr, *pre_energy_in_elements = nullptr;

// This one condition decides whether the element arrays exist. Prepare and close both ask it, so
// the settings behind it must not change in between.
bool play_model_loss_wanted() {
   return post_file_out.AVERAGE != 0 && print_out.IRON_LOSS != 0 && PlayModelFlag != 0;
}
bool play_model_element(const _V_ELEMENT *e) {
   return e->material->magnetic_property != nullptr &&
          e->material->magnetic_property->type == MAGNETIC_PLAY_MODEL;
}
// In these formats the loss is written into the heat post file, so no separate iron loss file is
// opened or closed.
bool combined_post_format() {
   return post_data_file == MERIX_FORMAT || post_data_file == HYPERVIEW_FORMAT;
}
bool play_model_post_wanted() { return post_data_file != 0 && post_file_out.IRON_LOSS != 0; }

// W, Wc and their mean of every play-model element of the total-potential region.
template <typename VISIT>
void for_each_play_model_energy(VISIT visit) {
   // The index passed to visit is the element's position in v_elements, which is also its offset
   // within each block of the energy arrays.
   const int n = no_v_elements;
   for (int i = 0; i < n; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      if (!in_total_region(e) || !play_model_element(e)) continue;
      double W, Wc;
      magnetic_energy_in_a_element(e, &W, &Wc);
      visit(i, W, Wc, 0.5 * (W + Wc));
   }
}

void write_play_model_dataset(FILE *file, int step, double time, double T) {
   const _FILE_TYPE     &t = output_file_type;
   const _POST_FILE_OUT &p = post_file_out;
   t.set_stored_area(no_v_elements, 2, 0, 0, p.ELEM_OUT, p.NODE_OUT);
   t.write_step(file, step, IRON_LOSS_CODE, time);
   t.write_eval_header(file, step, IRON_LOSS_CODE, time,
                       "IRON_LOSS - Q-J, Q-H, DENS(Q-J), DENS(Q-H)", 2);
   // The region is not tested here; a play-model element outside the total region is written with
   // the zero its sum still has.
   for (int i = 0; i < no_v_elements; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      if (!play_model_element(e)) continue;
      // Index i alone selects the first block, the change of W over the cycle.
      const double E = energy_in_elements[i];
      // Energy over the cycle time T is a power. A sum of 0.02 J with T = 0.02 s in a volume of
      // 0.5 m3 gives 1 W and a density of 2 W/m3, the density being stored first. T must not be
      // zero.
      double       values[2] = {E / T / e->volume, E / T};
      t.write_eval_data(file, e->number, 2, values,
                        e->type->no_nodes + (post_data_file == PLOVE_FORMAT ? 300 : 0));
   }
   t.write_terminator2(file);
   if (post_data_file == PLOVE_FORMAT) PLOVE_iron_loss(file, time);
   else t.post_data_output(file, step, "IRON_LOSS", IRON_LOSS_TAG_CODE, 0, time);
   fflush(file);
}

FILE *play_model_post_stream() {
   return combined_post_format() ? ffile_post_heat->stream : ffile_post_iron_loss->stream;
}
}  // namespace

void prepare_PlayModel_iron_loss_files() {
   const unsigned long n = (unsigned long)no_mat_properties;
   // The region arrays are made before the early return because print_magnetic_energy uses them in
   // runs without play-model loss too.
   energy_in_regions = real_allocate(n, "energy_in_regions");
   co_energy_in_regions = real_allocate(n, "co_energy_in_regions");
   for (unsigned long m = 0; m < n; m++) energy_in_regions[m] = co_energy_in_regions[m] = 0.0;
   if (!play_model_loss_wanted()) return;
   if (play_model_post_wanted() && !combined_post_format()) open_iron_loss_post_file();
   // The shared MERIX file opens the loss output with an empty step.
   if (play_model_post_wanted() && post_data_file == MERIX_FORMAT) {
      FILE *file = play_model_post_stream();
      MERIX_write_step_header(file, time_controls.step, time_controls.time);
      MERIX_write_step_end(file);
   }
   // Three blocks per array, for W, Wc and their mean.
   const unsigned long size = 3ul * (unsigned long)no_v_elements;
   energy_in_elements = real_allocate(size, "energy_in_elements");
   pre_energy_in_elements = real_allocate(size, "pre_energy_in_elements");
   // The sums have to start from zero, since total_magnetic_energy_in_a_cycle only adds to them.
   for (unsigned long k = 0; k < size; k++) energy_in_elements[k] = pre_energy_in_elements[k] = 0.0;
}

// Mirrors the prepare function branch by branch, so that exactly what was allocated and opened is
// released.
void magnetic_energy_output_close() {
   FREE(&energy_in_regions, "energy_in_regions");
   FREE(&co_energy_in_regions, "co_energy_in_regions");
   if (!play_model_loss_wanted()) return;
   if (play_model_post_wanted() && !combined_post_format()) close_iron_loss_post_file();
   FREE(&energy_in_elements, "energy_in_elements");
   FREE(&pre_energy_in_elements, "pre_energy_in_elements");
}

// Sets the starting point of a cycle and leaves the sums alone. Call it before the first
// accumulation: otherwise the differences start from the zeros of the prepare step and the whole
// stored energy counts as a change.
void storeEnergy_for_loss() {
   const int n = no_v_elements;
   for_each_play_model_energy([&](int i, double W, double Wc, double mean) {
      pre_energy_in_elements[i] = W;
      pre_energy_in_elements[n + i] = Wc;
      pre_energy_in_elements[2 * n + i] = mean;
   });
}

// Adds the change since the last visited step. Starting from 5, energies of 8 and then 6 add 3 and
// then -2, leaving 1, which is the last value less the starting one.
void total_magnetic_energy_in_a_cycle(int) {
   const int n = no_v_elements;
   for_each_play_model_energy([&](int i, double W, double Wc, double mean) {
      const double now[3] = {W, Wc, mean};
      for (int k = 0; k < 3; k++) {
         energy_in_elements[k * n + i] += now[k] - pre_energy_in_elements[k * n + i];
         // The current energy becomes the reference for the next step; without this, later steps
         // would count earlier changes again.
         pre_energy_in_elements[k * n + i] = now[k];
      }
   });
}

// Divides the summed changes by the cycle time T to print watts, so T must not be zero. The sums
// are only read; output_PlayModel_iron_loss_file clears them afterwards.
void print_magnetic_energy_in_a_cycle(double T) {
   const int n = no_v_elements;
   // The region arrays are borrowed for the loss, which replaces whatever print_magnetic_energy
   // left in them.
   for (int m = 0; m < no_mat_properties; m++) energy_in_regions[m] = co_energy_in_regions[m] = 0.0;
   for (int i = 0; i < n; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      if (!in_total_region(e) || !play_model_element(e)) continue;
      energy_in_regions[material_index(e)] += energy_in_elements[i];
      // The second block, the change of Wc, goes into the co-energy array; the table below prints
      // only the first.
      co_energy_in_regions[material_index(e)] += energy_in_elements[n + i];
   }
   FILE *out = ffile_print_out->stream;
   const char *const stars =
       "********************************************************************************************\n";
   fputs("\n\n", out);
   fputs(stars, out);
   fputs("***      Total iron loss  in regions (PlayModel)                      **********************\n", out);
   fputs(stars, out);
   fputs("        MAT No.       hysteresis_loss (W)\n", out);
   double total = 0.0;
   for (int m = 0; m < no_mat_properties; m++) {
      const _MAT_PROPERTY &material = mat_properties[m];
      // The same materials must pass here as passed element by element above; the others have no
      // loss row.
      if (!total_region_material(material) || material.magnetic_property == nullptr ||
          material.magnetic_property->type != MAGNETIC_PLAY_MODEL)
         continue;
      const double P = energy_in_regions[m] / T;
      fprintf(out, wide() ? "         %4d      %16.8e\n" : "         %4d      %11.4e\n", material.id, P);
      std::vector<double> one = {P};
      _addZDLOJson_TagTag2IDVec("IRON_LOSS", "LOSS", material.id, one);
      // Energy is totalled, not power, so the division by T happens once at the end.
      total += energy_in_regions[m];
   }
   fprintf(out, wide() ? "        Total     %16.8e\n\n" : "        Total     %11.4e\n\n", total / T);
   std::vector<double> one = {total / T};
   _addZDLOJson_TagTag2IDVec("IRON_LOSS", "LOSS", 0, one);
   fflush(out);
}

void output_PlayModel_iron_loss_file(int step, double time, double T) {
   // Printing and the post file both read the cycle sums, so both have to come before the reset at
   // the end.
   if (print_out.IRON_LOSS != 0) print_magnetic_energy_in_a_cycle(T);
   // The post dataset is written only for the value 2, although other nonzero values already make
   // the prepare step open the file.
   if (post_data_file != 0 && post_file_out.IRON_LOSS == 2) {
      FILE *file = play_model_post_stream();
      // This format needs the dataset enclosed between a step header and a step end, the same pair
      // that prepare writes around its empty step.
      if (post_data_file == MERIX_FORMAT) MERIX_write_step_header(file, step, time);
      write_play_model_dataset(file, step, time, T);
      if (post_data_file == MERIX_FORMAT) MERIX_write_step_end(file);
   }
   // Only the sums are cleared. The last energies stay in pre_energy_in_elements, so the next
   // cycle continues from them without a new call of storeEnergy_for_loss.
   for (int k = 0; k < 3 * no_v_elements; k++) energy_in_elements[k] = 0.0;
}

// Gives a view of the three blocks, not a copy: the array stays owned here, is null before the
// prepare step, and must be read before the cycle's output sets it to zero.
const double *play_model_energy_sums() { return energy_in_elements; }

// The new arrays are not cleared here because total_electric_energy zeroes them before it adds;
// nothing should read them before that.
void electric_energy_output_prepare() {
   const unsigned long n = (unsigned long)no_mat_properties;
   electric_energy_in_regions = real_allocate(n, "energy_in_regions");
   co_electric_energy_in_regions = real_allocate(n, "co_energy_in_regions");
}

// Ends the life of the two electric arrays, so print_electric_energy may not be called after it
// without a new prepare.
void electric_energy_output_close() {
   FREE(&electric_energy_in_regions, "energy_in_regions");
   FREE(&co_electric_energy_in_regions, "co_energy_in_regions");
}
