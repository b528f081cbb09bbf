#include "LibraryViewModel.h"

LibraryViewModel::LibraryViewModel(QObject *parent) : QObject(parent) {}
