// json/libZDLOJson.h
// The JSON result summary as the rest of the system sees it: a reset, the
// adders that file one value under a tag (and key, id), and the document.
// An adder returns 1 when its tag and key are part of the summary's
// vocabulary and the value was filed, 0 (and nothing changes) otherwise.
#ifndef ZENDREL_JSON_LIBZDLOJSON_H
#define ZENDREL_JSON_LIBZDLOJSON_H

#include <string>
#include <vector>

void        initZDLOJson();
std::string toJSONZDLOJson(const char *format);

int _addZDLOJson_TagVec(const char *tag, std::vector<double> &values);
int _addZDLOJson_TagVecVec(const char *tag, std::vector<std::vector<double>> &rows);
int _addZDLOJson_TagTag2B(const char *tag, const char *key, bool flag);
int _addZDLOJson_TagTag2I(const char *tag, const char *key, int count);
int _addZDLOJson_TagTag2(const char *tag, const char *key, double value);
int _addZDLOJson_TagTag2VecB(const char *tag, const char *key, std::vector<bool> &flags);
int _addZDLOJson_TagTag2VecI(const char *tag, const char *key, std::vector<int> &counts);
int _addZDLOJson_TagTag2Vec(const char *tag, const char *key, std::vector<double> &values);
int _addZDLOJson_TagTag2ID(const char *tag, const char *key, int id, double value);
int _addZDLOJson_TagTag2IDVec(const char *tag, const char *key, int id,
                              std::vector<double> &values);
int _addZDLOJson_TagIDID2Vec(const char *tag, int id, int id2, std::vector<double> &values);

// Kept for callers of the older vocabulary; they file nothing.
int _addZDLOJson_Tag(const char *tag);
int _addZDLOJson_TagID(const char *tag, int id);
int _addZDLOJson_TagTag2Tag3(const char *tag, const char *key, const char *key3);

#endif
