// The setup driver: the administrator's part of a run.
#pragma once

#include "base/error.h"

namespace orvx {

// Installs the client when missing, gets its service running and writes and verifies the
// server options. Returns the first error, or none.
Error setup();

}  // namespace orvx
