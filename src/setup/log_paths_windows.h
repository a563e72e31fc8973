// Where the machine-wide files live: %ProgramData%\ORVX\Support.
#pragma once

#include <cstdint>
#include <string>

namespace orvx {

// The ProgramData environment variable, or "C:\ProgramData" when it is unset or empty.
std::string programDataDir();
// %ProgramData%\ORVX\Support
std::string productDataFolder();
std::string setupLogFile();
std::string installerLogFile();

// The error text of the newest result line of `processId` in the last 32 KiB of setup.log,
// or empty text when there is none or the file cannot be read.
std::string loggedSetupError(std::uint32_t processId);

}  // namespace orvx
