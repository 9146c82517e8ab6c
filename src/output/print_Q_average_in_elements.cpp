// output/print_Q_average_in_elements.cpp
// Per-region Joule-loss tables. A row's precision follows WIDE of the
// post-data card; the one-cycle region table keeps its total in the narrow
// layout whatever WIDE says, so lists made with either setting still line
// up on the total.
#include "output/print_Q_average_in_elements.h"

#include <cstdio>

#include "json/libZDLOJson.h"
#include "material/material.h"
#include "settings/run_settings.h"
#include "utility/files.h"

namespace {

// The Joule-loss tables share one path: each printing function fetches the listing, writes a
// heading, picks its rows by material and ends with the total. A row or total is printed and filed
// under its JSON key in one call, so both outputs hold the same entries; with no listing open for
// writing, nothing is filed either. The totals come from the caller and are not summed from the
// printed rows.
enum { SMAT_LINEAR_IMPEDANCE = 1, SMAT_NONLINEAR_IMPEDANCE = 2, SMAT_THIN_CONDUCTOR = 4 };

const char RULE[] =
    "********************************************************************************************\n";

FILE *open_listing() {
   if (ffile_print_out == nullptr || ffile_print_out->state != FFILE_WRITING) return nullptr;
   return ffile_print_out->stream;
}

bool wide() { return post_file_out.WIDE != 0; }

void print_row(FILE *out, const char *key, int id, double value) {
   // Both layouts take the same arguments: 1234.5678 prints as 1.2346e+03, or as 1.23456780e+03
   // when wide. The JSON call below gets the unrounded value.
   fprintf(out, wide() ? "         %4d      %16.8e\n" : "         %4d      %11.4e\n", id, value);
   _addZDLOJson_TagTag2ID("HEAT", key, id, value);
}

void print_total(FILE *out, const char *key, double total, bool wide_total) {
   fprintf(out, wide_total ? "        Total      %16.8e\n\n" : "        Total      %11.4e\n\n",
           total);
   _addZDLOJson_TagTag2ID("HEAT", key, 0, total);
}

void print_conductor_rows(FILE *out, const double *values, bool with_thin_conductors) {
   for (int i = 0; i < no_mat_properties; i++)
      if (mat_properties[i].sigma != nullptr)
         print_row(out, "JOULE", mat_properties[i].id, values[i]);
   if (!with_thin_conductors) return;
   // Surface materials follow the volume materials in values, so with 3 volume materials the
   // second surface material is values[4]. Materials without a row still occupy their place.
   for (int j = 0; j < no_smat_properties; j++)
      if (smat_properties[j].type == SMAT_THIN_CONDUCTOR)
         print_row(out, "JOULE", smat_properties[j].id, values[no_mat_properties + j]);
}

// Both impedance records open with SIGMA (S/m).
double impedance_sigma(const _SMAT_PROPERTY *s) {
   const void *record = s->prop.limear_impedance;
   return record == nullptr ? 0.0 : *static_cast<const double *>(record);
}

bool conducting_impedance(const _SMAT_PROPERTY *s) {
   // The type has to be tested before the conductivity is read: && stops at a material of another
   // type, whose record need not open with SIGMA.
   const bool impedance = s->type == SMAT_LINEAR_IMPEDANCE || s->type == SMAT_NONLINEAR_IMPEDANCE;
   return impedance && impedance_sigma(s) != 0.0;
}

void print_one_cycle_head(FILE *out, const char *title) {
   fputs("\n\n\n", out);
   fputs(RULE, out);
   fputs(title, out);
   fputs(RULE, out);
   fputs("        MAT No.       Q (W)\n", out);
}

}   // namespace

void print_Q_average_in_elements(double total, const double *values) {
   FILE *out = open_listing();
   if (out == nullptr) return;
   fputs("*** Total Joule heatin loss in regions  **********************\n", out);
   fputs("        MAT No.       Q (W)\n", out);
   print_conductor_rows(out, values, calculation.STATIC == 0);
   print_total(out, "JOULE", total, wide());
   fputc('\n', out);
   fflush(out);
}

void print_Q_total_av_in_regions(double total, const double *values) {
   FILE *out = open_listing();
   if (out == nullptr || total == 0.0) return;
   print_one_cycle_head(
       out,
       "***      Total Joule heatin loss ( 1 cycle average ) in regions       **********************\n");
   print_conductor_rows(out, values, true);
   print_total(out, "JOULE", total, false);
   fputs("\n\n\n", out);
   fflush(out);
}

void print_Q_total_av_in_imp_regions(double total, const double *values) {
   FILE *out = open_listing();
   if (out == nullptr || total == 0.0) return;
   print_one_cycle_head(
       out,
       "***      Total Joule heatin loss ( 1 cycle average ) in impedance_elements regions       ***\n");
   // Here values starts at the first surface material, without the no_mat_properties offset that
   // print_conductor_rows adds.
   for (int j = 0; j < no_smat_properties; j++)
      if (conducting_impedance(&smat_properties[j]))
         print_row(out, "IMPEDANCE", smat_properties[j].id, values[j]);
   print_total(out, "IMPEDANCE", total, wide());
   fputs("\n\n\n", out);
   fflush(out);
}
