// Builds small channel networks straight into gPipe, as the input stage would leave them, and gives
// the closed forms the solve is checked against (textbook Darcy-Weisbach with the smooth-pipe law).
#pragma once

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "pipe/input.h"
#include "pipe/records.h"
#include "runtime/message.h"

namespace pipetest {

struct Node {
  double x, y, z;
};
struct Element {
  int a, b;
  double diameter;   // equivalent diameter (cm)
  int code = kChannelCode;
};
struct Circuit {
  int inlet, outlet, kind;
  double value;   // dyn/cm^2 or cm^3/s
};

inline Coolant Water() {
  Coolant c;
  c.temperature = 25.0f;
  c.heat_capacity = 4.18e7f;
  c.conductivity = 6.0e4f;
  c.density = 1.0f;
  c.viscosity = 0.0089f;
  return c;
}

// A network in gPipe with lengths computed and results zeroed; messages go to a report in `dir`.
inline void vSetNetwork(const harness::TempDir& dir, const std::vector<Node>& nodes,
                        const std::vector<Element>& elements, const std::vector<Circuit>& circuits,
                        const Coolant& coolant = Water()) {
  gMessageFiles.variant = MessageVariant::Pipe;
  gMessageFiles.report = (dir.path() / "job.PID3").string();
  PipeNetwork& n = gPipe;
  n = PipeNetwork{};
  n.elements = static_cast<int>(elements.size());
  n.nodes = static_cast<int>(nodes.size());
  n.circuits = static_cast<int>(circuits.size());
  vAllocatePipeArrays();
  for (size_t i = 0; i < nodes.size(); ++i) {
    n.x[i + 1] = static_cast<float>(nodes[i].x);
    n.y[i + 1] = static_cast<float>(nodes[i].y);
    n.z[i + 1] = static_cast<float>(nodes[i].z);
  }
  for (size_t i = 0; i < elements.size(); ++i) {
    n.node1[i + 1] = elements[i].a;
    n.node2[i + 1] = elements[i].b;
    n.diameter[i + 1] = static_cast<float>(elements[i].diameter);
    n.code[i + 1] = elements[i].code;
  }
  for (size_t i = 0; i < circuits.size(); ++i) {
    n.inlet[i + 1] = circuits[i].inlet;
    n.outlet[i + 1] = circuits[i].outlet;
    n.boundary_kind[i + 1] = circuits[i].kind;
    n.boundary_value[i + 1] = static_cast<float>(circuits[i].value);
    n.circuit_coolant[i + 1] = coolant;
  }
  vCheckChannelAspectRatio();
  vZeroPipeResults();
}

// Fanning factor of the Karman-Nikuradse law at Re, iterated to its fixed point.
inline double dFanning(double reynolds) {
  double f = 0.005;
  for (int i = 0; i < 200; ++i) {
    const double x = 4.0 * std::log10(reynolds * std::sqrt(f)) - 0.4;
    f = 1.0 / (x * x);
  }
  return f;
}

// Darcy factor of the Colebrook equation for a smooth pipe, iterated to its fixed point.
inline double dColebrookSmooth(double reynolds) {
  double f = 0.02;
  for (int i = 0; i < 200; ++i) {
    const double x = -2.0 * std::log10(2.51 / (reynolds * std::sqrt(f)));
    f = 1.0 / (x * x);
  }
  return f;
}

inline double dReynoldsOf(double flow, double diameter, const Coolant& c = Water()) {
  return 4.0 * c.density * flow / (std::numbers::pi * c.viscosity * diameter);
}

// Darcy-Weisbach: dp = f_D (L / D) rho v^2 / 2, with f_D = 4 x the Fanning factor.
inline double dDarcyWeisbachDrop(double flow, double diameter, double length, const Coolant& c = Water()) {
  const double velocity = 4.0 * flow / (std::numbers::pi * diameter * diameter);
  const double darcy = 4.0 * dFanning(dReynoldsOf(flow, diameter, c));
  return darcy * (length / diameter) * c.density * velocity * velocity / 2.0;
}

inline double dDrop(int element) {
  const PipeNetwork& n = gPipe;
  return std::fabs(n.pressure[static_cast<size_t>(n.node1[static_cast<size_t>(element)])] -
                   n.pressure[static_cast<size_t>(n.node2[static_cast<size_t>(element)])]);
}

}  // namespace pipetest
