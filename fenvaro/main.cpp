// Fenvaro: filling and packing of the cavity.
#include "frame.h"

int main(int argc, char** argv) { return wmain(argc, argv); }
