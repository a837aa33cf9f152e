// Pre-processing checks (see checks.h). The all-pairs comparisons of the mesh checks are done by
// the searches of meshsearch.cpp, which report the same pairs in the same order.
#include "fenvaro/checks.h"

#include <cmath>
#include <cstdarg>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "model/elementshape.h"
#include "model/material.h"
#include "model/meshsearch.h"
#include "model/processdata.h"
#include "fenvaro/records.h"
#include "fenvaro/setup.h"
#include "runtime/inputfile.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "model/units.h"

namespace {

constexpr int kHalfThicknessMarkMax = 16;
constexpr double kPercentMax = 100.0;         // bound of the stored profile values
constexpr double kSwitchOverZero = 1e-10;     // a switch-over fraction below it counts as 0

void vInputError(const char* text) {
  vMessage(kConsoleReport, "%s", text);
  gSwitches.input_errors = 1;
}

void vInputErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vInputErrorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = sFormat(format, args);
  va_end(args);
  vInputError(text.c_str());
}

// The ram-speed or pack/hold profile point tests, once per point out of range.
void vCheckProfilePoints(const ProcessProfile& p, const char* x_message, const char* y_message) {
  const int n = std::min(p.count, kProfilePointsMax);
  for (int k = 1; k <= n; ++k)
    if (p.x[k] < 0.0 || p.x[k] > kPercentMax) vInputError(x_message);
  for (int k = 1; k <= n; ++k)
    if (p.y[k] < 0.0 || p.y[k] > kPercentMax) vInputError(y_message);
}

bool bValidNode(int n) { return n >= 1 && n <= gCounts.working_node_count; }

// Every node number of element e (two, or three for a triangle) lies in 1..working node count.
bool bValidElementNodes(int e) {
  const MeshArrays& m = gMesh;
  return bValidNode(m.node1[e]) && bValidNode(m.node2[e]) && (m.node3[e] == 0 || bValidNode(m.node3[e]));
}

constexpr int kMissingProperty = -1;   // model code of a property the polymer file lacks

// D3001 to D3005 for the first material, D3009 to D3013 for the second (co-injection only).
void vCheckMaterialCodes() {
  struct Test {
    const char* first;
    const char* second;
    int (*code)(int material);
  };
  static const Test kTests[] = {
      {"\n !! Error D3001 !!  Skin material data without glassy trans. temp\n",
       "\n !! Error D3009 !!  Core material data without glassy trans. temp\n",
       [](int m) { return gMaterial.transition[m].code; }},
      {"\n !! Error D3002 !!  Skin material data without specific heat\n",
       "\n !! Error D3010 !!  Core material data without specific heat\n",
       [](int m) { return gMaterial.specific_heat[m].code; }},
      {"\n !! Error D3003 !!  Skin material data without conductivity\n",
       "\n !! Error D3011 !!  Core material data without conductivity\n",
       [](int m) { return gMaterial.conductivity[m].code; }},
      {"\n !! Error D3004 !!  Skin material data without rheological properties\n",
       "\n !! Error D3012 !!  Core material data without rheological properties\n",
       [](int m) { return gMaterial.viscosity[m].code; }},
      {"\n !! Error D3005 !!  Skin material data without density properties\n",
       "\n !! Error D3013 !!  Core material data without density properties\n",
       [](int m) { return gMaterial.pvt[m].code; }},
  };
  for (const Test& t : kTests)
    if (t.code(1) == kMissingProperty) vInputError(t.first);
  if (gSwitches.coinjection_switch != 1) return;
  for (const Test& t : kTests)
    if (t.code(2) == kMissingProperty) vInputError(t.second);
}

// Temperatures no moulding job has (the coded checks above only look at the melt's sign).
void vCheckProcessTemperatures() {
  const ProcessParameters& p = gProcess;
  struct Value {
    const char* what;
    double kelvin;
    bool used;
  };
  const Value values[] = {{"melt", p.melt_temperature, true},
                          {"mould", p.mould_temperature, true},
                          {"second material's melt", p.melt_temperature2, gSwitches.coinjection_switch == 1}};
  for (const Value& v : values) {
    const std::string message = v.used ? sImplausibleTemperature(v.what, v.kelvin) : std::string();
    if (!message.empty()) vInputError(message.c_str());
  }
}

// Stage times no moulding cycle has: the packing steps are about a second each, so a packing
// duration of a year (a typing slip) would keep the run going for months. The coded checks above
// only look at their sign.
constexpr double kLongestStageTime = 3600.0;   // s: an hour

void vCheckProcessTimes() {
  const ProcessParameters& p = gProcess;
  struct Value {
    const char* what;
    double seconds;
  };
  const Value values[] = {{"filling time", p.filling_time},
                          {"pack holding time", p.pack_holding_time},
                          {"packing duration", p.packing_duration}};
  for (const Value& v : values)
    if (v.seconds > kLongestStageTime)
      vInputErrorf("\n !! Error !!  The %s of %g s lies beyond the %.0f s of any moulding cycle.\n", v.what,
                   v.seconds, kLongestStageTime);
}

// Density, specific heat and conductivity of every material in use must be positive finite
// numbers (the density a plausible one) over the process: between the mould and the melt temperature, from no pressure up to
// the largest injection pressure. A coefficient set that gives a negative or infinite density
// there (a Tait coefficient of the wrong sign, a value of 1e300) would make every pressure solve
// fail; it is refused here instead.
constexpr double kLeastDensity = 1e-3;    // g/cm3: no moulding material, filled or not, lies outside
constexpr double kLargestDensity = 1e2;   // these bounds (a coefficient of 1e300 gives 1e-302)

void vCheckMaterialProperties() {
  const ProcessParameters& p = gProcess;
  const int materials = gSwitches.coinjection_switch == 1 ? 2 : 1;
  const double t_low = std::min(p.mould_temperature, p.melt_temperature);
  const double t_high = std::max({p.mould_temperature, p.melt_temperature, p.melt_temperature2});
  constexpr int kSamples = 8;
  for (int m = 1; m <= materials; ++m) {
    bool density_ok = true;
    for (int i = 0; i <= kSamples && density_ok; ++i) {
      const double t = t_low + (t_high - t_low) * i / kSamples;
      for (double pressure : {0.0, 0.5 * p.max_injection_pressure, p.max_injection_pressure}) {
        double rho = 0.0, drho = 0.0, transition = 0.0;
        vDensity(m, pressure, t, gMaterial.pvt[m].code, rho, drho, transition);
        if (!(rho >= kLeastDensity && rho <= kLargestDensity) || !std::isfinite(drho)) density_ok = false;
      }
    }
    const char* which = m == 1 ? "first" : "second";
    if (!density_ok)
      vInputErrorf("\n !! Error !!  The density of the %s material is not a plausible positive number (%g to %g g/cm3) "
                   "between the mould and the melt temperature: check its pvT coefficients.\n", which,
                   kLeastDensity, kLargestDensity);
    const double cp = gMaterial.specific_heat[m].c[1];
    if (gMaterial.specific_heat[m].code >= 1 && (!std::isfinite(cp) || cp <= 0.0))
      vInputErrorf("\n !! Error !!  The specific heat of the %s material is not a positive finite "
                   "number.\n", which);
    const double k = gMaterial.conductivity[m].c[1];
    if (gMaterial.conductivity[m].code >= 1 && (!std::isfinite(k) || k <= 0.0))
      vInputErrorf("\n !! Error !!  The conductivity of the %s material is not a positive finite "
                   "number.\n", which);
  }
}

}  // namespace

void vCheckDataStructure() {
  const ProcessParameters& p = gProcess;
  const ModelCounts& c = gCounts;
  vMessage(kConsole, "\n # Check data structure: geometry, parameter ......\n");
  vMessage(kConsoleReport, "\n");
  if (p.pack_hold.type == 0 && p.ram_speed.type == 0)
    vInputError("\n !! Error D2001 !!  Both Flow-rate and Pres. cntrol are not used.\n");
  if (p.ram_speed.type == 0 && p.switch_over_fraction >= kSwitchOverZero)
    vInputError("\n !! Error D2002 !!  At the beginning use Pres. control, F/P switch point must be 0.\n");
  if (p.post_fill_present != 0 && p.post_fill_present != 1)
    vInputError("\n !! Error D2003 !!  Post-fill exist parameter error(must be 0 or 1).\n");
  if (p.max_injection_pressure <= 0.0) vInputError("\n !! Error D2004 !!  Max. inject pres. below 0.\n");
  if (p.max_flow_rate <= 0.0) vInputError("\n !! Error D2005 !!  Max. inject flow-rate below 0.\n");
  if (p.switch_over_fraction < 0.0 || p.switch_over_fraction > 1.0)
    vInputError("\n !! Error D2006 !!  Fill-Pack switch parameter error(must be between 0. to 100.).\n");
  if (p.ram_speed.type < 0 || p.ram_speed.type > 2)
    vInputError("\n !! Error D2007 !!  Ram-speed control parameter error(must be 1, 2 or 0).\n");
  if (p.filling_time <= 0.0) vInputError("\n !! Error D2008 !!  Filling time below 0.\n");
  if (p.ram_speed.count <= 0) vInputError("\n !! Error D2009 !!  Profile for ram-speed control below 0.\n");
  vCheckProfilePoints(
      p.ram_speed,
      "\n !! Error D2010 !!  Range of seq. pt. for ram-speed control error(must be betw. 0. to 100.)\n",
      "\n !! Error D2011 !!  Range of seq. profile for ram-speed control error(must be betw. 0. to 100.)\n");
  if (p.pack_hold.type < 0 || p.pack_hold.type > 2)
    vInputError("\n !! Error D2012 !!  Pack/hold profile specify parameter error(must be 1, 2 or 0).\n");
  if (p.pack_holding_time <= 0.0) vInputError("\n !! Error D2013 !!  Pack holding-time below 0.\n");
  if (p.pack_hold.count <= 0) vInputError("\n !! Error D2014 !!  Profile for pres. control below 0.\n");
  vCheckProfilePoints(
      p.pack_hold,
      "\n !! Error D2015 !!  Range of seq. pt. for pres. control error(must be betw. 0. to 100.)\n",
      "\n !! Error D2016 !!  Range of seq. profile for pres. control error(must be betw. 0. to 100.)\n");
  if (p.packing_duration <= 0.0) vInputError("\n !! Error D2017 !!  Total pres. packing-time below 0.\n");
  if (p.melt_temperature <= 0.0) vInputError("\n !! Error D2018 !!  Primary material melt temp. below 0. oC\n");
  // The layer tables hold at most 16 layers; the compute data reader already keeps the count there.
  if (c.layer_count <= 0 || c.layer_count > kMaxLayers || c.half_thickness_mark > kHalfThicknessMarkMax) {
    vMessage(kConsoleReport, "\n !! Error C1001 !!  Unauthorized full gapwise layers %ld (4 ~ %d)\n",
             static_cast<long>(c.layer_count), kMaxFullLayers);
    gSwitches.input_errors = 1;
  }
  if (p.melt_temperature2 <= 0.0)
    vInputError("\n !! Error D2019 !!  Secondary  material melt temp. below 0. oC\n");
  vCheckProcessTemperatures();
  vCheckProcessTimes();
  vCheckMaterialCodes();
  if (gSwitches.input_errors == 0) vCheckMaterialProperties();
  if (c.injection_gate_count + c.plain_gate_count <= 0) vInputError("\n !! Error D4001 !!  No inlet gate is specified\n");
  if (c.element_count <= 0) vInputError("\n !! Error D4002 !!  No. of part elements must be above 0 \n");
  if (c.node_count <= 0) vInputError("\n !! Error D4003 !!  No. of part nodes must be above 0 \n");
  if (c.thickness_factor <= 0.0) vInputError("\n !! Error D4004 !!  Elm. thickness factor of Part must be above 0 .\n");
  if (c.coordinate_factor <= 0.0) vInputError("\n !! Error D4005 !!  Node coordinate factor of Part must be above 0 .\n");
  if (gSwitches.input_errors > 0) vStopAfterKey();
}

void vCheckMesh() {
  const MeshArrays& m = gMesh;
  const int ne = gCounts.working_element_count;
  const std::vector<IndexPair> overlaps = FindOverlappingElements(ne, m.node1, m.node2, m.node3);
  for (const IndexPair& p : overlaps)
    vMessage(kConsoleReport, "\n !! error D4010 !!  Part elm. # %5d  %5d overlap\n", p.first, p.second);
  if (!overlaps.empty()) vCorrectElementOverlap();

  const int nn = gCounts.working_node_count;
  for (const IndexPair& p : FindCoincidentNodes(nn, m.x, m.y, m.z, kCoincidentTolerance))
    vMessage(kConsoleReport, "\n !! error D4011 !!  Part node # %5d  %5d error in coordinate\n", p.first, p.second);

  const int elements = gCounts.working_element_count;   // after a correction, the elements left
  std::vector<char> used(static_cast<size_t>(std::max(nn, 0)) + 1, 0);
  for (int e = 1; e <= elements; ++e) {
    const int own[3] = {m.node1[e], m.node2[e], m.node3[e]};
    const int count = m.node3[e] == 0 ? 2 : 3;
    for (int k = 0; k < count; ++k) {
      if (bValidNode(own[k])) {
        used[own[k]] = 1;
      } else {
        vMessage(kConsoleReport, "\n !! error D4012 !!  Elm. # %5d has error node(# %5d), not in node coord.\n", e,
                 own[k]);
        gSwitches.input_errors = 1;
      }
    }
  }
  for (int n = 1; n <= nn; ++n)
    if (!used[n]) {
      vMessage(kConsoleReport, "\n !! error D4013 !!  Node # %5d is an isolated node\n", n);
      gSwitches.input_errors = 1;
    }
}

int iReadConsoleAnswer() {
  std::fflush(stdout);
  int c = std::getchar();
  while (c != EOF && std::isspace(c)) c = std::getchar();
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = std::getchar();
  }
  if (c == EOF || !std::isdigit(c)) return 0;
  long long value = 0;
  while (c != EOF && std::isdigit(c)) {
    if (value < INT_MAX) value = value * 10 + (c - '0');
    c = std::getchar();
  }
  value = std::min<long long>(value, INT_MAX);
  return static_cast<int>(negative ? -value : value);
}

int nRemoveOverlappingElements() {
  MeshArrays& m = gMesh;
  ModelCounts& c = gCounts;
  const int ne = c.working_element_count;
  // An element is removed when an earlier element holds the same node set.
  std::vector<char> removed(static_cast<size_t>(ne) + 1, 0);
  for (const IndexPair& p : FindOverlappingElements(ne, m.node1, m.node2, m.node3))
    if (p.second < p.first) removed[p.first] = 1;

  std::vector<int> new_number(static_cast<size_t>(ne) + 1, 0);
  int kept = 0;
  for (int e = 1; e <= ne; ++e)
    if (!removed[e]) new_number[e] = ++kept;
  const int count = ne - kept;
  if (count == 0) return 0;

  auto compact = [&](auto& v) {
    for (int e = 1; e <= ne; ++e)
      if (new_number[e] != 0) v[new_number[e]] = v[e];
    for (int e = kept + 1; e <= ne; ++e) v[e] = {};   // free slots are as fresh as the spares
  };
  for (auto* v : {&m.node1, &m.node2, &m.node3, &m.code, &m.working_code}) compact(*v);
  for (auto* v : {&m.thickness, &m.corrected_thickness, &m.inverse_divisor, &m.runner_wall_celsius, &m.divisor})
    compact(*v);
  compact(m.wall_temperature1);
  compact(m.wall_temperature2);

  // The clamp-force exclusion list follows the renumbering; a removed copy leaves it.
  std::vector<int> excluded{0};
  for (size_t i = 1; i < c.clamp_excluded.size(); ++i) {
    const int e = c.clamp_excluded[i];
    if (e >= 1 && e <= ne && new_number[e] != 0) excluded.push_back(new_number[e]);
  }
  c.clamp_excluded = excluded;

  c.element_count = kept;
  c.working_element_count = kept;
  c.runner_count = 0;
  for (int e = 1; e <= kept; ++e)
    if (m.node3[e] == 0) ++c.runner_count;
  return count;
}

void vWritePartGeometry(const std::string& name) {
  const MeshArrays& m = gMesh;
  const ModelCounts& c = gCounts;
  // Written beside the file and renamed over it, so that a failed write leaves the model as it was.
  const std::string temporary = name + ".tmp";
  FILE* out = std::fopen(temporary.c_str(), "w");
  bool ok = out != nullptr;
  if (ok) {
    std::fprintf(out, "/*>>> [ Mesh Output for R3.0 ] <<<*/\n");
    std::fprintf(out, "%6d %6d  %lf  %lf\n", c.element_count, c.node_count, c.thickness_factor, c.coordinate_factor);
    // The mesh output layout: an element line carries nodes, thickness and code, then the runner
    // wall temperature and the thickness divisor as read (zeros in the layout's places when the
    // line had none), so that the corrected file reads back to the same model; a node line
    // carries its present gate flag as its code.
    for (int e = 1; e <= c.element_count; ++e) {
      std::fprintf(out, " %6d", e);
      std::fprintf(out, " %6d %6d %6d", m.node1[e], m.node2[e], m.node3[e]);
      std::fprintf(out, "  %lf", m.thickness[e] / c.thickness_factor);
      std::fprintf(out, "  %3d", m.code[e]);
      if (m.runner_wall_celsius[e] != 0.0) std::fprintf(out, "   %lf   0", m.runner_wall_celsius[e]);
      else std::fprintf(out, "   0   0");
      if (m.divisor[e] != 0.0) std::fprintf(out, "   %lf", m.divisor[e]);
      std::fprintf(out, "\n");
    }
    for (int n = 1; n <= c.node_count; ++n) {
      std::fprintf(out, " %6d", n);
      std::fprintf(out, "    %lf    %lf    %lf", m.x[n] / c.coordinate_factor, m.y[n] / c.coordinate_factor,
                   m.z[n] / c.coordinate_factor);
      std::fprintf(out, "    %3d\n", m.gate_flag[n]);
    }
    ok = std::ferror(out) == 0;
    ok = (std::fclose(out) == 0) && ok;
  }
  std::error_code ec;
  if (ok) std::filesystem::rename(temporary, name, ec);
  if (!ok || ec) {
    std::filesystem::remove(temporary, ec);
    vMessage(kConsoleReport, "\n !! Error !!  The corrected part geometry file '%s' cannot be written.\n", name.c_str());
    std::exit(1);
  }
}

void vCorrectElementOverlap() {
  vMessage(kConsole, "\n");
  vMessage(kConsoleReport, " Element overlap errors are detected by DEDI-DEDE.\n");
  vMessage(kConsole, "\n");
  vMessage(kConsoleReport, " The element overlap errors could be corrected by DEDI-DEDE.\n");
  vMessage(kConsoleReport, "   1 -> to correct error, and job will be continue.\n");
  vMessage(kConsoleReport, "   0 -> to terminate the job.\n");
  vMessage(kConsoleReport, " Please Input(1 or 0) : ");
  const int answer = iReadConsoleAnswer();
  vMessage(kConsoleReport, "\n");
  if (answer == 0) std::exit(1);
  vMessage(kConsole, "\n\n");
  vMessage(kConsoleReport, " Element overlap errors are corrected by DEDI-DEDE ....\n\n");
  nRemoveOverlappingElements();
  vWritePartGeometry(gFiles.pg1);
}

void vCountAspectRatios() {
  const MeshArrays& m = gMesh;
  ModelCounts& c = gCounts;
  int bad_triangles = 0, short_runners = 0, triangles = 0;
  double edge_sum = 0.0;
  for (int e = 1; e <= c.working_element_count; ++e) {
    if (!bValidElementNodes(e)) continue;   // reported by the node-number check
    const Vector3 p1 = NodePoint(m.node1[e]), p2 = NodePoint(m.node2[e]);
    if (m.node3[e] != 0) {
      const Vector3 p3 = NodePoint(m.node3[e]);
      if (dTriangleAspectRatio(p1, p2, p3) >= kBadAspectRatio) ++bad_triangles;
      edge_sum += (dLength(p2 - p1) + dLength(p1 - p3) + dLength(p3 - p2)) / 3.0;
      ++triangles;
    } else if (m.thickness[e] >= kMinRunnerDiameter) {
      if (dLength(p2 - p1) / (2.0 * m.thickness[e]) <= kShortRunnerRatio) ++short_runners;
    }
  }
  c.mean_edge_length = triangles > 0 ? edge_sum / triangles : 0.0;
  vMessage(kConsoleReport, "   The # of tri-element with aspect ratio > 10 = %d\n", bad_triangles);
  vMessage(kConsoleReport, "   The # of runner-element with aspect ratio < 10 = %d\n", short_runners);
}

void vCheckIsolatedNodes() {
  const MeshArrays& m = gMesh;
  const int nn = gCounts.working_node_count;
  const std::vector<char> marked =
      MarkGateConnectedNodes(nn, gCounts.working_element_count, m.node1, m.node2, m.node3, m.gate_flag);
  for (int n = 1; n <= nn; ++n)
    if (!marked[n]) {
      vMessage(kConsoleReport, "\n !! error D4013 !!  Node # %5d is an isolated node\n", n);
      gSwitches.input_errors = 1;
    }
}

void vReadWallTemperature() {
  MeshArrays& m = gMesh;
  const ModelCounts& c = gCounts;
  const int ne = c.element_count;
  const float mould = static_cast<float>(gProcess.mould_temperature);
  auto set_both = [&m](int e, float kelvin) {
    m.wall_temperature1[e] = kelvin;
    m.wall_temperature2[e] = kelvin;
  };
  bool use_mould = true;
  FILE* in = gSwitches.material_kind != kThermoset ? std::fopen(gFiles.wl1.c_str(), "r") : nullptr;
  if (in) {
    vMessage(kConsoleReport,
             "   ** COOL results file 'filename.WL1/WL2/WL3'(Cycle Averaged Wall Temperature) existed\n");
    InputLine line;
    bReadInputLine(in, line);   // the title line
    int records = 0;
    bool consistent = true;
    std::vector<char> covered(static_cast<size_t>(std::max(ne, 0)) + 1, 0);
    while (bReadNonBlankLine(in, line)) {
      int e = 0;
      double w1 = 0.0, w2 = 0.0;
      if (!bNextInt(line, e)) break;
      ++records;
      if (!bNextReal(line, w1) || !bNextReal(line, w2) || e < 1 || e > ne || !bPlausibleCelsius(w1) ||
          !bPlausibleCelsius(w2)) {
        consistent = false;   // a record that cannot be used: the file does not fit the model
        continue;
      }
      covered[e] = 1;
      if (m.code[e] < kColdRunnerCode) set_both(e, static_cast<float>((w1 + w2) / 2.0 + kCelsiusToKelvin));
    }
    std::fclose(in);
    for (int e = 1; e <= ne; ++e)
      if (m.code[e] < kColdRunnerCode && !covered[e]) consistent = false;
    if (records != ne || !consistent) {
      vMessage(kConsoleReport,
               "\n !! Warning D6001 !! Inconsistent mold wall temp. element number is detected. Check element "
               "number in 'filename.WL1/WL2/WL3' \n");
    } else {
      use_mould = false;
    }
  }
  for (int e = 1; e <= ne; ++e)
    if (use_mould && m.code[e] < kColdRunnerCode) set_both(e, mould);
  // The connectors of the common inlet are not in the file: they see the mould.
  for (int e = ne + 1; e <= c.working_element_count; ++e) set_both(e, mould);

  // Mean wall temperature of the elements at the gates (the mould temperature when none).
  double sum = 0.0;
  int count = 0;
  for (int e = 1; e <= ne; ++e) {
    const int nodes = m.node3[e] == 0 ? 2 : 3;
    const int own[3] = {m.node1[e], m.node2[e], m.node3[e]};
    bool at_gate = false;
    for (int k = 0; k < nodes; ++k) at_gate = at_gate || (bValidNode(own[k]) && m.gate_flag[own[k]] > 0);
    if (!at_gate) continue;
    sum += (m.wall_temperature1[e] + m.wall_temperature2[e]) / 2.0;
    ++count;
  }
  gCounts.gate_wall_temperature = count > 0 ? sum / count : gProcess.mould_temperature;
}
