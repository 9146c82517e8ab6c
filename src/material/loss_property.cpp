// material/loss_property.cpp
// The iron-loss coefficient cards. The time-domain method integrates
// (dB/dt)^2 over the cycle, which for a sinusoid is 2 pi^2 f^2 Bm^2 times
// the peak-value form; dividing Ke by 2 pi^2 once here lets both methods
// share one coefficient as the user gives it.
#include "material/loss_property.h"

#include <cmath>

#include "material/magnetic_property.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {

const double TWO_PI_SQUARED = 19.739208802178716;

bool positive(double v) { return std::isfinite(v) && v > 0.0; }

bool time_domain_switch() { return print_out.IRON_LOSS == 2 || print_out.IRON_LOSS == -2; }

struct LOSS_CARD {
   int    coord_id = 0;
   double density = 0.0;
   double Ke[3] = {0.0, 0.0, 0.0};
   double Kh[3] = {0.0, 0.0, 0.0};
};

LOSS_CARD read_isotropic_card() {
   LOSS_CARD c;
   int unused = 0;
   double Ke = 0.0, Kh = 0.0;
   ZDLIO::readInputFile(ffile_control_input, "* COORD_ID *   MASS_DENSITY  *  Ke   *  Kh  *\n",
                        "%d %lf %lf %lf %d",
                        [&] {
                           return c.coord_id >= 0 && positive(c.density) && positive(Ke) &&
                                  positive(Kh);
                        },
                        &c.coord_id, &c.density, &Ke, &Kh, &unused);
   for (int j = 0; j < 3; j++) {
      c.Ke[j] = Ke;
      c.Kh[j] = Kh;
   }
   return c;
}

// The z eddy-current coefficient stays 0: the sheet carries no eddy
// current across its thickness.
LOSS_CARD read_orthotropic_card() {
   LOSS_CARD c;
   ZDLIO::readInputFile(
       ffile_control_input,
       "* COORD_ID *   MASS_DENSITY  *  Ke(X)   *  Kh(X)  *  Ke(Y)   *  Kh(Y)   *  Kh(Z) *\n",
       "%d %lf %lf %lf %lf %lf %lf",
       [&] {
          return c.coord_id >= 0 && positive(c.density) && positive(c.Ke[0]) &&
                 positive(c.Kh[0]) && positive(c.Ke[1]) && positive(c.Kh[1]) && positive(c.Kh[2]);
       },
       &c.coord_id, &c.density, &c.Ke[0], &c.Kh[0], &c.Ke[1], &c.Kh[1], &c.Kh[2]);
   return c;
}

}  // namespace

void Ke_density(LOSS_PROPERTY *loss) {
   for (double &k : loss->Ke) k = k * loss->density / TWO_PI_SQUARED;
}

void Kh_density(LOSS_PROPERTY *loss) {
   for (double &k : loss->Kh) k = k * loss->density;
}

void read_iron_loss_parm(_MagneticProperty *property, int kind) {
   const LOSS_CARD c = kind == 1 ? read_isotropic_card() : read_orthotropic_card();
   auto *loss = static_cast<LOSS_PROPERTY *>(CALLOC(1, sizeof(LOSS_PROPERTY), "LOSS_PROPERTY"));
   loss->coordinate = coordinate_pointer(c.coord_id);
   loss->density = c.density;
   for (int j = 0; j < 3; j++) {
      loss->Ke[j] = c.Ke[j];
      loss->Kh[j] = c.Kh[j];
   }
   if (time_domain_switch()) {
      Ke_density(loss);
      Kh_density(loss);
   }
   property->loss_property = loss;
}
