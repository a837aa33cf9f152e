// The one instance of each process-wide record (records.h) and the model array sizing.
#include "kamrel/records.h"

#include <algorithm>

#include "runtime/programframe.h"

WarpFileNames gWarpFiles;
WarpRun gWarpRun;
WarpPolymer gWarpPolymer;
WarpMaterial gWarpMaterial;
WarpModel gWarp;
BoundaryFrame gBoundary;

void vResetWarpRecords() {
  vResetRuntimeState();
  gWarpFiles = WarpFileNames{};
  gWarpRun = WarpRun{};
  gWarpPolymer = WarpPolymer{};
  gWarpMaterial = WarpMaterial{};
  gWarp = WarpModel{};
  gBoundary = BoundaryFrame{};
}

// The counts are checked before the arrays are sized (part geometry reader); a count below 1
// still gives the two spare slots.
int nWarpElementSlots() { return 2 * std::max(gWarp.file_element_count, 0) + 2; }
int nWarpNodeSlots() { return 2 * std::max(gWarp.input_node_count, 0) + 2; }
int nWarpDofSlots() { return 6 * std::max(gWarp.input_node_count, 0) + 6; }

namespace {
template <typename T>
void vSize(std::vector<T>& v, int slots) {
  v.assign(static_cast<size_t>(slots), T{});
}
}  // namespace

void vAllocateWarpArrays() {
  WarpModel& w = gWarp;
  const int ne = nWarpElementSlots(), nn = nWarpNodeSlots(), nd = nWarpDofSlots();
  for (auto& v : w.node) vSize(v, ne);
  for (auto& v : w.file_node) vSize(v, ne);
  for (auto* v : {&w.thickness, &w.area, &w.stress1, &w.stress2, &w.indicator, &w.orientation,
                  &w.bottom_temperature, &w.top_temperature})
    vSize(*v, ne);
  for (int k = 0; k < 3; ++k)
    for (auto* v : {&w.normal[k], &w.e1[k], &w.e2[k], &w.en[k]}) vSize(*v, ne);
  for (auto* v : {&w.x, &w.y, &w.z, &w.nodal_volume, &w.nodal_temperature, &w.sink_depth}) vSize(*v, nn);
  for (auto* v : {&w.layer_map, &w.layer_partner, &w.node_code, &w.node_dofs, &w.first_dof}) vSize(*v, nn);
  vSize(w.constraint, nd);
  for (auto* v : {&w.solution, &w.rhs, &w.displacement, &w.in_mould}) vSize(*v, nd);
}
