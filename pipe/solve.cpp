// Network solve. For each coolant circuit: trace the part of the network its inlet reaches, iterate
// the nodal pressures with every element as a smooth pipe (Darcy-Weisbach with the Karman-Nikuradse
// friction factor), then give each baffle and bubbler the flow of its channel and its pressure rise.
// Each pass of the iteration takes every element's conductance at the previous pressures and solves
// the node balances of the whole circuit together (a direct solve): a node-by-node update that uses
// its neighbours' previous pressures needs tens of thousands of passes on a line of a hundred
// channels and stalls on parallel branches. Model values are single precision; every sum and every
// formula is evaluated in double.
#include "pipe/solve.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "pipe/messages.h"
#include "pipe/profile.h"
#include "pipe/records.h"
#include "runtime/message.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kStartFriction = 0.001;        // f at the start of a circuit's iteration
// Smallest 1/sqrt(f) the law may give: f at most 1, some hundred times the factor of any turbulent
// flow; the law reaches it only at Re sqrt(f) < 2.3, in a channel that carries next to nothing.
constexpr double kMinInverseRootFriction = 1.0;
constexpr double kPressureFloor = 1e-5;         // dyn/cm^2 added to every element's drop
constexpr double kConvergence = 1e-6;           // relative change of a nodal pressure per pass
constexpr double kSmallPressure = 1e-20;        // nodes at or below this are not tested
constexpr int kReportEvery = 500;               // passes between two progress lines
constexpr double kBaffleStartFriction = 1e-4;
constexpr double kBaffleStartRise = 1e-10;
constexpr double kBaffleTolerance = 1e-5;
constexpr int kBaffleMaxSteps = 2000;

size_t At(int i) { return static_cast<size_t>(i); }

// The elements that have node m as node 1 or node 2, in ascending order.
struct ElementsAt {
  const int* first;
  const int* last;
  const int* begin() const { return first; }
  const int* end() const { return last; }
  size_t size() const { return static_cast<size_t>(last - first); }
};

ElementsAt Elements(int m) {
  const PipeNetwork& n = gPipe;
  const int* base = n.element_of.data();
  return {base + n.first_element[At(m)], base + n.first_element[At(m) + 1]};
}

int iOtherNode(int j, int m) {
  const PipeNetwork& n = gPipe;
  return n.node1[At(j)] == m ? n.node2[At(j)] : n.node1[At(j)];
}

bool bHasNode(int j, int m) {
  const PipeNetwork& n = gPipe;
  return n.node1[At(j)] == m || n.node2[At(j)] == m || n.node3[At(j)] == m;
}

}  // namespace

double dFrictionStep(double reynolds, double friction) {
  // The law gives 1/sqrt(f). At Re sqrt(f) = 10^0.1 that is 0, below it negative (squaring would
  // hide the sign), and just above it so small that f explodes: such steps keep the previous f.
  const double inverse_root = 4.0 * std::log10(reynolds * std::sqrt(friction)) - 0.4;
  if (!(inverse_root >= kMinInverseRootFriction)) return friction;
  const double next = 1.0 / (inverse_root * inverse_root);
  return std::isfinite(next) && next > 0.0 ? next : friction;
}

double dPipeResistance(double density, double length, double diameter) {
  return 32.0 * density * length / (kPi * kPi * std::pow(diameter, 5));
}

double dReynolds(double flow, double density, double viscosity, double diameter) {
  return 4.0 * density * flow / (kPi * viscosity * diameter);
}

double dBaffleRise(double flow, double density, double viscosity, double length, double diameter) {
  if (!(flow > 0.0)) return 0.0;
  const double resistance = dPipeResistance(density, length, diameter);
  const double reynolds = dReynolds(flow, density, viscosity, diameter);
  double friction = kBaffleStartFriction;
  double previous = kBaffleStartRise;
  for (int step = 0; step < kBaffleMaxSteps; ++step) {
    const double rise = resistance * friction * flow * flow;
    friction = dFrictionStep(reynolds, friction);
    if (std::fabs((previous - rise) / previous) < kBaffleTolerance) break;
    previous = rise;
  }
  return previous;
}

void vBuildNodeElementLists() {
  PipeNetwork& n = gPipe;
  n.first_element.assign(At(n.nodes) + 2, 0);
  for (int j = 1; j <= n.elements; ++j) {
    ++n.first_element[At(n.node1[At(j)]) + 1];
    ++n.first_element[At(n.node2[At(j)]) + 1];
  }
  for (size_t m = 1; m < n.first_element.size(); ++m) n.first_element[m] += n.first_element[m - 1];
  n.element_of.assign(At(n.first_element.back()), 0);
  std::vector<int> next(n.first_element.begin(), n.first_element.end() - 1);
  for (int j = 1; j <= n.elements; ++j) {
    n.element_of[At(next[At(n.node1[At(j)])]++)] = j;
    n.element_of[At(next[At(n.node2[At(j)])]++)] = j;
  }
}

void vTraceManifold() {
  PipeNetwork& n = gPipe;
  const int q = n.current;
  const int inlet = n.inlet[At(q)];
  const int outlet = n.outlet[At(q)];

  // Every node the inlet reaches through elements (their nodes 1 and 2), found breadth first.
  for (int m = 1; m <= n.nodes; ++m) n.mark[At(m)] = 0;
  std::vector<int> reached{inlet};
  n.mark[At(inlet)] = 1;
  for (size_t i = 0; i < reached.size(); ++i) {
    for (int j : Elements(reached[i])) {
      const int o = iOtherNode(j, reached[i]);
      if (n.mark[At(o)] == 0) {
        n.mark[At(o)] = 1;
        reached.push_back(o);
      }
    }
  }
  for (int m : reached) {
    n.pressure[At(m)] = 0.0f;
    n.previous_pressure[At(m)] = 0.0f;
  }
  n.circuit_nodes = static_cast<int>(reached.size());

  n.circuit_elements = 0;
  for (int j = 1; j <= n.elements; ++j) {
    if (n.mark[At(n.node1[At(j)])] == 0 || n.mark[At(n.node2[At(j)])] == 0) continue;
    ++n.circuit_elements;
    if (n.circuit[At(j)] != 0) {
      vMessage(kConsoleReport, "\n !! Error D5010 !!  Channel elm. # %5d is shared by manifold  no.%5d and no.%5d\n",
               j, n.circuit[At(j)], q);
    }
    n.circuit[At(j)] = q;
  }

  // A channel that ends in a node no other element touches carries no flow.
  for (int m = 1; m <= n.nodes; ++m) {
    if (n.mark[At(m)] == 0 || Elements(m).size() != 1) continue;
    const int j = *Elements(m).begin();
    if (n.code[At(j)] != kChannelCode) continue;
    if (bHasNode(j, inlet) || bHasNode(j, outlet)) continue;
    vMessage(kReport, " ** Warning D4004 **  Channel element no. %5d is a dead element\n", j);
  }
}

void vSolveNodalPressure() {
  PipeNetwork& n = gPipe;
  const int q = n.current;
  const int inlet = n.inlet[At(q)];
  const int outlet = n.outlet[At(q)];
  const Coolant& coolant = n.circuit_coolant[At(q)];
  const bool pressure_boundary = n.boundary_kind[At(q)] == kPressureBoundary;
  const float value = n.boundary_value[At(q)];
  std::vector<float>& p = n.pressure;
  std::vector<float>& p0 = n.previous_pressure;

  vMessage(kConsole, " Number of element                           = %-3d\n", n.circuit_elements);
  vMessage(kConsole, " Number of node                              = %-3d\n", n.circuit_nodes);
  vMessage(kConsole, " Inlet node no.                              = %-3d\n", inlet);
  vMessage(kConsole, " Outlet node no.                             = %-3d\n", outlet);
  vMessage(kReport, " No. of element                              = %-3d\n", n.circuit_elements);
  vMessage(kReport, " No. of node                                 = %-3d\n", n.circuit_nodes);
  vMessage(kReport, " Inlet node no.                              = %-3d\n", inlet);
  vMessage(kReport, " Outlet node no.                             = %-3d\n", outlet);

  // The outlet is the pressure reference of both boundary kinds (with flow rates at inlet and
  // outlet alone the pressures would be fixed only up to a constant); a pressure boundary also
  // holds the inlet. Every other node of the circuit is an unknown of the node balances.
  p[At(outlet)] = 0.0f;
  if (pressure_boundary) p[At(inlet)] = value;
  std::vector<int> elements;
  for (int j = 1; j <= n.elements; ++j) {
    if (n.mark[At(n.node1[At(j)])] != 0 && n.mark[At(n.node2[At(j)])] != 0) elements.push_back(j);
  }
  std::vector<int> unknown(At(n.nodes) + 1, -1);   // node -> position in the system, -1: held
  std::vector<int> free_nodes;
  for (int m = 1; m <= n.nodes; ++m) {
    if (n.mark[At(m)] == 0 || m == outlet || (pressure_boundary && m == inlet)) continue;
    unknown[At(m)] = static_cast<int>(free_nodes.size());
    free_nodes.push_back(m);
  }
  std::vector<std::vector<int>> adjacency(free_nodes.size());
  for (int j : elements) {
    const int a = unknown[At(n.node1[At(j)])], b = unknown[At(n.node2[At(j)])];
    if (a < 0 || b < 0) continue;
    adjacency[At(a)].push_back(b);
    adjacency[At(b)].push_back(a);
  }
  const std::vector<int> order = ReverseCuthillMcKee(adjacency);
  std::vector<int> position(free_nodes.size());
  for (size_t k = 0; k < order.size(); ++k) position[At(order[k])] = static_cast<int>(k);
  std::vector<int> node_at(free_nodes.size());
  for (size_t i = 0; i < free_nodes.size(); ++i) {
    node_at[At(position[i])] = free_nodes[i];
    unknown[At(free_nodes[i])] = position[i];
  }
  std::vector<std::pair<int, int>> pairs;
  for (int j : elements) {
    const int a = unknown[At(n.node1[At(j)])], b = unknown[At(n.node2[At(j)])];
    if (a >= 0 && b >= 0) pairs.emplace_back(a, b);
  }
  ProfileSystem system;
  vSetProfile(system, static_cast<int>(free_nodes.size()), pairs);

  const double density = coolant.density;
  const double viscosity = coolant.viscosity;
  n.friction = kStartFriction;
  int pass = 0;
  bool converged = false;
  double change = 0.0;   // relative change at the node where the last convergence test stopped
  while (true) {
    ++pass;
    for (int m = 1; m <= n.nodes; ++m) p0[At(m)] = p[At(m)];

    // Each element as a conductance g = Q / dp at the previous pressures, Q = sqrt(dp / (R f)) with
    // f the smooth-pipe factor at that flow. (Re sqrt(f) depends on dp alone, so one step of the
    // law from any f gives the factor of this element's drop.)
    vClearProfile(system);
    for (int j : elements) {
      const int a = n.node1[At(j)], b = n.node2[At(j)];
      const double diameter = n.diameter[At(j)];
      const double resistance = dPipeResistance(density, n.length[At(j)], diameter);
      const double drop = std::fabs(p0[At(a)] - p0[At(b)]) + kPressureFloor;
      const double flow0 = std::sqrt(drop / (resistance * n.friction));
      n.friction = dFrictionStep(dReynolds(flow0, density, viscosity, diameter), n.friction);
      const double conductance = 1.0 / std::sqrt(resistance * n.friction * drop);
      n.flow[At(j)] = static_cast<float>(std::sqrt(drop / (resistance * n.friction)));
      n.coolant[At(j)] = coolant;
      const int ia = unknown[At(a)], ib = unknown[At(b)];
      if (ia >= 0) vAddToProfile(system, ia, ia, conductance);
      if (ib >= 0) vAddToProfile(system, ib, ib, conductance);
      if (ia >= 0 && ib >= 0) vAddToProfile(system, ia, ib, -conductance);
      if (ia >= 0 && ib < 0) system.rhs[At(ia)] += conductance * p0[At(b)];
      if (ib >= 0 && ia < 0) system.rhs[At(ib)] += conductance * p0[At(a)];
    }
    if (!pressure_boundary) system.rhs[At(unknown[At(inlet)])] += value;

    // The balances of all nodes at once: sum of g (p(m) - p(o)) over m's elements = the inflow.
    if (!bSolveProfile(system)) {
      // Flows and pressures of the passes so far may be out of range (not even finite): the
      // circuit is left without flow, as one whose outlet is not reached.
      vMessage(kConsoleReport,
               "\n !! Error !!  Manifold  No.%3d: the node balances cannot be solved; the circuit is not solved"
               " and its elements carry no flow.\n",
               q);
      for (int j : elements) n.flow[At(j)] = 0.0f;
      for (int m = 1; m <= n.nodes; ++m) {
        if (n.mark[At(m)] == 0) continue;
        p[At(m)] = 0.0f;
        p0[At(m)] = 0.0f;
      }
      ++n.unsolved_circuits;
      return;
    }
    for (size_t k = 0; k < node_at.size(); ++k) p[At(node_at[k])] = static_cast<float>(system.rhs[k]);

    converged = true;
    change = 0.0;
    for (int m = 1; m <= n.nodes; ++m) {
      if (n.mark[At(m)] == 0 || std::fabs(p[At(m)]) <= kSmallPressure) continue;
      change = std::fabs((static_cast<double>(p0[At(m)]) - p[At(m)]) / p[At(m)]);
      if (change >= kConvergence) {
        converged = false;
        for (int k = 1; k <= n.nodes; ++k) p0[At(k)] += 0.5f * (p[At(k)] - p0[At(k)]);
        break;
      }
    }
    if (pass % kReportEvery == 0) {
      vMessage(kConsole, " Pipe Iteration No. %3d, Convergence Factor  = %-5.2le\n", pass, change);
      vMessage(kReport, " Pipe Iteration No. %3d, Convergence Factor  =%-5.2le\n", pass, change);
    }
    if (converged || pass >= n.pass_limit) break;
  }

  vConsoleAndReport(" Pipe Iteration Convergence No.              = %-3d \n", pass);
  if (!converged) {
    // The results are written all the same; say that they are not settled.
    vMessage(kConsoleReport,
             " ** Warning **  Manifold  No.%3d: the pressure iteration stopped at its limit of %d passes with a"
             " relative change of %-5.2le; flow rates and pressure drops are not converged.\n",
             q, n.pass_limit, change);
  }
  const double drop = static_cast<float>(std::fabs(p[At(outlet)] - p[At(inlet)]));
  vMessage(kConsole, " Pressure Drop                               = %-6.2le dyne/cm2 \n", drop);
  vMessage(kReport, " Pressure Drop                               = %-6.2le dyne/cm2\n", drop);

  for (int j = 1; j <= n.elements; ++j) {
    const int code = n.code[At(j)];
    if (code != kBaffleCode && code != kBubblerCode) continue;
    if (n.mark[At(n.node1[At(j)])] != 0 && n.mark[At(n.node2[At(j)])] != 0) vBaffleBubblerFlow(j);
  }
}

void vBaffleBubblerFlow(int j) {
  PipeNetwork& n = gPipe;
  const int a = n.node1[At(j)];
  const int b = n.node2[At(j)];

  // The channels at either node, each once, in element order: their mean flow feeds the element.
  const ElementsAt at_a = Elements(a), at_b = Elements(b);
  const int* ia = at_a.begin();
  const int* ib = at_b.begin();
  double flow_sum = 0.0;
  int channels = 0;
  int root = 0;
  while (ia != at_a.end() || ib != at_b.end()) {
    int k;
    if (ib == at_b.end() || (ia != at_a.end() && *ia < *ib)) k = *ia++;
    else if (ia == at_a.end() || *ib < *ia) k = *ib++;
    else {
      k = *ia++;
      ++ib;
    }
    if (n.code[At(k)] != kChannelCode) continue;
    flow_sum += n.flow[At(k)];
    ++channels;
    root = bHasNode(k, a) ? a : b;
  }
  if (channels == 0) {
    // No channel feeds it: no flow, and its tip keeps the pressure of the network solve.
    n.flow[At(j)] = 0.0f;
    return;
  }
  n.flow[At(j)] = static_cast<float>(flow_sum / channels);
  const int tip = root == a ? b : a;
  const Coolant& c = n.circuit_coolant[At(n.current)];
  const double rise = dBaffleRise(n.flow[At(j)], c.density, c.viscosity, n.length[At(j)], n.diameter[At(j)]);
  const float tip_pressure = static_cast<float>(n.previous_pressure[At(root)] + rise);
  n.pressure[At(tip)] = tip_pressure;
  n.previous_pressure[At(tip)] = tip_pressure;
}

void vSolveManifolds() {
  PipeNetwork& n = gPipe;
  vBuildNodeElementLists();
  vOpenAddedMessageFile();
  for (int q = 1; q <= n.circuits; ++q) {
    n.current = q;
    vConsoleAndReport("\n\n Manifold  No.%3d ...............\n\n", q);
    vTraceManifold();
    const int inlet = n.inlet[At(q)];
    const int outlet = n.outlet[At(q)];
    if (n.mark[At(outlet)] == 0) {
      vMessage(kConsoleReport,
               "\n !! Error !!  Manifold  No.%3d: the outlet node %d is not reached from the inlet node %d;"
               " the circuit is not solved and its elements carry no flow.\n",
               q, outlet, inlet);
      ++n.unsolved_circuits;
      continue;
    }
    vSolveNodalPressure();
  }
  for (int k = 1; k <= n.elements; ++k) {
    if (n.circuit[At(k)] == 0) vMessage(kConsoleReport, "\n !! Error D5009 !!  Element # %5d is an isolated element\n", k);
  }
  vCloseMessageFile();
}
