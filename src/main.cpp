#include "run.h"

// entry_point: the command line is not read.
int main() { albumeer::run(); }
