// The warpage program's process-wide records. One global instance each; every field's comment says
// its unit and the stage that sets it. Arrays are 1-based (slot 0 unused). The model arrays are
// sized once, from the counts of the part geometry header, with room for the second node layer of
// the solid model (arrays.cpp); nothing is freed before the process ends.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/composite.h"
#include "model/matrix6.h"

constexpr int kWarpMaterials = 2;                 // materials 1 (skin, [First_Kind]) and 2
constexpr int kPolymerRowValues = 15;             // values a polymer property line holds at most
constexpr int kSurfaceStyle = 1;                  // the model style word: always the surface style

// One name per file kind, built once by the entry routine from the job stem and the install folder.
struct WarpFileNames {
  std::string report;        // job + ".WD1"
  std::string log;           // job + ".WLG1"
  std::string mal;           // polymer properties
  std::string prc;           // process conditions
  std::string cpu;           // compute data
  std::string default_cpu;   // install + "Standard/File.CPU"
  std::string bc1;           // boundary conditions ([Warp_FixBC])
  std::string pg1;           // part geometry
  std::string rs1;           // residual stresses (filling-and-packing program)
  std::string ct1;           // part temperature profile (cooling program)
  std::string pt1;           // post-filling part temperatures (filling-and-packing program)
  std::string wr1;           // warpage results
  std::string tm1;           // deleted after the computation
  std::string string_file;   // install + "Standard/String.STD"
  std::string unit_file;     // install + "Standard/Unit.STD"
  std::string job_path;      // the job stem, printed in the report head and the results header
};
extern WarpFileNames gWarpFiles;

// Run-wide switches and the process and compute values the warpage program keeps.
struct WarpRun {
  int thread_count = 1;            // threads printed in the report (entry routine)
  int model_style = 0;             // kSurfaceStyle (part geometry pre-scan)
  int residual_stress_flag = 0;    // 1 from set-up on; 0 once the residual stresses are unusable
  // [Flpk_ProcessData] (process condition reader)
  double melt_temperature1 = 0.0;  // K, value line 2
  int fibre_switch = 0;            // value line 11, truncated
  int fibre_content_kind = 0;      // value line 12: 1 by weight, otherwise by volume
  double fibre_weight_fraction = 0.0;   // value line 13 / 100 by weight with the switch on, else 0
  double fibre_volume_fraction = 0.0;   // value line 13 / 100 by volume with the switch on, else 0
  int second_material_switch = 0;  // value line 14, truncated: 1 selects two materials
  double melt_temperature2 = 0.0;  // K, value line 15
  double reference_temperature = 0.0;   // K, [Warp_ProcessData]: the warpage reference temperature
  // [Warp_ComputeData] (compute data reader), [Warp_FixBC] (boundary condition reader)
  int direct_solver = 0;           // 1: item 2 was 2 (direct sparse solver), else the multigrid kit
  std::array<int, 4> boundary_node{};   // items 5, 6, 7 or [Warp_FixBC] (slots 1-3), input numbering
  int multigrid_limit = 0;         // item 10; 3000 after an inconsistent string id
  // A part temperature profile that was read and did not match the part (stress and temperature
  // inputs): the warning, repeated after the summary; empty otherwise.
  std::string profile_warning;
};
extern WarpRun gWarpRun;

// A polymer property line as the warpage program keeps it: the count and values 1..count.
struct PolymerRow {
  int count = 0;
  std::array<double, kPolymerRowValues + 1> v{};
};

// The polymer property lines of materials 1 and 2 (polymer property reader), slots 1 and 2.
struct WarpPolymer {
  std::array<PolymerRow, kWarpMaterials + 1> pvt;         // line 12: density law and coefficients
  std::array<PolymerRow, kWarpMaterials + 1> expansion;   // line 14, 1/K, ascending
  std::array<PolymerRow, kWarpMaterials + 1> modulus;     // line 15, dyn/cm2, descending
  std::array<PolymerRow, kWarpMaterials + 1> poisson;     // line 16, ascending
  std::array<PolymerRow, kWarpMaterials + 1> shear;       // line 27, dyn/cm2 (derived when absent)
  FibreProperties fibre;   // line 20 values 2-6 (-1 when not given); defaults put in by the matrices
};
extern WarpPolymer gWarpPolymer;

// Materials of the solid model (material matrices): stiffness in the material's own axes (order
// 11, 22, 33, 12, 13, 23, engineering shear), expansion along and across axis 1.
struct WarpMaterial {
  std::array<Matrix6, kWarpMaterials + 1> stiffness{};   // dyn/cm2
  std::array<double, kWarpMaterials + 1> alpha11{};      // 1/K
  std::array<double, kWarpMaterials + 1> alpha22{};      // 1/K
  double fibre_volume_fraction = 0.0;   // phi the matrices used (both materials)
  double density = 0.0;                 // g/cm3: the value vMaterialLaw last set
};
extern WarpMaterial gWarpMaterial;

// The solid model: counts, element table and inputs, node table and maps, DOF arrays.
struct WarpModel {
  // Counts. E and N are the part geometry header's; the rest come with the stages named.
  int element_count = 0;        // E, then T (part triangles) from the exchanged-file reader on
  int file_element_count = 0;   // E as read (triangles and runners)
  int node_count = 0;           // N; N + b after the node layers
  int input_node_count = 0;     // N as read: the row count of the warpage results file
  double thickness_factor = 0.0;
  double coordinate_factor = 0.0;
  int runner_count = 0;         // elements whose third node is 0 (part geometry reader)
  int connector_count = 0;      // two-node elements of code -1, no part temperature profile line
                                // (part geometry reader)
  int thickness_correction = 0; // report line only (part geometry reader)
  int triangle_count = 0;       // T (exchanged-file reader)
  int bottom_node_count = 0;    // b, distinct nodes of the triangles (node layers)
  int layered_node_count = 0;   // 2b (node layers)
  int dof_count = 0;            // 6b (DOF codes)
  int equation_count = 0;       // free DOFs, 6b - 6 (boundary frame)
  double largest_extent = 0.0;  // cm (exchanged-file reader)

  // Element table, 2E + 2 slots: six node numbers (1-3 bottom, 4-6 top; a runner has node 3 = 0)
  // and the thickness (cm, x thickness factor). Compact numbering from the exchanged-file reader on.
  std::array<std::vector<int>, 7> node;
  std::vector<double> thickness;
  // Every element's three node numbers at its own element number (exchanged-file reader).
  std::array<std::vector<int>, 4> file_node;
  // Area (cm2) and unit normal of every part triangle, by element number before the renumbering.
  std::vector<double> area;
  std::array<std::vector<double>, 3> normal;
  // Element inputs (exchanged-file reader), compact numbering.
  std::vector<double> stress1, stress2;     // dyn/cm2, residual stresses along e1 and e2
  std::vector<double> indicator;            // material indicator: skin fraction (above 0.5: material 1)
  std::vector<double> orientation;          // share of the orientation along e1 (1 = aligned)
  std::array<std::vector<double>, 3> e1, e2, en;   // orientation frame (x, y, z components)
  std::vector<double> bottom_temperature;   // K, bottom face
  std::vector<double> top_temperature;      // K, top face

  // Node table, 2N + 2 slots: coordinates (cm, x coordinate factor).
  std::vector<double> x, y, z;
  std::vector<int> layer_map;        // input node -> layered node (runner-only nodes negated)
  std::vector<int> layer_partner;    // bottom node <-> top node
  std::vector<int> node_code;        // 1 wedge node, -1 fixed or no wedge, -2, -3 boundary nodes 2, 3
  std::vector<int> node_dofs;        // DOFs of the node (3 for a wedge node)
  std::vector<int> first_dof;        // first DOF number of the node

  // DOF arrays, 6N + 6 slots.
  std::vector<int> constraint;       // 1: the DOF is fixed at zero displacement
  std::vector<double> solution, rhs;
  std::vector<double> displacement;  // cm, global axes: the final one, after the last pass
  std::vector<double> in_mould;      // cm, global axes: after the first of two passes, else 0

  // Nodal results, 2N + 2 slots.
  std::vector<double> nodal_volume;        // cm3
  std::vector<double> nodal_temperature;   // K, volume-weighted
  std::vector<double> sink_depth;          // cm, per bottom-layer node (results stage)
  double mean_determinant = 0.0;           // mean det J of the wedges (element volumes); 0: none
};
extern WarpModel gWarp;

// The 3-2-1 support: the boundary nodes (layered numbering) and the frame they span.
struct BoundaryFrame {
  std::array<int, 4> node{};                 // slots 1-3
  std::array<double, 3> e1{}, e2{}, n{};     // unit vectors
};
extern BoundaryFrame gBoundary;

// Sizes and zeroes the model arrays from the counts of the part geometry header.
void vAllocateWarpArrays();
int nWarpElementSlots();   // 2E + 2
int nWarpNodeSlots();      // 2N + 2
int nWarpDofSlots();       // 6N + 6

// Back to the state at program start, the runtime's with it (tests run several jobs in one process).
void vResetWarpRecords();
