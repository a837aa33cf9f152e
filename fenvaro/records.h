// The filling program's process-wide records. One global instance each; every field's comment says
// its unit and the stage that sets it. Arrays are 1-based (slot 0 unused unless a comment says what
// it holds). The model arrays are sized once, from the counts of the part geometry header, with
// spare slots beyond them for the connector elements and the common inlet node that the set-up and
// the step control add (arrays.cpp); nothing is freed before the process ends.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/matrix6.h"
#include "model/processdata.h"
#include "model/units.h"

// Spare slots of the model arrays: element arrays hold E + 101 slots (0 to E + 100), node arrays
// N + 122 (0 to N + 121), the fibre element tables E + 102. A model with more than 100 injection
// gates (a film gate along a long edge) gets one spare element slot per gate instead
// (ModelCounts::element_spare).
constexpr int kElementSpare = 100;
constexpr int kNodeSpare = 121;
constexpr int kFiberElementSpare = 101;

constexpr int kFlowRateNodesMax = 100;   // nodes of the flow-rate history file
constexpr int kMinFullLayers = 4;        // full gapwise layers accepted by the compute data reader
constexpr int kMaxFullLayers = 31;

// Fill-state thresholds shared by the set-up and the fill steps.
constexpr double kFillThreshold = 0.5;   // a front node above this fill fraction counts as filled
constexpr double kInflowFloor = 1e-5;    // cm3/s: less inflow gives the no-inflow step candidate

// One name per file kind, built once by the entry routine from the job stem and the install folder.
struct FileNameTable {
  std::string report;          // job + ".KD1"
  std::string log;             // job + ".KLG1"
  std::string job_path;        // job stem, printed as " File path : " in report and results heads
  std::string summary;         // job stem alone: summary and design-advice file
  std::string pg1;             // part geometry (read by the input stage, rewritten after overlap correction)
  std::string bc1;             // boundary conditions
  std::string qx1;             // flow-rate history
  std::string cpu;             // compute data
  std::string prc;             // process conditions
  std::string mal;             // polymer properties
  std::string wl1;             // mould wall temperatures from the cooling program
  std::string ft1;             // end-of-filling part temperatures
  std::string pt1;             // end-of-packing part temperatures
  std::string fs1;             // post-filling state
  std::string rs1;             // residual stresses
  std::string fr1;             // filling results
  std::string pr1;             // packing results
  std::string gx1;             // global XY data
  std::string px1;             // nodal XY data
  std::string dp1;             // nodal XY work file, deleted at the end of the run
  std::string ffb1;            // binary frame file
  std::string fft1;            // deleted at the end of the run
  std::string ffb1t;           // deleted at the end of the run
  std::string wdl1;            // deleted at the start of the run
  std::string atp1;            // deleted at the start of the run
  std::string ff1;             // named, never opened
  std::string rst1;            // named, never opened
  std::string string_file;     // install + "Standard/String.STD"
  std::string unit_file;       // install + "Standard/Unit.STD"
  std::string default_cpu;     // install + "Standard/File.CPU"
  std::string default_prc;     // install + "Standard/File.PRC" (named, never opened)
  std::string default_mal;     // install + "Standard/File.MAL" (named, never opened)
  std::string weld_folder;     // install + "Software/R-Oridu": the weld-line program's folder
};
extern FileNameTable gFiles;

constexpr int kThermoplastic = 1;   // material kinds
constexpr int kThermoset = 2;
constexpr int kSurfaceModel = 1;    // model style of the filling program

// Run-wide switches and modes.
struct RunSwitches {
  bool pack_only = false;      // "-p" on the command line (set by the entry routine)
  int thread_count = 1;        // threads of the parallel element loops (settled in the report head)
  double start_clock_ms = 0.0; // steady clock at the start of the run, ms (entry routine)
  int input_errors = 0;        // input error count: readers and checks raise it, the stages test it
  int model_style = 0;         // kSurfaceModel (set by the input stage)
  int quick_fill_switch = 0;   // compute data value 1 (0 for a thermoset)
  int quick_fill_mode = 0;     // 1: QuickFill run (input stage, thermoplastic with the switch on)
  int material_kind = 0;       // kThermoplastic or kThermoset (polymer property reader)
  int post_filling_flag = 0;   // process value 31010: packing state and residual stress
  int fibre_switch = 0;        // process value 31011 (0 for a thermoset)
  int coinjection_switch = 0;  // process value 31014: second material (0 for a thermoset)
};
extern RunSwitches gSwitches;

// Numerical settings of [Flpk_ComputeData] (compute data reader), in read order. Integers are the
// value read, truncated toward zero.
struct ComputeParameters {
  int solve_switch = 0;                 // 2: above 0 the pressure solve calls the multigrid kit
  double relative_tolerance = 0.0;      // 3: convergence of the pressure iteration (at most 0.01)
  double cure_temperature_tolerance = 0.0;  // 4: degC, thermoset iteration (0.1 for a thermoset)
  double relaxation_factor = 0.0;       // 5: pressure iteration (above 1e-20, at most 2; 0.8 QuickFill)
  double cure_relaxation_factor = 0.0;  // 6: thermoset iteration (0.8 for a thermoset)
  int max_iterations = 0;               // 7: pressure and thermoset iterations (at least 1)
  int full_layers = 0;                  // 8: full gapwise layers d (4 to 31)
  double short_shot_fraction = 0.0;     // 9: short-shot flow-rate fraction (0 to 1)
  std::array<double, 13> unused{};      // 10-21: read and echoed (slots 1-12)
  int xy_sampling_factor = 0;           // 22: nodal XY sampling factor (at least 1)
  double flow_index_cap = 0.0;          // cap of the flow index in the pressure iteration
  double quick_fill_exponent = 0.0;     // power-law exponent of material 1 at 473 K (QuickFill)
};
extern ComputeParameters gCompute;

extern ProcessParameters gProcess;

// Counts and factors of the model (part geometry reader, compute data reader, model set-up).
struct ModelCounts {
  int element_count = 0;         // E of the part geometry header
  int node_count = 0;            // N of the header
  double thickness_factor = 0.0;
  double coordinate_factor = 0.0;
  int working_element_count = 0; // bound of the solvers' element loops (grows by connectors)
  int working_node_count = 0;    // bound of the solvers' node loops (grows by the common inlet)
  int output_element_count = 0;  // element and node counts the step output works with (set-up)
  int output_node_count = 0;
  int runner_count = 0;          // two-node elements of the part geometry file
  int layer_count = 0;           // gapwise layers per node: full layers / 2 + 1 (3 to 16)
  int half_thickness_mark = 0;   // 1: the layers span the half thickness
  int thickness_correction = 0;  // 1 when every element line holds a usable divisor
  int injection_gate_count = 0;  // [Gate_Info] gates with flag above 1
  int element_spare = kElementSpare;   // spare element slots: 100, or one per injection gate line of
                                       // [Gate_Info] where there are more (its common-inlet
                                       // connectors); set before the arrays are sized
  int plain_gate_count = 0;      // [Gate_Info] gates with flag 1
  std::array<double, 4> coordinate_sum{};   // x, y, z sums of the nodes (slots 1-3): mean position
  int flow_rate_node_count = 0;  // [Gate_Flow_Rate_Info]
  std::array<int, kFlowRateNodesMax + 1> flow_rate_nodes{};   // slots 1..count
  std::array<double, 4> clamp_direction{};   // [ClampForce_Info] machine direction (slots 1-3)
  std::vector<int> clamp_excluded;           // elements left out of the clamping force (1..count)
  // Run-wide values of the pre-processing (checks and model set-up).
  double mean_edge_length = 0.0;     // cm, mean of the triangles' mean edge lengths (aspect-ratio count)
  double mean_triangle_area = 0.0;   // cm2, over the working triangles (set-up)
  double largest_extent = 0.0;       // cm, largest of the x, y, z ranges of the nodes (set-up)
  double runner_volume = 0.0;        // cm3, two-node elements (set-up; the total is in TimeStepState)
  int min_node_neighbours = 0;       // smallest and largest node -> node count (node -> node lists)
  int max_node_neighbours = 0;
  int matrix_nonzero_estimate = 0;   // sum of the node -> node counts + 10: the pressure matrix
  double gate_wall_temperature = 0.0;  // K, mean wall temperature of the elements at the gates
};
extern ModelCounts gCounts;

// Per-element (E + 101 slots) and per-node (N + 122 slots) arrays of the mesh.
struct MeshArrays {
  std::vector<int> node1, node2, node3;    // element nodes (node3 0 for a two-node element)
  std::vector<int> code;                   // 1 triangle, 2 cold / 3 hot runner, -1 connector
  std::vector<int> working_code;           // the copy of the codes the solvers use (set-up)
  std::vector<double> thickness;           // cm, thickness (diameter) x thickness factor
  std::vector<double> corrected_thickness; // cm, thickness x factor with a divisor, else 0
  std::vector<double> inverse_divisor;     // 1/c of the element line (1 without a divisor)
  std::vector<float> wall_temperature1;    // K, face 1 (runners: part geometry file; others: .WL1)
  std::vector<float> wall_temperature2;    // K, face 2
  std::vector<double> area;                // cm2 (triangles) or cm (length of two-node elements)
  std::vector<double> normal_x, normal_y, normal_z;   // unit normal of a triangle
  std::vector<double> w11, w22, w33, w12, w23, w13;   // flow-weight entries (set-up)
  std::vector<int> active_elements;        // active-element list (fill steps; slot 0 the count)
  std::vector<double> x, y, z;             // cm, node coordinates x coordinate factor
  std::vector<int> gate_flag;              // working gate flag (node code, then [Gate_Info])
  std::vector<double> runner_wall_celsius; // degC, the element line's runner wall temperature as read
  std::vector<double> divisor;             // the element line's thickness divisor c (0: none)
  std::vector<int> gate_flag_read;         // copy of the gate flags after [Gate_Info]
  std::vector<int> valve_flag;             // [Gate_Info] flag kept for valve and plain gates
  std::vector<int> window_open1, window_close1;   // percent of the filled volume, truncated
  std::vector<int> window_open2, window_close2;   // second window (co-injection)
  std::vector<int> gate_number;            // gate numbering of the pre-processing
  std::vector<int> gate_element_count;     // elements that hold a gate node (set-up)
  std::vector<int> junction_mark;          // runner/triangle junction or valve inlet (set-up)
  std::vector<int> end_mark;               // free end of a runner (set-up)
  // Topology lists of the set-up, one list per node or element, indexed [node][slot] or
  // [element][slot]: node -> elements (slot 0 the count c, slots 1..c the elements), triangle ->
  // edge neighbours (slot 0 the count, then the neighbours of edge 1, 2, 3 in turn), node -> nodes
  // (slot 0 the count c with the node itself, slot 1 the node, slots 2..c its neighbours, slot
  // c + 1 how many of the c came from triangles).
  std::vector<std::vector<int>> node_elements;
  std::vector<std::vector<int>> element_neighbours;
  std::vector<std::vector<int>> node_nodes;
  std::array<std::vector<int>, 4> edge_neighbour_count;   // [1..3][element]: neighbours per edge
  std::array<std::vector<float>, 4> face_length;          // [1..3][element]: QuickFill, cm per corner
  // Flow conductance of the pressure solve (conductance.cpp, pressure.cpp): per element, and the
  // value a valve element was given by its gate window.
  std::vector<double> conductance;
  std::vector<double> valve_conductance;
};
extern MeshArrays gMesh;

// Per-node flow state of the fill steps and the pressure solve (N + 122 slots).
struct NodeFlowState {
  std::vector<int> fill_state;             // -1 not reached (initial), 1 front, 2 filled, 100 reached
  std::vector<int> unknown_number;         // node -> pressure unknown
  std::vector<int> newly_filled;           // 1 for the nodes that filled in this step
  std::vector<double> pressure;            // dyn/cm2
  std::vector<double> previous_pressure;   // dyn/cm2, the previous step's
  std::vector<double> control_volume;      // cm3
  std::vector<double> active_volume;       // cm3 of the active elements around the node
  std::vector<double> fill_fraction;
  std::vector<float> fill_time;            // s
  std::vector<double> inflow_rate;         // cm3/s, rebuilt every step
  std::vector<double> solution;            // multigrid solution and right-hand side
  std::vector<double> rhs;
  std::vector<float> temperature;          // K, node temperature (allocated at the mould temperature, set-up: the melt)
  std::vector<double> volume_weight;       // nodal volume and surface weights (set-up)
  std::vector<double> surface_weight;
  std::vector<double> switch_over_pressure;   // dyn/cm2, each node's pressure at the switch-over
  int unknown_count = 0;                   // nnu: pressure unknowns of the step (filled nodes)
  int entry_count = 0;                     // nna: stored entries of the pressure matrix
};
extern NodeFlowState gFlow;

// Per-layer tables: index [layer][node or element], one array per layer slot 0 to L.
struct LayerFields {
  // Eight per-node tables per layer slot.
  std::vector<std::vector<float>> layerTemperature;          // K
  std::vector<std::vector<float>> layerTemperaturePrevious;  // K, copy at the start of a solve
  std::vector<std::vector<float>> layerTemperatureStepStart; // K, old time level
  std::vector<std::vector<float>> layerSecondFraction;       // co-injection: accepted value 0..1
  std::vector<std::vector<float>> layerSecondFractionNew;    // value of the latest pass
  std::vector<std::vector<float>> layerSecondFractionOld;    // value at the start of the step
  std::vector<std::vector<float>> layerFrozen;               // frozen-layer values
  std::vector<std::vector<float>> layerHeatFlux;             // heat-flux values
  std::vector<std::vector<float>> elementLayerVelocity;      // per element: flow speed of a layer
  // Thermoset (material kind 2), layers 1 to L.
  std::vector<std::vector<float>> layerCure;                 // accepted degree of cure 0..1
  std::vector<std::vector<float>> layerCureNew;              // value of the latest pass
  std::vector<std::vector<float>> layerCureStepStart;        // value at the start of the step
  // Fibre switch 1: nine per-element tables per layer slot (E + 102 slots): orientation
  // components and their work values.
  std::array<std::vector<std::vector<float>>, 9> fibre_orientation;
  // Post-filling flag 1: three per-node integer tables and two per-element tables per layer slot.
  std::array<std::vector<std::vector<int>>, 3> packing_node_state;
  std::vector<std::vector<float>> layerStress1;              // dyn/cm2, along the fibre direction
  std::vector<std::vector<float>> layerStress2;              // dyn/cm2, across it
};
extern LayerFields gLayers;

// The per-step global series of the step output, one entry per step counter value (1-based), all
// single precision as the global XY data file takes them. The storage grows with the run (a run may
// take more steps than the model has nodes); `recorded` is the highest entry set, so that a writer
// never writes an entry that was not recorded.
struct StepSeries {
  std::vector<float> time;            // s
  std::vector<float> max_pressure;    // MPa
  std::vector<float> flow_rate;       // cm3/s
  std::vector<float> force_x;         // tonne
  std::vector<float> force_y;
  std::vector<float> force_z;
  std::vector<float> force_machine;
  int recorded = 0;
};

// Node and element results of the solvers and the result writers.
struct ResultFields {
  std::vector<float> nodeShearStress, nodeShearRate, nodeFrozenFraction;
  std::vector<float> nodeBulkTemperature, nodeCentreTemperature, nodeMeanTemperature;
  std::vector<float> nodeMeanDensity, nodeMeanVelocity, nodeTemperatureWeight;
  std::vector<float> nodeSkinFraction;     // co-injection skin share; thermoset: gap-mean cure
  std::vector<int> nodePassDone, nodeSourceFlag;
  std::vector<float> node_weight;          // per-node weight, initially 1.0
  std::vector<double> elementPressureGradient;
  std::vector<float> elementMeanEdge;
  std::vector<float> elementStress1, elementStress2;
  std::vector<float> element_factor;       // per-element factor of E + 102 slots, initially 1.0
  std::vector<double> quick_fill_flow_sum;   // QuickFill switch 1: element flow sum
  std::vector<double> quick_fill_shear_rate; // QuickFill switch 1: representative wall shear rate
  // Fibre switch 1.
  std::vector<int> fibre_node_mark;        // N + 121 slots
  std::array<std::vector<int>, 4> fibre_element_marks;   // E + 102 slots each
  std::vector<float> fibre_element_value;  // E + 102 slots
  // Post-filling flag 1.
  std::array<std::vector<int>, 2> packing_element_marks;
  // Filling results of the nodes (N + 122 slots).
  std::vector<float> nodeFrontTemperature;       // K, melt temperature when the front reached the node
  std::vector<float> nodeCoolingTime;            // s, cooling-time estimate
  std::vector<int> nodeAirTrapMark;              // -2: an air trap (filling results writer)
  // Step output (output.cpp).
  StepSeries series;                          // per-step global series
  int nodal_xy_records = 0;                   // r: time records of the nodal XY data file (xydata.cpp)
  std::vector<float> nodeCoolingEndTemperature;   // K; between the tenths of filling the bulk temperature
  // Holding snapshot, taken at every step while the packing time is below the holding time (read
  // by the packing results and the post-filling state file).
  std::vector<float> holdShearStress, holdShearRate;                  // per node
  std::vector<float> holdCentreTemperature, holdBulkTemperature, holdMeanTemperature;   // K, per node
  std::vector<double> holdSolution;           // dyn/cm2, solver vector by unknown number
  // QuickFill snapshot at 98 % of the volume: pressures by unknown, the node -> unknown map and
  // the highest pressure of that step.
  std::vector<double> quickFillPressure;
  std::vector<int> quickFillUnknown;
  double quick_fill_max_pressure = 0.0;       // dyn/cm2
  std::vector<double> fillEndPressure;        // dyn/cm2 by node: the pressures at the end of filling
};
extern ResultFields gResults;

// Slots of the step output's stage switches (TimeStepState::stage_flags).
constexpr int kStageSwitchOverMark = 1;     // the switch-over has been marked
constexpr int kStageCavityFull = 2;         // the cavity counts as full
constexpr int kStageFillEnd = 3;            // the switch from filling has been made
constexpr int kStageFrameCounter = 4;       // frames written
constexpr int kStageQuickFillSnapshot = 5;  // QuickFill: the 98 % snapshot has been taken

// Time-stepping state (the fields the entry routine clears; the step control owns the rest).
struct TimeStepState {
  int stop_flag = 0;           // 1 ends the time loop after the next step control
  int step = 0;                // step counter: completed steps (raised by the step output)
  int step_counters[3] = {};   // further step counters of the time stepping
  int open_gate_count = 0;     // gates among which the flow rate is shared (part geometry reader,
                               // then the step control at every step)

  // Step control (timestep.cpp); the set-up gives the starting values.
  double time = 0.0;                  // s
  double step_clock = 0.0;            // s, a second running time advanced by the same increments
  double step_start_time = 0.0;       // s, step clock at the start of the pass (1e20 before the first)
  double previous_dt = 0.0;           // s, length of the last completed pass
  double dt = 0.0;                    // s, time-step length (fill step, or the packing steps)
  int control_mode = 0;               // kFlowRateControl or kPressureControl
  double flow_rate = 0.0;             // Q, cm3/s (prescribed, or the gate flow of pressure control)
  double initial_flow_rate = 0.0;     // Q0, cm3/s: Q of the first filling step (short-shot reference)
  double inlet_pressure = 0.0;        // dyn/cm2, prescribed gate pressure of pressure control
  double switch_over_pressure = 0.0;  // dyn/cm2, highest nodal pressure of the last filling step
  double max_pressure = 0.0;          // dyn/cm2, highest nodal pressure of the last step (step output)
  double total_volume = 0.0;          // cm3, volume of the model (set-up)
  double filled_volume = 0.0;         // cm3
  double filled_fraction = 0.0;       // filled / total volume
  double filled_volume_sum = 0.0;     // cm3, sum of f V over the nodes in the last fill step
  int unfilled_count = 0;             // nodes not yet filled
  int filling_step = 0;               // steps completed while nodes were unfilled (step output)
  int packing_step = 0;               // steps completed with the cavity full (step output)
  double packing_time = 0.0;          // s since the switch-over (step control)
  int quick_fill_hold = 0;            // 1: QuickFill holds the pressure of its 99.5 % step (step output)
  double held_pressure = 0.0;         // dyn/cm2, that pressure
  int second_material_flag = 0;       // raised to 1 at every pass (core-fraction update reads it)
  int next_tenth_count = 0;          // unfilled count of the next tenth of the fill (step output)
  int next_xy_node_count = 0;        // unfilled count of the next nodal XY sample
  double next_packing_xy_time = 0.0; // s, next packing XY sample
  std::array<int, 8> stage_flags{};  // stage switches of the step output (slots 1.., kStage...)
  int gate_count = 0;                // nodes with a working gate flag above 1 (set-up)
  int fill_order_counter = 0;        // order in which nodes fill (fill steps); 0 at the time loop

  // Pressure solve of the step (pressure.cpp).
  int iterations = 0;                 // fixed-point iterations of the step
  double pressure_error = 0.0;        // ErP, largest relative pressure change of the last iteration
  double flow_rate_error = 0.0;       // ErQ, relative flow-rate (or mass-flow) error
  double mass_flow_rate = 0.0;        // g/s
  double previous_mass_flow_rate = 0.0;   // g/s
  double front_inflow = 0.0;          // cm3/s, total inflow into the front nodes
  int converged = 0;                  // 1 when the fixed-point iteration met the tolerance
  int failed_solves = 0;              // linear solves of the run that gave no usable solution
  int unconverged_steps = 0;          // steps in a row whose iteration ended at its limit with ErP
                                      // above 100 times the tolerance (pressure solve)
  int inner_passes = 0;               // passes of the step's last inner iteration (fibre
                                      // orientation, core fraction or cure): the step line's letter
  // Thermoset cure solve (cure.cpp), stop mode 1 with the cavity full; read by the step output.
  int cureComplete = 0;               // 1: 99 % of the volume has reached the cure criterion
  int cure_stalled = 0;               // 1: no node short of the criterion cured further this step
};
extern TimeStepState gStep;

// Stiffness (6 x 6, material axes, order 11, 22, 33, 12, 13, 23, tensor shear strain) and thermal
// expansion of the two materials for the packing stresses (model set-up).
struct MaterialStiffness {
  std::array<Matrix6, 3> stiffness{};   // [1], [2]; dyn/cm2
  std::array<double, 3> alpha_l{};      // 1/K along the fibres
  std::array<double, 3> alpha_t{};      // 1/K across them
};
extern MaterialStiffness gStiffness;

// Every record above and the material records back to their starting values, and with them the
// stages' file-scope state (last solve outcome, gate-row elements, layer column, principal
// direction, crossing warning) and the runtime's (message files, labelled-value reader, report
// code page): the state of a fresh process, so that two runs in one process (tests) start alike.
void vResetRecords();
