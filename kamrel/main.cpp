// Kamrel: warpage of the moulded part.
#include "kamrel/frame.h"

int main(int argc, char** argv) { return wmain(argc, argv); }
