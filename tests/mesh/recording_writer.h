// mesh/recording_writer.h
// A post-file writer table for the tests of the post files the mesh writes:
// every call it receives becomes one line of recorded_calls, so a test
// compares the whole sequence of calls with the lines it expects.
#ifndef ZENDREL_TESTS_MESH_RECORDING_WRITER_H
#define ZENDREL_TESTS_MESH_RECORDING_WRITER_H

#include <string>
#include <vector>

#include "element/element_types.h"
#include "io/file_type.h"
#include "settings/run_settings.h"
#include "utility/files.h"

inline std::vector<std::string> &recorded_calls() {
   static std::vector<std::string> calls;
   return calls;
}

namespace recording {
inline void record(const std::string &line) { recorded_calls().push_back(line); }
inline void header(FILE *, postfile_type kind) { record("header " + std::to_string(kind)); }
inline void terminator(FILE *) { record("terminator"); }
inline void node_header(FILE *) { record("nodes"); }
inline void node(FILE *, int number, double *xyz) {
   record("node " + std::to_string(number) + " " + std::to_string(xyz[0]));
}
inline void element_header(FILE *) { record("elements"); }
// "element <number> <kind> <property>: <node numbers>"
inline void s_element(FILE *, int number, const _S_ELEMENT_TYPE *kind, int *nodes, int property) {
   std::string line = "element " + std::to_string(number) + " " + kind->name + " " +
                      std::to_string(property) + ":";
   for (int i = 0; i < kind->no_nodes; i++) line += " " + std::to_string(nodes[i]);
   record(line);
}
inline void file_end(_FFILE *) { record("end"); }
}  // namespace recording

inline void install_recording_table() {
   recorded_calls().clear();
   output_file_type = _FILE_TYPE{};
   output_file_type.write_file_header = recording::header;
   output_file_type.write_terminator = recording::terminator;
   output_file_type.write_node_header = recording::node_header;
   output_file_type.write_node = recording::node;
   output_file_type.write_v_element_header = recording::element_header;
   output_file_type.write_s_element = recording::s_element;
   output_file_type.file_terminator = recording::file_end;
}

// A text post format, its files named, with the recording table in place.
inline void record_post_calls() {
   post_data_file = 2;
   ffile_post_set(post_data_file);
   install_recording_table();
}

// The node block the table records for the corners of hexahedron_only().
inline std::vector<std::string> recorded_hexahedron_nodes() {
   return {"nodes",
           "node 1 0.000000",
           "node 2 0.010000",
           "node 3 0.010000",
           "node 4 0.000000",
           "node 5 0.000000",
           "node 6 0.010000",
           "node 7 0.010000",
           "node 8 0.000000",
           "terminator"};
}

#endif
