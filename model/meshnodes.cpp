// Node and element helpers over plain element arrays (meshnodes.h).
#include "model/meshnodes.h"

void vElementNodeWeightsOf(int node, int n1, int n2, int n3, const FlowWeights& w, ElementNodeWeights& out) {
  out = ElementNodeWeights{};
  const int target = std::abs(node);
  if (n3 == 0) {
    int position = 0;
    if (std::abs(n1) == target) position = 1;
    if (std::abs(n2) == target) position = 2;   // both positions: the second wins
    if (position == 0) return;
    out = {1, w.w11, -w.w11, 0.0, position == 1 ? 2 : 1, 3};
    return;
  }
  if (std::abs(n1) == target) out = {1, w.w11, w.w12, w.w13, 2, 3};
  else if (std::abs(n2) == target) out = {1, w.w22, w.w23, w.w12, 3, 1};
  else if (std::abs(n3) == target) out = {1, w.w33, w.w13, w.w23, 1, 2};
}
