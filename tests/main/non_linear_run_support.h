// main/non_linear_run_support.h
// What the runs of iron with a B-H curve (the cube, static and AC, and the
// ball) share: the generated block mesh's axes, the curve cards, the
// smooth curve and its values, and the readers of what a run says about
// its iteration.
#ifndef ZENDREL_TESTS_MAIN_NON_LINEAR_RUN_SUPPORT_H
#define ZENDREL_TESTS_MAIN_NON_LINEAR_RUN_SUPPORT_H

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace non_linear_run {

const double MU0 = 1.2566370614359173e-6;

typedef std::vector<std::pair<double, double>> CURVE;   // (H, B) points

struct AXIS {
   double air_lower, mat_lower, mat_upper, air_upper;
   int    air_cells, mat_cells;
};

inline bool inside(const AXIS &a, double c) { return c > a.mat_lower && c < a.mat_upper; }

// The bounds and then the divisions of the block mesh's three axes, in the
// stream's precision.
inline void put_axis_cards(std::ostream &s, const AXIS &x, const AXIS &y, const AXIS &z) {
   const std::pair<const char *, const AXIS *> axes[] = {{"X", &x}, {"Y", &y}, {"Z", &z}};
   for (const auto &a : axes)
      s << "* " << a.first << "_AIR_LOWER * " << a.first << "_MAT_LOWER * " << a.first
        << "_MAT_UPPER * " << a.first << "_AIR_UPPER *\n"
        << a.second->air_lower << " " << a.second->mat_lower << " " << a.second->mat_upper << " "
        << a.second->air_upper << "\n";
   for (const auto &a : axes)
      s << "*  " << a.first << "DIV_AIR_LOWER * " << a.first << "DIV_MAT  * " << a.first
        << "DIV_AIR_UPPER *\n"
        << a.second->air_cells << " " << a.second->mat_cells << " " << a.second->air_cells << "\n";
}

// The curve counts of one B-H curve and the curve as curve 1.
inline std::string curve_cards(const CURVE &curve) {
   std::ostringstream s;
   s.precision(17);
   s << "1 0 0 0 0\n* BH_CURVE_ID * NO_DATA *\n1 " << curve.size()
     << "\n*   H_AT/M     *      B_T    *\n";
   for (const auto &p : curve) s << p.first << " " << p.second << "\n";
   return s.str();
}

// n points of B = 1.8 tanh(H / 300) + mu0 H up to 20 kA/m.
inline CURVE smooth_curve(int n) {
   CURVE c;
   for (int i = 0; i < n; i++) {
      const double h = 20000.0 * std::pow((double)i / (n - 1), 2.0);
      c.push_back({h, 1.8 * std::tanh(h / 300.0) + MU0 * h});
   }
   return c;
}

// B of the curve at H, linear between its points and along its last
// segment beyond them.
inline double B_of_curve(const CURVE &curve, double H) {
   size_t k = 1;
   while (k + 1 < curve.size() && curve[k].first < H) k++;
   const auto &a = curve[k - 1], &b = curve[k];
   return a.second + (b.second - a.second) * (H - a.first) / (b.first - a.first);
}

// The errors of the listing's iteration lines, in order.
inline std::vector<double> iteration_errors(const std::string &listing) {
   std::vector<double> errors;
   const std::string   key = "Non_linear iteration No.";
   for (size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1)) {
      const size_t e = listing.find("error =", at);
      if (e == std::string::npos) break;
      errors.push_back(std::stod(listing.substr(e + 7, 16)));
   }
   return errors;
}

// The "NEWTON" record of the summary.
inline std::string newton_record(const std::string &json) {
   const size_t at = json.find("\"NEWTON\":{");
   if (at == std::string::npos) return "";
   return json.substr(at, json.find('}', at) - at + 1);
}

// The end of a run's check file, to show with a failed run.
inline std::string tail(const std::string &text) {
   return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

}  // namespace non_linear_run

#endif
