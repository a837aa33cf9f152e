// The data-structure checks: every test of the table reported in order before the one stop.
#include <gtest/gtest.h>

#include <functional>

#include "fenvaro/checks.h"
#include "model/material.h"
#include "tests/fenvaro/preprocess_support.h"
#include "fenvaro/records.h"

namespace {

using pretest::PreprocessTest;

class DataStructure : public PreprocessTest {
 protected:
  void SetUp() override {
    PreprocessTest::SetUp();
    Load(inputtest::PlateGeometry(2, 2));
  }
  // Runs the checks after `change` in a child process that must stop with exit code 1; returns
  // the report the child wrote.
  std::string Stopped(const std::function<void()>& change) {
    ClearReport();
    EXPECT_EXIT(
        {
          std::freopen("/dev/null", "r", stdin);
          change();
          vCheckDataStructure();
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    return Report();
  }
};

// The codes of the messages in the order the report holds them.
std::vector<std::string> Codes(const std::string& report) {
  std::vector<std::string> codes;
  for (size_t at = report.find("!! Error "); at != std::string::npos; at = report.find("!! Error ", at + 1))
    codes.push_back(report.substr(at + 9, 5));
  return codes;
}

TEST_F(DataStructure, AValidJobPassesWithoutFurtherOutput) {
  ClearReport();
  vCheckDataStructure();
  EXPECT_EQ(gSwitches.input_errors, 0);
  EXPECT_EQ(Report(), "<br>\n");
}

TEST_F(DataStructure, EveryTestOfTheTableTriggersItsMessage) {
  ProcessParameters& p = gProcess;
  struct Case {
    std::function<void()> change;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      {[&] { p.ram_speed.type = 0; p.pack_hold.type = 0; }, {"D2001", "D2002"}},
      {[&] { p.ram_speed.type = 0; }, {"D2002"}},
      {[&] { p.ram_speed.type = 0; p.switch_over_fraction = 0.0; }, {}},
      {[&] { p.post_fill_present = 2; }, {"D2003"}},
      {[&] { p.post_fill_present = -1; }, {"D2003"}},
      {[&] { p.max_injection_pressure = 0.0; }, {"D2004"}},
      {[&] { p.max_flow_rate = -1.0; }, {"D2005"}},
      {[&] { p.switch_over_fraction = 1.01; }, {"D2006"}},
      {[&] { p.switch_over_fraction = -0.01; }, {"D2006"}},
      {[&] { p.ram_speed.type = 3; }, {"D2007"}},
      {[&] { p.ram_speed.type = -1; }, {"D2007"}},
      {[&] { p.filling_time = 0.0; }, {"D2008"}},
      {[&] { p.ram_speed.count = 0; }, {"D2009"}},
      {[&] { p.ram_speed.x[1] = -0.1; p.ram_speed.x[2] = 100.5; }, {"D2010", "D2010"}},
      {[&] { p.ram_speed.y[2] = 101.0; }, {"D2011"}},
      {[&] { p.pack_hold.type = 5; }, {"D2012"}},
      {[&] { p.pack_holding_time = 0.0; }, {"D2013"}},
      {[&] { p.pack_hold.count = -2; }, {"D2014"}},
      {[&] { p.pack_hold.x[2] = 200.0; }, {"D2015"}},
      {[&] { p.pack_hold.y[1] = -1.0; }, {"D2016"}},
      {[&] { p.packing_duration = 0.0; }, {"D2017"}},
      {[&] { p.melt_temperature = 0.0; }, {"D2018"}},
      {[&] { gCounts.layer_count = 0; }, {"C1001"}},
      {[&] { gCounts.layer_count = 17; }, {"C1001"}},
      {[&] { p.melt_temperature2 = -1.0; }, {"D2019"}},
      {[&] { gMaterial.transition[1].code = -1; }, {"D3001"}},
      {[&] { gMaterial.specific_heat[1].code = -1; }, {"D3002"}},
      {[&] { gMaterial.conductivity[1].code = -1; }, {"D3003"}},
      {[&] { gMaterial.viscosity[1].code = -1; }, {"D3004"}},
      {[&] { gMaterial.pvt[1].code = -1; }, {"D3005"}},
      {[&] {
         gSwitches.coinjection_switch = 1;
         gMaterial.transition[2].code = gMaterial.specific_heat[2].code = gMaterial.conductivity[2].code = -1;
         gMaterial.viscosity[2].code = gMaterial.pvt[2].code = -1;
       },
       {"D3009", "D3010", "D3011", "D3012", "D3013"}},
      {[&] { gCounts.injection_gate_count = 0; gCounts.plain_gate_count = 0; }, {"D4001"}},
      {[&] { gCounts.element_count = 0; }, {"D4002"}},
      {[&] { gCounts.node_count = -1; }, {"D4003"}},
      {[&] { gCounts.thickness_factor = 0.0; }, {"D4004"}},
      {[&] { gCounts.coordinate_factor = -1.0; }, {"D4005"}},
      // Several at once: all reported, in the order of the table.
      {[&] {
         gCounts.coordinate_factor = 0.0;
         gMaterial.pvt[1].code = -1;
         p.filling_time = -1.0;
         p.ram_speed.x[1] = p.ram_speed.x[2] = 150.0;
         p.ram_speed.y[1] = 150.0;
       },
       {"D2008", "D2010", "D2010", "D2011", "D3005", "D4005"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    if (c.codes.empty()) {
      // Pressure control from the start with the switch-over point at 0 is a valid set-up.
      const ProcessParameters saved = gProcess;
      c.change();
      ClearReport();
      vCheckDataStructure();
      EXPECT_EQ(gSwitches.input_errors, 0) << "case " << i;
      gProcess = saved;
      continue;
    }
    EXPECT_EQ(Codes(Stopped(c.change)), c.codes) << "case " << i;
  }
}

TEST_F(DataStructure, SecondMaterialIsTestedOnlyWithCoinjection) {
  gMaterial.pvt[2].code = -1;
  ClearReport();
  vCheckDataStructure();
  EXPECT_EQ(gSwitches.input_errors, 0);
}

TEST_F(DataStructure, MessagesAreWordForWord) {
  const std::string report = Stopped([] {
    gProcess.ram_speed.type = 0;
    gProcess.pack_hold.type = 0;
    gCounts.layer_count = 0;
  });
  EXPECT_EQ(report,
            "<br>\n"
            "<br>\n !! Error D2001 !!  Both Flow-rate and Pres. cntrol are not used.\n"
            "<br>\n !! Error D2002 !!  At the beginning use Pres. control, F/P switch point must be 0.\n"
            "<br>\n !! Error C1001 !!  Unauthorized full gapwise layers 0 (4 ~ 31)\n");
}

}  // namespace
