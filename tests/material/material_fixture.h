// material/material_fixture.h
// What the material-table tests share: a run of a material input (a bare
// material block read by the test's body, or a whole control input) in a
// child, with the check file, the listing "output" from the body on, and a
// one-line description per material printed to standard output.
#ifndef ZENDREL_TESTS_MATERIAL_MATERIAL_FIXTURE_H
#define ZENDREL_TESTS_MATERIAL_MATERIAL_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <unistd.h>

#include "input/leading_cards_fixture.h"
#include "io/card_input.h"
#include "material/bh_curve.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "utility/coordinate.h"

inline std::string linear_text(const _LinearProperty *p, double unit) {
   if (p == nullptr) return "none";
   char text[300];
   if (p->kind == 1 && p->anisotropy == 0) {
      snprintf(text, sizeof text, "%.10g", p->value.real / unit);
   } else if (p->kind == 1) {
      const LinearAnisotropy *t = p->value.tensor;
      snprintf(text, sizeof text, "tensor(%d) %.10g %.10g %.10g", t->coordinate->COORD_ID,
               t->fx / unit, t->fy / unit, t->fz / unit);
   } else if (p->anisotropy == 0) {
      snprintf(text, sizeof text, "complex %.10g %.10g", p->value.complex_value->re / unit,
               p->value.complex_value->im / unit);
   } else {
      const ComplexLinearAnisotropy *t = p->value.complex_tensor;
      snprintf(text, sizeof text, "complex tensor(%d) %.10g %.10g %.10g %.10g %.10g %.10g",
               t->coordinate->COORD_ID, t->mu_x[0] / unit, t->mu_x[1] / unit, t->mu_y[0] / unit,
               t->mu_y[1] / unit, t->mu_z[0] / unit, t->mu_z[1] / unit);
   }
   return text;
}

// The magnetic model in words; curve slots as ids (before the B-H block
// binds them) or as the bound curves' ids.
inline std::string magnetic_text(const _MagneticProperty *p, bool bound) {
   if (p == nullptr) return "no magnetic property";
   char text[300];
   switch (p->type) {
      case MAGNETIC_LINEAR:
         return "linear mu_r " + linear_text(static_cast<const _LinearProperty *>(p->parameter), mu0);
      case MAGNETIC_ISOTROPIC_NONLINEAR: {
         const auto *r = static_cast<const IsotropicNonlinear *>(p->parameter);
         snprintf(text, sizeof text, "isotropic curve %d", bound ? r->curve->id : r->curve_id);
         return text;
      }
      case MAGNETIC_ANISOTROPIC_NONLINEAR: {
         const auto *r = static_cast<const AnisotropicNonlinear *>(p->parameter);
         snprintf(text, sizeof text, "anisotropic in %d curves %d %d %d mu_r %.10g %.10g %.10g",
                  r->coordinate->COORD_ID, r->B_H_x_id, r->B_H_y_id, r->B_H_z_id, r->MU_x / mu0,
                  r->MU_y / mu0, r->MU_z / mu0);
         return text;
      }
      case MAGNETIC_COUPLED_2D_ANISOTROPY: {
         const auto *r = static_cast<const Coupled2DAnisotropy *>(p->parameter);
         snprintf(text, sizeof text, "coupled 2-D in %d set %d z curve %d mu_r %.10g",
                  r->coordinate->COORD_ID, r->B_H_xy, r->B_H_z_id, r->MU_z / mu0);
         return text;
      }
      case MAGNETIC_LAYERED_IRON: {
         const auto *r = static_cast<const _PackedLayers *>(p->parameter);
         snprintf(text, sizeof text, "laminated curve %d packing %.10g normal %.10g %.10g %.10g",
                  bound ? r->curve->id : r->curve_id, r->packing_factor, r->coordinate->EZ[0],
                  r->coordinate->EZ[1], r->coordinate->EZ[2]);
         return text;
      }
      case MAGNETIC_JILES_ATHERTON: {
         const auto *r = static_cast<const J_A_2D_parameter *>(p->parameter);
         snprintf(text, sizeof text,
                  "Jiles-Atherton in %d x %g %g %g %g %g y %g %g %g %g %g mu_r %.10g dB %g",
                  r->coordinate->COORD_ID, r->MS_x, r->K_x, r->C_x, r->A_x, r->ALPHA_x, r->MS_y,
                  r->K_y, r->C_y, r->A_y, r->ALPHA_y, r->MYUZ / mu0, r->DB_CAL);
         return text;
      }
      case MAGNETIC_PLAY_MODEL: {
         const auto *r = static_cast<const PlayModel2DParameter *>(p->parameter);
         snprintf(text, sizeof text, "play model %d in %d mu_r %.10g dB %g factor %g material %d",
                  r->PLAY_ID, r->coordinate->COORD_ID, r->MU_z / mu0, r->DB_CAL, r->DB_FACTOR,
                  r->MATERIAL);
         return text;
      }
      case MAGNETIC_T_DEPEND_NONLINEAR:
         snprintf(text, sizeof text, "temperature-dependent curve set %d",
                  static_cast<const TemparatureDependentNonlinear *>(p->parameter)->curve_id);
         return text;
      default: snprintf(text, sizeof text, "type %d", p->type); return text;
   }
}

inline void print_materials(bool bound) {
   for (int i = 0; i < no_mat_properties; i++) {
      const _MAT_PROPERTY &m = mat_properties[i];
      printf("mat %d flags %02x flags2 %02x sigma %s eps %s %s", m.id, m.flags, m.flags2,
             linear_text(m.sigma, 1.0).c_str(), linear_text(m.eps, eps0).c_str(),
             magnetic_text(m.magnetic_property, bound).c_str());
      if (m.t_depend_sigma != nullptr) printf(" sigma curve %d", m.t_depend_sigma->id);
      printf("\n");
   }
}

// Starts the listing "output" empty: the banner of the opened files goes.
inline void start_listing_empty() {
   FILE *out = ffile_print_out->stream;
   fflush(out);
   if (ftruncate(fileno(out), 0) != 0) abort();
   rewind(out);
}

struct MaterialRun {
   ChildResult child;
   std::string check;
   std::string output;   // the listing from the body on
};

// Opens text as the control input (the card-reader set-up, the listing
// "output" started empty) and runs body in a child.
inline MaterialRun run_material_input(const std::string &text, const std::function<void()> &body) {
   ScratchDirectory  dir;
   const ChildResult child = run_in_child([&] {
      open_card_input(dir, text);
      start_listing_empty();
      body();
      fflush(ffile_print_out->stream);
   });
   return {child, read_whole_file(dir.file("check")), read_whole_file(dir.file("output"))};
}

// Reads a whole control input in a child, then runs after (when given) with
// the listing "output" started empty.
inline MaterialRun run_control_input(const LeadingCards &cards,
                                     const std::function<void()> &after = nullptr) {
   ScratchDirectory  dir;
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      setenv("ZENDREL_TEST_RUN_LOG_DIR", dir.path().c_str(), 1);
      write_whole_file(dir.file("input"), cards.text());
      set_processor_count_provider([] { return 8; });
      open_files();
      read_control_input();
      start_listing_empty();
      if (after) after();
      fflush(ffile_print_out->stream);
      if (FILE *check = check_stream()) fflush(check);
   });
   return {child, read_whole_file(dir.file("check")), read_whole_file(dir.file("output"))};
}

// A stop: the status, and the message as the last text of the check file
// before the exception line (and on standard error when said so).
inline void expect_stop_with(const MaterialRun &run, const std::string &message, bool on_stderr) {
   EXPECT_EQ(run.child.status, 1) << run.check;
   const std::string tail = message + exception_line();
   ASSERT_GE(run.check.size(), tail.size()) << run.check;
   EXPECT_EQ(run.check.substr(run.check.size() - tail.size()), tail) << run.check;
   EXPECT_EQ(run.child.err, on_stderr ? tail : std::string(exception_line()));
}

inline void expect_card_error_at(const MaterialRun &run, int card_no) {
   expect_stop_with(run, "Error in card No." + std::to_string(card_no) + " in file input\n Job stops.\n",
                    true);
}

#endif
