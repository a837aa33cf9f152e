// Stress and temperature inputs of the warpage model (exchanged.cpp): the element renumbering and
// the residual stress, post-filling part temperature and part temperature profile files.
#pragma once

void vReadStressAndTemperatures();
