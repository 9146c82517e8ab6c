// io/file_type.h
// The post-file writer table and the selection of the post format and the
// mesh converter from the control input. Every result writer writes only
// through output_file_type; a format without writers in this build leaves
// slots that stop the run as not built when a writer is reached.
#ifndef ZENDREL_IO_FILE_TYPE_H
#define ZENDREL_IO_FILE_TYPE_H

#include <cstdio>
#include <map>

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
};
extern _FILE_TYPE output_file_type;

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
