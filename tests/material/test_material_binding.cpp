// After the material block: the B-H curve block binding the materials in a
// whole control input (and what it refuses), the binding of hand-made mesh
// elements, the lookups, material id lists, the post-file output marks, the
// source flags over a hand-made source table, and the material table in the
// listing "output" against lines written by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "io/block_reader_run.h"
#include "material/bh_curve.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "settings/run_settings.h"
#include "material_fixture.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/volume_domain.h"

// ---- the B-H curve block in a whole control input ------------------------------------

static const std::vector<std::string> curve_7 = {"1 0 0 0 0", "7 3", "0 0", "100 1", "1000 1.5"};

static LeadingCards non_linear_run(const std::string &method = "0") {
   LeadingCards cards;
   cards.analysis = "0 0 0 1 0 1 0 0";
   cards.non_linear = "1.e-3 1.0 20 0 0 0 0 " + method;
   return cards;
}

// H along B = 1.25 T through the first material's H_and_dHdB slot, or its
// H_and_nu slot under the fixed point.
static void evaluate_first_material() {
   _V_ELEMENT element = {};
   element.material = &mat_properties[0];
   const _MagneticProperty *p = element.material->magnetic_property;
   const double             B[3] = {1.25, 0, 0};
   double                   H[3], dHdB[3][3], nu[3];
   if (p->H_and_dHdB != nullptr) p->H_and_dHdB(B, &element, 0, 0, 0, H, dHdB);
   else p->H_and_nu(B, &element, 0, 0, 0, H, nu);
   print_materials(true);
   printf("H %.10g curves %d\n", H[0], no_b_h_curves);
}

TEST(BHCurveBinding, IsotropicMaterialPassesEveryMethod) {
   for (const char *method : {"0", "1", "-1"}) {
      SCOPED_TRACE(method);
      LeadingCards cards = non_linear_run(method);
      cards.materials = {"1 0 0", "3 0 7 0 1 0 0 0 0 0"};
      cards.after_source = curve_7;
      const MaterialRun run = run_control_input(cards, evaluate_first_material);
      EXPECT_EQ(run.child.status, 0) << run.check << run.child.err;
      EXPECT_EQ(run.child.out,
                "mat 3 flags 0c flags2 00 sigma none eps none isotropic curve 7\nH 550 curves 1\n");
   }
}

TEST(BHCurveBinding, ANamedCurveMustExist) {
   const std::string message = "***** B_H_curve No. 5 is not found.\n";
   LeadingCards      cards = non_linear_run();
   cards.materials = {"1 0 0", "3 0 5 0 1 0 0 0 0 0"};
   cards.after_source = {"0 0 0 0 0"};
   expect_stop_with(run_control_input(cards), message, false);
   cards.after_source = curve_7;
   expect_stop_with(run_control_input(cards), message, false);
   // A non-linear input without the block still binds.
   cards.after_source = {};
   expect_stop_with(run_control_input(cards), message, false);
   // The anisotropic axes are bound one by one; an axis id 0 names no curve.
   cards.materials = {"1 0 0", "3 0 0 0 1 0 1 0 0 0", "0 7 0 5 1 1 1"};
   cards.after_source = curve_7;
   expect_stop_with(run_control_input(cards), message, false);
}

TEST(BHCurveBinding, LinearRunsReadTheCountsOnly) {
   LeadingCards cards;
   cards.materials = {"1 0 0", "3 0 5 0 1 0 0 0 0 0"};
   cards.after_source = {"1 0 0 0 0"};   // a table is announced but not read
   const auto show = [] {
      print_materials(false);
      printf("curves %d table %s\n", no_b_h_curves, b_h_curves == nullptr ? "none" : "made");
   };
   MaterialRun run = run_control_input(cards, show);
   EXPECT_EQ(run.child.status, 0) << run.check;
   EXPECT_EQ(run.child.out,
             "mat 3 flags 00 flags2 00 sigma none eps none linear mu_r 1\ncurves 1 table none\n");
   cards.after_source = {};   // the input ends before the count card
   run = run_control_input(cards, show);
   EXPECT_EQ(run.child.status, 0) << run.check;
   EXPECT_EQ(run.child.out,
             "mat 3 flags 00 flags2 00 sigma none eps none linear mu_r 1\ncurves 0 table none\n");
}

// A law without the operation the run's method calls stops at binding.
TEST(BHCurveBinding, MaterialsWhoseLawCannotBeEvaluatedStop) {
   LeadingCards cards = non_linear_run("1");
   cards.materials = {"1 0 0", "4 0 0 0 1 0 1 0 0 0", "0 7 7 0 1 1 1"};
   cards.after_source = curve_7;
   expect_stop_with(run_control_input(cards),
                    "**** MAT_ID 4: its law cannot be used with NON_LINEAR_METHOD 1. Job stops. ****\n",
                    true);
   cards.materials = {"1 0 0", "4 0 0 0 1 0 4 0 0 0", "0 1000 0.01", "1.2e6 300 0.1 800 5e-4",
                      "1.2e6 300 0.1 800 5e-4"};
   expect_stop_with(run_control_input(cards),
                    "**** MAT_ID 4: its law cannot be used with NON_LINEAR_METHOD 1. Job stops. ****\n",
                    true);
   cards.non_linear = "1.e-3 1.0 20 0 0 0 0 0";
   EXPECT_EQ(run_control_input(cards).child.status, 0);
   // A data set or curve set that is not in the block stops the binding by name.
   cards.materials = {"1 0 0", "4 0 0 0 1 0 3 0 0 0", "0 2 0 1"};
   expect_stop_with(run_control_input(cards), "***** B_H_curve2D No. 2 is not found.\n", false);
   cards.materials = {"1 0 0", "4 0 7 0 1 0 2 0 0 0"};
   expect_stop_with(run_control_input(cards),
                    "***** Temparature_Dependent_B_H_curve No. 7 is not found.\n", false);
}

// ---- binding elements ---------------------------------------------------------------

static const char *three_materials = "3 0 0\n1 5 0 0 1 0 0 0 0 0\n2 3 0 0 1 0 0 0 0 0\n"
                                     "3 0 0 0 1 0 0 0 0 0\n";

// The element's flag bits as the mesh dump packs them: sliding, mesh index,
// potential region, interface.
static unsigned flag_byte(const _V_ELEMENT &e) {
   return e.sliding | e.mesh_index << 1 | e.rgn << 4 | e.interface << 6;
}

// Two meshes in a chain: the stator's elements and a rotor's.
static void bind_two_meshes(int rotor_material) {
   calculation.TRANSIENT = 1;
   read_mat_properties();
   _V_ELEMENT stator[2] = {}, rotor[1] = {};
   stator[0].number = 11, stator[0].material_id = 2;
   stator[1].number = 12, stator[1].material_id = 1;
   stator[1].sliding = 1, stator[1].mesh_index = 5, stator[1].rgn = 3;
   stator[1].interface = 1;
   rotor[0].number = 21, rotor[0].material_id = rotor_material;
   rotor[0].mesh_index = 1;
   _MESHED_MODEL rotor_mesh = {}, stator_mesh = {};
   stator_mesh.next = &rotor_mesh;
   stator_mesh.no_v_elements = 2, stator_mesh.v_elements = stator;
   rotor_mesh.no_v_elements = 1, rotor_mesh.v_elements = rotor;
   set_mat_properties_to_elements(&stator_mesh);
   for (const _V_ELEMENT *e : {&stator[0], &stator[1], &rotor[0]})
      printf("element %d material %d rgn %d flags %02x\n", e->number, e->material->id,
             e->rgn, flag_byte(*e));
}

TEST(MaterialBinding, ElementsOfEveryMeshGetTheirMaterial) {
   const CardRun run = run_block_reader(three_materials, [] { bind_two_meshes(3); });
   EXPECT_EQ(run.child.status, 0) << run.check;
   EXPECT_EQ(run.child.out, "element 11 material 2 rgn 3 flags 30\n"
                            "element 12 material 1 rgn 1 flags 5b\n"
                            "element 21 material 3 rgn 0 flags 02\n"
                            "cards = 4\n");
}

TEST(MaterialBinding, AnUndefinedMaterialStops) {
   const CardRun run = run_block_reader(three_materials, [] { bind_two_meshes(9); });
   const std::string message =
       std::string("***** mat_property 9 is not found to v_element 21 \n") + exception_line();
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.child.err, message);
   EXPECT_EQ(run.check.substr(run.check.size() - message.size()), message);
}

// A mesh large enough to bind on a team: the first element without a
// material stops the run, as on one thread, wherever the others lie.
TEST(MaterialBinding, OnATeamTheFirstUnboundElementStops) {
   const CardRun run = run_block_reader(three_materials, [] {
      read_mat_properties();
      numthreads = 8;
      std::vector<_V_ELEMENT> elements(100000);
      for (size_t k = 0; k < elements.size(); k++) {
         elements[k].number = (int)k + 1;
         elements[k].material_id = 1 + (int)(k % 3);
      }
      for (size_t k : {99990ul, 61234ul, 40007ul}) elements[k].material_id = 9;
      _MESHED_MODEL mesh = {};
      mesh.no_v_elements = (int)elements.size(), mesh.v_elements = elements.data();
      set_mat_properties_to_elements(&mesh);
   });
   const std::string message =
       std::string("***** mat_property 9 is not found to v_element 40008 \n") + exception_line();
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.child.err, message);
}

TEST(MaterialBinding, SurfaceElementsFollowTheirSurfaceMaterial) {
   _SMAT_PROPERTY table[5] = {};
   const int      kinds[5] = {1, 2, 3, 4, 0};
   for (int i = 0; i < 5; i++) table[i].id = 40 + i, table[i].type = kinds[i];
   _S_ELEMENT elements[6] = {};
   for (int i = 0; i < 6; i++) elements[i].material_id = 40 + i, elements[i].property = 7;
   _MESHED_MODEL mesh = {};
   mesh.no_input_s_elements = 6, mesh.input_s_elements = elements;
   // With no surface materials the elements keep ids and kinds.
   set_mat_properties_to_elements(&mesh);
   EXPECT_EQ(elements[0].material_id, 40);
   EXPECT_EQ(elements[0].property, 7);
   smat_properties = table, no_smat_properties = 5;
   set_mat_properties_to_elements(&mesh);
   smat_properties = nullptr, no_smat_properties = 0;
   const int kinds_after[6] = {2, 2, 4, 5, 7, 7};
   for (int i = 0; i < 4; i++) {
      EXPECT_EQ(elements[i].material, &table[i]) << i;
      EXPECT_EQ(elements[i].property, kinds_after[i]) << i;
   }
   // A material of no surface kind leaves the id in place: the dump and the
   // surface sources read it as a number, never as a pointer's bits.
   EXPECT_EQ(elements[4].material_id, 44);
   EXPECT_EQ(elements[4].property, 7);
   EXPECT_EQ(elements[5].material_id, 45);   // no such surface material: unchanged
   EXPECT_EQ(elements[5].property, 7);
}

TEST(MaterialBinding, Lookups) {
   const CardRun run = run_block_reader(three_materials, [] {
      read_mat_properties();
      printf("%d %d\n", get_mat_property_ptr(3)->id, (int)(get_mat_property_ptr(2) - mat_properties));
      get_mat_property_ptr(4);
   });
   const std::string message =
       std::string("***** mat_property 4 is not found. \n") + exception_line();
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.child.out, "3 1\njob is finished\n");
   EXPECT_EQ(run.child.err, message);
   const CardRun surface = run_block_reader("", [] { get_smat_property_ptr(6); });
   EXPECT_EQ(surface.child.err,
             std::string("***** smat_property 6 is not found. \n") + exception_line());
}

// ---- material id lists ------------------------------------------------------------------

TEST(MaterialRegion, IdLists) {
   const auto read_list = [](int n) {
      return [=] {
         const _MAT_PROPERTY_REGION *region = read_mat_property_region(n);
         printf("%d ids:", region->no_mat_ids);
         for (int k = 0; k < region->no_mat_ids; k++) printf(" %d", region->nos[k]);
         printf(" | 7 %d, 99 %d\n", in_mat_property_region(region, 7),
                in_mat_property_region(region, 99));
      };
   };
   const BlockCase cases[] = {
      {"23 ids on lines of ten", "1 2 3 4 5 6 7 8 9 10\n11 12 13 14 15 16 17 18 19 20\n21 22 23\n",
       read_list(23), READ_THROUGH,
       "* MAT_IDS *\n1 2 3 4 5 6 7 8 9 10\n11 12 13 14 15 16 17 18 19 20\n21 22 23\n",
       "23 ids: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 | 7 1, 99 0\n", 3},
      {"none", "5\n", read_list(0), READ_THROUGH, "", "0 ids: | 7 0, 99 0\n", 0},
      {"an id below 1", "3 0 7\n", read_list(3), CARD_ERROR, "* MAT_IDS *\n3 0 7\n", "", 1},
      {"a short line before the last", "1 2 3\n4 5\n", read_list(12), CARD_ERROR,
       "* MAT_IDS *\n1 2 3\n", "", 1},
      {"more ids than announced", "1 2 3 4\n", read_list(3), CARD_ERROR,
       "* MAT_IDS *\n1 2 3 4\n", "", 1},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// ---- output marks ---------------------------------------------------------------------

static void mark_for_output(int n, std::vector<int> list) {
   read_mat_properties();
   _SMAT_PROPERTY surfaces[3] = {};
   surfaces[0].id = 3, surfaces[1].id = 4, surfaces[2].id = 5;
   surfaces[1].flags = SMAT_POST_OUTPUT;
   smat_properties = surfaces, no_smat_properties = 3;
   mat_properties[1].flags |= MAT_POST_OUTPUT;
   post_file_out.NUMBER_OUTPUT_MATS = n;
   post_file_out.mat_nos = list.data();
   for (int call = 0; call < 2; call++) {   // the same marks on every call
      set_file_output_mats();
      for (int i = 0; i < no_mat_properties; i++) printf("%02x ", mat_properties[i].flags);
      for (int i = 0; i < 3; i++) printf("%x ", surfaces[i].flags);
      printf("\n");
   }
}

TEST(MaterialRegion, OutputMarks) {
   // Materials 3, 4 (a conductor, 0x0b) and 5; surface materials 3, 4, 5.
   const char *input = "3 0 0\n3 0 0 0 1 0 0 0 0 0\n4 0 0 1 1 0 0 0 0 0\n5 0 0 0 1 0 0 0 0 0\n";
   const struct {
      int              n;
      std::vector<int> list;
      const char      *marks;
   } cases[] = {
      {0, {}, "10 1b 10 1 1 1 \n"},
      {2, {3, 5}, "10 0b 10 1 0 1 \n"},
      {-1, {3}, "00 1b 10 0 1 1 \n"},
      {1, {9}, "00 0b 00 0 0 0 \n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.n);
      const CardRun run = run_block_reader(input, [&] {
         calculation.TRANSIENT = 1;
         mark_for_output(c.n, c.list);
      });
      EXPECT_EQ(run.child.out, std::string(c.marks) + c.marks + "cards = 4\n") << run.check;
   }
}

// ---- source flags ------------------------------------------------------------------------

// Materials 1 to 4; an ELMCUR source over 1, a MAGNET source with two
// regions on 2, a DCCURR source with a part of material 3; material 4 is
// covered by none. `magnet_on_current` puts the first magnet region on
// material 1 instead.
static void flag_sources_with(bool magnet_on_current) {
   calculation.TRANSIENT = 1;
   read_mat_properties();
   _MAT_PROPERTY *m = mat_properties;
   static _VOLUME_DOMAIN elmcur_domains[1], magnet_domains[2], dc_domains[1];
   static _VOLUME_DOMAIN_PART dc_parts[2];
   static _MAGNETIZED_REGION regions[2];
   static _VOLUME_DOMAINS    elmcur = {1, elmcur_domains}, magnet = {2, magnet_domains},
                          dc = {1, dc_domains};
   elmcur_domains[0].material = &m[0];
   regions[0].coordinate_id = 0, regions[1].coordinate_id = 0;
   magnet_domains[0].material = magnet_on_current ? &m[0] : &m[1];
   magnet_domains[0].region = &regions[0];
   magnet_domains[1].material = &m[1], magnet_domains[1].region = &regions[1];
   dc_parts[0].material = &m[3];   // a part of another material comes first
   dc_parts[1].material = &m[2];
   dc_domains[0].parts = dc_parts, dc_domains[0].no_parts = 2;
   static _FIELD_SOURCE sources[4] = {};
   sources[0].source_type = ELMCUR_SOURCE, sources[0].field = &elmcur;
   sources[1].source_type = COIL_SOURCE;
   sources[2].source_type = MAGNET_SOURCE, sources[2].field = &magnet;
   sources[3].source_type = DCCURR_SOURCE, sources[3].field = &dc;
   dc_parts[0].material = nullptr;
   field_sources = {4, sources, nullptr};
   for (int call = 0; call < 2; call++) {
      set_mat_properties_of_current_and_magnet();
      for (int i = 0; i < 4; i++)
         printf("mat %d flags %02x source %d region %d | ", m[i].id, m[i].flags, m[i].source_type,
                m[i].magnetized_region == nullptr ? -1 : (int)(m[i].magnetized_region - regions));
      for (const _MAGNETIZED_REGION &region : regions)
         printf("frame %s ", region.coordinate == &GLOBAL_COORD ? "global" : "not resolved");
      printf("\n");
   }
}
static void flag_sources() { flag_sources_with(false); }

TEST(MaterialRegion, SourceFlagsOnce) {
   const CardRun run = run_block_reader(
       "4 0 0\n1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n3 0 0 0 1 0 0 0 0 0\n4 0 0 0 1 0 0 0 0 0\n",
       flag_sources);
   // The first region of material 2 is its region; both have their frame.
   const std::string line = "mat 1 flags 0a source 0 region -1 | mat 2 flags 0c source 2 region 0 | "
                            "mat 3 flags 0a source 0 region -1 | mat 4 flags 00 source 0 region -1 | "
                            "frame global frame global \n";
   EXPECT_EQ(run.child.status, 0) << run.check << run.child.err;
   EXPECT_EQ(run.child.out, line + line + "cards = 5\n");
}

// Its load would be assembled while its law follows the current source.
TEST(MaterialRegion, MagnetOnACurrentRegionStops) {
   const CardRun run = run_block_reader(
       "4 0 0\n1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n3 0 0 0 1 0 0 0 0 0\n4 0 0 0 1 0 0 0 0 0\n",
       [] { flag_sources_with(true); });
   EXPECT_EQ(run.child.status, 1);
   EXPECT_NE(run.child.err.find("**** MAT_ID 1 is both a current region and a MAGNET region. Job stops.\n"),
             std::string::npos)
       << run.child.err;
}

// ---- the listing ---------------------------------------------------------------------------

static const std::string rule(97, '*');
static const std::string title_box(int n) {
   char count[120];
   snprintf(count, sizeof count,
            "*                     Material properties           no_mat_propertie = %5d                    *\n",
            n);
   const std::string side = "*" + std::string(95, ' ') + "*\n";
   return rule + "\n" + side + count + side + rule + "\n\n" +
          "                           Potential            Electric                Relative \n" +
          "             No.           Region No            conductivity            permeability \n";
}

static void list_materials() {
   calculation.TRANSIENT = 1;
   calculation.NON_LINEAR = 1;
   read_mat_properties();
   read_B_H_curves();
   print_mat_properties();
}

TEST(MaterialListing, GoldenTable) {
   const MaterialRun run = run_material_input(
       "4 0 0\n"
       "1 0 0 5.8e7 1000 0 0 0 0 0\n"    // a conductor of mu_r 1000
       "2 2 0 -1 1 0 0 0 0 0\n0 1 2 3\n"  // a tensor conductivity in region 2
       "3 0 7 0 1 0 0 0 0 0\n"            // iron on curve 7
       "4 1 0 0 -1 0 0 0 0 0\n0 1 2 3\n"  // a tensor permeability in region 1
       "1 0 0 0 0\n7 3\n0 0\n100 1\n1000 1.5\n",
       list_materials);
   EXPECT_EQ(run.child.status, 0) << run.check << run.child.err;
   const std::string s27(27, ' '), s31(31, ' ');
   EXPECT_EQ(run.output,
             title_box(4) +
                 "              1:               0                5.80000e+07             1.00000e+03\n"
                 "              2:               2                1.00000e+00             1.00000e+00\n" +
                 s31 + "                2.00000e+00\n" +
                 s31 + "                3.00000e+00\n" +
                 "              3:               0" + s27 + "            Iso B_H    7\n" +
                 "              4:               1" + s27 + "             1.00000e+00\n" +
                 s31 + s27 + "             2.00000e+00\n" +
                 s31 + s27 + "             3.00000e+00\n" + "\n\n");
}

TEST(MaterialListing, EmptyTableAndOtherColumns) {
   MaterialRun run = run_material_input("0 0 0\n", list_materials);
   EXPECT_EQ(run.output, title_box(0) + "\n\n");
   // A complex permeability shows its real part; a material without a
   // magnetic property and one of a law without a column show none.
   run = run_material_input("1 0 0\n5 3 0 0 2 0 1 0 0 0\n2.5 4\n", [] {
      calculation.AC = 2;
      read_mat_properties();
      static _MAT_PROPERTY more[3];
      static _MagneticProperty anisotropic = {};
      more[0] = mat_properties[0];
      more[1].id = 6;
      more[2].id = 7, more[2].magnetic_property = &anisotropic;
      anisotropic.type = MAGNETIC_ANISOTROPIC_NONLINEAR;
      mat_properties = more, no_mat_properties = 3;
      print_mat_properties();
   });
   EXPECT_EQ(run.output, title_box(3) + "              5:               3" + std::string(27, ' ') +
                             "             2.50000e+00\n" +
                             "              6:               0" + std::string(27, ' ') + "\n" +
                             "              7:               0" + std::string(27, ' ') + "\n" +
                             "\n\n");
}
