#pragma once

// Run's answers from the environment: with VELMAROD_ANSWERS set (button ids, separated by commas or blanks),
// every message box takes the next id instead of showing a window, and its caption and text go to the
// standard error stream; a question left without an answer ends Run with exit code 3.

// Installs the answers when the variable is set; true when it is.
bool InstallAnswersFromEnvironment();
