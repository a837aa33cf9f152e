// The geometric cores of the model checks, over plain coordinates, so that tests and benchmarks
// can call them on their own.
#pragma once

#include <utility>
#include <vector>

// True when the segment q1-q2 crosses the triangle a-b-c: the segment meets the triangle's plane
// (not parallel to it) at a point whose three sub-triangles, by Heron's formula, add up to the
// triangle's area within 1e-6 cm^2.
bool bSegmentCrossesTriangle(const double a[3], const double b[3], const double c[3], const double q1[3],
                             const double q2[3]);

struct CrossingTriangle {
  int number = 0;         // reported as the first of a pair
  double p[3][3] = {};
};
struct CrossingSegment {
  int number = 0;         // reported as the second of a pair
  double q1[3] = {}, q2[3] = {};
};

// Every (triangle number, segment number) pair for which bSegmentCrossesTriangle holds, ordered
// by triangle and then segment, found through a grid of the triangles' boxes.
std::vector<std::pair<int, int>> FindSegmentTriangleCrossings(const std::vector<CrossingTriangle>& triangles,
                                                              const std::vector<CrossingSegment>& segments);
