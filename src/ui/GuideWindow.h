#pragma once

class AppModel;
class QWidget;

// The first-run guide's own window: 560 × 680, centred on the screen under the
// pointer, without a minimise button. Its close button only hides it; the
// window is deleted with the model.
QWidget *createGuideWindow(AppModel &model);
