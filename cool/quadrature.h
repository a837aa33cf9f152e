// The quadrature rules of the boundary-element integration: Gauss-Legendre points on [-1, 1] for
// line elements (4 or 6 points, exact to degree 7 or 11) and symmetric area-coordinate rules for
// triangles (4 points, degree 3, or 13 points, degree 7; weights sum to 1). The compute data
// choose the counts once, before the check stage; part and mould triangles share the one rule.
#pragma once

#include <array>

#include "model/vector3.h"

constexpr int kMaxLinePoints = 6;
constexpr int kMaxTrianglePoints = 13;

struct QuadratureRules {
  int line_points = 0;                          // 0: no rule (a count the table does not hold)
  std::array<double, kMaxLinePoints + 1> xi{};  // 1-based, increasing abscissae
  std::array<double, kMaxLinePoints + 1> line_weight{};
  int triangle_points = 0;
  std::array<std::array<double, 3>, kMaxTrianglePoints + 1> area{};   // (L1, L2, L3), 1-based
  std::array<double, kMaxTrianglePoints + 1> triangle_weight{};
};
extern QuadratureRules gQuadrature;

// True when the tables hold a rule of that many points.
bool bLineRuleExists(int points);
bool bTriangleRuleExists(int points);

// Fills the line rule with `line_points` points and the triangle rule with `triangle_points`;
// a count without a rule leaves that rule empty (no points).
void vSetQuadratureRules(int line_points, int triangle_points);

// The run's rules: the line rule from [Cool_ComputeData] entry 8, the triangle rule from entry 9.
void vSetQuadratureRules();

// Quadrature point k (from 1) of a line from p1 to p2: ((1 - xi) p1 + (1 + xi) p2) / 2.
Vector3 vLineGaussPoint(const Vector3& p1, const Vector3& p2, int k);
// Quadrature point k (from 1) of a triangle: L1 p1 + L2 p2 + L3 p3.
Vector3 vTriangleGaussPoint(const Vector3& p1, const Vector3& p2, const Vector3& p3, int k);
