// The wedge element kernels: rule, shape functions, Jacobian, oriented material, stiffness and
// load with the assumed transverse shear and the decoupled thickness normal stress (element.h
// says why), and the rotation of framed nodes. Everything works in fixed buffers; the kernels
// touch no global state beyond the rule, so elements may be formed in parallel.
#include "kamrel/element.h"

#include <cmath>

#include "model/elementshape.h"

WedgeRule gWedgeRule;

namespace {

// Index pairs of the strain vector's components 1..6 (11, 22, 33, 12, 13, 23), 0-based axes.
constexpr int kPairA[7] = {0, 0, 1, 2, 0, 0, 1};
constexpr int kPairB[7] = {0, 0, 1, 2, 1, 2, 2};

Vector3 unit(const Vector3& a) {
  const double len = dLength(a);
  if (len <= 0.0) return {0.0, 0.0, 0.0};
  return {a[0] / len, a[1] / len, a[2] / len};
}

// Covariant strain rows of the natural strains (xi xi, eta eta, zeta zeta, xi eta, xi zeta,
// eta zeta) at a point: row[c][3(k-1) + a] for node k, axis a (0-based columns 0..17).
using Rows = std::array<std::array<double, 18>, 7>;

void vCovariantRows(const WedgeShape& s, const Mat3& jac, Rows& rows) {
  for (int c = 1; c <= 6; ++c) {
    const int r = kPairA[c], q = kPairB[c];
    for (int k = 1; k <= 6; ++k) {
      for (int a = 0; a < 3; ++a) {
        // e_rq = (g_r . u_,q + g_q . u_,r) / 2, engineering shear twice that.
        double v = s.dNr[k][q + 1] * jac[r][a];
        if (r != q) v += s.dNr[k][r + 1] * jac[q][a];
        rows[c][3 * (k - 1) + a] = v;
      }
    }
  }
}

}  // namespace

void vSetWedgeQuadrature() {
  const double s = std::sqrt(15.0);
  const double a1 = (6.0 + s) / 21.0, a2 = (6.0 - s) / 21.0;
  const double w1 = (155.0 + s) / 2400.0, w2 = (155.0 - s) / 2400.0;
  WedgeRule& q = gWedgeRule;
  q.dXi = {0.0, 1.0 / 3.0, a1, 1.0 - 2.0 * a1, a1, a2, 1.0 - 2.0 * a2, a2};
  q.dEta = {0.0, 1.0 / 3.0, a1, a1, 1.0 - 2.0 * a1, a2, a2, 1.0 - 2.0 * a2};
  q.dW = {0.0, 0.1125, w1, w1, w1, w2, w2, w2};
  const double g = std::sqrt(0.6);
  q.dZeta = {0.0, -g, 0.0, g};
  q.dV = {0.0, 5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
}

void vWedgeShapeFunctions(double dXi, double dEta, double dZeta, WedgeShape& shape) {
  const double tri[4] = {0.0, 1.0 - dXi - dEta, dXi, dEta};
  const double dTriXi[4] = {0.0, -1.0, 1.0, 0.0};
  const double dTriEta[4] = {0.0, -1.0, 0.0, 1.0};
  for (int k = 1; k <= 3; ++k) {
    for (int layer = 0; layer < 2; ++layer) {
      const double side = layer == 0 ? -1.0 : 1.0;   // bottom nodes 1-3, top nodes 4-6
      const double h = 0.5 * (1.0 + side * dZeta);
      const int node = k + 3 * layer;
      shape.dN[node] = tri[k] * h;
      shape.dNr[node][1] = dTriXi[k] * h;
      shape.dNr[node][2] = dTriEta[k] * h;
      shape.dNr[node][3] = tri[k] * 0.5 * side;
    }
  }
}

double dWedgeJacobian(const WedgeNodes& x, const WedgeShape& shape, Mat3& jac) {
  for (int r = 0; r < 3; ++r) {
    for (int a = 0; a < 3; ++a) {
      double v = 0.0;
      for (int k = 1; k <= 6; ++k) v += shape.dNr[k][r + 1] * x[k][a];
      jac[r][a] = v;
    }
  }
  return dDot(jac[0], Cross(jac[1], jac[2]));
}

void vInvertJacobian(const Mat3& j, double dDet, Mat3& inv) {
  inv[0][0] = (j[1][1] * j[2][2] - j[1][2] * j[2][1]) / dDet;
  inv[0][1] = (j[0][2] * j[2][1] - j[0][1] * j[2][2]) / dDet;
  inv[0][2] = (j[0][1] * j[1][2] - j[0][2] * j[1][1]) / dDet;
  inv[1][0] = (j[1][2] * j[2][0] - j[1][0] * j[2][2]) / dDet;
  inv[1][1] = (j[0][0] * j[2][2] - j[0][2] * j[2][0]) / dDet;
  inv[1][2] = (j[0][2] * j[1][0] - j[0][0] * j[1][2]) / dDet;
  inv[2][0] = (j[1][0] * j[2][1] - j[1][1] * j[2][0]) / dDet;
  inv[2][1] = (j[0][1] * j[2][0] - j[0][0] * j[2][1]) / dDet;
  inv[2][2] = (j[0][0] * j[1][1] - j[0][1] * j[1][0]) / dDet;
}

void vWedgeDerivatives(const WedgeShape& shape, const Mat3& inv, std::array<Vector3, 7>& dNdx) {
  for (int k = 1; k <= 6; ++k) {
    for (int a = 0; a < 3; ++a) {
      dNdx[k][a] = inv[a][0] * shape.dNr[k][1] + inv[a][1] * shape.dNr[k][2] +
                   inv[a][2] * shape.dNr[k][3];
    }
  }
}

double dWedgeVolume(const WedgeNodes& x) {
  double volume = 0.0;
  WedgeShape shape;
  Mat3 jac;
  for (int i = 1; i <= kTrianglePoints; ++i) {
    for (int j = 1; j <= kThicknessPoints; ++j) {
      vWedgeShapeFunctions(gWedgeRule.dXi[i], gWedgeRule.dEta[i], gWedgeRule.dZeta[j], shape);
      volume += dWedgeJacobian(x, shape, jac) * gWedgeRule.dW[i] * gWedgeRule.dV[j];
    }
  }
  return volume;
}

void vStrainTransform(const Mat3& a, Matrix6& p) {
  for (int r = 1; r <= 6; ++r) {
    const int i = kPairA[r], j = kPairB[r];
    const double rowFactor = i == j ? 1.0 : 2.0;   // engineering shear of the result
    for (int c = 1; c <= 6; ++c) {
      const int m = kPairA[c], n = kPairB[c];
      p[r][c] = rowFactor * 0.5 * (a[i][m] * a[j][n] + a[i][n] * a[j][m]);
    }
  }
}

void vOrientedMaterial(const Matrix6& m, double dAlpha11, double dAlpha22, double dShare,
                       const Mat3& frame, Matrix6& d, Vec6& alpha) {
  // Orientation average for a11 = a, a22 = 1 - a, a33 = 0 (quadratic closure).
  const double a = dShare, b = 1.0 - dShare;
  const double b1 = m[1][1] + m[2][2] - 2.0 * m[1][2] - 4.0 * m[4][4];
  const double b2 = m[1][2] - m[2][3];
  const double b3 = m[4][4] + 0.5 * (m[2][3] - m[2][2]);
  const double b4 = m[2][3];
  const double b5 = 0.5 * (m[2][2] - m[2][3]);
  Matrix6 local{};
  local[1][1] = b1 * a * a + 2.0 * b2 * a + 4.0 * b3 * a + b4 + 2.0 * b5;
  local[2][2] = b1 * b * b + 2.0 * b2 * b + 4.0 * b3 * b + b4 + 2.0 * b5;
  local[3][3] = b4 + 2.0 * b5;
  local[1][2] = local[2][1] = b1 * a * b + b2 + b4;
  local[1][3] = local[3][1] = b2 * a + b4;
  local[2][3] = local[3][2] = b2 * b + b4;
  local[4][4] = b3 + b5;
  local[5][5] = b3 * a + b5;
  local[6][6] = b3 * b + b5;
  Vec6 alphaLocal{};
  alphaLocal[1] = dAlpha22 + (dAlpha11 - dAlpha22) * a;
  alphaLocal[2] = dAlpha22 + (dAlpha11 - dAlpha22) * b;
  alphaLocal[3] = dAlpha22;

  // D = T^T D_l T with T the strain transformation global -> frame; alpha back to global axes.
  Matrix6 t;
  vStrainTransform(frame, t);
  for (int r = 1; r <= 6; ++r) {
    for (int c = 1; c <= 6; ++c) {
      double v = 0.0;
      for (int p = 1; p <= 6; ++p) {
        for (int q = 1; q <= 6; ++q) v += t[p][r] * local[p][q] * t[q][c];
      }
      d[r][c] = v;
    }
  }
  Mat3 back{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) back[i][j] = frame[j][i];
  Matrix6 tb;
  vStrainTransform(back, tb);
  alpha = Vec6{};
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 3; ++c) alpha[r] += tb[r][c] * alphaLocal[c];
}

void vWedgeElement(const WedgeNodes& x, const WedgeLoadCase& load, double dDetFallback,
                   WedgeElement& out) {
  for (auto& row : out.k) row.fill(0.0);
  out.f.fill(0.0);
  out.fThermal.fill(0.0);
  out.fResidual.fill(0.0);
  out.nBadPoints = 0;

  // Element frame: t1 along the mid-surface edge 1-2, n the triangle's normal.
  Vector3 mid[4];
  for (int k = 1; k <= 3; ++k)
    for (int a = 0; a < 3; ++a) mid[k][a] = 0.5 * (x[k][a] + x[k + 3][a]);
  const Vector3 e12 = {mid[2][0] - mid[1][0], mid[2][1] - mid[1][1], mid[2][2] - mid[1][2]};
  const Vector3 e13 = {mid[3][0] - mid[1][0], mid[3][1] - mid[1][1], mid[3][2] - mid[1][2]};
  const Vector3 n = unit(Cross(e12, e13));
  const Vector3 t1 = unit(e12);
  const Vector3 t2 = Cross(n, t1);
  const Mat3 frame = {t1, t2, n};
  Mat3 frameT{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) frameT[i][j] = frame[j][i];

  // The law in the element frame: D_e = P^T D P with P the strain transformation frame -> global.
  Matrix6 back, toFrame;
  vStrainTransform(frameT, back);
  vStrainTransform(frame, toFrame);
  Matrix6 de{};
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c) {
      double v = 0.0;
      for (int p = 1; p <= 6; ++p)
        for (int q = 1; q <= 6; ++q) v += back[p][r] * load.d[p][q] * back[q][c];
      de[r][c] = v;
    }
  Matrix6 compliance = de;
  vInvertMatrix6(compliance);

  // Initial strains in the frame: thermal per kelvin, and -C S of the residual stress.
  Vec6 alphaFrame{}, residualStrain{};
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c) alphaFrame[r] += toFrame[r][c] * load.alpha[c];
  Vec6 stressFrame{};
  for (int r = 1; r <= 6; ++r) {
    const int i = kPairA[r], j = kPairB[r];
    double v = 0.0;
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) v += frame[i][p] * load.stress[p][q] * frame[j][q];
    stressFrame[r] = v;
  }
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c) residualStrain[r] -= compliance[r][c] * stressFrame[c];

  // Decoupled thickness normal stress: the other five condensed for sigma_33 = 0.
  Matrix6 dm{};
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c) {
      if (r == 3 || c == 3) continue;
      dm[r][c] = de[r][c] - de[r][3] * de[3][c] / de[3][3];
    }
  dm[3][3] = de[3][3];
  Vec6 thermalStress{}, residualStress{};   // D_m e0 per kelvin and for the residual stress
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c) {
      thermalStress[r] += dm[r][c] * alphaFrame[c];
      residualStress[r] += dm[r][c] * residualStrain[c];
    }

  const WedgeRule& rule = gWedgeRule;
  WedgeShape shape;
  Mat3 jac, inv;
  Rows rows{}, tie1{}, tie2{}, tie3{};
  Matrix6 toLocal;
  std::array<std::array<double, 18>, 7> b{}, db{};
  for (int j = 1; j <= kThicknessPoints; ++j) {
    const double zeta = rule.dZeta[j];
    // Tied transverse shear strains at the edge midpoints of this thickness level.
    vWedgeShapeFunctions(0.5, 0.0, zeta, shape);
    dWedgeJacobian(x, shape, jac);
    vCovariantRows(shape, jac, tie1);
    vWedgeShapeFunctions(0.0, 0.5, zeta, shape);
    dWedgeJacobian(x, shape, jac);
    vCovariantRows(shape, jac, tie2);
    vWedgeShapeFunctions(0.5, 0.5, zeta, shape);
    dWedgeJacobian(x, shape, jac);
    vCovariantRows(shape, jac, tie3);

    for (int i = 1; i <= kTrianglePoints; ++i) {
      const double xi = rule.dXi[i], eta = rule.dEta[i];
      vWedgeShapeFunctions(xi, eta, zeta, shape);
      double det = dWedgeJacobian(x, shape, jac);
      if (det <= 0.0) {
        ++out.nBadPoints;
        out.dBadDet[out.nBadPoints] = det;
        if (dDetFallback > 0.0) det = dDetFallback;
      }
      if (det == 0.0) continue;   // nothing to integrate; the caller stops on the message
      vInvertJacobian(jac, det, inv);
      const double w = det * rule.dW[i] * rule.dV[j];

      // Natural strains with the tied shear: e_xz = e1_xz + c eta, e_yz = e2_yz - c xi.
      vCovariantRows(shape, jac, rows);
      for (int col = 0; col < 18; ++col) {
        const double c = (tie2[6][col] - tie1[5][col]) - (tie3[6][col] - tie3[5][col]);
        rows[5][col] = tie1[5][col] + c * eta;
        rows[6][col] = tie2[6][col] - c * xi;
      }

      // Natural -> element frame: e_local = A e_nat A^T with A = frame J^-1.
      Mat3 a{};
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q)
          a[p][q] = frame[p][0] * inv[0][q] + frame[p][1] * inv[1][q] + frame[p][2] * inv[2][q];
      vStrainTransform(a, toLocal);
      for (int r = 1; r <= 6; ++r)
        for (int col = 0; col < 18; ++col) {
          double v = 0.0;
          for (int c = 1; c <= 6; ++c) v += toLocal[r][c] * rows[c][col];
          b[r][col] = v;
        }
      for (int r = 1; r <= 6; ++r)
        for (int col = 0; col < 18; ++col) {
          double v = 0.0;
          for (int c = 1; c <= 6; ++c) v += dm[r][c] * b[c][col];
          db[r][col] = v * w;
        }

      // Initial stress at this point: thermal (cooling only) and residual.
      double thermal0[7], residual0[7];
      double dT = load.dTref;
      for (int k = 1; k <= 6; ++k) dT -= shape.dN[k] * load.dT[k];
      if (dT > 0.0) dT = 0.0;
      for (int r = 1; r <= 6; ++r) {
        thermal0[r] = thermalStress[r] * dT * w;
        residual0[r] = residualStress[r] * w;
      }

      for (int p = 0; p < 18; ++p) {
        double ft = 0.0, fr = 0.0;
        for (int r = 1; r <= 6; ++r) {
          ft += b[r][p] * thermal0[r];
          fr += b[r][p] * residual0[r];
        }
        out.fThermal[p + 1] += ft;
        out.fResidual[p + 1] += fr;
        for (int q = p; q < 18; ++q) {
          double v = 0.0;
          for (int r = 1; r <= 6; ++r) v += b[r][p] * db[r][q];
          out.k[p + 1][q + 1] += v;
        }
      }
    }
  }
  for (int p = 1; p <= 18; ++p) {
    for (int q = p + 1; q <= 18; ++q) out.k[q][p] = out.k[p][q];
    out.f[p] = out.fResidual[p] + (load.bThermal ? out.fThermal[p] : 0.0);
  }
}

void vRotateFramedNodes(const std::array<const Mat3*, 7>& frames, WedgeElement& out) {
  for (int node = 1; node <= 6; ++node) {
    const Mat3* q = frames[node];
    if (q == nullptr) continue;
    const int base = 3 * (node - 1);
    // Columns: K := K Q on this node's three columns, then rows: K := Q^T K.
    for (int r = 1; r <= 18; ++r) {
      double v[3];
      for (int c = 0; c < 3; ++c)
        v[c] = out.k[r][base + 1] * (*q)[0][c] + out.k[r][base + 2] * (*q)[1][c] +
               out.k[r][base + 3] * (*q)[2][c];
      for (int c = 0; c < 3; ++c) out.k[r][base + 1 + c] = v[c];
    }
    for (int c = 1; c <= 18; ++c) {
      double v[3];
      for (int r = 0; r < 3; ++r)
        v[r] = (*q)[0][r] * out.k[base + 1][c] + (*q)[1][r] * out.k[base + 2][c] +
               (*q)[2][r] * out.k[base + 3][c];
      for (int r = 0; r < 3; ++r) out.k[base + 1 + r][c] = v[r];
    }
    for (std::array<double, 19>* f : {&out.f, &out.fThermal, &out.fResidual}) {
      double v[3];
      for (int r = 0; r < 3; ++r)
        v[r] = (*q)[0][r] * (*f)[base + 1] + (*q)[1][r] * (*f)[base + 2] +
               (*q)[2][r] * (*f)[base + 3];
      for (int r = 0; r < 3; ++r) (*f)[base + 1 + r] = v[r];
    }
  }
}
