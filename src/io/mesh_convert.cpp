// io/mesh_convert.cpp
// The choice of the mesh converter and the conversion step every reader of a
// mesh file runs first, with what the converters share.
#include "io/mesh_convert.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "io/KORVA_post.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

_INPUT_MESH_FILE_TYPE input_mesh_file_type;

const char *const CONVERSION_TEMPORARY_SUFFIX = ".converting";

namespace {

struct converter_of_code {
   int            code;
   mesh_converter convertor;
   const char    *suffix;
   int            with_run_directory;
};

const converter_of_code converters[] = {
    {1, IDEAS_to_KORVA, ".unv", 0},
    {3, NASTRAN_to_KORVA, ".nas", 0},
    {8, NASTRAN_to_KORVA, ".nas", 0},
    {4, PLOVE_to_KORVA, ".plv", 1},
    {5, FEMAP_to_KORVA, ".neu", 0},
    {6, MERIX_to_KORVA, ".mrx", 0},
    {7, ABAQUS_to_KORVA, ".inp", 0},
    {12, Adventture_TetMesh_to_KORVA, ".msh", 0},
    {16, Adventture_TetMesh_to_KORVA, ".msh", 0},
};

// prefix + name + suffix in a block of exactly the needed length.
char *joined_name(const std::string &prefix, const char *name, const char *suffix,
                  const char *label)
{
   const std::string whole = prefix + name + suffix;
   char *text = static_cast<char *>(CALLOC(whole.size() + 1, 1, label));
   memcpy(text, whole.c_str(), whole.size() + 1);
   return text;
}

// Where a name given to a converter lies on disk: the file table puts the
// run directory in front of names that do not carry it yet.
std::string path_on_disk(const char *converter_name)
{
   return input_mesh_file_type.with_run_directory ? std::string(converter_name)
                                                  : std::string(run_directory) + converter_name;
}

}  // namespace

void set_input_mesh_file_type(int code, int unit)
{
   _INPUT_MESH_FILE_TYPE &t = input_mesh_file_type;
   const int kept_directory_flag = t.with_run_directory;
   memset(&t, 0, sizeof t);
   t.code = code;
   t.unit = unit;
   t.with_run_directory = kept_directory_flag;
   for (const converter_of_code &c : converters) {
      if (c.code != code) continue;
      t.convertor = c.convertor;
      memcpy(t.suffix, c.suffix, strlen(c.suffix));
      t.with_run_directory = c.with_run_directory;
      return;
   }
}

double mesh_unit_scale(int unit) { return unit == 1 ? 0.001 : unit == 2 ? 1e-6 : 1.0; }

void stop_without_volume_elements(const char *file_name, int code)
{
   error_message("**** no volume element found in %s: is INPUT_MESH_FILE %d the format of this "
                 "file? ****\n",
                 file_name, code);
   EXIT(1);
}

void mesh_file_convertor(const char *name)
{
   const _INPUT_MESH_FILE_TYPE &t = input_mesh_file_type;
   if (t.convertor == nullptr) return;
   const std::string prefix = t.with_run_directory ? run_directory : "";
   char *in_file = joined_name(prefix, name, t.suffix, "in_file");
   char *out_file = joined_name(prefix, name, CONVERSION_TEMPORARY_SUFFIX, "out_file");
   int status = 0;
   char card[CONVERTER_CARD_SIZE] = "";
   const long volumes_before = KORVA_volume_records_written();
   t.convertor(in_file, out_file, &status, card);
   const std::string written = path_on_disk(out_file);
   FREE(&in_file, "in_file");
   FREE(&out_file, "out_file");
   const std::string foreign_name = std::string(name) + t.suffix;
   if (status != 0) {
      remove(written.c_str());
      error_message("**** Error in File %s near data ****\n** CARD ** %s\n** LINE ** %ld of %s\n",
                    name, card, counted_lines(), foreign_name.c_str());
      EXIT(1);
   }
   // A file of another format converts without a fault into an empty mesh;
   // the mesh already under the name is kept.
   if (KORVA_volume_records_written() == volumes_before) {
      remove(written.c_str());
      stop_without_volume_elements(foreign_name.c_str(), t.code);
   }
   const std::string target = std::string(run_directory) + name;
   if (rename(written.c_str(), target.c_str()) != 0) {
      remove(written.c_str());
      error_message("****  file %s write error **** \n", name);
      EXIT(1);
   }
}

void report_unknown_kinds_passed_over(int count)
{
   if (count <= 0) return;
   FILE *check = check_stream();
   if (check) fprintf(check, "*** %d elements of unknown kinds were passed over ***\n", count);
}
