// Model systems for the linear-solver tests and the solver benchmark: 2-D P1 Poisson on a
// triangulated square and 3-D linear elasticity on a brick of trilinear hexahedra, as compressed
// sparse rows in the layout the solver layers take (arrays from position 0, numbers 1-based,
// columns ascending in each row). Header-only; the tests and the benchmarks include it alike.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace models {

struct SparseSystem {
  int n = 0;
  std::vector<int> ia{1};   // n + 1 row pointers, ia[0] = 1
  std::vector<int> ja;      // 1-based columns
  std::vector<double> a;
  int nnz() const { return static_cast<int>(ja.size()); }
};

// Adds v at (row, col) of a system whose structure is complete (1-based, linear search).
inline void vAddEntry(SparseSystem& s, int row, int col, double v) {
  for (int k = s.ia[row - 1] - 1; k < s.ia[row] - 1; ++k) {
    if (s.ja[k] == col) {
      s.a[k] += v;
      return;
    }
  }
}

// b := A x.
inline std::vector<double> multiply(const SparseSystem& s, const std::vector<double>& x) {
  std::vector<double> b(s.n, 0.0);
  for (int r = 1; r <= s.n; ++r) {
    for (int k = s.ia[r - 1] - 1; k < s.ia[r] - 1; ++k) b[r - 1] += s.a[k] * x[s.ja[k] - 1];
  }
  return b;
}

// The rows reordered so that each row's diagonal stands first (the rest keep their order).
inline SparseSystem diagonalFirst(SparseSystem s) {
  for (int r = 1; r <= s.n; ++r) {
    const int first = s.ia[r - 1] - 1, end = s.ia[r] - 1;
    for (int k = first; k < end; ++k) {
      if (s.ja[k] == r) {
        std::rotate(s.ja.begin() + first, s.ja.begin() + k, s.ja.begin() + k + 1);
        std::rotate(s.a.begin() + first, s.a.begin() + k, s.a.begin() + k + 1);
        break;
      }
    }
  }
  return s;
}

// Only the entries on and above the diagonal.
inline SparseSystem upperTriangle(const SparseSystem& s) {
  SparseSystem u;
  u.n = s.n;
  for (int r = 1; r <= s.n; ++r) {
    for (int k = s.ia[r - 1] - 1; k < s.ia[r] - 1; ++k) {
      if (s.ja[k] >= r) {
        u.ja.push_back(s.ja[k]);
        u.a.push_back(s.a[k]);
      }
    }
    u.ia.push_back(u.nnz() + 1);
  }
  return u;
}

// The system restricted to the equations with keep[r - 1] set (rows and columns), renumbered in
// order.
inline SparseSystem keepEquations(const SparseSystem& s, const std::vector<bool>& keep) {
  std::vector<int> number(s.n + 1, 0);
  int m = 0;
  for (int r = 1; r <= s.n; ++r) number[r] = keep[r - 1] ? ++m : 0;
  SparseSystem t;
  t.n = m;
  for (int r = 1; r <= s.n; ++r) {
    if (!keep[r - 1]) continue;
    for (int k = s.ia[r - 1] - 1; k < s.ia[r] - 1; ++k) {
      if (number[s.ja[k]] > 0) {
        t.ja.push_back(number[s.ja[k]]);
        t.a.push_back(s.a[k]);
      }
    }
    t.ia.push_back(t.nnz() + 1);
  }
  return t;
}

// -div(kappa grad u) on the unit square, nx x ny squares, each split into two triangles along
// the diagonal from its lower-left to its upper-right corner; P1 elements, u = 0 on the boundary,
// unknowns the interior nodes row by row ((nx - 1)(ny - 1) of them). kappa(i, j) gives the
// coefficient of square (i, j), 0 <= i < nx, 0 <= j < ny.
inline SparseSystem poisson2d(int nx, int ny, const std::function<double(int, int)>& kappa) {
  const int mx = nx - 1, my = ny - 1;
  auto unknown = [&](int i, int j) {   // node (i, j), 0..nx x 0..ny; 0 on the boundary
    return (i < 1 || i > mx || j < 1 || j > my) ? 0 : (j - 1) * mx + i;
  };
  SparseSystem s;
  s.n = mx * my;
  // The 7-point pattern of this triangulation, in ascending unknown order.
  const int di[7] = {-1, 0, -1, 0, 1, 0, 1}, dj[7] = {-1, -1, 0, 0, 0, 1, 1};
  for (int j = 1; j <= my; ++j) {
    for (int i = 1; i <= mx; ++i) {
      for (int q = 0; q < 7; ++q) {
        if (int c = unknown(i + di[q], j + dj[q]); c > 0) s.ja.push_back(c);
      }
      s.ia.push_back(s.nnz() + 1);
    }
  }
  s.a.assign(s.ja.size(), 0.0);
  const double hx = 1.0 / nx, hy = 1.0 / ny;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const double k = kappa(i, j);
      // Two triangles: (i,j) (i+1,j) (i+1,j+1) and (i,j) (i+1,j+1) (i,j+1).
      const std::array<std::array<int, 2>, 3> tri[2] = {
          {{{i, j}, {i + 1, j}, {i + 1, j + 1}}}, {{{i, j}, {i + 1, j + 1}, {i, j + 1}}}};
      for (const auto& t : tri) {
        double b[3], c[3];
        for (int p = 0; p < 3; ++p) {
          const auto& q1 = t[(p + 1) % 3];
          const auto& q2 = t[(p + 2) % 3];
          b[p] = (q1[1] - q2[1]) * hy;
          c[p] = (q2[0] - q1[0]) * hx;
        }
        const double area = 0.5 * hx * hy;
        for (int p = 0; p < 3; ++p) {
          const int r = unknown(t[p][0], t[p][1]);
          if (r == 0) continue;
          for (int q = 0; q < 3; ++q) {
            const int col = unknown(t[q][0], t[q][1]);
            if (col > 0) vAddEntry(s, r, col, k * (b[p] * b[q] + c[p] * c[q]) / (4.0 * area));
          }
        }
      }
    }
  }
  return s;
}

// Isotropic linear elasticity on a brick lx x ly x lz of nx x ny x nz trilinear hexahedra
// (2 x 2 x 2 Gauss points), clamped on the face x = 0. Three equations per free node, node by
// node (x, y, z), nodes in grid order (x fastest). Young's modulus E, Poisson's ratio nu.
inline SparseSystem elasticity3d(int nx, int ny, int nz, double lx, double ly, double lz,
                                 double E, double nu) {
  const double hx = lx / nx, hy = ly / ny, hz = lz / nz;
  // Element matrix (24 x 24, local nodes in the order of the corner signs below).
  const int sx[8] = {-1, 1, 1, -1, -1, 1, 1, -1}, sy[8] = {-1, -1, 1, 1, -1, -1, 1, 1},
            sz[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
  const double lam = E * nu / ((1 + nu) * (1 - 2 * nu)), mu = E / (2 * (1 + nu));
  std::array<std::array<double, 24>, 24> ke{};
  const double g = 1.0 / std::sqrt(3.0);
  for (int gp = 0; gp < 8; ++gp) {
    const double xi = sx[gp] * g, eta = sy[gp] * g, zeta = sz[gp] * g;
    double dN[8][3];
    for (int p = 0; p < 8; ++p) {
      dN[p][0] = 0.125 * sx[p] * (1 + sy[p] * eta) * (1 + sz[p] * zeta) * 2 / hx;
      dN[p][1] = 0.125 * sy[p] * (1 + sx[p] * xi) * (1 + sz[p] * zeta) * 2 / hy;
      dN[p][2] = 0.125 * sz[p] * (1 + sx[p] * xi) * (1 + sy[p] * eta) * 2 / hz;
    }
    const double w = hx * hy * hz / 8.0;
    for (int p = 0; p < 8; ++p) {
      for (int q = 0; q < 8; ++q) {
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 3; ++j) {
            // B_p^T D B_q for isotropic D.
            double v = mu * dN[p][j] * dN[q][i] + lam * dN[p][i] * dN[q][j];
            if (i == j) v += mu * (dN[p][0] * dN[q][0] + dN[p][1] * dN[q][1] + dN[p][2] * dN[q][2]);
            ke[3 * p + i][3 * q + j] += v * w;
          }
        }
      }
    }
  }
  const int px = nx + 1, py = ny + 1, pz = nz + 1;
  auto node = [&](int i, int j, int k) { return i + px * (j + py * k); };
  std::vector<int> first(px * py * pz, 0);   // first equation (1-based), 0 for a clamped node
  int n = 0;
  for (int k = 0; k < pz; ++k) {
    for (int j = 0; j < py; ++j) {
      for (int i = 0; i < px; ++i) {
        if (i > 0) {
          first[node(i, j, k)] = n + 1;
          n += 3;
        }
      }
    }
  }
  SparseSystem s;
  s.n = n;
  for (int k = 0; k < pz; ++k) {
    for (int j = 0; j < py; ++j) {
      for (int i = 1; i < px; ++i) {
        std::vector<int> cols;
        for (int dk = -1; dk <= 1; ++dk) {
          for (int dj = -1; dj <= 1; ++dj) {
            for (int d = -1; d <= 1; ++d) {
              const int a = i + d, b = j + dj, c = k + dk;
              if (a < 0 || a >= px || b < 0 || b >= py || c < 0 || c >= pz) continue;
              if (int f = first[node(a, b, c)]; f > 0) {
                for (int comp = 0; comp < 3; ++comp) cols.push_back(f + comp);
              }
            }
          }
        }
        for (int comp = 0; comp < 3; ++comp) {
          s.ja.insert(s.ja.end(), cols.begin(), cols.end());
          s.ia.push_back(s.nnz() + 1);
        }
      }
    }
  }
  s.a.assign(s.ja.size(), 0.0);
  for (int k = 0; k < nz; ++k) {
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        int eq[8];
        for (int p = 0; p < 8; ++p) {
          eq[p] = first[node(i + (sx[p] + 1) / 2, j + (sy[p] + 1) / 2, k + (sz[p] + 1) / 2)];
        }
        for (int p = 0; p < 8; ++p) {
          if (eq[p] == 0) continue;
          for (int ci = 0; ci < 3; ++ci) {
            const int row = eq[p] + ci;
            // Row entries of one node are contiguous and ascending: find the node's block once.
            const int start = s.ia[row - 1] - 1, end = s.ia[row] - 1;
            for (int q = 0; q < 8; ++q) {
              if (eq[q] == 0) continue;
              const int pos = static_cast<int>(
                  std::lower_bound(s.ja.begin() + start, s.ja.begin() + end, eq[q]) -
                  s.ja.begin());
              for (int cj = 0; cj < 3; ++cj) s.a[pos + cj] += ke[3 * p + ci][3 * q + cj];
            }
          }
        }
      }
    }
  }
  return s;
}

// A smooth test field of n values (manufactured solution).
inline std::vector<double> smoothField(int n) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = std::sin(0.37 * (i + 1)) + 0.5 * std::cos(0.011 * (i + 1));
  return x;
}

// max |u - exact| / max |exact|.
inline double maxRelativeError(const std::vector<double>& u, const std::vector<double>& exact) {
  double e = 0.0, m = 0.0;
  for (size_t i = 0; i < u.size(); ++i) {
    e = std::max(e, std::fabs(u[i] - exact[i]));
    m = std::max(m, std::fabs(exact[i]));
  }
  return e / m;
}

}  // namespace models
