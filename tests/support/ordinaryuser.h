#pragma once

#include <functional>

// Runs `body` in a child process and returns its result (0 to 254), or -1
// when the child failed. When the tests run as root (as in CI) the child
// becomes the user "nobody" first, so that file permissions apply to it.
int runAsOrdinaryUser(const std::function<int()> &body);
