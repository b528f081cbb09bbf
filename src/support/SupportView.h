#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class AppModel;
class CopySupportInfoButton;
class QLabel;

// The Support section: five help rows, the permission row, "Contact
// Support…", "Copy Support Info" and the version.
class SupportView : public QWidget
{
    Q_OBJECT

public:
    struct HelpRow
    {
        QString symbol;
        QString title;
        QString detail;
    };

    explicit SupportView(AppModel &model, QWidget *parent = nullptr);

    // The rows for a capture shortcut as the user reads it, or none.
    static QList<HelpRow> helpRows(const std::optional<QString> &shortcut);
    // The version line without any "Version ".
    static QString versionValue(const QString &versionLine);
    static QString helpFooter(const QString &siteHost);

    CopySupportInfoButton *copyButton() const { return m_copy; }

private:
    void refreshHelpRows();

    AppModel &m_model;
    QList<QLabel *> m_helpTitles;
    CopySupportInfoButton *m_copy;
};
