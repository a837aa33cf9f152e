// Support for the pre-processing tests: a job read through the compute data, process condition and
// part geometry readers, with a constant-property thermoplastic put into the material record, and
// builders of small models.
#pragma once

#include <string>

#include "tests/fenvaro/input_support.h"

namespace pretest {

// A constant-property thermoplastic: every property present, isotropic elastic lines E, nu and
// expansion alpha (one value each, doubled as the reader stores it), density rho.
void vSetPlainMaterial(int material, double rho = 0.9, double e = 2e10, double nu = 0.35, double alpha = 5e-5);

// A centre-gated disk of radius r (cm): a centre node and `rings` rings of `sectors` nodes, thickness t.
std::string DiskGeometry(int rings, int sectors, double r, double t);

// Element and node lines written from plain lists (file numbering 1..).
struct ElementLine {
  int n1, n2, n3;
  double thickness;
  int code;
  std::string tail = "0 0";   // runner wall temperature, unused real, optional divisor
};
struct NodeLine {
  double x, y, z;
  int code = 0;
};
std::string Geometry(const std::vector<ElementLine>& elements, const std::vector<NodeLine>& nodes,
                     double thickness_factor = 1.0, double coordinate_factor = 1.0);

// Runs `body` with standard input read from a file holding `text`, then restores it.
void vWithStdin(const std::string& path, const std::string& text, const std::function<void()>& body);

class PreprocessTest : public inputtest::InputStageTest {
 protected:
  void SetUp() override;
  // Writes the compute data, process conditions, geometry and boundary conditions and reads them;
  // material 1 (and 2) constant.
  void Load(const std::string& pg1, const std::string& bc1 = inputtest::BoundaryFile("1 2 0.0 0.0 100.0 0.0 0.0 0.0\n"),
            const std::vector<inputtest::ProcessLine>& process = inputtest::DefaultProcessLines());
  void ClearReport();
};

}  // namespace pretest
