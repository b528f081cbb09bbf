#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class Updater;

// The small window of a check for updates: its progress, "You're up to date",
// or the new version with its notes and the choice to install or download it,
// then the download's progress. It shows the updater's state and hands the
// buttons back to it.
class UpdatesWindow : public QDialog
{
    Q_OBJECT

public:
    explicit UpdatesWindow(Updater &updater, QWidget *parent = nullptr);

    // Human-readable byte counts for the progress line: "3.2 MB of 48.0 MB".
    static QString progressText(qint64 received, qint64 expected);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void refresh();
    void showProgress(qint64 received, qint64 expected);

    Updater &m_updater;
    QLabel *m_heading;
    QLabel *m_message;
    QLabel *m_notesCaption;
    QTextBrowser *m_notes;
    QProgressBar *m_progress;
    QLabel *m_progressText;
    QPushButton *m_later;
    QPushButton *m_install;
    QPushButton *m_cancel;
    QPushButton *m_ok;
};
