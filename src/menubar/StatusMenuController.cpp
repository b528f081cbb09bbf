#include "StatusMenuController.h"

StatusMenuController::StatusMenuController(AppModel &model, QObject *parent) : QObject(parent), m_model(model) {}
