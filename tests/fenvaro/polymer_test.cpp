// Polymer property reader and the input driver: the lines of a section and their rules (pair
// ordering, kelvin, capacities), the three material families of tests/jobs, the gas core, the copy
// of a single material, D1009, D1024, and the overrides of the input stage.
#include <gtest/gtest.h>

#include <cmath>

#include "fenvaro/input.h"
#include "tests/fenvaro/input_support.h"
#include "model/material.h"
#include "fenvaro/records.h"

namespace {

using inputtest::MaterialFile;
using inputtest::MaterialSection;
using inputtest::ThermoplasticLines;

class Polymer : public inputtest::InputStageTest {
 protected:
  void Read(const std::vector<std::vector<std::string>>& sections, int coinjection = 0) {
    std::vector<std::string> texts;
    static const char* const kNames[] = {"[First_Kind]", "[Second_Kind]"};
    for (size_t i = 0; i < sections.size(); ++i) texts.push_back(MaterialSection(kNames[i], sections[i]));
    Write(".MAL", MaterialFile(texts));
    gSwitches.coinjection_switch = coinjection;
    vReadMaterialData();
  }
  bool InReport(const std::string& text) const { return Report().find(text) != std::string::npos; }
};

TEST_F(Polymer, LinesRulesAndEcho) {
  std::vector<std::string> lines = ThermoplasticLines();
  lines[8] = "2  100 120";
  Read({lines});
  const MaterialData& m = gMaterial;
  EXPECT_EQ(gSwitches.material_kind, kThermoplastic);
  EXPECT_DOUBLE_EQ(m.ejection_temperature[1], 90.0 + 273.15);
  ASSERT_EQ(m.transition[1].code, 2);
  EXPECT_DOUBLE_EQ(m.transition[1].c[1], 373.15);
  EXPECT_DOUBLE_EQ(m.transition[1].c[2], 393.15);
  EXPECT_EQ(m.viscosity[1].code, 7);
  EXPECT_EQ(m.viscosity[1].c[7], 0.25);
  EXPECT_EQ(m.pvt[1].code, 13);
  EXPECT_EQ(m.pvt[1].c[13], 2.0e-9);
  // One expansion value becomes two equal ones; the modulus descends, the Poisson ratio ascends.
  EXPECT_EQ(m.expansion[1].code, 2);
  EXPECT_EQ(m.expansion[1].c[2], 5.0e-5);
  EXPECT_EQ(m.modulus[1].c[1], 2.0e4);
  EXPECT_EQ(m.modulus[1].c[2], 1.0e4);
  EXPECT_EQ(m.poisson[1].c[1], 0.35);
  EXPECT_EQ(m.relaxation[1].code, 2);
  EXPECT_EQ(m.relaxation_2[1].c[1], 3.0);
  // A single material is copied to the second slot.
  EXPECT_EQ(m.viscosity[2].code, 7);
  EXPECT_EQ(m.pvt[2].c[9], 440.0);
  EXPECT_EQ(m.transition[2].c[2], 393.15);
  EXPECT_EQ(m.relaxation_2[2].c[1], 3.0);
  EXPECT_EQ(m.cure[2].code, 0);
  // Constants, and the flow index at the reference state as the pressure iteration's cap.
  EXPECT_EQ(m.current_specific_heat, 2.2e7);
  EXPECT_EQ(m.current_conductivity, 1.8e4);
  EXPECT_EQ(m.flow_index, 0.25);
  EXPECT_EQ(gCompute.flow_index_cap, 0.25);
  EXPECT_EQ(m.fibre_count, 0);
  EXPECT_EQ(m.fibre[kFibreDensity], kFibreValueUnset);

  EXPECT_TRUE(InReport("<br>\n<br>\nPolymer data base, test edition\n\n[First_Kind]\n<br>Material data exist =  1\n"
                       "<br>Data source =  0\n<b>\n<br>Trade name =  Test polymer PP\n<br>Grade =  Grade 1\n</b>\n"
                       "<br>Melt flow index =  1.000000\n"))
      << Report();
  EXPECT_TRUE(InReport("<br>Transition temperature =  2  1.00e+02  1.20e+02\n"));
  EXPECT_TRUE(InReport("<br>Relaxation data =  2  1.00e+00  2.00e+00\n<br>                                 1  3.00e+00\n"));
  EXPECT_TRUE(InReport("<br>Thermal expansion =  2  5.00e-05  5.00e-05\n"));
  EXPECT_TRUE(InReport("<br>Elastic modulus =  2  2.00e+04  1.00e+04\n"));
  EXPECT_TRUE(InReport("<br>Drying temperature =  1   2.50\n<br>Fibre data =  0\n"));
  EXPECT_TRUE(InReport("<br>Shrinkage =  2   1.00   2.00\n<br>\n"));
  EXPECT_FALSE(InReport("Warpage line"));
}

TEST_F(Polymer, FibreLineByPosition) {
  std::vector<std::string> lines = ThermoplasticLines();
  lines[20] = "7  1.0 20.0 5.0e-06 7.2e+11 0.22 2.54 99.0";
  Read({lines});
  EXPECT_EQ(gMaterial.fibre_count, 7);
  EXPECT_EQ(gMaterial.fibre[kFibreAspectRatio], 20.0);
  EXPECT_EQ(gMaterial.fibre[kFibreDensity], 2.54);
  EXPECT_TRUE(InReport("<br>Fibre data =  7  1.000000  20.000000  5.000000e-06  7.200000e+11  0.220000  2.540000\n"))
      << Report();
  lines[20] = "2  1.0 30.0";
  Read({lines});
  EXPECT_EQ(gMaterial.fibre[kFibreAspectRatio], 30.0);
  EXPECT_EQ(gMaterial.fibre[kFibreExpansion], kFibreValueUnset);
}

TEST_F(Polymer, CrossWlfTaitJob) {
  UseJob("crosswlf_tait");
  vReadMaterialData();
  const MaterialData& m = gMaterial;
  EXPECT_EQ(m.viscosity[1].code, 7);
  EXPECT_EQ(m.viscosity[1].c[1], 5.5e11);
  EXPECT_EQ(m.pvt[1].code, 10);
  EXPECT_EQ(m.pvt[1].c[10], 2.0e-8);
  EXPECT_EQ(m.pvt[1].c[11], 0.0);
  EXPECT_DOUBLE_EQ(m.transition[1].c[1], 105.0 + 273.15);
  EXPECT_EQ(m.modulus[1].c[1], 2.4e10);
  EXPECT_EQ(m.poisson[1].c[1], 0.36);
  EXPECT_EQ(gCompute.flow_index_cap, 0.27);
  // The models evaluate on what was read: density of the melt at 240 oC, 1 bar.
  double rho, drho, tt;
  vDensity(1, 1e6, 513.15, m.pvt[1].code, rho, drho, tt);
  const double v0 = 0.980 + 6.0e-4 * (513.15 - 378.15);
  const double b = 1.8e9 * std::exp(-4.0e-3 * (513.15 - 378.15));
  EXPECT_NEAR(rho, 1.0 / (v0 * (1.0 - 0.0894 * std::log(1.0 + 1e6 / b))), 1e-12);
}

TEST_F(Polymer, ThermosetJobEndsAtTheCureLine) {
  UseJob("thermoset_cure");
  gSwitches.coinjection_switch = 1;   // the second section is not looked for
  vReadMaterialData();
  EXPECT_EQ(gSwitches.material_kind, kThermoset);
  EXPECT_EQ(gMaterial.cure[1].code, 6);
  EXPECT_EQ(gMaterial.cure[1].c[6], 7000.0);
  EXPECT_EQ(gMaterial.viscosity[1].code, 5);
  EXPECT_EQ(gCompute.flow_index_cap, 1.0);
  EXPECT_EQ(gSwitches.input_errors, 0);
  EXPECT_EQ(Report().find("Reserved item 18"), std::string::npos);
  EXPECT_NE(Report().find("<br>Cure kinetics, Kamal (m n A1 A2 E1 E2)=  6  1.00e+00  1.50e+00  1.00e+04  1.00e+06  "
                          "8.00e+03  7.00e+03\n<br>\n"),
            std::string::npos)
      << Report();
  vSetCureCoefficients(1, 0.0, 0.0, gMaterial.cure[1].code);
  EXPECT_EQ(gMaterial.cure_e2, 7000.0);
}

TEST_F(Polymer, CoinjectionPairJob) {
  UseJob("coinjection_pair");
  gSwitches.coinjection_switch = 1;
  vReadMaterialData();
  const MaterialData& m = gMaterial;
  EXPECT_EQ(m.viscosity[1].c[1], 1.7e14);
  EXPECT_EQ(m.viscosity[2].c[1], 4.0e12);
  EXPECT_EQ(m.pvt[2].code, 3);
  EXPECT_EQ(m.pvt[2].c[3], 6.2e5);
  EXPECT_DOUBLE_EQ(m.ejection_temperature[2], 80.0 + 273.15);
  EXPECT_EQ(m.modulus[2].code, 2);
  EXPECT_EQ(m.modulus[2].c[2], 3.2e10);
  EXPECT_EQ(m.fibre[kFibreDensity], 2.54);   // one set for the run: the last section read
  EXPECT_EQ(gSwitches.input_errors, 0);
  EXPECT_EQ(gCompute.flow_index_cap, 0.285);   // the first material's
  EXPECT_NE(Report().find("\n[Second_Kind]\n<br>Material data exist (1 yes)=  1\n"), std::string::npos);
}

TEST_F(Polymer, GasCoreDefaults) {
  std::vector<std::string> core = ThermoplasticLines();
  core[12] = "1  0.001";
  Read({ThermoplasticLines(), core}, 1);
  const MaterialData& m = gMaterial;
  EXPECT_EQ(m.transition[2].code, 1);
  EXPECT_EQ(m.transition[2].c[1], 373.0);
  EXPECT_EQ(m.specific_heat[2].c[1], 1e7);
  EXPECT_EQ(m.conductivity[2].c[1], 2720.0);
  EXPECT_EQ(m.viscosity[2].code, 1);
  EXPECT_EQ(m.viscosity[2].c[1], 0.0001);
  EXPECT_EQ(m.expansion[2].code, 1);
  EXPECT_EQ(m.expansion[2].c[1], 4.9e-6);
  EXPECT_EQ(m.modulus[2].c[1], 1e5);
  EXPECT_EQ(m.poisson[2].c[1], 0.4);
  EXPECT_EQ(m.viscosity[1].code, 7);   // the skin keeps its own

  // A constant core viscosity below 1.01 takes only the solid defaults.
  core = ThermoplasticLines();
  core[11] = "1  1.0";
  Read({ThermoplasticLines(), core}, 1);
  EXPECT_EQ(gMaterial.pvt[2].code, 13);
  EXPECT_EQ(gMaterial.transition[2].c[1], 100.0 + 273.15);
  EXPECT_EQ(gMaterial.modulus[2].code, 1);
  EXPECT_EQ(gMaterial.modulus[2].c[1], 1e5);
  // A viscous core keeps everything.
  core[11] = "1  5.0";
  Read({ThermoplasticLines(), core}, 1);
  EXPECT_EQ(gMaterial.modulus[2].code, 2);
}

TEST_F(Polymer, D1024CoreWithoutData) {
  std::vector<std::string> core = ThermoplasticLines();
  core[1] = "0";
  Read({ThermoplasticLines(), core}, 1);
  EXPECT_EQ(gSwitches.input_errors, 1);
  EXPECT_NE(Report().find("\n !! Error D1024 !!  Coinject settings exist, but core matrl. data not found\n"),
            std::string::npos);
  EXPECT_EQ(gMaterial.viscosity[2].code, 7);   // reading went on
  // No core section at all: the same error.
  gSwitches.input_errors = 0;
  Read({ThermoplasticLines()}, 1);
  EXPECT_EQ(gSwitches.input_errors, 1);
}

struct Broken {
  const char* name;
  int line;              // the line to replace (0: none)
  const char* text;      // its text after the "="
  const char* message;
  bool truncate = false; // cut the file before `line` instead
};
void PrintTo(const Broken& c, std::ostream* os) { *os << c.name; }

class PolymerRejects : public Polymer, public ::testing::WithParamInterface<Broken> {};

TEST_P(PolymerRejects, StopsWithItsMessage) {
  const Broken& b = GetParam();
  std::vector<std::string> lines = ThermoplasticLines();
  if (b.line > 0 && !b.truncate) lines[b.line] = b.text;
  std::string file = MaterialFile({MaterialSection("[First_Kind]", lines)});
  if (b.truncate) file = file.substr(0, file.find(b.text));
  if (std::string(b.name) != "D1009") Write(".MAL", file);
  EXPECT_EXIT(vReadMaterialData(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Report().find(b.message), std::string::npos) << Report();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PolymerRejects,
    ::testing::Values(
        Broken{"D1009", 0, "", "\n !! Error D1009 !!  Polymer properties file 'filename.MAL' not found \n"},
        Broken{"NoSection", 0, "[First_Kind]", "Section [First_Kind] not found", true},
        Broken{"ViscosityCapacity", 11, "11  1 2 3 4 5 6 7 8 9 10 11", "[First_Kind] line 11: count 11 above the line's capacity of 10"},
        Broken{"TransitionCapacity", 8, "3  100 110 120", "line 8: count 3 above the line's capacity of 2"},
        Broken{"CureCapacity", 17, "16  1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", "line 17: count 16 above"},
        Broken{"FewerValues", 12, "13  1.25 9.0e-4", "line 12: fewer values than its count"},
        Broken{"NoCount", 9, "x", "line 9: no count after"},
        Broken{"EndsEarly", 0, "Viscosity", "line 11: the file ends before this line", true},
        Broken{"EndsInLastLine", 0, "Shrinkage", "line 23: the file ends before this line", true},
        Broken{"BadEjection", 7, "hot", "line 7: no number after"},
        Broken{"ShortSecondRow", 24, "2  1.0", "line 13: fewer values than its count"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Polymer, LineWithoutItsEqualsSign) {
  std::string file = MaterialFile({MaterialSection("[First_Kind]", ThermoplasticLines())});
  file.replace(file.find("Specific heat = "), 16, "Specific heat ");
  Write(".MAL", file);
  EXPECT_EXIT(vReadMaterialData(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Report().find("[First_Kind] line 9: no \"=\" after the label."), std::string::npos) << Report();
}

// ---- The input stage ----------------------------------------------------------------------------

class InputStage : public inputtest::InputStageTest {};

TEST_F(InputStage, StandardJobWithQuickFill) {
  WriteStandardJob();
  Write(".CPU", inputtest::ComputeFile({{1, 1}, {5, 1.5}}));
  vReadInputData();
  EXPECT_EQ(gSwitches.model_style, kSurfaceModel);
  EXPECT_EQ(gSwitches.quick_fill_mode, 1);
  EXPECT_EQ(gCompute.relaxation_factor, 0.8);
  EXPECT_EQ(gCompute.flow_index_cap, 1.0);
  EXPECT_EQ(gCompute.quick_fill_exponent, 0.25);
  EXPECT_EQ(gMaterialInputs.quickfill_switch, 1);
  EXPECT_EQ(gMaterialInputs.quickfill_shear_rate.size(), gResults.quick_fill_shear_rate.size());
  EXPECT_EQ(gResults.quick_fill_shear_rate.size(), 8u + 101u);
  EXPECT_EQ(gCounts.element_count, 8);
  EXPECT_EQ(gCounts.working_node_count, 9);
  EXPECT_NE(Report().find("<br>\n @@@   Surface DEDI-DEDE Analysis V2017   @@@        \n<br>\n<b>\n<br>\n"
                          " # Solver parameter information ......   \n"),
            std::string::npos)
      << Report();
}

TEST_F(InputStage, CrLfLineEndsReadTheSame) {
  UseJob("coinjection_pair");
  for (const char* ext : {".CPU", ".PRC", ".MAL", ".PG1", ".BC1"}) {
    std::string crlf;
    for (char c : harness::readFile(JobFile(ext))) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    Write(ext, crlf);
  }
  vReadInputData();
  EXPECT_EQ(gCounts.element_count, 40);
  EXPECT_EQ(gCounts.thickness_correction, 0);
  EXPECT_EQ(gCounts.layer_count, 11);
  EXPECT_EQ(gProcess.pack_hold.count, 3);
  EXPECT_DOUBLE_EQ(gProcess.pack_hold.y[3], 0.4);
  EXPECT_EQ(gMaterial.pvt[2].code, 3);
  EXPECT_EQ(gMaterial.fibre[kFibreDensity], 2.54);
  EXPECT_EQ(gCounts.flow_rate_node_count, 1);
  EXPECT_EQ(gCounts.clamp_direction[3], 1.0);
  EXPECT_EQ(Report().find('\r'), std::string::npos);
}

TEST_F(InputStage, ThermosetOverrides) {
  UseJob("thermoset_cure");
  // QuickFill, fibres and co-injection asked for: a thermoset runs without them.
  std::string cpu = harness::readFile(JobFile(".CPU"));
  cpu.replace(cpu.find("= 32001 = 0 = 0"), 15, "= 32001 = 0 = 1");
  Write(".CPU", cpu);
  std::string prc = harness::readFile(JobFile(".PRC"));
  prc.replace(prc.find("= 31011 = 0 = 0"), 15, "= 31011 = 0 = 1");
  prc.replace(prc.find("= 31014 = 0 = 0"), 15, "= 31014 = 0 = 1");
  Write(".PRC", prc);
  vReadInputData();
  EXPECT_EQ(gSwitches.material_kind, kThermoset);
  EXPECT_EQ(gSwitches.quick_fill_switch, 0);
  EXPECT_EQ(gSwitches.quick_fill_mode, 0);
  EXPECT_EQ(gSwitches.coinjection_switch, 0);
  EXPECT_EQ(gSwitches.fibre_switch, 0);
  EXPECT_EQ(gCompute.cure_relaxation_factor, 0.8);
  EXPECT_EQ(gCompute.cure_temperature_tolerance, 0.1);
  EXPECT_EQ(gCounts.runner_count, 2);
  ASSERT_EQ(static_cast<int>(gLayers.layerCure.size()), gCounts.layer_count + 1);
  EXPECT_TRUE(gLayers.layerCure[0].empty());
  EXPECT_EQ(gLayers.layerCure[1].size(), 17u + 122u);
  EXPECT_TRUE(gLayers.fibre_orientation[0].empty());
}

TEST_F(InputStage, CoinjectionPairWithPackingTables) {
  UseJob("coinjection_pair");
  vReadInputData();
  EXPECT_EQ(gSwitches.coinjection_switch, 1);
  EXPECT_DOUBLE_EQ(gProcess.melt_temperature2, 220.0 + 273.15);
  EXPECT_EQ(gMesh.window_open2[1], 30);
  EXPECT_EQ(gMesh.window_close2[1], 70);
  EXPECT_EQ(gSwitches.post_filling_flag, 1);
  ASSERT_EQ(static_cast<int>(gLayers.layerStress1.size()), gCounts.layer_count + 1);
  EXPECT_EQ(gLayers.layerStress1[0].size(), 40u + 101u);
  EXPECT_TRUE(gLayers.layerCure.empty());
}

}  // namespace
