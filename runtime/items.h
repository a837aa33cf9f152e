// Item numbers (StrIndx) of everything the suite hands to the front end: the items of the results
// and XY data files, the coded summary lines of the reports and the design-advice codes. The front
// end looks up an item's label and unit by its number, so every number here is binding and unique
// across the four programs. This is the one table of them; writers name items only through it.
#pragma once

// ---- XY data files: the time axis is common to all of them --------------------------------------
constexpr int kItemTime = 11000;                 // time axis of every XY data file (s)

// Global XY data file (filling program), one value per time step. There is no 11006.
constexpr int kItemMaxPressure = 11001;          // maximum (inlet) pressure (MPa)
constexpr int kItemFlowRate = 11002;             // flow rate (cm3/s)
constexpr int kItemClampForceX = 11003;          // X direction clamping force (tonne)
constexpr int kItemClampForceY = 11004;          // Y direction clamping force (tonne)
constexpr int kItemClampForceZ = 11005;          // Z direction clamping force (tonne)
constexpr int kItemClampForceMachine = 11007;    // machine-direction clamping force (tonne)

// Nodal XY data file (filling program), one column per writing.
constexpr int kItemNodalPressure = 12001;        // nodal pressure against time (MPa)
constexpr int kItemNodalTemperature = 12002;     // nodal temperature against time (degC)

// Mould temperature history file (cooling program).
constexpr int kItemMouldTemperature = 13001;     // element mould temperature against time (degC)

// ---- Filling results file, [Flow_ResultsStr] and the blocks appended to it ----------------------
constexpr int kItemFillTime = 21001;             // fill time (s; -0.001 never reached)
constexpr int kItemPressure = 21002;             // pressure (MPa)
constexpr int kItemCentreTemperature = 21003;    // centre temperature (thermoset: layer 1) (degC)
constexpr int kItemMeanTemperature = 21004;      // mean temperature (degC)
constexpr int kItemBulkTemperature = 21005;      // bulk temperature (degC)
constexpr int kItemFrontTemperature = 21006;     // melt-front temperature (degC)
constexpr int kItemTemperatureGrowth = 21007;    // bulk temperature above the melt temperature (K)
constexpr int kItemShearStress = 21008;          // shear stress (MPa)
constexpr int kItemShearRate = 21009;            // shear rate (1/s)
constexpr int kItemVolumeShrinkage = 21010;      // volumetric shrinkage (%)
constexpr int kItemSkinFraction = 21011;         // first-material share (co-injection runs only)
constexpr int kItemConversion = 21012;           // degree of cure (%) (thermoset runs only)
constexpr int kItemFrozenFraction = 21016;       // frozen fraction
constexpr int kItemSwitchOverPressure = 21019;   // pressure at the switch-over (MPa)
constexpr int kItemGateNumber = 21023;           // element gate number (second velocity block)
constexpr int kItemPressureClass = 21024;        // element pressure class 0, 1 or 2
constexpr int kItemCoolingTime = 21025;          // perfect cooling time (s)
constexpr int kItemCoolingEndTemperature = 21026;  // cooling-end temperature (degC)
constexpr int kItemLinearShrinkage = 21027;      // linear shrinkage value
constexpr int kItemAirTraps = 21201;             // air-trap node list
constexpr int kItemFlowVelocity = 21301;         // element flow velocity vector
constexpr int kItemFibreV1 = 21401;              // fibre direction of layer L-1
constexpr int kItemFibreV2 = 21402;              // fibre direction of layer 1
constexpr int kItemFibreV3 = 21404;              // layer-averaged fibre direction

// ---- Packing results file, [Pack_ResultsStr] ----------------------------------------------------
constexpr int kItemEndCentreTemperature = 22003;    // central temperature at the end (degC)
constexpr int kItemEndMeanTemperature = 22004;      // mean temperature at the end (degC)
constexpr int kItemResidualStress = 22009;          // residual stress (MPa)
constexpr int kItemPackConversion = 22011;          // degree of cure (%) (thermoset runs only)
constexpr int kItemPackFrozenFraction = 22013;      // frozen fraction
constexpr int kItemHoldPressure = 22015;            // pressure at the end of holding (MPa)
constexpr int kItemHoldShearStress = 22016;         // shear stress at the end of holding (MPa)
constexpr int kItemHoldShearRate = 22017;           // shear rate at the end of holding (1/s)
constexpr int kItemPackVolumeShrinkage = 22018;     // volumetric shrinkage (%)
constexpr int kItemHoldCentreTemperature = 22022;   // central temperature at the end of holding
constexpr int kItemHoldMeanTemperature = 22023;     // mean temperature at the end of holding
constexpr int kItemHoldBulkTemperature = 22024;     // bulk temperature at the end of holding

// ---- Cooling results file, [Cool_ResultsStr] ----------------------------------------------------
constexpr int kItemCoolCoolingTime = 23001;         // cooling time (s)
constexpr int kItemCoolPartTemperature = 23002;     // part temperature (degC)
constexpr int kItemCoolWallTemperature = 23003;     // mean mould wall temperature (degC)
constexpr int kItemCoolWallDifference = 23004;      // wall temperature difference of the faces (K)
constexpr int kItemCoolHeatFlux = 23005;            // mean heat flux (J/(cm2 s))
constexpr int kItemCoolHeatFluxDifference = 23006;  // heat flux difference of the faces
constexpr int kItemCoolFaceTemperatures = 23007;    // wall temperature of face 1, face 2 (degC)
constexpr int kItemCoolFaceHeatFluxes = 23008;      // heat flux of face 1, face 2

// ---- Warpage results file: total, residual-stress and thermal parts (mm) ------------------------
constexpr int kItemWarpX = 24001;
constexpr int kItemWarpY = 24002;
constexpr int kItemWarpZ = 24003;
constexpr int kItemWarpSinkDepth = 24004;
constexpr int kItemWarpLength = 24005;
constexpr int kItemWarpResidualX = 24301;
constexpr int kItemWarpResidualY = 24302;
constexpr int kItemWarpResidualZ = 24303;
constexpr int kItemWarpResidualLength = 24305;
constexpr int kItemWarpThermalX = 24601;
constexpr int kItemWarpThermalY = 24602;
constexpr int kItemWarpThermalZ = 24603;
constexpr int kItemWarpThermalLength = 24605;

// ---- Coded summary lines of the reports ---------------------------------------------------------
// The filling summary also prints the clamping forces under 11003-11005 and 11007.
constexpr int kSummaryInjectionPressure = 25001;    // required injection pressure
constexpr int kSummaryMaxCentreTemperature = 25002;
constexpr int kSummaryMaxMeanTemperature = 25003;
constexpr int kSummaryMaxBulkTemperature = 25004;
constexpr int kSummaryMaxShearStress = 25006;
constexpr int kSummaryMaxShearRate = 25007;
constexpr int kSummaryMeanCoolingTime = 25008;      // averaged perfect cooling time
constexpr int kSummaryMaxResidualStress = 25011;
constexpr int kSummaryMaxConversion = 25012;        // thermoset runs

constexpr int kSummaryPartCoolingTime = 25101;      // cooling summary
constexpr int kSummaryPartTemperature = 25102;
constexpr int kSummaryCavityTemperature = 25103;
constexpr int kSummaryCavityDifference = 25104;
constexpr int kSummaryCavityHeatFlux = 25105;
constexpr int kSummaryChannelHeatFlux = 25106;
constexpr int kSummaryPartTemperatureRange = 25107;
constexpr int kSummaryCavityTemperatureRange = 25108;
constexpr int kSummaryCavityDifferenceRange = 25109;
constexpr int kSummaryCavityHeatFluxRange = 25110;
constexpr int kSummaryChannelHeatFluxRange = 25111;

constexpr int kSummaryWarpX = 25201;                // warpage summary
constexpr int kSummaryWarpY = 25202;
constexpr int kSummaryWarpZ = 25203;
constexpr int kSummaryWarpMaxLength = 25204;
constexpr int kSummarySinkRange = 25205;

// ---- Process value lines of the process file: string ids of the labelled values -----------------
constexpr int kProcessItemFirst = 31001;
constexpr int kProcessItemLast = 31046;
constexpr int kProcessTitleItem = 50001;

// ---- Design-advice codes of the summary and design-advice file ----------------------------------
constexpr int kAdviceInjectionPressure = 71001;     // always: the required pressure
constexpr int kAdvicePressureLow = 71002;           // below 0.66 of the machine pressure
constexpr int kAdvicePressureShare = 71003;         // 0.66 up to 0.9 of it: the share in %
constexpr int kAdvicePressureHigh = 71004;          // 0.9 of it or more
constexpr int kAdviceMachinePressureHigh = 71005;   // machine pressure above 140 MPa
constexpr int kAdviceGrowthSmall = 72001;           // temperature growth below 30 K
constexpr int kAdviceGrowthLarge = 72002;           // 30 K or more
constexpr int kAdviceFrontHot = 72003;              // front temperature above melt + 10 K
constexpr int kAdviceFrontCold = 72004;             // front temperature below melt - 10 K
constexpr int kAdviceFrontRange = 72005;            // either of the two
constexpr int kAdviceShearRate = 73001;             // shear-rate fraction above 0.3
constexpr int kAdviceShearStress = 74001;           // shear-stress fraction above 0.3
constexpr int kAdviceCooling = 75001;               // always
constexpr int kAdviceCoolingLong = 75002;           // cooling time above 60 s
constexpr int kAdviceShortShot = 75003;             // the single code of a short shot
