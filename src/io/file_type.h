// io/file_type.h
// The post-file writer table and the selection of the post format and the
// mesh converter from the control input. Every result writer writes only
// through output_file_type; a slot a format leaves empty is never called,
// and stops as an internal error if a fault of this program calls it.
#ifndef ZENDREL_IO_FILE_TYPE_H
#define ZENDREL_IO_FILE_TYPE_H

#include <cstdio>
#include <map>
#include <vector>

struct _FFILE;
struct _V_ELEMENT_TYPE;
struct _S_ELEMENT_TYPE;

typedef int postfile_type;   // the kind of post file given to write_file_header

struct _FILE_TYPE {
   void (*write_file_header)(FILE *file, postfile_type kind);
   void (*write_file_footer)(FILE *file);
   void (*write_terminator)(FILE *file);
   void (*write_terminator2)(FILE *file);
   void (*write_node_header)(FILE *file);
   void (*write_node)(FILE *file, int node, double *xyz);
   void (*write_v_element_header)(FILE *file);
   void (*write_v_element)(FILE *file, int element, const _V_ELEMENT_TYPE *kind, int *nodes,
                           int property, double volume);
   void (*write_s_element)(FILE *file, int element, const _S_ELEMENT_TYPE *kind, int *nodes,
                           int property);
   void (*write_l_element)(FILE *file, int element, int *nodes, int property);
   void (*write_step)(FILE *file, int step, int step_code, double time);
   void (*write_eval_header)(FILE *file, int step, int step_code, double time, const char *title,
                             int no_components);
   void (*write_nval_header)(FILE *file, int step, int step_code, double time, const char *title,
                             int no_components);
   void (*write_disp_header)(FILE *file, int step, int step_code, double time, const char *title,
                             int no_components);
   void (*write_nval_data)(FILE *file, int node, int n, double *values);
   void (*write_eval_data)(FILE *file, int element, int n, double *values, int type_code);
   void (*write_disp_data)(FILE *file, int node, double *displacement);
   void (*file_terminator)(_FFILE *file);
   void (*post_data_output)(FILE *file, int step, const char *tag, int tag_code, int vector_kind,
                            double time);
   void (*set_stored_area)(int element_records, int element_components, int node_records,
                           int node_components, int elem_out, int node_out);
   void (*write_elem_data)(FILE *file, int element, int property, int n, double *values,
                           int comma);
   // 1 when write_eval_data and write_nval_data write each record from
   // their arguments alone, so records may be formatted apart (on threads)
   // and written in order.
   int value_records_alone;
};
extern _FILE_TYPE output_file_type;

// Element records (or node records) gathered for the table's
// write_eval_data (write_nval_data) and written in their order by
// value_records_write; when the format writes each record alone, the
// records are formatted on the run's threads first (the text is the same).
struct _VALUE_RECORDS {
   bool                nodes = false;
   std::vector<int>    numbers, counts, codes;
   std::vector<size_t> starts;   // of each record's values
   std::vector<double> values;
};
void value_records_add(_VALUE_RECORDS *records, int number, int n, const double *values,
                       int type_code = 0);
// Writes the gathered records to file and forgets them.
void value_records_write(FILE *file, _VALUE_RECORDS *records);

// What set_file_type chose from the post-file card; the mesh-input choice
// is input_mesh_file_type (io/mesh_convert.h).
struct _FILE_TYPE_SELECTION {
   int         post_format;      // the POST_DATA_FILE code, or 0 for no post files
   const char *format_name;      // "KORVA", "IDEAS" ...; null for none
   char        hdf5_mesh_file[4096];     // HDF5 format only; names in the run directory
   char        hdf5_result_file[4096];
   int         hdf5_no_output_steps;
};
extern _FILE_TYPE_SELECTION file_type_selection;

void set_file_type();

// Format-specific blocks written beside the table's slots: the FEMAP
// property table of the surface codes in the map (code -> property kind) and
// the MERIX model control line before the nodes: the node and element
// counts of the geometry that follows.
void FEMAP_write_Properties(FILE *stream, const std::map<int, int> &map);
void MERIX_write_model_control_data(FILE *stream, int no_nodes, int no_elements);

#endif
