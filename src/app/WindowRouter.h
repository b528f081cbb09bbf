#pragma once

#include "app/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

// Opens the main window and the first-run guide.
class WindowRouter : public QObject
{
    Q_OBJECT

public:
    static WindowRouter &shared();

    void setModel(AppModel *model) { m_model = model; }
    AppModel *model() const { return m_model; }

    // Opens the main window and brings it forward; with a section, selects it.
    void show(std::optional<AppModel::Section> section = std::nullopt);
    void showOnboarding();

Q_SIGNALS:
    void mainWindowRequested();
    void onboardingRequested();

private:
    QPointer<AppModel> m_model;
    QPointer<QWidget> m_guideWindow;
};
