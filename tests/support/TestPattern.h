#pragma once

#include <QImage>
#include <QSize>

// A photo-like picture (smooth gradients with fine grain) that differs at
// every pixel and between seeds, so any shift, stretch or blend shows.
QImage testPattern(const QSize &size, int seed);
