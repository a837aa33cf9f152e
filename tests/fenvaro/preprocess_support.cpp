#include "tests/fenvaro/preprocess_support.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "fenvaro/input.h"
#include "model/material.h"
#include "fenvaro/records.h"
#include "runtime/message.h"
#include "tools/meshgen/partmesh.h"

namespace pretest {

void vSetPlainMaterial(int m, double rho, double e, double nu, double alpha) {
  MaterialData& d = gMaterial;
  d.transition[m].code = 1;
  d.transition[m].c[1] = 373.15;
  d.specific_heat[m].code = 1;
  d.specific_heat[m].c[1] = 2.2e7;
  d.conductivity[m].code = 1;
  d.conductivity[m].c[1] = 1.8e4;
  d.viscosity[m].code = 1;
  d.viscosity[m].c[1] = 1000.0;
  d.pvt[m].code = 1;
  d.pvt[m].c[1] = rho;
  d.expansion[m].code = 2;
  d.expansion[m].c[1] = d.expansion[m].c[2] = alpha;
  d.modulus[m].code = 2;
  d.modulus[m].c[1] = d.modulus[m].c[2] = e;
  d.poisson[m].code = 2;
  d.poisson[m].c[1] = d.poisson[m].c[2] = nu;
}

std::string DiskGeometry(int rings, int sectors, double r, double t) {
  meshgen::PartMesh m;
  meshgen::vBuildDisk(m, {r, rings, sectors, t, meshgen::CellCut::kUniform});
  std::ostringstream s;
  s << "/* disk */\n" << m.iElements() << " " << m.iNodes() << " 1.0 1.0\n";
  char line[160];
  for (int e = 1; e <= m.iElements(); ++e) {
    std::snprintf(line, sizeof line, "%d %d %d %d %.10g %d 0 0\n", e, m.n1[e], m.n2[e], m.n3[e], m.size[e], m.code[e]);
    s << line;
  }
  for (int k = 1; k <= m.iNodes(); ++k) {
    std::snprintf(line, sizeof line, "%d %.17g %.17g %.17g 0\n", k, m.x[k], m.y[k], m.z[k]);
    s << line;
  }
  return s.str();
}

std::string Geometry(const std::vector<ElementLine>& elements, const std::vector<NodeLine>& nodes,
                     double thickness_factor, double coordinate_factor) {
  std::ostringstream s;
  s.precision(17);
  s << "/* test model */\n" << elements.size() << " " << nodes.size() << " " << thickness_factor << " "
    << coordinate_factor << "\n";
  int k = 0;
  for (const ElementLine& e : elements)
    s << ++k << " " << e.n1 << " " << e.n2 << " " << e.n3 << " " << e.thickness << " " << e.code << " " << e.tail << "\n";
  k = 0;
  for (const NodeLine& n : nodes) s << ++k << " " << n.x << " " << n.y << " " << n.z << " " << n.code << "\n";
  return s.str();
}

void vWithStdin(const std::string& path, const std::string& text, const std::function<void()>& body) {
  harness::writeFile(path, text);
  ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
  body();
  std::freopen("/dev/null", "r", stdin);
}

void PreprocessTest::SetUp() {
  InputStageTest::SetUp();
  gMaterial = MaterialData{};
  gMaterialInputs = MaterialModelInputs{};
  gStep = TimeStepState{};
  gFlow = NodeFlowState{};
  gLayers = LayerFields{};
  gResults = ResultFields{};
  gStiffness = MaterialStiffness{};
  gSwitches.material_kind = kThermoplastic;
  vSetPlainMaterial(1);
  vSetPlainMaterial(2);
}

void PreprocessTest::Load(const std::string& pg1, const std::string& bc1,
                          const std::vector<inputtest::ProcessLine>& process) {
  Write(".CPU", inputtest::ComputeFile());
  Write(".PRC", inputtest::ProcessFile(process));
  Write(".PG1", pg1);
  Write(".BC1", bc1);
  vReadComputeData();
  vReadProcessData();
  vReadGeometryData();
  ClearReport();
}

void PreprocessTest::ClearReport() {
  vCloseMessageFile();
  harness::writeFile(JobFile(".KD1"), "");
}

}  // namespace pretest
