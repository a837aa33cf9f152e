// The mould block of a job: a box around the part and its cooling channels, each face split into
// squares of a given size and each square into two triangles, wound so that every normal points out
// of the block. The cooling program reads it as the mould geometry file (.MG1).
#pragma once

#include <array>

#include "tools/meshgen/partmesh.h"

namespace meshgen {

// A triangulated closed surface, 1-based like the part, in cm.
struct MouldMesh {
  std::vector<double> x{0.0}, y{0.0}, z{0.0};
  std::vector<int> n1{0}, n2{0}, n3{0};

  int iElements() const { return static_cast<int>(n1.size()) - 1; }
  int iNodes() const { return static_cast<int>(x.size()) - 1; }
};

struct MouldSpec {
  double square = 0;   // cm, side of the squares of the faces (above 0)
  double margin = 0;   // cm, least distance from the part and the channel axes to the faces
  // A given box (cm) in place of the margin: its corners as they stand, each side a whole number
  // of squares (bMouldBoxFits).
  bool given_box = false;
  std::array<double, 3> box_lo{}, box_hi{};
};

// True when every side of the given box is above 0 and a whole number of squares (to 1e-6 of one).
bool bMouldBoxFits(const MouldSpec& layout);

// The box of the part's and the channels' nodes (channels may be null), widened by the margin on
// every side and then to whole squares, centred on the nodes' box; or the given box.
// The number of triangles vBuildMouldBlock would make.
double dMouldBlockTriangles(const PartMesh& part, const ChannelMesh* channels, const MouldSpec& layout);
void vBuildMouldBlock(MouldMesh& mould, const PartMesh& part, const ChannelMesh* channels, const MouldSpec& layout);

}  // namespace meshgen
