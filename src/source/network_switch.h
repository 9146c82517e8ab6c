// source/network_switch.h
// A network switch: a resistor whose resistance jumps between an on and an
// off value. It is on inside a list of intervals of time (or of the value
// of a time evolution), optionally repeated with a period. Every user asks
// for the resistance at a time and a side through getSwitchResistance, so
// that an instant that falls on a step time acts from the step that starts
// there.
#ifndef ZENDREL_SOURCE_NETWORK_SWITCH_H
#define ZENDREL_SOURCE_NETWORK_SWITCH_H

struct _FFILE;
struct _NETWORK_ELEMENT;
struct _TIME_EVOLUTION;

// When the switch is on: intervals onTimes[i] <= x <= offTimes[i], ordered
// and disjoint, in seconds once read (or in the evolution's unit).
struct SwitchTiming {
   int              nIntervals;
   double          *onTimes;            // nIntervals values
   double          *offTimes;           // nIntervals values
   double           cycle;              // s; 0: the intervals do not repeat
   int              phaseOp;            // 1: entered in degrees of cycle
   int              useTimeEvolution;   // 1: x is the evolution's value, not t
   int              time_id;            // as read; 0 for none
   _TIME_EVOLUTION *timeEvolution;      // bound to time_id (null while unbound)
   double           edgeWidth;          // s; 1e-10 of the shortest interval
};

struct NetworkSwitch {
   double        onResistance;    // ohm
   double        offResistance;   // ohm
   SwitchTiming *timing;
};

// Reads the SWITCH card the NETWORK block has just read, then its timing
// card and interval lines; returns the element (kind 9, in no list yet).
// Every input fault stops the run with the card error.
_NETWORK_ELEMENT *readSwitch(_FFILE *input);

// The resistance at t: mode 1 just after t, -1 just before t, any other
// value exactly at t (a switch driven by a time evolution has no side).
double getSwitchResistance(const NetworkSwitch *s, double t, int mode);

// Binds the switch's TIME_ID; an unknown one stops the run.
void bind_switch_time_evolution(NetworkSwitch *s);

#endif
