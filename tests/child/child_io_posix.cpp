#include "tests/child/child_io.h"
void SetBinaryStandardStreams() {}
