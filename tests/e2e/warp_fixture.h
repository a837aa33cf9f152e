// Warpage input fixture for the sample plate: residual stresses and a part temperature profile with
// closed-form answers, written through the shared record layout (model/exchange.h) into a copy of
// the job, for tests of the warpage program that must not depend on a filling or cooling run.
//
//   residual stresses   2 MPa along x and 1 MPa along y in every triangle (frame e1 = x, e2 = y,
//                       n = z, no fibres, skin only); runner records all zero, as the filling
//                       program writes them
//   part temperatures   half-thickness means of 95 oC (face 1) and 85 oC (face 2) in every
//                       triangle, 110 oC in the runners; connectors have no line
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/exchange.h"
#include "tests/support/harness.h"

namespace warpfixture {

struct ElementLine {
  int number = 0, n1 = 0, n2 = 0, n3 = 0, code = 0;
};

// The element lines and node coordinates of a part geometry file.
struct PartFile {
  std::vector<ElementLine> elements;
  std::map<int, std::array<double, 3>> nodes;
};

inline PartFile ReadPart(const std::string& pg1) {
  std::istringstream in(harness::readFile(pg1));
  std::string line;
  while (std::getline(in, line) && line.find("*/") == std::string::npos) {
  }
  int elements = 0, nodes = 0;
  in >> elements >> nodes;
  std::getline(in, line);
  PartFile part;
  for (int k = 0; k < elements && std::getline(in, line); ++k) {
    std::istringstream f(line);
    ElementLine e;
    double thickness = 0.0;
    f >> e.number >> e.n1 >> e.n2 >> e.n3 >> thickness >> e.code;
    part.elements.push_back(e);
  }
  for (int k = 0; k < nodes && std::getline(in, line); ++k) {
    std::istringstream f(line);
    int number = 0;
    std::array<double, 3> x{};
    f >> number >> x[0] >> x[1] >> x[2];
    part.nodes[number] = x;
  }
  return part;
}

// The residual stress file (job + ".RS1") of the fixture.
inline void WriteResidualStresses(const std::string& job) {
  const PartFile part = ReadPart(job + ".PG1");
  FILE* rs = std::fopen((job + ".RS1").c_str(), "w");
  ASSERT_NE(rs, nullptr);
  vWriteResidualStressTitle(rs);
  for (const ElementLine& e : part.elements) {
    ResidualStressRecord r;
    r.element = e.number;
    if (e.n3 != 0) {
      r.stress1 = 2e7;
      r.stress2 = 1e7;
    } else {
      r = ResidualStressRecord{e.number, 0.0, 0.0, 0, 0.0, 0.0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    }
    vWriteResidualStressRecord(rs, r);
  }
  ASSERT_EQ(std::fclose(rs), 0);
}

// The part temperature profile (job + ".CT1") of the fixture.
inline void WritePartProfile(const std::string& job) {
  const PartFile part = ReadPart(job + ".PG1");
  FILE* ct = std::fopen((job + ".CT1").c_str(), "w");
  ASSERT_NE(ct, nullptr);
  vWritePartProfileTitle(ct);
  for (const ElementLine& e : part.elements)
    if (bHasPartProfileRecord(e.n3, e.code))
      vWritePartProfileRecord(ct, e.n3 != 0 ? PartProfileRecord{e.number, 95.0, 85.0}
                                            : PartProfileRecord{e.number, 110.0, 110.0});
  ASSERT_EQ(std::fclose(ct), 0);
}

}  // namespace warpfixture
