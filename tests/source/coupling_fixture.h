// source/coupling_fixture.h
// A generated block whose cells are total or reduced by their material,
// made into element-matrix files and "mesh_data" and read back, numbered
// without a tree; COIL sources whose elements the test builds; the
// solver settings a coupling reads. Everything is put back at the end.
#ifndef ZENDREL_TESTS_SOURCE_COUPLING_FIXTURE_H
#define ZENDREL_TESTS_SOURCE_COUPLING_FIXTURE_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "element/element_types.h"
#include "element/gauss.h"
#include "matrix/element_matrix_run.h"
#include "matrix/sparse_vector.h"
#include "mesh/meshed_model.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "model/field_sources.h"
#include "settings/solver_settings.h"
#include "source/coil_regularization.h"
#include "source/external_field.h"
#include "source/source_matrix.h"
#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"

inline double signed_direction(uint64_t directions, int j) {
   return (directions >> j & 1u) ? 1.0 : -1.0;
}

// Raw native-endian values out of a byte string.
class ByteReader {
 public:
   explicit ByteReader(std::string bytes) : bytes_(std::move(bytes)) {}
   int32_t i() { return take<int32_t>(); }
   double  d() { return take<double>(); }
   size_t  left() const { return bytes_.size() - at_; }
   size_t  at() const { return at_; }

 private:
   template <typename T>
   T take() {
      T v{};
      if (at_ + sizeof(T) <= bytes_.size()) memcpy(&v, bytes_.data() + at_, sizeof(T));
      at_ += sizeof(T);
      return v;
   }
   std::string bytes_;
   size_t      at_ = 0;
};

// The bytes with the native 32-bit integer at `at` made v.
inline std::string with_int32(std::string bytes, size_t at, int32_t v) {
   memcpy(&bytes[at], &v, sizeof v);
   return bytes;
}

// One COIL source: its slots hold elements the test makes.
struct TestCoil {
   _EXTERNAL_FIELD                            external = {};
   std::vector<_FIELD_PARAMETER>              slots;
   std::vector<int>                           kinds;
   std::vector<std::unique_ptr<COIL_ELEMENT>> elements;
   void add(COIL_ELEMENT *element, int kind, int NDIV = 0,
            const _COORDINATE *frame = &GLOBAL_COORD) {
      elements.emplace_back(element);
      slots.push_back(_FIELD_PARAMETER{element, frame, NDIV, 0, 0, 0});
      kinds.push_back(kind);
      external.no_elements = (int)slots.size();
      external.field = slots.data();
      external.field_ids = kinds.data();
   }
   ~TestCoil() { FREE(&external.A_source, "A_source"); }
};

inline UNIFORM_FIELD *uniform_field(double bx, double by, double bz, int form = 0) {
   UNIFORM_FIELD *u = new UNIFORM_FIELD;
   u->B[0] = bx, u->B[1] = by, u->B[2] = bz;
   u->A_form = form;
   return u;
}

class CouplingRun : public ElementMatrixRun {
 protected:
   // A "source_matrix" of these bytes read back for n variables stops with
   // the damaged-file message.
   void expect_damaged_source_matrix_stops(const std::string &bytes, int n) {
      write_whole_file(dir.file("source_matrix"), bytes);
      const ChildResult child = run_in_child([&] {
         SOURCE_H_MATRIX *m = read_source_h_matrix(n);
         free_source_h_matrix(&m);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("****  file source_matrix is damaged ("), std::string::npos) << child.err;
   }

   void SetUp() override {
      saved_calculation_ = calculation;
      ElementMatrixRun::SetUp();
      saved_cg_ = cg_iteration;
      control_ = _CG_ITERATION{};
      control_.iccg_conv = 1e-12;
      control_.div_factor = 10.0;
      control_.div_iterations = 100;
      control_.scaling = 1;
      control_.update_lhs_norm = 1;
      control_.gcr_k = 10;
      cg_iteration = &control_;
   }
   void TearDown() override {
      free_regularization_matrices(&external_field_regularization_work);
      free_source_h_matrix(&source_h_matrix);
      for (_FIELD_SOURCE &s : sources_) free_sparse_vector(s.load_vector);
      FREE(&field_sources.resistances, "field_sources.resistances");
      FREE(&field_sources.inductance, "field_sources.inductance");
      FREE(&field_sources.inductance0, "field_sources.inductance0");
      FREE(&field_sources.self_inductances, "field_sources.self_inductances");
      sources_.clear();
      extend_total_potential_region_switch = 0;
      no_source_variables = source_matrix_length = 0;
      free_potentials();
      cg_iteration = saved_cg_;
      ElementMatrixRun::TearDown();
      materials_.reset();
      // The run kind goes back to what the test found (the mesh fixture
      // made it magnetostatic): a later test of the same process reads its
      // cards as the program starts them.
      calculation = saved_calculation_;
   }

   // cells^3 cells of edge `size` centred on the origin; the cells whose
   // indices lie in [lo, hi] on every axis are of material 1, the others
   // of material 2.
   void make_block(int cells, double size, int lo, int hi, const std::vector<MATERIAL_SPEC> &specs,
                   int kind = 0) {
      static std::vector<double> ones;
      ones.assign(64, 1.0);
      const double half = 0.5 * cells * size;
      const mesh_of_block axis = {-half,         -half + lo * size, -half + (hi + 1) * size, half,
                                  lo,            lo ? ones.data() : nullptr,
                                  hi - lo + 1,   ones.data(),
                                  cells - hi - 1, cells - hi - 1 ? ones.data() : nullptr};
      x_mesh = y_mesh = z_mesh = axis;
      element_type = kind;
      gauge_of_tree_edges = -1;
      materials_ = std::make_unique<RealMaterials>(specs);
      release_read_model();
      _MESHED_MODEL *m = set_meshed_model();
      generate_block_mesh(m);
      materials_->bind(m);
      ASSERT_EQ(make_files(m), 1);
      no_unknowns_made = define_unknowns();
   }

   // The block |x|, |y|, |z| <= block_half of material 1 in block_cells
   // cells per axis, inside air of material 2 to +-air_half in air_cells
   // cells per side, each `growth` times the one nearer the block.
   void make_block_in_air(double block_half, int block_cells, double air_half, int air_cells,
                          double growth, const std::vector<MATERIAL_SPEC> &specs, int kind = 0) {
      static std::vector<double> inner, lower, upper;
      inner.assign((size_t)block_cells, 1.0);
      upper.resize((size_t)air_cells);
      lower.resize((size_t)air_cells);
      for (int k = 0; k < air_cells; k++) {
         upper[(size_t)k] = std::pow(growth, k);
         lower[(size_t)(air_cells - 1 - k)] = upper[(size_t)k];
      }
      const mesh_of_block axis = {-air_half,  -block_half,  block_half,   air_half,
                                  air_cells,  lower.data(), block_cells,  inner.data(),
                                  air_cells,  upper.data()};
      x_mesh = y_mesh = z_mesh = axis;
      element_type = kind;
      gauge_of_tree_edges = tree_gauge;
      materials_ = std::make_unique<RealMaterials>(specs);
      release_read_model();
      _MESHED_MODEL *m = set_meshed_model();
      generate_block_mesh(m);
      materials_->bind(m);
      ASSERT_EQ(make_files(m), 1);
      no_unknowns_made = define_unknowns();
   }

   int add_coil(TestCoil *coil, int region = 1, int series = 0) {
      coil->external.potential_region = (unsigned char)region;
      _FIELD_SOURCE s = {};
      s.series_no = series != 0 ? series : 100 + (int)sources_.size();
      s.index = (int)sources_.size();
      s.source_type = COIL_SOURCE;
      s.amplitude = 1.0;
      s.field = &coil->external;
      sources_.push_back(s);
      field_sources.no_field_sources = (int)sources_.size();
      field_sources.data = sources_.data();
      return s.index;
   }

   int count_interface_elements() const {
      int count = 0;
      for (int k = 0; k < no_v_elements; k++) count += v_elements[k].interface;
      return count;
   }

   std::vector<_FIELD_SOURCE>     sources_;   // reserve before taking pointers
   std::unique_ptr<RealMaterials> materials_;
   int                            no_unknowns_made = 0;
   int                            tree_gauge = -1;   // TREE_GAUGE of make_block_in_air: no tree
   _CG_ITERATION                  control_;
   _CG_ITERATION                 *saved_cg_ = nullptr;
   CALCULATION                    saved_calculation_ = {};
};

#endif
