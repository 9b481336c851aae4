// What a library exception says, as one line of text.
#ifndef POLL_HOST_FAILURE_TEXT_H
#define POLL_HOST_FAILURE_TEXT_H

#include <string>

// Describes the exception being handled: its class and, where it carries them, its message and
// command line. Call it only inside a catch block. The library's exceptions have no common
// base, so each class is caught by name; anything else is described as "unexpected".
std::string DescribeCurrentFailure();

#endif  // POLL_HOST_FAILURE_TEXT_H
