// Running a RustDesk executable (the installer or the installed client) with its command line:
// hidden, with a hard time limit, from the executable's own folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace orvx {

// Runs `path` with `arguments`. "--silent-install" and "--install-service" append the child's
// output to rustdesk-install.log under a header line and return no output; everything else
// returns the captured output, cleaned. The error is the run's ("exit status N", a start
// failure) or "context deadline exceeded" when the time limit expired; a non-zero exit returns
// the captured output as well.
Result<std::string> runCLI(std::string_view path, Duration timeLimit,
                           const std::vector<std::string>& arguments);

}  // namespace orvx
