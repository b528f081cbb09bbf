#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class AppModel;
class QLabel;

// The foot of the sidebar: a coloured dot and whether capturing is ready.
class StatusFooter : public QWidget
{
    Q_OBJECT

public:
    explicit StatusFooter(AppModel &model, QWidget *parent = nullptr);

    // "Screen Recording is off", "Ready" + line break + "<shortcut> to
    // capture", or "Ready" when there is no shortcut.
    static QString statusText(bool screenRecordingAllowed, const std::optional<QString> &shortcutText);

    QString text() const;
    QColor dotColor() const;

private:
    void refresh();

    AppModel &m_model;
    QWidget *m_dot;
    QLabel *m_label;
};
