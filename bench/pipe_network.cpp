// Channel network solve on generated networks of growing size: a straight line of channels and a
// ladder of parallel rungs between two rails (a supply and a return manifold). Prints one line per
// run: elements, passes of the pressure iteration, time of the solve, inlet pressure.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pipe/input.h"
#include "pipe/records.h"
#include "runtime/message.h"
#include "pipe/solve.h"

namespace {

struct Edge {
  int a, b;
};

// Sets up gPipe for the nodes (x, y) and edges, 1 cm channels 10 cm apart, water, flow rate 150.
void vSetUp(const std::vector<std::pair<double, double>>& nodes, const std::vector<Edge>& edges, int inlet,
            int outlet) {
  PipeNetwork& n = gPipe;
  n = PipeNetwork{};
  n.elements = static_cast<int>(edges.size());
  n.nodes = static_cast<int>(nodes.size());
  n.circuits = 1;
  vAllocatePipeArrays();
  for (size_t i = 0; i < nodes.size(); ++i) {
    n.x[i + 1] = static_cast<float>(nodes[i].first);
    n.y[i + 1] = static_cast<float>(nodes[i].second);
  }
  for (size_t i = 0; i < edges.size(); ++i) {
    n.node1[i + 1] = edges[i].a;
    n.node2[i + 1] = edges[i].b;
    n.diameter[i + 1] = 1.0f;
    n.code[i + 1] = kChannelCode;
  }
  n.inlet[1] = inlet;
  n.outlet[1] = outlet;
  n.boundary_kind[1] = kFlowRateBoundary;
  n.boundary_value[1] = 150.0f;
  n.circuit_coolant[1] = Coolant{25.0f, 4.18e7f, 6.0e4f, 1.0f, 0.0089f};
  vCheckChannelAspectRatio();
  vZeroPipeResults();
}

void vRun(const char* kind, int size) {
  // The solve's console lines go to /dev/null; the summary to the real standard output.
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  const auto start = std::chrono::steady_clock::now();
  vSolveManifolds();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  const std::string report = gMessageFiles.report;
  FILE* in = std::fopen(report.c_str(), "r");
  int passes = 0;
  char line[512];
  while (in && std::fgets(line, sizeof line, in)) std::sscanf(line, " Pipe Iteration Convergence No. = %d", &passes);
  if (in) std::fclose(in);
  std::remove(report.c_str());
  const PipeNetwork& n = gPipe;
  std::printf("pipe_network %-6s size %5d  elements %6d  passes %6d  solve %8.3f s  inlet %.4e dyn/cm2\n", kind, size,
              n.elements, passes, seconds, static_cast<double>(n.pressure[static_cast<size_t>(n.inlet[1])]));
}

}  // namespace

int main() {
  const std::filesystem::path report = std::filesystem::temp_directory_path() / "pipe_network_bench.PID3";
  gMessageFiles.variant = MessageVariant::Pipe;
  gMessageFiles.report = report.string();
  for (int size : {10, 40, 160, 1000, 10000}) {
    std::vector<std::pair<double, double>> nodes;
    std::vector<Edge> edges;
    for (int i = 0; i <= size; ++i) nodes.emplace_back(10.0 * i, 0.0);
    for (int i = 1; i <= size; ++i) edges.push_back({i, i + 1});
    vSetUp(nodes, edges, 1, size + 1);
    vRun("line", size);
  }
  for (int size : {5, 10, 40, 200, 2000}) {
    // Two rails of `size` segments joined by a rung at every node; in at one end, out at the other.
    std::vector<std::pair<double, double>> nodes;
    std::vector<Edge> edges;
    for (int i = 0; i <= size; ++i) nodes.emplace_back(10.0 * i, 0.0);
    for (int i = 0; i <= size; ++i) nodes.emplace_back(10.0 * i, 10.0);
    const int top = size + 1;
    for (int i = 1; i <= size; ++i) {
      edges.push_back({i, i + 1});
      edges.push_back({top + i, top + i + 1});
    }
    for (int i = 1; i <= size + 1; ++i) edges.push_back({i, top + i});
    vSetUp(nodes, edges, 1, 2 * (size + 1));
    vRun("ladder", size);
  }
  return 0;
}
