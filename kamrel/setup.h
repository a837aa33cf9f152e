// Model set-up of the warpage program (setup.cpp).
#pragma once

void vSetupWarpModel();
