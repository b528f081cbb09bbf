#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AppModel;
class QLabel;
class QPushButton;
class QStackedWidget;
class PermissionWarning;
class SymbolLabel;

// The first-run guide: welcome, the screen-reading permission, and a first
// capture made for real. The page survives relaunches (kept under
// "onboardingPage"); only Skip or Start Capturing finish the guide.
class OnboardingView : public QWidget
{
    Q_OBJECT

public:
    enum Page { Welcome = 0, Permission = 1, FirstCapture = 2 };
    static constexpr int lastPage = FirstCapture;

    // Which buttons the bar shows for a page, and which button Return presses.
    struct ButtonBar
    {
        enum class ReturnKey { Primary, Capture };
        bool back = false;
        bool skip = false;
        QString primaryTitle;
        bool primaryEnabled = true;
        ReturnKey returnKey = ReturnKey::Primary;

        friend bool operator==(const ButtonBar &, const ButtonBar &) = default;
    };

    // close closes the guide window (the window is kept for later).
    OnboardingView(AppModel &model, std::function<void()> close, QWidget *parent = nullptr);

    int page() const { return m_page; }
    // The library's size when the first-capture page was first shown.
    std::optional<qsizetype> capturesAtStart() const { return m_capturesAtStart; }
    bool captureMade() const;

    static ButtonBar buttonBar(int page, bool captureMade);
    // A stored page number brought into 0…2; anything unreadable is 0.
    static int clampedPage(double stored);
    // The first instruction of the capture page, for the shortcut as the
    // user reads it, or none.
    static QString captureInstruction(const std::optional<QString> &shortcut);

    // How this session lets Tacklet read the screen, and what the
    // permission page says about it.
    enum class ScreenReading { X11, DesktopPortal, WaylandWithoutPortal };
    struct PermissionTexts
    {
        QString body;
        QString caption;
    };
    static ScreenReading currentScreenReading();
    static PermissionTexts permissionTexts(ScreenReading reading);

protected:
    void showEvent(QShowEvent *event) override;
    // Return and Enter press the button that holds the default action, from
    // wherever they come in the guide.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *makeWelcomePage();
    QWidget *makePermissionPage();
    QWidget *makeCapturePage();
    void setPage(int page);
    void refresh();
    void refreshInstruction();
    void pressReturn();
    void finish();

    AppModel &m_model;
    std::function<void()> m_close;
    int m_page = 0;
    std::optional<qsizetype> m_capturesAtStart;

    QStackedWidget *m_pages;
    QLabel *m_instruction = nullptr;
    QPushButton *m_capture = nullptr;
    QLayout *m_statusRow = nullptr;
    PermissionWarning *m_warning = nullptr;
    SymbolLabel *m_waiting = nullptr;
    SymbolLabel *m_works = nullptr;
    QPushButton *m_back;
    QPushButton *m_skip;
    QPushButton *m_primary;
};
