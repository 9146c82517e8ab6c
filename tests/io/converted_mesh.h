// io/converted_mesh.h
// What the converter tests share: a run directory with the check file open
// and the element kinds set (the mesh tests' fixture), a converter run on a
// text, and the KORVA file it wrote read back into blocks of nodes and
// element records, with a short text form for the expectations.
#ifndef ZENDREL_TESTS_IO_CONVERTED_MESH_H
#define ZENDREL_TESTS_IO_CONVERTED_MESH_H

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "io/free_format.h"
#include "io/mesh_convert.h"
#include "mesh/mesh_test_support.h"

struct KorvaNode {
   int    id;
   double x[3];
};

struct KorvaElement {
   int              id, code, property;
   std::vector<int> nodes;
};

struct KorvaBlock {
   bool                      grid = false;   // else CONC
   bool                      closed = false;
   std::vector<KorvaNode>    nodes;
   std::vector<KorvaElement> elements;
};

// The blocks of a KORVA mesh text as the converters write it: headers
// "GRID    (I12,3E16.8)" and "CONC    (8I12)", records, "      -1".
inline std::vector<KorvaBlock> parse_korva(const std::string &text) {
   std::vector<KorvaBlock> blocks;
   std::istringstream      in(text);
   std::string             line;
   while (std::getline(in, line)) {
      if (line == "GRID    (I12,3E16.8)" || line == "CONC    (8I12)") {
         blocks.emplace_back();
         blocks.back().grid = line[0] == 'G';
         continue;
      }
      if (blocks.empty()) ADD_FAILURE() << "a line outside any block: " << line;
      if (blocks.empty()) break;
      KorvaBlock &b = blocks.back();
      if (line == "      -1") {
         b.closed = true;
         continue;
      }
      if (b.grid) {
         KorvaNode n;
         if (sscanf(line.c_str(), "%d %lf %lf %lf", &n.id, &n.x[0], &n.x[1], &n.x[2]) != 4)
            ADD_FAILURE() << "a bad node line: " << line;
         b.nodes.push_back(n);
         continue;
      }
      std::istringstream fields(line);
      KorvaElement       e;
      fields >> e.id >> e.code >> e.property;
      int v;
      while (fields >> v) e.nodes.push_back(v);
      while ((int)e.nodes.size() < e.code % 100 && std::getline(in, line)) {
         std::istringstream more(line);
         while (more >> v) e.nodes.push_back(v);
      }
      b.elements.push_back(e);
   }
   return blocks;
}

// "GRID 2 | CONC 308:7[1 2 3 4 5 6 7 8]" : node counts of GRID blocks and
// the element records of CONC blocks; an unclosed block ends in "(open)".
inline std::string describe(const std::vector<KorvaBlock> &blocks) {
   std::string text;
   for (const KorvaBlock &b : blocks) {
      if (!text.empty()) text += " | ";
      if (b.grid) {
         text += "GRID " + std::to_string(b.nodes.size());
      } else {
         text += "CONC";
         for (const KorvaElement &e : b.elements) {
            text += " " + std::to_string(e.id) + ":" + std::to_string(e.code) + "/" +
                    std::to_string(e.property) + "[";
            for (size_t k = 0; k < e.nodes.size(); k++)
               text += (k ? " " : "") + std::to_string(e.nodes[k]);
            text += "]";
         }
      }
      if (!b.closed) text += " (open)";
   }
   return text;
}

// A converter run in the run directory: the input text under in_name, the
// output under "out".
class ConverterRun : public MeshRun {
 protected:
   struct Outcome {
      int         status;
      std::string card;
      std::string output;
   };
   Outcome convert(mesh_converter converter, const std::string &in_name,
                   const std::string &text) {
      write(in_name, text);
      Outcome o;
      o.status = 0;
      char card[CONVERTER_CARD_SIZE] = "";
      converter(in_name.c_str(), "out", &o.status, card);
      o.card = card;
      o.output = file_exists(dir.file("out")) ? read_whole_file(dir.file("out")) : "";
      return o;
   }
};

#endif
