// The derived weights of the theta method, by scheme, against values worked
// out by hand; the thetas themselves are never touched.
#include <gtest/gtest.h>

#include "settings/theta_method.h"

// Runs set_theta_method on a local record per row and checks the four weights it derives in place.
// The scheme 0 rows fit products of the thetas: with 0.75 and 0.25, resistive_new is 0.75 * 0.25 =
// 0.1875 and resistive_old 0.75 * (1 - 0.25) = 0.5625.
TEST(ThetaMethod, WeightsFollowTheScheme) {
   static const struct {
      const char *name;
      int         scheme;
      double      theta, theta_network;
      double      inductive_new, resistive_new, inductive_old, resistive_old;
   } cases[] = {
      {"scheme 0, halves", 0, 0.5, 0.5, 0.5, 0.25, 0.5, 0.25},
      {"scheme 0, static", 0, 1.0, 0.5, 1.0, 0.5, 1.0, 0.5},
      {"scheme 0, uneven", 0, 0.75, 0.25, 0.75, 0.1875, 0.75, 0.5625},
      {"scheme 1", 1, 0.75, 0.25, 0.75, 0.25, -0.25, 0.75},
      {"scheme 1, halves", 1, 0.5, 0.5, 0.5, 0.5, -0.5, 0.5},
      {"scheme 2 keeps them", 2, 0.5, 0.5, -1.0, -2.0, -3.0, -4.0},
      {"scheme -1 keeps them", -1, 0.5, 0.5, -1.0, -2.0, -3.0, -4.0},
   };
   // The weights start at -1 to -4, values no scheme 0 or 1 row expects, so a skipped write shows
   // there and a stray write shows under schemes 2 and -1.
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      THETA_METHOD m = {c.scheme, c.theta, c.theta_network, 0.125, -1.0, -2.0, -3.0, -4.0};
      set_theta_method(&m);
      EXPECT_EQ(m.scheme, c.scheme);
      EXPECT_EQ(m.THETA, c.theta);
      EXPECT_EQ(m.THETA_NETWORK, c.theta_network);
      EXPECT_EQ(m.THETA_MOTION, 0.125);
      EXPECT_DOUBLE_EQ(m.inductive_new, c.inductive_new);
      EXPECT_DOUBLE_EQ(m.resistive_new, c.resistive_new);
      EXPECT_DOUBLE_EQ(m.inductive_old, c.inductive_old);
      EXPECT_DOUBLE_EQ(m.resistive_old, c.resistive_old);
   }
}

// Holds in either test order, since the test above passes its own record.
TEST(ThetaMethod, GlobalRecordStartsEmpty) {
   EXPECT_EQ(theta_method.scheme, 0);
   EXPECT_EQ(theta_method.THETA, 0.0);
   EXPECT_EQ(theta_method.inductive_new, 0.0);
   EXPECT_EQ(theta_method.resistive_old, 0.0);
}
