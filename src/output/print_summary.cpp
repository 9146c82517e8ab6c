// output/print_summary.cpp
// The summary of one mesh in the listing: everything is counted first, then
// printed in one fixed layout, so two runs compare line by line. The
// sliding-face lines appear only in runs with rotor meshes, the
// non-conformal lines only where non-conformal surfaces are in use.
#include "output/print_summary.h"

#include <algorithm>
#include <cstdio>

#include "element/element_types.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/files.h"
#include "utility/processor_load.h"

namespace {

// Counts what a mesh's nodes, edges and volume elements lie on or in, then prints the counts as
// blocks of the listing. Nodes, edges and regions go through one template, which gives each thread
// a zeroed share and merges the shares with the add_counts overload for that struct. Element kinds
// take another way: their counters live in the shared element catalogue, so they must be refreshed
// for this mesh before the volume and surface blocks are printed.
struct _NODE_COUNTS {
   int Bn0, Ht0, far_boundary, periodic, conductor, sliding, nonconformal;
};

// The groups overlap: an element that is both conductor and magnetic counts in both, so these
// fields need not add up to the number of elements. Only total_potential and reduced_potential are
// complementary.
struct _REGION_COUNTS {
   int conductor, magnetic, non_linear, air, total_potential, reduced_potential;
};

struct _EDGE_COUNTS {
   int Bn0, far_boundary, periodic, conductor, interface, sliding, nonconformal, tree;
};

// Every link of a node or edge names a partner: a node with two partners
// counts twice.
int periodic_links(const _CYCLIC_LINKS *cyclic) {
   return cyclic == nullptr ? 0 : (int)cyclic->no_links;
}

// Counts of a large mesh are summed on the team, each thread over a
// share, the shares' counts added at the end: integers, so in any order.
int counting_team(int records) {
   // Below 100000 records one thread does all the counting. The max keeps the requested team at
   // one thread or more even if numthreads is 0.
   return records >= 100000 ? working_team(std::max(1, numthreads)) : 1;
}

void add_counts(_NODE_COUNTS *sum, const _NODE_COUNTS &c) {
   sum->Bn0 += c.Bn0;
   sum->Ht0 += c.Ht0;
   sum->far_boundary += c.far_boundary;
   sum->conductor += c.conductor;
   sum->sliding += c.sliding;
   sum->nonconformal += c.nonconformal;
   sum->periodic += c.periodic;
}

void add_counts(_EDGE_COUNTS *sum, const _EDGE_COUNTS &c) {
   sum->Bn0 += c.Bn0;
   sum->far_boundary += c.far_boundary;
   sum->conductor += c.conductor;
   sum->interface += c.interface;
   sum->tree += c.tree;
   sum->sliding += c.sliding;
   sum->nonconformal += c.nonconformal;
   sum->periodic += c.periodic;
}

// reduced_potential is left out on purpose of the merge: no share ever sets it, and count_regions
// derives it from the finished sum. A new field counted per element needs its own line here, or
// its shares are lost.
void add_counts(_REGION_COUNTS *sum, const _REGION_COUNTS &c) {
   sum->conductor += c.conductor;
   sum->magnetic += c.magnetic;
   sum->non_linear += c.non_linear;
   sum->air += c.air;
   sum->total_potential += c.total_potential;
}

// count(k, &share) for k in [0, records) on the team.
template <typename COUNTS, typename COUNT>
COUNTS counted(int records, COUNT count) {
   COUNTS sum = {};
#pragma omp parallel num_threads(counting_team(records))
   {
      // Declared inside the parallel region, so each thread has its own zeroed share and count can
      // add to it without locking.
      COUNTS share = {};
#pragma omp for schedule(static) nowait
      for (int k = 0; k < records; k++) count(k, &share);
#pragma omp critical(summary_counts)
      // One thread at a time may add to sum. Because of nowait a thread gets here as soon as its
      // own records are done; the barrier closing the parallel region still holds back the return
      // until the last share is in.
      add_counts(&sum, share);
   }
   return sum;
}

_NODE_COUNTS count_nodes(const _MESHED_MODEL *model) {
   return counted<_NODE_COUNTS>(model->no_nodes, [&](int k, _NODE_COUNTS *c) {
      const _NODE &n = model->nodes[k];
      // The flags Bn0, Ht0, bnd and cnd are added as they stand, so the counts rely on them being
      // 0 or 1. slide and nonconformal are compared with 0 first, so a code of 3 still counts as
      // one node.
      c->Bn0 += n.Bn0;
      c->Ht0 += n.Ht0;
      c->far_boundary += n.bnd;
      c->conductor += n.cnd;
      c->sliding += n.slide != 0;
      c->nonconformal += n.nonconformal != 0;
      c->periodic += periodic_links(n.cyclic);
   });
}

_EDGE_COUNTS count_edges(const _MESHED_MODEL *model) {
   return counted<_EDGE_COUNTS>(model->no_edges, [&](int k, _EDGE_COUNTS *c) {
      const _EDGE &e = model->edges[k];
      c->Bn0 += e.Bn0;
      c->far_boundary += e.bnd;
      c->conductor += e.cnd;
      c->interface += e.int_code != 0;
      c->tree += e.tree;
      c->sliding += e.slide != 0;
      // An edge marked in both fields counts once, since the || yields a single 0 or 1.
      c->nonconformal += e.nonconformal_edge != 0 || e.nonconformal != 0;
      c->periodic += periodic_links(e.cyclic);
   });
}

// A material record without a magnetic property counts as linear.
bool non_linear_magnetic(const _MAT_PROPERTY *m) {
   return m->magnetic_property != nullptr && m->magnetic_property->type != MAGNETIC_LINEAR;
}

// Scalar-potential runs have no magnetic regions: their counts stay 0, and
// every element counts as reduced.
_REGION_COUNTS count_regions(const _MESHED_MODEL *model) {
   // With no records to visit the sum comes back all zero, air and conductor counts included, and
   // no element's material is read. In other runs every volume element needs a material, as its
   // flags are read unchecked.
   const int no_counted = scalar_potential_run() ? 0 : model->no_v_elements;
   _REGION_COUNTS c = counted<_REGION_COUNTS>(no_counted, [&](int k, _REGION_COUNTS *share) {
      const _V_ELEMENT &v = model->v_elements[k];
      const _MAT_PROPERTY *m = v.material;
      const bool conductor = (m->flags & MAT_CONDUCTOR) != 0;
      const bool magnetic = (m->flags & MAT_MAGNETIC) != 0;
      share->conductor += conductor;
      share->air += !conductor && !magnetic;
      share->non_linear += non_linear_magnetic(m);
      // A non-linear material counts as magnetic even without the MAT_MAGNETIC flag, so the
      // non-linear count can never exceed the magnetic one.
      share->magnetic += magnetic || non_linear_magnetic(m);
      share->total_potential += v.rgn == 0;
   });
   // Taken from the whole mesh, not from no_counted: 1000 elements with 300 in region 0 give 700,
   // and a scalar-potential run gives 1000 - 0 = 1000.
   c.reduced_potential = model->no_v_elements - c.total_potential;
   return c;
}

void count_line(FILE *out, const char *what, int count) {
   // The label is padded to 40 characters to keep the equals signs in one column. A count of more
   // than six digits is not cut; it makes its line longer.
   fprintf(out, "                         %-40s= %6d\n", what, count);
}

void print_v_element_kinds(FILE *out) {
   // Kinds absent from the mesh get no line, so the length of this block depends on the mesh. The
   // counters are those left by count_no_of_v_element_type.
   for (int k = 0; k < NO_OF_V_ELEMENT_TYPES; k++)
      if (V_ELEMENT_TYPE_SET[k]->count != 0)
         count_line(out, V_ELEMENT_TYPE_SET[k]->name, V_ELEMENT_TYPE_SET[k]->count);
}

void print_s_element_kinds(FILE *out) {
   for (int k = 0; k < NO_OF_S_ELEMENT_TYPES; k++)
      if (S_ELEMENT_TYPE_SET[k]->count != 0)
         count_line(out, S_ELEMENT_TYPE_SET[k]->name, S_ELEMENT_TYPE_SET[k]->count);
}

void print_totals(FILE *out, const _MESHED_MODEL *model) {
   fprintf(out, "      No. of Parallel = %d\n\n\n\n", no_parallel_calculation);
   fprintf(
       out,
       "*************************************** %s ***************************************** \n\n",
       model->name);
   fprintf(out, "                      *****************  Summary of mesh  ***************** \n\n");
   count_line(out, "total number of nodes", model->no_nodes);
   count_line(out, "total number of volume elements", model->no_v_elements);
   count_line(out, "total number of surface elements", model->no_s_elements);
   count_line(out, "total number of edges", model->no_edges);
   fputs("\n\n", out);
}

void print_nodes(FILE *out, const _NODE_COUNTS &c) {
   fprintf(out, "                      **********************  Nodes  ********************** \n\n");
   count_line(out, "on Bn = 0 planes", c.Bn0);
   count_line(out, "on Ht = 0 planes", c.Ht0);
   count_line(out, "on far boundaries", c.far_boundary);
   count_line(out, "on periodic face", c.periodic);
   count_line(out, "on conductors", c.conductor);
   if (calculation.rotor_motion) count_line(out, "on sliding_face", c.sliding);
   // Nodes get this line only for the value 2, whereas print_edges prints its own for any non-zero
   // value: with 1, only the edge block shows it.
   if (apply_nonconformal_mesh == 2) count_line(out, "on nonconformal_face", c.nonconformal);
   fputs("\n\n", out);
}

void print_v_elements(FILE *out, const _REGION_COUNTS &c) {
   fprintf(out, "                      *****************  Volume elements  ***************** \n\n");
   print_v_element_kinds(out);
   count_line(out, "in conductors", c.conductor);
   count_line(out, "in magnetic regions", c.magnetic);
   count_line(out, "in non_linear magnetic regions", c.non_linear);
   count_line(out, "in air regions", c.air);
   count_line(out, "in total potential regions", c.total_potential);
   count_line(out, "in reduced potential regions", c.reduced_potential);
   fputs("\n\n", out);
}

void print_s_elements(FILE *out) {
   fprintf(out, "                      *****************  Surface elements ***************** \n\n");
   print_s_element_kinds(out);
   fputs("\n\n", out);
}

void print_edges(FILE *out, const _EDGE_COUNTS &c) {
   fprintf(out, "                      **********************  Edges  ********************** \n\n");
   count_line(out, "on Bn = 0 planes", c.Bn0);
   count_line(out, "on far boundaries", c.far_boundary);
   count_line(out, "on periodic face", c.periodic);
   count_line(out, "on conductors", c.conductor);
   count_line(out, "on interface of potential regions", c.interface);
   if (calculation.rotor_motion) count_line(out, "on sliding_face", c.sliding);
   if (apply_nonconformal_mesh != 0) count_line(out, "on nonconformal_face", c.nonconformal);
   count_line(out, "number of tree edges", c.tree);
   fputs("\n\n", out);
}

}   // namespace

void print_summary(const _MESHED_MODEL *model) {
   const _NODE_COUNTS nodes_on = count_nodes(model);
   // This fills the catalogue counters that print_v_element_kinds reads later; the surface call
   // below does the same for print_s_element_kinds.
   count_no_of_v_element_type(model->no_v_elements, model->v_elements);
   const _REGION_COUNTS regions = count_regions(model);
   count_no_of_s_element_type(model->no_s_elements, model->s_elements);
   const _EDGE_COUNTS edges_on = count_edges(model);
   // The check comes after the counting because the catalogue counters must hold this mesh's
   // counts even when there is no listing to write. Returning earlier would leave them with their
   // previous values.
   if (ffile_print_out == nullptr || ffile_print_out->state != FFILE_WRITING) return;
   FILE *out = ffile_print_out->stream;
   print_totals(out, model);
   print_nodes(out, nodes_on);
   print_v_elements(out, regions);
   print_s_elements(out);
   print_edges(out, edges_on);
   fflush(out);
}
