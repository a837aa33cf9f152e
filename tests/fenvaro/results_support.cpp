#include "tests/fenvaro/results_support.h"

#include "fenvaro/arrays.h"
#include "fenvaro/records.h"
#include "fenvaro/setup.h"

namespace restest {

std::vector<Node> StripNodes(int squares, double h) {
  std::vector<Node> nodes;
  for (int i = 0; i <= squares; ++i) {
    nodes.push_back({i * h, 0.0});
    nodes.push_back({i * h, h});
  }
  return nodes;
}

std::vector<Element> StripTriangles(int squares) {
  std::vector<Element> elements;
  for (int i = 0; i < squares; ++i) {
    elements.push_back({2 * i + 1, 2 * i + 3, 2 * i + 4});
    elements.push_back({2 * i + 1, 2 * i + 4, 2 * i + 2});
  }
  return elements;
}

void vLoadModel(const std::vector<Element>& elements, const std::vector<Node>& nodes) {
  gCounts = ModelCounts{};
  gSwitches = RunSwitches{};
  gProcess = ProcessParameters{};
  gStep = TimeStepState{};
  gMesh = MeshArrays{};
  gFlow = NodeFlowState{};
  gResults = ResultFields{};
  gLayers = LayerFields{};
  gSwitches.material_kind = kThermoplastic;
  gProcess.melt_temperature = 503.15;
  gProcess.mould_temperature = 323.15;
  ModelCounts& c = gCounts;
  c.element_count = c.working_element_count = c.output_element_count = static_cast<int>(elements.size());
  c.node_count = c.working_node_count = c.output_node_count = static_cast<int>(nodes.size());
  c.layer_count = 3;
  c.thickness_factor = c.coordinate_factor = 1.0;
  vAllocateModelArrays();
  MeshArrays& m = gMesh;
  for (size_t k = 0; k < elements.size(); ++k) {
    const int e = static_cast<int>(k) + 1;
    m.node1[e] = elements[k].n1;
    m.node2[e] = elements[k].n2;
    m.node3[e] = elements[k].n3;
    m.code[e] = m.working_code[e] = elements[k].code;
    m.thickness[e] = elements[k].thickness;
    if (elements[k].n3 != 0) m.normal_z[e] = 1.0;
  }
  for (size_t k = 0; k < nodes.size(); ++k) {
    const int n = static_cast<int>(k) + 1;
    m.x[n] = nodes[k].x;
    m.y[n] = nodes[k].y;
    m.z[n] = nodes[k].z;
    gFlow.fill_state[n] = 2;
    gFlow.unknown_number[n] = n;
    gFlow.fill_time[n] = static_cast<float>(n) / 10.0f;
  }
  vComputeNodalVolumes();
  vBuildElementLists();
  gStep.fill_order_counter = c.node_count;
}

}  // namespace restest
