#include "Updater.h"

Updater::Updater(QObject *parent) : QObject(parent) {}

void Updater::checkForUpdates() {}
