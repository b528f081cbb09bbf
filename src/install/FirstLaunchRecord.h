#pragma once

class UserDefaults;

// Stores the time of the first launch, once per installation and user.
void recordFirstLaunchDate(UserDefaults &defaults);
