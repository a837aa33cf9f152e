// The mesh generator's models: part meshes (a rectangular plate or a centre-gated disk of
// triangles, with an optional sprue of beam elements) and cooling channel meshes (two U-shaped
// circuits, one per mould half), built in centimetres as plain 1-based lists. The tool, the tests
// and the benchmarks build their plates and disks here; meshfiles.h writes them as job files.
//
// A new shape goes in as one more builder that appends to a PartMesh (vAddTriangle, vAddQuad and
// iAddNode keep the numbering and the orientation rules); a model of another kind (a mould block)
// gets a record and a builder of its own beside these.
#pragma once

#include <string>
#include <vector>

#include "model/channelgeometry.h"
#include "model/units.h"

namespace meshgen {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMmToCm = 0.1;
// Element codes: kPartTriangleCode and kColdRunnerCode (a sprue) of model/units.h, kChannelCode
// of model/channelgeometry.h.

// A part mesh, 1-based (slot 0 unused), coordinates and sizes in cm.
struct PartMesh {
  std::vector<double> x{0.0}, y{0.0}, z{0.0};
  std::vector<int> n1{0}, n2{0}, n3{0}, code{0};   // n3 0: a beam
  std::vector<double> size{0.0};   // thickness of a triangle, diameter of a beam
  int gate_node = 0;               // node of the part surface where the melt enters
  int injection_node = 0;          // gate node, or the free end of the sprue
  int triangles = 0, beams = 0;

  int iElements() const { return static_cast<int>(n1.size()) - 1; }
  int iNodes() const { return static_cast<int>(x.size()) - 1; }
};

// How the cells of a plate or of the rings of a disk are cut into two triangles.
//  kAlternating  the generator's own meshes: plate cells alternate their diagonal like a chess
//                board; the cells between two disk rings all turn the same way, alternating
//                from ring to ring (the nodes of a ring are then alike).
//  kUniform      every cell cut along the same diagonal: a plate cell (corners a b c d counter-
//                clockwise from its lower left) into a-b-c and a-c-d; a disk cell (corners
//                counter-clockwise from its inner corner at the lower angle) likewise.
enum class CellCut { kAlternating, kUniform };

// A rectangle from (0,0) to (length,width) in the plane z = 0, nx x ny cells, node (i, j) numbered
// j (nx + 1) + i + 1. Gate: the grid node nearest to (gate_x, gate_y), by default the middle of the
// edge x = 0.
struct PlateSpec {
  double length = 0, width = 0;   // cm, along x and y
  int nx = 0, ny = 0;
  double thickness = 0;           // cm
  CellCut cut = CellCut::kAlternating;
  bool has_gate = false;
  double gate_x = 0, gate_y = 0;  // cm
};

// Centred on the origin in the plane z = 0, gated at the centre (node 1); ring k (1..rings) at
// radius R k / rings holds `sectors` nodes, node 1 + (k - 1) sectors + s + 1 at the angle
// 2 pi s / sectors. sectors (2 rings - 1) triangles.
struct DiskSpec {
  double radius = 0;      // cm
  int rings = 0, sectors = 0;
  double thickness = 0;   // cm
  CellCut cut = CellCut::kAlternating;
};

// Beam elements from the gate outward along one axis; the injection then enters at the free end.
// Each beam takes the diameter at its middle (linear taper from the injection end to the gate).
struct SprueSpec {
  double length = 0;                      // cm; 0: no sprue
  double injection_diameter = 0.4;        // cm, at the free end
  double gate_diameter = 0.4;             // cm, at the gate
  int segments = 4;
  int axis = 2, sign = 1;                 // direction from the gate: axis 0/1/2 = x/y/z, sign +1/-1
};

// Appends a node; returns its number.
int iAddNode(PartMesh& m, double x, double y, double z);
// Appends a triangle of the given thickness, its corners turned so that its normal points to +z.
void vAddTriangle(PartMesh& m, int a, int b, int c, double thickness);
// The two triangles of a quadrilateral a-b-c-d (in order round it), cut along a-c or b-d.
void vAddQuad(PartMesh& m, int a, int b, int c, int d, bool cut_ac, double thickness);
void vAddBeam(PartMesh& m, int a, int b, double diameter);

void vBuildPlate(PartMesh& m, const PlateSpec& layout);
void vBuildDisk(PartMesh& m, const DiskSpec& layout);
void vAddSprue(PartMesh& m, const SprueSpec& layout);

// Sets coordinates within 1e-12 of zero to zero: the rounding noise of the trigonometric
// functions would print as "-0.000000".
void vRemoveRoundingNoise(PartMesh& m);

// Volume of the triangles (area x thickness) and of the beams (cylinders), cm3.
struct MeshVolumes {
  double part = 0, sprue = 0;
};
MeshVolumes Volumes(const PartMesh& m);

// Cooling channels, 1-based like the part, in cm.
struct ChannelMesh {
  std::vector<double> x{0.0}, y{0.0}, z{0.0};
  std::vector<int> n1{0}, n2{0};
  double diameter = 0;
  int inlet[3] = {0, 0, 0}, outlet[3] = {0, 0, 0};   // per circuit 1, 2

  int iElements() const { return static_cast<int>(n1.size()) - 1; }
  int iNodes() const { return static_cast<int>(x.size()) - 1; }
};

// Two circuits, circuit 1 below the part (z = -depth) and circuit 2 above (z = +depth); each runs
// along x from the near end, turns at the far end and comes back, its inlet and outlet at the
// near end, segments of about six diameters.
struct ChannelSpec {
  double depth = 0;         // cm, channel axes from the mid-plane
  double diameter = 0.8;    // cm
  double pitch = -1.0;      // cm between the two legs of a circuit; -1: half the part's width
  double overhang = 2.0;    // cm beyond the part in x
  double part_thickness = 0;   // cm, the channels must stay clear of it
  double sprue_diameter = 0;   // cm, the largest diameter of the sprue, kept clear of the channels
};

// What keeps a mould from being built: the channels cut into the part, or the sprue runs through
// channel element `element`.
enum class ChannelFault { kNone, kCutsPart, kCrossesSprue };
struct ChannelCheck {
  ChannelFault fault = ChannelFault::kNone;
  int element = 0;
};
ChannelCheck BuildChannels(ChannelMesh& channels, const PartMesh& part, const ChannelSpec& layout);

}  // namespace meshgen
