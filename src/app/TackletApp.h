#pragma once

// The application entry: sets up the process and runs it.
namespace TackletApp {

int run(int argc, char **argv);

} // namespace TackletApp
