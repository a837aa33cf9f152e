// The mesh generator's mould block read by the cooling program in place of the default box.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

#include "cool/input.h"
#include "cool/records.h"
#include "tests/cool/cool_job.h"
#include "tools/meshgen/meshfiles.h"
#include "tools/meshgen/mouldblock.h"
#include "tools/meshgen/partmesh.h"

namespace {

using cooljob::CoolJobTest;
using cooljob::vReplace;

struct Model {
  meshgen::PartMesh part;
  meshgen::ChannelMesh channels;
  meshgen::MouldMesh mould;
};

// A 6 x 3 cm plate, 0.2 cm thick, channels 1 cm off its mid-plane, squares of 1 cm, margin 1.5 cm.
void vBuild(Model& m) {
  meshgen::PlateSpec plate;
  plate.length = 6.0;
  plate.width = 3.0;
  plate.nx = 12;
  plate.ny = 6;
  plate.thickness = 0.2;
  meshgen::vBuildPlate(m.part, plate);
  meshgen::ChannelSpec layout;
  layout.depth = 1.0;
  layout.diameter = 0.6;
  layout.part_thickness = 0.2;
  ASSERT_EQ(meshgen::BuildChannels(m.channels, m.part, layout).fault, meshgen::ChannelFault::kNone);
  meshgen::vBuildMouldBlock(m.mould, m.part, &m.channels, {1.0, 1.5});
}

class CoolMouldBlockJob : public CoolJobTest {};

TEST_F(CoolMouldBlockJob, ReadInPlaceOfTheDefaultBox) {
  Model m;
  vBuild(m);
  const meshgen::FileUnits mm{true};
  for (const auto& [extension, problem] :
       {std::make_pair(".PG1", meshgen::sWritePartGeometry(stem + ".PG1", m.part, {"plate"}, mm)),
        std::make_pair(".CG1", meshgen::sWriteChannelGeometry(stem + ".CG1", m.channels, {"channels"}, mm)),
        std::make_pair(".MG1", meshgen::sWriteMouldGeometry(stem + ".MG1", m.mould, {"mould"}, mm))}) {
    ASSERT_EQ(problem, "") << extension;
    files[extension] = harness::readFile(stem + extension);
  }
  vReplace(files[".PRC"], "1   1    4   0", "1   " + std::to_string(m.channels.inlet[1]) + "    4   0");
  Run();
  const CoolModel& c = gCool;
  EXPECT_EQ(c.mould_elements, m.mould.iElements());
  EXPECT_EQ(c.element_total, m.part.iElements() + m.channels.iElements() + m.mould.iElements());
  EXPECT_EQ(c.node_total, m.part.iNodes() + m.channels.iNodes() + m.mould.iNodes());
  // The coordinates as written in mm with the factor 0.1.
  const int first = m.part.iNodes() + m.channels.iNodes();
  EXPECT_NEAR(c.x[first + 1], m.mould.x[1], 1e-5);
  EXPECT_NEAR(c.z[first + m.mould.iNodes()], m.mould.z[m.mould.iNodes()], 1e-5);
  // Wound like the default box (counter-clockwise seen from outside), which the program's normal
  // (P3 - P2) x (P2 - P1) sees inward: the orientation turns every triangle alike.
  for (int e = 1; e <= m.mould.iElements(); ++e)
    EXPECT_EQ(c.node2[c.part_kept + c.cooling_kept + e], first + m.mould.n3[e]) << e;
  EXPECT_THAT(Report(), ::testing::Not(::testing::HasSubstr("D4017")));
}

}  // namespace
