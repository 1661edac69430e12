#pragma once
// The profile the desktop benchmarks start the client in: an opted-in user subscribed to the Vesk
// channel's offers and support topics, with `settings` (key, value) written as well.
#include <string>
#include <utility>
#include <vector>

#include "support/temp_home.h"

namespace bench {

void OptInToVesk(const testing_support::TempHome& home,
                 const std::vector<std::pair<std::string, std::string>>& settings = {});

}  // namespace bench
