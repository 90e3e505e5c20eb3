// The one kind of failure of the packaging tool: a message for the user, printed on one line.
#pragma once
#include <stdexcept>

struct PackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
