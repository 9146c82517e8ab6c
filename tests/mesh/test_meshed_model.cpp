// The set of meshes and the node operations: names, indexes and motions of
// a rotating run, the sums of the current-mesh counts, periodic links, and
// the on-axis and on-line tests.
#include <gtest/gtest.h>

#include <string>

#include "mesh/mesh_test_support.h"

using MeshedModel = MeshRun;

TEST_F(MeshedModel, RotatingRunNamesItsMeshes) {
   // Mesh 0 takes global_motion and mesh k takes rotor_motions[k - 1], so the three motions sit in
   // one array in mesh order and the loop below can compare by index. The pointers are set before
   // set_meshed_model, which hands them to the meshes.
   _MOTION motions_of[3] = {};
   _MOTION *rotors[2] = {&motions_of[1], &motions_of[2]};
   global_motion = &motions_of[0];
   rotor_motions = rotors;
   calculation.rotor_motion = 1;
   number_of_meshes = 3;
   _MESHED_MODEL *set = set_meshed_model();
   static const char *const names[3] = {"Stator Mesh", "Rotor Mesh1", "Rotor Mesh2"};
   int k = 0;
   for (const _MESHED_MODEL *m = set; m != nullptr; m = m->next, k++) {
      EXPECT_STREQ(m->name, names[k]);
      EXPECT_EQ(m->mesh_index, (unsigned)k);
      EXPECT_EQ(m->motion, &motions_of[k]);
   }
   EXPECT_EQ(k, 3);
   // The meshes are linked by next and also lie in one array. rotor_model is the last mesh of the
   // set, not the first rotor.
   EXPECT_EQ(stator_model, &set[0]);
   EXPECT_EQ(rotor_model, &set[2]);
   // The zeroed stator_node belongs to mesh 0.
   _NODE stator_node = {}, rotor_node = {};
   rotor_node.mesh_index = 2;
   EXPECT_EQ(get_motion_of_node(&rotor_node), &motions_of[2]);
   // The lookup gives a stator node the motion of the first rotor, and a node of mesh 2 the global
   // motion, not that of the mesh just before it.
   EXPECT_EQ(get_stator_motion_of_node(&stator_node), &motions_of[1]);
   EXPECT_EQ(get_stator_motion_of_node(&rotor_node), &motions_of[0]);
   _V_ELEMENT element = {};
   element.mesh_index = 1;
   EXPECT_EQ(get_motion_of_element(&element), &motions_of[1]);
}

TEST_F(MeshedModel, SingleMeshIsTheGlobalMesh) {
   number_of_meshes = 1;
   const _MESHED_MODEL *set = set_meshed_model();
   EXPECT_STREQ(set->name, "Global Mesh");
   EXPECT_EQ(set->next, nullptr);
   // stator_model is set only for a set of several meshes, so code that uses it has to allow for
   // null here.
   EXPECT_EQ(stator_model, nullptr);
}

TEST(GlobalMesh, CountsSumFromTheGivenMeshOn) {
   _MESHED_MODEL m[3] = {};
   // Only the addresses matter, to tell whose nodes become current; the contents are never read,
   // and no_nodes is unrelated to the array size.
   _NODE node_arrays[3][1];
   for (int k = 0; k < 3; k++) {
      m[k].next = k < 2 ? &m[k + 1] : nullptr;
      m[k].nodes = node_arrays[k];
      m[k].no_nodes = 10 * (k + 1);
      m[k].no_edges = 100 * (k + 1);
      m[k].no_v_elements = k + 1;
      m[k].no_s_elements = 2;
      m[k].no_input_s_elements = 3;
      m[k].no_impedance_elements = 1;
      m[k].no_thin_conductor_elements = k;
      m[k].no_gap_elements = 4;
   }
   // Starting at the second mesh leaves out the first: nodes are 20 + 30 = 50, edges 200 + 300 =
   // 500 and thin conductors 1 + 2 = 3.
   get_global_mesh(&m[1]);
   EXPECT_EQ(nodes, node_arrays[1]);
   EXPECT_EQ(no_nodes, 50);
   EXPECT_EQ(no_edges, 500);
   EXPECT_EQ(no_v_elements, 5);
   EXPECT_EQ(no_s_elements, 4);
   EXPECT_EQ(no_input_s_elements, 6);
   EXPECT_EQ(no_impedance_elements, 2);
   EXPECT_EQ(no_thin_conductor_elements, 3);
   EXPECT_EQ(no_gap_elements, 8);
   // The global would otherwise keep pointing at this test's local array after it returns.
   nodes = nullptr;
}

TEST_F(MeshedModel, PeriodicLinks) {
   _NODE a = {}, b = {}, c = {}, d = {};
   _CYCLIC first = {}, second = {}, same_index = {};
   first.index = 0;   // the two-bit field wraps 4 to 0 when it is filled
   second.index = 1;
   same_index.index = 0;
   // The last argument is stored with the link, and get_cyclic_node matches its own last argument
   // against it: 1 finds b, 0 does not, and 2 accepts either value.
   add_cyclic_node(&a, &b, &first, 1);
   add_cyclic_node(&a, &c, &same_index, 0);   // index 0 is taken: kept as it was
   add_cyclic_node(&a, &d, &second, 0);
   ASSERT_NE(a.cyclic, nullptr);
   EXPECT_EQ(a.cyclic->no_links, 2u);
   EXPECT_EQ(get_cyclic_node(&a, 0, 1), &b);
   EXPECT_EQ(get_cyclic_node(&a, 0, 0), nullptr);
   EXPECT_EQ(get_cyclic_node(&a, 0, 2), &b);
   EXPECT_EQ(get_cyclic_node(&a, 1, 2), &d);
   EXPECT_EQ(get_cyclic_node(&a, 1, 3), nullptr);
   EXPECT_EQ(get_cyclic_node(&a, 2, 2), nullptr);
   // Links go one way: adding b to a gives b no link back.
   EXPECT_EQ(get_cyclic_node(&b, 0, 2), nullptr);
   // Replaces the whole list, so the links to b and d are gone and c is found under index 0 with
   // the value 0.
   set_cyclic_node(&a, &c);
   EXPECT_EQ(a.cyclic->no_links, 1u);
   EXPECT_EQ(get_cyclic_node(&a, 0, 0), &c);
}

TEST_F(MeshedModel, FourthPeriodicPartnerIsRefused) {
   const ChildResult child = run_in_child([] {
      _NODE a = {}, b = {};
      a.number = 12;
      _CYCLIC conditions[4] = {};
      for (int k = 0; k < 4; k++) {
         // Four different indexes, so none is dropped as already taken and the fourth call meets
         // the limit itself. The partner is the same node each time, which shows that links are
         // counted, not distinct nodes.
         conditions[k].index = (unsigned)k & 3u;
         add_cyclic_node(&a, &b, &conditions[k], 1);
      }
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err,
             "**** Node No.12 has more than three periodic partners ****\n"
             "exception error occured!! no.= 1\n");
}

TEST(NodeTests, OnTheAxisAndOnLines) {
   // The tolerance is a squared distance, so 1e-8 means 1e-4 in length. The point (5e-5, 5e-5) has
   // 5e-9 and is on the axis; (2e-4, 0) has 4e-8 and is not, and its squared distance of about
   // 2.7e-8 from the line x = y = z keeps it off that as well.
   distance_for_judgement2 = 1e-8;
   static const struct {
      double x, y, z;
      int on_axis, on_line, on_half_line;
   } cases[] = {
       {0, 0, 5, 1, 0, 0},      {5e-5, 5e-5, -3, 1, 0, 0},
       {2e-4, 0, 0, 0, 0, 0},   {2, 2, 2, 0, 1, 1},   // between the ends
       {5, 5, 5, 0, 1, 1},                            // beyond the far end, on the ray
       {0.5, 0.5, 0.5, 0, 1, 0}                       // behind the near end: not on the ray
   };
   const LINE line = {3, 3, 3, 1, 1, 1};   // the near end is given second
   for (const auto &c : cases) {
      SCOPED_TRACE(c.x);
      _NODE n = {};
      n.x = c.x, n.y = c.y, n.z = c.z;
      EXPECT_EQ(node_on_axis(&n), c.on_axis);
      EXPECT_EQ(node_on_line(&n, &line, 0), c.on_line);
      // With the last argument 1 the line becomes a ray that starts at the second point, (1, 1,
      // 1), and runs on through (3, 3, 3) without end.
      EXPECT_EQ(node_on_line(&n, &line, 1), c.on_half_line);
   }
}
