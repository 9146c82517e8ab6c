// The control input after the time cards: mesh input, post files, output
// materials and FFT cards, output switches, print cards, the geometry card,
// the COORDINATE block, and the order of the model blocks by release and
// analysis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "input/leading_cards_fixture.h"

TEST(ControlInput, MeshInputCard) {
   // The inner lambda copies the card because run_cases calls it after this helper has returned.
   const auto mesh = [](std::string card) {
      return [=](LeadingCards &l) { l.mesh_input = card; };
   };
   std::vector<Case> cases;
   for (const char *code : {"8", "9", "10", "11", "15", "17", "-1"})
      cases.push_back({code, mesh(std::string(code) + " 0 0 0"), {}, 28});
   run_cases(cases);
   // Settings are compared as printed text with 17 digits, so the factor 1e-6 for unit 2 reads
   // 9.9999999999999995e-07. MESHLESS 5 is taken with NO_MESH 0 but refused with NO_MESH 1, while
   // MESHLESS 1 is taken with NO_MESH 1.
   run_cases({
      {"UNIT 3", mesh("2 3 0 0"), {}, 28},
      {"ADVENTURE 12", mesh("12 1 0 0"), {{"pre_mesh_file", "12"}, {"unit_of_pre_mesh", "1"},
                                         {"file_type", "0 - 12 .msh 0.001"}}},
      {"ADVENTURE 16", mesh("16 2 0 0"), {{"file_type", "0 - 16 .msh 9.9999999999999995e-07"}}},
      {"NO_MESH 0 with MESHLESS 5", mesh("2 0 0 5"), {{"without_mesh", "5"},
                                                      {"number_of_meshes", "1"}}},
      {"NO_MESH 1 with MESHLESS 5", mesh("2 0 1 5"), {}, 28},
      {"NO_MESH 1 with MESHLESS 1", mesh("2 0 1 1"), {{"number_of_meshes", "1"}}},
   });
}

TEST(ControlInput, RotatingMeshes) {
   // A rotating run stops at its motion block, after the mesh-input card
   // has been judged: the card errors show what the card accepts.
   const auto rotating = [](const char *card) {
      return [=](LeadingCards &l) {
         l.analysis = "0 0 0 1 2 0 0 0";
         l.mesh_input = card;
      };
   };
   run_cases({
      // the mesh-input card passes; the run then stops at the sliding layout of the CYCLIC card
      {"NO_MESH 3 with MESHLESS 5", rotating("2 0 3 5"), {}, 54},
      {"NO_MESH 9", rotating("2 0 9 0"), {}, 28},
   });
}

TEST(ControlInput, PostFileCards) {
   const auto post = [](const char *card, std::vector<std::string> lists = {}) {
      return [=](LeadingCards &l) {
         l.post_file = card;
         l.post_lists = lists;
      };
   };
   // Releases before 6.0 give the post-file card a single number, and the fixture then also
   // shortens the default switch card to five numbers.
   const auto old_post = [](const char *card) {
      return [=](LeadingCards &l) {
         l.release = "r5.9";
         l.post_file = card;
      };
   };
   run_cases({
      {"release 5.9 one field", old_post("2"),
       {{"post_data_file", "2"}, {"post.ELEM_OUT", "1"}, {"post.NODE_OUT", "1"},
        {"post.NUMBER_OUTPUT_MATS", "0"}, {"file_type", "2 KORVA 0 - 1"}}},
      {"release 5.9 NASTRAN", old_post("3"), {}, 30},
      {"HDF5", post("100 1 1 0 1 2 1 0 1 0"),
       {{"post_data_file", "100"}, {"post.ELEM_OUT", "1"}, {"post.AVERAGE", "1"},
        {"post.WIDE", "2"}, {"post.SUF_OPTION", "1"}, {"post.COIL_OPTION", "1"},
        {"hdf5", "input_msh.h5 input.h5 10"}}},   // in the run directory
      {"format 7", post("7 0 0 0 0 0 0 0 0 0"), {}, 30},
      {"format 16", post("16 0 0 0 0 0 0 0 0 0"), {}, 30},
      {"format 101", post("101 0 0 0 0 0 0 0 0 0"), {}, 30},
      {"format 9 has no writers", post("9 0 0 0 0 0 0 0 0 0"), {}, 30},
      {"format 14 has no writers", post("14 0 0 0 0 0 0 0 0 0"), {}, 30},
      {"AVERAGE 2", post("2 0 0 0 2 0 0 0 0 0"), {}, 30},
      {"WIDE 3", post("2 0 0 0 0 3 0 0 0 0"), {}, 30},
      {"negative POST_COORDINATE", post("2 0 0 0 0 0 0 -1 0 0"), {}, 30},
      {"exclude list", post("2 1 1 -3 0 0 0 0 0 0", {"4 5 6"}),
       {{"post.NUMBER_OUTPUT_MATS", "-3"}, {"post.mat_nos[2]", "6"}}},
      {"12 materials as 10 + 2",
       post("2 1 1 12 0 0 0 0 0 0", {"1 2 3 4 5 6 7 8 9 10", "11 12"}),
       {{"post.mat_nos[11]", "12"}}},
      {"12 materials as 9 + 3", post("2 1 1 12 0 0 0 0 0 0", {"1 2 3 4 5 6 7 8 9", "10 11 12"}),
       {}, 32},
      {"material 0", post("2 1 1 2 0 0 0 0 0 0", {"1 0"}), {}, 32},
   });
}

TEST(ControlInput, FftCards) {
   // The tenth number of the post-file card switches the harmonic output on. Its own cards follow:
   // frequency and number of orders, then the phases, then the orders unless their number is 0.
   // The steps card is replaced as well, because its third number, the interval, must not be too
   // small.
   const auto fft = [](std::vector<std::string> lists, const char *steps = "1 10 3 0 0 0 0") {
      return [=](LeadingCards &l) {
         l.post_file = "2 1 1 0 0 0 0 0 0 1";
         l.post_lists = lists;
         l.after_restart[1] = steps;
      };
   };
   run_cases({
      {"orders", fft({"50 3", "0 180 10", "1 -2 3.7"}),
       {{"fft.FREQUENCY", "50"}, {"fft.ORDERS[0]", "1"}, {"fft.ORDERS[1]", "-2"},
        {"fft.ORDERS[2]", "3"}, {"AC.PHASE_INTERVAL", "10"}, {"AC.LAST_PHASE", "180"}}},
      {"no orders", fft({"50 0", "0 0 10"}), {{"fft.NO_OUTPUT_FREQUENCY_ORDER", "0"}}},
      {"order 0", fft({"50 2", "0 180 10", "1 0"}), {}, 36},
      {"frequency 0", fft({"0 1", "0 180 10", "1"}), {}, 32},
      {"negative number of orders", fft({"50 -1", "0 180 10"}), {}, 32},
      {"phase interval 0", fft({"50 0", "0 180 0"}), {}, 34},
   });
   // An interval of 2 stops with a plain message and not a card error, so this input cannot go
   // through run_cases; 3 is accepted above. The message goes to the check file alone, hence the
   // false.
   LeadingCards cards;
   fft({"50 0", "0 0 10"}, "1 10 2 0 0 0 0")(cards);
   const LeadingRun run = read_leading_cards(cards.text());
   expect_stop(run, " Too few STEP_INTERVAL to convert FFT!\n", false);
}

TEST(ControlInput, FftIsRefusedInAnAcRun) {
   run_cases({{"AC with POST_FFT",
               [](LeadingCards &l) {
                  l.analysis = "0 0 1 0 0 0 0 0";
                  l.after_restart = {"50 0 0 0", "0 180 45"};
                  l.post_file = "2 1 1 0 0 0 0 0 0 1";
               },
               {}, 30}});
}

// Counts include both ends: phases 0 to 180 by 45 give 180/45 + 1 = 5, and steps 10 to 150 by 10
// give 140/10 + 1 = 15. An averaged run leaves a single output.
TEST(ControlInput, NumberOfOutputSteps) {
   run_cases({
      {"AC phases 0..180 by 45",
       [](LeadingCards &l) {
          l.analysis = "0 0 1 0 0 0 0 0";
          l.after_restart = {"50 0 0 0", "0 180 45"};
       },
       {{"no_output_steps", "5"}}},
      {"AC averaged",
       [](LeadingCards &l) {
          l.analysis = "0 0 1 0 0 0 0 0";
          l.after_restart = {"50 0 0 0", "0 180 45"};
          l.post_file = "2 1 1 0 1 0 0 0 0 0";
       },
       {{"no_output_steps", "1"}}},
      {"transient 100 + 50 steps, 10..150 by 10",
       [](LeadingCards &l) { l.after_restart = {"100 0 1.e-3 2 0 0 0 0 0 0", "50 1.e-3", "10 150 10 0 0 0 0"}; },
       {{"no_output_steps", "15"}, {"total_steps", "150"}}},
   });
}

// The harmonic pass outputs orders, not stored steps: eight samples give
// orders 0 to 3, order 0 at one phase and the others at each of three.
TEST(ControlInput, NumberOfHarmonicOutputSteps) {
   const auto fft = [](const char *post, std::vector<std::string> lists) {
      return [=](LeadingCards &l) {
         l.post_file = post;
         l.post_lists = lists;
         l.after_restart[1] = "1 8 8 0 0 0 0";
      };
   };
   // Phases 0, 45 and 90 make three per order: 1 + 3*3 = 10 for every order, and 2*3 = 6 when
   // orders 1 and 3 are asked for. Spectra take no phase card and give one output per order, 4 in
   // all.
   run_cases({
      {"every order", fft("2 1 1 0 0 0 0 0 0 1", {"50 0", "0 90 45"}), {{"no_output_steps", "10"}}},
      {"orders 1 and 3", fft("2 1 1 0 0 0 0 0 0 1", {"50 2", "0 90 45", "1 3"}),
       {{"no_output_steps", "6"}}},
      {"spectra", fft("2 1 1 0 1 0 0 0 0 1", {"50 0"}), {{"no_output_steps", "4"}}},
   });
}

TEST(ControlInput, OutputSwitches) {
   const auto switches = [](const char *card, const char *analysis = nullptr,
                            const char *post = "2 1 1 0 0 0 0 0 0 0") {
      return [=](LeadingCards &l) {
         l.output_switches = card;
         l.post_file = post;
         if (analysis) l.analysis = analysis;
         // Character 4 of the card is its third number, the AC field, as long as the numbers have
         // one digit and single blanks between them. An AC run reads a frequency and a phase card
         // where a transient one reads its steps.
         if (analysis && analysis[4] != '0') l.after_restart = {"50 0 0 0", "0 180 45"};
      };
   };
   // Switches can be altered or dropped as well as refused. The minus sign of the J x B force is
   // split off, so -2 is kept as FORCE_J_B 2 with the negative flag 1. E depends on the kind of AC
   // run: a 7 is kept with AC 3, while a 1 becomes 0 with AC 1.
   run_cases({
      {"negative J x B force", switches("1 1 1 -2 -1 0 1 1 0 0 0 0"),
       {{"post.FORCE_J_B", "2"}, {"post.FORCE_J_B_NEGATIVE", "1"}, {"post.FORCE_NODAL", "1"},
        {"post.FORCE_NODAL_NEGATIVE", "1"}, {"post.MESH", "1"}, {"post.ELEM", "1"}}},
      {"J x B force 3", switches("0 0 0 3 0 0 0 0 0 0 0 0"), {}, 32},
      {"MAGNETIC 11 in the new layout", switches("0 0 11 0 0 0 0 0 0 0 0 0"), {}, 32},
      {"electrostatic", switches("0 1 1 0 0 0 0 0 0 0 0 0", "2 0 0 0 0 0 0 0"),
       {{"post.CURRENT", "0"}, {"post.MAGNETIC", "0"}, {"post.E", "1"}}},
      {"AC 3 takes E", switches("0 0 0 0 0 0 0 0 0 0 7 0", "0 0 3 0 0 0 0 0"), {{"post.E", "7"}}},
      {"AC 1 drops E", switches("0 0 0 0 0 0 0 0 0 0 1 0", "0 0 1 0 0 0 0 0"), {{"post.E", "0"}}},
      {"DISP without motion", switches("0 0 0 0 0 1 0 0 0 0 0 0"), {{"post.DISP", "0"}}},
      {"MAGNETIZATION 4: the diagonal of dH/dB", switches("0 0 0 0 0 0 0 0 4 0 0 0"),
       {{"post.MAGNETIZATION", "4"}}},
      {"MAGNETIZATION 5", switches("0 0 0 0 0 0 0 0 5 0 0 0"), {}, 32},
      {"MAGNETIZATION -2", switches("0 0 0 0 0 0 0 0 -2 0 0 0"), {}, 32},
      {"no post format",
       switches("1 1 1 1 1 1 1 1 1 1 0 0", nullptr, "0 0 0 0 0 0 0 0 0 0"),
       {{"post.MESH", "0"}, {"post.ELEM", "0"}, {"post.CURRENT", "0"}, {"post.HEAT", "1"},
        {"post.MAGNETIZATION", "1"}, {"post.IRON_LOSS", "1"}}},
      {"no post format with COIL_FORCE reads the B-integration block",
       [&](LeadingCards &l) {
          switches("1 0 0 0 0 0 0 1 0 0 0 1", nullptr, "0 0 0 0 0 0 0 0 0 0")(l);
          l.result_blocks = {"0 0 0 1", "0 0 1 0 0", "1"};
       },
       {{"post.COIL_FORCE", "1"}, {"post.MESH", "0"}}},
      {"release 5 takes MAGNETIC 11",
       [](LeadingCards &l) {
          // The older card has five switches, and 11 is valid for MAGNETIC there although the new
          // layout stops on it.
          l.release = "r5.0";
          l.post_file = "2";
          l.output_switches = "1 1 11 1 0";
       },
       {{"post.MAGNETIC", "11"}, {"post.MESH", "1"}, {"post.ELEM", "0"}}},
   });
}

TEST(ControlInput, PrintCardsAndResultBlocks) {
   const auto print = [](const char *p1, const char *p2, const char *p3,
                         std::vector<std::string> blocks = {}, const char *analysis = nullptr) {
      return [=](LeadingCards &l) {
         l.print1 = p1;
         l.print2 = p2;
         l.print3 = p3;
         l.result_blocks = blocks;
         if (analysis) l.analysis = analysis;
      };
   };
   // B_INTEG 3 is split into the switch 1 and the format 2, and its block must follow. B and J_Q
   // given as 1 read back as 0. FORCE_NODAL takes 2 but not 3, and IRON_LOSS takes -2 but not -1.
   // STATIC 1 clears both Q_AVERAGE and V, STATIC 2 clears Q_AVERAGE alone.
   run_cases({
      {"B_INTEG 3 and its block", print("0 0 0 0 3 0", "0 0 0 0", "0 0 0 0", {"0 0 0 1", "1 1 0 0 0", "0.1 0.2 0.3", "5"}),
       {{"print.B_INTEG", "1"}, {"print.B_INTEG_FORMAT", "2"}}},
      {"B_INTEG 4", print("0 0 0 0 4 0", "0 0 0 0", "0 0 0 0"), {}, 34},
      {"B and J_Q are accepted and dropped", print("1 1 1 1 0 1", "0 0 0 0", "0 0 0 0"),
       {{"print.B", "0"}, {"print.J_Q", "0"}, {"print.MESH", "1"}, {"print.A", "1"}}},
      {"empty flux loops and current surfaces",
       print("0 0 0 0 0 0", "0 1 1 1", "1 2 1 -2", {"0 0", "0", "0"}),
       {{"MAG_FLUX", "0"}, {"CUR_FLUX", "0"}, {"print.FORCE_NODAL", "2"},
        {"print.IRON_LOSS", "-2"}, {"print.HEAT", "1"}}},
      {"iron-loss parameters", print("0 0 0 0 0 0", "0 0 0 0", "0 0 0 1", {"50 2 2 2"}),
       {{"print.IRON_LOSS", "1"}}},
      {"IRON_LOSS -1", print("0 0 0 0 0 0", "0 0 0 0", "0 0 0 -1"), {}, 38},
      {"FORCE_NODAL 3", print("0 0 0 0 0 0", "0 0 0 0", "0 3 0 0"), {}, 38},
      {"STATIC 1 clears Q_AVERAGE and V",
       print("0 0 1 0 0 0", "1 0 0 0", "0 0 0 0", {}, "1 0 0 0 0 0 0 0"),
       {{"print.Q_AVERAGE", "0"}, {"print.V", "0"}}},
      {"STATIC 2 keeps V", print("0 0 1 0 0 0", "1 0 0 0", "0 0 0 0", {}, "2 0 0 0 0 0 0 0"),
       {{"print.Q_AVERAGE", "0"}, {"print.V", "1"}}},
      {"transient keeps both", print("0 0 1 0 0 0", "1 0 0 0", "0 0 0 0"),
       {{"print.Q_AVERAGE", "1"}, {"print.V", "1"}}},
   });
}

TEST(ControlInput, GeometryCard) {
   const auto geometry = [](const char *card, const char *element = nullptr,
                            const char *mesh = nullptr) {
      return [=](LeadingCards &l) {
         l.geometry = card;
         if (element) l.element = element;
         if (mesh) l.mesh_input = mesh;
      };
   };
   // The angle is given in degrees and kept in radians: 30 becomes pi/6 = 0.5236. A length of 0 is
   // refused for a planar extrusion, yet -1 passes with GEOMETRY 0, which has no use for it. A
   // meshless run is set back to GEOMETRY 0 with no length.
   run_cases({
      {"axisymmetric through layers", geometry("3 30 0 0 0"),
       {{"GEOMETRY", "3"}, {"DELTA_THETA", "0.52359877559829882"}, {"cylindrical_metric", "1"}}},
      {"cartesian metric kept", geometry("3 30 0 0 0", "1 1 -1 0 0 0 0 0"),
       {{"cylindrical_metric", "0"}}},
      {"meshless is three-dimensional", geometry("1 0.02 0 0 0", nullptr, "2 0 0 1"),
       {{"GEOMETRY", "0"}, {"DELTA_Z", "0"}}},
      {"no length for a planar extrusion", geometry("1 0 0 0 0"), {}, 40},
      {"GEOMETRY 5", geometry("5 1 0 0 0"), {}, 40},
      {"GEOMETRY 0 with DELTA -1", geometry("0 -1 0 0 0"), {{"GEOMETRY", "0"}}},
      {"planar extrusion", geometry("1 0.01 0 0 0"),
       {{"GEOMETRY", "1"}, {"DELTA_Z", "0.01"}}},
   });
}

TEST(ControlInput, PostCoordinateSystem) {
   run_cases({
      {"local system 1",
       [](LeadingCards &l) {
          // The eighth number picks the output system by its ID, and the coordinate block has to
          // define that ID: here it holds one system, numbered 1.
          l.post_file = "2 1 1 0 0 0 0 1 0 0";
          l.coordinate_block = {"COORDINATES 1", "1 1 0 0 0", "1 0 0", "0 0 1"};
       },
       {{"post.POST_COORDINATE", "local 1"}}},
      {"global without a block",
       [](LeadingCards &l) {
          l.release = "r2.15";
          l.raw_solver_line = "0 1.e-6 50 1.e-3 1.0";
       },
       {{"post.POST_COORDINATE", "global 0"}}},
      {"keyword COOR", [](LeadingCards &l) { l.coordinate_block = {"COOR 0"}; }, {}, 42},
   });
   // The number 3 is valid on the card itself, so no card error arises; the stop comes because the
   // default block defines no system with that ID.
   LeadingCards cards;
   cards.post_file = "2 1 1 0 0 0 0 3 0 0";
   expect_stop(read_leading_cards(cards.text()), "**** Coordinate ID 3 is not found. *******\n",
               true);
}

// The MAGNET block reads a region card after its header: the block's END
// in its place is that card's error.
TEST(ControlInput, MagnetBlockReadsItsRegionCard) {
   LeadingCards cards;
   cards.source = {"SOURCE", "MAGNET 1 1 1 0", "END"};
   const std::string text = cards.text();
   const size_t      end = text.find("\nEND\n", text.find("MAGNET 1 1 1 0"));
   ASSERT_NE(end, std::string::npos);
   int line = 2;   // the END line, counted from 1
   for (size_t k = 0; k < end; k++) line += text[k] == '\n';
   expect_card_error(read_leading_cards(text), line);
}

// Each case supplies just the blocks its condition calls for. A block skipped or read without
// cause would leave the reader on the wrong card, so reaching the end with status 0 is the main
// check, and the one setting confirms that the condition took effect.
TEST(ControlInput, BlocksFollowTheirConditions) {
   run_cases({
      {"QUAD_TRI 2 reads the non-conformal surfaces",
       [](LeadingCards &l) {
          l.element = "1 1 0 2 0 0 0 0";
          l.blocks_before_materials = {"1 0 4 7 0.2 0 1 0", "0.1 0 0"};
       },
       {{"apply_nonconformal_mesh", "2"}}},
      {"block mesh without a mesh file reads the block cards",
       [](LeadingCards &l) {
          // A first number of 0 names no mesh file, so the mesh is described by the seven block
          // cards that follow. The next case has the same 0 but is meshless, and supplies none.
          l.mesh_input = "0 0 0 0";
          l.blocks_before_materials = {"0 0 0 0", "0 1 2 3", "0 1 2 3", "0 1 2 3",
                                       "1 1 1", "1 1 1", "1 1 1"};
       },
       {{"pre_mesh_file", "0"}}},
      {"meshless reads no block mesh", [](LeadingCards &l) { l.mesh_input = "0 0 0 1"; },
       {{"without_mesh", "1"}}},
      {"DATA_TYPE 2 with MULTI reads the regular meshes",
       [](LeadingCards &l) { l.restart = "3 2 0 1"; }, {{"initial_solution_multi", "1"}}},
      {"TEMP_DEPEND ends with the conductivity block",
       [](LeadingCards &l) {
          l.analysis = "0 0 0 1 0 0 1 0";
          l.after_source = {"0 0 0 0 0", "0"};
       },
       {{"calculation.TEMP_DEPEND", "1"}}},
      {"B-H curve counts", [](LeadingCards &l) { l.after_source = {"0 0 0 0 0"}; },
       {{"calculation.NON_LINEAR", "0"}}},
      {"a motion run reads its motion block, then the B-H curves",
       [](LeadingCards &l) {
          l.analysis = "0 0 0 1 1 0 0 0";
          l.after_source = {"MOTION 1", "1 0 0 1 0 0", "1", "0 0 0 0 0"};
       },
       {{"calculation.coil_motion", "1"}}},
   });
}

// One complete input per release layout: each is read to its end, and the
// check file closes with the count of every line but an old input's raw
// solver line.
TEST(ControlInput, EveryReleaseLayoutIsReadWhole) {
   // Release numbers compare as decimals, so 2.15 and 2.16 lie below 2.4 and share its raw solver
   // line. The iteration counts show the layout used: 50 comes from the raw line, 20 from the
   // separate card. In the AC runs, 7.8 takes 50 Hz from the sinusoid's period of 0.02 although
   // its card says 60, while 7.9 takes 60 from the card.
   static const struct {
      const char *release;
      bool ac;
      std::vector<std::pair<const char *, const char *>> settings;
   } cases[] = {
      {"r1.8", false, {{"pre_mesh_file", "3"}, {"post.ELEM_OUT", "1"}, {"cg.iccg_conv", "9.9999999999999995e-07"}}},
      {"r2.4", false, {{"nl.NO_ITERATIONS", "50"}, {"post.POST_COORDINATE", "global 0"}}},
      {"r2.5", false, {{"nl.NO_ITERATIONS", "20"}, {"theta_method_theta", "0.66666666666666663"}}},
      {"r2.15", false, {{"post.POST_COORDINATE", "global 0"}}},
      {"r2.16", false, {{"post.POST_COORDINATE", "global 0"}}},
      {"r5.9", false, {{"post.ELEM_OUT", "1"}, {"post.NODE_OUT", "1"}}},
      {"r6.0", false, {{"post.ELEM_OUT", "0"}}},
      {"r7.8", true, {{"FREQUENCY", "50"}, {"omega", "314.15926535897933"}}},
      {"r7.9", true, {{"FREQUENCY", "60"}, {"omega", "376.99111843077515"}}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.release);
      LeadingCards cards;
      cards.release = c.release;
      const bool raw_line = cards.release_number() < 2.5;
      if (raw_line) cards.raw_solver_line = "0 1.e-6 50 1.e-3 1.0";
      if (cards.release_number() < 1.85) cards.mesh_input = "1 0 0 0";
      if (c.ac) {
         cards.analysis = "0 0 1 0 0 0 0 0";
         cards.after_restart = {cards.release_number() < 7.9 ? "60" : "60 0 0 0", "0 180 45"};
      }
      const LeadingRun run = read_leading_cards(cards.text());
      ASSERT_EQ(run.child.status, 0) << run.check;
      const std::string text = cards.text();
      // Title lines count as cards too, so the number of line breaks gives the expected count.
      const long no_lines = std::count(text.begin(), text.end(), '\n') - (raw_line ? 1 : 0);
      EXPECT_EQ(run.check.rfind("* File input start. *\n", 0), 0u);
      const std::string end =
          "\n* File input end *  " + std::to_string(no_lines) + " cards are read.\n\n\n";
      EXPECT_EQ(run.check.substr(run.check.size() - end.size()), end);
      for (const auto &[name, value] : c.settings) EXPECT_EQ(run[name], value) << name;
   }
}

// The time-variation block read in its place in the sequence, where the run's
// analysis and frequency decide how a sinusoid is kept.
TEST(ControlInput, SinusoidsFollowTheRun) {
   // Period and angular frequency are tied by omega = 2*pi/TCYCLE: 0.02 gives 314.159. In the 7.9
   // AC run the 60 Hz of the card replaces the variation's own period, so TCYCLE becomes 1/60 =
   // 0.01667. Values are matched as text, including the sign of a zero printed as -0.
   run_cases({
      {"transient sinusoid as a wave form", [](LeadingCards &) {},
       {{"time_evolution[0].option", "0"}, {"time_evolution[0].TCYCLE", "0.02"},
        {"time_evolution[0].C", "0 0 0 -0 1 0 0"},
        {"time_evolution[0].omega", "314.15926535897933"}}},
      {"release 7.9 AC at 60 Hz",
       [](LeadingCards &l) {
          l.release = "r7.9";
          l.analysis = "0 0 1 0 0 0 0 0";
          l.after_restart = {"60 0 0 0", "0 180 45"};
       },
       {{"time_evolution[0].TCYCLE", "0.016666666666666666"}, {"FREQUENCY", "60"}}},
      {"release 7.5 AC takes the first sinusoid only",
       [](LeadingCards &l) {
          l.release = "r7.5";
          l.analysis = "0 0 1 0 0 0 0 0";
          l.after_restart = {"0", "0 180 45"};
          // The second sinusoid has a period of 0.01, or 100 Hz; FREQUENCY 50 shows that the first
          // one was used.
          l.time_variations = {"2 0", "1 2", "1 0.02 0", "2 2", "1 0.01 0"};
       },
       {{"FREQUENCY", "50"}, {"omega", "314.15926535897933"},
        {"time_evolutions.no_data", "2"}}},
      {"no time variation", [](LeadingCards &l) { l.time_variations = {"0 0"}; }, {}, 62},
      {"formula variation",
       [](LeadingCards &l) { l.time_variations = {"1 0", "1 11", "f(t) = cos(2*PI*50.*t);;"}; },
       {{"time_evolutions.no_data", "1"}}},
   });
}
