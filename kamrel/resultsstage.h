// Results stage of the warpage program (resultsstage.cpp).
#pragma once

void vWarpPostprocess();   // sink depth per bottom-layer node
void vWriteWarpResults();  // the sink depth, the warpage results file and the report summary
