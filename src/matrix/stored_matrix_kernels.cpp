// matrix/stored_matrix_kernels.cpp
// One streaming loop serves all four kernels: each names, per member code,
// the factor of the stored value and what is kept of the target, and which
// block's codes apply. The loop reads a piece of values (and of codes) at a
// time, so memory holds only the targets and one piece.
#include "matrix/stored_matrix_kernels.h"

#include <cstdio>

#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/checked_read.h"
#include "utility/files.h"

_FFILE *ce_matrix_members_file() {
   static _FFILE *members = nullptr;
   if (members == nullptr) members = ffile_create("ce_matrix_members", BINARY_FILE);
   return members;
}

bool dielectric_run() {
   return calculation.displacement_current != 0 &&
          (calculation.TRANSIENT != 0 || calculation.AC != 0);
}

// target = keep x target + factor[code] x v; code 0 stands for every code
// other than 1 and 2. A keep of 0 replaces the target outright and a factor
// of 0 adds nothing, so untouched slots keep their exact bits.
struct _SLOT_RULE {
   double keep;
   double factor[3];
   int    codes;   // NO_MEMBER_CODES, MEMBER_CODES_OF_C or MEMBER_CODES_OF_E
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
   if (codes == NO_MEMBER_CODES || Phi_option == 0) return nullptr;
   _FFILE *members = ce_matrix_members_file();
   ffile_open(members, "rb");
   if (codes == MEMBER_CODES_OF_E)
      skip_checked(members, sizeof(int), (unsigned long)n, "member codes of C");
   return members;
}

void stream_stored_block(_FFILE *file, int n, int chunk, double *buffer, int codes,
                         void (*visit)(void *context, int slot, double v, int code),
                         void *context) {
   if (n <= 0) return;
   if (chunk < 1) chunk = 1;
   _FFILE *members = open_member_codes(codes, n);
   int *piece = members != nullptr ? int_allocate((unsigned long)chunk, "member codes piece")
                                   : nullptr;
   for (int first = 0; first < n; first += chunk) {
      const int m = n - first < chunk ? n - first : chunk;
      read_checked(buffer, sizeof(double), (unsigned long)m, file, "stored matrix block");
      if (piece != nullptr)
         read_checked(piece, sizeof(int), (unsigned long)m, members, "member codes");
      for (int k = 0; k < m; k++) visit(context, first + k, buffer[k], piece ? piece[k] : 0);
   }
   if (members != nullptr) ffile_close(members);
   FREE(&piece, "member codes piece");
}

struct _RULE_TARGETS {
   const _SLOT_RULE *rule;
   double           *target, *second;
};

static void apply_rule_to_targets(void *context, int slot, double v, int code) {
   const _RULE_TARGETS *t = static_cast<const _RULE_TARGETS *>(context);
   apply_rule(t->rule, v, code, &t->target[slot]);
   if (t->second != nullptr) apply_rule(t->rule, v, code, &t->second[slot]);
}

static void stream_block(_FFILE *file, int n, int chunk, double *buffer, const _SLOT_RULE *rule,
                         double *target, double *second) {
   _RULE_TARGETS targets = {rule, target, second};
   stream_stored_block(file, n, chunk, buffer, rule->codes, apply_rule_to_targets, &targets);
}

void load_and_add_data_from_file(_FFILE *file, int n, int chunk, double *target, double a,
                                 double *buffer, double d, int second_block) {
   const _SLOT_RULE conductivity = {a, {d, 1.0, reciprocal(d)}, MEMBER_CODES_OF_C};
   stream_block(file, n, chunk, buffer, &conductivity, target, nullptr);
   if (!second_block || !dielectric_run()) return;
   const _SLOT_RULE permittivity = {1.0, {0.0, 1.0, d}, MEMBER_CODES_OF_E};
   stream_block(file, n, chunk, buffer, &permittivity, target, nullptr);
}

void load_and_add_data_from_file_for_dielectric_conductivity(_FFILE *file, int n, int chunk,
                                                             double *target, double *second,
                                                             double a, double *buffer, double d,
                                                             int second_block) {
   const double g = second_block ? a : a + 1.0;
   const _SLOT_RULE conductivity = {a, {d, g, g * reciprocal(d)}, MEMBER_CODES_OF_C};
   stream_block(file, n, chunk, buffer, &conductivity, target, second);
   if (!second_block || !dielectric_run()) return;
   const _SLOT_RULE permittivity = {1.0, {0.0, a, d}, MEMBER_CODES_OF_E};
   stream_block(file, n, chunk, buffer, &permittivity, target, second);
}

void load_and_add_data_from_file_for_dielectric_matrix(_FFILE *file, int n, int chunk,
                                                       double *target, double *second, double p,
                                                       double *buffer, double s) {
   if (!dielectric_run()) return;
   const _SLOT_RULE permittivity = {1.0, {0.0, p, s}, MEMBER_CODES_OF_E};
   stream_block(file, n, chunk, buffer, &permittivity, target, second);
}

void load_and_add_data_from_file_for_asymmetric_matrix(_FFILE *file, int n, int chunk,
                                                       double *lower, double *upper, double a,
                                                       double *buffer, double d) {
   const _SLOT_RULE plain = {a, {d, d, d}, NO_MEMBER_CODES};
   stream_block(file, n, chunk, buffer, &plain, lower, upper);
   // Displacement currents of a moving dielectric conductor: E follows C
   // in both halves, as in the symmetric forming.
   if (!dielectric_run()) return;
   const _SLOT_RULE permittivity = {1.0, {0.0, 1.0, d}, MEMBER_CODES_OF_E};
   stream_block(file, n, chunk, buffer, &permittivity, lower, upper);
}

void load_and_add_edge_rates_for_asymmetric_matrix(_FFILE *file, int n, int chunk, double *lower,
                                                   double *upper, double a, double *buffer,
                                                   double d) {
   const _SLOT_RULE edges_only = {a, {d, 0.0, 0.0}, MEMBER_CODES_OF_C};
   stream_block(file, n, chunk, buffer, &edges_only, lower, upper);
   if (!dielectric_run()) return;
   const _SLOT_RULE keep = {1.0, {0.0, 0.0, 0.0}, NO_MEMBER_CODES};
   stream_block(file, n, chunk, buffer, &keep, lower, upper);
}
