// The channel network program's process-wide records: the job's file names and the network of
// channels, baffles and bubblers with its coolant circuits. Arrays are 1-based (slot 0 unused) and
// sized once by vAllocatePipeArrays from the counts of the input files; every real of the model is
// kept in single precision, while the solve accumulates its sums in double.
#pragma once

#include <string>
#include <vector>

#include "model/channelgeometry.h"

// File names: the job path followed directly by the extension.
struct PipeFiles {
  std::string job_path;   // printed as " File path : "
  std::string report;     // ".PID3", the message file (no log file in this program)
  std::string results;    // ".PI3", pipe results file (read by the cooling program as ".PI1")
  std::string geometry;   // ".CG3", channel geometry file
  std::string process;    // ".PRC", process condition file ([Pipes_ProcessData])
  std::string material;   // ".MAL", built and never opened
};
extern PipeFiles gPipeFiles;

// Coolant properties of a circuit, copied to every element the circuit's solve reaches.
struct Coolant {
  float temperature = 0.0f;     // degC (this program keeps the coolant temperature in Celsius)
  float heat_capacity = 0.0f;   // erg/(g K)
  float conductivity = 0.0f;    // erg/(s cm K)
  float density = 0.0f;         // g/cm^3
  float viscosity = 0.0f;       // poise
};

constexpr int kPipeMaxPasses = 50001;   // passes of a circuit's pressure iteration

struct PipeNetwork {
  // Counts (channel geometry header, [Pipes_ProcessData]) and the input error flag.
  int elements = 0;
  int nodes = 0;
  int circuits = 0;
  bool input_error = false;   // set by the input checks; the input stage then ends the run
  int unsolved_circuits = 0;  // circuits whose outlet the inlet does not reach (solve stage)
  int pass_limit = kPipeMaxPasses;   // passes of a circuit's pressure iteration at most (tests lower it)

  // Scales of the channel geometry header.
  float diameter_scale = 1.0f;
  float coordinate_scale = 1.0f;

  // Per element number, elements + 1 slots.
  std::vector<int> node1, node2, node3;
  std::vector<float> diameter;   // equivalent diameter D (cm): baffles and bubblers reduced
  std::vector<float> length;     // L (cm), set by vCheckChannelAspectRatio
  std::vector<float> flow;       // Q (cm^3/s), set by the solve
  std::vector<int> circuit;      // circuit number, 0 = none yet
  std::vector<Coolant> coolant;  // copied from the element's circuit by the solve

  // Per line position of the channel geometry file, elements + 1 slots.
  std::vector<int> code;

  // Per node number, nodes + 1 slots.
  std::vector<float> x, y, z;           // cm
  std::vector<int> mark;                // 1 when the current circuit's inlet reaches the node
  std::vector<float> pressure;          // p (dyn/cm^2)
  std::vector<float> previous_pressure; // p' (dyn/cm^2)

  // Node -> element lists (elements having the node as node 1 or node 2, ascending), built by
  // the solve: element_of[first_element[m] .. first_element[m + 1] - 1].
  std::vector<int> first_element, element_of;

  // Per circuit number, circuits + 1 slots.
  std::vector<int> inlet, outlet;
  std::vector<int> boundary_kind;
  std::vector<float> boundary_value;     // dyn/cm^2 (pressure boundary) or cm^3/s (flow rate)
  std::vector<Coolant> circuit_coolant;

  // Working values of the circuit being solved.
  int current = 0;            // circuit number
  int circuit_elements = 0;   // elements of the current circuit
  int circuit_nodes = 0;      // nodes of the current circuit
  double friction = 0.0;      // Fanning friction factor f, shared by the circuit's elements
};
extern PipeNetwork gPipe;
