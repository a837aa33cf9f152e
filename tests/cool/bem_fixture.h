// Boundary-element models built in memory for the cooling tests: element lists of mould
// triangles, channel lines and part triangles with their geometry set as the preparation sets it.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "cool/integration.h"

namespace bemtest {

inline double dDot(const Vector3& u, const Vector3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// A triangle element, its normal turned to agree with `outward` where given.
inline BemElement sTriangleElement(int kind, Vector3 p1, Vector3 p2, Vector3 p3, const Vector3& outward) {
  BemElement e;
  e.kind = kind;
  auto normal = [&]() {
    const Vector3 u{p3[0] - p2[0], p3[1] - p2[1], p3[2] - p2[2]}, v{p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    return Vector3{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  };
  Vector3 n = normal();
  if (dDot(n, outward) < 0.0) {
    std::swap(p2, p3);
    n = normal();
  }
  const double l = std::sqrt(dDot(n, n));
  e.p1 = p1, e.p2 = p2, e.p3 = p3;
  e.dir = {n[0] / l, n[1] / l, n[2] / l};
  e.size = static_cast<float>(0.5 * l);
  return e;
}

inline BemElement sLineElement(const Vector3& p1, const Vector3& p2, double radius, double temperature, double h) {
  BemElement e;
  e.kind = 20;
  e.p1 = p1, e.p2 = p2;
  const Vector3 d{p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  const double l = std::sqrt(dDot(d, d));
  e.dir = {d[0] / l, d[1] / l, d[2] / l};
  e.size = static_cast<float>(l);
  e.radius = radius;
  e.temperature = temperature;
  e.h1 = h;
  return e;
}

// The outer surface of a box [lo, hi] split into n x n squares per face, two triangles each,
// normals pointing out of the box.
inline void vAddBox(std::vector<BemElement>& list, const Vector3& lo, const Vector3& hi, int n) {
  const Vector3 centre{0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
  for (int axis = 0; axis < 3; ++axis) {
    const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
    for (int side = 0; side < 2; ++side) {
      const double fixed = side == 0 ? lo[axis] : hi[axis];
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          auto corner = [&](int di, int dj) {
            Vector3 p;
            p[axis] = fixed;
            p[a1] = lo[a1] + (hi[a1] - lo[a1]) * (i + di) / n;
            p[a2] = lo[a2] + (hi[a2] - lo[a2]) * (j + dj) / n;
            return p;
          };
          Vector3 out{0, 0, 0};
          out[axis] = fixed - centre[axis];
          list.push_back(sTriangleElement(0, corner(0, 0), corner(1, 0), corner(1, 1), out));
          list.push_back(sTriangleElement(0, corner(0, 0), corner(1, 1), corner(0, 1), out));
        }
      }
    }
  }
}

// The constants of a model built in memory, its unknowns numbered; solved on 8 threads.
inline void vFinishModel(BemModel& m, double k_m, double ambient, double coolant) {
  m.mould_conductivity = k_m;
  m.ambient = ambient;
  m.coolant = coolant;
  m.threads = 8;
  vNumberBemUnknowns(m);
}

// A 20 x 20 x 0.2 cm plate of part triangles (`plate` x `plate` squares, normals along +z, melt
// temperature and h on both faces) in a mould block reaching 2 cm beyond its edges, `over` cm above
// and `under` cm below its faces, the block's faces in `block` x `block` squares.
inline BemModel sPlateInBlock(int plate, int block, double over, double under, double k_m, double h, double melt,
                              double ambient) {
  BemModel m;
  m.element.resize(1);
  for (int i = 0; i < plate; ++i) {
    for (int j = 0; j < plate; ++j) {
      const double x0 = -10 + 20.0 * i / plate, x1 = -10 + 20.0 * (i + 1) / plate;
      const double y0 = -10 + 20.0 * j / plate, y1 = -10 + 20.0 * (j + 1) / plate;
      for (BemElement e : {sTriangleElement(1, {x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {0, 0, 1}),
                           sTriangleElement(1, {x0, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {0, 0, 1})}) {
        e.temperature = melt;
        e.h1 = e.h2 = h;
        m.element.push_back(e);
      }
    }
  }
  vAddBox(m.element, {-12, -12, -0.1 - under}, {12, 12, 0.1 + over}, block);
  vFinishModel(m, k_m, ambient, ambient);
  return m;
}

}  // namespace bemtest
