// The process condition file's section [Flpk_ProcessData], shared by the filling program (every
// value by string id, then the ram-speed and pack/hold profile blocks: fenvaro/process.cpp) and
// the warpage program (its first 15 value lines by position, then its own [Warp_ProcessData]
// further on in the same file). The record below is what the section holds, converted to the
// units inside (K, dyn/cm2, fractions); each program keeps its own instance (the filling program's
// is gProcess) and takes from it what it uses. The other programs' sections ([Cool_ProcessData],
// [Warp_ProcessData]) are labelled-value sections read with runtime/inputfile's
// nReadLabelledSection and the tails of model/echo.h; [Pipes_ProcessData] is in
// model/channelgeometry.h.
//
// Layout: the section begins at the first line that starts with "[Flpk_ProcessData]"; labelled
// value lines follow (runtime/labelled.h), at most 51, up to the title entry 50001 that announces
// the ram-speed block; a further value line announces the pack/hold block. A profile block is four
// lines: "type [scale]", "marker count", "marker x1 .. xn", "marker y1 .. yn".
#pragma once

#include <array>
#include <cstdio>
#include <string>

constexpr int kProfilePointsMax = 100;       // points of a ram-speed or pack/hold profile
constexpr int kProcessValueLinesMax = 51;    // value lines of [Flpk_ProcessData] at most
constexpr int kProcessEndId = 50001;         // the title entry that ends [Flpk_ProcessData]
constexpr int kProcessFirstId = 31000;       // value line k by position stands for id 31000 + k

// A ram-speed or pack/hold profile block. Abscissae and values are stored divided by the scale.
struct ProcessProfile {
  int type = 0;
  double scale = 0.0;
  int count = 0;
  std::array<char, 3> markers{};        // the marker characters of block lines 2, 3 and 4
  std::array<double, kProfilePointsMax + 1> x{};   // slots 1..count
  std::array<double, kProfilePointsMax + 1> y{};
};

// Process conditions of [Flpk_ProcessData], stored by string id. A value the section lacks is 0.
struct ProcessParameters {
  double filling_time = 0.0;            // 31001: s
  double melt_temperature = 0.0;        // 31002: K (also the initial melt temperature of the frames)
  double mould_temperature = 0.0;       // 31003: K
  double max_injection_pressure = 0.0;  // 31004: dyn/cm2
  double max_flow_rate = 0.0;           // 31005: cm3/s
  double switch_over_fraction = 0.0;    // 31006: fraction of the volume
  int post_fill_present = 0;            // 31007: post-filling stage present (0 or 1)
  double pack_holding_time = 0.0;       // 31008: s
  double packing_duration = 0.0;        // 31009: s, packing time at which packing and the run end
  int post_filling_flag = 0;            // 31010: packing state and residual stress (as read; the
                                        // filling program moves it into its run switches)
  int fibre_switch = 0;                 // 31011 (as read; likewise)
  int fibre_content_kind = 0;           // 31012: 1 by weight, otherwise by volume
  double fibre_weight_fraction = 0.0;   // 31013 by weight (0 unless the fibre switch is 1)
  double fibre_volume_fraction = 0.0;   // 31013 by volume (0 unless the fibre switch is 1)
  int coinjection_switch = 0;           // 31014: second material (as read; likewise)
  double melt_temperature2 = 0.0;       // 31015: K, melt temperature of the second material
  int thermoset_stop_mode = 0;          // 31016: 1 cure criterion after filling, 2 end of packing
  double cure_criterion = 0.0;          // 31017: fraction
  int common_inlet_switch = 0;          // 31019: valve gates joined to one inlet node
  ProcessProfile ram_speed;             // flow-rate control profile
  ProcessProfile pack_hold;             // pressure control profile
};

// How the value lines are matched to the record: by the string id each line gives (the filling
// program), or by position, line k standing for id 31000 + k (the warpage program).
enum class ProcessValueKey { kStringId, kPosition };

// Stores value `v` of string id `id` in `p` and writes its echo tail (degF after the temperatures,
// psi after the pressure, ounces after the flow rate, a line end after the other values it keeps,
// nothing after the ids it does not know). False for the end entry 50001.
bool bTakeProcessValue(ProcessParameters& p, int id, double v);

// Reads the value lines of [Flpk_ProcessData] from the open file into `p` (the caller holds the
// report open): finds the section, writes "\n", then at most `max_lines` lines, up to the end
// entry. Returns the value of the last line read (-1 for a title entry: a ram-speed block follows).
// A missing section, a section that ends early and a value that is no number stop the run.
double dReadProcessSection(FILE* in, const std::string& file_name, ProcessParameters& p, ProcessValueKey key,
                           int max_lines);

// The message for a process temperature (kelvin) no moulding job has, outside kMinCelsius to
// kMaxProcessCelsius; empty when it is plausible. `what` names it ("melt", "mould").
std::string sImplausibleTemperature(const char* what, double kelvin);

// The two profile blocks after the value lines: the ram-speed block when `last` is the title
// value -1, then one more value line, and the pack/hold block when that is a title entry. Echoed.
void vReadProcessProfiles(FILE* in, const std::string& file_name, ProcessParameters& p, double last);
