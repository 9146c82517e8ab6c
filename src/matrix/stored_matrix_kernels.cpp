// matrix/stored_matrix_kernels.cpp
// One streaming loop serves all four kernels: each names, per member code,
// the factor of the stored value and what is kept of the target, and which
// block's codes apply. The loop reads a piece of values (and of codes) at a
// time, so memory holds only the targets and one piece.
#include "matrix/stored_matrix_kernels.h"

#include <cstdio>

#include "io/files.h"
#include "io/read_control_input.h"
#include "matrix/checked_read.h"
#include "utility/allocate.h"

_FFILE *ce_matrix_members_file() {
   static _FFILE *members = nullptr;
   if (members == nullptr) members = ffile_create("ce_matrix_members", BINARY_FILE);
   return members;
}

bool dielectric_run() {
   return calculation.displacement_current != 0 &&
          (calculation.TRANSIENT != 0 || calculation.AC != 0);
}

// Which codes of the member file belong to the streamed block.
enum { NO_CODES = -1, CODES_OF_C = 0, CODES_OF_E = 1 };

// target = keep x target + factor[code] x v; code 0 stands for every code
// other than 1 and 2. A keep of 0 replaces the target outright and a factor
// of 0 adds nothing, so untouched slots keep their exact bits.
struct _SLOT_RULE {
   double keep;
   double factor[3];
   int    codes;   // NO_CODES, CODES_OF_C or CODES_OF_E
};

// No division by a zero d: a block scaled by nothing adds nothing.
static double reciprocal(double d) { return d != 0.0 ? 1.0 / d : 0.0; }

static void apply_rule(const _SLOT_RULE *rule, double v, int code, double *slot) {
   const double f = rule->factor[code == 1 || code == 2 ? code : 0];
   double x = rule->keep == 0.0 ? 0.0 : rule->keep * *slot;
   if (f != 0.0) x += f * v;
   *slot = x;
}

// Opens the member file at the first code of the block, or returns null
// when the block has no codes in this run.
static _FFILE *open_member_codes(int codes, int n) {
   if (codes == NO_CODES || Phi_option == 0) return nullptr;
   _FFILE *members = ce_matrix_members_file();
   ffile_open(members, "rb");
   if (codes == CODES_OF_E)
      skip_checked(members, sizeof(int), (unsigned long)n, "member codes of C");
   return members;
}

static void stream_block(_FFILE *file, int n, int chunk, double *buffer, const _SLOT_RULE *rule,
                         double *target, double *second) {
   if (n <= 0) return;
   if (chunk < 1) chunk = 1;
   _FFILE *members = open_member_codes(rule->codes, n);
   int *codes = members != nullptr ? int_allocate((unsigned long)chunk, "member codes piece")
                                   : nullptr;
   for (int first = 0; first < n; first += chunk) {
      const int m = n - first < chunk ? n - first : chunk;
      read_checked(buffer, sizeof(double), (unsigned long)m, file, "stored matrix block");
      if (codes != nullptr)
         read_checked(codes, sizeof(int), (unsigned long)m, members, "member codes");
      for (int k = 0; k < m; k++) {
         const int code = codes != nullptr ? codes[k] : 0;
         apply_rule(rule, buffer[k], code, &target[first + k]);
         if (second != nullptr) apply_rule(rule, buffer[k], code, &second[first + k]);
      }
   }
   if (members != nullptr) ffile_close(members);
   FREE(&codes, "member codes piece");
}

void load_and_add_data_from_file(_FFILE *file, int n, int chunk, double *target, double a,
                                 double *buffer, double d, int second_block) {
   const _SLOT_RULE conductivity = {a, {d, 1.0, reciprocal(d)}, CODES_OF_C};
   stream_block(file, n, chunk, buffer, &conductivity, target, nullptr);
   if (!second_block || !dielectric_run()) return;
   const _SLOT_RULE permittivity = {1.0, {0.0, 1.0, d}, CODES_OF_E};
   stream_block(file, n, chunk, buffer, &permittivity, target, nullptr);
}

void load_and_add_data_from_file_for_dielectric_conductivity(_FFILE *file, int n, int chunk,
                                                             double *target, double *second,
                                                             double a, double *buffer, double d,
                                                             int second_block) {
   const double g = second_block ? a : a + 1.0;
   const _SLOT_RULE conductivity = {a, {d, g, g * reciprocal(d)}, CODES_OF_C};
   stream_block(file, n, chunk, buffer, &conductivity, target, second);
   if (!second_block || !dielectric_run()) return;
   const _SLOT_RULE permittivity = {1.0, {0.0, a, d}, CODES_OF_E};
   stream_block(file, n, chunk, buffer, &permittivity, target, second);
}

void load_and_add_data_from_file_for_dielectric_matrix(_FFILE *file, int n, int chunk,
                                                       double *target, double *second, double p,
                                                       double *buffer, double s) {
   if (!dielectric_run()) return;
   const _SLOT_RULE permittivity = {1.0, {0.0, p, s}, CODES_OF_E};
   stream_block(file, n, chunk, buffer, &permittivity, target, second);
}

void load_and_add_data_from_file_for_asymmetric_matrix(_FFILE *file, int n, int chunk,
                                                       double *lower, double *upper, double a,
                                                       double *buffer, double d) {
   const _SLOT_RULE plain = {a, {d, d, d}, NO_CODES};
   stream_block(file, n, chunk, buffer, &plain, lower, upper);
}
