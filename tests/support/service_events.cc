/*
 * Answers a test's questions by filtering what the virtual Events() returns: LineEvents() keeps
 * the received lines, and the other queries reduce its result further.
 */
#include "tests/support/service_events.h"

namespace vqttest {

std::vector<Event> RecordedService::LineEvents() const {
  std::vector<Event> lines;
  for (Event& event : Events()) {
    // Events() returns by value, so the loop owns these events and may move them out without
    // touching the service's record.
    if (event.kind == Event::Kind::kLine) lines.push_back(std::move(event));
  }
  return lines;
}

std::vector<std::string> RecordedService::Lines() const {
  std::vector<std::string> lines;
  for (Event& event : LineEvents()) lines.push_back(std::move(event.line));
  return lines;
}

std::vector<std::string> RecordedService::Lines(int connection) const {
  std::vector<std::string> lines;
  for (Event& event : LineEvents()) {
    if (event.connection == connection) lines.push_back(std::move(event.line));
  }
  return lines;
}

std::vector<std::string> RecordedService::Commands() const {
  std::vector<std::string> commands;
  for (Event& event : LineEvents()) {
    if (!event.line.empty()) commands.push_back(std::move(event.line));
  }
  return commands;
}

}  // namespace vqttest
