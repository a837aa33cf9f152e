// The analysis stage of the cooling program: the outer iteration between the steady mould
// temperature and the transient cooling of the part.
#pragma once
