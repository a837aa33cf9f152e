// Fenvaro: filling and packing of the cavity.
#include "fenvaro/frame.h"

int main(int argc, char** argv) { return wmain(argc, argv); }
