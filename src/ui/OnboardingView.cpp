/*
 * Builds the first-run guide as three pages in a stacked widget above a shared button bar, and
 * keeps the bar, the capture page's status row and the stored page in step. setPage clamps and
 * stores the page, records the library's size the first time the capture page is visible, then
 * calls refresh. refresh derives everything shown from m_page, captureMade() and the model's
 * permission flag through the static buttonBar. Model and shortcut signals call refresh or
 * refreshInstruction, and Return goes through pressReturn, which reads the same ButtonBar so the
 * key and the visible default button agree.
 */
#include "OnboardingView.h"

#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "app/AppModel.h"
#include "app/PreferenceKeys.h"
#include "app/PreferencesStorage.h"
#include "capture/ScreenCaptureService.h"
#include "library/LibraryViewModel.h"
#include "platform/ApplicationIcon.h"
#include "platform/DesktopPortal.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "ui/GroupedSection.h"
#include "ui/GuideSymbols.h"
#include "ui/Palette.h"
#include "ui/PermissionRows.h"
#include "ui/PermissionWarning.h"
#include "ui/PinDrawing.h"
#include "ui/PrimaryButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int buttonHeight = 30;

QLabel *makeText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Yields the capture shortcut's native text only when one is assigned, so captureInstruction can
// fall back to the sentence without a key.
std::optional<QString> captureShortcutText()
{
    if (const std::optional<KeyboardShortcuts::Shortcut> shortcut =
            KeyboardShortcuts::getShortcut(KeyboardShortcuts::Name::captureScreen()))
        return shortcut->nativeText();
    return std::nullopt;
}

// The application icon, painted at its screen's scale.
class WelcomeIcon : public QWidget
{
public:
    explicit WelcomeIcon(QWidget *parent) : QWidget(parent) { setFixedSize(96, 96); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        applicationIcon().paint(&painter, rect());
    }
};

// Each bar button takes its title as accessible name and the shared bar height.
QPushButton *makeButton(const QString &title, const QString &identifier, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(identifier);
    button->setAccessibleName(title);
    button->setMinimumHeight(buttonHeight);
    return button;
}

} // namespace

OnboardingView::OnboardingView(AppModel &model, std::function<void()> close, QWidget *parent)
    : QWidget(parent), m_model(model), m_close(std::move(close)), m_pages(new QStackedWidget(this))
{
    TACKLET_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("onboardingView"));
    // Only a numeric stored value is used; anything else starts at Welcome. The value is not
    // written back here; the first show's setPage stores the clamped page.
    const QJsonValue stored = m_model.prefs().defaults().value(QLatin1String(PreferenceKeys::onboardingPage));
    m_page = stored.isDouble() ? clampedPage(stored.toDouble()) : 0;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Pages are added in the order of the Page enum, so m_page doubles as the stacked widget's
    // index in refresh.
    m_pages->addWidget(makeWelcomePage());
    m_pages->addWidget(makePermissionPage());
    m_pages->addWidget(makeCapturePage());
    layout->addWidget(m_pages, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    bar->setSpacing(10);
    m_back = makeButton(QStringLiteral("Back"), QStringLiteral("onboardingBack"), this);
    m_skip = makeButton(QStringLiteral("Skip"), QStringLiteral("onboardingSkip"), this);
    m_primary = new PrimaryButton(QStringLiteral("Continue"), this);
    m_primary->setObjectName(QStringLiteral("onboardingPrimary"));
    m_primary->setMinimumHeight(buttonHeight);
    bar->addWidget(m_back);
    bar->addStretch(1);
    bar->addWidget(m_skip);
    bar->addWidget(m_primary);
    layout->addLayout(bar);

    // Back is shown only from Permission onward, so m_page - 1 stays at least 0; setPage clamps it
    // anyway.
    connect(m_back, &QPushButton::clicked, this, [this] { setPage(m_page - 1); });
    connect(m_skip, &QPushButton::clicked, this, &OnboardingView::finish);
    // Before FirstCapture the primary button advances; on FirstCapture it finishes only after
    // captureMade(), matching the disabled state refresh gives it there.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_page < FirstCapture)
            setPage(m_page + 1);
        else if (captureMade())
            finish();
    });
    // StrongFocus lets the view itself hold focus, so Return reaches keyPressEvent even when no
    // child has focus.
    setFocusPolicy(Qt::StrongFocus);

    connect(&m_model, &AppModel::screenRecordingAllowedChanged, this, &OnboardingView::refresh);
    connect(&m_model.library(), &LibraryViewModel::capturesChanged, this, &OnboardingView::refresh);
    connect(&KeyboardShortcuts::Notifications::instance(), &KeyboardShortcuts::Notifications::shortcutByNameDidChange,
            this, [this](const KeyboardShortcuts::Name &name) {
                // Other shortcut names are ignored; only the capture shortcut changes the
                // instruction text.
                if (name == KeyboardShortcuts::Name::captureScreen())
                    refreshInstruction();
            });
    // Runs before any show, so m_capturesAtStart is still empty and captureMade() is false.
    refresh();
}

QWidget *OnboardingView::makeWelcomePage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("onboardingWelcome"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(new WelcomeIcon(page), 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("Welcome to Tacklet"), page);
    TextStyle::setPixelSize(title, 26, QFont::Bold);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *body = makeText(QStringLiteral("Capture any part of your screen and pin it above your other windows, so it "
                                         "stays in sight while you work.\nEvery capture is kept, on all your "
                                         "computers."),
                          page);
    body->setAlignment(Qt::AlignHCenter);
    TextStyle::makeSecondary(body);
    layout->addWidget(body);
    layout->addStretch(1);
    return page;
}

OnboardingView::ScreenReading OnboardingView::currentScreenReading()
{
    // X11 sessions always map to X11; on Wayland the capture service's portal check picks between
    // the other two.
    if (!DesktopPortal::isWaylandSession())
        return ScreenReading::X11;
    return ScreenCaptureService::readsThroughDesktopPortal() ? ScreenReading::DesktopPortal
                                                             : ScreenReading::WaylandWithoutPortal;
}

OnboardingView::PermissionTexts OnboardingView::permissionTexts(ScreenReading reading)
{
    const QString promise = QStringLiteral("Tacklet reads the screen only when you ask it to, and your captures "
                                           "stay yours.");
    // X11 falls through to the return after the switch, which also covers a value outside the
    // enumerators. Every body ends with the same promise sentence.
    switch (reading) {
    case ScreenReading::DesktopPortal:
        return {QStringLiteral("This desktop keeps other apps' windows private and lets Tacklet read the screen "
                               "through its screenshot service once you allow it. ") +
                    promise,
                QStringLiteral("If the row above says it is off, turn it on there: your desktop asks you once.")};
    case ScreenReading::WaylandWithoutPortal:
        return {QStringLiteral("This desktop keeps other apps' windows private and offers no screenshot service "
                               "that Tacklet can use. ") +
                    promise,
                QStringLiteral("Log in with an X11 session and open Tacklet again: this guide comes back right "
                               "here.")};
    case ScreenReading::X11:
        break;
    }
    return {QStringLiteral("On an X11 desktop any app can read the screen: that is how every screenshot tool "
                           "works. ") +
                promise,
            QStringLiteral("If the row above says it is off, log in with an X11 session and open Tacklet again: "
                           "this guide comes back right here.")};
}

QWidget *OnboardingView::makePermissionPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("onboardingPermission"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(16);
    auto *title = new QLabel(QStringLiteral("Reading the screen"), page);
    TextStyle::setPixelSize(title, 22, QFont::Bold);
    layout->addWidget(title);
    // The texts are chosen once, when the page is built, from the session at that time.
    const PermissionTexts texts = permissionTexts(currentScreenReading());
    auto *body = makeText(texts.body, page);
    TextStyle::makeSecondary(body);
    layout->addWidget(body);
    auto *form = new GroupedSection(QString(), page);
    // The row follows the model's permission flag by itself; the section's height stays fixed at
    // 90 px however its detail wraps.
    form->addRow(new PermissionRows(m_model, form));
    form->setFixedHeight(90);
    layout->addWidget(form);
    auto *caption = makeText(texts.caption, page);
    TextStyle::makeCaption(caption);
    TextStyle::makeSecondary(caption);
    layout->addWidget(caption);
    layout->addStretch(1);
    return page;
}

QWidget *OnboardingView::makeCapturePage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("onboardingCapture"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(14);
    auto *title = new QLabel(QStringLiteral("Try it"), page);
    TextStyle::setPixelSize(title, 22, QFont::Bold);
    layout->addWidget(title);
    layout->addWidget(new PinDrawing(page));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    // Starts empty; refreshInstruction at the end of this method fills it, and the shortcut-change
    // connection rewrites it later.
    m_instruction = makeText(QString(), page);
    m_instruction->setObjectName(QStringLiteral("onboardingInstruction"));
    TextStyle::makeSecondary(m_instruction);
    auto *after = makeText(QStringLiteral("Let go, and your capture floats above everything, already copied. Drag it "
                                          "anywhere; right-click it to close it."),
                           page);
    TextStyle::makeSecondary(after);
    texts->addWidget(m_instruction);
    texts->addWidget(after);
    layout->addLayout(texts);

    auto *row = new QHBoxLayout;
    // Kept so refresh can invalidate the row before showing the one state it picks.
    m_statusRow = row;
    row->setSpacing(12);
    m_capture = makeButton(QStringLiteral("Capture"), QStringLiteral("onboardingCaptureButton"), page);
    row->addWidget(m_capture, 0, Qt::AlignVCenter);
    // The warning's action sends the same access request as the Allow… button in PermissionRows;
    // its detail text is read once, here.
    m_warning = new PermissionWarning(
        QStringLiteral("Screen Recording is off"), PermissionRows::offDetail(),
        [this] {
            ScreenCaptureService::requestScreenRecordingAccess(m_model.prefs().defaults(), m_model.permission());
        },
        page);
    m_waiting =
        new SymbolLabel(QStringLiteral("hand.point.up.left"), QStringLiteral("Waiting for your first capture…"), page);
    m_waiting->setObjectName(QStringLiteral("onboardingWaiting"));
    TextStyle::makeSecondary(m_waiting->textLabel());
    {
        // The waiting symbol uses the window text colour at 62% opacity, taken from the palette at
        // construction.
        QColor secondary = m_waiting->palette().color(QPalette::WindowText);
        secondary.setAlphaF(0.62);
        m_waiting->setColor(secondary);
    }
    m_works =
        new SymbolLabel(QStringLiteral("checkmark.circle.fill"), QStringLiteral("It works. Tacklet is ready."), page);
    m_works->setObjectName(QStringLiteral("onboardingWorks"));
    TextStyle::setPixelSize(m_works, 13, QFont::Bold);
    // The three states share one slot of the row, each with stretch 1; refresh shows exactly one
    // of them.
    row->addWidget(m_warning, 1, Qt::AlignVCenter);
    row->addWidget(m_waiting, 1, Qt::AlignVCenter);
    row->addWidget(m_works, 1, Qt::AlignVCenter);
    layout->addLayout(row);
    layout->addStretch(1);

    // A capture made this way reaches the guide through the library's capturesChanged signal,
    // which refresh turns into the "It works" state.
    connect(m_capture, &QPushButton::clicked, this, [this] { m_model.startCapture(); });
    refreshInstruction();
    return page;
}

int OnboardingView::clampedPage(double stored)
{
    // NaN fails both comparisons below, so it is caught here before the int conversion. Otherwise
    // values above lastPage become 2, negatives become 0, and the rest truncate, e.g. 1.7 becomes
    // 1.
    if (!std::isfinite(stored))
        return 0;
    if (stored > lastPage)
        return lastPage;
    if (stored < 0)
        return 0;
    return int(stored);
}

// Welcome gives Continue only; Permission adds Back. FirstCapture without a capture shows Back,
// Skip and a disabled Start Capturing, with Return on Capture; after a capture Skip hides, Start
// Capturing enables and Return moves to it. Skip appears on no other page.
OnboardingView::ButtonBar OnboardingView::buttonBar(int page, bool captureMade)
{
    ButtonBar bar;
    bar.back = page >= Permission;
    if (page < FirstCapture) {
        bar.primaryTitle = QStringLiteral("Continue");
        return bar;
    }
    bar.primaryTitle = QStringLiteral("Start Capturing");
    bar.skip = !captureMade;
    bar.primaryEnabled = captureMade;
    bar.returnKey = captureMade ? ButtonBar::ReturnKey::Primary : ButtonBar::ReturnKey::Capture;
    return bar;
}

QString OnboardingView::captureInstruction(const std::optional<QString> &shortcut)
{
    // The shortcut text is spliced between "Press " and ", or click Capture…", so the sentence
    // names both ways to start.
    if (shortcut)
        return QStringLiteral("Press ") + *shortcut +
               QStringLiteral(", or click Capture, and drag over any part of the screen, like this window.");
    return QStringLiteral("Click Capture and drag over any part of the screen, like this window.");
}

bool OnboardingView::captureMade() const
{
    // False until the baseline is recorded; then true only while the library holds more captures
    // than at that point, e.g. baseline 4 and now 5. Deleting captures back down to 4 makes it
    // false again.
    return m_capturesAtStart && *m_capturesAtStart < m_model.library().captures().size();
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Return must reach the guide in whatever window hosts it.
    if (!window()->focusWidget())
        setFocus(Qt::OtherFocusReason);
    // A number stored by another version, or edited by hand, may lie outside
    // the pages.
    setPage(m_page);
    // setPage records the baseline only when isVisible() holds, so the first show of the capture
    // page records it here if it is still empty.
    if (m_page == FirstCapture && !m_capturesAtStart) {
        m_capturesAtStart = m_model.library().captures().size();
        refresh();
    }
}

void OnboardingView::setPage(int page)
{
    // Any page number is forced into 0…lastPage before it is shown or stored.
    m_page = std::clamp(page, 0, int(lastPage));
    UserDefaults &defaults = m_model.prefs().defaults();
    const QString key = QLatin1String(PreferenceKeys::onboardingPage);
    // Writes only when the stored value differs, so repeated refreshes of the same page leave the
    // defaults untouched.
    if (defaults.value(key) != QJsonValue(m_page))
        defaults.setValue(key, m_page);
    // The baseline is taken once and kept, so going Back and returning does not reset it and an
    // earlier capture still counts.
    if (m_page == FirstCapture && isVisible() && !m_capturesAtStart)
        m_capturesAtStart = m_model.library().captures().size();
    refresh();
}

void OnboardingView::refresh()
{
    m_pages->setCurrentIndex(m_page);
    const bool made = captureMade();
    const ButtonBar bar = buttonBar(m_page, made);
    m_back->setVisible(bar.back);
    m_skip->setVisible(bar.skip);
    m_primary->setText(bar.primaryTitle);
    m_primary->setAccessibleName(bar.primaryTitle);
    m_primary->setEnabled(bar.primaryEnabled);
    m_primary->setDefault(bar.returnKey == ButtonBar::ReturnKey::Primary);
    // Capture is the default button only on FirstCapture before a capture; elsewhere the primary
    // button holds the default.
    m_capture->setDefault(m_page == FirstCapture && bar.returnKey == ButtonBar::ReturnKey::Capture);

    // One of the three states shows. Hide the others first: showing a widget
    // lays its parent out at once, and a row counting two states would widen
    // the window, which never shrinks back by itself.
    const bool allowed = m_model.screenRecordingAllowed();
    // Without permission the warning shows whether or not a capture was made; with it, "It works"
    // after a capture and the waiting line before.
    QWidget *status = !allowed ? static_cast<QWidget *>(m_warning) : made ? m_works : m_waiting;
    for (QWidget *state :
         {static_cast<QWidget *>(m_warning), static_cast<QWidget *>(m_waiting), static_cast<QWidget *>(m_works)})
        if (state != status)
            state->hide();
    m_statusRow->invalidate();
    status->show();
    // Recomputed on each refresh from the current palette, so the green follows a change of
    // appearance whenever refresh runs.
    m_works->setColor(Palette::successGreen(Palette::appearanceOf(this)));
}

void OnboardingView::refreshInstruction()
{
    m_instruction->setText(captureInstruction(captureShortcutText()));
}

void OnboardingView::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is masked out so the numeric keypad's Enter counts; any other modifier
    // passes the key to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        pressReturn();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingView::pressReturn()
{
    // Uses the same ButtonBar as refresh: before a capture Return clicks Capture, after it the
    // primary button, and a disabled primary is never clicked.
    const ButtonBar bar = buttonBar(m_page, captureMade());
    if (bar.returnKey == ButtonBar::ReturnKey::Capture)
        m_capture->click();
    else if (bar.primaryEnabled)
        m_primary->click();
}

void OnboardingView::finish()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Marks the guide seen, then rewinds to Welcome so the stored page starts over the next time
    // it opens; the close callback may be empty.
    m_model.prefs().setHasSeenOnboarding(true);
    setPage(Welcome);
    if (m_close)
        m_close();
}
