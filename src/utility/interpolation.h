// utility/interpolation.h
// Linear interpolation in ascending x values with a remembered interval.
// Successive calls usually ask for nearby x, so the search walks from the
// interval found last (*i, owned by the caller, 0 or 1 before the first
// call; afterwards 1 <= *i <= n - 1, the interval [xs[*i-1], xs[*i]]).
// Outside the table the end intervals are extended linearly.
#ifndef ZENDREL_UTILITY_INTERPOLATION_H
#define ZENDREL_UTILITY_INTERPOLATION_H

void linear_interpolate_position(unsigned n, const double *xs, double x, unsigned *i);

// y at x; *slope (when slope is not null) receives dy/dx of the interval.
// A table of one point, or an interval of zero width, gives its left value
// and slope 0; an empty table gives 0 and slope 0.
double linear_interpolate(unsigned n, const double *xs, const double *ys, double x,
                          unsigned *i, double *slope);

#endif
