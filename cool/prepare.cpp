// Preparation of the boundary-element model at the check stage: element sizes, the numbering of
// the mould unknowns, the first wall temperatures, element directions and the outward orientation
// of the mould surface.
//
// Unknowns run over the elements in list order: a part triangle has one per face (face 1, then
// face 2), every other element one. The part faces come first in the list, so the polymer unknowns
// (part faces and runners) are the numbers 1..P.
#include <algorithm>
#include <cmath>
#include <utility>

#include "cool/input.h"
#include "cool/records.h"

void vElementSizes() {
  CoolModel& m = gCool;
  for (int e = 1; e <= m.element_total; ++e) m.size[static_cast<size_t>(e)] = dElementSize(e);
}

void vNumberUnknowns() {
  CoolModel& m = gCool;
  std::fill(m.face_kind.begin(), m.face_kind.end(), kNoFace);
  int u = 0, polymer = 0;
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    m.unknown1[i] = ++u;
    if (m.kind[i] == kPartTriangle) {
      m.face_kind[static_cast<size_t>(u)] = kFaceOne;
      m.unknown2[i] = ++u;
      m.face_kind[static_cast<size_t>(u)] = kFaceTwo;
      polymer += 2;
    } else {
      m.unknown2[i] = 0;
      if (m.kind[i] == kRunner) ++polymer;
    }
  }
  m.unknowns = u;
  m.polymer_unknowns = polymer;
}

void vInitialWallTemperatures() {
  CoolModel& m = gCool;
  const float coolant = static_cast<float>(gCoolProcess.coolant_temperature);
  const float ambient = static_cast<float>(gCoolProcess.ambient_temperature);
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    const size_t u = static_cast<size_t>(m.unknown1[i]);
    switch (m.kind[i]) {
      case kMouldTriangle: m.wall_temperature[u] = ambient; break;
      case kCoolingElement: m.wall_temperature[u] = m.temperature[i]; break;
      case kPartTriangle:
        m.wall_temperature[u] = coolant;
        m.wall_temperature[static_cast<size_t>(m.unknown2[i])] = coolant;
        break;
      default: m.wall_temperature[u] = coolant; break;
    }
  }
}

void vElementDirections() {
  CoolModel& m = gCool;
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    const size_t p1 = static_cast<size_t>(m.node1[i]), p2 = static_cast<size_t>(m.node2[i]);
    double d[3];
    if (m.node3[i] == 0) {
      d[0] = static_cast<double>(m.x[p2]) - m.x[p1];
      d[1] = static_cast<double>(m.y[p2]) - m.y[p1];
      d[2] = static_cast<double>(m.z[p2]) - m.z[p1];
    } else {
      const size_t p3 = static_cast<size_t>(m.node3[i]);
      const double u[3] = {static_cast<double>(m.x[p3]) - m.x[p2], static_cast<double>(m.y[p3]) - m.y[p2],
                           static_cast<double>(m.z[p3]) - m.z[p2]};
      const double v[3] = {static_cast<double>(m.x[p2]) - m.x[p1], static_cast<double>(m.y[p2]) - m.y[p1],
                           static_cast<double>(m.z[p2]) - m.z[p1]};
      d[0] = u[1] * v[2] - u[2] * v[1];
      d[1] = u[2] * v[0] - u[0] * v[2];
      d[2] = u[0] * v[1] - u[1] * v[0];
    }
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Sizes are above 0 after the input stage; a zero vector stays zero.
    const double scale = length > 0.0 ? 1.0 / length : 0.0;
    m.dir_x[i] = static_cast<float>(d[0] * scale);
    m.dir_y[i] = static_cast<float>(d[1] * scale);
    m.dir_z[i] = static_cast<float>(d[2] * scale);
  }
}

void vOrientMouldNormals() {
  CoolModel& m = gCool;
  double cx = 0.0, cy = 0.0, cz = 0.0;
  int count = 0;
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    if (m.kind[i] != kMouldTriangle) continue;
    for (int n : {m.node1[i], m.node2[i], m.node3[i]}) {
      cx += m.x[static_cast<size_t>(n)];
      cy += m.y[static_cast<size_t>(n)];
      cz += m.z[static_cast<size_t>(n)];
    }
    ++count;
  }
  if (count == 0) return;
  cx /= 3.0 * count;
  cy /= 3.0 * count;
  cz /= 3.0 * count;
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    if (m.kind[i] != kMouldTriangle) continue;
    double g[3] = {0.0, 0.0, 0.0};
    for (int n : {m.node1[i], m.node2[i], m.node3[i]}) {
      g[0] += m.x[static_cast<size_t>(n)] / 3.0;
      g[1] += m.y[static_cast<size_t>(n)] / 3.0;
      g[2] += m.z[static_cast<size_t>(n)] / 3.0;
    }
    const double outward = (g[0] - cx) * m.dir_x[i] + (g[1] - cy) * m.dir_y[i] + (g[2] - cz) * m.dir_z[i];
    if (outward <= 0.0) {
      std::swap(m.node2[i], m.node3[i]);
      m.dir_x[i] = -m.dir_x[i];
      m.dir_y[i] = -m.dir_y[i];
      m.dir_z[i] = -m.dir_z[i];
    }
  }
}
