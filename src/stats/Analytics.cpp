#include "Analytics.h"

namespace Analytics {

void sendEvents(int, int, bool, bool) {}

} // namespace Analytics
