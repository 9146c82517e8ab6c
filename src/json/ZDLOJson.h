// json/ZDLOJson.h
// The JSON summary's records and their collection. A record keeps every
// value filed under one tag, by key or by key and second key, in filing
// order; the collection owns at most one record per tag, makes it on first
// use and writes all of them as one document. Only json/libZDLOJson.cpp and
// the tests use this header; the rest of the system goes through
// json/libZDLOJson.h.
#ifndef ZENDREL_JSON_ZDLOJSON_H
#define ZENDREL_JSON_ZDLOJSON_H

#include <boost/any.hpp>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "json/json_builder.h"

namespace ZDLOJson {

using json_builder::json_object;

// The storage, the filing operations and the two conversions shared by every
// record. A record is always destroyed through its own (final) class, which
// is why the destructor is not virtual.
class _ZDLOJson {
 public:
   virtual void _init(bool unused);
   virtual void add(const std::string &key, bool value);
   virtual void add(const std::string &key, int value);
   virtual void add(const std::string &key, double value);
   virtual void add(const std::string &key, std::vector<bool> &values);
   virtual void add(const std::string &key, std::vector<int> &values);
   virtual void add(const std::string &key, std::vector<double> &values);
   virtual void add(const std::string &key, std::vector<std::vector<double>> &rows);
   virtual void add(const std::string &key, const std::string &key2, double value);
   virtual void add(const std::string &key, const std::string &key2, std::vector<double> &values);
   // The id forms use the id's decimal text ("7", "-3") as key or second key.
   virtual void add(int id, std::vector<double> &values);
   virtual void add(const std::string &key, int id, double value);
   virtual void add(const std::string &key, int id, std::vector<double> &values);
   // Writes the record's value into root under its tag.
   virtual void reg(json_object &root) = 0;

   int  _iskey(const std::string &key);   // key index, registering a new key
   void _iskey2(const std::string &key, const std::string &key2, int &k, int &j);
   // An object of the plain value lists; written even when it is empty.
   void _reg(const std::string &tag, json_object &root) const;
   // Keys with second keys become objects of lists, the others lists; a
   // record without keys leaves root untouched.
   void _reg2(const std::string &tag, json_object &root) const;

   std::unordered_map<std::string, int>                   _keys;   // key text -> index
   std::vector<std::vector<boost::any>>                   _values;
   std::vector<std::unordered_map<std::string, int>>      _subkeys;   // per key: key2 -> index
   std::vector<std::vector<std::vector<boost::any>>>      _subvalues;

 protected:
   ~_ZDLOJson() = default;

 private:
   void file_cell(const std::string &key, boost::any cell);
   void file_cell(const std::string &key, const std::string &key2, boost::any cell);
};

// What tells the records apart besides their named adds: the tag, and
// whether it is written by _reg (plain lists) or _reg2 (nested lists).
enum _CONVERSION { PLAIN_LISTS, NESTED_LISTS };

template <const char *TAG, _CONVERSION CONVERSION, class BASE = _ZDLOJson>
class _TAGGED : public BASE {
 public:
   void reg(json_object &root) override {
      if constexpr (CONVERSION == PLAIN_LISTS)
         this->_reg(TAG, root);
      else
         this->_reg2(TAG, root);
   }

 protected:
   ~_TAGGED() = default;
};

namespace tag {
inline constexpr char step[]            = "STEP";
inline constexpr char iccg[]            = "ICCG";
inline constexpr char newton[]          = "NEWTON";
inline constexpr char sources[]         = "SOURCES";
inline constexpr char power_sources[]   = "POWER_SOURCES";
inline constexpr char network[]         = "NETWORK";
inline constexpr char b_integ[]         = "B_INTEG";
inline constexpr char heat[]            = "HEAT";
inline constexpr char mag_flux[]        = "MAG_FLUX";
inline constexpr char cur_flux[]        = "CUR_FLUX";
inline constexpr char force_j_b[]       = "FORCE_J_B";
inline constexpr char force_nodal[]     = "FORCE_NODAL";
inline constexpr char magnetic_energy[] = "MAGNETIC_ENERGY";
inline constexpr char electric_energy[] = "ELECTRIC_ENERGY";
inline constexpr char iron_loss[]       = "IRON_LOSS";
inline constexpr char coil_force[]      = "COIL_FORCE";
}   // namespace tag

// Per-material forces. A material id filed both as a volume (MAT) and as a
// surface (SMAT) material means the two reports disagree about the model, so
// the record throws away everything it holds rather than mix them.
class _MATERIAL_FORCES : public _ZDLOJson {
 public:
   void _init(bool unused) override;
   void addMAT(int id, std::vector<double> &values);
   void addSMAT(int id, std::vector<double> &values);

   std::map<int, int> _mats;    // ids filed through addMAT, each mapped to 1
   std::map<int, int> _smats;   // ids filed through addSMAT, each mapped to 1

 protected:
   ~_MATERIAL_FORCES() = default;

 private:
   void file_material(int id, std::vector<double> &values, std::map<int, int> &own,
                      const std::map<int, int> &other);
};

// Energies per material (id >= 1) and in total (id <= 0).
class _ENERGIES : public _ZDLOJson {
 public:
   void addENERGY(int id, std::vector<double> &values);

 protected:
   ~_ENERGIES() = default;
};

class Step final : public _TAGGED<tag::step, PLAIN_LISTS> {
 public:
   void addTime(double time);
   void addPeriod(double period);
};

class Iccg final : public _TAGGED<tag::iccg, PLAIN_LISTS> {
 public:
   void addConv(std::vector<bool> &converged);
   void addRes(std::vector<double> &residuals);
   void addIter(std::vector<int> &iterations);
};

class Newton final : public _TAGGED<tag::newton, PLAIN_LISTS> {
 public:
   void addConv(bool converged);
   void addRes(double residual);
   void addIter(int iterations);
};

class Sources final : public _TAGGED<tag::sources, NESTED_LISTS> {
 public:
   void addAmplitude(int id, double value);
   void addVoltage(int id, double value);
   void addFlux(int id, double value);
   void addPotential(int id, double value);
   void addCurrent(int id, double value);
   void addCharge(int id, double value);
};

class PowerSources final : public _TAGGED<tag::power_sources, NESTED_LISTS> {
 public:
   void addCurrent(int id, double value);
   void addVoltage(int id, double value);
};

class Network final : public _TAGGED<tag::network, NESTED_LISTS> {
 public:
   void addCurrent(int id, double value);
   void addVoltage(int id, double value);
   void addFlux(int id, double value);
};

// Filed by the interface under "B" with the rows form of add.
class BInteg final : public _TAGGED<tag::b_integ, PLAIN_LISTS> {};

class Heat final : public _TAGGED<tag::heat, NESTED_LISTS> {
 public:
   void addSource(int id, double loss);   // every id as its text, negative ones too
   void addImpedance(int id, double loss);
   void addJoule(int id, double loss);
};

// "FLUX" is filed by the interface with the plain vector form of add.
class MagFlux final : public _TAGGED<tag::mag_flux, NESTED_LISTS> {
 public:
   void addB(int id, std::vector<double> &values);
};

class CurFlux final : public _TAGGED<tag::cur_flux, NESTED_LISTS> {
 public:
   void addJ(int id, double current);
};

class ForceJB final : public _TAGGED<tag::force_j_b, NESTED_LISTS, _MATERIAL_FORCES> {};

class ForceNodal final : public _TAGGED<tag::force_nodal, NESTED_LISTS, _MATERIAL_FORCES> {
 public:
   void addSTATOR(int unused, std::vector<double> &values);
   void addROTOR(int rotor, std::vector<double> &values);   // "ROTOR", "ROTOR2", ...
   void addREGION(std::vector<std::vector<double>> &rows);
};

class MagneticEnergy final : public _TAGGED<tag::magnetic_energy, NESTED_LISTS, _ENERGIES> {};
class ElectricEnergy final : public _TAGGED<tag::electric_energy, NESTED_LISTS, _ENERGIES> {};

class IronLoss final : public _TAGGED<tag::iron_loss, NESTED_LISTS> {
 public:
   void addLOSS(int id, std::vector<double> &values);
};

class CoilForce final : public _TAGGED<tag::coil_force, NESTED_LISTS> {
 public:
   void addForce(int series, int division, std::vector<double> &values);
};

// The summary collection: one record per tag, made on first use, and the
// document built from the records that exist.
class ZDLOJsons {
 public:
   ZDLOJsons() { init(true); }

   // Each returns the record of its tag, making it when it does not exist yet.
   Step           *step();
   Iccg           *iccg();
   Newton         *newton();
   Sources        *sources();
   PowerSources   *psources();
   Network        *network();
   BInteg         *binteg();
   Heat           *heat();
   MagFlux        *magflux();
   CurFlux        *curflux();
   ForceJB        *forcejb();
   ForceNodal     *forcenodal();
   MagneticEnergy *magenergy();
   ElectricEnergy *elecenergy();
   IronLoss       *ironloss();
   CoilForce      *coilforce();

   // Refreshes the root entry of one record.
   void add(_ZDLOJson &record);
   // The document, every double written with format. The records are not
   // changed, so it may be asked for any number of times.
   std::string toJSON(const char *format);
   // Destroys every record (first: none can exist yet).
   void init(bool first);

 private:
   template <typename VISIT> void visit_records(VISIT visit);

   json_object                     _root;
   std::unique_ptr<Step>           _step;
   std::unique_ptr<Iccg>           _iccg;
   std::unique_ptr<Newton>         _newton;
   std::unique_ptr<Sources>        _sources;
   std::unique_ptr<PowerSources>   _psources;
   std::unique_ptr<Network>        _network;
   std::unique_ptr<BInteg>         _binteg;
   std::unique_ptr<Heat>           _heat;
   std::unique_ptr<MagFlux>        _magflux;
   std::unique_ptr<CurFlux>        _curflux;
   std::unique_ptr<ForceJB>        _forcejb;
   std::unique_ptr<ForceNodal>     _forcenodal;
   std::unique_ptr<MagneticEnergy> _magenergy;
   std::unique_ptr<ElectricEnergy> _elecenergy;
   std::unique_ptr<IronLoss>       _ironloss;
   std::unique_ptr<CoilForce>      _coilforce;
};

}   // namespace ZDLOJson

#endif
