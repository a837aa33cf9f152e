// End-of-packing files (packingresults.h).
#include "fenvaro/packingresults.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "fenvaro/conductance.h"
#include "fenvaro/fibre.h"
#include "fenvaro/fill.h"
#include "fenvaro/fillresults.h"
#include "model/elementshape.h"
#include "model/material.h"
#include "fenvaro/outputfile.h"
#include "fenvaro/records.h"
#include "fenvaro/stagefields.h"
#include "fenvaro/xydata.h"
#include "model/exchange.h"
#include "runtime/items.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "runtime/results.h"

namespace {

constexpr double kWeightFloor = 1e-12;          // a node volume weight below it takes the mean weight
constexpr double kPressureFloor = 1e-5;         // dyn/cm2: below it an end-of-filling pressure counts as none
constexpr double kEqualPressure = 1e-10;        // relative: three such corner pressures give no direction ...
constexpr double kPressureNudge = 1e-5;         // ... until the first is raised by this share of the second
constexpr double kReferencePressure = 1e6;      // dyn/cm2: reference state of the shrinkage
constexpr double kReferenceTemperature = 298.0; // K
constexpr double kFrozenFull = 0.999;           // a frozen fraction above it is written as 1
constexpr double kSkinCore = 0.5;               // a skin fraction at or below it: material 2
constexpr int kResidualPasses = 3;
constexpr int kSummaryDashes = 96;


// The skin fraction of a node: the co-injection share of the first material, 1 without it (the
// part is then all first material).
double dSkinFraction(int n) { return gSwitches.coinjection_switch == 1 ? gResults.nodeSkinFraction[n] : 1.0; }

double dElementSkinFraction(const int* nodes, int count) {
  double sum = 0.0;
  for (int k = 0; k < count; ++k) sum += dSkinFraction(nodes[k]);
  return sum / count;
}

double dEntry(const std::vector<double>& v, int k) {
  return k >= 0 && static_cast<size_t>(k) < v.size() ? v[k] : 0.0;
}

double dHoldPressure(int n) { return dEntry(gResults.holdSolution, gFlow.unknown_number[n]); }

double dFillEndPressure(int n) { return dEntry(gResults.fillEndPressure, n); }

// The residual-stress node field: each element's stress spread over its nodes' volume weights,
// then smoothed.
std::vector<double> ResidualStressField(const std::vector<double>& weight) {
  const int nn = gCounts.node_count, ne = gCounts.element_count;
  std::vector<double> R(static_cast<size_t>(nn) + 1, 0.0);
  if (gSwitches.post_filling_flag != 1) return R;
  const MeshArrays& m = gMesh;
  for (int e = 1; e <= ne; ++e) {
    int nodes[3];
    const int count = nElementNodes(e, nodes);
    const double s1 = gResults.elementStress1[e], s2 = gResults.elementStress2[e];
    const double D = m.thickness[e];
    const double share = count == 3 ? (s1 + s2) / 2.0 * m.area[e] * D / 3.0
                                    : s1 * std::numbers::pi / 8.0 * D * D * m.area[e];
    for (int k = 0; k < count; ++k) R[nodes[k]] += share / weight[nodes[k]];
  }
  const std::vector<double> volume = ElementWeights(true);
  vAveragingPasses<double>(kResidualPasses, R, ModelMesh(), volume, weight);
  return R;
}

void vReportDashes() { vMessage(kConsoleReport, "%s\n", std::string(kSummaryDashes, '-').c_str()); }

}  // namespace

// ---- Residual stress records ------------------------------------------------------------------------

ResidualStressRecord ResidualStressRecordOf(int e, double kp, const ResidualStressForm& form) {
  ResidualStressRecord r;
  int nodes[3];
  const int count = nElementNodes(e, nodes);
  r.element = e;
  r.stress1 = gResults.elementStress1[e];
  r.stress2 = gResults.elementStress2[e];
  r.fibre_switch = gSwitches.fibre_switch == 1 && !form.thermoset ? 1 : 0;
  r.skin = form.thermoset ? 1.0 : dElementSkinFraction(nodes, count);
  r.orientation = 1.0;
  r.e1 = r.e2 = r.n = Vector3{};
  if (count != 3) return r;   // two-node elements: no directions

  std::array<double, 3> p{};
  for (int k = 0; k < 3; ++k) p[k] = dFillEndPressure(nodes[k]);
  if (std::fabs(p[0] - p[1]) < p[0] * kEqualPressure && std::fabs(p[0] - p[2]) < p[0] * kEqualPressure)
    p[0] += p[1] * kPressureNudge;
  const FlowFrame frame = ElementFlowFrame(e, p, kp, form.unreached_pressure);
  Vector3 u = frame.u, t = frame.t;
  const Vector3& n = frame.n;
  if (!(dLength(u) > 0.5)) {
    // No flow direction from the pressures: the first edge stands for it, so that the record
    // still holds an orthonormal frame.
    const Vector3 a{gMesh.x[nodes[0]], gMesh.y[nodes[0]], gMesh.z[nodes[0]]};
    const Vector3 b{gMesh.x[nodes[1]], gMesh.y[nodes[1]], gMesh.z[nodes[1]]};
    Vector3 s{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double length = dLength(s);
    if (length > 0.0)
      for (double& c : s) c /= length;
    u = s;
    t = Cross(n, u);
  }
  r.n = n;
  if (form.thermoset || gSwitches.fibre_switch != 1 || gLayers.fibre_orientation[kFibreAcceptedA11].empty()) {
    r.e1 = u;
    r.e2 = t;
    return r;
  }
  const int layer = nFibreDirectionLayer();
  const auto& tensor = gLayers.fibre_orientation;
  const double a11 = tensor[kFibreAcceptedA11][layer][e], a22 = tensor[kFibreAcceptedA22][layer][e],
               a12 = tensor[kFibreAcceptedA12][layer][e];
  vPrincipalDirection(a11, a12, a22);
  const double c = gPrincipal.e1, s = gPrincipal.e2;
  const Vector3 e1{c * t[0] + s * u[0], c * t[1] + s * u[1], c * t[2] + s * u[2]};
  r.e1 = e1;
  r.e2 = Cross(n, e1);
  r.orientation = 0.5 + std::sqrt((a11 - a22) * (a11 - a22) / 4.0 + a12 * a12);
  return r;
}

// ---- Packing results ---------------------------------------------------------------------------------

void vWritePackingResults() {
  const int nn = gCounts.node_count;
  const ResultFields& r = gResults;
  const bool coinjection = gSwitches.coinjection_switch == 1;
  vWriteGlobalXYData();   // the global XY data file is rewritten with every results writing

  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.pr1, "w");
  vCloseOutputOrStop(f);

  // Node volume weights; a node without one takes the mean.
  std::vector<double> weight(static_cast<size_t>(nn) + 1, 0.0);
  double sum = 0.0;
  for (int i = 1; i <= nn; ++i) sum += gFlow.volume_weight[i];
  const double mean = nn > 0 ? sum / nn : 0.0;
  for (int i = 1; i <= nn; ++i) weight[i] = gFlow.volume_weight[i] < kWeightFloor ? mean : gFlow.volume_weight[i];
  const std::vector<double> R = ResidualStressField(weight);

  vOpenOutputOrStop(f, gFiles.pr1, "a");
  vWriteResultsHeader(f, ResultsLayout::Results, kTitlePackingResults, gFiles.job_path);
  vWriteStyleBlock(f);
  std::vector<ResultsItem> items;
  for (int item : {kItemHoldPressure, kItemHoldCentreTemperature, kItemHoldMeanTemperature, kItemHoldBulkTemperature,
                   kItemHoldShearStress, kItemHoldShearRate, kItemPackVolumeShrinkage, kItemEndCentreTemperature,
                   kItemEndMeanTemperature, kItemPackFrozenFraction, kItemResidualStress})
    items.push_back({item, 1, kNodeScalar, 0});
  vWriteBlockStart(f, kBlockPack, BlockHeadForm::Results, nn, ItemLineForm::Results, items);

  double max_centre = -1e30, max_mean = -1e30, max_shear_stress = 0.0, max_shear_rate = 0.0, max_residual = 0.0;
  for (int i = 1; i <= nn; ++i) {
    const double ps = dHoldPressure(i);
    const double skin = r.nodeSkinFraction[i];
    const double v = dMixedSpecificVolume(ps, r.nodeBulkTemperature[i], skin, coinjection);
    const double vr = dMixedSpecificVolume(kReferencePressure, kReferenceTemperature, skin, coinjection);
    const double shrinkage = dVolumetricShrinkage(v, vr);
    const double frozen = r.nodeFrozenFraction[i] > kFrozenFull ? 1.0 : r.nodeFrozenFraction[i];
    vResultsPrintf(f, "%8d %le %le %le %le %le %le %le %le %le %le %le\n", i, ps / kMpaToDyn,
                   r.holdCentreTemperature[i] - kResultsCelsiusOffset, r.holdMeanTemperature[i] - kResultsCelsiusOffset,
                   r.holdBulkTemperature[i] - kResultsCelsiusOffset, r.holdShearStress[i] / kMpaToDyn,
                   static_cast<double>(r.holdShearRate[i]), shrinkage * 100.0,
                   r.nodeCentreTemperature[i] - kResultsCelsiusOffset, r.nodeMeanTemperature[i] - kResultsCelsiusOffset,
                   frozen, R[i] / kMpaToDyn);
    max_centre = std::max(max_centre, static_cast<double>(r.nodeCentreTemperature[i]));
    max_mean = std::max(max_mean, static_cast<double>(r.nodeMeanTemperature[i]));
    max_shear_stress = std::max(max_shear_stress, static_cast<double>(r.holdShearStress[i]));
    max_shear_rate = std::max(max_shear_rate, static_cast<double>(r.holdShearRate[i]));
    max_residual = std::max(max_residual, R[i]);
  }
  vWriteBlockEnd(f);
  vCloseOutputOrStop(f);

  const double centre = max_centre - kResultsCelsiusOffset, average = max_mean - kResultsCelsiusOffset;
  const double tau = max_shear_stress / kMpaToDyn, residual = max_residual / kMpaToDyn;
  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n Post-filling stage results summary : \n\n");
  vReportDashes();
  vMessage(kConsoleReport, "   25002 : Max. central temperature(post-filling end)= %6.2lf oC  (%6.2lf oF)\n", centre,
           dFahrenheit(centre));
  vMessage(kConsoleReport, "   25003 : Max. average temperature(post-filling end)= %6.2lf oC  (%6.2lf oF)\n", average,
           dFahrenheit(average));
  vMessage(kConsoleReport, "   25006 : Max. shear stress(packing end)            = %6.2lf Mpa (%6.2lf psi)\n", tau,
           tau * kPsiPerMpa);
  vMessage(kConsoleReport, "   25007 : Max. shear rate(packing end)              = %le 1/sec\n", max_shear_rate);
  vMessage(kConsoleReport, "   25011 : Max. residual stress(post-filling end)    = %6.2lf Mpa (%6.2lf psi)\n", residual,
           residual * kPsiPerMpa);
  vReportDashes();
  vMessage(kConsoleReport, "\n");
  vMessage(kConsoleReport, "    packing time=      %f sec\n", gProcess.pack_holding_time);
  vMessage(kConsoleReport, "    pure cooling time= %f sec\n", gProcess.packing_duration - gProcess.pack_holding_time);
  vMessage(kReport, "</b>\n");
}

// ---- Part temperature and post-filling state ---------------------------------------------------------

void vWritePartTemperature() {
  const int ne = gCounts.element_count;
  const ResultFields& r = gResults;
  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.pt1, "w");
  vWritePartTemperatureTitle(f.stream);
  for (int e = 1; e <= ne; ++e) {
    int nodes[3];
    const int count = nElementNodes(e, nodes);
    double sum = 0.0;
    for (int k = 0; k < count; ++k) sum += r.nodeBulkTemperature[nodes[k]];
    vWritePartTemperatureRecord(f.stream, {e, sum / count - kCelsiusToKelvin});
  }
  vCloseOutputOrStop(f);

  vOpenOutputOrStop(f, gFiles.fs1, "w");
  for (int e = 1; e <= ne; ++e) {
    int nodes[3];
    const int count = nElementNodes(e, nodes);
    double T = 0.0, p = 0.0;
    for (int k = 0; k < count; ++k) {
      T += r.holdMeanTemperature[nodes[k]];
      p += dHoldPressure(nodes[k]);
    }
    T /= count;
    p /= count;
    const int material = dElementSkinFraction(nodes, count) <= kSkinCore ? 2 : 1;
    if (T > gMaterial.transition[material].c[1]) p = 0.0;
    vResultsPrintf(f, "%d %le %le\n", e, T, p);
  }
  vCloseOutputOrStop(f);
}

// ---- Residual stresses -------------------------------------------------------------------------------

namespace {

void vWriteResidualStressFile(const ResidualStressForm& form) {
  const int nn = gCounts.node_count, ne = gCounts.element_count;
  double kp = 1e20;
  for (int k = 1; k <= nn; ++k)
    if (dEntry(gResults.fillEndPressure, k) > kPressureFloor) kp = std::min(kp, gResults.fillEndPressure[k]);
  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.rs1, "w");
  vWriteResidualStressTitle(f.stream);
  for (int e = 1; e <= ne; ++e) vWriteResidualStressRecord(f.stream, ResidualStressRecordOf(e, kp, form));
  vCloseOutputOrStop(f);
}

}  // namespace

void vWriteResidualStress() { vWriteResidualStressFile({}); }

void vWriteThermosetResidualStress() { vWriteResidualStressFile(kThermosetResidualStress); }

// ---- Thermoset packing results -----------------------------------------------------------------------

void vWriteThermosetPackingResults() {
  const int nn = gCounts.node_count;
  const ResultFields& r = gResults;
  vWriteGlobalXYData();
  vDeleteFile(gFiles.pr1);
  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.pr1, "w");
  vWriteResultsHeader(f, ResultsLayout::Results, kTitleThermosetPackingResults, gFiles.job_path);
  vWriteStyleBlock(f);
  std::vector<ResultsItem> items;
  for (int item : {kItemHoldPressure, kItemHoldCentreTemperature, kItemHoldMeanTemperature, kItemHoldBulkTemperature,
                   kItemHoldShearStress, kItemHoldShearRate, kItemEndCentreTemperature, kItemEndMeanTemperature,
                   kItemPackConversion})
    items.push_back({item, 1, kNodeScalar, 0});
  vWriteBlockStart(f, kBlockPack, BlockHeadForm::Results, nn, ItemLineForm::Results, items);
  const std::vector<float>& layer1 = gLayers.layerTemperaturePrevious[1];
  double max_centre = -1e30, max_mean = -1e30, max_shear_stress = 0.0, max_shear_rate = 0.0, max_conversion = 0.0;
  for (int i = 1; i <= nn; ++i) {
    vResultsPrintf(f, "%8d %le %le %le %le %le %le %le %le %le\n", i, dHoldPressure(i) / kMpaToDyn,
                   r.holdCentreTemperature[i] - kResultsCelsiusOffset, r.holdMeanTemperature[i] - kResultsCelsiusOffset,
                   r.holdBulkTemperature[i] - kResultsCelsiusOffset, r.holdShearStress[i] / kMpaToDyn,
                   static_cast<double>(r.holdShearRate[i]), r.nodeCentreTemperature[i] - kResultsCelsiusOffset,
                   r.nodeMeanTemperature[i] - kResultsCelsiusOffset, r.nodeSkinFraction[i] * 100.0);
    max_centre = std::max(max_centre, static_cast<double>(layer1[i]));
    max_mean = std::max(max_mean, static_cast<double>(r.nodeMeanTemperature[i]));
    max_shear_stress = std::max(max_shear_stress, static_cast<double>(r.holdShearStress[i]));
    max_shear_rate = std::max(max_shear_rate, static_cast<double>(r.holdShearRate[i]));
    max_conversion = std::max(max_conversion, static_cast<double>(r.nodeSkinFraction[i]));
  }
  vWriteBlockEnd(f);
  vCloseOutputOrStop(f);

  const double centre = max_centre - kResultsCelsiusOffset, average = max_mean - kResultsCelsiusOffset;
  const double tau = max_shear_stress / kMpaToDyn, conversion = max_conversion * 100.0;
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n Post-filling stage results summary : \n\n");
  vReportDashes();
  vMessage(kReport, "   25002= %le\n", centre);
  vMessage(kReport, "   25003= %le\n", average);
  vMessage(kReport, "   25006= %le\n", tau);
  vMessage(kReport, "   25007= %le\n", max_shear_rate);
  vMessage(kReport, "   25012= %le\n", conversion);
  vMessage(kConsoleReport, "   25002 : Max. central temperature(post-filling end)= %le oC  (%6.2le oF)\n", centre,
           dFahrenheit(centre));
  vMessage(kConsoleReport, "   25003 : Max. average temperature(post-filling end)= %le oC  (%6.2le oF)\n", average,
           dFahrenheit(average));
  vMessage(kConsoleReport, "   25006 : Max. shear stress(packing end)            = %le Mpa (%6.2le psi)\n", tau,
           tau * kPsiPerMpa);
  vMessage(kConsoleReport, "   25007 : Max. shear rate(packing end)              = %le 1/sec\n", max_shear_rate);
  vMessage(kConsoleReport, "   25012 : Max. reactive conversion(post-filling end)= %le %%\n", conversion);
  vReportDashes();
  vMessage(kReport, "</b>\n");
}
