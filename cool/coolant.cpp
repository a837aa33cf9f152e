// Coolant input and heat transfer: the coolant state of every cooling element from the pipe
// results file (or the process and material values), the circuits of [Pipes_ProcessData], the
// coolant-side heat transfer coefficient, the reduced radius of cooling elements close to the part,
// and the coolant temperature along each circuit.
//
// The coefficient is the Dittus-Boelter correlation h = 0.023 Re^0.8 Pr^n k / D with
// Re = 4 rho Q / (pi D mu) and Pr = c_p mu / k (n = 0.4 for the coefficient, 1/3 in the rise). Along
// an element of length L at a fixed wall temperature Tw the coolant temperature relaxes as
// T_out = Tw + (T_in - Tw) exp(-pi D L h / (rho c_p Q)).
//
// Pipe results are matched by record number: record k belongs to the k-th element line of the
// channel geometry file. A record of an element in no circuit (zeros) carries no data: that element
// keeps what it would get without the file, and its zero temperature is no candidate for the
// lowest coolant temperature.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cool/input.h"
#include "cool/records.h"
#include "model/pipefile.h"
#include "model/vector3.h"
#include "runtime/inputfile.h"
#include "runtime/message.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDittusBoelter = 0.023;
constexpr double kReynoldsExponent = 0.8;
constexpr double kPrandtlExponent = 0.4;        // the coefficient
constexpr double kRisePrandtlExponent = 0.333333;   // the temperature rise
constexpr double kMinPrandtl = 0.7, kMaxPrandtl = 120.0;
constexpr double kTurbulentReynolds = 4000.0;
constexpr double kCloseRatio = 0.4;     // L r / D^2 at or above this: the radius is reduced
constexpr double kCloseGap = 0.01;      // cm added to the centroid distance
constexpr double kLowestStart = 10000.0;   // K

double dPrandtl(double specific_heat, double viscosity, double conductivity) {
  return specific_heat * viscosity / conductivity;
}
double dReynolds(double flow, double density, double radius, double viscosity) {
  return 4.0 * density * flow / (kPi * 2.0 * radius * viscosity);
}

// Values of the process and of [Cool_Material] for a cooling element without pipe results: the
// channel geometry file's temperature and flow rate stay when it gives them.
void vDefaultCoolant(int channel) {
  CoolModel& m = gCool;
  const size_t c = static_cast<size_t>(channel);
  const size_t e = static_cast<size_t>(iCoolingElement(channel));
  if (m.temperature[e] < kPipeNoData) m.temperature[e] = static_cast<float>(gCoolProcess.coolant_temperature);
  if (m.flow[c] < kPipeNoData) m.flow[c] = static_cast<float>(gCoolProcess.coolant_flow_rate);
  const CoolMaterial& mat = gCoolMaterial;
  m.specific_heat[c] = static_cast<float>(mat.coolant_specific_heat);
  m.conductivity[c] = static_cast<float>(mat.coolant_conductivity);
  m.density[c] = static_cast<float>(mat.coolant_density);
  m.viscosity[c] = static_cast<float>(mat.coolant_viscosity);
}

// The process values for every element (the record count does not fit the model).
void vProcessCoolant(int channel) {
  CoolModel& m = gCool;
  m.temperature[static_cast<size_t>(iCoolingElement(channel))] = static_cast<float>(gCoolProcess.coolant_temperature);
  m.flow[static_cast<size_t>(channel)] = static_cast<float>(gCoolProcess.coolant_flow_rate);
  vDefaultCoolant(channel);
}

float fGivenOr(double value, double fallback) {
  return static_cast<float>(value > kPipeNoData ? value : fallback);
}

void vRecordCoolant(int channel, const PipeRecord& r) {
  CoolModel& m = gCool;
  const size_t c = static_cast<size_t>(channel);
  const CoolMaterial& mat = gCoolMaterial;
  m.temperature[static_cast<size_t>(iCoolingElement(channel))] = static_cast<float>(r.temperature + kCelsiusToKelvin);
  m.flow[c] = static_cast<float>(r.flow);
  m.specific_heat[c] = fGivenOr(r.specific_heat, mat.coolant_specific_heat);
  m.conductivity[c] = fGivenOr(r.conductivity, mat.coolant_conductivity);
  m.density[c] = fGivenOr(r.density, mat.coolant_density);
  m.viscosity[c] = fGivenOr(r.viscosity, mat.coolant_viscosity);
}

// Circuits of [Pipes_ProcessData]; a file without the section has none. Inlet node and
// temperature are kept by circuit number.
void vReadCircuits() {
  CoolModel& m = gCool;
  FILE* in = nullptr;
  int count = 0;
  const PipesSectionOpen opened = nOpenPipesSection(gCoolFiles.process, &in, count);
  if (opened == PipesSectionOpen::kMissingFile || opened == PipesSectionOpen::kMissingSection) return;
  if (opened == PipesSectionOpen::kBadCount || count < 0 || count > m.cooling_nodes + 1) {
    if (in) std::fclose(in);
    vStopOnInputError("\n !! Error !!  The circuit count of %s in '%s' cannot be read or is out of range.\n",
                      kPipesSection, gCoolFiles.process.c_str());
  }
  vMessage(kConsoleReport, "   Number of pipe= %d\n", count);
  m.circuits = count;
  m.inlet_node.assign(static_cast<size_t>(count) + 1, 0);
  m.inlet_temperature.assign(static_cast<size_t>(count) + 1, 0.0f);
  for (int k = 1; k <= count; ++k) {
    CircuitLine c;
    if (nReadCircuitLine(in, c) != LineRead::kRead) {
      std::fclose(in);
      vStopOnInputError("\n !! Error !!  Circuit line %d of %s in '%s' cannot be read.\n", k, kPipesSection,
                        gCoolFiles.process.c_str());
    }
    if (c.number < 1 || c.number > count || m.inlet_node[static_cast<size_t>(c.number)] != 0) {
      vMessage(kConsoleReport, "\n !! Error !!  Circuit line %d: circuit number %d is out of 1..%d or repeated.\n", k,
               c.number, count);
      m.input_error = 1;
      continue;
    }
    if (c.inlet < 1 || c.inlet > m.cooling_nodes) {
      vMessage(kConsoleReport, "\n !! Error !!  Circuit no.%3d: inlet node %d is not a channel node (1..%d).\n",
               c.number, c.inlet, m.cooling_nodes);
      m.input_error = 1;
      continue;
    }
    m.inlet_node[static_cast<size_t>(c.number)] = m.part_nodes + c.inlet;
    m.inlet_temperature[static_cast<size_t>(c.number)] = static_cast<float>(c.temperature + kCelsiusToKelvin);
  }
  std::fclose(in);
}

// Every value that the coefficient divides by must be above 0 once the defaults are in.
void vCheckCoolantValues() {
  const CoolModel& m = gCool;
  for (int c = 1; c <= m.cooling_kept; ++c) {
    const size_t i = static_cast<size_t>(c);
    if (!(m.flow[i] > 0.0f) || !(m.specific_heat[i] > 0.0f) || !(m.conductivity[i] > 0.0f) ||
        !(m.density[i] > 0.0f) || !(m.viscosity[i] > 0.0f))
      vStopOnInputError("\n !! Error !!  Channel elm. # %5d has no coolant flow rate or properties above 0.\n",
                        iChannelFilePosition(iCoolingElement(c)));
  }
}

// Points on a uniform grid (at most 256 cells per axis): the points whose cells meet a box.
class PointGrid {
 public:
  PointGrid(const std::vector<Vector3>& points, double cell) {
    for (int a = 0; a < 3; ++a) {
      lo_[a] = 1e300;
      double hi = -1e300;
      for (const Vector3& p : points) {
        lo_[a] = std::min(lo_[a], p[static_cast<size_t>(a)]);
        hi = std::max(hi, p[static_cast<size_t>(a)]);
      }
      n_[a] = static_cast<int>(std::clamp(std::ceil((hi - lo_[a]) / cell), 1.0, 256.0));
      width_[a] = std::max((hi - lo_[a]) / n_[a], 1e-300);
    }
    start_.assign(Cells() + 1, 0);
    for (const Vector3& p : points) ++start_[Cell(p) + 1];
    for (size_t c = 0; c < Cells(); ++c) start_[c + 1] += start_[c];
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    members_.resize(points.size());
    for (size_t k = 0; k < points.size(); ++k) members_[static_cast<size_t>(fill[Cell(points[k])]++)] = static_cast<int>(k);
  }
  // The indices (ascending) of the points in the cells that the box p +- reach meets.
  void vWithin(const double p[3], double reach, std::vector<int>& out) const {
    out.clear();
    int lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = Index(p[a] - reach, a);
      hi[a] = Index(p[a] + reach, a);
    }
    for (int k = lo[2]; k <= hi[2]; ++k)
      for (int j = lo[1]; j <= hi[1]; ++j)
        for (int i = lo[0]; i <= hi[0]; ++i) {
          const size_t c = (static_cast<size_t>(k) * n_[1] + j) * n_[0] + i;
          out.insert(out.end(), members_.begin() + start_[c], members_.begin() + start_[c + 1]);
        }
    std::sort(out.begin(), out.end());
  }

 private:
  size_t Cells() const { return static_cast<size_t>(n_[0]) * n_[1] * n_[2]; }
  int Index(double v, int a) const {
    const double q = std::floor((v - lo_[a]) / width_[a]);
    return static_cast<int>(std::clamp(q, 0.0, static_cast<double>(n_[a] - 1)));
  }
  size_t Cell(const Vector3& p) const {
    return (static_cast<size_t>(Index(p[2], 2)) * n_[1] + Index(p[1], 1)) * n_[0] + Index(p[0], 0);
  }
  double lo_[3], width_[3];
  int n_[3];
  std::vector<int> start_, members_;
};

}  // namespace

void vReadPipeResults() {
  CoolModel& m = gCool;
  vOpenAddedMessageFile();
  std::vector<PipeRecord> records;
  if (bReadPipeRecords(gCoolFiles.pipe_results, records)) {
    vMessage(kConsoleReport, "   ** PIPE results file 'filename.PI1/PI2/PI3' existed *\n");
    if (static_cast<int>(records.size()) != m.cooling_elements) {
      vMessage(kConsoleReport,
               "\n !! Warning D6002 !! Inconsistent part-melt temp. element number is detected. Check element number"
               " in 'filename.FT1/FT2/FT3' \n");
      for (int c = 1; c <= m.cooling_kept; ++c) vProcessCoolant(c);
    } else {
      double lowest = kLowestStart;
      for (int c = 1; c <= m.cooling_kept; ++c) {
        const PipeRecord& r = records[static_cast<size_t>(iChannelFilePosition(iCoolingElement(c)) - 1)];
        if (!bPipeRecordHasData(r)) {
          vDefaultCoolant(c);
          continue;
        }
        vRecordCoolant(c, r);
        lowest = std::min(lowest, static_cast<double>(m.temperature[static_cast<size_t>(iCoolingElement(c))]));
      }
      if (lowest < kLowestStart) gCoolProcess.coolant_temperature = lowest;
    }
    vReadCircuits();
  } else {
    for (int c = 1; c <= m.cooling_kept; ++c) vDefaultCoolant(c);
  }
  vCloseMessageFile();
  vCheckCoolantValues();
}

void vChannelHeatTransfer() {
  CoolModel& m = gCool;
  for (int c = 1; c <= m.cooling_kept; ++c) {
    const size_t i = static_cast<size_t>(c);
    const int e = iCoolingElement(c);
    const double r = m.thickness[static_cast<size_t>(e)];
    const float pr = static_cast<float>(dPrandtl(m.specific_heat[i], m.viscosity[i], m.conductivity[i]));
    if (pr > kMaxPrandtl || pr < kMinPrandtl)
      vMessage(kConsoleReport, " ** Warning D3002 **  Cooling channel Pr= %5.2le out of range: Pr=0.7 ~ 120\n",
               static_cast<double>(pr));
    const double re = dReynolds(m.flow[i], m.density[i], r, m.viscosity[i]);
    if (re <= kTurbulentReynolds)
      vMessage(kConsoleReport,
               " ** Warning D3001 **  Channel elm. #%5d  Flow rate too low for turbulent conditions(Renolds"
               " Number=%2.1le is less than 4000.) \n",
               iChannelFilePosition(e), re);
    m.h1[static_cast<size_t>(e)] = static_cast<float>(kDittusBoelter * std::pow(re, kReynoldsExponent) *
                                                      std::pow(static_cast<double>(pr), kPrandtlExponent) *
                                                      m.conductivity[i] / (2.0 * r));
  }
}

void vAdjustCloseChannels() {
  CoolModel& m = gCool;
  auto centroid = [&](int e, int count, double g[3]) {
    const size_t i = static_cast<size_t>(e);
    const int nodes[3] = {m.node1[i], m.node2[i], m.node3[i]};
    g[0] = g[1] = g[2] = 0.0;
    for (int k = 0; k < count; ++k) {
      const size_t n = static_cast<size_t>(nodes[k]);
      g[0] += m.x[n];
      g[1] += m.y[n];
      g[2] += m.z[n];
    }
    for (int a = 0; a < 3; ++a) g[a] /= count;
  };
  std::vector<double> gx, gy, gz;
  for (int t = 1; t <= m.part_kept; ++t) {
    if (m.kind[static_cast<size_t>(t)] != kPartTriangle) continue;
    double g[3];
    centroid(t, 3, g);
    gx.push_back(g[0]);
    gy.push_back(g[1]);
    gz.push_back(g[2]);
  }
  if (gx.empty()) return;   // the largest ratio stays 0
  // Only triangles within sqrt(L r / 0.4) - 0.01 of the element can reach the ratio 0.4; those
  // are found on a grid of the triangle centroids and taken in list order, as over all triangles.
  auto reach = [&](int e) {
    const size_t i = static_cast<size_t>(e);
    return std::sqrt(std::max(m.size[i] * m.thickness[i] / kCloseRatio, 0.0)) * (1.0 + 1e-6) + 1e-6;
  };
  double cell = 1e-6;
  for (int c = 1; c <= m.cooling_kept; ++c) cell = std::max(cell, reach(iCoolingElement(c)));
  std::vector<Vector3> points(gx.size());
  for (size_t t = 0; t < gx.size(); ++t) points[t] = {gx[t], gy[t], gz[t]};
  const PointGrid grid(points, cell);
  std::vector<int> near;
  for (int c = 1; c <= m.cooling_kept; ++c) {
    const int e = iCoolingElement(c);
    const size_t i = static_cast<size_t>(e);
    double p[3];
    centroid(e, m.node3[i] != 0 ? 3 : 2, p);
    const double length = m.size[i];
    const double r = m.thickness[i];
    double largest = 0.0, gap = kCloseGap;
    grid.vWithin(p, reach(e), near);
    for (int t : near) {
      const size_t k = static_cast<size_t>(t);
      const double d = std::sqrt((p[0] - gx[k]) * (p[0] - gx[k]) + (p[1] - gy[k]) * (p[1] - gy[k]) +
                                 (p[2] - gz[k]) * (p[2] - gz[k]));
      const double ratio = length * r / ((d + kCloseGap) * (d + kCloseGap));
      if (ratio >= largest) {
        largest = ratio;
        gap = d + kCloseGap;
      }
    }
    if (largest >= kCloseRatio) {
      const double reduced = kCloseRatio * gap * gap / length;
      m.h1[i] = static_cast<float>(m.h1[i] * r / reduced);
      m.thickness[i] = static_cast<float>(reduced);
    }
  }
}

void vCoolantTemperatureRise() {
  CoolModel& m = gCool;
  if (m.circuits <= 0) return;
  std::vector<char> flagged(static_cast<size_t>(m.cooling_nodes) + 1);
  std::vector<int> order;
  order.reserve(static_cast<size_t>(m.cooling_kept) + 1);
  auto local = [&](int node) { return static_cast<size_t>(node - m.part_nodes); };
  for (int k = 1; k <= m.circuits; ++k) {
    const int inlet = m.inlet_node[static_cast<size_t>(k)];
    if (inlet == 0) continue;   // a faulty circuit line (the run stops at the check stage)
    std::fill(flagged.begin(), flagged.end(), 0);
    order.clear();
    flagged[local(inlet)] = 1;
    // Sweeps in element order until one reaches no further node: each sweep that goes on reaches
    // at least one, so a circuit takes at most as many sweeps as it has nodes, however its
    // elements are numbered.
    for (bool reached = true; reached;) {
      reached = false;
      for (int c = 1; c <= m.cooling_kept; ++c) {
        const size_t i = static_cast<size_t>(iCoolingElement(c));
        const size_t a = local(m.node1[i]), b = local(m.node2[i]);
        if (flagged[a] != flagged[b]) {
          flagged[a] = flagged[b] = 1;
          order.push_back(iCoolingElement(c));
          reached = true;
        }
      }
    }
    double t = m.inlet_temperature[static_cast<size_t>(k)];
    for (int e : order) {
      const size_t i = static_cast<size_t>(e);
      const size_t c = static_cast<size_t>(iChannelIndex(e));
      const double r = m.bore_radius[c];
      const double length = m.size[i];
      // The mould solve's own wall temperature, the one the channel heat fluxes are reported
      // with: the relaxed one lags it by (1 - relaxation) of the last change, and the coolant
      // would then carry away less heat than its walls give off.
      const double tw = m.solver_temperature[static_cast<size_t>(m.unknown1[i])];
      const double pr = dPrandtl(m.specific_heat[c], m.viscosity[c], m.conductivity[c]);
      const double re = dReynolds(m.flow[c], m.density[c], r, m.viscosity[c]);
      const double h = kDittusBoelter * std::pow(re, kReynoldsExponent) * std::pow(pr, kRisePrandtlExponent) *
                       m.conductivity[c] / (2.0 * r);
      const double out =
          tw + (t - tw) * std::exp(-2.0 * kPi * r * length * h / (m.density[c] * m.specific_heat[c] * m.flow[c]));
      m.temperature[i] = static_cast<float>((t + out) / 2.0);
      t = out;
    }
  }
}
