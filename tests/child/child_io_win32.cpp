#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "tests/child/child_io.h"

void SetBinaryStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}
