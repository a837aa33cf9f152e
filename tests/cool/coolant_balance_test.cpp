// The coolant's energy balance through the whole cooling analysis: on a copper block with six
// straight channels, one circuit each, the heat the coolant carries away, rho c_p Q (T_out - T_in),
// against the heat its channel walls give off, at three mould/melt relaxation factors. The coolant
// has Pr = 1, so that the wall coefficient's Pr^0.4 and the temperature rise's Pr^(1/3) agree and
// the two sides must match.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "cool/analysis.h"
#include "cool/input.h"
#include "cool/quadrature.h"
#include "cool/records.h"
#include "cool/run.h"
#include "model/pipefile.h"
#include "tests/cool/cool_job.h"
#include "tools/meshgen/meshfiles.h"
#include "tools/meshgen/mouldblock.h"
#include "tools/meshgen/partmesh.h"

namespace {

using cooljob::CoolJobTest;
using cooljob::vReplace;

constexpr double kPi = 3.141592653589793;
constexpr int kChannels = 6, kSegments = 4;
constexpr double kFlow = 50.0, kDensity = 1.0, kSpecificHeat = 4.0e7, kConductivity = 6.0e4,
                 kViscosity = 1.5e-3;   // Pr = c_p mu / k = 1, Re about 53000
constexpr double kInletC = 20.0;

class CoolantBalance : public CoolJobTest {
 protected:
  // A 6 x 3 cm plate, 0.2 cm thick; three channels along x below it (z = -1 cm) and three above
  // (z = +1 cm), from x = -1 to 7 cm, 0.8 cm across; a copper block 1.5 cm beyond them.
  void vWriteJob(double relaxation) {
    meshgen::PartMesh part;
    meshgen::vBuildPlate(part, {.length = 6.0, .width = 3.0, .nx = 12, .ny = 6, .thickness = 0.2});
    meshgen::ChannelMesh channels;
    channels.diameter = 0.8;
    for (int k = 1; k <= kChannels; ++k) {
      const double y = 0.5 + (k - 1) % 3, z = k <= 3 ? -1.0 : 1.0;
      const int first = channels.iNodes() + 1;
      for (int s = 0; s <= kSegments; ++s) {
        channels.x.push_back(-1.0 + 8.0 * s / kSegments);
        channels.y.push_back(y);
        channels.z.push_back(z);
      }
      for (int s = 0; s < kSegments; ++s) {
        channels.n1.push_back(first + s);
        channels.n2.push_back(first + s + 1);
      }
    }
    meshgen::MouldMesh mould;
    meshgen::vBuildMouldBlock(mould, part, &channels, {1.0, 1.5});
    const meshgen::FileUnits cm{false};
    ASSERT_EQ(meshgen::sWritePartGeometry(stem + ".PG1", part, {"plate"}, cm), "");
    ASSERT_EQ(meshgen::sWriteChannelGeometry(stem + ".CG1", channels, {"six straight channels"}, cm), "");
    ASSERT_EQ(meshgen::sWriteMouldGeometry(stem + ".MG1", mould, {"copper block"}, cm), "");
    for (const char* ext : {".PG1", ".CG1", ".MG1"}) files[ext] = harness::readFile(stem + ext);

    char line[256];
    std::string circuits = std::to_string(kChannels) + "\n";
    std::string pipe;
    std::snprintf(line, sizeof line, kPipeCountFormat, kChannels * kSegments);
    pipe += line;
    for (int k = 1; k <= kChannels; ++k) {
      std::snprintf(line, sizeof line, "%d   %d   %d   0   %.1f   %.1f   %.3e   %.3e   %.3f   %.3e\n", k,
                    (k - 1) * (kSegments + 1) + 1, k * (kSegments + 1), kFlow, kInletC, kSpecificHeat,
                    kConductivity, kDensity, kViscosity);
      circuits += line;
      for (int s = 1; s <= kSegments; ++s) {
        std::snprintf(line, sizeof line, kPipeRecordFormat, (k - 1) * kSegments + s, kFlow, 1.0e3, kInletC,
                      kSpecificHeat, kConductivity, kDensity, kViscosity);
        pipe += line;
      }
    }
    files[".PI1"] = pipe;
    std::string& prc = files[".PRC"];
    vReplace(prc, "= 33001 = 5 = 30", "= 33001 = 5 = 230");
    vReplace(prc, "= 33002 = 5 = 25", "= 33002 = 5 = 20");
    vReplace(prc, "1\n1   1    4   0   100.0   20.0   4.18e+07   6.10e+04   0.997   8.90e-03\n", circuits);
    std::string& mal = files[".MAL"];
    vReplace(mal, "Mold material name= P20 tool steel", "Mold material name= copper");
    vReplace(mal, "Specific heat (erg/g-K)= 1  4.60e+06\nThermal conductivity (erg/s-cm-K)= 1  2.90e+06\n"
                  "Density (g/cm3)= 1  7.80",
             "Specific heat (erg/g-K)= 1  3.85e+06\nThermal conductivity (erg/s-cm-K)= 1  3.90e+07\n"
             "Density (g/cm3)= 1  8.96");
    std::string& cpu = files[".CPU"];
    vReplace(cpu, "= 34002 = 0 = 0.7", "= 34002 = 0 = " + std::to_string(relaxation));
    vReplace(cpu, "= 34003 = 0 = 3.9", "= 34003 = 0 = 40");
  }

  void vRunAnalysis() {
    Run(false);
    vSetQuadratureRules();
    vCheckCoolDataStructure();
    vCoolAnalysis();
  }
};

TEST_F(CoolantBalance, CoolantCarriesTheHeatOfItsChannelWalls) {
  for (const double relaxation : {0.3, 0.7, 1.0}) {
    SCOPED_TRACE("relaxation " + std::to_string(relaxation));
    files = cooljob::DefaultFiles();
    vWriteJob(relaxation);
    vRunAnalysis();
    const CoolModel& m = gCool;
    ASSERT_EQ(m.circuits, kChannels);
    ASSERT_EQ(m.cooling_kept, kChannels * kSegments);
    EXPECT_EQ(gCoolState.converged, 1);
    double total = 0.0;
    for (int k = 1; k <= kChannels; ++k) {
      // Channel k holds elements 4k-3..4k in flow order: each element's temperature is the mean
      // of its ends.
      double t = m.inlet_temperature[static_cast<size_t>(k)], wall_heat = 0.0;
      const double t_in = t;
      for (int s = 1; s <= kSegments; ++s) {
        const size_t i = static_cast<size_t>(iCoolingElement((k - 1) * kSegments + s));
        t = 2.0 * m.temperature[i] - t;
        wall_heat += 2.0 * kPi * m.thickness[i] * m.size[i] * gCoolState.heat_flux[static_cast<size_t>(m.unknown1[i])];
      }
      const double carried = kDensity * kSpecificHeat * kFlow * (t - t_in);
      ASSERT_GT(wall_heat, 0.0) << "circuit " << k;
      EXPECT_NEAR(carried / wall_heat, 1.0, 0.005) << "circuit " << k;
      total += wall_heat;
    }
    // The channel heat the results report is the sum over the circuits.
    EXPECT_NEAR(total, gCoolState.heat_rate, 1e-4 * gCoolState.heat_rate);
  }
}

}  // namespace
