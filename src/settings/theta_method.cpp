// settings/theta_method.cpp
// The four weights of the theta method, derived from the thetas by the
// record's scheme. Only the weights are written: the thetas stay as given.
#include "settings/theta_method.h"

THETA_METHOD theta_method = {0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

void set_theta_method(THETA_METHOD *m) {
   const double theta = m->THETA;
   const double theta_network = m->THETA_NETWORK;
   switch (m->scheme) {
      case 0:
         m->inductive_new = theta;
         m->resistive_new = theta * theta_network;
         m->inductive_old = theta;
         m->resistive_old = theta * (1.0 - theta_network);
         break;
      case 1:
         m->inductive_new = theta;
         m->resistive_new = theta_network;
         m->inductive_old = theta - 1.0;
         m->resistive_old = 1.0 - theta_network;
         break;
      default:
         break;
   }
}
