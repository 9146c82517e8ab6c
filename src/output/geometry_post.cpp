// output/geometry_post.cpp
// The geometry post file "post_geom": the nodes and elements of the output
// materials mesh by mesh, then the display meshes of the analytic coils,
// numbered above the mesh's own numbers so that the two never meet; and the
// element listing "elem". Everything goes through the writer table given.
#include <algorithm>
#include <cmath>
#include <map>

#include "element/element_types.h"
#include "io/KORVA_post.h"
#include "io/ZDLHDF5.h"
#include "material/material.h"
#include "mesh/magnetization_file.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "output/post_file.h"
#include "settings/run_settings.h"
#include "source/coil_assembly.h"
#include "source/coil_block.h"
#include "source/coil_element.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// Values that post_data_file is compared with. Two places treat MERIX apart: the order of elements
// within a block and the order of blocks in the file. FEMAP alone adds a property table at the
// end.
enum { MERIX_FORMAT = 6, FEMAP_FORMAT = 5 };
enum { GEOMETRY_FILE = 1, ELEMENT_LISTING_CODE = 23 };
enum { VOLUME_PROPERTY = 3, SURFACE_PROPERTY = 2, LINE_PROPERTY = 1 };
// Sizes the id array for one display cell in output_coil_geom, which is filled without a bounds
// test. An element kind with more nodes needs a larger value here first.
const int MAX_NODES_OF_A_CELL = 27;   // the largest volume element kind

typedef std::map<int, int> PROPERTY_MAP;   // property id -> element dimension

// ---- which elements are written

bool has_output_list() { return post_file_out.NUMBER_OUTPUT_MATS != 0; }

// These three properties take their id and flags from s->material. Other surface elements go by
// s->material_id, so ask this before following the material pointer.
bool has_surface_material(const _S_ELEMENT *s) {
   return s->property == S_IMPEDANCE || s->property == S_GAP || s->property == S_THIN_CONDUCTOR;
}

// The SUF_OPTION rule: every input surface element, or only impedance, gap
// and thin-conductor elements of an output surface material.
bool surface_element_written(const _S_ELEMENT *s) {
   if (post_file_out.SUF_OPTION != 0) return true;
   // The left operand guards the right one: the material pointer is followed just for elements of
   // the three properties that use it.
   return has_surface_material(s) && (s->material->flags & SMAT_POST_OUTPUT) != 0;
}

int surface_property_id(const _S_ELEMENT *s) {
   return has_surface_material(s) ? s->material->id : s->material_id;
}

// Node and element flags of the output-material list, over all meshes in
// chain order (nodes, then volume and input surface elements per mesh).
struct _SELECTION {
   // Both arrays are indexed by position in the chain, not by node or element number. They stay
   // null when no output list is given, and the block writers take null to mean that no flag
   // restricts them.
   int *output_nodeID;
   int *output_elementID;
   // Totals are added up in place, so the struct must start zeroed; output_geom_file then adds the
   // coil counts before the totals reach a header.
   int  no_nodes, no_elements;
};

int chain_nodes(const _MESHED_MODEL *m) {
   int n = 0;
   for (; m != nullptr; m = m->next) n += m->no_nodes;
   return n;
}
int chain_elements(const _MESHED_MODEL *m) {
   int n = 0;
   for (; m != nullptr; m = m->next) n += m->no_v_elements + m->no_input_s_elements;
   return n;
}

// The pointer difference gives the node's index in m->nodes, so the element's nodes must belong to
// this very mesh. Setting 1 rather than adding keeps a node shared by several elements at one
// count.
void flag_nodes(_NODE *const *element_nodes, int count, const _MESHED_MODEL *m, int node_base,
                int *flags) {
   for (int j = 0; j < count; j++) flags[node_base + (int)(element_nodes[j] - m->nodes)] = 1;
}

void select_by_list(_MESHED_MODEL *meshes, _SELECTION *s) {
   // The extra entry keeps the requested size above zero for an empty chain. Flags are set to 1
   // but not cleared here, so the sums below rely on the memory arriving zeroed.
   s->output_nodeID = int_allocate((unsigned long)chain_nodes(meshes) + 1, "output_nodeID");
   s->output_elementID =
       int_allocate((unsigned long)chain_elements(meshes) + 1, "output_elementID");
   // Offsets of the current mesh in the flag arrays. If the first mesh has 100 nodes, node index 5
   // of the second is flagged at 105.
   int node_base = 0, element_base = 0;
   for (_MESHED_MODEL *m = meshes; m != nullptr; m = m->next) {
      for (int i = 0; i < m->no_v_elements; i++) {
         const _V_ELEMENT *e = &m->v_elements[i];
         if (!is_output_v_element(e)) continue;
         s->output_elementID[element_base + i] = 1;
         flag_nodes(e->nodes, e->type->no_nodes, m, node_base, s->output_nodeID);
      }
      for (int i = 0; i < m->no_input_s_elements; i++) {
         const _S_ELEMENT *e = &m->input_s_elements[i];
         if (!surface_element_written(e)) continue;
         // Surface flags follow the volume flags of the same mesh: with element_base 0 and 40
         // volume elements, surface element 3 is at 43. write_element_block reads them back with
         // the same formula.
         s->output_elementID[element_base + m->no_v_elements + i] = 1;
         flag_nodes(e->nodes, e->type->no_nodes, m, node_base, s->output_nodeID);
      }
      // Both bases move on after the two loops, since the surface loop still needs this mesh's
      // offsets. The writers must step by the same amounts or they read another mesh's flags.
      node_base += m->no_nodes;
      element_base += m->no_v_elements + m->no_input_s_elements;
   }
   // The flags are 0 or 1 and the bases have become the chain totals, so each sum is the number of
   // distinct nodes or elements selected.
   for (int k = 0; k < node_base; k++) s->no_nodes += s->output_nodeID[k];
   for (int k = 0; k < element_base; k++) s->no_elements += s->output_elementID[k];
}

// Has to agree with what the block writers do when the flags are null: every node and every volume
// element is written, and surface elements still pass through surface_element_written. A
// difference would put wrong totals in the file's header data.
void count_without_list(_MESHED_MODEL *meshes, _SELECTION *s) {
   for (_MESHED_MODEL *m = meshes; m != nullptr; m = m->next) {
      s->no_nodes += m->no_nodes;
      s->no_elements += m->no_v_elements;
      for (int i = 0; i < m->no_input_s_elements; i++)
         s->no_elements += surface_element_written(&m->input_s_elements[i]) ? 1 : 0;
   }
}

void free_selection(_SELECTION *s) {
   FREE(&s->output_nodeID, "output_nodeID");
   FREE(&s->output_elementID, "output_elementID");
}

// ---- one mesh

void write_node_block(FILE *file, const _FILE_TYPE &t, const _MESHED_MODEL *m,
                      const _SELECTION &s, int node_base) {
   // Header and terminator are written even when no node of this mesh is selected, so a mesh still
   // yields a block, though an empty one.
   t.write_node_header(file);
   for (int i = 0; i < m->no_nodes; i++) {
      if (s.output_nodeID != nullptr && s.output_nodeID[node_base + i] == 0) continue;
      _NODE *n = &m->nodes[i];
      // The writer receives the address of x as an array of three coordinates, which requires x, y
      // and z to lie one after another in the node.
      t.write_node(file, n->number, &n->x);
   }
   t.write_terminator(file);
}

// Translates node pointers into the numbers printed in the file. The caller supplies the room;
// count is not checked against it.
void node_numbers(_NODE *const *element_nodes, int count, int *numbers) {
   for (int j = 0; j < count; j++) numbers[j] = element_nodes[j]->number;
}

// Without a list MERIX merges the volume and surface elements by number,
// the volume element first at equal numbers; the other formats write the
// volume elements first.
void write_element_block(FILE *file, const _FILE_TYPE &t, const _MESHED_MODEL *m,
                         const _SELECTION &s, int element_base, PROPERTY_MAP *map) {
   // One scratch array serves both lambdas, as each call fills and uses it before the next begins.
   // An element kind may have at most 32 nodes.
   int numbers[32];
   auto write_volume = [&](int i) {
      if (s.output_elementID != nullptr && s.output_elementID[element_base + i] == 0) return;
      _V_ELEMENT *e = &m->v_elements[i];
      node_numbers(e->nodes, e->type->no_nodes, numbers);
      t.write_v_element(file, e->number, e->type, numbers, e->material->id, e->volume);
      (*map)[e->material->id] = VOLUME_PROPERTY;
   };
   auto write_surface = [&](int i) {
      _S_ELEMENT *e = &m->input_s_elements[i];
      // With a list the flag already holds the answer found in select_by_list; without one the
      // rule is applied here, just as count_without_list applied it.
      const bool written = s.output_elementID != nullptr
                               ? s.output_elementID[element_base + m->no_v_elements + i] != 0
                               : surface_element_written(e);
      if (!written) return;
      const int property = surface_property_id(e);
      node_numbers(e->nodes, e->type->no_nodes, numbers);
      t.write_s_element(file, e->number, e->type, numbers, property);
      // emplace leaves an existing entry alone, while the volume branch overwrites. A property
      // used by both kinds therefore ends as a volume property whichever comes first: surface then
      // volume gives 3, volume then surface stays 3.
      map->emplace(property, SURFACE_PROPERTY);
   };
   t.write_v_element_header(file);
   int v = 0, f = 0;
   // Merging gives rising numbers if each array is itself in rising order. Volumes 1, 4 and
   // surfaces 2, 4, 5 come out as 1, 2, 4 (volume), 4 (surface), 5. It stops when one array runs
   // out, and the two loops below write the rest; for other formats they do all the work.
   if (post_data_file == MERIX_FORMAT && s.output_elementID == nullptr)
      while (v < m->no_v_elements && f < m->no_input_s_elements) {
         // The index advances even if the call writes nothing, so an element that is left out
         // cannot stall the merge.
         if (m->v_elements[v].number <= m->input_s_elements[f].number) write_volume(v++);
         else write_surface(f++);
      }
   while (v < m->no_v_elements) write_volume(v++);
   while (f < m->no_input_s_elements) write_surface(f++);
   t.write_terminator(file);
}

// ---- coil display meshes

int largest_node_number(const _MESHED_MODEL *meshes) {
   // Looks at all nodes, including those an output list leaves out, so coil numbering does not
   // depend on the selection. An empty chain gives 0.
   int largest = 0;
   for (const _MESHED_MODEL *m = meshes; m != nullptr; m = m->next)
      for (int i = 0; i < m->no_nodes; i++) largest = std::max(largest, m->nodes[i].number);
   return largest;
}

// Volume and surface elements are searched together because the coil elements must stay clear of
// both. Surface elements that are not written count too.
int largest_element_number(const _MESHED_MODEL *meshes) {
   int largest = 0;
   for (const _MESHED_MODEL *m = meshes; m != nullptr; m = m->next) {
      for (int i = 0; i < m->no_v_elements; i++)
         largest = std::max(largest, m->v_elements[i].number);
      for (int i = 0; i < m->no_input_s_elements; i++)
         largest = std::max(largest, m->input_s_elements[i].number);
   }
   return largest;
}

// Integer division drops to the thousand below, then 1001 leads past the next one: 2345 gives
// 3001, 999 gives 1001 and 1000 gives 2001. The result is at least 2 above the largest number.
// With no positive number in use, counting starts at 1.
int first_display_number(int largest) { return largest < 1 ? 1 : largest / 1000 * 1000 + 1001; }

// Covers volume and surface materials alike, because both kinds of id appear as property ids in
// the file and coil properties have to lie above them.
int largest_material_id() {
   int largest = 0;
   for (int k = 0; k < no_mat_properties; k++) largest = std::max(largest, mat_properties[k].id);
   for (int k = 0; k < no_smat_properties; k++)
      largest = std::max(largest, smat_properties[k].id);
   return largest;
}

// One coil element's display mesh: points in its own frame, bricks of
// eight or lines of two indices counted from 0. A meshed coil or an EXMAG
// body shows its own elements instead: cell i has the kind cell_kinds[i]
// and the consecutive points from cell_first[i], which are already global.
struct _DISPLAY_MESH {
   MY_POINT       *points;
   _DISPLAY_BRICK *bricks;
   // no_bricks counts whatever the mesh consists of: bricks, lines or cells.
   int             no_points, no_bricks;
   bool            lines;
   // Also tells the two forms apart: code that places points or writes elements tests this pointer
   // before it touches bricks.
   const _V_ELEMENT_TYPE **cell_kinds;   // null for bricks and lines
   int                    *cell_first;
};

bool brick_kind(int kind) {
   return kind == LOOP_KIND || kind == GCE_KIND || kind == ARC_KIND || kind == RECT_KIND ||
          kind == RACE_KIND || kind == BRICK_KIND;
}
bool line_kind(int kind) { return kind == FGCE_KIND || kind == FARC_KIND; }

// The largest display mesh of an element: an arc of at most a full turn
// has 25 sections, and an assembly is made of such arcs and bars.
int display_capacity(const COIL_ELEMENT *element) {
   // An arc has four points at each section boundary, one boundary more than sections: 10 sections
   // need 4 * 11 = 44 points. The same figure is used as room for the bricks, of which there are
   // fewer.
   if (const auto *arc = dynamic_cast<const ARC_ELEMENT *>(element))
      return 4 * (arc_display_sections(arc->phi2 - arc->phi1) + 1);
   if (const auto *farc = dynamic_cast<const FARC_ELEMENT *>(element))
      return arc_display_sections(farc->phi2 - farc->phi1) + 1;
   if (const auto *assembly = dynamic_cast<const QV_COIL_Assembly *>(element)) {
      // The parts of an assembly are added up by recursion, so an assembly inside another is
      // covered as well.
      int capacity = 0;
      for (int k = 0; k < assembly->no_elements; k++)
         capacity += display_capacity(assembly->elements[k]);
      return capacity;
   }
   // A fixed allowance for the remaining kinds. GetMeshData is not told the capacity, so a new
   // kind with more points or bricks needs its own case above.
   return 100;
}

// Room for the cells' points, the nodes of every cell one after another,
// so that cells of different kinds never share a number.
void allocate_cells(_DISPLAY_MESH *mesh, int no_cells, int no_points) {
   // Asking for at least one entry avoids a request of size zero when a coil or body has no cells;
   // the counts in the mesh remain 0.
   mesh->points = static_cast<MY_POINT *>(
       CALLOC((unsigned long)std::max(no_points, 1), sizeof(MY_POINT), "display points"));
   mesh->cell_kinds = static_cast<const _V_ELEMENT_TYPE **>(CALLOC(
       (unsigned long)std::max(no_cells, 1), sizeof(const _V_ELEMENT_TYPE *), "display cell kinds"));
   mesh->cell_first = int_allocate((unsigned long)std::max(no_cells, 1), "display cell points");
}

// The node count comes from kind, not from the element's own type, so passing a smaller kind
// copies just the leading nodes. Nodes shared by neighbouring cells are copied once for each cell.
void add_cell(_DISPLAY_MESH *mesh, const _V_ELEMENT &e, const _V_ELEMENT_TYPE *kind) {
   mesh->cell_kinds[mesh->no_bricks] = kind;
   // The start is recorded before the points are added. A cell of 8 nodes followed by one of 6
   // gives starts 0 and 8 and leaves no_points at 14.
   mesh->cell_first[mesh->no_bricks++] = mesh->no_points;
   for (int j = 0; j < kind->no_nodes; j++)
      mesh->points[mesh->no_points++] = MY_POINT{e.nodes[j]->x, e.nodes[j]->y, e.nodes[j]->z};
}

// The first pass sums the nodes and the second copies them. Both must use the same element type,
// since add_cell does not check the room left.
void meshed_coil_cells(const MESHED_COIL *coil, _DISPLAY_MESH *mesh) {
   int no_points = 0;
   for (int i = 0; i < coil->no_elems; i++) no_points += coil->elems[i].element->type->no_nodes;
   allocate_cells(mesh, coil->no_elems, no_points);
   for (int i = 0; i < coil->no_elems; i++)
      add_cell(mesh, *coil->elems[i].element, coil->elems[i].element->type);
}

// The body's hexahedra by their eight corners; other shapes show nothing.
bool is_hexahedron(const _V_ELEMENT &e) { return e.type->no_nodes >= 8 && e.type->no_faces == 6; }

void EXMAG_cells(_DISPLAY_MESH *mesh) {
   const MULTISTEP_EXTERNAL_MAGNETIZATIONS &m = multistep_ex_mags;
   int no_cells = 0;
   // A null element array ends the loop at once and leaves no_cells at 0.
   for (int i = 0; m.elements != nullptr && i < m.no_elements; i++)
      if (is_hexahedron(m.elements[i])) no_cells++;
   allocate_cells(mesh, no_cells, 8 * no_cells);
   // no_cells > 0 stands in for the null test of the first loop. The same shape test must be used
   // in both, or the cells would outgrow their arrays. Passing the 8-node kind makes a hexahedron
   // with more nodes contribute its first eight.
   for (int i = 0; no_cells > 0 && i < m.no_elements; i++)
      if (is_hexahedron(m.elements[i])) add_cell(mesh, m.elements[i], HEXA_N8E12);
}

// Expects a zeroed mesh. On true the caller owns the arrays and must call free_display_mesh; on
// false nothing was allocated, and the element has no display.
bool display_mesh_of(const _FIELD_PARAMETER &slot, int kind, _DISPLAY_MESH *mesh) {
   if (kind == MESH_KIND) {
      meshed_coil_cells(static_cast<const MESHED_COIL *>(slot.type), mesh);
      return true;
   }
   if (kind == EXMAG_KIND) {
      EXMAG_cells(mesh);
      return true;
   }
   if (!brick_kind(kind) && !line_kind(kind)) return false;
   // Declared at function level because element may point to it until GetMeshData has run.
   ARC_ELEMENT        loop_arc;
   const COIL_ELEMENT *element = slot.type;
   // A loop is shown as an arc of a full turn, from -pi to pi, centred on the z axis at center_z.
   // From here on it is sized and meshed like any other arc.
   if (kind == LOOP_KIND) {
      const auto *loop = static_cast<const Z_SYMMETRIC_LOOP *>(slot.type);
      const double centre[3] = {0.0, 0.0, loop->center_z};
      loop_arc.Initialize(loop->current, centre, loop->radius, loop->radial_width,
                          loop->axial_width, -M_PI, M_PI);
      element = &loop_arc;
   }
   // Must be taken after the loop has been replaced, since the answer depends on the actual class
   // of element.
   const int capacity = display_capacity(element);
   mesh->points = static_cast<MY_POINT *>(CALLOC((unsigned long)capacity, sizeof(MY_POINT),
                                                 "display points"));
   mesh->bricks = static_cast<_DISPLAY_BRICK *>(
       CALLOC((unsigned long)capacity, sizeof(_DISPLAY_BRICK), "display bricks"));
   mesh->no_points = mesh->no_bricks = 0;
   element->GetMeshData(mesh->points, mesh->bricks, &mesh->no_points, &mesh->no_bricks);
   // Overrides the counts from GetMeshData, so that this kind shows as a single line with two
   // points.
   if (kind == FGCE_KIND) mesh->no_points = 2, mesh->no_bricks = 1;
   mesh->lines = line_kind(kind);
   return true;
}

// points is freed without a test because each successful path of display_mesh_of sets it; the
// other arrays depend on the form of the mesh.
void free_display_mesh(_DISPLAY_MESH *mesh) {
   FREE(&mesh->points, "display points");
   if (mesh->bricks != nullptr) FREE(&mesh->bricks, "display bricks");
   if (mesh->cell_kinds != nullptr) FREE(&mesh->cell_kinds, "display cell kinds");
   if (mesh->cell_first != nullptr) FREE(&mesh->cell_first, "display cell points");
}

// Where a display point lies in the global frame.
void display_point(const _FIELD_PARAMETER &slot, const _DISPLAY_MESH &mesh, int p, double global[3]) {
   const double *local = &mesh.points[p].x;
   if (mesh.cell_kinds != nullptr) std::copy(local, local + 3, global);
   else global_position(slot.coordinate, local, global);
}

// Calls visit(slot, display mesh) for every coil element with a display
// mesh, COIL source by COIL source; at the start of each source, start().
template <typename START, typename VISIT>
void for_each_display_mesh(START start, VISIT visit) {
   // The order of this walk fixes the numbering. Passes over unchanged sources meet the same
   // meshes in the same order, which lets nodes and elements be written in separate passes and
   // still match.
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      if (source.source_type != COIL_SOURCE) continue;
      start();
      const auto *external = static_cast<const _EXTERNAL_FIELD *>(source.field);
      for (int e = 0; e < external->no_elements; e++) {
         // Zeroing matters: display_mesh_of sets just the pointers its form uses, and the null
         // tests in free_display_mesh rely on the rest.
         _DISPLAY_MESH mesh = {};
         if (!display_mesh_of(external->field[e], external->field_ids[e], &mesh)) continue;
         // The mesh is freed right after the visit, so a visitor must copy anything it wants to
         // keep.
         visit(external->field[e], mesh);
         free_display_mesh(&mesh);
      }
   }
}


}  // namespace

// The nodes and elements arguments choose the blocks to write, so MERIX can call twice with mesh
// elements in between. Each call works out the starting numbers afresh from the same meshes, so
// elements refer to the nodes written earlier.
void output_coil_geom(FILE *file, const _FILE_TYPE &t, int elements, int nodes,
                      PROPERTY_MAP *map, const _MESHED_MODEL *meshes) {
   if (field_sources.coil_present == 0) return;
   const int first_node = first_display_number(largest_node_number(meshes));
   int       property = largest_material_id();
   if (nodes) {
      int number = first_node;
      t.write_node_header(file);
      for_each_display_mesh([&] { property++; },
                            [&](const _FIELD_PARAMETER &slot, const _DISPLAY_MESH &mesh) {
                               for (int p = 0; p < mesh.no_points; p++) {
                                  double global[3];
                                  display_point(slot, mesh, p, global);
                                  t.write_node(file, number + p, global);
                               }
                               // Moves past this mesh's points: 16 points from 3001 take 3001 to
                               // 3016, and the next mesh starts at 3017.
                               number += mesh.no_points;
                            });
      t.write_terminator(file);
   }
   if (elements) {
      // Starts again at the first display node and retraces the node pass mesh by mesh, without
      // any stored table of numbers.
      int node_base = first_node;
      // Elements have a sequence of their own, which may start at a different thousand from the
      // nodes.
      int number = first_display_number(largest_element_number(meshes));
      t.write_v_element_header(file);
      const _V_ELEMENT_TYPE *hexa = HEXA_N8E12;
      for_each_display_mesh([&] { property++; },
                            [&](const _FIELD_PARAMETER &, const _DISPLAY_MESH &mesh) {
                               // The conditions on cell_kinds let one of these two loops run for a
                               // given mesh: this one for cells, the next for bricks and lines.
                               for (int b = 0; mesh.cell_kinds != nullptr && b < mesh.no_bricks; b++) {
                                  int ids[MAX_NODES_OF_A_CELL];
                                  const _V_ELEMENT_TYPE *kind = mesh.cell_kinds[b];
                                  // Local positions become file numbers: with node_base 3001, a
                                  // cell starting at point 8 has its third node at 3001 + 8 + 2 =
                                  // 3011.
                                  for (int j = 0; j < kind->no_nodes; j++)
                                     ids[j] = node_base + mesh.cell_first[b] + j;
                                  t.write_v_element(file, number++, kind, ids, property, 0.0);
                                  (*map)[property] = VOLUME_PROPERTY;
                               }
                               for (int b = 0; mesh.cell_kinds == nullptr && b < mesh.no_bricks; b++) {
                                  int ids[8];
                                  // Brick indices count from 0 within their mesh, so adding
                                  // node_base is enough. All eight are converted for a line too,
                                  // though a line has just two.
                                  for (int j = 0; j < 8; j++) ids[j] = node_base + mesh.bricks[b][j];
                                  if (mesh.lines) {
                                     t.write_l_element(file, number++, ids, property);
                                     map->emplace(property, LINE_PROPERTY);
                                  } else {
                                     t.write_v_element(file, number++, hexa, ids, property, 0.0);
                                     (*map)[property] = VOLUME_PROPERTY;
                                  }
                               }
                               // Must advance by the same amount as the node pass, also for a mesh
                               // without elements, or later elements would point at the wrong
                               // nodes.
                               node_base += mesh.no_points;
                            });
      t.write_terminator(file);
      fflush(file);
   }
}

// Gives each display node the number it has in the geometry file, so that results can be attached
// to it. The start number, the skipped sources and elements and the step per mesh must stay the
// same as in output_coil_geom. The visitor also receives the source, which for_each_display_mesh
// does not pass on.
void for_each_coil_display_node(const _MESHED_MODEL *meshes, const COIL_DISPLAY_NODE_VISIT &visit) {
   if (field_sources.coil_present == 0) return;
   int number = first_display_number(largest_node_number(meshes));
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      if (source.source_type != COIL_SOURCE) continue;
      const auto *external = static_cast<const _EXTERNAL_FIELD *>(source.field);
      for (int e = 0; e < external->no_elements; e++) {
         _DISPLAY_MESH mesh = {};
         if (!display_mesh_of(external->field[e], external->field_ids[e], &mesh)) continue;
         for (int p = 0; p < mesh.no_points; p++) {
            double global[3];
            display_point(external->field[e], mesh, p, global);
            visit(number + p, global, source);
         }
         number += mesh.no_points;
         free_display_mesh(&mesh);
      }
   }
}

// Builds and frees every display mesh just to count it, so the totals agree with what
// output_coil_geom writes. COIL_OPTION is not looked at here; the caller decides whether the
// counts apply.
void count_coil_data(int *elements, int *nodes) {
   *elements = *nodes = 0;
   if (field_sources.coil_present == 0) return;
   for_each_display_mesh([] {},
                         [&](const _FIELD_PARAMETER &, const _DISPLAY_MESH &mesh) {
                            *elements += mesh.no_bricks;
                            *nodes += mesh.no_points;
                         });
}

// MERIX lists every node block before the element blocks, after a model
// control line with the counts, and calls no file_terminator.
static void output_merix_geometry(FILE *file, const _FILE_TYPE &t, _MESHED_MODEL *meshes,
                                  const _SELECTION &selection, PROPERTY_MAP *map) {
   // The counts come before any block, so selection must already include the coil nodes and
   // elements.
   MERIX_write_model_control_data(file, selection.no_nodes, selection.no_elements);
   int node_base = 0, element_base = 0;
   for (_MESHED_MODEL *m = meshes; m != nullptr; m = m->next) {
      write_node_block(file, t, m, selection, node_base);
      node_base += m->no_nodes;
   }
   // Coil nodes join the node blocks here; their elements wait until the mesh elements are
   // written.
   if (post_file_out.COIL_OPTION == 0) output_coil_geom(file, t, 0, 1, map, meshes);
   for (_MESHED_MODEL *m = meshes; m != nullptr; m = m->next) {
      write_element_block(file, t, m, selection, element_base, map);
      element_base += m->no_v_elements + m->no_input_s_elements;
   }
   if (post_file_out.COIL_OPTION == 0) output_coil_geom(file, t, 1, 0, map, meshes);
}

void output_geom_file(_MESHED_MODEL *meshes, _FILE_TYPE t) {
   FILE *file = ffile_open(ffile_post_geom, "w");
   // The geometry of a large mesh is hundreds of megabytes: a megabyte of
   // stream buffer spares most of the write calls that the default page-sized
   // buffer costs. The stream is closed before this function returns.
   static char geometry_buffer[1 << 20];
   // setvbuf has to come before the first output on the stream. The buffer is static because a
   // megabyte is much for a stack, and the stream uses it until it is closed.
   if (file != nullptr) setvbuf(file, geometry_buffer, _IOFBF, sizeof geometry_buffer);
   t.write_file_header(file, GEOMETRY_FILE);
   PROPERTY_MAP map;
   int          coil_elements = 0, coil_nodes = 0;
   count_coil_data(&coil_elements, &coil_nodes);
   // Null flags and zero counts are the state both selection functions start from; without a list
   // the flags simply stay null.
   _SELECTION selection = {};
   if (has_output_list()) select_by_list(meshes, &selection);
   else count_without_list(meshes, &selection);
   if (post_file_out.COIL_OPTION == 0) {
      selection.no_nodes += coil_nodes;
      selection.no_elements += coil_elements;
   }
   if (post_data_file == MERIX_FORMAT) {
      output_merix_geometry(file, t, meshes, selection, &map);
      free_selection(&selection);
      ffile_close(ffile_post_geom);
      return;
   }
   // The HDF5 mesh is given its totals before the first node or element is written.
   if (post_data_file == HDF5_POST_FORMAT)
      set_HDF5Mesh("post_geom", selection.no_nodes, selection.no_elements);
   int node_base = 0, element_base = 0;
   for (_MESHED_MODEL *m = meshes; m != nullptr; m = m->next) {
      write_node_block(file, t, m, selection, node_base);
      write_element_block(file, t, m, selection, element_base, &map);
      node_base += m->no_nodes;
      element_base += m->no_v_elements + m->no_input_s_elements;
   }
   // The flags concern the meshes alone, so they can go before the coils are written.
   free_selection(&selection);
   if (post_file_out.COIL_OPTION == 0) output_coil_geom(file, t, 1, 1, &map, meshes);
   // Has to follow all element output, because the map is filled while mesh and coil elements are
   // written.
   if (post_data_file == FEMAP_FORMAT) FEMAP_write_Properties(file, map);
   t.file_terminator(ffile_post_geom);
   ffile_close(ffile_post_geom);
}

// The HDF5 form of the listing: one record of number, MAT_ID, volume and
// centre per output element, stored as the result group of code 23.
static void output_v_element_hdf5(_MESHED_MODEL *meshes) {
   const _FILE_TYPE &t = output_file_type;
   int no_v_elements = 0;
   // Counts all volume elements, while the loop below writes just the output ones, so this is an
   // upper bound on the records.
   for (_MESHED_MODEL *m = meshes; m != nullptr; m = m->next) no_v_elements += m->no_v_elements;
   t.set_stored_area(no_v_elements, 4, 0, 0, 1, 0);
   t.write_step(nullptr, 1, ELEMENT_LISTING_CODE, 0.0);
   for (_MESHED_MODEL *m = meshes; m != nullptr; m = m->next)
      for (int i = 0; i < m->no_v_elements; i++) {
         _V_ELEMENT *e = &m->v_elements[i];
         if (!is_output_v_element(e)) continue;
         // The order volume, x, y, z matches the column titles of the text listing.
         double values[4] = {e->volume, e->center[0], e->center[1], e->center[2]};
         t.write_elem_data(nullptr, e->number, e->material->id, 4, values, 0);
      }
   t.post_data_output(nullptr, 1, "ELEMe", 0, 0, 0.0);
}

// The HDF5 branch returns before the text file is opened and does not consult ELEM, so its records
// carry the material id in either case.
void output_v_element_file(_MESHED_MODEL *meshes) {
   if (post_data_file == HDF5_POST_FORMAT) {
      output_v_element_hdf5(meshes);
      return;
   }
   FILE *file = ffile_open(ffile_post_elem, "w");
   // The title line must match the writer chosen below: with ELEM equal to 1 there is no property
   // column, and the row is written without the material id.
   fputs(post_file_out.ELEM == 1
             ? "      No  Volume(m**3)    X(m)         Y(m)        Z(m)\n"
             : "      No   Prop.No  Volume(m**3)    X(m)         Y(m)        Z(m)\n",
         file);
   for (_MESHED_MODEL *m = meshes; m != nullptr; m = m->next)
      for (int i = 0; i < m->no_v_elements; i++) {
         _V_ELEMENT *e = &m->v_elements[i];
         if (!is_output_v_element(e)) continue;
         double values[4] = {e->volume, e->center[0], e->center[1], e->center[2]};
         if (post_file_out.ELEM == 1) KORVA_write_eval_data(file, e->number, 4, values, 0);
         else output_file_type.write_elem_data(file, e->number, e->material->id, 4, values, 0);
      }
   ffile_close(ffile_post_elem);
}
