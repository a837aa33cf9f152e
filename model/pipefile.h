// The pipe results file that the channel network program writes (".PI3") and the cooling program
// reads (".PI1"):
//
//     E                                   "%5d\n"      element count of the channel geometry file
//     k Q dp T cp kc rho mu               one record per element k = 1..E, kPipeRecordFormat
//
// with Q the flow rate (cm^3/s), dp the pressure drop (dyn/cm^2), T the coolant temperature (degC)
// and the coolant's heat capacity (erg/(g K)), conductivity (erg/(s cm K)), density (g/cm^3) and
// viscosity (poise). An element of no circuit has zeros in every field but k: such a record
// carries no data (bPipeRecordHasData).
#pragma once

#include <string>
#include <vector>

constexpr char kPipeCountFormat[] = "%5d\n";
constexpr char kPipeRecordFormat[] = "%-3d  %-6.4le  %-6.4le  %-6.2lf  %-6.4le  %-6.4le  %-6.4le  %-6.4le\n";
constexpr double kPipeNoData = 1e-8;   // a flow rate or property at or below this is not given

struct PipeRecord {
  int element = 0;
  double flow = 0.0, pressure_drop = 0.0, temperature = 0.0;
  double specific_heat = 0.0, conductivity = 0.0, density = 0.0, viscosity = 0.0;
};

// A record whose flow rate is given: an element that a circuit reached.
inline bool bPipeRecordHasData(const PipeRecord& r) { return r.flow > kPipeNoData; }

// Reads the records after the count line: every line that starts with an element number and holds
// the seven values, up to the first that does not. False when the file does not open.
bool bReadPipeRecords(const std::string& name, std::vector<PipeRecord>& records);
