#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <chrono>

class AppModel;
class QLabel;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace RateViewParts {
class StarButton;
}

// The rating form, shown as a sheet over the main window while
// AppModel::showRating is true: one to five stars, an optional comment, and
// a thank-you page once the web site has taken the rating.
class RateView : public QWidget
{
    Q_OBJECT

public:
    // Where and how the rating goes; the installation's values unless a test
    // sets its own.
    struct Sending
    {
        QUrl endpoint;
        QNetworkAccessManager *network = nullptr;
        std::chrono::milliseconds timeout{15000};
        QString version;
        QString build;
        QString operatingSystem;
    };

    explicit RateView(AppModel &model, QWidget *parent = nullptr);

    void setSending(const Sending &sending) { m_sending = sending; }

    int stars() const { return m_stars; }
    int hover() const { return m_hover; }
    bool isSending() const { return m_busy; }
    bool isSent() const { return m_sent; }
    QString errorText() const { return m_error; }
    // How many stars are drawn filled right now.
    int filledStars() const;

    // Back to an empty form. Also done whenever the sheet is shown again.
    void reset();
    // The "Send Rating" action; does nothing without stars or while sending.
    void sendRating();

Q_SIGNALS:
    // The form is done (sent or cancelled); whoever shows it closes the sheet.
    void dismissRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setStars(int stars);
    void setHover(int star, bool entering);
    void refresh();

    AppModel &m_model;
    Sending m_sending;
    int m_stars = 0;
    int m_hover = 0;
    bool m_busy = false;
    bool m_sent = false;
    QString m_error;
    // Tells a reply that arrives after the form was reset from a current one.
    int m_generation = 0;

    QStackedWidget *m_pages;
    QList<RateViewParts::StarButton *> m_starButtons;
    QPlainTextEdit *m_comment;
    QLabel *m_errorLabel;
    QPushButton *m_cancel;
    QPushButton *m_send;
    QPushButton *m_done;
};
