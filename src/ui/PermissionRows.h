#pragma once

#include <QWidget>

class AppModel;
class QLabel;
class QPushButton;
class SymbolLabel;

// One row for the screen-reading permission: its state and, while it is off,
// the Allow… button. Follows the model's flag by itself. Shared by Settings,
// Support and the first-run guide.
class PermissionRows : public QWidget
{
    Q_OBJECT

public:
    explicit PermissionRows(AppModel &model, QWidget *parent = nullptr);

    static QString title() { return QStringLiteral("Screen Recording"); }
    // What the row says under the title, for the permission's state.
    static QString detail(bool allowed);
    // The detail while access is off.
    static QString offDetail();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    AppModel &m_model;
    SymbolLabel *m_state;
    QLabel *m_detail;
    QPushButton *m_allow;
};
