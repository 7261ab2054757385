#pragma once

#include <memory>
#include <span>
#include <string>

#include "port/Port.h"

namespace fm {

// The port that Port::handOver() gave `words` for, reached by the files handed over with them;
// nothing for a board in memory. Throws std::invalid_argument for words no port gives.
std::unique_ptr<Port> handedOverPort(std::span<const std::string> words);

}  // namespace fm
