/*
 * Holds a state word unchecked and compares it exactly, case included, so "Open" answers false to
 * all three tests.
 */
#include <utility>

#include <vqtcli/outputs.h>

OutputState::OutputState(std::string word) : state(std::move(word)) {}

void OutputState::setOutputState(std::string word) { state = std::move(word); }

bool OutputState::isOpen() { return state == "open"; }

bool OutputState::isClose() { return state == "close"; }

bool OutputState::isToggle() { return state == "toggle"; }
