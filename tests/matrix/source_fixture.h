// matrix/source_fixture.h
// A field-source table set up by the test: each source gets a kind, a
// circuit flag, a dense load vector (stored sparse) and a time variation
// (a line a + b t, a sinusoid, an AC phasor or a two-sided table). The
// table replaces the run's for the life of the fixture and is put back,
// with every vector released, when it ends.
#ifndef ZENDREL_TESTS_MATRIX_SOURCE_FIXTURE_H
#define ZENDREL_TESTS_MATRIX_SOURCE_FIXTURE_H

#include <cmath>
#include <deque>
#include <vector>

#include "matrix/sparse_vector.h"
#include "model/field_sources.h"
#include "source/time_function.h"

class SourceTable {
 public:
   SourceTable() : saved_(field_sources) {}
   ~SourceTable() {
      for (_FIELD_SOURCE &s : sources_) free_sparse_vector(s.load_vector);
      field_sources = saved_;
   }
   SourceTable(const SourceTable &) = delete;
   SourceTable &operator=(const SourceTable &) = delete;

   // f(t) = a + b t; b_s = vector. Returns the source's position.
   int add_line(int type, int in_circuit, const std::vector<double> &vector, double a, double b) {
      _WAVE_FORM &w = waves_.emplace_back();
      w.C[0] = a;
      w.C[1] = b;
      return add(type, in_circuit, vector, evolution(OPTION_WAVE_FORM, &w));
   }
   // f(t) = a + c sin(2 pi t / period).
   int add_sine(int type, const std::vector<double> &vector, double a, double c, double period) {
      _WAVE_FORM &w = waves_.emplace_back();
      w.C[0] = a;
      w.C[3] = c;
      w.TCYCLE = period;
      return add(type, 0, vector, evolution(OPTION_WAVE_FORM, &w));
   }
   // f(t) = before up to t_switch, after beyond it (a table stepping at t_switch).
   int add_step(int type, const std::vector<double> &vector, double before, double after,
                double t_switch) {
      _TIME_TABLE &table = tables_.emplace_back();
      std::vector<double> &times = arrays_.emplace_back(
          std::vector<double>{0.0, t_switch, t_switch, 2.0 * t_switch + 1.0});
      std::vector<double> &values =
          arrays_.emplace_back(std::vector<double>{before, before, after, after});
      table.no_time_points = 4;
      table.time = times.data();
      table.value = values.data();
      set_time_table_order(&table);
      return add(type, 0, vector, evolution(OPTION_TIME_TABLE, &table));
   }
   // An AC phasor amplitude e^(j phase).
   int add_phasor(int type, int in_circuit, const std::vector<double> &vector, double amplitude,
                  double phase) {
      _WAVE_FORM &w = waves_.emplace_back();
      _TIME_EVOLUTION *te = evolution(OPTION_WAVE_FORM, &w);
      te->amplitude = amplitude;
      te->phase = phase;
      return add(type, in_circuit, vector, te);
   }
   // No time variation at all.
   int add_bare(int type, int in_circuit, const std::vector<double> &vector) {
      return add(type, in_circuit, vector, nullptr);
   }

   _FIELD_SOURCE &operator[](int i) { return sources_[i]; }

 private:
   _TIME_EVOLUTION *evolution(int option, void *form) {
      _TIME_EVOLUTION &te = evolutions_.emplace_back();
      te.id = (int)evolutions_.size();
      te.option = option;
      te.form = form;
      return &te;
   }
   int add(int type, int in_circuit, const std::vector<double> &vector, _TIME_EVOLUTION *te) {
      _FIELD_SOURCE s = {};
      s.series_no = 10 + (int)sources_.size();
      s.index = (int)sources_.size();
      s.source_type = type;
      s.time_evolution = te;
      s.in_circuit = (short)in_circuit;
      s.load_vector = shrink_vector_to_sparse((int)vector.size(), vector.data());
      sources_.push_back(s);
      field_sources.no_field_sources = (int)sources_.size();
      field_sources.data = sources_.data();
      return s.index;
   }

   _FIELD_SOURCES               saved_;
   std::vector<_FIELD_SOURCE>   sources_;
   std::deque<_TIME_EVOLUTION>  evolutions_;   // deques: pointers into them stay valid
   std::deque<_WAVE_FORM>       waves_;
   std::deque<_TIME_TABLE>      tables_;
   std::deque<std::vector<double>> arrays_;
};

#endif
