// Model set-up (see setup.h). Element loops run over the working element count, node loops over
// the working node count; the set-up adds the connectors of the common inlet into the spare slots.
#include "fenvaro/setup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fenvaro/arrays.h"
#include "model/elementshape.h"
#include "model/material.h"
#include "model/meshnodes.h"
#include "fenvaro/output.h"
#include "fenvaro/records.h"
#include "fenvaro/stagefields.h"
#include "model/composite.h"
#include "runtime/message.h"

namespace {

constexpr double kSameModulus = 1.0;          // dyn/cm2: modulus values closer count as isotropic
constexpr double kSameExpansion = 1e-15;      // 1/K

bool bTriangle(int e) { return gMesh.node3[e] != 0; }

// The distinct node numbers of element e (two or three).
int nElementNodes(int e, int nodes[3]) {
  const MeshArrays& m = gMesh;
  return nDistinctElementNodes(m.node1[e], m.node2[e], m.node3[e], nodes);
}

// Node -> element adjacency over the working counts, elements ascending.
NodeElementRows WorkingNodeElementRows() {
  const MeshArrays& m = gMesh;
  return BuildNodeElementRows(gCounts.working_node_count, gCounts.working_element_count, m.node1, m.node2, m.node3);
}

// The values of a property line (its count, at most its capacity) and their mean (0 for none).
template <int N>
double dRowMean(const PropertyRow<N>& row) {
  const int count = std::min(row.code, N);
  if (count <= 0) return 0.0;
  double sum = 0.0;
  for (int k = 1; k <= count; ++k) sum += row.c[k];
  return sum / count;
}

FibreProperties GetFibre() {
  const auto& f = gMaterial.fibre;
  FibreProperties p;
  p.aspect_ratio = f[kFibreAspectRatio];
  p.expansion = f[kFibreExpansion];
  p.modulus = f[kFibreModulus];
  p.poisson = f[kFibrePoisson];
  p.density = f[kFibreDensity];
  return p;
}

// Density of material m's polymer without fibres at the reference pressure and its melt temperature.
double dPolymerDensity(int m) {
  const double melt = m == 1 ? gProcess.melt_temperature : gProcess.melt_temperature2;
  double rho = 0.0, drho = 0.0, transition = 0.0;
  vEvaluatePvt(gMaterial.pvt[m].code, gMaterial.pvt[m].c, kFibreReferencePressure, melt, rho, drho, transition);
  return rho;
}

// Stiffness and expansion of material m.
void vMaterialStiffness(int m, const FibreProperties& fibre) {
  const MaterialData& d = gMaterial;
  const double ea = d.modulus[m].c[1], eb = d.modulus[m].c[2];
  const double nua = d.poisson[m].c[1], nub = d.poisson[m].c[2];
  const double aa = d.expansion[m].c[1], ab = d.expansion[m].c[2];
  const bool fibres = gSwitches.fibre_switch == 1;
  const bool isotropic_polymer = std::fabs(ea - eb) < kSameModulus;

  double phi = 0.0;
  if (fibres) {
    // Each material's own polymer density: the fraction of fibres among polymer and fibres.
    phi = gProcess.fibre_content_kind == 1
              ? dFibreVolumeFraction(gProcess.fibre_weight_fraction, fibre.density, dPolymerDensity(m))
              : gProcess.fibre_volume_fraction;
  }
  const double em = dRowMean(d.modulus[m]), num = dRowMean(d.poisson[m]), am = dRowMean(d.expansion[m]);

  // A polymer without elastic data (no modulus values) carries no stress: zero stiffness.
  const bool micromechanics = fibres && isotropic_polymer && em > 0.0;
  LayerConstants c;
  if (micromechanics) {
    c = MicromechanicsConstants(em, num, fibre, phi, 2.0 * fibre.aspect_ratio);
  } else if (d.modulus[m].code == 2) {
    c.e11 = ea;
    c.e22 = eb;
    c.nu12 = nua;
    c.nu23 = nub;
    c.g12 = dShearModulus(c.e11, c.nu12);
    c.g23 = dShearModulus(c.e22, c.nu23);
  } else {
    // Any other number of modulus values: the isotropic material of the mean values.
    c.e11 = c.e22 = em;
    c.nu12 = c.nu23 = num;
    c.g12 = c.g23 = dShearModulus(em, num);
  }
  Matrix6& k = gStiffness.stiffness[m];
  if (c.e11 > 0.0 && c.e22 > 0.0) {
    k = TransverseIsotropicCompliance(c, kTensorShear);
    vInvertMatrix6(k);
  } else {
    k = Matrix6{};
  }

  double& al = gStiffness.alpha_l[m];
  double& at = gStiffness.alpha_t[m];
  if (micromechanics && std::fabs(aa - ab) < kSameExpansion) {
    vMicromechanicsExpansion(em, num, am, fibre, phi, c, &al, &at);
  } else if (d.expansion[m].code == 2) {
    al = aa;
    at = ab;
  } else {
    al = at = am;
  }
}

}  // namespace

void vMarkJunctionNodes() {
  MeshArrays& m = gMesh;
  const int nn = gCounts.working_node_count, ne = gCounts.working_element_count;
  std::vector<char> on_triangle(static_cast<size_t>(nn) + 1, 0), on_beam(static_cast<size_t>(nn) + 1, 0);
  std::vector<int> elements(static_cast<size_t>(nn) + 1, 0);
  int nodes[3];
  for (int e = 1; e <= ne; ++e) {
    for (int k = 0, c = nElementNodes(e, nodes); k < c; ++k) {
      ++elements[nodes[k]];
      (bTriangle(e) ? on_triangle : on_beam)[nodes[k]] = 1;
    }
  }
  for (int n = 1; n <= nn; ++n) {
    const bool t = on_triangle[n], b = on_beam[n];
    m.junction_mark[n] = (t && b) || (m.gate_flag[n] == kCommonInletFlag && t && !b) ? 1 : 0;
    m.end_mark[n] = elements[n] == 1 && m.gate_flag[n] < 0 ? 1 : 0;
  }
}

void vComputeTriangleNormals() {
  MeshArrays& m = gMesh;
  for (int e = 1; e <= gCounts.working_element_count; ++e) {
    if (!bTriangle(e)) continue;
    const Vector3 n = TriangleUnitNormal(NodePoint(m.node1[e]), NodePoint(m.node2[e]), NodePoint(m.node3[e]));
    m.normal_x[e] = n[0];
    m.normal_y[e] = n[1];
    m.normal_z[e] = n[2];
  }
}

void vComputeElementGeometry(int e) {
  MeshArrays& m = gMesh;
  const Vector3 p1 = NodePoint(m.node1[e]), p2 = NodePoint(m.node2[e]);
  if (bTriangle(e)) {
    const Vector3 p3 = NodePoint(m.node3[e]);
    m.area[e] = dTriangleArea(p1, p2, p3);
    const FlowWeights w = TriangleFlowWeights(p1, p2, p3, m.area[e], gCounts.mean_triangle_area);
    m.w11[e] = w.w11;
    m.w22[e] = w.w22;
    m.w33[e] = w.w33;
    m.w12[e] = w.w12;
    m.w23[e] = w.w23;
    m.w13[e] = w.w13;
    return;
  }
  double length = std::max(dLength(p2 - p1), kMinElementLength);
  if (m.code[e] < 0) {
    length = kConnectorLength;
    m.thickness[e] = kConnectorDiameter;
  }
  m.area[e] = length;
  m.w11[e] = -1.0 / length;
  m.w22[e] = 1.0 / length;
  m.w33[e] = 0.0;
}

void vComputeNodalVolumes() {
  MeshArrays& m = gMesh;
  NodeFlowState& f = gFlow;
  ModelCounts& c = gCounts;
  const int ne = c.working_element_count, nn = c.working_node_count;

  double area_sum = 0.0;
  int triangles = 0;
  for (int e = 1; e <= ne; ++e) {
    if (!bTriangle(e)) continue;
    area_sum += dTriangleArea(NodePoint(m.node1[e]), NodePoint(m.node2[e]), NodePoint(m.node3[e]));
    ++triangles;
  }
  c.mean_triangle_area = triangles > 0 ? area_sum / triangles : 0.0;

  for (int n = 0; n <= nn; ++n) m.gate_element_count[n] = 0;
  double total = 0.0, runners = 0.0;
  for (int e = 1; e <= ne; ++e) {
    vComputeElementGeometry(e);
    if (bTriangle(e)) {
      const double share = dNodeVolumeShare(true, m.thickness[e], m.area[e]);
      for (int n : {m.node1[e], m.node2[e], m.node3[e]}) {
        f.volume_weight[n] += share;
        total += share;
        if (m.gate_flag[n] > 0) ++m.gate_element_count[n];
      }
    } else {
      const double length = m.code[e] < 0 ? kConnectorVolumeLength : m.area[e];
      const double share = dNodeVolumeShare(false, m.thickness[e], length);
      for (int n : {m.node1[e], m.node2[e]}) {
        f.volume_weight[n] += share;
        total += share;
        runners += share;
        if (m.code[e] >= 0 && m.gate_flag[n] > 0) ++m.gate_element_count[n];
      }
    }
  }
  gStep.total_volume = total;
  c.runner_volume = runners;

  // Surface weights over the elements of the part geometry file (no added connectors).
  for (int e = 1; e <= c.element_count; ++e) {
    if (bTriangle(e)) {
      for (int n : {m.node1[e], m.node2[e], m.node3[e]}) f.surface_weight[n] += dNodeSurfaceShare(true, m.thickness[e], m.area[e]);
    } else if (m.code[e] >= 0) {
      for (int n : {m.node1[e], m.node2[e]}) f.surface_weight[n] += dNodeSurfaceShare(false, m.thickness[e], m.area[e]);
    }
  }
}

void vSetupMaterialStiffness() {
  FibreProperties fibre = GetFibre();
  vApplyFibreDefaults(fibre);
  auto& f = gMaterial.fibre;
  f[kFibreAspectRatio] = fibre.aspect_ratio;
  f[kFibreExpansion] = fibre.expansion;
  f[kFibreModulus] = fibre.modulus;
  f[kFibrePoisson] = fibre.poisson;
  f[kFibreDensity] = fibre.density;

  const int materials = gSwitches.coinjection_switch == 1 ? 2 : 1;
  for (int m = 1; m <= materials; ++m) vMaterialStiffness(m, fibre);
  if (materials == 1) {
    gStiffness.stiffness[2] = gStiffness.stiffness[1];
    gStiffness.alpha_l[2] = gStiffness.alpha_l[1];
    gStiffness.alpha_t[2] = gStiffness.alpha_t[1];
  }
}

void vConvertFibreFraction() {
  ProcessParameters& p = gProcess;
  const double rho_fibre = gMaterial.fibre[kFibreDensity];
  const double rho_polymer = dPolymerDensity(1);
  if (p.fibre_content_kind == 1) {
    p.fibre_volume_fraction = dFibreVolumeFraction(p.fibre_weight_fraction, rho_fibre, rho_polymer);
  } else if (p.fibre_content_kind == 2) {
    p.fibre_weight_fraction = dFibreWeightFraction(p.fibre_volume_fraction, rho_fibre, rho_polymer);
  }
  // The density of the melt mixes polymer and fibres by this weight fraction from now on.
  gMaterialInputs.fibre_weight_fraction = p.fibre_weight_fraction;
}

Vector3 NodePoint(int n) { return {gMesh.x[n], gMesh.y[n], gMesh.z[n]}; }

void vSetupModel() {
  MeshArrays& m = gMesh;
  ModelCounts& c = gCounts;
  TimeStepState& s = gStep;
  vMessage(kReport, "<br>\n");
  if (gSwitches.quick_fill_switch == 0)
    vMessage(kConsole, "\n # Surface DEDI-DEDE V2017 analysis is beginning ......\n");
  else if (gSwitches.quick_fill_switch == 1)
    vMessage(kConsole, "\n # Surface DEDI-DEDE Quick-Fill V2017 is beginning ......\n");

  const int n = c.working_node_count;
  s.time = s.packing_time = s.filled_volume = s.filled_fraction = 0.0;
  s.step = 0;
  for (int& k : s.step_counters) k = 0;
  s.filling_step = 0;
  s.stage_flags = {};
  s.next_packing_xy_time = 0.0;
  s.unfilled_count = n;
  s.next_tenth_count = n / 10;
  s.next_xy_node_count = nNodalXYStep(n, gCompute.xy_sampling_factor);
  s.step_start_time = kNoStepYet;
  s.second_material_flag = 0;

  vMarkJunctionNodes();

  double extent = 0.0;
  if (n >= 1) {
    for (const std::vector<double>* axis : {&m.x, &m.y, &m.z}) {
      const auto [lo, hi] = std::minmax_element(axis->begin() + 1, axis->begin() + n + 1);
      extent = std::max(extent, std::fabs(*hi - *lo));
    }
  }
  c.largest_extent = extent;
  vMessage(kReport, "\n");
  vMessage(kConsoleReport, "   Part Max. Extent= %.2lf  cm\n", extent);

  for (int e = 1; e <= c.working_element_count; ++e) m.working_code[e] = m.code[e];
  vComputeTriangleNormals();
  c.output_element_count = c.working_element_count;
  c.output_node_count = c.working_node_count;

  // Common inlet: every open injection gate of [Gate_Info] is joined by a connector to one new
  // node at their mean position.
  Vector3 mean{};
  int joined = 0;
  for (int k = 1; k <= n; ++k) {
    if (m.gate_flag[k] != kCommonInletFlag || m.valve_flag[k] <= 1) continue;
    const int e = ++c.working_element_count;
    m.node1[e] = k;
    m.node2[e] = n + 1;
    m.node3[e] = 0;
    m.code[e] = kConnectorCode;
    m.working_code[e] = 0;
    mean[0] += m.x[k];
    mean[1] += m.y[k];
    mean[2] += m.z[k];
    ++joined;
  }
  if (joined > 0) {
    c.working_node_count = n + 1;
    m.x[n + 1] = mean[0] / joined;
    m.y[n + 1] = mean[1] / joined;
    m.z[n + 1] = mean[2] / joined;
  }

  const int ne = c.working_element_count, nn = c.working_node_count;
  for (int e = 1; e <= ne; ++e) m.active_elements[e] = 0;
  for (auto& layer : gLayers.elementLayerVelocity) std::fill(layer.begin(), layer.begin() + ne + 1, 0.0f);
  NodeFlowState& f = gFlow;
  // Every node starts at the melt temperature: a gate filled in the first step, before the front
  // takes its inlet values, then records the melt it receives as its front temperature.
  const float melt = static_cast<float>(gProcess.melt_temperature);
  for (int k = 0; k <= nn; ++k) {
    f.fill_state[k] = -1;
    f.temperature[k] = melt;
    f.unknown_number[k] = 0;
    f.pressure[k] = f.previous_pressure[k] = f.solution[k] = f.rhs[k] = kInitialPressure;
    f.newly_filled[k] = 0;
    f.control_volume[k] = f.active_volume[k] = f.fill_fraction[k] = f.inflow_rate[k] = 0.0;
    f.fill_time[k] = 0.0f;
    gResults.node_weight[k] = 1.0f;
  }

  vSetupMaterialStiffness();
  if (gSwitches.fibre_switch == 1) {
    std::fill(gResults.fibre_element_value.begin(), gResults.fibre_element_value.end(), 1.0f);
    vConvertFibreFraction();
  }

  s.gate_count = 0;
  for (int k = 1; k <= nn; ++k)
    if (m.gate_flag[k] > 1) ++s.gate_count;

  vComputeNodalVolumes();
  const double v = s.total_volume, vr = c.runner_volume;
  vMessage(kConsoleReport, "\n");
  vMessage(kConsoleReport, "   Total Volume..........=%8.2lf cm3 (%6.2lf Ounces)\n", v, v * kCubicCmToOunces);
  vMessage(kConsoleReport, "       Part Volume.......=%8.2lf cm3 (%6.2lf Ounces)\n", v - vr, (v - vr) * kCubicCmToOunces);
  vMessage(kConsoleReport, "       Sprue/Runer Volume=%8.2lf cm3 (%6.2lf Ounces)\n", vr, vr * kCubicCmToOunces);
  vMessage(kConsoleReport, "\n");
  // The QuickFill exponent of the input stage stands: evaluating it again gives the same value.
}

void vAllocateNodeElementLists() {
  gMesh.node_elements.assign(static_cast<size_t>(nNodeSlots()), std::vector<int>{0});
  for (int k = 1; k <= 3; ++k) gMesh.face_length[k].assign(static_cast<size_t>(nElementSlots()), 0.0f);
}

void vAllocateElementNeighbourLists() {
  gMesh.element_neighbours.assign(static_cast<size_t>(nElementSlots()), std::vector<int>{0});
  for (int k = 1; k <= 3; ++k) gMesh.edge_neighbour_count[k].assign(static_cast<size_t>(nElementSlots()), 0);
}

void vAllocateNodeNeighbourLists() {
  gMesh.node_nodes.assign(static_cast<size_t>(nNodeSlots()), std::vector<int>{0});
}

void vBuildElementLists() {
  MeshArrays& m = gMesh;
  const int nn = gCounts.working_node_count, ne = gCounts.working_element_count;
  const NodeElementRows rows = WorkingNodeElementRows();
  vAllocateNodeElementLists();
  for (int n = 1; n <= nn; ++n) {
    std::vector<int>& list = m.node_elements[n];
    list.assign(rows.elements.begin() + rows.start[n], rows.elements.begin() + rows.start[n + 1]);
    list.insert(list.begin(), static_cast<int>(list.size()));
  }

  vAllocateElementNeighbourLists();
  for (int e = 1; e <= ne; ++e) {
    if (!bTriangle(e)) continue;
    std::vector<int>& list = m.element_neighbours[e];
    const int corners[4] = {m.node1[e], m.node2[e], m.node3[e], m.node1[e]};
    for (int edge = 1; edge <= 3; ++edge) {
      const int o = corners[edge - 1], t = corners[edge];
      int count = 0;
      for (int k = rows.start[o]; k < rows.start[o + 1]; ++k) {
        const int f = rows.elements[k];
        if (f == e || !bTriangle(f)) continue;
        if (m.node1[f] == t || m.node2[f] == t || m.node3[f] == t) {
          list.push_back(f);
          ++count;
        }
      }
      m.edge_neighbour_count[edge][e] = count;
    }
    list[0] = static_cast<int>(list.size()) - 1;
  }
}

void vBuildNodeNeighbourLists() {
  MeshArrays& m = gMesh;
  ModelCounts& c = gCounts;
  const int nn = c.working_node_count;
  const NodeElementRows rows = WorkingNodeElementRows();
  vAllocateNodeNeighbourLists();
  std::vector<int> mark(static_cast<size_t>(nn) + 1, 0);   // mark[k] == i: k is in node i's list
  int smallest = 0, largest = 0;
  long long sum = 0;
  for (int i = 1; i <= nn; ++i) {
    std::vector<int>& list = m.node_nodes[i];
    list.assign({0, i});
    mark[i] = i;
    auto add = [&](int k) {
      if (mark[k] == i) return;
      mark[k] = i;
      list.push_back(k);
    };
    for (int k = rows.start[i]; k < rows.start[i + 1]; ++k) {
      const int e = rows.elements[k];
      if (!bTriangle(e)) continue;
      add(m.node1[e]);
      add(m.node2[e]);
      add(m.node3[e]);
    }
    const int from_triangles = static_cast<int>(list.size()) - 1;
    for (int k = rows.start[i]; k < rows.start[i + 1]; ++k) {
      const int e = rows.elements[k];
      if (bTriangle(e) || m.code[e] < kConnectorCode) continue;
      add(m.node1[e]);
      add(m.node2[e]);
    }
    const int count = static_cast<int>(list.size()) - 1;
    list[0] = count;
    list.push_back(from_triangles);
    smallest = i == 1 ? count : std::min(smallest, count);
    largest = std::max(largest, count);
    sum += count;
  }
  c.min_node_neighbours = smallest;
  c.max_node_neighbours = largest;
  c.matrix_nonzero_estimate = static_cast<int>(std::min<long long>(sum + 10, INT32_MAX));
}

void vQuickFillFaceLengths() {
  MeshArrays& m = gMesh;
  if (m.face_length[1].empty()) vAllocateNodeElementLists();
  for (int e = 1; e <= gCounts.working_element_count; ++e) {
    if (!bTriangle(e)) continue;
    double l[3];
    vCornerFaceLengths(NodePoint(m.node1[e]), NodePoint(m.node2[e]), NodePoint(m.node3[e]), l);
    for (int k = 1; k <= 3; ++k) m.face_length[k][e] = static_cast<float>(l[k - 1]);
  }
}
