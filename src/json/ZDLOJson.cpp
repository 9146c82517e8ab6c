// json/ZDLOJson.cpp
// The summary records: filing cells under keys and second keys, the two
// conversions into the document's tree, the named adds of each tag with the
// TOTAL rule and the material collision rule, and the collection that owns
// the records. Values are copied in when filed and copied out when a
// document is built, so the callers' vectors are never kept.
#include "json/ZDLOJson.h"

#include <boost/format.hpp>

namespace ZDLOJson {

// ---------------------------------------------------------------- record base

// "%lld" of the id widened to 64 bits: "7", "-3", "0".
static std::string id_text(int id) {
   return (boost::format("%lld") % static_cast<long long>(id)).str();
}

// ELEMENT is named by the caller because iterating a std::vector<bool> yields proxy objects.
// Converting each one to ELEMENT makes the cell hold a real bool. The whole list is returned as a
// single cell.
template <typename ELEMENT, typename VECTOR>
static boost::any list_cell(const VECTOR &values) {
   json_builder::json_list cells;
   cells.reserve(values.size());
   for (ELEMENT value : values) cells.emplace_back(value);
   return cells;
}

// The four containers are emptied together because they share the key index k; clearing only some
// would leave indices pointing at the wrong lists or past the end.
void _ZDLOJson::_init(bool) {
   _keys.clear();
   _values.clear();
   _subkeys.clear();
   _subvalues.clear();
}

int _ZDLOJson::_iskey(const std::string &key) {
   const auto known = _keys.find(key);
   if (known != _keys.end()) return known->second;
   // The new index is the number of keys so far, so the first key gets 0 and the second 1. Each of
   // the three vectors below must grow by one entry in the same step to keep k valid in all of
   // them.
   const int k = static_cast<int>(_keys.size());
   _keys.emplace(key, k);
   _values.emplace_back();
   _subvalues.emplace_back();
   _subkeys.emplace_back();
   return k;
}

void _ZDLOJson::_iskey2(const std::string &key, const std::string &key2, int &k, int &j) {
   k = _iskey(key);
   // Taken only after _iskey has run, since registering a new key can reallocate _subkeys and
   // would leave an earlier reference dangling.
   std::unordered_map<std::string, int> &subkeys = _subkeys[k];
   const auto known = subkeys.find(key2);
   if (known != subkeys.end()) {
      j = known->second;
      return;
   }
   // Second keys are numbered separately within each key: filing "1" and then "TOTAL" under a new
   // key gives j = 0 and j = 1, and _subvalues[k] grows to match.
   j = static_cast<int>(subkeys.size());
   subkeys.emplace(key2, j);
   _subvalues[k].emplace_back();
}

// Filing appends and never replaces, so a repeated key collects its values in call order: 0.1 and
// then 0.2 become the list [0.1, 0.2].
void _ZDLOJson::file_cell(const std::string &key, boost::any cell) {
   _values[_iskey(key)].push_back(std::move(cell));
}

void _ZDLOJson::file_cell(const std::string &key, const std::string &key2, boost::any cell) {
   int k, j;
   _iskey2(key, key2, k, j);
   _subvalues[k][j].push_back(std::move(cell));
}

void _ZDLOJson::add(const std::string &key, bool value) { file_cell(key, value); }
void _ZDLOJson::add(const std::string &key, int value) { file_cell(key, value); }
void _ZDLOJson::add(const std::string &key, double value) { file_cell(key, value); }
// A vector is filed as one cell, not spread out, so a key filed twice with vectors holds a list of
// two lists.
void _ZDLOJson::add(const std::string &key, std::vector<bool> &values) {
   file_cell(key, list_cell<bool>(values));
}
void _ZDLOJson::add(const std::string &key, std::vector<int> &values) {
   file_cell(key, list_cell<int>(values));
}
void _ZDLOJson::add(const std::string &key, std::vector<double> &values) {
   file_cell(key, list_cell<double>(values));
}
// One call adds one cell made of row lists: rows {1, 2} and {3} are filed as [[1, 2], [3]], and
// rows may differ in length.
void _ZDLOJson::add(const std::string &key, std::vector<std::vector<double>> &rows) {
   json_builder::json_list row_cells;
   row_cells.reserve(rows.size());
   for (const std::vector<double> &row : rows) row_cells.push_back(list_cell<double>(row));
   file_cell(key, std::move(row_cells));
}
void _ZDLOJson::add(const std::string &key, const std::string &key2, double value) {
   file_cell(key, key2, value);
}
void _ZDLOJson::add(const std::string &key, const std::string &key2,
                    std::vector<double> &values) {
   file_cell(key, key2, list_cell<double>(values));
}

// The id forms go on through the virtual operations, so a record that
// overrides a key form sees its id form too.
void _ZDLOJson::add(int id, std::vector<double> &values) { add(id_text(id), values); }
void _ZDLOJson::add(const std::string &key, int id, double value) {
   add(key, id_text(id), value);
}
void _ZDLOJson::add(const std::string &key, int id, std::vector<double> &values) {
   add(key, id_text(id), values);
}

// Values filed under a second key are not looked at here, so a record written this way must use
// the plain forms of add.
void _ZDLOJson::_reg(const std::string &tag, json_object &root) const {
   json_object object;
   // The list is copied, which leaves the record intact for the next document.
   for (const auto &key : _keys) object[key.first] = json_builder::json_list(_values[key.second]);
   root[tag] = std::move(object);
}

void _ZDLOJson::_reg2(const std::string &tag, json_object &root) const {
   if (_keys.empty()) return;
   json_object object;
   for (const auto &key : _keys) {
      const int k = key.second;
      // A key is written in one shape only. Once it has a second key, its plain values are left
      // out, so the two forms of add should not be mixed under one key.
      if (_subkeys[k].empty()) {
         object[key.first] = json_builder::json_list(_values[k]);
         continue;
      }
      json_object inner;
      for (const auto &key2 : _subkeys[k])
         inner[key2.first] = json_builder::json_list(_subvalues[k][key2.second]);
      object[key.first] = std::move(inner);
   }
   root[tag] = std::move(object);
}

// ---------------------------------------------------------- shared filings

// An id of 0 or below stands for the whole model: its values go under
// "TOTAL", which sorts after every id text.
template <typename VALUE>
static void file_by_id_or_total(_ZDLOJson &record, const std::string &key, int id,
                                VALUE &value) {
   // VALUE lets the same rule serve single numbers and vectors. Ids 0 and -3 both append to the
   // "TOTAL" list, while 3 goes under "3".
   if (id <= 0)
      record.add(key, std::string("TOTAL"), value);
   else
      record.add(key, id, value);
}

// The id maps must go with the values; an id left behind would make a later filing of the other
// kind look like a collision and empty the record again.
void _MATERIAL_FORCES::_init(bool unused) {
   _ZDLOJson::_init(unused);
   _mats.clear();
   _smats.clear();
}

// The callers pass the same two maps in opposite order, so one check serves both kinds. Ids of 0
// or below are neither checked nor remembered, so both kinds may add to "TOTAL".
void _MATERIAL_FORCES::file_material(int id, std::vector<double> &values,
                                     std::map<int, int> &own, const std::map<int, int> &other) {
   if (id > 0) {
      // After addMAT(5), addSMAT(5) finds 5 in the other map: everything filed so far is dropped
      // and the new values are not filed either. The maps are then empty too, so a further
      // addSMAT(5) is accepted.
      if (other.count(id)) {
         _init(false);
         return;
      }
      own[id] = 1;
   }
   file_by_id_or_total(*this, "FORCE", id, values);
}

void _MATERIAL_FORCES::addMAT(int id, std::vector<double> &values) {
   file_material(id, values, _mats, _smats);
}
void _MATERIAL_FORCES::addSMAT(int id, std::vector<double> &values) {
   file_material(id, values, _smats, _mats);
}

void _ENERGIES::addENERGY(int id, std::vector<double> &values) {
   file_by_id_or_total(*this, "ENERGY", id, values);
}

// ------------------------------------------------------------ named adds

void Step::addTime(double time) { add("TIME", time); }
void Step::addPeriod(double period) { add("PERIOD", period); }

void Iccg::addConv(std::vector<bool> &converged) { add("CONVERGE", converged); }
void Iccg::addRes(std::vector<double> &residuals) { add("RESIDUAL", residuals); }
void Iccg::addIter(std::vector<int> &iterations) { add("ITERATION", iterations); }

// Each call files a single value, so these lists are flat, whereas each Iccg call adds a whole
// vector as one nested list.
void Newton::addConv(bool converged) { add("CONVERGE", converged); }
void Newton::addRes(double residual) { add("RESIDUAL", residual); }
void Newton::addIter(int iterations) { add("ITERATION", iterations); }

// The id becomes the second key, so addVoltage(2, 5.0) appends 5.0 to the list "2" inside
// "VOLTAGE". The TOTAL rule does not apply here: id 0 is filed under "0".
void Sources::addAmplitude(int id, double value) { add("AMPLITUDE", id, value); }
void Sources::addVoltage(int id, double value) { add("VOLTAGE", id, value); }
void Sources::addFlux(int id, double value) { add("FLUX", id, value); }
void Sources::addPotential(int id, double value) { add("POTENTIAL", id, value); }
void Sources::addCurrent(int id, double value) { add("CURRENT", id, value); }
void Sources::addCharge(int id, double value) { add("CHARGE", id, value); }

void PowerSources::addCurrent(int id, double value) { add("CURRENT", id, value); }
void PowerSources::addVoltage(int id, double value) { add("VOLTAGE", id, value); }

void Network::addCurrent(int id, double value) { add("CURRENT", id, value); }
void Network::addVoltage(int id, double value) { add("VOLTAGE", id, value); }
void Network::addFlux(int id, double value) { add("FLUX", id, value); }

void Heat::addSource(int id, double loss) { add("SOURCE", id, loss); }
void Heat::addImpedance(int id, double loss) { file_by_id_or_total(*this, "IMPEDANCE", id, loss); }
void Heat::addJoule(int id, double loss) { file_by_id_or_total(*this, "JOULE", id, loss); }

void MagFlux::addB(int id, std::vector<double> &values) { add("B", id, values); }

// The value is wrapped in a one-element vector so that every cell is a list, as in MagFlux::addB:
// 2.5 for id 4 is written as [[2.5]] under "4". It needs a named variable because add takes a
// non-const reference.
void CurFlux::addJ(int id, double current) {
   std::vector<double> one_value{current};
   add("J", id, one_value);
}

// Shares the "FORCE" key with the materials but skips the collision check; a later collision still
// discards these values with the rest.
void ForceNodal::addSTATOR(int, std::vector<double> &values) {
   add("FORCE", std::string("STATOR"), values);
}
void ForceNodal::addROTOR(int rotor, std::vector<double> &values) {
   // Rotor numbers of 1 or below all give "ROTOR"; 2 gives "ROTOR2".
   const std::string name = rotor <= 1 ? std::string("ROTOR") : "ROTOR" + id_text(rotor);
   add("FORCE", name, values);
}
// "REGION" gets no second key, so _reg2 writes it as a plain list beside the nested "FORCE"
// object.
void ForceNodal::addREGION(std::vector<std::vector<double>> &rows) { add("REGION", rows); }

void IronLoss::addLOSS(int id, std::vector<double> &values) {
   file_by_id_or_total(*this, "LOSS", id, values);
}

// The series is the key and the division the second key: series 1, division 3 lands in the list
// "3" inside "1".
void CoilForce::addForce(int series, int division, std::vector<double> &values) {
   add(id_text(series), division, values);
}

// ------------------------------------------------------------ collection

template <class RECORD> static RECORD *made_on_first_use(std::unique_ptr<RECORD> &record) {
   // The collection keeps ownership; the returned pointer stays valid until init destroys the
   // record.
   if (!record) record = std::make_unique<RECORD>();
   return record.get();
}

Step *ZDLOJsons::step() { return made_on_first_use(_step); }
Iccg *ZDLOJsons::iccg() { return made_on_first_use(_iccg); }
Newton *ZDLOJsons::newton() { return made_on_first_use(_newton); }
Sources *ZDLOJsons::sources() { return made_on_first_use(_sources); }
PowerSources *ZDLOJsons::psources() { return made_on_first_use(_psources); }
Network *ZDLOJsons::network() { return made_on_first_use(_network); }
BInteg *ZDLOJsons::binteg() { return made_on_first_use(_binteg); }
Heat *ZDLOJsons::heat() { return made_on_first_use(_heat); }
MagFlux *ZDLOJsons::magflux() { return made_on_first_use(_magflux); }
CurFlux *ZDLOJsons::curflux() { return made_on_first_use(_curflux); }
ForceJB *ZDLOJsons::forcejb() { return made_on_first_use(_forcejb); }
ForceNodal *ZDLOJsons::forcenodal() { return made_on_first_use(_forcenodal); }
MagneticEnergy *ZDLOJsons::magenergy() { return made_on_first_use(_magenergy); }
ElectricEnergy *ZDLOJsons::elecenergy() { return made_on_first_use(_elecenergy); }
IronLoss *ZDLOJsons::ironloss() { return made_on_first_use(_ironloss); }
CoilForce *ZDLOJsons::coilforce() { return made_on_first_use(_coilforce); }

// The one list of the record members; toJSON and init both follow it.
template <typename VISIT> void ZDLOJsons::visit_records(VISIT visit) {
   // The members have different pointer types, so the visitor must be generic. A new record has to
   // be listed here, or it would be neither written nor reset.
   visit(_step);
   visit(_iccg);
   visit(_newton);
   visit(_sources);
   visit(_psources);
   visit(_network);
   visit(_binteg);
   visit(_heat);
   visit(_magflux);
   visit(_curflux);
   visit(_forcejb);
   visit(_forcenodal);
   visit(_magenergy);
   visit(_elecenergy);
   visit(_ironloss);
   visit(_coilforce);
}

void ZDLOJsons::add(_ZDLOJson &record) { record.reg(_root); }

std::string ZDLOJsons::toJSON(const char *format) {
   // Needed because a nested record without keys leaves root untouched, so an entry from an
   // earlier document would otherwise survive.
   _root.clear();
   visit_records([this](auto &record) {
      // Tags whose record was never asked for are absent from the document. Merely calling step()
      // creates its record, which is then written as an empty object.
      if (record) add(*record);
   });
   return json_builder::toJson(_root, format);
}

void ZDLOJsons::init(bool) {
   // Pointers obtained from the accessors dangle after this. _root keeps its entries until the
   // next toJSON clears it.
   visit_records([](auto &record) { record.reset(); });
}

}   // namespace ZDLOJson
