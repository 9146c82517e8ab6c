// output/force_frame.h
// The post coordinate system S in which the force tables and force files
// give forces and torques; a cylindrical S takes its torques in the
// cartesian axes C of the same origin. Shared by the J x B and the nodal
// force passes; only their files include it.
#ifndef ZENDREL_OUTPUT_FORCE_FRAME_H
#define ZENDREL_OUTPUT_FORCE_FRAME_H

#include "settings/run_settings.h"
#include "utility/coordinate.h"

struct FORCE_FRAME {
   const _COORDINATE *S = nullptr;
   bool               local = false, cylindrical = false;
   _COORDINATE        C{};
};

inline FORCE_FRAME post_force_frame() {
   FORCE_FRAME f;
   f.S = post_file_out.POST_COORDINATE;
   f.local = f.S != nullptr && post_file_out.POST_COORDINATE_ID != 0;
   f.cylindrical = f.local && f.S->TYPE == COORDINATE_CYLINDRICAL;
   if (f.cylindrical) {
      f.C = *f.S;
      f.C.TYPE = COORDINATE_CARTESIAN;
   }
   return f;
}

inline void copy3(const double *a, double *b) { b[0] = a[0], b[1] = a[1], b[2] = a[2]; }

inline void cross(const double *a, const double *b, double *out) {
   out[0] = a[1] * b[2] - a[2] * b[1];
   out[1] = a[2] * b[0] - a[0] * b[2];
   out[2] = a[0] * b[1] - a[1] * b[0];
}

// The force F (global components) in S at the global point p.
inline void force_in_frame(const FORCE_FRAME &f, const double *F, const double *p, double *Fs) {
   if (f.local) local_vector(f.S, F, Fs, p);
   else copy3(F, Fs);
}

// The torque arm and force of a force Fs already in S at the global point p.
inline void torque_arm_and_force(const FORCE_FRAME &f, const double *Fs, const double *p,
                                 double *arm, double *Ft) {
   if (!f.local) {
      copy3(p, arm), copy3(Fs, Ft);
   } else if (f.cylindrical) {
      double F[3];
      global_vector(f.S, Fs, F, p);
      local_vector(&f.C, F, Ft, p);
      local_position(&f.C, p, arm);
   } else {
      local_position(f.S, p, arm);
      copy3(Fs, Ft);
   }
}

#endif
