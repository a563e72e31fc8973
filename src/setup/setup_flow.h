// The portable part of the setup engine: reading setup.log's result lines back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvx {

// The error text of the newest "SETUP_RESULT pid=N error=" line of `processId` in `text`,
// trimmed; empty when there is none.
std::string errorFromSetupLog(std::string_view text, std::uint32_t processId);

}  // namespace orvx
