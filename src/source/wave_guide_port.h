// source/wave_guide_port.h
// Wave-guide ports of a high-frequency AC run. A port is the set of input
// surface elements of one surface material lying in the cross-section of a
// rectangular or coaxial guide, with one guided mode of that guide. Its
// load vector is the projection of n x h (h the normalised transverse mode
// pattern, n the surface normal) onto the edge and node unknowns of the
// surface; its field impedance at the run's frequency becomes the source's
// resistance (or, below cut-off, its self-inductance) for the circuit.
#ifndef ZENDREL_SOURCE_WAVE_GUIDE_PORT_H
#define ZENDREL_SOURCE_WAVE_GUIDE_PORT_H

#include "model/field_sources.h"

struct _COORDINATE;
struct _S_ELEMENT;
struct SPARSE_VECTOR;

enum WG_MODE_TYPE { WG_RECTANGULAR = 1, WG_COAXIAL = 2 };
enum WG_IN_OUT { WG_NOT_MATCHED = 0, WG_MATCHED = 1 };
enum { WG_TE = 0, WG_TM = 1, WG_TEM = 2 };

struct _WAVE_GUIDE_MODE_DATA {
   int    kind;   // WG_TE, WG_TM or WG_TEM (coaxial only)
   double A;      // m: rectangular width along local x; coaxial inner radius
   double B;      // m: rectangular height along local y; coaxial outer radius
   int    M, N;
};

struct _WAVE_GUIDE_MODE {
   int                surface_mat_id;
   const _COORDINATE *coordinate;   // origin at the centre of the cross-section, z the axis
   WG_MODE_TYPE       shape;
   WG_IN_OUT          matching;
   int                below_cut_off;   // set by the impedance operation
   union {
      _WAVE_GUIDE_MODE_DATA *rect;
      _WAVE_GUIDE_MODE_DATA *coaxis;
   } mode;
   void (*distribution)(const _WAVE_GUIDE_MODE *port, const double point[3], double out[3]);
   SPARSE_VECTOR *(*load)(_S_ELEMENT *elements, int element_count, int unknown_count,
                          _WAVE_GUIDE_MODE *port, double *work);
   double (*field_impedance)(_WAVE_GUIDE_MODE *port, double omega);
};

// The port record a WGMODE source holds as its field record.
inline _WAVE_GUIDE_MODE *wave_guide_mode_of(const _FIELD_SOURCE *source) {
   return static_cast<_WAVE_GUIDE_MODE *>(source->field);
}

// Reads the mode card that follows a WGMODE line and makes the port record
// of the source. A refused card is the card error; an unknown COORD_ID the
// coordinate-lookup stop.
void read_wave_guide_mode(_FIELD_SOURCE *source, int surface_mat_id, int coord_id,
                          WG_MODE_TYPE shape, WG_IN_OUT matching);

// The normalised transverse pattern at a global point, in global components.
void rectangular_mode_distribution(const _WAVE_GUIDE_MODE *port, const double point[3],
                                   double out[3]);
void coaxial_mode_distribution(const _WAVE_GUIDE_MODE *port, const double point[3],
                               double out[3]);

// The mode's field impedance (ohm) at omega (rad/s); sets the below-cut-off
// flag. A mode exactly at its cut-off stops the run.
double rectangular_mode_field_impedance(_WAVE_GUIDE_MODE *port, double omega);
double coaxial_mode_field_impedance(_WAVE_GUIDE_MODE *port, double omega);

// Prints every port's impedance to "output" and stores it (0 for an
// unmatched port) as the source's resistance, or below cut-off as its
// self-inductance Z / omega.
void set_field_impedance(_FIELD_SOURCES *sources, double omega);

// The port load vector over unknown_count unknowns (work holds as many).
SPARSE_VECTOR *load_vector_by_wave_guide_mode(_S_ELEMENT *elements, int element_count,
                                              int unknown_count, _WAVE_GUIDE_MODE *port,
                                              double *work);

// True when the surface element belongs to the port's surface.
bool on_port_surface(const _WAVE_GUIDE_MODE *port, const _S_ELEMENT *element);

// A warning in "check" for every port whose surface holds no element.
void warn_of_empty_ports(const _FIELD_SOURCES *sources, const _S_ELEMENT *elements, int count);

#endif
