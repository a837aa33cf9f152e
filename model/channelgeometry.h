// The cooling channels' input layouts, shared by the channel network program (pipe/input.cpp)
// and the cooling program: the channel geometry file (read as job + ".CG3" by the network program
// and as job + ".CG1" by the cooling program) and the section [Pipes_ProcessData] of the process
// condition file (job + ".PRC"). The functions read and parse lines; what a program does with a
// line it cannot read, and its messages, are its own.
//
// Channel geometry file (numbers separated by blanks; LF or CRLF):
//   a title block (runtime/labelled.h);
//   header: element count E, node count N, diameter scale, coordinate scale;
//   E element lines: element number, node 1, node 2, node 3 (must be 0), diameter, element code,
//     value 1, value 2 (the network program: value 1 a bubbler's tube ratio; the cooling program:
//     coolant temperature in degC and flow rate in cm3/s);
//   N node lines: node number, x, y, z, a code (not used).
// Diameters times the diameter scale and coordinates times the coordinate scale are in cm.
//
// [Pipes_ProcessData]: the first line that starts with the section name, one line skipped, a line
// with the circuit count K, then K circuit lines: number, inlet node, outlet node, boundary kind,
// value, coolant temperature (degC), heat capacity, thermal conductivity, density, viscosity; the
// rest of a line is ignored.
#pragma once

#include <cstdio>
#include <string>

// Element codes of the channel geometry file.
constexpr int kChannelCode = 20;
constexpr int kOldChannelCode = 2;   // read as a channel
constexpr int kBaffleCode = 21;
constexpr int kBubblerCode = 22;
constexpr int kNeutralCode = -2;     // counted apart

// Boundary kinds of a circuit.
constexpr int kFlowRateBoundary = 0;   // value: the circuit's flow rate (cm^3/s)
constexpr int kPressureBoundary = 1;   // value: the inlet pressure (MPa in the file, dyn/cm^2 inside)

constexpr char kPipesSection[] = "[Pipes_ProcessData]";

struct ChannelHeader {
  int elements = 0;
  int nodes = 0;
  double diameter_scale = 0.0;
  double coordinate_scale = 0.0;
};

// One element line as it stands in the file (no scale applied).
struct ChannelElementLine {
  int number = 0;
  int n1 = 0, n2 = 0, n3 = 0;
  double diameter = 0.0;
  int code = 0;
  double value1 = 0.0, value2 = 0.0;
};

// One node line as it stands in the file (no scale applied; the code is not read).
struct ChannelNodeLine {
  int number = 0;
  double x = 0.0, y = 0.0, z = 0.0;
};

// One circuit line of [Pipes_ProcessData] as it stands (the value in MPa or cm3/s as the kind says).
struct CircuitLine {
  int number = 0, inlet = 0, outlet = 0, kind = 0;
  double value = 0.0, temperature = 0.0, heat_capacity = 0.0, conductivity = 0.0, density = 0.0,
         viscosity = 0.0;
};

// What a line read gave.
enum class LineRead {
  kRead,         // the line and its fields
  kUnreadable,   // a line whose fields are not what the layout says
  kEnd,          // the file ended first
};

// Opens the channel geometry file, checks its title block and reads the header. kEnd: the file
// does not open (nothing is open then); kUnreadable: the header cannot be read (the file is
// closed again). On kRead the stream is left at the first element line.
LineRead nOpenChannelGeometry(const std::string& file_name, FILE** in, ChannelHeader& header);

// The next element or node line (blank lines skipped).
LineRead nReadChannelElementLine(FILE* in, ChannelElementLine& line);
LineRead nReadChannelNodeLine(FILE* in, ChannelNodeLine& line);

// Opens the process condition file at [Pipes_ProcessData] and reads the circuit count; the
// stream is left at the first circuit line. What went wrong otherwise (the file closed again):
enum class PipesSectionOpen { kOpened, kMissingFile, kMissingSection, kBadCount };
PipesSectionOpen nOpenPipesSection(const std::string& file_name, FILE** in, int& circuits);

// The next circuit line (blank lines skipped).
LineRead nReadCircuitLine(FILE* in, CircuitLine& line);
