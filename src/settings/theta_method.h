// settings/theta_method.h
// The coefficients of the theta time stepping as the circuit and network
// equations and the time-periodic correction use them: the three thetas the
// control input gives and the four weights derived from them.
#ifndef ZENDREL_SETTINGS_THETA_METHOD_H
#define ZENDREL_SETTINGS_THETA_METHOD_H

struct THETA_METHOD {
   int    scheme;          // which weights set_theta_method derives; the control input sets 0
   double THETA;           // theta of the field equations; 1.0 in static runs
   double THETA_NETWORK;   // theta of the circuit and network equations
   double THETA_MOTION;    // theta of the equation of motion
   // Weights of the circuit equations: the power-supply inductance is
   // multiplied by the inductive ones, the resistance times the time step by
   // the resistive ones, at the new and at the old time of a step.
   double inductive_new;
   double resistive_new;
   double inductive_old;
   double resistive_old;
};
extern THETA_METHOD theta_method;

// Derives the four weights of m from THETA and THETA_NETWORK by m's scheme:
// 0 gives (THETA, THETA * THETA_NETWORK, THETA, THETA * (1 - THETA_NETWORK)),
// 1 gives (THETA, THETA_NETWORK, THETA - 1, 1 - THETA_NETWORK); any other
// scheme leaves them as they are.
void set_theta_method(THETA_METHOD *m);

#endif
