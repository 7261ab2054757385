#pragma once

#include <string>

namespace fm {

// The name of the user the process runs as, as the password database has it, for a command that
// the user is to type: "$USER", for the shell to fill in, where the database has no entry.
std::string userName();

}  // namespace fm
