// output/iron_loss.cpp
// The peak-value iron-loss card. An exponent given as 0 means the classical
// square law, so 0 stands for 2.0; a harmonic run has no card and uses the
// square law throughout, at the frequency of its FFT settings.
#include "output/iron_loss.h"

#include <cmath>

#include "output/output_control.h"
#include "utility/ZDLIO.h"
#include "utility/files.h"

IRON_LOSS_CALC iron_loss_calc = {0.0, 0.0, 0.0, 0.0};

static double square_law_unless_given(double exponent) { return exponent == 0.0 ? 2.0 : exponent; }

// An infinite frequency or exponent passes the comparisons but would turn
// every loss into inf or NaN, so only finite values are taken.
static bool is_finite_and_at_least(double value, double lowest) {
   return std::isfinite(value) && value >= lowest;
}

void read_iron_loss_Bmax_parm() {
   // The FFT settings exist exactly when the post-file card asked for
   // harmonic post-processing.
   if (fft_control != nullptr) {
      iron_loss_calc = {fft_control->FREQUENCY, 2.0, 2.0, 2.0};
      return;
   }
   double frequency = 0.0, alpha = 0.0, beta = 0.0, gamma = 0.0;
   ZDLIO::readInputFile(ffile_control_input, "* FREQUENCY * ALPHA * BETA * GAMMA *\n",
                        "%lf %lf %lf %lf",
                        [&] {
                           return std::isfinite(frequency) && frequency > 0.0 &&
                                  is_finite_and_at_least(alpha, 0.0) &&
                                  is_finite_and_at_least(beta, 0.0) &&
                                  is_finite_and_at_least(gamma, 0.0);
                        },
                        &frequency, &alpha, &beta, &gamma);
   iron_loss_calc = {frequency, square_law_unless_given(alpha), square_law_unless_given(beta),
                     square_law_unless_given(gamma)};
}
