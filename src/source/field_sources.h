// source/field_sources.h
// The table of the field sources of the SOURCE block, with the leading
// members of its records: what the material flags and the linear magnet law
// read (each source's kind, amplitude and, for current-carrying and magnet
// kinds, its volume domains). The SOURCE block appends the records and adds
// the remaining members after these; until its sources are built the table
// stays empty.
#ifndef ZENDREL_SOURCE_FIELD_SOURCES_H
#define ZENDREL_SOURCE_FIELD_SOURCES_H

#include "mesh/volume_domain.h"   // the regions of current-carrying and magnet sources

enum {
   COIL_SOURCE = 0,
   ELMCUR_SOURCE = 1,
   MAGNET_SOURCE = 2,
   SUFCUR_SOURCE = 3,
   SDEFCOIL_SOURCE = 4,
   PHICOIL_SOURCE = 5,
   DCCURR_SOURCE = 6,
   EPOTSUF_SOURCE = 7,
   EPOTVOL_SOURCE = 8,
   WGMODE_SOURCE = 9,
   TEMPSUF_SOURCE = 10,
   HEATVOL_SOURCE = 11,
   MPOTSUF_SOURCE = 12,
};

struct _FIELD_SOURCE {
   int series_no;
   int index;         // position in the table, from 0
   int source_type;   // COIL_SOURCE ... MPOTSUF_SOURCE
   union {
      int   time_id;   // as read, until the time variations are resolved
      void *time_evolution;
   };
   double amplitude;       // at the current time
   double amplitude_dot;
   void  *field;           // the kind's record: _VOLUME_DOMAINS* for ELMCUR, MAGNET,
                           // SDEFCOIL, PHICOIL and DCCURR
};

struct _FIELD_SOURCES {
   int            no_field_sources;
   _FIELD_SOURCE *data;   // in SOURCE-block order
};
extern _FIELD_SOURCES field_sources;

struct _MAT_PROPERTY;
// 1 when the material is a part of a DCCURR source, else 0.
int Is_DC_curent_region(const _MAT_PROPERTY *material);

#endif
