/*
 * A read-only line edit that records the shortcut of one Name. Gaining focus starts recording, as
 * does a click on the already focused field; recording pauses the global hot keys, announces the
 * recorder state and installs an application-wide event filter. The filter turns key presses and
 * mouse releases into RecorderRules events, and each decision stores the combination and calls the
 * change callback, clears it, beeps, or ends recording for a window-modal alert that resumes it
 * afterwards. The field follows outside changes to its name through the change notification, and
 * Recorder places it behind an optional label.
 */
#include "Recorder.h"

#include "KeyboardShortcuts/CarbonKeyboardShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "KeyboardShortcuts/Localization.h"
#include "KeyboardShortcuts/MenuSearch.h"
#include "platform/MainThread.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <cstdio>

namespace KeyboardShortcuts {

namespace {

// Both lookups run at evaluation time, so the menu search covers the actions of the application's
// windows as they are at that moment.
RecorderRules::Lookups defaultLookups()
{
    return {[](const Shortcut &shortcut) { return menuItemTitle(shortcut, applicationMenuActions()); },
            [](const Shortcut &shortcut) { return CarbonKeyboardShortcuts::isUsedBySystem(shortcut); }};
}

// With TACKLET_DEBUG_HOTKEYS set, the recorder says on standard output when
// it starts and stops listening, next to the hot-key events.
void debugRecording(bool active)
{
    // The variable is read once per process; any non-empty value turns the output on.
    static const bool enabled = !qEnvironmentVariableIsEmpty("TACKLET_DEBUG_HOTKEYS");
    if (!enabled)
        return;
    std::fputs(active ? "recorder recording\n" : "recorder stopped\n", stdout);
    std::fflush(stdout);
}

// How far around the field a click still counts as on it.
constexpr int clickSlop = 3;

} // namespace

RecorderCocoa::RecorderCocoa(const Name &name, OnChange onChange, QWidget *parent)
    : QLineEdit(parent), m_shortcutName(name), m_onChange(std::move(onChange)), m_lookups(defaultLookups())
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The object name follows the shortcut name, for example "recorder.captureScreen".
    setObjectName(QStringLiteral("recorder.") + name.rawValue);
    setPlaceholderText(localized(QStringLiteral("record_shortcut")));
    setAlignment(Qt::AlignCenter);
    // The text is only ever the recorded combination: no typing, pasting or
    // input method, and no text cursor.
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The trailing clear action is shown only while there is text, and triggering it runs
    // clearShortcut.
    m_cancelButton = new QAction(this);
    m_cancelButton->setObjectName(QStringLiteral("recorder.clear"));
    m_cancelButton->setIcon(
        QIcon::fromTheme(QStringLiteral("edit-clear"), style()->standardIcon(QStyle::SP_LineEditClearButton)));
    m_cancelButton->setText(localized(QStringLiteral("clear_shortcut")));
    addAction(m_cancelButton, QLineEdit::TrailingPosition);
    connect(m_cancelButton, &QAction::triggered, this, &RecorderCocoa::clearShortcut);

    showCurrentShortcut();
    // Names are matched by raw value only, so this fires for changes made anywhere, such as a
    // reset or another recorder.
    connect(&Notifications::instance(), &Notifications::shortcutByNameDidChange, this, [this](const Name &changed) {
        if (changed.rawValue == m_shortcutName.rawValue)
            showCurrentShortcut();
    });
}

void RecorderCocoa::refuseShortcutOf(const Name &other, const QString &menuItemTitle)
{
    // Entries are checked in the order they were added, before the application's menus; the first
    // one whose current shortcut matches gives its title.
    m_otherNames.append({other, menuItemTitle});
}

RecorderCocoa::~RecorderCocoa()
{
    // Without this, the hot keys would stay paused and the application filter would still point at
    // a destroyed object.
    if (m_recording)
        endRecording();
}

void RecorderCocoa::setShortcutName(const Name &name)
{
    // A name with the same raw value is ignored, even if its default differs.
    if (name.rawValue == m_shortcutName.rawValue)
        return;
    m_shortcutName = name;
    setObjectName(QStringLiteral("recorder.") + name.rawValue);
    showCurrentShortcut();
}

QSize RecorderCocoa::sizeHint() const
{
    // The width is the fixed minimumWidth whatever the text; only the height follows the line
    // edit.
    return {minimumWidth, QLineEdit::sizeHint().height()};
}

QSize RecorderCocoa::minimumSizeHint() const
{
    return sizeHint();
}

void RecorderCocoa::showCurrentShortcut()
{
    const std::optional<Shortcut> shortcut = getShortcut(m_shortcutName);
    // With no shortcut the text stays empty, so the placeholder shows.
    setText(shortcut ? shortcut->nativeText() : QString());
    updateClearButton();
}

void RecorderCocoa::updateClearButton()
{
    m_cancelButton->setVisible(!text().isEmpty());
}

bool RecorderCocoa::event(QEvent *event)
{
    // The window lost the keyboard: recording ends and nothing in the window
    // keeps the focus, so that coming back does not start it again.
    if (event->type() == QEvent::WindowDeactivate && m_recording) {
        endRecording();
        // Deferred so the deactivation is fully handled first. The check also covers the case
        // where the field is only the window's remembered focus widget and the application has
        // none.
        QTimer::singleShot(0, this, [this] {
            if (QApplication::focusWidget() == this || (window() && window()->focusWidget() == this))
                clearFocus();
        });
    }
    return QLineEdit::event(event);
}

void RecorderCocoa::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Activating the window gives the focus back to the field; that alone
    // does not start recording.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        startRecording();
}

void RecorderCocoa::focusOutEvent(QFocusEvent *event)
{
    // A popup opening over the field keeps recording going.
    if (event->reason() != Qt::PopupFocusReason && m_recording)
        endRecording();
    QLineEdit::focusOutEvent(event);
}

void RecorderCocoa::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    // A field that kept its focus gets no focusInEvent, so here the click is what restarts
    // recording.
    if (hasFocus() && !m_recording)
        startRecording();
}

void RecorderCocoa::startRecording()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Repeat calls do nothing, so the pause and the announcement happen once per recording.
    if (m_recording || !window())
        return;
    m_recording = true;
    setPlaceholderText(localized(QStringLiteral("press_shortcut")));
    updateClearButton();
    // Suspends every hot key so that the combination arrives here as an ordinary key event instead
    // of firing its handler.
    setPaused(true);
    Q_EMIT Notifications::instance().recorderActiveStatusDidChange(true);
    debugRecording(true);
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
}

void RecorderCocoa::endRecording()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The filter is removed before the recording check, so a call made with recording already off
    // still removes it.
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    if (!m_recording)
        return;
    m_recording = false;
    setPlaceholderText(localized(QStringLiteral("record_shortcut")));
    updateClearButton();
    // Undoes the pause set by startRecording and gives the hot keys back to the system.
    setPaused(false);
    Q_EMIT Notifications::instance().recorderActiveStatusDidChange(false);
    debugRecording(false);
}

void RecorderCocoa::resignFocus()
{
    // Ending first means focusOutEvent finds recording off and does nothing more.
    endRecording();
    if (hasFocus())
        clearFocus();
}

void RecorderCocoa::resumeRecording()
{
    // If the field still has focus, setFocus sends no focus event, so startRecording is called
    // directly; it does nothing if focusInEvent already started recording.
    if (QWidget *top = window())
        top->activateWindow();
    setFocus(Qt::OtherFocusReason);
    startRecording();
}

void RecorderCocoa::clearShortcut()
{
    TACKLET_ASSERT_MAIN_THREAD();
    setText(QString());
    // The store is cleared before the callback runs, so the callback sees the new state.
    setShortcut(std::nullopt, m_shortcutName);
    if (m_onChange)
        m_onChange(std::nullopt);
    updateClearButton();
    // Ready for the next combination right away.
    setFocus(Qt::OtherFocusReason);
    startRecording();
}

void RecorderCocoa::accept(const Shortcut &shortcut)
{
    setText(shortcut.nativeText());
    m_cancelButton->setVisible(true);
    // The shortcut is stored before the callback runs, and recording then ends through
    // resignFocus, so the next key reaches the window normally again.
    setShortcut(shortcut, m_shortcutName);
    if (m_onChange)
        m_onChange(shortcut);
    resignFocus();
}

bool RecorderCocoa::eventFilter(QObject *watched, QEvent *event)
{
    // Events reach the window first and its widgets after; taking them at
    // the widget keeps the window's own mouse and focus bookkeeping intact.
    if (!m_monitoring || !watched->isWidgetType())
        return QLineEdit::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Every key comes as a key press while recording, so that no menu or
        // button shortcut fires instead.
        event->accept();
        return true;
    case QEvent::KeyPress:
    // A mouse press is not taken, so a click elsewhere still moves the focus; only its release is
    // judged.
    case QEvent::MouseButtonRelease:
        return handleRecordedEvent(event);
    // Every other event, such as a key release or a mouse press, passes through unchanged.
    default:
        return false;
    }
}

bool RecorderCocoa::handleRecordedEvent(QEvent *event)
{
    using namespace RecorderRules;
    Event recorded;
    if (event->type() == QEvent::KeyPress) {
        recorded = eventFromKeyPress(*static_cast<QKeyEvent *>(event));
    } else {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Buttons other than left and right become Other.
        const Event::Kind kind = mouse->button() == Qt::LeftButton    ? Event::Kind::LeftMouseUp
                                 : mouse->button() == Qt::RightButton ? Event::Kind::RightMouseUp
                                                                      : Event::Kind::Other;
        // This is the field's rectangle in screen coordinates, grown by clickSlop on each side. A
        // field at (100, 50) of size 200×30 gives (97, 47) of size 206×36, so a release at (98,
        // 60) counts as inside.
        const QRect area =
            QRect(mapToGlobal(QPoint(0, 0)), size()).adjusted(-clickSlop, -clickSlop, clickSlop, clickSlop);
        recorded = Event::mouseUp(kind, area.contains(mouse->globalPosition().toPoint()));
    }

    // This is a copy, so the refused names wrap the menu lookup for this event only.
    RecorderRules::Lookups lookups = m_lookups;
    if (!m_otherNames.isEmpty()) {
        lookups.menuItemTitle = [inner = m_lookups.menuItemTitle,
                                 others = m_otherNames](const Shortcut &shortcut) -> std::optional<QString> {
            for (const auto &[other, title] : others) {
                if (getShortcut(other) == shortcut)
                    return title;
            }
            // No refused name matched, so the lookup falls back to the application's menus.
            return inner ? inner(shortcut) : std::nullopt;
        };
    }
    const Decision decision = evaluate(recorded, lookups);
    switch (decision.outcome) {
    case Outcome::Swallow:
        break;
    case Outcome::EndAndPassOn:
        // Tab moves the focus on by itself; a click elsewhere leaves the field.
        if (event->type() == QEvent::KeyPress)
            endRecording();
        else
            resignFocus();
        // The event is not taken and goes on to its target, which moves the focus or receives the
        // click.
        return false;
    case Outcome::End:
        resignFocus();
        break;
    case Outcome::Clear:
        // Clearing happens only when a shortcut is stored; the trigger runs clearShortcut, which
        // also restarts recording.
        if (m_cancelButton->isVisible())
            m_cancelButton->trigger();
        break;
    case Outcome::Reject:
        // The field stays in recording for another try.
        QApplication::beep();
        break;
    case Outcome::MenuConflict:
        // Ending recording first gives the hot keys back and removes the filter while the modal
        // alert runs.
        endRecording();
        // The alert runs its own loop: not from inside this event's delivery.
        QTimer::singleShot(0, this, [this, title = decision.menuItemTitle] { showMenuConflict(title); });
        break;
    case Outcome::SystemConflict:
        endRecording();
        // The decision is copied so that afterSystemAlert can judge it against the user's choice.
        QTimer::singleShot(0, this, [this, decision] { showSystemConflict(decision); });
        break;
    case Outcome::Accept:
        accept(*decision.shortcut);
        break;
    }
    // Every handled event stops here and reaches no other widget.
    event->accept();
    return true;
}

namespace {

// A window-modal warning on the field's window, waited for. True when the
// second button was chosen.
bool runAlert(QWidget *field, const QString &text, const QString &informativeText, const QStringList &buttons)
{
    // On the heap: the window may close, and take the box with it, while
    // the box waits.
    QPointer<QMessageBox> box = new QMessageBox(field->window());
    box->setObjectName(QStringLiteral("recorder.alert"));
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowModality(Qt::WindowModal);
    box->setText(text);
    box->setAccessibleName(text);
    if (!informativeText.isEmpty())
        box->setInformativeText(informativeText);
    QList<QPushButton *> added;
    for (const QString &title : buttons) {
        QPushButton *button =
            box->addButton(title, added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        button->setAccessibleName(title);
        added.append(button);
    }
    // Return and Escape both choose the first button. The buttons list must hold at least one
    // title, and both callers pass one.
    box->setDefaultButton(added.first());
    box->setEscapeButton(added.first());
    box->exec();
    // A box deleted with its window during exec returns false, the same result as the first
    // button.
    if (!box)
        return false;
    // A one-button alert never returns true.
    const bool second = added.size() > 1 && box->clickedButton() == added.at(1);
    delete box;
    return second;
}

} // namespace

void RecorderCocoa::showMenuConflict(const QString &title)
{
    // exec runs a nested event loop during which the field itself may be destroyed, and this guard
    // detects that.
    QPointer<RecorderCocoa> self(this);
    runAlert(this, localized(QStringLiteral("keyboard_shortcut_used_by_menu_item")).arg(title), {},
             {localized(QStringLiteral("ok"))});
    if (self)
        self->resumeRecording();
}

void RecorderCocoa::showSystemConflict(const RecorderRules::Decision &conflict)
{
    QPointer<RecorderCocoa> self(this);
    const bool forced = runAlert(this, localized(QStringLiteral("keyboard_shortcut_used_by_system")),
                                 localized(QStringLiteral("keyboard_shortcuts_can_be_changed")),
                                 {localized(QStringLiteral("ok")), localized(QStringLiteral("force_use_shortcut"))});
    if (!self)
        return;
    // Recording resumes first, so an accepted shortcut then ends it through accept.
    self->resumeRecording();
    const RecorderRules::Decision next = RecorderRules::afterSystemAlert(
        conflict, forced ? RecorderRules::SystemAlertChoice::UseAnyway : RecorderRules::SystemAlertChoice::Ok);
    // Only an Accept decision stores the shortcut; any other outcome leaves recording running.
    if (next.outcome == RecorderRules::Outcome::Accept)
        self->accept(*next.shortcut);
}

Recorder::Recorder(const Name &name, RecorderCocoa::OnChange onChange, QWidget *parent)
    : QWidget(parent), m_field(new RecorderCocoa(name, std::move(onChange), this))
{
    build(nullptr);
}

Recorder::Recorder(const QString &title, const Name &name, RecorderCocoa::OnChange onChange, QWidget *parent)
    : QWidget(parent), m_field(new RecorderCocoa(name, std::move(onChange), this))
{
    auto *label = new QLabel(title, this);
    // The label's mnemonic moves the focus to the field, which starts recording.
    label->setBuddy(m_field);
    m_field->setAccessibleName(title);
    build(label);
}

Recorder::Recorder(const Name &name, RecorderCocoa::OnChange onChange, QWidget *label, QWidget *parent)
    : QWidget(parent), m_field(new RecorderCocoa(name, std::move(onChange), this))
{
    // A caller's label is reparented so the wrapper owns it.
    if (label)
        label->setParent(this);
    build(label);
}

void Recorder::build(QWidget *label)
{
    m_label = label;
    // The label goes on the left, the stretch in between and the field on the right; without a
    // label only the field is added.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (label) {
        layout->addWidget(label);
        layout->addStretch(1);
    }
    layout->addWidget(m_field);
}

} // namespace KeyboardShortcuts
