#include "fenvaro/fillresults.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "fenvaro/advice.h"
#include "fenvaro/conductance.h"
#include "fenvaro/fill.h"
#include "fenvaro/framefile.h"
#include "model/material.h"
#include "fenvaro/outputfile.h"
#include "fenvaro/records.h"
#include "fenvaro/setup.h"
#include "fenvaro/xydata.h"
#include "runtime/items.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "runtime/results.h"
#include "model/units.h"

PrincipalDirection gPrincipal;

void vResetFillResultsState() { gPrincipal = PrincipalDirection{}; }

namespace {

constexpr double kTiny = 1e-30;
constexpr double kFillTimeFloor = 1e-20;       // s: below it a node counts as never reached
constexpr float kUnreachedFillTime = -0.001f;  // fill time written for a node never reached
constexpr double kFrozenFull = 0.9999;         // a frozen fraction above it is written as 1
constexpr double kSnapshotFloor = 1e-5;        // dyn/cm2: a QuickFill snapshot maximum above it scales
constexpr double kPressureFloor = 1e-5;        // dyn/cm2: below it a node pressure counts as none
constexpr double kReferencePressure = 1e6;     // dyn/cm2: reference and end-of-cooling state
constexpr double kReferenceTemperature = 298.0;  // K
constexpr double kSummaryWindow = 0.98;        // of the largest fill time: the clamping-force window
constexpr double kAirTrapFillFraction = 0.995; // filled fraction from which air traps are marked
constexpr int kAirTrapUnfilledMax = 2;         // ... or at most this many unfilled nodes
constexpr int kAirTrapMark = -2;
constexpr double kClassHigh = 0.7;             // of the maximum injection pressure: class 2 below
constexpr double kClassMiddle = 0.85;          // class 1 up to this share
constexpr double kKlbfPerTon = 2.248;          // one tonne of the series (1e9 dyn, 10 kN) in klbf
constexpr int kSummaryDashes = 96;

// Fibre orientation tables of the fibre solve: the accepted set of the nine per-element tables
// per layer, and the element flag (0: no orientation).
constexpr int kFibreA11 = 0;
constexpr int kFibreA22 = 1;
constexpr int kFibreA12 = 2;
constexpr int kFibreElementFlag = 0;


bool bTriangleElement(int e) { return gMesh.node3[e] != 0; }

// The pressure written for node i: its entry through the map, or in a QuickFill run with a
// snapshot the snapshot's pressure scaled to the step's maximum.
double dWrittenPressure(int i) {
  const ResultFields& r = gResults;
  if (gSwitches.quick_fill_mode == 1 && r.quick_fill_max_pressure > kSnapshotFloor &&
      static_cast<size_t>(i) < r.quickFillUnknown.size()) {
    const int u = r.quickFillUnknown[i];
    if (u >= 0 && static_cast<size_t>(u) < r.quickFillPressure.size())
      return gStep.max_pressure / r.quick_fill_max_pressure * r.quickFillPressure[u];
  }
  return dNodePressure(i);
}

void vClearNegativePressures() {
  for (int k = 1; k <= gCounts.node_count; ++k)
    if (gFlow.pressure[k] < 0.0) gFlow.pressure[k] = 0.0;
}

// The per-step series of the step output.
ClampSeriesView StepSeriesView() {
  const StepSeries& s = gResults.series;
  return {s.time, s.force_x, s.force_y, s.force_z, s.force_machine, s.recorded};
}

void vReportDashes() { vMessage(kConsoleReport, "%s\n", std::string(kSummaryDashes, '-').c_str()); }

ResultsItem NodeItem(int item) { return {item, 1, kNodeScalar, 0}; }

}  // namespace

bool bMachineDirection() {
  const auto& d = gCounts.clamp_direction;
  return d[1] != 0.0 || d[2] != 0.0 || d[3] != 0.0;
}

// ---- Plain functions -----------------------------------------------------------------------------

void vPrincipalDirection(double a11, double a12, double a22) { gPrincipal = PrincipalDirectionOf(a11, a12, a22); }

PrincipalDirection PrincipalDirectionOf(double a11, double a12, double a22) {
  PrincipalDirection principal;
  const double D = std::sqrt((a11 + a22) * (a11 + a22) - 4.0 * (a11 * a22 - a12 * a12) + kTiny);
  principal.anisotropy = 2.0 * D;
  const double lambda1 = (a11 + a22 + D) / 2.0;
  double x, y;
  if (std::fabs(a11 - lambda1) > kTiny) {
    x = 1.0;
    y = -a12 / (a11 - lambda1 + kTiny);
  } else {
    x = -a12 / (a22 - lambda1 + kTiny);
    y = 1.0;
  }
  const double length = std::sqrt(x * x + y * y + kTiny);
  principal.e1 = x / length;
  principal.e2 = y / length;
  return principal;
}

double dVolumetricShrinkage(double v, double vr) { return (v - vr) / v; }

double dLinearShrinkage(double ve, double vr) { return std::cbrt(ve) * (ve - vr) / ve / 3.0; }

double dMixedSpecificVolume(double p, double T, double first_share, bool coinjection) {
  double rho1 = 0.0, rho2 = 0.0, drho = 0.0, transition = 0.0;
  vDensity(1, p, T, gMaterial.pvt[1].code, rho1, drho, transition);
  if (!coinjection) return 1.0 / rho1;
  vDensity(2, p, T, gMaterial.pvt[2].code, rho2, drho, transition);
  const double f = std::clamp(first_share, 0.0, 1.0);
  return 1.0 / (f * rho1 + (1.0 - f) * rho2);
}

int iElementGateNumber(int g1, int g2, int g3, bool triangle) {
  if (!triangle) return g2 > 0 ? g2 : (g1 > 0 ? g1 : 0);
  if (g1 > 0 && g2 > 0 && g3 > 0) return g2 == g3 ? g2 : g1;
  if (g3 > 0) return g3;
  if (g2 > 0) return g2;
  if (g1 > 0) return g1;
  return 0;
}

int iPressureClass(double difference, double max_injection_pressure) {
  const double d = std::fabs(difference);
  if (d < kClassHigh * max_injection_pressure) return 2;
  if (d <= kClassMiddle * max_injection_pressure) return 1;
  return 0;
}

ClampMaxima ClampWindowMaxima(const ClampSeriesView& s, double largest_fill_time) {
  const int recorded = std::min<int>({s.recorded, static_cast<int>(s.time.size()) - 1,
                                      static_cast<int>(s.force_x.size()) - 1,
                                      static_cast<int>(s.force_y.size()) - 1,
                                      static_cast<int>(s.force_z.size()) - 1,
                                      static_cast<int>(s.force_machine.size()) - 1});
  int k = recorded;
  for (int j = 1; j <= recorded; ++j) {
    if (s.time[j] > kSummaryWindow * largest_fill_time) {
      k = j;
      break;
    }
  }
  ClampMaxima m;
  for (int j = 1; j <= k; ++j) {
    m.x = std::max(m.x, static_cast<double>(s.force_x[j]));
    m.y = std::max(m.y, static_cast<double>(s.force_y[j]));
    m.z = std::max(m.z, static_cast<double>(s.force_z[j]));
    m.machine = std::max(m.machine, static_cast<double>(s.force_machine[j]));
  }
  return m;
}

// ---- Filling results file ------------------------------------------------------------------------

namespace {

// Running values of the rows for the summary (K, dyn/cm2, s).
struct FillingMaxima {
  double pressure = 0.0, centre = 0.0, mean = 0.0, bulk = 0.0, growth = 0.0, shear_stress = 0.0,
         shear_rate = 0.0, fill_time = 0.0, shrinkage = 0.0, cooling_time = 0.0, cooling_end = 0.0,
         front = 0.0, front_min = 1e30, cooling_time_sum = 0.0, conversion = 0.0;
};

void vWriteFillingSummary(const FillingMaxima& m) {
  const ClampMaxima c = ClampWindowMaxima(StepSeriesView(), m.fill_time);
  const double p_mpa = m.pressure / kMpaToDyn;
  const double tau_mpa = m.shear_stress / kMpaToDyn;
  const double centre = m.centre - kResultsCelsiusOffset, mean = m.mean - kResultsCelsiusOffset,
               bulk = m.bulk - kResultsCelsiusOffset;
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n Filling stage results summary : \n\n");
  vReportDashes();
  if (bMachineDirection())
    vMessage(kConsoleReport, "    11007 : Machine direction clamping force = %6.2lf Tonne (%6.2le Ton U.S)\n",
             c.machine, c.machine * kUsTonPerTonne);
  vMessage(kConsoleReport, "   11003 : X direction clamping force    = %6.2lf Tonne (%6.2lf Ton U.S)\n", c.x,
           c.x * kUsTonPerTonne);
  vMessage(kConsoleReport, "   11004 : Y direction clamping force    = %6.2lf Tonne (%6.2lf Ton U.S)\n", c.y,
           c.y * kUsTonPerTonne);
  vMessage(kConsoleReport, "   11005 : Z direction clamping force    = %6.2lf Tonne (%6.2lf Ton U.S)\n", c.z,
           c.z * kUsTonPerTonne);
  vMessage(kConsoleReport, "   25001 : Requiring injection pressure  = %6.2lf Mpa (%6.2lf psi)\n", p_mpa,
           p_mpa * kPsiPerMpa);
  vMessage(kConsoleReport, "   25002 : Max. central temperature      = %6.2lf oC  (%6.2lf oF)\n", centre,
           dFahrenheit(centre));
  vMessage(kConsoleReport, "   25003 : Max. average temperature      = %6.2lf oC  (%6.2lf oF)\n", mean,
           dFahrenheit(mean));
  vMessage(kConsoleReport, "   25004 : Max. bulk    temperature      = %6.2lf oC  (%6.2lf oF)\n", bulk,
           dFahrenheit(bulk));
  vMessage(kConsoleReport, "   25006 : Max. shear stress             = %6.2lf Mpa (%6.2lf psi)\n", tau_mpa,
           tau_mpa * kPsiPerMpa);
  vMessage(kConsoleReport, "   25007 : Max. shear rate               = %6.2lf 1/sec\n", m.shear_rate);
  vMessage(kConsoleReport, "   25008 : Averaged perfect cooling time = %6.2lf sec\n",
           m.cooling_time_sum / (gCounts.node_count + 1e-20));
  vReportDashes();
  vMessage(kReport, "</b>\n");
  // The shear-stress and shear-rate fractions are not measured: 0.
  vWriteSummaryAndAdvice(std::max({c.x, c.y, c.z}), m.pressure, m.bulk, m.growth, m.shrinkage, m.shear_stress, 0.0,
                         m.shear_rate, 0.0, m.cooling_time, m.cooling_end, m.front, m.front_min);
}

}  // namespace

void vWriteFillingResults() {
  const int nn = gCounts.node_count;
  TimeStepState& s = gStep;
  ResultFields& r = gResults;
  vAppendFillingFrame(s.stage_flags[kStageFrameCounter]);
  vWriteGlobalXYData();
  s.next_packing_xy_time = s.time;

  const bool switch_over = s.stage_flags[kStageSwitchOverMark] == 1;
  const bool coinjection = gSwitches.coinjection_switch == 1;
  std::vector<ResultsItem> items;
  for (int item : {kItemFillTime, kItemPressure}) items.push_back(NodeItem(item));
  if (switch_over) items.push_back(NodeItem(kItemSwitchOverPressure));
  for (int item : {kItemCentreTemperature, kItemMeanTemperature, kItemBulkTemperature, kItemFrontTemperature,
                   kItemTemperatureGrowth, kItemShearStress, kItemShearRate, kItemVolumeShrinkage,
                   kItemFrozenFraction})
    items.push_back(NodeItem(item));
  if (coinjection) items.push_back(NodeItem(kItemSkinFraction));
  for (int item : {kItemCoolingTime, kItemCoolingEndTemperature, kItemLinearShrinkage})
    items.push_back(NodeItem(item));

  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.fr1, "w");
  vWriteResultsHeader(f, ResultsLayout::Results, kTitleFillingResults, gFiles.job_path);
  vWriteStyleBlock(f);
  vWriteBlockStart(f, kBlockFlow, BlockHeadForm::Results, nn, ItemLineForm::Results, items);

  vClearNegativePressures();
  const double mould = gProcess.mould_temperature;
  const double melt = gProcess.melt_temperature;
  // In node order, as the rows were once written one after another: the pressure of a node not
  // filled set to 0, the pressure the row shows taken, and a temperature of a node without one
  // replaced by the mould temperature. The rows then only read.
  std::vector<double> written(static_cast<size_t>(std::max(nn, 0)) + 1, 0.0);
  for (int i = 1; i <= nn; ++i) {
    if (gFlow.fill_state[i] < kNodeFilled) gFlow.pressure[gFlow.unknown_number[i]] = 0.0;
    written[i] = dWrittenPressure(i);
    // Nodes without a temperature (273 K or less) show the mould temperature; the shrinkage is
    // taken at the temperature shown.
    for (auto* field : {&r.nodeCentreTemperature, &r.nodeMeanTemperature, &r.nodeBulkTemperature})
      if ((*field)[i] <= kColdNodeTemperature) (*field)[i] = static_cast<float>(mould);
  }
  auto dFillTime = [&](int i) -> double { return gFlow.fill_time[i] < kFillTimeFloor ? kUnreachedFillTime : gFlow.fill_time[i]; };
  auto dFront = [&](int i) -> double { return gFlow.fill_state[i] < 0 ? mould : r.nodeFrontTemperature[i]; };
  std::vector<double> shrinkages(written.size(), 0.0);
  vWriteRowsOnThreads(f, 1, nn, gSwitches.thread_count, [&](int i, ResultsText& text) {
    const double p = written[i];
    const double skin = r.nodeSkinFraction[i];
    const double vr = dMixedSpecificVolume(kReferencePressure, kReferenceTemperature, skin, coinjection);
    const double v = dMixedSpecificVolume(p, r.nodeBulkTemperature[i], skin, coinjection);
    const double ve = dMixedSpecificVolume(kReferencePressure, r.nodeCoolingEndTemperature[i], skin, coinjection);
    const double shrinkage = dVolumetricShrinkage(v, vr);
    const double linear = dLinearShrinkage(ve, vr);
    shrinkages[i] = shrinkage;

    const double centre = r.nodeCentreTemperature[i], mean = r.nodeMeanTemperature[i],
                 bulk = r.nodeBulkTemperature[i];
    const double growth = std::max(bulk - melt, 0.0);
    const double frozen = r.nodeFrozenFraction[i] > kFrozenFull ? 1.0 : r.nodeFrozenFraction[i];

    vTextPrintf(text, "%8d %le %le ", i, dFillTime(i), p / kMpaToDyn);
    if (switch_over) {
      const double p_switch = static_cast<size_t>(i) < gFlow.switch_over_pressure.size()
                                  ? gFlow.switch_over_pressure[i] : 0.0;
      vTextPrintf(text, " %le ", p_switch / kMpaToDyn);
    }
    vTextPrintf(text, " %le %le %le %le %le %le %le %le %le ", centre - kResultsCelsiusOffset,
                mean - kResultsCelsiusOffset, bulk - kResultsCelsiusOffset, dFront(i) - kResultsCelsiusOffset,
                growth, r.nodeShearStress[i] / kMpaToDyn, static_cast<double>(r.nodeShearRate[i]),
                shrinkage * 100.0, frozen);
    if (coinjection) vTextPrintf(text, " %5.2lf  ", skin);
    vTextPrintf(text, " %le %le %le ", static_cast<double>(r.nodeCoolingTime[i]),
                r.nodeCoolingEndTemperature[i] - kResultsCelsiusOffset, linear);
    vTextPrintf(text, "\n");
  });

  FillingMaxima m;
  for (int i = 1; i <= nn; ++i) {
    const double bulk = r.nodeBulkTemperature[i];
    m.pressure = std::max(m.pressure, written[i]);
    m.centre = std::max(m.centre, static_cast<double>(r.nodeCentreTemperature[i]));
    m.mean = std::max(m.mean, static_cast<double>(r.nodeMeanTemperature[i]));
    m.bulk = std::max(m.bulk, bulk);
    m.growth = std::max(m.growth, std::max(bulk - melt, 0.0));
    m.shear_stress = std::max(m.shear_stress, static_cast<double>(r.nodeShearStress[i]));
    m.shear_rate = std::max(m.shear_rate, static_cast<double>(r.nodeShearRate[i]));
    m.fill_time = std::max(m.fill_time, dFillTime(i));
    m.shrinkage = std::max(m.shrinkage, shrinkages[i]);
    m.cooling_time = std::max(m.cooling_time, static_cast<double>(r.nodeCoolingTime[i]));
    m.cooling_end = std::max(m.cooling_end, static_cast<double>(r.nodeCoolingEndTemperature[i]));
    m.front = std::max(m.front, dFront(i));
    m.front_min = std::min(m.front_min, dFront(i));
    m.cooling_time_sum += r.nodeCoolingTime[i];
  }
  vWriteBlockEnd(f);
  vCloseOutputOrStop(f);

  ResultsFile t;
  vOpenOutputOrStop(t, gFiles.ft1, "w");
  vResultsPrintf(t, "/* DEDI-DEDE/Vedar3A Part Temperature(Filling) */\n");
  vWriteRowsOnThreads(t, 1, nn, gSwitches.thread_count, [&](int i, ResultsText& text) {
    vTextPrintf(text, "%ld   %le\n", static_cast<long>(i), r.nodeBulkTemperature[i] - kResultsCelsiusOffset);
  });
  vCloseOutputOrStop(t);

  if (s.stage_flags[kStageFillEnd] == 0 && s.stage_flags[kStageCavityFull] == 1) vWriteFillingSummary(m);
}

// ---- Air traps -----------------------------------------------------------------------------------

void vWriteAirTraps(int final) {
  const int nn = gCounts.node_count;
  std::vector<int>& mark = gResults.nodeAirTrapMark;
  const TimeStepState& s = gStep;
  const double filled = s.total_volume > 0.0 ? s.filled_volume / s.total_volume : 0.0;
  if (filled >= kAirTrapFillFraction || s.unfilled_count <= kAirTrapUnfilledMax) {
    for (int i = 1; i <= nn; ++i)
      if (gFlow.newly_filled[i] == 1 || gFlow.fill_state[i] < kNodeFilled) mark[i] = kAirTrapMark;
  }
  if (final == 1) {
    // The node -> node lists are built by the set-up only for the multigrid solve; the filter needs
    // them in every run.
    if (gMesh.node_nodes.size() < static_cast<size_t>(nn) + 1) vBuildNodeNeighbourLists();
    std::vector<int> isolated;
    for (int i = 1; i <= nn; ++i) {
      if (mark[i] != kAirTrapMark) continue;
      const std::vector<int>& list = gMesh.node_nodes[i];
      const int count = list.empty() ? 0 : std::min<int>(list[0], static_cast<int>(list.size()) - 1);
      bool neighbour = false;
      for (int k = 2; k <= count && !neighbour; ++k) {
        const int j = list[k];
        neighbour = j >= 1 && j <= nn && mark[j] == kAirTrapMark;
      }
      if (!neighbour) isolated.push_back(i);
    }
    for (int i : isolated) mark[i] = 0;
  }
  std::vector<int> marked;
  for (int i = 1; i <= nn; ++i)
    if (mark[i] == kAirTrapMark) marked.push_back(i);
  if (marked.empty()) return;

  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.fr1, "a");
  vResultsPrintf(f, "\n");
  vWriteBlockStart(f, kBlockAirTraps, BlockHeadForm::Results, static_cast<long>(marked.size()),
                   ItemLineForm::AirTraps, {{kItemAirTraps, 1, kNodeMarkers, -1}});
  for (size_t k = 0; k < marked.size(); ++k)
    vResultsPrintf(f, "%8d   %8d\n", static_cast<int>(k + 1), marked[k]);
  vWriteBlockEnd(f);
  vCloseOutputOrStop(f);
}

// ---- Flow velocity -------------------------------------------------------------------------------

namespace {

bool bElementReached(int e) {
  int nodes[3];
  const int n = nElementNodes(e, nodes);
  for (int k = 0; k < n; ++k)
    if (gFlow.fill_state[nodes[k]] >= 1) return true;
  return false;
}

double dElementMeanPressure(int e, bool written) {
  int nodes[3];
  const int n = nElementNodes(e, nodes);
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += written ? dWrittenPressure(nodes[k]) : dNodePressure(nodes[k]);
  return sum / n;
}

}  // namespace

void vWriteVelocityResults() {
  const int ne = gCounts.element_count;
  const MeshArrays& mesh = gMesh;
  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.fr1, "a");
  vResultsPrintf(f, "\n");
  vWriteBlockStart(f, kBlockVelocity, BlockHeadForm::Results, ne, ItemLineForm::Results,
                   {{kItemFlowVelocity, 3, kElementVector, 0}});
  vWriteRowsOnThreads(f, 1, ne, gSwitches.thread_count, [&](int e, ResultsText& text) {
    if (!bElementReached(e)) {
      vTextPrintf(text, "%8d %-+8.5le %-+8.5le %-+8.5le\n", e, 0.0, 0.0, 0.0);
      return;
    }
    int nodes[3];
    nElementNodes(e, nodes);
    Vector3 centre{}, vector{};
    const double K = static_cast<size_t>(e) < mesh.conductance.size() ? mesh.conductance[e] : 0.0;
    if (!bTriangleElement(e)) {
      const Vector3 a = NodePoint(nodes[0]), b = NodePoint(nodes[1]);
      const double pa = dNodePressure(nodes[0]), pb = dNodePressure(nodes[1]);
      const double L = mesh.area[e], D = mesh.thickness[e];
      const double speed = L > 0.0 && D > 0.0 ? std::fabs(pa - pb) / L * 2.0 * K / (D * D) : 0.0;
      const double sign = pb < pa ? -1.0 : 1.0;   // from the higher to the lower pressure
      for (int k = 0; k < 3; ++k) {
        centre[k] = (a[k] + b[k]) / 2.0;
        vector[k] = L > 0.0 ? sign * (a[k] - b[k]) * speed / L : 0.0;
      }
    } else {
      double E11, E12, E22;
      Vector3 d, isoline;
      const double g = dTriangleGradient(dNodePressure(nodes[0]), dNodePressure(nodes[1]), dNodePressure(nodes[2]),
                                         e, centre[0], centre[1], centre[2], E11, E12, E22, d, isoline);
      const double h = mesh.thickness[e];
      const double speed = h > 0.0 ? g * K / (h / 2.0) : 0.0;
      const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + 1e-40);
      for (int k = 0; k < 3; ++k) vector[k] = -speed * d[k] / (length + 1e-20);
    }
    vTextPrintf(text, "%8d %-+8.5le %-+8.5le %-+8.5le\n", e, centre[0] + vector[0], centre[1] + vector[1],
                centre[2] + vector[2]);
  });
  vWriteBlockEnd(f);
  vCloseOutputOrStop(f);

  // Gate numbers and pressure classes of the elements.
  double highest = 0.0;
  for (int e = 1; e <= ne; ++e) highest = std::max(highest, dElementMeanPressure(e, false));
  vOpenOutputOrStop(f, gFiles.fr1, "a");
  vResultsPrintf(f, "\n");
  vWriteBlockStart(f, kBlockVelocity, BlockHeadForm::VelocityClasses, ne, ItemLineForm::Results,
                   {{kItemGateNumber, 1, kElementScalar, 100}, {kItemPressureClass, 1, kElementScalar, 3}});
  vWriteRowsOnThreads(f, 1, ne, gSwitches.thread_count, [&](int e, ResultsText& text) {
    int nodes[3];
    const bool triangle = nElementNodes(e, nodes) == 3;
    const int gate = iElementGateNumber(mesh.gate_number[nodes[0]], mesh.gate_number[nodes[1]],
                                        triangle ? mesh.gate_number[nodes[2]] : 0, triangle);
    const double mean = dElementMeanPressure(e, true);
    vTextPrintf(text, " %d %d %d\n", e, gate, iPressureClass(highest - mean, gProcess.max_injection_pressure));
  });
  vWriteBlockEnd(f);
  vCloseOutputOrStop(f);
}

// ---- Fibre orientation ---------------------------------------------------------------------------

namespace {

bool bHasOrientation(int e) {
  const auto& flags = gResults.fibre_element_marks[kFibreElementFlag];
  return static_cast<size_t>(e) < flags.size() && flags[e] > 0;
}

float& fTensor(int component, int layer, int e) { return gLayers.fibre_orientation[component][layer][e]; }

// Triangles without an orientation take the mean of the oriented triangles that share one of their
// nodes, pass after pass, until none is left or a pass gives none.
void vFillOrientationGaps() {
  const int ne = gCounts.element_count, layers = gCounts.layer_count;
  auto& flags = gResults.fibre_element_marks[kFibreElementFlag];
  for (int pass = 0; pass < ne; ++pass) {
    bool missing = false, set = false;
    for (int e = 1; e <= ne; ++e) {
      if (!bTriangleElement(e) || bHasOrientation(e)) continue;
      missing = true;
      int nodes[3];
      nElementNodes(e, nodes);
      std::set<int> sources;
      for (int n : nodes) {
        const std::vector<int>& list = gMesh.node_elements[n];
        for (int k = 1; k <= list[0]; ++k) {
          const int o = std::abs(list[k]);
          if (o != e && o <= ne && bTriangleElement(o) && bHasOrientation(o)) sources.insert(o);
        }
      }
      if (sources.empty()) continue;
      for (int layer = 1; layer <= layers; ++layer) {
        for (int component : {kFibreA11, kFibreA22, kFibreA12}) {
          double sum = 0.0;
          for (int o : sources) sum += fTensor(component, layer, o);
          fTensor(component, layer, e) = static_cast<float>(sum / static_cast<double>(sources.size()));
        }
      }
      flags[e] = 1;
      set = true;
    }
    if (!missing || !set) break;
  }
}

}  // namespace

FlowFrame ElementFlowFrame(int e, std::array<double, 3> p, double kp, double floor) {
  int nodes[3];
  nElementNodes(e, nodes);
  // A triangle the pressure does not reach gets its values from its fill order.
  if (p[0] < floor && p[1] < floor && p[2] < floor) {
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3,
                     [&](int a, int b) { return gFlow.fill_time[nodes[a]] > gFlow.fill_time[nodes[b]]; });
    p[order[0]] = kp;
    p[order[1]] = kp / 2.0;
  }
  double cx, cy, cz, E11, E12, E22;
  Vector3 d, isoline;
  dTriangleGradient(p[0], p[1], p[2], e, cx, cy, cz, E11, E12, E22, d, isoline);
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + 1e-40);
  FlowFrame f;
  f.u = {-d[0] / length, -d[1] / length, -d[2] / length};
  f.n = {gMesh.normal_x[e], gMesh.normal_y[e], gMesh.normal_z[e]};
  const Vector3& u = f.u;
  const Vector3& n = f.n;
  f.t = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
  return f;
}

namespace {

Vector3 vFrameVector(const Vector3& t, const Vector3& u, double e1, double e2, double scale) {
  Vector3 v;
  for (int k = 0; k < 3; ++k) v[k] = (e1 * t[k] + e2 * u[k]) * scale;
  return v;
}

}  // namespace

void vWriteFiberResults(int final) {
  const int ne = gCounts.element_count, nn = gCounts.node_count, layers = gCounts.layer_count;
  const bool fibres = gSwitches.fibre_switch == 1 && !gLayers.fibre_orientation[kFibreA11].empty();
  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.fr1, "a");
  vResultsPrintf(f, "\n");
  vWriteBlockStart(f, kBlockFibre, BlockHeadForm::Results, ne, ItemLineForm::Fibre,
                   {{kItemFibreV1, 3, kElementVector, -1},
                    {kItemFibreV2, 3, kElementVector, -1},
                    {kItemFibreV3, 3, kElementVector, -1}});
  if (final == 1 && fibres) vFillOrientationGaps();

  double kp = 1e20;
  for (int k = 1; k <= nn; ++k)
    if (gFlow.pressure[k] > kPressureFloor) kp = std::min(kp, gFlow.pressure[k]);

  const double edge_scale = 2.0 * gCounts.mean_edge_length / 3.0;
  auto bOriented = [&](int e, bool triangle) { return fibres && triangle && bElementReached(e); };
  vWriteRowsOnThreads(f, 1, ne, gSwitches.thread_count, [&](int e, ResultsText& text) {
    int nodes[3];
    const bool triangle = nElementNodes(e, nodes) == 3;
    Vector3 centre{};
    for (int k = 0; k < (triangle ? 3 : 2); ++k) {
      const Vector3 p = NodePoint(nodes[k]);
      for (int c = 0; c < 3; ++c) centre[c] += p[c] / (triangle ? 3.0 : 2.0);
    }
    std::array<Vector3, 3> V{};
    if (fibres) {
      if (!bOriented(e, triangle)) {
        vTextPrintf(text, "%8d %-+8.5le %-+8.5le %-+8.5le %-+8.5le %-+8.5le %-+8.5le %-+8.5le %-+8.5le %-+8.5le\n",
                    e, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
        return;
      }
      const FlowFrame frame = ElementFlowFrame(e, {dNodePressure(nodes[0]), dNodePressure(nodes[1]),
                                                   dNodePressure(nodes[2])}, kp);
      const Vector3& u = frame.u;
      const Vector3& t = frame.t;
      auto principal = [&](int layer) {
        return PrincipalDirectionOf(fTensor(kFibreA11, layer, e), fTensor(kFibreA12, layer, e), fTensor(kFibreA22, layer, e));
      };
      PrincipalDirection d = principal(layers - 1);
      V[0] = vFrameVector(t, u, d.e1, d.e2, edge_scale);
      d = principal(1);
      V[1] = vFrameVector(t, u, d.e1, d.e2, edge_scale);
      double e1 = 0.0, e2 = 0.0, weight = 0.0;
      for (int layer = 1; layer <= layers - 1; ++layer) {
        d = principal(layer);
        const double w = layer == 1 ? 0.5 : 1.0;
        e1 += w * d.e1;
        e2 += w * d.e2;
        weight += w;
      }
      if (weight > 0.0) {
        e1 /= weight;
        e2 /= weight;
      }
      V[2] = vFrameVector(t, u, e1, e2, 2.0 * d.anisotropy);
    }
    vTextPrintf(text, "%8d %-+8.5le %-+8.5le %-+8.5le %-+8.5le %-+8.5le %-+8.5le %-+8.5le %-+8.5le %-+8.5le\n", e,
                centre[0] + V[0][0], centre[1] + V[0][1], centre[2] + V[0][2], centre[0] + V[1][0],
                centre[1] + V[1][1], centre[2] + V[1][2], centre[0] + V[2][0], centre[1] + V[2][1],
                centre[2] + V[2][2]);
  });
  // The principal direction as the rows one after another leave it: that of the last layer taken
  // of the last oriented element.
  for (int e = ne; e >= 1; --e) {
    int nodes[3];
    if (!bOriented(e, nElementNodes(e, nodes) == 3)) continue;
    const int last = layers - 1 >= 1 ? layers - 1 : 1;
    vPrincipalDirection(fTensor(kFibreA11, last, e), fTensor(kFibreA12, last, e), fTensor(kFibreA22, last, e));
    break;
  }
  vWriteBlockEnd(f);
  vCloseOutputOrStop(f);
}

// ---- Thermoset filling results -------------------------------------------------------------------

void vWriteThermosetFillingResults(int final) {
  const int nn = gCounts.node_count;
  const ResultFields& r = gResults;
  vWriteGlobalXYData();
  ResultsFile f;
  vDeleteFile(gFiles.fr1);
  vOpenOutputOrStop(f, gFiles.fr1, "w");
  vWriteResultsHeader(f, ResultsLayout::Results, kTitleThermosetFillingResults, gFiles.job_path);
  vWriteStyleBlock(f);
  std::vector<ResultsItem> items;
  for (int item : {kItemFillTime, kItemPressure, kItemCentreTemperature, kItemMeanTemperature,
                   kItemBulkTemperature, kItemFrontTemperature, kItemTemperatureGrowth, kItemShearStress,
                   kItemShearRate, kItemConversion})
    items.push_back(NodeItem(item));
  vWriteBlockStart(f, kBlockFlow, BlockHeadForm::Results, nn, ItemLineForm::Results, items);
  vClearNegativePressures();
  const double melt = gProcess.melt_temperature;
  const std::vector<float>& layer1 = gLayers.layerTemperaturePrevious[1];
  FillingMaxima m;
  for (int i = 1; i <= nn; ++i) {
    const double p = dNodePressure(i);
    const double growth = std::max(r.nodeBulkTemperature[i] - melt, 0.0);
    vResultsPrintf(f, "%8d %le %le %le %le %le %le %le %le %le %le\n", i, static_cast<double>(gFlow.fill_time[i]),
                   p / kMpaToDyn, layer1[i] - kResultsCelsiusOffset, r.nodeMeanTemperature[i] - kResultsCelsiusOffset,
                   r.nodeBulkTemperature[i] - kResultsCelsiusOffset, r.nodeFrontTemperature[i] - kResultsCelsiusOffset,
                   growth, r.nodeShearStress[i] / kMpaToDyn, static_cast<double>(r.nodeShearRate[i]),
                   r.nodeSkinFraction[i] * 100.0);
    m.pressure = std::max(m.pressure, p);
    m.centre = std::max(m.centre, static_cast<double>(layer1[i]));
    m.mean = std::max(m.mean, static_cast<double>(r.nodeMeanTemperature[i]));
    m.bulk = std::max(m.bulk, static_cast<double>(r.nodeBulkTemperature[i]));
    m.shear_stress = std::max(m.shear_stress, static_cast<double>(r.nodeShearStress[i]));
    m.shear_rate = std::max(m.shear_rate, static_cast<double>(r.nodeShearRate[i]));
    m.fill_time = std::max(m.fill_time, static_cast<double>(gFlow.fill_time[i]));
    m.conversion = std::max(m.conversion, static_cast<double>(r.nodeSkinFraction[i]));
  }
  vWriteBlockEnd(f);
  vCloseOutputOrStop(f);
  if (final != 1) return;

  // The series hold the forces in tonnes already: they are printed as they are.
  const ClampMaxima c = ClampWindowMaxima(StepSeriesView(), m.fill_time);
  const double p_mpa = m.pressure / kMpaToDyn, tau_mpa = m.shear_stress / kMpaToDyn;
  const double centre = m.centre - kResultsCelsiusOffset, mean = m.mean - kResultsCelsiusOffset,
               bulk = m.bulk - kResultsCelsiusOffset, conversion = m.conversion * 100.0;
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n Filling stage results summary : \n\n");
  vReportDashes();
  vMessage(kReport, "   11007= %le\n", c.machine);
  vMessage(kReport, "   11003= %le\n", c.x);
  vMessage(kReport, "   11004= %le\n", c.y);
  vMessage(kReport, "   11005= %le\n", c.z);
  vMessage(kReport, "   25001= %le\n", p_mpa);
  vMessage(kReport, "   25002= %le\n", centre);
  vMessage(kReport, "   25003= %le\n", mean);
  vMessage(kReport, "   25004= %le\n", bulk);
  vMessage(kReport, "   25006= %le\n", tau_mpa);
  vMessage(kReport, "   25007= %le\n", m.shear_rate);
  vMessage(kReport, "   25012= %le\n", conversion);
  vMessage(kConsoleReport, "   11007 : Machine direction clamping force = %le Ton (%6.2le Klbf)\n", c.machine,
           c.machine * kKlbfPerTon);
  vMessage(kConsoleReport, "   11003 : X direction clamping force    = %le Ton (%6.2le Klbf)\n", c.x, c.x * kKlbfPerTon);
  vMessage(kConsoleReport, "   11004 : Y direction clamping force    = %le Ton (%6.2le Klbf)\n", c.y, c.y * kKlbfPerTon);
  vMessage(kConsoleReport, "   11005 : Z direction clamping force    = %le Ton (%6.2le Klbf)\n", c.z, c.z * kKlbfPerTon);
  vMessage(kConsoleReport, "   25001 : Requiring injection pressure  = %le Mpa (%6.2le psi)\n", p_mpa, p_mpa * kPsiPerMpa);
  vMessage(kConsoleReport, "   25002 : Max. central temperature      = %le oC  (%6.2le oF)\n", centre, dFahrenheit(centre));
  vMessage(kConsoleReport, "   25003 : Max. average temperature      = %le oC  (%6.2le oF)\n", mean, dFahrenheit(mean));
  vMessage(kConsoleReport, "   25004 : Max. bulk    temperature      = %le oC  (%6.2le oF)\n", bulk, dFahrenheit(bulk));
  vMessage(kConsoleReport, "   25006 : Max. shear stress             = %le Mpa (%6.2le psi)\n", tau_mpa,
           tau_mpa * kPsiPerMpa);
  vMessage(kConsoleReport, "   25007 : Max. shear rate               = %le 1/sec\n", m.shear_rate);
  vMessage(kConsoleReport, "   25012 : Max. reactive conversion      = %le %%\n", conversion);
  vReportDashes();
  vMessage(kReport, "</b>\n");
}
