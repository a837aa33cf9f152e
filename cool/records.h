// The mould cooling program's process-wide records: the job's file names, the process, compute and
// material values, and the combined model of part, cooling system and mould surface.
//
// The combined element list holds, in this order, the part triangles and runners (part geometry
// file order, connectors dropped), the cooling elements (channel geometry file order, neutral
// elements dropped) and the mould triangles; the combined node list the part nodes, the cooling
// nodes and the mould nodes. Both are 1-based (slot 0 unused). Model reals are single precision;
// sums, sizes and integrals are accumulated in double.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cool/integration.h"
#include "model/channelgeometry.h"
#include "model/units.h"

// File names: the job path followed directly by the extension; the three installation files
// are the install folder followed by their names.
struct CoolFiles {
  std::string job_path;      // printed as " File path : "
  std::string report;        // ".CD1", the message file
  std::string log;           // ".CLG1"
  std::string material;      // ".MAL", polymer property file
  std::string process;       // ".PRC", process condition file
  std::string compute;       // ".CPU", compute data file
  std::string history;       // ".CX1", mould temperature history
  std::string part;          // ".PG1", part geometry file
  std::string channel;       // ".CG1", channel geometry file
  std::string mould;         // ".MG1", mould geometry file
  std::string results;       // ".CR1", cooling results file
  std::string wall;          // ".WL1", wall temperature profile
  std::string profile;       // ".CT1", part temperature profile
  std::string pipe_results;  // ".PI1", pipe results file (the channel network program's .PI3)
  std::string string_file;   // install folder + "Standard/String.STD"
  std::string unit_file;     // install folder + "Standard/Unit.STD"
  std::string default_compute;   // install folder + "Standard/File.CPU"
};
extern CoolFiles gCoolFiles;

// Cooling-time control modes of [Cool_ProcessData].
constexpr int kEjectTemperatureControl = 1;   // the cooling time is computed
constexpr int kCoolingTimeControl = 2;        // the given cooling time is used
constexpr double kStartingCoolingTime = 1.0;  // s, the first cooling time under eject control

// [Cool_ProcessData]: temperatures in degC as read, in K after vPrepareCoolData.
struct CoolProcess {
  double melt_temperature = 0.0;
  double coolant_temperature = 0.0;   // inlet; after the coolant input the lowest element value
  double ambient_temperature = 0.0;
  double first_cooling_term = 0.0;    // s
  double coolant_flow_rate = 0.0;     // cm^3/s
  int control_mode = 0;
  double eject_temperature = 0.0;
  double second_cooling_term = 0.0;   // s
  double cooling_time = 0.0;          // s: the two terms, or kStartingCoolingTime under eject control
  bool kelvin = false;                // the temperatures have been converted
};
extern CoolProcess gCoolProcess;

// [Cool_ComputeData].
constexpr int kMinThicknessPoints = 3;    // points across the part thickness
constexpr int kMaxThicknessPoints = 21;
constexpr int kSolverIterative = 1;       // mould-solver choice: the iterative solver; else Gauss-Seidel
struct CoolCompute {
  int thickness_points = 0;
  double outer_relaxation = 0.0;
  int outer_iterations = 0;
  double outer_tolerance = 0.0;
  double solver_relaxation = 0.0;
  int solver_iterations = 0;
  double solver_tolerance = 0.0;
  int line_points = 0;        // quadrature points on line elements: 4 or 6
  int triangle_points = 0;    // quadrature points on triangles: 4 or 13
  int solver_choice = 0;
  int solved_unknown_mode = 0;   // of the Gauss-Seidel mould solver, set by the check stage
};
extern CoolCompute gCoolCompute;

// Material values in the internal CGS units.
struct CoolMaterial {
  double melt_specific_heat = 0.0;    // erg/(g K), first coefficient of [First_Kind] line 9
  double melt_conductivity = 0.0;     // erg/(s cm K), first coefficient of line 10
  double melt_density = 0.0;          // g/cm^3, pvT density at 1 MPa and the melt temperature
  double mould_specific_heat = 0.0;   // [Mold_Material]
  double mould_conductivity = 0.0;
  double mould_density = 0.0;
  double coolant_specific_heat = 0.0; // [Cool_Material]: the defaults of every cooling element
  double coolant_conductivity = 0.0;
  double coolant_density = 0.0;
  double coolant_viscosity = 0.0;     // poise
};
extern CoolMaterial gCoolMaterial;

// Element kinds of the combined list.
constexpr int kMouldTriangle = 0;
constexpr int kPartTriangle = 1;
constexpr int kRunner = 2;
constexpr int kCoolingElement = 20;

// Element codes: those of the part geometry file in model/units.h, those of the channel geometry
// file (channel, baffle, bubbler, neutral: counted, dropped) in model/channelgeometry.h.

constexpr int kMaxCoolingElements = 20000;   // D5007 at or above this

// Face kinds of a mould unknown.
constexpr int kFaceOne = 2;
constexpr int kFaceTwo = 1;
constexpr int kNoFace = 0;

struct CoolModel {
  // Header counts (connectors and neutral elements included).
  int part_elements = 0, part_nodes = 0;
  int cooling_elements = 0, cooling_nodes = 0;
  int mould_elements = 0, mould_nodes = 0;
  // Sizing counts.
  int element_bound = 0, node_bound = 0, unknown_bound = 0, result_node_bound = 0;
  // Rebuilt by the loading passes: elements kept and nodes appended so far.
  int element_total = 0, node_total = 0;
  int part_kept = 0;       // part triangles and runners (the first elements of the list)
  int cooling_kept = 0;    // cooling elements (the next ones); the channel index runs 1..cooling_kept
  // Statistics.
  int triangles = 0, runners = 0, hot_runners = 0, connectors = 0;
  int channels = 0, baffles = 0, bubblers = 0, neutrals = 0;

  int input_error = 0;   // a flag: the input (or the check) stage ends the run

  // Coordinate sums of part and cooling nodes, and what vModelCentreAndRadius makes of them.
  double sum_x = 0.0, sum_y = 0.0, sum_z = 0.0;
  double centre_x = 0.0, centre_y = 0.0, centre_z = 0.0;
  double radius = 0.0;   // 8 x the largest node distance from the centre (cm)
  double part_extent = 0.0;   // largest coordinate range of the part nodes (cm)

  // Per element, element_bound + 1 slots.
  std::vector<int> node1, node2, node3;   // node3 = 0: a line element
  std::vector<int> kind;
  std::vector<float> thickness;      // triangle: thickness; line: radius (cm); mould: 0
  std::vector<int> file_number;      // part: file position; cooling: part header elements + position
  std::vector<float> temperature;    // K
  std::vector<float> h1, h2;         // heat transfer coefficients, erg/(s cm^2 K)
  std::vector<int> unknown1, unknown2;
  std::vector<double> size;          // triangle area (cm^2) or line length (cm), vElementSizes
  std::vector<float> dir_x, dir_y, dir_z;   // triangle unit normal or line unit axis

  // Per node, node_bound + 1 slots (cm).
  std::vector<float> x, y, z;

  // Per mould unknown, unknown_bound + 1 slots.
  int unknowns = 0;        // numbered by vNumberUnknowns
  int polymer_unknowns = 0;
  std::vector<int> face_kind;
  std::vector<float> wall_temperature;     // K: the relaxed mould-surface temperature (first values at the check stage)
  std::vector<float> solver_temperature;   // K: the last mould solve's result (vSolveMold...)

  // Per channel index, cooling_elements + 1 slots.
  std::vector<float> flow;            // cm^3/s
  std::vector<float> specific_heat, conductivity, density, viscosity;
  std::vector<float> bore_radius;     // cm, as the channel geometry file gives it

  // Connector node pairs in file order.
  std::vector<std::pair<int, int>> connector;

  // Coolant circuits of [Pipes_ProcessData], per circuit number (circuits + 1 slots).
  int circuits = 0;
  std::vector<int> inlet_node;          // number in the combined node list
  std::vector<float> inlet_temperature; // K
};
extern CoolModel gCool;

// The index of cooling element `channel` (1..cooling_kept) in the combined list, and back.
inline int iCoolingElement(int channel) { return gCool.part_kept + channel; }
inline int iChannelIndex(int element) { return element - gCool.part_kept; }
// The position of a cooling element in the channel geometry file's element list.
inline int iChannelFilePosition(int element) { return gCool.file_number[static_cast<size_t>(element)] - gCool.part_elements; }

// The state of the mould/melt analysis: what the part cooling, the outer iteration and the results
// stage compute and hand on between iterations. Sized by vAllocateCoolState after the check stage.
struct CoolAnalysisState {
  int iteration = 0;       // outer iteration, from 1
  int converged = 0;       // 1 once the wall temperatures have settled
  double largest_change = 0.0;   // the largest relative wall temperature change of the iteration
  // Output points of the mould temperature history (of the element processed last), for the next
  // writing's time axis; 0 before the first writing.
  int history_points = 0;

  // Per element, element_bound + 1 slots.
  std::vector<float> cooling_time;        // s, part triangles (eject-temperature control)
  std::vector<float> part_temperature1;   // K: half-thickness mean next to face 1 (runner: radial mean)
  std::vector<float> part_temperature2;   // K: next to face 2
  std::vector<float> saved_radius;        // cm, runners and cooling elements during the mould solve
  std::vector<float> saved_h1;            // their coefficient h1 during the mould solve

  // Per mould unknown, unknown_bound + 1 slots.
  std::vector<float> heat_flux;           // erg/(s cm^2), positive where heat leaves the mould

  // Per result node (part nodes, then cooling nodes; part_nodes + cooling_nodes + 1 slots).
  std::vector<float> node_wall_temperature;   // degC, the mean of the two face temperatures (23007)

  double heat_rate = 0.0;   // erg/s removed by the cooling elements in the last results stage
};
extern CoolAnalysisState gCoolState;

// Sizes the analysis state for the model loaded by the input stage (everything zero).
void vAllocateCoolState();

// The mould's boundary-element system over the unknowns 1..unknowns: built by
// vGeometricIntegration, its right-hand side refreshed by vUpdateRightHandSide, read by the mould
// solvers (integration.h, mouldsolvers.h).
extern MouldSystem gMouldSystem;

struct CoolMouldSolve {
  int threads = 1;               // threads of the integration and the refresh: the settled "-cpu" count
  MouldSolveResult last;         // the outcome of the last mould solve
};
extern CoolMouldSolve gMouldSolve;
