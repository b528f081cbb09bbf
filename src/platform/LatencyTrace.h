#pragma once

// Milliseconds from the start of a user-visible action (an overlay going up,
// a selection ending) to each of its steps, on standard error, when TACKLET_TRACE_LATENCY is set. For finding
// where the time goes as a user measures it; costs one branch otherwise.
namespace LatencyTrace {

void start(const char *action);
void mark(const char *step);

} // namespace LatencyTrace
