// The mould/melt analysis: its state and, per outer iteration, the part cooling, the mould solve
// between the line-element scaling and its undoing, the convergence test with under-relaxation,
// the coolant temperature rise and the results stage.
#include "cool/analysis.h"

#include "cool/records.h"

CoolAnalysisState gCoolState;

void vAllocateCoolState() {
  const CoolModel& m = gCool;
  CoolAnalysisState& st = gCoolState;
  st = CoolAnalysisState{};
  const size_t ne = static_cast<size_t>(m.element_bound) + 1;
  for (auto* v : {&st.cooling_time, &st.part_temperature1, &st.part_temperature2, &st.saved_radius}) v->assign(ne, 0.0f);
  const size_t nu = static_cast<size_t>(m.unknown_bound) + 1;
  st.heat_flux.assign(nu, 0.0f);
  st.node_wall_temperature.assign(static_cast<size_t>(m.part_nodes + m.cooling_nodes) + 1, 0.0f);
}
