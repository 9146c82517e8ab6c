// json/libZDLOJson.cpp
// The summary's door for the rest of the system. Each adder looks its tag
// (and key) up in its own vocabulary table and, on a match, files the value
// through the named operation of that tag's record. An unknown pair files
// nothing and makes no record, so a caller's typo never shows up as an empty
// entry of "output.json".
#include "json/libZDLOJson.h"

#include <cstring>

#include "json/ZDLOJson.h"

using ZDLOJson::ZDLOJsons;

// The one summary that the reset, the adders and the document text all work on. Values from
// separate adder calls therefore gather here, and the adders keep no state of their own.
static ZDLOJsons zdlojsons_;

// One recognised (tag, key) pair of an adder and what it files. A null key
// means the key is not examined.
template <typename... VALUES> struct _FILING {
   const char *tag;
   // Must be null in the tables of adders that take no key. Those adders pass a null key, which a
   // named entry could never match.
   const char *key;
   // A plain function pointer, so the lambdas in the tables can't capture anything. The summary
   // reaches them as their first argument instead.
   void (*file)(ZDLOJsons &summary, VALUES... values);
};

// A null text from the caller matches nothing, so a null tag ends as answer 0. The expected text
// must not be null, because strcmp would read it.
static bool same_text(const char *given, const char *expected) {
   return given != nullptr && std::strcmp(given, expected) == 0;
}

// Tags and keys are matched whole and case-sensitively; the first full
// match files the value and answers 1.
template <typename... VALUES, size_t N>
static int file_by_vocabulary(const _FILING<VALUES...> (&vocabulary)[N], const char *tag,
                              const char *key, VALUES... values) {
   // The order of a table matters only if two of its entries can match the same call. An entry
   // with a null key would hide later entries of the same tag, so it would have to stand after
   // them.
   for (const _FILING<VALUES...> &filing : vocabulary) {
      if (!same_text(tag, filing.tag)) continue;
      // The null test comes first, both to skip the comparison and to keep a null expected text
      // away from strcmp.
      if (filing.key != nullptr && !same_text(key, filing.key)) continue;
      // Where VALUES names a reference, the operation gets the caller's own vector, not a copy;
      // ints, doubles and bools are passed by value.
      filing.file(zdlojsons_, values...);
      // The 1 reports that an entry matched. The operation returns void, so it has no way to
      // report an outcome here.
      return 1;
   }
   return 0;
}

typedef std::vector<double>              _VALUES;
typedef std::vector<std::vector<double>> _ROWS;

// A pair is known only to the adder whose table holds it. MAG_FLUX stands here for a whole vector
// without an id, and again in tag_key_id_doubles with key B for a vector per id.
static const _FILING<_VALUES &> tag_vec[] = {
    {"MAG_FLUX", nullptr, [](auto &s, _VALUES &v) { s.magflux()->add("FLUX", v); }},
    {"CUR_FLUX", nullptr, [](auto &s, _VALUES &v) { s.curflux()->add("FLUX", v); }},
};

static const _FILING<_ROWS &> tag_vec_vec[] = {
    {"B_INTEG", nullptr, [](auto &s, _ROWS &rows) { s.binteg()->add("B", rows); }},
    {"FORCE_NODAL", nullptr, [](auto &s, _ROWS &rows) { s.forcenodal()->addREGION(rows); }},
};

static const _FILING<bool> tag_key_bool[] = {
    {"NEWTON", "CONVERGE", [](auto &s, bool f) { s.newton()->addConv(f); }},
};

// The NEWTON keys are spread over three tables by value type. ITERATION given to the double adder
// finds no entry in tag_key_double and answers 0, even though the pair exists here.
static const _FILING<int> tag_key_int[] = {
    {"NEWTON", "ITERATION", [](auto &s, int n) { s.newton()->addIter(n); }},
};

static const _FILING<double> tag_key_double[] = {
    {"STEP", "TIME", [](auto &s, double t) { s.step()->addTime(t); }},
    {"STEP", "PERIOD", [](auto &s, double t) { s.step()->addPeriod(t); }},
    {"NEWTON", "RESIDUAL", [](auto &s, double r) { s.newton()->addRes(r); }},
};

// The linear solver's key follows from the value's type alone.
static const _FILING<std::vector<bool> &> tag_key_bools[] = {
    {"ICCG", nullptr, [](auto &s, std::vector<bool> &f) { s.iccg()->addConv(f); }},
};
static const _FILING<std::vector<int> &> tag_key_ints[] = {
    {"ICCG", nullptr, [](auto &s, std::vector<int> &n) { s.iccg()->addIter(n); }},
};
// Any key is accepted with ICCG, even null: a vector of doubles goes to addRes whatever the key
// says.
static const _FILING<_VALUES &> tag_key_doubles[] = {
    {"ICCG", nullptr, [](auto &s, _VALUES &r) { s.iccg()->addRes(r); }},
};

// The same key may stand under several tags, so both must match. For ("NETWORK", "CURRENT", 4,
// 2.5) the SOURCES and POWER_SOURCES entries fail on the tag, and network()->addCurrent(4, 2.5) is
// called. ("HEAT", "VOLTAGE") matches no entry and answers 0.
static const _FILING<int, double> tag_key_id_double[] = {
    {"SOURCES", "AMPLITUDE", [](auto &s, int id, double v) { s.sources()->addAmplitude(id, v); }},
    {"SOURCES", "VOLTAGE", [](auto &s, int id, double v) { s.sources()->addVoltage(id, v); }},
    {"SOURCES", "FLUX", [](auto &s, int id, double v) { s.sources()->addFlux(id, v); }},
    {"SOURCES", "POTENTIAL", [](auto &s, int id, double v) { s.sources()->addPotential(id, v); }},
    {"SOURCES", "CURRENT", [](auto &s, int id, double v) { s.sources()->addCurrent(id, v); }},
    {"SOURCES", "CHARGE", [](auto &s, int id, double v) { s.sources()->addCharge(id, v); }},
    {"POWER_SOURCES", "CURRENT",
     [](auto &s, int id, double v) { s.psources()->addCurrent(id, v); }},
    {"POWER_SOURCES", "VOLTAGE",
     [](auto &s, int id, double v) { s.psources()->addVoltage(id, v); }},
    {"NETWORK", "CURRENT", [](auto &s, int id, double v) { s.network()->addCurrent(id, v); }},
    {"NETWORK", "VOLTAGE", [](auto &s, int id, double v) { s.network()->addVoltage(id, v); }},
    {"NETWORK", "FLUX", [](auto &s, int id, double v) { s.network()->addFlux(id, v); }},
    {"HEAT", "SOURCE", [](auto &s, int id, double v) { s.heat()->addSource(id, v); }},
    {"HEAT", "IMPEDANCE", [](auto &s, int id, double v) { s.heat()->addImpedance(id, v); }},
    {"HEAT", "JOULE", [](auto &s, int id, double v) { s.heat()->addJoule(id, v); }},
    {"CUR_FLUX", "J", [](auto &s, int id, double v) { s.curflux()->addJ(id, v); }},
};

// The two force tags share MAT and SMAT, but STATOR and ROTOR exist under FORCE_NODAL alone; with
// FORCE_J_B they answer 0.
static const _FILING<int, _VALUES &> tag_key_id_doubles[] = {
    {"FORCE_J_B", "MAT", [](auto &s, int id, _VALUES &v) { s.forcejb()->addMAT(id, v); }},
    {"FORCE_J_B", "SMAT", [](auto &s, int id, _VALUES &v) { s.forcejb()->addSMAT(id, v); }},
    {"FORCE_NODAL", "MAT", [](auto &s, int id, _VALUES &v) { s.forcenodal()->addMAT(id, v); }},
    {"FORCE_NODAL", "SMAT", [](auto &s, int id, _VALUES &v) { s.forcenodal()->addSMAT(id, v); }},
    {"FORCE_NODAL", "STATOR",
     [](auto &s, int id, _VALUES &v) { s.forcenodal()->addSTATOR(id, v); }},
    {"FORCE_NODAL", "ROTOR", [](auto &s, int id, _VALUES &v) { s.forcenodal()->addROTOR(id, v); }},
    {"MAGNETIC_ENERGY", "ENERGY",
     [](auto &s, int id, _VALUES &v) { s.magenergy()->addENERGY(id, v); }},
    {"ELECTRIC_ENERGY", "ENERGY",
     [](auto &s, int id, _VALUES &v) { s.elecenergy()->addENERGY(id, v); }},
    {"IRON_LOSS", "LOSS", [](auto &s, int id, _VALUES &v) { s.ironloss()->addLOSS(id, v); }},
    {"MAG_FLUX", "B", [](auto &s, int id, _VALUES &v) { s.magflux()->addB(id, v); }},
};

// The first id is the series and the second the division. Both are ints, so the compiler won't
// notice a swapped pair.
static const _FILING<int, int, _VALUES &> tag_id_id_doubles[] = {
    {"COIL_FORCE", nullptr,
     [](auto &s, int series, int division, _VALUES &v) {
        s.coilforce()->addForce(series, division, v);
     }},
};

// No adder calls this, so values filed earlier stay in the summary until the caller resets it.
void initZDLOJson() { zdlojsons_.init(false); }

std::string toJSONZDLOJson(const char *format) { return zdlojsons_.toJSON(format); }

int _addZDLOJson_TagVec(const char *tag, std::vector<double> &values) {
   // The value types are spelled out because deduction would fail: the argument alone gives a
   // plain vector, while the table's type says a reference to one.
   return file_by_vocabulary<_VALUES &>(tag_vec, tag, nullptr, values);
}
int _addZDLOJson_TagVecVec(const char *tag, std::vector<std::vector<double>> &rows) {
   return file_by_vocabulary<_ROWS &>(tag_vec_vec, tag, nullptr, rows);
}
int _addZDLOJson_TagTag2B(const char *tag, const char *key, bool flag) {
   return file_by_vocabulary<bool>(tag_key_bool, tag, key, flag);
}
int _addZDLOJson_TagTag2I(const char *tag, const char *key, int count) {
   return file_by_vocabulary<int>(tag_key_int, tag, key, count);
}
int _addZDLOJson_TagTag2(const char *tag, const char *key, double value) {
   return file_by_vocabulary<double>(tag_key_double, tag, key, value);
}
int _addZDLOJson_TagTag2VecB(const char *tag, const char *key, std::vector<bool> &flags) {
   return file_by_vocabulary<std::vector<bool> &>(tag_key_bools, tag, key, flags);
}
int _addZDLOJson_TagTag2VecI(const char *tag, const char *key, std::vector<int> &counts) {
   return file_by_vocabulary<std::vector<int> &>(tag_key_ints, tag, key, counts);
}
int _addZDLOJson_TagTag2Vec(const char *tag, const char *key, std::vector<double> &values) {
   return file_by_vocabulary<_VALUES &>(tag_key_doubles, tag, key, values);
}
int _addZDLOJson_TagTag2ID(const char *tag, const char *key, int id, double value) {
   return file_by_vocabulary<int, double>(tag_key_id_double, tag, key, id, value);
}
int _addZDLOJson_TagTag2IDVec(const char *tag, const char *key, int id,
                              std::vector<double> &values) {
   return file_by_vocabulary<int, _VALUES &>(tag_key_id_doubles, tag, key, id, values);
}
int _addZDLOJson_TagIDID2Vec(const char *tag, int id, int id2, std::vector<double> &values) {
   // The order id, id2 here must stay that of the table's operation, which takes them as series
   // and division.
   return file_by_vocabulary<int, int, _VALUES &>(tag_id_id_doubles, tag, nullptr, id, id2,
                                                  values);
}

// These three ignore their arguments and give the same 0 as an unknown tag, so a caller can't tell
// the two cases apart.
int _addZDLOJson_Tag(const char *) { return 0; }
int _addZDLOJson_TagID(const char *, int) { return 0; }
int _addZDLOJson_TagTag2Tag3(const char *, const char *, const char *) { return 0; }
