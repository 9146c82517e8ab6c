// The sharing of periodic partners' unknowns on an open non-conformal
// surface. The face's unknowns are 11 .. 14 (base 10). Edge E lies on the
// surface and on a periodic boundary of the model, its partner P across it
// holds unknown 5; edge F reads E's face unknown 12 by interpolation. E
// takes P's unknown (signed by the partner's orientation and the condition),
// F follows with the same sign, and unknown 12 is flagged as given up to 5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/nonconformal.h"
#include "mesh/potential.h"
#include "mesh/sliding_faces.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "support/test_support.h"

namespace {

struct SharingCase {
   const char *what;
   int         condition_symmetricity;   // of the model's periodic condition
   int         face_symmetricity;        // of the surface's own condition
   int         end_sign;
   bool        reversed_partner;
   int         own_unknown;              // E's unknown: 12 is a face unknown, 3 is not
   double      E_coefficient;            // afterwards
   int         E_unknown;
   double      F_coefficient;
   int         F_unknown;
   int         flag_of_12;
};

struct Surface {
   _NODE        nodes[4] = {};   // E: 0 -> 1; P: 2 -> 3 (or 3 -> 2), the images of 0, 1
   _EDGE        E = {}, P = {}, F = {};
   _CYCLIC_LINK node_links[2] = {}, edge_link = {};
   _CYCLIC_LINKS node_records[2] = {}, edge_record = {};
   _VARIABLE    E_terms[1], P_terms[2], F_terms[2];
   _POTENTIAL   E_map = {}, P_map = {}, F_map = {};
   _CYCLIC      model_condition = {}, own = {};
   _SLIDING_EDGE_POSITION places[2] = {};
   _SLIDING_EDGES list = {};
   int          flags[4] = {};
   _SLIDING_FACE face = {};

   Surface(const SharingCase &c, int partner_terms = 1) {
      for (int k = 0; k < 4; k++) nodes[k].number = k + 1;
      E.number = 7, E.start = &nodes[0], E.end = &nodes[1];
      P.number = 8;
      P.start = c.reversed_partner ? &nodes[3] : &nodes[2];
      P.end = c.reversed_partner ? &nodes[2] : &nodes[3];
      F.number = 9, F.start = &nodes[1], F.end = &nodes[0];
      for (int k = 0; k < 2; k++) {
         node_links[k].partner.node = &nodes[2 + k];
         node_links[k].index = 0;
         node_links[k].sign = 1;
         node_records[k].links = &node_links[k];
         node_records[k].no_links = 1;
         nodes[k].cyclic = &node_records[k];
      }
      edge_link.partner.edge = &P;
      edge_link.index = 0;
      edge_record.links = &edge_link;
      edge_record.no_links = 1;
      E.cyclic = &edge_record;
      E_terms[0] = {1.0, c.own_unknown, A_EDGE};
      P_terms[0] = {1.0, 5, A_EDGE};
      P_terms[1] = {1.0, 6, A_EDGE};
      F_terms[0] = {0.5, 12, A_EDGE};
      F_terms[1] = {0.5, 13, A_EDGE};
      E_map.no_variables = 1, E_map.variables = E_terms;
      P_map.no_variables = partner_terms, P_map.variables = P_terms;
      F_map.no_variables = 2, F_map.variables = F_terms;
      E.potential = &E_map, P.potential = &P_map, F.potential = &F_map;
      model_condition.type = CYCLIC_TRANSLATION;
      model_condition.symmetricity = c.condition_symmetricity;
      cyclics = {1, &model_condition};
      own.type = CYCLIC_TRANSLATION;
      own.symmetricity = c.face_symmetricity;
      places[0].edge = &E, places[1].edge = &F;
      list.no_edges = 2;
      list.edges = places;
      face.face_no = 1;
      face.nonconformal = 1;
      face.cyclic = &own;
      face.end_sign = c.end_sign;
      face.unknown_base = 10;
      face.no_face_unknowns = face.no_unknowns_on_slide = 4;
      face.disconnect_variables = flags;
      face.fixed_edges = &list;
   }
   ~Surface() { cyclics = {0, nullptr}; }
};

TEST(NonconformalUnknowns, OpenSurfaceTakesItsPeriodicPartnersUnknowns) {
   static const SharingCase cases[] = {
       {"periodic", 0, -1, 0, false, 12, 1.0, 5, 0.5, 5, 5},
       {"anti-periodic", 1, -1, 0, false, 12, -1.0, 5, -0.5, 5, 5},
       {"partner the other way", 0, -1, 0, true, 12, -1.0, 5, -0.5, 5, 5},
       {"own unknown not the face's", 0, -1, 0, false, 3, 1.0, 5, 0.5, 12, 0},
       {"surface's own condition periodic", 0, 0, 0, false, 12, 1.0, 12, 0.5, 12, 0},
       {"surface closed through the model", 0, -1, 1, false, 12, 1.0, 12, 0.5, 12, 0},
   };
   for (const SharingCase &c : cases) {
      SCOPED_TRACE(c.what);
      Surface s(c);
      set_cyclic_potential_variable_on_nonconformal_surface(&s.face);
      EXPECT_EQ(s.E_terms[0].unknown, c.E_unknown);
      EXPECT_EQ(s.E_terms[0].coefficient, c.E_coefficient);
      EXPECT_EQ(s.F_terms[0].unknown, c.F_unknown);
      EXPECT_EQ(s.F_terms[0].coefficient, c.F_coefficient);
      EXPECT_EQ(s.F_terms[1].unknown, 13) << "a term of another unknown stays";
      EXPECT_EQ(s.flags[1], c.flag_of_12);
      EXPECT_EQ(s.flags[0] + s.flags[2] + s.flags[3], 0);
   }
}

// A partner that holds another number of terms cannot be paired term by
// term: the run stops instead of reading past the partner's terms.
TEST(NonconformalUnknowns, PartnerWithOtherTermsStops) {
   const SharingCase c = {"", 0, -1, 0, false, 12, 0, 0, 0, 0, 0};
   const ChildResult child = run_in_child([&] {
      Surface s(c, 2);
      set_cyclic_potential_variable_on_nonconformal_surface(&s.face);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** non-conformal face 1: edge 7 and its periodic partner differ. Job "
                            "stops.\n"),
             std::string::npos)
       << child.err;
}

}  // namespace
