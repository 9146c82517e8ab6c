// The element listing and the element-centre heat in the HDF5 result file,
// through the real program, against the text files of the same decks: the
// same rows, the same numbers to the printed digits, and the physics the
// numbers carry (the volumes fill the material block; the heat densities
// integrate to the printed Joule loss). h5dump must read every file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/hdf5_read_back.h"
#include "output/timed_run_support.h"
#include "source/program_run_support.h"

namespace {

std::string source_root() { return ZENDREL_SOURCE_ROOT; }

// The rows of a text post file after its header line: one vector per line.
std::vector<std::vector<double>> text_rows(const std::string &text) {
   std::vector<std::vector<double>> rows;
   std::istringstream in(text);
   std::string        line;
   std::getline(in, line);
   while (std::getline(in, line)) {
      std::istringstream  fields(line);
      std::vector<double> row;
      for (double v; fields >> v;) row.push_back(v);
      if (!row.empty()) rows.push_back(row);
   }
   return rows;
}

bool h5dump_reads(const std::string &path) {
   const std::string command = "h5dump " + path + " > /dev/null 2>&1";
   return std::system(command.c_str()) == 0;
}

// The value line under the first title line that starts with `title`: the
// example's title lines carry remarks for its readers, which may change.
std::string with_value_line(std::string deck, const std::string &title, const std::string &values) {
   const size_t at = deck.find("\n" + title);
   EXPECT_NE(at, std::string::npos) << title;
   if (at == std::string::npos) return deck;
   const size_t line = deck.find('\n', at + 1) + 1;
   return deck.replace(line, deck.find('\n', line) - line, values);
}

// examples/basic stopped after its matrices, writing "elem" with property
// numbers for the block material only, in the given post format.
std::string element_listing_deck(int post_format) {
   std::string s = read_whole_file(source_root() + "/examples/basic/input");
   s = with_value_line(s, "* SOLVE_EQUATION * POST_PROCESSING *", "0 0");
   s = with_value_line(s, "* POST_DATA_FILE", std::to_string(post_format) + " 1 1 1 0 1 0 0 0 0");
   s = with_value_line(s, "* MAT_ID_NOS", "1");
   return with_value_line(s, "* MESH * CURRENT", "0 0 0 0 0 0 2 0 0 0 0 0");
}

}  // namespace

TEST(Hdf5ListingRun, ElementListingIsTheTextListing) {
   ScratchDirectory text_dir, hdf5_dir;
   write_whole_file(text_dir.file("input"), element_listing_deck(2));
   write_whole_file(hdf5_dir.file("input"), element_listing_deck(100));
   ASSERT_EQ(run_program(text_dir.path()), "");
   ASSERT_EQ(run_program(hdf5_dir.path()), "");
   const auto rows = text_rows(read_whole_file(text_dir.file("elem")));
   ASSERT_EQ(rows.size(), 160u);   // the 20 x 2 x 4 elements of the block
   const std::string path = hdf5_dir.file("input.h5");
   EXPECT_TRUE(h5dump_reads(path));
   Hdf5File file(path);
   ASSERT_TRUE(file.is_open());
   ASSERT_EQ(file.dims("/vector/elem/vol").back(), rows.size());
   const std::vector<int> id = file.ints("/vector/elem/id"), pid = file.ints("/vector/elem/pid");
   const std::vector<double> vol = file.doubles("/vector/elem/vol"), x = file.doubles("/vector/elem/x"),
                             y = file.doubles("/vector/elem/y"), z = file.doubles("/vector/elem/z");
   double volume = 0.0;
   for (size_t k = 0; k < rows.size(); k++) {
      SCOPED_TRACE("row " + std::to_string(k));
      ASSERT_EQ(rows[k].size(), 6u);
      EXPECT_EQ(id[k], (int)rows[k][0]);
      EXPECT_EQ(pid[k], (int)rows[k][1]);
      const double stored[4] = {vol[k], x[k], y[k], z[k]};
      for (int c = 0; c < 4; c++)
         EXPECT_NEAR(stored[c], rows[k][2 + c], 5e-6 * std::fabs(rows[k][2 + c]) + 1e-18);
      volume += vol[k];
   }
   EXPECT_NEAR(volume, 0.1 * 0.01 * 0.02, 1e-12 * 2e-5);
}

namespace {

// The conducting block of the AC case with its element-centre heat (HEAT 2)
// and the printed Joule loss, in the given post format.
std::string centre_heat_deck(int post_format) {
   std::string s =
       read_whole_file(source_root() + "/tests/cases/ac_unif_conducting_block/work/run/input");
   s = replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                "* COIL_FORCE *\n0 0 0 0 0 0 0 2 0 0 0 0\n");
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n" + std::to_string(post_format) + " 1 1 0 0 0 0 0 0 0\n");
   return replaced(s, "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n",
                   "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 1 0 0\n");
}

// The steps of the text centre form: the rows after each "Time=" head.
std::vector<std::vector<std::vector<double>>> heat_steps(const std::string &text) {
   std::vector<std::vector<std::vector<double>>> steps;
   for (size_t at = text.find("Time="); at != std::string::npos;) {
      const size_t next = text.find("Time=", at + 1);
      const std::string step = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
      steps.push_back(text_rows(step.substr(step.find('\n') + 1)));
      at = next;
   }
   return steps;
}

// The printed totals of "Total Joule heatin loss in regions", step by step.
std::vector<std::string> printed_losses(const std::string &output) {
   std::vector<std::string> totals;
   for (size_t at = output.find("*** Total Joule heatin loss in regions"); at != std::string::npos;
        at = output.find("*** Total Joule heatin loss in regions", at + 1)) {
      const size_t total = output.find("        Total", at);
      std::istringstream in(output.substr(total + 13));
      std::string value;
      in >> value;
      totals.push_back(value);
   }
   return totals;
}

}  // namespace

TEST(Hdf5ListingRun, ElementCentreHeatIsTheTextFormAndIntegratesToTheLoss) {
   ScratchDirectory text_dir, hdf5_dir;
   write_whole_file(text_dir.file("input"), centre_heat_deck(2));
   write_whole_file(hdf5_dir.file("input"), centre_heat_deck(100));
   ASSERT_EQ(run_program(text_dir.path()), "");
   ASSERT_EQ(run_program(hdf5_dir.path()), "");
   const auto steps = heat_steps(read_whole_file(text_dir.file("heat")));
   const auto losses = printed_losses(read_whole_file(hdf5_dir.file("output")));
   ASSERT_EQ(steps.size(), 7u);   // the phases 0 to 180 degrees by 30
   ASSERT_EQ(losses.size(), steps.size());
   const std::string path = hdf5_dir.file("input.h5");
   EXPECT_TRUE(h5dump_reads(path));
   Hdf5File file(path);
   ASSERT_TRUE(file.is_open());
   const std::vector<hsize_t> dims = file.dims("/vector/heat/heat_den");
   ASSERT_EQ(dims.size(), 2u);
   ASSERT_EQ(dims[0], steps.size());
   ASSERT_EQ(dims[1], 8u);   // the block's 2 x 2 x 2 elements carry a loss
   const std::vector<int> id = file.ints("/vector/heat/id"), pid = file.ints("/vector/heat/pid");
   const std::vector<double> x = file.doubles("/vector/heat/x"), y = file.doubles("/vector/heat/y"),
                             z = file.doubles("/vector/heat/z"),
                             density = file.doubles("/vector/heat/heat_den");
   const double element_volume = 0.04 * 0.04 * 0.04;
   for (size_t s = 0; s < steps.size(); s++) {
      SCOPED_TRACE("step " + std::to_string(s + 1));
      ASSERT_EQ(steps[s].size(), dims[1]);
      double loss = 0.0;
      for (size_t k = 0; k < dims[1]; k++) {
         const size_t at = s * dims[1] + k;
         const std::vector<double> &row = steps[s][k];
         ASSERT_EQ(row.size(), 6u);
         EXPECT_EQ(id[at], (int)row[0]);
         EXPECT_EQ(pid[at], (int)row[1]);
         const double stored[4] = {x[at], y[at], z[at], density[at]};
         for (int c = 0; c < 4; c++)
            EXPECT_NEAR(stored[c], row[2 + c], 5e-6 * std::fabs(row[2 + c]) + 1e-15);
         loss += density[at] * element_volume;
      }
      // The printed total has five digits: within one unit of the last.
      const double printed = std::stod(losses[s]);
      const double unit = std::pow(10.0, std::floor(std::log10(printed)) - 4);
      EXPECT_NEAR(loss, printed, unit) << losses[s];
   }
}

// The impedance surface of the saturating AC case: its element-centre
// surface heat in the HDF5 file is the text form's, row for row.
TEST(Hdf5ListingRun, SurfaceCentreHeatIsTheTextForm) {
   const std::string case_dir = source_root() + "/tests/cases/ac_saturating_impedance_surface/work/run/";
   ScratchDirectory  text_dir, hdf5_dir;
   for (int format : {2, 100}) {
      const ScratchDirectory &dir = format == 2 ? text_dir : hdf5_dir;
      std::string s = read_whole_file(case_dir + "input");
      s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 0 0 1 1 0 0 0 0\n",
                   "COIL_OPTION * POST_FFT *\n" + std::to_string(format) + " 1 0 0 1 1 0 0 0 0\n");
      s = replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                   "* COIL_FORCE *\n0 0 0 0 0 0 0 2 0 0 0 0\n");
      write_whole_file(dir.file("input"), s);
      for (const char *mesh : {"pre_geom", "pre_geom.nas"})
         if (file_exists(case_dir + mesh)) write_whole_file(dir.file(mesh), read_whole_file(case_dir + mesh));
      ASSERT_EQ(run_program(dir.path()), "");
   }
   const auto steps = heat_steps(read_whole_file(text_dir.file("surface_heat")));
   ASSERT_EQ(steps.size(), 1u);
   const std::string path = hdf5_dir.file("input.h5");
   EXPECT_TRUE(h5dump_reads(path));
   Hdf5File file(path);
   ASSERT_TRUE(file.is_open());
   const std::vector<int> id = file.ints("/vector/s_heat/id"), pid = file.ints("/vector/s_heat/pid");
   const std::vector<double> x = file.doubles("/vector/s_heat/x"), y = file.doubles("/vector/s_heat/y"),
                             z = file.doubles("/vector/s_heat/z"),
                             density = file.doubles("/vector/s_heat/heat_den");
   ASSERT_EQ(id.size(), steps[0].size());
   ASSERT_FALSE(id.empty());
   for (size_t k = 0; k < id.size(); k++) {
      const std::vector<double> &row = steps[0][k];
      ASSERT_EQ(row.size(), 6u);
      EXPECT_EQ(id[k], (int)row[0]);
      EXPECT_EQ(pid[k], (int)row[1]);
      const double stored[4] = {x[k], y[k], z[k], density[k]};
      for (int c = 0; c < 4; c++) EXPECT_NEAR(stored[c], row[2 + c], 1e-8 * std::fabs(row[2 + c]) + 1e-15);
   }
}
