// The results stage of the cooling program (see results.h).
//
// Nodal values are volume means (cooling time, part temperature) or area means (wall temperatures
// and fluxes) over the part triangles, runners and cooling elements at the node: a line element of
// radius r and length L counts with its wall area 2πrL and volume πr²L. Each node's elements come
// from a node->element list built in element order, so the sums are the same as over the whole
// element list, in the same order.
#include "cool/results.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cool/integration.h"
#include "cool/partcooling.h"
#include "cool/records.h"
#include "model/exchange.h"
#include "model/units.h"
#include "runtime/items.h"
#include "runtime/message.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kLargest = 1e20;   // start of the summary's smallest and largest values

size_t Z(int i) { return static_cast<size_t>(i); }

[[noreturn]] void vOutputFailed(const std::string& name) {
  vMessage(kConsoleReport, "\n !! Error !!  The cooling output file %s cannot be written.\n", name.c_str());
  std::exit(1);
}

// Closes a results file; a failure ends the run (a value that is not a finite number says so).
void vCloseOrFail(ResultsFile& f) {
  if (bCloseResultsFile(f)) return;
  if (f.bNonFinite) {
    vMessage(kConsoleReport, "\n !! Error !!  The cooling output file %s would hold values that are not finite numbers.\n",
             f.name.c_str());
    std::exit(1);
  }
  vOutputFailed(f.name);
}

bool bResultElement(int kind) { return kind == kPartTriangle || kind == kRunner || kind == kCoolingElement; }

int iResultNodes() { return gCool.part_nodes + gCool.cooling_nodes; }

// Node -> element lists over the elements that enter the nodal results, in element order.
std::vector<std::vector<int>> sNodeElements() {
  const CoolModel& m = gCool;
  const int nodes = iResultNodes();
  std::vector<std::vector<int>> list(Z(nodes) + 1);
  const int last = std::min(m.part_elements + m.cooling_elements, m.element_total);
  for (int e = 1; e <= last; ++e) {
    const size_t i = Z(e);
    if (!bResultElement(m.kind[i])) continue;
    const int own[3] = {m.node1[i], m.node2[i], m.node3[i]};
    for (int k = 0; k < 3; ++k) {
      const int n = own[k];
      if (n < 1 || n > nodes) continue;
      if (std::find(own, own + k, n) != own + k) continue;   // a node named twice counts once
      list[Z(n)].push_back(e);
    }
  }
  return list;
}

double dRatio(double sum, double weight) { return weight > 0.0 ? sum / weight : 0.0; }

}  // namespace

void vComputePartTemperatures() {
  CoolModel& m = gCool;
  CoolAnalysisState& st = gCoolState;
  const PolymerColumn c = sPolymerColumn();
  const int n = c.points;
  const double lower = dLowerClamp(), melt = gCoolProcess.melt_temperature, t_c = gCoolProcess.cooling_time;
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = Z(e);
    const int kind = m.kind[i];
    if (kind == kCoolingElement) {
      st.part_temperature1[i] = st.part_temperature2[i] = m.temperature[i];
      continue;
    }
    if (kind != kPartTriangle && kind != kRunner) continue;
    const double t = m.thickness[i];
    st.part_temperature1[i] = st.part_temperature2[i] = m.temperature[i];
    if (!(t > 0.0) || !(c.Diffusivity() > 0.0) || n < 3) continue;
    const double dx = t / (n - 1), dt = dx * dx / (4.0 * c.Diffusivity());
    ColumnArray profile{};
    std::fill(profile.begin() + 1, profile.begin() + n + 1, static_cast<double>(m.temperature[i]));
    const double w1 = dClampWall(m.wall_temperature[Z(m.unknown1[i])], melt, lower);
    if (kind == kPartTriangle) {
      const double w2 = dClampWall(m.wall_temperature[Z(m.unknown2[i])], melt, lower);
      const int half = (n + 1) / 2;
      double mean1 = m.temperature[i], mean2 = m.temperature[i];
      for (int s = 2; s <= kMaxCoolingSteps; ++s) {
        vSlabStep(c, dt, dx, w1, w2, profile);
        mean1 = dSlabColumnMean(half, profile);
        mean2 = dSlabColumnMean(n - half + 1, std::span<const double>(profile).subspan(Z(half - 1)));
        if ((s - 1) * dt >= t_c) break;
      }
      st.part_temperature1[i] = static_cast<float>(mean1);
      st.part_temperature2[i] = static_cast<float>(mean2);
    } else {
      // The radial mean by trapezoid weights: a uniform profile keeps its value.
      double mean = m.temperature[i];
      for (int s = 2; s <= kMaxCoolingSteps; ++s) {
        vCylinderStep(c, dt, dx, w1, profile);
        mean = dRadialColumnMean(n, profile);
        if ((s - 1) * dt >= t_c) break;
      }
      st.part_temperature1[i] = st.part_temperature2[i] = static_cast<float>(mean);
    }
  }
}

void vComputeHeatFluxes() {
  const CoolModel& m = gCool;
  CoolAnalysisState& st = gCoolState;
  const std::vector<float>& tw = gCool.solver_temperature;
  const double ambient = gCoolProcess.ambient_temperature;
  st.heat_rate = 0.0;
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = Z(e);
    const size_t u1 = Z(m.unknown1[i]);
    const double te = m.temperature[i];
    switch (m.kind[i]) {
      case kMouldTriangle:
        st.heat_flux[u1] = static_cast<float>((tw[u1] - ambient) * kExteriorHeatTransfer);
        break;
      case kRunner: st.heat_flux[u1] = static_cast<float>((tw[u1] - te) * m.h1[i]); break;
      case kCoolingElement:
        st.heat_flux[u1] = static_cast<float>(m.h1[i] * (tw[u1] - te));
        st.heat_rate += m.size[i] * 2.0 * kPi * m.thickness[i] * st.heat_flux[u1];
        break;
      case kPartTriangle: {
        const size_t u2 = Z(m.unknown2[i]);
        st.heat_flux[u1] = static_cast<float>((tw[u1] - te) * m.h1[i]);
        st.heat_flux[u2] = static_cast<float>((tw[u2] - te) * m.h2[i]);
        break;
      }
      default: break;
    }
  }
}

NodeCoolResult sNodeCoolResult(const std::vector<int>& elements) {
  const CoolModel& m = gCool;
  const CoolAnalysisState& st = gCoolState;
  const std::vector<float>& tw = gCool.solver_temperature;
  const std::vector<float>& q = st.heat_flux;
  double area = 0.0, volume = 0.0, timed_volume = 0.0;
  double time = 0.0, part = 0.0, wall = 0.0, difference = 0.0, flux = 0.0, flux_difference = 0.0;
  double wall1 = 0.0, wall2 = 0.0, flux1 = 0.0, flux2 = 0.0;
  for (int e : elements) {
    const size_t i = Z(e);
    const size_t u1 = Z(m.unknown1[i]);
    if (m.kind[i] == kPartTriangle) {
      const size_t u2 = Z(m.unknown2[i]);
      const double s = m.size[i], v = s * m.thickness[i];
      area += s;
      volume += v;
      timed_volume += v;
      time += v * st.cooling_time[i];
      part += (st.part_temperature1[i] + st.part_temperature2[i]) * v / 2.0;
      wall += (static_cast<double>(tw[u1]) + tw[u2]) * s / 2.0;
      difference += std::fabs(static_cast<double>(tw[u1]) - tw[u2]) * s;
      flux += (static_cast<double>(q[u1]) + q[u2]) * s / 2.0;
      flux_difference += std::fabs(static_cast<double>(q[u1]) - q[u2]) * s;
      wall1 += s * tw[u1];
      wall2 += s * tw[u2];
      flux1 += s * q[u1];
      flux2 += s * q[u2];
    } else {
      // Runners and cooling elements have no cooling time: they stay out of its mean.
      const double r = m.thickness[i], length = m.size[i];
      const double a = 2.0 * kPi * r * length, v = kPi * r * r * length;
      area += a;
      volume += v;
      part += st.part_temperature1[i] * v;
      wall += tw[u1] * a;
      wall1 += tw[u1] * a;
      wall2 += tw[u1] * a;
      flux += q[u1] * a;
      flux1 += q[u1] * a;
      flux2 += q[u1] * a;
    }
  }
  // A node no kept element touches (only connectors, only neutral elements) gets zeros.
  NodeCoolResult r;
  if (area <= 0.0 && volume <= 0.0) return r;
  r.cooling_time = dRatio(time, timed_volume);
  r.part_temperature = volume > 0.0 ? part / volume - kCelsiusToKelvin : 0.0;
  if (area > 0.0) {
    r.wall_temperature = wall / area - kCelsiusToKelvin;
    r.wall_difference = difference / area;
    r.heat_flux = flux * kJoulePerErg / area;
    r.flux_difference = flux_difference * kJoulePerErg / area;
    r.face1_temperature = wall1 / area - kCelsiusToKelvin;
    r.face2_temperature = wall2 / area - kCelsiusToKelvin;
    r.face1_flux = flux1 * kJoulePerErg / area;
    r.face2_flux = flux2 * kJoulePerErg / area;
  }
  return r;
}

namespace {

struct Range {
  double sum = 0.0, largest = 0.0, smallest = kLargest;
  explicit Range(double start_largest) : largest(start_largest) {}
  void vAdd(double v) {
    sum += v;
    largest = std::max(largest, v);
    smallest = std::min(smallest, v);
  }
};

void vRule() { vMessage(kConsoleReport, " %s\n", std::string(kSummaryRule, '-').c_str()); }

double dF(double celsius) { return celsius * 1.8 + 32.0; }

}  // namespace

void vWriteCoolResultsFile(ResultsFile& f) {
  const CoolModel& m = gCool;
  CoolAnalysisState& st = gCoolState;
  const int nodes = iResultNodes();
  vWriteResultsHeader(f, ResultsLayout::Results, kTitleCoolingResults, gCoolFiles.job_path);
  vWriteStyleBlock(f);
  std::vector<ResultsItem> items;
  for (int item : {kItemCoolCoolingTime, kItemCoolPartTemperature, kItemCoolWallTemperature, kItemCoolWallDifference,
                   kItemCoolHeatFlux, kItemCoolHeatFluxDifference})
    items.push_back(ResultsItem{item, 1, kNodeScalar, 0});
  items.push_back(ResultsItem{kItemCoolFaceTemperatures, 2, kElementPair, 0});
  items.push_back(ResultsItem{kItemCoolFaceHeatFluxes, 2, kElementPair, 0});
  vWriteBlockStart(f, kBlockCool, BlockHeadForm::Results, nodes, ItemLineForm::Results, items);

  const std::vector<std::vector<int>> list = sNodeElements();
  st.node_wall_temperature.assign(Z(nodes) + 1, 0.0f);
  const bool given_time = gCoolProcess.control_mode == kCoolingTimeControl;
  double time_sum = 0.0;
  Range part(0.0), wall(0.0), difference(0.0), flux(-kLargest), channel(-kLargest);
  for (int n = 1; n <= nodes; ++n) {
    NodeCoolResult r = sNodeCoolResult(list[Z(n)]);
    const bool part_node = n <= m.part_nodes;
    if (given_time) r.cooling_time = part_node ? gCoolProcess.cooling_time : 0.0;
    st.node_wall_temperature[Z(n)] = static_cast<float>((r.face1_temperature + r.face2_temperature) / 2.0);
    vResultsPrintf(f, "%8d %12.4lf %12.4lf %12.4lf %12.4lf %12.4lf", n, r.cooling_time, r.part_temperature,
                   r.wall_temperature, r.wall_difference, r.heat_flux);
    vResultsPrintf(f, " %12.4lf %12.4lf %12.4lf %12.4lf %12.4lf\n", r.flux_difference, r.face1_temperature,
                   r.face2_temperature, r.face1_flux, r.face2_flux);
    if (part_node) {
      time_sum += r.cooling_time;
      part.vAdd(r.part_temperature);
      wall.vAdd(r.wall_temperature);
      difference.vAdd(r.wall_difference);
      flux.vAdd(r.heat_flux);
    } else {
      channel.vAdd(r.heat_flux);
    }
  }
  vWriteBlockEnd(f);
  if (!st.converged) return;

  const double p = m.part_nodes, c = m.cooling_nodes;
  auto mean = [](double sum, double count) { return count > 0 ? sum / count : 0.0; };
  const double time = mean(time_sum, p);
  const double energy = time * st.heat_rate * kJoulePerErg;
  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n Cooling stage results summary : \n\n");
  vRule();
  vMessage(kConsoleReport, "   Heat removed from cooling channel            = %6.2lf J (%6.2le Btu)\n", energy,
           energy * kBtuPerJoule);
  vMessage(kConsoleReport, "   25101 : Averaged part cooling time           = %6.2lf sec\n", time);
  const double tp = mean(part.sum, p), tw = mean(wall.sum, p), dw = mean(difference.sum, p);
  vMessage(kConsoleReport, "   25102 : Averaged part temperature            = %6.2lf oC(%6.2lf oF)\n", tp, dF(tp));
  vMessage(kConsoleReport, "   25103 : Averaged mold cavity temperature     = %6.2lf oC(%6.2lf oF)\n", tw, dF(tw));
  vMessage(kConsoleReport, "   25104 : Averaged mold cavity temp. difference= %6.2lf oC(%6.2lf oF)\n", dw, dw * 1.8);
  const double qp = mean(flux.sum, p), qc = mean(channel.sum, c);
  const double k = kKbtuPerInch2PerJoulePerCm2;
  vMessage(kConsoleReport, "   25105 : Averaged mold cavity heat flux       = %6.2lf J/cm2-sec (%6.2le Kbtu/in2-sec)\n",
           qp, qp * k);
  vMessage(kConsoleReport, "   25106 : Averaged cool channel heat flux      = %6.2lf J/cm2-sec (%6.2le Kbtu/in2-sec)\n",
           qc, qc * k);
  vMessage(kConsoleReport, "   25107 : Part temperature range               = %6.2lf ~ %6.2lf oC(%6.2lf ~ %6.2lf oF)\n",
           part.smallest, part.largest, dF(part.smallest), dF(part.largest));
  vMessage(kConsoleReport, "   25108 : Mold cavity temperature range        = %6.2lf ~ %6.2lf oC(%6.2lf ~ %6.2lf oF)\n",
           wall.smallest, wall.largest, dF(wall.smallest), dF(wall.largest));
  vMessage(kConsoleReport, "   25109 : Mold cavity temp. difference range   = %6.2lf ~ %6.2lf oC(%6.2lf ~ %6.2lf oF)\n",
           difference.smallest, difference.largest, difference.smallest * 1.8, difference.largest * 1.8);
  vMessage(kConsoleReport,
           "   25110 : Mold cavity heat flux  range         = %6.2lf ~ %6.2lf J/cm2-sec(%6.2lf ~ %6.2lf Kbtu/in2-sec)\n",
           flux.smallest, flux.largest, flux.smallest * k, flux.largest * k);
  vMessage(kConsoleReport,
           "   25111 : Cool channel heat flux range         = %6.2lf ~ %6.2lf J/cm2-sec(%6.2lf ~ %6.2lf Kbtu/in2-sec)\n",
           channel.smallest, channel.largest, channel.smallest * k, channel.largest * k);
  vRule();
  vMessage(kReport, "</b>\n");
}

void vWriteWallAndPartTemperature() {
  const CoolModel& m = gCool;
  const CoolAnalysisState& st = gCoolState;
  ResultsFile wall, profile;
  if (!bOpenResultsFile(wall, gCoolFiles.wall, "w")) vOutputFailed(gCoolFiles.wall);
  if (!bOpenResultsFile(profile, gCoolFiles.profile, "w")) vOutputFailed(gCoolFiles.profile);
  std::fputs(kWallProfileTitle, wall.stream);
  vWritePartProfileTitle(profile.stream);
  auto celsius = [](float kelvin) { return static_cast<double>(kelvin) - kCelsiusToKelvin; };
  auto node_wall = [&st](int n) {
    return n >= 1 && Z(n) < st.node_wall_temperature.size() ? static_cast<double>(st.node_wall_temperature[Z(n)]) : 0.0;
  };
  // The kept part elements in file order; the positions between them are the connectors.
  int next = 1;
  size_t connector = 0;
  for (int position = 1; position <= m.part_elements; ++position) {
    if (next <= m.part_kept && m.file_number[Z(next)] == position) {
      const size_t i = Z(next++);
      const float t1 = gCool.solver_temperature[Z(m.unknown1[i])];
      const float t2 = m.kind[i] == kPartTriangle ? gCool.solver_temperature[Z(m.unknown2[i])] : t1;
      std::fprintf(wall.stream, WALL_PROFILE_RECORD_FORMAT, position, celsius(t1), celsius(t2));
      vWritePartProfileRecord(profile.stream, PartProfileRecord{position, celsius(st.part_temperature1[i]),
                                                                celsius(st.part_temperature2[i])});
      continue;
    }
    double value = 0.0;
    if (connector < m.connector.size()) {
      const auto [a, b] = m.connector[connector++];
      value = (node_wall(a) + node_wall(b)) / 2.0;
    }
    std::fprintf(wall.stream, WALL_PROFILE_CONNECTOR_FORMAT, position, value, value);
  }
  vCloseOrFail(wall);
  vCloseOrFail(profile);
}

void vWriteCoolResults() {
  ResultsFile f;
  if (!bOpenResultsFile(f, gCoolFiles.results, "w")) vOutputFailed(gCoolFiles.results);
  vComputePartTemperatures();
  vComputeHeatFluxes();
  vWriteCoolResultsFile(f);
  vWriteWallAndPartTemperature();
  vCloseOrFail(f);
}
