// Boundary-element kernel integrals: for one row (a collocation point with its direction, or a
// line element averaged over its own quadrature points) and one source element, the integrals
// over the source of the Laplace kernel g = 1/(4 pi |x - y|) and its derivatives:
//   G = int g;  H = int dg/dn_y (source normal, or the inward wall normal of a line source);
//   K = -int n_x . grad_x g (row direction n_x);  W = int n_x . grad_x dg/dn_y.
// Triangle sources, per point y_k of the triangle rule with r = y_k - x, R = |r|:
//   G += w/R, H -= (r.n_j) w/R^3, K -= (r.n_i) w/R^3, W += (n_i.n_j) w/R^3 - 3 (r.n_i)(r.n_j) w/R^5,
// then times the area and 1/(4 pi). Part rows hold R at least 0.7 sqrt(A) (a near source triangle
// must not swamp the thin part's row); the other rows take the true distance. Where that floor
// holds a rule point, W takes its exact edge form instead: the floored W of the neighbours left
// the hypersingular rows of a flat part more than twice too negative, more so the finer the mesh,
// and the faces of a part between unequal moulds too close together. A triangle seen
// from its own centroid has the closed forms of its edges: G = sum h_e [asinh(s/h_e)] over the
// edge, H = K = 0, W = -(finite part) sum h_e int ds/(h_e^2 + s^2)^(3/2).
// Line sources integrate the ring kernel along the axis with the line rule (times L/2); the
// ring values carry the 1/(4 pi); the caller multiplies by the radius. A row point on the source
// axis (within 1e-7 cm) takes the exact axial integrals instead.
//
// One core per source kind; the row kind only chooses the floor, the values wanted and whether
// the row is averaged over a line. Every routine sets only the values it returns.
#pragma once

#include <vector>

#include "cool/quadrature.h"

struct KernelValues {
  double G = 0.0, H = 0.0, K = 0.0, W = 0.0;
};

// The values a call computes.
constexpr unsigned kWantG = 1, kWantH = 2, kWantK = 4, kWantW = 8;

struct TriangleSource {
  Vector3 p1{}, p2{}, p3{};
  Vector3 normal{};     // unit
  double area = 0.0;    // cm^2 (the stored single-precision area)
};

struct LineSource {
  Vector3 p1{}, p2{};
  Vector3 axis{};       // unit (p2 - p1)/length
  double length = 0.0;
  double radius = 0.0;
};

// A line row: the collocation points are its line quadrature points.
struct LineRow {
  Vector3 p1{}, p2{};
  double length = 0.0;
};

constexpr double kPartRowFloor = 0.7;        // times sqrt(area)
constexpr double kOnAxisDistance = 1e-7;     // cm

// Cores. The triangle core is for a point that is not the source's own centroid.
void vTriangleSourceKernel(const Vector3& x, const Vector3& n_row, const TriangleSource& s, bool floor,
                           unsigned want, KernelValues& v);
void vLineSourceKernel(const Vector3& x, const Vector3& n_row, const LineSource& s, unsigned want,
                       KernelValues& v);

// Self terms of a flat triangle seen from its centroid, before the factor 1/(4 pi).
double dTriangleSelfSingleLayer(const TriangleSource& s);
double dTriangleSelfHypersingular(const TriangleSource& s);

// Exact W of a flat triangle source for any point off its edges (times 1/(4 pi) included).
double dTriangleHypersingular(const Vector3& x, const Vector3& n_row, const TriangleSource& s);

// Exact G and H of a line source for a point on its axis (per unit radius, as the ring values).
void vLineKernelOnAxis(const Vector3& x, const LineSource& s, KernelValues& v);

// The row kinds. `self`: the row element is the source (its centroid is x).
void vTriangleKernelPartRow(const Vector3& x, const Vector3& n_row, const TriangleSource& s, bool self,
                            KernelValues& v);   // G, H, K, W
void vTriangleKernelPartRowGK(const Vector3& x, const Vector3& n_row, const TriangleSource& s, bool self,
                              KernelValues& v);
void vTriangleKernelMouldRow(const Vector3& x, const TriangleSource& s, bool self, KernelValues& v);  // G, H
void vTriangleKernelMouldRowG(const Vector3& x, const TriangleSource& s, bool self, KernelValues& v);
void vTriangleKernelLineRow(const LineRow& row, const TriangleSource& s, KernelValues& v);   // G, H
void vTriangleKernelLineRowG(const LineRow& row, const TriangleSource& s, KernelValues& v);
void vLineKernelPartRow(const Vector3& x, const Vector3& n_row, const LineSource& s, KernelValues& v);
void vLineKernelPartRowGK(const Vector3& x, const Vector3& n_row, const LineSource& s, KernelValues& v);
void vLineKernelMouldRow(const Vector3& x, const LineSource& s, KernelValues& v);   // G, H
void vLineKernelMouldRowG(const Vector3& x, const LineSource& s, KernelValues& v);
void vLineKernelLineRow(const LineRow& row, const LineSource& s, KernelValues& v);  // G, H
void vLineKernelLineRowG(const LineRow& row, const LineSource& s, KernelValues& v);

// Triangle sources in packs of kTriangleLanes, their rule points stored lane by lane, so that a row
// point meets a whole pack at once (the lanes go through the vector unit together). Each lane adds
// its terms in the order and with the operations of vTriangleSourceKernel: a pack gives every
// source the values of the single-source core to the bit.
constexpr int kTriangleLanes = 8;

struct TrianglePack {
  int packs = 0;
  int points = 0;               // rule points per triangle
  std::vector<int> source;      // per lane (pack * lanes + lane): the source's index; 0: an empty lane
  std::vector<double> point;    // per pack, rule point (from 0) and coordinate: the lanes' values
  std::vector<double> normal;   // per pack and coordinate: the lanes' unit normals
  std::vector<double> scale;    // per lane: area / (4 pi)
  std::vector<double> floor;    // per lane: the part rows' least distance, kPartRowFloor sqrt(area)
};

// Packs sources[j] for the indices j of `which`, in that order, with the current triangle rule.
void vPackTriangles(const std::vector<TriangleSource>& sources, const std::vector<int>& which, TrianglePack& pack);

// vTriangleSourceKernel for every source of the pack seen from x: values[j] gets the wanted values
// of source j (G and H always). A source whose rule holds x itself (the row's own
// triangle) gets values that are not to be used: its row takes the self terms.
void vTrianglePackKernels(const Vector3& x, const Vector3& n_row, const TrianglePack& pack,
                          const std::vector<TriangleSource>& sources, bool floor, unsigned want,
                          std::vector<KernelValues>& values);
