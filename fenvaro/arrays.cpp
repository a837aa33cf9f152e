// Model arrays: sizing and initial values of the per-element, per-node and per-layer arrays of
// records.h. Element arrays hold E + 101 slots, node arrays N + 122 (the slots beyond E and N take
// the connector elements and the common inlet node added later), the fibre element tables E + 102.
// Every value starts at 0 except: the node fill state (-1), the node temperature (the mould
// temperature), one per-node weight and one per-element factor (1.0).
#include "fenvaro/arrays.h"

#include <algorithm>

#include "fenvaro/records.h"

namespace {

constexpr int kNotReached = -1;   // fill state of a node the melt has not reached

int nElements() { return std::max(gCounts.element_count, 0); }
int nNodes() { return std::max(gCounts.node_count, 0); }
int nLayerSlots() { return std::max(gCounts.layer_count, 0) + 1; }   // slots 0 to L

template <typename T>
void vSize(std::vector<T>& v, int slots, T initial = T{}) {
  v.assign(static_cast<size_t>(slots), initial);
}

template <typename T>
void vSizeLayers(std::vector<std::vector<T>>& table, int layer_slots, int slots, int first_layer = 0) {
  table.assign(static_cast<size_t>(layer_slots), {});
  for (int k = first_layer; k < layer_slots; ++k) vSize(table[k], slots);
}

}  // namespace

int nElementSlots() { return nElements() + std::max(gCounts.element_spare, kElementSpare) + 1; }
int nNodeSlots() { return nNodes() + kNodeSpare + 1; }

void vAllocateModelArrays() {
  const int ne = nElementSlots();
  const int nn = nNodeSlots();
  const int layers = nLayerSlots();

  MeshArrays& m = gMesh;
  for (auto* v : {&m.node1, &m.node2, &m.node3, &m.code, &m.working_code, &m.active_elements}) vSize(*v, ne);
  for (auto* v : {&m.thickness, &m.corrected_thickness, &m.inverse_divisor, &m.area, &m.normal_x,
                  &m.normal_y, &m.normal_z, &m.w11, &m.w22, &m.w33, &m.w12, &m.w23, &m.w13,
                  &m.conductance, &m.valve_conductance})
    vSize(*v, ne);
  vSize(m.wall_temperature1, ne);
  vSize(m.wall_temperature2, ne);
  // What the part geometry file holds as read, for rewriting it after the overlap correction.
  for (auto* v : {&m.runner_wall_celsius, &m.divisor}) vSize(*v, ne);
  for (auto* v : {&m.x, &m.y, &m.z}) vSize(*v, nn);
  for (auto* v : {&m.gate_flag, &m.gate_flag_read, &m.valve_flag, &m.window_open1, &m.window_close1,
                  &m.window_open2, &m.window_close2, &m.gate_number, &m.gate_element_count,
                  &m.junction_mark, &m.end_mark})
    vSize(*v, nn);

  NodeFlowState& f = gFlow;
  vSize(f.fill_state, nn, kNotReached);
  vSize(f.unknown_number, nn);
  vSize(f.newly_filled, nn);
  for (auto* v : {&f.pressure, &f.previous_pressure, &f.control_volume, &f.active_volume, &f.fill_fraction,
                  &f.inflow_rate, &f.solution, &f.rhs, &f.volume_weight, &f.surface_weight,
                  &f.switch_over_pressure})
    vSize(*v, nn);
  vSize(f.fill_time, nn);
  vSize(f.temperature, nn, static_cast<float>(gProcess.mould_temperature));

  ResultFields& r = gResults;
  for (auto* v : {&r.nodeShearStress, &r.nodeShearRate, &r.nodeFrozenFraction, &r.nodeBulkTemperature,
                  &r.nodeCentreTemperature, &r.nodeMeanTemperature, &r.nodeMeanDensity, &r.nodeMeanVelocity,
                  &r.nodeTemperatureWeight, &r.nodeSkinFraction, &r.nodeFrontTemperature, &r.nodeCoolingTime})
    vSize(*v, nn);
  vSize(r.nodeAirTrapMark, nn);
  vSize(r.nodePassDone, nn);
  vSize(r.nodeSourceFlag, nn);
  vSize(r.node_weight, nn, 1.0f);
  vSize(r.elementPressureGradient, ne);
  for (auto* v : {&r.elementMeanEdge, &r.elementStress1, &r.elementStress2}) vSize(*v, ne);
  vSize(r.element_factor, ne + 1, 1.0f);
  for (auto* v : {&r.nodeCoolingEndTemperature, &r.holdShearStress, &r.holdShearRate, &r.holdCentreTemperature,
                  &r.holdBulkTemperature, &r.holdMeanTemperature})
    vSize(*v, nn);
  for (auto* v : {&r.holdSolution, &r.quickFillPressure, &r.fillEndPressure}) vSize(*v, nn);
  vSize(r.quickFillUnknown, nn);
  if (gSwitches.quick_fill_switch == 1) {
    vSize(r.quick_fill_flow_sum, ne);
    vSize(r.quick_fill_shear_rate, ne);
  }

  LayerFields& l = gLayers;
  for (auto* t : {&l.layerTemperature, &l.layerTemperaturePrevious, &l.layerTemperatureStepStart,
                  &l.layerSecondFraction, &l.layerSecondFractionNew, &l.layerSecondFractionOld, &l.layerFrozen,
                  &l.layerHeatFlux})
    vSizeLayers(*t, layers, nn);
  vSizeLayers(l.elementLayerVelocity, layers, ne);
}

void vAllocateFiberAndPackingTables() {
  const int ne = nElementSlots();
  const int nn = nNodeSlots();
  const int layers = nLayerSlots();
  if (gSwitches.fibre_switch == 1) {
    for (auto& t : gLayers.fibre_orientation) vSizeLayers(t, layers, ne + 1);
    vSize(gResults.fibre_node_mark, nn - 1);
    for (auto& v : gResults.fibre_element_marks) vSize(v, ne + 1);
    vSize(gResults.fibre_element_value, ne + 1);
  }
  if (gSwitches.post_filling_flag == 1) {
    for (auto& t : gLayers.packing_node_state) vSizeLayers(t, layers, nn);
    vSizeLayers(gLayers.layerStress1, layers, ne);
    vSizeLayers(gLayers.layerStress2, layers, ne);
    for (auto& v : gResults.packing_element_marks) vSize(v, ne);
  }
}

void vAllocateThermosetTables() {
  if (gSwitches.material_kind != kThermoset) return;
  const int nn = nNodeSlots();
  const int layers = nLayerSlots();
  for (auto* t : {&gLayers.layerCure, &gLayers.layerCureNew, &gLayers.layerCureStepStart})
    vSizeLayers(*t, layers, nn, 1);
}
